/*
 * Runs one mail check across every configured profile. CheckMailboxes resets the run's state, and
 * CreateClient builds the POP3 client, the message holder and the DNS resolver for the run.
 * RunProfiles then visits each enabled profile through CheckOneProfile, and FinishRun tears
 * everything down and restores the view however the run ends. A failing mailbox is recorded once
 * in FProfileFailures and the run moves on. An exception escaping client creation or the profile
 * loop is stored in FLastRunError, FinishRun runs, and the exception is rethrown. Abort requests
 * are read between profiles, and Pop's Cancelled callback turns a caught stop signal into
 * AbortRequested.
 */
#include "check/dataModPOP3.h"

#include "core/CheckView.h"
#include "platform/AsciiText.h"
#include "check/dataModRAS.h"
#include "core/Notification.h"
#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "filter/BlacklistLookup.h"
#include "filter/CaresResolver.h"
#include "filter/DnsResolver.h"
#include "mail/SocketErrors.h"
#include "mail/TmsMessage.h"
#include "mail/TmsPOPClient.h"
#include "platform/Errors.h"
#include "platform/StopSignals.h"
#include "MailmoatVersion.h"

#include <algorithm>
#include <charconv>

namespace mailmoat {

namespace {

const char* const NoProfilesWarning =
    "You have not yet setup Mailmoat Pro for your email accounts. You\r\n"
    "need to do this before Mailmoat will be able to block spam from your\r\n"
    "mailbox. To do this, please select File | Preferences or File | Setup \r\n"
    "Wizard from the Mailmoat Pro menu.";

// Stands in when no blacklist is enabled: the look-up still logs the Received line it
// would check, but never asks anybody.
class TNoLookupResolver : public TDnsResolver {
public:
  // Each name gets an empty answer, in order, until the handler returns true.
  void Resolve(const std::vector<std::string>& names, const TAnswerHandler& onAnswer) override {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (onAnswer(i, TDnsAnswer{})) break;
    }
  }
};

// The Port setting as a port number; anything else ends the run, as no mailbox using it
// could be reached.
int ParsePort(const std::string& text) {
  // from_chars accepts only plain decimal digits covering the whole text. "110" gives 110, while
  // "110x" fails the end test. A value too big for int fails through ec, and "70000" parses but
  // fails the range test.
  int port = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) {
    throw EConvertError("'" + text + "' is not a valid integer value");
  }
  if (port < 1 || port > 65535) throw EConvertError("'" + text + "' is not a valid port number");
  return port;
}

}  // namespace

TdataPOP3::TdataPOP3(TConfigData& config, TdataRas& ras, TCheckView& view, TRunNotifier& notifier)
    : Config(config),
      Ras(ras),
      View(view),
      Notifier(notifier),
      Rules(config),
      AddressCheck(config, Rules),
      Archiver(config) {
  // The default stop test polls StopSignalCaught; Pop's Cancelled callback consults it during the
  // run.
  StopNow = [] { return StopSignalCaught(); };
}

TdataPOP3::~TdataPOP3() {
  StopKeepAlive();
}

void TdataPOP3::SetPOPStatus(const std::string& text) {
  View.SetPOPStatus(text);
}

void TdataPOP3::SetMessageStatus(const std::string& text) {
  View.SetMessageStatus(text);
}

// The result is reset even when this call returns at once because a run is already going.
void TdataPOP3::CheckMailboxes(bool eat) {
  FLastRunResult = TCheckRunResult::NotRun;
  FLastRunError.clear();
  if (Config.CheckInProgress) return;
  // Failures are cleared only after the in-progress test, so a nested call cannot wipe the active
  // run's failures.
  FProfileFailures.clear();
  if (Config.AbortRequested) {
    // Abort was pressed before the run could start.
    View.EnableAbort(false);
    Config.AbortRequested = false;
    // Hangs up only a connection this program dialed, and only when the settings ask for that.
    if (Config.UseRas && Config.WeDialed && Config.DialSettings.DisconnectWhenDone) Ras.HangUp();
    FLastRunResult = TCheckRunResult::Aborted;
    return;
  }
  if (Config.Profiles.empty()) {
    Config.Log(TLogClass::Normal, "! No POP3 Profiles found. Processing aborted.");
    Config.Ui.MessageBox(TMsgKind::Warning, NoProfilesWarning, mbOK | mbHelp, 50);
    FLastRunResult = TCheckRunResult::NoProfiles;
    return;
  }

  Config.CleanCount = 0;
  Config.GoodMail.Start();
  Config.CheckInProgress = true;
  Config.Counters = TRunCounters{};
  Rules.StartRun();
  // -1 matches no profile index, so the first failure of profile 0 is still recorded.
  FailureNoted = -1;
  // An empty list would reject every message: a damaged or emptied store must not eat the
  // whole mailbox.
  AddressCheckOn = (Config.Unknown || Config.Strict) && !Config.ValidAddresses.empty();
  if ((Config.Unknown || Config.Strict) && Config.ValidAddresses.empty())
    Config.Log(TLogClass::All, "! No valid addresses are defined - the valid address check is skipped for this check");
  View.EnableCheckCommands(false);
  View.AnimateTray(true);
  View.SetTrayHint("Mailmoat Pro - Processing ...");
  SetPOPStatus("Starting processing ...");

  // RunProfiles returns false only after AbortRun (Aborted) or a failed Redial (Failed) has set
  // FLastRunResult, which is reused here.
  TCheckRunResult result = TCheckRunResult::Failed;
  try {
    CreateClient(eat);
    result = RunProfiles() ? TCheckRunResult::Completed : FLastRunResult;
  } catch (const std::exception& e) {
    FLastRunResult = TCheckRunResult::Failed;
    FLastRunError = e.what();
    // FinishRun restores flags and the view before the exception leaves, so CheckInProgress is
    // never left set.
    FinishRun(false);
    throw;
  } catch (...) {
    FLastRunResult = TCheckRunResult::Failed;
    FLastRunError = "Unknown error";
    FinishRun(false);
    throw;
  }
  FLastRunResult = result;
  FinishRun(result == TCheckRunResult::Aborted);
}

void TdataPOP3::CreateClient(bool eat) {
  const bool globalPortUsed =
      std::any_of(Config.Profiles.begin(), Config.Profiles.end(), [](const ProfileRecord& p) { return p.Port == 0; });
  // The global Port setting is parsed only when some profile relies on it. An invalid one then
  // throws EConvertError out of CheckMailboxes.
  if (globalPortUsed) DefaultPort = ParsePort(Config.Port);

  Pop = std::make_unique<TmsPOPClient>();
  Pop->Blocking = true;
  Pop->TimeOut = TimeOutSeconds;
  Pop->MinReplyRate = MinReplyRate;
  Pop->HeaderReplyLimit = HeaderReplyLimit;
  Pop->MaxMessages = MaxMessagesPerMailbox;
  // It logs once per run, because AbortRequested is set the first time. Profile.Server names the
  // profile being checked.
  Pop->Cancelled = [this] {
    if (!StopNow || !StopNow()) return false;
    if (!Config.AbortRequested) {
      Config.AbortRequested = true;
      Config.TryLog(TLogClass::All, "! Stop requested: the check ends without waiting for " + Profile.Server);
    }
    return true;
  };
  Pop->ProcessMessages = [this] { Config.Ui.ProcessMessages(); };
  Pop->TlsCaFile = Config.TlsCaFile;
  if (Config.LoggingLevel == LogLevel::Debug) Pop->ProtocolLogFile = Config.DataFile("mmt_pop3.log").string();
  Pop->OnConnected = [this] { SetPOPStatus("Connecting to " + Profile.Server + "..."); };
  Pop->OnDisconnected = [this] {
    SetPOPStatus("Spam check completed");
    SetMessageStatus("");
  };
  Msg = std::make_unique<TmsMessage>();
  Msg->OnProcessMessages = [this] { Config.Ui.ProcessMessages(); };
  Pop->MailMessage = Msg.get();
  Eat = eat;
  ProfileIndex = -1;

  const bool anyBlacklist =
      std::any_of(Config.Blacklists.begin(), Config.Blacklists.end(), [](const TBlacklistRec& b) { return b.Enabled; });
  if (!anyBlacklist) {
    Resolver = std::make_unique<TNoLookupResolver>();
  } else if (MakeResolver) {
    Resolver = MakeResolver();
  } else {
    try {
      Resolver = std::make_unique<TCaresResolver>([this] { Config.Ui.ProcessMessages(); },
                                                  TCaresResolver::ConfiguredServer(Config));
    } catch (const EDnsError& e) {
      Config.Log(TLogClass::All, std::string("! DNS blacklist checks are off for this check: ") + e.what());
    }
  }
  if (Resolver) {
    Blacklist = std::make_unique<TBlacklistLookup>(Config, *Resolver);
    Blacklist->RememberAnswers = true;
  }
  // The self test runs only when some blacklist is enabled.
  if (Blacklist && anyBlacklist) Blacklist->SelfTest();
}

void TdataPOP3::DropClient() {
  if (Pop) {
    // Closing from the destructor must not write into the status texts of a finished run.
    Pop->OnConnected = nullptr;
    Pop->OnDisconnected = nullptr;
  }
  Pop.reset();
  Msg.reset();
  Blacklist.reset();
  Resolver.reset();
}

bool TdataPOP3::RunProfiles() {
  // The abort and redial tests come before the enabled test, so even a disabled profile can
  // trigger a redial.
  for (std::size_t i = 0; i < Config.Profiles.size(); ++i) {
    if (Config.AbortRequested) {
      AbortRun();
      return false;
    }
    if (Config.UseRas && !Ras.IsConnected() && !Redial()) return false;
    if (!Config.Profiles[i].Enabled) {
      Config.Log(TLogClass::Normal, "- Profile " + Config.Profiles[i].Name + " disabled; skipping");
      continue;
    }
    CheckOneProfile(i);
  }
  // Abort pressed during the last profile: no results and no notification either.
  if (Config.AbortRequested) {
    AbortRun();
    return false;
  }
  ShowResults();
  return true;
}

void TdataPOP3::AbortRun() {
  View.AnimateTray(false);
  View.SetTrayHint("Mailmoat Pro (last check aborted)");
  SetPOPStatus("Spam check aborted (user request)");
  // The panel said "Checking ..."; an aborted run has no results, so the last ones stay.
  if (!LastResultsText.empty()) View.SetPanelText(TStatusPanel::Results, LastResultsText);
  Config.Log(TLogClass::All, "@ Spam check aborted at user request");
  if (Config.UseRas && Config.WeDialed && Config.DialSettings.DisconnectWhenDone && Ras.IsConnected()) Ras.HangUp();
  FLastRunResult = TCheckRunResult::Aborted;
}

bool TdataPOP3::Redial() {
  SetPOPStatus("Reconnecting Dial-Up Networking....");
  View.SetTrayHint("Reconnecting Dial-Up Networking....");
  Config.Log(TLogClass::All, "@ Reconnecting dial-up networking connection");
  const int code = Ras.Dial();
  if (code == 0) {
    // This program made the call, so the end of the run may hang it up again.
    Config.WeDialed = true;
    return true;
  }
  const std::string text = Ras.ErrorText(code);
  Config.Ui.MessageBox(TMsgKind::Error,
                       "Unable to reconnect modem. Dial-up networking returned the error below:\r\n\r\n" + text, mbOK);
  Config.Log(TLogClass::All, "! Dial-up networking error: " + text);
  FLastRunResult = TCheckRunResult::Failed;
  FLastRunError = "Dial-up networking error: " + text;
  return false;
}

void TdataPOP3::CheckOneProfile(std::size_t index) {
  // Profile is a copy of the record. It is taken again after the keyring is reread, since that
  // reread can change Config.Profiles.
  Profile = Config.Profiles[index];
  ProfileIndex = static_cast<int>(index);
  // The keyring may have been unlocked since start-up; an empty password is never sent.
  if (Config.UnreadPassword(Profile)) {
    Config.RereadKeyringPasswords();
    Profile = Config.Profiles[index];
  }
  // If the password is still unread, the profile fails before any connection is made.
  if (const std::optional<std::string> unread = Config.UnreadPassword(Profile)) {
    Config.Log(TLogClass::All, "! Password for " + Profile.Name + " could not be read from the keyring: " + *unread);
    SetPOPStatus("Password not read - see log file");
    NoteFailure("its password could not be read from the keyring: " + *unread);
    return;
  }
  // Port 0 means the global port. For example, Server "mail" with Port 110 gives Host "mail:110".
  const int port = Profile.Port != 0 ? Profile.Port : DefaultPort;
  Host = Profile.Server + ":" + std::to_string(port);
  View.SetPanelText(TStatusPanel::Results, "Checking " + Profile.Name + "...");
  SetPOPStatus("Connecting to " + Profile.Server);
  Pop->SetHost(Host);
  Pop->UserName = Profile.Login;
  Pop->Password = Profile.Password;
  View.SetServerName(Profile.Server);
  if (Config.LoggingLevel == LogLevel::Terse) {
    Config.WriteLog("@ Processing POP3 profile " + Profile.Name);
  } else {
    Config.Log(TLogClass::Normal, "@ Connecting to server " + Profile.Server + " for profile " + Profile.Name);
  }
  // SessionEaten tracks this session's deletions, so they can be taken back out of Counters.Eaten
  // if the connection breaks.
  SessionEaten = 0;
  ShortMessages.clear();

  try {
    // Set inside the try, so a failure here counts as a login error for this profile.
    Pop->TlsMode = TlsModeOfSetting(static_cast<int>(Profile.Security));
    Pop->Login();
  } catch (const std::exception& e) {
    const std::string error = e.what();
    // No QUIT after a failed login; the connection is just dropped.
    Pop->Close();
    Config.Log(TLogClass::Normal, "! Login error to server " + Profile.Server + ": " + error);
    SetPOPStatus("Login error - see log file");
    NoteFailure(error);
    return;
  }

  SetPOPStatus("Connected...checking for messages...");
  if (Pop->MessageCount == 0) {
    Config.Log(TLogClass::Normal, "@ No messages on server " + Profile.Server + " for profile " + Profile.Name);
  } else {
    SetMessageStatus("Processing messages on server...");
    try {
      CheckProfile();
    } catch (const std::exception& e) {
      const std::string error = e.what();
      NoteFailure(error);
      // This branch returns without Logout.
      if (!Pop->Connected()) {
        // The client dropped the connection without QUIT, so the server commits none of
        // this session's deletions (RFC 1939 section 6).
        Config.Counters.Eaten -= SessionEaten;
        SetMessageStatus("POP3 error - " + error);
        Config.Log(TLogClass::All, "! Connection to server " + Profile.Server + " for profile " + Profile.Name +
                                       " broken off (error: " + error + "); no message of this session was deleted");
        return;
      }
      // Still connected: the session ends through Logout below like a normal one.
      SetMessageStatus("Processing error - " + error);
      Config.Log(TLogClass::Normal, "! Processing error: " + error);
    }
  }
  Logout();
}

std::string TdataPOP3::FailedMailboxesText() const {
  // For example, one failure gives "1 mailbox could not be checked (see the log)", and three give
  // "3 mailboxes ...".
  const size_t n = FProfileFailures.size();
  return std::to_string(n) + (n == 1 ? " mailbox" : " mailboxes") + " could not be checked (see the log)";
}

void TdataPOP3::NoteFailure(const std::string& error) {
  // One entry per profile: its first failure is the one that counts.
  if (FailureNoted == ProfileIndex) return;
  FailureNoted = ProfileIndex;
  FProfileFailures.push_back({Profile.Name, error});
  Config.GoodMail.MarkIncomplete();
}

void TdataPOP3::Logout() {
  try {
    Pop->Logout();
  } catch (const std::exception& e) {
    const std::string error = e.what();
    const auto* socketError = dynamic_cast<const EWinsockError*>(&e);
    // The deletion pass has logged out already.
    if (socketError != nullptr && socketError->Code == WSAENOTSOCK) return;
    NoteFailure(error);
    // A connection reset logs four explanatory lines; any other error logs one. Both set the
    // message status.
    if (socketError != nullptr && socketError->Code == WSAECONNRESET) {
      Config.Log(TLogClass::All, "! SERVER ERROR 10054: POP3 connection has been reset/closed by the mail server.");
      Config.Log(TLogClass::All,
                 "! It is highly likely that, due to this error, any messages to delete have not been deleted on the "
                 "mail server!");
      Config.Log(TLogClass::All,
                 "! Make sure your email client software is NOT logging into the server while Mailmoat is checking "
                 "messages!");
      Config.Log(TLogClass::All,
                 "! Also check to see that, if you are running Norton AV, Norton is not accessing the server also "
                 "while Mailmoat is checking messages!");
    } else {
      Config.Log(TLogClass::Normal, "! Protocol Error (POP3 Logout): " + error);
    }
    SetMessageStatus("POP3 error - " + error);
  }
}

void TdataPOP3::ShowResults() {
  if (Config.UseRas) {
    SetPOPStatus("Hanging up Dial-Up connection...");
    // Hangs up only when this program dialed and the settings ask for it.
    if (Config.DialSettings.DisconnectWhenDone && Config.WeDialed) Ras.HangUp();
  }
  View.SetProgress(0);
  SetMessageStatus("<none>");
  SetPOPStatus("Spam check completed" + (FProfileFailures.empty() ? std::string() : " - " + FailedMailboxesText()));

  const TRunCounters& c = Config.Counters;
  const std::int32_t cleared = c.Cleared();
  // For example, Processed 10, Eaten 3, Cleared() 7 and LeftShort 1 give "Last Results: 10
  // checked; 3 eaten; 7 cleared; 1 left on the server (sent short)".
  LastResultsText = "Last Results: " + std::to_string(c.Processed) + " checked; " + std::to_string(c.Eaten) +
                    " eaten; " + std::to_string(cleared) + " cleared";
  if (c.LeftShort > 0) LastResultsText += "; " + std::to_string(c.LeftShort) + " left on the server (sent short)";
  View.SetPanelText(TStatusPanel::Results, LastResultsText);
  const auto line = [this](const std::string& text, std::int32_t value) {
    Config.Log(TLogClass::Normal, text + std::to_string(value));
  };
  Config.Log(TLogClass::Normal, "@ Processing Results:");
  line("@ Messages processed  : ", c.Processed);
  line("@ Approved Senders    : ", c.ApprovedSenders);
  line("@ Always Accept       : ", c.AlwaysAccept);
  line("- Failed Header Rules : ", c.FailedHeaderRules);
  line("- Failed Body Rules   : ", c.FailedBodyRules);
  line("- Blacklist Rejections: ", c.BlacklistRejections);
  line("- No Valid Addresses  : ", c.NoValidAddresses);
  line("- Oversized Messages  : ", c.Oversized);
  line("- Messages eaten      : ", c.Eaten);
  if (c.LeftShort > 0) line("! Left on the server  : ", c.LeftShort);
  line("@ Cleared Messages    : ", cleared);
  // In QuickMode neither the summary nor the new-mail notification is shown.
  if (Config.SummarizeStats && !Config.QuickMode) Notifier.ShowProcessingSummary();
  Config.CheckAndView = false;
  if (!Config.QuickMode) Notifier.NotifyNewMail();
  View.EnableCheckCommands(true);
}

void TdataPOP3::FinishRun(bool aborted) {
  // The aborted hint, like that of mailboxes that could not be checked, stays until the next
  // run starts.
  if (!aborted)
    View.SetTrayHint(FProfileFailures.empty() ? std::string("Mailmoat Pro v") + MAILMOAT_PRODUCT_VERSION
                                              : "Mailmoat Pro - " + FailedMailboxesText());
  View.AnimateTray(false);
  // The keep-alive is stopped before DropClient frees the client.
  StopKeepAlive();
  DropClient();
  Config.HdrRecList.clear();
  View.EnableCheckCommands(true);
  View.EnableAbort(false);
  Config.AbortRequested = false;
  Config.CheckInProgress = false;
  // Each command sets the mode before its run; a mode left from an aborted or failed run
  // must not carry over.
  Config.CheckAndView = false;
  // A quick check asks the application to end and skips the panel and tray updates below.
  if (Config.QuickMode) {
    Config.TerminateRequested = true;
    Config.Log(TLogClass::Normal, "@ Quick check completed - terminating application");
    return;
  }
  // For example, AutoMins 15 shows "Check in 15 mins", and 0 shows "Manual Checks".
  View.SetPanelText(TStatusPanel::NextCheck, Config.AutoMins != 0
                                                 ? "Check in " + std::to_string(Config.AutoMins) + " mins"
                                                 : std::string("Manual Checks"));
  // A window hidden in the tray is hidden again after the run.
  if (View.HiddenInTray()) View.HideToTray();
}

}  // namespace mailmoat
