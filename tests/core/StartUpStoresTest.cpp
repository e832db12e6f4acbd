/*
 * Runs ConfigDataCreate over a temporary home prepared with store files and checks what start-up
 * loads and reports. Covered are a home with every store, a home without profiles, unreadable
 * stores, damaged stores whose whole records are still loaded, the one-time upgrade of the old
 * approved-senders file and an unreadable dial-up file. StoreTest provides the directory, the
 * recording UI, the fake dialer and the log and file listings the checks read.
 */
#include "core/Addresses.h"
#include "core/Blacklists.h"
#include "core/BlockCipher.h"
#include "core/DialSettings.h"
#include "core/FileCompress.h"
#include "core/Profiles.h"
#include "core/RuleFiles.h"
#include "core/SpamCopSettings.h"
#include "support/fixtures/StoreTestSupport.h"
#include "support/fixtures/FileSizeLimit.h"

namespace mailmoat {
namespace {

using test::ReadTextFile;
using test::WriteTextFile;

// The box text shown at start-up when no profile could be loaded because none exists.
const char NoProfilesText[] =
    "Mailmoat was unable to load any information about your email\r\n"
    "accounts. If you have not yet setup Mailmoat, you will need to\r\n"
    "do so before you can use Mailmoat to clean out the spam.\r\n\r\n"
    "To setup Mailmoat, click the File menu on the main Mailmoat\r\n"
    "window, and then select either Preferences, or the Setup Wizard.";

class StartUpStoresTest : public test::StoreTest {
protected:
  // Writes one encoded profile whose archive folder does not exist yet, so a test can see start-up
  // create it.
  void WriteProfile() {
    ProfileRecord p;
    p.Name = "Home";
    p.Server = "pop.example.com";
    p.Login = "me";
    p.Password = "pw";
    p.ArchiveDir = (Dir / "archive").string();
    WriteTextFile(Dir / "pop3prof.dat", EncodeBlocks(EncodeProfiles({p})));
  }
};

TEST_F(StartUpStoresTest, EveryStoreIsLoaded) {
  WriteProfile();
  WriteTextFile(Dir / "Mailmoat.ini", "[Config]\nUseRas=1\n");
  DialSettingsRecord dial;
  dial.EntryName = "Provider";
  WriteTextFile(Dir / "duncfg.dat", EncodeBlocks(EncodeDialSettings(dial)));
  // Each remaining store is written in its own encoding: plain text lines, block-encoded records
  // or a compressed container.
  WriteTextFile(Dir / "validaddr.dat", "me@example.com\r\n");
  WriteTextFile(Dir / "_415050524F564544.dat", EncodeApprovedSenders({{"friend@example.com", "Friend"}}));
  TRuleRec header;
  header.Description = "h";
  TRuleRec accept;
  accept.RuleType = RuleType::AlwaysAccept;
  WriteTextFile(Dir / "mmtrules.bin", CompressContainer(EncodeRules({header}, {})));
  WriteTextFile(Dir / "usrrules.bin", CompressContainer(EncodeRules({accept}, {})));
  WriteTextFile(Dir / "blacklists.dat", EncodeBlacklists(DefaultBlacklists()));
  WriteTextFile(Dir / "spamcop.dat", CompressContainer(EncodeSpamCopSettings({"report@spam.example", "me@example"})));

  auto config = NewConfig();
  config->ConfigDataCreate();
  EXPECT_EQ(config->DialSettings.EntryName, "Provider");
  // Start-up asks the dialer about the entry named in the dial settings.
  EXPECT_EQ(Dialer.EntriesAsked, std::vector<std::string>{"Provider"});
  EXPECT_TRUE(config->RasAvailable);
  EXPECT_EQ(config->ValidAddresses, std::vector<std::string>{"me@example.com"});
  EXPECT_EQ(config->ApprovedSenders.size(), 1u);
  EXPECT_EQ(config->SysHeaderRules.size(), 1u);
  EXPECT_EQ(config->AcceptRules.size(), 1u);
  EXPECT_EQ(config->Blacklists, DefaultBlacklists());
  EXPECT_EQ(config->SpamCop.ReportAddress, "report@spam.example");
  EXPECT_EQ(config->Profiles.size(), 1u);
  EXPECT_EQ(config->NumProfiles, 1);
  EXPECT_TRUE(DirectoryExists(Dir / "archive"));  // the fix-up ran over the loaded profile
  EXPECT_TRUE(Ui.Boxes.empty());
  // A fully readable home leaves no box and no log line.
  EXPECT_EQ(Log(), "");
}

TEST_F(StartUpStoresTest, WithoutProfilesTheSetUpBoxShowsOnceAtEveryStart) {
  // Two starts in a row, each with a new configuration, show that the box is not remembered
  // between starts.
  for (int start = 0; start < 2; ++start) {
    Ui.Boxes.clear();
    auto config = NewConfig();
    config->ConfigDataCreate();
    ASSERT_EQ(Ui.Boxes.size(), 1u);
    EXPECT_EQ(Ui.Boxes[0].Text, NoProfilesText);
    EXPECT_EQ(Ui.Boxes[0].HelpContext, 50);
  }
  // Only the old profile file: its warning comes first, then the set-up box.
  WriteTextFile(Dir / "profiles.dat", "old");
  Ui.Boxes.clear();
  auto config = NewConfig();
  config->ConfigDataCreate();
  ASSERT_EQ(Ui.Boxes.size(), 2u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Warning);
  EXPECT_EQ(Ui.Boxes[1].Text, NoProfilesText);
}

// MakeUnreadable leaves a file present but unreadable; each such store gets its own Error box and
// log line while the other stores still load.
TEST_F(StartUpStoresTest, AnUnreadableStoreIsReportedAndStartUpGoesOn) {
  test::MakeUnreadable(Dir / "pop3prof.dat");
  test::MakeUnreadable(Dir / "blacklists.dat");
  WriteTextFile(Dir / "validaddr.dat", "me@example.com");
  auto config = NewConfig();
  config->ConfigDataCreate();
  EXPECT_EQ(config->ValidAddresses, std::vector<std::string>{"me@example.com"});
  // The unreadable blacklists leave the list empty rather than filled with defaults.
  EXPECT_TRUE(config->Blacklists.empty());
  ASSERT_EQ(Ui.Boxes.size(), 2u);  // no set-up box: the profiles exist but could not be read
  for (const auto& box : Ui.Boxes) {
    EXPECT_EQ(box.Kind, TMsgKind::Error);
    EXPECT_EQ(box.Text.rfind("Cannot read ", 0), 0u) << box.Text;
  }
  EXPECT_NE(Log().find("! Cannot read " + (Dir / "blacklists.dat").string()), std::string::npos) << Log();
  EXPECT_NE(Log().find("! Cannot read " + (Dir / "pop3prof.dat").string()), std::string::npos) << Log();
}

TEST_F(StartUpStoresTest, ADamagedStoreKeepsItsWholeRecordsACopyAndTellsTheUser) {
  // Nothing pads the records of these stores, so bytes after the last whole record are damage.
  TRuleRec header, body;
  body.RuleType = RuleType::Body;
  // Damage follows whole records: 8 bytes after two profiles, the 7 bytes of partial after one
  // sender, 76 bytes after two rules, one byte after three 419-byte blacklist records, and 767
  // bytes where a SpamCop record needs 768.
  const std::string profiles = EncodeBlocks(EncodeProfiles({ProfileRecord{}, ProfileRecord{}})) + "12345678";
  const std::string senders = EncodeApprovedSenders({{"friend@example.com", "Friend"}}) + "partial";
  const std::string rules = CompressContainer(EncodeRules({header, body}, {}) + std::string(76, 'x'));
  const std::string blacklists = EncodeBlacklists(DefaultBlacklists()).substr(0, 3 * 419 + 1);
  const std::string spamcop = CompressContainer(std::string(767, 'a'));
  const struct {
    std::string Name, Bytes, Damage;
  } stores[] = {{"_415050524F564544.dat", senders, "its last 7 bytes do not make up a whole record"},
                {"mmtrules.bin", rules, "its last 76 bytes do not"},
                {"blacklists.dat", blacklists, "its last byte does not"},
                {"spamcop.dat", spamcop, "its last 767 bytes do not"},
                {"pop3prof.dat", profiles, "its last 8 bytes do not"}};
  // Snapshots taken right after writing show later that loading left each file unchanged.
  std::vector<test::TFileSnapshot> before;
  for (const auto& store : stores) {
    WriteTextFile(Dir / store.Name, store.Bytes);
    before.push_back(test::TFileSnapshot::Take(Dir / store.Name));
  }
  // A copy left from an earlier damage is replaced by the new copy, as the byte comparison below
  // shows.
  WriteTextFile(Dir / "pop3prof.dat.damaged", "a copy of an earlier damage");

  auto config = NewConfig();
  config->ConfigDataCreate();
  // Whole records before the damage are loaded: one sender, two rules, three blacklists, two
  // profiles and no SpamCop record.
  EXPECT_EQ(config->ApprovedSenders.size(), 1u);
  EXPECT_EQ(config->SysHeaderRules.size() + config->SysBodyRules.size(), 2u);
  EXPECT_EQ(config->Blacklists.size(), 3u);
  EXPECT_EQ(config->SpamCop, TSpamCopSettings{});
  EXPECT_EQ(config->Profiles.size(), 2u);
  ASSERT_EQ(Ui.Boxes.size(), 5u);
  // The table lists the stores in the order start-up reports them, so box i belongs to stores[i].
  for (std::size_t i = 0; i < 5; ++i) {
    const std::string file = (Dir / stores[i].Name).string();
    EXPECT_EQ(test::CurrentState(file), before[i]) << "loading never rewrites a file";
    EXPECT_EQ(ReadTextFile(file + ".damaged"), stores[i].Bytes);
    EXPECT_EQ(Ui.Boxes[i].Kind, TMsgKind::Warning);
    EXPECT_EQ(Ui.Boxes[i].Text.find("The file " + file + " is damaged: " + stores[i].Damage), 0u) << Ui.Boxes[i].Text;
    EXPECT_NE(Log().find("! Damaged file " + file + ": skipped "), std::string::npos);
  }
  EXPECT_EQ(Ui.Boxes[4].Text, "The file " + (Dir / "pop3prof.dat").string() +
                                  " is damaged: its last 8 bytes do not make up a whole record and were not read. "
                                  "The 2 whole records before the damage were loaded.\r\n\r\n"
                                  "A copy of the damaged file was kept as\r\n" +
                                  (Dir / "pop3prof.dat.damaged").string() +
                                  "\r\nThe file itself is written anew the next time these settings are saved.");
  // The SpamCop file holds less than one record, so its box says nothing was loaded.
  EXPECT_NE(Ui.Boxes[3].Text.find("It holds no whole record, so nothing was loaded from it."), std::string::npos);
  EXPECT_NE(Log().find("! Damaged file " + (Dir / "mmtrules.bin").string() +
                       ": skipped 76 bytes left over after 2 whole records; a copy was kept as " +
                       (Dir / "mmtrules.bin").string() + ".damaged\r\n"),
            std::string::npos)
      << Log();
  // The copy of the profiles holds passwords.
  EXPECT_EQ(std::filesystem::status(Dir / "pop3prof.dat.damaged").permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Ten files: the five stores and their five damaged copies.
  EXPECT_EQ(DataFiles().size(), 10u);  // no work file left behind
}

TEST_F(StartUpStoresTest, TheLegacyApprovedSendersAreUpgradedOnce) {
  WriteProfile();
  // A # separates address and name; the second line has no name, so its address is trimmed and its
  // name becomes a single space.
  WriteTextFile(Dir / "mmtexcept.dat", "a@example.com#Alice\r\n  b@example.com \r\n");
  auto config = NewConfig();
  config->ConfigDataCreate();
  EXPECT_EQ(config->ApprovedSenders,
            (std::vector<ApprovedSenderRecord>{{"a@example.com", "Alice"}, {"b@example.com", " "}}));
  EXPECT_TRUE(config->LegacyAddresses.empty());
  EXPECT_TRUE(config->LegacyNames.empty());
  EXPECT_FALSE(FileExists(Dir / "mmtexcept.dat"));
  // The upgraded list is written to the new file and the old one is renamed with .old.
  EXPECT_EQ(ReadTextFile(Dir / "mmtexcept.dat.old"), "a@example.com#Alice\r\n  b@example.com \r\n");
  EXPECT_EQ(DecodeApprovedSenders(ReadTextFile(Dir / "_415050524F564544.dat")), config->ApprovedSenders);
  // The busy indicator takes one step per old line, two here.
  EXPECT_EQ(Ui.Busy, (std::vector<std::string>{"caption Upgrading Approved Senders ...", "position 0", "max 2", "show",
                                               "step", "step", "hide"}));
  EXPECT_TRUE(Ui.Boxes.empty());

  // A second start finds the new file and leaves a returning old file alone.
  WriteTextFile(Dir / "mmtexcept.dat", "c@example.com\r\n");
  config.reset();
  Ui.Busy.clear();
  auto again = NewConfig();
  again->ConfigDataCreate();
  EXPECT_EQ(again->ApprovedSenders.size(), 2u);
  EXPECT_TRUE(FileExists(Dir / "mmtexcept.dat"));
  EXPECT_TRUE(Ui.Busy.empty());
}

TEST_F(StartUpStoresTest, AFailedUpgradeIsReportedAndTriedAgainNextTime) {
  WriteProfile();
  WriteTextFile(Dir / "mmtexcept.dat", "a@example.com#Alice\r\n");
  auto config = NewConfig();
  {
    // The size cap makes writing the new file fail, so nothing is renamed and the old file remains
    // for the next start.
    test::TFileSizeLimit limit(500);  // less than one 768-byte record
    config->ConfigDataCreate();
  }
  // The failed upgrade leaves both the approved senders and the legacy lists empty.
  EXPECT_TRUE(config->ApprovedSenders.empty());
  EXPECT_TRUE(config->LegacyAddresses.empty());
  EXPECT_NE(Log().find("! Upgrade of Approved Senders failed!\r\n"), std::string::npos) << Log();
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Error);
  EXPECT_EQ(Ui.Boxes[0].Text, "Upgrade failed. Please restart Mailmoat to try again.");
  EXPECT_TRUE(FileExists(Dir / "mmtexcept.dat"));
  EXPECT_FALSE(FileExists(Dir / "_415050524F564544.dat"));

  config.reset();
  // Without the cap the next start completes the upgrade.
  auto again = NewConfig();
  again->ConfigDataCreate();
  EXPECT_EQ(again->ApprovedSenders.size(), 1u);
  EXPECT_TRUE(FileExists(Dir / "mmtexcept.dat.old"));
}

TEST_F(StartUpStoresTest, BothApprovedSenderFilesMeanNoUpgrade) {
  WriteProfile();
  WriteTextFile(Dir / "mmtexcept.dat", "old@example.com\r\n");
  WriteTextFile(Dir / "_415050524F564544.dat", EncodeApprovedSenders({{"new@example.com", "New"}}));
  auto config = NewConfig();
  config->ConfigDataCreate();
  // With both files present the new one is loaded and the old one is neither upgraded nor renamed.
  EXPECT_EQ(config->ApprovedSenders, (std::vector<ApprovedSenderRecord>{{"new@example.com", "New"}}));
  EXPECT_EQ(ReadTextFile(Dir / "mmtexcept.dat"), "old@example.com\r\n");
  EXPECT_TRUE(Ui.Busy.empty());
}

TEST_F(StartUpStoresTest, AnUnreadableDialFileSwitchesDialUpOffButTheEntryIsStillAsked) {
  WriteProfile();
  WriteTextFile(Dir / "Mailmoat.ini", "[Config]\nUseRas=1\n");
  // A five-byte dial file cannot be read, so UseRas is cleared and the dialer is asked about an
  // empty entry name; one box, captioned Error, reports it.
  WriteTextFile(Dir / "duncfg.dat", "short");
  auto config = NewConfig();
  config->ConfigDataCreate();
  EXPECT_FALSE(config->UseRas);
  EXPECT_EQ(Dialer.EntriesAsked, std::vector<std::string>{""});
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Caption, "Error");
}

}  // namespace
}  // namespace mailmoat
