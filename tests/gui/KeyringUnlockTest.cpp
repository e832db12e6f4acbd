// Passwords a locked keyring kept back at start-up, asked for once the window runs: the unlock
// prompt is up while the window goes on, on the one thread, and its answer (which comes on
// GLib's main context, as the keyring's does) fills the passwords in or leaves one box saying
// which mailboxes stay skipped. Run again with QT_NO_GLIB=1 for an event loop that is not GLib's.
#include "core/BlockCipher.h"
#include "core/Profiles.h"
#include "support/fixtures/ConfigFixture.h"
#include "ui/common/KeyringUnlock.h"

#include <QTest>
#include <QTimer>

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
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

  class TPrompt final : public TKeyringPrompt {
  public:
    explicit TPrompt(TPromptingKeyring& keyring) : Keyring(keyring) {}
    ~TPrompt() override {
      if (Keyring.Up == this) {
        Keyring.Up = nullptr;
        Keyring.Withdrawn = true;
      }
    }
    TPromptingKeyring& Keyring;
  };
  std::unique_ptr<TKeyringPrompt> StartUnlock(std::chrono::seconds, TKeyringAnswer answered) override {
    PromptThread = std::this_thread::get_id();
    Answered = std::move(answered);
    auto prompt = std::make_unique<TPrompt>(*this);
    Up = prompt.get();
    return prompt;
  }
  // The answer comes as the keyring's does: from GLib's main context.
  void AnswerPrompt(bool unlock) {
    Unlock = unlock;
    g_idle_add(
        [](gpointer data) -> gboolean {
          auto& keyring = *static_cast<TPromptingKeyring*>(data);
          if (keyring.Up == nullptr) return G_SOURCE_REMOVE;
          keyring.Up = nullptr;
          if (keyring.Unlock) keyring.Locked = false;
          keyring.Answered(keyring.Unlock ? "" : "the keyring was not unlocked");
          return G_SOURCE_REMOVE;
        },
        this);
  }
  bool Prompting() const { return Up != nullptr; }

  std::map<std::string, std::string> Secrets{{"pop3 joe@pop.example.org", "home-secret"}};
  bool Locked = true;
  bool Unlock = false;
  bool Withdrawn = false;
  std::thread::id PromptThread;
  TKeyringAnswer Answered;
  TPrompt* Up = nullptr;
};

// The threads of this process.
std::size_t ThreadCount() {
  const std::filesystem::path tasks("/proc/self/task");
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(tasks), {}));
}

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
  // Told apart as the window's start does, so that the run with QT_NO_GLIB=1 tries the timer.
  EXPECT_EQ(TKeyringUnlock::EventLoopRunsGlib(), std::getenv("QT_NO_GLIB") == nullptr);
  TConfigData& config = StartLocked();
  // Start-up neither prompted nor stopped at a box.
  EXPECT_FALSE(Keyring->PromptThread != std::thread::id());
  EXPECT_TRUE(Ui.Boxes.empty()) << Ui.Boxes[0].Text;
  EXPECT_EQ(config.UnreadPassword(config.Profiles[0]), std::optional<std::string>(KeyringLockedText));

  const std::size_t threads = ThreadCount();
  TKeyringUnlock unlock(config);
  unlock.Start();
  ASSERT_TRUE(Keyring->Prompting());
  // No thread waits for the prompt: the window's own loop takes its answer.
  EXPECT_EQ(Keyring->PromptThread, std::this_thread::get_id());
  EXPECT_EQ(ThreadCount(), threads);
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
  ASSERT_TRUE(Keyring->Prompting());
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
  ASSERT_TRUE(Keyring->Prompting());
  again.reset();
  EXPECT_TRUE(Keyring->Withdrawn);
}

}  // namespace
}  // namespace mailmoat
