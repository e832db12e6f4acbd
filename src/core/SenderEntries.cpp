/*
 * Turns stored approved-sender entries and sender header texts into comparable lower-case forms
 * and matches one against the other. ReadSenderEntry classifies an entry as an address, a domain
 * or a pattern, and SenderAddressOf extracts the single address of a sender text. SenderEntryNames
 * compares those two results for address and domain entries and returns false for patterns.
 * LooksLikeSenderPattern flags unmarked entries that use regular-expression syntax.
 */
#include "core/SenderEntries.h"

#include "platform/AsciiText.h"

#include <vector>

namespace mailmoat {
namespace {

bool IsAlnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view WithoutAngles(std::string_view text) {
  const std::size_t lt = text.find('<');
  if (lt == std::string_view::npos) return text;
  const std::size_t gt = text.find('>', lt);
  return gt == std::string_view::npos ? text : TrimText(text.substr(lt + 1, gt - lt - 1));
}

// Lists written when entries were patterns escape the dots of a plain address ("\.").
std::string Unescaped(std::string_view text) {
  std::string result;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash before a letter or digit is kept, so "\d" survives, while "\." becomes "."; a
    // backslash at the very end is kept too.
    if (text[i] == '\\' && i + 1 < text.size() && !IsAlnum(text[i + 1])) ++i;
    result += text[i];
  }
  return result;
}

}  // namespace

bool IsSenderPattern(std::string_view entry) {
  return StartsWithNoCase(TrimText(entry), SenderPatternMarker);
}

TSenderEntry ReadSenderEntry(std::string_view entry) {
  const std::string_view trimmed = TrimText(entry);
  TSenderEntry result;
  if (StartsWithNoCase(trimmed, SenderPatternMarker)) {
    // Unlike addresses, the pattern text keeps its letter case.
    result.Text = TrimText(trimmed.substr(SenderPatternMarker.size()));
    if (!result.Text.empty()) result.Kind = TSenderEntry::Pattern;
    return result;
  }
  const std::string text = LowerCaseAscii(Unescaped(WithoutAngles(trimmed)));
  const std::size_t at = text.rfind('@');
  // The last "@" splits the text. A leading "@" is stripped, so "@Example.ORG" gives the domain
  // "example.org", and a bare "@" leaves nothing and stays Nothing. A text without "@" is taken as
  // a domain as it stands.
  if (at == std::string::npos || at == 0) {
    result.Text = at == 0 ? text.substr(1) : text;
    if (!result.Text.empty()) result.Kind = TSenderEntry::Domain;
  } else {
    result.Text = text;
    result.Kind = TSenderEntry::Address;
  }
  return result;
}

std::string SenderAddressOf(std::string_view text) {
  const std::string_view inner = WithoutAngles(TrimText(text));
  std::vector<std::string_view> words;
  for (std::size_t i = 0; i < inner.size();) {
    while (i < inner.size() && IsBlank(inner[i])) ++i;
    const std::size_t start = i;
    while (i < inner.size() && !IsBlank(inner[i])) ++i;
    if (i > start) words.push_back(inner.substr(start, i - start));
  }
  // A single word is returned even without an "@".
  if (words.size() == 1) return LowerCaseAscii(words.front());
  std::string_view found;
  for (const std::string_view word : words) {
    if (word.find('@') == std::string_view::npos) continue;
    // A second word holding "@" makes the text ambiguous and gives an empty result; among several
    // words, none holding "@" also gives an empty result.
    if (!found.empty()) return {};
    found = word;
  }
  return LowerCaseAscii(found);
}

bool SenderEntryNames(const TSenderEntry& entry, std::string_view address) {
  switch (entry.Kind) {
    case TSenderEntry::Address: return address == entry.Text;
    case TSenderEntry::Domain: {
      const std::size_t at = address.rfind('@');
      return at != std::string_view::npos && address.substr(at + 1) == entry.Text;
    }
    case TSenderEntry::Nothing:
    case TSenderEntry::Pattern: break;
  }
  return false;
}

bool LooksLikeSenderPattern(std::string_view entry) {
  if (IsSenderPattern(entry)) return false;
  for (std::size_t i = 0; i < entry.size(); ++i) {
    // A backslash before a letter or digit, such as "\d", counts as pattern syntax; "\." alone
    // does not, since Unescaped reads it as a plain dot.
    if (std::string_view("*()|^$?{}[]").find(entry[i]) != std::string_view::npos) return true;
    if (entry[i] == '\\' && i + 1 < entry.size() && IsAlnum(entry[i + 1])) return true;
  }
  return false;
}

}  // namespace mailmoat
