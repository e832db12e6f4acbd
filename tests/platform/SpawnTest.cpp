/*
 * Checks the process helpers by running small shell scripts written into temporary folders.
 * RunProcess must pass arguments and environment literally, capture both output streams, and
 * report a time-out or a failed start. StartProcess must tell whether an errno came from the
 * program or from its working folder. ShellOpen runs with PATH pointed at a folder holding a
 * scripted xdg-open, and PATH is put back at the end.
 */
#include "platform/Shell.h"
#include "platform/Spawn.h"
#include "support/fixtures/TempDir.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <sys/stat.h>

namespace mailmoat {
namespace {

using testing::ElementsAre;

// Writes `body` under a /bin/sh line and marks it executable (0755), so exec and path searches
// accept it.
std::string Script(const test::TTempDir& dir, const std::string& name, const std::string& body) {
  const std::string path = (dir / name).string();
  test::WriteTextFile(path, "#!/bin/sh\n" + body);
  ::chmod(path.c_str(), 0755);
  return path;
}

TEST(RunProcess, ArgumentsReachTheProgramUntouchedAndItsOutputIsCaptured) {
  test::TTempDir dir;
  const std::string echo =
      Script(dir, "echo.sh", "for a in \"$@\"; do echo \"<$a>\"; done; echo \"$MM_TEST\" >&2; exit 3\n");
  // The script echoes each argument, so the output shows the space, the command substitution, the
  // single quotes and the empty string each arriving as one unexpanded argument.
  const TProcessResult r = RunProcess(echo, {"a b", "$(id)", "'q'", ""}, 5000, {"MM_TEST=set here"});
  EXPECT_EQ(r.End, TProcessResult::TEnd::Exited);
  EXPECT_EQ(r.ExitStatus, 3);
  EXPECT_FALSE(r.Succeeded());
  EXPECT_EQ(r.Out, "<a b>\n<$(id)>\n<'q'>\n<>\n");
  EXPECT_EQ(r.Err, "set here\n");
}

TEST(RunProcess, AProgramThatHangsIsKilledAtItsTimeOut) {
  test::TTempDir dir;
  // The background sleep keeps the output open after the script itself is killed.
  const std::string slow = Script(dir, "slow.sh", "echo started\nsleep 30 &\nexec sleep 30\n");
  const auto start = std::chrono::steady_clock::now();
  const TProcessResult r = RunProcess(slow, {}, 300);
  // The run must end long before the 30-second sleeps, even though the background sleep still
  // holds the output open.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(r.End, TProcessResult::TEnd::TimedOut);
  EXPECT_EQ(r.Out, "started\n");
}

TEST(RunProcess, AProgramThatCannotStartSaysWhy) {
  const TProcessResult r = RunProcess("/nonexistent/nmcli", {}, 1000);
  EXPECT_EQ(r.End, TProcessResult::TEnd::NotStarted);
  EXPECT_EQ(r.Error, ENOENT);
}

TEST(StartProcess, FailuresTellTheErrorAndWhetherTheFolderWasAtFault) {
  test::TTempDir dir;
  const std::string ok = Script(dir, "ok.sh", "exit 0\n");
  EXPECT_EQ(StartProcess(ok, {}, dir.Path().string()).Error, 0);
  const TStartError noFolder = StartProcess(ok, {}, (dir / "missing").string());
  EXPECT_EQ(noFolder.Error, ENOENT);
  // InWorkDir tells an ENOENT caused by the folder (here) from one caused by the program (below).
  EXPECT_TRUE(noFolder.InWorkDir);
  const TStartError noFile = StartProcess((dir / "missing.sh").string(), {}, "");
  EXPECT_EQ(noFile.Error, ENOENT);
  EXPECT_FALSE(noFile.InWorkDir);
  ::chmod(ok.c_str(), 0644);
  // After the execute bits are removed, the start fails with EACCES.
  EXPECT_EQ(StartProcess(ok, {}, "").Error, EACCES);
}

// Spaces and tabs split the text. Double quotes group and are dropped, and they join with any text
// touching them. A bare pair of quotes gives an empty argument, an unclosed quote runs to the end,
// and single quotes are ordinary characters.
TEST(SplitParameters, BlanksSeparateAndDoubleQuotesGroup) {
  EXPECT_THAT(SplitParameters(""), ElementsAre());
  EXPECT_THAT(SplitParameters("  -a\t-b  "), ElementsAre("-a", "-b"));
  EXPECT_THAT(SplitParameters("-mail \"to=x y\" last"), ElementsAre("-mail", "to=x y", "last"));
  EXPECT_THAT(SplitParameters("pre\"fix x\"post"), ElementsAre("prefix xpost"));
  EXPECT_THAT(SplitParameters("\"\" x"), ElementsAre("", "x"));
  EXPECT_THAT(SplitParameters("\"open at end"), ElementsAre("open at end"));
  EXPECT_THAT(SplitParameters("'single quotes' stay"), ElementsAre("'single", "quotes'", "stay"));
}

TEST(FindProgram, SearchesThePathInOrderForExecutableFiles) {
  test::TTempDir a, b;
  test::WriteTextFile(a / "tool", "not executable");
  std::filesystem::create_directories(a / "dir");
  const std::string tool = Script(b, "tool", "");
  Script(b, "dir", "");
  // The doubled separator leaves an empty entry. The search still reaches b, passing over a's
  // non-executable file of the same name.
  const std::string path = a.Path().string() + "::" + b.Path().string();
  EXPECT_EQ(FindProgram("tool", path), tool);
  EXPECT_EQ(FindProgram("dir", a.Path().string()), "");
  EXPECT_EQ(FindProgram("absent", path), "");
  // A name that is already a path is returned as given if it is executable, and gives ""
  // otherwise.
  EXPECT_EQ(FindProgram(tool, ""), tool);
  EXPECT_EQ(FindProgram((a / "tool").string(), path), "");
}

// xdg-open as each desktop leaves it: a stand-in on the search path says what the real one
// says when no program takes the file, hands the file over, or runs the program and waits.
TEST(ShellOpen, TellsWhatXdgOpenSaidAndNeverWaitsForTheProgramItStarts) {
  test::TTempDir dir;
  // PATH is copied before setenv replaces it, because the pointer getenv returned may not survive
  // that change.
  const char* saved = std::getenv("PATH");
  const std::string path = saved != nullptr ? saved : "";
  ::setenv("PATH", dir.Path().c_str(), 1);
  const auto xdgOpen = [&](const std::string& body) { Script(dir, "xdg-open", body); };
  std::string error;

  // When xdg-open fails, its standard error goes into the message; if it wrote nothing, the exit
  // status does.
  xdgOpen("echo \"xdg-open: no method available for opening '$1'\" >&2\nexit 3\n");
  EXPECT_FALSE(ShellOpen("/tmp/x/claim.sh", &error));
  EXPECT_EQ(error,
            "No program is set up to open /tmp/x/claim.sh (xdg-open said: xdg-open: no method available for "
            "opening '/tmp/x/claim.sh')");
  xdgOpen("exit 4\n");
  EXPECT_FALSE(ShellOpen("/tmp/a.txt", &error));
  EXPECT_EQ(error, "No program is set up to open /tmp/a.txt (xdg-open said: nothing, exit status 4)");

  error.clear();
  xdgOpen("exit 0\n");
  EXPECT_TRUE(ShellOpen("/tmp/a.txt", &error));
  xdgOpen("echo editing >&2\nexec /usr/bin/sleep 3\n");
  const auto start = std::chrono::steady_clock::now();
  // The script is still sleeping when the 300 ms pass. ShellOpen returns true without waiting, and
  // the script's stderr line does not count as a failure.
  EXPECT_TRUE(ShellOpen("/tmp/a.txt", &error, 300));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_EQ(error, "");

  ::setenv("PATH", (dir / "none").c_str(), 1);
  EXPECT_FALSE(ShellOpen("/tmp/a.txt", &error));
  EXPECT_EQ(error.rfind("Cannot start xdg-open to open /tmp/a.txt: ", 0), 0u) << error;
  ::setenv("PATH", path.c_str(), 1);
}

}  // namespace
}  // namespace mailmoat
