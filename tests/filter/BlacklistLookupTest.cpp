/*
 * Checks TBlacklistLookup, which takes the chosen Received header line of a message and pulls an
 * IPv4 address out of it. It builds a reversed-octet query name for each enabled blacklist, asks a
 * TDnsResolver, and treats the first listing in table order as a hit. A scripted resolver fixes
 * the answers and records which names were asked in which call. The fixture logs verbosely and
 * defines four blacklists, the second disabled. The remaining tests cover the self-test that skips
 * unusable zones, remembered answers for a window of messages, the entry dialog's suffix test and
 * the c-ares resolver against a fake server.
 */
#include "filter/BlacklistLookup.h"
#include "filter/CaresResolver.h"
#include "support/fakes/FakeDnsServer.h"
#include "support/fixtures/FilterTestSupport.h"

#include <chrono>

namespace mailmoat {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

// Packs four octets with the first in the top byte: Ip(127, 0, 0, 2) is 0x7F000002.
constexpr std::uint32_t Ip(int a, int b, int c, int d) {
  return static_cast<std::uint32_t>(a) << 24 | static_cast<std::uint32_t>(b) << 16 |
         static_cast<std::uint32_t>(c) << 8 | static_cast<std::uint32_t>(d);
}

// Answers from a table, all at once, in the reverse order of the names (the worst case
// for keeping the table order); records what was asked.
class TScriptedResolver : public TDnsResolver {
public:
  // Unknown names answer NotFound. A handler that returns true stops the loop, as a resolver would
  // drop its outstanding queries once the caller has its answer.
  void Resolve(const std::vector<std::string>& names, const TAnswerHandler& onAnswer) override {
    Calls.push_back(names);
    // The condition tests i and then decrements it, so i runs from size-1 down to 0 without
    // unsigned wrap-around; an empty list makes no calls to the handler.
    for (std::size_t i = names.size(); i-- > 0;) {
      const auto it = Answers.find(names[i]);
      TDnsAnswer answer;
      answer.Status = TDnsAnswer::NotFound;
      if (it != Answers.end()) answer = it->second;
      if (onAnswer(i, answer)) return;
    }
  }
  // Stores a resolved answer with the given addresses and an empty text.
  void List(const std::string& name, std::vector<std::uint32_t> addresses) {
    Answers[name] = {TDnsAnswer::Resolved, std::move(addresses), ""};
  }
  std::map<std::string, TDnsAnswer> Answers;
  // One entry per Resolve call, holding the names in the order they were passed.
  std::vector<std::vector<std::string>> Calls;
};

TBlacklistRec Blacklist(const std::string& name, const std::string& suffix, bool enabled = true) {
  TBlacklistRec rec;
  rec.Name = name;
  rec.LookupSuffix = suffix;
  rec.Enabled = enabled;
  return rec;
}

class BlacklistLookupTest : public test::FilterTest {
protected:
  void SetUp() override {
    FilterTest::SetUp();
    Config->LoggingLevel = LogLevel::Verbose;
    // Indexes 0 to 3 address this table, with List B, the disabled one, at index 1.
    Config->Blacklists = {Blacklist("List A", "a.example"), Blacklist("List B", "b.example", false),
                          Blacklist("List C", "c.example"), Blacklist("List D", "d.example")};
    Lookup = std::make_unique<TBlacklistLookup>(*Config, Resolver);
  }
  static std::unique_ptr<TmsMessage> Message(std::vector<std::string> headers) {
    auto msg = std::make_unique<TmsMessage>();
    msg->Headers = std::move(headers);
    return msg;
  }
  TScriptedResolver Resolver;
  std::unique_ptr<TBlacklistLookup> Lookup;
  std::string Found;
};

// The index counts the whole table, disabled entries included. An empty address or an index
// outside 0 to 3 gives an empty name.
TEST_F(BlacklistLookupTest, QueryNameReversesTheAddressBeforeTheSuffix) {
  EXPECT_EQ(Lookup->BlacklistQueryName("192.0.2.7", 0), "7.2.0.192.a.example");
  EXPECT_EQ(Lookup->BlacklistQueryName("192.0.2.7", 3), "7.2.0.192.d.example");
  EXPECT_EQ(Lookup->BlacklistQueryName("", 0), "");
  EXPECT_EQ(Lookup->BlacklistQueryName("192.0.2.7", 4), "");
  EXPECT_EQ(Lookup->BlacklistQueryName("192.0.2.7", -1), "");
}

// With the default check number, or 0, the first Received line is used without its field name,
// joined to its tab-continued line by a blank. The empty header line ends the headers, so the
// Received line after it is never counted.
TEST_F(BlacklistLookupTest, TheCheckNumberChoosesTheReceivedLine) {
  auto msg = Message({"Received: from first [192.0.2.1]", "\tby mx (10.0.0.1)", "X-Other: 1",
                      "Received: from second [192.0.2.2]", "\tcontinued", "", "Received: body line [192.0.2.9]"});
  EXPECT_EQ(Lookup->ChosenReceivedLine(*msg), "from first [192.0.2.1] by mx (10.0.0.1)");
  Config->BlacklistCheckNum = 0;
  EXPECT_EQ(Lookup->ChosenReceivedLine(*msg), "from first [192.0.2.1] by mx (10.0.0.1)");
  Config->BlacklistCheckNum = 2;
  EXPECT_EQ(Lookup->ChosenReceivedLine(*msg), "Received: from second [192.0.2.2]");
  Config->BlacklistCheckNum = 3;  // fewer lines: the last, and never the body line
  EXPECT_EQ(Lookup->ChosenReceivedLine(*msg), "Received: from second [192.0.2.2]");
  // The field name is matched with its case, so only one Received line remains and check number 3
  // falls back to it.
  msg->Headers[3] = "received: lower case does not count";
  EXPECT_EQ(Lookup->ChosenReceivedLine(*msg), "Received: from first [192.0.2.1]");

  // A message without a Received line returns false, logs nothing and asks no DNS.
  auto none = Message({"From: a@b.c"});
  EXPECT_FALSE(Lookup->BlacklistLookup(*none, Found));
  EXPECT_THAT(LogLines(), IsEmpty());
  EXPECT_THAT(Resolver.Calls, IsEmpty());
}

// 1922 is no valid octet, so the line holds no address: both reasons are logged and no query is
// made.
TEST_F(BlacklistLookupTest, ALineWithoutAValidAddressIsNotChecked) {
  auto msg = Message({"Received: from x [1922.0.2.7] by y"});
  EXPECT_FALSE(Lookup->BlacklistLookup(*msg, Found));
  EXPECT_THAT(LogLines(), ElementsAre("$ Checking received line for blacklist blocks: from x [1922.0.2.7] by y",
                                      "+ No valid IP address found in Received line: from x [1922.0.2.7] by y",
                                      "+ Skipping blacklist check for this message"));
  EXPECT_THAT(Resolver.Calls, IsEmpty());
}

// C and D both list the relay, and B would too but is disabled. The resolver answers D before C,
// yet C is reported because table order decides. The log stops at the hit in both modes.
TEST_F(BlacklistLookupTest, TheFirstListingBlacklistInTableOrderDecidesInBothModes) {
  Resolver.List("7.2.0.192.c.example", {Ip(127, 0, 0, 2)});
  Resolver.List("7.2.0.192.d.example", {Ip(127, 0, 0, 4)});
  Resolver.List("7.2.0.192.b.example", {Ip(127, 0, 0, 2)});  // disabled
  auto msg = Message({"Received: from relay (relay.example [192.0.2.7]) by mx"});
  const std::vector<std::string> expectedLog = {
      "$ Checking received line for blacklist blocks: from relay (relay.example [192.0.2.7]) by mx",
      "+ Blacklookup for: 7.2.0.192.a.example", "+ Blacklookup for: 7.2.0.192.c.example",
      "+ Blacklist lookup hit on database: List C"};

  ASSERT_TRUE(Lookup->BlacklistLookup(*msg, Found));
  EXPECT_EQ(Found, "192.0.2.7 found in List C");
  EXPECT_EQ(LogLines(), expectedLog);
  EXPECT_THAT(Resolver.Calls,
              ElementsAre(ElementsAre("7.2.0.192.a.example", "7.2.0.192.c.example", "7.2.0.192.d.example")));

  ClearLog();
  Resolver.Calls.clear();
  // Sequential mode asks one name per call and stops at the hit, so D is never asked.
  Lookup->Sequential = true;
  ASSERT_TRUE(Lookup->BlacklistLookup(*msg, Found));
  EXPECT_EQ(Found, "192.0.2.7 found in List C");
  EXPECT_EQ(LogLines(), expectedLog);
  EXPECT_THAT(Resolver.Calls, ElementsAre(ElementsAre("7.2.0.192.a.example"), ElementsAre("7.2.0.192.c.example")));
}

// With no enabled blacklist, or an empty table, only the line being checked is logged and the
// result is false.
TEST_F(BlacklistLookupTest, DisabledBlacklistsStillLogTheReceivedLine) {
  for (auto& b : Config->Blacklists) b.Enabled = false;
  Resolver.List("7.2.0.192.a.example", {Ip(127, 0, 0, 2)});
  EXPECT_FALSE(Lookup->BlacklistLookup(*Message({"Received: [192.0.2.7]"}), Found));
  EXPECT_THAT(LogLines(), ElementsAre("$ Checking received line for blacklist blocks: [192.0.2.7]"));
  Config->Blacklists.clear();
  EXPECT_FALSE(Lookup->BlacklistLookup(*Message({"Received: [192.0.2.7]"}), Found));
  EXPECT_THAT(LogLines(), ElementsAre("$ Checking received line for blacklist blocks: [192.0.2.7]"));
}

// Listings are 127.x.x.x addresses; the tested 127.255.255.x values and any address outside 127
// are not.
TEST_F(BlacklistLookupTest, OnlyLoopbackAnswersOutsideTheRefusalRangeAreListings) {
  EXPECT_TRUE(TBlacklistLookup::IsListingAnswer(Ip(127, 0, 0, 2)));
  EXPECT_TRUE(TBlacklistLookup::IsListingAnswer(Ip(127, 255, 254, 255)));
  EXPECT_FALSE(TBlacklistLookup::IsListingAnswer(Ip(127, 255, 255, 254)));
  EXPECT_FALSE(TBlacklistLookup::IsListingAnswer(Ip(127, 255, 255, 0)));
  EXPECT_FALSE(TBlacklistLookup::IsListingAnswer(Ip(128, 0, 0, 2)));
  EXPECT_FALSE(TBlacklistLookup::IsListingAnswer(Ip(2, 0, 0, 127)));

  // Each ignored answer is reported with a "!" line naming the blacklist, the answer and the query
  // name, and the remaining lists are still asked.
  Resolver.List("7.2.0.192.a.example", {Ip(127, 255, 255, 254)});  // "query refused"
  Resolver.List("7.2.0.192.c.example", {Ip(203, 0, 113, 80)});     // a rewriting resolver's advert
  auto msg = Message({"Received: [192.0.2.7]"});
  EXPECT_FALSE(Lookup->BlacklistLookup(*msg, Found));
  EXPECT_EQ(Found, "");
  EXPECT_THAT(LogLines(), ElementsAre("$ Checking received line for blacklist blocks: [192.0.2.7]",
                                      "+ Blacklookup for: 7.2.0.192.a.example",
                                      "! Blacklist List A answered 127.255.255.254 for 7.2.0.192.a.example, which is "
                                      "not a listing; such answers are ignored",
                                      "+ Blacklookup for: 7.2.0.192.c.example",
                                      "! Blacklist List C answered 203.0.113.80 for 7.2.0.192.c.example, which is not "
                                      "a listing; such answers are ignored",
                                      "+ Blacklookup for: 7.2.0.192.d.example"));
  // Once per run and blacklist, also at the level Terse.
  ClearLog();
  // The same lookup object does not repeat the warnings, even at Terse; a new object reports both
  // again, giving two lines.
  Config->LoggingLevel = LogLevel::Terse;
  EXPECT_FALSE(Lookup->BlacklistLookup(*msg, Found));
  EXPECT_THAT(LogLines(), IsEmpty());
  TBlacklistLookup nextRun(*Config, Resolver);
  EXPECT_FALSE(nextRun.BlacklistLookup(*msg, Found));
  EXPECT_EQ(LogLines().size(), 2u);

  // One listing address among several answers is enough for a hit.
  Resolver.List("7.2.0.192.d.example", {Ip(203, 0, 113, 80), Ip(127, 0, 0, 10)});
  EXPECT_TRUE(nextRun.BlacklistLookup(*msg, Found));
  EXPECT_EQ(Found, "192.0.2.7 found in List D");
}

TEST_F(BlacklistLookupTest, TheSelfTestSkipsAZoneThatListsEverythingAndOneThatListsNothing) {
  Resolver.List("2.0.0.127.a.example", {Ip(127, 0, 0, 2)});
  Resolver.List("1.0.0.127.a.example", {Ip(127, 0, 0, 2)});  // lists everything
  Resolver.List("2.0.0.127.c.example", {Ip(127, 0, 0, 2)});
  Resolver.Answers["2.0.0.127.d.example"] = {TDnsAnswer::Failed, {}, "Timeout"};
  Resolver.List("7.2.0.192.a.example", {Ip(127, 0, 0, 2)});
  Lookup->SelfTest();

  // All test names in one call; the disabled list is not asked.
  ASSERT_EQ(Resolver.Calls.size(), 1u);
  EXPECT_THAT(Resolver.Calls[0], ElementsAre("2.0.0.127.a.example", "1.0.0.127.a.example", "2.0.0.127.c.example",
                                             "1.0.0.127.c.example", "2.0.0.127.d.example", "1.0.0.127.d.example"));
  EXPECT_THAT(LogLines(),
              ElementsAre("! Blacklist List A is skipped for this check: it lists the test address 127.0.0.1, as a "
                          "zone that lists every address does",
                          "! Blacklist List D is skipped for this check: it did not answer for the test address "
                          "127.0.0.2 (Timeout)"));
  // Skipped takes the table index, so 2 is List C.
  EXPECT_TRUE(Lookup->Skipped(0));
  EXPECT_FALSE(Lookup->Skipped(2));
  EXPECT_TRUE(Lookup->Skipped(3));

  // A, which would have listed the relay, is not asked any more.
  ClearLog();
  Resolver.Calls.clear();
  // After the self-test only C is asked, and A's listing of the relay no longer causes a hit.
  EXPECT_FALSE(Lookup->BlacklistLookup(*Message({"Received: [192.0.2.7]"}), Found));
  EXPECT_THAT(Resolver.Calls, ElementsAre(ElementsAre("7.2.0.192.c.example")));
  EXPECT_THAT(LogLines(), ElementsAre("$ Checking received line for blacklist blocks: [192.0.2.7]",
                                      "+ Blacklookup for: 7.2.0.192.c.example"));
}

// With RememberAnswers set, Prefetch asks once for all the messages in a window, and later lookups
// are served from the stored answers.
TEST_F(BlacklistLookupTest, RememberedAnswersAskEachRelayOnceAndLogAsAskingWould) {
  Lookup->RememberAnswers = true;
  Resolver.List("7.2.0.192.c.example", {Ip(127, 0, 0, 2)});
  const auto first = Message({"Received: from a (a.example [192.0.2.7]) by mx"});
  const auto second = Message({"Received: from b (b.example [192.0.2.7]) by mx"});
  const auto other = Message({"Received: from c (c.example [198.51.100.1]) by mx"});
  const auto none = Message({"Subject: no Received line"});
  Lookup->Prefetch({first.get(), second.get(), other.get(), none.get()});
  // One call for the window: each relay once, for every enabled blacklist.
  EXPECT_THAT(Resolver.Calls,
              ElementsAre(ElementsAre("7.2.0.192.a.example", "7.2.0.192.c.example", "7.2.0.192.d.example",
                                      "1.100.51.198.a.example", "1.100.51.198.c.example", "1.100.51.198.d.example")));
  EXPECT_THAT(LogLines(), IsEmpty());

  Resolver.Calls.clear();
  ASSERT_TRUE(Lookup->BlacklistLookup(*first, Found));
  EXPECT_EQ(Found, "192.0.2.7 found in List C");
  // A remembered answer produces the same log lines as asking would, including the lookup line for
  // each blacklist up to the hit.
  const std::vector<std::string> firstLines = LogLines();
  EXPECT_THAT(firstLines,
              ElementsAre("$ Checking received line for blacklist blocks: from a (a.example [192.0.2.7]) by mx",
                          "+ Blacklookup for: 7.2.0.192.a.example", "+ Blacklookup for: 7.2.0.192.c.example",
                          "+ Blacklist lookup hit on database: List C"));
  ASSERT_TRUE(Lookup->BlacklistLookup(*second, Found));
  EXPECT_FALSE(Lookup->BlacklistLookup(*other, Found));
  // Second and other were answered from the window, so no call was made.
  EXPECT_THAT(Resolver.Calls, IsEmpty());

  // An address not in the window is asked when it comes, then remembered too.
  const auto late = Message({"Received: [203.0.113.9]"});
  // The first lookup of an address outside the window asks the resolver; the second is answered
  // from memory, leaving a single call.
  EXPECT_FALSE(Lookup->BlacklistLookup(*late, Found));
  EXPECT_FALSE(Lookup->BlacklistLookup(*late, Found));
  EXPECT_EQ(Resolver.Calls.size(), 1u);
}

// The entry dialog's test takes the suffix as typed and counts any answer, even one the
// check run would ignore.
TEST_F(BlacklistLookupTest, TheSuffixTestAcceptsAnyAnswerForTheTestEntry) {
  Resolver.List("2.0.0.127.a.example", {Ip(127, 255, 255, 254)});
  Resolver.List("2.0.0.127..b.example", {Ip(127, 0, 0, 2)});
  EXPECT_TRUE(TestBlacklistSuffix(Resolver, "a.example"));
  EXPECT_TRUE(TestBlacklistSuffix(Resolver, ".b.example"));  // a leading full stop stays
  EXPECT_FALSE(TestBlacklistSuffix(Resolver, "b.example"));
  // A failed lookup counts as no answer, and the call asked only the one test name.
  Resolver.Answers["2.0.0.127.c.example"] = {TDnsAnswer::Failed, {}, "Timeout while contacting DNS servers"};
  EXPECT_FALSE(TestBlacklistSuffix(Resolver, "c.example"));
  EXPECT_EQ(Resolver.Calls.back(), std::vector<std::string>{"2.0.0.127.c.example"});
}

// A's failure is not a listing and the check goes on to C.
TEST_F(BlacklistLookupTest, FailedLookupsAreNotListedAndTheHitLineIsCut) {
  Resolver.Answers["7.2.0.192.a.example"] = {TDnsAnswer::Failed, {}, "Timeout while contacting DNS servers"};
  Config->Blacklists[2].Name = std::string(90, 'n');
  Resolver.List("7.2.0.192.c.example", {Ip(127, 0, 0, 2)});
  ASSERT_TRUE(Lookup->BlacklistLookup(*Message({"Received: (192.0.2.7)"}), Found));
  EXPECT_EQ(Found, "192.0.2.7 found in " + std::string(90, 'n'));
  const auto lines = LogLines();
  // Checking line, lookup for A, lookup for C and the hit: the failure itself adds no log line.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[1], "+ Blacklookup for: 7.2.0.192.a.example");
  // The hit line cuts the name to 80 characters, while Found keeps all 90.
  EXPECT_EQ(lines[3], "+ Blacklist lookup hit on database: " + std::string(80, 'n'));
}

// c-ares against a loopback server whose answers arrive late or never.
TEST_F(BlacklistLookupTest, TheCaresResolverAsksInParallelWithinItsTimeLimit) {
  // Each fake entry gives the answer addresses, a delay in milliseconds and a flag. The entry with
  // no addresses is expected to come back as NotFound, and the one with the flag set as Failed.
  test::TFakeDnsServer server;
  server.Set("2.0.0.127.bl.test", {{Ip(127, 0, 0, 2), Ip(127, 0, 0, 3)}, 200, false});
  server.Set("3.0.0.127.bl.test", {{}, 200, false});
  server.Set("4.0.0.127.bl.test", {{Ip(127, 0, 0, 4)}, 0, true});
  // The first argument is called between waits to pump UI messages; the options are per-try and
  // total limits in milliseconds, a try count and the wait slice.
  TCaresResolver resolver([&] { Ui.ProcessMessages(); }, server.Address(),
                          {.TryMs = 100, .Tries = 2, .TotalMs = 300, .SliceMs = 10});
  std::vector<TDnsAnswer> answers(3);
  auto start = std::chrono::steady_clock::now();
  resolver.Resolve({"2.0.0.127.bl.test", "3.0.0.127.bl.test", "4.0.0.127.bl.test"},
                   [&](std::size_t i, const TDnsAnswer& a) {
                     answers[i] = a;
                     return false;
                   });
  // Three delayed answers in turn would take 600 ms; finishing sooner shows the queries run at the
  // same time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));  // not the sum of waits
  EXPECT_EQ(answers[0].Status, TDnsAnswer::Resolved);
  EXPECT_THAT(answers[0].Addresses, ElementsAre(Ip(127, 0, 0, 2), Ip(127, 0, 0, 3)));
  EXPECT_EQ(answers[1].Status, TDnsAnswer::NotFound);
  EXPECT_EQ(answers[2].Status, TDnsAnswer::Failed);
  // The wait is split into slices, so the UI pump runs many times during one call.
  EXPECT_GT(Ui.ProcessMessagesCalls, 5);

  // Once the caller has its answer, the slow names are abandoned.
  server.Set("slow.test", {{Ip(127, 0, 0, 2)}, 2000, false});
  server.Set("fast.test", {{Ip(127, 0, 0, 2)}, 0, false});
  std::vector<std::size_t> answered;
  start = std::chrono::steady_clock::now();
  // The handler returns true at the fast answer, so the 2000 ms name is abandoned: only index 1 is
  // delivered and the call returns well under a second.
  resolver.Resolve({"slow.test", "fast.test"}, [&](std::size_t i, const TDnsAnswer&) {
    answered.push_back(i);
    return true;
  });
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_THAT(answered, ElementsAre(1u));
  // A server address that cannot be parsed makes the constructor throw EDnsError.
  EXPECT_THROW(TCaresResolver([&] { Ui.ProcessMessages(); }, "not a server"), EDnsError);
}

}  // namespace
}  // namespace mailmoat
