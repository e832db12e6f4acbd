/*
 * Holds one mail message and works out its media type from the body and the attachments. Loading
 * hands the raw text to TMimeParser and saving hands the whole message to TMimeWriter; both work
 * on this object directly. LoadHeaderSummary and LoadHeadersFromFile only feed header lines to
 * ParseHeaders. OpenAttachment writes attachments into private temporary files and records their
 * paths, and the destructor deletes those files. Boundary digits come from the injected source
 * when one is set, otherwise from the generator seeded once in the constructor.
 */
#include "mail/TmsMessage.h"

#include "platform/AsciiText.h"
#include "mail/MessageErrors.h"
#include "mail/MimeParser.h"
#include "mail/MimeWriter.h"
#include "platform/FileSystem.h"
#include "platform/Shell.h"
#include "platform/TempFiles.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <istream>
#include <iterator>
#include <ostream>
#include <sstream>
#include <unistd.h>

namespace mailmoat {
namespace {

// The bytes added to the window at each step of LoadHeadersFromFile. It equals the default limit,
// so a call with the default limit reads once.
constexpr std::size_t kHeaderWindow = 2048;

// An empty list gives false, so a message without attachments is never multipart/alternative.
bool AllNamesAlternative(const TmsAttList& attachments) {
  if (attachments.Empty()) return false;
  for (const TmsAttItem& item : attachments) {
    if (!LowerCaseAscii(FileNamePart(item.FileName())).starts_with("_alt.")) return false;
  }
  return true;
}

// Replaces any file at `path` by a new one of our own. The folder is shared with other
// users, so a link planted under the name is never followed and someone else's file is
// never written into.
void WritePrivateFile(const std::string& path, std::string_view data) {
  // When the old file cannot be removed, open() below fails and says why.
  ::unlink(path.c_str());
  // O_EXCL makes the open fail if the name reappears after the unlink, instead of reusing that
  // file. Mode 0600 keeps the new file to its owner.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // errno is copied at once, because building the message text allocates and may change it.
    const int err = errno;
    throw EInOutError("Cannot create " + path + ": " + ErrnoText(err));
  }
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    // A write interrupted by a signal is retried. A zero return counts as a failure, so the loop
    // cannot spin.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int err = errno;
      ::close(fd);
      throw EInOutError("Cannot write " + path + ": " + ErrnoText(err));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    const int err = errno;
    throw EInOutError("Cannot write " + path + ": " + ErrnoText(err));
  }
}

}  // namespace

// The generator is seeded once here. The default opener calls ShellOpen; SetShellOpener replaces
// it.
TmsMessage::TmsMessage()
    : Random(std::random_device{}()),
      ShellOpener([](const std::string& path, std::string* error) { return ShellOpen(path, error); }) {
}

TmsMessage::~TmsMessage() {
  for (const std::string& path : FTempFiles) ::unlink(path.c_str());
}

void TmsMessage::SetSubject(std::string_view subject) {
  FSubject.assign(CutText(subject, kMaxFieldLength));
}

void TmsMessage::SetContentType(std::string_view type) {
  FContentType = LowerCaseAscii(CutText(type, kMaxFieldLength));
}

// The order of the cases decides the type. A lone attachment "_HtmBody.HTM" with no body
// lower-cases to "_htmbody.htm" and gives text/html. A lone "_alt.htm" is caught earlier and gives
// multipart/alternative. Any body text together with attachments gives multipart/mixed.
std::string TmsMessage::ContentType() {
  std::string result;
  if (Encoding == meUU) {
    result.clear();
  } else if (AllNamesAlternative(Attachments)) {
    result = "multipart/alternative";
  } else if (Attachments.Count() == 1 && Body.empty() &&
             LowerCaseAscii(FileNamePart(Attachments[0].FileName())) == "_rtfbody.rtf") {
    result = "text/rtf";
  } else if (Attachments.Count() == 1 && Body.empty() &&
             LowerCaseAscii(FileNamePart(Attachments[0].FileName())) == "_htmbody.htm") {
    result = "text/html";
  } else if (!Body.empty()) {
    result = !Attachments.Empty() ? "multipart/mixed" : (FContentType.empty() ? "text/plain" : FContentType);
  } else if (Attachments.Count() == 1) {
    result = Attachments[0].ContentType();
  } else {
    result = Attachments.Empty() ? "text/plain" : "multipart/mixed";
  }
  // Only the stored copy is lower-cased and cut to length; the returned text is exactly what the
  // chosen case produced.
  SetContentType(result);
  return result;
}

void TmsMessage::Clear() {
  Body.clear();
  Attachments.Clear();
  Sender.Clear();
  Headers.clear();
  FSubject.clear();
  Recipients.Clear();
  CC.Clear();
  BCC.Clear();
  Encoding = meMIME;
  CharSet = csUSASCII;
  BodyCharset.clear();
  Priority = ptNormal;
  ReturnReceipt = false;
  FContentType.clear();
}

void TmsMessage::ParseHeaders(const TmsHeaders& lines) {
  ParseMailAddress(GetHeaderValue(lines, "FROM"), Sender);
  std::vector<std::string> entries;
  const auto addAll = [&](std::string_view name, TmsAddressList& list) {
    GetHeaderAddresses(lines, name, entries);
    for (const std::string& entry : entries) {
      TmsMailAddress address;
      ParseMailAddress(entry, address);
      list.Add(std::move(address));
    }
  };
  addAll("TO", Recipients);
  addAll("CC", CC);
  addAll("BCC", BCC);
  // An absent or empty Subject leaves the earlier subject in place.
  if (const std::string subject = GetHeaderValue(lines, "Subject"); !subject.empty()) SetSubject(subject);
  const std::string priority = GetHeaderValue(lines, "X-Priority");
  // The value must match exactly: "1 (Highest)" gives ptNormal.
  Priority = priority == "1" ? ptHigh : priority == "5" ? ptLow : ptNormal;
  if (!GetHeaderValue(lines, "Return-receipt-to").empty()) ReturnReceipt = true;
  Headers = lines;
}

void TmsMessage::LoadHeaderSummary(const std::vector<std::string>& responseLines) {
  Clear();
  ParseHeaders(responseLines);
}

void TmsMessage::LoadFromStream(std::istream& stream) {
  const std::string raw{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  if (stream.bad()) throw EInOutError("Cannot read the message text");
  LoadFromString(raw);
}

void TmsMessage::LoadFromString(std::string_view raw) {
  // The parser keeps its own copy: the error fallback attaches the raw text, and the caller's
  // buffer may go before the message does.
  const std::string copy(raw);
  TMimeParser(*this, copy).Parse();
}

// Unlike LoadFromString, this clears first, so the address lists are not appended to.
void TmsMessage::LoadFromFile(const std::string& path) {
  Clear();
  const std::string raw = ReadWholeFile(path);
  TMimeParser(*this, raw).Parse();
}

void TmsMessage::LoadHeadersFromFile(std::istream& file, std::size_t limit) {
  file.clear();
  file.seekg(0);
  // Read in steps, so that a long limit costs no more than the header block.
  std::string window;
  while (window.size() < limit) {
    const std::size_t had = window.size();
    window.resize(std::min(limit, had + kHeaderWindow));
    file.read(window.data() + had, static_cast<std::streamsize>(window.size() - had));
    if (file.bad()) throw EInOutError("Cannot read the message file");
    window.resize(had + static_cast<std::size_t>(file.gcount()));
    // The search starts up to two bytes before the new data, so a blank line split across two
    // reads is still found. For example, with had = 2048, "\n\r" at the end and "\n" first in the
    // new step, the search from 2046 finds "\n\r\n".
    if (file.eof() || window.find("\n\r\n", had > 2 ? had - 2 : 0) != std::string::npos ||
        window.find("\n\n", had > 1 ? had - 1 : 0) != std::string::npos)
      break;
  }
  // This resets eof and fail, so the caller can go on using the stream.
  file.clear();
  if (window.empty()) return;
  TmsHeaders lines = SplitLines(window);
  // Lines read past the header block in the same window are dropped here.
  CutHeadersAtBlankLine(lines);
  ParseHeaders(lines);
}

void TmsMessage::SaveToStream(std::ostream& stream) {
  const std::string text = SaveToString();
  if (stream.tellp() > 0) stream.seekp(0);
  stream.write(text.data(), static_cast<std::streamsize>(text.size()));
  stream.flush();
  if (!stream) throw EInOutError("Cannot write the message text");
}

std::string TmsMessage::SaveToString() {
  std::string text;
  TMimeWriter(*this, text).Write();
  return text;
}

void TmsMessage::SaveToFile(const std::string& path) {
  WriteFileAtomic(path, SaveToString());
}

std::string TmsMessage::NewBoundary() {
  std::uniform_int_distribution<int> digits(0, 8);
  std::string boundary;
  for (int i = 0; i < 8; ++i) {
    const int digit = DigitSource ? DigitSource() : digits(Random);
    // This folds any drawn number into 0 to 8, negatives included. For example, -1 gives (-1 + 9)
    // % 9 = 8, and 10 gives 1.
    boundary += static_cast<char>('0' + ((digit % 9) + 9) % 9);
  }
  return boundary;
}

std::string TmsMessage::SafeTempFileName(std::string_view fileName) {
  std::string name;
  for (const char c : FileNamePart(fileName)) {
    const auto b = static_cast<unsigned char>(c);
    // Bytes of 128 and above stay, so UTF-8 names survive. Only control bytes and DEL are dropped.
    if (b >= 32 && b != 127) name += c;
  }
  if (name.empty() || name == "." || name == "..") name = "attachment";
  return name;
}

void TmsMessage::OpenAttachment(std::size_t index) {
  if (index >= Attachments.Count()) {
    throw EAttachmentOpenError("There is no attachment #" + std::to_string(index));
  }
  const TmsAttItem& item = Attachments[index];
  if (item.FileName().empty()) {
    throw EAttachmentOpenError("Unable to execute attachment #" + std::to_string(index) +
                               "\nbecause file name is blank");
  }
  // Only the bare name is used. A second attachment with the same name replaces the earlier file
  // and records the path again.
  const std::string path = (TPath(TempDirectory()) / SafeTempFileName(item.FileName())).string();
  WritePrivateFile(path, item.Data);
  // The path is recorded before the opener runs, so the destructor deletes the file even when
  // opening fails.
  FTempFiles.push_back(path);
  std::string error;
  if (!ShellOpener(path, &error))
    throw EAttachmentOpenError(error.empty() ? "No program is set up to open " + path : error);
}

}  // namespace mailmoat
