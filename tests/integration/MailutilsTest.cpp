// A second real POP3 server beside Dovecot: GNU Mailutils' pop3d on an mbox spool. Once a
// session has asked TOP of a message with a body line that begins "From " and a long line
// after it, this pop3d answers RETR of it with a cut-off message and a proper end line; the
// check run must never delete what it has seen only part of.
#include "check/dataModPOP3.h"
#include "support/fixtures/CheckRunParts.h"
#include "support/servers/MailutilsServer.h"
#include "support/fixtures/TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace mailmoat {
namespace {

using test::TMailutilsPop3Server;
using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// Mail as newsletters send it: a greeting, then the whole HTML text on one line of 240 KB.
std::string OneLineMail(const std::string& subject, const std::string& opening) {
  std::string html = "<html><body><p>Weekly news</p>";
  for (int i = 0; html.size() < 240 * 1024; ++i) html += "<p>Offer " + std::to_string(i) + ": save today</p>";
  return "From: Sam <sam@example.net>\r\nTo: joe@example.test\r\nSubject: " + subject + "\r\n\r\n" + opening +
         "\r\nFrom today on, our offers:\r\n" + html + "</body></html>\r\n";
}

// The home folder comes first: the check run's configuration lives in it.
struct TTempHome {
  test::TTempDir Dir;
};

class MailutilsTest : public ::testing::Test, protected TTempHome, protected test::TCheckRunParts {
protected:
  MailutilsTest() : TCheckRunParts(Dir.Path()) {}
  void SetUp() override {
    if (!TMailutilsPop3Server::Available()) GTEST_SKIP() << "GNU Mailutils pop3d is not installed";
    Config.MaxBodyRuleSize = 300;
    Config.Profiles[0].Login = TMailutilsPop3Server::User;
  }

  // A check only, then the run asked for. The first leaves the spool as a user's is after an
  // earlier check: with the ids pop3d stores in it at the end of a session.
  void Run(const std::vector<std::string>& texts, bool eat, bool view = false) {
    for (const std::string& text : texts) Server.AddMessage(text);
    ASSERT_TRUE(Server.Start()) << Server.Log();
    Config.Profiles[0].Port = static_cast<std::uint16_t>(Server.Port);
    TdataPOP3 engine(Config, Ras, View, Notifier);
    engine.CheckMailboxes(false);
    Config.CheckAndView = view;
    engine.CheckMailboxes(eat);
    EXPECT_TRUE(engine.ProfileFailures().empty()) << engine.ProfileFailures().front().Error;
  }
  std::string Log() const { return test::ReadTextFile(Dir / "mmt.log"); }
  int ArchiveCount() const {
    if (!std::filesystem::exists(Dir / "archive")) return 0;
    const auto files = std::filesystem::directory_iterator(Dir / "archive");
    return static_cast<int>(std::distance(begin(files), end(files)));
  }

  TMailutilsPop3Server Server;
};

// A header rule's rejection retrieves the message for its archive copy, and a body rule sees
// only what the retrieval brought: both are cut here, so both messages stay on the server,
// each with its log line; the short spam beside them is archived and eaten as usual.
TEST_F(MailutilsTest, AMessageTheServerSendsShortIsNeitherArchivedNorDeleted) {
  Run({OneLineMail("Pills newsletter", "Hello Joe,"), OneLineMail("Your order", "Pay the transfer fee first"),
       "From: Pat <pat@example.com>\r\nTo: joe@example.test\r\nSubject: Cheap pills\r\n\r\nBuy now\r\n"},
      true);
  const std::string log = Log();
  EXPECT_THAT(log,
              ContainsRegex("! Message 1: the server sent [0-9]+ of 2[45][0-9]{4} bytes; it was left on the server"));
  EXPECT_THAT(log,
              ContainsRegex("! Message 2: the server sent [0-9]+ of 2[45][0-9]{4} bytes; it was left on the server"));
  EXPECT_THAT(log, HasSubstr("! Left on the server  : 2"));
  EXPECT_EQ(Config.Counters.LeftShort, 2);
  EXPECT_EQ(Config.Counters.Eaten, 1);
  EXPECT_EQ(ArchiveCount(), 1);
  const std::string mbox = Server.Mbox();
  EXPECT_THAT(mbox, HasSubstr("Subject: Pills newsletter\n"));
  EXPECT_THAT(mbox, HasSubstr("Subject: Your order\n"));
  EXPECT_THAT(mbox, Not(HasSubstr("Subject: Cheap pills")));
  EXPECT_EQ(View.Panel(TStatusPanel::Results),
            "Last Results: 3 checked; 1 eaten; 1 cleared; 2 left on the server (sent short)");
}

// The review's deletion retrieves each ticked message for its archive copy: the cut one stays.
TEST_F(MailutilsTest, ATickedMessageTheServerSendsShortStaysAfterTheReview) {
  View.Review = [](std::vector<THdrRec>& list) {
    for (THdrRec& rec : list) rec.DeleteMark = true;
    return true;
  };
  Ui.SetNextAnswer(mbYes);
  Run({OneLineMail("Weekly news", "Hello Joe,"), "From: Pat <pat@example.com>\r\nSubject: Lunch\r\n\r\nAt noon\r\n"},
      false, true);
  EXPECT_THAT(Log(),
              ContainsRegex("! Message 1: the server sent [0-9]+ of 2[45][0-9]{4} bytes; it was left on the server"));
  EXPECT_EQ(Config.Counters.LeftShort, 1);
  EXPECT_EQ(ArchiveCount(), 1);
  EXPECT_THAT(Server.Mbox(), HasSubstr("Subject: Weekly news\n"));
  EXPECT_THAT(Server.Mbox(), Not(HasSubstr("Subject: Lunch")));
}

}  // namespace
}  // namespace mailmoat
