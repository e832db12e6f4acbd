#include "check/StartCheck.h"

#include "check/dataModPOP3.h"
#include "check/dataModRAS.h"
#include "core/CheckView.h"
#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "platform/Errors.h"

namespace mailmoat {

namespace {

void WriteLogLine(TConfigData& config, const std::string& line) {
  // The status line still tells the user that dialling failed.
  config.TryWriteLog(line);
}

void ReturnToIdle(TConfigData& config, TCheckView& view) {
  view.EnableAbort(false);
  config.AbortRequested = false;
  view.EnableCheckCommands(!config.Profiles.empty());
}

void DialFailed(TConfigData& config, TCheckView& view, const std::string& logLine) {
  WriteLogLine(config, logLine);
  view.SetMessageStatus("Dial-Up error - details logged");
  config.Dialing = false;
  config.WeDialed = false;
  ReturnToIdle(config, view);
  view.SetPanelText(TStatusPanel::NextCheck, "Dial-Up error");
}

}  // namespace

void StartCheck(TConfigData& config, TdataRas& ras, TCheckView& view, TdataPOP3& pop3, bool eat) {
  if (config.CheckInProgress) return;
  // Another start is still in its dial step, and this one came in through its status
  // updates (the minute timer, a button, the tray). Taking a hand in that start would let
  // the next one begin a dial of its own inside it; the first one reads AbortRequested once
  // its dial returns.
  if (config.CheckStarting) return;
  if (config.UseRas && config.Dialing) {
    // A dial flag left over with no start under way.
    if (config.AbortRequested) {
      ras.HangUp();
      ReturnToIdle(config, view);
    }
    config.Dialing = false;
    return;
  }

  struct TStarting {
    TConfigData& Config;
    explicit TStarting(TConfigData& config) : Config(config) { Config.CheckStarting = true; }
    // However the start ends (an exception too), no dial is under way any more.
    ~TStarting() {
      Config.CheckStarting = false;
      Config.Dialing = false;
    }
    TStarting(const TStarting&) = delete;
    TStarting& operator=(const TStarting&) = delete;
  } starting(config);

  view.EnableCheckCommands(false);
  view.EnableAbort(true);
  config.AbortRequested = false;
  // With no mailbox there is nothing to dial for: the run says so.
  const bool dialUp = config.UseRas && !config.Profiles.empty();
  config.RasConnected = dialUp ? ras.IsConnected() : true;

  if (dialUp && !config.RasConnected) {
    view.SetMessageStatus("Initiating Dial-Up connection...");
    config.Dialing = true;
    config.WeDialed = true;
    config.Ui.ProcessMessages();
    if (!ras.SetUpDialInfo()) {
      DialFailed(config, view, "! Dial-Up Setup Error: call to SetUpDialInfo() failed");
      return;
    }
    view.SetMessageStatus("Establishing Dial-Up Connection...");
    config.Ui.ProcessMessages();
    const int code = ras.Dial();
    if (code != 0) {
      DialFailed(config, view, "! Dial-Up Error Connecting: " + ras.ErrorText(code));
      return;
    }
    config.RasConnected = true;
    config.Dialing = false;
    config.WeDialed = true;
    view.SetMessageStatus("Dial-Up connected...");
  } else if (dialUp) {
    config.Dialing = false;
    config.WeDialed = false;
    view.SetMessageStatus("Using existing Dial-Up connection...");
  }

  if (config.AbortRequested) {
    if (dialUp && config.RasConnected && config.WeDialed) ras.HangUp();
    ReturnToIdle(config, view);
    return;
  }
  pop3.CheckMailboxes(eat);
}

}  // namespace mailmoat
