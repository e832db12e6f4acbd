/*
 * Tests the header-listing window, its model and the single-message headers window. The fixture
 * uses five records whose reasons cover OK, a blacklist hit, an approved sender, an always-accept
 * rule and a body rule. The listing writes ticks straight into the fixture's Records vector and
 * maps sorted rows back to record indexes. So tests act through keys, mouse and menu and then read
 * Records. Further tests cover adding approved senders, view styles, printing, charset decoding in
 * the model and rule creation from selected header text.
 */
#include "core/dataConfig.h"
#include "mail/TmsMessage.h"
#include "support/gui/GuiTestHost.h"
#include "support/gui/ModalDriver.h"
#include "support/fakes/FakeDialer.h"
#include "support/fixtures/TempDir.h"
#include "ui/review/HdrListModel.h"
#include "ui/review/frmHdrListing.h"
#include "ui/review/frmHeaders.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <gtest/gtest.h>

namespace mailmoat {
namespace {

// Builds a record whose UIDL is unique per subject and whose tick starts set only for rejected
// mail.
THdrRec Rec(const std::string& sender, const std::string& subject, const std::string& reason, int size) {
  THdrRec rec;
  rec.Recipients = "Joe joe@example.org";
  rec.Sender = sender;
  rec.Subject = subject;
  rec.HeaderText = "From: " + sender + "\r\nSubject: " + subject + "\r\n";
  rec.Reason = reason;
  rec.Size = size;
  rec.UIDL = "uid-" + subject;
  // Ticked unless the reason is "ok", contains "Approved Sender" or starts with "Always Accept"
  // (rfind at 0 is a prefix test): "Body: pills" starts ticked, "Always Accept: newsletters" does
  // not.
  rec.DeleteMark =
      reason != "ok" && reason.find("Approved Sender") == std::string::npos && reason.rfind("Always Accept", 0) != 0;
  return rec;
}

class HdrListingTest : public testing::Test {
protected:
  void SetUp() override {
    // Fixes the locale so displayed text does not depend on the machine running the tests.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    Config = std::make_unique<TConfigData>(TAppPaths::ForHome(Dir.Path()), Ui, Dialer);
    Records = {Rec("Ann ann@example.net", "cherry", "ok", 10000),
               Rec("Bob bob@spam.example", "Banana", "Headers (Black list): 127.0.0.2", 900),
               Rec("Sam Smith Sam.Smith@Example.NET", "apple", "Approved Sender: sam.smith@example.net", 50),
               Rec("Nobody", "date", "Always Accept: newsletters", 7),
               Rec("Eve eve@spam.example", "Elder", "Body: pills", 123456)};
    // The window works on Records itself; Records is declared before List, so it is destroyed
    // after the window.
    List = std::make_unique<TfrmHdrListing>(*Config, Records);
    List->show();
    View = List->findChild<QTreeView*>("lvHeaders");
    // Shortcuts reach only the active window.
    List->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(List.get()));
  }
  QString Status() const { return List->findChild<QLabel*>("pnlMsgStatus")->text(); }
  QColor StatusColour() const {
    return List->findChild<QLabel*>("pnlMsgStatus")->palette().color(QPalette::WindowText);
  }
  // Setting the current index on column 0 is what drives the status line and F12.
  void Select(int row) { View->setCurrentIndex(View->model()->index(row, 0)); }
  QStringList Column(int column) const {
    QStringList texts;
    for (int r = 0; r < View->model()->rowCount(); ++r) texts << View->model()->index(r, column).data().toString();
    return texts;
  }
  void ClickHeader(int column) {
    QHeaderView* header = View->header();
    // Five pixels into the section so the click lands on that column's header, not the border
    // before it.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
  }

  test::TTempDir Dir;
  test::TGuiTestHost Ui;
  test::TFakeDialer Dialer;
  std::unique_ptr<TConfigData> Config;
  std::vector<THdrRec> Records;
  std::unique_ptr<TfrmHdrListing> List;
  QTreeView* View = nullptr;
};

TEST_F(HdrListingTest, ReviewsSortsAndWritesTicksIntoTheRecordsTheyShow) {
  // Fatal mode stops the test at the first broken model invariant during any of the steps below.
  QAbstractItemModelTester tester(View->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(List->windowTitle(), "Available Messages - Headers Listing");
  EXPECT_EQ(Status(), "<none selected>");
  EXPECT_EQ(Column(0).first(), "  Joe joe@example.org");
  EXPECT_EQ(Column(THdrListModel::colSize), QStringList({"10000", "900", "50", "7", "123456"}));
  for (int r = 0; r < 5; ++r)
    EXPECT_FALSE(View->model()->index(r, 0).data(Qt::DecorationRole).value<QIcon>().isNull()) << r;

  const struct {
    int Row;
    QString Text;
    QColor Colour;
  } lines[] = {{0, "Message cleared all rule processing.", QColor(0, 128, 0)},
               {1, "Headers (Black list): 127.0.0.2", QColor(255, 0, 0)},
               {2, "Approved Sender: sam.smith@example.net", QColor(0, 128, 0)},
               {3, "Always Accept: newsletters", QColor(0, 128, 0)},
               {4, "Body: pills", QColor(255, 0, 0)}};
  for (const auto& line : lines) {
    Select(line.Row);
    EXPECT_EQ(Status(), line.Text);
    EXPECT_EQ(StatusColour(), line.Colour);
  }

  // Unticked all, then "Check all Spam" ticks the blacklisted and the body-rule message only.
  QTest::keyClick(List.get(), Qt::Key_U, Qt::ControlModifier);
  EXPECT_FALSE(Records[1].DeleteMark);
  // Spam here means the blacklist and body-rule records, rows 1 and 4; approved and always-accept
  // mail stays unticked.
  List->findChild<QPushButton*>("btnSpam")->click();
  std::vector<bool> marks;
  for (const THdrRec& r : Records) marks.push_back(r.DeleteMark);
  EXPECT_EQ(marks, (std::vector<bool>{false, true, false, false, true}));

  ClickHeader(THdrListModel::colSize);
  // Sizes sort as numbers: as text, "10000" and "123456" would come before "50".
  EXPECT_EQ(Column(THdrListModel::colSize), QStringList({"7", "50", "900", "10000", "123456"}));
  ClickHeader(THdrListModel::colSize);  // a second click sorts ascending again
  EXPECT_EQ(Column(THdrListModel::colSize).first(), "7");
  ClickHeader(THdrListModel::colSubject);
  // The subject sort ignores case; a case-sensitive one would put "Banana" and "Elder" first.
  EXPECT_EQ(Column(THdrListModel::colSubject), QStringList({"apple", "Banana", "cherry", "date", "Elder"}));

  // Row 2 now shows record 0: its tick and its headers are that record's.
  ASSERT_EQ(View->model()->index(2, 0).data(THdrListModel::RecordRole).toInt(), 0);
  Select(2);
  QTest::keyClick(View, Qt::Key_Space);
  EXPECT_TRUE(Records[0].DeleteMark);
  QString headerText, headerStatus;
  test::WhenModal([&](QWidget* headers) {
    headerText = headers->findChild<QPlainTextEdit*>("mHdrs")->toPlainText();
    headerStatus = headers->findChild<QLabel*>("lblStatus")->text();
    headers->close();
  });
  QTest::keyClick(List.get(), Qt::Key_F12);
  // The record's \r\n line ends show as plain newlines.
  EXPECT_EQ(headerText, "From: Ann ann@example.net\nSubject: cherry\n");
  EXPECT_EQ(headerStatus, "Message appears to be OK");

  // Without this the next key and mouse events would not reach the listing.
  List->activateWindow();  // the offscreen platform does not hand activation back
  ASSERT_TRUE(QTest::qWaitForWindowActive(List.get()));
  // A double-click opens the same headers.
  headerText.clear();
  test::WhenModal([&](QWidget* headers) {
    headerText = headers->findChild<QPlainTextEdit*>("mHdrs")->toPlainText();
    headers->close();
  });
  const QPoint cell = View->visualRect(View->model()->index(2, 2)).center();
  // A single click first selects the row, so the double-click opens that row's headers.
  QTest::mouseClick(View->viewport(), Qt::LeftButton, {}, cell);
  QTest::mouseDClick(View->viewport(), Qt::LeftButton, {}, cell);
  EXPECT_EQ(headerText, "From: Ann ann@example.net\nSubject: cherry\n");
  List->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(List.get()));

  // A refill shows record order again, with the ticks from the records.
  QTest::keyClick(List.get(), Qt::Key_F5);
  // F5 goes back to record order, and row 0 takes its tick from Records[0], set by Space above.
  EXPECT_EQ(Column(THdrListModel::colSubject).first(), "cherry");
  EXPECT_EQ(View->model()->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  List->close();
  EXPECT_TRUE(List->AnyChecked());
}

TEST_F(HdrListingTest, AddsTheSelectedSenderToTheApprovedSendersOnce) {
  // With no selection, Insert shows no box at all.
  QTest::keyClick(List.get(), Qt::Key_Insert);  // no selection: nothing
  EXPECT_TRUE(Ui.Boxes.empty());
  Select(2);
  Ui.SetNextAnswer(mbYes);
  QTest::keyClick(List.get(), Qt::Key_Insert);
  ASSERT_EQ(Config->ApprovedSenders.size(), 1u);
  EXPECT_EQ(Config->ApprovedSenders[0].Address, "sam.smith@example.net");
  EXPECT_EQ(Config->ApprovedSenders[0].Name, "Sam Smith");
  EXPECT_TRUE(std::filesystem::exists(Dir / "_415050524F564544.dat"));
  Ui.SetNextAnswer(mbYes);
  QTest::keyClick(List.get(), Qt::Key_Insert);
  Select(3);
  QTest::keyClick(List.get(), Qt::Key_Insert);
  // Four boxes: the first confirmation, a second confirmation followed by the duplicate notice,
  // then the warning for the record without an address.
  ASSERT_EQ(Ui.Boxes.size(), 4u);
  EXPECT_EQ(Ui.Boxes[0].Text, "Add sam.smith@example.net to your \r\napproved senders list?");
  EXPECT_EQ(Ui.Boxes[0].Buttons, mbYes | mbNo);
  EXPECT_EQ(Ui.Boxes[2].Text, "Any entry for sam.smith@example.net already exists.");
  EXPECT_EQ(Ui.Boxes[3].Kind, TMsgKind::Warning);
  EXPECT_EQ(Ui.Boxes[3].Text, "The selected message has no From: address. Cannot add.");
  EXPECT_EQ(Config->ApprovedSenders.size(), 1u);
}

TEST_F(HdrListingTest, MenuViewStylesPrintingAndClosingWithoutTicks) {
  QStringList items;
  for (QAction* a : List->findChild<QMenu*>("mnuListView")->actions())
    items << (a->isSeparator() ? "-" : a->objectName() + " " + a->text() + " " + a->shortcut().toString());
  EXPECT_EQ(
      items,
      QStringList({"SmallIcons1 &Small Icons Ctrl+S", "LargeIcons1 &Large Icons Ctrl+L", "Listing1 L&isting Ctrl+I",
                   "Detailed1 &Detailed Ctrl+D", "-", "RefreshListing1 &Refresh Listing F5",
                   "ViewSelectedHeaders1 &View Selected Headers F12", "-",
                   "AddSelectedtoApprovedSenders1 &Add Selected to Approved Senders Ins", "-",
                   "UncheckAllMessages1 &Uncheck All Messages Ctrl+U", "CheckAllMessages1 &Check All Messages Ctrl+C",
                   "-", "PrintListing1 &Print Listing Ctrl+P", "PrintPreview1 Print Previe&w Ctrl+V"}));
  auto* icons = List->findChild<QListView*>("lvHeadersIcons");
  // Ctrl+L swaps the tree for the icon list and moves the check mark to the menu's Large Icons
  // entry.
  QTest::keyClick(List.get(), Qt::Key_L, Qt::ControlModifier);
  EXPECT_TRUE(List->findChild<QAction*>("LargeIcons1")->isChecked());
  EXPECT_FALSE(List->findChild<QAction*>("Detailed1")->isChecked());
  EXPECT_TRUE(icons->isVisible() && !View->isVisible());
  EXPECT_EQ(icons->viewMode(), QListView::IconMode);
  // A click on an icon selects that message for the status line and F12.
  icons->clearSelection();
  EXPECT_EQ(Status(), "<none selected>");
  const QModelIndex first = icons->model()->index(0, 0);
  // Clicking an icon must select the message just as a tree row does.
  QTest::mouseClick(icons->viewport(), Qt::LeftButton, {}, icons->visualRect(first).center());
  EXPECT_NE(Status(), "<none selected>");
  // The status line shows the window's menu, not a label's own.
  auto* menu = List->findChild<QMenu*>("mnuListView");
  auto* status = List->findChild<QLabel*>("pnlMsgStatus");
  // Sent straight to the status label: the window's own menu must appear there.
  QContextMenuEvent rightClick(QContextMenuEvent::Mouse, QPoint(5, 5), status->mapToGlobal(QPoint(5, 5)));
  QApplication::sendEvent(status, &rightClick);
  EXPECT_TRUE(menu->isVisible());
  menu->close();
  QTest::keyClick(List.get(), Qt::Key_D, Qt::ControlModifier);
  EXPECT_TRUE(View->isVisible() && !icons->isVisible());

  // Ctrl+C ticks every row even with the list focused (no copying of the row).
  View->setFocus();
  // The shortcut goes to the window's Check All action even while the tree has focus.
  QTest::keyClick(View, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(List->ListingTable().Rows.size(), 5u);
  for (const THdrRec& r : Records) EXPECT_TRUE(r.DeleteMark);
  // Each printed row carries every column, ending with the UIDL.
  EXPECT_EQ(List->ListingTable().Rows[0],
            QStringList({"0", "  Joe joe@example.org", "Ann ann@example.net", "cherry", "10000", "uid-cherry"}));
  const QString pdf = QString::fromStdString((Dir / "list.pdf").string());
  // Replaces the printer dialog: checks the listing asks for landscape, then sends the output to a
  // PDF so the test can see a file was written.
  List->ChoosePrinter = [&](QPrinter& printer) {
    EXPECT_EQ(printer.pageLayout().orientation(), QPageLayout::Landscape);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    return true;
  };
  QTest::keyClick(List.get(), Qt::Key_P, Qt::ControlModifier);
  EXPECT_TRUE(std::filesystem::file_size(Dir / "list.pdf") > 0);

  QString previewTitle;
  bool maximised = false;
  // The preview opens maximised with its own title, and is closed from this callback.
  test::WhenModal([&](QWidget* preview) {
    previewTitle = preview->windowTitle();
    maximised = preview->isMaximized();
    preview->close();
  });
  QTest::keyClick(List.get(), Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(previewTitle, "Mailmoat Pro - Archived Message List Print Preview");
  EXPECT_TRUE(maximised);

  // Unticks every record before closing, so AnyChecked reports none.
  List->findChild<QPushButton*>("btnUncheck")->click();
  List->findChild<QPushButton*>("btnClose")->click();
  EXPECT_FALSE(List->AnyChecked());
}

// Header retrievals in five charsets, summarised as a check run keeps them: the core decodes
// encoded words to bytes and forgets their charset, so the list reads the headers as received.
TEST(HdrListModelTest, ShowsSubjectsAndSendersOfEveryCharsetInUnicode) {
  const std::vector<std::vector<std::string>> retrievals = {
      {"From: =?windows-1251?B?z+jx/Ozu?= <a@ru.example>",
       "Subject: =?windows-1251?B?z/Do4uXy?=", "Content-Type: text/plain; charset=windows-1251", "", "x"},
      {"From: shop@ru.example", "Subject: =?KOI8-R?Q?=F3=CB=C9=C4=CB=C9?= 50%", "", "x"},
      {"From: pl@pl.example", "Subject: \xAF\xF3\xB3\xE6", "Content-Type: text/plain; charset=\"iso-8859-2\"", "", "x"},
      {"From: cn@cn.example", "Subject: =?gb2312?B?1tDOxNPKvP4=?=", "", "x"},
      {"From: jp@jp.example", "Subject: =?Shift_JIS?B?k/qWe4zq?=", "\t=?Shift_JIS?Q?=82=A8=92m=82=E7=82=B9?=", "",
       "x"}};
  std::vector<THdrRec> records;
  // Builds each record as a check run would: the parsed sender's name, a space, then its address;
  // the decoded subject; and the raw lines joined with \r\n.
  for (const auto& lines : retrievals) {
    TmsMessage msg;
    msg.LoadHeaderSummary(lines);
    THdrRec rec;
    rec.Sender = msg.Sender.Name() + " " + msg.Sender.Address();
    rec.Subject = msg.Subject();
    for (const std::string& line : lines) rec.HeaderText += line + "\r\n";
    records.push_back(rec);
  }
  // The third retrieval is raw 8-bit with its charset named only in Content-Type, and the fifth
  // folds its subject onto a tab-indented line; the model must still show each subject in Unicode.
  THdrListModel model(records);
  QStringList subjects;
  for (int r = 0; r < model.rowCount(); ++r) subjects << model.index(r, THdrListModel::colSubject).data().toString();
  EXPECT_EQ(subjects,
            QStringList({QString::fromUtf8("Привет"), QString::fromUtf8("Скидки 50%"), QString::fromUtf8("Żółć"),
                         QString::fromUtf8("中文邮件"), QString::fromUtf8("日本語お知らせ")}));
  EXPECT_EQ(model.index(0, THdrListModel::colFrom).data().toString(), QString::fromUtf8("Письмо a@ru.example"));
}

TEST(HeadersWindowTest, CreatesARuleOnlyFromSelectedTextAndSaysWhyTheMessageWasRejected) {
  test::TTempDir dir;
  test::TGuiTestHost ui;
  test::TFakeDialer dialer;
  TConfigData config(TAppPaths::ForHome(dir.Path()), ui, dialer);
  // The reason "Headers: Money" appears in the status label prefixed with "Rejected: ".
  TfrmHeaders headers(config, Rec("Bob bob@spam.example", "Free $$$ offer", "Headers: Money", 10), nullptr);
  std::vector<QString> hooked;
  // Stands in for rule creation and records the text it is given, so the test sees whether Ctrl+R
  // reached it.
  headers.OnCreateRule = [&](const QString& text) {
    hooked.push_back(text);
    return true;
  };
  headers.SetHeaderText("From: Bob bob@spam.example\nSubject: Free $$$ offer\n");
  headers.show();
  headers.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&headers));
  EXPECT_EQ(headers.windowTitle(), "Mailmoat Pro - View Message Headers");
  EXPECT_EQ(headers.findChild<QLabel*>("lblStatus")->text(), "Rejected: Headers: Money");
  auto* create = headers.findChild<QAction*>("CreateRule1");
  auto* text = headers.findChild<QPlainTextEdit*>("mHdrs");
  EXPECT_TRUE(text->isReadOnly());
  // With nothing selected, the action is disabled and Ctrl+R never reaches the hook.
  EXPECT_FALSE(create->isEnabled());
  QTest::keyClick(&headers, Qt::Key_R, Qt::ControlModifier);
  EXPECT_TRUE(hooked.empty());

  QTextCursor cursor = text->document()->find("Subject: Free $$$ offer");
  text->setTextCursor(cursor);
  EXPECT_TRUE(create->isEnabled());
  QTest::keyClick(&headers, Qt::Key_R, Qt::ControlModifier);
  // The hook receives exactly the selected line, not the whole header text.
  EXPECT_EQ(hooked, std::vector<QString>{"Subject: Free $$$ offer"});

  // A record whose reason is "ok" shows the OK status, and SetStatusText then replaces it.
  TfrmHeaders fromArchive(config, Rec("a a@b.example", "s", "ok", 1), nullptr);
  fromArchive.show();
  EXPECT_EQ(fromArchive.findChild<QLabel*>("lblStatus")->text(), "Message appears to be OK");
  fromArchive.SetStatusText("Rejected by the archive's reason");
  EXPECT_EQ(fromArchive.StatusText(), "Rejected by the archive's reason");
}

}  // namespace
}  // namespace mailmoat
