/*
 * The Accounts page of the preferences sheet shows one POP3 profile at a time, chosen in a combo
 * box, with its server, its login and a lamp for whether it is enabled, and it adds, edits and
 * deletes the profiles in Ctx.Config. It also binds the auto-check minutes and the port to
 * Ctx.Prefs and keeps the three mode buttons in step with Prefs.CheckMode. FillProfiles rebuilds
 * the combo and then calls ShowProfile, which stores the shown index in Prefs.ShownProfile. Edit
 * and Delete act on that stored index, so the combo and ShownProfile must never drift apart. Each
 * change ends in MarkChanged.
 */
#include "ui/preferences/AccountsPage.h"

#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "ui/common/QtText.h"
#include "ui/setup/frmProfileEditor.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

namespace mailmoat {

namespace {

// Shown for the server and login while no profile is shown, for example when the list is empty.
constexpr const char* UnknownText = "<unknown>";

// Draws a 14-pixel disc, green when lit and red otherwise, on a transparent ground. The 12-pixel
// circle at (1,1) keeps the grey outline inside the picture.
QPixmap Lamp(bool lit) {
  constexpr int Size = 14;
  QPixmap picture(Size, Size);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QColor(60, 60, 60));
  painter.setBrush(lit ? QColor(40, 200, 60) : QColor(210, 40, 40));
  painter.drawEllipse(1, 1, Size - 2, Size - 2);
  return picture;
}

}  // namespace

TAccountsPage::TAccountsPage(TPrefsPageContext& context, QWidget* parent)
    : TPrefsSheet(context, "tabshtServer", parent) {
  TPreferences& p = Ctx.Prefs;
  auto* Label1 = Explanation(
      "This section is where you provide the information for the mail server(s) that provide you your POP3 "
      "compatible mailboxes. (At least 1 is required to use Mailmoat)",
      "Label1");

  auto* accounts = Group("POP3 E-Mail Accounts", "grpAccounts");
  cbPopProfile = new QComboBox(accounts);
  cbPopProfile->setObjectName("cbPopProfile");
  cbPopProfile->setMinimumContentsLength(24);
  ledPOP3 = new QLabel(accounts);
  ledPOP3->setObjectName("ledPOP3");
  auto* lblEnabled = new QLabel("Enabled", accounts);
  lblEnabled->setObjectName("lblEnabled");
  lblServerName = new QLabel(UnknownText, accounts);
  lblServerName->setObjectName("lblServerName");
  lblServerName->setTextFormat(Qt::PlainText);
  lblServerLogin = new QLabel(UnknownText, accounts);
  lblServerLogin->setObjectName("lblServerLogin");
  lblServerLogin->setTextFormat(Qt::PlainText);
  // The buttons are not auto-default, so none of them becomes the dialog's default button when it
  // takes focus.
  const auto button = [accounts](const char* text, const char* name, const char* hint) {
    auto* b = new QPushButton(text, accounts);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoDefault(false);
    return b;
  };
  btnAdd = button("A&dd New", "btnAdd", "Click to add new POP3 profile");
  btnDelete = button("De&lete", "btnDelete", "Click to delete displayed POP3 Profile");
  btnEdit = button("Ed&it", "btnEdit", "Click to edit displayed POP3 Profile");

  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(cbPopProfile, 1);
  nameRow->addSpacing(12);
  nameRow->addWidget(ledPOP3);
  nameRow->addWidget(lblEnabled);
  auto* details = new QFormLayout;
  auto* lblName = new QLabel("Account &Name:", accounts);
  lblName->setObjectName("lblAccountName");
  lblName->setBuddy(cbPopProfile);
  details->addRow(lblName, nameRow);
  details->addRow(new QLabel("Mail Server:", accounts), lblServerName);
  details->addRow(new QLabel("Login Name:", accounts), lblServerLogin);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnAdd);
  buttons->addWidget(btnDelete);
  buttons->addWidget(btnEdit);
  auto* accountsColumn = new QVBoxLayout(accounts);
  accountsColumn->addLayout(details);
  accountsColumn->addLayout(buttons);

  auto* automatic = Group("Automatic Check Settings", "grpAutoCheck");
  // At zero the three mode buttons are disabled by enableModes below.
  seCheckMins = BoundSpin("seCheckMins", 0, 999, p.AutoMins);
  seCheckMins->setToolTip(
      "Set number of mins (1-99) to check/eat spam\nfor this connection. Set to 0 to disable automatic\nchecking.");
  auto* minutesRow = new QHBoxLayout;
  minutesRow->addWidget(Caption("Perform &auto-check every", "lblCheckMins", seCheckMins));
  minutesRow->addWidget(seCheckMins);
  minutesRow->addWidget(Caption("mins.", "lblMins"));
  minutesRow->addStretch(1);
  rbEat = new QRadioButton("Check and &Eat", automatic);
  rbEat->setObjectName("rbEat");
  rbCheck = new QRadioButton("Check &Only", automatic);
  rbCheck->setObjectName("rbCheck");
  rbCheckView = new QRadioButton("Check and &View (Interactive)", automatic);
  rbCheckView->setObjectName("rbCheckView");
  auto* modes = new QHBoxLayout;
  for (QRadioButton* mode : {rbEat, rbCheck, rbCheckView}) modes->addWidget(mode);
  modes->addStretch(1);
  auto* automaticColumn = new QVBoxLayout(automatic);
  automaticColumn->addLayout(minutesRow);
  automaticColumn->addLayout(modes);

  auto* ports = Group("Port Settings", "grpPort");
  // The range is every valid TCP port.
  auto* sePort = BoundSpin("sePort", 1, 65535, p.Port);
  auto* portRow = new QHBoxLayout;
  portRow->addWidget(Caption("&Port Number:", "lblPort", sePort));
  portRow->addWidget(sePort);
  portRow->addWidget(Caption("(Standard default port for the POP 3 protocol is 110.)", "lblPortNote"));
  portRow->addStretch(1);
  ports->setLayout(portRow);

  auto* column = new QVBoxLayout(this);
  column->addWidget(Label1);
  column->addWidget(accounts);
  column->addWidget(automatic);
  column->addWidget(ports);
  column->addStretch(1);

  // The starting mode is set before the toggled handlers are connected, so building the page
  // neither writes CheckMode nor marks a change.
  switch (p.CheckMode) {
    case TAutoCheckMode::CheckAndEat: rbEat->setChecked(true); break;
    case TAutoCheckMode::CheckOnly: rbCheck->setChecked(true); break;
    case TAutoCheckMode::CheckAndView: rbCheckView->setChecked(true); break;
  }
  // Runs once now and again on every change of the minutes, so the modes are greyed out exactly
  // while the value is 0.
  const auto enableModes = [this] {
    for (QRadioButton* mode : {rbEat, rbCheck, rbCheckView}) mode->setEnabled(seCheckMins->value() != 0);
  };
  enableModes();
  connect(seCheckMins, &QSpinBox::valueChanged, this, enableModes);
  for (QRadioButton* mode : {rbEat, rbCheck, rbCheckView})
    connect(mode, &QRadioButton::toggled, this, [this](bool on) {
      if (on) ModeChosen();
    });
  // The list is filled before currentIndexChanged is connected. FillProfiles then shows the chosen
  // profile itself.
  FillProfiles(p.ShownProfile);
  connect(cbPopProfile, &QComboBox::currentIndexChanged, this, [this](int index) { ShowProfile(index); });
  connect(btnAdd, &QPushButton::clicked, this, [this] { AddProfile(); });
  connect(btnEdit, &QPushButton::clicked, this, [this] { EditProfile(); });
  connect(btnDelete, &QPushButton::clicked, this, [this] { DeleteProfile(); });
}

// When neither Eat nor View is checked, the mode falls back to CheckOnly.
void TAccountsPage::ModeChosen() {
  Ctx.Prefs.CheckMode = rbEat->isChecked()         ? TAutoCheckMode::CheckAndEat
                        : rbCheckView->isChecked() ? TAutoCheckMode::CheckAndView
                                                   : TAutoCheckMode::CheckOnly;
  MarkChanged();
}

void TAccountsPage::FillProfiles(int select) {
  // The blocker keeps clear() and setCurrentIndex() from calling ShowProfile halfway through the
  // rebuild.
  const QSignalBlocker block(cbPopProfile);
  cbPopProfile->clear();
  for (const ProfileRecord& profile : Ctx.Config.Profiles) cbPopProfile->addItem(TextToQString(profile.Name));
  cbPopProfile->setCurrentIndex(select);
  // ShowProfile receives the index the combo actually settled on, not select as passed in.
  ShowProfile(cbPopProfile->currentIndex());
}

void TAccountsPage::ShowProfile(int index) {
  const std::vector<ProfileRecord>& profiles = Ctx.Config.Profiles;
  // Any index outside the list, including -1 from an empty combo, counts as nothing shown. In that
  // case ShownProfile becomes -1, both labels read "<unknown>", the lamp stays unlit, and Edit and
  // Delete are disabled.
  const bool shown = index >= 0 && index < static_cast<int>(profiles.size());
  Ctx.Prefs.ShownProfile = shown ? index : -1;
  const ProfileRecord* profile = shown ? &profiles[static_cast<std::size_t>(index)] : nullptr;
  lblServerName->setText(profile ? TextToQString(profile->Server) : QString(UnknownText));
  lblServerLogin->setText(profile ? TextToQString(profile->Login) : QString(UnknownText));
  const bool lit = profile && profile->Enabled;
  ledPOP3->setPixmap(Lamp(lit));
  // The lamp's state is also kept as a widget property, beside the picture.
  ledPOP3->setProperty("lit", lit);
  ledPOP3->setToolTip(lit ? "This account is checked" : "This account is not checked");
  btnEdit->setEnabled(shown);
  btnDelete->setEnabled(shown);
}

void TAccountsPage::AddProfile() {
  ProfileRecord profile;
  // A new profile starts enabled. If the editor returns false, nothing is added.
  profile.Enabled = true;
  if (!mailmoat::EditProfile(Ctx.Config, Ctx.Ui, profile, window(), Ctx.Prefs.KeyringPasswords)) return;
  Ctx.Config.Profiles.push_back(profile);
  // NumProfiles is kept equal to the list's size.
  Ctx.Config.NumProfiles = static_cast<std::int32_t>(Ctx.Config.Profiles.size());
  // The new profile becomes the shown one. For example, with 3 profiles the push makes 4, and
  // index 3 is selected.
  FillProfiles(static_cast<int>(Ctx.Config.Profiles.size()) - 1);
  MarkChanged();
}

void TAccountsPage::EditProfile() {
  const int index = Ctx.Prefs.ShownProfile;
  if (index < 0) return;
  // The editor works on a copy, so a cancelled edit leaves the stored profile as it was.
  ProfileRecord profile = Ctx.Config.Profiles[static_cast<std::size_t>(index)];
  if (!mailmoat::EditProfile(Ctx.Config, Ctx.Ui, profile, window(), Ctx.Prefs.KeyringPasswords)) return;
  Ctx.Config.Profiles[static_cast<std::size_t>(index)] = profile;
  // The list is refilled because the edit may have renamed the profile shown in the combo.
  FillProfiles(index);
  MarkChanged();
}

void TAccountsPage::DeleteProfile() {
  const int index = Ctx.Prefs.ShownProfile;
  if (index < 0) return;
  std::vector<ProfileRecord>& profiles = Ctx.Config.Profiles;
  const std::string question = "Delete the POP3 profile " + profiles[static_cast<std::size_t>(index)].Name + "?";
  // Nothing is deleted unless the user answers Yes.
  if (Ctx.Ui.MessageBox(TMsgKind::Confirmation, question, mbYes | mbNo) != mbYes) return;
  profiles.erase(profiles.begin() + index);
  Ctx.Config.NumProfiles = static_cast<std::int32_t>(profiles.size());
  // After deletion the first remaining profile is shown. An empty list shows nothing, which
  // disables Edit and Delete.
  FillProfiles(profiles.empty() ? -1 : 0);
  MarkChanged();
}

}  // namespace mailmoat
