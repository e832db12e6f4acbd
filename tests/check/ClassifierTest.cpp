// The header stages on their own: which stage decides, in what order, and that a verdict is a
// plan that changes nothing until the session driver carries it out.
#include "check/CheckEngineTestSupport.h"
#include "check/Classifier.h"
#include "filter/AddressCheck.h"
#include "filter/BlacklistLookup.h"
#include "filter/uRulesProcessing.h"

#include <gtest/gtest.h>

namespace mailmoat {
namespace {

using test::Mail;
using test::Sized;
using testing::ElementsAre;

class ClassifierTest : public test::EngineFixture {
protected:
  void SetUp() override {
    EngineFixture::SetUp();
    TBlacklistRec blacklist;
    blacklist.Name = "Test list";
    blacklist.LookupSuffix = "bl.example.net";
    Config->Blacklists = {blacklist};
    Rules = std::make_unique<TRulesProcessing>(*Config);
    AddressCheck = std::make_unique<TAddressCheck>(*Config, *Rules);
    Blacklist = std::make_unique<TBlacklistLookup>(*Config, Resolver);
    Rules->StartRun();
  }

  TVerdict Verdict(const std::string& text, int size) {
    TmsMessage msg;
    msg.LoadFromString(text);
    TClassifyContext context{*Config, *Rules, *AddressCheck, Blacklist.get(), Config->Strict};
    return Classify(msg, size, context);
  }

  std::vector<std::string> Asked;
  test::TListingResolver Resolver{Asked};
  std::unique_ptr<TRulesProcessing> Rules;
  std::unique_ptr<TAddressCheck> AddressCheck;
  std::unique_ptr<TBlacklistLookup> Blacklist;
};

// A message every stage would decide on: each stage turned off in turn hands it to the next.
TEST_F(ClassifierTest, TheFirstStageThatDecidesWins) {
  const std::string spam = Sized(Mail("z@example.com", "someone@example.net", "Cheap pills", "transfer fee"), 20480);
  Config->ApprovedSenders = {{"z@example.com", "Z"}};
  Config->AcceptRules = {test::Rule("Pills ok", "Subject", "pills", true, RuleType::AlwaysAccept)};
  Config->MaxMsgSize = 10;
  std::vector<std::string> stages;
  std::vector<TVerdict> verdicts;
  const auto next = [&] {
    verdicts.push_back(Verdict(spam, 20480));
    stages.push_back(verdicts.back().Stage);
  };
  next();
  Config->ApprovedSenders.clear();
  next();
  Config->AcceptRules.clear();
  next();
  Config->Strict = false;
  next();
  Config->MaxMsgSize = 0;
  next();
  Config->Blacklists.clear();
  next();
  Config->SysHeaderRules.clear();
  next();
  Config->MaxBodyRuleSize = 10;
  next();
  EXPECT_THAT(stages, ElementsAre("approved sender", "always accept", "valid address", "size", "blacklist",
                                  "header rules", "body", "body size"));

  EXPECT_EQ(verdicts[0].ListReason, "Approved Sender: z@example.com");
  EXPECT_TRUE(verdicts[1].Good);
  EXPECT_EQ(verdicts[1].Counted.AlwaysAccept, 1);
  EXPECT_EQ(verdicts[3].ArchiveReason, "Exceeded maximum allowed size of 10240 bytes.");
  EXPECT_EQ(verdicts[4].ListReason, "Headers (Black list): 192.0.2.25 found in Test list");
  EXPECT_EQ(verdicts[5].ListReason, "Headers: Pills in the subject");
  for (std::size_t i = 2; i < 6; ++i) {
    EXPECT_EQ(verdicts[i].Next, TVerdict::TNext::Reject) << stages[i];
    EXPECT_TRUE(verdicts[i].RetrieveFirst) << stages[i];
    EXPECT_FALSE(verdicts[i].Good) << stages[i];
  }
  EXPECT_EQ(verdicts[6].Next, TVerdict::TNext::BodyRules);
  EXPECT_TRUE(verdicts[6].ListReason.empty());
  EXPECT_EQ(verdicts[7].Next, TVerdict::TNext::Nothing);
  EXPECT_EQ(verdicts[7].ListReason, "ok");
  for (const TVerdict& v : verdicts) EXPECT_EQ(v.Counted.Processed, 1);
}

TEST_F(ClassifierTest, SizeLimitsAtTheirBoundaries) {
  Config->Blacklists.clear();
  Config->MaxMsgSize = 40;
  const std::string to = "joe@example.org";
  EXPECT_EQ(Verdict(Sized(Mail("a@example.com", to, "a", "x"), 40960), 40960).Stage, "body");
  const TVerdict big = Verdict(Sized(Mail("b@example.com", to, "b", "x"), 40961), 40961);
  EXPECT_EQ(big.Stage, "size");
  EXPECT_EQ(big.Counted.Oversized, 1);
  EXPECT_THAT(big.Lines,
              testing::Contains(testing::StartsWith("$ RULE: Size limit exceeded: 40k (configured max: 40k)")));

  // Body rules look at 51200 octets but not at one more.
  Config->MaxMsgSize = 0;
  EXPECT_EQ(Verdict(Sized(Mail("a@example.com", to, "a", "transfer fee"), 51200), 51200).Next,
            TVerdict::TNext::BodyRules);
  const TVerdict bigBody = Verdict(Sized(Mail("b@example.com", to, "b", "transfer fee"), 51201), 51201);
  EXPECT_EQ(bigBody.Stage, "body size");
  EXPECT_TRUE(bigBody.Good);
  EXPECT_THAT(bigBody.Lines,
              testing::Contains("+ Message size exceeds configured max size for body rule processing (50k)."));
}

// The log lines and counters of the stages are the verdict's: a message the session does not
// finish (abort, a broken connection) must leave nothing in the log or the run's figures.
TEST_F(ClassifierTest, AVerdictChangesNothingUntilItIsCarriedOut) {
  ClearLog();
  const TVerdict verdict = Verdict(Mail("z@example.com", "joe@example.org", "Cheap pills", "x"), 200);
  EXPECT_EQ(verdict.Stage, "blacklist");
  EXPECT_EQ(verdict.Counted.BlacklistRejections, 1);
  EXPECT_THAT(verdict.Lines, testing::Contains("$ Headers (Black list): 192.0.2.25 found in Test list"));
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(Config->Counters.Processed, 0);
  EXPECT_EQ(Config->Counters.BlacklistRejections, 0);
  EXPECT_EQ(Config->CleanCount, 0);
  // The log writes again once the verdict is in hand.
  Config->Log(TLogClass::All, "after");
  EXPECT_TRUE(Logged("after"));
}

}  // namespace
}  // namespace mailmoat
