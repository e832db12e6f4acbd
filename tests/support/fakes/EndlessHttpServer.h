#pragma once

#include "support/fakes/SendAll.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace mailmoat::test {

// A web server on a loopback port whose every answer is "200 OK" with a body that never
// ends: blocks of `BlockBytes` every `IntervalMs` (0: as fast as the client reads), without
// Content-Length. It serves one connection after the other. A guard ends each answer after
// GuardBytes or GuardMs, so that a client without limits fails instead of hanging its test.
class TEndlessHttpServer {
public:
  explicit TEndlessHttpServer(std::size_t blockBytes = 65536, int intervalMs = 0)
      : BlockBytes(blockBytes), IntervalMs(intervalMs) {
    Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(Listener, reinterpret_cast<sockaddr*>(&addr), len);
    ::listen(Listener, 4);
    ::getsockname(Listener, reinterpret_cast<sockaddr*>(&addr), &len);
    FPort = ntohs(addr.sin_port);
    Thread = std::thread([this] { Run(); });
  }
  ~TEndlessHttpServer() {
    Stopping = true;
    Thread.join();
    ::close(Listener);
  }
  TEndlessHttpServer(const TEndlessHttpServer&) = delete;
  TEndlessHttpServer& operator=(const TEndlessHttpServer&) = delete;

  std::string URL(const std::string& path = "/apps/MMTFILTERS.UPD") const {
    return "http://127.0.0.1:" + std::to_string(FPort) + path;
  }
  // Body bytes sent, over all answers.
  std::size_t BodyBytesSent() const { return Sent; }

  std::atomic<std::size_t> GuardBytes{256 * 1024 * 1024};
  std::atomic<int> GuardMs{20000};

private:
  void Run() {
    while (!Stopping) {
      pollfd p{Listener, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int conn = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (conn < 0) continue;
      Serve(conn);
      ::close(conn);
    }
  }

  void Serve(int conn) {
    std::string request;
    char chunk[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      pollfd p{conn, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) return;
      const long n = ::recv(conn, chunk, sizeof chunk, 0);
      if (n <= 0) return;
      request.append(chunk, static_cast<std::size_t>(n));
    }
    if (!SendAll(conn, "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n\r\n"))
      return;
    const std::string block(BlockBytes, 'z');
    const auto start = std::chrono::steady_clock::now();
    std::size_t answer = 0;
    while (!Stopping && answer < GuardBytes &&
           std::chrono::steady_clock::now() - start < std::chrono::milliseconds(GuardMs.load())) {
      if (!SendAll(conn, block)) return;
      answer += block.size();
      Sent += block.size();
      if (IntervalMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(IntervalMs));
    }
  }

  std::size_t BlockBytes;
  int IntervalMs;
  int Listener = -1;
  int FPort = 0;
  std::atomic<bool> Stopping{false};
  std::atomic<std::size_t> Sent{0};
  std::thread Thread;
};

}  // namespace mailmoat::test
