#pragma once

#include "support/fakes/SendAll.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace mailmoat::test {

// A POP3 server on a loopback port that serves one mailbox to any number of connections, a
// thread each. It speaks enough of RFC 1939 for the check engine (USER, PASS, STAT, TOP,
// LIST, UIDL, RETR, DELE, NOOP, QUIT, with dot-stuffing), records every command line, and
// injects the faults below. Deletions take effect at QUIT, as on a real server.
class TFakePop3Server {
public:
  struct TFaults {
    std::string Password = "secret";
    std::set<int> TopFails;   // message numbers (1-based) whose TOP is refused
    std::set<int> RetrFails;  // ... whose RETR is refused
    bool UidlUnsupported = false;
    bool QuitRefused = false;
    // After the STAT of a login, wait for ResetNow() and then reset the connection.
    bool ResetAfterStat = false;
    // Hostile replies. The TOP (or RETR) of this message number never ends: it sends lines
    // for as long as the client reads. Trickle: the TOP of this number sends one byte every
    // TrickleMs. Either stops at the guard (GuardBytes sent or GuardMs passed) and closes,
    // so that a client without limits fails instead of hanging the test.
    int EndlessTop = 0;
    int EndlessRetr = 0;
    int TrickleTop = 0;
    int TrickleMs = 100;
    std::size_t GuardBytes = 32 * 1024 * 1024;
    int GuardMs = 20000;
    // STAT claims this many messages (-1: the true count).
    long long StatClaims = -1;
    // LIST and UIDL without a number list the mailbox (without: "-ERR", as some servers).
    bool ListAll = false;
    // The connection closes after this many TOP commands (0: never): the guard against a
    // client that works through a count no listing backs.
    int MaxTops = 0;
    // CAPA lists these (none: "-ERR"). With "UTF8" among them a message whose header holds
    // 8-bit bytes is served wrapped in a notice of the server's own, until the session
    // sends UTF8 (RFC 6856).
    std::vector<std::string> Capabilities;
  };

  explicit TFakePop3Server(const std::vector<std::string>& messages) {
    int uid = 0;
    for (const std::string& text : messages) Box.push_back({text, "uid-" + std::to_string(++uid)});
    Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(Listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(Listener, 8);
    socklen_t len = sizeof addr;
    ::getsockname(Listener, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    Acceptor = std::thread([this] { AcceptLoop(); });
  }
  ~TFakePop3Server() {
    Stopping = true;
    {
      std::lock_guard lock(Mutex);
      ResetReleased = true;
    }
    Changed.notify_all();
    Acceptor.join();
    for (std::thread& t : Sessions) t.join();
    ::close(Listener);
  }
  TFakePop3Server(const TFakePop3Server&) = delete;
  TFakePop3Server& operator=(const TFakePop3Server&) = delete;

  int Port() const { return FPort; }
  TFaults Faults;

  // Every command line of every connection in order, "PASS" lines included; a connection
  // starts with "CONNECT".
  std::vector<std::string> Commands() const {
    std::lock_guard lock(Mutex);
    return Log;
  }
  // The texts still in the mailbox.
  std::vector<std::string> Remaining() const {
    std::lock_guard lock(Mutex);
    std::vector<std::string> texts;
    for (const TMessage& m : Box) texts.push_back(m.Text);
    return texts;
  }
  // Another client takes message `number` (1-based) away at once; the open sessions see
  // the rest renumbered, as some servers do.
  void RemoveNow(int number) {
    std::lock_guard lock(Mutex);
    Box.erase(Box.begin() + (number - 1));
  }
  // With ResetAfterStat: lets the waiting session reset its connection and returns once it has.
  void ResetNow() {
    std::unique_lock lock(Mutex);
    ResetReleased = true;
    Changed.notify_all();
    Changed.wait_for(lock, std::chrono::seconds(5), [this] { return ResetDone; });
    lock.unlock();
    // Let the reset reach the client's socket.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // How many bytes the hostile replies have sent.
  std::size_t HostileBytesSent() const { return HostileBytes; }
  // Waits until `count` connections have ended.
  bool WaitForSessionsEnded(int count) {
    std::unique_lock lock(Mutex);
    return Changed.wait_for(lock, std::chrono::seconds(5), [&] { return Ended >= count; });
  }

private:
  struct TMessage {
    std::string Text;
    std::string Uid;
    bool Deleted = false;
  };

  void AcceptLoop() {
    while (!Stopping) {
      pollfd p{Listener, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int conn = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      const int one = 1;
      ::setsockopt(conn, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      Sessions.emplace_back([this, conn] { Serve(conn); });
    }
  }

  static void Send(int conn, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
      const long n = ::send(conn, text.data() + done, text.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }

  bool ReadLine(int conn, std::string& buffer, std::string& line) {
    for (;;) {
      const std::size_t lf = buffer.find('\n');
      if (lf != std::string::npos) {
        line = buffer.substr(0, lf);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        buffer.erase(0, lf + 1);
        return true;
      }
      pollfd p{conn, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) {
        if (Stopping) return false;
        continue;
      }
      char chunk[4096];
      const long n = ::recv(conn, chunk, sizeof chunk, 0);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // RFC 1939 section 3: a line that starts with "." gets another one, and "." ends it.
  static std::string Stuffed(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (const char c : text) {
      if (lineStart && c == '.') out += '.';
      out += c;
      lineStart = c == '\n';
    }
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    return out + ".\r\n";
  }

  // The message of a session's number, or null.
  TMessage* Find(const std::string& arg) {
    int n = 0;
    try {
      n = std::stoi(arg);
    } catch (...) {
      return nullptr;
    }
    if (n < 1 || n > static_cast<int>(Box.size()) || Box[n - 1].Deleted) return nullptr;
    return &Box[n - 1];
  }

  // What the session is served of `m`: a message with UTF-8 header fields (RFC 6532) goes
  // to a session that has not sent UTF8 inside a notice.
  std::string Served(const TMessage& m, bool utf8) const {
    const bool announced =
        std::find(Faults.Capabilities.begin(), Faults.Capabilities.end(), "UTF8") != Faults.Capabilities.end();
    const std::string header = m.Text.substr(0, m.Text.find("\r\n\r\n"));
    if (!announced || utf8 || std::none_of(header.begin(), header.end(), [](char c) { return c & 0x80; }))
      return m.Text;
    return "From: postmaster@example.org\r\nSubject: Cannot display Unicode content\r\n\r\n" + m.Text;
  }

  std::string Reply(const std::string& line, bool& loggedIn, bool& quit, bool& utf8) {
    const std::size_t blank = line.find(' ');
    const std::string verb = line.substr(0, blank);
    const std::string arg =
        blank == std::string::npos ? "" : line.substr(blank + 1, line.find(' ', blank + 1) - blank - 1);
    std::lock_guard lock(Mutex);
    if (verb == "USER") return "+OK\r\n";
    if (verb == "PASS") {
      loggedIn = line.substr(5) == Faults.Password;
      return loggedIn ? "+OK logged in\r\n" : "-ERR invalid password\r\n";
    }
    if (!loggedIn) return "-ERR log in first\r\n";
    if (verb == "STAT") {
      std::size_t count = 0, size = 0;
      for (const TMessage& m : Box) {
        if (m.Deleted) continue;
        ++count;
        size += m.Text.size();
      }
      const std::string claimed = Faults.StatClaims >= 0 ? std::to_string(Faults.StatClaims) : std::to_string(count);
      return "+OK " + claimed + " " + std::to_string(size) + "\r\n";
    }
    if ((verb == "LIST" || verb == "UIDL") && arg.empty() && Faults.ListAll) {
      std::string listing = "+OK\r\n";
      for (std::size_t i = 0; i < Box.size(); ++i) {
        if (Box[i].Deleted) continue;
        listing +=
            std::to_string(i + 1) + " " + (verb == "LIST" ? std::to_string(Box[i].Text.size()) : Box[i].Uid) + "\r\n";
      }
      return listing + ".\r\n";
    }
    if (verb == "NOOP") return "+OK\r\n";
    if (verb == "CAPA" && !Faults.Capabilities.empty()) {
      std::string list = "+OK\r\n";
      for (const std::string& name : Faults.Capabilities) list += name + "\r\n";
      return list + ".\r\n";
    }
    if (verb == "UTF8" && !Faults.Capabilities.empty()) {
      utf8 = true;
      return "+OK UTF8 enabled\r\n";
    }
    if (verb == "QUIT") {
      quit = true;
      if (Faults.QuitRefused) return "-ERR mailbox busy\r\n";
      std::erase_if(Box, [](const TMessage& m) { return m.Deleted; });
      return "+OK bye\r\n";
    }
    TMessage* m = Find(arg);
    if (verb == "UIDL" && Faults.UidlUnsupported) return "-ERR unknown command\r\n";
    if (m == nullptr) return "-ERR no such message\r\n";
    const int n = std::stoi(arg);
    if (verb == "LIST") return "+OK " + arg + " " + std::to_string(m->Text.size()) + "\r\n";
    if (verb == "UIDL") return "+OK " + arg + " " + m->Uid + "\r\n";
    if (verb == "DELE") {
      m->Deleted = true;
      return "+OK deleted\r\n";
    }
    if (verb == "TOP") {
      if (Faults.TopFails.count(n)) return "-ERR cannot read message\r\n";
      const std::string text = Served(*m, utf8);
      const std::size_t headerEnd = text.find("\r\n\r\n");
      std::string part = text.substr(0, headerEnd + 4);
      const std::size_t lineEnd = text.find("\r\n", headerEnd + 4);
      if (headerEnd + 4 < text.size()) part += text.substr(headerEnd + 4, lineEnd - headerEnd - 4) + "\r\n";
      return "+OK\r\n" + Stuffed(part);
    }
    if (verb == "RETR") {
      if (Faults.RetrFails.count(n)) return "-ERR cannot read message\r\n";
      const std::string text = Served(*m, utf8);
      return "+OK " + std::to_string(text.size()) + " octets\r\n" + Stuffed(text);
    }
    return "-ERR unknown command\r\n";
  }

  void Serve(int conn) {
    {
      std::lock_guard lock(Mutex);
      Log.push_back("CONNECT");
    }
    Send(conn, "+OK fake POP3 ready\r\n");
    std::string buffer, line;
    bool loggedIn = false;
    bool quit = false;
    bool reset = false;
    bool utf8 = false;
    while (!quit && ReadLine(conn, buffer, line)) {
      {
        std::lock_guard lock(Mutex);
        Log.push_back(line);
      }
      if (Hostile(conn, line, loggedIn)) break;
      Send(conn, Reply(line, loggedIn, quit, utf8));
      if (line == "STAT" && Faults.ResetAfterStat) {
        std::unique_lock lock(Mutex);
        Changed.wait(lock, [this] { return ResetReleased; });
        const linger hard{1, 0};
        ::setsockopt(conn, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        reset = true;
        break;
      }
    }
    ::close(conn);
    std::lock_guard lock(Mutex);
    if (reset) ResetDone = true;
    ++Ended;
    Changed.notify_all();
  }

  // Plays a hostile reply to `line` when the faults ask for one; true when the connection is
  // to close then.
  bool Hostile(int conn, const std::string& line, bool loggedIn) {
    if (!loggedIn) return false;
    int topLimit = 0, endlessTop = 0, endlessRetr = 0, trickleTop = 0, trickleMs = 0, guardMs = 0;
    std::size_t guardBytes = 0;
    {
      std::lock_guard lock(Mutex);
      topLimit = Faults.MaxTops;
      endlessTop = Faults.EndlessTop;
      endlessRetr = Faults.EndlessRetr;
      trickleTop = Faults.TrickleTop;
      trickleMs = Faults.TrickleMs;
      guardMs = Faults.GuardMs;
      guardBytes = Faults.GuardBytes;
    }
    const bool top = line.rfind("TOP ", 0) == 0;
    if (top && topLimit > 0 && ++Tops > topLimit) return true;
    int n = 0;
    try {
      n = std::stoi(line.substr(line.find(' ') + 1));
    } catch (...) {
      return false;
    }
    const auto start = std::chrono::steady_clock::now();
    const auto guardPassed = [&] {
      return Stopping || std::chrono::steady_clock::now() - start > std::chrono::milliseconds(guardMs);
    };
    if ((top && n == endlessTop) || (line.rfind("RETR ", 0) == 0 && n == endlessRetr)) {
      if (!SendAll(conn, top ? "+OK\r\n" : "+OK 120 octets\r\n")) return true;
      std::string block;
      while (block.size() < 65536) block += (top ? "X-Filler: " : "") + std::string(60, 'f') + "\r\n";
      while (HostileBytes < guardBytes && !guardPassed()) {
        if (!SendAll(conn, block)) break;
        HostileBytes += block.size();
      }
      return true;
    }
    if (top && n == trickleTop) {
      const std::string text = "+OK\r\nSubject: " + std::string(100000, 's') + "\r\n";
      for (std::size_t i = 0; i < text.size() && !guardPassed(); ++i) {
        if (!SendAll(conn, text.substr(i, 1))) break;
        ++HostileBytes;
        std::this_thread::sleep_for(std::chrono::milliseconds(trickleMs));
      }
      return true;
    }
    return false;
  }

  std::atomic<std::size_t> HostileBytes{0};
  std::atomic<int> Tops{0};  // TOP commands of the connections so far (one at a time in these tests)
  mutable std::mutex Mutex;
  std::condition_variable Changed;
  std::vector<TMessage> Box;
  std::vector<std::string> Log;
  bool ResetReleased = false;
  bool ResetDone = false;
  int Ended = 0;
  std::atomic<bool> Stopping{false};
  int Listener = -1;
  int FPort = 0;
  std::thread Acceptor;
  std::vector<std::thread> Sessions;
};

}  // namespace mailmoat::test
