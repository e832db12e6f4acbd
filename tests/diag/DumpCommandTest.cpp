// The dump as support would receive it: stores written to a home directory by the program,
// read back by a fresh start through `mailmoat --home DIR dump FILE none`.
#include "app/Application.h"
#include "core/dataConfig.h"
#include "support/fakes/FakeDialer.h"
#include "support/fakes/FakePlatform.h"
#include "support/fakes/RecordingUiHost.h"
#include "support/fixtures/TempDir.h"

#include <gtest/gtest.h>
#include <cstdlib>

namespace mailmoat {
namespace {

// Builds the stores a user's earlier session would leave behind. It loads the settings first so
// the defaults exist, then sets fields and saves each store with its own Save call. An ASSERT
// inside this void helper only returns from the helper, so a failed save stops the writing but not
// the calling test; the golden comparison then fails instead.
void WriteStores(const TPath& home) {
  test::TRecordingUiHost ui;
  test::TFakeDialer dialer;
  TConfigData c(TAppPaths::ForHome(home), ui, dialer);
  c.LoadSettings();
  c.AutoMins = 10;
  c.AutoType = true;
  c.Unknown = true;
  c.Requeue.SMTPServer = "smtp.example.org";
  c.Requeue.SMTPLogin = "ann";
  c.Requeue.SMTPPassword = "secret";
  c.Requeue.SMTPAuth = true;
  // The two profiles differ in every yes/no field and Work has an empty string where Home has a
  // password, so the dump has to show both forms of each line.
  ProfileRecord home1{"Home", "pop.example.org", "ann", "pw1", true, true, "/home/ann/spam", {}};
  ProfileRecord work{"Work", "mail.example.com", "a.smith", "", false, false, "", {}};
  c.Profiles = {home1, work};
  c.SaveProfiles();
  ASSERT_TRUE(c.SaveSettings());
  // The third entry is a regular expression with an escaped plus; it is stored and dumped exactly
  // as written.
  c.ValidAddresses = {"ann@example.org", "a.smith@example.com", "ann\\+.*@example.org"};
  c.SaveValidAddresses();
  c.ApprovedSenders = {{"boss@example.com", "The Boss"}, {".*@family.example.net", "Family"}};
  ASSERT_TRUE(c.SaveApprovedSenders());
  TRuleRec user;
  user.Description = "Casino offers";
  user.HeaderField = "Subject";
  user.Expression = "casino|jackpot";
  user.RuleType = RuleType::Header;
  TRuleRec body = user;
  body.Description = "Pills";
  body.HeaderField = "";
  body.Expression = "cheap pills";
  body.RuleType = RuleType::Body;
  TRuleRec accept = user;
  accept.Description = "Mailing list";
  accept.HeaderField = "From";
  accept.Expression = "list@lists.example.org";
  accept.RuleType = RuleType::AlwaysAccept;
  accept.RejectOnMatch = false;
  // Copied from the user rule, then given its own description and a RuleID of 1001, so the dump
  // shows a non-zero rule ID for the system header rules.
  TRuleRec system = user;
  system.Description = "System rule";
  system.RuleID = 1001;
  c.SysHeaderRules = {system};
  c.UserRules = {user, body};
  c.AcceptRules = {accept};
  ASSERT_TRUE(c.SaveRules());
  c.SpamCop.ReportAddress = "submit.abc@spam.example";
  c.SaveSpamCopAddresses();
}

// The search resumes after the inserted text (at + to.size()), so a replacement that contains
// `from` is not found and replaced again.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// Writes the stores with one TConfigData, then runs the real command line in a fresh process-like
// start. The report it writes is compared byte for byte with a golden file, after the parts that
// vary have been masked.
TEST(DumpCommand, FreshStartDumpsEveryStoreInTheReportFormat) {
  test::TTempDir dir;
  const TPath home = dir / "home";
  std::filesystem::create_directories(home);
  WriteStores(home);
  const TPath file = dir / "mmtdump.txt";
  // The exit code must be 0 before the file is read, so a command that fails shows up here rather
  // than as a missing file.
  ASSERT_EQ(RunApplication({"mailmoat", "--home", home.string(), "dump", file.string(), "none"},
                           test::FakePlatformServices()),
            0);

  std::string text = test::ReadTextFile(file);
  // The parts that depend on the machine and the moment.
  ReplaceAll(text, home.string(), "<home>");
  const size_t created = text.find("Created: ");
  ASSERT_NE(created, std::string::npos);
  // 9 is the length of "Created: ". The replaced span runs up to the CR that ends the line, since
  // the file has CR LF lines, so "Created: Tuesday 08 December 2026 13:40:03\r\n" becomes
  // "Created: <date>\r\n".
  text.replace(created + 9, text.find('\r', created) - created - 9, "<date>");
  const TPath golden = TPath(MAILMOAT_TEST_DATA_DIR) / "diag" / "dump-none.txt";
  // After a deliberate change of the report: MAILMOAT_UPDATE_GOLDEN=1, then read the diff.
  if (std::getenv("MAILMOAT_UPDATE_GOLDEN")) test::WriteTextFile(golden, text);
  const std::string expected = test::ReadTextFile(golden);
  // On a mismatch the whole masked report is printed, so the new text can be compared with the
  // golden file.
  EXPECT_EQ(text, expected) << text;
}

}  // namespace
}  // namespace mailmoat
