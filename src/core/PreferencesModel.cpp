/*
 * Moves the preferences dialog's model to and from the configuration. LoadPreferences copies the
 * configuration into a TPreferences and snapshots its stores through RememberStored.
 * SavePreferences trims and checks the SpamCop boxes, builds the flat settings with
 * StoredSettings, and copies the edited lists into the configuration. It then writes only the
 * stores that differ from that snapshot, with the settings last, and takes a new snapshot.
 * DiscardPreferences puts the lists back from the snapshot. A TPreferences must therefore come
 * from LoadPreferences before it is saved or discarded, as the Opened fields are filled only there
 * and after a successful save.
 */
#include "core/PreferencesModel.h"

#include "MailmoatVersion.h"
#include "core/Autostart.h"
#include "core/Blacklists.h"
#include "core/Profiles.h"
#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "platform/AsciiText.h"
#include "platform/Dialer.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <string_view>

namespace mailmoat {

namespace {

// Help topics passed with the error boxes: the first with both SpamCop address checks, the second
// with the account password check on the Misc page.
constexpr int SpamCopHelpTopic = 240;
constexpr int MiscHelpTopic = 120;
// Set when the program is built, as the maker's web addresses are.
const char SpamCopDomain[] = "@" MAILMOAT_SPAMCOP_DOMAIN;
// The reporting service's own submission domain, accepted whatever the build names.
const char ServiceSpamCopDomain[] = "spam.spamcop.net";

// Shown when an edited From address fails IsSpamCopFromAddress.
const char FromAddressText[] =
    "The email address you entered for the SpamCop FROM\r\n"
    "address does not appear to be a valid internet email address.\r\n\r\n"
    "Please check this entry and make sure you have entered the\r\n"
    "address you used when you signed up to the SpamCop service.";

// Built at run time because it splices the build's domain into the text twice.
std::string ReportAddressText() {
  return std::string(
             "The address you have entered for the SpamCop email\r\n"
             "forwarding address does not appear to be correct. This\r\n"
             "address should be in the format:\r\n\r\n"
             "submit.xxxxxxxxxxxxxxxx") +
         SpamCopDomain + "\r\n\r\nThe part between submit. and " + SpamCopDomain +
         " will vary\r\nfor each SpamCop member. Please check your address and\r\nenter it again.";
}

// Plain range tests, so the result does not depend on the locale, and a byte above 127 that a
// signed char makes negative is simply no letter.
bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool IsAsciiAlnum(char c) {
  return IsAsciiLetter(c) || (c >= '0' && c <= '9');
}

// A number box's value: below `low` or above `high` is set back to that bound.
int Bounded(int value, int low, int high) {
  // Every caller passes low <= high, which std::clamp needs; for example Bounded(70000, 1, 65535)
  // gives 65535 and Bounded(-5, 0, 999) gives 0.
  return std::clamp(value, low, high);
}

// Drops every double quote, not just the outer pair; for example "\"my sound.wav\"" becomes my
// sound.wav.
std::string WithoutQuotes(const std::string& text) {
  std::string result = text;
  result.erase(std::remove(result.begin(), result.end(), '"'), result.end());
  return result;
}

// from_chars takes decimal digits only, so a leading blank, a plus sign or trailing text fails the
// whole text: "995" gives 995, while "110x", "0", "70000" and "" all give 110.
int PortNumber(const std::string& text) {
  int port = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, port);
  // A text that names no port is the protocol's standard one.
  if (text.empty() || error != std::errc() || at != end || port < 1 || port > 65535) return 110;
  return port;
}

// Maps the stored ClientWin code to the dialog's entry; any code other than 2, 3 and 7 shows as
// Normal, so a stored 5 is written back as 1 by CodeOfWindow on the next save.
TClientWindow WindowFromCode(int code) {
  switch (code) {
    case 2: return TClientWindow::Minimized;
    case 3: return TClientWindow::Maximized;
    case 7: return TClientWindow::MinimizedNotActive;
    default: return TClientWindow::Normal;
  }
}

int CodeOfWindow(TClientWindow window) {
  switch (window) {
    case TClientWindow::Minimized: return 2;
    case TClientWindow::Maximized: return 3;
    case TClientWindow::MinimizedNotActive: return 7;
    case TClientWindow::Normal: break;
  }
  return 1;
}

// The settings as the preferences would store them, over the configuration's others.
TSettings StoredSettings(const TConfigData& config, const TPreferences& prefs) {
  // Starts from the configuration's current settings so that fields the dialog does not hold keep
  // their values; ProcessBodies and MsgLines are set to fixed values on every save.
  TSettings s = config;
  s.Port = std::to_string(Bounded(prefs.Port, 1, 65535));
  // With an empty address list, both Unknown and Strict are stored false whatever was chosen, and
  // the Disabled choice stores both false as well.
  const bool checking = !prefs.Addresses.empty();
  s.Unknown = checking && prefs.AddressCheck == TAddressCheckChoice::Anywhere;
  s.Strict = checking && prefs.AddressCheck == TAddressCheckChoice::Strict;
  s.RegExAddressCheck = prefs.RegExAddressCheck;
  s.ProcessBodies = true;
  s.SummarizeStats = prefs.SummarizeStats;
  s.CheckUIDL = prefs.CheckUIDL;
  s.AutoMins = Bounded(prefs.AutoMins, 0, 999);
  // CheckOnly stores AutoType and AutoView both false; LoadPreferences reads AutoView first, so
  // the pair maps back to the same mode.
  s.AutoType = prefs.CheckMode == TAutoCheckMode::CheckAndEat;
  s.AutoView = prefs.CheckMode == TAutoCheckMode::CheckAndView;
  s.ToolTray = prefs.ToolTray;
  s.CheckOnStart = prefs.CheckOnStart;
  s.StartupCheckDelay = Bounded(prefs.StartupCheckDelay, 0, 300);
  s.Startup = prefs.Startup;
  s.Popup = prefs.Popup;
  s.AlwaysPopup = prefs.AlwaysPopup;
  s.DesktopNotify = prefs.DesktopNotify;
  s.AlwaysShowTray = prefs.AlwaysShowTray;
  s.PlayWav = prefs.PlayWav;
  s.WAVFile = WithoutQuotes(prefs.WavFile);
  s.StartClient = prefs.StartClient;
  s.ClientFile = WithoutQuotes(prefs.ClientFile);
  s.ClientParams = prefs.ClientParams;
  s.ClientFolder = WithoutQuotes(prefs.ClientFolder);
  s.ClientWin = CodeOfWindow(prefs.ClientWindow);
  s.MsgLines = 0;
  s.MaxMsgSize = Bounded(prefs.MaxMsgSize, 0, 500000);
  s.MaxBodyRuleSize = Bounded(prefs.MaxBodyRuleSize, 1, 500000);
  TRequeueSettings& r = s.Requeue;
  // A blank typed around the host name would make a name no server has.
  r.SMTPServer = std::string(TrimText(prefs.SMTPServer));
  r.DeleteMsg = prefs.DeleteMsg;
  r.SendTo = prefs.SendTo;
  r.SMTPLogin = prefs.SMTPLogin;
  r.SMTPPassword = prefs.SMTPPassword;
  // SMTP AUTH is stored ticked only when a login and a password are both present, so a ticked box
  // with either one empty is saved as off.
  r.SMTPAuth = prefs.SMTPAuth && !prefs.SMTPLogin.empty() && !prefs.SMTPPassword.empty();
  r.IncHeaders = prefs.IncHeaders;
  r.SMTPPort = Bounded(prefs.SMTPPort, 1, 65535);
  r.SMTPSecurity = Bounded(prefs.SMTPSecurity, 0, 2);
  s.BlacklistCheckNum = Bounded(prefs.BlacklistCheckNum, 1, 9);
  s.EatMatches = prefs.EatMatches;
  s.EatBlank = prefs.EatBlank;
  s.EatBlankSubj = prefs.EatBlankSubj;
  // Dial-up stays off on a computer without it, even if the field was set.
  s.UseRas = prefs.UseRas && prefs.DialUpAvailable;
  s.LoggingLevel = prefs.LoggingLevel;
  s.MaxLogSize = prefs.MaxLogSize;
  s.LogDisp = prefs.LogDisp;
  s.DnsServer = prefs.DnsServer;
  s.TlsCaFile = prefs.TlsCaFile;
  s.UpdateURL = std::string(TrimText(prefs.UpdateURL));
  s.VersionURL = std::string(TrimText(prefs.VersionURL));
  s.KeyringPasswords = prefs.KeyringPasswords;
  // Profiles are edited in the configuration directly, so the stored count is taken from the list
  // as it is now.
  s.NumProfiles = static_cast<std::int32_t>(config.Profiles.size());
  return s;
}

}  // namespace

bool IsSpamCopReportAddress(const std::string& address) {
  const std::string lower = LowerCaseAscii(address);
  const std::string prefix = "submit.";
  const std::size_t at = lower.find('@');
  if (at == std::string::npos || at <= prefix.size() || lower.compare(0, prefix.size(), prefix) != 0) return false;
  if (!std::all_of(lower.begin() + static_cast<std::ptrdiff_t>(prefix.size()),
                   lower.begin() + static_cast<std::ptrdiff_t>(at), IsAsciiAlnum))
    return false;
  // The service's submission domain or a host under it; a build may name its own domain.
  const std::string host = lower.substr(at + 1);
  // Accepts the domain itself or host labels before it. Each label must be non-empty, must not
  // start or end with a hyphen, and may hold only letters, digits and hyphens. For
  // "mx.spam.spamcop.net" the labels are "mx", which passes. For "a..spam.spamcop.net" the labels
  // are "a.", the second label is empty and the address fails.
  const auto under = [&host](const std::string& domain) {
    if (host == domain) return true;
    if (host.size() <= domain.size() + 1 || !host.ends_with("." + domain)) return false;
    const std::string labels = host.substr(0, host.size() - domain.size() - 1);
    std::size_t start = 0;
    while (start <= labels.size()) {
      // For the last label find returns npos, so dot becomes labels.size() and start then passes
      // the end, which stops the loop.
      const std::size_t dot = std::min(labels.find('.', start), labels.size());
      if (dot == start) return false;
      const auto label = std::string_view(labels).substr(start, dot - start);
      if (label.front() == '-' || label.back() == '-') return false;
      if (!std::all_of(label.begin(), label.end(), [](char c) { return IsAsciiAlnum(c) || c == '-'; })) return false;
      start = dot + 1;
    }
    return true;
  };
  // The + 1 skips the '@' that SpamCopDomain starts with.
  return under(ServiceSpamCopDomain) || under(LowerCaseAscii(SpamCopDomain + 1));
}

// Case is kept as typed. The first '@' splits the address, so a second '@' lands in the domain and
// fails the label characters. An '@' at position 0 means an empty local part.
bool IsSpamCopFromAddress(const std::string& address) {
  const std::size_t at = address.find('@');
  if (at == 0 || at == std::string::npos) return false;
  const auto localChar = [](char c) { return IsAsciiAlnum(c) || c == '.' || c == '-' || c == '_'; };
  if (!std::all_of(address.begin(), address.begin() + static_cast<std::ptrdiff_t>(at), localChar)) return false;
  // One or more labels each ended by a single dot, then a top-level domain of letters only.
  const std::string domain = address.substr(at + 1);
  const std::size_t lastDot = domain.rfind('.');
  if (lastDot == std::string::npos) return false;
  const std::string top = domain.substr(lastDot + 1);
  if (top.size() < 2 || top.size() > 63 || !std::all_of(top.begin(), top.end(), IsAsciiLetter)) return false;
  std::size_t start = 0;
  while (start <= lastDot) {
    const std::size_t dot = domain.find('.', start);
    if (dot == start) return false;
    const auto labelChar = [](char c) { return IsAsciiAlnum(c) || c == '-' || c == '_'; };
    if (!std::all_of(domain.begin() + static_cast<std::ptrdiff_t>(start),
                     domain.begin() + static_cast<std::ptrdiff_t>(dot), labelChar))
      return false;
    start = dot + 1;
  }
  return true;
}

// What DiscardPreferences goes back to and SavePreferences compares with.
static void RememberStored(const TConfigData& config, TPreferences& p) {
  p.OpenedProfiles = config.Profiles;
  p.OpenedApprovedSenders = config.ApprovedSenders;
  p.OpenedSysHeaderRules = config.SysHeaderRules;
  p.OpenedSysBodyRules = config.SysBodyRules;
  p.OpenedUserRules = config.UserRules;
  p.OpenedAcceptRules = config.AcceptRules;
  p.OpenedBlacklists = config.Blacklists;
  p.OpenedAddresses = config.ValidAddresses;
  p.OpenedSpamCop = config.SpamCop;
  p.OpenedDialSettings = config.DialSettings;
}

TPreferences LoadPreferences(TConfigData& config) {
  TPreferences p;
  p.AutoMins = config.AutoMins;
  p.CheckMode = config.AutoView   ? TAutoCheckMode::CheckAndView
                : config.AutoType ? TAutoCheckMode::CheckAndEat
                                  : TAutoCheckMode::CheckOnly;

  p.Addresses = config.ValidAddresses;
  // The port is stored as text and becomes 110 when the text names no valid port.
  p.Port = PortNumber(config.Port);
  p.ShownProfile = config.Profiles.empty() ? -1 : 0;

  // Strict wins over Unknown. Without any addresses the choice is always Disabled, which matches
  // what StoredSettings writes back.
  if (p.Addresses.empty()) {
    p.AddressCheck = TAddressCheckChoice::Disabled;
  } else if (config.Strict) {
    p.AddressCheck = TAddressCheckChoice::Strict;
  } else {
    p.AddressCheck = config.Unknown ? TAddressCheckChoice::Anywhere : TAddressCheckChoice::Disabled;
  }
  p.RegExAddressCheck = config.RegExAddressCheck;

  p.ToolTray = config.ToolTray;
  p.Startup = config.Startup;
  p.CheckOnStart = config.CheckOnStart;
  p.StartupCheckDelay = config.StartupCheckDelay;
  p.Popup = config.Popup;
  p.AlwaysPopup = config.AlwaysPopup;
  p.DesktopNotify = config.DesktopNotify;
  p.AlwaysShowTray = config.AlwaysShowTray;
  p.PlayWav = config.PlayWav;
  p.WavFile = config.WAVFile;
  p.StartClient = config.StartClient;
  p.ClientFile = config.ClientFile;
  p.ClientParams = config.ClientParams;
  p.ClientFolder = config.ClientFolder;
  p.ClientWindow = WindowFromCode(config.ClientWin);
  p.MaxMsgSize = config.MaxMsgSize;
  p.SummarizeStats = config.SummarizeStats;
  p.LoggingLevel = config.LoggingLevel;
  p.MaxLogSize = config.MaxLogSize;
  p.LogDisp = config.LogDisp;
  p.DnsServer = config.DnsServer;
  p.TlsCaFile = config.TlsCaFile;
  p.UpdateURL = config.UpdateURL;
  p.VersionURL = config.VersionURL;
  p.KeyringPasswords = config.KeyringPasswords;

  p.DialUpAvailable = config.RasAvailable;
  if (p.DialUpAvailable) {
    p.DialEntries = config.Dialer.EntryNames();
    const DialSettingsRecord& dial = config.DialSettings;
    // A stored entry that the dialer no longer lists is shown as none selected. Without dial-up
    // the dial fields keep their defaults and UseRas is false.
    const bool listed = std::find(p.DialEntries.begin(), p.DialEntries.end(), dial.EntryName) != p.DialEntries.end();
    p.DialEntry = listed ? dial.EntryName : "";
    p.DialUser = dial.UserName;
    p.DialPassword = dial.Password;
    p.DialPhone = dial.PhoneNumber;
    p.DisconnectWhenDone = dial.DisconnectWhenDone;
  }
  p.UseRas = p.DialUpAvailable && config.UseRas;

  p.ApprovedSenders = config.ApprovedSenders;
  p.Blacklists = config.Blacklists;
  p.BlacklistCheckNum = config.BlacklistCheckNum;
  p.EatMatches = config.EatMatches;
  p.EatBlank = config.EatBlank;
  p.EatBlankSubj = config.EatBlankSubj;

  // All of the requeue settings are loaded, also without a server or with SMTP AUTH off:
  // leaving them out would store an unticked delete flag and empty log-in boxes over values
  // the user never touched.
  const TRequeueSettings& r = config.Requeue;
  p.SMTPServer = r.SMTPServer;
  p.SMTPAuth = r.SMTPAuth;
  p.SMTPLogin = r.SMTPLogin;
  p.SMTPPassword = r.SMTPPassword;
  p.SendTo = r.SendTo;
  p.DeleteMsg = r.DeleteMsg;
  p.IncHeaders = r.IncHeaders;
  p.SMTPPort = r.SMTPPort;
  p.SMTPSecurity = r.SMTPSecurity;

  p.CheckUIDL = config.CheckUIDL;
  p.MaxBodyRuleSize = config.MaxBodyRuleSize;
  p.SysHeaderRules = config.SysHeaderRules;
  p.SysBodyRules = config.SysBodyRules;
  p.UserRules = config.UserRules;
  p.AcceptRules = config.AcceptRules;
  p.SpamCopReport = config.SpamCop.ReportAddress;
  p.SpamCopFrom = config.SpamCop.FromAddress;

  RememberStored(config, p);

  // The Opened copies and the lists above are filled through assignment, which is not an edit, so
  // the model starts unchanged.
  p.Changed = false;
  return p;
}

std::optional<TPrefsFault> ValidatePreferences(const TPreferences& prefs) {
  // An address stored before is not checked again unless edited: a check grown stricter must
  // not keep every other preference from being saved.
  const std::string report(TrimText(prefs.SpamCopReport));
  // Example: a report address stored before under a looser check passes as long as the box still
  // holds exactly that text.
  if (!report.empty() && report != prefs.OpenedSpamCop.ReportAddress && !IsSpamCopReportAddress(report))
    return TPrefsFault{TPrefsPage::SpamCop, TPrefsField::SpamCopReport, ReportAddressText(), SpamCopHelpTopic};
  const std::string from(TrimText(prefs.SpamCopFrom));
  if (!from.empty() && from != prefs.OpenedSpamCop.FromAddress && !IsSpamCopFromAddress(from))
    return TPrefsFault{TPrefsPage::SpamCop, TPrefsField::SpamCopFrom, FromAddressText, SpamCopHelpTopic};
  return std::nullopt;
}

bool SavePreferences(TConfigData& config, TPreferences& prefs, const std::string& program, const TPath& autostartFolder,
                     std::optional<TPrefsFault>* fault) {
  // Trimmed in place, so the check, the stored value and the comparison with the snapshot all see
  // the same text.
  prefs.SpamCopReport = std::string(TrimText(prefs.SpamCopReport));
  prefs.SpamCopFrom = std::string(TrimText(prefs.SpamCopFrom));
  std::optional<TPrefsFault> found = ValidatePreferences(prefs);
  // The keyring box may have been cleared after a long password was entered.
  for (const ProfileRecord& profile : config.Profiles) {
    // Only the first fault is kept; PasswordTooLongText returns an empty text when the profile's
    // password fits the storage that was chosen.
    if (found) break;
    const std::string tooLong = PasswordTooLongText(profile.Password, prefs.KeyringPasswords);
    if (!tooLong.empty())
      found = TPrefsFault{TPrefsPage::Misc, TPrefsField::None, "The account " + profile.Name + ":\r\n" + tooLong,
                          MiscHelpTopic};
  }
  // Written even when empty, so the caller's fault from an earlier attempt is cleared.
  if (fault) *fault = found;
  // Set before any work and cleared only at the very end, so every early return leaves it set.
  prefs.SaveFailed = true;
  if (found) {
    config.Ui.MessageBox(TMsgKind::Error, found->Message, mbOK | mbHelp, found->HelpTopic);
    return false;
  }

  const TSettings settings = StoredSettings(config, prefs);
  // Both are worked out against the old configuration, before the assignment below overwrites it.
  const bool toKeyring = settings.KeyringPasswords && !config.KeyringPasswords;
  const bool fromKeyring = !settings.KeyringPasswords && config.KeyringPasswords;
  const bool settingsChanged = settings != static_cast<const TSettings&>(config);
  static_cast<TSettings&>(config) = settings;
  config.NotifyEnabled = settings.Popup || settings.PlayWav || settings.StartClient;

  config.ApprovedSenders = prefs.ApprovedSenders;
  config.SysHeaderRules = prefs.SysHeaderRules;
  config.SysBodyRules = prefs.SysBodyRules;
  config.UserRules = prefs.UserRules;
  config.AcceptRules = prefs.AcceptRules;
  config.SpamCop = {prefs.SpamCopReport, prefs.SpamCopFrom};
  config.Blacklists = prefs.Blacklists;
  config.ValidAddresses = prefs.Addresses;
  // The record gets texts cut to 40 or 20 characters, while the dialer gets them in full; with no
  // entry chosen, both keep their earlier values.
  const bool dialling = settings.UseRas && !prefs.DialEntry.empty();
  if (dialling) {
    DialSettingsRecord& dial = config.DialSettings;
    dial.EntryName = std::string(CutText(prefs.DialEntry, 40));
    dial.UserName = std::string(CutText(prefs.DialUser, 40));
    dial.Password = std::string(CutText(prefs.DialPassword, 40));
    dial.PhoneNumber = std::string(CutText(prefs.DialPhone, 20));
    dial.DisconnectWhenDone = prefs.DisconnectWhenDone;
    TDialer& dialer = config.Dialer;
    dialer.EntryName = prefs.DialEntry;
    dialer.UserName = prefs.DialUser;
    dialer.Password = prefs.DialPassword;
    dialer.PhoneNumber = prefs.DialPhone;
  }

  // Compared after the copies above, so this tests the edited lists against the snapshot taken at
  // load.
  const bool rulesChanged = config.SysHeaderRules != prefs.OpenedSysHeaderRules ||
                            config.SysBodyRules != prefs.OpenedSysBodyRules ||
                            config.UserRules != prefs.OpenedUserRules || config.AcceptRules != prefs.OpenedAcceptRules;
  // The passwords move with the tick, so the profiles are written although unchanged. The
  // file that says where the passwords are is written on the side where a failure between
  // the two saves loses nothing: the settings before the profiles lose theirs, after the
  // profiles got them back.
  const bool profilesChanged = config.Profiles != prefs.OpenedProfiles || toKeyring || fromKeyring;
  if (toKeyring && !config.SaveSettings()) return false;
  try {
    if (profilesChanged) config.SaveProfiles();
    if (config.ApprovedSenders != prefs.OpenedApprovedSenders) config.SaveApprovedSenders();
    // A save that reports failure through its result ends the save here; an exception from any
    // step is caught below.
    if (rulesChanged && !config.SaveRules()) return false;
    // Runs on every save, whether or not anything changed.
    ApplyStartupSetting(config, program, autostartFolder);
    if (config.SpamCop != prefs.OpenedSpamCop) config.SaveSpamCopAddresses();
    if (config.Blacklists != prefs.OpenedBlacklists) {
      // The store writes nothing for an empty table; without the file the next start has none.
      if (config.Blacklists.empty()) {
        DeleteFileIfExists(config.DataFile(BlacklistsFileName));
      } else {
        config.SaveBlacklists();
      }
    }
    if (dialling && config.DialSettings != prefs.OpenedDialSettings) config.SaveDialSettings();
    if (config.ValidAddresses != prefs.OpenedAddresses) config.SaveValidAddresses();
  } catch (const std::exception& e) {
    // The box below still tells the user.
    config.TryWriteLog(std::string("! Preferences: ") + e.what());
    config.Ui.MessageBox(TMsgKind::Error, std::string("Your settings could not be saved:\r\n") + e.what(), mbOK);
    return false;
  }
  // The settings go last. When the passwords move to the keyring this writes them a second time,
  // because profilesChanged is then true.
  if ((settingsChanged || profilesChanged) && !config.SaveSettings()) return false;
  prefs.SaveFailed = false;
  // What is now written is what a later Discard goes back to.
  RememberStored(config, prefs);
  return true;
}

// Restores only the stores that the dialog edits in the configuration itself; settings, addresses,
// SpamCop and dial-up values are taken from TPreferences only when saving, so they need no
// restoring here.
void DiscardPreferences(TConfigData& config, const TPreferences& prefs) {
  config.Profiles = prefs.OpenedProfiles;
  config.NumProfiles = static_cast<std::int32_t>(config.Profiles.size());
  config.ApprovedSenders = prefs.OpenedApprovedSenders;
  config.SysHeaderRules = prefs.OpenedSysHeaderRules;
  config.SysBodyRules = prefs.OpenedSysBodyRules;
  config.UserRules = prefs.OpenedUserRules;
  config.AcceptRules = prefs.OpenedAcceptRules;
  config.Blacklists = prefs.OpenedBlacklists;
}

}  // namespace mailmoat
