/*
 * Gives the check-engine tests their common ground. Mail and Sized build raw messages, and
 * TListingResolver answers blacklist lookups from a fixed list. EngineFixture builds a config, a
 * dial-up module over a fake dialer, a recording view, a counting notifier and the POP3 engine
 * that uses them. A test calls AddProfile for each running fake server before CheckMailboxes, then
 * reads results back through the server's commands, Matching, ArchiveFiles, ReasonLine and the
 * counters.
 */
#pragma once

#include "check/FakePop3Server.h"
#include "check/dataModPOP3.h"
#include "check/dataModRAS.h"
#include "core/Addresses.h"
#include "core/Notification.h"
#include "filter/DnsResolver.h"
#include "platform/AsciiText.h"
#include "support/fixtures/FilterTestSupport.h"
#include "support/fakes/FakeDialer.h"
#include "support/fakes/FakeNotifier.h"
#include "support/fakes/RecordingCheckView.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace mailmoat::test {

// A message that relays through 192.0.2.25; `to` empty leaves out the To line.
inline std::string Mail(const std::string& from, const std::string& to, const std::string& subject,
                        const std::string& body) {
  std::string text = "Received: from relay.example.net (relay.example.net [192.0.2.25])\r\n\tby mx.example.org\r\n";
  text += "From: " + from + "\r\n";
  if (!to.empty()) text += "To: " + to + "\r\n";
  return text + "Subject: " + subject + "\r\n\r\n" + body + "\r\n";
}

// `text` with filler lines added to make exactly `size` octets.
inline std::string Sized(std::string text, std::size_t size) {
  // pad is unsigned, so size must be at least text.size() + 2. Each filler line adds 72 octets (70
  // plus CRLF), and the loop leaves 2 to 74. Example: pad 150 gives two filler lines and 6 left,
  // so the last line is 4 'y' plus CRLF.
  std::size_t pad = size - text.size();
  while (pad >= 75) {
    text += std::string(70, 'x') + "\r\n";
    pad -= 72;
  }
  return text + std::string(pad - 2, 'y') + "\r\n";
}

// Lists the relay 192.0.2.25 in the one blacklist, and the test address 127.0.0.2.
class TListingResolver : public TDnsResolver {
public:
  // Records each name in Asked and answers Resolved with one address only for the relay's and the
  // test address's reversed names; every other name gets NotFound. It stops early once onAnswer
  // returns true.
  void Resolve(const std::vector<std::string>& names, const TAnswerHandler& onAnswer) override {
    for (std::size_t i = 0; i < names.size(); ++i) {
      Asked.push_back(names[i]);
      TDnsAnswer answer;
      answer.Status = TDnsAnswer::NotFound;
      if (names[i].starts_with("25.2.0.192.") || names[i].starts_with("2.0.0.127.")) {
        answer.Status = TDnsAnswer::Resolved;
        answer.Addresses = {0x7F000002};
      }
      if (onAnswer(i, answer)) break;
    }
  }
  // A reference to the test's own vector, which must outlive the resolver.
  std::vector<std::string>& Asked;
  explicit TListingResolver(std::vector<std::string>& asked) : Asked(asked) {}
};

class EngineFixture : public FilterTest {
protected:
  void SetUp() override {
    FilterTest::SetUp();
    Config->LoggingLevel = LogLevel::Verbose;
    Config->UseRas = false;
    Config->Strict = true;
    Config->ValidAddresses = {"joe@example.org"};
    // The header rule matches "pills" in any case, so most test messages with Pills in the subject
    // fail the header stage.
    Config->SysHeaderRules = {Rule("Pills in the subject", "Subject", "(?i)pills")};
    Config->SysBodyRules = {Rule("Advance fee", "", "(?i)transfer\\s+fee", true, RuleType::Body)};
    // The dial-up module is attached to the config before the engine is built over it.
    Ras.Attach(*Config);
    Engine = std::make_unique<TdataPOP3>(*Config, Ras, View, Notifier);
    Engine->TimeOutSeconds = 5;
    int draw = 0;
    // draw is captured by value into a mutable lambda, so each fixture's archive sees the draws 1,
    // 2, 3 and so on.
    Engine->Archive().SetRandomSource([draw]() mutable { return ++draw; });
  }

  // Returns a reference into Config->Profiles, which a later push_back can move; a test must use
  // it before adding another profile.
  ProfileRecord& AddProfile(const TFakePop3Server& server, const std::string& name = "Home") {
    ProfileRecord profile;
    profile.Name = name;
    profile.Server = "127.0.0.1";
    profile.Login = "joe";
    profile.Password = "secret";
    profile.Port = static_cast<std::uint16_t>(server.Port());
    Config->Profiles.push_back(profile);
    return Config->Profiles.back();
  }

  // rfind with position 0 only matches at the start, so this keeps the commands that begin with
  // prefix, in order.
  static std::vector<std::string> Matching(const std::vector<std::string>& commands, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& c : commands)
      if (c.rfind(prefix, 0) == 0) found.push_back(c);
    return found;
  }
  // An absent directory gives an empty list; sorting makes the order independent of the directory
  // iterator.
  std::vector<std::filesystem::path> ArchiveFiles(const std::filesystem::path& dir) const {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::exists(dir))
      for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
  }
  // The "X-SpamRejection3" line of an archive file.
  static std::string ReasonLine(const std::filesystem::path& file) {
    for (const std::string& line : SplitLines(ReadTextFile(file)))
      if (line.rfind("X-SpamRejection3: ", 0) == 0) return line;
    return {};
  }

  TdataRas Ras{std::make_unique<TFakeDialer>()};
  test::TRecordingCheckView View;
  TCountingNotifier Notifier;
  std::unique_ptr<TdataPOP3> Engine;
};

}  // namespace mailmoat::test
