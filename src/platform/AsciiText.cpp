/*
 * Byte-level helpers for ASCII text: trimming, case-insensitive comparison and search, splitting
 * and joining lines or pieces, and making text fit on one log line. LogLineText keeps printable
 * ASCII and valid UTF-8 as they are and escapes every other byte as \xNN.
 */
#include "platform/AsciiText.h"

namespace mailmoat {
namespace {

bool IsTrimmed(char c) {
  // Every byte up to and including space is trimmed (the controls and space); bytes of 0x80 and
  // above are kept.
  return static_cast<unsigned char>(c) <= 32;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// The length of the valid UTF-8 sequence of two or more bytes at the start of `text`, or 0.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  // Certain lead bytes narrow these bounds to rule out overlong forms, surrogates and code points
  // beyond U+10FFFF.
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  // Lead bytes 0xC0 and 0xC1 (overlong) and 0xF5 and above fall through to 0.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    // For example, E0 80 80 fails because 0x80 is below 0xA0.
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // overlong
    if (lead == 0xF4) high = 0x8F;  // beyond U+10FFFF
  } else {
    return 0;
  }
  // The length is checked before the continuation bytes are read; the caller must pass non-empty
  // text.
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return length;
}

void AppendEscaped(std::string& out, unsigned char c) {
  // Two lowercase hex digits, so ESC becomes \x1b.
  static const char Hex[] = "0123456789abcdef";
  out += "\\x";
  out += Hex[c >> 4];
  out += Hex[c & 0x0F];
}

}  // namespace

std::string_view TrimText(std::string_view text) {
  while (!text.empty() && IsTrimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsTrimmed(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view CutText(std::string_view text, std::size_t maxLength) {
  return text.substr(0, maxLength);
}

bool SameTextNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
  }
  return true;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameTextNoCase(text.substr(0, prefix.size()), prefix);
}

std::size_t FindNoCase(std::string_view text, std::string_view part) {
  // An empty part is found at 0, as with std::string_view::find.
  if (part.empty()) return 0;
  if (part.size() > text.size()) return std::string_view::npos;
  const char first = UpperAscii(part.front());
  for (std::size_t i = 0; i + part.size() <= text.size(); ++i) {
    // Comparing the first byte first skips the full comparison at most positions.
    if (UpperAscii(text[i]) == first && SameTextNoCase(text.substr(i, part.size()), part)) return i;
  }
  return std::string_view::npos;
}

bool ContainsNoCase(std::string_view text, std::string_view part) {
  return FindNoCase(text, part) != std::string_view::npos;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    // CR, LF and CRLF each end a line: "a\r\n\r\nb" gives "a", "", "b". A final line end adds no
    // empty line, and empty text gives no lines.
    const std::size_t brk = text.find_first_of("\r\n", pos);
    if (brk == std::string_view::npos) {
      lines.emplace_back(text.substr(pos));
      break;
    }
    lines.emplace_back(text.substr(pos, brk - pos));
    pos = brk + 1;
    if (text[brk] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
  }
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::size_t size = 0;
  // Every line, the last one included, gets CRLF, so joining split text normalises its line ends.
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> SplitText(std::string_view text, std::string_view separator) {
  // An empty separator yields the whole text as a single piece.
  if (separator.empty()) return {std::string(text)};
  std::vector<std::string> pieces;
  for (std::size_t at; (at = text.find(separator)) != std::string_view::npos;
       text.remove_prefix(at + separator.size())) {
    pieces.emplace_back(text.substr(0, at));
  }
  // There is always at least one piece: "a,,b" split on "," gives "a", "", "b", and "" gives one
  // empty piece.
  pieces.emplace_back(text);
  return pieces;
}

std::string JoinText(const std::vector<std::string>& pieces, std::string_view separator) {
  std::string text;
  for (const std::string& piece : pieces) {
    // Comparing addresses puts the separator before every piece except the first.
    if (&piece != &pieces.front()) text += separator;
    text += piece;
  }
  return text;
}

std::string LogLineText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Line breaks become spaces, so the result stays on one log line.
    if (c == '\r' || c == '\n') {
      out += ' ';
      ++i;
    } else if (c == '\t' || (c >= 0x20 && c < 0x7F)) {
      out += static_cast<char>(c);
      ++i;
    } else if (c < 0x80) {
      AppendEscaped(out, c);
      ++i;
    } else if (const std::size_t length = Utf8SequenceLength(text.substr(i));
               length != 0 && !(c == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0)) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      // A stray byte, or the start of a C1 control (the terminal's CSI among them).
      AppendEscaped(out, c);
      ++i;
    }
  }
  return out;
}

std::string_view FileNamePart(std::string_view fileName) {
  // Both slash and backslash count as separators; a name without either is returned whole.
  const std::size_t sep = fileName.find_last_of("/\\");
  return sep == std::string_view::npos ? fileName : fileName.substr(sep + 1);
}

}  // namespace mailmoat
