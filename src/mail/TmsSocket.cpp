/*
 * Implements the socket's byte transfer on a non-blocking descriptor, plain or through a TLS
 * session. Attach takes over a connected descriptor; SendText pushes data out in blocks, and Fill
 * appends one block to InBuf, which callers read through BufferedView and release with Consume.
 * Both go through WaitFor when the descriptor is not ready. WaitFor polls in slices so that the
 * stop request, the time-out, the reply deadline set by TReplyDeadline and window messages are all
 * checked between slices. StartTls must run on an open connection before any TLS traffic, and
 * Close or Abandon ends the connection and empties the buffer.
 */
#include "mail/TmsSocket.h"

#include "mail/SocketErrors.h"
#include "mail/TmsTlsSession.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mailmoat {

namespace {

// Used both as the send chunk and as the read block; Fill grows InBuf by this much before each
// read.
constexpr std::size_t kBlockSize = 32768;
// How long a non-blocking wait sleeps before it lets window messages run again.
constexpr int kSliceMs = 50;
// How long a blocking wait sleeps before it asks Cancelled again.
constexpr int kCancelSliceMs = 200;

// Any wait other than twWrite, twNone included, waits for input.
short PollEvents(TmsTlsSession::TWait wait) {
  return wait == TmsTlsSession::twWrite ? POLLOUT : POLLIN;
}

}  // namespace

TmsSocket::TmsSocket() = default;

TmsSocket::~TmsSocket() {
  // Destruction ends the connection without the orderly shutdown and without OnDisconnected.
  Abandon();
}

void TmsSocket::CheckOpen() const {
  if (Fd < 0) throw EWinsockError(WSAENOTSOCK);
}

void TmsSocket::Attach(int fd) {
  // Any previous connection is dropped first, silently; the time-out is restarted so the new
  // connection starts with its full allowance.
  Abandon();
  Fd = fd;
  FPeerClosed = false;
  InBuf.clear();
  InPos = 0;
  RestartTimeOut();
  if (OnConnected) OnConnected();
}

TmsSocket::TReplyDeadline::TReplyDeadline(TmsSocket& socket, std::int64_t limitBytes) {
  // A guard made inside another keeps the outer deadline and leaves Owner null, so its destructor
  // clears nothing.
  if (socket.HasDeadline || limitBytes < 0) return;
  const std::int64_t rate = std::max<std::int64_t>(1, socket.MinReplyRate);
  // Rounded up, and the rate is floored at 1 to avoid dividing by zero; for example, TimeOut 60
  // with a 262144-byte limit at 4096 bytes per second gives 60 + 64 = 124 seconds.
  socket.DeadlineSeconds = static_cast<long long>(socket.TimeOut) + (limitBytes + rate - 1) / rate;
  socket.Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(socket.DeadlineSeconds);
  socket.HasDeadline = true;
  Owner = &socket;
}

TmsSocket::TReplyDeadline::~TReplyDeadline() {
  if (Owner != nullptr) Owner->HasDeadline = false;
}

int TmsSocket::DeadlineRemainingMs() const {
  if (!HasDeadline) return INT_MAX;
  using namespace std::chrono;
  const long long left = duration_cast<milliseconds>(Deadline - steady_clock::now()).count();
  // It throws instead of returning zero, so every wait and every Fill after the deadline fails.
  if (left <= 0) throw EmsReplyTooSlowError(DeadlineSeconds);
  return static_cast<int>(std::min<long long>(left, INT_MAX));
}

void TmsSocket::CheckStop() const {
  if (Cancelled && Cancelled()) throw EmsCancelledError("Stopped on request while waiting for the server");
  // Called only for its throw.
  DeadlineRemainingMs();
}

void TmsSocket::PumpIfDue() {
  // Pumping happens only in non-blocking mode, and at most once per slice.
  if (Blocking || !ProcessMessages) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - LastPump < std::chrono::milliseconds(kSliceMs)) return;
  LastPump = now;
  ProcessMessages();
}

void TmsSocket::WaitFor(short events) {
  for (;;) {
    CheckOpen();
    CheckStop();
    const int left = std::min(TimeOutRemainingMs(TimeOut), DeadlineRemainingMs());
    int slice = left;
    // Non-blocking waits poll for 50 ms at a time, and blocking waits with a Cancelled check poll
    // for 200 ms at a time; a blocking wait without one polls for everything that is left.
    if (!Blocking) {
      slice = std::min(left, kSliceMs);
    } else if (Cancelled) {
      slice = std::min(left, kCancelSliceMs);
    }
    pollfd p{Fd, events, 0};
    const int ready = ::poll(&p, 1, slice);
    if (ready > 0) return;  // errors and hang-ups show in the call that follows
    // EINTR and an expired slice both loop, so the stop, time-out and deadline checks at the top
    // run again.
    if (ready < 0 && errno != EINTR) throw EWinsockError(WinsockCodeOfErrno(errno));
    // LastPump is updated here so that PumpIfDue does not pump again right away.
    if (!Blocking && ProcessMessages) {
      LastPump = std::chrono::steady_clock::now();
      ProcessMessages();
    }
  }
}

void TmsSocket::SendText(std::string_view data) {
  CheckOpen();
  // Restarted before sending and after each chunk, so the time-out measures a stall rather than
  // the total time.
  RestartTimeOut();
  std::size_t sent = 0;
  while (sent < data.size()) {
    const std::size_t chunk = std::min(data.size() - sent, kBlockSize);
    long n;
    if (Tls) {
      TmsTlsSession::TWait wait = TmsTlsSession::twNone;
      n = Tls->Write(data.data() + sent, chunk, wait);
      // A negative result means the session needs the readiness it names in `wait`, which may be
      // input even while writing.
      if (n < 0) {
        WaitFor(PollEvents(wait));
        continue;
      }
    } else {
      // With MSG_NOSIGNAL, a peer that has closed yields an error instead of a SIGPIPE signal.
      n = ::send(Fd, data.data() + sent, chunk, MSG_NOSIGNAL);
      if (n < 0) {
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) throw EWinsockError(WinsockCodeOfErrno(errno));
        WaitFor(POLLOUT);
        continue;
      }
    }
    sent += static_cast<std::size_t>(n);
    RestartTimeOut();
  }
}

bool TmsSocket::Fill() {
  CheckOpen();
  // A server that sends without pause never lets a wait run: stop, deadline and window
  // messages are seen here too.
  CheckStop();
  PumpIfDue();
  CheckOpen();
  // Consumed bytes are removed before growing, so InBuf holds only unread data.
  if (InPos > 0) {
    InBuf.erase(0, InPos);
    InPos = 0;
  }
  const std::size_t old = InBuf.size();
  // Every failure path shrinks the buffer back to `old`, so the reserved but unread bytes never
  // appear as received.
  InBuf.resize(old + kBlockSize);
  for (;;) {
    long n;
    if (Tls) {
      TmsTlsSession::TWait wait = TmsTlsSession::twNone;
      try {
        n = Tls->Read(InBuf.data() + old, kBlockSize, wait);
      } catch (...) {
        InBuf.resize(old);
        throw;
      }
      if (n < 0) {
        try {
          WaitFor(PollEvents(wait));
        } catch (...) {
          InBuf.resize(old);
          throw;
        }
        continue;
      }
    } else {
      n = ::recv(Fd, InBuf.data() + old, kBlockSize, 0);
      if (n < 0) {
        const int err = errno;
        if (err == EINTR) continue;
        if (err != EAGAIN && err != EWOULDBLOCK) {
          InBuf.resize(old);
          throw EWinsockError(WinsockCodeOfErrno(err));
        }
        try {
          WaitFor(POLLIN);
        } catch (...) {
          InBuf.resize(old);
          throw;
        }
        continue;
      }
    }
    InBuf.resize(old + static_cast<std::size_t>(n));
    // The bytes received earlier stay buffered and can still be read after the peer closes.
    if (n == 0) {
      FPeerClosed = true;
      return false;
    }
    RestartTimeOut();
    return true;
  }
}

void TmsSocket::Consume(std::size_t count) {
  InPos += count;
  // Resetting once everything is consumed saves the erase in the next Fill.
  if (InPos == InBuf.size()) {
    InBuf.clear();
    InPos = 0;
  }
}

void TmsSocket::StartTls(const std::string& host) {
  CheckOpen();
  // Plain-text bytes received before the handshake are dropped.
  InBuf.clear();
  InPos = 0;
  try {
    Tls = std::make_unique<TmsTlsSession>(Fd, host, TlsCaFile);
    RestartTimeOut();
    for (;;) {
      const TmsTlsSession::TWait wait = Tls->Handshake();
      if (wait == TmsTlsSession::twNone) break;
      WaitFor(PollEvents(wait));
    }
    RestartTimeOut();
  } catch (...) {
    // After any failure the connection is closed without OnDisconnected.
    Abandon();
    throw;
  }
}

void TmsSocket::Close() {
  if (Fd < 0) return;
  if (Tls) {
    try {
      Tls->Shutdown();
    } catch (...) {
      // The connection is going away either way.
    }
  }
  ::shutdown(Fd, SHUT_WR);
  Abandon();
  if (OnDisconnected) OnDisconnected();
}

void TmsSocket::Abandon() {
  Tls.reset();
  // Safe to repeat: with Fd at -1, a second call only clears the buffer.
  if (Fd >= 0) ::close(Fd);
  Fd = -1;
  InBuf.clear();
  InPos = 0;
}

}  // namespace mailmoat
