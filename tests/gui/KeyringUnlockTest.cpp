// Passwords a locked keyring kept back at start-up, asked for once the window runs: the unlock
// prompt waits on a thread of its own while the window goes on, and its answer fills the
// passwords in or leaves one box saying which mailboxes stay skipped.
#include "core/BlockCipher.h"
#include "core/Profiles.h"
#include "support/ConfigFixture.h"
#include "ui/common/KeyringUnlock.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace mailmoat {
namespace {

// A keyring that is locked until its prompt is answered; the test answers it.
class TPromptingKeyring final : public TKeyring {
public:
  bool Available() override { return true; }
  bool Store(const std::string&, const std::string&, const std::string&) override { return true; }
  std::optional<std::string> Lookup(const std::string& kind, const std::string& account) override {
    LastError.clear();
    if (Locked) {
      LastError = KeyringLockedText;
      return std::nullopt;
    }
    const auto found = Secrets.find(kind + " " + account);
    if (found == Secrets.end()) return std::nullopt;
    return found->second;
  }
  bool Clear(const std::string&, const std::string&) override { return true; }
  std::vector<std::string> Accounts(const std::string&) override { return {}; }
  std::string Unlock(std::chrono::seconds, std::stop_token stop) override {
    PromptThread = std::this_thread::get_id();
    std::unique_lock lock(Mutex);
    Prompting = true;
    std::stop_callback withdraw(stop, [this] { Answered.notify_all(); });
    Answered.wait(lock, [&] { return Answer.has_value() || stop.stop_requested(); });
    Prompting = false;
    if (stop.stop_requested()) {
      Withdrawn = true;
      return "the request was withdrawn";
    }
    const bool unlocked = *Answer;
    Answer.reset();  // the next prompt waits for its own answer
    if (!unlocked) return "the keyring was not unlocked";
    Locked = false;
    return {};
  }
  void AnswerPrompt(bool unlock) {
    std::lock_guard lock(Mutex);
    Answer = unlock;
    Answered.notify_all();
  }

  std::map<std::string, std::string> Secrets{{"pop3 joe@pop.example.org", "home-secret"}};
  std::atomic<bool> Locked = true;
  std::atomic<bool> Prompting = false;
  std::atomic<bool> Withdrawn = false;
  std::thread::id PromptThread;

private:
  std::mutex Mutex;
  std::condition_variable Answered;
  std::optional<bool> Answer;
};

class KeyringUnlockTest : public test::ConfigFixture {
protected:
  // A start with the keyring locked: the mailbox "Home" has its password in the keyring only.
  TConfigData& StartLocked() {
    ProfileRecord home;
    home.Name = "Home";
    home.Server = "pop.example.org";
    home.Login = "joe";
    test::WriteTextFile(Dir / std::string(ProfilesFileName), EncodeBlocks(EncodeProfiles({home})));
    test::WriteTextFile(Dir / "Mailmoat.ini", "[Config]\nKeyringPasswords=1\n");
    StartUp();
    auto keyring = std::make_unique<TPromptingKeyring>();
    Keyring = keyring.get();
    Config->Keyring = std::move(keyring);
    Config->ConfigDataCreate();
    return *Config;
  }

  TPromptingKeyring* Keyring = nullptr;
};

TEST_F(KeyringUnlockTest, TheAnsweredPromptFillsThePasswordInWhileTheWindowRunsOn) {
  TConfigData& config = StartLocked();
  // Start-up neither prompted nor stopped at a box.
  EXPECT_FALSE(Keyring->PromptThread != std::thread::id());
  EXPECT_TRUE(Ui.Boxes.empty()) << Ui.Boxes[0].Text;
  EXPECT_EQ(config.UnreadPassword(config.Profiles[0]), std::optional<std::string>(KeyringLockedText));

  TKeyringUnlock unlock(config);
  unlock.Start();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Keyring->Prompting.load(); }, 5000));
  EXPECT_NE(Keyring->PromptThread, std::this_thread::get_id());
  // The event loop runs on while the prompt is up.
  bool ticked = false;
  QTimer::singleShot(0, [&ticked] { ticked = true; });
  EXPECT_TRUE(QTest::qWaitFor([&ticked] { return ticked; }, 2000));
  EXPECT_TRUE(unlock.Asking());

  Keyring->AnswerPrompt(true);
  ASSERT_TRUE(QTest::qWaitFor([&unlock] { return !unlock.Asking(); }, 5000));
  EXPECT_EQ(config.Profiles[0].Password, "home-secret");
  EXPECT_FALSE(config.UnreadPassword(config.Profiles[0]));
  EXPECT_TRUE(Ui.Boxes.empty()) << Ui.Boxes[0].Text;
}

TEST_F(KeyringUnlockTest, ACancelledPromptLeavesTheMailboxSkippedAndSaysSoOnce) {
  TConfigData& config = StartLocked();
  TKeyringUnlock unlock(config);
  unlock.Start();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Keyring->Prompting.load(); }, 5000));
  Keyring->AnswerPrompt(false);
  ASSERT_TRUE(QTest::qWaitFor([&unlock] { return !unlock.Asking(); }, 5000));
  EXPECT_EQ(config.Profiles[0].Password, "");
  EXPECT_TRUE(config.UnreadPassword(config.Profiles[0]));
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_NE(Ui.Boxes[0].Text.find("the mailbox Home: the keyring is locked"), std::string::npos) << Ui.Boxes[0].Text;
  EXPECT_TRUE(Logged("! Keyring: the keyring was not unlocked")) << Log();

  // Closing the window while a prompt is up withdraws it instead of waiting for an answer.
  auto again = std::make_unique<TKeyringUnlock>(config);
  again->Start();
  ASSERT_TRUE(QTest::qWaitFor([this] { return Keyring->Prompting.load(); }, 5000));
  again.reset();
  EXPECT_TRUE(Keyring->Withdrawn);
}

}  // namespace
}  // namespace mailmoat
