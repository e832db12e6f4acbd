/*
 * Tests the dial-up settings record: its fixed 381-byte encoding, the 384-byte block-ciphered file
 * written by SaveDialSettings and read by LoadDialSettings, and how a failed load is reported. The
 * StoreTest fixture supplies Dir, NewConfig and the recording Ui. A load, whether it succeeds or
 * fails, never rewrites the file.
 */
#include "core/BlockCipher.h"
#include "core/DialSettings.h"
#include "support/fixtures/StoreTestSupport.h"

namespace mailmoat {
namespace {

using test::ReadTextFile;
using test::TFileSnapshot;
using test::WriteTextFile;

const char UnreadableText[] =
    "Mailmoat was unable to read your DUN / RAS profile information. You will\r\n"
    "need to re - enter this information in order to use DUN / RAS with Mailmoat.";

class DialSettingsTest : public test::StoreTest {
protected:
  TPath File() const { return Dir / "duncfg.dat"; }
  static DialSettingsRecord Sample() {
    DialSettingsRecord s;
    s.EntryName = "Provider";
    s.UserName = "dialuser";
    s.Password = "dialpass";
    s.DisconnectWhenDone = false;
    s.PhoneNumber = "0123456789";
    return s;
  }
};

// Fields start at offsets 0, 41 and 82, each a length byte followed by its characters. The
// DisconnectWhenDone byte sits at 123, and the phone field is at 124, 21 bytes long. Zero fill
// then runs from 145 to 380, which is 236 bytes. On disk the record is padded to 384 bytes, and
// the three extra bytes decode as zeros.
TEST_F(DialSettingsTest, RecordLayoutIs381BytesAnd384OnDisk) {
  const std::string bytes = EncodeDialSettings(Sample());
  ASSERT_EQ(bytes.size(), 381u);
  EXPECT_EQ(bytes.substr(0, 9), "\x08Provider");
  EXPECT_EQ(bytes.substr(41, 9),
            "\x08"
            "dialuser");
  EXPECT_EQ(bytes.substr(82, 9),
            "\x08"
            "dialpass");
  EXPECT_EQ(bytes[123], 0);
  EXPECT_EQ(bytes.substr(124, 11),
            "\x0A"
            "0123456789");
  EXPECT_EQ(bytes.substr(145), std::string(236, '\0'));

  auto config = NewConfig();
  config->DialSettings = Sample();
  // The 25 digits are saved as the first 20, which is all the phone field holds.
  config->DialSettings.PhoneNumber = std::string(25, '9');  // cut to 20
  config->SaveDialSettings();
  const std::string stored = ReadTextFile(File());
  ASSERT_EQ(stored.size(), 384u);
  const std::string plain = DecodeBlocks(stored);
  EXPECT_EQ(plain.substr(381), std::string(3, '\0'));
  EXPECT_EQ(DecodeDialSettings(plain)->PhoneNumber, std::string(20, '9'));
}

// A good file leaves UseRas on and shows no box, and the file's state matches the snapshot taken
// after saving.
TEST_F(DialSettingsTest, SavedSettingsLoadBackWithoutTouchingTheFile) {
  auto config = NewConfig();
  config->DialSettings = Sample();
  config->SaveDialSettings();
  const TFileSnapshot saved = TFileSnapshot::Take(File());
  auto again = NewConfig();
  again->UseRas = true;
  again->LoadDialSettings();
  EXPECT_EQ(again->DialSettings, Sample());
  EXPECT_TRUE(again->UseRas);
  EXPECT_EQ(test::CurrentState(File()), saved);
  EXPECT_TRUE(Ui.Boxes.empty());
}

// A 376-byte file, shorter than the 384 expected, gives the "Error" box, switches UseRas off and
// resets the settings to a default record. Loading again gives the same result, which shows the
// file was left as it was.
TEST_F(DialSettingsTest, ATruncatedFileIsReportedSwitchesDialUpOffAndStaysAsItWas) {
  WriteTextFile(File(), EncodeBlocks(EncodeDialSettings(Sample())).substr(0, 376));
  const TFileSnapshot before = TFileSnapshot::Take(File());
  auto config = NewConfig();
  config->UseRas = true;
  config->LoadDialSettings();
  EXPECT_FALSE(config->UseRas);
  EXPECT_EQ(config->DialSettings, DialSettingsRecord{});
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Error);
  EXPECT_EQ(Ui.Boxes[0].Caption, "Error");
  EXPECT_EQ(Ui.Boxes[0].Text, UnreadableText);
  EXPECT_EQ(test::CurrentState(File()), before);

  // The next start reads the same file the same way, not a decoded copy of it.
  Ui.Boxes.clear();
  config->UseRas = true;
  config->LoadDialSettings();
  EXPECT_FALSE(config->UseRas);
  EXPECT_EQ(Ui.Boxes.size(), 1u);
}

}  // namespace
}  // namespace mailmoat
