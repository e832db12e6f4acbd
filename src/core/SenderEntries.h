#pragma once

#include <string>
#include <string_view>

namespace mailmoat {

// What an approved-sender entry means. An entry is an address ("joe@example.org", approving
// that address only) or a domain ("@example.org" or "example.org", approving every address
// whose domain is exactly that one, not its subdomains), compared without regard to ASCII
// case. An entry beginning with the marker below is a regular expression that must match the
// whole address. Only such an entry is ever read as a pattern.

// The marker of a pattern entry, recognised in any letter case.
inline constexpr std::string_view SenderPatternMarker = "re:";

struct TSenderEntry {
  enum TKind { Nothing, Address, Domain, Pattern };
  TKind Kind = Nothing;
  // Address: the address in lower case; Domain: the domain in lower case, without "@";
  // Pattern: the expression after the marker, trimmed.
  std::string Text;
};

// How the stored entry reads. Blanks at either end and one pair of angle brackets around it
// are dropped; a backslash stands for the character after it, so an entry written as
// "joe@example\.org" names joe@example.org. A blank entry, a bare "@" and a marker without
// an expression are Nothing and approve nobody.
TSenderEntry ReadSenderEntry(std::string_view entry);

// Whether the entry begins with the pattern marker.
bool IsSenderPattern(std::string_view entry);

// The address of a sender text, in lower case: the text between "<" and ">" when there is
// such a pair, otherwise the text itself; of several blank-separated words, the one word
// holding "@". Empty when the text is blank or names several addresses.
std::string SenderAddressOf(std::string_view text);

// Whether an Address or Domain entry names `address` (as SenderAddressOf gives it). Nothing
// and Pattern entries name no address here.
bool SenderEntryNames(const TSenderEntry& entry, std::string_view address);

// Whether the entry, not beginning with the marker, uses the syntax of a regular expression
// ("*", "(", "|", "\d" and the like): such entries from older lists are compared letter for
// letter now and most likely meant as patterns.
bool LooksLikeSenderPattern(std::string_view entry);

}  // namespace mailmoat
