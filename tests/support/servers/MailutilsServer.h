#pragma once

#include "support/servers/ServerProcess.h"
#include "support/fixtures/TempDir.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

namespace mailmoat::test {

// GNU Mailutils' pop3d in a temporary folder of its own: a daemon kept in the foreground on a
// free loopback port, from a private configuration, serving one mbox spool. The one user is
// the virtual-domain user "joe@example.test" (password "secret"); as root, pop3d serves the
// spool as the "mail" account, otherwise as the caller.
class TMailutilsPop3Server {
public:
  static constexpr const char* Binary = "/usr/sbin/pop3d";
  static constexpr const char* User = "joe@example.test";

  static bool Available() { return ::access(Binary, X_OK) == 0; }

  TMailutilsPop3Server() {
    char pattern[] = "/tmp/mailmoat-mailutils-XXXXXX";
    Dir = ::mkdtemp(pattern);
    // The mail account must reach its spool below this one.
    std::filesystem::permissions(Dir, std::filesystem::perms(0755));
    std::filesystem::create_directories(Dir / "domains");
    std::filesystem::create_directories(Home());
    MailAccount(Uid, Gid);
    std::ofstream(Spool(), std::ios::binary);
    // pop3d checks the password with crypt(3); "$1$" is one of the methods it offers.
    std::ofstream(Dir / "domains" / "example.test")
        << "joe:$1$mmtsalt$ZybSwbt1oirP7RqEUmib//:" << Uid << ":" << Gid << "::" << Home().string() << ":/bin/false\n";
    // The spool is rewritten, and a lock file made beside it, by the mail account.
    Own(Dir / "home");
    Own(Home());
    Own(Spool());
  }
  ~TMailutilsPop3Server() {
    Process.Stop();
    std::error_code ignored;
    std::filesystem::remove_all(Dir, ignored);
  }
  TMailutilsPop3Server(const TMailutilsPop3Server&) = delete;
  TMailutilsPop3Server& operator=(const TMailutilsPop3Server&) = delete;

  // Appends a message to the spool with LF line ends (CRs go) after a "From " separator
  // line. A body line that begins "From " stays as it is, as many delivery agents
  // leave it: pop3d takes only one after an empty line for a separator.
  void AddMessage(const std::string& text) {
    std::string mbox = "From sender@example.net Mon Dec  9 10:00:00 2024\n";
    std::copy_if(text.begin(), text.end(), std::back_inserter(mbox), [](char c) { return c != '\r'; });
    std::ofstream(Spool(), std::ios::binary | std::ios::app) << mbox << "\n";
  }

  // The spool as the server left it.
  std::string Mbox() const { return ReadTextFile(Spool()); }

  // Starts the server; false when it did not come up.
  bool Start() {
    // A port that was free a moment ago can be taken by another test before pop3d binds it.
    for (int attempt = 0; attempt < 3; ++attempt) {
      Port = FreeLoopbackPort();
      std::ofstream(Dir / "pop3d.conf") << "auth { authentication generic; authorization virtdomain; };\n"
                                        << "virtdomain { passwd-dir " << (Dir / "domains").string() << "; };\n"
                                        << "logging { syslog false; };\n"
                                        << "mode daemon;\nforeground true;\n"
                                        << "pidfile " << (Dir / "pop3d.pid").string() << ";\n"
                                        << "server 127.0.0.1:" << Port << " { };\n";
      Process.Start({Binary, "--config-file=" + (Dir / "pop3d.conf").string()}, (Dir / "pop3d.out").string());
      if (WaitForListener(Port, std::chrono::seconds(10))) return true;
      Process.Stop();
    }
    return false;
  }

  // The server's own log, for failure messages.
  std::string Log() const { return ReadTextFile(Dir / "pop3d.out"); }

  std::filesystem::path Dir;
  int Port = 0;
  TChildProcess Process;

private:
  std::filesystem::path Home() const { return Dir / "home" / "joe"; }
  std::filesystem::path Spool() const { return Home() / "INBOX"; }
  void Own(const std::filesystem::path& path) const {
    if (::geteuid() != 0) return;
    [[maybe_unused]] const int rc = ::chown(path.c_str(), Uid, Gid);
  }

  uid_t Uid = 0;
  gid_t Gid = 0;
};

}  // namespace mailmoat::test
