/*
 * Exercises the rule-matching engine against in-memory messages: each test fills rule lists on the
 * fixture's shared configuration, then lets the fixture build one processing object on first use.
 * Tests check both the returned index or flag and the exact log lines written. Header, body,
 * accept and approved-sender matching are covered, along with encoded-word stripping, body checks
 * through attachments, pattern caching and limits on runaway patterns. Encoded-word stripping is
 * also compared with a plain regular-expression reference over fixed and random lines.
 */
#include "support/fixtures/FilterTestSupport.h"
#include "filter/uRulesProcessing.h"
#include "platform/AsciiText.h"

#include <chrono>
#include <random>

namespace mailmoat {
namespace {

using test::Rule;
using testing::Contains;
using testing::ElementsAre;
using testing::Not;

class RulesProcessingTest : public test::FilterTest {
protected:
  // Created on the first call, after the test body has filled the configuration. Later calls
  // return the same object, so its pattern cache and its once-per-run logging persist for the
  // whole test.
  TRulesProcessing& Rules() {
    if (!Processing) Processing = std::make_unique<TRulesProcessing>(*Config);
    return *Processing;
  }
  // Every message has the same sender and a single recipient, and its raw header lines repeat
  // those fields, so field-based and "ALL" rules see consistent text.
  static std::unique_ptr<TmsMessage> Message(const std::string& subject) {
    auto msg = std::make_unique<TmsMessage>();
    msg->SetSubject(subject);
    msg->Sender = TmsMailAddress("spammer@example.com", "Spammer");
    msg->Recipients.AddAddress("bob@example.org", "Bob");
    msg->Headers = {"From: Spammer <spammer@example.com>", "To: Bob <bob@example.org>", "Subject: " + subject};
    return msg;
  }
  // The description is seeded with "unchanged" so a test can see whether the matcher wrote it; on
  // a miss it comes back empty.
  int HeaderIndex(TmsMessage& msg, std::string* description = nullptr) {
    std::string text = "unchanged";
    const int index = Rules().MatchHeaderRules(msg, text);
    if (description) *description = text;
    return index;
  }
  // Null until Rules() first runs.
  std::unique_ptr<TRulesProcessing> Processing;
};

TEST_F(RulesProcessingTest, HeaderRulesAreCaseSensitiveWhileAcceptRulesAreNot) {
  Config->SysHeaderRules = {Rule("Drug spam", "Subject", "viagra")};
  Config->AcceptRules = {Rule("Friends", "Subject", "viagra", true, RuleType::AlwaysAccept)};
  auto msg = Message("Cheap VIAGRA now");
  std::string description;
  // The header rule's lower-case pattern misses upper-case text, and the miss clears the
  // description.
  EXPECT_EQ(HeaderIndex(*msg, &description), -1);
  EXPECT_EQ(description, "");
  // The accept rule with the same lower-case expression matches "VIAGRA", and logs both the
  // expression and the text it actually matched.
  ASSERT_TRUE(Rules().MatchAcceptRules(*msg, description));
  EXPECT_EQ(description, "Friends");
  EXPECT_THAT(LogLines(), Contains("+ Accept rules check expression: viagra"));
  EXPECT_THAT(LogLines(), Contains("+ Match found: VIAGRA"));

  auto lower = Message("cheap viagra now");
  EXPECT_EQ(HeaderIndex(*lower, &description), 0);
  EXPECT_EQ(description, "Drug spam");
}

// With RejectOnMatch false a rule fires when its pattern does not match: "Hello" fires it,
// "Project plan" does not, and an empty subject is never tested.
TEST_F(RulesProcessingTest, RejectOnMatchFalseFiresOnEveryNonMatchingTextButSkipsEmptyOnes) {
  Config->SysHeaderRules = {Rule("Not about work", "Subject", "^Project", false)};
  auto other = Message("Hello");
  auto work = Message("Project plan");
  auto blank = Message("");
  std::string description;
  EXPECT_EQ(HeaderIndex(*other, &description), 0);
  EXPECT_EQ(description, "Not about work");
  EXPECT_EQ(HeaderIndex(*work), -1);
  ClearLog();
  EXPECT_EQ(HeaderIndex(*blank), -1);
  EXPECT_THAT(LogLines(), ElementsAre());  // an empty tested text is skipped without a line
}

TEST_F(RulesProcessingTest, APatternThatDoesNotCompileMatchesNothing) {
  Config->SysHeaderRules = {Rule("Broken", "Subject", "(unclosed")};
  auto msg = Message("(unclosed");
  // A pattern that fails to compile counts as no match, so with RejectOnMatch on it never fires.
  EXPECT_EQ(HeaderIndex(*msg), -1);
  // Turning RejectOnMatch off makes the same uncompilable rule fire, since "no match" is now the
  // firing case.
  Config->SysHeaderRules[0].RejectOnMatch = false;
  EXPECT_EQ(HeaderIndex(*msg), 0);
}

TEST_F(RulesProcessingTest, ABlankExpressionNeverFiresAndIsLoggedOncePerRun) {
  Config->LoggingLevel = LogLevel::Normal;
  // Either way round: matching everything, or (RejectOnMatch off) firing on everything.
  Config->SysHeaderRules = {Rule("Blank header", "Subject", " "), Rule("Blank inverse", "Subject", "", false),
                            Rule("Real", "Subject", "offer")};
  Config->SysBodyRules = {Rule("Blank body", "", "", false, RuleType::Body)};
  Config->AcceptRules = {Rule("Blank accept", "Subject", " \t", true, RuleType::AlwaysAccept)};
  std::string description;
  for (const char* subject : {"Hello", "An offer"}) {
    auto msg = Message(subject);
    // Only "Real" can fire, at index 2 for "An offer"; the blank rules before it are skipped
    // rather than matched.
    EXPECT_EQ(HeaderIndex(*msg), subject[0] == 'A' ? 2 : -1);
    EXPECT_EQ(Rules().MatchBodyRules("any text", description), -1);
    EXPECT_FALSE(Rules().MatchAcceptRules(*msg, description));
  }
  const auto skipped = [](const std::string& rule) {
    return "! Rule \"" + rule + "\" skipped: its expression is blank";
  };
  // Each blank rule is logged once across both messages, in checking order: header, body, accept.
  EXPECT_THAT(LogLines(), ElementsAre(skipped("Blank header"), skipped("Blank inverse"), skipped("Blank body"),
                                      skipped("Blank accept")));
  ClearLog();
  // StartRun clears the once-per-run memory, so the blank header rules are logged again on the
  // next check.
  Rules().StartRun();
  EXPECT_EQ(HeaderIndex(*Message("Hello")), -1);
  EXPECT_THAT(LogLines(), ElementsAre(skipped("Blank header"), skipped("Blank inverse")));
}

TEST_F(RulesProcessingTest, SystemRulesBeforeUserHeaderRulesWithIndexesWithinTheirList) {
  Config->SysHeaderRules = {Rule("Sys off", "Subject", "offer", true, RuleType::Header, false),
                            Rule("Sys other", "Subject", "zzz")};
  Config->UserRules = {Rule("User body", "Subject", "offer", true, RuleType::Body),
                       Rule("User type 3", "Subject", "offer", true, 3), Rule("User header", "Subject", "offer")};
  auto msg = Message("Special offer");
  std::string description;
  // "Sys off" is disabled, and header checks ignore the body and type-3 user rules, so "User
  // header" fires; its index 2 is its position within the user list alone.
  EXPECT_EQ(HeaderIndex(*msg, &description), 2);
  EXPECT_EQ(description, "User header");
  // System rules are tried before user rules, and the disabled rule writes no line.
  EXPECT_THAT(LogLines(),
              ElementsAre("+ Header check expression (sys): zzz", "+ Header checking subject: Special offer",
                          "+ Header check expression (user): offer", "+ Header checking subject: Special offer",
                          "+ Match found: offer"));

  // A matching system rule wins before any user rule is tried, and its index 2 again counts within
  // its own list.
  Config->SysHeaderRules.push_back(Rule("Sys offer", "Subject", "offer"));
  EXPECT_EQ(HeaderIndex(*msg, &description), 2);
  EXPECT_EQ(description, "Sys offer");
}

TEST_F(RulesProcessingTest, TestedTextsOfTheHeaderFields) {
  auto msg = Message("Hi");
  // Only these raw lines are searched by "ALL", so the From and To lines from Message() are gone.
  msg->Headers = {"Received: from a", "Subject: Hi"};
  // TOCC ends in a blank when there is no CC; ALL is multi-line, so ^ follows each break.
  const std::pair<std::string, std::string> firing[] = {
      {"TOCC", "^Bob bob@example\\.org $"}, {"From", "^spammer@"}, {"ALL", "^Subject: Hi\\r$"}};
  // Each of these fields fires on the message.
  for (const auto& [field, expression] : firing) {
    Config->SysHeaderRules = {Rule(field, field, expression)};
    EXPECT_EQ(HeaderIndex(*msg), 0) << field;
  }
  Config->SysHeaderRules = {Rule("odd", "Cc", ".")};
  EXPECT_EQ(HeaderIndex(*msg), -1);  // any other field tests nothing

  // With a second recipient and a CC entry without a name, the TOCC text joins name and address
  // pairs with single blanks; the empty name leaves two blanks before "dave", and the text no
  // longer ends in a blank.
  msg->Recipients.AddAddress("carol@example.org", "Carol");
  msg->CC.AddAddress("dave@example.org", "");
  Config->SysHeaderRules = {
      Rule("tocc", "TOCC", "^Bob bob@example\\.org Carol carol@example\\.org  dave@example\\.org$")};
  EXPECT_EQ(HeaderIndex(*msg), 0);
}

TEST_F(RulesProcessingTest, BodyRulesIgnoreBlanksWhileAcceptRulesTurnThemIntoWhitespace) {
  Config->SysBodyRules = {Rule("Phrase", "", "free money", true, RuleType::Body)};
  std::string description;
  // Blanks in a body pattern are ignored, so "free money" only finds "freemoney". A miss sets the
  // description to "ok".
  EXPECT_EQ(Rules().MatchBodyRules("get free money today", description), -1);
  EXPECT_EQ(description, "ok");
  EXPECT_EQ(Rules().MatchBodyRules("get freemoney today", description), 0);
  EXPECT_EQ(description, "Phrase");

  Config->AcceptRules = {Rule("Phrase", "Subject", "free money", true, RuleType::AlwaysAccept)};
  // Accept rules treat a blank in the pattern as whitespace, so a tab between the words matches.
  EXPECT_TRUE(Rules().MatchAcceptRules(*Message("free\tmoney"), description));
  EXPECT_FALSE(Rules().MatchAcceptRules(*Message("freemoney"), description));
  // Empty body text matches nothing.
  EXPECT_EQ(Rules().MatchBodyRules("", description), -1);

  // Disabled ones are skipped; RejectOnMatch means nothing to them.
  Config->AcceptRules = {Rule("Off", "Subject", "news", true, RuleType::AlwaysAccept, false),
                         Rule("On", "Subject", "news", false, RuleType::AlwaysAccept)};
  // "Off" is disabled and skipped. "On" fires on a match although its RejectOnMatch is false.
  EXPECT_TRUE(Rules().MatchAcceptRules(*Message("Weekly news"), description));
  EXPECT_EQ(description, "On");
}

TEST_F(RulesProcessingTest, UserBodyRulesComeAfterSystemOnesAndLogAsHeaderChecks) {
  Config->SysBodyRules = {Rule("Sys", "", "never", true, RuleType::Body)};
  Config->UserRules = {Rule("Header", "Subject", "text"), Rule("Type 3", "", "text", true, 3),
                       Rule("Mine", "", "^line\\ two", true, RuleType::Body)};
  std::string description;
  // The Subject header rule and the type-3 rule are passed over, and "Mine" fires at index 2
  // within the user list. The log shows the tested text with each CR and LF as a blank, yet the
  // anchored pattern still finds the second line. User body rules log as header checks, without a
  // "(user)" tag.
  EXPECT_EQ(Rules().MatchBodyRules("line one\r\nline two\r\n", description), 2);
  EXPECT_EQ(description, "Mine");
  EXPECT_THAT(LogLines(),
              ElementsAre("+ Body check expression (sys): never", "+ Body checking subject: line one  line two  ",
                          "+ Header check expression: ^line\\ two", "+ Header checking subject: line one  line two  ",
                          "+ Match found: line two"));
}

TEST_F(RulesProcessingTest, ApprovedSendersReturnTheLastMatchInLowerCase) {
  std::string matched = "x";
  // With no entries nothing is approved, and the matched text is cleared.
  EXPECT_FALSE(Rules().MatchApprovedSender("a@b.org", matched));
  EXPECT_EQ(matched, "");
  Config->ApprovedSenders = {{"", "Blank"}, {"friend@example\\.org", "F"}, {" EXAMPLE.org ", "All of them"}};
  EXPECT_TRUE(Rules().MatchApprovedSender("Friend@Example.ORG", matched));
  // Both the escaped address and the trimmed domain match, and the later entry wins; the matched
  // text is lower case, and a bare domain is reported as "@example.org".
  EXPECT_EQ(matched, "@example.org");
  // An empty sender is not approved.
  EXPECT_FALSE(Rules().MatchApprovedSender("", matched));
  // The blank entry would match every sender; it approves nobody.
  EXPECT_FALSE(Rules().MatchApprovedSender("stranger@elsewhere.net", matched));
  EXPECT_EQ(matched, "");
}

// An entry names an address or a domain exactly; only "re:" makes a pattern, and a pattern
// must match the whole address.
TEST_F(RulesProcessingTest, ApprovedSenderEntriesNameAddressesNotPatterns) {
  // Normal logging level, so the one-time warning for an unmarked pattern-like entry is written.
  Config->LoggingLevel = LogLevel::Normal;
  // Forty a's make the runaway entry's nested quantifier backtrack heavily.
  const std::string slow = std::string(40, 'a') + "@slow.example";
  Config->ApprovedSenders = {{"@bank.example", ""},       {"news+weekly@shop.example", ""},
                             {"friend@example.org|", ""}, {"<Joe@Example\\.NET>", "escaped, in brackets"},
                             {"plain.example", ""},       {"RE:.*@(mail\\.)?corp\\.example", ""},
                             {"re: ", "marker alone"},    {"@", "at alone"},
                             {"re:(a+)+$", "runaway"},    {slow, ""}};
  const std::pair<std::string, std::string> cases[] = {
      // sender, what the last matching entry matched (empty: not approved)
      {"Bank Alerts <ALERTS@Bank.Example>", "@bank.example"},
      {"alerts@bank.example.evil.test", ""},
      {"alerts@evilbank.example", ""},
      {"alerts@sub.bank.example", ""},
      {"news+weekly@shop.example", "news+weekly@shop.example"},
      {"newsweekly@shop.example", ""},
      {"friend@example.org", ""},
      {"spammer@spam.test", ""},
      {"joe@example.net (Joe)", "joe@example.net"},
      {"Joe JOE@example.net", "joe@example.net"},
      {"bigjoe@example.net", ""},
      {"x@plain.example", "@plain.example"},
      {"x@plainXexample", ""},
      {"x@Mail.Corp.example", "x@mail.corp.example"},
      {"x@corp.example.evil.test", ""},
      {"joe@example.net x@plain.example", ""},  // two addresses name neither
      {"<>", ""},
      // The runaway pattern fails on this one; the literal entry after it still approves.
      {slow, slow},
  };
  // Each check starts from a stale value to show it is always overwritten, with empty meaning no
  // entry approved.
  for (const auto& [sender, expected] : cases) {
    std::string matched = "stale";
    EXPECT_EQ(Rules().MatchApprovedSender(sender, matched), !expected.empty()) << sender;
    EXPECT_EQ(matched, expected) << sender;
  }
  // An unmarked entry written as a pattern is named once per run.
  EXPECT_THAT(LinesStartingWith("! Approved sender "),
              ElementsAre("! Approved sender \"friend@example.org|\" is compared as an address; begin it with re: "
                          "to match it as a pattern"));
}

TEST_F(RulesProcessingTest, StripIsoWordsChangesOnlyTheHeaderLines) {
  TmsMessage msg;
  msg.ParseHeaders({"From: a@example.com", "Subject: =?iso-8859-1?q?Caf=E9?= au lait",
                    "X-Upper: =?ISO-8859-1?Q?Caf=E9?= stays",
                    "X-Two: x =?iso-8859-1?q?a?= mid =?iso-8859-2?q?b?= end"});
  // Only the raw header lines are rewritten; the parsed subject keeps its decoded value.
  Rules().StripIsoWords(msg);
  EXPECT_EQ(msg.Subject(),
            "Caf\xE9"
            "au lait");
  // On each line, the stretch from the first "=?iso-" to the last "?=" is removed, in any case, so
  // X-Two loses everything between "x" and "end".
  EXPECT_THAT(msg.Headers, ElementsAre("From: a@example.com", "Subject:  au lait", "X-Upper:  stays", "X-Two: x  end"));

  TmsMessage upperOnly;
  upperOnly.Headers = {"Subject: =?ISO-8859-1?Q?x?= and =?Iso-8859-1?Q?y?="};
  Rules().StripIsoWords(upperOnly);
  // With no lower-case "=?iso-" anywhere, every line is left as it was.
  EXPECT_THAT(upperOnly.Headers, ElementsAre("Subject: =?ISO-8859-1?Q?x?= and =?Iso-8859-1?Q?y?="));
  // Once one lower-case word is present, every case of the prefix goes.
  upperOnly.Headers.push_back("X: =?iso-8859-1?q?z?=");
  Rules().StripIsoWords(upperOnly);
  // The Subject line loses everything from its first "=?ISO" to its last "?=".
  EXPECT_THAT(upperOnly.Headers, ElementsAre("Subject: ", "X: "));

  // An "ALL" rule sees the stripped lines.
  auto ruleMsg = Message("x");
  ruleMsg->Headers = {"Subject: =?iso-8859-1?q?viagra?= deal"};
  Config->SysHeaderRules = {Rule("enc", "ALL", "viagra")};
  // Header matching strips the encoded word first, so the "ALL" rule finds no "viagra".
  EXPECT_EQ(HeaderIndex(*ruleMsg), -1);
}

TEST_F(RulesProcessingTest, StripIsoWordsOnAnEncodedWordsAcrossTheJoin) {
  TmsMessage msg;
  // Removing the inner word joins "?" and "=" into the end of the outer one.
  msg.Headers = {"A: =?iso-a? =?iso-b?==?iso-c?= tail", "B: =?iso-"};
  Rules().StripIsoWords(msg);
  // The "B" line has no closing "?=", so it stays.
  EXPECT_THAT(msg.Headers, ElementsAre("A:  tail", "B: =?iso-"));
}

// The header lines as the leftmost, greedy match of the encoded-word expression removes
// them, one match at a time from the start, until none is left.
std::vector<std::string> StrippedByExpression(const std::vector<std::string>& headers) {
  // The joined text must end in CR LF, because the empty piece after the last one is dropped
  // before returning.
  std::string text = JoinLines(headers);
  // With no lower-case prefix anywhere, the lines are returned unchanged, matching the strip's own
  // rule even though the expression below is caseless.
  if (text.find("=?iso-") == std::string::npos) return headers;
  TRegexCache regex;
  TRegexMatch match;
  bool changed = false;
  // The expression is caseless, greedy and cannot cross a CR or LF. A removal can join what is
  // left into a new match, so the loop repeats until nothing matches.
  while (regex.Find("=\\?iso-[^\\r\\n]+\\?=", roCaseless, text, match)) {
    text.erase(match.Offset, match.Length);
    changed = true;
  }
  // Returning the input untouched keeps any CR LF that sits inside a line from being split.
  if (!changed) return headers;
  // Splitting on CR LF here is what splits a line that held one, as the fourth fixed case expects.
  std::vector<std::string> lines = SplitText(text, "\r\n");
  lines.pop_back();  // after the last CR LF
  return lines;
}

TEST_F(RulesProcessingTest, StripIsoWordsOnTrickyLines) {
  const struct {
    std::vector<std::string> Headers;
    std::vector<std::string> Stripped;
  } cases[] = {
      // Adjacent words, with and without a blank: one stretch to the line's last "?=".
      {{"Subject: =?iso-8859-1?q?a?==?iso-8859-2?q?b?= end", "X: =?iso-8859-1?q?a?= =?ISO-8859-1?Q?b?= c"},
       {"Subject:  end", "X:  c"}},
      // Unclosed, nothing between "=?iso-" and "?=", "?=" only before the word.
      {{"A: =?iso-8859-1?q?never closed", "B: =?iso-?=", "C: done?= =?iso-1", "D: =?iso-x?="},
       {"A: =?iso-8859-1?q?never closed", "B: =?iso-?=", "C: done?= =?iso-1", "D: "}},
      // A word folded over two lines is left alone: a stretch never crosses a line.
      {{"Subject: =?iso-8859-1?q?a?= x", " =?iso-8859-1?q?split", " _word?= tail"},
       {"Subject:  x", " =?iso-8859-1?q?split", " _word?= tail"}},
      // A lone CR or LF ends a stretch too; a CR LF inside a line splits it afterwards.
      {{"X: =?iso-a\r?= b", "Y: =?iso-c?=\r\nZ: =?iso-d?= e"}, {"X: =?iso-a\r?= b", "Y: ", "Z:  e"}},
      // Only upper-case words: nothing changes.
      {{"S: =?ISO-8859-1?Q?x?="}, {"S: =?ISO-8859-1?Q?x?="}},
  };
  // Each case is checked against both the real strip and the reference expression.
  for (const auto& c : cases) {
    TmsMessage msg;
    msg.Headers = c.Headers;
    Rules().StripIsoWords(msg);
    EXPECT_EQ(msg.Headers, c.Stripped) << c.Headers.front();
    EXPECT_EQ(StrippedByExpression(c.Headers), c.Stripped) << c.Headers.front();
  }

  // Random lines of the pieces that matter give what the expression gives.
  std::mt19937 random(27);
  // Pieces that build or break the prefix, the closing "?=", and lone line breaks.
  const char* pieces[] = {"=?iso-", "=?ISO-", "=?Iso-", "?=", "=", "?", "x", " ", "\r", "\n", "iso-", "=?is", "o-"};
  for (int round = 0; round < 3000; ++round) {
    // Each round makes 1 to 4 lines of 0 to 11 pieces.
    std::vector<std::string> headers(1 + random() % 4);
    for (std::string& line : headers) {
      for (unsigned n = random() % 12; n > 0; --n) line += pieces[random() % std::size(pieces)];
    }
    TmsMessage msg;
    msg.Headers = headers;
    Rules().StripIsoWords(msg);
    ASSERT_EQ(msg.Headers, StrippedByExpression(headers)) << testing::PrintToString(headers);
  }
}

// Same fixture, under its own suite name for message body checks.
class CheckMessageBodyTest : public RulesProcessingTest {};

TEST_F(CheckMessageBodyTest, AMessageWithoutBoundaryIsTestedOnItsOriginal) {
  Config->SysBodyRules = {Rule("Different", "", "^--different", true, RuleType::Body)};
  TmsMessage msg;
  msg.LoadFromFile(std::string(MAILMOAT_TEST_DATA_DIR) + "/mail/15_broken_boundary.eml");
  ASSERT_EQ(msg.Attachments.Count(), 1u);
  std::string reason;
  // The broken boundary sends the check to the single attachment, where the rule finds a
  // "--different" line.
  ASSERT_TRUE(Rules().CheckMessageBody(msg, reason));
  EXPECT_EQ(reason, "Different");
  const auto lines = LogLines();
  EXPECT_THAT(lines, Contains("+ Error in MIME encoding header. Looking to check attachment"));
  // Pads to 40 columns, so the last log line is a fixed-width summary of rule, sender, recipient
  // and subject.
  const auto pad = [](std::string text) { return text.append(40 - text.size(), ' '); };
  EXPECT_EQ(lines.back(), "$ RULE: " + pad("Different") + " | FROM: " + pad("alice@example.org") +
                              " | TO: " + pad("bob@example.net") + " | SUBJ: Broken");

  // Once the attachment is not message/rfc822, the body check is skipped and nothing fires.
  msg.Attachments[0].SetContentType("text/plain");
  ClearLog();
  EXPECT_FALSE(Rules().CheckMessageBody(msg, reason));
  EXPECT_THAT(LogLines(), Contains("+ Attachment is not MIME ContentType: message/rfc822, skipping body check"));
  // With no attachment at all, the check reports that it cannot test the body.
  msg.Attachments.Clear();
  ClearLog();
  EXPECT_FALSE(Rules().CheckMessageBody(msg, reason));
  EXPECT_THAT(LogLines(), Contains("+ No attachment found - cannot check this message body"));
}

TEST_F(CheckMessageBodyTest, TheBoundaryErrorCountsOnlyNearTheStart) {
  Config->SysBodyRules = {Rule("Own text", "", "Cannot\\ find\\ boundary", true, RuleType::Body)};
  TmsMessage msg;
  msg.Body = {std::string(78, 'x'), "Cannot find boundary"};  // at character 80
  std::string reason;
  // The error text sits beyond the range where it counts as a boundary error, so the body is
  // tested directly and the rule on that text fires.
  EXPECT_TRUE(Rules().CheckMessageBody(msg, reason));
  EXPECT_EQ(reason, "Own text");
  EXPECT_THAT(LogLines(), Not(Contains("+ Error in MIME encoding header. Looking to check attachment")));

  msg.Body = {" \t", ""};
  // A body of only whitespace and an empty line does not fire.
  EXPECT_FALSE(Rules().CheckMessageBody(msg, reason));
}

TEST_F(RulesProcessingTest, ARunawayPatternFailsFastAndOnlySkipsItsRule) {
  const std::string hostile = std::string(40, 'a') + "!";
  // The first rule is inverse, so treating a failed match as "no match" would fire it at index 0.
  // The result of 1 shows the failed rule is skipped instead.
  Config->SysHeaderRules = {Rule("Runaway", "Subject", "^(a+)+$", false), Rule("Next", "Subject", "!$")};
  Config->SysBodyRules = {Rule("Runaway", "", "(a|aa)+$", true, RuleType::Body),
                          Rule("Next", "", "!", true, RuleType::Body)};
  auto msg = Message(hostile);
  std::string description;
  // One start time bounds both the JIT checks and the interpreted check below.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HeaderIndex(*msg, &description), 1);
  EXPECT_EQ(description, "Next");
  EXPECT_EQ(Rules().MatchBodyRules(hostile, description), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

  // Without JIT the interpreter's limits apply.
  TRulesProcessing interpreted(*Config, {.Jit = false});
  EXPECT_EQ(interpreted.MatchBodyRules(hostile, description), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
}

TEST_F(RulesProcessingTest, CompiledPatternsAreKeptUntilTheRuleListsChange) {
  Config->SysHeaderRules = {Rule("a", "Subject", "alpha"), Rule("b", "Subject", "beta")};
  auto msg = Message("gamma");
  HeaderIndex(*msg);
  // Count after the first pass; the next two passes must compile nothing new.
  const std::size_t first = Rules().Regex().Compilations();
  HeaderIndex(*msg);
  HeaderIndex(*msg);
  EXPECT_EQ(Rules().Regex().Compilations(), first);

  Config->SysHeaderRules[1].Expression = "gamma";  // edited
  // Editing an expression is picked up without rebuilding the processing object, and the new
  // pattern fires.
  EXPECT_EQ(HeaderIndex(*msg), 1);
  // The cache still holds two patterns, so the edited rule's old entry was dropped rather than
  // added to.
  EXPECT_EQ(Rules().Regex().Size(), 2u);  // the old pattern is gone
  Config->SysHeaderRules[1].Expression = "delta";
  EXPECT_EQ(HeaderIndex(*msg), -1);
}

}  // namespace
}  // namespace mailmoat
