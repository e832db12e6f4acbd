#include "mail/TmsPOPClient.h"

#include "platform/AsciiText.h"
#include "platform/FileSystem.h"
#include "mail/SocketErrors.h"
#include "mail/TmsMessage.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <ctime>
#include <new>
#include <utility>
#include <vector>

namespace mailmoat {

namespace {

bool ToInt64(std::string_view text, std::int64_t& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// RFC 1939 section 3: the final "." line goes and a leading "." that was doubled for the
// transfer is removed, so the message is what the sender wrote. Done in place: the text of
// a large message is never held twice.
void Unstuff(std::string& text) {
  std::size_t out = 0;
  bool lineStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (lineStart && c == '.') {
      const std::string_view rest = std::string_view(text).substr(i);
      if (rest == ".\r\n" || rest == ".\n" || rest == ".") break;
      lineStart = false;
      if (rest.size() > 1 && rest[1] == '.') continue;
    }
    text[out++] = c;
    lineStart = c == '\n';
  }
  text.resize(out);
}

// The room a RETR reply is given before it is read, from the size the server gave, so that
// the text of a large message does not grow by doubling (briefly holding it three times).
// The slack covers the doubled dots, the "." line and what the socket reads beyond the end.
std::size_t ReplyRoom(std::int64_t size) {
  constexpr std::int64_t Slack = 256 * 1024;
  // The server's word only: never more than this is set aside ahead of the data.
  constexpr std::int64_t MostReserved = std::int64_t{1} << 30;
  if (size <= 0) return 0;
  return static_cast<std::size_t>(std::min(size + size / 64 + Slack, MostReserved));
}

}  // namespace

// The longest reply to CAPA taken: a few dozen short lines in practice.
constexpr std::int64_t CapaReplyLimit = 64 * 1024;
// The bytes a listing line may take on average: "n size" or "n id" with an id of at most 70.
constexpr std::int64_t ListingLineBytes = 100;

std::int64_t TmsPOPClient::MessageLimitFor(std::int64_t listedSize) {
  if (listedSize < 0) return UnlistedMessageLimit;
  return std::min(listedSize + listedSize / 2 + 64 * 1024, LargestMessageLimit);
}

std::string ReplyToken(std::string_view line, int n) {
  std::string_view rest = TrimBlanks(line);
  for (int i = 0; i < n; ++i) {
    const std::size_t blank = rest.find(' ');
    if (blank == std::string_view::npos) return {};
    rest = TrimBlanks(rest.substr(blank + 1));
  }
  return std::string(TrimBlanks(rest.substr(0, rest.find(' '))));
}

void TmsPOPClient::OpenLog() {
  if (Log.is_open()) Log.close();
  if (ProtocolLogFile.empty()) return;
  PreparePrivateFile(ProtocolLogFile);  // it quotes the mail it transfers
  Log.open(ProtocolLogFile, std::ios::app | std::ios::binary);
  const std::time_t now = std::time(nullptr);
  char stamp[32] = "";
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::localtime(&now));
  LogLine("", std::string("--- ") + stamp + " connecting to " + Host() + ":" + std::to_string(Port));
}

void TmsPOPClient::LogLine(std::string_view prefix, std::string_view line) {
  if (!Log.is_open()) return;
  Log << prefix << LogLineText(line) << '\n';
  Log.flush();
}

TmsPOPClient::TBusyScope::TBusyScope(bool& busy) : Busy(busy) {
  if (Busy) throw EmsError("The POP3 connection is busy with another command");
  Busy = true;
}

template <typename TOperation>
auto TmsPOPClient::Exchange(TOperation operation) {
  const TBusyScope busy(Busy);
  try {
    return operation(busy);
  } catch (const EmsProtocolError&) {
    Outstanding.clear();
    Abandon();
    throw;
  } catch (const EmsServerError&) {
    // A plain "-ERR": the reply fitted its command and the session goes on.
    throw;
  } catch (...) {
    // After a time-out or a broken stream a late reply would be taken as the answer to the
    // next command; only a new connection is safe.
    Outstanding.clear();
    Abandon();
    throw;
  }
}

void TmsPOPClient::SendCommand(const TBusyScope&, const std::string& command) {
  // A line break in a user name or password would smuggle in commands of its own.
  if (command.find_first_of("\r\n") != std::string::npos)
    throw EmsError("Line breaks are not allowed in a POP3 command");
  // Replies of commands sent ahead come first.
  SettleQueue();
  LogLine("> ", command.starts_with("PASS ") ? std::string_view("PASS ********") : std::string_view(command));
  SendText(command + "\r\n");
}

std::string TmsPOPClient::QueuedCommand(TQueued kind, int index) {
  const std::string number = std::to_string(index + 1);
  switch (kind) {
    case TQueued::Top: return "TOP " + number + " 1";
    case TQueued::Retr: return "RETR " + number;
    case TQueued::Dele: return "DELE " + number;
  }
  return {};
}

void TmsPOPClient::Queue(TQueued kind, int index, std::int64_t expectedBytes) {
  // A wrong number is the caller's mistake, not the connection's: it stays up.
  if (index < 0 || index >= MessageCount) throw EmsError("No message " + std::to_string(index + 1) + " to ask for");
  Exchange([&](const TBusyScope&) {
    const std::string command = QueuedCommand(kind, index);
    LogLine("> ", command);
    SendText(command + "\r\n");
    Outstanding.push_back({kind, index, expectedBytes, command.size() + 2});
    FInFlightBytes += expectedBytes;
    FInFlightCommandBytes += command.size() + 2;
  });
}

void TmsPOPClient::DropFront() {
  const TOutstanding front = Outstanding.front();
  Outstanding.pop_front();
  FInFlightBytes -= front.Expected;
  FInFlightCommandBytes -= front.CommandBytes;
  std::string reply;
  const bool ok = ReadStatus(reply);
  if (ok && front.Kind != TQueued::Dele) {
    std::string dropped;
    ReadMultiLine(dropped, -1, front.Kind == TQueued::Top ? HeaderReplyLimit : MessageLimitFor(front.Expected),
                  "The reply to " + QueuedCommand(front.Kind, front.Index));
    LogLine("< ", "(" + std::to_string(dropped.size()) + " bytes, not wanted)");
  }
  if (!ok && front.Kind == TQueued::Dele) DeleteErrors.push_back(reply);
}

bool TmsPOPClient::AwaitQueued(TQueued kind, std::string& reply) {
  const bool wanted = std::any_of(Outstanding.begin(), Outstanding.end(),
                                  [&](const TOutstanding& o) { return o.Kind == kind && o.Index == CurrentMessage; });
  if (!wanted) {
    SettleQueue();
    return false;
  }
  while (Outstanding.front().Kind != kind || Outstanding.front().Index != CurrentMessage) DropFront();
  const TOutstanding front = Outstanding.front();
  Outstanding.pop_front();
  FInFlightBytes -= front.Expected;
  FInFlightCommandBytes -= front.CommandBytes;
  if (!ReadStatus(reply)) throw EmsServerError(reply);
  return true;
}

void TmsPOPClient::SettleQueue() {
  while (!Outstanding.empty()) DropFront();
}

std::vector<std::string> TmsPOPClient::Settle() {
  Exchange([this](const TBusyScope&) { SettleQueue(); });
  return std::exchange(DeleteErrors, {});
}

std::string TmsPOPClient::QueuedOrSent(const TBusyScope& busy, TQueued kind, const std::string& command) {
  std::string reply;
  if (AwaitQueued(kind, reply)) return reply;
  return Command(busy, command);
}

bool TmsPOPClient::HasCapability(std::string_view name) const {
  return std::find(FCapabilities.begin(), FCapabilities.end(), name) != FCapabilities.end();
}

void TmsPOPClient::ClearListing() {
  Listed.clear();
  Listed.shrink_to_fit();
  UidText.clear();
  UidText.shrink_to_fit();
  SizesListed = false;
  UidsListed = false;
  FListedCount = -1;
}

int TmsPOPClient::ReadListing(bool uids, std::int64_t limit) {
  // Line by line: the reply of a large mailbox is never held whole. Its lines share one
  // deadline, so an endless listing of short lines ends too.
  const TReplyDeadline deadline(*this, limit);
  std::int64_t bytes = 0;
  int entries = 0;
  for (;;) {
    const std::string line = ReadLine();
    if (line == ".") break;
    if (line.empty() && PeerClosed())
      throw EmsProtocolError("The server closed the connection before the end of the reply");
    bytes += static_cast<std::int64_t>(line.size()) + 2;
    if (bytes > limit)
      throw EmsTooMuchDataError(
          TooLargeText(uids ? "The listing of ids (UIDL)" : "The listing of sizes (LIST)", limit));
    std::int64_t number = 0;
    const std::string first = ReplyToken(line, 0);
    const std::string second = ReplyToken(line, 1);
    // A line that does not fit leaves its message to the per-message form; numbers beyond
    // what one connection goes through are counted, not kept.
    if (!ToInt64(first, number) || number < 1 || number > INT32_MAX || second.empty()) continue;
    ++entries;
    if (number > MaxMessages) continue;
    const std::size_t index = static_cast<std::size_t>(number - 1);
    if (Listed.size() <= index) Listed.resize(index + 1);
    TListed& entry = Listed[index];
    if (uids) {
      // RFC 1939: at most 70 characters.
      if (second.size() > 70) continue;
      entry.UidAt = static_cast<std::uint32_t>(UidText.size());
      entry.UidLength = static_cast<std::uint16_t>(second.size());
      entry.HasUid = true;
      UidText += second;
    } else {
      std::int64_t size = 0;
      if (ToInt64(second, size) && size >= 0 && size <= INT32_MAX) entry.Size = static_cast<std::int32_t>(size);
    }
  }
  LogLine("< ", "(" + std::to_string(bytes) + " bytes)");
  return entries;
}

void TmsPOPClient::LoadListing(bool pipelined) {
  Exchange([this, pipelined](const TBusyScope& busy) {
    ClearListing();
    if (MessageCount == 0) return;
    // The listing is stored compactly: it is the one part of a check that grows with the
    // mailbox. Reserved up to a sane count, as the count is the server's word.
    const int expected = std::min(MessageCount, std::max(MaxMessages, 0));
    Listed.reserve(static_cast<std::size_t>(std::min(expected, 1 << 20)));
    // Room for the count STAT gave and as much again: the listing is believed where the two
    // differ, but an endless one is not.
    const std::int64_t limit = (std::int64_t{expected} * 2 + 1000) * ListingLineBytes;
    int sizesListed = -1;
    int uidsListed = -1;
    if (pipelined) {
      LogLine("> ", "LIST");
      LogLine("> ", "UIDL");
      SendText("LIST\r\nUIDL\r\n");
    } else {
      SendCommand(busy, "LIST");
    }
    std::string reply;
    if (ReadStatus(reply)) sizesListed = ReadListing(false, limit);
    if (!pipelined) SendCommand(busy, "UIDL");
    if (ReadStatus(reply)) uidsListed = ReadListing(true, limit);
    // TOP and RETR reach the messages the listing names, whatever STAT said.
    const int listed = sizesListed >= 0 ? sizesListed : uidsListed;
    FListedCount = listed;
    if (listed >= 0) MessageCount = listed;
    MessageCount = std::min(MessageCount, std::max(MaxMessages, 0));
    if (Listed.size() > static_cast<std::size_t>(MessageCount)) Listed.resize(static_cast<std::size_t>(MessageCount));
    const bool whole = Listed.size() == static_cast<std::size_t>(MessageCount);
    SizesListed = sizesListed >= 0 && whole &&
                  std::all_of(Listed.begin(), Listed.end(), [](const TListed& l) { return l.Size >= 0; });
    UidsListed = uidsListed >= 0 && whole &&
                 std::all_of(Listed.begin(), Listed.end(), [](const TListed& l) { return l.HasUid; });
    CurrentMessage = MessageCount > 0 ? std::clamp(CurrentMessage, 0, MessageCount - 1) : -1;
  });
}

int TmsPOPClient::ListedSize(int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < Listed.size() &&
      Listed[static_cast<std::size_t>(index)].Size >= 0)
    return Listed[static_cast<std::size_t>(index)].Size;
  const int current = CurrentMessage;
  SetCurrentMessage(index);
  const int size = GetMessageSize();
  CurrentMessage = current;
  return size;
}

std::string TmsPOPClient::ListedUID(int index) {
  if (index >= 0 && static_cast<std::size_t>(index) < Listed.size() && Listed[static_cast<std::size_t>(index)].HasUid) {
    const TListed& entry = Listed[static_cast<std::size_t>(index)];
    return UidText.substr(entry.UidAt, entry.UidLength);
  }
  const int current = CurrentMessage;
  SetCurrentMessage(index);
  std::string uid = GetMessageUID();
  CurrentMessage = current;
  return uid;
}

std::string TmsPOPClient::ReadReply() {
  std::string reply = ReadLine();
  LogLine("< ", reply);
  return reply;
}

bool TmsPOPClient::ReadStatus(std::string& reply) {
  reply = ReadReply();
  if (reply.starts_with("+OK")) return true;
  if (reply.starts_with("-ERR")) return false;
  // A closed connection reads as an empty line; say so rather than raise an empty text.
  if (reply.empty() && PeerClosed()) throw EmsProtocolError("The server closed the connection without a reply");
  throw EmsProtocolError(reply);
}

std::string TmsPOPClient::Command(const TBusyScope& busy, const std::string& command) {
  SendCommand(busy, command);
  std::string reply;
  if (!ReadStatus(reply)) throw EmsServerError(reply);
  return reply;
}

std::string TmsPOPClient::MessageNumber() const {
  return std::to_string(CurrentMessage + 1);
}

void TmsPOPClient::Login() {
  Exchange([this](const TBusyScope& busy) {
    // The counts belong to one connection: a garbled STAT must not leave those of the last
    // mailbox in place.
    MessageCount = 0;
    StatCount = 0;
    TotalSize = 0;
    CurrentMessage = -1;
    FCapabilities.clear();
    ClearListing();
    Outstanding.clear();
    FInFlightBytes = 0;
    FInFlightCommandBytes = 0;
    DeleteErrors.clear();
    ForgetRetrieved();
    OpenLog();
    Connect();
    std::string greeting;
    if (!ReadStatus(greeting)) throw EmsServerError(greeting);
    // Three-digit continuation form ("220-..."); POP3 greetings never take it.
    if (greeting.size() > 3 && greeting.find('-') == 3) {
      for (int lines = 0;; ++lines) {
        if (lines >= 100) throw EmsTooMuchDataError(TooLargeText("The greeting", 100 * MaxReplyLine));
        const std::string more = ReadReply();
        if (more.size() > 3 && more[3] == ' ') break;
        if (more.empty() && PeerClosed()) break;
      }
    }
    if (TlsMode == TmsTlsMode::StartTls) {
      // No fallback: a server that cannot secure the session never sees the password.
      SendCommand(busy, "STLS");
      const std::string reply = ReadReply();
      if (reply.empty() || reply[0] != '+') {
        Abandon();
        throw EmsServerError("The server " + Host() + " does not support STLS, required for this mailbox: " +
                             (reply.empty() ? std::string("no reply") : reply));
      }
      StartTls(Host());
      LogLine("", "--- TLS started");
    }
    Command(busy, "USER " + UserName.substr(0, 255));
    Command(busy, "PASS " + Password.substr(0, 255));
    // Asked after the login: a server may announce more once it knows the user.
    SendCommand(busy, "CAPA");
    std::string capa;
    if (ReadStatus(capa)) {
      std::string text;
      ReadMultiLine(text, -1, CapaReplyLimit, "The capability list (CAPA)");
      for (const std::string& line : SplitLines(text)) {
        if (line == "." || line.empty()) continue;
        std::string name = ReplyToken(line, 0);
        for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        FCapabilities.push_back(name);
      }
    }
    // RFC 6856: without UTF8 a server may hand out a message with UTF-8 header fields
    // (RFC 6532) as a wrapper of its own making, whose From and Subject are not the
    // sender's. A refusal leaves the session as it was.
    if (HasCapability("UTF8")) {
      SendCommand(busy, "UTF8");
      std::string reply;
      ReadStatus(reply);
    }
    CurrentMessage = -1;
    const std::string stat = Command(busy, "STAT");
    const std::string rest = stat.size() > 4 ? stat.substr(4) : std::string();
    const std::size_t blank = rest.find(' ');
    if (blank != std::string::npos) {
      std::int64_t count = 0, size = 0;
      const std::string countText = rest.substr(0, blank);
      const std::string sizeText = rest.substr(blank + 1, rest.find(' ', blank + 1) - blank - 1);
      // A reply that is not numbers leaves the counts at 0, as a missing blank does.
      if (ToInt64(countText, count) && count >= 0 && count <= INT32_MAX) MessageCount = static_cast<int>(count);
      if (ToInt64(sizeText, size)) TotalSize = size;
    }
    StatCount = MessageCount;
    if (MessageCount > 0) CurrentMessage = 0;
  });
}

void TmsPOPClient::SetCurrentMessage(int index) {
  if (MessageCount == 0) {
    CurrentMessage = -1;
    return;
  }
  CurrentMessage = std::clamp(index, 0, MessageCount - 1);
}

void TmsPOPClient::RetrieveHeaders() {
  Exchange([this](const TBusyScope& busy) {
    QueuedOrSent(busy, TQueued::Top, "TOP " + MessageNumber() + " 1");
    std::string response;
    ReadMultiLine(response, -1, HeaderReplyLimit, "The header block of message " + MessageNumber() + " (TOP)");
    LogLine("< ", "(" + std::to_string(response.size()) + " bytes)");
    if (MailMessage != nullptr) MailMessage->LoadHeaderSummary(SplitLines(response));
  });
}

void TmsPOPClient::RetrieveMessage(bool parse) {
  ForgetRetrieved();
  if (parse && MailMessage != nullptr) MailMessage->Clear();
  Exchange([this](const TBusyScope& busy) {
    if (OnRetrievingMessage) OnRetrievingMessage();
    const std::string status = QueuedOrSent(busy, TQueued::Retr, "RETR " + MessageNumber());
    std::int64_t size = -1;
    if (!ToInt64(ReplyToken(status, 1), size)) size = -1;
    const std::int64_t listed = CurrentMessage >= 0 && static_cast<std::size_t>(CurrentMessage) < Listed.size()
                                    ? Listed[static_cast<std::size_t>(CurrentMessage)].Size
                                    : -1;
    std::string response;
    try {
      // The server's word for the size, never more than the reply may take.
      response.reserve(ReplyRoom(std::min(std::max(size, listed), MessageReplyLimit)));
    } catch (const std::bad_alloc&) {
      // Only a head start: without it the text grows as it comes.
    }
    ReadMultiLine(response, size, MessageReplyLimit, "Message " + MessageNumber() + " (RETR)");
    LogLine("< ", "(" + std::to_string(response.size()) + " bytes)");
    Unstuff(response);
    FRetrievedText = std::move(response);
    FRetrievedWhole = true;
    FRetrievedMessage = CurrentMessage;
  });
  // The reply is complete, so the session is in step whatever the parse makes of it.
  if (parse && MailMessage != nullptr) MailMessage->LoadFromString(FRetrievedText);
  if (OnMessageRetrieved) OnMessageRetrieved();
}

bool TmsPOPClient::RetrievedShort(std::int64_t listedSize) const {
  if (!FRetrievedWhole || listedSize < 0) return false;
  const auto size = static_cast<std::int64_t>(FRetrievedText.size());
  const auto lines = static_cast<std::int64_t>(std::count(FRetrievedText.begin(), FRetrievedText.end(), '\n'));
  return size + lines < listedSize;
}

void TmsPOPClient::ForgetRetrieved() {
  FRetrievedWhole = false;
  FRetrievedMessage = -1;
  std::string().swap(FRetrievedText);
}

int TmsPOPClient::GetMessageSize() {
  return Exchange([this](const TBusyScope& busy) {
    const std::string reply = Command(busy, "LIST " + MessageNumber());
    std::int64_t size = 0;
    if (!ToInt64(ReplyToken(reply, 2), size) || size < INT32_MIN || size > INT32_MAX) return -1;
    return static_cast<int>(size);
  });
}

std::string TmsPOPClient::GetMessageUID() {
  return Exchange([this](const TBusyScope& busy) {
    SendCommand(busy, "UIDL " + MessageNumber());
    std::string reply;
    if (!ReadStatus(reply)) return std::string();
    return ReplyToken(reply, 2);
  });
}

void TmsPOPClient::DeleteMessage() {
  Exchange([this](const TBusyScope& busy) { QueuedOrSent(busy, TQueued::Dele, "DELE " + MessageNumber()); });
}

void TmsPOPClient::SendKeepAlive(const std::string& command) {
  // A tick that comes while another command waits for its reply is simply skipped.
  if (Busy || !Outstanding.empty()) return;
  Exchange([this, &command](const TBusyScope& busy) {
    SendCommand(busy, command);
    std::string reply;
    ReadStatus(reply);
  });
}

void TmsPOPClient::Logout() {
  Exchange([this](const TBusyScope& busy) {
    SendCommand(busy, "QUIT");
    bool ended = false;
    std::string reply;
    try {
      reply = ReadReply();
    } catch (const EWinsockError& e) {
      // The server may reset the connection as soon as it has QUIT; the logout is done then.
      if (e.Code != WSAECONNRESET) throw;
      ended = true;
    } catch (const EmsCancelledError&) {
      // A stop does not wait for the server's goodbye: QUIT is out.
      ended = true;
    }
    // A server that just closes after QUIT has ended the session as asked, too.
    if (!ended && !(reply.empty() && PeerClosed())) {
      if (reply.starts_with("-ERR")) throw EmsServerError(reply);
      if (!reply.starts_with("+OK")) throw EmsProtocolError(reply);
    }
    Close();
    if (Log.is_open()) Log.close();
  });
}

}  // namespace mailmoat
