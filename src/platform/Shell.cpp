#include "platform/Shell.h"

#include "platform/Errors.h"
#include "platform/TempFiles.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace mailmoat {

namespace {

// What xdg-open wrote to its error output, on one line and of a length a box can show.
std::string Said(int fd) {
  char buffer[512];
  const ssize_t got = ::pread(fd, buffer, sizeof buffer, 0);
  std::string said;
  for (ssize_t i = 0; i < got; ++i) {
    const char c = buffer[i];
    if (c == '\n' || c == '\r' || c == '\t') {
      if (!said.empty() && said.back() != ' ') said += ' ';
    } else {
      said += c;
    }
  }
  while (!said.empty() && said.back() == ' ') said.pop_back();
  return said;
}

}  // namespace

bool ShellOpen(const std::string& target, std::string* error, int waitMs) {
  // xdg-open's error output goes to an unnamed private file rather than a pipe: a program it
  // starts inherits that output and may write to it long after we stopped reading.
  std::string name = TempDirectory() + "/mailmoat-open.XXXXXX";
  const int said = ::mkstemp(name.data());
  if (said >= 0) ::unlink(name.c_str());
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (said >= 0) ::posix_spawn_file_actions_adddup2(&actions, said, 2);
  // The target goes to xdg-open as one argument, never through a shell, because it may come
  // from a message (an attachment name).
  const char* argv[] = {"xdg-open", target.c_str(), nullptr};
  pid_t pid = 0;
  const int rc = ::posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (said >= 0) ::close(said);
    if (error) *error = "Cannot start xdg-open to open " + target + ": " + ErrnoText(rc);
    return false;
  }
  // Most desktops hand the file over and xdg-open returns at once; without one it runs the
  // program itself and waits for it, which must not hold up the caller.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  int status = 0;
  pid_t done = 0;
  while ((done = ::waitpid(pid, &status, WNOHANG)) == 0 || (done < 0 && errno == EINTR)) {
    if (std::chrono::steady_clock::now() >= deadline) {
      std::thread([pid] {
        int ignored = 0;
        while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR) {
        }
      }).detach();
      if (said >= 0) ::close(said);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool opened = done == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!opened && error) {
    std::string why = said >= 0 ? Said(said) : std::string();
    if (why.empty())
      why = WIFEXITED(status) ? "nothing, exit status " + std::to_string(WEXITSTATUS(status)) : "nothing";
    *error = "No program is set up to open " + target + " (xdg-open said: " + why + ")";
  }
  if (said >= 0) ::close(said);
  return opened;
}

}  // namespace mailmoat
