/*
 * Builds a plain-text report of the filter rules and writes it to a file. RulesReportLines turns
 * the four rule lists into lines grouped by section and calls a callback once for each rule it
 * writes. CreateRulesReport first counts the rules of the chosen sections, so the busy indicator's
 * maximum equals the number of callback steps. It then joins the lines with CRLF and writes the
 * file atomically. An EMailmoatError while building or writing shows a message and returns false,
 * and the report is opened afterwards only when asked and the file exists.
 */
#include "core/RulesReport.h"

#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "platform/Errors.h"

namespace mailmoat {

namespace {

const char* YesNo(bool value) {
  return value ? "Yes" : "No";
}

// Emits one rule as labelled lines ended by a single-space line that separates the blocks; the
// header field line appears only when the caller asks for it, which is only for system header
// rules.
void AddRuleBlock(std::vector<std::string>& lines, const TRuleRec& rule, bool withHeaderField) {
  lines.push_back("Rule        : " + rule.Description);
  if (withHeaderField) lines.push_back("Header Field: " + rule.HeaderField);
  lines.push_back("Expression  : " + rule.Expression);
  lines.push_back(std::string("Reject Match: ") + YesNo(rule.RejectOnMatch));
  lines.push_back(std::string("Enabled     : ") + YesNo(rule.Enabled));
  lines.push_back(" ");
}

}  // namespace

std::vector<std::string> RulesReportLines(const TRulesReportOptions& options, std::time_t when,
                                          const std::vector<TRuleRec>& sysHeaderRules,
                                          const std::vector<TRuleRec>& sysBodyRules,
                                          const std::vector<TRuleRec>& userRules,
                                          const std::vector<TRuleRec>& acceptRules,
                                          const std::function<void()>& ruleWritten) {
  // The caller may pass an empty function: every rule is still written, and nothing is called for
  // it.
  const auto written = [&] {
    if (ruleWritten) ruleWritten();
  };
  std::vector<std::string> lines;
  lines.push_back("Mailmoat Pro Rules Report - " + LogTimeStamp(when));
  // The underline is as long as the title line, so a 40-character title gets 40 dashes.
  lines.push_back(std::string(lines[0].size(), '-'));
  lines.push_back(" ");
  // A heading is written only when its option is on and its list holds rules, so an empty section
  // leaves no trace in the report.
  if (options.SystemHeader && !sysHeaderRules.empty()) {
    lines.push_back("===> System Header Rules <===");
    lines.push_back(" ");
    for (const TRuleRec& rule : sysHeaderRules) {
      AddRuleBlock(lines, rule, true);
      written();
    }
  }
  if (options.SystemBody && !sysBodyRules.empty()) {
    lines.push_back("===> System Body Rules <===");
    lines.push_back(" ");
    for (const TRuleRec& rule : sysBodyRules) {
      AddRuleBlock(lines, rule, false);
      written();
    }
  }
  // The User option covers both the user filter rules and the always-accept rules, each under its
  // own heading.
  if (options.User) {
    if (!userRules.empty()) {
      lines.push_back("===> User Defined Filter Rules <===");
      lines.push_back(" ");
      for (const TRuleRec& rule : userRules) {
        // Any RuleType other than Header, including values kept as read from rule files, is
        // labelled Body.
        lines.push_back(rule.RuleType == RuleType::Header ? "Rule Type : Header" : "Rule Type : Body");
        AddRuleBlock(lines, rule, false);
        written();
      }
    }
    if (!acceptRules.empty()) {
      lines.push_back("===> User Defined Always Accept Rules <===");
      lines.push_back(" ");
      // Always-accept blocks leave out the header field and Reject Match lines, so they are
      // written here rather than by AddRuleBlock.
      for (const TRuleRec& rule : acceptRules) {
        lines.push_back("Rule        : " + rule.Description);
        lines.push_back("Expression  : " + rule.Expression);
        lines.push_back(std::string("Enabled     : ") + YesNo(rule.Enabled));
        lines.push_back(" ");
        written();
      }
    }
  }
  return lines;
}

bool TConfigData::CreateRulesReport(const TRulesReportOptions& options) {
  const TBusyCursor busy(Ui);

  // An empty FileName uses the default name; a relative name is taken inside the program
  // directory, an absolute one as it stands.
  const TPath named(options.FileName.empty() ? std::string(DefaultRulesReportFileName) : options.FileName);
  const TPath file = named.is_absolute() ? named : Paths.ProgramDir / named;

  // Uses the same option checks as RulesReportLines, which steps once per rule of each included
  // list, so the busy bar ends exactly at its maximum.
  std::size_t count = 0;
  if (options.SystemHeader) count += SysHeaderRules.size();
  if (options.SystemBody) count += SysBodyRules.size();
  if (options.User) count += UserRules.size() + AcceptRules.size();
  // With nothing selected, or only empty lists selected, no file is written.
  if (count == 0) {
    Ui.MessageBox(TMsgKind::Warning, "No rules found for report.", mbOK);
    return false;
  }

  Ui.BusySetCaption("Creating rules report...");
  Ui.BusySetMax(static_cast<std::int64_t>(count));
  Ui.BusySetPosition(0);
  Ui.BusyShow();
  try {
    const std::vector<std::string> lines = RulesReportLines(options, Clock(), SysHeaderRules, SysBodyRules, UserRules,
                                                            AcceptRules, [this] { Ui.BusyStep(); });
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    WriteFileAtomic(file, text, TFileAccess::Keep);
  } catch (const EMailmoatError& e) {
    Ui.BusyHide();
    Ui.MessageBox(TMsgKind::Error, std::string("Error creating report file:\r\n") + e.what(), mbOK);
    return false;
  }
  Ui.BusyHide();
  if (options.OpenWhenDone && FileExists(file)) OpenFileOrTell(Ui, file.string());
  return true;
}

}  // namespace mailmoat
