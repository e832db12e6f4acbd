/*
 * Builds the network page: a choice between a network connection and dial-up, plus the dial-up
 * entry, log-in, phone number and hang-up option. The radio buttons and the entry box are stored
 * by handlers written here, the text boxes and check box by the sheet's Bound helpers. Every
 * initial state is set before these handlers are connected, so loading marks nothing changed.
 */
#include "ui/preferences/NetworkPage.h"

#include "ui/common/QtText.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

namespace mailmoat {

namespace {
// Log-in name and password take at most 40 characters and are stored cut to 40 bytes; the phone
// number is limited to 30 characters with no byte limit.
constexpr int DialFieldChars = 40;
constexpr int PhoneChars = 30;
}  // namespace

TNetworkPage::TNetworkPage(TPrefsPageContext& context, QWidget* parent)
    : TPrefsSheet(context, "tabshtNetwork", parent) {
  TPreferences& p = Ctx.Prefs;
  auto* network = Group("Network", "grpNetwork");
  auto* rbLan = new QRadioButton("Connect to server(s) using &LAN, Ethernet, DSL, cable, etc. (non-dialup)", network);
  rbLan->setObjectName("rbLan");
  rbRas = new QRadioButton("&Connect to server(s) using Dial-Up Networking (e.g. with your modem)", network);
  rbRas->setObjectName("rbRas");
  // The group is exclusive, so checking one button unchecks the other; the page listens only to
  // rbRas, whose toggled(false) covers a switch to the network.
  auto* choices = new QButtonGroup(this);
  choices->addButton(rbLan);
  choices->addButton(rbRas);
  auto* networkColumn = new QVBoxLayout(network);
  networkColumn->addWidget(rbLan);
  networkColumn->addWidget(rbRas);

  grpRas = Group("Remote Access Configuration", "grpRas");
  auto* cmbDunProfiles = new QComboBox(grpRas);
  cmbDunProfiles->setObjectName("cmbDunProfiles");
  for (const std::string& entry : p.DialEntries) cmbDunProfiles->addItem(TextToQString(entry));
  // findText gives -1 when the stored entry is not among the listed ones, which leaves the box
  // with no selection.
  cmbDunProfiles->setCurrentIndex(cmbDunProfiles->findText(TextToQString(p.DialEntry)));
  auto* edtDunLogin = BoundEdit("edtDunLogin", p.DialUser, DialFieldChars, DialFieldChars);
  auto* edtDunPassword = BoundEdit("edtDunPassword", p.DialPassword, DialFieldChars, DialFieldChars);
  edtDunPassword->setEchoMode(QLineEdit::Password);
  auto* edtDunPhoneNumber = BoundEdit("edtDunPhoneNumber", p.DialPhone, PhoneChars);
  auto* chkbxDisconnectWhenDone = BoundCheck("&If Mailmoat initiated call, disconnect modem when finished.",
                                             "chkbxDisconnectWhenDone", p.DisconnectWhenDone);
  auto* form = new QFormLayout;
  form->addRow(Caption("&Dial-Up Networking Entry to use:", "lblDunProfiles", cmbDunProfiles), cmbDunProfiles);
  form->addRow(Caption("L&ogin User Name (required):", "lblDunLogin", edtDunLogin), edtDunLogin);
  form->addRow(Caption("Login &Password (required):", "lblDunPassword", edtDunPassword), edtDunPassword);
  form->addRow(Caption("Phone &Number (blank for default);", "lblDunPhoneNumber", edtDunPhoneNumber),
               edtDunPhoneNumber);
  auto* rasColumn = new QVBoxLayout(grpRas);
  rasColumn->addLayout(form);
  rasColumn->addWidget(chkbxDisconnectWhenDone);

  auto* column = new QVBoxLayout(this);
  column->addWidget(network);
  column->addWidget(grpRas);
  column->addStretch(1);

  // Dial-up can only be chosen when it is available; a stored dial-up choice without it starts on
  // the network button, and the dial-up group follows the checked button.
  rbRas->setEnabled(p.DialUpAvailable);
  (p.UseRas && p.DialUpAvailable ? rbRas : rbLan)->setChecked(true);
  grpRas->setEnabled(rbRas->isChecked());
  connect(rbRas, &QRadioButton::toggled, this, [this](bool on) {
    Ctx.Prefs.UseRas = on;
    grpRas->setEnabled(on);
    MarkChanged();
  });
  connect(cmbDunProfiles, &QComboBox::currentIndexChanged, this, [this, cmbDunProfiles](int index) {
    // An index of -1, meaning no selection, stores an empty entry instead of reading an item that
    // is not there.
    Ctx.Prefs.DialEntry = index < 0 ? std::string() : QStringToText(cmbDunProfiles->itemText(index));
    MarkChanged();
  });
}

}  // namespace mailmoat
