// The memory of archiving one large message: a check-and-eat run against a local Dovecot whose
// only message (200 MB unless MAILMOAT_BENCH_ARCHIVE_MB says otherwise) a header rule rejects,
// with archiving on. The run happens in a process of its own, which reports its peak resident
// memory; the result is that peak, and that peak less the memory before the run, each divided
// by the size of the message.
#include "support/servers/DovecotServer.h"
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

namespace {

using namespace mailmoat;

std::size_t MessageBytes() {
  const char* mb = std::getenv("MAILMOAT_BENCH_ARCHIVE_MB");
  const long value = mb != nullptr ? std::atol(mb) : 0;
  return static_cast<std::size_t>(value > 0 ? value : 200) << 20;
}

// Ordinary text lines, one in a thousand starting with a dot (doubled on the wire).
std::string LargeMessage(std::size_t size) {
  std::string text =
      "Date: Mon, 09 Dec 2024 10:00:00 +0000\r\nFrom: Sam <sam@example.net>\r\nTo: Joe <joe@example.org>\r\n"
      "Subject: Pills, a large offer\r\nMessage-ID: <large.bench@example.net>\r\nMIME-Version: 1.0\r\n"
      "Content-Type: text/plain; charset=utf-8\r\n\r\n";
  text.reserve(size + 128);
  for (long n = 0; text.size() < size; ++n) {
    if (n % 1000 == 0) text += ".";
    text += "Line " + std::to_string(n) + " of a large message, ordinary words to fill it with text.\r\n";
  }
  return text;
}

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The child's side: one check-and-eat run with archiving; prints "peak before" in KiB.
int ArchiveRun(int port, const std::string& home) {
  bench::TSilentHost ui;
  TdataRas ras;
  TConfigData config(TAppPaths::ForHome(home), ui, ras.Dialer());
  ras.Attach(config);
  config.UseRas = false;
  config.LoggingLevel = LogLevel::Normal;
  config.ValidAddresses = {"joe@example.org"};
  TRuleRec rule;
  rule.Description = "Pills";
  rule.HeaderField = "Subject";
  rule.Expression = "(?i)pills";
  rule.RuleType = RuleType::Header;
  config.SysHeaderRules = {rule};
  ProfileRecord profile = bench::LoopbackProfile("Bench", "joe", port);
  profile.Archive = true;
  profile.ArchiveDir = home + "/archive";
  config.Profiles = {profile};
  std::FILE* devNull = std::fopen("/dev/null", "w");
  TConsoleCheckView view(devNull, false);
  test::TCountingNotifier notifier;
  TdataPOP3 engine(config, ras, view, notifier);
  const long before = ResidentKb();
  engine.CheckMailboxes(true);
  std::fclose(devNull);
  if (config.Counters.Eaten != 1) {
    std::fprintf(stderr, "the message was not eaten; see %s/mmt.log\n", home.c_str());
    return 1;
  }
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  std::printf("%ld %ld\n", usage.ru_maxrss, before);
  return 0;
}

// Runs this program again as `--archive-run port home`; false when it failed.
bool ArchiveRunChild(int port, const std::string& home, long& peakKb, long& beforeKb) {
  const std::optional<std::string> out = bench::RunSelf({"--archive-run", std::to_string(port), home});
  return out && std::sscanf(out->c_str(), "%ld %ld", &peakKb, &beforeKb) == 2;
}

double PeakRatio = 0;
double AddedRatio = 0;
double Megabytes = 0;

void BM_ArchiveLargeMessage(benchmark::State& state) {
  if (!test::TDovecotServer::Available()) {
    state.SkipWithError("Dovecot is not installed");
    return;
  }
  const std::size_t size = MessageBytes();
  test::TDovecotServer server;
  char pattern[] = "/tmp/mailmoat-bench-archive-XXXXXX";
  const std::string home = ::mkdtemp(pattern);
  long peakKb = 0, beforeKb = 0;
  for (auto _ : state) {
    state.PauseTiming();
    server.AddMessage("1700000100.M1P1.bench", LargeMessage(size));
    if (server.StartPlain()) {
      state.ResumeTiming();
      if (!ArchiveRunChild(server.PlainPort, home, peakKb, beforeKb)) peakKb = 0;
    } else {
      state.ResumeTiming();
    }
  }
  std::filesystem::remove_all(home);
  if (peakKb == 0) {
    state.SkipWithError("the archive run failed");
    return;
  }
  const double bytes = static_cast<double>(size);
  Megabytes = bytes / (1 << 20);
  PeakRatio = peakKb * 1024.0 / bytes;
  AddedRatio = (peakKb - beforeKb) * 1024.0 / bytes;
  state.counters["peak KiB"] = static_cast<double>(peakKb);
  state.counters["peak/size"] = PeakRatio;
  state.counters["(peak-start)/size"] = AddedRatio;
}

BENCHMARK(BM_ArchiveLargeMessage)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--archive-run") == 0) return ArchiveRun(std::atoi(argv[2]), argv[3]);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (PeakRatio > 0)
    std::printf("archiving a %.0f MB message: peak memory %.2f x its size (%.2f x above the memory before the run)\n",
                Megabytes, PeakRatio, AddedRatio);
  return 0;
}
