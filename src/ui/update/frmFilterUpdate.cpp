/*
 * A modal window that runs one filter rules update through its own TFilterUpdate and shows the
 * progress. The constructor lays out the widgets, connects the buttons, and sends the update's
 * status, progress and processing callbacks to the status label, the bar and the Abort button.
 * StartUpdate blocks inside Update.Run while window messages keep running, so Abort stays
 * clickable and only raises a flag. While Busy is true, reject, closeEvent and ShowAdvanced all
 * refuse to act. After an Updated or Replaced result the window records whether the rules changed
 * and accepts, and ShowFilterUpdate returns that flag.
 */
#include "ui/update/frmFilterUpdate.h"

#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "ui/common/QtText.h"
#include "ui/update/frmUpdProxy.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace mailmoat {

TfrmFilterUpdate::TfrmFilterUpdate(TConfigData& config, TUiHost& ui, QWidget* parent)
    : QDialog(parent), Config(config), Ui(ui), Update(config, ui) {
  setObjectName("frmFilterUpdate");
  setWindowTitle("Mailmoat Pro Filter Update");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setModal(true);

  auto* lblExplain = new QLabel(
      "To update your Mailmoat Pro filter rules to the latest, please make sure you are connected to the internet "
      "(or have Mailmoat Pro configured to use Dial-Up Networking, and simply click the Update button below. The "
      "update process will maintain your current rule settings (enabled/disabled rules). After the update is "
      "completed, you should view the new rules in Mailmoat Pro Preferences and make any desired adjustments.",
      this);
  lblExplain->setObjectName("lblExplain");
  lblExplain->setWordWrap(true);
  lblExplain->setMinimumWidth(420);

  auto* lblProgress = new QLabel("Update Progress:", this);
  lblProgress->setObjectName("lblProgress");
  lblStatus = new QLabel("<idle>", this);
  lblStatus->setObjectName("lblStatus");
  lblStatus->setTextFormat(Qt::PlainText);
  auto* statusRow = new QHBoxLayout;
  statusRow->addWidget(lblProgress);
  statusRow->addWidget(lblStatus, 1);

  pbProgress = new QProgressBar(this);
  pbProgress->setObjectName("pbProgress");
  // The range matches TFilterUpdate::Progress, which clamps every value to 0..100 before it
  // reaches OnProgress.
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  lblProgress->setBuddy(pbProgress);

  btnAdvanced = new QPushButton("Advanced", this);
  btnAdvanced->setObjectName("btnAdvanced");
  btnUpdate = new QPushButton("&Update", this);
  btnUpdate->setObjectName("btnUpdate");
  btnUpdate->setDefault(true);
  btnAbort = new QPushButton("&Abort Update", this);
  btnAbort->setObjectName("btnAbort");
  btnAbort->hide();
  btnClose = new QPushButton("&Close", this);
  btnClose->setObjectName("btnClose");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(btnAdvanced);
  buttons->addStretch(1);
  buttons->addWidget(btnUpdate);
  buttons->addWidget(btnAbort);
  buttons->addWidget(btnClose);

  auto* column = new QVBoxLayout(this);
  column->addWidget(lblExplain);
  column->addLayout(statusRow);
  column->addWidget(pbProgress);
  column->addLayout(buttons);

  connect(btnUpdate, &QPushButton::clicked, this, [this] { StartUpdate(); });
  // This only sets the update's abort flag. The running download sees it through its Cancelled
  // check and then asks the user to confirm.
  connect(btnAbort, &QPushButton::clicked, this, [this] { Update.Abort(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
  connect(btnAdvanced, &QPushButton::clicked, this, [this] { ShowAdvanced(); });
  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  connect(help, &QShortcut::activated, this, [this] { Ui.ShowHelp(FilterUpdateHelpTopic); });

  Update.OnStatus = [this](const std::string& text) { lblStatus->setText(TextToQString(text)); };
  Update.OnProgress = [this](int percent) { pbProgress->setValue(percent); };
  // Once the body is in, the merge can no longer be cancelled, so the button is hidden before
  // SetBusyLook(false) would hide it anyway.
  Update.OnProcessing = [this] { btnAbort->hide(); };
}

// Toggled on both sides of Run. Clearing the busy look also resets the label and the bar, so the
// last status text of a failed run is not left on screen.
void TfrmFilterUpdate::SetBusyLook(bool busy) {
  btnUpdate->setEnabled(!busy);
  btnClose->setEnabled(!busy);
  // The proxy cannot change under a running download.
  btnAdvanced->setEnabled(!busy);
  btnAbort->setVisible(busy);
  if (!busy) {
    lblStatus->setText("<idle>");
    pbProgress->setValue(0);
  }
}

void TfrmFilterUpdate::StartUpdate() {
  // Guards against re-entry, because window messages are processed during Run.
  if (Update.Busy()) return;
  SetBusyLook(true);
  // Failed is the default so that an exception thrown out of Run leaves the window open, as a
  // failed update does.
  TFilterUpdateResult result = TFilterUpdateResult::Failed;
  try {
    // The cursor guard lives only inside the try block, so it is already released when the error
    // box in the catch appears.
    const TBusyCursor busy(Ui);
    result = Update.Run();
  } catch (const std::exception& e) {
    // Run reports its own failures; this is the last guard of the slot.
    Config.TryWriteLog(std::string("! ") + e.what());
    Ui.MessageBox(TMsgKind::Error, e.what(), mbOK);
  }
  SetBusyLook(false);
  if (result == TFilterUpdateResult::Updated || result == TFilterUpdateResult::Replaced) {
    // An up-to-date run returns Updated with both counts at 0. It still closes the window, but
    // Changed stays false. For example, 0 updated and 2 added sets Changed to true.
    Changed = result == TFilterUpdateResult::Replaced || Update.Counts.Updated > 0 || Update.Counts.Added > 0;
    accept();
  }
}

void TfrmFilterUpdate::ShowAdvanced() {
  if (Update.Busy()) return;
  try {
    TfrmUpdProxy proxy(Config, this);
    proxy.exec();
  } catch (const std::exception& e) {
    Config.TryWriteLog(std::string("! ") + e.what());
    Ui.MessageBox(TMsgKind::Error, e.what(), mbOK);
  }
}

void TfrmFilterUpdate::reject() {
  // This also swallows Escape and the Close button while a download or merge is running.
  if (Update.Busy()) return;
  QDialog::reject();
}

void TfrmFilterUpdate::closeEvent(QCloseEvent* event) {
  if (Update.Busy()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

// The return value of exec is ignored. Only whether the rules changed matters to the caller, and
// that can be true only after an accept.
bool ShowFilterUpdate(TConfigData& config, TUiHost& ui, QWidget* parent) {
  TfrmFilterUpdate window(config, ui, parent);
  window.exec();
  return window.RulesChanged();
}

}  // namespace mailmoat
