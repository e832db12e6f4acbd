/*
 * Presents a caller-owned vector of THdrRec as a five-column table without copying or moving its
 * elements. Order maps each view row to a record index. sort permutes only Order, and every
 * accessor goes through RecordIndex, so RecordRole tells a view which record a row shows. The
 * first column carries the delete mark as a check box, plus a state icon; setData changes nothing
 * but that mark. After the caller changes the vector, Refill must run before a view reads again,
 * because Order holds record indexes sized to the old vector.
 */
#include "ui/review/HdrListModel.h"

#include "check/HdrReview.h"
#include "ui/common/Icons.h"
#include "ui/common/QtText.h"

#include <QCollator>

#include <algorithm>
#include <numeric>

namespace mailmoat {

THdrListModel::THdrListModel(std::vector<THdrRec>& records, QObject* parent)
    : QAbstractTableModel(parent), Records(records) {
  // Starts with the identity order: row i shows record i.
  Order.resize(Records.size());
  std::iota(Order.begin(), Order.end(), 0);
}

int THdrListModel::rowCount(const QModelIndex& parent) const {
  // A flat table, so a valid parent has no rows and no columns.
  return parent.isValid() ? 0 : static_cast<int>(Order.size());
}

int THdrListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

// Gives mutable access to the record shown at a view row, whatever the current sort.
THdrRec& THdrListModel::Record(int row) {
  return Records[static_cast<std::size_t>(RecordIndex(row))];
}

namespace {

// Addresses come decoded but without their charset: read them in the charset of the header's
// first encoded word, else in the one the message declares.
QString AddressCell(const std::string& decoded, const std::string& headerText, std::string_view header) {
  return CharsetToQString(decoded, HeaderCharset(RawHeaderValue(headerText, header), DeclaredCharset(headerText)));
}

}  // namespace

QString THdrListModel::CellText(int row, int column) const {
  const THdrRec& rec = Records[static_cast<std::size_t>(RecordIndex(row))];
  switch (column) {
    case colTo: return "  " + AddressCell(rec.Recipients, rec.HeaderText, "To");
    case colFrom: return AddressCell(rec.Sender, rec.HeaderText, "From");
    case colSubject: {
      // The stored subject has lost the charsets of its encoded words: show the header as received.
      const std::string raw = RawHeaderValue(rec.HeaderText, "Subject");
      // A message without a Subject header falls back to the stored subject text.
      if (raw.empty()) return TextToQString(rec.Subject);
      return HeaderToQString(raw, DeclaredCharset(rec.HeaderText));
    }
    case colSize: return QString::number(rec.Size);
    case colMessageId: return TextToQString(rec.UIDL);
    default: return {};
  }
}

QVariant THdrListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
  const int row = index.row();
  const THdrRec& rec = Records[static_cast<std::size_t>(RecordIndex(row))];
  switch (role) {
    case Qt::DisplayRole:
    // The tooltip repeats the cell text, so a cell too narrow to show all of it can still be read.
    case Qt::ToolTipRole: return CellText(row, index.column());
    case Qt::DecorationRole:
      if (index.column() == colTo) return MessageStateIcon(static_cast<int>(HdrState(rec)));
      return {};
    case Qt::CheckStateRole:
      // The delete mark is offered as the check state of the first column only.
      if (index.column() == colTo) return rec.DeleteMark ? Qt::Checked : Qt::Unchecked;
      return {};
    case Qt::TextAlignmentRole:
      if (index.column() == colSize) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
      return {};
    // Returns the record index, not the row, so a caller reaches the right record after any sort.
    case RecordRole: return RecordIndex(row);
    default: return {};
  }
}

bool THdrListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid()) return false;
  if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return false;
  // Captions cannot be edited: only the check box changes.
  if (role != Qt::CheckStateRole || index.column() != colTo) return false;
  // Any value other than Checked clears the mark, PartiallyChecked included.
  Record(index.row()).DeleteMark = value.toInt() == Qt::Checked;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags THdrListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
  // Only the first column can be checked, the same column setData accepts.
  if (index.column() == colTo) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant THdrListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const captions[] = {"Addressed To", "Addressed From", "Subject", "Size", "Message ID"};
  if (section < 0 || section >= ColumnCount) return {};
  return QString(captions[section]);
}

void THdrListModel::sort(int column, Qt::SortOrder) {
  if (column < 0 || column >= ColumnCount) return;
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<int> recordsBefore;
  recordsBefore.reserve(static_cast<std::size_t>(before.size()));
  // Each persistent index is recorded as the record it points at, so it can be found again after
  // Order changes.
  for (const QModelIndex& i : before) recordsBefore.push_back(RecordIndex(i.row()));

  // Keys by record index, so the comparison does not depend on the current row order.
  std::vector<QString> texts(Records.size());
  std::vector<long long> numbers(Records.size());
  for (std::size_t row = 0; row < Order.size(); ++row) {
    const auto rec = static_cast<std::size_t>(Order[row]);
    texts[rec] = CellText(static_cast<int>(row), column);
    // The Size column sorts by a number derived from the shown text through SizeSortKey. The
    // number lets "900" come before "1200", which a text comparison would put the other way round.
    if (column == colSize) numbers[rec] = SizeSortKey(texts[rec].toStdString());
  }
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseSensitive);
  // A stable sort keeps records with equal keys in their previous order, so a sort by a second
  // column keeps the first as a tie-break.
  std::stable_sort(Order.begin(), Order.end(), [&](int a, int b) {
    const auto ia = static_cast<std::size_t>(a);
    const auto ib = static_cast<std::size_t>(b);
    if (column == colSize) return numbers[ia] < numbers[ib];
    return collator.compare(texts[ia], texts[ib]) < 0;
  });

  // rowOf is the inverse of Order: for each record, the row it now occupies.
  std::vector<int> rowOf(Records.size());
  for (std::size_t row = 0; row < Order.size(); ++row)
    rowOf[static_cast<std::size_t>(Order[row])] = static_cast<int>(row);
  QModelIndexList after;
  after.reserve(before.size());
  for (qsizetype i = 0; i < before.size(); ++i)
    after.push_back(
        index(rowOf[static_cast<std::size_t>(recordsBefore[static_cast<std::size_t>(i)])], before[i].column()));
  // Views keep their selection and current index on the same records across the sort.
  changePersistentIndexList(before, after);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void THdrListModel::Refill() {
  // A reset instead of a layout change, because the vector's size may differ. Any previous sort is
  // dropped and rows return to vector order.
  beginResetModel();
  Order.resize(Records.size());
  std::iota(Order.begin(), Order.end(), 0);
  endResetModel();
}

}  // namespace mailmoat
