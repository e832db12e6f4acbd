// A whole check-only run (the engine with 300 rules, no blacklists) against a local Dovecot:
// 1,000 messages of mixed sizes over loopback, reported as messages per second; through a
// relay that adds 100 ms of round-trip time (a distant mail server), 1,000 messages with
// pipelining and 100 sent one command at a time, reported as round trips per message
// (elapsed / (messages x round-trip time)) and their ratio; and the peak memory of a check
// of 100 and of 10,000 messages, each in a process of its own.
#include "support/servers/DovecotServer.h"
#include "support/servers/TcpRelay.h"
#include "support/fakes/FakeNotifier.h"
#include "BenchSupport.h"
#include "check/dataModPOP3.h"
#include "check/dataModRAS.h"
#include "core/ConsoleCheckView.h"
#include "core/Notification.h"
#include "core/dataConfig.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>

namespace {

using namespace mailmoat;

constexpr int FastCount = 1000;
constexpr int SlowCount = 100;
constexpr int BigCount = 10000;
constexpr auto OneWayDelay = std::chrono::milliseconds(50);
constexpr double RoundTrip = 0.1;

// Mostly small text mail, some mid-sized, and one in ten above the body-rule limit (50 KB),
// whose body is never fetched; about one in eight is spam that a rule catches.
std::string BenchMessage(int n, std::mt19937& random) {
  // The calls to random() are fixed in number and order per message (kind, size, spam), so with
  // the seed set in Shared the three mailboxes hold the same messages on every run; kind 0–6 gives
  // 1,500–4,499 bytes, 7–8 gives 8,000–37,999 and 9 gives 60,000–119,999.
  const int kind = static_cast<int>(random() % 10);
  const size_t size = kind < 7 ? 1500 + random() % 3000 : kind < 9 ? 8000 + random() % 30000 : 60000 + random() % 60000;
  const bool spam = random() % 8 == 0;
  // The relay number (n % 17) and the address octet (n % 250 + 1) vary the Received line between
  // messages, so headers are not all alike.
  std::string text =
      "Received: from relay" + std::to_string(n % 17) + ".example.net (relay.example.net [192.0.2." +
      std::to_string(n % 250 + 1) + "])\r\n\tby mx.example.org; Mon, 09 Dec 2024 10:00:00 +0000\r\n" +
      "Date: Mon, 09 Dec 2024 10:00:00 +0000\r\nFrom: Sender " + std::to_string(n) + " <sender" + std::to_string(n) +
      "@example.com>\r\nTo: Joe <joe@example.org>\r\nSubject: " + (spam ? "Special offer " : "Project notes ") +
      std::to_string(n) + "\r\nMessage-ID: <" + std::to_string(n) + ".bench@example.com>\r\n\r\n";
  // This body line and the "Special offer" subject are what the last header rule and the last body
  // rule of AddRules catch.
  if (spam) text += "Click here for the offer of the year: act now.\r\n";
  while (text.size() < size) text += "Line of ordinary text in message " + std::to_string(n) + ", nothing to see.\r\n";
  return text;
}

TRuleRec Rule(const std::string& description, const std::string& field, const std::string& expression,
              std::uint8_t type) {
  TRuleRec rule;
  rule.Description = description;
  rule.HeaderField = field;
  rule.Expression = expression;
  rule.RuleType = type;
  return rule;
}

// 300 rules, as a maker's rule set has them: mostly header rules on the four fields, a third
// body rules; the last of each kind catches the spam of BenchMessage.
void AddRules(TConfigData& config) {
  static const char* const Fields[] = {"Subject", "From", "TOCC", "ALL"};
  // There are 149 header rules here plus one below, 99 body rules plus one, and 50 user rules,
  // which makes the 300. The prefix "(never|seen)word" with a number keeps these rules from
  // matching the generated mail.
  for (int i = 0; i < 149; ++i)
    config.SysHeaderRules.push_back(Rule("Header rule " + std::to_string(i), Fields[i % 4],
                                         "(?i)(never|seen)word" + std::to_string(i) + "[a-z]{2,}", 0));
  config.SysHeaderRules.push_back(Rule("Special offer", "Subject", "(?i)special offer", RuleType::Header));
  for (int i = 0; i < 99; ++i)
    config.SysBodyRules.push_back(
        Rule("Body rule " + std::to_string(i), "", "(?i)unlikely\\s+phrase\\s+" + std::to_string(i) + "\\b", 1));
  config.SysBodyRules.push_back(Rule("Act now", "", "(?i)act\\s+now", RuleType::Body));
  // User rules alternate: odd i gives a Subject rule of type 0, even i gives a rule with no field
  // of type 1.
  for (int i = 0; i < 50; ++i)
    config.UserRules.push_back(Rule("User rule " + std::to_string(i), i % 2 ? "Subject" : "",
                                    "(?i)personal" + std::to_string(i) + "block", i % 2 ? 0 : 1));
}

// Either Server is set and the three mailboxes are served, or Server is null and Error says why;
// benchmarks check Server before using Home or PlainPort.
struct TBench {
  std::unique_ptr<test::TDovecotServer> Server;
  std::string Home;
  std::string Error;
};

TBench& Shared() {
  // This static initialiser runs once, on the first Shared() call from whichever benchmark comes
  // first, so the Dovecot setup is paid once for all of them.
  static TBench shared = [] {
    TBench s;
    if (!test::TDovecotServer::Available()) {
      s.Error = "Dovecot is not installed";
      return s;
    }
    s.Server = std::make_unique<test::TDovecotServer>();
    // One generator feeds all three mailboxes in turn, so "slow" and "big" get different messages
    // from the default mailbox even though n restarts at 0.
    std::mt19937 random(1);
    for (int n = 0; n < FastCount; ++n)
      s.Server->AddMessage(std::to_string(1000000 + n) + ".M1P1.bench", BenchMessage(n, random));
    s.Server->AddUser("slow", "secret");
    for (int n = 0; n < SlowCount; ++n)
      s.Server->AddMessage("slow", std::to_string(1000000 + n) + ".M1P1.bench", BenchMessage(n, random));
    s.Server->AddUser("big", "secret");
    for (int n = 0; n < BigCount; ++n)
      s.Server->AddMessage("big", std::to_string(1000000 + n) + ".M1P1.bench", BenchMessage(n, random));
    // The server starts only after every mailbox is filled. On failure Home stays empty, and main
    // then skips removing it.
    if (!s.Server->StartPlain()) {
      s.Error = "Dovecot did not start: " + s.Server->Log();
      s.Server.reset();
      return s;
    }
    char pattern[] = "/tmp/mailmoat-bench-check-XXXXXX";
    s.Home = ::mkdtemp(pattern);
    return s;
  }();
  return shared;
}

// These stay 0 when a benchmark is skipped or fails; main prints only the results that are
// positive.
double FastPerSecond = 0;
double PipelinedTrips = 0;
double OneAtATimeTrips = 0;
// Index 0 is the check of SlowCount messages, index 1 the check of BigCount messages.
long PeakKb[2] = {0, 0};

// The filter settings of every run, and one mailbox: `user` at the loopback `port`.
void SetUpMailbox(TConfigData& config, const std::string& user, int port) {
  config.UseRas = false;
  config.Unknown = true;
  config.ValidAddresses = {"joe@example.org"};
  AddRules(config);
  config.Profiles = {bench::LoopbackProfile("Bench", user, port)};
}

// Check-only runs over `count` messages of `user` through `port`; the best time of the
// iterations.
double CheckRuns(benchmark::State& state, const std::string& user, int port, int count, bool pipelining = true) {
  // Every call builds a fresh configuration and engine over the shared Home, and the engine's log
  // goes to Home/mmt.log, which the skip message points to.
  TBench& shared = Shared();
  bench::TSilentHost ui;
  TdataRas ras;
  TConfigData config(TAppPaths::ForHome(shared.Home), ui, ras.Dialer());
  ras.Attach(config);
  SetUpMailbox(config, user, port);
  TConsoleCheckView view(stdout, false);  // shows nothing
  test::TCountingNotifier notifier;
  TdataPOP3 engine(config, ras, view, notifier);
  // This is false only for the one-at-a-time benchmark, which sends each command and waits for its
  // reply.
  engine.Pipelining = pipelining;
  double best = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    engine.CheckMailboxes(false);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A short count means the measurement is not of a full mailbox. The function returns 0, which
    // every caller treats as failure through its best <= 0 test.
    if (config.Counters.Processed != count) {
      state.SkipWithError(("processed " + std::to_string(config.Counters.Processed) + " of " + std::to_string(count) +
                           "; see " + shared.Home + "/mmt.log")
                              .c_str());
      return 0;
    }
    // best starts at 0, which marks it as not yet set, and then keeps the fastest iteration.
    if (best == 0 || seconds < best) best = seconds;
  }
  // This counts the messages rejected by header rules plus those rejected by body rules.
  state.counters["rejected"] = config.Counters.FailedHeaderRules + config.Counters.FailedBodyRules;
  return best;
}

void BM_CheckOnlyLoopback(benchmark::State& state) {
  TBench& shared = Shared();
  if (!shared.Server) {
    state.SkipWithError(shared.Error.c_str());
    return;
  }
  const double best = CheckRuns(state, "joe", shared.Server->PlainPort, FastCount);
  if (best <= 0) return;
  // For example, a best run of 0.8 s over 1,000 messages gives 1,250 messages/s.
  FastPerSecond = FastCount / best;
  state.counters["messages/s"] = FastPerSecond;
}

void BM_Pipelined100msRoundTrip(benchmark::State& state) {
  TBench& shared = Shared();
  if (!shared.Server) {
    state.SkipWithError(shared.Error.c_str());
    return;
  }
  // The relay delays each direction by 50 ms, so every round trip costs about RoundTrip (0.1 s).
  // It lives until this function returns, after CheckRuns.
  test::TTcpRelay relay(shared.Server->PlainPort, OneWayDelay);
  const double best = CheckRuns(state, "joe", relay.Port(), FastCount);
  if (best <= 0) return;
  // For example, 12 s for 1,000 messages gives 12 / (1,000 × 0.1) = 0.12 round trips per message.
  PipelinedTrips = best / (FastCount * RoundTrip);
  state.counters["round trips/message"] = PipelinedTrips;
}

void BM_OneAtATime100msRoundTrip(benchmark::State& state) {
  TBench& shared = Shared();
  if (!shared.Server) {
    state.SkipWithError(shared.Error.c_str());
    return;
  }
  test::TTcpRelay relay(shared.Server->PlainPort, OneWayDelay);
  // Only 100 messages are used here because each costs several full round trips; 45 s would give
  // 45 / (100 × 0.1) = 4.5.
  const double best = CheckRuns(state, "slow", relay.Port(), SlowCount, false);
  if (best <= 0) return;
  OneAtATimeTrips = best / (SlowCount * RoundTrip);
  state.counters["round trips/message"] = OneAtATimeTrips;
}

// Runs this program again as `--memory-run port user count` and returns the peak resident
// memory it reports, in KiB; 0 when it failed.
long PeakMemoryRun(int port, const std::string& user, int count) {
  const std::optional<std::string> out =
      bench::RunSelf({"--memory-run", std::to_string(port), user, std::to_string(count)});
  // The child prints only the peak, so atol reads the whole result. A child that failed to start
  // or exited non-zero gives 0.
  return out ? std::atol(out->c_str()) : 0;
}

// This reads the VmRSS line of /proc/self/status and parses the KiB figure after the label. It
// returns 0 when no such line exists.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The child's side: one check-only run over loopback, then its peak resident memory.
int MemoryRun(int port, const std::string& user, int count) {
  // The child gets its own scratch home, so its log does not mix with the parent's Home.
  char pattern[] = "/tmp/mailmoat-bench-memory-XXXXXX";
  const std::string home = ::mkdtemp(pattern);
  long peak = 0;
  {
    bench::TSilentHost ui;
    TdataRas ras;
    TConfigData config(TAppPaths::ForHome(home), ui, ras.Dialer());
    ras.Attach(config);
    SetUpMailbox(config, user, port);
    std::FILE* devNull = std::fopen("/dev/null", "w");
    TConsoleCheckView view(devNull, false);
    test::TCountingNotifier notifier;
    TdataPOP3 engine(config, ras, view, notifier);
    // The resident size before the check goes to stderr, so stdout holds only the number the
    // parent parses.
    std::fprintf(stderr, "memory run %s: before the check %ld KiB resident\n", user.c_str(), ResidentKb());
    engine.CheckMailboxes(false);
    std::fclose(devNull);
    // Exiting with 1 makes RunSelf return nothing, so the parent records 0. This path leaves the
    // scratch home in place.
    if (config.Counters.Processed != count) return 1;
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    peak = usage.ru_maxrss;
  }
  std::filesystem::remove_all(home);
  std::printf("%ld\n", peak);
  return 0;
}

void BM_PeakMemory(benchmark::State& state) {
  TBench& shared = Shared();
  if (!shared.Server) {
    state.SkipWithError(shared.Error.c_str());
    return;
  }
  // Each call starts a new process, so each peak reflects only that one check and not the server
  // setup held by this process.
  for (auto _ : state) {
    PeakKb[0] = PeakMemoryRun(shared.Server->PlainPort, "slow", SlowCount);
    PeakKb[1] = PeakMemoryRun(shared.Server->PlainPort, "big", BigCount);
  }
  if (PeakKb[0] == 0 || PeakKb[1] == 0) {
    state.SkipWithError("a memory run failed");
    return;
  }
  state.counters["peak KiB, 100"] = static_cast<double>(PeakKb[0]);
  state.counters["peak KiB, 10000"] = static_cast<double>(PeakKb[1]);
}

BENCHMARK(BM_CheckOnlyLoopback)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Pipelined100msRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_OneAtATime100msRoundTrip)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  // Child mode is recognised before benchmark::Initialize, so its arguments are never parsed as
  // benchmark flags.
  if (argc == 5 && std::strcmp(argv[1], "--memory-run") == 0)
    return MemoryRun(std::atoi(argv[2]), argv[3], std::atoi(argv[4]));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (FastPerSecond > 0)
    std::printf("check only, %d messages, 300 rules, loopback: %.0f messages/s\n", FastCount, FastPerSecond);
  if (PipelinedTrips > 0)
    std::printf("check only, 100 ms round trip, pipelined, %d messages: %.4f round trips per message\n", FastCount,
                PipelinedTrips);
  if (OneAtATimeTrips > 0)
    std::printf("check only, 100 ms round trip, one command at a time, %d messages: %.3f round trips per message\n",
                SlowCount, OneAtATimeTrips);
  // For example, 4.5 round trips one at a time against 0.12 pipelined prints 37.5 times fewer.
  if (PipelinedTrips > 0 && OneAtATimeTrips > 0)
    std::printf("pipelined is %.1f times fewer round trips per message\n", OneAtATimeTrips / PipelinedTrips);
  if (PeakKb[0] > 0 && PeakKb[1] > 0)
    std::printf("peak memory of a check: %d messages %ld KiB, %d messages %ld KiB\n", SlowCount, PeakKb[0], BigCount,
                PeakKb[1]);
  // Home is copied first, and the server is destroyed before its scratch directory is removed.
  const std::string home = Shared().Home;
  Shared().Server.reset();
  if (!home.empty()) std::filesystem::remove_all(home);
  return 0;
}
