/*
 * Checks TAddressCheck, which decides whether a message was sent to one of the configured valid
 * addresses. In standard mode the entries are lower-cased, dot-escaped and joined into one
 * alternation, which is then searched in the lower-cased header text. Expression mode instead
 * tries each entry on its own as a regular expression and keeps the text it matched in its
 * original case. Strict checking limits either search to the recipient fields. The static sender,
 * recipient and subject tests are covered at the end; log lines come from the shared filter
 * fixture.
 */
#include "filter/AddressCheck.h"
#include "support/fixtures/FilterTestSupport.h"
#include "filter/uRulesProcessing.h"

namespace mailmoat {
namespace {

using testing::Contains;
using testing::ElementsAre;

class AddressCheckTest : public test::FilterTest {
protected:
  void SetUp() override {
    FilterTest::SetUp();
    // Rules must exist before Check, which takes a reference to it; the members are declared in
    // the same order, so Check is destroyed first.
    Rules = std::make_unique<TRulesProcessing>(*Config);
    Check = std::make_unique<TAddressCheck>(*Config, *Rules);
    // Delivered-To is included so that strict checking has a recipient field besides To.
    Msg.ParseHeaders({"Received: from relay", "From: Eve <eve@example.com>", "To: Joe <Joe.Smith@Example.ORG>",
                      "Subject: hello", "Delivered-To: joe@delivery.example"});
  }
  std::unique_ptr<TRulesProcessing> Rules;
  std::unique_ptr<TAddressCheck> Check;
  TmsMessage Msg;
  std::string Found;
};

// Only the dot, plus, star and square brackets are escaped; parentheses, the bar and the question
// mark pass through, so the alternation syntax the standard mode builds still works.
TEST_F(AddressCheckTest, QuoteAddressCharsEscapesOnlyItsFiveCharacters) {
  EXPECT_EQ(TAddressCheck::QuoteAddressChars("(a.b+c*)|([x])?"), "(a\\.b\\+c\\*)|(\\[x\\])?");
}

// With no usable entry, standard mode finds nothing and rejects. Expression mode accepts and
// leaves Found empty.
TEST_F(AddressCheckTest, EmptyListRejectsInStandardModeAndAcceptsInExpressionMode) {
  Config->Unknown = true;
  EXPECT_FALSE(Check->CheckValidAddress(Msg, Found));
  Config->ValidAddresses = {"", "  "};  // blank lines of the file are no entries
  EXPECT_FALSE(Check->CheckValidAddress(Msg, Found));
  Config->RegExAddressCheck = true;
  EXPECT_TRUE(Check->CheckValidAddress(Msg, Found));
  EXPECT_EQ(Found, "");
}

// The log shows the built expression and the searched text. Each header line is lower-cased and
// followed by two blanks, so the whole message stays on one log line; Found is the lower-case
// matched text.
TEST_F(AddressCheckTest, StandardModeIsALowerCaseSubstringMatchWithLiteralDots) {
  Config->ValidAddresses = {"nobody@else.net", "JOE.SMITH@example.org"};
  ASSERT_TRUE(Check->CheckValidAddress(Msg, Found));
  EXPECT_EQ(Found, "joe.smith@example.org");
  EXPECT_THAT(LogLines(),
              ElementsAre("+ Valid address check expression: (nobody@else\\.net)|(joe\\.smith@example\\.org)",
                          // The message text stays on one line.
                          "+ Valid address checking address: received: from relay  from: eve <eve@example.com>  to: "
                          "joe <joe.smith@example.org>  subject: hello  delivered-to: joe@delivery.example  ",
                          "+ Valid address match found: joe.smith@example.org",
                          "@ Valid address(es) located: joe.smith@example.org"));

  // The match is a plain substring search, so a shorter entry matches inside a longer address.
  Config->ValidAddresses = {"smith@example.org"};  // inside a longer address
  EXPECT_TRUE(Check->StdAddressMatch(Msg, true, Found));
  // Because the dot is escaped, the 'x' in the message position of the dot does not match, and
  // Found is left empty.
  Config->ValidAddresses = {"joe.smith@examplexorg"};
  EXPECT_FALSE(Check->StdAddressMatch(Msg, false, Found));
  EXPECT_EQ(Found, "");
  // An entry that does not compile makes the check return false instead of throwing.
  Config->ValidAddresses = {"(unbalanced"};
  EXPECT_FALSE(Check->StdAddressMatch(Msg, false, Found));
}

// The second argument selects strict checking: the sender's address is no longer searched, but
// Delivered-To still is.
TEST_F(AddressCheckTest, StrictModeTestsOnlyTheRecipientFields) {
  Config->ValidAddresses = {"eve@example.com"};
  EXPECT_TRUE(Check->StdAddressMatch(Msg, false, Found));
  EXPECT_FALSE(Check->StdAddressMatch(Msg, true, Found));
  Config->ValidAddresses = {"delivery.example"};
  EXPECT_TRUE(Check->StdAddressMatch(Msg, true, Found));

  // In strict expression mode the searched text is To, CC, X-Rcpt-To and Delivered-To, in that
  // order, joined by single blanks and kept in their original case. X-Rcpt-To is inserted first
  // among the headers yet appears third, so the order follows the field, not the header position.
  Config->RegExAddressCheck = true;
  Config->Strict = true;
  Msg.Headers.insert(Msg.Headers.begin(), "X-Rcpt-To: x-rcpt");
  Msg.CC.AddAddress("cc@example.net", "");
  Config->ValidAddresses = {"^joe\\.smith@example\\.org cc@example\\.net x-rcpt joe@delivery\\.example$"};
  ASSERT_TRUE(Check->CheckValidAddress(Msg, Found));
  EXPECT_EQ(Found, "Joe.Smith@Example.ORG cc@example.net x-rcpt joe@delivery.example");
  EXPECT_THAT(LogLines(), Contains("@ Valid address match: " + Found));

  // A message with no recipients gives an empty text, so even a pattern for any non-blank
  // character finds nothing.
  TmsMessage nobody;
  Config->ValidAddresses = {"\\S"};
  EXPECT_FALSE(Check->RegexAddressMatch(nobody, true, Found));
}

// "(broken" does not compile and is passed over. "joe smith" becomes joe\ssmith, as the log shows,
// and finds nothing. The third entry matches regardless of case, while Found keeps the message's
// own case.
TEST_F(AddressCheckTest, ExpressionModeTakesTheFirstMatchingEntryInItsOwnCase) {
  Config->RegExAddressCheck = true;
  Config->ValidAddresses = {"(broken", "joe smith", "to: joe <joe\\.smith"};
  ASSERT_TRUE(Check->CheckValidAddress(Msg, Found));
  EXPECT_EQ(Found, "To: Joe <Joe.Smith");
  EXPECT_THAT(LogLines(), Contains("+ RegEx valid address check expression: joe\\ssmith"));

  // The blank becomes \s, so the tab in the added header matches.
  Config->ValidAddresses = {"Joe Smith"};  // a blank stands for any whitespace
  Msg.Headers.push_back("X-Name: joe\tsmith");
  ASSERT_TRUE(Check->RegexAddressMatch(Msg, false, Found));
  EXPECT_EQ(Found, "joe\tsmith");
}

// The nested repetition against sixty x's with no y hits the regex engine's match limit.
// Expression mode then accepts the message with a fixed Found text and logs the error with a "!"
// prefix.
TEST_F(AddressCheckTest, AFailedMatchInExpressionModeAcceptsTheMessage) {
  Config->RegExAddressCheck = true;
  Config->ValidAddresses = {"(x+x+)+y"};
  Msg.Headers = {std::string(60, 'x') + "!", "y"};
  ASSERT_TRUE(Check->CheckValidAddress(Msg, Found));
  EXPECT_EQ(Found, "Accepting message due to processing error");
  EXPECT_THAT(LogLines(),
              Contains(testing::StartsWith("! Valid address check regular expression error: match limit exceeded")));
  Config->RegExAddressCheck = false;
  EXPECT_FALSE(Check->CheckValidAddress(Msg, Found));  // standard mode: not valid, nothing logged
}

// Eve writes to Joe with a subject, so the fixture message has a To, a From and a subject, and the
// two addresses differ.
TEST_F(AddressCheckTest, SenderAndRecipientTests) {
  EXPECT_TRUE(TAddressCheck::HasToAndFrom(Msg));
  EXPECT_TRUE(TAddressCheck::HasSubject(Msg));
  EXPECT_FALSE(TAddressCheck::ToEqualsFrom(Msg));

  TmsMessage ccOnly;
  // A sender address made only of blanks counts as no sender for HasToAndFrom.
  ccOnly.Sender = TmsMailAddress(" \t", "");
  EXPECT_FALSE(TAddressCheck::HasToAndFrom(ccOnly));
  EXPECT_FALSE(TAddressCheck::ToEqualsFrom(ccOnly));  // " \t" is a sender address, no To is empty
  ccOnly.Sender = TmsMailAddress("me@example.org", "");
  ccOnly.CC.AddAddress("you@example.org", "");
  // A CC recipient alone does not satisfy HasToAndFrom; it needs a To.
  EXPECT_FALSE(TAddressCheck::HasToAndFrom(ccOnly));
  ccOnly.SetSubject(" \r\n");
  // A subject of only blanks and a line break counts as no subject.
  EXPECT_FALSE(TAddressCheck::HasSubject(ccOnly));

  TmsMessage same;
  // Two empty addresses compare equal.
  EXPECT_TRUE(TAddressCheck::ToEqualsFrom(same));  // no To and no sender
  same.Sender = TmsMailAddress("Me@Example.ORG", "");
  // The angle brackets are stripped and the letter case is folded before comparing, so this equals
  // the sender.
  same.Recipients.AddAddress("<me@example.org>", "");
  EXPECT_TRUE(TAddressCheck::ToEqualsFrom(same));
  // Only ASCII letters fold: the answer must not depend on the locale.
  same.Sender = TmsMailAddress("\xC9ve@example.org", "");
  // The two first bytes differ by 0x20 like an ASCII case pair, but both lie above 0x7F, so they
  // are not folded and the addresses differ.
  same.Recipients[0].SetAddress("\xE9ve@example.org");
  EXPECT_FALSE(TAddressCheck::ToEqualsFrom(same));
}

}  // namespace
}  // namespace mailmoat
