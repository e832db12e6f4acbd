/*
 * Drives the setup wizard page by page, as a user would, from the File menu of a running main
 * window, then checks what it saved or left alone. The fixture routes the menu's open call to the
 * real ShowSetupWizard and hands the modal wizard to a per-test driver lambda. The account editor
 * and client settings dialogs are replaced by the Windows callbacks, which a test may swap before
 * opening. Ui records every message box and answers prompts from queued inputs and answers.
 */
#include "core/SetupWizardModel.h"
#include "support/gui/FindChild.h"
#include "support/gui/MainWindowFixture.h"
#include "support/gui/ModalDriver.h"
#include "support/fixtures/HomeSnapshot.h"
#include "ui/setup/dlgSetupWizard.h"
#include "ui/setup/frmProfileEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>

namespace mailmoat {
namespace {

using test::Child;
using test::Mail;
using test::ReadTextFile;

// Each added mailbox gets a fresh login, built from the fixture's User and UserCount.
class SetupWizardTest : public test::TMainWindowFixture {
protected:
  // File | Setup Wizard opens the real wizard, with `Windows` standing in for the account
  // editor and the client settings.
  void OpenWizardFromTheMenu(std::function<void(TdlgSetupWizard&)> drive) {
    Openers.OnOpen = [this] { return ShowSetupWizard(*Config, Ui, Windows, Main.get()); };
    bool driven = false;
    // The handler is armed before the trigger because the wizard runs modally and trigger()
    // returns only after it closes.
    test::WhenModal([&](QWidget* window) {
      auto* wizard = dynamic_cast<TdlgSetupWizard*>(window);
      // A failed ASSERT only leaves the lambda, so driven stays false and the check after the
      // trigger fails the test.
      ASSERT_NE(wizard, nullptr);
      drive(*wizard);
      driven = true;
    });
    Find<QAction>("mnuSetupWizard")->trigger();
    // This catches a wizard that never opened, which would otherwise pass silently.
    ASSERT_TRUE(driven);
  }
  // The account editor as a person fills it for a mailbox of the private Dovecot.
  bool FillProfile(ProfileRecord& profile) {
    EXPECT_TRUE(profile.Enabled);
    // Each call makes a new login (u1, u2, ...), so a second Add in one test does not collide with
    // an existing server user.
    User = "u" + std::to_string(++UserCount);
    if (Server) Server->AddUser(User, "pw");
    profile.Name = "My mailbox";
    profile.Server = "127.0.0.1";
    // Without a running server no user is added and the port falls back to 110.
    profile.Port = static_cast<std::uint16_t>(Server ? Server->PlainPort : 110);
    profile.Login = User;
    profile.Password = "pw";
    // Returning true reports the editor as ended with OK.
    return true;
  }
  static void Next(QWidget* wizard) { Child<QPushButton>(wizard, "btnNext")->click(); }
  // Names the current page of the stacked widget, which tells where a Back or Next click landed.
  static QString Page(TdlgSetupWizard& wizard) {
    return Child<QStackedWidget>(&wizard, "pgWizard")->currentWidget()->objectName();
  }
  // This is empty when no box was shown, so streaming it or taking a substr of it stays valid.
  std::string LastBox() const { return Ui.Boxes.empty() ? std::string() : Ui.Boxes.back().Text; }

  // Defaults: profiles are filled by code, the client settings always report a cancel, and the
  // third member is left default.
  TSetupWizardWindows Windows{[this](ProfileRecord& p) { return FillProfile(p); }, [] { return false; }, {}};
};

// A full run from a home with no settings: every page gets a choice, Finish saves, and an F3 check
// then works on the saved mailbox.
TEST_F(SetupWizardTest, FromAnEmptyHomeTheWizardSetsUpAMailboxThatF3Checks) {
  REQUIRE_DOVECOT();
  // Empty settings leave the config marked as not set up.
  Start("");
  ASSERT_TRUE(Config->NotSetUp);
  // Add opens the real account editor, typed into as a person would.
  Windows.EditProfile = [this](ProfileRecord& profile) {
    User = "u" + std::to_string(++UserCount);
    Server->AddUser(User, "pw");
    // The handler must be armed before EditProfile opens the editor modally.
    test::WhenModal([this](QWidget* editor) {
      EXPECT_EQ(editor->windowTitle(), "POP3 Account Editor");
      auto* save = Child<QPushButton>(editor, "btnOk");
      // Save stays disabled until the required fields are filled.
      EXPECT_FALSE(save->isEnabled());
      QTest::keyClicks(Child<QLineEdit>(editor, "ebName"), "My mailbox");
      QTest::keyClicks(Child<QLineEdit>(editor, "ebServer"), "127.0.0.1");
      QTest::keyClicks(Child<QLineEdit>(editor, "ebLogin"), QString::fromStdString(User));
      QTest::keyClicks(Child<QLineEdit>(editor, "ebPassword"), "pw");
      Child<QSpinBox>(editor, "sePort")->setValue(Server->PlainPort);
      EXPECT_TRUE(save->isEnabled());
      save->click();
    });
    // The wizard is the active modal widget at this point, so the real editor opens over it.
    return EditProfile(*Config, Ui, profile, QApplication::activeModalWidget());
  };
  OpenWizardFromTheMenu([this](TdlgSetupWizard& wizard) {
    EXPECT_EQ(wizard.windowTitle(), "Mailmoat Pro Setup Wizard");
    auto* finish = Child<QPushButton>(&wizard, "btnFinish");
    EXPECT_FALSE(finish->isVisible());
    Next(&wizard);
    EXPECT_EQ(Page(wizard), "wmProfilesPage");
    // With no profile in the list there is nothing to edit.
    EXPECT_FALSE(Child<QPushButton>(&wizard, "btnProfileEdit")->isEnabled());
    Child<QPushButton>(&wizard, "btnProfileAdd")->click();
    EXPECT_EQ(Child<QListWidget>(&wizard, "lbPop3Profiles")->item(0)->text(), "My mailbox");
    Next(&wizard);
    Child<QRadioButton>(&wizard, "rbAddrCheckStrict")->click();
    Next(&wizard);
    EXPECT_EQ(Page(wizard), "wmValidAddressesPage");
    // The queued input answers the wizard's address prompt, and the list stores it lower-cased.
    Ui.SetNextInput("Joe@Example.ORG");
    Child<QPushButton>(&wizard, "btnAddValidAddr")->click();
    EXPECT_EQ(Child<QListWidget>(&wizard, "lbValidAddrs")->item(0)->text(), "joe@example.org");
    Next(&wizard);
    EXPECT_TRUE(Child<QRadioButton>(&wizard, "rbSpamCheck")->isChecked());
    Next(&wizard);
    // This computer can dial, but nothing was chosen yet: the wizard starts on the network.
    auto* connection = Child<QComboBox>(&wizard, "cbConnectionType");
    EXPECT_EQ(connection->currentIndex(), 1);
    EXPECT_FALSE(Child<QGroupBox>(&wizard, "grpDunSettings")->isEnabled());
    // Index 0 is dial-up and enables its settings group; going back to 1 disables the dial-up
    // profile list again.
    connection->setCurrentIndex(0);
    EXPECT_TRUE(Child<QGroupBox>(&wizard, "grpDunSettings")->isEnabled());
    connection->setCurrentIndex(1);
    EXPECT_FALSE(Child<QComboBox>(&wizard, "cmbDunProfiles")->isEnabled());
    Next(&wizard);
    Child<QCheckBox>(&wizard, "cbxPopup")->click();
    EXPECT_FALSE(Child<QLineEdit>(&wizard, "fneWavFile")->isEnabled());
    Next(&wizard);
    EXPECT_EQ(Page(wizard), "wmCompleteWizardPage1");
    EXPECT_TRUE(finish->isVisible());
    finish->click();
  });
  // No box may appear during the whole run; if one did, its text is printed.
  EXPECT_TRUE(Ui.Boxes.empty()) << LastBox();
  EXPECT_EQ(Find<QLabel>("lblServerName")->text(), "127.0.0.1");

  // What was saved is what the next start reads.
  const std::string ini = ReadTextFile(Dir / "Mailmoat.ini");
  // Each key=value pair must appear: UseRas=0 from the network choice, Strict=1 from the strict
  // check, Popup=1 from the ticked box, and NumProfiles=1 from the one mailbox.
  for (const char* line : {"UseRas=0", "Strict=1", "Unknown=1", "Popup=1", "NumProfiles=1"})
    EXPECT_NE(ini.find(line), std::string::npos) << line;
  // Addresses are saved one per line with CRLF endings.
  EXPECT_EQ(ReadTextFile(Dir / "validaddr.dat"), "joe@example.org\r\n");
  ASSERT_TRUE(std::filesystem::exists(Dir / "pop3prof.dat"));

  Server->AddMessage(User, "1700000001.M1P1." + User, Mail(1, "Lunch"));
  // The window system gives the focus back to the main window when the wizard goes.
  Main->activateWindow();
  // F3 goes to the active window, so the key is sent only once the main window has become active.
  ASSERT_TRUE(QTest::qWaitForWindowActive(Main.get()));
  QTest::keyClick(Main.get(), Qt::Key_F3);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Pop3->LastRunResult(), TCheckRunResult::Completed);
  EXPECT_TRUE(Pop3->ProfileFailures().empty());
  EXPECT_EQ(Config->Counters.Processed, 1);
  // The one message is processed and cleared.
  EXPECT_EQ(Config->Counters.Cleared(), 1);
}

// Two pages refuse to be left and move focus to the control that fixes them: the profiles page
// while it holds no profile, even going backwards, and the notifications page while starting the
// client is ticked without saved settings.
TEST_F(SetupWizardTest, BackWithoutAProfileAndAClientWithoutSettingsKeepTheirPages) {
  Start();
  bool clientSet = false;
  // Captured by reference so the test can switch the settings dialog from cancel to OK partway
  // through.
  Windows.EditClientSettings = [&clientSet] { return clientSet; };
  OpenWizardFromTheMenu([&](TdlgSetupWizard& wizard) {
    Next(&wizard);
    Child<QPushButton>(&wizard, "btnBack")->click();
    EXPECT_EQ(Page(wizard), "wmProfilesPage");
    EXPECT_EQ(LastBox().substr(0, 58), "You need to enter the information for at least one of your");
    EXPECT_EQ(wizard.focusWidget(), Child<QPushButton>(&wizard, "btnProfileAdd"));
    // Cleared so the later box counts cover only the notifications page.
    Ui.Boxes.clear();
    Child<QPushButton>(&wizard, "btnProfileAdd")->click();
    // Five Next clicks from the profiles page reach the notifications page.
    for (int page = 0; page < 5; ++page) Next(&wizard);
    EXPECT_EQ(Page(wizard), "wmNotificationsPage");

    auto* settings = Child<QPushButton>(&wizard, "btnEmailClientSettings");
    // The settings button is enabled only while starting the client is ticked.
    EXPECT_FALSE(settings->isEnabled());
    Child<QCheckBox>(&wizard, "cbxStartClient")->click();
    EXPECT_TRUE(settings->isEnabled());
    Next(&wizard);
    EXPECT_EQ(Page(wizard), "wmNotificationsPage");
    ASSERT_EQ(Ui.Boxes.size(), 1u);
    EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Warning);
    EXPECT_EQ(LastBox().substr(0, 58), "You have chosen to have Mailmoat Pro run your email client");
    EXPECT_EQ(wizard.focusWidget(), settings);
    // Settings dialogs cancelled count for nothing; one ended with OK lets the page go.
    settings->click();
    Next(&wizard);
    // The cancelled dialog still leaves Next refused, with a second warning box.
    EXPECT_EQ(Ui.Boxes.size(), 2u);
    clientSet = true;
    settings->click();
    Next(&wizard);
    EXPECT_EQ(Page(wizard), "wmCompleteWizardPage1");
    // The test ends on Cancel, so nothing is saved.
    Child<QPushButton>(&wizard, "btnCancel")->click();
  });
}

// Changes every page, including a profile and an address added and deleted, then cancels; the home
// directory snapshot and the in-memory config must both be as before.
TEST_F(SetupWizardTest, CancelAfterChangingEveryPageLeavesEveryFileAsItWas) {
  REQUIRE_DOVECOT();
  // The settings file asks for dial-up, which this computer does not have.
  DialerAvailable = false;
  // UseRas=1 in the file is dropped at start, as the assertion on the next line shows.
  Start("[Config]\nUseRas=1\nPopup=1\nPlayWav=0\n");
  ASSERT_FALSE(Config->UseRas);
  AddMailbox(0);
  Config->SaveProfiles();
  Config->ValidAddresses = {"joe@example.org"};
  Config->SaveValidAddresses();
  Main->EnableCheckCommands(true);
  const std::vector<ProfileRecord> profiles = Config->Profiles;
  // The snapshot is taken after the saves above, so it holds exactly the files the wizard must not
  // touch.
  const test::THomeSnapshot before = test::THomeSnapshot::Take(Dir.Path());

  Windows.EditClientSettings = [this] {
    Config->ClientFile = "/usr/bin/thunderbird";
    return true;
  };
  OpenWizardFromTheMenu([this](TdlgSetupWizard& wizard) {
    Next(&wizard);
    Child<QPushButton>(&wizard, "btnProfileAdd")->click();
    Child<QListWidget>(&wizard, "lbPop3Profiles")->setCurrentRow(0);
    Ui.SetNextAnswer(mbYes);
    // The second profile is added and the first deleted after a Yes to the confirmation, leaving
    // one row.
    Child<QPushButton>(&wizard, "btnProfileDelete")->click();
    EXPECT_EQ(Child<QListWidget>(&wizard, "lbPop3Profiles")->count(), 1);
    Next(&wizard);
    Child<QRadioButton>(&wizard, "rbAddrCheckAnywhere")->click();
    Next(&wizard);
    Ui.SetNextInput("ann@example.org");
    Child<QPushButton>(&wizard, "btnAddValidAddr")->click();
    Child<QListWidget>(&wizard, "lbValidAddrs")->setCurrentRow(0);
    Ui.SetNextAnswer(mbYes);
    Child<QPushButton>(&wizard, "btnDeleteValidAddr")->click();
    Next(&wizard);
    Child<QRadioButton>(&wizard, "rbNoSpamCheck")->click();
    Next(&wizard);
    // Without dial-up the choice stays on the network.
    auto* connection = Child<QComboBox>(&wizard, "cbConnectionType");
    EXPECT_EQ(connection->currentIndex(), 1);
    connection->setCurrentIndex(0);
    // Asking for dial-up without a dialer puts the index back to 1.
    EXPECT_EQ(connection->currentIndex(), 1);
    EXPECT_FALSE(Child<QLineEdit>(&wizard, "edtDunPassword")->isEnabled());
    Next(&wizard);
    Child<QCheckBox>(&wizard, "cbxPopup")->click();
    Child<QCheckBox>(&wizard, "cbxStartClient")->click();
    Child<QPushButton>(&wizard, "btnEmailClientSettings")->click();
    Child<QCheckBox>(&wizard, "cbxPlayWav")->click();
    // Points the sound file at a file that exists.
    Child<QLineEdit>(&wizard, "fneWavFile")->setText((Dir / "Mailmoat.ini").c_str());
    Next(&wizard);
    EXPECT_EQ(Page(wizard), "wmCompleteWizardPage1");
    Child<QPushButton>(&wizard, "btnCancel")->click();
  });

  // ChangedIn lists the files that differ; an empty string means none does.
  EXPECT_EQ(before.ChangedIn(test::THomeSnapshot::Now(Dir.Path())), "");
  EXPECT_FALSE(Config->UseRas);
  EXPECT_EQ(Config->Profiles, profiles);
  EXPECT_EQ(Config->ValidAddresses, std::vector<std::string>{"joe@example.org"});
  EXPECT_TRUE(Config->Popup);
  EXPECT_EQ(Config->ClientFile, "");
}

}  // namespace
}  // namespace mailmoat
