/*
 * Runs the archive window's requeue and SpamCop commands over the selected rows: checks the
 * settings, asks for confirmation, opens a dial-up line when one is needed, then sends each row
 * under a busy box. A failed send is logged and told through GoOn, which also asks whether to go
 * on while rows remain. TSendConnection hangs up only a line it dialled itself, when it goes out
 * of scope after the loop. Each loop sends with a copy of the caller's options whose FailureText
 * points to a local string, so the caller's options are left as they are.
 */
#include "archive/OutboundCommands.h"

#include "archive/Outbound.h"
#include "core/UiHost.h"
#include "core/dataConfig.h"

namespace mailmoat {

namespace {

// Compared against MessageAgeDays: a message dated two days before today is 3 days old and is
// sent, one dated three days before is 4 and is skipped.
constexpr std::int64_t OldestForwardedDays = 3;

const char RequeueSetupText[] =
    "Before archived messages can be re-queued (resent) you need\r\nto configure the settings for this option "
    "first. \r\n\r\nPlease select File | Preferences to configure these settings.";
const char SpamCopSetupText[] =
    "Before SpamCop messages can be forwarded you need\r\nto configure the settings for this option first. "
    "\r\n\r\nPlease select File | Preferences to configure these settings.";
const char SpamCopQuestion[] =
    "Forward all selected messages to SpamCop?\r\n\r\n(Note: Any selected messages that are older than 3 days "
    "will\r\nnot be forwarded since SpamCop will not process messages\r\nthat are older than 3 days).";

// Tells why a send failed and logs it; asks whether to go on when messages remain. An empty
// `error` was told already (a setting box), so only the question remains, if any.
bool GoOn(TConfigData& config, bool last, const char* what, const TPath& file, const std::string& error) {
  const std::string told = std::string("An error has occurred trying to ") + what + ".";
  // Only a failure with a reason is logged; an empty one came from a settings box already shown.
  if (!error.empty()) config.TryLog(TLogClass::All, "! " + told + " File: " + file.string() + ". Error: " + error);
  const std::string detail = error.empty() ? std::string() : "\r\n\r\n" + error;
  // After the last message no question is asked; false ends the loop, which would end there
  // anyway.
  if (last) {
    if (!error.empty()) config.Ui.MessageBox(TMsgKind::Error, told + detail, mbOK);
    return false;
  }
  // Without a reason the question follows the first sentence on its own line; with one it follows
  // the reason after a blank line. Only Yes goes on.
  const char* question = error.empty() ? " Do you\r\nwant to continue with the remaining messages (if any)?"
                                       : "\r\n\r\nDo you want to continue with the remaining messages (if any)?";
  return config.Ui.MessageBox(TMsgKind::Error, told + detail + question, mbYes | mbNo) == mbYes;
}

// The busy box over a loop of sends; hidden however the loop ends.
class TBusyBox {
public:
  // The destructor hides the box on any exit from the loop's scope, a break or an exception
  // included; copying is barred so it is hidden once.
  TBusyBox(TUiHost& ui, const std::string& caption, std::size_t count) : Ui(ui) {
    Ui.BusySetCaption(caption);
    Ui.BusySetMax(static_cast<std::int64_t>(count));
    Ui.BusySetPosition(0);
    Ui.BusyShow();
  }
  ~TBusyBox() { Ui.BusyHide(); }
  TBusyBox(const TBusyBox&) = delete;
  TBusyBox& operator=(const TBusyBox&) = delete;

private:
  TUiHost& Ui;
};

}  // namespace

TSendConnection::TSendConnection(TConfigData& config, const TDialUpLine& line) : Config(config), Line(line) {
}

TSendConnection::~TSendConnection() {
  // A line that was already up before Open is left connected.
  if (DialledHere) Line.HangUp();
}

bool TSendConnection::Open(bool busy) {
  // Returns true without dialling when dial-up is off, unavailable or already connected, so
  // DialledHere stays false.
  if (!Config.UseRas || !Config.RasAvailable || Line.IsConnected()) return true;
  if (busy) {
    Config.Ui.BusySetCaption("Connecting dial-up networking...");
    Config.Ui.BusyShow();
  }
  // 0 is success; -1 means the dial-up settings could not be used, and any other code is described
  // by the line.
  const int code = Line.Dial();
  if (busy) Config.Ui.BusyHide();
  if (code != 0) {
    const std::string reason =
        code == -1 ? std::string("The dial-up settings could not be used.") : Line.ErrorText(code);
    Config.Ui.MessageBox(TMsgKind::Error,
                         "Unable to connect to server. Dialup networking returned the error below:\r\n\r\n" + reason,
                         mbOK);
    return false;
  }
  DialledHere = true;
  return true;
}

bool RequeueSelected(TConfigData& config, const TDialUpLine& line, const std::vector<TArchiveRow>& selected,
                     const TSmtpOptions& options) {
  // Returns true only when at least one archive file was deleted after being requeued.
  if (selected.empty()) return false;
  TUiHost& ui = config.Ui;
  if (config.Requeue.SMTPServer.empty() || config.Requeue.SendTo.empty()) {
    ui.MessageBox(TMsgKind::Warning, RequeueSetupText, mbOK);
    return false;
  }
  if (ui.MessageBox(TMsgKind::Confirmation, "Requeue all selected messages?", mbYes | mbNo) != mbYes) return false;
  TSendConnection connection(config, line);
  if (!connection.Open(true)) return false;
  bool deleted = false;
  std::string failure;
  // The caller's options are copied so that the failure text lands in the local string.
  TSmtpOptions sending = options;
  sending.FailureText = &failure;
  TBusyBox busy(ui, "Sending requeued messages...", selected.size());
  for (std::size_t i = 0; i < selected.size(); ++i) {
    ui.BusyStep();
    // Cleared for each message, since RequeueMessage does not clear it itself.
    failure.clear();
    if (RequeueMessage(config, selected[i].File, sending)) {
      // A file that cannot be deleted is only logged; the remaining messages are still sent.
      if (config.Requeue.DeleteMsg) {
        try {
          DeleteArchiveFile(selected[i].File);
          deleted = true;
        } catch (const EMailmoatError& e) {
          config.TryWriteLog(std::string("! Unable to delete the requeued archive file: ") + e.what());
        }
      }
    } else if (!GoOn(config, i + 1 == selected.size(), "requeue a message", selected[i].File,
                     failure.empty() ? std::string("unknown error") : failure)) {
      // Ends the loop after the last message or a No; an empty failure is passed as "unknown
      // error" so that GoOn still tells it.
      break;
    }
  }
  return deleted;
}

void ForwardSelectedToSpamCop(TConfigData& config, const TDialUpLine& line, const std::vector<TArchiveRow>& selected,
                              const TSmtpOptions& options, std::int64_t today) {
  if (selected.empty()) return;
  TUiHost& ui = config.Ui;
  // Only the server is checked here; ForwardToSpamCop checks the SpamCop addresses for each
  // message and shows its own box.
  if (config.Requeue.SMTPServer.empty()) {
    ui.MessageBox(TMsgKind::Warning, SpamCopSetupText, mbOK);
    return;
  }
  if (ui.MessageBox(TMsgKind::Confirmation, SpamCopQuestion, mbYes | mbNo) != mbYes) return;
  TSendConnection connection(config, line);
  if (!connection.Open(true)) return;
  int tooOld = 0;
  std::string failure;
  TSmtpOptions sending = options;
  sending.FailureText = &failure;
  {
    // Scoped so that the busy box is hidden before the too-old warning appears.
    TBusyBox busy(ui, "Forwarding spam messages to SpamCop...", selected.size());
    for (std::size_t i = 0; i < selected.size(); ++i) {
      ui.BusyStep();
      if (MessageAgeDays(today, MailDay(selected[i].Dated)) > OldestForwardedDays) {
        ++tooOld;
        continue;
      }
      // The failure text needs no clearing here, since ForwardToSpamCop clears it when it starts.
      if (!ForwardToSpamCop(config, selected[i].File, sending) &&
          !GoOn(config, i + 1 == selected.size(), "send a message", selected[i].File, failure))
        break;
    }
  }
  // Messages skipped for age are told once, after the loop, with their count.
  if (tooOld > 0)
    ui.MessageBox(TMsgKind::Warning,
                  std::to_string(tooOld) + " messages were not forwarded\r\ndue to being more than 3 days old.", mbOK);
}

}  // namespace mailmoat
