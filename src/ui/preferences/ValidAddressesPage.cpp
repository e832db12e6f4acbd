/*
 * Edits the user's own addresses and the address-check mode. `Ctx.Prefs.Addresses` is the store.
 * `ShowAddresses` fills the list from it in `AlphabeticalOrder`. Add, Change and Delete each copy
 * the shown rows, edit that copy and hand it to `StoreAddresses`, which sorts it, writes it back,
 * redraws the list and marks the page changed. Selecting a row copies it into the edit box and
 * refreshes the buttons through `SelectionChanged` and `UpdateControls`. The radio group writes
 * `AddressCheck` directly, is disabled while the list is empty, and is forced to Disabled when the
 * list becomes empty. A context menu and shortcuts on the list print or preview it.
 */
#include "ui/preferences/ValidAddressesPage.h"

#include "core/UiHost.h"
#include "ui/common/QtText.h"
#include "ui/common/ReportPrinter.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace mailmoat {

namespace {

// Letter case is ignored first, and ties are broken by an exact comparison so the order is fixed.
// Example: "bob@x" and "Bob@x" fold equal; then 'B' (66) is less than 'b' (98), so "Bob@x" sorts
// first.
bool AlphabeticalOrder(const QString& a, const QString& b) {
  const int folded = QString::compare(a, b, Qt::CaseInsensitive);
  return folded != 0 ? folded < 0 : a < b;
}

// The address goes on its own line, joined with CRLF, for the information box.
std::string AlreadyExistsText(const QString& address) {
  return "The address " + QStringToText(address) + "\r\nalready exists";
}

}  // namespace

TValidAddressesPage::TValidAddressesPage(TPrefsPageContext& context, QWidget* parent)
    : TPrefsSheet(context, "tabshtAddrs", parent) {
  TPreferences& p = Ctx.Prefs;
  auto* Label6 = Explanation(
      "Address checking verifies that each email you receive is specifically addressed to you. To use address "
      "checking, enter ALL your email addresses at which you receive email on ALL accounts. All messages without one "
      "of these will be rejected. To use regular expressions for processing, check the box at the bottom of this "
      "tab. See Help for more information on this option.",
      "Label6");

  editEmailAddress = new QLineEdit(this);
  editEmailAddress->setObjectName("editEmailAddress");
  lbAddresses = new QListWidget(this);
  lbAddresses->setObjectName("lbAddresses");
  lbAddresses->setContextMenuPolicy(Qt::CustomContextMenu);
  btnAddAddress = Button("&Add", "btnAddAddress");
  btnChange = Button("&Change", "btnChange");
  btnDeleteAddress = Button("&Delete", "btnDeleteAddress");

  grpAddrCheck = Group("Address Checking Type", "grpAddrCheck");
  AddrCheckChoices = new QButtonGroup(this);
  auto* checkColumn = new QVBoxLayout(grpAddrCheck);
  // Each radio's id is the integer value of its choice, so the id from `idToggled` casts straight
  // back to `TAddressCheckChoice`.
  const auto choice = [this, checkColumn](const char* text, const char* name, TAddressCheckChoice id) {
    auto* radio = new QRadioButton(text, grpAddrCheck);
    radio->setObjectName(name);
    AddrCheckChoices->addButton(radio, static_cast<int>(id));
    checkColumn->addWidget(radio);
  };
  choice("D&isabled", "rbDisabled", TAddressCheckChoice::Disabled);
  choice("Standard - all heade&rs", "rbStdCheck", TAddressCheckChoice::Anywhere);
  choice("&Strict - To/CC/X-Rcpt-To Fields", "rbStrictCheck", TAddressCheckChoice::Strict);
  AddrCheckChoices->button(static_cast<int>(p.AddressCheck))->setChecked(true);
  auto* cbxRegEx = BoundCheck("Use regular expression processing when checking for valid addresses.", "cbxRegEx",
                              p.RegExAddressCheck);

  pmAddresses = new QMenu(this);
  pmAddresses->setObjectName("pmAddresses");
  QAction* print = pmAddresses->addAction("&Print List");
  print->setObjectName("mnuPrintList");
  print->setShortcut(QKeySequence("Ctrl+P"));
  QAction* preview = pmAddresses->addAction("Print Pre&view");
  preview->setObjectName("mnuPrintPreview");
  preview->setShortcut(QKeySequence("Ctrl+V"));
  for (QAction* action : {print, preview}) {
    // The actions are attached to the list, so their shortcuts fire only while focus is inside the
    // list.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    lbAddresses->addAction(action);
  }
  connect(lbAddresses, &QListWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pmAddresses->popup(lbAddresses->viewport()->mapToGlobal(at)); });
  connect(print, &QAction::triggered, this, [this] { Print(false); });
  connect(preview, &QAction::triggered, this, [this] { Print(true); });

  auto* grid = new QGridLayout;
  grid->addWidget(Caption("&Email Address:", "lblEmailAddress", editEmailAddress), 0, 0);
  grid->addWidget(editEmailAddress, 1, 0);
  grid->addWidget(Caption("Acce&ptable Email Addresses:", "lblAddresses", lbAddresses), 2, 0);
  grid->addWidget(lbAddresses, 3, 0, 2, 1);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btnAddAddress);
  buttons->addWidget(btnChange);
  buttons->addWidget(btnDeleteAddress);
  buttons->addStretch(1);
  grid->addLayout(buttons, 1, 1, 3, 1);
  grid->addWidget(grpAddrCheck, 4, 1, Qt::AlignBottom);
  grid->setRowStretch(3, 1);
  grid->setColumnStretch(0, 1);

  auto* column = new QVBoxLayout(this);
  column->addWidget(Label6);
  column->addLayout(grid, 1);
  column->addWidget(cbxRegEx);

  // Fills the list with nothing selected before any signal is connected. The `SelectionChanged`
  // call inside sets the first button state.
  ShowAddresses({});
  connect(editEmailAddress, &QLineEdit::textChanged, this, [this] { UpdateControls(); });
  // Return adds only when Add is enabled, which means the box is not empty.
  connect(editEmailAddress, &QLineEdit::returnPressed, this, [this] {
    if (btnAddAddress->isEnabled()) AddAddress();
  });
  connect(lbAddresses, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
  connect(btnAddAddress, &QPushButton::clicked, this, [this] { AddAddress(); });
  connect(btnChange, &QPushButton::clicked, this, [this] { ChangeAddress(); });
  connect(btnDeleteAddress, &QPushButton::clicked, this, [this] { DeleteAddress(); });
  // `idToggled` also fires for the button being unchecked; only the newly checked id is stored.
  // The forced Disabled in `StoreAddresses` reaches the preferences through this handler too.
  connect(AddrCheckChoices, &QButtonGroup::idToggled, this, [this](int id, bool on) {
    if (!on) return;
    Ctx.Prefs.AddressCheck = static_cast<TAddressCheckChoice>(id);
    MarkChanged();
  });
}

void TValidAddressesPage::ShowAddresses(const QString& select) {
  QStringList shown;
  for (const std::string& address : Ctx.Prefs.Addresses) shown << TextToQString(address);
  std::sort(shown.begin(), shown.end(), AlphabeticalOrder);
  // Blocks `itemSelectionChanged` while the list is cleared, filled and given a row, so
  // `SelectionChanged` runs exactly once, at the end.
  const QSignalBlocker block(lbAddresses);
  lbAddresses->clear();
  lbAddresses->addItems(shown);
  // `indexOf` matches exactly, including case. An empty `select` normally finds no row and gives
  // -1.
  const int row = static_cast<int>(shown.indexOf(select));
  lbAddresses->setCurrentRow(row);
  // When no row matched, any selection is dropped, so the edit box empties and Change and Delete
  // turn off.
  if (row < 0) lbAddresses->clearSelection();
  SelectionChanged();
}

void TValidAddressesPage::StoreAddresses(QStringList addresses, const QString& select) {
  // The list as shown is what is stored: in alphabetical order.
  std::sort(addresses.begin(), addresses.end(), AlphabeticalOrder);
  Ctx.Prefs.Addresses.clear();
  for (const QString& address : addresses) Ctx.Prefs.Addresses.push_back(QStringToText(address));
  // With no addresses left the check would reject every message, so the mode falls back to
  // Disabled.
  if (addresses.isEmpty()) AddrCheckChoices->button(static_cast<int>(TAddressCheckChoice::Disabled))->setChecked(true);
  ShowAddresses(select);
  MarkChanged();
}

// Row order of the list, which is the order `SelectedRow` indexes into.
QStringList TValidAddressesPage::Shown() const {
  QStringList addresses;
  for (int i = 0; i < lbAddresses->count(); ++i) addresses << lbAddresses->item(i)->text();
  return addresses;
}

// Row of the first selected item, or -1 when nothing is selected.
int TValidAddressesPage::SelectedRow() const {
  const QList<QListWidgetItem*> selected = lbAddresses->selectedItems();
  return selected.isEmpty() ? -1 : lbAddresses->row(selected.front());
}

// Case-insensitive duplicate test that skips row `except`; -1 checks every row. Example: rows
// "a@x" and "B@x", changing row 1 to "b@x" skips row 1 and passes, while "A@x" matches row 0.
bool TValidAddressesPage::Listed(const QString& address, int except) const {
  const QStringList addresses = Shown();
  for (int i = 0; i < addresses.size(); ++i)
    if (i != except && QString::compare(addresses[i], address, Qt::CaseInsensitive) == 0) return true;
  return false;
}

// The typed text is stored as entered, without trimming. The new list is stored with no selection,
// so the edit box is cleared and focused for the next entry.
void TValidAddressesPage::AddAddress() {
  const QString typed = editEmailAddress->text();
  if (typed.isEmpty()) return;
  if (Listed(typed, -1)) {
    Ctx.Ui.MessageBox(TMsgKind::Information, AlreadyExistsText(typed), mbOK);
    return;
  }
  StoreAddresses(Shown() << typed, {});
  editEmailAddress->clear();
  editEmailAddress->setFocus(Qt::OtherFocusReason);
}

void TValidAddressesPage::ChangeAddress() {
  const int row = SelectedRow();
  const QString typed = editEmailAddress->text();
  if (row < 0 || typed.isEmpty()) return;
  // Changing an entry only in letter case is no duplicate of itself.
  if (Listed(typed, row)) {
    Ctx.Ui.MessageBox(TMsgKind::Information, AlreadyExistsText(typed), mbOK);
    return;
  }
  QStringList addresses = Shown();
  addresses[row] = typed;
  // Passing `typed` as the selection keeps the changed entry selected after the re-sort moves it.
  StoreAddresses(addresses, typed);
}

void TValidAddressesPage::DeleteAddress() {
  const int row = SelectedRow();
  if (row < 0) return;
  QStringList addresses = Shown();
  addresses.removeAt(row);
  StoreAddresses(addresses, {});
  // The list redraw leaves nothing selected, so focus goes back to the edit box.
  editEmailAddress->setFocus(Qt::OtherFocusReason);
}

// `setText` triggers `UpdateControls` only when the text actually changes, so the explicit call
// covers selecting a row that matches the box already.
void TValidAddressesPage::SelectionChanged() {
  const QList<QListWidgetItem*> selected = lbAddresses->selectedItems();
  editEmailAddress->setText(selected.isEmpty() ? QString() : selected.front()->text());
  UpdateControls();
}

void TValidAddressesPage::UpdateControls() {
  const bool selected = !lbAddresses->selectedItems().isEmpty();
  btnAddAddress->setEnabled(!editEmailAddress->text().isEmpty());
  btnChange->setEnabled(selected);
  btnDeleteAddress->setEnabled(selected);
  // Address checking can only be configured once at least one address exists.
  grpAddrCheck->setEnabled(lbAddresses->count() > 0);
}

// Builds a one-column table from the rows in shown order, then either previews it or prints it
// after asking.
void TValidAddressesPage::Print(bool preview) {
  TPrintTable table;
  table.Title = "Mailmoat Pro - Valid E-Mail Addresses Report";
  table.Columns = {"E-Mail Address"};
  for (int i = 0; i < lbAddresses->count(); ++i) table.Rows.push_back({lbAddresses->item(i)->text()});
  if (preview) {
    PreviewTable(this, table);
  } else {
    PrintTableAsked(this, table);
  }
}

}  // namespace mailmoat
