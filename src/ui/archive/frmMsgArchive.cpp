/*
 * Browses archived messages in a modal window, for one archiving profile or for all of them. From
 * the selected rows the user can view, delete, re-queue, reply, forward to SpamCop or approve the
 * sender, and the window can also print the list. List scans the folders into Listed. ShowRows
 * then decodes each row's texts, orders them through the sort state in SharedSort and rebuilds the
 * tree. Each tree item stores its index into the re-ordered Listed, which lets SelectedRows map
 * the selection back to rows. Commands run through Guarded, and the deleting commands rescan
 * afterwards. The window's position and size are read from the config registry at construction and
 * written back in done().
 */
#include "ui/archive/frmMsgArchive.h"

#include "archive/Outbound.h"
#include "core/SenderEntries.h"
#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "mail/TmsMessage.h"
#include "platform/AsciiText.h"
#include "ui/archive/frmMsgReply.h"
#include "ui/common/QtText.h"
#include "ui/common/ReportPrinter.h"

#include <QAction>
#include <QCollator>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDate>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <ctime>
#include <fstream>

namespace mailmoat {

namespace {

constexpr const char* ListTitle = "Mailmoat Pro - Message Archive";
// Each printed page of the list holds at most 48 rows.
constexpr int PrintRowsPerPage = 48;
// Where the window stood and how large it was, kept between runs.
constexpr const char* PlacementKey = "Settings";
// These names are in the order x, y, width, height, matching the arrays the constructor and done()
// index with them.
constexpr const char* PlacementNames[] = {"ArchiveLeft", "ArchiveTop", "ArchiveWidth", "ArchiveHeight"};

// The order of the list outlives the window, as the user left it.
TArchiveSort& SharedSort() {
  // There is a single sort state for the whole process. The constructor resets it, List relists it
  // after a scan, and SortBy changes its column.
  static TArchiveSort sort;
  return sort;
}

// localtime_r fills the broken-down local time for now. SpamCop uses it to date its complaints.
std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

// "Delete Archived Messages by Date": the day before which every listed message goes.
std::optional<QDate> AskDeleteDate(QWidget* parent) {
  // The dialog lives on the stack and owns its child widgets, so the date edit is still alive when
  // it is read after exec.
  QDialog dialog(parent);
  dialog.setObjectName("dlgDeleteByDate");
  dialog.setWindowTitle("Delete Archived Messages by Date");
  auto* text = new QLabel("Enter or select a date below that you want ALL messages older than to be deleted.", &dialog);
  text->setWordWrap(true);
  auto* date = new QDateEdit(QDate::currentDate(), &dialog);
  date->setObjectName("dtpDate");
  date->setCalendarPopup(true);
  date->setDisplayFormat("dd MMM yyyy");
  auto* form = new QFormLayout;
  auto* caption = new QLabel("&Delete messages before:", &dialog);
  caption->setBuddy(date);
  form->addRow(caption, date);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* column = new QVBoxLayout(&dialog);
  column->addWidget(text);
  column->addLayout(form);
  column->addWidget(buttons);
  // Cancel, or closing the dialog, returns nullopt, and the caller then deletes nothing.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return date->date();
}

}  // namespace

// Hides the busy display first, so that a failure in the middle of a scan or a deletion does not
// leave it up. The error box then names the failed command.
template <typename F>
void TfrmMsgArchive::Guarded(const char* what, F&& command) {
  try {
    command();
  } catch (const std::exception& e) {
    Ui.BusyHide();
    Config.TryLog(TLogClass::All, std::string("! ") + what + " failed. Exception: " + e.what());
    Ui.MessageBox(TMsgKind::Error, std::string(what) + " failed: " + e.what(), mbOK);
  }
}

TfrmMsgArchive::TfrmMsgArchive(TConfigData& config, TUiHost& ui, TDialUpLine line, TArchiveWindows windows,
                               QWidget* parent)
    : QDialog(parent), Config(config), Ui(ui), Line(std::move(line)), Windows(std::move(windows)) {
  setObjectName("frmMsgArchive");
  setWindowTitle(ListTitle);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setSizeGripEnabled(true);
  resize(900, 480);

  cbProfiles = new QComboBox(this);
  cbProfiles->setObjectName("cbProfiles");
  cbProfiles->setMinimumContentsLength(24);
  auto* lblProfiles = new QLabel("&Profile:", this);
  lblProfiles->setBuddy(cbProfiles);

  lvMessages = new QTreeWidget(this);
  lvMessages->setObjectName("lvMessages");
  lvMessages->setAccessibleName("Archived messages");
  lvMessages->setRootIsDecorated(false);
  lvMessages->setUniformRowHeights(true);
  // Several rows can be selected. Some commands act on all selected rows, others only on the first
  // one.
  lvMessages->setSelectionMode(QAbstractItemView::ExtendedSelection);
  lvMessages->setSelectionBehavior(QAbstractItemView::SelectRows);
  lvMessages->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lvMessages->setHeaderLabels({"Dated", "From", "To", "Subject", "Rejection Reason"});
  const int widths[] = {160, 170, 150, 260, 200};
  for (int i = 0; i < 5; ++i) lvMessages->setColumnWidth(i, widths[i]);
  lvMessages->header()->setSectionsClickable(true);
  lvMessages->header()->setSortIndicatorShown(true);
  lvMessages->setContextMenuPolicy(Qt::CustomContextMenu);
  // The filter below takes plain Delete and Enter before the list widget sees them.
  lvMessages->installEventFilter(this);

  // Makes a button that does not become the default and that runs the given member function when
  // clicked.
  const auto button = [this](const char* text, const char* name, void (TfrmMsgArchive::*command)()) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(name);
    b->setAutoDefault(false);
    connect(b, &QPushButton::clicked, this, [this, command] { (this->*command)(); });
    return b;
  };
  auto* btnDeleteSelected = button("&Delete Selected", "btnDeleteSelected", &TfrmMsgArchive::DeleteSelected);
  auto* btnDeleteAll = button("Delete &All", "btnDeleteAll", &TfrmMsgArchive::DeleteAll);
  auto* btnRequeue = button("Re-&Queue", "btnRequeue", &TfrmMsgArchive::Requeue);
  auto* btnReply = button("&Reply", "btnReply", &TfrmMsgArchive::Reply);
  btnSpamCop = button("&SpamCop", "btnSpamCop", &TfrmMsgArchive::SpamCop);
  auto* btnHelp = new QPushButton("&Help", this);
  btnHelp->setObjectName("btnHelp");
  btnHelp->setAutoDefault(false);
  connect(btnHelp, &QPushButton::clicked, this, [this] { Ui.ShowHelp(HelpTopic); });
  auto* btnClose = new QPushButton("&Close", this);
  btnClose->setObjectName("btnClose");
  btnClose->setAutoDefault(false);
  // Close accepts the dialog, which goes through done() and stores the placement.
  connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);

  pmMessages = new QMenu(this);
  pmMessages->setObjectName("pmMessages");
  MenuItem("&View Message", "mnuViewMessage", QKeySequence(Qt::Key_F12), &TfrmMsgArchive::ViewMessage);
  MenuItem("View Message S&ource", "mnuViewSource", QKeySequence(Qt::SHIFT | Qt::Key_F12), &TfrmMsgArchive::ViewSource);
  pmMessages->addSeparator();
  MenuItem("&Delete Message(s)", "mnuDeleteMessages", QKeySequence(Qt::Key_Delete), &TfrmMsgArchive::DeleteMessages);
  MenuItem("Delete &by Date", "mnuDeleteByDate", QKeySequence(Qt::SHIFT | Qt::Key_Delete),
           &TfrmMsgArchive::DeleteByDate);
  MenuItem("D&elete All", "mnuDeleteAll", QKeySequence("Ctrl+Alt+D"), &TfrmMsgArchive::DeleteAll);
  pmMessages->addSeparator();
  MenuItem("Re&queue Selected Message", "mnuRequeue", QKeySequence("Ctrl+R"), &TfrmMsgArchive::Requeue);
  MenuItem("Reply to Selected Message", "mnuReply", QKeySequence("Ctrl+Alt+R"), &TfrmMsgArchive::Reply);
  MenuItem("SpamCop &Complaint", "mnuSpamCop", QKeySequence("Ctrl+Alt+C"), &TfrmMsgArchive::SpamCop);
  MenuItem("&Add to Approved Senders", "mnuAddApproved", QKeySequence(Qt::Key_Insert),
           &TfrmMsgArchive::AddToApprovedSenders);
  pmMessages->addSeparator();
  QAction* selectAll = pmMessages->addAction("&Select All");
  selectAll->setObjectName("mnuSelectAll");
  selectAll->setShortcut(QKeySequence::SelectAll);
  connect(selectAll, &QAction::triggered, lvMessages, &QTreeWidget::selectAll);
  addAction(selectAll);
  MenuItem("&Refresh", "mnuRefresh", QKeySequence(Qt::Key_F5), &TfrmMsgArchive::List);
  pmMessages->addSeparator();
  QAction* print = pmMessages->addAction("&Print Message List");
  print->setObjectName("mnuPrintList");
  print->setShortcut(QKeySequence("Ctrl+P"));
  connect(print, &QAction::triggered, this, [this] { PrintList(false); });
  addAction(print);
  QAction* preview = pmMessages->addAction("Print Previe&w");
  preview->setObjectName("mnuPrintPreview");
  preview->setShortcut(QKeySequence("Ctrl+V"));
  connect(preview, &QAction::triggered, this, [this] { PrintList(true); });
  addAction(preview);
  connect(new QShortcut(QKeySequence::HelpContents, this), &QShortcut::activated, this,
          [this] { Ui.ShowHelp(HelpTopic); });

  auto* top = new QHBoxLayout;
  top->addWidget(lblProfiles);
  top->addWidget(cbProfiles);
  top->addStretch(1);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : {btnDeleteSelected, btnDeleteAll, btnRequeue, btnReply, btnSpamCop}) buttons->addWidget(b);
  buttons->addStretch(1);
  buttons->addWidget(btnHelp);
  buttons->addWidget(btnClose);
  auto* column = new QVBoxLayout(this);
  column->addLayout(top);
  column->addWidget(lvMessages, 1);
  column->addLayout(buttons);

  std::optional<std::int32_t> placement[4];
  for (int i = 0; i < 4; ++i) placement[i] = Config.Registry.ReadInteger(PlacementKey, PlacementNames[i]);
  // The saved placement is used only when all four values exist, the width is over 200 and the
  // height is over 150. A saved width of 180, for instance, leaves the default 900x480.
  if (placement[0] && placement[1] && placement[2] && placement[3] && *placement[2] > 200 && *placement[3] > 150)
    setGeometry(*placement[0], *placement[1], *placement[2], *placement[3]);

  // SpamCop needs a report address, a from address and an SMTP server; if any of them is empty,
  // the button stays disabled.
  btnSpamCop->setEnabled(!Config.SpamCop.ReportAddress.empty() && !Config.SpamCop.FromAddress.empty() &&
                         !Config.Requeue.SMTPServer.empty());
  SharedSort().Reset();
  // Filling the profiles does not list anything. ShowMessageArchive calls List after construction.
  FillProfiles();
  connect(cbProfiles, &QComboBox::currentIndexChanged, this, [this] { List(); });
  connect(lvMessages, &QTreeWidget::itemDoubleClicked, this, [this] { ViewMessage(); });
  connect(lvMessages->header(), &QHeaderView::sectionClicked, this, [this](int section) { SortBy(section); });
  connect(lvMessages, &QTreeWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmMessages->popup(lvMessages->viewport()->mapToGlobal(at)); });
}

void TfrmMsgArchive::done(int result) {
  // The values are in PlacementNames order.
  const int values[] = {geometry().x(), geometry().y(), width(), height()};
  try {
    // Only EInOutError is swallowed. Any other exception leaves done() before the dialog closes.
    for (int i = 0; i < 4; ++i) Config.Registry.WriteInteger(PlacementKey, PlacementNames[i], values[i]);
  } catch (const EInOutError&) {
    // Where the window stood is a convenience, never a reason to keep it open.
  }
  QDialog::done(result);
}

bool TfrmMsgArchive::eventFilter(QObject* watched, QEvent* event) {
  // The list takes Delete and Enter as its own; here they delete or open the selected messages.
  if (watched == lvMessages && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // The keypad flag is removed, so the keypad's Enter and Delete keys count as plain keys.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
      DeleteMessages();
      // Returning true consumes the key, so the list never acts on it.
      return true;
    }
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
      ViewMessage();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

QAction* TfrmMsgArchive::MenuItem(const char* text, const char* name, const QKeySequence& keys,
                                  void (TfrmMsgArchive::*command)()) {
  // Each item goes into the context menu and also becomes one of the window's own actions, so its
  // shortcut works.
  QAction* action = pmMessages->addAction(text);
  action->setObjectName(name);
  action->setShortcut(keys);
  connect(action, &QAction::triggered, this, [this, command] { (this->*command)(); });
  // The window's own keys, also while the menu is closed.
  addAction(action);
  return action;
}

void TfrmMsgArchive::FillProfiles() {
  // The sources are recomputed from the config on every fill.
  Sources = ArchiveSources(Config);
  // The blocker keeps clear, addItem and setCurrentIndex from emitting currentIndexChanged and
  // starting a listing.
  const QSignalBlocker block(cbProfiles);
  cbProfiles->clear();
  for (const TArchiveSource& source : Sources) cbProfiles->addItem(TextToQString(source.ProfileName));
  // "All profiles" is offered only when there are two or more sources, and it is always the last
  // entry.
  if (Sources.size() >= 2) cbProfiles->addItem("All profiles");
  // Selects the last entry: "All profiles" when there are two or more sources, otherwise the only
  // profile. With no sources, the index becomes -1.
  cbProfiles->setCurrentIndex(cbProfiles->count() - 1);
}

bool TfrmMsgArchive::AllProfiles() const {
  // With one source, count is 1, so this is false. With two sources, count is 3 and index 2 means
  // all profiles.
  return cbProfiles->count() >= 2 && cbProfiles->currentIndex() == cbProfiles->count() - 1;
}

void TfrmMsgArchive::UpdateTitle(bool listing) {
  // During a scan the title is the plain list title. Afterwards it shows the row count, for
  // example "[12 messages listed]".
  setWindowTitle(listing ? QString(ListTitle)
                         : QString("%1 [%2 messages listed]").arg(ListTitle).arg(static_cast<int>(Listed.size())));
}

void TfrmMsgArchive::List() {
  // With no archiving profile there is nothing to scan.
  if (Sources.empty()) return;
  Guarded("Listing the archive", [this] {
    // Listed is assigned only when a scan succeeds, so after a failed scan the list shows no rows.
    Listed.clear();
    UpdateTitle(true);
    TArchiveScan scan;
    scan.Begin = [this](const std::string& caption, std::size_t files) {
      Ui.BusySetCaption(caption);
      Ui.BusySetMax(static_cast<std::int64_t>(files));
      Ui.BusySetPosition(0);
      Ui.BusyShow();
    };
    scan.Step = [this] { Ui.BusyStep(); };
    scan.Failed = [this](const std::string& message) { Ui.MessageBox(TMsgKind::Error, message, mbOK); };
    TBusyCursor busy(Ui);
    // EInOutError is handled here so the empty list is shown before the error box. Other
    // exceptions go to Guarded.
    try {
      if (AllProfiles()) {
        Listed = ListAllArchives(Sources, scan);
      } else {
        // The index is clamped because currentIndex() is -1 when nothing is selected.
        const int index = std::max(0, cbProfiles->currentIndex());
        Listed = ListArchiveFolder(Sources[static_cast<std::size_t>(index)].Folder, scan);
      }
    } catch (const EInOutError& e) {
      Ui.BusyHide();
      busy.Release();
      ShowRows();
      Ui.MessageBox(TMsgKind::Error, e.what(), mbOK);
      return;
    }
    Ui.BusyHide();
    // The sort is relisted only after a successful scan, and before the rows are built.
    SharedSort().Relist();
    ShowRows();
  });
}

void TfrmMsgArchive::SortBy(int column) {
  SharedSort().Click(column);
  ShowRows();
}

void TfrmMsgArchive::ShowRows() {
  const TArchiveSort& sort = SharedSort();
  // Each text as shown, read in its own charset; the texts sort as shown, under the user's
  // locale, as the review list's do.
  std::vector<QStringList> texts;
  texts.reserve(Listed.size());
  for (const TArchiveRow& row : Listed) {
    // Each row is decoded with the charset its own headers declare, in the same way as the message
    // viewer.
    const std::string charset = DeclaredCharset(row.HeaderText);
    const std::string subject = RawHeaderValue(row.HeaderText, "Subject");
    const auto address = [&](const std::string& text, std::string_view header) {
      return CharsetToQString(text, HeaderCharset(RawHeaderValue(row.HeaderText, header), charset));
    };
    texts.push_back({TextToQString(row.DatedText), address(row.From, "From"), address(row.To, "To"),
                     subject.empty() ? TextToQString(row.Subject) : HeaderToQString(subject, charset),
                     TextToQString(row.Reason)});
  }
  // The collator uses the default locale and ignores case, so "apple" and "Apple" compare equal.
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  // QStringList::value returns an empty string when the column index is out of range.
  const auto column = static_cast<qsizetype>(sort.SortColumn);
  // Order gives a permutation of indices into Listed, compared by the shown text of the sort
  // column.
  const std::vector<std::size_t> order = sort.Order(Listed, [&](std::size_t a, std::size_t b) {
    return collator.compare(texts[a].value(column), texts[b].value(column));
  });
  std::vector<TArchiveRow> sorted;
  sorted.reserve(Listed.size());
  lvMessages->clear();
  QList<QTreeWidgetItem*> items;
  for (const std::size_t i : order) {
    auto* item = new QTreeWidgetItem(texts[i]);
    // Stores the row's position in the new sorted vector; the first item shown gets 0.
    item->setData(0, Qt::UserRole, static_cast<qulonglong>(sorted.size()));
    items << item;
    // Listed is rebuilt in display order so that the stored indices stay valid until the next
    // ShowRows.
    sorted.push_back(std::move(Listed[i]));
  }
  Listed = std::move(sorted);
  lvMessages->addTopLevelItems(items);
  lvMessages->header()->setSortIndicator(sort.SortColumn,
                                         sort.SortAscending ? Qt::AscendingOrder : Qt::DescendingOrder);
  UpdateTitle(false);
}

std::vector<TArchiveRow> TfrmMsgArchive::SelectedRows() const {
  std::vector<TArchiveRow> rows;
  for (int i = 0; i < lvMessages->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = lvMessages->topLevelItem(i);
    // Rows come back in display order, as copies, so they stay valid even if Listed changes later.
    if (item->isSelected()) rows.push_back(Listed[item->data(0, Qt::UserRole).toULongLong()]);
  }
  return rows;
}

void TfrmMsgArchive::ViewMessage() {
  const std::vector<TArchiveRow> rows = SelectedRows();
  // The viewer callbacks are optional. When one is empty, nothing happens, and only the first
  // selected row is opened.
  if (rows.empty() || !Windows.ViewMessage) return;
  Guarded("View Message", [&] { Windows.ViewMessage(rows.front().File.string(), this); });
}

void TfrmMsgArchive::ViewSource() {
  const std::vector<TArchiveRow> rows = SelectedRows();
  if (rows.empty() || !Windows.ViewSource) return;
  Guarded("View Message Source", [&] { Windows.ViewSource(rows.front().File.string()); });
}

// If a deletion throws, the loop stops and the busy display stays up until Guarded hides it.
void TfrmMsgArchive::DeleteFiles(const std::vector<TPath>& files, const std::string& caption) {
  Ui.BusySetCaption(caption);
  Ui.BusySetMax(static_cast<std::int64_t>(files.size()));
  Ui.BusySetPosition(0);
  Ui.BusyShow();
  for (const TPath& file : files) {
    if (Config.LoggingLevel == LogLevel::Verbose || Config.LoggingLevel == LogLevel::Debug)
      Config.TryWriteLog("# Deleting archived message in file " + file.string());
    DeleteArchiveFile(file);
    Ui.BusyStep();
  }
  Ui.BusyHide();
}

void TfrmMsgArchive::DeleteMessages() {
  const std::vector<TArchiveRow> rows = SelectedRows();
  if (rows.empty()) return;
  // With two or more rows selected, DeleteSelected asks a single question for all of them.
  if (rows.size() >= 2) {
    DeleteSelected();
    return;
  }
  const TArchiveRow& row = rows.front();
  const std::string question =
      "Delete this archived Message?\r\n\r\nFrom: " + row.From + "\r\nTo: " + row.To + "\r\nSubject: " + row.Subject;
  if (Ui.MessageBox(TMsgKind::Confirmation, question, mbYes | mbNo) != mbYes) return;
  // The list is rescanned even after a failed deletion, so it matches what is on disk.
  Guarded("Delete Message", [&] { DeleteArchiveFile(row.File); });
  List();
}

void TfrmMsgArchive::DeleteSelected() {
  const std::vector<TArchiveRow> rows = SelectedRows();
  if (rows.empty()) return;
  if (Ui.MessageBox(TMsgKind::Confirmation, "Delete ALL selected messages?", mbYes | mbNo) != mbYes) return;
  std::vector<TPath> files;
  for (const TArchiveRow& row : rows) files.push_back(row.File);
  Guarded("Delete Selected", [&] { DeleteFiles(files, "Deleting messages..."); });
  List();
}

void TfrmMsgArchive::DeleteByDate() {
  if (Listed.empty()) return;
  const std::optional<QDate> date = AskDeleteDate(this);
  if (!date) return;
  const TMailTime before = EncodeMailTime(date->year(), date->month(), date->day());
  // Only rows in Listed are considered, so with a single profile selected only that profile's
  // messages are deleted.
  Guarded("Delete by Date", [&] { DeleteFiles(FilesDatedBefore(Listed, before), "Processing deletions ..."); });
  List();
}

void TfrmMsgArchive::DeleteAll() {
  if (Ui.MessageBox(TMsgKind::Confirmation, "Delete ALL archived messages listed?", mbYes | mbNo) != mbYes) return;
  std::vector<TPath> files;
  for (const TArchiveRow& row : Listed) files.push_back(row.File);
  Guarded("Delete All", [&] { DeleteFiles(files, "Deleting messages..."); });
  // The window closes after Delete All even if a deletion failed.
  accept();
}

TSmtpOptions TfrmMsgArchive::SendOptions() const {
  TSmtpOptions options = SmtpOptionsOf(Config);
  // The UI host processes events while sending, and each send is given a 60 timeout.
  options.ProcessMessages = [this] { Ui.ProcessMessages(); };
  options.TimeOut = 60;
  return options;
}

void TfrmMsgArchive::Requeue() {
  const std::vector<TArchiveRow> rows = SelectedRows();
  if (rows.empty()) return;
  bool deleted = false;
  // The list is rescanned only when RequeueSelected reports deletions. If it throws, deleted stays
  // false.
  Guarded("Requeue", [&] { deleted = RequeueSelected(Config, Line, rows, SendOptions()); });
  if (deleted) List();
}

void TfrmMsgArchive::SpamCop() {
  const std::vector<TArchiveRow> rows = SelectedRows();
  if (rows.empty()) return;
  Guarded("SpamCop Complaint",
          [&] { ForwardSelectedToSpamCop(Config, Line, rows, SendOptions(), MailDay(MailTimeOf(LocalNow()))); });
}

void TfrmMsgArchive::Reply() {
  const std::vector<TArchiveRow> rows = SelectedRows();
  if (rows.empty()) return;
  // Only the first selected row gets a reply.
  Guarded("Reply", [&] { ShowReply(Config, Ui, Line, rows.front().File.string(), this); });
}

void TfrmMsgArchive::AddToApprovedSenders() {
  const std::vector<TArchiveRow> rows = SelectedRows();
  if (rows.empty()) return;
  Guarded("Add to Approved Senders", [&] {
    std::ifstream file(rows.front().File, std::ios::binary);
    if (!file) throw EInOutError("Cannot open " + rows.front().File.string());
    TmsMessage msg;
    // Only the headers are read, which is enough to get the sender.
    msg.LoadHeadersFromFile(file);
    const std::string address = SenderAddressOf(msg.Sender.Address());
    const std::string name(TrimText(msg.Sender.Name()));
    // A message with no usable sender address gives a warning and adds nothing.
    if (address.empty()) {
      Ui.MessageBox(TMsgKind::Warning, "The selected message has no From: address. Cannot add.", mbOK);
      return;
    }
    if (Ui.MessageBox(TMsgKind::Confirmation, "Add " + address + " to your \r\napproved senders list?", mbYes | mbNo) ==
        mbYes)
      Config.AddApprovedSender(address, name);
  });
}

void TfrmMsgArchive::PrintList(bool preview) {
  TPrintTable table;
  table.Title = "Mailmoat Pro - Archived Messages for " + cbProfiles->currentText();
  table.Columns = {"#", "Dated", "From", "To", "Subject", "Rejection Reason"};
  // The column weights add up to 100, and the Subject column gets the largest share at 28.
  table.ColumnWeights = {4, 14, 18, 18, 28, 18};
  table.Landscape = true;
  table.RowsPerPage = PrintRowsPerPage;
  // Rows are printed in the current display order, because ShowRows keeps Listed sorted.
  for (const std::vector<std::string>& row : ArchivePrintRows(Listed)) {
    QStringList cells;
    for (const std::string& cell : row) cells << TextToQString(cell);
    table.Rows.push_back(cells);
  }
  Guarded("Print", [&] {
    if (preview) {
      PreviewTable(this, table, "Mailmoat Pro - Archived Message List Print Preview", true);
    } else {
      PrintTableAsked(this, table);
    }
  });
}

void ShowMessageArchive(TConfigData& config, TUiHost& ui, const TDialUpLine& line, const TArchiveWindows& windows,
                        QWidget* parent) {
  // With no profiles at all, the window is never shown.
  if (config.Profiles.empty()) return;
  TfrmMsgArchive archive(config, ui, line, windows, parent);
  // When no profile has archiving enabled, the user is told so and the window still opens, with an
  // empty list.
  if (ArchiveSources(config).empty()) {
    ui.MessageBox(TMsgKind::Information, "No profiles found with archiving enabled", mbOK);
  } else {
    archive.List();
  }
  archive.exec();
}

}  // namespace mailmoat
