/*
 * Tests the activity log against a fixed clock: how lines are stamped and dated, which classes
 * each logging level lets through, roll-over at the size limit under each disposition, trimming by
 * days, the file's permissions and escaping, and the show, clear and trim commands with their
 * message boxes. The fixture starts up a configuration in a temporary folder and lets each test
 * advance its clock, read the log back and inspect the recorded message boxes, busy-indicator
 * steps and opened files.
 */
#include "core/ActivityLog.h"
#include "core/Registry.h"
#include "core/dataConfig.h"
#include "platform/Errors.h"
#include "support/fixtures/ConfigFixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <vector>

namespace mailmoat {
namespace {

using test::ReadTextFile;
using test::WriteTextFile;

// 08 Dec 2026 13:05:09 UTC; the tests run in UTC.
constexpr std::time_t Now = 1796735109;
constexpr std::time_t Day = 86400;

class ActivityLogTest : public test::ConfigFixture {
protected:
  ActivityLogTest() { StartUp(); }
};

TEST(LogTimeStamps, EnglishMonthNamesWhateverTheLocale) {
  EXPECT_EQ(LogTimeStamp(Now), "08 Dec 2026 13:05:09");
  EXPECT_EQ(RolledLogName(Now), "08Dec2026-130509_mmt.log");
  EXPECT_EQ(LogTimeStamp(0), "01 Jan 1970 00:00:00");
  // LogLineDay counts whole days since the epoch: 1796735109 / 86400 is about 20795.5, rounded
  // down to 20795.
  EXPECT_EQ(LogLineDay("08 Dec 2026 13:05:09 @ x"), 20795);
  // The month name matches in any case, and a leap day in a leap year falls one day before the
  // first of the next month.
  EXPECT_EQ(LogLineDay("29 feb 2024"), LogLineDay("01 Mar 2024").value() - 1);
  // Each is rejected: an impossible leap day, day 32, day 0, a one-digit day, a month name outside
  // the English set, a two-digit year, a continuation line and the empty string.
  for (const char* bad : {"29 Feb 2025 x", "32 Jan 2026 x", "00 Jan 2026 x", "8 Dec 2026 xx", "08 Dez 2026 x",
                          "08 Dec 26 x", "  continued", ""}) {
    EXPECT_FALSE(LogLineDay(bad).has_value()) << bad;
  }
}

TEST(LogLevels, TerseSitsBetweenNoneAndNormal) {
  const struct {
    int Level;
    bool All, Normal, Verbose, Debug;
  } table[] = {
      {LogLevel::None, false, false, false, false}, {LogLevel::Terse, true, false, false, false},
      {LogLevel::Normal, true, true, false, false}, {LogLevel::Verbose, true, true, true, false},
      {LogLevel::Debug, true, true, true, true},    {7, false, false, false, false},
  };
  // Level 7 lies outside the known levels and admits no class at all, not even All.
  for (const auto& row : table) {
    EXPECT_EQ(LogLevelAdmits(row.Level, TLogClass::All), row.All) << row.Level;
    EXPECT_EQ(LogLevelAdmits(row.Level, TLogClass::Normal), row.Normal) << row.Level;
    EXPECT_EQ(LogLevelAdmits(row.Level, TLogClass::Verbose), row.Verbose) << row.Level;
    EXPECT_EQ(LogLevelAdmits(row.Level, TLogClass::Debug), row.Debug) << row.Level;
  }
}

TEST_F(ActivityLogTest, LinesAreTimeStampedAndEndWithCrLf) {
  Config->WriteLog("@ first");
  // Adding 61 seconds moves the second stamp by one minute and one second; the empty WriteLog that
  // follows adds no line to the file.
  Clock += 61;
  Config->Log(TLogClass::Normal, "! second");
  Config->WriteLog("");
  EXPECT_EQ(Log(), "08 Dec 2026 13:05:09 @ first\r\n08 Dec 2026 13:06:10 ! second\r\n");
}

TEST_F(ActivityLogTest, LevelNoneCreatesNoFileEvenForErrors) {
  Config->LoggingLevel = LogLevel::None;
  Config->WriteLog("! Upgrade of Approved Senders failed!");
  Config->Log(TLogClass::All, "! x");
  EXPECT_FALSE(FileExists(LogPath()));
}

// Terse lets through only TLogClass::All, so the Normal and Verbose lines are dropped.
TEST_F(ActivityLogTest, TerseWritesProfileLinesButNotConnectionLines) {
  Config->LoggingLevel = LogLevel::Terse;
  Config->Log(TLogClass::All, "@ Processing POP3 profile Home");
  Config->Log(TLogClass::Normal, "@ Connecting to server pop.example.org");
  Config->Log(TLogClass::Verbose, "+ Blacklookup for: 1.2.3.4");
  EXPECT_EQ(Log(), "08 Dec 2026 13:05:09 @ Processing POP3 profile Home\r\n");
}

// WriteLog throws; TryLog and TryWriteLog swallow the failure and say so, and a line the
// logging level does not want counts as done.
TEST_F(ActivityLogTest, UnwritableLogIsAnInputOutputErrorThatTheTryWritersSwallow) {
  // A directory at the log's path makes opening it as a file fail, which WriteLog reports as
  // EInOutError.
  std::filesystem::create_directory(LogPath());
  EXPECT_THROW(Config->WriteLog("@ x"), EInOutError);
  EXPECT_FALSE(Config->TryWriteLog("@ x"));
  EXPECT_FALSE(Config->TryLog(TLogClass::All, "@ x"));
  // At level 0 a Verbose line is not wanted, so TryLog returns true without touching the broken
  // file.
  Config->LoggingLevel = 0;
  EXPECT_TRUE(Config->TryLog(TLogClass::Verbose, "@ x"));
}

struct TRollOverCase {
  int Disp;
  std::uint64_t Size;
  bool Rolls;
};

class LogRollOverTest : public ActivityLogTest, public testing::WithParamInterface<TRollOverCase> {};

TEST_P(LogRollOverTest, RollsOverAtTheLimitExactly) {
  const TRollOverCase c = GetParam();
  Config->LogDisp = c.Disp;
  // The limit counts in kilobytes: 64 * 1024 = 65536, so a 65536-byte log rolls over and a
  // 65535-byte one does not.
  Config->MaxLogSize = 64;
  const std::string old(c.Size, 'x');
  WriteTextFile(LogPath(), old);
  Config->WriteLog("@ next");
  const std::string line = "08 Dec 2026 13:05:09 @ next\r\n";
  const TPath rolled = Dir / "08Dec2026-130509_mmt.log";
  if (!c.Rolls) {
    EXPECT_EQ(Log(), old + line);
    EXPECT_FALSE(FileExists(rolled));
  } else if (c.Disp == LogDisposition::Delete) {
    EXPECT_EQ(Log(), "08 Dec 2026 13:05:09 ^ Log file reached max size. New log started - old log deleted.\r\n" + line);
    EXPECT_FALSE(FileExists(rolled));
  } else {
    EXPECT_EQ(Log(),
              "08 Dec 2026 13:05:09 ^ Log file reached max size. New log started - old log renamed to "
              "08Dec2026-130509_mmt.log.\r\n" +
                  line);
    EXPECT_EQ(ReadTextFile(rolled), old);
  }
}

INSTANTIATE_TEST_SUITE_P(EachDisposition, LogRollOverTest,
                         testing::Values(TRollOverCase{LogDisposition::Delete, 65535, false},
                                         TRollOverCase{LogDisposition::Delete, 65536, true},
                                         TRollOverCase{LogDisposition::Rename, 65535, false},
                                         TRollOverCase{LogDisposition::Rename, 65536, true},
                                         TRollOverCase{LogDisposition::Trim, 65535, false},
                                         TRollOverCase{LogDisposition::Trim, 65536, true}),
                         [](const testing::TestParamInfo<TRollOverCase>& param) {
                           // Test names join the disposition's text and the starting size, such as
                           // the disposition followed by 65536.
                           return LogDispText(param.param.Disp) + std::to_string(param.param.Size);
                         });

TEST_F(ActivityLogTest, NoLimitMeansTheLogGrowsWithoutRollOver) {
  // A limit of 0 and one of -1 both mean no limit; 26 bytes is the 20-character stamp, a space, "@
  // x" and CR LF.
  for (int limit : {0, -1}) {
    Config->MaxLogSize = limit;
    WriteTextFile(LogPath(), std::string(1 << 20, 'x'));
    Config->WriteLog("@ x");
    EXPECT_EQ(FileSize(LogPath()), (1u << 20) + 26u);
  }
}

// When the rolled name is already taken, no roll-over happens: the earlier file stays as it is and
// the line is appended to the oversized log.
TEST_F(ActivityLogTest, RollOverNeverReplacesAnEarlierRolledLog) {
  Config->MaxLogSize = 1;
  WriteTextFile(LogPath(), std::string(1024, 'a'));
  WriteTextFile(Dir / "08Dec2026-130509_mmt.log", "earlier log");
  Config->WriteLog("@ x");
  EXPECT_EQ(ReadTextFile(Dir / "08Dec2026-130509_mmt.log"), "earlier log");
  EXPECT_EQ(Log(), std::string(1024, 'a') + "08 Dec 2026 13:05:09 @ x\r\n");
}

// Of the six older rolled logs plus the new one, the five with the latest stamps remain; the two
// with the earliest stamps go, which is not what sorting the names as text would pick. Names that
// do not parse as a stamp are never touched.
TEST_F(ActivityLogTest, RollOverKeepsOnlyTheNewestRolledLogs) {
  Config->LogDisp = LogDisposition::Rename;
  Config->MaxLogSize = 1;
  // Older roll-overs, their names in no order of time, and files that only look alike.
  const char* older[] = {"31Dec2025-235959_mmt.log", "01Jan2026-000000_mmt.log", "08Dec2026-130508_mmt.log",
                         "15Mar2026-080000_mmt.log", "02Feb2026-120000_mmt.log", "09Nov2024-101010_mmt.log"};
  for (const char* name : older) WriteTextFile(Dir / name, name);
  for (const char* other : {"notes_mmt.log", "08Dec2026-130509_mmt.log.bak", "31Feb2026-000000_mmt.log"})
    WriteTextFile(Dir / other, "keep");
  WriteTextFile(LogPath(), std::string(1024, 'a'));
  Config->WriteLog("@ x");

  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(Dir.Path()))
    if (e.path().filename().string().find("_mmt.log") != std::string::npos) left.push_back(e.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"01Jan2026-000000_mmt.log", "02Feb2026-120000_mmt.log",
                                            "08Dec2026-130508_mmt.log", "08Dec2026-130509_mmt.log",
                                            "08Dec2026-130509_mmt.log.bak", "15Mar2026-080000_mmt.log",
                                            "31Feb2026-000000_mmt.log", "notes_mmt.log"}));
  EXPECT_EQ(ReadTextFile(Dir / "08Dec2026-130509_mmt.log"), std::string(1024, 'a'));
}

// Builds a line the way the log writes one, so trimming can be fed lines of any age.
std::string Line(std::time_t when, const std::string& text) {
  return LogTimeStamp(when) + " " + text + "\r\n";
}

// Seven days counting today keeps lines from six days back onward and drops the one seven days
// back; a continuation line stays with the line above it, and once a kept line is reached every
// later line stays, even an older one out of order.
TEST_F(ActivityLogTest, TrimKeepsTheLastDaysCountingToday) {
  const std::string kept = Line(Now - 6 * Day, "@ six days ago") + "  continued line of a message\r\n" +
                           Line(Now - 9 * Day, "@ out of order, kept with the rest") + Line(Now, "@ today");
  WriteTextFile(LogPath(), Line(Now - 30 * Day, "@ a month ago") + "   with a second line\r\n" +
                               Line(Now - 7 * Day, "@ seven days ago") + kept);
  Config->TrimLog(7);
  EXPECT_EQ(Log(), kept);
  EXPECT_TRUE(Ui.Boxes.empty());
  // The temporary file the trim writes into must be gone afterwards.
  EXPECT_FALSE(FileExists(Dir / "mmt.~og"));
  ASSERT_GE(Ui.Busy.size(), 5u);
  EXPECT_EQ(Ui.Busy[0], "position 0");
  EXPECT_EQ(Ui.Busy[1], "show");
  EXPECT_EQ(Ui.Busy[2], "caption Trimming log file . . .");
  EXPECT_EQ(Ui.Busy.back(), "hide");
}

TEST_F(ActivityLogTest, TrimOneDayKeepsOnlyTodayAndOldLogsBecomeEmpty) {
  WriteTextFile(LogPath(), Line(Now - Day, "@ yesterday") + Line(Now - 3600, "@ this morning") + Line(Now, "@ now"));
  Config->TrimLog(1);
  // Now - 3600 is still the same UTC day as Now, so with one day only yesterday's line is dropped.
  EXPECT_EQ(Log(), Line(Now - 3600, "@ this morning") + Line(Now, "@ now"));

  WriteTextFile(LogPath(), Line(Now - 2 * Day, "@ old") + Line(Now - Day, "@ yesterday"));
  Config->TrimLog(1);
  // Trimming everything away leaves an empty file rather than deleting it.
  EXPECT_TRUE(FileExists(LogPath()));
  EXPECT_EQ(Log(), "");

  // A line from the future counts as today.
  WriteTextFile(LogPath(), Line(Now + 5 * Day, "@ clock was wrong"));
  Config->TrimLog(1);
  EXPECT_EQ(Log(), Line(Now + 5 * Day, "@ clock was wrong"));
}

// An undatable first line stops the trim before anything is written; the error quotes its first 11
// characters, the width of a date.
TEST_F(ActivityLogTest, TrimOfAFileItCannotDateChangesNothing) {
  const std::string foreign = "this is not a log\r\n" + Line(Now, "@ today");
  WriteTextFile(LogPath(), foreign);
  Config->TrimLog(7);
  EXPECT_EQ(Log(), foreign);
  EXPECT_FALSE(FileExists(Dir / "mmt.~og"));
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Error);
  EXPECT_EQ(Ui.Boxes[0].Text, "'this is not' is not a valid date");
  EXPECT_EQ(Ui.Busy.back(), "hide");
}

// With no log, or with zero or negative days, TrimLog returns before showing the busy indicator.
TEST_F(ActivityLogTest, TrimWithNoDaysOrNoLogDoesNothing) {
  Config->TrimLog(3);
  EXPECT_FALSE(FileExists(LogPath()));
  WriteTextFile(LogPath(), Line(Now - 100 * Day, "@ old"));
  Config->TrimLog(0);
  Config->TrimLog(-1);
  EXPECT_EQ(Log(), Line(Now - 100 * Day, "@ old"));
  EXPECT_TRUE(Ui.Busy.empty());
}

mode_t ModeOf(const TPath& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  // Masks to the permission bits, setuid, setgid and sticky included, dropping the file-type bits.
  return st.st_mode & 07777;
}

// The log quotes mail: it stays its owner's through roll-over and trimming whatever the
// umask, and a program folder an earlier version left open is closed at the first line.
TEST_F(ActivityLogTest, TheLogAndItsFolderAreTheUsersAlone) {
  // Under umask 022 new files would come out 0644; the log, the rolled file and the folder must
  // still end 0600 and 0700.
  const mode_t umask = ::umask(022);
  ::chmod(Dir.Path().c_str(), 0755);
  WriteTextFile(LogPath(), std::string(1024, 'a'));
  ::chmod(LogPath().c_str(), 0644);
  Config->MaxLogSize = 1;
  Config->LogDisp = LogDisposition::Rename;
  Config->WriteLog("@ rolls over");
  EXPECT_EQ(ModeOf(Dir.Path()), 0700u);
  EXPECT_EQ(ModeOf(Dir / "08Dec2026-130509_mmt.log"), 0600u);
  EXPECT_EQ(ModeOf(LogPath()), 0600u);
  ::chmod(LogPath().c_str(), 0644);
  Config->TrimLog(7);
  EXPECT_EQ(ModeOf(LogPath()), 0600u);
  ::umask(umask);

  // Terminal escapes and line breaks from a subject are shown, not written.
  Config->WriteLog("$ SUBJ: \x1b[2Jgone\x07\r\n08 Dec 2026 13:05:09 @ forged");
  // Control bytes are written as \x escapes and CR LF as two spaces, so the forged stamp stays
  // inside the same line.
  EXPECT_EQ(LogLines().back(), "$ SUBJ: \\x1b[2Jgone\\x07  08 Dec 2026 13:05:09 @ forged");
}

TEST_F(ActivityLogTest, ShowLogOpensTheFileOrWarns) {
  Config->ActivityLog.ShowLog();
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Warning);
  EXPECT_EQ(Ui.Boxes[0].Text, "No log file currently exists to view.");
  Config->WriteLog("@ x");
  Config->ActivityLog.ShowLog();
  EXPECT_EQ(Ui.OpenedFiles, std::vector<std::string>{LogPath().string()});
}

TEST_F(ActivityLogTest, ClearLogAsksFirstAndWaitsForARunningCheck) {
  Config->ActivityLog.ClearLog(false);
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Information);
  EXPECT_EQ(Ui.Boxes[0].Text, "No Mailmoat Pro log file found.");

  Config->WriteLog("@ x");
  // With a check running, ClearLog shows nothing and asks nothing, so the box count stays at one.
  Config->ActivityLog.ClearLog(true);
  EXPECT_EQ(Ui.Boxes.size(), 1u);

  Ui.SetNextAnswer(mbNo);
  Config->ActivityLog.ClearLog(false);
  ASSERT_EQ(Ui.Boxes.size(), 2u);
  EXPECT_EQ(Ui.Boxes[1].Kind, TMsgKind::Confirmation);
  EXPECT_EQ(Ui.Boxes[1].Text, "Delete Mailmoat Pro log file?");
  EXPECT_EQ(Ui.Boxes[1].Buttons, TMsgButtons(mbYes | mbNo));
  EXPECT_TRUE(FileExists(LogPath()));

  Ui.SetNextAnswer(mbYes);
  Config->ActivityLog.ClearLog(false);
  EXPECT_FALSE(FileExists(LogPath()));
}

TEST_F(ActivityLogTest, ClearOldEntriesRemembersTheChosenDays) {
  std::vector<int> offered;
  // Makes a prompt that records the days it is offered and returns the given answer; nullopt
  // stands for cancelling.
  auto ask = [&](std::optional<int> answer) {
    return [&offered, answer](int days) {
      offered.push_back(days);
      return answer;
    };
  };
  Config->ActivityLog.ClearOldEntries(false, ask(3));
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Text, "No log file currently exists. Trimming not needed.");
  EXPECT_TRUE(offered.empty());

  WriteTextFile(LogPath(), Line(Now - 5 * Day, "@ old") + Line(Now, "@ new"));
  Config->ActivityLog.ClearOldEntries(true, ask(3));
  EXPECT_TRUE(offered.empty());
  Config->ActivityLog.ClearOldEntries(false, ask(std::nullopt));
  EXPECT_EQ(Log(), Line(Now - 5 * Day, "@ old") + Line(Now, "@ new"));
  Config->ActivityLog.ClearOldEntries(false, ask(3));
  EXPECT_EQ(Log(), Line(Now, "@ new"));
  Config->ActivityLog.ClearOldEntries(false, ask(std::nullopt));
  // No prompt came with no log or with a check running; the default 7 is offered until a trim with
  // 3 succeeds, after which 3 is offered and stored in the registry.
  EXPECT_EQ(offered, (std::vector<int>{7, 7, 3}));
  EXPECT_EQ(Config->Registry.ReadInteger("Settings", "TrimLogDays"), 3);
}

}  // namespace
}  // namespace mailmoat
