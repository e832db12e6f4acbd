#include "check/ArchiveWriter.h"

#include "platform/AsciiText.h"
#include "core/dataConfig.h"
#include "mail/TmsMessage.h"
#include "mail/TmsPOPClient.h"
#include "platform/Errors.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mailmoat {

namespace {

const std::string Rule54(54, '-');

// The names one second can take are 100 000; after this many taken ones the folder is
// evidently not usable and saying so beats searching on.
constexpr int MaxNameDraws = 1000;

}  // namespace

TArchiveWriter::TArchiveWriter(TConfigData& config, TRandomSource random) : Config(config), Random(std::move(random)) {
  std::random_device entropy;
  Generator.seed(static_cast<std::mt19937::result_type>(entropy()) ^
                 static_cast<std::mt19937::result_type>(Config.Clock()));
}

std::string TArchiveWriter::ArchiveFileName(std::time_t when, int number) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%02d%02d%04d%02d%02d%02d", local.tm_mon + 1, local.tm_mday, local.tm_year + 1900,
                local.tm_hour, local.tm_min, local.tm_sec);
  return stamp + std::to_string(number) + ".spam";
}

std::string TArchiveWriter::RejectionReasonLine(const std::string& reason) {
  const std::string trimmed(TrimText(reason));
  if (trimmed.empty()) return "X-SpamRejection3: unknown or unavailable";
  if (trimmed == "ok") return "X-SpamRejection3: selected for deletion during check and view";
  return "X-SpamRejection3: " + reason;
}

namespace {

TmsHeaders RejectionLines(const std::string& reason) {
  return {"X-SpamRejection1: " + Rule54, "X-SpamRejection2: Reason this message was rejected by Mailmoat Pro:",
          TArchiveWriter::RejectionReasonLine(reason), "X-SpamRejection4: " + Rule54};
}

// What the sender's own rejection lines are renamed to: "X-" + this + the rest of the name.
constexpr std::string_view RenamedPrefix = "Original-";
constexpr std::string_view RejectionName = "X-SpamRejection";

}  // namespace

void TArchiveWriter::AddRejectionLines(TmsHeaders& headers, const std::string& reason) {
  auto blank = headers.begin();
  for (; blank != headers.end() && !blank->empty(); ++blank)
    if (StartsWithNoCase(*blank, RejectionName)) blank->insert(2, RenamedPrefix);
  const TmsHeaders lines = RejectionLines(reason);
  headers.insert(blank, lines.begin(), lines.end());
}

std::vector<std::string_view> TArchiveWriter::ArchivePieces(std::string_view raw, const std::string& reason,
                                                            std::string& lines) {
  // Lines break at CR LF, CR or LF, as every reader of the file splits them; the header
  // block ends at the first empty line. The added lines break as the header lines do.
  std::vector<std::string_view> pieces;
  std::string_view eol = "\r\n";
  std::size_t from = 0;  // the start of the text not yet in a piece
  std::size_t pos = 0;   // the start of the line in hand
  std::size_t blank = std::string_view::npos;
  while (pos < raw.size()) {
    const std::size_t brk = raw.find_first_of("\r\n", pos);
    if (brk == pos) {
      blank = pos;
      break;
    }
    if (StartsWithNoCase(raw.substr(pos), RejectionName)) {
      pieces.push_back(raw.substr(from, pos + 2 - from));
      pieces.push_back(RenamedPrefix);
      from = pos + 2;
    }
    if (brk == std::string_view::npos) break;
    pos = brk + 1;
    const bool crlf = raw[brk] == '\r' && pos < raw.size() && raw[pos] == '\n';
    if (crlf) ++pos;
    eol = crlf || raw[brk] == '\r' ? "\r\n" : "\n";
  }
  lines.clear();
  for (const std::string& line : RejectionLines(reason)) {
    lines += line;
    lines += eol;
  }
  if (blank != std::string_view::npos) {
    pieces.push_back(raw.substr(from, blank - from));
    pieces.push_back(lines);
    pieces.push_back(raw.substr(blank));
  } else {
    // Headers only: the lines go after the last one.
    pieces.push_back(raw.substr(from));
    if (!raw.empty() && raw.back() != '\n' && raw.back() != '\r') pieces.push_back(eol);
    pieces.push_back(lines);
  }
  return pieces;
}

std::string TArchiveWriter::AddRejectionLines(std::string_view raw, const std::string& reason) {
  std::string lines;
  std::string out;
  for (const std::string_view piece : ArchivePieces(raw, reason, lines)) out += piece;
  return out;
}

TPath TArchiveWriter::FreeFileName(const TPath& dir) {
  const std::time_t now = Config.Clock();
  std::uniform_int_distribution<int> numbers(0, 99999);
  for (int i = 0; i < MaxNameDraws; ++i) {
    const int drawn = Random ? Random() : numbers(Generator);
    const TPath path = dir / ArchiveFileName(now, ((drawn % 100000) + 100000) % 100000);
    // Two messages archived within one second must not overwrite one another.
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) return path;
  }
  throw EInOutError("No free archive file name in " + dir.string());
}

TPath TArchiveWriter::WriteArchiveFile(const TPath& dir, const std::vector<std::string_view>& pieces) {
  std::string work = (dir / ".archive.XXXXXX").string();
  const int fd = ::mkostemp(work.data(), O_CLOEXEC);
  if (fd < 0) throw EInOutError("Cannot create " + work + ": " + ErrnoText(errno));
  const auto fail = [&](const std::string& what, int err) {
    ::close(fd);
    ::unlink(work.c_str());
    throw EInOutError(what + " " + work + ": " + ErrnoText(err));
  };
  // Mail the program deleted on the server: for the user's eyes only.
  if (::fchmod(fd, 0600) != 0) fail("Cannot protect", errno);
  for (std::string_view piece : pieces) {
    while (!piece.empty()) {
      const ssize_t n = ::write(fd, piece.data(), piece.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) fail("Cannot write", errno);
      piece.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  if (::fsync(fd) != 0) fail("Cannot write", errno);
  if (::close(fd) != 0) {
    const int err = errno;
    ::unlink(work.c_str());
    throw EInOutError("Cannot write " + work + ": " + ErrnoText(err));
  }
  // A file under the archive name is always complete, and never replaces another one.
  std::string error;
  for (int attempt = 0; attempt < MaxNameDraws; ++attempt) {
    const TPath path = FreeFileName(dir);
    if (RenameNoReplace(work, path, &error)) {
      const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
      }
      return path;
    }
    if (FileExists(work) && !FileExists(path)) break;
  }
  ::unlink(work.c_str());
  throw EInOutError("Cannot name the archive file in " + dir.string() + ": " + error);
}

bool TArchiveWriter::Fail(const std::string& error) {
  FLastError = error;
  return false;
}

bool TArchiveWriter::LeftShort(const TmsPOPClient& pop, std::int64_t listedSize) {
  if (!pop.RetrievedShort(listedSize)) return false;
  Config.Log(TLogClass::All, "! Message " + std::to_string(pop.CurrentMessage + 1) + ": the server sent " +
                                 std::to_string(pop.RetrievedText().size()) + " of " + std::to_string(listedSize) +
                                 " bytes; it was left on the server");
  return true;
}

bool TArchiveWriter::ArchiveMessage(TmsMessage& msg, TmsPOPClient& pop, const ProfileRecord& profile,
                                    const std::string& reason, bool retrieveFirst, std::int64_t listedSize) {
  FLastError.clear();
  FLastLeftShort = false;
  if (profile.ArchiveDir.empty()) return true;
  const TPath dir = Config.ArchivePath(profile);
  try {
    EnsurePrivateDirectory(dir);
  } catch (const std::exception& e) {
    Config.Log(TLogClass::Normal, std::string("! Archiving error: ") + e.what());
    return Fail(std::string("Archiving error: ") + e.what());
  }

  if (retrieveFirst) {
    try {
      // Only archived: the text is written as it came and never parsed.
      pop.RetrieveMessage(false);
    } catch (const std::exception& e) {
      if (!pop.RetrievedWhole()) {
        // Only a whole copy may stand in for the message; without one it stays on the server.
        Config.Log(TLogClass::All,
                   std::string("! Unable to retrieve message body - archiving header only (error: ") + e.what() + ")");
        Config.Log(TLogClass::All, "! The message was not archived and stays on the server");
        if (!pop.Connected()) throw;
        return Fail(std::string("Unable to retrieve message body: ") + e.what());
      }
      Config.Log(
          TLogClass::All,
          std::string("! Error after retrieving the message - archiving it as retrieved (error: ") + e.what() + ")");
    }
  }
  // The message as it arrived, when a whole copy of this one is at hand.
  const bool asRetrieved = pop.RetrievedWhole() && pop.RetrievedMessage() == pop.CurrentMessage;
  if (asRetrieved && LeftShort(pop, listedSize)) {
    pop.ForgetRetrieved();
    FLastLeftShort = true;
    return Fail("The server sent only part of the message");
  }

  TPath path;
  try {
    std::string lines;
    std::string saved;
    std::vector<std::string_view> pieces;
    if (asRetrieved) {
      pieces = ArchivePieces(pop.RetrievedText(), reason, lines);
    } else {
      AddRejectionLines(msg.Headers, reason);
      saved = msg.SaveToString();
      pieces = {saved};
    }
    path = WriteArchiveFile(dir, pieces);
  } catch (const std::exception& e) {
    Config.Log(TLogClass::Normal, std::string("! Archiving error: ") + e.what());
    return Fail(std::string("Archiving error: ") + e.what());
  }
  if (asRetrieved) pop.ForgetRetrieved();
  FLastFile = path;
  Config.Log(TLogClass::All, "~ Rejected message archived to " + path.string());
  return true;
}

}  // namespace mailmoat
