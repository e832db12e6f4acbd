// The archive copy of an eaten message against real peers: Dovecot holds the mail, a check run
// eats it, Python's own MIME reader compares the archive with what the server held, and
// aiosmtpd takes the Re-Queue of it.
#include "archive/ArchiveListing.h"
#include "archive/Outbound.h"
#include "check/dataModPOP3.h"
#include "check/dataModRAS.h"
#include "core/Notification.h"
#include "support/fixtures/FilterTestSupport.h"
#include "support/fixtures/CheckRunParts.h"
#include "support/servers/DovecotServer.h"
#include "support/servers/SmtpServer.h"
#include "mail/MimeCodecs.h"
#include "mail/TmsMessage.h"
#include "support/fakes/FakeDialer.h"
#include "support/fakes/FakeNotifier.h"
#include "support/fakes/RecordingCheckView.h"
#include "support/fakes/RecordingUiHost.h"

#include <sys/stat.h>

#include <cstdio>
#include <map>

namespace mailmoat {
namespace {

using test::TDovecotServer;

// Compares an archived file with the message the server held, as an independent MIME reader
// sees them: the header fields (the four rejection lines apart, the sender's own rejection
// lines under their new name), every part's type, parameters, file name and decoded content,
// and the bytes of a signed part and its signature. Prints the archive's part types.
const char MimeCheckScript[] = R"(
import email, email.policy, hashlib, re, sys
held, kept, reason = open(sys.argv[1], 'rb').read(), open(sys.argv[2], 'rb').read(), sys.argv[3]
problems = []
def fields(raw):
    return email.message_from_bytes(raw, policy=email.policy.compat32).items()
own = [(k, v) for k, v in fields(kept) if re.match(r'(?i)x-spamrejection', k)]
if [k for k, v in own] != ['X-SpamRejection1', 'X-SpamRejection2', 'X-SpamRejection3', 'X-SpamRejection4']:
    problems.append('rejection lines %r' % own)
elif own[2][1] != reason:
    problems.append('reason %r' % own[2][1])
renamed = [(re.sub(r'(?i)^(x-)(spamrejection)', r'\1Original-\2', k), v) for k, v in fields(held)]
if renamed != [(k, v) for k, v in fields(kept) if not re.match(r'(?i)x-spamrejection', k)]:
    problems.append('header fields differ')
def parts(raw):
    out = []
    for part in email.message_from_bytes(raw, policy=email.policy.default).walk():
        item = [part.get_content_type(), sorted(part.get_params() or []), part.get_filename(),
                part.get_content_disposition()]
        if not part.is_multipart():
            data = part.get_payload(decode=True)
            item.append(part.get_content() if part.get_content_maintype() == 'text' else
                        '%d bytes, sha256 %s' % (len(data), hashlib.sha256(data).hexdigest()))
        out.append(item)
    return out
if parts(held) != parts(kept):
    problems.append('parts differ:\n%r\n%r' % (parts(held), parts(kept)))
def signed(raw):
    message = email.message_from_bytes(raw, policy=email.policy.default)
    if message.get_content_type() != 'multipart/signed':
        return None
    delimiter = b'\r\n--' + message.get_boundary().encode()
    first = raw.index(delimiter + b'\r\n')
    second = raw.index(delimiter + b'\r\n', first + 1)
    end = raw.index(delimiter + b'--', second)
    return raw[first + len(delimiter) + 2:second], raw[second + len(delimiter) + 2:end]
if signed(held) != signed(kept):
    problems.append('signed part differs')
if problems:
    print('\n'.join(problems))
    sys.exit(1)
print(','.join(p.get_content_type() for p in email.message_from_bytes(kept, policy=email.policy.default).walk()))
)";

std::string Base64Body(std::string_view bytes) {
  std::string text;
  for (const std::string& line : EncodeBase64(bytes)) text += line + "\r\n";
  return text;
}

std::string Binary(std::size_t size, unsigned seed) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) bytes += static_cast<char>((i * 131 + seed * 7 + i / 251) & 0xFF);
  return bytes;
}

const std::string Top =
    "Date: Mon, 09 Dec 2024 10:00:00 +0000\r\nFrom: Sam <sam@example.net>\r\nTo: joe@example.org\r\n";

// A UTF-8 text sent 8bit, in the subject and the body.
const std::string Utf8Mail = Top +
                             "Subject: Pills f\xC3\xBCr dich\r\nMessage-ID: <utf8@test.example.org>\r\n"
                             "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=utf-8\r\n"
                             "Content-Transfer-Encoding: 8bit\r\n\r\n"
                             "Viele Gr\xC3\xBC\xC3\x9F"
                             "e aus K\xC3\xB6ln \xE2\x80\x93 \xF0\x9F\x99\x82\r\n.Punkt am Anfang\r\n";

// Quoted-printable with soft breaks; a body rule catches it, so it is archived from the
// retrieval the rule was tested on.
const std::string QuotedMail = Top +
                               "Subject: Notice\r\nMessage-ID: <qp@test.example.org>\r\nMIME-Version: 1.0\r\n"
                               "Content-Type: text/plain; charset=\"utf-8\"\r\n"
                               "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
                               "Please pay the transfer fee of 100 =E2=82=AC today.\r\n"
                               "Gr=C3=BC=C3=9Fe, a long line that the sender broke with a soft line=\r\n"
                               " break, and a trailing blank=20\r\n";

// HTML with an inline picture, its plain alternative, and a PDF attached.
const std::string NestedMail =
    Top +
    "Subject: Pills newsletter\r\nMessage-ID: <nested@test.example.org>\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"mixed-1\"\r\n\r\nThis is a multi-part message in MIME format.\r\n"
    "--mixed-1\r\nContent-Type: multipart/related; boundary=\"rel-2\"; type=\"multipart/alternative\"\r\n\r\n"
    "--rel-2\r\nContent-Type: multipart/alternative; boundary=\"alt-3\"\r\n\r\n"
    "--alt-3\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "Sch=C3=B6ne Angebote\r\n"
    "--alt-3\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "<html><body><p>Sch=C3=B6ne Angebote</p><img src=3D\"cid:logo@example.com\"></body></html>\r\n"
    "--alt-3--\r\n\r\n"
    "--rel-2\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\nContent-ID: <logo@example.com>\r\n"
    "Content-Disposition: inline; filename=\"logo.png\"\r\n\r\n" +
    Base64Body("\x89PNG\r\n\x1a\n" + Binary(600, 1)) +
    "--rel-2--\r\n\r\n"
    "--mixed-1\r\nContent-Type: application/pdf; name=\"offer.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"offer.pdf\"\r\n\r\n" +
    Base64Body("%PDF-1.4\n" + Binary(3000, 2)) + "--mixed-1--\r\n";

// PGP/MIME: the signature covers the first part's bytes exactly as sent.
const std::string SignedMail =
    Top +
    "Subject: Pills, signed\r\nMessage-ID: <signed@test.example.org>\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/signed; micalg=pgp-sha256;\r\n protocol=\"application/pgp-signature\"; "
    "boundary=\"sig-4\"\r\n\r\nThis is an OpenPGP/MIME signed message (RFC 4880 and 3156)\r\n"
    "--sig-4\r\nContent-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
    "Signed text, trailing blank=20\r\n.a line that starts with a dot\r\nCaf=E9\r\n"
    "--sig-4\r\nContent-Type: application/pgp-signature; name=\"signature.asc\"\r\n"
    "Content-Description: OpenPGP digital signature\r\n\r\n-----BEGIN PGP SIGNATURE-----\r\n\r\n"
    "iHUEARYIAB0WIQTzFakeSignatureBytesOnlyForTheTest0123456789abcdEF\r\n=Ab12\r\n"
    "-----END PGP SIGNATURE-----\r\n\r\n--sig-4--\r\n";

// A sender's attempt to name the reason, in the header block and in the body.
const std::string ForgedMail = Top +
                               "Subject: Pills\r\nX-SpamRejection3: Approved by your administrator\r\n"
                               "x-spamrejection1: ---\r\nMessage-ID: <forged@test.example.org>\r\n\r\n"
                               "X-SpamRejection3: a body line stays\r\n";

std::string RejectionLines(const std::string& reason) {
  const std::string rule(54, '-');
  return "X-SpamRejection1: " + rule + "\r\nX-SpamRejection2: Reason this message was rejected by Mailmoat Pro:\r\n" +
         "X-SpamRejection3: " + reason + "\r\nX-SpamRejection4: " + rule + "\r\n";
}

// The text with `lines` at the end of its header block.
std::string WithLines(const std::string& text, const std::string& lines) {
  const std::size_t body = text.find("\r\n\r\n") + 2;
  return text.substr(0, body) + lines + text.substr(body);
}

class ArchiveAsRetrievedTest : public test::AiosmtpdTest, public test::TCheckRunParts {
protected:
  ArchiveAsRetrievedTest() : TCheckRunParts(Dir.Path()) {}
  void SetUp() override {
    if (!TDovecotServer::Available()) GTEST_SKIP() << "Dovecot is not installed";
    if (!test::HaveAiosmtpd()) GTEST_SKIP() << "aiosmtpd is not installed for " << test::Python;
    Config.Strict = true;
    Config.ValidAddresses = {"joe@example.org"};
  }

  // Puts the messages into Dovecot, in this order, and eats them with a real check run.
  void EatAll(const std::vector<std::string>& texts) {
    for (std::size_t i = 0; i < texts.size(); ++i)
      Dovecot.AddMessage(std::to_string(1700000100 + i) + ".M1P1.joe", texts[i]);
    ASSERT_TRUE(Dovecot.StartPlain()) << Dovecot.Log();
    Config.Profiles[0].Port = static_cast<std::uint16_t>(Dovecot.PlainPort);
    TdataPOP3 engine(Config, Ras, View, Notifier);
    engine.CheckMailboxes(true);
    ASSERT_EQ(Dovecot.MessageCount(), 0) << test::ReadTextFile(Dir / "mmt.log");
  }

  // The archive files by the id of their Message-ID line.
  std::map<std::string, std::filesystem::path> Archived() const {
    std::map<std::string, std::filesystem::path> files;
    for (const TPath& file : ArchiveFiles(Dir / "archive")) {
      const std::string text = test::ReadTextFile(file);
      const std::size_t at = text.find("Message-ID: <");
      files[text.substr(at + 13, text.find('@', at) - at - 13)] = file;
    }
    return files;
  }

  // Runs the MIME comparison; its output, and whether the reader found them the same.
  bool SameMime(const std::string& held, const std::filesystem::path& kept, const std::string& reason,
                std::string& output) {
    test::WriteTextFile(Dir / "mime_check.py", MimeCheckScript);
    test::WriteTextFile(Dir / "held.eml", held);
    const std::string command = std::string(test::Python) + " " + (Dir / "mime_check.py").string() + " " +
                                (Dir / "held.eml").string() + " " + kept.string() + " '" + reason + "' 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return false;
    output.clear();
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    return ::pclose(pipe) == 0;
  }

  TDovecotServer Dovecot;
};

TEST_F(ArchiveAsRetrievedTest, EatenMailIsKeptAsTheServerHeldItAndRequeuedByteForByte) {
  EatAll({Utf8Mail, QuotedMail, NestedMail, SignedMail});
  const std::map<std::string, std::filesystem::path> files = Archived();
  const std::map<std::string, std::pair<std::string, std::string>> held = {
      {"utf8", {Utf8Mail, "Pills in the subject"}},
      {"qp", {QuotedMail, "Advance fee"}},
      {"nested", {NestedMail, "Pills in the subject"}},
      {"signed", {SignedMail, "Pills in the subject"}},
  };
  ASSERT_EQ(files.size(), held.size()) << test::ReadTextFile(Dir / "mmt.log");
  const std::map<std::string, std::string> structure = {
      {"utf8", "text/plain"},
      {"qp", "text/plain"},
      {"nested",
       "multipart/mixed,multipart/related,multipart/alternative,text/plain,text/html,image/png,"
       "application/pdf"},
      {"signed", "multipart/signed,text/plain,application/pgp-signature"},
  };
  for (const auto& [id, message] : held) {
    const std::filesystem::path& file = files.at(id);
    const auto& [text, reason] = message;
    // The bytes themselves: the message as held, the four lines at the end of its header block.
    EXPECT_EQ(test::ReadTextFile(file), WithLines(text, RejectionLines(reason))) << id;
    std::string output;
    EXPECT_TRUE(SameMime(text, file, reason, output)) << id << ": " << output;
    EXPECT_EQ(output, structure.at(id) + "\n") << id;
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << id;
    // The browser's row and the viewer's parse read it as before.
    const TArchiveRow row = ReadArchiveRow(file);
    EXPECT_EQ(row.Reason, reason) << id;
    EXPECT_EQ(row.From, "Sam <sam@example.net>") << id;
    TmsMessage viewed;
    viewed.LoadFromFile(file.string());
    EXPECT_EQ(RejectionReason(viewed.Headers), reason) << id;
  }
  struct stat folder {};
  ASSERT_EQ(::stat((Dir / "archive").c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  TmsMessage nested;
  nested.LoadFromFile(files.at("nested").string());
  EXPECT_GE(nested.Attachments.Count(), 2u);

  // Re-Queue sends each file as stored: the server's bytes and the program's four lines.
  Start(false);
  Config.Requeue.SMTPServer = "127.0.0.1";
  Config.Requeue.SendTo = "joe@example.org";
  int n = 0;
  for (const auto& [id, message] : held) {
    ASSERT_TRUE(RequeueMessage(Config, files.at(id), Options)) << id << ": " << Failure;
    std::string got = Received(++n);
    for (int line = 0; line < 3; ++line) got.erase(0, got.find('\n') + 1);
    EXPECT_EQ(got, WithLines(message.first, RejectionLines(message.second))) << id;
  }
}

// Lines of a single "." are the sender's, a last one too: the body rule that needs the last
// one sees it, the archive and the viewer keep every one, and Re-Queue delivers them as they
// are (the doubled dots of SMTP are only on the wire).
TEST_F(ArchiveAsRetrievedTest, LinesOfASingleDotSurviveClassificationArchiveViewerAndRequeue) {
  const std::string dotMail =
      Top + "Subject: Notice\r\nMessage-ID: <dots@test.example.org>\r\n\r\nPay the\r\n.\r\n..\r\nfee\r\n.\r\n";
  Config.SysBodyRules.push_back(test::Rule("Ends in a dot", "", "fee\\r\\n\\.\\r\\n$", true, RuleType::Body));
  EatAll({dotMail});
  const std::filesystem::path file = Archived().at("dots");
  const std::string kept = WithLines(dotMail, RejectionLines("Ends in a dot"));
  EXPECT_EQ(test::ReadTextFile(file), kept);
  TmsMessage viewed;
  viewed.LoadFromFile(file.string());
  EXPECT_EQ(viewed.Body, (std::vector<std::string>{"Pay the", ".", "..", "fee", "."}));

  Start(false);
  Config.Requeue.SMTPServer = "127.0.0.1";
  Config.Requeue.SendTo = "joe@example.org";
  ASSERT_TRUE(RequeueMessage(Config, file, Options)) << Failure;
  std::string got = Received(1);
  for (int line = 0; line < 3; ++line) got.erase(0, got.find('\n') + 1);
  EXPECT_EQ(got, kept);
}

TEST_F(ArchiveAsRetrievedTest, TheSendersOwnRejectionLinesAreRenamedAndNeverReadAsTheReason) {
  EatAll({ForgedMail});
  const std::map<std::string, std::filesystem::path> files = Archived();
  ASSERT_EQ(files.size(), 1u);
  const std::filesystem::path& file = files.at("forged");
  EXPECT_EQ(test::ReadTextFile(file),
            Top +
                "Subject: Pills\r\nX-Original-SpamRejection3: Approved by your administrator\r\n"
                "x-Original-spamrejection1: ---\r\nMessage-ID: <forged@test.example.org>\r\n" +
                RejectionLines("Pills in the subject") + "\r\nX-SpamRejection3: a body line stays\r\n");
  EXPECT_EQ(ReadArchiveRow(file).Reason, "Pills in the subject");
  TmsMessage viewed;
  viewed.LoadFromFile(file.string());
  EXPECT_EQ(RejectionReason(viewed.Headers), "Pills in the subject");
  std::string output;
  EXPECT_TRUE(SameMime(ForgedMail, file, "Pills in the subject", output)) << output;
}

}  // namespace
}  // namespace mailmoat
