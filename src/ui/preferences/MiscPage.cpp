/*
 * Builds the miscellaneous preferences page: start-up switches, message size limits, log options,
 * a configuration-dump button, the UIDL check, the summary window and the advanced network and
 * update settings. Most controls come from the sheet's Bound helpers, so each edit lands in the
 * preferences at once and marks the dialog changed. The log options go through a separate dialog
 * and are copied back field by field. The constructor creates every control, lays them out in four
 * groups, and only then connects the signals, so setting initial states never counts as an edit.
 */
#include "ui/preferences/MiscPage.h"

#include "core/UiHost.h"
#include "core/WebAddresses.h"
#include "ui/common/QtText.h"
#include "ui/preferences/dlgLogOptions.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include <utility>

namespace mailmoat {

namespace {

// The warning the user gets on ticking the UIDL check; it only informs and changes no setting.
const char CheckUidlWarning[] =
    "With this option enabled, Mailmoat will request from the mail\r\nserver the UIDL (message ID) for each message "
    "prior to the\r\nactual deletion of the message. If they do not match, then the\r\nmessage will not be deleted "
    "and a notation will be made in the\r\nMailmoat Pro log file.\r\n\r\nNote that many mail servers return "
    "different ID's for the same\r\nmessage when requested the second time. If you are getting\r\nerror messages "
    "from Mailmoat when deleting spam about\r\nthe UIDL, then you should disable (uncheck) this option.";

}  // namespace

// The configuration-dump callback is moved into the member and is run only from its button.
TMiscPage::TMiscPage(TPrefsPageContext& context, std::function<void()> openConfigDump, QWidget* parent)
    : TPrefsSheet(context, "tabshtStartup", parent), OpenConfigDump(std::move(openConfigDump)) {
  // A reference, not a copy: the Bound helpers keep references to these very fields, so the
  // preferences must outlive the page.
  TPreferences& p = Ctx.Prefs;

  auto* startup = Group("Startup Options", "grpStartup");
  auto* cbxStartMin =
      BoundCheck("&Start Mailmoat Pro minimized in tool tray (next to clock)", "cbxStartMin", p.ToolTray);
  auto* cbxAutoStart = BoundCheck("Start Mailmoat Pro &automatically when logging in", "cbxAutoStart", p.Startup);
  auto* cbxAlwaysShowTray = BoundCheck("Always show the tray &icon", "cbxAlwaysShowTray", p.AlwaysShowTray);
  cbxAlwaysShowTray->setToolTip("The icon stays in the tray while the window shows, not only in its place.");
  auto* cbxCheckOnStartup = BoundCheck("&Check for spam on Mailmoat startup", "cbxCheckOnStartup", p.CheckOnStart);
  // Range 0 to 300 seconds; BoundSpin clamps a stored value outside it, so a stored 900 is shown
  // and kept as 300.
  auto* seDelay = BoundSpin("seDelay", 0, 300, p.StartupCheckDelay);
  seDelay->setToolTip("Number of seconds to delay when checking\nfor spam on Mailmoat Pro startup.");
  auto* lblDelay = Caption("Delay seconds:", "lblDelay", seDelay);
  // Only column 3 stretches, so on row 3 the check box, its caption and the delay box sit packed
  // at the left, while the first three check boxes span all four columns.
  auto* startupGrid = new QGridLayout(startup);
  startupGrid->addWidget(cbxStartMin, 0, 0, 1, 4);
  startupGrid->addWidget(cbxAlwaysShowTray, 1, 0, 1, 4);
  startupGrid->addWidget(cbxAutoStart, 2, 0, 1, 4);
  startupGrid->addWidget(cbxCheckOnStartup, 3, 0);
  startupGrid->addWidget(lblDelay, 3, 1);
  startupGrid->addWidget(seDelay, 3, 2);
  startupGrid->setColumnStretch(3, 1);

  auto* sizes = Group("Message Sizes", "grpSizes");
  // The message size may be 0 but the body-rule size starts at 1; both stop at 500000 kilobytes
  // and are clamped like the delay.
  auto* seMaxMsgSize = BoundSpin("seMaxMsgSize", 0, 500000, p.MaxMsgSize);
  auto* seMaxBodyRuleSize = BoundSpin("seMaxBodyRuleSize", 1, 500000, p.MaxBodyRuleSize);
  seMaxBodyRuleSize->setToolTip("Default is 50k (recommended)");
  auto* sizesColumn = new QVBoxLayout(sizes);
  // Puts caption, box and unit on one line with trailing stretch and appends it to the group's
  // column; each caption already has its box as buddy, so its mnemonic moves focus there.
  const auto sizeRow = [this, sizesColumn](QLabel* caption, QSpinBox* box, QLabel* unit) {
    auto* row = new QHBoxLayout;
    row->addWidget(caption);
    row->addWidget(box);
    row->addWidget(unit);
    row->addStretch(1);
    sizesColumn->addLayout(row);
  };
  sizeRow(Caption("Max message si&ze:", "lblMaxMsgSize", seMaxMsgSize), seMaxMsgSize,
          Caption("kilobytes. (Larger messages will be rejected)", "lblMaxMsgUnit"));
  sizeRow(Caption("Max message size for processing &body rules:", "lblMaxBodyRuleSize", seMaxBodyRuleSize),
          seMaxBodyRuleSize, Caption("kilobytes.", "lblMaxBodyUnit"));

  auto* other = Group("Other", "grpOther");
  auto* btnCfgFile = new QPushButton("Configuration Dump", other);
  btnCfgFile->setObjectName("btnCfgFile");
  btnCfgFile->setToolTip("Create troubleshooting file to be sent to Brightfold");
  // Not auto-default, so the button never becomes the dialog's default and Return does not start
  // the dump.
  btnCfgFile->setAutoDefault(false);
  auto* btnLogOptions = new QPushButton("Log File Options", other);
  btnLogOptions->setObjectName("btnLogOptions");
  btnLogOptions->setToolTip("Set options for Mailmoat's processing log file.");
  btnLogOptions->setAutoDefault(false);
  auto* ckCheckUIDL = BoundCheck("Check UIDL when eating spam", "ckCheckUIDL", p.CheckUIDL);
  auto* ckSummarize = BoundCheck("Show summary window after checks.", "ckSummarize", p.SummarizeStats);
  auto* otherGrid = new QGridLayout(other);
  otherGrid->addWidget(btnCfgFile, 0, 0);
  otherGrid->addWidget(ckCheckUIDL, 0, 1);
  otherGrid->addWidget(btnLogOptions, 1, 0);
  otherGrid->addWidget(ckSummarize, 1, 1);
  otherGrid->setColumnStretch(1, 1);
  otherGrid->setHorizontalSpacing(16);

  auto* advanced = Group("Advanced", "grpAdvanced");
  auto* edtDnsServer = BoundEdit("edtDnsServer", p.DnsServer);
  edtDnsServer->setPlaceholderText("the system's resolver");
  edtDnsServer->setToolTip(
      "The DNS server the blacklist look-ups and server names are resolved with, as an IP address\n(optionally "
      "followed by :port). Leave empty to use the system's resolver.");
  // Kept in a member so the browse handler can read the typed path and write the chosen file back
  // through the bound box.
  fneTlsCaFile = BoundEdit("fneTlsCaFile", p.TlsCaFile);
  fneTlsCaFile->setPlaceholderText("the system's certificates");
  fneTlsCaFile->setToolTip(
      "A file of CA certificates (PEM) that servers' certificates are checked against,\nfor a server with a "
      "certificate of its own authority. Leave empty to use the system's certificates.");
  auto* btnBrowseCaFile = BrowseButton("btnBrowseCaFile", "Choose the CA certificates file");
  auto* caRow = new QHBoxLayout;
  caRow->addWidget(fneTlsCaFile, 1);
  caRow->addWidget(btnBrowseCaFile);
  // Where the filter update and the version check fetch from, for a build without addresses
  // of its own or a site of the user's own.
  auto* edtUpdateURL = BoundEdit("edtUpdateURL", p.UpdateURL);
  // With the box empty, the placeholder shows the address built into the program, or "none set"
  // when the build has none.
  edtUpdateURL->setPlaceholderText(BuiltWebAddresses().Update.empty() ? QString("none set")
                                                                      : TextToQString(BuiltWebAddresses().Update));
  edtUpdateURL->setToolTip("The address (https://...) of the filter rules update file.");
  auto* edtVersionURL = BoundEdit("edtVersionURL", p.VersionURL);
  edtVersionURL->setPlaceholderText(BuiltWebAddresses().Version.empty() ? QString("none set")
                                                                        : TextToQString(BuiltWebAddresses().Version));
  edtVersionURL->setToolTip("The address (https://...) of the version information file of the version check.");
  auto* advancedForm = new QFormLayout(advanced);
  advancedForm->addRow(Caption("D&NS server:", "lblDnsServer", edtDnsServer), edtDnsServer);
  advancedForm->addRow(Caption("&TLS CA file:", "lblTlsCaFile", fneTlsCaFile), caRow);
  advancedForm->addRow(Caption("Filter &update address:", "lblUpdateURL", edtUpdateURL), edtUpdateURL);
  advancedForm->addRow(Caption("&Version check address:", "lblVersionURL", edtVersionURL), edtVersionURL);
  auto* ckKeyring = BoundCheck("Keep passwords in the desktop keyring", "ckKeyringPasswords", p.KeyringPasswords);
  ckKeyring->setToolTip(
      "The POP3 and SMTP passwords are kept in the desktop's keyring (Secret Service) instead of\nMailmoat's "
      "own files. Without a keyring they stay in the files.");
  advancedForm->addRow(ckKeyring);

  // The trailing stretch keeps the four groups at the top when the dialog is taller than they
  // need.
  auto* column = new QVBoxLayout(this);
  column->addWidget(startup);
  column->addWidget(sizes);
  column->addWidget(other);
  column->addWidget(advanced);
  column->addStretch(1);

  // Captures the three widget pointers by value, so the same lambda runs once now for the loaded
  // state and later on every toggle.
  const auto enableDelay = [cbxCheckOnStartup, lblDelay, seDelay] {
    lblDelay->setEnabled(cbxCheckOnStartup->isChecked());
    seDelay->setEnabled(cbxCheckOnStartup->isChecked());
  };
  enableDelay();
  connect(cbxCheckOnStartup, &QCheckBox::toggled, this, enableDelay);
  // Only a tick by hand warns, not the box as loading sets it.
  connect(ckCheckUIDL, &QCheckBox::clicked, this, [this](bool on) {
    // Unticking shows nothing, and the box stays ticked whatever the user does with the box, which
    // offers only OK.
    if (on) Ctx.Ui.MessageBox(TMsgKind::Warning, CheckUidlWarning, mbOK);
  });
  // With this page as context, each connection is dropped when the page is destroyed, so the
  // captured this is never used after it.
  connect(btnLogOptions, &QPushButton::clicked, this, [this] { AskLogOptions(); });
  connect(btnCfgFile, &QPushButton::clicked, this, [this] { OpenConfigDump(); });
  connect(btnBrowseCaFile, &QToolButton::clicked, this, [this] { BrowseCaFile(); });
}

// Seeds the dialog with the three current log values; an empty result means cancel, which changes
// nothing and marks nothing. The qualified call reaches the free function of the same name in the
// namespace, not this member.
void TMiscPage::AskLogOptions() {
  TPreferences& p = Ctx.Prefs;
  const std::optional<TLogOptions> chosen =
      mailmoat::AskLogOptions(TLogOptions{p.LoggingLevel, p.MaxLogSize, p.LogDisp}, window());
  if (!chosen) return;
  // All three values are copied back even if only one changed, and the dialog is then marked once.
  p.LoggingLevel = chosen->LoggingLevel;
  p.MaxLogSize = chosen->MaxLogSize;
  p.LogDisp = chosen->LogDisp;
  MarkChanged();
}

// Starts the chooser in the typed file's folder, or in /etc/ssl/certs when the box is empty; a
// bare name such as cert.pem gives ".". Cancelling returns an empty string and leaves the box
// alone, while a chosen file goes through the bound box's text handler, which stores it and marks
// the dialog changed.
void TMiscPage::BrowseCaFile() {
  const QString typed = fneTlsCaFile->text().trimmed();
  const QString start = typed.isEmpty() ? QString("/etc/ssl/certs") : QFileInfo(typed).path();
  const QString file =
      QFileDialog::getOpenFileName(window(), "TLS CA file", start, "Certificates (*.pem *.crt *.cer);;All files (*)");
  if (!file.isEmpty()) fneTlsCaFile->setText(file);
}

}  // namespace mailmoat
