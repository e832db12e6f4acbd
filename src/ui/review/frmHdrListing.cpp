/*
 * Shows the records of a run in a dialog where the user ticks messages for deletion, writes those
 * ticks straight into Records, and reports on close whether any tick remains. One THdrListModel
 * over Records feeds both a detailed QTreeView and a QListView used for the icon and list styles.
 * The two views share one selection model, so SelectedRecord, the status line and every selection
 * command read the same selection whichever view is shown. Bulk tick commands change Records and
 * then call Refill so the model and status line catch up. Menu actions carry window-wide
 * shortcuts, and printing and preview both render the table built by ListingTable.
 */
#include "ui/review/frmHdrListing.h"

#include "check/HdrReview.h"
#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "ui/common/QtText.h"
#include "ui/review/HdrListModel.h"
#include "ui/review/frmHeaders.h"

#include <QAction>
#include <QActionGroup>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QListView>
#include <QMarginsF>
#include <QMenu>
#include <QPageLayout>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QPushButton>
#include <QShortcut>
#include <QTreeView>
#include <QVBoxLayout>

namespace mailmoat {

namespace {

// Status-line text colour for a record that IsGoodMessage accepts; SpamColour is used for every
// other record.
const QColor GoodColour(0, 128, 0);
const QColor SpamColour(255, 0, 0);
// Millimetres per inch; the print margins below are one inch on every side.
constexpr double OneInchMm = 25.4;

}  // namespace

// Records is held by reference, so the model and every command read and change the caller's
// vector. The constructor ends by filling the model and the status line through Refill.
TfrmHdrListing::TfrmHdrListing(TConfigData& config, std::vector<THdrRec>& records, QWidget* parent)
    : QDialog(parent), Config(config), Records(records) {
  setObjectName("frmHdrListing");
  setWindowTitle("Available Messages - Headers Listing");
  setMinimumSize(633, 473);
  setSizeGripEnabled(true);
  ListModel = new THdrListModel(Records, this);

  lvHeaders = new QTreeView(this);
  lvHeaders->setObjectName("lvHeaders");
  lvHeaders->setModel(ListModel);
  lvHeaders->setRootIsDecorated(false);
  lvHeaders->setUniformRowHeights(true);
  lvHeaders->setAllColumnsShowFocus(true);
  lvHeaders->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Single row selection: SelectedRecord only ever reads the first selected row.
  lvHeaders->setSelectionMode(QAbstractItemView::SingleSelection);
  lvHeaders->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvHeaders->setIconSize(QSize(16, 16));
  lvHeaders->header()->setSectionsClickable(true);
  lvHeaders->header()->setSectionsMovable(false);
  lvHeaders->header()->setStretchLastSection(false);
  // Each click sorts ascending; there is no descending order.
  connect(lvHeaders->header(), &QHeaderView::sectionClicked, this, [this](int column) {
    // The model reorders its rows; SelectedRecord maps each view row through RecordIndex rather
    // than using it as an index into Records.
    ListModel->sort(column, Qt::AscendingOrder);
    lvHeaders->header()->setSortIndicator(column, Qt::AscendingOrder);
  });
  // Text columns are 150 pixels wide, Size is half that (75) and Message ID is 130.
  const int textWidth = 150;
  lvHeaders->setColumnWidth(THdrListModel::colTo, textWidth);
  lvHeaders->setColumnWidth(THdrListModel::colFrom, textWidth);
  lvHeaders->setColumnWidth(THdrListModel::colSubject, textWidth);
  lvHeaders->setColumnWidth(THdrListModel::colSize, textWidth / 2);
  lvHeaders->setColumnWidth(THdrListModel::colMessageId, textWidth - 20);

  lvHeadersIcons = new QListView(this);
  lvHeadersIcons->setObjectName("lvHeadersIcons");
  lvHeadersIcons->setModel(ListModel);
  // Sharing the tree's selection model keeps the selection when SetViewStyle swaps views, and lets
  // SelectedRecord read only the tree's selection.
  lvHeadersIcons->setSelectionModel(lvHeaders->selectionModel());
  lvHeadersIcons->setSelectionMode(QAbstractItemView::SingleSelection);
  // The views share one selection of whole rows: a click on an icon selects its message.
  lvHeadersIcons->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvHeadersIcons->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvHeadersIcons->setMovement(QListView::Static);
  lvHeadersIcons->setResizeMode(QListView::Adjust);
  lvHeadersIcons->setUniformItemSizes(true);
  // Hidden until SetViewStyle picks an icon or list style; the window opens in Detailed.
  lvHeadersIcons->hide();

  // A double-click in either view opens the headers of the selected row.
  for (QAbstractItemView* view :
       {static_cast<QAbstractItemView*>(lvHeaders), static_cast<QAbstractItemView*>(lvHeadersIcons)})
    connect(view, &QAbstractItemView::doubleClicked, this, [this] { ViewSelectedHeaders(); });
  connect(lvHeaders->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateStatusLine(); });
  connect(lvHeaders->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { UpdateStatusLine(); });

  pnlMsgStatus = new QLabel(this);
  pnlMsgStatus->setObjectName("pnlMsgStatus");
  pnlMsgStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  pnlMsgStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // A right-click there opens the window's menu, not the label's own.
  pnlMsgStatus->setContextMenuPolicy(Qt::NoContextMenu);
  // Tall enough for one line of text plus the sunken frame.
  pnlMsgStatus->setMinimumHeight(pnlMsgStatus->fontMetrics().height() + 8);

  auto* btnSpam = new QPushButton("Check all &Spam", this);
  btnSpam->setObjectName("btnSpam");
  auto* btnUncheck = new QPushButton("&Uncheck All", this);
  btnUncheck->setObjectName("btnUncheck");
  auto* btnCheck = new QPushButton("&Check All", this);
  btnCheck->setObjectName("btnCheck");
  auto* btnClose = new QPushButton("C&lose", this);
  btnClose->setObjectName("btnClose");
  // No button answers Return: closing goes on to delete, so it takes a deliberate press.
  for (QPushButton* button : {btnSpam, btnUncheck, btnCheck, btnClose}) button->setAutoDefault(false);
  // Each bulk button changes the delete marks in Records and then refills the model.
  connect(btnSpam, &QPushButton::clicked, this, [this] { CheckAllSpam(); });
  connect(btnUncheck, &QPushButton::clicked, this, [this] { CheckAll(false); });
  connect(btnCheck, &QPushButton::clicked, this, [this] { CheckAll(true); });
  // Close accepts; done records whether any tick remains, whichever way the window closes.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

  mnuListView = new QMenu(this);
  mnuListView->setObjectName("mnuListView");
  ViewGroup = new QActionGroup(this);
  ViewGroup->setExclusive(true);
  // One row per view style. Only Detailed starts checked, matching the initial Style, and the
  // exclusive group keeps a single style checked.
  const struct {
    const char* Name;
    const char* Caption;
    QKeySequence Key;
    TViewStyle Style;
  } styles[] = {
      {"SmallIcons1", "&Small Icons", QKeySequence(Qt::CTRL | Qt::Key_S), TViewStyle::SmallIcons},
      {"LargeIcons1", "&Large Icons", QKeySequence(Qt::CTRL | Qt::Key_L), TViewStyle::LargeIcons},
      {"Listing1", "L&isting", QKeySequence(Qt::CTRL | Qt::Key_I), TViewStyle::List},
      {"Detailed1", "&Detailed", QKeySequence(Qt::CTRL | Qt::Key_D), TViewStyle::Detailed},
  };
  for (const auto& s : styles) {
    QAction* item = AddMenuItem(s.Name, s.Caption, s.Key);
    item->setCheckable(true);
    item->setChecked(s.Style == TViewStyle::Detailed);
    ViewGroup->addAction(item);
    // The style is captured by value, so each action keeps its own style after the loop ends.
    connect(item, &QAction::triggered, this, [this, style = s.Style] { SetViewStyle(style); });
  }
  mnuListView->addSeparator();
  connect(AddMenuItem("RefreshListing1", "&Refresh Listing", QKeySequence(Qt::Key_F5)), &QAction::triggered, this,
          [this] { Refill(); });
  connect(AddMenuItem("ViewSelectedHeaders1", "&View Selected Headers", QKeySequence(Qt::Key_F12)), &QAction::triggered,
          this, [this] { ViewSelectedHeaders(); });
  mnuListView->addSeparator();
  connect(
      AddMenuItem("AddSelectedtoApprovedSenders1", "&Add Selected to Approved Senders", QKeySequence(Qt::Key_Insert)),
      &QAction::triggered, this, [this] { AddSelectedToApprovedSenders(); });
  mnuListView->addSeparator();
  connect(AddMenuItem("UncheckAllMessages1", "&Uncheck All Messages", QKeySequence(Qt::CTRL | Qt::Key_U)),
          &QAction::triggered, this, [this] { CheckAll(false); });
  connect(AddMenuItem("CheckAllMessages1", "&Check All Messages", QKeySequence(Qt::CTRL | Qt::Key_C)),
          &QAction::triggered, this, [this] { CheckAll(true); });
  mnuListView->addSeparator();
  connect(AddMenuItem("PrintListing1", "&Print Listing", QKeySequence(Qt::CTRL | Qt::Key_P)), &QAction::triggered, this,
          [this] { PrintListing(); });
  connect(AddMenuItem("PrintPreview1", "Print Previe&w", QKeySequence(Qt::CTRL | Qt::Key_V)), &QAction::triggered, this,
          [this] { PrintPreview(); });

  // The platform's help key opens help topic HelpTopic.
  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  connect(help, &QShortcut::activated, this, [this] { Config.Ui.ShowHelp(HelpTopic); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* b : {btnSpam, btnUncheck, btnCheck, btnClose}) buttons->addWidget(b);
  // Both views fill the same slot with the same stretch; only one of them is shown at a time.
  auto* column = new QVBoxLayout(this);
  column->addWidget(lvHeaders, 1);
  column->addWidget(lvHeadersIcons, 1);
  column->addWidget(pnlMsgStatus);
  column->addLayout(buttons);

  pnlMsgStatus->clear();
  Refill();
}

TfrmHdrListing::~TfrmHdrListing() = default;

// Each menu item is also added to the dialog itself, so its shortcut works while the menu is
// closed.
QAction* TfrmHdrListing::AddMenuItem(const char* name, const char* caption, const QKeySequence& key) {
  QAction* item = mnuListView->addAction(caption);
  item->setObjectName(name);
  item->setShortcut(key);
  // Window-wide: the list's own Ctrl+C (copy) must not swallow "&Check All Messages".
  item->setShortcutContext(Qt::WindowShortcut);
  addAction(item);
  return item;
}

// The window lives only for this call. The caption replaces the constructor's title, and the
// result comes from FAnyChecked, which done set as the window closed.
bool TfrmHdrListing::ShowModal(TConfigData& config, std::vector<THdrRec>& records, const QString& caption,
                               QWidget* parent, std::function<bool(const QString&)> onCreateRule) {
  TfrmHdrListing window(config, records, parent);
  window.setWindowTitle(caption);
  window.OnCreateRule = std::move(onCreateRule);
  window.exec();
  return window.AnyChecked();
}

// Runs a command and turns any std::exception into a log line prefixed "! " and an error box
// naming the command. Exceptions not derived from std::exception pass through.
template <typename F>
void TfrmHdrListing::Guarded(const char* what, F&& command) {
  try {
    command();
  } catch (const std::exception& e) {
    Config.TryLog(TLogClass::All, std::string("! ") + what + " failed. Exception: " + e.what());
    Config.Ui.MessageBox(TMsgKind::Error, std::string(what) + " failed: " + e.what(), mbOK);
  }
}

void TfrmHdrListing::SetViewStyle(TViewStyle style) {
  Style = style;
  // Picks the menu item to check by object name. setChecked does not emit triggered, so this does
  // not call SetViewStyle again.
  const char* item = style == TViewStyle::SmallIcons   ? "SmallIcons1"
                     : style == TViewStyle::LargeIcons ? "LargeIcons1"
                     : style == TViewStyle::List       ? "Listing1"
                                                       : "Detailed1";
  findChild<QAction*>(item)->setChecked(true);
  // Detailed uses the tree; the other three styles reconfigure and show the shared list view.
  if (style == TViewStyle::Detailed) {
    lvHeadersIcons->hide();
    lvHeaders->show();
    return;
  }
  switch (style) {
    // Large icons: 32-pixel icons on a 120×76 grid, with wrapped text, filled row by row.
    case TViewStyle::LargeIcons:
      lvHeadersIcons->setViewMode(QListView::IconMode);
      lvHeadersIcons->setIconSize(QSize(32, 32));
      lvHeadersIcons->setGridSize(QSize(120, 76));
      lvHeadersIcons->setWordWrap(true);
      lvHeadersIcons->setFlow(QListView::LeftToRight);
      lvHeadersIcons->setWrapping(true);
      break;
    // Small icons: 16-pixel icons in fixed 200×22 cells, filled row by row and wrapped.
    case TViewStyle::SmallIcons:
      lvHeadersIcons->setViewMode(QListView::ListMode);
      lvHeadersIcons->setIconSize(QSize(16, 16));
      lvHeadersIcons->setGridSize(QSize(200, 22));
      lvHeadersIcons->setWordWrap(false);
      lvHeadersIcons->setFlow(QListView::LeftToRight);
      lvHeadersIcons->setWrapping(true);
      break;
    // List: no grid; items run top to bottom and wrap into further columns.
    default:
      lvHeadersIcons->setViewMode(QListView::ListMode);
      lvHeadersIcons->setIconSize(QSize(16, 16));
      lvHeadersIcons->setGridSize(QSize());
      lvHeadersIcons->setWordWrap(false);
      lvHeadersIcons->setFlow(QListView::TopToBottom);
      lvHeadersIcons->setWrapping(true);
      break;
  }
  // The icon styles keep their own layout: keep the view's own sizes in step.
  lvHeadersIcons->setSpacing(style == TViewStyle::List ? 2 : 0);
  lvHeaders->hide();
  lvHeadersIcons->show();
  // Lays the items out at once with the new settings.
  lvHeadersIcons->doItemsLayout();
}

int TfrmHdrListing::SelectedRecord() const {
  // Rows come from the shared selection model, so this works in every view style.
  const QModelIndexList rows = lvHeaders->selectionModel()->selectedRows();
  if (rows.isEmpty()) return -1;
  // The view row is mapped through the model to an index into Records, because sorting can reorder
  // the rows.
  return ListModel->RecordIndex(rows.first().row());
}

void TfrmHdrListing::UpdateStatusLine() {
  const int index = SelectedRecord();
  if (index < 0) {
    pnlMsgStatus->setText("<none selected>");
    return;
  }
  // index comes from SelectedRecord and is non-negative here.
  const THdrRec& rec = Records[static_cast<std::size_t>(index)];
  QPalette palette = pnlMsgStatus->palette();
  palette.setColor(QPalette::WindowText, IsGoodMessage(rec) ? GoodColour : SpamColour);
  pnlMsgStatus->setPalette(palette);
  pnlMsgStatus->setText(TextToQString(HdrStatusText(rec)));
}

void TfrmHdrListing::Refill() {
  // Repaints are suspended while the model reloads. Afterwards the sort indicator is cleared and
  // the status line is recomputed for whatever is selected.
  setUpdatesEnabled(false);
  ListModel->Refill();
  lvHeaders->header()->setSortIndicator(-1, Qt::AscendingOrder);
  setUpdatesEnabled(true);
  UpdateStatusLine();
}

void TfrmHdrListing::CheckAllSpam() {
  // Sets marks on Records through MarkAllSpam, then refills so the ticks show.
  MarkAllSpam(Records);
  Refill();
}

void TfrmHdrListing::CheckAll(bool mark) {
  // A mark of true ticks every record and false clears every tick, through SetAllDeleteMarks.
  SetAllDeleteMarks(Records, mark);
  Refill();
}

void TfrmHdrListing::ViewSelectedHeaders() {
  const int index = SelectedRecord();
  if (index < 0) return;
  Guarded("View Selected Headers", [&] {
    TBusyCursor busy(Config.Ui);
    // The record is copied before the header window opens.
    const THdrRec rec = Records[static_cast<std::size_t>(index)];
    TfrmHeaders headers(Config, rec, this);
    headers.OnCreateRule = OnCreateRule;
    // The header bytes are decoded with the charset that DeclaredCharset finds in them.
    headers.SetHeaderText(CharsetToQString(rec.HeaderText, DeclaredCharset(rec.HeaderText)));
    // The busy cursor ends before the modal window runs, so the user sees a normal cursor there.
    busy.Release();
    headers.exec();
  });
}

void TfrmHdrListing::AddSelectedToApprovedSenders() {
  const int index = SelectedRecord();
  if (index < 0) return;
  Guarded("Add Selected to Approved Senders", [&] {
    // The sender text is parsed into a name and an address; only the address is required.
    const TContactInfo contact = TConfigData::ParseContact(Records[static_cast<std::size_t>(index)].Sender);
    if (contact.Address.empty()) {
      Config.Ui.MessageBox(TMsgKind::Warning, "The selected message has no From: address. Cannot add.", mbOK);
      return;
    }
    // The sender is added only on Yes, and AddApprovedSender receives both the address and the
    // parsed name.
    if (Config.Ui.MessageBox(TMsgKind::Confirmation, "Add " + contact.Address + " to your \r\napproved senders list?",
                             mbYes | mbNo) == mbYes)
      Config.AddApprovedSender(contact.Address, contact.Name);
  });
}

TPrintTable TfrmHdrListing::ListingTable() const {
  TPrintTable table;
  table.Title = "Mailmoat Pro - Message List";
  // Six columns: the row number, then the model's columns. ColumnWeights has one weight per
  // column; for example, each text column gets 6 parts of the 27 in total.
  table.Columns = {"#", "Addressed To", "Addressed From", "Subject", "Size", "Message ID"};
  table.ColumnWeights = {1, 6, 6, 6, 3, 5};
  table.Landscape = true;
  table.RowsPerPage = 48;
  // Rows follow the model's current order, so a sorted listing prints sorted; the # column counts
  // from 0.
  for (int row = 0; row < ListModel->rowCount(); ++row) {
    QStringList cells{QString::number(row)};
    for (int c = 0; c < THdrListModel::ColumnCount; ++c) cells << ListModel->CellText(row, c);
    table.Rows.push_back(cells);
  }
  return table;
}

void TfrmHdrListing::PrintListing() {
  Guarded("Print Listing", [&] {
    QPrinter printer;
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(OneInchMm, OneInchMm, OneInchMm, OneInchMm), QPageLayout::Millimeter);
    // ChoosePrinter, when set, replaces the print dialog; either way, a cancel prints nothing.
    if (ChoosePrinter) {
      if (!ChoosePrinter(printer)) return;
    } else {
      QPrintDialog dialog(&printer, this);
      if (dialog.exec() != QDialog::Accepted) return;
    }
    TBusyCursor busy(Config.Ui);
    // The busy cursor shows only while the table is built; PrintTable runs after it is released.
    const TPrintTable table = ListingTable();
    busy.Release();
    PrintTable(printer, table);
  });
}

void TfrmHdrListing::PrintPreview() {
  Guarded("Print Preview", [&] {
    // The table is built once, before the dialog opens. The paint handler captures it by reference
    // and redraws it on each paintRequested, which the preview can emit more than once, for
    // instance after a page setup change.
    const TPrintTable table = ListingTable();
    QPrinter printer;
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setPageMargins(QMarginsF(OneInchMm, OneInchMm, OneInchMm, OneInchMm), QPageLayout::Millimeter);
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName("dlgPrintPreview");
    preview.setWindowTitle("Mailmoat Pro - Archived Message List Print Preview");
    connect(&preview, &QPrintPreviewDialog::paintRequested, &preview, [&table](QPrinter* p) { PrintTable(*p, table); });
    preview.setWindowState(Qt::WindowMaximized);
    preview.exec();
  });
}

// Right-clicks that reach the dialog open the listing menu at the cursor.
void TfrmHdrListing::contextMenuEvent(QContextMenuEvent* event) {
  mnuListView->popup(event->globalPos());
  event->accept();
}

// Every close path, accept or reject, goes through done, so FAnyChecked is current before exec
// returns.
void TfrmHdrListing::done(int result) {
  // Ticks are in the records already; the flag is what the caller reads.
  FAnyChecked = AnyDeleteMark(Records);
  QDialog::done(result);
}

}  // namespace mailmoat
