/*
 * Drives the POP3 account editor, the profile wizard and the client settings window as a user
 * would, then checks the stored record and every message box the recording host collected. Each
 * test registers a callback with WhenModal before the call that opens the window, and the callback
 * does the clicking while that window is shown. A nested WhenModal is registered before the click
 * that opens the wizard from inside the editor. Answers to question boxes are queued beforehand
 * with SetNextAnswer. A second fixture starts one Dovecot server for the suite, so that the Test
 * button can log in for real, through a slow relay or over TLS.
 */
#include "gui/RuleTestSupport.h"
#include "support/gui/MainWindowFixture.h"
#include "support/servers/DovecotServer.h"
#include "support/servers/TcpRelay.h"
#include "mail/TestCertificates.h"
#include "ui/setup/dlgClientSettings.h"
#include "ui/setup/dlgProfileWizard.h"
#include "ui/setup/frmProfileEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <filesystem>

namespace mailmoat {
namespace {

using test::Child;

// Adds lookup shorthands and the box-text list to the rule window fixture that provides Ui, Config
// and Dir.
class AccountWindowsTest : public test::RuleWindowTest {
protected:
  // Returns the text of every box recorded so far, in the order shown, so a test can compare the
  // whole sequence at once.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : Ui.Boxes) texts.push_back(box.Text);
    return texts;
  }
  // Static so that lambdas with no capture, such as the Escape callbacks, can still use them.
  static QLineEdit* Edit(QWidget* window, const char* name) { return Child<QLineEdit>(window, name); }
  static QPushButton* Button(QWidget* window, const char* name) { return Child<QPushButton>(window, name); }
};

TEST_F(AccountWindowsTest, SaveWaitsForEveryBoxAndAFolderWhenArchiving) {
  ProfileRecord profile;
  // A field the editor does not show, checked at the end to prove that saving keeps it.
  profile.Reserved[3] = 9;
  const std::filesystem::path folder = Dir / "archive";
  test::WhenModal([&](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), "POP3 Account Editor");
    QPushButton* save = Button(window, "btnOk");
    auto* archive = Child<QCheckBox>(window, "ckbxArchive");
    QLineEdit* path = Edit(window, "dedtArchivePath");
    auto* port = Child<QSpinBox>(window, "sePort");
    EXPECT_TRUE(Child<QCheckBox>(window, "ckbxEnabled")->isChecked());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_FALSE(path->isEnabled());
    EXPECT_EQ(port->text(), "Default");
    QTest::keyClicks(Edit(window, "ebName"), "Home");
    // Typed with spaces around it; the stored server is expected trimmed.
    QTest::keyClicks(Edit(window, "ebServer"), " pop.example.net ");
    QTest::keyClicks(Edit(window, "ebLogin"), "joe");
    EXPECT_FALSE(save->isEnabled());
    QTest::keyClicks(Edit(window, "ebPassword"), "secret");
    EXPECT_EQ(Edit(window, "ebPassword")->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(save->isEnabled());
    archive->click();
    EXPECT_TRUE(path->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    // Two spaces count as no folder, so Save stays disabled.
    QTest::keyClicks(path, "  ");
    EXPECT_FALSE(save->isEnabled());
    path->setText(QString::fromStdString(folder.string()));
    EXPECT_TRUE(save->isEnabled());
    // Index 2 means implicit TLS, and choosing it moves the port from "Default" to 995.
    Child<QComboBox>(window, "cbSecurity")->setCurrentIndex(2);
    EXPECT_EQ(port->value(), 995);
    // A folder that is not there is made only when the user agrees.
    Ui.SetNextAnswer(mbNo);
    save->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(std::filesystem::exists(folder));
    Ui.SetNextAnswer(mbYes);
    save->click();
  });
  ASSERT_TRUE(EditProfile(*Config, Ui, profile, nullptr));
  // The box text uses CRLF between its two sentences, and both boxes must match it exactly.
  const std::string question = "The folder " + folder.string() + " does not exist.\r\nCreate it now?";
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{question, question}));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_EQ(profile.Name, "Home");
  EXPECT_EQ(profile.Server, "pop.example.net");
  EXPECT_EQ(profile.Login, "joe");
  EXPECT_EQ(profile.Password, "secret");
  EXPECT_TRUE(profile.Enabled);
  EXPECT_TRUE(profile.Archive);
  EXPECT_EQ(profile.ArchiveDir, folder.string());
  EXPECT_EQ(profile.Port, 995);
  EXPECT_EQ(profile.Security, TProfileSecurity::ImplicitTls);
  EXPECT_EQ(profile.Reserved[3], 9);

  // Escape leaves the profile as it was.
  const ProfileRecord saved = profile;
  // Changes the name and then leaves with Escape; EditProfile must return false and leave the
  // record equal to the copy taken before.
  test::WhenModal([](QWidget* window) {
    EXPECT_EQ(Edit(window, "ebName")->text(), "Home");
    Edit(window, "ebName")->setText("Changed");
    QTest::keyClick(window, Qt::Key_Escape);
  });
  EXPECT_FALSE(EditProfile(*Config, Ui, profile, nullptr));
  EXPECT_EQ(profile, saved);
}

TEST_F(AccountWindowsTest, APasswordTooLongForTheFileIsRefusedWithoutTheKeyringAndKeptWholeWithIt) {
  // Exactly 40 characters, longer than the 24 the profile file can hold.
  const QString generated = "k7-Generated-Password-Of-40-Characters!!";
  ProfileRecord profile;
  profile.Name = "Home";
  profile.Server = "pop.example.net";
  profile.Login = "joe";
  profile.Password = "short";
  // With the password too long, Ok shows a box, keeps the editor open and leaves the typed text
  // whole rather than cut to 24.
  test::WhenModal([&](QWidget* editor) {
    QLineEdit* password = Edit(editor, "ebPassword");
    password->clear();
    QTest::keyClicks(password, generated);
    Button(editor, "btnOk")->click();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(password->text(), generated);
    // The profile wizard's logon page refuses it as well.
    test::WhenModal([](QWidget* window) {
      auto* wizard = dynamic_cast<TdlgProfileWizard*>(window);
      ASSERT_NE(wizard, nullptr);
      for (int i = 0; i < 3; ++i) Button(window, "btnNext")->click();
      EXPECT_EQ(wizard->CurrentPage(), wizard->PageLogon);
      QTest::keyClick(window, Qt::Key_Escape);
    });
    Button(editor, "btnWizard")->click();
    QTest::keyClick(editor, Qt::Key_Escape);
  });
  EXPECT_FALSE(EditProfile(*Config, Ui, profile, nullptr));
  // One box from the editor's Ok and one from the wizard; both must name the limit and the keyring
  // option.
  ASSERT_EQ(Ui.Boxes.size(), 2u);
  for (const std::string& text : BoxTexts()) {
    EXPECT_NE(text.find("longer than the 24 characters"), std::string::npos) << text;
    EXPECT_NE(text.find("tick \"Keep passwords in the desktop keyring\""), std::string::npos) << text;
  }

  // With the keyring box ticked in the preferences, any length is taken.
  test::WhenModal([&](QWidget* editor) {
    Edit(editor, "ebPassword")->setText(generated);
    Button(editor, "btnOk")->click();
  });
  // With true as the last argument the same 40 characters are accepted and stored unchanged.
  ASSERT_TRUE(EditProfile(*Config, Ui, profile, nullptr, true));
  EXPECT_EQ(profile.Password, generated.toStdString());
}

TEST_F(AccountWindowsTest, TheProfileWizardKeepsEachIncompletePageAndFillsTheEditor) {
  ProfileRecord profile;
  profile.Name = "Old name";
  profile.Enabled = false;
  profile.Reserved[0] = 5;
  const std::filesystem::path nested = Dir / "mail" / "archive" / "home";
  // A plain file, so that a folder below it cannot be created later in the test.
  test::WriteTextFile(Dir / "plain-file", "x");
  test::WhenModal([&](QWidget* editor) {
    EXPECT_FALSE(Child<QCheckBox>(editor, "ckbxEnabled")->isChecked());
    test::WhenModal([&](QWidget* window) {
      auto* wizard = dynamic_cast<TdlgProfileWizard*>(window);
      ASSERT_NE(wizard, nullptr);
      EXPECT_EQ(window->windowTitle(), "Mailmoat Pro POP3 Profile Wizard");
      EXPECT_EQ(wizard->CurrentPage(), wizard->PageName);
      QPushButton* next = Button(window, "btnNext");
      QPushButton* back = Button(window, "btnBack");
      EXPECT_FALSE(Button(window, "btnFinish")->isVisible());
      QLineEdit* name = Edit(window, "edtName");
      EXPECT_EQ(name->text(), "Old name");
      // An empty name makes Next show the first warning and keep the page.
      name->clear();
      next->click();
      EXPECT_EQ(wizard->CurrentPage(), wizard->PageName);
      // The window's focus widget: whether the window itself is active is up to the desktop.
      EXPECT_EQ(window->focusWidget(), name);
      QTest::keyClicks(name, "Home");
      next->click();
      ASSERT_EQ(wizard->CurrentPage(), wizard->PageServer);
      // Back is checked as Next is.
      back->click();
      EXPECT_EQ(wizard->CurrentPage(), wizard->PageServer);
      QTest::keyClicks(Edit(window, "edtMailServer"), "127.0.0.1");
      Child<QComboBox>(window, "cbSecurity")->setCurrentIndex(1);
      // Set after the security choice, so that 1100 is the port that ends up stored.
      Child<QSpinBox>(window, "sePort")->setValue(1100);
      next->click();
      ASSERT_EQ(wizard->CurrentPage(), wizard->PageLogon);
      QTest::keyClicks(Edit(window, "edtUsername"), "joe");
      // A user name without a password is refused with the third warning, and focus moves to the
      // password field.
      next->click();
      EXPECT_EQ(wizard->CurrentPage(), wizard->PageLogon);
      EXPECT_EQ(window->focusWidget(), Edit(window, "edtPassword"));
      QTest::keyClicks(Edit(window, "edtPassword"), "secret");
      next->click();
      ASSERT_EQ(wizard->CurrentPage(), wizard->PageArchive);
      QLineEdit* folder = Edit(window, "deArchiveFolder");
      EXPECT_FALSE(folder->isEnabled());
      Child<QCheckBox>(window, "ckArchive")->click();
      EXPECT_TRUE(folder->isEnabled());
      // The folder is empty, so Next and then Back are each refused, giving the fourth and fifth
      // warnings.
      next->click();
      back->click();
      EXPECT_EQ(wizard->CurrentPage(), wizard->PageArchive);
      // A folder that cannot be made is reported and keeps the page.
      folder->setText(QString::fromStdString((Dir / "plain-file" / "archive").string()));
      next->click();
      EXPECT_EQ(wizard->CurrentPage(), wizard->PageArchive);
      // Three levels that do not exist yet are all created before the page is left.
      folder->setText(QString::fromStdString(nested.string()));
      next->click();
      ASSERT_EQ(wizard->CurrentPage(), wizard->PageComplete);
      EXPECT_TRUE(std::filesystem::is_directory(nested));
      EXPECT_TRUE(Button(window, "btnFinish")->isVisible());
      Button(window, "btnFinish")->click();
    });
    Button(editor, "btnWizard")->click();
    EXPECT_EQ(Edit(editor, "ebName")->text(), "Home");
    EXPECT_EQ(Edit(editor, "ebServer")->text(), "127.0.0.1");
    EXPECT_EQ(Edit(editor, "ebLogin")->text(), "joe");
    EXPECT_EQ(Edit(editor, "ebPassword")->text(), "secret");
    EXPECT_TRUE(Child<QCheckBox>(editor, "ckbxArchive")->isChecked());
    EXPECT_TRUE(Edit(editor, "dedtArchivePath")->isEnabled());
    // The profile started disabled; finishing the wizard ticks Enabled.
    EXPECT_TRUE(Child<QCheckBox>(editor, "ckbxEnabled")->isChecked());
    Button(editor, "btnOk")->click();
  });
  ASSERT_TRUE(EditProfile(*Config, Ui, profile, nullptr));
  // Five warnings in page order, then the one error; rfind with position 0 tests that the error
  // text begins with the expected words.
  ASSERT_EQ(Ui.Boxes.size(), 6u);
  for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(Ui.Boxes[i].Kind, TMsgKind::Warning) << i;
  EXPECT_EQ(BoxTexts()[0], "Please enter a display name first.");
  EXPECT_EQ(BoxTexts()[1], "Please enter the name or IP of the mail server first.");
  EXPECT_EQ(BoxTexts()[2], "Please enter your account name and password first.");
  EXPECT_EQ(BoxTexts()[3], "Please enter or select the archive directory first.");
  EXPECT_EQ(BoxTexts()[4], "Please enter or select the archive directory first.");
  EXPECT_EQ(Ui.Boxes[5].Kind, TMsgKind::Error);
  EXPECT_EQ(BoxTexts()[5].rfind("Cannot create directory " + (Dir / "plain-file" / "archive").string(), 0), 0u)
      << BoxTexts()[5];
  EXPECT_EQ(profile.Name, "Home");
  EXPECT_EQ(profile.Server, "127.0.0.1");
  EXPECT_EQ(profile.Port, 1100);
  EXPECT_EQ(profile.Security, TProfileSecurity::Stls);
  EXPECT_EQ(profile.Login, "joe");
  EXPECT_EQ(profile.Password, "secret");
  EXPECT_TRUE(profile.Enabled);
  EXPECT_TRUE(profile.Archive);
  EXPECT_EQ(profile.ArchiveDir, nested.string());
  EXPECT_EQ(profile.Reserved[0], 5);
}

TEST_F(AccountWindowsTest, ClientSettingsStoreTheWindowStyleCodes) {
  // Code 5 is shown as "Normal", and saving "Normal" stores 1.
  Config->ClientWin = 5;
  const std::filesystem::path program = Dir / "mailer";
  test::WriteTextFile(program, "#!/bin/sh\n");
  test::WhenModal([&](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), "E-Mail Client Software Settings");
    EXPECT_EQ(Child<QComboBox>(window, "cbWinStyle")->currentText(), "Normal");
    QPushButton* ok = Button(window, "btnOK");
    // The first Ok with no program and the second with a missing file each give one box; quotes
    // around a path are removed before it is stored.
    ok->click();
    Edit(window, "fneClient")->setText(QString::fromStdString("\"" + (Dir / "missing").string() + "\""));
    ok->click();
    Edit(window, "fneClient")->setText(QString::fromStdString("\"" + program.string() + "\""));
    Edit(window, "ebClientParams")->setText("-mail \"a b\"");
    Edit(window, "deClientFolder")->setText(QString::fromStdString(Dir.Path().string()));
    // The help button must record topic 50 and leave the window open.
    Button(window, "btnHelp")->click();
    ok->click();
  });
  ASSERT_TRUE(EditClientSettings(*Config, Ui, nullptr));
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{
                "Please enter or select the program file of your email client software.",
                "Unable to locate the program file of your email client software:\r\n" + (Dir / "missing").string()}));
  EXPECT_EQ(Ui.HelpTopics, (std::vector<int>{50}));
  EXPECT_EQ(Config->ClientFile, program.string());
  EXPECT_EQ(Config->ClientParams, "-mail \"a b\"");
  EXPECT_EQ(Config->ClientFolder, Dir.Path().string());
  EXPECT_EQ(Config->ClientWin, 1);

  // A program named as on a command line is found on the search path.
  test::WhenModal([](QWidget* window) {
    // A bare name is looked up on the search path and stored as an absolute path; the cleared
    // folder is stored as empty.
    Edit(window, "fneClient")->setText("sh");
    Edit(window, "deClientFolder")->clear();
    Child<QComboBox>(window, "cbWinStyle")->setCurrentText("Minimized - Not Active");
    Button(window, "btnOK")->click();
  });
  ASSERT_TRUE(EditClientSettings(*Config, Ui, nullptr));
  EXPECT_EQ(Config->ClientWin, 7);
  EXPECT_EQ(std::filesystem::path(Config->ClientFile).filename(), "sh");
  EXPECT_TRUE(std::filesystem::path(Config->ClientFile).is_absolute());
  EXPECT_EQ(Config->ClientFolder, "");

  // Reopening shows code 7 as "Minimized - Not Active"; the Maximized choice is dropped by Escape,
  // so 7 stays.
  test::WhenModal([](QWidget* window) {
    EXPECT_EQ(Child<QComboBox>(window, "cbWinStyle")->currentText(), "Minimized - Not Active");
    Child<QComboBox>(window, "cbWinStyle")->setCurrentText("Maximized");
    QTest::keyClick(window, Qt::Key_Escape);
  });
  EXPECT_FALSE(EditClientSettings(*Config, Ui, nullptr));
  EXPECT_EQ(Config->ClientWin, 7);
}

// One Dovecot for the suite, with the test CA's certificate for localhost and 127.0.0.1.
class AccountConnectionTest : public AccountWindowsTest {
protected:
  // Server stays empty when Dovecot is not installed or fails to start with the test certificate
  // and key.
  static void SetUpTestSuite() {
    if (!test::TDovecotServer::Available()) return;
    Server = std::make_unique<test::TDovecotServer>();
    const test::TTestCertificates& certs = test::TTestCertificates::Get();
    if (!Server->Start(certs.ServerCert(), certs.ServerKey())) Server.reset();
  }
  static void TearDownTestSuite() { Server.reset(); }
  void SetUp() override {
    AccountWindowsTest::SetUp();
    // Points certificate checks at the test CA so that the server's certificate can be accepted.
    Config->TlsCaFile = test::TTestCertificates::Get().CaFile();
  }
  static void FillLogin(QWidget* window, const char* server, int port) {
    Edit(window, "ebServer")->setText(server);
    Edit(window, "ebLogin")->setText("joe");
    Edit(window, "ebPassword")->setText("secret");
    Child<QSpinBox>(window, "sePort")->setValue(port);
  }

  // Shared by every test of the suite and released in TearDownTestSuite.
  static inline std::unique_ptr<test::TDovecotServer> Server;
};

TEST_F(AccountConnectionTest, TestConnectionLogsInWhileTheWindowStaysAlive) {
  REQUIRE_DOVECOT();
  // A slow line, so that the test surely waits and lets events run.
  test::TTcpRelay relay(Server->PlainPort, std::chrono::milliseconds(100));
  bool lockedDuringTest = false;
  test::WhenModal([&](QWidget* window) {
    FillLogin(window, "127.0.0.1", relay.Port());
    Edit(window, "ebName")->setText("Home");
    QPushButton* testButton = Button(window, "btnTest");
    // Queued before the click, so it fires only while the test connection is running. It records
    // whether all four buttons are disabled, then clicks Test again and rejects the dialog; the
    // window still being shown afterwards proves that both were ignored.
    QTimer::singleShot(0, window, [&, window, testButton] {
      lockedDuringTest = !testButton->isEnabled() && !Button(window, "btnOk")->isEnabled() &&
                         !Button(window, "btnCancel")->isEnabled() && !Button(window, "btnWizard")->isEnabled();
      testButton->click();
      dynamic_cast<QDialog*>(window)->reject();
    });
    testButton->click();
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(testButton->isEnabled());
    Button(window, "btnCancel")->click();
  });
  ProfileRecord profile;
  EXPECT_FALSE(EditProfile(*Config, Ui, profile, nullptr));
  EXPECT_TRUE(lockedDuringTest);
  // The busy cursor is set once and restored once, so the second click started no second test.
  EXPECT_EQ(Ui.CursorCalls, (std::vector<bool>{true, false}));
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Information);
  EXPECT_EQ(Ui.Boxes[0].Caption, "Test connection");
  // The only box is the result of the first click: logged in and out, with an empty mailbox.
  EXPECT_EQ(Ui.Boxes[0].Text, "Logged in to 127.0.0.1 and out again: 0 messages waiting.");
}

TEST_F(AccountConnectionTest, TestConnectionTellsACertificateForAnotherName) {
  REQUIRE_DOVECOT();
  test::WhenModal([&](QWidget* window) {
    // 127.0.0.2 is this machine too, but the certificate names only localhost and 127.0.0.1.
    Child<QComboBox>(window, "cbSecurity")->setCurrentIndex(2);
    FillLogin(window, "127.0.0.2", Server->TlsPort);
    Button(window, "btnTest")->click();
    Button(window, "btnCancel")->click();
  });
  ProfileRecord profile;
  EXPECT_FALSE(EditProfile(*Config, Ui, profile, nullptr));
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  // A refused connection means the server is not reachable on that address, so the certificate
  // cannot be checked.
  if (Ui.Boxes[0].Text.find("[10061]") != std::string::npos) GTEST_SKIP() << "Dovecot listens on 127.0.0.1 only";
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Error);
  EXPECT_EQ(Ui.Boxes[0].Text.rfind(
                "The connection to 127.0.0.2 failed:\r\nThe TLS certificate of 127.0.0.2 was refused: ", 0),
            0u)
      << Ui.Boxes[0].Text;
}

}  // namespace
}  // namespace mailmoat
