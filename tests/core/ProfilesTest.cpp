/*
 * Checks the profile file format. EncodeProfiles lays each ProfileRecord out as a 432-byte record:
 * length-prefixed strings in fixed slots, two flag bytes, a little-endian port, a security byte
 * and 118 reserved bytes. DecodeProfiles reads them back. SaveProfiles writes EncodeBlocks of
 * those records to pop3prof.dat and keeps NumProfiles in step, and LoadProfiles reads the file
 * back. Further tests show that an empty list deletes the file, an older profiles file alone
 * raises one warning, and a save that fails part-way leaves the previous file.
 */
#include "core/BlockCipher.h"
#include "core/Profiles.h"
#include "support/fixtures/StoreTestSupport.h"
#include "support/fixtures/FileSizeLimit.h"

namespace mailmoat {
namespace {

using test::ReadTextFile;
using test::WriteTextFile;

// Every string derives from the name. Only the name off yields a disabled profile.
ProfileRecord Profile(const std::string& name) {
  ProfileRecord p;
  p.Name = name;
  p.Server = "pop." + name + ".example";
  p.Login = name + "-login";
  p.Password = "secret-" + name;
  p.Enabled = name != "off";
  p.Archive = true;
  p.ArchiveDir = "/home/user/spam/" + name;
  return p;
}

class ProfilesTest : public test::StoreTest {
protected:
  TPath File() const { return Dir / "pop3prof.dat"; }
};

TEST_F(ProfilesTest, RecordLayoutPutsEachFieldAtItsOffset) {
  ProfileRecord p = Profile("home");
  p.Name = std::string(30, 'N');  // cut to 24
  p.Port = 0x03E3;                // 995
  p.Security = TProfileSecurity::ImplicitTls;
  p.Reserved[0] = 0x5A;
  p.Reserved[117] = 0xA5;
  const std::string bytes = EncodeProfiles({p});
  ASSERT_EQ(bytes.size(), 432u);
  // Strings sit in fixed slots, each a length byte followed by text: the name at 0, the server at
  // 25, the login at 90 and the password at 155.
  EXPECT_EQ(bytes.substr(0, 25), "\x18" + std::string(24, 'N'));
  EXPECT_EQ(bytes.substr(25, 17), "\x10pop.home.example");
  EXPECT_EQ(bytes.substr(90, 11), "\x0Ahome-login");
  EXPECT_EQ(bytes.substr(155, 12), "\x0Bsecret-home");
  // The two flags, both set for this profile, take one byte each.
  EXPECT_EQ(bytes[180], 1);
  EXPECT_EQ(bytes[181], 1);
  EXPECT_EQ(bytes.substr(182, 1 + p.ArchiveDir.size()), char(p.ArchiveDir.size()) + p.ArchiveDir);
  // The port 0x03E3 is stored low byte first at 311, then 0x03 at 312.
  EXPECT_EQ(static_cast<unsigned char>(bytes[311]), 0xE3);
  EXPECT_EQ(static_cast<unsigned char>(bytes[312]), 0x03);
  // ImplicitTls is stored as 2.
  EXPECT_EQ(bytes[313], 2);
  // The reserved bytes run from 314 to 431, so Reserved[0] and Reserved[117] land at the two ends.
  EXPECT_EQ(static_cast<unsigned char>(bytes[314]), 0x5A);
  EXPECT_EQ(static_cast<unsigned char>(bytes[431]), 0xA5);
}

TEST_F(ProfilesTest, OldRecordsWithZeroReservedBytesReadAsGlobalPortWithoutTls) {
  ProfileRecord p = Profile("old");
  std::string bytes = EncodeProfiles({p});
  ASSERT_EQ(bytes.substr(311), std::string(121, '\0'));
  const ProfileRecord read = DecodeProfiles(bytes).at(0);
  // Port 0 is what a record with zeroed trailing bytes yields; older files have nothing else
  // there.
  EXPECT_EQ(read.Port, 0);
  EXPECT_EQ(read.Security, TProfileSecurity::None);

  bytes[311] = '\x4C';  // 1100 = 0x044C, little-endian
  bytes[312] = '\x04';
  // A security byte of 1 decodes as Stls.
  bytes[313] = 1;
  const ProfileRecord stls = DecodeProfiles(bytes).at(0);
  EXPECT_EQ(stls.Port, 1100);
  EXPECT_EQ(stls.Security, TProfileSecurity::Stls);
  // Encoding the decoded record gives back the same bytes, so none of the tail is lost.
  EXPECT_EQ(EncodeProfiles({stls}), bytes);
}

TEST_F(ProfilesTest, SavedProfilesLoadBackWithTheExactFileSize) {
  auto config = NewConfig();
  config->Profiles = {Profile("home")};
  config->SaveProfiles();
  // The file holds EncodeBlocks of the records, and it comes to 432 bytes for one profile.
  EXPECT_EQ(ReadTextFile(File()), EncodeBlocks(EncodeProfiles({Profile("home")})));
  EXPECT_EQ(ReadTextFile(File()).size(), 432u);

  config->Profiles = {Profile("home"), Profile("off"), Profile("work")};
  config->Profiles[2].Reserved[7] = 9;
  config->SaveProfiles();
  EXPECT_EQ(config->NumProfiles, 3);
  // Three profiles take 3 × 432 = 1296 bytes.
  EXPECT_EQ(ReadTextFile(File()).size(), 1296u);

  auto again = NewConfig();
  EXPECT_TRUE(again->LoadProfiles());
  EXPECT_EQ(again->Profiles, config->Profiles);
  EXPECT_EQ(again->NumProfiles, 3);
  EXPECT_TRUE(Ui.Boxes.empty());
}

TEST_F(ProfilesTest, NoProfileRemovesTheFileAndLoadsNothing) {
  auto config = NewConfig();
  config->Profiles = {Profile("home")};
  config->SaveProfiles();
  config->Profiles.clear();
  config->SaveProfiles();
  EXPECT_FALSE(FileExists(File()));
  EXPECT_EQ(config->NumProfiles, 0);
  // A missing file and an empty file both load as false without any box.
  EXPECT_FALSE(config->LoadProfiles());
  // An empty file is no profile either.
  WriteTextFile(File(), "");
  EXPECT_FALSE(config->LoadProfiles());
  EXPECT_TRUE(Ui.Boxes.empty());
}

TEST_F(ProfilesTest, AnOlderProfilesFileAloneIsReportedAndOtherwiseIgnored) {
  WriteTextFile(Dir / "profiles.dat", "old layout");
  auto config = NewConfig();
  config->Profiles = {Profile("stale")};
  // With only profiles.dat present, the stale list is cleared, false is returned, and one warning
  // with help context 50 is shown.
  EXPECT_FALSE(config->LoadProfiles());
  EXPECT_TRUE(config->Profiles.empty());
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Warning);
  EXPECT_EQ(Ui.Boxes[0].Buttons, TMsgButtons(mbOK | mbHelp));
  EXPECT_EQ(Ui.Boxes[0].HelpContext, 50);
  EXPECT_EQ(Ui.Boxes[0].Text,
            "Older Profiles file found. You need to re-enter your POP3 Profile\r\n"
            "information in Mailmoat Pro Preferences (File | Preferences).");

  Ui.Boxes.clear();
  config->Profiles = {Profile("home")};
  // Once pop3prof.dat exists, the older file no longer raises the warning.
  config->SaveProfiles();
  EXPECT_TRUE(config->LoadProfiles());
  EXPECT_TRUE(Ui.Boxes.empty());
}

TEST_F(ProfilesTest, ASaveThatFailsPartWayLeavesTheOldFile) {
  auto config = NewConfig();
  config->Profiles = {Profile("home")};
  config->SaveProfiles();
  const std::string original = ReadTextFile(File());
  config->Profiles = {Profile("home"), Profile("work"), Profile("more")};
  {
    // Writes are capped at 600 bytes, less than the 1296 that three profiles need, so the save
    // throws EInOutError.
    test::TFileSizeLimit limit(600);
    EXPECT_THROW(config->SaveProfiles(), EInOutError);
  }
  EXPECT_EQ(ReadTextFile(File()), original);
  // No partly written or temporary file is left beside the data file.
  EXPECT_EQ(DataFiles(), std::vector<std::string>{"pop3prof.dat"});
  ASSERT_TRUE(config->LoadProfiles());
  EXPECT_EQ(config->Profiles, std::vector<ProfileRecord>{Profile("home")});
}

}  // namespace
}  // namespace mailmoat
