#pragma once

#include <QString>

#include <cstddef>
#include <string>
#include <string_view>

namespace mailmoat {

// The core keeps text as bytes; the windows show QString. Bytes that are valid UTF-8 are shown
// as UTF-8, any other bytes as Latin-1, so that every byte of a message header stays visible.
QString TextToQString(std::string_view bytes);

// What the user typed, as UTF-8 bytes. With `maxBytes` the text is cut to at most that many
// bytes at a character boundary, for record fields with a byte limit.
std::string QStringToText(const QString& text, std::size_t maxBytes = std::string::npos);

// Bytes in a named character set (any name the converter knows, case-insensitive). Bytes
// that are plain ASCII, or a charset nobody declared or the converter does not know, fall
// back to TextToQString's rule, with windows-1252 in place of Latin-1.
QString CharsetToQString(std::string_view bytes, std::string_view charset);

// A header value as received: RFC 2047 encoded words ("=?charset?B?...?=", "Q" too, with an
// RFC 2231 language after "*") decoded in their own charset, the blanks between two encoded
// words dropped. Raw 8-bit bytes outside encoded words are read in `fallbackCharset` (the
// message's declared body charset) when given, else as CharsetToQString reads them. A word in
// a charset the converter does not know, or with broken base64, is shown as it stands.
QString HeaderToQString(std::string_view raw, std::string_view fallbackCharset = {});

// The value of header `name` (ignoring case) in a block of header lines separated by "\n" or
// "\r\n", unfolded but not decoded: the bytes as received. Empty when missing.
std::string RawHeaderValue(std::string_view headerText, std::string_view name);

// The charset a block of header lines declares for the body (Content-Type's "charset"
// parameter), empty when none.
std::string DeclaredCharset(std::string_view headerText);

// The charset of the first encoded word in a raw header value, else `fallback`.
std::string HeaderCharset(std::string_view raw, std::string_view fallback);

}  // namespace mailmoat
