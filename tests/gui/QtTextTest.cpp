/*
 * Checks the conversions between raw byte strings and QString. Bytes that form valid UTF-8 are
 * read as UTF-8, and any other bytes are read as Latin-1. A conversion back with a byte limit
 * never cuts a multi-byte character. Header values decode each encoded word by the charset that
 * word names, and use a fallback charset for bare bytes. The file also checks the helpers that
 * pull a folded header value and the declared charset out of a raw header block.
 */
#include "ui/common/QtText.h"

#include <gtest/gtest.h>

namespace mailmoat {
namespace {

TEST(QtText, Utf8IsShownAsUtf8AndAnythingElseAsLatin1) {
  EXPECT_EQ(TextToQString("Caf\xC3\xA9"), QString::fromUtf8("Caf\xC3\xA9"));
  // A lone Latin-1 byte is no UTF-8: every byte stays visible as its Latin-1 character.
  EXPECT_EQ(TextToQString("Caf\xE9"), QString::fromLatin1("Caf\xE9"));
  // An embedded zero byte is kept: a string_view with an explicit length of 3 gives three
  // characters, so the conversion does not stop at the first NUL.
  EXPECT_EQ(TextToQString(std::string_view("a\0b", 3)).size(), 3);
  EXPECT_EQ(QStringToText(TextToQString("Caf\xC3\xA9")), "Caf\xC3\xA9");
}

TEST(QtText, ACutNeverSplitsACharacter) {
  const QString text = QString::fromUtf8("ab\xC3\xA9\xE2\x82\xAC");  // a b e-acute euro
  // Worked cut: "ab" takes bytes 1-2, e-acute takes bytes 3-4 and the euro sign takes bytes 5-7. A
  // limit of 3 ends inside e-acute, so only "ab" is kept; a limit of 6 ends inside the euro sign,
  // so the result stops after byte 4.
  EXPECT_EQ(QStringToText(text, 3), "ab");
  EXPECT_EQ(QStringToText(text, 4), "ab\xC3\xA9");
  EXPECT_EQ(QStringToText(text, 6), "ab\xC3\xA9");
  EXPECT_EQ(QStringToText(text, 7), "ab\xC3\xA9\xE2\x82\xAC");
  EXPECT_EQ(QStringToText(text, 0), "");
}

TEST(QtText, HeaderValuesAreReadInTheCharsetsTheyName) {
  const QString privet = QString::fromUtf8("Привет"), skidki = QString::fromUtf8("Скидки");
  const struct {
    const char* Raw;
    const char* Fallback;
    QString Shown;
  } cases[] = {
      {"=?windows-1251?B?z/Do4uXy?=", "", privet},
      {"=?KOI8-R?Q?=F3=CB=C9=C4=CB=C9?= 50%", "", skidki + " 50%"},
      {"=?koi8-r?q?=F3=CB=C9=C4=CB=C9?=", "", skidki},
      {"=?iso-8859-2*pl?Q?=AF=F3=B3=E6?=", "", QString::fromUtf8("Żółć")},
      {"Re: =?GB2312?B?1tDOxNPKvP4=?=", "", "Re: " + QString::fromUtf8("中文邮件")},
      {"=?shift_jis?B?k/qWe4zq?= =?Shift_JIS?Q?=82=A8=92m=82=E7=82=B9?=", "", QString::fromUtf8("日本語お知らせ")},
      // A character split across two words, the fold between them dropped.
      {"=?UTF-8?B?0J/RgNC40A==?=\r\n =?utf-8?B?stC10YIsINC80LjRgA==?=", "", QString::fromUtf8("Привет, мир")},
      {"=?windows-1251?B?z/Do4uXy?= =?koi8-r?B?88vJxMvJ?=", "", privet + skidki},
      {"=?x-martian?B?z/Do4uXy?= now", "", "=?x-martian?B?z/Do4uXy?= now"},
      {"=?windows-1251?B?z/Do4u!?=", "", "=?windows-1251?B?z/Do4u!?="},
      {"\xCF\xF0\xE8\xE2\xE5\xF2", "windows-1251", privet},
      {"\xD6\xD0\xCE\xC4 =?utf-8?Q?=E2=82=AC?=", "GB2312", QString::fromUtf8("中文 €")},
      {"Caf\xC3\xA9", "", QString::fromUtf8("Café")},
      {"Caf\xE9 \x80", "", QString::fromUtf8("Café €")},
      {"Caf\xE9", "x-unknown", QString::fromUtf8("Café")},
  };
  // Each row gives the raw value, a fallback charset and the expected text, and a failing row
  // prints its raw value. An unknown charset or a bad character in a B word leaves that word as
  // written. Bare bytes outside any encoded word are read in Fallback, or by the UTF-8/Latin-1
  // rule when Fallback is empty.
  for (const auto& c : cases) EXPECT_EQ(HeaderToQString(c.Raw, c.Fallback), c.Shown) << c.Raw;

  EXPECT_EQ(CharsetToQString("\x93\xFA\x96\x7B\x8C\xEA", "Shift_JIS"), QString::fromUtf8("日本語"));
  const std::string block =
      "Received: by x\r\nSubject: =?koi8-r?B?88vJxMvJ?=\r\n\t=?koi8-r?B?88vJxMvJ?=\r\n"
      "Content-Type: text/plain; charset=\"KOI8-R\"\r\n\r\nSubject: body\r\n";
  // The lookup ignores case, so "subject" finds "Subject". It joins the folded continuation with
  // one space and stops at the blank line, so the "Subject:" in the body is not taken.
  EXPECT_EQ(RawHeaderValue(block, "subject"), "=?koi8-r?B?88vJxMvJ?= =?koi8-r?B?88vJxMvJ?=");
  // The quotes around the charset parameter are stripped.
  EXPECT_EQ(DeclaredCharset(block), "KOI8-R");
  EXPECT_EQ(RawHeaderValue(block, "From"), "");
  // The charset named by an encoded word in the value wins over the fallback passed in.
  EXPECT_EQ(HeaderCharset("Joe =?UTF-8?Q?x?= <j@x>", "koi8-r"), "UTF-8");
}

}  // namespace
}  // namespace mailmoat
