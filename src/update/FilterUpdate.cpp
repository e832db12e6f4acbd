/*
 * Downloads the filter rules update, checks that it really is a rules file, and merges it into the
 * system rules. FilterUpdateURL picks the address. SetUpUpdateClient prepares the HTTP client from
 * the settings. CheckUpdateFile refuses bodies that are not whole rule records, and MergeRules
 * applies the update by RuleID. TFilterUpdate::Run drives the download, using FBusy to block a
 * second run and AbortFlag, set by Abort, to stop the transfer. A status 200 body goes to Process,
 * which saves the download, checks it, backs up the current rules file, merges, rewrites the file
 * and reloads the rules.
 */
#include "update/FilterUpdate.h"

#include "core/FileCompress.h"
#include "core/RuleFiles.h"
#include "core/UiHost.h"
#include "core/WebAddresses.h"
#include "core/dataConfig.h"
#include "mail/SocketErrors.h"
#include "mail/HttpDownload.h"
#include "platform/AsciiText.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <cstdint>

namespace mailmoat {

namespace {

constexpr const char* NotRulesText = "The downloaded update is not a filter rules file: ";
constexpr const char* NoUpdateAddressText =
    "No address is set for filter rule updates: enter one under Preferences, Misc, Advanced";
constexpr const char* UnchangedText = "\r\nYour filter rules were not changed.";

// The expanded update and rules of the older file-to-file way; the expansion now happens in
// memory, but a stale one must not linger beside the rules.
constexpr std::string_view UpdateWorkFileName = "ruleupd.$$$";
constexpr std::string_view RulesWorkFileName = "mmtrules.$$$";

// A captive portal or a proxy error answers with a web page and status 200.
bool LooksLikeWebPage(std::string_view body) {
  // A leading UTF-8 byte-order mark is skipped so that a page starting with one is still
  // recognised.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  const std::size_t start = body.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  // Only the first 64 characters after any leading blanks are lowercased and compared, so the test
  // is case-insensitive and cheap even for a 4 MB body.
  const std::string head = LowerCaseAscii(std::string(body.substr(start, 64)));
  return head.starts_with("<!doctype") || head.starts_with("<html") || head.starts_with("<head") ||
         head.starts_with("<?xml") || head.starts_with("<body") || head.starts_with("<!--");
}

// RuleID is not compared because rules are matched by it. Enabled is not compared either, so a
// rule that differs only in Enabled counts as unchanged and the user's choice is never reported as
// an update.
bool SameRule(const TRuleRec& a, const TRuleRec& b) {
  return a.Description == b.Description && a.HeaderField == b.HeaderField && a.Expression == b.Expression &&
         a.RuleType == b.RuleType && a.Weight == b.Weight && a.RejectOnMatch == b.RejectOnMatch;
}

std::string CountsText(const TRuleMergeCounts& counts) {
  return std::to_string(counts.Updated) + " rules updated and " + std::to_string(counts.Added) + " new rules added";
}

}  // namespace

std::string FilterUpdateURL(const TConfigData& config) {
  return config.UpdateURL.empty() ? BuiltWebAddresses().Update : config.UpdateURL;
}

void SetUpUpdateClient(THttpDownload& http, const TConfigData& config) {
  const TUpdateProxySettings& proxy = config.UpdateProxy;
  // An empty server leaves the choice to the environment's proxy settings.
  http.Proxy = proxy.Server.empty() ? std::string() : proxy.Server + ":" + std::to_string(proxy.Port);
  http.URL = FilterUpdateURL(config);
  http.UserAgent = std::string(FilterUpdateUserAgent);
  // A proxy that wants a login refuses the request without it; without a user name there
  // is nothing to send.
  const bool login = !proxy.Server.empty() && !proxy.UserName.empty();
  http.ProxyUserName = login ? proxy.UserName : std::string();
  http.ProxyPassword = login ? proxy.Password : std::string();
  http.TlsCaFile = config.TlsCaFile;
}

std::string CheckUpdateFile(std::string_view body, std::vector<TRuleRec>& records) {
  records.clear();
  // The checks run from cheapest to most specific. The web-page test is made only when unpacking
  // fails, so that unpacking failure gets a clearer message.
  if (body.empty()) return "the server sent an empty file.";
  std::string content;
  try {
    content = DecompressContainer(body);
  } catch (const ECompressError& e) {
    if (LooksLikeWebPage(body)) {
      return "the server sent a web page instead. If your network asks you to sign in before you can use the "
             "internet, sign in and try again.";
    }
    return std::string("it cannot be unpacked (") + e.what() + ").";
  }
  if (content.empty()) return "it holds no rules.";
  // For example, 1224 unpacked bytes make two 612-byte records. 1225 bytes are refused here,
  // before any record is decoded.
  if (content.size() % RuleRecordSize != 0) {
    return "its " + std::to_string(content.size()) + " bytes are not whole rule records of " +
           std::to_string(RuleRecordSize) + " bytes.";
  }
  // The length bytes of a record's texts never exceed their fields; anything else is a file of
  // another kind that happened to unpack.
  for (std::size_t at = 0; at < content.size(); at += RuleRecordSize) {
    const auto length = [&](std::size_t offset) { return static_cast<std::uint8_t>(content[at + offset]); };
    // The bytes at offsets 0 and 51 of each record are read as length bytes. A value above 50 or
    // 40 respectively marks the whole file as refused.
    if (length(0) > 50 || length(51) > 40) {
      // Records are numbered from 1 for the user. The record at offset 612 is reported as record
      // 2.
      return "rule record " + std::to_string(at / RuleRecordSize + 1) + " is damaged.";
    }
  }
  records = DecodeRules(content);
  return {};
}

TRuleMergeCounts MergeRules(std::vector<TRuleRec>& current, const std::vector<TRuleRec>& update,
                            const std::function<void(const std::string&)>& log,
                            const std::function<void(std::size_t, std::size_t)>& step) {
  TRuleMergeCounts counts;
  const std::size_t known = current.size();
  for (std::size_t i = 0; i < update.size(); ++i) {
    if (step) step(i + 1, update.size());
    const TRuleRec& rule = update[i];
    // The end iterator is rebuilt on every pass, because push_back below may reallocate the vector
    // and invalidate iterators from an earlier pass.
    const auto end = current.begin() + static_cast<std::ptrdiff_t>(known);
    const auto found = std::find_if(current.begin(), end, [&](const TRuleRec& r) { return r.RuleID == rule.RuleID; });
    if (found == end) {
      TRuleRec added = rule;
      // A new rule is always enabled, whatever its Enabled value in the update.
      added.Enabled = true;
      current.push_back(std::move(added));
      // Each log line is cut to 68 characters. The prefix takes 18 of them, so at most the first
      // 50 characters of the description are logged.
      log(("% New rule added: " + rule.Description).substr(0, 68));
      ++counts.Added;
    } else if (!SameRule(*found, rule)) {
      // The user's Enabled choice survives the overwrite.
      const bool enabled = found->Enabled;
      *found = rule;
      found->Enabled = enabled;
      // The prefix here is 16 characters, so the cut to 66 again leaves 50 for the description.
      log(("% Rule Updated: " + rule.Description).substr(0, 66));
      ++counts.Updated;
    }
  }
  return counts;
}

// This delegating form sends every box to the host held by the configuration.
TFilterUpdate::TFilterUpdate(TConfigData& config) : TFilterUpdate(config, config.Ui) {
}

void TFilterUpdate::Status(const std::string& text) {
  if (OnStatus) OnStatus(text);
}

void TFilterUpdate::Progress(int percent) {
  // For example, 120 reaches the window as 100 and -5 as 0.
  if (OnProgress) OnProgress(std::clamp(percent, 0, 100));
}

void TFilterUpdate::Fail(const std::string& logLine, const std::string& text) {
  // The box below still tells the user.
  Config.TryWriteLog("! " + logLine);
  Ui.MessageBox(TMsgKind::Error, text, mbOK);
}

TFilterUpdateResult TFilterUpdate::Run() {
  // Run can be re-entered through window messages processed during the download, and this check
  // stops a second run.
  if (FBusy) return TFilterUpdateResult::Failed;
  // This check comes before FBusy is set, so the early return needs no reset.
  if (FilterUpdateURL(Config).empty()) {
    Fail("Filter update: no address is set", NoUpdateAddressText);
    return TFilterUpdateResult::Failed;
  }
  FBusy = true;
  AbortFlag = false;
  // The counts are cleared so that a failed or aborted run does not leave the previous run's
  // numbers for the window to read.
  Counts = {};
  Progress(0);
  Status("Connecting to server...");
  TFilterUpdateResult result = TFilterUpdateResult::Failed;
  try {
    THttpDownload http;
    SetUpUpdateClient(http, Config);
    // Window messages run all through the download, so Abort can be pressed.
    http.ProcessMessages = [this] { Ui.ProcessMessages(); };
    http.OnConnected = [this] { Status("Connected...retrieving update..."); };
    http.OnDisconnected = [this] { Status("Connection closed...checking update..."); };
    http.OnTransferProgress = [this](int perc, std::int64_t, std::int64_t) {
      if (perc >= 0) Progress(perc);
    };
    http.MaxBodySize = MaxUpdateFileSize;
    // Abort stops the download at once and asks; on No the update is fetched again.
    http.Cancelled = [this] { return AbortFlag; };
    int status = -1;
    // Each pass downloads from the start. A cancelled Get that the user declines to abort clears
    // the flag and fetches again; any other exception leaves the loop for the outer handler.
    for (;;) {
      try {
        status = http.Get();
        break;
      } catch (const EmsCancelledError&) {
        if (ConfirmAbort()) {
          Config.TryLog(TLogClass::Normal, "@ Filter update aborted at user request");
          // This return skips the reset at the end of Run, so FBusy is cleared here.
          FBusy = false;
          return TFilterUpdateResult::Aborted;
        }
        AbortFlag = false;
        Progress(0);
        Status("Connecting to server...");
      }
    }
    if (status == 200) {
      result = Process(http.ResponseBody);
    } else if (status == 404) {
      Config.TryWriteLog("! Filter update: " + http.URL + " not found (404)");
      Ui.MessageBox(TMsgKind::Error, "Error: unable to locate update on server.", mbOK);
    } else {
      const std::string text = "HTTP Server returned error code: " + std::to_string(status);
      Fail("Filter update: " + text, text);
    }
  } catch (const std::exception& e) {
    Fail(std::string("Filter Update Exception: ") + e.what(), e.what());
  }
  FBusy = false;
  return result;
}

bool TFilterUpdate::ConfirmAbort() {
  return Ui.MessageBox(TMsgKind::Confirmation, "Abort the filter rules update?", mbYes | mbNo, 0, "Confirmation",
                       mbNo) == mbYes;
}

TFilterUpdateResult TFilterUpdate::Process(const std::string& body) {
  TUiHost& ui = Ui;
  // Abort pressed after the transfer finished is confirmed here. On No, processing continues.
  if (AbortFlag && ConfirmAbort()) return TFilterUpdateResult::Aborted;
  if (OnProcessing) OnProcessing();
  Status("Updating rules...please wait...");
  // Lets the new status text and the hidden Abort button paint before the blocking file work
  // starts.
  ui.ProcessMessages();

  Counts = {};
  const TPath rulesFile = Config.DataFile(SystemRulesFileName);
  try {
    // The download is written before the check below, so even a refused body stays on disk under
    // UpdateDownloadFileName.
    WriteFileAtomic(Config.DataFile(UpdateDownloadFileName), body);
    DeleteFileIfExists(Config.DataFile(UpdateWorkFileName));
    DeleteFileIfExists(Config.DataFile(RulesWorkFileName));

    // Checked before any rules file is touched: a sign-in page or a cut download must not
    // replace the rules.
    std::vector<TRuleRec> update;
    if (const std::string why = CheckUpdateFile(body, update); !why.empty()) {
      Fail("Filter update refused: " + why, NotRulesText + why + UnchangedText);
      return TFilterUpdateResult::Failed;
    }

    // With no rules file there is nothing to merge or back up. The checked body is written as-is,
    // and the counts stay 0 while the result is Replaced.
    if (!FileExists(rulesFile)) {
      ui.MessageBox(TMsgKind::Warning,
                    "Unable to locate original rules file. Update file will be used in total. Please see\r\n"
                    "Mailmoat Pro Preferences (File | Preferences) to view the rules list.",
                    mbOK, 0, "Warning");
      WriteFileAtomic(rulesFile, body);
      Config.LoadRules();
      return TFilterUpdateResult::Replaced;
    }

    const std::string stored = ReadWholeFile(rulesFile);
    // The backup holds the stored bytes unchanged and is written before the merge can alter
    // anything.
    WriteFileAtomic(Config.DataFile(RulesBackupFileName), stored);
    std::vector<TRuleRec> current;
    // A rules file on disk that cannot be unpacked stops the update before the merge and the
    // rewrite.
    try {
      current = DecodeRules(DecompressContainer(stored));
    } catch (const ECompressError& e) {
      Fail(std::string("Filter Update Exception: ") + e.what(),
           "The installed filter rules file cannot be read: " + std::string(e.what()) + UnchangedText);
      return TFilterUpdateResult::Failed;
    }

    // Starting at -1 makes the first step always report. After that, only a change of whole
    // percent is sent on.
    int shown = -1;
    Counts = MergeRules(
        current, update, [this](const std::string& line) { Config.TryLog(TLogClass::Normal, line); },
        [&](std::size_t done, std::size_t total) {
          // For example, step 3 of 7 gives 42. The step callback runs only inside the merge loop,
          // and that loop runs only when the update holds at least one record, so total is never 0
          // here.
          const int percent = static_cast<int>(done * 100 / total);
          if (percent != shown) Progress(shown = percent);
          ui.ProcessMessages();
        });

    WriteFileAtomic(rulesFile, CompressContainer(EncodeRules(current, {})));
  } catch (const EMailmoatError& e) {
    Fail(std::string("Filter Update Exception: ") + e.what(),
         std::string("Error updating the filter rules:\r\n") + e.what());
    return TFilterUpdateResult::Failed;
  }
  // The reload sits outside the try block, so an exception from it is handled by Run rather than
  // here.
  Config.LoadRules();

  // Both counts at 0 means the rules file was still rewritten and reloaded, but nothing differed.
  if (Counts.Updated == 0 && Counts.Added == 0) {
    Config.TryLog(TLogClass::Normal, "@ Filter rules are up-to-date");
    ui.MessageBox(TMsgKind::Information, "Filter rules are up-to-date", mbOK, 0, "Update Results");
  } else {
    Config.TryLog(TLogClass::Normal, "@ Filter rules updated successfully");
    Config.TryLog(TLogClass::Normal, "@ " + CountsText(Counts));
    ui.MessageBox(TMsgKind::Information,
                  "Your Mailmoat Pro filter rules have been updated successfully!\r\n" + CountsText(Counts), mbOK, 0,
                  "Filter Update Successful");
  }
  return TFilterUpdateResult::Updated;
}

}  // namespace mailmoat
