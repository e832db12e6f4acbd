/*
 * Shows one message's header text read-only in a fixed-pitch font, with a status bar. The status
 * text is built when the window is shown, from the record's reason and any status the opener set.
 * A popup menu and window-wide shortcuts offer two commands: making a rule from the selected text
 * through the OnCreateRule callback, and printing the headers. UpdateActions keeps the rule action
 * enabled only while text is selected.
 */
#include "ui/review/frmHeaders.h"

#include "check/HdrReview.h"
#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "ui/common/QtText.h"
#include "ui/common/ReportPrinter.h"

#include <QAction>
#include <QFontDatabase>
#include <QLabel>
#include <QMarginsF>
#include <QMenu>
#include <QPageLayout>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QShortcut>
#include <QStatusBar>
#include <QVBoxLayout>

namespace mailmoat {

// The record is copied into Rec; SetHeaderText must be called to fill the text area.
TfrmHeaders::TfrmHeaders(TConfigData& config, const THdrRec& rec, QWidget* parent)
    : QDialog(parent), Config(config), Rec(rec) {
  setObjectName("frmHeaders");
  setWindowTitle("Mailmoat Pro - View Message Headers");
  setMinimumSize(464, 293);
  setSizeGripEnabled(true);

  mHdrs = new QPlainTextEdit(this);
  mHdrs->setObjectName("mHdrs");
  mHdrs->setReadOnly(true);
  mHdrs->setLineWrapMode(QPlainTextEdit::NoWrap);
  mHdrs->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mHdrs->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  // Selected by keyboard too, as read-only text otherwise takes no cursor keys.
  mHdrs->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Right-clicks raise customContextMenuRequested, which opens PopupMenu1 in place of the edit's
  // standard menu.
  mHdrs->setContextMenuPolicy(Qt::CustomContextMenu);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusBar1->setSizeGripEnabled(false);
  // showEvent finds this label again by its object name.
  auto* panel = new QLabel(StatusBar1);
  panel->setObjectName("lblStatus");
  panel->setMinimumWidth(200);
  StatusBar1->addWidget(panel, 1);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  CreateRule1 = PopupMenu1->addAction("Create Rule from Selected Text");
  CreateRule1->setObjectName("CreateRule1");
  CreateRule1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  PrintHeaders1 = PopupMenu1->addAction("&Print Headers");
  PrintHeaders1->setObjectName("PrintHeaders1");
  PrintHeaders1->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
  // The shortcuts work without opening the menu.
  addAction(CreateRule1);
  addAction(PrintHeaders1);
  connect(CreateRule1, &QAction::triggered, this, [this] { CreateRuleFromSelection(); });
  connect(PrintHeaders1, &QAction::triggered, this, [this] { PrintHeaders(); });
  // The rule action is re-checked before the menu opens and whenever the selection changes.
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
  connect(mHdrs, &QPlainTextEdit::selectionChanged, this, [this] { UpdateActions(); });
  connect(mHdrs, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(mHdrs->viewport()->mapToGlobal(at)); });

  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  connect(help, &QShortcut::activated, this, [this] { Config.Ui.ShowHelp(HelpTopic); });

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(mHdrs, 1);
  column->addWidget(StatusBar1);
  // Starts with the rule action disabled, since the text area is empty.
  UpdateActions();
}

void TfrmHeaders::SetHeaderText(const QString& text) {
  mHdrs->setPlainText(text);
  UpdateActions();
}

QString TfrmHeaders::StatusText() const {
  // Built from Rec.Reason and OpenerStatus at the time of the call.
  return TextToQString(HeaderWindowStatus(Rec.Reason, QStringToText(OpenerStatus)));
}

void TfrmHeaders::showEvent(QShowEvent* event) {
  // Set on each show, so a SetStatusText call made before exec is reflected.
  findChild<QLabel*>("lblStatus")->setText(StatusText());
  QDialog::showEvent(event);
}

QString TfrmHeaders::SelectedText() const {
  // selectedText marks line breaks with U+2029; these are turned back into "\n" here.
  QString text = mHdrs->textCursor().selectedText();
  text.replace(QChar::ParagraphSeparator, '\n');
  text.replace(QChar::LineSeparator, '\n');
  return text;
}

void TfrmHeaders::UpdateActions() {
  CreateRule1->setEnabled(mHdrs->textCursor().hasSelection());
}

template <typename F>
void TfrmHeaders::Guarded(const char* what, F&& command) {
  try {
    command();
  } catch (const std::exception& e) {
    Config.TryLog(TLogClass::All, std::string("! ") + what + " failed. Exception: " + e.what());
    Config.Ui.MessageBox(TMsgKind::Error, std::string(what) + " failed: " + e.what(), mbOK);
  }
}

void TfrmHeaders::CreateRuleFromSelection() {
  UpdateActions();
  // Checked again here because this is also a public method: with no selection or no callback,
  // nothing happens.
  if (!CreateRule1->isEnabled() || !OnCreateRule) return;
  const QString text = SelectedText();
  // The callback's result is not used here.
  Guarded("Create Rule from Selected Text", [&] { OnCreateRule(text); });
}

void TfrmHeaders::PrintHeaders() {
  Guarded("Print Headers", [&] {
    QPrinter printer;
    // One-inch margins (25.4 mm) on every side.
    printer.setPageMargins(QMarginsF(25.4, 25.4, 25.4, 25.4), QPageLayout::Millimeter);
    if (ChoosePrinter) {
      if (!ChoosePrinter(printer)) return;
    } else {
      QPrintDialog dialog(&printer, this);
      if (dialog.exec() != QDialog::Accepted) return;
    }
    // Prints the whole text, not just the selection, one line per entry.
    PrintLines(printer, "Mailmoat Pro - Message Headers", mHdrs->toPlainText().split('\n'), true);
  });
}

}  // namespace mailmoat
