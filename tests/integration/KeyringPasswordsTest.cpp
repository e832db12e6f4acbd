// The passwords in the desktop keyring, against gnome-keyring's secret service on a private
// session bus (its unlock prompt on a display of the test's), and without any bus.
#include "check/dataModPOP3.h"
#include "check/dataModRAS.h"
#include "core/BlockCipher.h"
#include "core/PreferencesModel.h"
#include "core/Profiles.h"
#include "support/servers/DovecotServer.h"
#include "support/servers/KeyringSession.h"
#include "support/fixtures/ConfigFixture.h"
#include "support/fakes/FakeDialer.h"
#include "support/fakes/FakeNotifier.h"
#include "support/fakes/RecordingCheckView.h"
#include "support/servers/Xvfb.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <memory>
#include <string>

namespace mailmoat {
namespace {

ProfileRecord Profile(const std::string& name, const std::string& server, const std::string& password) {
  ProfileRecord p;
  p.Name = name;
  p.Server = server;
  p.Login = "joe";
  p.Password = password;
  return p;
}

// One session for the test program: GLib keeps its first session bus to the end.
test::TKeyringSession& Session() {
  static test::TKeyringSession session;
  return session;
}

class KeyringPasswordsTest : public test::ConfigFixture {
protected:
  // The program as it starts: settings and stores loaded from the program directory.
  TConfigData& Start() {
    StartUp();
    Config->ConfigDataCreate();
    return *Config;
  }

  // A home whose passwords are in its files: two mailboxes and an SMTP log-in.
  void SetUpHome() {
    TConfigData& c = Start();
    c.Profiles = {Profile("Home", "pop.example.org", "home-secret"),
                  Profile("Work", "pop.work.example", "work-secret")};
    c.Requeue = {};
    c.Requeue.SMTPServer = "smtp.example.org";
    c.Requeue.SMTPLogin = "joe";
    c.Requeue.SMTPPassword = "smtp-secret";
    c.Requeue.SMTPAuth = true;
    c.SaveProfiles();
    ASSERT_TRUE(c.SaveSettings());
    Ui.Boxes.clear();  // the first start's "not set up yet"
  }

  bool SaveWithTick(bool on) {
    TPreferences prefs = LoadPreferences(*Config);
    prefs.KeyringPasswords = on;
    return SavePreferences(*Config, prefs, "/usr/bin/mailmoat", Dir / "autostart");
  }

  std::vector<ProfileRecord> ProfilesOnDisk() const {
    return DecodeProfiles(DecodeBlocks(test::ReadTextFile(Dir / std::string(ProfilesFileName))));
  }
  // Locks the login keyring, as the desktop does after a while or on request.
  static testing::AssertionResult LockKeyring() {
    const std::string locked = test::CommandOutput(
        "dbus-send --session --print-reply --dest=org.freedesktop.secrets /org/freedesktop/secrets "
        "org.freedesktop.Secret.Service.Lock array:objpath:/org/freedesktop/secrets/collection/login 2>&1");
    if (locked.find("object path \"/org/freedesktop/secrets/collection/login\"") == std::string::npos)
      return testing::AssertionFailure() << locked;
    return testing::AssertionSuccess();
  }
  // Whether the login keyring is there and locked.
  static bool KeyringLocked() {
    return test::CommandOutput(
               "dbus-send --session --print-reply --dest=org.freedesktop.secrets "
               "/org/freedesktop/secrets/collection/login org.freedesktop.DBus.Properties.Get "
               "string:org.freedesktop.Secret.Collection string:Locked 2>&1")
               .find("boolean true") != std::string::npos;
  }
  std::string SettingsOnDisk() const { return test::ReadTextFile(Dir / "Mailmoat.ini"); }
  // The SMTP password in the settings file is scrambled, so the test looks for its key's value.
  bool SettingsHoldSmtpPassword() const { return SettingsOnDisk().find("SMTPPassword=\n") == std::string::npos; }
};

TEST_F(KeyringPasswordsTest, TickMovesPasswordsIntoTheKeyringAndBackAndFollowsTheProfiles) {
  if (!Session().Running) GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon not usable";
  SetUpHome();

  ASSERT_TRUE(SaveWithTick(true));
  for (const ProfileRecord& p : ProfilesOnDisk()) EXPECT_EQ(p.Password, "") << p.Name;
  EXPECT_FALSE(SettingsHoldSmtpPassword());
  EXPECT_NE(SettingsOnDisk().find("KeyringPasswords=1"), std::string::npos);
  EXPECT_EQ(test::TKeyringSession::Lookup("pop3", "joe@pop.example.org"), "home-secret");
  EXPECT_EQ(test::TKeyringSession::Lookup("pop3", "joe@pop.work.example"), "work-secret");
  EXPECT_EQ(test::TKeyringSession::Lookup("smtp", "joe@smtp.example.org"), "smtp-secret");

  // A later start (the window's or a headless check's) finds them in memory again.
  TConfigData& loaded = Start();
  ASSERT_EQ(loaded.Profiles.size(), 2u);
  EXPECT_EQ(loaded.Profiles[0].Password, "home-secret");
  EXPECT_EQ(loaded.Profiles[1].Password, "work-secret");
  EXPECT_EQ(loaded.Requeue.SMTPPassword, "smtp-secret");
  EXPECT_TRUE(loaded.Requeue.SMTPAuth);

  // Renamed, moved to another server, deleted: no secret is left behind or lost.
  loaded.Profiles[0].Name = "House";
  loaded.Profiles[1].Server = "pop2.work.example";
  loaded.Profiles.push_back(Profile("Spare", "pop.spare.example", "spare-secret"));
  loaded.SaveProfiles();
  loaded.Profiles.pop_back();
  loaded.SaveProfiles();
  EXPECT_EQ(test::TKeyringSession::Lookup("pop3", "joe@pop.example.org"), "home-secret");
  EXPECT_EQ(test::TKeyringSession::Lookup("pop3", "joe@pop2.work.example"), "work-secret");
  EXPECT_EQ(test::TKeyringSession::Lookup("pop3", "joe@pop.work.example"), "");
  EXPECT_EQ(test::TKeyringSession::Lookup("pop3", "joe@pop.spare.example"), "");
  EXPECT_EQ(Start().Profiles[1].Password, "work-secret");

  // The keyring keeps a password of any length; leaving it would cut that one, so it is refused.
  const std::string generated(40, 'g');
  Config->Profiles[0].Password = generated;
  Config->SaveProfiles();
  EXPECT_EQ(test::TKeyringSession::Lookup("pop3", "joe@pop.example.org"), generated);
  EXPECT_EQ(Start().Profiles[0].Password, generated);
  EXPECT_FALSE(SaveWithTick(false));
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Text.rfind("The account House:\r\nThis password is longer than the 24 characters", 0), 0u)
      << Ui.Boxes[0].Text;
  Ui.Boxes.clear();
  Config->Profiles[0].Password = "home-secret";

  ASSERT_TRUE(SaveWithTick(false));
  const std::vector<ProfileRecord> back = ProfilesOnDisk();
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back[0].Password, "home-secret");
  EXPECT_EQ(back[1].Password, "work-secret");
  EXPECT_TRUE(SettingsHoldSmtpPassword());
  EXPECT_EQ(test::TKeyringSession::Lookup("pop3", "joe@pop.example.org"), "");
  EXPECT_EQ(test::TKeyringSession::Lookup("pop3", "joe@pop2.work.example"), "");
  EXPECT_EQ(test::TKeyringSession::Lookup("smtp", "joe@smtp.example.org"), "");
  EXPECT_TRUE(Ui.Boxes.empty()) << Ui.Boxes[0].Text;
}

TEST_F(KeyringPasswordsTest, WithoutAKeyringThePasswordsStayInTheFilesAndTheUserIsToldOnce) {
  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = bus ? bus : "";
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  SetUpHome();

  ASSERT_TRUE(SaveWithTick(true));
  Config->Profiles[0].Password = "new-home-secret";
  Config->SaveProfiles();
  ASSERT_TRUE(Config->SaveSettings());
  const std::vector<ProfileRecord> onDisk = ProfilesOnDisk();
  ASSERT_EQ(onDisk.size(), 2u);
  EXPECT_EQ(onDisk[0].Password, "new-home-secret");
  EXPECT_EQ(onDisk[1].Password, "work-secret");
  EXPECT_TRUE(SettingsHoldSmtpPassword());
  ASSERT_EQ(Ui.Boxes.size(), 1u) << Ui.Boxes[0].Text;
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Warning);
  EXPECT_NE(Ui.Boxes[0].Text.find("could not be kept in the desktop keyring: there is no desktop session bus"),
            std::string::npos)
      << Ui.Boxes[0].Text;
  EXPECT_EQ(LinesStartingWith("! Keyring: ").size(), 1u);
  // A password too long for the file is not cut to a wrong one there.
  Config->Profiles[1].Password = std::string(30, 'w');
  Config->SaveProfiles();
  EXPECT_EQ(ProfilesOnDisk().at(1).Password, "");
  ASSERT_EQ(Ui.Boxes.size(), 2u);
  EXPECT_EQ(Ui.Boxes[1].Text.rfind("The password of the mailbox Work is longer than", 0), 0u) << Ui.Boxes[1].Text;

  // Loading needs no keyring for passwords the files hold, so it says nothing.
  Ui.Boxes.clear();
  TConfigData& loaded = Start();
  EXPECT_EQ(loaded.Profiles[0].Password, "new-home-secret");
  EXPECT_EQ(loaded.Requeue.SMTPPassword, "smtp-secret");
  EXPECT_TRUE(Ui.Boxes.empty());
  if (!saved.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
}

// A check as the headless program runs it, right after start-up, over a mailbox of Dovecot's
// whose password the keyring holds. A locked keyring is not unlocked (no prompt), and without
// any bus there is no keyring: either way the mailbox is skipped, said in the log and counted
// as failed, and no log-in with an empty password reaches the server.
TEST_F(KeyringPasswordsTest, APasswordTheKeyringCannotGiveSkipsTheMailboxInsteadOfAnEmptyLogin) {
  if (!Session().Running) GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon not usable";
  if (!test::TDovecotServer::Available()) GTEST_SKIP() << "Dovecot is not installed";
  test::TDovecotServer server;
  ASSERT_TRUE(server.StartPlain()) << server.Log();
  TConfigData& c = Start();
  ProfileRecord home = Profile("Home", "127.0.0.1", "secret");
  home.Port = static_cast<std::uint16_t>(server.PlainPort);
  c.Profiles = {home};
  c.SaveProfiles();
  ASSERT_TRUE(SaveWithTick(true));
  ASSERT_EQ(test::TKeyringSession::Lookup("pop3", "joe@127.0.0.1"), "secret");
  Ui.Boxes.clear();  // the first start's "not set up yet"

  const auto check = [this] {
    TdataRas ras(std::make_unique<test::TFakeDialer>());
    TConfigData& config = Start();
    config.UseRas = false;
    ras.Attach(config);
    test::TRecordingCheckView view;
    test::TCountingNotifier notifier;
    TdataPOP3 engine(config, ras, view, notifier);
    engine.CheckMailboxes(false);
    return engine.ProfileFailures();
  };
  // Unlocked, the password comes from the keyring and the log-in succeeds.
  EXPECT_TRUE(check().empty()) << Log();
  ASSERT_NE(server.Log().find("user=<joe>"), std::string::npos) << server.Log();
  const std::size_t loginsBefore = server.Log().size();

  ASSERT_TRUE(LockKeyring());
  ClearLog();
  std::vector<TProfileFailure> failures = check();
  ASSERT_EQ(failures.size(), 1u) << Log();
  EXPECT_EQ(failures[0].Profile, "Home");
  EXPECT_NE(failures[0].Error.find("the keyring is locked"), std::string::npos) << failures[0].Error;
  EXPECT_TRUE(Logged("! Password for Home could not be read from the keyring: the keyring is locked")) << Log();

  const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = bus ? bus : "";
  ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
  ClearLog();
  failures = check();
  ::setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  ASSERT_EQ(failures.size(), 1u) << Log();
  EXPECT_TRUE(
      Logged("! Password for Home could not be read from the keyring: there is no desktop session bus "
             "(DBUS_SESSION_BUS_ADDRESS is not set)"))
      << Log();
  // No box stopped either run, and Dovecot saw no log-in after the lock.
  EXPECT_TRUE(Ui.Boxes.empty()) << Ui.Boxes[0].Text;
  EXPECT_EQ(server.Log().find("user=<joe>", loginsBefore), std::string::npos) << server.Log().substr(loginsBefore);
  EXPECT_EQ(server.Log().find("auth failed", loginsBefore), std::string::npos) << server.Log().substr(loginsBefore);
}

// The unlock prompt of gnome-keyring's own prompter, on a display of the test's where nobody
// answers it: the unlock runs on GLib's main loop, which goes on while the prompt is up, and is
// given up at its limit. (The daemon may leave after a withdrawn prompt, so this comes last.)
TEST_F(KeyringPasswordsTest, AnUnansweredUnlockPromptLeavesTheLoopRunningAndEndsAtItsLimit) {
  if (!Session().Running) GTEST_SKIP() << "dbus-daemon or gnome-keyring-daemon not usable";
  test::TXvfb xvfb;
  if (xvfb.Display.empty()) GTEST_SKIP() << "Xvfb not usable";
  // The program's password in the locked keyring, as the scenario before leaves it.
  if (!KeyringLocked()) {
    TConfigData& c = Start();
    c.Profiles = {Profile("Home", "pop.example.org", "home-secret")};
    c.SaveProfiles();
    ASSERT_TRUE(SaveWithTick(true));
    ASSERT_TRUE(LockKeyring());
  }
  // The bus starts the prompter on the display it is told of (only now, so that nothing above
  // waited for a prompt).
  test::CommandOutput("dbus-update-activation-environment DISPLAY=" + xvfb.Display + " 2>&1");
  TKeyring& keyring = *Start().Keyring;
  ASSERT_TRUE(keyring.Available()) << keyring.LastError;

  int ticks = 0;
  const guint ticker = g_timeout_add(
      100,
      [](gpointer count) -> gboolean {
        ++*static_cast<int*>(count);
        return G_SOURCE_CONTINUE;
      },
      &ticks);
  std::optional<std::string> answer;
  const std::unique_ptr<TKeyringPrompt> prompt =
      keyring.StartUnlock(std::chrono::seconds(2), [&answer](const std::string& reason) { answer = reason; });
  ASSERT_TRUE(prompt);
  EXPECT_FALSE(answer);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!answer && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(ticker);
  test::CommandOutput("dbus-update-activation-environment DISPLAY= 2>&1");
  EXPECT_EQ(answer, std::optional<std::string>("the keyring did not answer within 2 seconds"));
  EXPECT_GE(ticks, 15);
}

}  // namespace
}  // namespace mailmoat
