/*
 * Checks ReadSenderEntry on a table of raw sender-list entries, each paired with the kind and
 * normalised text it must yield, then checks which entries LooksLikeSenderPattern treats as
 * patterns. The table shows addresses and domains lose surrounding blanks and angle brackets and
 * are lowercased, escaped dots are unescaped, a case-blind re: marker makes a pattern whose text
 * keeps its case, and an empty remainder reads as Nothing.
 */
#include "core/SenderEntries.h"

#include <gtest/gtest.h>

namespace mailmoat {
namespace {

TEST(SenderEntriesTest, EntriesReadAsAddressesDomainsOrMarkedPatterns) {
  const struct {
    std::string Entry;
    TSenderEntry::TKind Kind;
    std::string Text;
  } cases[] = {
      {" <Joe@Example.ORG> ", TSenderEntry::Address, "joe@example.org"},
      {"news+weekly@shop.example", TSenderEntry::Address, "news+weekly@shop.example"},
      // Lists from when every entry was a pattern escape their dots.
      {"joe@example\\.org", TSenderEntry::Address, "joe@example.org"},
      {"\\w+@example.org", TSenderEntry::Address, "\\w+@example.org"},
      {"@Example.ORG", TSenderEntry::Domain, "example.org"},
      {"example.org", TSenderEntry::Domain, "example.org"},
      {"re:.*@Example\\.org", TSenderEntry::Pattern, ".*@Example\\.org"},
      {" RE: x@y ", TSenderEntry::Pattern, "x@y"},
      {"", TSenderEntry::Nothing, ""},
      {" \t", TSenderEntry::Nothing, ""},
      {"@", TSenderEntry::Nothing, ""},
      {"<>", TSenderEntry::Nothing, ""},
      {"re:  ", TSenderEntry::Nothing, ""},
  };
  for (const auto& c : cases) {
    const TSenderEntry entry = ReadSenderEntry(c.Entry);
    EXPECT_EQ(entry.Kind, c.Kind) << c.Entry;
    EXPECT_EQ(entry.Text, c.Text) << c.Entry;
  }

  for (const char* pattern : {".*@example\\.com", "friend@example.org|", "(ann|bob)@x.org", "\\d+@x.org", "[a]@x"}) {
    EXPECT_TRUE(LooksLikeSenderPattern(pattern)) << pattern;
  }
  // An entry that already carries the re: marker counts as not pattern-like here, even though its
  // remainder holds .*.
  for (const char* plain : {"news+weekly@shop.example", "joe@example\\.org", "@bank.example", "re:.*@x\\.org"}) {
    EXPECT_FALSE(LooksLikeSenderPattern(plain)) << plain;
  }
}

}  // namespace
}  // namespace mailmoat
