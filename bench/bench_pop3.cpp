// The header walk of a check run (TOP, LIST and UIDL for every message) over 1,000
// messages on a local Dovecot, in plain text and over TLS; prints the TLS / plain ratio.
#include "support/servers/DovecotServer.h"
#include "mail/TmsMessage.h"
#include "mail/TmsPOPClient.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

using namespace mailmoat;

// MessageCount is both the number of messages put into the mailbox and the count each login must
// report. A login that reports a different count skips the benchmark, so it never times a
// different workload.
constexpr int MessageCount = 1000;

// Holds the one server that both benchmarks share. Server is null whenever setup failed, and Error
// then holds the text each benchmark skips with.
struct TBenchServer {
  std::unique_ptr<test::TDovecotServer> Server;
  std::string CaFile;
  std::string Error;
};

// The static initialiser runs once, on the first call. So the certificate, the messages and the
// server start are paid for before any timing and are reused by the plain and TLS runs. Each
// failure returns early with Server empty.
TBenchServer& Shared() {
  static TBenchServer shared = [] {
    TBenchServer s;
    if (!test::TDovecotServer::Available()) {
      s.Error = "Dovecot is not installed";
      return s;
    }
    s.Server = std::make_unique<test::TDovecotServer>();
    const std::string d = s.Server->Dir.string();
    // A self-signed certificate for localhost is its own authority.
    const std::string make =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
        "-subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout '" +
        d + "/bench.key' -out '" + d + "/bench.pem' >/dev/null 2>&1";
    // A nonzero status from the shell or openssl drops the server, so no benchmark runs against a
    // server without a certificate.
    if (std::system(make.c_str()) != 0) {
      s.Error = "openssl could not make a certificate";
      s.Server.reset();
      return s;
    }
    for (int n = 0; n < MessageCount; ++n) {
      // Each message has four header lines, a blank line and 40 body lines; n goes into From and
      // Subject so that no two messages are the same.
      std::string text = "From: sender" + std::to_string(n) + "@example.org\r\nTo: joe@example.org\r\n" +
                         "Subject: benchmark message " + std::to_string(n) +
                         "\r\nReceived: from relay.example.org\r\n\r\n";
      for (int line = 0; line < 40; ++line) text += "body line " + std::to_string(line) + " of the message\r\n";
      // For n from 0 to 999, 1000000 + n gives 1000000 through 1000999, all seven digits long, so
      // the names sort as text in the same order as n.
      s.Server->AddMessage(std::to_string(1000000 + n) + ".M1P1.bench", text);
    }
    // The certificate file also serves as the client's authority file, so the client checks the
    // server against the certificate itself.
    s.CaFile = d + "/bench.pem";
    if (!s.Server->Start(s.CaFile, d + "/bench.key")) {
      s.Error = "Dovecot did not start: " + s.Server->Log();
      s.Server.reset();
    }
    return s;
  }();
  return shared;
}

// These hold the best time of each mode for main's ratio line. Zero means that benchmark never
// finished an iteration, because it was skipped or never ran.
double PlainSeconds = 0;
double TlsSeconds = 0;

void HeaderWalk(benchmark::State& state, bool tls) {
  TBenchServer& shared = Shared();
  if (!shared.Server) {
    state.SkipWithError(shared.Error.c_str());
    return;
  }
  TmsMessage message;
  TmsPOPClient pop;
  pop.Blocking = true;
  pop.MailMessage = &message;
  pop.UserName = "joe";
  pop.Password = "secret";
  pop.TlsCaFile = shared.CaFile;
  pop.TlsMode = tls ? TmsTlsMode::ImplicitTls : TmsTlsMode::None;
  pop.SetHost("localhost:" + std::to_string(tls ? shared.Server->TlsPort : shared.Server->PlainPort));
  // best keeps the fastest iteration, not the mean. Each timed span covers login, the whole walk
  // and logout, so with five iterations the result is the minimum of five full sessions.
  double best = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    pop.Login();
    // Returning here leaves best at zero for this mode, which keeps main from printing a ratio.
    if (pop.MessageCount != MessageCount) {
      state.SkipWithError("wrong message count");
      return;
    }
    for (int i = 0; i < pop.MessageCount; ++i) {
      pop.SetCurrentMessage(i);
      pop.RetrieveHeaders();
      benchmark::DoNotOptimize(pop.GetMessageSize());
      benchmark::DoNotOptimize(pop.GetMessageUID());
    }
    pop.Logout();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (best == 0 || seconds < best) best = seconds;
  }
  (tls ? TlsSeconds : PlainSeconds) = best;
  // The rate comes from the fastest session: 1,000 messages with a best of 0.5 s reads 2,000
  // messages/s.
  state.counters["messages/s"] = benchmark::Counter(static_cast<double>(MessageCount) / best);
}

void BM_HeaderWalkPlain(benchmark::State& state) {
  HeaderWalk(state, false);
}
void BM_HeaderWalkTls(benchmark::State& state) {
  HeaderWalk(state, true);
}

BENCHMARK(BM_HeaderWalkPlain)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_HeaderWalkTls)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The ratio prints only when both modes recorded a time. For example, plain at 400 ms and TLS at
  // 600 ms print 1.50.
  if (PlainSeconds > 0 && TlsSeconds > 0)
    std::printf("TOP+LIST+UIDL for %d messages: plain %.1f ms, TLS %.1f ms, TLS / plain = %.2f\n", MessageCount,
                PlainSeconds * 1000, TlsSeconds * 1000, TlsSeconds / PlainSeconds);
  // Resetting here stops the shared server before main returns, ahead of static destruction.
  Shared().Server.reset();
  return 0;
}
