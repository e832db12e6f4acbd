// Check runs against the in-process POP3 server: the stages and their counters, the three
// modes, the deletion pass with its identifier check, archiving, and the faults a mailbox
// can throw at a run.
#include "check/CheckEngineTestSupport.h"
#include "filter/DnsResolver.h"
#include "MailmoatVersion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace mailmoat {
namespace {

using test::Mail;
using test::Sized;
using test::TFakePop3Server;
using testing::ElementsAre;

// Adds nothing to EngineFixture. Each test starts with one header rule, one body rule, strict
// recipient checking, verbose logging and no dial-up.
class CheckEngineTest : public test::EngineFixture {};

// Where each size limit falls is the classifier's (ClassifierTest); the session fetches only
// the body the rules may read, and counts what they find.
TEST_F(CheckEngineTest, OnlyABodyWithinTheBodyRuleLimitIsRetrieved) {
  const std::string to = "joe@example.org";
  // 51200 octets is 50 × 1024, the 50k of the log line. The first message sits exactly on the
  // limit, so it is fetched and its body rule fires. The second is one octet over, so it is
  // counted clean without a RETR.
  TFakePop3Server bodies({Sized(Mail("a@example.com", to, "a", "transfer fee"), 51200),
                          Sized(Mail("b@example.com", to, "b", "transfer fee"), 51201)});
  AddProfile(bodies);
  Engine->CheckMailboxes(false);
  EXPECT_THAT(Matching(bodies.Commands(), "RETR"), ElementsAre("RETR 1"));
  EXPECT_EQ(Config->Counters.FailedBodyRules, 1);
  EXPECT_EQ(Config->CleanCount, 1);
  EXPECT_TRUE(Logged("+ Message size exceeds configured max size for body rule processing (50k)."));
}

TEST_F(CheckEngineTest, DisabledSpamScanSkipsHeaderTestsButNotBodyRules) {
  TFakePop3Server server({Mail("z@example.com", "joe@example.org", "Cheap pills", "hello"),
                          Mail("v@example.com", "joe@example.org", "Proposal", "the transfer fee")});
  AddProfile(server);
  Config->DisableSpamScan = true;
  Config->EatBlankSubj = true;
  // The pills message counts as clean because the header tests are skipped; the proposal is still
  // caught by its body.
  Engine->CheckMailboxes(false);
  EXPECT_EQ(Config->Counters.FailedHeaderRules, 0);
  EXPECT_EQ(Config->Counters.FailedBodyRules, 1);
  EXPECT_EQ(Config->CleanCount, 1);
}

// A rule left blank would fire on every message with RejectOnMatch off; it stays inert and
// each run says so once.
TEST_F(CheckEngineTest, ABlankRuleNeverFiresAndIsReportedOncePerRun) {
  TFakePop3Server server({Mail("a@example.com", "joe@example.org", "One", "hello"),
                          Mail("b@example.com", "joe@example.org", "Two", "hello")});
  AddProfile(server);
  // The pattern is only spaces. Two eat-mode runs must leave both messages on the server and log
  // the skip once in each run, so two lines in all.
  Config->SysHeaderRules = {test::Rule("Left blank", "Subject", "  ", false)};
  Engine->CheckMailboxes(true);
  Engine->CheckMailboxes(true);
  EXPECT_EQ(Config->Counters.FailedHeaderRules, 0);
  EXPECT_EQ(server.Remaining().size(), 2u);
  EXPECT_EQ(LinesStartingWith("! Rule \"Left blank\" skipped").size(), 2u);
}

TEST_F(CheckEngineTest, AMessageWithoutRecipientHasABlankToColumn) {
  TFakePop3Server server({Mail("z@example.com", "", "Cheap pills", "hello")});
  AddProfile(server);
  // With strict checking off, the missing recipient does not decide the verdict and the pills
  // header rule produces the $ RULE line.
  Config->Strict = false;
  Engine->CheckMailboxes(false);
  const auto rule = LinesStartingWith("$ RULE: ");
  ASSERT_EQ(rule.size(), 1u);
  // A blank recipient still fills the 40-character TO column, so the columns after it stay
  // aligned.
  EXPECT_NE(rule[0].find(" | TO: " + std::string(40, ' ') + " | SUBJ: Cheap pills"), std::string::npos) << rule[0];
}

TEST_F(CheckEngineTest, AHeaderRetrievalErrorSkipsOnlyThatMessage) {
  std::vector<std::string> box;
  for (int i = 1; i <= 5; ++i)
    box.push_back(Mail("z@example.com", "joe@example.org", "Pills " + std::to_string(i), "x"));
  TFakePop3Server server(box);
  // TOP for message 3 answers -ERR. TOP is still sent for all five, but only four are counted; all
  // four fail the pills rule, so nothing is cleared.
  server.Faults.TopFails = {3};
  AddProfile(server);
  Engine->CheckMailboxes(false);
  EXPECT_TRUE(
      Logged("! Error trying to retrieve headers for msg # 3...attempting to continue with next message "
             "(error: -ERR cannot read message)"))
      << Log();
  EXPECT_THAT(Matching(server.Commands(), "TOP"), ElementsAre("TOP 1 1", "TOP 2 1", "TOP 3 1", "TOP 4 1", "TOP 5 1"));
  EXPECT_EQ(Config->Counters.Processed, 4);
  EXPECT_EQ(Config->Counters.FailedHeaderRules, 4);
  EXPECT_TRUE(Logged("@ Cleared Messages    : 0"));
}

// A server that wraps mail with UTF-8 header fields in a notice of its own unless the client
// asks for UTF8 gets UTF8 after the login, so the rules see the sender's From and Subject;
// a server that does not announce it is sent neither UTF8 nor LANG.
TEST_F(CheckEngineTest, UTF8IsAskedForWhereAnnouncedSoTheSendersOwnHeaderIsClassified) {
  const std::string mail =
      Mail("J\xC3\xB6rg <j\xC3\xB6rg@example.com>", "joe@example.org", "Pills f\xC3\xBCr dich", "x");
  TFakePop3Server server({mail});
  // Only this server announces UTF8; the second profile's server does not.
  server.Faults.Capabilities = {"TOP", "UIDL", "UTF8"};
  AddProfile(server);
  TFakePop3Server plain({mail});
  plain.Faults.Capabilities = {"TOP", "UIDL"};
  AddProfile(plain, "Plain");
  Engine->CheckMailboxes(true);
  EXPECT_TRUE(server.Remaining().empty()) << Log();
  EXPECT_EQ(LinesStartingWith("$ RULE: Pills in the subject").size(), 2u) << Log();
  const std::vector<std::string> commands = server.Commands();
  // The first three commands are CONNECT, USER and PASS, so positions 3 to 5 show that CAPA, UTF8
  // and STAT follow the login directly.
  EXPECT_THAT(std::vector<std::string>(commands.begin() + 3, commands.begin() + 6),
              ElementsAre("CAPA", "UTF8", "STAT"));
  EXPECT_TRUE(Matching(plain.Commands(), "UTF8").empty());
  EXPECT_TRUE(Matching(server.Commands(), "LANG").empty());
}

// The notification names the good messages: those a body rule rejects after all are not
// among them, and a run with a mailbox it could not check says so.
TEST_F(CheckEngineTest, TheRunHandsOverWhoSentTheGoodMailAndWhatAbout) {
  const std::string to = "joe@example.org";
  TFakePop3Server home({Mail("\"Ann Example\" <ann@example.com>", to, "Lunch on Friday", "hello"),
                        Mail("z@example.com", to, "Cheap pills", "x"),
                        Mail("v@example.com", to, "Proposal", "the transfer fee"),
                        Mail("bob@example.org", to, "Invoice 12", "attached")});
  TFakePop3Server work({Mail("Carol <carol@example.com>", to, "Minutes", "see below")});
  AddProfile(home, "Home");
  AddProfile(work, "Work");
  Engine->CheckMailboxes(false);
  // Of the four home messages, the pills one fails the header rule and the proposal fails the body
  // rule, which leaves Ann, bob and Carol.
  ASSERT_EQ(Config->CleanCount, 3);
  const std::vector<TGoodMail> good = Config->GoodMail.First(5);
  ASSERT_EQ(good.size(), 3u);
  // From is the display name when the header has one ("Ann Example", "Carol") and the bare address
  // otherwise.
  EXPECT_EQ(good[0].From, "Ann Example");
  EXPECT_EQ(good[0].Subject, "Lunch on Friday");
  EXPECT_EQ(good[1].From, "bob@example.org");
  EXPECT_EQ(good[2].From, "Carol");
  EXPECT_TRUE(Config->GoodMail.Complete());

  // On the second run the Work login fails. Only the two good home messages are listed, and the
  // list is marked incomplete.
  work.Faults.Password = "other";
  Engine->CheckMailboxes(false);
  EXPECT_EQ(Config->GoodMail.Size(), 2u);
  EXPECT_FALSE(Config->GoodMail.Complete());
}

TEST_F(CheckEngineTest, AWrongPasswordSkipsToTheNextProfileWithoutLogout) {
  TFakePop3Server wrong({Mail("z@example.com", "joe@example.org", "Pills", "x")});
  wrong.Faults.Password = "other";
  TFakePop3Server right({Mail("z@example.com", "joe@example.org", "Pills", "x")});
  AddProfile(wrong, "Work");
  AddProfile(right, "Home");
  Engine->CheckMailboxes(true);

  EXPECT_TRUE(Logged("! Login error to server 127.0.0.1: -ERR invalid password")) << Log();
  // Waits for the fake server's one session to end before its command list is read.
  ASSERT_TRUE(wrong.WaitForSessionsEnded(1));
  // The session stops after PASS with no QUIT, and the next profile still runs: its one message is
  // eaten and the run counts as completed.
  EXPECT_THAT(wrong.Commands(), ElementsAre("CONNECT", "USER joe", "PASS secret"));
  EXPECT_TRUE(View.Has("pop: Login error - see log file"));
  EXPECT_EQ(right.Remaining().size(), 0u);
  EXPECT_EQ(Config->Counters.Eaten, 1);
  EXPECT_EQ(Engine->LastRunResult(), TCheckRunResult::Completed);
}

TEST_F(CheckEngineTest, AbortAfterTheSecondMessageStopsTheRunWithoutResults) {
  std::vector<std::string> box;
  for (int i = 1; i <= 4; ++i)
    box.push_back(Mail("z@example.com", "joe@example.org", "Pills " + std::to_string(i), "x"));
  TFakePop3Server first(box);
  TFakePop3Server second(box);
  TFakePop3Server earlier({});
  AddProfile(earlier, "Earlier");
  Engine->CheckMailboxes(false);
  // An earlier run over an empty mailbox sets a zero Results panel and one notification. The
  // aborted run below must change neither.
  ASSERT_EQ(View.Panel(TStatusPanel::Results), "Last Results: 0 checked; 0 eaten; 0 cleared");
  Config->Profiles.clear();
  AddProfile(first, "First");
  AddProfile(second, "Second");
  ClearLog();
  // The flag is raised when the second of four messages is announced, so the engine sees it only
  // after that message is done.
  View.OnCall = [this](const std::string& line) {
    if (line == "msg: Checking message 2 of 4") Config->AbortRequested = true;
  };
  Engine->CheckMailboxes(true);

  // The message under way is finished, and the logout commits both deletions.
  EXPECT_THAT(Matching(first.Commands(), "DELE"), ElementsAre("DELE 1", "DELE 2"));
  EXPECT_EQ(first.Commands().back(), "QUIT");
  // Two deletions were committed by QUIT, so two of the four messages remain.
  EXPECT_EQ(first.Remaining().size(), 2u);
  EXPECT_TRUE(second.Commands().empty());
  EXPECT_TRUE(Logged("@ Spam check aborted at user request"));
  EXPECT_TRUE(LinesStartingWith("@ Processing Results:").empty());
  EXPECT_EQ(View.Panel(TStatusPanel::Results), "Last Results: 0 checked; 0 eaten; 0 cleared");
  EXPECT_TRUE(View.Has("pop: Spam check aborted (user request)"));
  // The aborted hint stays until the next run.
  const auto lastHint = std::find_if(View.Calls.rbegin(), View.Calls.rend(),
                                     [](const std::string& l) { return l.rfind("tray: ", 0) == 0; });
  ASSERT_NE(lastHint, View.Calls.rend());
  EXPECT_EQ(*lastHint, "tray: Mailmoat Pro (last check aborted)");
  EXPECT_EQ(Notifier.Notifications, 1);  // the earlier run's
  EXPECT_EQ(Engine->LastRunResult(), TCheckRunResult::Aborted);
  EXPECT_FALSE(Config->AbortRequested);
  EXPECT_FALSE(Config->CheckInProgress);
}

TEST_F(CheckEngineTest, AResetBeforeLogoutIsReportedWithTheFourLines) {
  TFakePop3Server server({});
  server.Faults.ResetAfterStat = true;
  AddProfile(server);
  // The reset comes once the engine reports it is connected; the server fault is set to reset
  // after STAT.
  View.OnCall = [&server](const std::string& line) {
    if (line == "pop: Connected...checking for messages...") server.ResetNow();
  };
  Engine->CheckMailboxes(false);

  EXPECT_TRUE(Logged("! SERVER ERROR 10054: POP3 connection has been reset/closed by the mail server.")) << Log();
  // The reset produces exactly four error lines, and the run still ends as Completed because a
  // connection fault ends only that profile.
  EXPECT_EQ(LinesStartingWith("! ").size(), 4u);
  EXPECT_TRUE(View.Has("msg: POP3 error - [10054] Connection reset by peer"));
  EXPECT_EQ(Engine->LastRunResult(), TCheckRunResult::Completed);
}

TEST_F(CheckEngineTest, ARefusedLogoutIsAProtocolError) {
  TFakePop3Server server({});
  server.Faults.QuitRefused = true;
  AddProfile(server);
  Engine->CheckMailboxes(false);
  // With an empty mailbox QUIT is the only command left, so its -ERR is reported as a logout
  // protocol error.
  EXPECT_TRUE(Logged("@ No messages on server 127.0.0.1 for profile Home"));
  EXPECT_TRUE(Logged("! Protocol Error (POP3 Logout): -ERR mailbox busy")) << Log();
  EXPECT_TRUE(View.Has("msg: POP3 error - -ERR mailbox busy"));
}

TEST_F(CheckEngineTest, APortSettingThatIsNoNumberEndsTheRunButTidiesUp) {
  TFakePop3Server server({});
  // With the profile's port at 0 the global Port setting is read, and "pop3" cannot be converted.
  AddProfile(server).Port = 0;
  Config->Port = "pop3";
  // The conversion error leaves CheckMailboxes as an exception. The run is still recorded as
  // Failed with its message, the in-progress flag is cleared and commands are enabled again before
  // any server contact.
  EXPECT_THROW(Engine->CheckMailboxes(false), EConvertError);
  EXPECT_EQ(Engine->LastRunResult(), TCheckRunResult::Failed);
  EXPECT_EQ(Engine->LastRunError(), "'pop3' is not a valid integer value");
  EXPECT_FALSE(Config->CheckInProgress);
  EXPECT_TRUE(View.CommandsEnabled);
  EXPECT_TRUE(server.Commands().empty());
}

TEST_F(CheckEngineTest, QuickModeAsksTheProgramToEndWithoutNotifying) {
  TFakePop3Server server({Mail("jane@example.org", "joe@example.org", "Lunch", "12:30")});
  AddProfile(server);
  Config->QuickMode = true;
  // Summaries are switched on, yet quick mode still sends neither a notification nor a summary.
  Config->SummarizeStats = true;
  Engine->CheckMailboxes(false);
  EXPECT_TRUE(Config->TerminateRequested);
  EXPECT_EQ(LogLines().back(), "@ Quick check completed - terminating application");
  EXPECT_EQ(Notifier.Notifications + Notifier.Summaries, 0);
}

TEST_F(CheckEngineTest, RunsThatCannotStart) {
  // Three ways a run does not start: no profiles (a warning box with help context 50), a check
  // already in progress (NotRun), and an abort requested beforehand (Aborted, with the flag
  // cleared).
  Engine->CheckMailboxes(false);
  EXPECT_EQ(Engine->LastRunResult(), TCheckRunResult::NoProfiles);
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Warning);
  EXPECT_EQ(Ui.Boxes[0].HelpContext, 50);
  EXPECT_TRUE(Logged("! No POP3 Profiles found. Processing aborted."));

  TFakePop3Server server({});
  AddProfile(server);
  Config->CheckInProgress = true;
  Engine->CheckMailboxes(false);
  EXPECT_EQ(Engine->LastRunResult(), TCheckRunResult::NotRun);
  Config->CheckInProgress = false;
  Config->AbortRequested = true;
  Engine->CheckMailboxes(false);
  EXPECT_EQ(Engine->LastRunResult(), TCheckRunResult::Aborted);
  EXPECT_FALSE(Config->AbortRequested);
  EXPECT_TRUE(server.Commands().empty());
}

TEST_F(CheckEngineTest, ABlacklistedRelayIsRejectedBeforeTheHeaderRules) {
  TFakePop3Server server({Mail("z@example.com", "joe@example.org", "Cheap pills", "x")});
  AddProfile(server);
  TBlacklistRec blacklist;
  blacklist.Name = "Test list";
  blacklist.LookupSuffix = "bl.example.net";
  Config->Blacklists = {blacklist};
  std::vector<std::string> asked;
  Engine->MakeResolver = [&asked] { return std::make_unique<test::TListingResolver>(asked); };
  Engine->CheckMailboxes(false);
  // The test addresses once at the start of the run, then the relay.
  EXPECT_THAT(asked, ElementsAre("2.0.0.127.bl.example.net", "1.0.0.127.bl.example.net", "25.2.0.192.bl.example.net"));
  EXPECT_TRUE(Logged("$ Headers (Black list): 192.0.2.25 found in Test list")) << Log();
  EXPECT_EQ(Config->Counters.BlacklistRejections, 1);
  // The blacklist decides first, so the pills header rule is never counted for this message.
  EXPECT_EQ(Config->Counters.FailedHeaderRules, 0);
}

TEST_F(CheckEngineTest, ALineThatCannotBeRedialledEndsTheRun) {
  TFakePop3Server server({});
  AddProfile(server);
  auto dialer = std::make_unique<test::TFakeDialer>();
  dialer->Unavailable = false;
  dialer->LaterDialResult = 678;
  // A separate engine over its own dial-up module, whose dialer reports error 678.
  TdataRas ras(std::move(dialer));
  TdataPOP3 engine(*Config, ras, View, Notifier);
  Config->UseRas = true;
  // The engine tries to reconnect because UseRas is on. The 678 is shown in a box and logged, and
  // the run ends as Failed with no server contact and no notification.
  engine.CheckMailboxes(false);
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Text,
            "Unable to reconnect modem. Dial-up networking returned the error below:\r\n\r\nFake dial-up error 678");
  EXPECT_TRUE(Logged("@ Reconnecting dial-up networking connection"));
  EXPECT_TRUE(Logged("! Dial-up networking error: Fake dial-up error 678"));
  EXPECT_EQ(engine.LastRunResult(), TCheckRunResult::Failed);
  EXPECT_TRUE(server.Commands().empty());
  EXPECT_EQ(Notifier.Notifications, 0);
}

}  // namespace
}  // namespace mailmoat
