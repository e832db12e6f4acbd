// The check run against servers that misbehave on purpose: replies that never end, replies
// that trickle, a message count nothing backs, and a stop request in the middle of a reply.
// Each server gives up by itself after a guard, so a client without limits fails these
// tests instead of hanging them.
#include "check/CheckEngineTestSupport.h"

namespace mailmoat {
namespace {

using test::Mail;
using test::TFakePop3Server;

class HostileServerTest : public test::EngineFixture {
protected:
  static bool SentQuit(const TFakePop3Server& server) {
    const std::vector<std::string> commands = server.Commands();
    return std::find(commands.begin(), commands.end(), "QUIT") != commands.end();
  }
  // The one failure of `profile` in the last run; empty when it had none.
  std::string FailureOf(const std::string& profile) const {
    for (const TProfileFailure& f : Engine->ProfileFailures())
      if (f.Profile == profile) return f.Error;
    return {};
  }
};

TEST_F(HostileServerTest, RepliesBeyondTheirLimitsDropTheConnectionAndTheRunGoesOn) {
  const std::string good = Mail("ann@example.com", "joe@example.org", "Lunch", "at noon");
  TFakePop3Server headers({good, good});
  headers.Faults.EndlessTop = 1;
  TFakePop3Server body({good});
  body.Faults.EndlessRetr = 1;
  TFakePop3Server fine({good});
  AddProfile(headers, "Endless headers");
  AddProfile(body, "Endless body");
  AddProfile(fine, "Fine");

  Engine->CheckMailboxes(true);

  EXPECT_EQ(Engine->LastRunResult(), TCheckRunResult::Completed);
  EXPECT_EQ(FailureOf("Endless headers"),
            "The header block of message 1 (TOP) is larger than the 262144 bytes allowed for it");
  // The body stage reads up to 50 KB: 51200 bytes, half again and 64 KB for the transfer.
  EXPECT_EQ(FailureOf("Endless body"), "Message 1 (RETR) is larger than the 142336 bytes allowed for it");
  EXPECT_EQ(FailureOf("Fine"), "");
  EXPECT_EQ(LinesStartingWith("! Connection to server 127.0.0.1 for profile Endless headers broken off").size(), 1u)
      << Log();
  // The protocol state is lost: no QUIT, so nothing of those sessions is committed.
  EXPECT_FALSE(SentQuit(headers));
  EXPECT_FALSE(SentQuit(body));
  EXPECT_TRUE(SentQuit(fine));
  EXPECT_EQ(Config->Counters.Processed, 2);  // the one of "Endless body" and the one of "Fine"
  // Reading stopped near the limits, not at the servers' guard (32 MB); socket buffers hold
  // a few megabytes more than the client read.
  EXPECT_LT(headers.HostileBytesSent(), 16u * 1024 * 1024);
  EXPECT_LT(body.HostileBytesSent(), 16u * 1024 * 1024);
}

TEST_F(HostileServerTest, ATricklingReplyEndsAtItsDeadline) {
  // A byte every 50 ms never lets the time-out (silence) run out; the reply's deadline, the
  // time-out plus its limit at the lowest rate, does.
  TFakePop3Server trickle({Mail("ann@example.com", "joe@example.org", "Lunch", "at noon")});
  trickle.Faults.TrickleTop = 1;
  trickle.Faults.TrickleMs = 50;
  AddProfile(trickle, "Trickle");
  Engine->TimeOutSeconds = 1;
  Engine->HeaderReplyLimit = 64 * 1024;
  Engine->MinReplyRate = 64 * 1024;

  Engine->CheckMailboxes(false);

  EXPECT_EQ(FailureOf("Trickle"), "The server sent its reply too slowly: not complete after 2 seconds");
  EXPECT_FALSE(SentQuit(trickle));
  EXPECT_EQ(Engine->LastRunResult(), TCheckRunResult::Completed);
}

TEST_F(HostileServerTest, TheListingIsTrustedOverStat) {
  // STAT claims the largest count there is; the listing holds nothing.
  TFakePop3Server empty({});
  empty.Faults.StatClaims = 2147483647;
  empty.Faults.ListAll = true;
  empty.Faults.MaxTops = 1000;
  // STAT claims one message too many for the two listed.
  const std::string good = Mail("ann@example.com", "joe@example.org", "Lunch", "at noon");
  TFakePop3Server two({good, good});
  two.Faults.StatClaims = 3;
  two.Faults.ListAll = true;
  AddProfile(empty, "Claims");
  AddProfile(two, "Two");

  Engine->CheckMailboxes(false);

  EXPECT_EQ(Engine->LastRunResult(), TCheckRunResult::Completed);
  EXPECT_TRUE(Engine->ProfileFailures().empty());
  EXPECT_TRUE(Matching(empty.Commands(), "TOP").empty());
  EXPECT_TRUE(SentQuit(empty));
  EXPECT_EQ(LinesStartingWith("! The server reported ").size(), 2u) << Log();
  EXPECT_TRUE(Logged("! The server reported 2147483647 messages (STAT) but listed 0; the 0 listed are checked"));
  EXPECT_TRUE(Logged("! The server reported 3 messages (STAT) but listed 2; the 2 listed are checked"));
  EXPECT_THAT(Matching(two.Commands(), "TOP"), testing::ElementsAre("TOP 1 1", "TOP 2 1"));
  EXPECT_TRUE(LinesStartingWith("! Error trying to retrieve headers").empty());
  EXPECT_EQ(Config->Counters.Processed, 2);
}

TEST_F(HostileServerTest, AMailboxHasAtMostTheAllowedMessagesCheckedInARun) {
  const std::string good = Mail("ann@example.com", "joe@example.org", "Lunch", "at noon");
  TFakePop3Server listed({good, good, good});
  listed.Faults.ListAll = true;
  TFakePop3Server unlisted({good, good, good});  // refuses LIST and UIDL without a number
  AddProfile(listed, "Listed");
  AddProfile(unlisted, "Unlisted");
  Engine->MaxMessagesPerMailbox = 2;

  Engine->CheckMailboxes(false);

  EXPECT_THAT(Matching(listed.Commands(), "TOP"), testing::ElementsAre("TOP 1 1", "TOP 2 1"));
  EXPECT_THAT(Matching(unlisted.Commands(), "TOP"), testing::ElementsAre("TOP 1 1", "TOP 2 1"));
  EXPECT_EQ(LinesStartingWith("! Only the first 2 of 3 messages are checked in this run").size(), 2u) << Log();
  EXPECT_EQ(Config->Counters.Processed, 4);
  EXPECT_TRUE(SentQuit(listed));
}

TEST_F(HostileServerTest, AStopRequestDropsTheConnectionInTheMiddleOfAReply) {
  TFakePop3Server trickle({Mail("ann@example.com", "joe@example.org", "Lunch", "at noon")});
  trickle.Faults.TrickleTop = 1;
  TFakePop3Server next({});
  AddProfile(trickle, "Trickle");
  AddProfile(next, "Next");
  // As a stop signal would: once the reply is under way.
  Engine->StopNow = [&trickle] { return trickle.HostileBytesSent() >= 5; };

  Engine->CheckMailboxes(false);

  EXPECT_EQ(Engine->LastRunResult(), TCheckRunResult::Aborted);
  EXPECT_TRUE(Logged("! Stop requested: the check ends without waiting for 127.0.0.1")) << Log();
  EXPECT_TRUE(Logged("@ Spam check aborted at user request"));
  EXPECT_FALSE(SentQuit(trickle));
  EXPECT_TRUE(next.Commands().empty());
  EXPECT_LT(trickle.HostileBytesSent(), 100u);
}

}  // namespace
}  // namespace mailmoat
