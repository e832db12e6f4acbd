/*
 * Tests the configuration object's start-up work: ConfigDataCreate loading settings, resetting run
 * state, setting the dial-up flags and taking a per-directory lock; ArchiveFixUp renaming archived
 * message files; and ApplyCommandLine switching on quick mode. Each test builds a config with
 * NewConfig over the fixture's temporary directory. It then looks at the results only through the
 * recording Ui (message boxes and cursor calls), the fake Dialer, and the files in that directory.
 * A test that needs a second installation passes another directory to NewConfig.
 */
#include "core/CommandLine.h"
#include "core/IniFile.h"
#include "core/dataConfig.h"
#include "platform/Errors.h"
#include "support/fixtures/ConfigFixture.h"

#include <gtest/gtest.h>
#include <set>

namespace mailmoat {
namespace {

using test::ReadTextFile;
using test::TTempDir;
using test::WriteTextFile;

using ConfigDataTest = test::ConfigFixture;

// With no account data, start-up shows one information box with OK and Help and help context 50,
// and carries on running.
TEST_F(ConfigDataTest, FreshStartShowsTheNoAccountsBoxOnceBehindTheHourglass) {
  auto config = NewConfig();
  config->ConfigDataCreate();
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Information);
  EXPECT_EQ(Ui.Boxes[0].Buttons, TMsgButtons(mbOK | mbHelp));
  EXPECT_EQ(Ui.Boxes[0].HelpContext, 50);
  EXPECT_EQ(Ui.Boxes[0].Text,
            "Mailmoat was unable to load any information about your email\r\n"
            "accounts. If you have not yet setup Mailmoat, you will need to\r\n"
            "do so before you can use Mailmoat to clean out the spam.\r\n\r\n"
            "To setup Mailmoat, click the File menu on the main Mailmoat\r\n"
            "window, and then select either Preferences, or the Setup Wizard.");
  // The busy cursor goes on once and off once, in that order, so the box is raised while the
  // cursor is busy.
  EXPECT_EQ(Ui.CursorCalls, (std::vector<bool>{true, false}));
  EXPECT_FALSE(config->TerminateRequested);
  // Loading writes nothing but the lock.
  EXPECT_FALSE(FileExists(Dir / "Mailmoat.ini"));
  EXPECT_FALSE(FileExists(Dir / "mmt.log"));
}

// Every run-state field is first set away from its default so that the reset can be seen.
// NotifyEnabled comes out true here even though Popup=0, in a case where sound is on with a WAV
// file.
TEST_F(ConfigDataTest, StartUpResetsTheRunStateAndDerivesNotification) {
  WriteTextFile(Dir / "Mailmoat.ini", "[Config]\nPopup=0\nPlayWav=1\nWAVFile=/x.wav\n");
  auto config = NewConfig();
  // The chained assignment sets all four flags to true at once.
  config->QuickMode = config->AbortRequested = config->WeDialed = config->Dialing = true;
  config->Counters.Eaten = 3;
  config->CleanCount = 4;
  config->LastPopupCount = 5;
  config->HdrRecList.resize(2);
  config->ConfigDataCreate();
  EXPECT_FALSE(config->QuickMode || config->AbortRequested || config->WeDialed || config->Dialing);
  EXPECT_EQ(config->Counters.Eaten, 0);
  EXPECT_EQ(config->CleanCount, 0);
  EXPECT_EQ(config->LastPopupCount, 0);
  EXPECT_TRUE(config->HdrRecList.empty());
  EXPECT_TRUE(config->NotifyEnabled);
}

// Each row gives an ini, whether the fake dialer reports no dial-up service, whether reading the
// entry's parameters fails, the three expected flags, and how many entries the config asks about.
// For example, the last row has UseRas=1, but the parameters can't be read, so UseRas and
// RasAvailable end up false, RasConnected ends up true, and one query was made.
TEST_F(ConfigDataTest, DialUpAvailabilityDecidesTheNetworkFlags) {
  const struct {
    const char* Ini;
    bool Unavailable, ParamsFail;
    bool UseRas, RasAvailable, RasConnected;
    int ParamCalls;
  } cases[] = {
      {"", true, false, false, false, true, 0},                      // no dial-up service here
      {"[Config]\nUseRas=0\n", true, false, false, false, true, 0},  //
      {"[Config]\nUseRas=0\n", false, false, false, true, false, 0},
      {"[Config]\nUseRas=1\n", false, false, true, true, false, 1},
      {"[Config]\nUseRas=1\n", false, true, false, false, true, 1},  // entry cannot be read
  };
  // Chooses a saved connection for the whole table. The second loop removes its duncfg.dat to test
  // the case where no connection was ever chosen.
  ChooseDialUpConnection("Provider");
  for (const auto& c : cases) {
    WriteTextFile(Dir / "Mailmoat.ini", c.Ini);
    Dialer.Unavailable = c.Unavailable;
    Dialer.ParamsFail = c.ParamsFail;
    // Cleared for each case so that ParamCalls counts only this config's queries.
    Dialer.EntriesAsked.clear();
    auto config = NewConfig();
    config->ConfigDataCreate();
    EXPECT_EQ(config->UseRas, c.UseRas) << c.Ini << c.Unavailable << c.ParamsFail;
    EXPECT_EQ(config->RasAvailable, c.RasAvailable) << c.Ini << c.Unavailable << c.ParamsFail;
    EXPECT_EQ(config->RasConnected, c.RasConnected) << c.Ini << c.Unavailable << c.ParamsFail;
    EXPECT_EQ(Dialer.EntriesAsked.size(), static_cast<size_t>(c.ParamCalls));
  }

  // Dial-up on, but no connection ever chosen (a fresh home takes UseRas on by default): the
  // computer's own network, nothing to dial.
  for (const char* ini : {"", "[Config]\nUseRas=1\n"}) {
    // Without this file no entry is chosen, so even UseRas=1 ends up as "already connected", with
    // nothing to dial.
    std::filesystem::remove(Dir / "duncfg.dat");
    WriteTextFile(Dir / "Mailmoat.ini", ini);
    Dialer.Unavailable = false;
    Dialer.ParamsFail = false;
    Dialer.EntriesAsked.clear();
    auto config = NewConfig();
    config->ConfigDataCreate();
    EXPECT_FALSE(config->UseRas) << ini;
    EXPECT_TRUE(config->RasAvailable) << ini;
    EXPECT_TRUE(config->RasConnected) << ini;
  }
}

// The first config holds the lock for Dir. The second config finds it taken, shows an OK-only box
// and requests termination. A config over another directory is not blocked, and once the first
// config is destroyed a third one starts normally.
TEST_F(ConfigDataTest, SecondCopyOverTheSameDirectoryEndsAfterItsBox) {
  auto first = NewConfig();
  first->ConfigDataCreate();
  // Drops the first config's no-accounts box so that only the second config's box is counted.
  Ui.Boxes.clear();

  auto second = NewConfig();
  second->ConfigDataCreate();
  EXPECT_TRUE(second->TerminateRequested);
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Information);
  EXPECT_EQ(Ui.Boxes[0].Buttons, TMsgButtons(mbOK));
  EXPECT_EQ(Ui.Boxes[0].Text, "Mailmoat Pro is already running on your system.\r\n This instance will now close.");
  // The cursor is restored on the early-exit path too.
  EXPECT_EQ(Ui.CursorCalls.back(), false);

  // Another directory is another installation.
  TTempDir other;
  auto elsewhere = NewConfig(other.Path());
  elsewhere->ConfigDataCreate();
  EXPECT_FALSE(elsewhere->TerminateRequested);

  // Destroying the first config releases its lock.
  first.reset();
  auto third = NewConfig();
  third->ConfigDataCreate();
  EXPECT_FALSE(third->TerminateRequested);
}

// Builds a profile named Home whose archive directory is the given path.
class ArchiveFixUpTest : public ConfigDataTest {
protected:
  ProfileRecord Profile(const std::string& dir) {
    ProfileRecord p;
    p.Name = "Home";
    p.ArchiveDir = dir;
    p.Archive = false;  // fixed up whether or not the profile archives
    return p;
  }
};

// The names readme, History, goodaddr and License keep .txt in any case. Other .txt names, in any
// case, become .spam. The file notes.text is not touched. The file clash.txt stays as it is
// because clash.spam already exists.
TEST_F(ArchiveFixUpTest, RenamesOldMessageFilesButNotTheKnownTextFiles) {
  const TPath archive = Dir / "archive";
  std::filesystem::create_directories(archive);
  for (const char* name : {"readme.txt", "History.TXT", "goodaddr.txt", "License.txt", "01022003.txt", "Upper.TXT",
                           "notes.text", "clash.txt", "clash.spam"}) {
    WriteTextFile(archive / name, name);
  }
  auto config = NewConfig();
  config->Profiles.push_back(Profile(archive.string()));
  config->ArchiveFixUp();
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(archive)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"readme.txt", "History.TXT", "goodaddr.txt", "License.txt", "01022003.spam",
                                          "Upper.spam", "notes.text", "clash.txt", "clash.spam"}));
  // Each file holds its own name, so this shows that the existing clash.spam was not overwritten.
  EXPECT_EQ(ReadTextFile(archive / "clash.spam"), "clash.spam");

  // New text files are renamed again at every start until FixUpDone is set.
  WriteTextFile(archive / "later.txt", "x");
  config->ArchiveFixUp();
  EXPECT_TRUE(FileExists(archive / "later.spam"));
  // Once the registry flag FixUpDone is set, later calls rename nothing.
  config->Registry.WriteBool(TRegistry::RootKey, "FixUpDone", true);
  WriteTextFile(archive / "after.txt", "x");
  config->ArchiveFixUp();
  EXPECT_TRUE(FileExists(archive / "after.txt"));
}

// Every level of a nested absolute path is created, and the relative path is expected under Dir.
// The empty path and "c:" are too short, so they are skipped.
TEST_F(ArchiveFixUpTest, CreatesMissingArchiveDirectoriesButNotFromShortPaths) {
  auto config = NewConfig();
  config->Profiles = {Profile((Dir / "a" / "b" / "c").string()), Profile("rel/spam"), Profile(""), Profile("c:")};
  config->ArchiveFixUp();
  EXPECT_TRUE(DirectoryExists(Dir / "a" / "b" / "c"));
  EXPECT_TRUE(DirectoryExists(Dir / "rel" / "spam"));
  EXPECT_FALSE(DirectoryExists(Dir / "c:"));
}

// With an empty Profiles list, even a .txt file in Dir stays as it is.
TEST_F(ArchiveFixUpTest, NothingHappensWithoutProfiles) {
  WriteTextFile(Dir / "stray.txt", "x");
  auto config = NewConfig();
  config->ArchiveFixUp();
  EXPECT_TRUE(FileExists(Dir / "stray.txt"));
}

// The words QUICK and Eat match in any case, and the third argument is ignored. The settings
// change only in memory: the ini stays byte-for-byte the same, and the only file written is the
// log.
TEST_F(ConfigDataTest, QuickCommandLineInAnyCaseChangesSettingsInMemoryOnly) {
  WriteTextFile(Dir / "Mailmoat.ini", "[Config]\nAutoView=1\nAutoType=0\nToolTray=0\nCheckOnStart=0\n");
  const std::string before = ReadTextFile(Dir / "Mailmoat.ini");
  auto config = NewConfig();
  config->ConfigDataCreate();
  EXPECT_TRUE(ApplyCommandLine(*config, {"QUICK", "Eat", "ignored"}));
  EXPECT_TRUE(config->QuickMode);
  EXPECT_TRUE(config->AutoType);
  EXPECT_FALSE(config->AutoView);
  EXPECT_TRUE(config->ToolTray);
  EXPECT_TRUE(config->CheckOnStart);
  EXPECT_EQ(ReadTextFile(Dir / "Mailmoat.ini"), before);
  const std::string log = ReadTextFile(Dir / "mmt.log");
  // Each log line is a timestamp, " @ ", the message and CRLF, and both lines carry the same time.
  EXPECT_EQ(log,
            "08 Dec 2026 13:05:09 @ Quick check and quit executing\r\n"
            "08 Dec 2026 13:05:09 @ Quick check will eat rejected messages\r\n");
}

// Only the exact word "eat" turns eating on: "eats" clears AutoType even though it was true.
// "quick" must come first, so {"eat", "quick"} and an empty list both return false and change
// nothing.
TEST_F(ConfigDataTest, QuickWithoutEatDoesNotEatAndOtherArgumentsAreIgnored) {
  auto config = NewConfig();
  config->AutoType = true;
  EXPECT_TRUE(ApplyCommandLine(*config, {"quick", "eats"}));
  EXPECT_FALSE(config->AutoType);
  EXPECT_NE(ReadTextFile(Dir / "mmt.log").find("@ Quick check will NOT eat rejected messages\r\n"), std::string::npos);

  auto plain = NewConfig();
  plain->AutoType = true;
  EXPECT_FALSE(ApplyCommandLine(*plain, {"eat", "quick"}));
  EXPECT_FALSE(ApplyCommandLine(*plain, {}));
  EXPECT_FALSE(plain->QuickMode);
  EXPECT_TRUE(plain->AutoType);
}

}  // namespace
}  // namespace mailmoat
