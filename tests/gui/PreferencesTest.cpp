/*
 * Opens the preferences dialog from the main window's menu and drives its pages by keys and
 * clicks. It then checks the settings file, the profiles, the autostart entry and the main window
 * against the edits made. StartWithAProfile writes a hand-edited settings file and one saved
 * profile, and points XDG_CONFIG_HOME at the test directory; TearDown unsets it. OpenPreferences
 * installs an opener that calls ShowPreferences and runs the drive callback once the modal dialog
 * opens. EditTheUsualSettings is shared by the OK and Cancel tests, so both act on the same edits.
 */
#include "support/gui/FindChild.h"
#include "support/gui/MainWindowFixture.h"
#include "support/gui/ModalDriver.h"
#include "support/fixtures/HomeSnapshot.h"
#include "ui/preferences/frmWizard.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QToolButton>

#include <cstdlib>

namespace mailmoat {
namespace {

using test::Child;
using test::ReadTextFile;

class PreferencesTest : public test::TMainWindowFixture {
protected:
  // A home as a user leaves it: a settings file with a comment and keys of their own, one
  // profile, and the files written as the program writes them.
  void StartWithAProfile() {
    // The comment line, MyOwnKey and the [Mine] section are not keys the program sets; the OK test
    // checks that a save keeps them.
    Start("; Written by hand\n[Config]\nAutoMins=0\nLoggingLevel=Normal\nUseRas=0\nMyOwnKey=kept\n[Mine]\nNote=mine\n");
    ProfileRecord profile;
    profile.Name = "Home";
    profile.Server = "pop.example.org";
    profile.Login = "joe";
    profile.Password = "pw";
    Config->Profiles = {profile};
    Config->NumProfiles = 1;
    Config->SaveProfiles();
    ASSERT_TRUE(Config->SaveSettings());
    // The autostart entry is written under this directory, so the OK test can read it from
    // Dir/autostart.
    setenv("XDG_CONFIG_HOME", Dir.Path().c_str(), 1);
  }
  void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

  // File | Preferences opens the real dialog, driven by `drive` while it is open.
  void OpenPreferences(std::function<void(TfrmWizard&)> drive) {
    // The menu action calls this opener, so the real ShowPreferences runs as it does from the
    // menu.
    Openers.OnOpen = [this] { return ShowPreferences(*Config, Ui, Main.get()); };
    bool driven = false;
    // If the modal window is not the preferences dialog, ASSERT_NE leaves the callback early,
    // driven stays false and the check after the trigger fails.
    test::WhenModal([&](QWidget* window) {
      auto* prefs = dynamic_cast<TfrmWizard*>(window);
      ASSERT_NE(prefs, nullptr);
      drive(*prefs);
      driven = true;
    });
    Find<QAction>("mnuPreferences")->trigger();
    ASSERT_TRUE(driven);
  }
  // Ctrl+Page Down (or Up) where the focus is, as the user presses it.
  static void PageKey(TfrmWizard& prefs, int times, Qt::Key key = Qt::Key_PageDown) {
    // Each press goes to whichever widget has focus, so the shortcut must work from any control.
    for (int i = 0; i < times; ++i) QTest::keyClick(prefs.focusWidget(), key, Qt::ControlModifier);
  }
  // The edits both scenarios make: the check interval, the profile's server in the real
  // account editor, the SMTP server and port, and the autostart entry.
  void EditTheUsualSettings(TfrmWizard& prefs) {
    // The dialog opens on the Accounts page with focus on the profile combo.
    EXPECT_EQ(prefs.CurrentPage(), TPrefsPage::Accounts);
    EXPECT_EQ(prefs.focusWidget(), Child<QComboBox>(&prefs, "cbPopProfile"));
    auto* minutes = Child<QSpinBox>(&prefs, "seCheckMins");
    auto* eat = Child<QRadioButton>(&prefs, "rbEat");
    // The eat choice is disabled while the check interval is 0 and becomes enabled once it is 5.
    EXPECT_FALSE(eat->isEnabled());
    minutes->setValue(5);
    ASSERT_TRUE(eat->isEnabled());
    eat->click();
    test::WhenModal([](QWidget* editor) {
      EXPECT_EQ(editor->windowTitle(), "POP3 Account Editor");
      auto* server = Child<QLineEdit>(editor, "ebServer");
      server->selectAll();
      QTest::keyClicks(server, "localhost");
      Child<QPushButton>(editor, "btnOk")->click();
    });
    // Edit opens the account editor for the current profile; the page's server label shows the new
    // server as soon as the editor closes.
    Child<QPushButton>(&prefs, "btnEdit")->click();
    EXPECT_EQ(Child<QLabel>(&prefs, "lblServerName")->text(), "localhost");

    // The page keys work from inside a spin box, which has Page Down of its own.
    minutes->setFocus();
    // One press moves one page, and the spin box still holds 5, so it did not take the key as its
    // own Page Down.
    PageKey(prefs, 1);
    EXPECT_EQ(prefs.CurrentPage(), TPrefsPage::ValidAddresses);
    EXPECT_EQ(minutes->value(), 5);
    // Five more pages on from ValidAddresses is Requeue.
    PageKey(prefs, 5);
    ASSERT_EQ(prefs.CurrentPage(), TPrefsPage::Requeue);
    auto* server = Child<QLineEdit>(&prefs, "edtSMTPServer");
    QTest::keyClicks(server, "smtp.example.org");
    Child<QSpinBox>(&prefs, "seSmtpPort")->setValue(2525);
    prefs.ShowPage(TPrefsPage::Misc);
    Child<QCheckBox>(&prefs, "cbxAutoStart")->click();
    // From the last page on to the first, and back.
    PageKey(prefs, 1);
    EXPECT_EQ(prefs.CurrentPage(), TPrefsPage::Accounts);
    PageKey(prefs, 1, Qt::Key_PageUp);
    EXPECT_EQ(prefs.CurrentPage(), TPrefsPage::Misc);
  }
  std::string LastBox() const { return Ui.Boxes.empty() ? std::string() : Ui.Boxes.back().Text; }
};

TEST_F(PreferencesTest, OkSavesTheEditsAndTheMainWindowFollows) {
  StartWithAProfile();
  // The setup wizard turned scanning off; no page shows it, so OK must leave it off.
  Config->DisableSpamScan = true;
  ASSERT_TRUE(Config->SaveSettings());
  OpenPreferences([this](TfrmWizard& prefs) {
    EditTheUsualSettings(prefs);
    // The log options go into the settings with the save.
    test::WhenModal([](QWidget* options) {
      Child<QComboBox>(options, "cmbLogLevel")->setCurrentText("Debug Logging (big!)");
      Child<QPushButton>(options, "btnOk")->click();
    });
    Child<QPushButton>(&prefs, "btnLogOptions")->click();
    Child<QPushButton>(&prefs, "btnOk")->click();
  });
  // No box means the save met neither an error nor a validation prompt.
  EXPECT_TRUE(Ui.Boxes.empty()) << LastBox();
  // The main window's panel and server label follow the new interval and server as soon as OK
  // closes the dialog.
  EXPECT_EQ(Main->PanelText(TStatusPanel::NextCheck), "Check in 5 mins");
  EXPECT_EQ(Label("lblServerName"), "localhost");

  const std::string ini = ReadTextFile(Dir / "Mailmoat.ini");
  // The hand-written comment, the unknown key and the unknown section survive the save. AutoType=1
  // is expected after the eat choice was clicked, and DisableSpamScan stays 1.
  for (const char* kept : {"; Written by hand", "MyOwnKey=kept", "[Mine]", "Note=mine", "AutoMins=5", "AutoType=1",
                           "SMTPServer=smtp.example.org", "SMTPPort=2525", "LoggingLevel=Debug", "DisableSpamScan=1"})
    EXPECT_NE(ini.find(kept), std::string::npos) << kept << " in\n" << ini;
  EXPECT_TRUE(Config->DisableSpamScan);
  Config->Profiles.clear();
  // Profiles reloaded from disk carry the server set in the account editor.
  ASSERT_TRUE(Config->LoadProfiles());
  EXPECT_EQ(Config->Profiles.at(0).Server, "localhost");
  // The autostart entry starts this program with its home.
  const std::string entry = ReadTextFile(Dir / "autostart" / "mailmoat.desktop");
  // The entry runs an absolute path and passes a --home option.
  EXPECT_NE(entry.find("Exec=/"), std::string::npos) << entry;
  EXPECT_NE(entry.find("--home"), std::string::npos) << entry;
}

TEST_F(PreferencesTest, EveryPortNumberAndATrayIconThatStaysWithTheWindow) {
  StartWithAProfile();
  // With AlwaysShowTray off, the tray icon starts hidden.
  EXPECT_FALSE(Tray.Shown);
  OpenPreferences([](TfrmWizard& prefs) {
    auto* port = Child<QSpinBox>(&prefs, "sePort");
    // Both port boxes take the full TCP range, 1 to 65535.
    EXPECT_EQ(port->minimum(), 1);
    EXPECT_EQ(port->maximum(), 65535);
    port->setValue(40110);
    prefs.ShowPage(TPrefsPage::Requeue);
    EXPECT_EQ(Child<QSpinBox>(&prefs, "seSmtpPort")->maximum(), 65535);
    prefs.ShowPage(TPrefsPage::Misc);
    auto* always = Child<QCheckBox>(&prefs, "cbxAlwaysShowTray");
    EXPECT_EQ(always->text(), "Always show the tray &icon");
    EXPECT_FALSE(always->isChecked());
    // Its key is the only one of its letter on the page.
    QWidget* page = Child<QWidget>(&prefs, "tabshtStartup");
    int sameKey = 0;
    for (QAbstractButton* b : page->findChildren<QAbstractButton*>())
      sameKey += b->text().contains("&i", Qt::CaseInsensitive);
    for (QLabel* l : page->findChildren<QLabel*>()) sameKey += l->text().contains("&i", Qt::CaseInsensitive);
    EXPECT_EQ(sameKey, 1);
    always->click();
    Child<QPushButton>(&prefs, "btnOk")->click();
  });
  EXPECT_TRUE(Ui.Boxes.empty()) << LastBox();
  const std::string ini = ReadTextFile(Dir / "Mailmoat.ini");
  for (const char* saved : {"Port=40110", "AlwaysShowTray=1"})
    EXPECT_NE(ini.find(saved), std::string::npos) << saved << " in\n" << ini;
  // The icon shows beside the window, and stays when the window comes back from the tray.
  EXPECT_TRUE(Main->isVisible());
  EXPECT_TRUE(Tray.Shown);
  // Hiding to the tray and restoring must not hide the icon while AlwaysShowTray is on.
  Main->HideToTray();
  Main->RestoreFromTray();
  EXPECT_TRUE(Main->isVisible());
  EXPECT_TRUE(Tray.Shown);
}

TEST_F(PreferencesTest, CancelAfterTheSameEditsLeavesEveryFileAndSettingAsItWas) {
  StartWithAProfile();
  // The snapshot and the label and panel texts taken before the dialog opens are compared after
  // the cancel.
  const test::THomeSnapshot before = test::THomeSnapshot::Take(Dir.Path());
  const QString label = Label("lblServerName");
  const QString panel = Main->PanelText(TStatusPanel::NextCheck);
  OpenPreferences([this](TfrmWizard& prefs) {
    EditTheUsualSettings(prefs);
    // A wrong SpamCop address refuses the save before anything is written.
    prefs.ShowPage(TPrefsPage::SpamCop);
    // The refused address is later selected without its surrounding spaces, with the SpamCop page
    // shown and the field focused.
    QTest::keyClicks(Child<QLineEdit>(&prefs, "edtSpamCopFrom"), "  me@example ");
    Child<QPushButton>(&prefs, "btnOk")->click();
    ASSERT_TRUE(prefs.isVisible());
    EXPECT_EQ(LastBox().rfind("The email address you entered for the SpamCop FROM", 0), 0u) << LastBox();
    // The box carries help context 240, and the page's Help button opens the same topic.
    EXPECT_EQ(Ui.Boxes.back().HelpContext, 240);
    EXPECT_EQ(prefs.CurrentPage(), TPrefsPage::SpamCop);
    auto* from = Child<QLineEdit>(&prefs, "edtSpamCopFrom");
    EXPECT_EQ(prefs.focusWidget(), from);
    EXPECT_EQ(from->selectedText(), "me@example");
    Child<QPushButton>(&prefs, "btnHelp")->click();
    EXPECT_EQ(Ui.HelpTopics.back(), 240);

    // The configuration dump first offers to save; No, then abort, makes no dump.
    prefs.ShowPage(TPrefsPage::Misc);
    // Two answers are queued in order: No to saving first, then Yes to aborting the dump. Together
    // with the SpamCop box, at least three boxes must have appeared.
    Ui.SetNextAnswer(mbNo);
    Ui.SetNextAnswer(mbYes);
    Child<QPushButton>(&prefs, "btnCfgFile")->click();
    ASSERT_GE(Ui.Boxes.size(), 3u);
    EXPECT_EQ(Ui.Boxes[Ui.Boxes.size() - 2].Text, "Save your changes first?");
    EXPECT_EQ(LastBox(), "Abort Configuration Dump?");

    // The close box asks as Cancel does; Cancel there keeps the dialog open.
    Ui.SetNextAnswer(mbCancel);
    prefs.close();
    EXPECT_TRUE(prefs.isVisible());
    EXPECT_EQ(LastBox(), "Save your changes first?");
    EXPECT_EQ(Ui.Boxes.back().Buttons, mbYes | mbNo | mbCancel);
    Ui.SetNextAnswer(mbNo);
    prefs.close();
  });
  // Nothing on disk changed, and the configuration keeps its server, interval 0, SMTP port 25 and
  // autostart off; the main window shows the old texts.
  EXPECT_EQ(before.ChangedIn(test::THomeSnapshot::Now(Dir.Path())), "");
  EXPECT_EQ(Config->Profiles.at(0).Server, "pop.example.org");
  EXPECT_EQ(Config->AutoMins, 0);
  EXPECT_EQ(Config->Requeue.SMTPPort, 25);
  EXPECT_FALSE(Config->Startup);
  EXPECT_EQ(Label("lblServerName"), label);
  EXPECT_EQ(Main->PanelText(TStatusPanel::NextCheck), panel);
}

TEST_F(PreferencesTest, ARealSpamCopAddressAndUpdateAddressesAreSavedWithTheOtherEdits) {
  StartWithAProfile();
  OpenPreferences([this](TfrmWizard& prefs) {
    prefs.ShowPage(TPrefsPage::SpamCop);
    // The spaces around the typed address and around the update address are dropped before saving,
    // as the expected values show.
    QTest::keyClicks(Child<QLineEdit>(&prefs, "edtSpamCopAddr"), " submit.AbC123xyz@spam.spamcop.net ");
    QTest::keyClicks(Child<QLineEdit>(&prefs, "edtSpamCopFrom"), "joe@example.org");
    prefs.ShowPage(TPrefsPage::Misc);
    auto* update = Child<QLineEdit>(&prefs, "edtUpdateURL");
    auto* version = Child<QLineEdit>(&prefs, "edtVersionURL");
    // A build without addresses of its own says so in the empty boxes.
    EXPECT_EQ(update->placeholderText(), "none set");
    EXPECT_EQ(version->placeholderText(), "none set");
    QTest::keyClicks(update, "https://rules.example.org/MMTFILTERS.UPD ");
    QTest::keyClicks(version, "https://rules.example.org/version.txt");
    // Flips the UIDL box from whatever state it started in, so the check shows that the box's
    // value was saved.
    Child<QCheckBox>(&prefs, "ckCheckUIDL")->setChecked(!Config->CheckUIDL);
    const bool uidl = !Config->CheckUIDL;
    Child<QPushButton>(&prefs, "btnOk")->click();
    // OK closes the dialog only when the save went through; otherwise the last box says why.
    EXPECT_FALSE(prefs.isVisible()) << LastBox();
    EXPECT_EQ(Config->CheckUIDL, uidl);
  });
  EXPECT_EQ(Config->SpamCop.ReportAddress, "submit.AbC123xyz@spam.spamcop.net");
  EXPECT_EQ(Config->UpdateURL, "https://rules.example.org/MMTFILTERS.UPD");
  const std::string ini = ReadTextFile(Dir / "Mailmoat.ini");
  // The version address is checked in the file itself, since it is saved with the other edits.
  EXPECT_NE(ini.find("VersionURL=https://rules.example.org/version.txt"), std::string::npos) << ini;
}

TEST_F(PreferencesTest, ValidAddressesStayInOrderAndRefuseADuplicateInAnyCase) {
  Start();
  TfrmWizard prefs(*Config, Ui, Main.get());
  prefs.show();
  // One page on from Accounts is ValidAddresses.
  PageKey(prefs, 1);
  auto* edit = Child<QLineEdit>(&prefs, "editEmailAddress");
  auto* list = Child<QListWidget>(&prefs, "lbAddresses");
  auto* add = Child<QPushButton>(&prefs, "btnAddAddress");
  auto* group = Child<QGroupBox>(&prefs, "grpAddrCheck");
  const auto shown = [list] {
    QStringList items;
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
    return items;
  };
  // Add is disabled while the box is empty, and the check group is disabled while the list is
  // empty.
  EXPECT_FALSE(add->isEnabled());
  EXPECT_FALSE(group->isEnabled());
  // Each Add clears the edit box. The list sorts without regard to case, so amy comes before Joe
  // although it was added later.
  for (const char* address : {"Joe@Example.org", "amy@example.org"}) {
    QTest::keyClicks(edit, address);
    add->click();
    EXPECT_EQ(edit->text(), "");
  }
  EXPECT_EQ(shown(), QStringList({"amy@example.org", "Joe@Example.org"}));
  EXPECT_TRUE(group->isEnabled());
  Child<QRadioButton>(&prefs, "rbStrictCheck")->click();
  // A case-only variant of an existing address is refused, and the list keeps two.
  QTest::keyClicks(edit, "JOE@example.ORG");
  add->click();
  EXPECT_EQ(LastBox(), "The address JOE@example.ORG\r\nalready exists");
  EXPECT_EQ(shown().size(), 2);

  list->setCurrentRow(1);
  // Selecting a row copies its address into the edit box.
  EXPECT_EQ(edit->text(), "Joe@Example.org");
  // A change of letter case only is no duplicate of the entry itself.
  edit->setText("joe@example.org");
  Child<QPushButton>(&prefs, "btnChange")->click();
  EXPECT_EQ(shown(), QStringList({"amy@example.org", "joe@example.org"}));

  // Printing shows the list under its report title.
  QString previewTitle;
  // The callback captures the preview's title and closes it, so the menu action returns.
  test::WhenModal([&previewTitle](QWidget* preview) {
    previewTitle = preview->windowTitle();
    preview->close();
  });
  Child<QAction>(Child<QWidget>(&prefs, "tabshtAddrs"), "mnuPrintPreview")->trigger();
  EXPECT_EQ(previewTitle, "Mailmoat Pro - Valid E-Mail Addresses Report");

  list->setCurrentRow(0);
  // Row 0 is amy; deleting it leaves only joe.
  Child<QPushButton>(&prefs, "btnDeleteAddress")->click();
  EXPECT_EQ(shown(), QStringList({"joe@example.org"}));
  Child<QPushButton>(&prefs, "btnOk")->click();
  EXPECT_EQ(prefs.result(), QDialog::Accepted);
  EXPECT_EQ(Config->ValidAddresses, std::vector<std::string>{"joe@example.org"});
  // The strict check choice is saved as Strict true and Unknown false.
  EXPECT_TRUE(Config->Strict);
  EXPECT_FALSE(Config->Unknown);
  Config->ValidAddresses.clear();
  // Reloading shows that the address list was written to disk.
  Config->LoadValidAddresses();
  EXPECT_EQ(Config->ValidAddresses, std::vector<std::string>{"joe@example.org"});
}

TEST_F(PreferencesTest, ControlsFollowTheBoxesThatEnableThem) {
  // With no dialer, the RAS option is disabled and LAN is chosen although the settings ask for
  // RAS; OK then saves UseRas false.
  DialerAvailable = false;
  // ClientWin=5 is shown as the "Normal" style and saved back as 1.
  Start("[Config]\nClientWin=5\nCheckUIDL=1\nUseRas=1\n");
  TfrmWizard prefs(*Config, Ui, Main.get());
  prefs.show();
  EXPECT_FALSE(Child<QRadioButton>(&prefs, "rbRas")->isEnabled());
  EXPECT_TRUE(Child<QRadioButton>(&prefs, "rbLan")->isChecked());
  EXPECT_FALSE(Child<QGroupBox>(&prefs, "grpRas")->isEnabled());

  auto* wav = Child<QLineEdit>(&prefs, "fneWavFile");
  auto* play = Child<QToolButton>(&prefs, "btnPlay");
  EXPECT_FALSE(wav->isEnabled());
  Child<QCheckBox>(&prefs, "cbxPlayWav")->click();
  EXPECT_TRUE(wav->isEnabled());
  // Play stays disabled until a file name is entered.
  EXPECT_FALSE(play->isEnabled());
  wav->setText("/usr/share/sounds/mail.wav");
  EXPECT_TRUE(play->isEnabled());
  EXPECT_EQ(Child<QComboBox>(&prefs, "cbWinStyle")->currentText(), "Normal");
  auto* program = Child<QLineEdit>(&prefs, "fneClient");
  EXPECT_FALSE(program->isEnabled());
  Child<QCheckBox>(&prefs, "cbxStartClient")->click();
  ASSERT_TRUE(program->isEnabled());
  // The quoted path is stored without its quotes, as ClientFile shows after OK.
  QTest::keyClicks(program, "\"/usr/bin/mail client\"");

  auto* auth = Child<QCheckBox>(&prefs, "ckSMTPAuth");
  auto* login = Child<QLineEdit>(&prefs, "edtSmtpLogin");
  EXPECT_FALSE(auth->isEnabled());
  // A server name of only a space leaves SMTP AUTH disabled; a real name enables it, and ticking
  // AUTH enables the login.
  QTest::keyClicks(Child<QLineEdit>(&prefs, "edtSMTPServer"), " ");
  EXPECT_FALSE(auth->isEnabled());
  QTest::keyClicks(Child<QLineEdit>(&prefs, "edtSMTPServer"), "smtp.example.org");
  ASSERT_TRUE(auth->isEnabled());
  EXPECT_FALSE(login->isEnabled());
  auth->click();
  ASSERT_TRUE(login->isEnabled());
  QTest::keyClicks(login, "joe");

  auto* delay = Child<QSpinBox>(&prefs, "seDelay");
  EXPECT_FALSE(delay->isEnabled());
  // The startup delay is editable only while checking on startup is ticked.
  Child<QCheckBox>(&prefs, "cbxCheckOnStartup")->click();
  EXPECT_TRUE(delay->isEnabled());
  // Loading ticked the UIDL check without a word; ticking it by hand warns.
  EXPECT_TRUE(Ui.Boxes.empty()) << LastBox();
  auto* uidl = Child<QCheckBox>(&prefs, "ckCheckUIDL");
  prefs.ShowPage(TPrefsPage::Misc);
  // The first click unticks without a box; the second ticks again and raises the one warning.
  uidl->click();
  uidl->click();
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Text.rfind("With this option enabled, Mailmoat will request", 0), 0u);

  Child<QPushButton>(&prefs, "btnOk")->click();
  ASSERT_EQ(prefs.result(), QDialog::Accepted);
  EXPECT_EQ(Config->ClientWin, 1);
  EXPECT_EQ(Config->ClientFile, "/usr/bin/mail client");
  EXPECT_TRUE(Config->PlayWav);
  // Ticking the sound option is saved as both PlayWav and NotifyEnabled.
  EXPECT_TRUE(Config->NotifyEnabled);
  EXPECT_EQ(Config->Requeue.SMTPServer, "smtp.example.org");
  // Without a password SMTP AUTH cannot be used; the login name stays for later.
  EXPECT_FALSE(Config->Requeue.SMTPAuth);
  EXPECT_EQ(Config->Requeue.SMTPLogin, "joe");
  EXPECT_FALSE(Config->UseRas);
  EXPECT_TRUE(Config->CheckOnStart);
}

}  // namespace
}  // namespace mailmoat
