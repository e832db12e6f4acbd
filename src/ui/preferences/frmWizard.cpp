/*
 * Hosts the preference pages in a list beside a stacked widget and owns the editing state they
 * share. The constructor loads a TPreferences from the configuration. It gives every page a
 * context holding that data and a callback that sets Data.Changed, and links each list row to its
 * stack page. OK, Cancel's Yes answer and the configuration dump all go through Save. Save writes
 * the data, refreshes every page, and on a fault moves to the page and box named. When the user
 * declines to save, Cancel discards. ShowPreferences reports whether any save succeeded.
 */
#include "ui/preferences/frmWizard.h"

#include "core/Autostart.h"
#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "diag/ConfigDump.h"
#include "ui/preferences/AccountsPage.h"
#include "ui/preferences/ApprovedSendersPage.h"
#include "ui/preferences/BlacklistsPage.h"
#include "ui/preferences/FilterRulesPage.h"
#include "ui/preferences/MiscPage.h"
#include "ui/preferences/NetworkPage.h"
#include "ui/preferences/NotificationsPage.h"
#include "ui/preferences/RequeuePage.h"
#include "ui/preferences/SpamCopPage.h"
#include "ui/preferences/ValidAddressesPage.h"
#include "ui/diag/frmCfgDump.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cstdlib>

namespace mailmoat {

namespace {

// The page count comes from HelpTopics. PageCaptions, Pages and HelpTopics must keep the same
// order and count, because the list row, the stack index and the TPrefsPage value are used as one
// number.
constexpr int PageCount = static_cast<int>(TfrmWizard::HelpTopics.size());

const char* const PageCaptions[PageCount] = {
    "Accounts",      "Valid Addresses",        "Approved Senders", "Filter Rules", "Blacklist Lookups",
    "Notifications", "Requeue/Reply Settings", "SpamCop",          "Network",      "Misc",
};

constexpr const char* SaveFirstText = "Save your changes first?";

}  // namespace

TfrmWizard::TfrmWizard(TConfigData& config, TUiHost& ui, QWidget* parent) : QDialog(parent), Config(config), Ui(ui) {
  setObjectName("frmWizard");
  setWindowTitle("Mailmoat Pro Preferences");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setMinimumSize(720, 500);

  // Loading the pages takes a moment; the hourglass goes before the dialog shows.
  const TBusyCursor busy(Ui);
  Data = LoadPreferences(Config);
  // The context gives every page the same configuration, host, data and change callback. A page
  // marks the dialog dirty only through this callback.
  Context = std::make_unique<TPrefsPageContext>(TPrefsPageContext{Config, Ui, Data, [this] { MarkChanged(); }});

  lbPages = new QListWidget(this);
  lbPages->setObjectName("lbPages");
  lbPages->setAccessibleName("Preferences pages");
  lbPages->setSpacing(2);
  for (const char* caption : PageCaptions) lbPages->addItem(caption);
  // The fixed width fits the widest caption plus both frames and a margin.
  lbPages->setFixedWidth(lbPages->sizeHintForColumn(0) + 2 * lbPages->frameWidth() + 16);
  pgctrlPreferences = new QStackedWidget(this);
  pgctrlPreferences->setObjectName("pgctrlPreferences");
  auto* accounts = new TAccountsPage(*Context, pgctrlPreferences);
  Pages = {accounts,
           new TValidAddressesPage(*Context, pgctrlPreferences),
           new TApprovedSendersPage(*Context, pgctrlPreferences),
           new TFilterRulesPage(*Context, pgctrlPreferences),
           new TBlacklistsPage(*Context, pgctrlPreferences),
           new TNotificationsPage(*Context, pgctrlPreferences),
           new TRequeuePage(*Context, pgctrlPreferences),
           new TSpamCopPage(*Context, pgctrlPreferences),
           new TNetworkPage(*Context, pgctrlPreferences),
           new TMiscPage(
               *Context, [this] { OpenConfigDump(); }, pgctrlPreferences)};
  for (QWidget* page : Pages) pgctrlPreferences->addWidget(page);
  // The list row drives the stack. ShowPage and StepPage only set the list row and rely on this
  // connection to switch pages.
  connect(lbPages, &QListWidget::currentRowChanged, pgctrlPreferences, &QStackedWidget::setCurrentIndex);

  auto* btnOk = new QPushButton("OK", this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  auto* btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  auto* btnHelp = new QPushButton("&Help", this);
  btnHelp->setObjectName("btnHelp");
  for (QPushButton* b : {btnCancel, btnHelp}) b->setAutoDefault(false);
  connect(btnOk, &QPushButton::clicked, this, [this] { Ok(); });
  connect(btnCancel, &QPushButton::clicked, this, &TfrmWizard::reject);
  // The help topic is chosen by the current page index. F1, through HelpContents, opens the same
  // topic as the button.
  const auto help = [this] { Ui.ShowHelp(HelpTopics[static_cast<std::size_t>(pgctrlPreferences->currentIndex())]); };
  connect(btnHelp, &QPushButton::clicked, this, help);
  connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this, help);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  buttons->addWidget(btnHelp);

  auto* body = new QHBoxLayout;
  body->addWidget(lbPages);
  body->addWidget(pgctrlPreferences, 1);
  auto* column = new QVBoxLayout(this);
  column->addLayout(body, 1);
  column->addLayout(buttons);

  // The dialog sees the page keys before its controls, a spin box's Page Up included.
  qApp->installEventFilter(this);
  // Row 0 shows the Accounts page first, and the focus then goes to its profile list.
  lbPages->setCurrentRow(0);
  accounts->ProfileList()->setFocus(Qt::OtherFocusReason);
  // Cleared last, so any change callbacks fired while the controls were being set up do not make
  // an untouched dialog look changed.
  Data.Changed = false;
}

TfrmWizard::~TfrmWizard() = default;

void TfrmWizard::MarkChanged() {
  Data.Changed = true;
}

void TfrmWizard::ShowPage(TPrefsPage page) {
  lbPages->setCurrentRow(static_cast<int>(page));
}

TPrefsPage TfrmWizard::CurrentPage() const {
  return static_cast<TPrefsPage>(pgctrlPreferences->currentIndex());
}

void TfrmWizard::StepPage(int by) {
  // Steps wrap around. With ten pages, from page 0 by -1 gives (0 - 1 + 10) % 10 = 9, and from
  // page 9 by +1 gives 0.
  lbPages->setCurrentRow((pgctrlPreferences->currentIndex() + by + PageCount) % PageCount);
}

// Installed on the application, this filter sees every key press. It acts only on presses aimed at
// widgets in this window, and only on Ctrl+PageUp or Ctrl+PageDown without other modifiers.
// Returning true swallows the key, so the focused control never gets it.
bool TfrmWizard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
      static_cast<QWidget*>(watched)->window() == this) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->modifiers() == Qt::ControlModifier && (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown)) {
      StepPage(key->key() == Qt::Key_PageDown ? 1 : -1);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

bool TfrmWizard::Save() {
  std::optional<TPrefsFault> fault;
  // The program path and the autostart folder, read through getenv, go to the save together with
  // the data. A problem comes back in `fault` as a page and a field.
  const bool saved = SavePreferences(Config, Data, RunningProgram(), AutostartFolder(std::getenv), &fault);
  // Every page refreshes after the attempt, whether or not it succeeded.
  for (TPrefsSheet* page : Pages) page->ShowSaved();
  if (fault) {
    ShowPage(fault->Page);
    // FieldBox may return no box; then only the page changes.
    if (QLineEdit* box = Pages[static_cast<std::size_t>(fault->Page)]->FieldBox(fault->Field)) {
      box->selectAll();
      box->setFocus(Qt::OtherFocusReason);
    }
  }
  if (!saved) return false;
  SavedChanges = true;
  // What the dialog shows is now what is stored.
  Data.Changed = false;
  return true;
}

void TfrmWizard::Ok() {
  if (Save()) done(Accepted);
}

// Cancel, Escape and the close box all end up here. Yes closes as accepted only if the save
// succeeds; otherwise the dialog stays open on the faulty page. No goes on to discard. Cancel, or
// any other answer, keeps the dialog open.
void TfrmWizard::reject() {
  if (Data.Changed) {
    switch (Ui.MessageBox(TMsgKind::Confirmation, SaveFirstText, mbYes | mbNo | mbCancel)) {
      case mbYes:
        if (Save()) done(Accepted);
        return;
      case mbNo: break;
      default: return;
    }
  }
  // Reached also when nothing changed. It puts the configuration back as it was when the dialog
  // opened.
  DiscardPreferences(Config, Data);
  done(Rejected);
}

void TfrmWizard::OpenConfigDump() {
  if (Data.Changed) {
    // Yes saves first. No asks whether to abort, and declining to abort shows the dump of the
    // stored settings even though edits are still unsaved.
    if (Ui.MessageBox(TMsgKind::Confirmation, SaveFirstText, mbYes | mbNo) == mbYes) {
      // The dump reports what is stored; after a refused save it would not.
      if (!Save()) return;
    } else if (Ui.MessageBox(TMsgKind::Confirmation, "Abort Configuration Dump?", mbYes | mbNo) == mbYes) {
      return;
    }
  }
  // The report tells where the main window stands.
  const QWidget* main = parentWidget() ? parentWidget()->window() : nullptr;
  // The dump takes the main window's width, height, top and left. Without a parent it takes the
  // geometry stored in the configuration.
  const TDumpWindow window = main ? TDumpWindow{main->width(), main->height(), main->y(), main->x()}
                                  : TDumpWindow{Config.Width, Config.Height, Config.Top, Config.Left};
  ShowConfigDump(Config, Ui, window, this);
}

bool ShowPreferences(TConfigData& config, TUiHost& ui, QWidget* parent) {
  TfrmWizard dialog(config, ui, parent);
  // The exec result is not used. A save requested through Cancel or the dump also counts, so this
  // can be true even after Cancel.
  dialog.exec();
  return dialog.Saved();
}

}  // namespace mailmoat
