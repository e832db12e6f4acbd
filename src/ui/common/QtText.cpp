/*
 * Converts between the core's byte strings and the QString the windows show, choosing a charset
 * when the bytes do not say which one they use. TextToQString and QStringToText are the plain
 * UTF-8 round trip. CharsetToQString tries a declared charset first, with UTF-8, windows-1252 and
 * Latin-1 behind it. HeaderToQString walks a raw header value: it decodes the RFC 2047 words that
 * EncodedWordAt finds in their own charset and hands the bytes between them to CharsetToQString.
 * RawHeaderValue, DeclaredCharset and HeaderCharset pull the raw value and its charsets out of a
 * header block.
 */
#include "ui/common/QtText.h"

#include "mail/MailHeaders.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <optional>

namespace mailmoat {

QString TextToQString(std::string_view bytes) {
  const QByteArrayView view(bytes.data(), static_cast<qsizetype>(bytes.size()));
  // The decoder is stateless, so its error flag covers this call alone. One bad sequence anywhere
  // sends the whole text to Latin-1; for example, the bytes c, a, f, 0xE9 read as café.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(view);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(view);
}

std::string QStringToText(const QString& text, std::size_t maxBytes) {
  const QByteArray utf8 = text.toUtf8();
  std::string bytes(utf8.constData(), static_cast<std::size_t>(utf8.size()));
  if (bytes.size() <= maxBytes) return bytes;
  // Example: é is the two bytes 0xC3 0xA9. With maxBytes 1, bytes[1] is a continuation byte, so
  // cut falls to 0 and the result is empty.
  std::size_t cut = maxBytes;
  // A continuation byte (10xxxxxx) cannot start a character: back up to the one that does.
  while (cut > 0 && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) --cut;
  bytes.resize(cut);
  return bytes;
}

namespace {

QByteArrayView View(std::string_view bytes) {
  return QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool IsAscii(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Nothing when the converter does not know the charset.
std::optional<QString> DecodeIn(std::string_view bytes, std::string_view charset) {
  // A known charset always yields text, even where the bytes are not valid in it. Only an empty or
  // unknown name gives nothing.
  if (charset.empty()) return std::nullopt;
  const QByteArray name(charset.data(), static_cast<qsizetype>(charset.size()));
  QStringDecoder decoder(name.constData(), QStringDecoder::Flag::Stateless);
  if (!decoder.isValid()) return std::nullopt;
  return decoder.decode(View(bytes));
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// One encoded word at the start of `text`: its charset (language cut off), its bytes and
// its length; nothing when the text there is no well-formed encoded word.
struct TEncodedWord {
  std::string Charset;
  std::string Bytes;
  std::size_t Length = 0;
};

std::optional<TEncodedWord> EncodedWordAt(std::string_view text) {
  if (text.substr(0, 2) != "=?") return std::nullopt;
  const std::size_t q1 = text.find('?', 2);
  // q1 is the ? that ends the charset, so the kind letter sits at q1 + 1 and the payload starts at
  // q1 + 3. Example: in =?utf-8?Q?a_b?=, q1 is 7, end is 13, the payload is a_b and Length is 15.
  if (q1 == std::string_view::npos || q1 + 2 >= text.size() || text[q1 + 2] != '?') return std::nullopt;
  const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(text[q1 + 1])));
  if (kind != 'B' && kind != 'Q') return std::nullopt;
  const std::size_t end = text.find("?=", q1 + 3);
  if (end == std::string_view::npos) return std::nullopt;
  const std::string_view payload = text.substr(q1 + 3, end - q1 - 3);
  if (payload.find_first_of(" \t") != std::string_view::npos) return std::nullopt;
  std::string_view charset = text.substr(2, q1 - 2);
  // A language after * is cut off, so utf-8*en gives utf-8. A name left empty refuses the word.
  charset = charset.substr(0, charset.find('*'));
  if (charset.empty()) return std::nullopt;

  TEncodedWord word;
  word.Charset = std::string(charset);
  word.Length = end + 2;
  if (kind == 'B') {
    const auto decoded = QByteArray::fromBase64Encoding(
        QByteArray(payload.data(), static_cast<qsizetype>(payload.size())), QByteArray::AbortOnBase64DecodingErrors);
    // Any base64 error refuses the whole word, which then stays in the plain text as received.
    if (!decoded) return std::nullopt;
    word.Bytes.assign(decoded.decoded.constData(), static_cast<std::size_t>(decoded.decoded.size()));
  } else {
    for (std::size_t i = 0; i < payload.size(); ++i) {
      const char c = payload[i];
      // In Q encoding, _ is a space, = followed by two hex digits is that byte, and any other
      // character is kept as it is, a lone = included.
      if (c == '_') {
        word.Bytes += ' ';
      } else if (c == '=' && i + 2 < payload.size() && std::isxdigit(static_cast<unsigned char>(payload[i + 1])) &&
                 std::isxdigit(static_cast<unsigned char>(payload[i + 2]))) {
        word.Bytes += static_cast<char>(std::stoi(std::string(payload.substr(i + 1, 2)), nullptr, 16));
        i += 2;
      } else {
        word.Bytes += c;
      }
    }
  }
  return word;
}

}  // namespace

QString CharsetToQString(std::string_view bytes, std::string_view charset) {
  if (IsAscii(bytes)) return QString::fromLatin1(View(bytes));
  if (auto text = DecodeIn(bytes, charset)) return *text;
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(View(bytes));
  if (!utf8.hasError()) return text;
  // When neither the declared charset nor UTF-8 fits, windows-1252 is tried, then Latin-1 if the
  // converter does not know windows-1252.
  if (auto western = DecodeIn(bytes, "windows-1252")) return *western;
  return QString::fromLatin1(View(bytes));
}

QString HeaderToQString(std::string_view raw, std::string_view fallbackCharset) {
  QString result;
  std::string plain;       // raw bytes not yet shown
  std::string runCharset;  // the charset of the encoded words not yet shown
  std::string runBytes;
  std::string runRaw;  // those words as received, shown when the charset is unknown
  // Shows the pending run as its joined bytes in their charset. When the converter does not know
  // that charset, it shows the encoded words exactly as received.
  const auto flushRun = [&] {
    if (runRaw.empty()) return;
    if (auto text = DecodeIn(runBytes, runCharset))
      result += *text;
    else
      result += CharsetToQString(runRaw, fallbackCharset);
    runCharset.clear();
    runBytes.clear();
    runRaw.clear();
  };
  std::size_t i = 0;
  while (i < raw.size()) {
    if (auto word = EncodedWordAt(raw.substr(i))) {
      // Blanks between two encoded words are folding, not text.
      const bool onlyBlanks = plain.find_first_not_of(" \t\r\n") == std::string::npos;
      // Example: for =?utf-8?Q?a?= =?utf-8?Q?b?=, plain holds one space when the second word is
      // found. Because a run is pending, the space is dropped and the two words' bytes join to ab.
      // An empty plain counts as blanks too.
      if (!(onlyBlanks && !runRaw.empty())) {
        flushRun();
        result += CharsetToQString(plain, fallbackCharset);
      }
      plain.clear();
      // Words in one charset are joined as bytes first: a character may be split across two.
      if (!runRaw.empty() && !EqualNoCase(runCharset, word->Charset)) flushRun();
      runCharset = word->Charset;
      runBytes += word->Bytes;
      runRaw += std::string(raw.substr(i, word->Length));
      i += word->Length;
    } else {
      plain += raw[i];
      ++i;
    }
  }
  flushRun();
  result += CharsetToQString(plain, fallbackCharset);
  return result;
}

std::string RawHeaderValue(std::string_view headerText, std::string_view name) {
  std::string value;
  bool inside = false;
  std::size_t pos = 0;
  while (pos < headerText.size()) {
    std::size_t end = headerText.find('\n', pos);
    if (end == std::string_view::npos) end = headerText.size();
    std::string_view line = headerText.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // An empty line ends the header block, so no header after it is read.
    if (line.empty()) break;
    if (inside) {
      // Only the first header with this name is read: the next line that is not a continuation
      // ends the search.
      if (line[0] != ' ' && line[0] != '\t') break;
      const std::size_t text = line.find_first_not_of(" \t");
      // Each continuation adds one space and its text without leading blanks. For example,
      // "Subject: a" followed by a folded " b" gives "a b".
      if (text != std::string_view::npos) value += ' ' + std::string(line.substr(text));
      continue;
    }
    // The colon must follow the name directly; a name with blanks before the colon does not match.
    if (line.size() > name.size() && line[name.size()] == ':' && EqualNoCase(line.substr(0, name.size()), name)) {
      inside = true;
      value = std::string(line.substr(name.size() + 1));
    }
  }
  const std::size_t first = value.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  return value.substr(first, value.find_last_not_of(" \t") - first + 1);
}

std::string DeclaredCharset(std::string_view headerText) {
  return TmsParam(RawHeaderValue(headerText, "Content-Type"), "charset");
}

std::string HeaderCharset(std::string_view raw, std::string_view fallback) {
  // Each =? is tried in turn, so a malformed one is passed over in favour of the next well-formed
  // word.
  for (std::size_t i = raw.find("=?"); i != std::string_view::npos; i = raw.find("=?", i + 2))
    if (auto word = EncodedWordAt(raw.substr(i))) return word->Charset;
  return std::string(fallback);
}

}  // namespace mailmoat
