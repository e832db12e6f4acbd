/*
 * Drives NetworkManager's command-line client to list, configure, dial and hang up dial-up
 * connections, reading its terse colon-separated output through SplitTerseLine. Every nmcli run
 * goes through RunProcess with LC_ALL=C and a timeout from Options, and an empty Program is
 * treated throughout as nmcli being absent. GetEntryDialParams caches a connection's type in
 * EntryType and EntryTypeOf, which SetEntryDialParams and Dial reread only when EntryName names
 * another entry. Dial first hangs up, passes any password through a temporary TPasswordFile, and
 * records failures through Failure so that ErrorText can append nmcli's own message.
 */
#include "platform/NmcliDialer.h"

#include "platform/AsciiText.h"
#include "platform/Errors.h"
#include "platform/Spawn.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace mailmoat {

namespace {

// nmcli's messages and state names in English whatever the user's locale, so that the
// states can be compared.
const std::vector<std::string> NmcliEnvironment = {"LC_ALL=C"};

// The lines of nmcli's output that hold something.
std::vector<std::string> Lines(const std::string& text) {
  // Blank lines are dropped so callers never parse an empty record; output made only of newlines
  // gives an empty vector.
  std::vector<std::string> lines = SplitLines(text);
  std::erase_if(lines, [](const std::string& line) { return line.empty(); });
  return lines;
}

std::string FirstLine(const std::string& text) {
  const std::vector<std::string> lines = Lines(text);
  // The first non-blank line, or an empty string when there is none; used as a one-line error
  // detail.
  return lines.empty() ? std::string() : lines.front();
}

bool StoresDialParameters(const std::string& type) {
  // Only these three types get a number or user name written by SetEntryDialParams and a password
  // key written by Dial.
  return type == "gsm" || type == "cdma" || type == "pppoe";
}

// The kinds of NetworkManager connection that bring a line up by dialling: mobile broadband,
// PPPoE, and a Bluetooth phone's dial-up networking (a "bluetooth" connection whose
// bluetooth.type is "dun"). Ethernet, Wi-Fi and VPN connections are the computer's own
// network and never count as dial-up.
bool DialUpKind(const std::string& type) {
  return StoresDialParameters(type) || type == "bluetooth";
}

// A password file for "nmcli connection up ... passwd-file", readable by this user only and
// removed when the dial is over.
class TPasswordFile {
public:
  // The file comes from mkstemp under $TMPDIR or /tmp and holds one line of the form key:password,
  // e.g. gsm.password:<password>. When the create fails or the write is short, Path ends empty, so
  // Ok() is false and no file is left behind.
  TPasswordFile(const std::string& key, const std::string& password) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/mailmoat-dial-XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    Path = pattern;
    const std::string line = key + ":" + password + "\n";
    const bool written = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    ::close(fd);
    if (!written) Remove();
  }
  ~TPasswordFile() { Remove(); }
  TPasswordFile(const TPasswordFile&) = delete;
  TPasswordFile& operator=(const TPasswordFile&) = delete;
  bool Ok() const { return !Path.empty(); }
  std::string Path;

private:
  void Remove() {
    if (!Path.empty()) ::unlink(Path.c_str());
    Path.clear();
  }
};

}  // namespace

TNmcliDialer::TNmcliDialer() : TNmcliDialer(TOptions{}) {
}

TNmcliDialer::TNmcliDialer(TOptions options) : Options(std::move(options)) {
  // An empty SearchPath falls back to $PATH, and without that to a fixed list of system
  // directories.
  std::string path = Options.SearchPath;
  if (path.empty()) {
    const char* env = std::getenv("PATH");
    path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  }
  Program = FindProgram(Options.Program, path);
}

TNmcliDialer::~TNmcliDialer() {
  // Hangs up only when the base class asks for it and there is an entry to take down.
  if (!HangUpOnDestroy || Program.empty() || EntryName.empty()) return;
  try {
    Deactivate();
  } catch (...) {
    // Nothing may escape a destructor; the program is ending anyway.
  }
}

// Splits on unescaped colons and keeps the character after a backslash as is: a\:b:c gives "a:b"
// and "c", and a lone trailing backslash stays in the field. An empty line yields one empty field,
// never none.
std::vector<std::string> TNmcliDialer::SplitTerseLine(const std::string& line) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size()) {
      fields.back() += line[++i];
    } else if (line[i] == ':') {
      fields.emplace_back();
    } else {
      fields.back() += line[i];
    }
  }
  return fields;
}

// Stores code and detail for ErrorText and returns the code, so callers can write return
// Failure(...).
int TNmcliDialer::Failure(int code, const std::string& detail) {
  LastErrorCode = code;
  LastErrorDetail = detail;
  return code;
}

void TNmcliDialer::GetEntryDialParams(const std::string& entry) {
  // Without a name or nmcli it returns quietly and leaves the cached type untouched.
  if (entry.empty() || Program.empty()) return;
  const TProcessResult r = RunProcess(Program, {"-t", "-f", "connection.type", "connection", "show", "id", entry},
                                      Options.CommandTimeoutMs, NmcliEnvironment);
  // A failed read throws before the cache changes, so EntryTypeOf still names the last entry read
  // successfully.
  if (!r.Succeeded()) {
    const std::string detail = FirstLine(r.Err);
    throw EMailmoatError("The network connection \"" + entry + "\" cannot be read" +
                         (detail.empty() ? std::string() : ": " + detail));
  }
  // The entry counts as read even when no connection.type line appears; EntryType then stays empty
  // and StoresDialParameters rejects it.
  EntryTypeOf = entry;
  EntryType.clear();
  for (const std::string& line : Lines(r.Out)) {
    const std::vector<std::string> f = SplitTerseLine(line);
    if (f.size() == 2 && f[0] == "connection.type") EntryType = f[1];
  }
}

bool TNmcliDialer::RasUnavailable() const {
  // A missing nmcli is answered each time without caching; otherwise the list is fetched once, so
  // connections added later are not seen. A failing listing also counts as unavailable, since
  // DialUpEntries then returns nothing.
  if (Program.empty()) return true;
  // Asked once: the answer decides at start-up whether dial-up can be used at all.
  if (!HasDialUpEntries) HasDialUpEntries = !DialUpEntries().empty();
  return !*HasDialUpEntries;
}

bool TNmcliDialer::BluetoothDun(const std::string& name) const {
  const TProcessResult r = RunProcess(Program, {"-t", "-f", "bluetooth.type", "connection", "show", "id", name},
                                      Options.CommandTimeoutMs, NmcliEnvironment);
  // Any failure to read the setting counts as no dial-up networking.
  if (!r.Succeeded()) return false;
  for (const std::string& line : Lines(r.Out)) {
    const std::vector<std::string> f = SplitTerseLine(line);
    if (f.size() == 2 && f[0] == "bluetooth.type") return f[1] == "dun";
  }
  return false;
}

std::vector<std::string> TNmcliDialer::EntryNames() {
  return DialUpEntries();
}

std::vector<std::string> TNmcliDialer::DialUpEntries() const {
  if (Program.empty()) return {};
  const TProcessResult r =
      RunProcess(Program, {"-t", "-f", "NAME,TYPE", "connection", "show"}, Options.CommandTimeoutMs, NmcliEnvironment);
  // A failed listing gives no entries rather than an error.
  if (!r.Succeeded()) return {};
  std::vector<std::string> names;
  for (const std::string& line : Lines(r.Out)) {
    const std::vector<std::string> f = SplitTerseLine(line);
    if (f.size() != 2 || !DialUpKind(f[1])) continue;
    // Costs one extra nmcli run for each Bluetooth connection.
    if (f[1] == "bluetooth" && !BluetoothDun(f[0])) continue;
    names.push_back(f[0]);
  }
  return names;
}

bool TNmcliDialer::SetEntryDialParams() {
  if (Program.empty() || EntryName.empty()) return false;
  // The type is reread only when the cached one belongs to another entry; a read error turns into
  // false.
  if (EntryTypeOf != EntryName) {
    try {
      GetEntryDialParams(EntryName);
    } catch (const EMailmoatError&) {
      return false;
    }
  }
  if (!StoresDialParameters(EntryType)) return false;
  std::vector<std::string> args = {"connection", "modify", "id", EntryName};
  // PPPoE has no phone number setting, so only the user name is written; for gsm the call is
  // connection modify id NAME gsm.number NUMBER gsm.username USER.
  if (EntryType != "pppoe") {
    args.push_back(EntryType + ".number");
    args.push_back(PhoneNumber);
  }
  args.push_back(EntryType + ".username");
  args.push_back(UserName);
  return RunProcess(Program, args, Options.CommandTimeoutMs, NmcliEnvironment).Succeeded();
}

bool TNmcliDialer::ActiveConnection(TActive& found) {
  if (Program.empty()) return false;
  const TProcessResult r = RunProcess(Program, {"-t", "-f", "NAME,STATE", "connection", "show", "--active"},
                                      Options.CommandTimeoutMs, NmcliEnvironment);
  if (!r.Succeeded()) return false;
  for (const std::string& line : Lines(r.Out)) {
    const std::vector<std::string> f = SplitTerseLine(line);
    if (f.size() < 2) continue;
    // With no EntryName the first active connection of any kind is reported.
    if (EntryName.empty() || f[0] == EntryName) {
      found = {f[0], f[1]};
      return true;
    }
  }
  return false;
}

bool TNmcliDialer::IsConnected() {
  TActive active;
  // State names compare reliably only because nmcli runs with LC_ALL=C; a connection still
  // activating counts as not connected.
  return ActiveConnection(active) && active.State == "activated";
}

bool TNmcliDialer::Deactivate() {
  // Without an entry name the first active connection would be the computer's ordinary
  // network link, which is not ours to take down.
  if (EntryName.empty()) return false;
  TActive active;
  if (!ActiveConnection(active)) return false;
  // The result of connection down is not checked, so true means the entry was active, not that it
  // came down.
  RunProcess(Program, {"connection", "down", "id", EntryName}, Options.CommandTimeoutMs, NmcliEnvironment);
  return true;
}

void TNmcliDialer::HangUp() {
  // OnDisconnect fires only when the entry was found active.
  if (Deactivate() && OnDisconnect) OnDisconnect();
}

int TNmcliDialer::Dial() {
  if (Program.empty()) return Failure(NotStartedCode, "nmcli was not found");
  if (EntryName.empty()) return Failure(NoEntryCode, {});
  // An entry that is already active is taken down first, firing OnDisconnect, before it is brought
  // up again.
  HangUp();
  std::vector<std::string> args = {"connection", "up", "id", EntryName};
  std::optional<TPasswordFile> secrets;
  if (!Password.empty()) {
    // The type decides the password key; a failed read is reported under nmcli's code 10, whose
    // ErrorText speaks of a missing connection.
    if (EntryTypeOf != EntryName) {
      try {
        GetEntryDialParams(EntryName);
      } catch (const EMailmoatError& e) {
        return Failure(10, e.what());
      }
    }
    // Handed over in a file of our own, never on the command line where any user can read it.
    if (StoresDialParameters(EntryType)) {
      // The file holds one key:password line, so a password containing a newline cannot be passed
      // through it.
      if (Password.find('\n') != std::string::npos) return Failure(PasswordFileCode, {});
      // secrets lives until Dial returns, so the file is removed only after nmcli has finished
      // reading it.
      secrets.emplace(EntryType + ".password", Password);
      if (!secrets->Ok()) return Failure(PasswordFileCode, ErrnoText(errno));
      args.push_back("passwd-file");
      args.push_back(secrets->Path);
    }
  }
  // Activation uses the longer DialTimeoutMs, since modems and PPP negotiation can take minutes.
  const TProcessResult r = RunProcess(Program, args, Options.DialTimeoutMs, NmcliEnvironment);
  if (r.Succeeded()) return 0;
  // A dial that failed half way may leave the connection activating.
  HangUp();
  // Runs that gave no exit status map to this class's codes 21 to 23; a normal exit passes nmcli's
  // status through, e.g. 4 for a failed activation, with its first error line as detail.
  switch (r.End) {
    case TProcessResult::TEnd::NotStarted: return Failure(NotStartedCode, ErrnoText(r.Error));
    case TProcessResult::TEnd::TimedOut: return Failure(TimedOutCode, {});
    case TProcessResult::TEnd::Signalled: return Failure(KilledCode, {});
    case TProcessResult::TEnd::Exited: break;
  }
  return Failure(r.ExitStatus, FirstLine(r.Err));
}

std::string TNmcliDialer::ErrorText(int code) {
  std::string text;
  switch (code) {
    case 1: text = "Unknown or unspecified error"; break;
    case 2: text = "Invalid user input or wrong nmcli invocation"; break;
    case 3: text = "Timeout expired"; break;
    case 4: text = "Connection activation failed"; break;
    case 5: text = "Connection deactivation failed"; break;
    case 6: text = "Disconnecting device failed"; break;
    case 7: text = "Connection deletion failed"; break;
    case 8: text = "NetworkManager is not running"; break;
    case 10: text = "Connection, device or access point does not exist"; break;
    case NoEntryCode: text = "No network connection is chosen for dial-up networking"; break;
    case NotStartedCode: text = "The nmcli program could not be started"; break;
    case TimedOutCode: text = "The nmcli program did not finish in time"; break;
    case KilledCode: text = "The nmcli program ended abnormally"; break;
    case PasswordFileCode: text = "The password could not be handed over to nmcli"; break;
    default: text = "nmcli error " + std::to_string(code); break;
  }
  // The detail is appended only when the code asked about is the last one recorded, so another
  // code's text never carries an unrelated message.
  if (code == LastErrorCode && !LastErrorDetail.empty()) text += ": " + LastErrorDetail;
  return text;
}

}  // namespace mailmoat
