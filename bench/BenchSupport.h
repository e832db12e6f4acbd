#pragma once

// A user-interface host and a dial-up service that stay out of the way of a measurement, a
// mailbox on a loopback server, and a run of the benchmark in a process of its own.
#include "support/fakes/FakeDialer.h"
#include "core/Records.h"
#include "core/UiHost.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mailmoat::bench {

class TSilentHost : public TUiHost {
public:
  TMsgButton MessageBox(TMsgKind, const std::string&, TMsgButtons, int, const std::string&, TMsgButton) override {
    return mbOK;
  }
  void BusySetCaption(const std::string&) override {}
  void BusySetMax(std::int64_t) override {}
  void BusySetPosition(std::int64_t) override {}
  void BusyShow() override {}
  void BusyStep() override {}
  void BusyHide() override {}
  void SetBusyCursor(bool) override {}
  void ProcessMessages() override {}
  int StartTimer(int, std::function<void()>) override { return 0; }
  void StopTimer(int) override {}
  bool OpenFile(const std::string&, std::string* = nullptr) override { return true; }
  bool OpenUrl(const std::string&) override { return true; }
  bool InputBox(const std::string&, const std::string&, std::string&) override { return false; }
  TMsgButton MessageBoxDontAsk(TMsgKind, const std::string&, TMsgButtons, bool& dontAskAgain, const std::string&,
                               TMsgButton) override {
    dontAskAgain = false;
    return mbOK;
  }
  void ShowHelp(int) override {}
};

// The mailbox of `login` (password "secret") on the server at 127.0.0.1:`port`.
inline ProfileRecord LoopbackProfile(const std::string& name, const std::string& login, int port) {
  ProfileRecord profile;
  profile.Name = name;
  profile.Server = "127.0.0.1";
  profile.Login = login;
  profile.Password = "secret";
  profile.Port = static_cast<std::uint16_t>(port);
  return profile;
}

// Runs this program again with `args` and returns what it wrote to standard output; nothing
// when it could not start or did not exit with 0. Peak memory is measured this way, in a
// process that has held nothing before.
inline std::optional<std::string> RunSelf(std::vector<std::string> args) {
  std::string self(4096, '\0');
  const ssize_t length = ::readlink("/proc/self/exe", self.data(), self.size() - 1);
  if (length <= 0) return std::nullopt;
  self.resize(static_cast<size_t>(length));
  std::vector<char*> argv = {self.data()};
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int pipe[2];
  if (::pipe(pipe) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe[0]);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; spawned == 0 && (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<size_t>(n));
  ::close(pipe[0]);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return out;
}

}  // namespace mailmoat::bench
