/*
 * Edits the dialog's working list of DNS blacklists and the number of Received lines to check,
 * from 1 to 9. Each blacklist is a row with a tick box, its name and its lookup suffix. Add and
 * Change open the entry dialog with a test server taken from the working DNS setting, and store
 * the suffix without a leading dot; Delete and Defaults ask first. Every change writes
 * Ctx.Prefs.Blacklists directly, and ShowBlacklists then rebuilds all rows from it in list order,
 * so row n stands for record n, which SelectedRow and RowChanged rely on. Ticking a box reaches
 * the record's Enabled flag through RowChanged.
 */
#include "ui/preferences/BlacklistsPage.h"

#include "core/Blacklists.h"
#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "filter/CaresResolver.h"
#include "ui/common/QtText.h"
#include "ui/preferences/dlgBlacklist.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace mailmoat {

namespace {

// Asked before Defaults replaces the whole list; any answer but Yes leaves the list as it is.
constexpr const char* DefaultsQuestion =
    "This option will delete all the current blacklist systems in \r\nMailmoat, and recreate with the default "
    "systems (which\r\nare currently RBL, DUL, ORBZ, RSS SPEWS, and SpamCop).\r\n\r\nNOTE: The use of the MAPS "
    "databases (RBL, DUL and RSS) now\r\nrequire subscriptions to use. If you do not have a current\r\nsubscription, "
    "all lookups to these databases will fail. For\r\nsubscription info, see http://www.mail-abuse.org"
    ".\r\n\r\nAre you sure you want to do this?";

// A zone typed as ".zone" would be asked as "2.0.0.127..zone", which no server answers.
std::string WithoutLeadingStop(const std::string& zone) {
  // rfind from position 0 only tests the first character, so only one leading dot goes: ".zone"
  // gives "zone", "..zone" gives ".zone", and "zone" stays as it is.
  return zone.rfind('.', 0) == 0 ? zone.substr(1) : zone;
}

}  // namespace

TBlacklistsPage::TBlacklistsPage(TPrefsPageContext& context, QWidget* parent)
    : TPrefsSheet(context, "tabshtMapsDul", parent) {
  auto* Label2 = Explanation(
      "Blacklists are internet databases of known spammers, spam-friendly ISP's, open relay mail servers, dial-up "
      "users, etc. Checking blacklists can be very effective in eliminating spam, but can also substantially "
      "increase the time for processing messages.",
      "Label2");
  auto* Label3 = Explanation(
      "Check the box to enable a blacklist, uncheck to disable. Use the buttons to add, edit and remove entries from "
      "the list.",
      "Label3");
  // The widths are left at 0 because the header settings below size both columns.
  lvBlackLists = ReportList("lvBlackLists", {"Blacklist System", "Lookup suffix"}, {0, 0});
  // The suffix as wide as its texts, the names take the rest: a long name is shortened with
  // "..." and shows whole as its tooltip.
  lvBlackLists->header()->setStretchLastSection(false);
  lvBlackLists->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  // Limited to 1 through 9, starting from the working BlacklistCheckNum.
  seRecdNum = BoundSpin("seRecdNum", 1, 9, Ctx.Prefs.BlacklistCheckNum);
  auto* btnAddBlacklist = Button("&Add", "btnAddBlacklist");
  btnChangeBlacklist = Button("&Change", "btnChangeBlacklist");
  btnDeleteBlacklist = Button("&Delete", "btnDeleteBlacklist");
  auto* btnBlacklistDefaults = Button("De&faults", "btnBlacklistDefaults");
  PrintMenu(lvBlackLists, "pmBlacklists", "Mailmoat Pro - BlackLists Report");

  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {btnAddBlacklist, btnChangeBlacklist, btnDeleteBlacklist, btnBlacklistDefaults})
    buttons->addWidget(b);
  buttons->addStretch(1);
  auto* received = new QHBoxLayout;
  received->addWidget(Caption("Chec&k IP address in Received: header field:", "lblRecdNum", seRecdNum));
  received->addWidget(seRecdNum);
  received->addStretch(1);
  auto* grid = new QGridLayout;
  grid->addWidget(lvBlackLists, 0, 0);
  grid->addLayout(buttons, 0, 1);
  grid->setColumnStretch(0, 1);
  auto* column = new QVBoxLayout(this);
  column->addWidget(Label2);
  column->addWidget(Label3);
  column->addLayout(grid, 1);
  column->addLayout(received);

  // With -1 no row is current, so Change and Delete start disabled.
  ShowBlacklists(-1);
  connect(lvBlackLists, &QTreeWidget::itemSelectionChanged, this, [this] { UpdateControls(); });
  connect(lvBlackLists, &QTreeWidget::itemDoubleClicked, this, [this] { ChangeBlacklist(); });
  // itemChanged fires for any change to a row, not only its tick box, and RowChanged filters out
  // the rest.
  connect(lvBlackLists, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row) { RowChanged(row); });
  connect(btnAddBlacklist, &QPushButton::clicked, this, [this] { AddBlacklist(); });
  connect(btnChangeBlacklist, &QPushButton::clicked, this, [this] { ChangeBlacklist(); });
  connect(btnDeleteBlacklist, &QPushButton::clicked, this, [this] { DeleteBlacklist(); });
  connect(btnBlacklistDefaults, &QPushButton::clicked, this, [this] { RestoreDefaults(); });
}

void TBlacklistsPage::ShowBlacklists(int select) {
  // Blocking keeps itemChanged from running RowChanged for every row as it is filled, and keeps
  // selection signals quiet too, hence the explicit UpdateControls at the end.
  const QSignalBlocker block(lvBlackLists);
  lvBlackLists->clear();
  for (const TBlacklistRec& blacklist : Ctx.Prefs.Blacklists) {
    auto* row = new QTreeWidgetItem(lvBlackLists);
    row->setText(0, TextToQString(blacklist.Name));
    // The name column stretches and may shorten long names, so the tooltip holds the whole name.
    row->setToolTip(0, row->text(0));
    row->setText(1, TextToQString(blacklist.LookupSuffix));
    row->setCheckState(0, blacklist.Enabled ? Qt::Checked : Qt::Unchecked);
  }
  // An out-of-range select, such as -1, leaves no row current.
  if (select >= 0 && select < lvBlackLists->topLevelItemCount())
    lvBlackLists->setCurrentItem(lvBlackLists->topLevelItem(select));
  UpdateControls();
}

int TBlacklistsPage::SelectedRow() const {
  const QList<QTreeWidgetItem*> selected = lvBlackLists->selectedItems();
  // Gives the first selected row, which is also its record index because rows are built in list
  // order, or -1 when nothing is selected.
  return selected.isEmpty() ? -1 : lvBlackLists->indexOfTopLevelItem(selected.front());
}

std::string TBlacklistsPage::TestServer() const {
  TSettings settings;
  // Only the DNS server is copied; every other field of TSettings keeps its default.
  settings.DnsServer = Ctx.Prefs.DnsServer;
  return TCaresResolver::ConfiguredServer(settings);
}

void TBlacklistsPage::AddBlacklist() {
  std::optional<TBlacklistRec> entered = EditBlacklist(Ctx.Ui, TestServer(), {}, this);
  if (!entered) return;
  // Only the name and suffix come from the dialog; every other field, Enabled among them, keeps
  // the TBlacklistRec default.
  TBlacklistRec added;
  added.Name = entered->Name;
  added.LookupSuffix = WithoutLeadingStop(entered->LookupSuffix);
  Ctx.Prefs.Blacklists.push_back(added);
  // The new record is last, so its row is made current.
  ShowBlacklists(static_cast<int>(Ctx.Prefs.Blacklists.size()) - 1);
  MarkChanged();
}

void TBlacklistsPage::ChangeBlacklist() {
  const int row = SelectedRow();
  if (row < 0) return;
  TBlacklistRec& blacklist = Ctx.Prefs.Blacklists[static_cast<std::size_t>(row)];
  std::optional<TBlacklistRec> entered = EditBlacklist(Ctx.Ui, TestServer(), blacklist, this);
  if (!entered) return;
  // Enabled and any other fields keep their old values, since only the name and suffix are
  // overwritten.
  blacklist.Name = entered->Name;
  // Changed as added, or every query would miss.
  blacklist.LookupSuffix = WithoutLeadingStop(entered->LookupSuffix);
  ShowBlacklists(row);
  MarkChanged();
}

void TBlacklistsPage::DeleteBlacklist() {
  const int row = SelectedRow();
  if (row < 0) return;
  if (Ctx.Ui.MessageBox(TMsgKind::Confirmation, "Delete selected blacklist record?", mbYes | mbNo) != mbYes) return;
  // The selected row number equals the record index, so the matching record is erased.
  Ctx.Prefs.Blacklists.erase(Ctx.Prefs.Blacklists.begin() + row);
  ShowBlacklists(-1);
  MarkChanged();
}

void TBlacklistsPage::RestoreDefaults() {
  if (Ctx.Ui.MessageBox(TMsgKind::Confirmation, DefaultsQuestion, mbYes | mbNo) != mbYes) return;
  Ctx.Prefs.Blacklists = DefaultBlacklists();
  ShowBlacklists(-1);
  // The Received count goes back to 1 together with the default list.
  seRecdNum->setValue(1);
  MarkChanged();
}

void TBlacklistsPage::RowChanged(QTreeWidgetItem* row) {
  const int index = lvBlackLists->indexOfTopLevelItem(row);
  // A row that is not a top-level item gives -1 and is ignored.
  if (index < 0) return;
  bool& enabled = Ctx.Prefs.Blacklists[static_cast<std::size_t>(index)].Enabled;
  const bool ticked = row->checkState(0) == Qt::Checked;
  // Text changes also arrive here, so the dialog is marked changed only when the box really
  // differs from the flag.
  if (enabled == ticked) return;
  enabled = ticked;
  MarkChanged();
}

void TBlacklistsPage::UpdateControls() {
  const bool selected = SelectedRow() >= 0;
  btnChangeBlacklist->setEnabled(selected);
  btnDeleteBlacklist->setEnabled(selected);
}

}  // namespace mailmoat
