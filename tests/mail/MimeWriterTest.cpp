/*
 * Checks how TmsMessage turns its sender, recipient lists, stored headers, body and attachments
 * into wire text, and for several layouts that loading the saved text gives the parts back.
 * SavedLines runs the save and cuts the output at each CR LF, so every expectation is a list of
 * lines without terminators. FixedDigits swaps the boundary digit source for a counting one so
 * that multipart boundaries are known in advance; it has to be set before the save that draws
 * them.
 */
#include "mail/TmsMessage.h"
#include "support/fixtures/TempDir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace mailmoat {
namespace {

using Strings = std::vector<std::string>;

// Saves the message and splits it at each CR LF. Output that does not end in CR LF fails the test.
// Because the loop stops once pos reaches the end, "a\r\nb\r\n" gives {"a", "b"} with no empty
// last entry.
Strings SavedLines(TmsMessage& msg) {
  const std::string text = msg.SaveToString();
  Strings lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) {
      ADD_FAILURE() << "unterminated line";
      break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end + 2;
  }
  return lines;
}

// Boundaries from a fixed digit sequence: 0,1,...,8,0,1,...
void FixedDigits(TmsMessage& msg) {
  // The counter starts at 0 and each call yields n mod 9. The first boundary drawn is "01234567";
  // the second continues at 8 and is "80123456".
  msg.SetBoundaryDigitSource([n = 0]() mutable { return n++ % 9; });
}

TmsAttItem Attachment(const std::string& name, const std::string& type, std::uint8_t kind, const std::string& data) {
  TmsAttItem item;
  item.SetFileName(name);
  item.SetContentType(type);
  item.TransferKind = kind;
  item.Data = data;
  return item;
}

// In the From, To and CC lines the address text starts at column 10. A display name with a dot or
// comma is quoted, while "D" is not, and an empty name leaves a space before the angle brackets.
// Further To addresses go on lines indented by ten spaces, and no BCC line is written.
// ReturnReceipt adds Return-Receipt-To with the sender's address.
TEST(MimeSave, PlainMessageHeaderBlock) {
  TmsMessage msg;
  msg.Sender = TmsMailAddress("ann@x.org", "Ann B. Other");
  msg.Recipients.AddAddress("b@x.org", "");
  msg.Recipients.AddAddress("c@x.org", "Smith, C");
  msg.CC.AddAddress("d@x.org", "D");
  msg.BCC.AddAddress("secret@x.org", "");
  msg.ReturnReceipt = true;
  msg.Priority = ptHigh;
  // Stored headers that the save rebuilds are replaced: From, X-Priority (ptHigh writes 1),
  // Subject in any case, Mime-Version, Content-Type and Content-Transfer-Encoding. Received, with
  // its tab continuation, and Date pass through in order.
  msg.Headers = {"From: old",
                 "Received: from a",
                 "\tby b",
                 "X-Priority: 3",
                 "subject: old",
                 "Date: today",
                 "Mime-Version: 1.0",
                 "Content-Type: text/plain",
                 "Content-Transfer-Encoding: 7bit"};
  msg.SetSubject("Hello");
  msg.Body = {"line", ".", "end"};
  EXPECT_EQ(
      SavedLines(msg),
      (Strings{"From:     \"Ann B. Other\" <ann@x.org>", "To:        <b@x.org>,", "          \"Smith, C\" <c@x.org>",
               "CC:       D <d@x.org>", "Return-Receipt-To: <ann@x.org>", "X-Priority: 1", "Received: from a", "\tby b",
               "Date: today", "Subject: Hello", "Mime-Version: 1.0", "Content-Type: text/plain; charset=\"us-ascii\"",
               "Content-Transfer-Encoding: 7bit", "", "line", ".", "end"}));
  // Saving drops the rebuilt headers from the message; a "." line stays one, since stuffing
  // is the SMTP sender's work and a doubled dot would reach the recipient doubled.
  EXPECT_EQ(msg.Headers, (Strings{"Received: from a", "\tby b", "Date: today"}));
  EXPECT_EQ(msg.Body[1], ".");
}

TEST(MimeSave, LongLinesAndLatin1MakeTheTextQuotedPrintable) {
  TmsMessage msg;
  // 300 characters is over the line length, so the body is written quoted-printable. lines[5] is
  // the first body line after From, Mime-Version, Content-Type, the encoding header and the blank
  // line; it holds 65 characters plus the soft break "=".
  msg.Body = {std::string(300, 'x')};
  const Strings lines = SavedLines(msg);
  EXPECT_EQ(lines[3], "Content-Transfer-Encoding: quoted-printable");
  EXPECT_EQ(lines[5], std::string(65, 'x') + "=");
  TmsMessage latin;
  latin.CharSet = csISO8859;
  // Byte 0xE9 is not 7-bit, so it is written as =E9, and the charset label follows csISO8859.
  latin.Body = {"caf\xE9"};
  const Strings latinLines = SavedLines(latin);
  EXPECT_EQ(latinLines[2], "Content-Type: text/plain; charset=\"iso-8859-1\"");
  EXPECT_EQ(latinLines.back(), "caf=E9");
}

TEST(MimeSave, HeaderSummaryLinesStopAtTheEmptyLineAndBreaksAreFlattened) {
  TmsMessage msg;
  // Only the lines before the empty line are taken as headers. The saved body is the one set
  // below.
  msg.LoadHeaderSummary({"From: a@x.org", "Subject: s", "X-Id: 1", "", "first body line", "."});
  // The CR LF in the subject becomes two spaces, so the text after it stays inside the Subject
  // line and cannot start a header of its own.
  msg.SetSubject("evil\r\nBcc: everyone@x.org");
  msg.Body = {"explanation"};
  const Strings lines = SavedLines(msg);
  EXPECT_EQ(lines, (Strings{"From:      <a@x.org>", "X-Id: 1", "Subject: evil  Bcc: everyone@x.org",
                            "Mime-Version: 1.0", "Content-Type: text/plain; charset=\"us-ascii\"",
                            "Content-Transfer-Encoding: 7bit", "", "explanation"}));
}

// A body plus one attachment gives multipart/mixed with a preamble line. Each part ends with an
// empty line before the next delimiter, and the last delimiter ends in "--". X-Mailer is kept from
// the stored headers and written before Subject.
TEST(MimeSave, SpamReportMultipartLayout) {
  TmsMessage msg;
  FixedDigits(msg);
  msg.Sender.SetAddress("me@x.org");
  msg.Recipients.AddAddress("report@spam.example", "");
  msg.SetSubject("reply anyway");
  msg.Body = {"Forwarded spam message for processing is attached."};
  msg.Headers = {"X-Mailer: Mailmoat Pro"};
  // The attachment data is encoded quoted-printable line by line: the leading tab becomes =09 and
  // "=" becomes =3D. The renaming on the next line replaces the temporary path in the name and
  // filename parameters.
  msg.Attachments.Add(Attachment("/tmp/mmtX.tmp", "text/plain", tkQuotedPrintable, "Subject: spam\r\n\tx=1\r\n"));
  msg.Attachments[0].SetFileName("spam_email.txt");
  EXPECT_EQ(SavedLines(msg), (Strings{"From:      <me@x.org>",
                                      "To:        <report@spam.example>",
                                      "X-Mailer: Mailmoat Pro",
                                      "Subject: reply anyway",
                                      "Mime-Version: 1.0",
                                      "Content-Type: multipart/mixed; boundary=\"01234567\"",
                                      "",
                                      "This is a multipart message in MIME format",
                                      "",
                                      "--01234567",
                                      "Content-Type: text/plain; charset=\"us-ascii\"",
                                      "Content-Transfer-Encoding: 7bit",
                                      "",
                                      "Forwarded spam message for processing is attached.",
                                      "",
                                      "--01234567",
                                      "Content-Type: text/plain; name=\"spam_email.txt\"",
                                      "Content-Transfer-Encoding: Quoted-Printable",
                                      "Content-Disposition: attachment; filename=\"spam_email.txt\"",
                                      "",
                                      "Subject: spam",
                                      "=09x=3D1",
                                      "",
                                      "--01234567--"}));
}

// A first attachment named "_alt.0" joins the text body in a multipart/alternative section nested
// inside multipart/mixed. That section draws the second boundary, "80123456". The Windows path of
// the next attachment is cut to its last component.
TEST(MimeSave, AlternativeFirstOpensANestedSection) {
  TmsMessage msg;
  FixedDigits(msg);
  msg.Body = {"plain"};
  msg.Attachments.Add(Attachment("_alt.0", "text/html", tkSevenBit, "<p>x</p>\r\n"));
  msg.Attachments.Add(Attachment("c:\\docs\\offer.pdf", "application/pdf", tkBase64, "%PDF"));
  const Strings lines = SavedLines(msg);
  const Strings expected{"Content-Type: multipart/mixed; boundary=\"01234567\"",
                         "",
                         "This is a multipart message in MIME format",
                         "",
                         "--01234567",
                         "Content-Type:  multipart/alternative; boundary=\"80123456\"",
                         "Content-Transfer-Encoding: 7bit",
                         "",
                         "--80123456",
                         "Content-Type: text/plain; charset=\"us-ascii\"",
                         "Content-Transfer-Encoding: 7bit",
                         "",
                         "plain",
                         "",
                         "--80123456",
                         "Content-Type: text/html",
                         "Content-Transfer-Encoding: 7 bit",
                         "",
                         "<p>x</p>",
                         "",
                         "--80123456--",
                         "",
                         "--01234567",
                         "Content-Type: application/pdf; name=\"offer.pdf\"",
                         "Content-Transfer-Encoding: Base64",
                         "Content-Disposition: attachment; filename=\"offer.pdf\"",
                         "",
                         "JVBERg==",
                         "",
                         "--01234567--"};
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(Strings(lines.begin() + 2, lines.end()), expected);

  TmsMessage back;
  // On reload the body gains an empty last line from the blank line that ends its part, and the
  // alternative part keeps the name "_alt.0".
  back.LoadFromString(msg.SaveToString());
  EXPECT_EQ(back.Body, (Strings{"plain", ""}));
  ASSERT_EQ(back.Attachments.Count(), 2u);
  EXPECT_EQ(back.Attachments[0].FileName(), "_alt.0");
  EXPECT_EQ(back.Attachments[1].FileName(), "offer.pdf");
  EXPECT_EQ(back.Attachments[1].Data, "%PDF");
}

// With "_alt.0" as the only attachment, the whole message is multipart/alternative and the HTML
// part carries no name or Content-Disposition.
TEST(MimeSave, AlternativeMessageHasNoNamesOnParts) {
  TmsMessage msg;
  FixedDigits(msg);
  msg.Body = {"plain"};
  msg.Attachments.Add(Attachment("_alt.0", "text/html", tkQuotedPrintable, "<p>caf\xE9</p>"));
  const Strings lines = SavedLines(msg);
  EXPECT_EQ(lines[2], "Content-Type: multipart/alternative; boundary=\"01234567\"");
  EXPECT_EQ(Strings(lines.end() - 7, lines.end()),
            (Strings{"--01234567", "Content-Type: text/html", "Content-Transfer-Encoding: Quoted-Printable", "",
                     "<p>caf=E9</p>", "", "--01234567--"}));
}

// A text/html body is written quoted-printable even without long lines or 8-bit bytes. The save
// also rewrites msg.Body in place, so "=" is stored as =3D afterwards.
TEST(MimeSave, HtmlBodyIsWrittenQuotedPrintable) {
  TmsMessage msg;
  msg.SetContentType("text/html");
  msg.CharSet = csISO2022jp;
  msg.Body = {"<p>a=b</p>"};
  const Strings lines = SavedLines(msg);
  EXPECT_EQ(Strings(lines.end() - 4, lines.end()),
            (Strings{"Content-Type: text/html; charset=\"iso-8859-1\"", "Content-Transfer-Encoding: quoted-printable",
                     "", "<p>a=3Db</p>"}));
  EXPECT_EQ(msg.Body, Strings{"<p>a=3Db</p>"});
}

// One attachment and no body puts the part's headers into the message header itself, with no
// multipart wrapper, and the directory is dropped from the name.
TEST(MimeSave, SingleAttachmentLayouts) {
  TmsMessage msg;
  msg.Attachments.Add(Attachment("dir/pic.gif", "image/gif", tkBase64, "GIF89a"));
  const Strings lines = SavedLines(msg);
  EXPECT_EQ(Strings(lines.end() - 5, lines.end()),
            (Strings{"Content-Type: image/gif; name=\"pic.gif\"", "Content-Transfer-Encoding: Base64",
                     "Content-Disposition: attachment; filename=\"pic.gif\"", "", "R0lGODlh"}));

  TmsMessage html;
  // The name "_htmbody.htm" gets neither a name parameter nor a disposition.
  html.Attachments.Add(Attachment("_htmbody.htm", "text/html", tkQuotedPrintable, "<b>bold</b>"));
  const Strings htmlLines = SavedLines(html);
  EXPECT_EQ(Strings(htmlLines.end() - 4, htmlLines.end()),
            (Strings{"Content-Type: text/html", "Content-Transfer-Encoding: Quoted-Printable", "", "<b>bold</b>"}));

  TmsMessage edifact;
  // The name "_EDIFACT" forces application/edifact and quoted-printable over the given type and
  // Base64 kind. It also changes the item's stored TransferKind.
  edifact.Attachments.Add(Attachment("_EDIFACT", "application/x", tkBase64, "UNA:+.?"));
  const Strings ediLines = SavedLines(edifact);
  EXPECT_EQ(
      Strings(ediLines.end() - 4, ediLines.end()),
      (Strings{"Content-Type: application/edifact", "Content-Transfer-Encoding: Quoted-Printable", "", "UNA:+.?"}));
  EXPECT_EQ(edifact.Attachments[0].TransferKind, tkQuotedPrintable);

  TmsMessage named;
  // A single-part HTML message with a name parameter loads as one attachment, and a save and
  // reload keeps its data, trailing CR LF included.
  named.LoadFromString("MIME-Version: 1.0\r\nContent-Type: text/html; name=\"page.htm\"\r\n\r\n<p>page</p>\r\n");
  TmsMessage back;
  back.LoadFromString(named.SaveToString());
  ASSERT_EQ(back.Attachments.Count(), 1u);
  EXPECT_EQ(back.Attachments[0].Data, "<p>page</p>\r\n");
}

// meUU writes no MIME headers: only From, with "<>" for an empty sender, then the body, a blank
// line, and a begin 600 block with the base name, the encoded lines, a "`" line and end. Reloading
// recognises this form and restores the data and name.
TEST(MimeSave, UuencodedLayout) {
  TmsMessage msg;
  msg.Encoding = meUU;
  msg.Body = {"see file"};
  msg.Attachments.Add(Attachment("/x/hello.txt", "text/plain", tkBase64, "hello"));
  const Strings lines = SavedLines(msg);
  EXPECT_EQ(lines, (Strings{"From:      <>", "", "see file", "", "begin 600 hello.txt", "%:&5L;&\\`", "`", "end"}));
  TmsMessage back;
  back.LoadFromString(msg.SaveToString());
  EXPECT_EQ(back.Encoding, meUU);
  ASSERT_EQ(back.Attachments.Count(), 1u);
  EXPECT_EQ(back.Attachments[0].Data, "hello");
  EXPECT_EQ(back.Attachments[0].FileName(), "hello.txt");
}

// With csISO2022jp, display names and the subject are written as Base64 encoded words tagged
// ISO-2022-JP. Loading decodes the subject back to the same bytes.
TEST(MimeSave, JapaneseNamesAndSubjectsBecomeEncodedWords) {
  TmsMessage msg;
  msg.CharSet = csISO2022jp;
  msg.Sender = TmsMailAddress("j@x.jp", "\x1b$B%F\x1b(B");
  msg.SetSubject("\x1b$B%F%9%H\x1b(B");
  msg.Body = {"x"};
  const Strings lines = SavedLines(msg);
  EXPECT_EQ(lines[0], "From:     =?ISO-2022-JP?B?GyRCJUYbKEI=?= <j@x.jp>");
  EXPECT_EQ(lines[1], "Subject: =?ISO-2022-JP?B?GyRCJUYlOSVIGyhC?=");
  TmsMessage back;
  back.LoadFromString(msg.SaveToString());
  EXPECT_EQ(back.Subject(), "\x1b$B%F%9%H\x1b(B");
  EXPECT_EQ(back.Sender.Address(), "j@x.jp");
}

// The default boundary source is checked over 200 draws: each boundary has eight characters, all
// from 0 to 8, the same range FixedDigits gives.
TEST(MimeSave, BoundariesAreEightDigitsZeroToEight) {
  TmsMessage msg;
  for (int i = 0; i < 200; ++i) {
    const std::string b = msg.NewBoundary();
    ASSERT_EQ(b.size(), 8u);
    EXPECT_EQ(b.find_first_not_of("012345678"), std::string::npos) << b;
  }
}

// SaveToStream writes from position zero rather than appending, so the earlier text is overwritten
// and the output begins with the From header.
TEST(MimeSave, StreamFromPositionZeroAndFile) {
  TmsMessage msg;
  msg.Body = {"x"};
  std::ostringstream stream;
  stream << "garbage that is longer than nothing";
  msg.SaveToStream(stream);
  EXPECT_EQ(stream.str().substr(0, 6), "From: ");

  test::TTempDir dir;
  TmsMessage other;
  other.Body = {"to file"};
  other.SaveToFile((dir / "m.eml").string());
  TmsMessage back;
  back.LoadFromFile((dir / "m.eml").string());
  EXPECT_EQ(back.Body, Strings{"to file"});
}

}  // namespace
}  // namespace mailmoat
