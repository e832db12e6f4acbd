/*
 * Runs Xvfb as a child process and learns the display it chose: Xvfb writes the number to
 * descriptor 3, a pipe whose read end the parent reads into Display. The destructor sends SIGTERM
 * to the child and reaps it.
 */
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace mailmoat::test {

// An Xvfb on a display number of its own choosing.
class TXvfb {
public:
  TXvfb() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    Pid = ::fork();
    // In the child, dup2 clears close-on-exec on descriptor 3, so that copy of the pipe's write
    // end survives exec while the pipe's own two ends close.
    if (Pid == 0) {
      ::dup2(fds[1], 3);
      const int devnull = ::open("/dev/null", O_WRONLY);
      ::dup2(devnull, 1);
      ::dup2(devnull, 2);
      ::execlp("Xvfb", "Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "640x480x24",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    char buf[16] = {};
    ssize_t got = 0;
    // Reads one byte at a time until a newline, end of file or 15 bytes; "99\n" gives Display
    // ":99".
    for (ssize_t n; got < static_cast<ssize_t>(sizeof buf) - 1 && (n = ::read(fds[0], buf + got, 1)) > 0;) {
      if (buf[got] == '\n') break;
      got += n;
    }
    ::close(fds[0]);
    if (got > 0) Display = ":" + std::string(buf, static_cast<size_t>(got));
  }
  ~TXvfb() {
    if (Pid > 0) {
      ::kill(Pid, SIGTERM);
      ::waitpid(Pid, nullptr, 0);
    }
  }
  TXvfb(const TXvfb&) = delete;
  TXvfb& operator=(const TXvfb&) = delete;

  std::string Display;  // empty when Xvfb did not start

private:
  pid_t Pid = -1;
};

}  // namespace mailmoat::test
