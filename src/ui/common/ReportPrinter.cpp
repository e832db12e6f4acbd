/*
 * Prints reports through a QPainter on a QPrinter: either a table of column headers and rows, or
 * word-wrapped text lines. Each page has a bold title and a page-count footer. TPageFrame measures
 * both fonts and splits the page into title, body and footer bands. PrintTable and PrintLines work
 * out how many lines fit the body, leave the paging to PaginateRows, WrapLines and PaginateLines,
 * and then draw page after page. The Asked functions print only after the printer dialog is
 * accepted, and the preview draws through the same PrintTable.
 */
#include "ui/common/ReportPrinter.h"

#include "core/PrintLayout.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QMarginsF>
#include <QPageLayout>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

#include <numeric>

namespace mailmoat {

namespace {

// The printable area and the title and footer fonts of one page.
struct TPageFrame {
  QRect Area;
  QFont TitleFont;
  QFont TextFont;
  int LineHeight = 0;
  int TitleHeight = 0;
  int FooterHeight = 0;

  // The text font is forced to 9 points even when the system fixed font is used, and the title is
  // 13 points bold. Heights are measured on the painter's device, so they are in printer units.
  // The footer band keeps two lines, with the footer text in the lower one.
  explicit TPageFrame(QPainter& painter, bool fixedPitch = false) {
    Area = painter.viewport();
    TextFont = fixedPitch ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : QFont("DejaVu Sans", 9);
    TextFont.setPointSizeF(9);
    TitleFont = TextFont;
    TitleFont.setPointSizeF(13);
    TitleFont.setBold(true);
    LineHeight = QFontMetrics(TextFont, painter.device()).lineSpacing();
    TitleHeight = QFontMetrics(TitleFont, painter.device()).lineSpacing() + LineHeight / 2;
    FooterHeight = LineHeight * 2;
  }
  int BodyTop() const { return Area.top() + TitleHeight; }
  int BodyHeight() const { return Area.height() - TitleHeight - FooterHeight; }

  void DrawTitleAndFooter(QPainter& painter, const QString& title, std::size_t page, std::size_t pages) const {
    painter.setFont(TitleFont);
    painter.drawText(QRect(Area.left(), Area.top(), Area.width(), TitleHeight), Qt::AlignLeft | Qt::AlignTop, title);
    painter.setFont(TextFont);
    painter.drawText(QRect(Area.left(), Area.bottom() - LineHeight, Area.width(), LineHeight), Qt::AlignCenter,
                     QString::fromStdString(PageFooter(page, pages)));
  }
};

}  // namespace

int PrintTable(QPrinter& printer, const TPrintTable& table) {
  // Must be in place before QPainter starts the job on the next line.
  printer.setPageOrientation(table.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  QPainter painter(&printer);
  if (!painter.isActive()) return 0;
  const TPageFrame frame(painter);
  // The header row takes one line of each page.
  int rowsPerPage = std::max(1, frame.BodyHeight() / frame.LineHeight - 1);
  // Example: a body of 1000 units with 20-unit lines holds 50 lines, which leaves 49 rows after
  // the header, and a table limited to 30 gets 30. The max keeps one row on a page even when none
  // fits.
  if (table.RowsPerPage > 0) rowsPerPage = std::min(rowsPerPage, table.RowsPerPage);
  const std::vector<TRowRange> pages = PaginateRows(table.Rows.size(), rowsPerPage);

  const int columns = std::max<int>(1, static_cast<int>(table.Columns.size()));
  std::vector<int> weights = table.ColumnWeights;
  // With no weights every column gets 1, so all widths are equal. A shorter list is padded with 0,
  // leaving zero-width columns, and extra weights are dropped.
  weights.resize(static_cast<std::size_t>(columns), weights.empty() ? 1 : 0);
  const int total = std::max(1, std::accumulate(weights.begin(), weights.end(), 0));
  std::vector<int> left{frame.Area.left()};
  // Weights {2,1,1} over an 800-unit area starting at 0 give edges 0, 400, 600 and 800, one more
  // edge than there are columns. The total is at least 1, so all-zero weights do not divide by
  // zero.
  for (int w : weights) left.push_back(left.back() + frame.Area.width() * w / total);

  const auto drawRow = [&](const QStringList& cells, int y) {
    for (int c = 0; c < columns && c < cells.size(); ++c) {
      // Cells are inset 2 units on both sides, text that is too wide is cut with an ellipsis, and
      // cells past the column count are skipped.
      const QRect cell(left[static_cast<std::size_t>(c)] + 2, y,
                       left[static_cast<std::size_t>(c) + 1] - left[static_cast<std::size_t>(c)] - 4, frame.LineHeight);
      painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                       painter.fontMetrics().elidedText(cells[c], Qt::ElideRight, cell.width()));
    }
  };
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) printer.newPage();
    frame.DrawTitleAndFooter(painter, table.Title, p + 1, pages.size());
    QFont bold = frame.TextFont;
    bold.setBold(true);
    painter.setFont(bold);
    int y = frame.BodyTop();
    drawRow(table.Columns, y);
    painter.drawLine(frame.Area.left(), y + frame.LineHeight, frame.Area.right(), y + frame.LineHeight);
    painter.setFont(frame.TextFont);
    for (std::size_t r = pages[p].First; r < pages[p].First + pages[p].Count; ++r) {
      y += frame.LineHeight;
      drawRow(table.Rows[r], y);
    }
  }
  return static_cast<int>(pages.size());
}

int PrintLines(QPrinter& printer, const QString& title, const QStringList& lines, bool fixedPitch) {
  QPainter painter(&printer);
  if (!painter.isActive()) return 0;
  const TPageFrame frame(painter, fixedPitch);
  const QFontMetrics metrics(frame.TextFont, painter.device());
  std::vector<std::string> text;
  for (const QString& line : lines) text.push_back(line.toStdString());
  const std::vector<std::string> wrapped = WrapLines(
      text,
      [&metrics](std::string_view part) {
        // Lines became UTF-8 through toStdString, so each piece WrapLines measures is decoded back
        // from UTF-8.
        return metrics.horizontalAdvance(QString::fromUtf8(part.data(), static_cast<qsizetype>(part.size())));
      },
      frame.Area.width());
  const auto pages = PaginateLines(wrapped, frame.BodyHeight() / frame.LineHeight);
  for (std::size_t p = 0; p < pages.size(); ++p) {
    if (p > 0) printer.newPage();
    frame.DrawTitleAndFooter(painter, title, p + 1, pages.size());
    painter.setFont(frame.TextFont);
    int y = frame.BodyTop();
    for (const std::string& line : pages[p]) {
      painter.drawText(QRect(frame.Area.left(), y, frame.Area.width(), frame.LineHeight),
                       Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(line));
      y += frame.LineHeight;
    }
  }
  return static_cast<int>(pages.size());
}

void PrintTableAsked(QWidget* parent, const TPrintTable& table) {
  QPrinter printer;
  printer.setPageOrientation(table.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  QPrintDialog dialog(&printer, parent);
  dialog.setObjectName("dlgPrint");
  if (dialog.exec() != QDialog::Accepted) return;
  PrintTable(printer, table);
}

void PreviewTable(QWidget* parent, const TPrintTable& table, const QString& caption, bool maximized) {
  QPrinter printer;
  printer.setPageOrientation(table.Landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  QPrintPreviewDialog preview(&printer, parent);
  preview.setObjectName("dlgPrintPreview");
  preview.setWindowTitle(caption.isEmpty() ? table.Title : caption);
  if (maximized) preview.setWindowState(Qt::WindowMaximized);
  // The preview calls this whenever it needs its pages, redrawing the whole table. The table is
  // held by reference, which stays valid because exec blocks until the preview closes.
  QObject::connect(&preview, &QPrintPreviewDialog::paintRequested,
                   [&table](QPrinter* target) { PrintTable(*target, table); });
  preview.exec();
}

void PrintLinesAsked(QWidget* parent, const QString& title, const QStringList& lines, bool fixedPitch,
                     const QString& jobTitle) {
  QPrinter printer;
  printer.setDocName(jobTitle.isEmpty() ? title : jobTitle);
  printer.setPageOrientation(QPageLayout::Portrait);
  // 12.7 mm is the half inch on each side. It is set before the dialog so the user sees it and may
  // change it.
  printer.setPageMargins(QMarginsF(12.7, 12.7, 12.7, 12.7), QPageLayout::Millimeter);
  QPrintDialog dialog(&printer, parent);
  dialog.setObjectName("dlgPrint");
  if (dialog.exec() != QDialog::Accepted) return;
  PrintLines(printer, title, lines, fixedPitch);
}

}  // namespace mailmoat
