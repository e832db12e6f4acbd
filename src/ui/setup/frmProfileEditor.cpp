/*
 * Edits one POP3 profile in a modal dialog that mirrors a ProfileRecord in its widgets and writes
 * them back only when the user saves. SetProfile fills the widgets and keeps the record, Values
 * and StoreTo read the widgets back over it, and UpdateButtons re-checks the buttons after every
 * edit. The Testing flag is shared by the connection test, the button states, Save and reject, so
 * that nothing closes the dialog while a test runs. The Profile Wizard and the connection test
 * both work on the current, unsaved values.
 */
#include "ui/setup/frmProfileEditor.h"

#include "check/ConnectionTest.h"
#include "core/Profiles.h"
#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "platform/Errors.h"
#include "platform/FileSystem.h"
#include "ui/common/QtText.h"
#include "ui/setup/ProfileBoxes.h"
#include "ui/setup/dlgProfileWizard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace mailmoat {

// The keyring choice starts from the configuration; EditProfile and the caller may override it
// before the dialog is shown.
TfrmProfileEditor::TfrmProfileEditor(TConfigData& config, TUiHost& ui, QWidget* parent)
    : QDialog(parent), PasswordsInKeyring(config.KeyringPasswords), Config(config), Ui(ui) {
  setObjectName("frmProfileEditor");
  setWindowTitle("POP3 Account Editor");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setMinimumWidth(460);

  auto* grid = new QGridLayout;
  int row = 0;
  // Each call adds a label and a line edit on the next grid row and makes edits in the box
  // re-check the buttons.
  const auto box = [this, grid, &row](const char* name, const char* labelName, const char* text, int maxLength) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    auto* label = new QLabel(text, this);
    label->setObjectName(labelName);
    label->setBuddy(edit);
    grid->addWidget(label, row, 0);
    grid->addWidget(edit, row, 1, 1, 2);
    ++row;
    connect(edit, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
    return edit;
  };
  ebName = box("ebName", "lblName", "Profile &Name (must be unique):", MaxProfileName);
  ebServer = box("ebServer", "lblServer", "Fully &Qualified Server Name (e.g. pop.example.net):", MaxProfileServer);
  ebLogin = box("ebLogin", "lblLogin", "Your &login name for this server:", MaxProfileLogin);
  ebPassword = box("ebPassword", "lblPassword", "Login Pa&ssword:", MaxTypedPassword);
  ebPassword->setEchoMode(QLineEdit::Password);
  // Server text is re-checked when editing ends as well as on each change.
  connect(ebServer, &QLineEdit::editingFinished, this, [this] { UpdateButtons(); });

  sePort = MakePortBox(this);
  cbSecurity = MakeSecurityBox(sePort, this);
  auto* lblPort = new QLabel("&Port:", this);
  lblPort->setObjectName("lblPort");
  lblPort->setBuddy(sePort);
  auto* lblSecurity = new QLabel("Se&curity:", this);
  lblSecurity->setObjectName("lblSecurity");
  lblSecurity->setBuddy(cbSecurity);
  auto* connection = new QHBoxLayout;
  connection->addWidget(sePort);
  connection->addSpacing(12);
  connection->addWidget(lblSecurity);
  connection->addWidget(cbSecurity);
  connection->addStretch(1);
  grid->addWidget(lblPort, row, 0);
  grid->addLayout(connection, row, 1, 1, 2);
  ++row;
  grid->setColumnStretch(1, 1);

  ckbxEnabled = new QCheckBox("This profile is enabled and will be screened for spam", this);
  ckbxEnabled->setObjectName("ckbxEnabled");
  ckbxArchive = new QCheckBox("Archive eaten (deleted) messages as text files", this);
  ckbxArchive->setObjectName("ckbxArchive");
  lblPath = new QLabel("Path for archived messages:", this);
  lblPath->setObjectName("lblPath");
  dedtArchivePath = new QLineEdit(this);
  dedtArchivePath->setObjectName("dedtArchivePath");
  dedtArchivePath->setMaxLength(MaxArchiveDir);
  lblPath->setBuddy(dedtArchivePath);
  btnBrowseArchive = new QToolButton(this);
  btnBrowseArchive->setObjectName("btnBrowseArchive");
  btnBrowseArchive->setText("...");
  btnBrowseArchive->setAccessibleName("Browse");
  btnBrowseArchive->setToolTip("Choose the folder for archived messages");
  connect(ckbxEnabled, &QCheckBox::toggled, this, [this] { UpdateButtons(); });
  connect(ckbxArchive, &QCheckBox::toggled, this, [this] { ArchiveChanged(); });
  connect(dedtArchivePath, &QLineEdit::textChanged, this, [this] { UpdateButtons(); });
  connect(btnBrowseArchive, &QToolButton::clicked, this, [this] { BrowseFolder(); });
  auto* pathRow = new QHBoxLayout;
  pathRow->addSpacing(20);
  pathRow->addWidget(dedtArchivePath, 1);
  pathRow->addWidget(btnBrowseArchive);

  btnWizard = new QPushButton("Profile &Wizard", this);
  btnWizard->setObjectName("btnWizard");
  btnTest = new QPushButton("&Test connection", this);
  btnTest->setObjectName("btnTest");
  btnTest->setToolTip("Log in to the server with these values and out again");
  btnOk = new QPushButton("Save", this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  // Only Save stays an auto-default button, so Enter in a line edit saves rather than pressing
  // whichever button had focus last.
  for (QPushButton* b : {btnWizard, btnTest, btnCancel}) b->setAutoDefault(false);
  connect(btnWizard, &QPushButton::clicked, this, [this] { RunWizard(); });
  connect(btnTest, &QPushButton::clicked, this, [this] { TestConnection(); });
  connect(btnOk, &QPushButton::clicked, this, [this] { Save(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  connect(help, &QShortcut::activated, this, [this] { Ui.ShowHelp(HelpTopic); });
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnWizard);
  buttons->addWidget(btnTest);
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);

  auto* column = new QVBoxLayout(this);
  column->addLayout(grid);
  column->addSpacing(6);
  column->addWidget(ckbxEnabled);
  column->addWidget(ckbxArchive);
  column->addWidget(lblPath);
  column->addLayout(pathRow);
  column->addSpacing(8);
  column->addStretch(1);
  column->addLayout(buttons);

  // An empty record fills the widgets with its defaults, so a dialog used without SetProfile still
  // shows consistent values and button states.
  SetProfile(ProfileRecord{});
}

void TfrmProfileEditor::SetProfile(const ProfileRecord& profile) {
  // The record is kept so Values can carry over fields this dialog has no widget for.
  Shown = profile;
  ebName->setText(TextToQString(profile.Name));
  ebServer->setText(TextToQString(profile.Server));
  ebLogin->setText(TextToQString(profile.Login));
  ebPassword->setText(TextToQString(profile.Password));
  sePort->setValue(profile.Port);
  ShowSecurity(cbSecurity, profile.Security);
  ckbxEnabled->setChecked(profile.Enabled);
  ckbxArchive->setChecked(profile.Archive);
  dedtArchivePath->setText(TextToQString(profile.ArchiveDir));
  // Brings the archive path controls and the buttons in line with the new values.
  ArchiveChanged();
}

ProfileRecord TfrmProfileEditor::Values() const {
  ProfileRecord profile = Shown;
  StoreTo(profile);
  return profile;
}

void TfrmProfileEditor::StoreTo(ProfileRecord& profile) const {
  // Name and login keep their blanks; only server and folder are trimmed.
  profile.Name = QStringToText(ebName->text(), MaxProfileName);
  // A blank typed around a host name or a folder would make it unreachable.
  profile.Server = QStringToText(ebServer->text().trimmed(), MaxProfileServer);
  profile.Login = QStringToText(ebLogin->text(), MaxProfileLogin);
  // The password is copied without a length limit here; Save checks its length against the keyring
  // setting before accepting.
  profile.Password = QStringToText(ebPassword->text());
  profile.Port = static_cast<std::uint16_t>(sePort->value());
  profile.Security = ChosenSecurity(cbSecurity);
  profile.Enabled = ckbxEnabled->isChecked();
  profile.Archive = ckbxArchive->isChecked();
  profile.ArchiveDir = QStringToText(dedtArchivePath->text().trimmed(), MaxArchiveDir);
}

bool TfrmProfileEditor::CanSave() const {
  // Blanks alone are no name, server, login or folder; a password may be anything.
  const auto given = [](const QLineEdit* box) { return !box->text().trimmed().isEmpty(); };
  // For example a name of three blanks blocks Save, while a password of one blank is accepted.
  return given(ebName) && given(ebServer) && given(ebLogin) && !ebPassword->text().isEmpty() &&
         (!ckbxArchive->isChecked() || given(dedtArchivePath));
}

void TfrmProfileEditor::UpdateButtons() {
  btnOk->setEnabled(!Testing && CanSave());
  // A test needs a server and a login but no password, so it can be tried before the password is
  // typed.
  btnTest->setEnabled(!Testing && !ebServer->text().trimmed().isEmpty() && !ebLogin->text().isEmpty());
  btnWizard->setEnabled(!Testing);
  btnCancel->setEnabled(!Testing);
}

void TfrmProfileEditor::ArchiveChanged() {
  const bool archive = ckbxArchive->isChecked();
  lblPath->setEnabled(archive);
  dedtArchivePath->setEnabled(archive);
  btnBrowseArchive->setEnabled(archive);
  UpdateButtons();
}

void TfrmProfileEditor::BrowseFolder() {
  // The folder chooser opens at the program's own folder.
  ChooseFolder(dedtArchivePath, "Path for archived messages", TextToQString(Config.Paths.ProgramDir.string()));
}

void TfrmProfileEditor::RunWizard() {
  TdlgProfileWizard wizard(Config, Ui, this);
  wizard.PasswordsInKeyring = PasswordsInKeyring;
  wizard.SetProfile(Values());
  // The wizard starts from the values currently typed, not from the last saved ones; on Cancel the
  // dialog is left untouched.
  if (wizard.exec() != QDialog::Accepted) return;
  ProfileRecord profile = Values();
  wizard.StoreTo(profile);
  // A profile set up through the wizard is always switched on, whatever the check box showed
  // before.
  profile.Enabled = true;
  SetProfile(profile);
}

void TfrmProfileEditor::TestConnection() {
  // Guards against a second test started while events are processed during the first.
  if (Testing) return;
  // The test lets events run while it waits: every button that could end the dialog or
  // start a second test is off until it is over.
  Testing = true;
  UpdateButtons();
  TConnectionTestResult result;
  try {
    const TBusyCursor busy(Ui);
    // The callback keeps the interface responsive while the test waits on the server.
    result = TestProfileConnection(Values(), Config, [this] { Ui.ProcessMessages(); });
  } catch (const std::exception& e) {
    // Any thrown error becomes a failed result, so Testing is always cleared and the buttons come
    // back.
    result = {false, e.what()};
  }
  // The flag is cleared before the message box so the buttons work again as soon as the result is
  // shown.
  Testing = false;
  UpdateButtons();
  Ui.MessageBox(result.Ok ? TMsgKind::Information : TMsgKind::Error, result.Text, mbOK, 0, "Test connection");
}

void TfrmProfileEditor::Save() {
  if (Testing || !CanSave()) return;
  // The password length is checked first; on failure the focus goes to the password box and the
  // dialog stays open.
  if (const std::string tooLong = PasswordTooLongText(Values().Password, PasswordsInKeyring); !tooLong.empty()) {
    Ui.MessageBox(TMsgKind::Warning, tooLong, mbOK);
    ebPassword->setFocus(Qt::OtherFocusReason);
    return;
  }
  if (ckbxArchive->isChecked()) {
    // The folder is derived from the typed values, not from the text of the path box alone.
    const TPath folder = Config.ArchivePath(Values());
    if (!DirectoryExists(folder)) {
      const std::string text = "The folder " + folder.string() + " does not exist.\r\nCreate it now?";
      // Yes is the default answer; any other answer leaves the dialog open with the focus on the
      // path.
      if (Ui.MessageBox(TMsgKind::Confirmation, text, mbYes | mbNo, 0, {}, mbYes) != mbYes) {
        dedtArchivePath->setFocus();
        return;
      }
      try {
        ForceDirectories(folder);
      } catch (const EInOutError& e) {
        Ui.MessageBox(TMsgKind::Error, e.what(), mbOK);
        dedtArchivePath->setFocus();
        return;
      }
    }
  }
  accept();
}

void TfrmProfileEditor::reject() {
  // Escape and the close box wait for a running test, which has its own time-out.
  if (!Testing) QDialog::reject();
}

// The caller's record is changed only when the user saves; its fields without a widget here keep
// their own values. An empty optional leaves the keyring choice taken from the configuration.
bool EditProfile(TConfigData& config, TUiHost& ui, ProfileRecord& profile, QWidget* parent,
                 std::optional<bool> passwordsInKeyring) {
  TfrmProfileEditor editor(config, ui, parent);
  if (passwordsInKeyring) editor.PasswordsInKeyring = *passwordsInKeyring;
  editor.SetProfile(profile);
  if (editor.exec() != QDialog::Accepted) return false;
  editor.StoreTo(profile);
  return true;
}

}  // namespace mailmoat
