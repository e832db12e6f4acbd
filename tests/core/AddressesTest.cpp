/*
 * Covers how the config stores its address lists. Valid addresses are kept as CRLF text, moving
 * over from the older GoodAddr.txt file. Approved senders are kept as fixed 768-byte records, and
 * the legacy hash-separated sender file can also be read. ParseContact splits free text into a
 * name and a lower-cased address. StoreTest supplies the data folder, fresh configs, the list of
 * data files, and the captured message boxes and log that the tests inspect.
 */
#include "core/Addresses.h"
#include "support/fixtures/StoreTestSupport.h"

namespace mailmoat {
namespace {

using test::ReadTextFile;
using test::TFileSnapshot;
using test::WriteTextFile;

class ValidAddressesTest : public test::StoreTest {};

TEST_F(ValidAddressesTest, TheOldFileAloneBecomesTheNewOne) {
  // Lines are kept exactly, including spaces and the empty line. The final CRLF adds no extra
  // element, so four entries load.
  WriteTextFile(Dir / "GoodAddr.txt", "me@example.com\r\n  spaced@example.com \r\n\r\n.*@example\\.org\r\n");
  auto config = NewConfig();
  config->LoadValidAddresses();
  EXPECT_EQ(config->ValidAddresses,
            (std::vector<std::string>{"me@example.com", "  spaced@example.com ", "", ".*@example\\.org"}));
  // After loading, only the new file remains, so the old file has been turned into the new one.
  EXPECT_EQ(DataFiles(), std::vector<std::string>{"validaddr.dat"});
}

TEST_F(ValidAddressesTest, WithBothFilesTheOldOneIsSetAsideAndTheNewOneLoaded) {
  WriteTextFile(Dir / "GoodAddr.txt", "old@example.com\r\n");
  WriteTextFile(Dir / "validaddr.dat", "new@example.com");
  auto config = NewConfig();
  config->LoadValidAddresses();
  EXPECT_EQ(config->ValidAddresses, std::vector<std::string>{"new@example.com"});
  // When both files exist, the new file wins and the old one is renamed with a .notused suffix.
  // Its bytes stay untouched.
  EXPECT_EQ(DataFiles(), (std::vector<std::string>{"GoodAddr.txt.notused", "validaddr.dat"}));
  EXPECT_EQ(ReadTextFile(Dir / "GoodAddr.txt.notused"), "old@example.com\r\n");
}

TEST_F(ValidAddressesTest, SavingWritesCrLfLinesAndAnEmptyListDeletesTheFile) {
  auto config = NewConfig();
  config->ValidAddresses = {"me@example.com", " x "};
  config->SaveValidAddresses();
  EXPECT_EQ(ReadTextFile(Dir / "validaddr.dat"), "me@example.com\r\n x \r\n");
  // The snapshot proves that the load below does not rewrite the file.
  const TFileSnapshot saved = TFileSnapshot::Take(Dir / "validaddr.dat");
  config->ValidAddresses.clear();
  config->LoadValidAddresses();
  EXPECT_EQ(config->ValidAddresses, (std::vector<std::string>{"me@example.com", " x "}));
  EXPECT_EQ(test::CurrentState(Dir / "validaddr.dat"), saved);

  config->ValidAddresses.clear();
  // Saving an empty list deletes the file rather than leaving an empty one.
  config->SaveValidAddresses();
  EXPECT_TRUE(DataFiles().empty());
}

class ApprovedSendersTest : public test::StoreTest {
protected:
  TPath File() const { return Dir / "_415050524F564544.dat"; }
};

TEST_F(ApprovedSendersTest, RecordsAre768BytesWithAnEmptyReservedText) {
  // Each record holds three 256-byte fields: address, name and reserved text, each a length byte
  // followed by up to 255 characters. Byte 0 is 0x12, the 18 characters of the address. The name
  // starts at 256 with length 8, and the reserved field at 512 is all zero. The 300-character
  // address is cut to 255, so its length byte at 768 is 255.
  const std::string bytes = EncodeApprovedSenders({{"friend@example.com", "A Friend"}, {std::string(300, 'a'), ""}});
  ASSERT_EQ(bytes.size(), 1536u);
  EXPECT_EQ(bytes.substr(0, 19),
            "\x12"
            "friend@example.com");
  EXPECT_EQ(bytes.substr(256, 9),
            "\x08"
            "A Friend");
  EXPECT_EQ(bytes.substr(512, 256), std::string(256, '\0'));
  EXPECT_EQ(static_cast<unsigned char>(bytes[768]), 255);
  // Trailing bytes shorter than a whole record are ignored, so two records decode.
  const auto back = DecodeApprovedSenders(bytes + "partial");
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0], (ApprovedSenderRecord{"friend@example.com", "A Friend"}));
  EXPECT_EQ(back[1].Address, std::string(255, 'a'));
}

TEST_F(ApprovedSendersTest, SavedSendersLoadBackAndLoadingLeavesTheFileAlone) {
  auto config = NewConfig();
  // With no file, Load reports false.
  EXPECT_FALSE(config->LoadApprovedSenders());
  // A one-space name and a pattern-like address are stored and load back unchanged; only
  // AddApprovedSender refuses patterns.
  config->ApprovedSenders = {{"a@example.com", "A"}, {"example\\.org", " "}};
  EXPECT_TRUE(config->SaveApprovedSenders());
  const TFileSnapshot saved = TFileSnapshot::Take(File());
  auto again = NewConfig();
  EXPECT_TRUE(again->LoadApprovedSenders());
  EXPECT_EQ(again->ApprovedSenders, config->ApprovedSenders);
  EXPECT_EQ(test::CurrentState(File()), saved);

  // Removing every sender lasts: the file goes.
  again->ApprovedSenders.clear();
  // Saving an empty list returns false and removes the file, so the next load finds nothing.
  EXPECT_FALSE(again->SaveApprovedSenders());
  EXPECT_FALSE(FileExists(File()));
  EXPECT_FALSE(again->LoadApprovedSenders());
  EXPECT_TRUE(again->ApprovedSenders.empty());
}

TEST_F(ApprovedSendersTest, ADuplicateInAnotherLetterCaseIsRefusedWithAWarning) {
  auto config = NewConfig();
  EXPECT_TRUE(config->AddApprovedSender("Friend@Example.com", "Friend"));
  const std::string saved = ReadTextFile(File());
  // The call still returns true even though the entry is refused. One warning box with only an OK
  // button appears, and neither the list nor the saved file changes.
  EXPECT_TRUE(config->AddApprovedSender("fRIEND@example.COM", "Other"));
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Warning);
  EXPECT_EQ(Ui.Boxes[0].Buttons, TMsgButtons(mbOK));
  EXPECT_EQ(Ui.Boxes[0].Text, "Any entry for fRIEND@example.COM already exists.");
  EXPECT_EQ(config->ApprovedSenders.size(), 1u);
  EXPECT_EQ(ReadTextFile(File()), saved);

  // An address too long for its field is compared as it would be stored.
  const std::string longAddress(300, 'x');
  // Both fields are cut to 255 characters before they are stored.
  EXPECT_TRUE(config->AddApprovedSender(longAddress, std::string(300, 'n')));
  EXPECT_EQ(config->ApprovedSenders.back(), (ApprovedSenderRecord{std::string(255, 'x'), std::string(255, 'n')}));
  // Cut to 255, this 301-character address equals the stored one, so it is refused as a duplicate
  // with a second box.
  EXPECT_TRUE(config->AddApprovedSender(longAddress + "y", "again"));
  EXPECT_EQ(config->ApprovedSenders.size(), 2u);
  EXPECT_EQ(Ui.Boxes.size(), 2u);
}

TEST_F(ApprovedSendersTest, AnAddressTakenFromAMessageNeverBecomesAPattern) {
  auto config = NewConfig();
  // A regular-expression-like text is refused before anything is written, so no file is created.
  EXPECT_TRUE(config->AddApprovedSender(" RE:.*", "Spammer"));
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Text, " RE:.* is not an e-mail address. Nothing was added.");
  EXPECT_TRUE(config->ApprovedSenders.empty());
  EXPECT_FALSE(std::filesystem::exists(File()));
}

TEST_F(ApprovedSendersTest, LegacyLinesSplitAtTheFirstHash) {
  // Each line splits at its first '#'. The address is trimmed, and everything after the hash is
  // the name, spaces and later hashes included. A line with no hash gets the name " ". Blank lines
  // and lines with an empty address are skipped, which keeps both lists parallel.
  WriteTextFile(Dir / "mmtexcept.dat",
                "  a@example.com  #  Name With Spaces # more\r\n"
                "   bare@example.com   \r\n"
                "\r\n"
                "   \r\n"
                "#no address\r\n"
                "c@example.com#");
  auto config = NewConfig();
  config->ReadLegacyApprovedSenders();
  EXPECT_EQ(config->LegacyAddresses, (std::vector<std::string>{"a@example.com", "bare@example.com", "c@example.com"}));
  EXPECT_EQ(config->LegacyNames, (std::vector<std::string>{"  Name With Spaces # more", " ", ""}));

  std::filesystem::remove(Dir / "mmtexcept.dat");
  // A missing file empties both lists rather than keeping the previous contents.
  config->ReadLegacyApprovedSenders();
  EXPECT_TRUE(config->LegacyAddresses.empty());
  EXPECT_TRUE(config->LegacyNames.empty());
}

TEST_F(ApprovedSendersTest, AnUnreadableLegacyFileIsLoggedAndReadsAsEmpty) {
  test::MakeUnreadable(Dir / "mmtexcept.dat");
  auto config = NewConfig();
  config->LegacyAddresses = {"stale"};
  config->LegacyNames = {"stale"};
  config->ReadLegacyApprovedSenders();
  EXPECT_TRUE(config->LegacyAddresses.empty());
  EXPECT_TRUE(config->LegacyNames.empty());
  // The exception line must be the very first thing in the log, right after its timestamp.
  EXPECT_EQ(Log().find("08 Dec 2026 13:05:09 ! Read Approved Senders Exception: Cannot read "), 0u) << Log();
}

TEST(ParseContactTest, SplitsNameAndAddress) {
  const struct {
    const char* Text;
    const char* Name;
    const char* Address;
  } cases[] = {
      {"Jane Doe Jane.Doe@Example.COM", "Jane Doe", "jane.doe@example.com"},
      {"  Jane Doe   jane@example.com  ", "Jane Doe", "jane@example.com"},
      {"jane@example.com (Jane Doe)", "(Jane Doe)", "jane@example.com"},
      {"Jane Doe <jane@example.com>", "Jane Doe", "jane@example.com"},
      {"\"Doe, Jane\" <jane_d-1@mail.example.co.uk>", "\"Doe, Jane\"", "jane_d-1@mail.example.co.uk"},
      {"Jane jane@example.com and joe@example.com", "Jane", "jane@example.com"},
      {"Nobody at all", "", ""},
      {"", "", ""},
      {"Jane jane@localhost", "", ""},
      // What an approved sender added from the text must equal: every character of the
      // local part, a top-level domain of any length.
      {"Weekly News news+weekly@shop.example", "Weekly News", "news+weekly@shop.example"},
      {"O'Brien <o'brien=x/y@mail.example.museum>", "O'Brien", "o'brien=x/y@mail.example.museum"},
  };
  // Each case shows the rules. The address is lower-cased and the name is the trimmed text before
  // it, or the parenthesised text after it. Angle brackets are dropped, and only the first address
  // is taken. A domain without a dot yields neither name nor address.
  for (const auto& c : cases) {
    const TContactInfo contact = TConfigData::ParseContact(c.Text);
    EXPECT_EQ(contact.Name, c.Name) << c.Text;
    EXPECT_EQ(contact.Address, c.Address) << c.Text;
  }
}

}  // namespace
}  // namespace mailmoat
