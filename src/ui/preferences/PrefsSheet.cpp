/*
 * Implements the shared base of the preferences pages: helpers that create named child controls,
 * bind check boxes, text boxes and spin boxes to preference fields, and build report lists with a
 * print menu. Each bound control gets the field's value before its handler is connected, so
 * filling a page never marks the dialog changed. After that, every edit writes the field and calls
 * the context's Changed.
 */
#include "ui/preferences/PrefsSheet.h"

#include "ui/common/QtText.h"
#include "ui/common/ReportPrinter.h"
#include "ui/setup/ProfileBoxes.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QToolButton>

namespace mailmoat {

TPrefsSheet::TPrefsSheet(TPrefsPageContext& context, const char* name, QWidget* parent)
    : QWidget(parent), Ctx(context) {
  setObjectName(name);
}

QCheckBox* TPrefsSheet::BoundCheck(const char* text, const char* name, bool& field) {
  auto* box = new QCheckBox(text, this);
  box->setObjectName(name);
  box->setChecked(field);
  // The handler keeps a reference to the field, so the preferences must outlive the box.
  connect(box, &QCheckBox::toggled, this, [this, &field](bool on) {
    field = on;
    MarkChanged();
  });
  return box;
}

QLineEdit* TPrefsSheet::BoundEdit(const char* name, std::string& field, int maxChars, std::size_t maxBytes) {
  auto* edit = new QLineEdit(this);
  edit->setObjectName(name);
  // A maxChars of zero or less sets no character limit.
  if (maxChars > 0) edit->setMaxLength(maxChars);
  edit->setText(TextToQString(field));
  // Text set by the program (a browse button) counts as typed; showing what the field holds
  // already (a box trimmed by a save) is no change.
  connect(edit, &QLineEdit::textChanged, this, [this, &field, maxBytes](const QString& text) {
    const std::string value = QStringToText(text, maxBytes);
    // The comparison uses the cut value, so typing past the byte limit yields the same stored text
    // and does not mark the dialog again.
    if (value == field) return;
    field = value;
    MarkChanged();
  });
  return edit;
}

QSpinBox* TPrefsSheet::BoundSpin(const char* name, int low, int high, int& field) {
  auto* spin = new QSpinBox(this);
  spin->setObjectName(name);
  spin->setRange(low, high);
  spin->setValue(field);
  // A stored value out of the box's range is shown at the nearest bound and stored so.
  field = spin->value();
  // Connected only after the value is set and clamped above, so a clamped load changes the field
  // without marking the dialog.
  connect(spin, &QSpinBox::valueChanged, this, [this, &field](int value) {
    if (value == field) return;
    field = value;
    MarkChanged();
  });
  return spin;
}

QLabel* TPrefsSheet::Caption(const char* text, const char* name, QWidget* buddy) {
  auto* label = new QLabel(text, this);
  label->setObjectName(name);
  // Without a buddy the caption is plain text; with one, its & mnemonic moves focus to the buddy.
  if (buddy) label->setBuddy(buddy);
  return label;
}

QLabel* TPrefsSheet::Explanation(const char* text, const char* name) {
  auto* label = Caption(text, name);
  label->setWordWrap(true);
  return label;
}

QGroupBox* TPrefsSheet::Group(const char* title, const char* name) {
  auto* group = new QGroupBox(title, this);
  group->setObjectName(name);
  return group;
}

QToolButton* TPrefsSheet::BrowseButton(const char* name, const char* hint) {
  return MakeBrowseButton(name, hint, this);
}

// Reads only top-level items, in their current order, with the header texts as column titles;
// child rows are not included.
TPrintTable ListReport(const QTreeWidget* list, const QString& title) {
  TPrintTable report;
  report.Title = title;
  report.RowsPerPage = 46;
  for (int c = 0; c < list->columnCount(); ++c) report.Columns << list->headerItem()->text(c);
  for (int r = 0; r < list->topLevelItemCount(); ++r) {
    QStringList row;
    for (int c = 0; c < list->columnCount(); ++c) row << list->topLevelItem(r)->text(c);
    report.Rows.push_back(row);
  }
  return report;
}

QPushButton* TPrefsSheet::Button(const char* text, const char* name) {
  auto* button = new QPushButton(text, this);
  button->setObjectName(name);
  button->setAutoDefault(false);
  return button;
}

QTreeWidget* TPrefsSheet::ReportList(const char* name, const QStringList& columns, const QList<int>& widths) {
  auto* list = new QTreeWidget(this);
  list->setObjectName(name);
  list->setHeaderLabels(columns);
  list->setRootIsDecorated(false);
  list->setUniformRowHeights(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  // Widths apply to columns from the left: {120, 0} makes column 0 120 pixels wide and sizes
  // column 1 to its contents, and columns past the list keep the default width.
  for (int i = 0; i < widths.size(); ++i) {
    if (widths[i] > 0) {
      list->setColumnWidth(i, widths[i]);
    } else {
      list->header()->setSectionResizeMode(i, QHeaderView::ResizeToContents);
    }
  }
  return list;
}

QMenu* TPrefsSheet::PrintMenu(QTreeWidget* list, const char* name, const QString& title) {
  auto* menu = new QMenu(this);
  menu->setObjectName(name);
  QAction* print = menu->addAction("&Print List");
  print->setObjectName("mnuPrintList");
  print->setShortcut(QKeySequence("Ctrl+P"));
  QAction* preview = menu->addAction("Print Pre&view");
  preview->setObjectName("mnuPrintPreview");
  preview->setShortcut(QKeySequence("Ctrl+V"));
  // The table is built when an action fires, so the printout shows the rows and order on screen at
  // that moment, not at menu creation.
  const auto table = [list, title] { return ListReport(list, title); };
  connect(print, &QAction::triggered, this, [this, table] { PrintTableAsked(this, table()); });
  connect(preview, &QAction::triggered, this, [this, table] { PreviewTable(this, table()); });
  for (QAction* action : {print, preview}) {
    // Added to the list with this context, the two shortcuts fire only while the list or one of
    // its children has focus.
    action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    list->addAction(action);
  }
  connect(list, &QTreeWidget::customContextMenuRequested, this,
          [menu, list](const QPoint& at) { menu->popup(list->viewport()->mapToGlobal(at)); });
  return menu;
}

}  // namespace mailmoat
