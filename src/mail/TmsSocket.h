#pragma once

#include "mail/TmsSocketBase.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace mailmoat {

class TmsTlsSession;

using TmsNotifyEvent = std::function<void()>;

// A connected stream socket, plain or TLS: sending in full, receiving into a buffer, the
// waits with their time-out, and the connection events. Once closed, every call fails with
// EWinsockError 10038, which callers tell apart from a reset (10054).
class TmsSocket : public TmsSocketBase {
public:
  TmsSocket();
  ~TmsSocket() override;
  TmsSocket(const TmsSocket&) = delete;
  TmsSocket& operator=(const TmsSocket&) = delete;

  // Seconds allowed without progress while waiting for the server.
  int TimeOut = 60;
  // True: waits block inside the operating system. False: waits run in short slices and call
  // `ProcessMessages` (when set) between them, so that window messages run.
  bool Blocking = false;
  std::function<void()> ProcessMessages;
  // Asked at every slice of a wait (blocking waits then run in slices too) and before each
  // block is read: true gives up with EmsCancelledError, after which the caller drops the
  // connection. How a stop signal or Abort reaches a wait for a slow server.
  std::function<bool()> Cancelled;
  // The lowest average rate, in bytes per second, a reply may arrive at: a reply with a size
  // limit must be complete within TimeOut seconds plus its limit at this rate.
  std::int64_t MinReplyRate = 4096;
  // An extra certificate authority file trusted besides the system's store; empty for none.
  std::string TlsCaFile;

  TmsNotifyEvent OnConnected;
  TmsNotifyEvent OnDisconnected;

  bool Connected() const { return Fd >= 0; }
  bool TlsActive() const { return Tls != nullptr; }
  // True once the server has closed its side of the connection (a receive of 0 bytes).
  bool PeerClosed() const { return FPeerClosed; }

  // Sends every byte, repeating partial sends. Throws EWinsockError, EmsTimedOutError.
  void SendText(std::string_view data);

  // Turns the open connection into a TLS session with `host` (STLS, STARTTLS, or at connect).
  // Anything received before is discarded: it came in plain text and cannot be trusted.
  // Throws ETlsError when the certificate is refused or the handshake fails; the connection
  // is closed then.
  void StartTls(const std::string& host);

  // Shuts the sending side, closes the socket and signals OnDisconnected. Does nothing
  // when already closed.
  void Close();

  // The deadline of one reply, from its start, for a reply of at most `limitBytes`: set by
  // the first guard, kept by guards made inside it (a line inside a listing counts against
  // the listing's deadline), cleared when the guard that set it ends. Past it a wait throws
  // EmsReplyTooSlowError. A negative limit sets none: only the time-out counts then.
  class TReplyDeadline {
  public:
    TReplyDeadline(TmsSocket& socket, std::int64_t limitBytes);
    ~TReplyDeadline();
    TReplyDeadline(const TReplyDeadline&) = delete;
    TReplyDeadline& operator=(const TReplyDeadline&) = delete;

  private:
    TmsSocket* Owner = nullptr;
  };

protected:
  // Takes over a connected socket (non-blocking at the descriptor; `Blocking` decides how
  // the waits behave) and signals OnConnected.
  void Attach(int fd);
  // Waits until `events` (poll flags) are ready; throws EmsTimedOutError.
  void WaitFor(short events);
  // Appends up to one block (32 768 bytes) to the input buffer; false when the server has
  // closed the connection. Throws EWinsockError (10054 for a reset), EmsTimedOutError.
  bool Fill();
  // Closes without the orderly shutdown and without the event (after a fault).
  void Abandon();
  void CheckOpen() const;
  // Throws EmsCancelledError when Cancelled says so, EmsReplyTooSlowError past the deadline.
  void CheckStop() const;

  // Received bytes not consumed yet: InBuf from InPos on.
  std::string InBuf;
  std::size_t InPos = 0;
  std::size_t Buffered() const { return InBuf.size() - InPos; }
  std::string_view BufferedView() const { return std::string_view(InBuf).substr(InPos); }
  void Consume(std::size_t count);

private:
  // Milliseconds left to the reply's deadline (a large number without one).
  int DeadlineRemainingMs() const;
  // Lets window messages run during a non-blocking transfer that never has to wait.
  void PumpIfDue();

  int Fd = -1;
  bool FPeerClosed = false;
  bool HasDeadline = false;
  std::chrono::steady_clock::time_point Deadline;
  long long DeadlineSeconds = 0;
  std::chrono::steady_clock::time_point LastPump = std::chrono::steady_clock::now();
  std::unique_ptr<TmsTlsSession> Tls;
};

}  // namespace mailmoat
