// What hostile servers cost a check: each case runs in a process of its own against a server
// in that process, and reports its peak memory and time.
//   top     a POP3 server whose TOP reply never ends (it gives up after 1 GB)
//   http    a rules download that never ends (the server gives up after 2 GB)
//   stat    STAT claims 2,147,483,647 messages, the listing holds none (stopped after 30 s):
//           TOP commands sent and activity log written
//   trickle a TOP reply of one byte every 500 ms, time-out 60 s (the server gives up after
//           300 s): how long the run lasts
// Usage: bench_hostile [case ...] (all four by default). Peak memory is the process's, with
// what it held before the run for comparison.
#include "check/FakePop3Server.h"
#include "support/fakes/EndlessHttpServer.h"
#include "support/fakes/FakeNotifier.h"
#include "support/fixtures/TempDir.h"
#include "BenchSupport.h"
#include "check/dataModPOP3.h"
#include "check/dataModRAS.h"
#include "core/ConsoleCheckView.h"
#include "core/Notification.h"
#include "core/dataConfig.h"
#include "update/FilterUpdate.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace mailmoat;

long PeakKb() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One check-only run of one profile at `port`; the activity log stays in `home`.
void CheckOnce(const std::string& home, int port) {
  bench::TSilentHost ui;
  TdataRas ras;
  TConfigData config(TAppPaths::ForHome(home), ui, ras.Dialer());
  ras.Attach(config);
  config.UseRas = false;
  config.Profiles = {bench::LoopbackProfile("Hostile", "joe", port)};
  TConsoleCheckView view(stdout, false);
  test::TCountingNotifier notifier;
  TdataPOP3 engine(config, ras, view, notifier);
  engine.CheckMailboxes(false);
  for (const TProfileFailure& f : engine.ProfileFailures()) std::printf("  failure: %s\n", f.Error.c_str());
}

const std::string Good = "From: ann@example.com\r\nTo: joe@example.org\r\nSubject: Lunch\r\n\r\nat noon\r\n";

void EndlessTop(const std::string& home) {
  test::TFakePop3Server server({Good});
  server.Faults.EndlessTop = 1;
  server.Faults.GuardBytes = std::size_t{1} << 30;
  server.Faults.GuardMs = 60000;
  const long base = PeakKb();
  const auto start = std::chrono::steady_clock::now();
  CheckOnce(home, server.Port());
  std::printf("top: %.1f s, %zu MB sent by the server, peak %ld MB (%ld MB before the run)\n", Seconds(start),
              server.HostileBytesSent() >> 20, PeakKb() / 1024, base / 1024);
}

void EndlessHttp(const std::string& home) {
  test::TEndlessHttpServer server;
  server.GuardBytes = std::size_t{2} << 30;
  server.GuardMs = 60000;
  bench::TSilentHost ui;
  TdataRas ras;
  TConfigData config(TAppPaths::ForHome(home), ui, ras.Dialer());
  config.UpdateURL = server.URL();
  TFilterUpdate update(config, ui);
  const long base = PeakKb();
  const auto start = std::chrono::steady_clock::now();
  update.Run();
  std::printf("http: %.1f s, %zu MB sent by the server, peak %ld MB (%ld MB before the run)\n", Seconds(start),
              server.BodyBytesSent() >> 20, PeakKb() / 1024, base / 1024);
}

void HugeStat(const std::string& home) {
  test::TFakePop3Server server({});
  server.Faults.StatClaims = 2147483647;
  server.Faults.ListAll = true;
  // Stopped from outside after 30 s; the parent counts what the log holds.
  ::alarm(30);
  const auto start = std::chrono::steady_clock::now();
  CheckOnce(home, server.Port());
  std::printf("stat: ended by itself after %.1f s\n", Seconds(start));
}

void Trickle(const std::string& home) {
  test::TFakePop3Server server({Good});
  server.Faults.TrickleTop = 1;
  server.Faults.TrickleMs = 500;
  server.Faults.GuardMs = 300000;
  const auto start = std::chrono::steady_clock::now();
  CheckOnce(home, server.Port());
  std::printf("trickle: the run lasted %.1f s (%zu bytes trickled; the server gives up after 300 s)\n", Seconds(start),
              server.HostileBytesSent());
}

// The activity log and the files it was rotated into.
void ReportStat(const std::string& home) {
  long tops = 0, lines = 0;
  std::uintmax_t bytes = 0;
  for (const auto& entry : std::filesystem::directory_iterator(home)) {
    const std::string name = entry.path().filename().string();
    if (name.size() < 7 || name.compare(name.size() - 7, 7, "mmt.log") != 0) continue;
    bytes += entry.file_size();
    std::ifstream log(entry.path(), std::ios::binary);
    std::string line;
    while (std::getline(log, line)) {
      ++lines;
      if (line.find("Error trying to retrieve headers") != std::string::npos) ++tops;
    }
  }
  std::printf("stat: %ld TOP commands failed, activity log %ld lines, %ju bytes\n", tops, lines, bytes);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> cases(argv + 1, argv + argc);
  if (cases.empty()) cases = {"top", "http", "stat", "trickle"};
  for (const std::string& name : cases) {
    mailmoat::test::TTempDir dir;
    const std::string home = dir.Path().string();
    std::fflush(stdout);
    const pid_t child = ::fork();
    if (child == 0) {
      if (name == "top") EndlessTop(home);
      if (name == "http") EndlessHttp(home);
      if (name == "stat") HugeStat(home);
      if (name == "trickle") Trickle(home);
      std::fflush(stdout);
      ::_exit(0);
    }
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    if (name == "stat") ReportStat(home);
    std::printf("%s: process peak %ld MB%s\n", name.c_str(), usage.ru_maxrss / 1024,
                WIFSIGNALED(status) ? " (stopped by the 30 s alarm)" : "");
  }
  return 0;
}
