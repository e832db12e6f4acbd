// The Qt host drives real boxes: its Help loop, the delayed busy dialog and guarded timers.
#include "support/gui/ModalDriver.h"
#include "ui/common/A11yIds.h"
#include "ui/common/HelpWindow.h"
#include "ui/common/QtUiHost.h"

#include "support/fakes/RecordingUiHost.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

#include <stdexcept>

namespace mailmoat {
namespace {

using test::WhenModal;

// Returns the message box's standard button, or null when the window is not a QMessageBox. Callers
// click the result directly, so a missing button would crash the test rather than fail it.
QAbstractButton* ButtonOf(QWidget* box, QMessageBox::StandardButton which) {
  auto* messageBox = qobject_cast<QMessageBox*>(box);
  return messageBox != nullptr ? messageBox->button(which) : nullptr;
}

// Pressing Help calls the help handler with the box's topic and then shows the same question
// again. So two WhenModal handlers are nested: the inner one is registered while the first box is
// being handled, and it answers the second box.
TEST(QtUiHost, HelpShowsTheTopicAndKeepsTheBox) {
  TQtUiHost ui;
  std::vector<int> topics;
  ui.SetHelpHandler([&topics](int topic) { topics.push_back(topic); });
  QString text;
  bool okIsDefault = false;
  bool plain = false;
  WhenModal([&](QWidget* box) {
    text = qobject_cast<QMessageBox*>(box)->text();
    plain = qobject_cast<QMessageBox*>(box)->textFormat() == Qt::PlainText;
    ButtonOf(box, QMessageBox::Help)->click();
    // The same question again, answered now.
    WhenModal([&](QWidget* again) {
      okIsDefault = qobject_cast<QMessageBox*>(again)->defaultButton() == ButtonOf(again, QMessageBox::Ok);
      ButtonOf(again, QMessageBox::Ok)->click();
    });
  });
  EXPECT_EQ(ui.MessageBox(TMsgKind::Information, "-ERR <b>No</b> accounts.\r\nSet one up.", mbOK | mbHelp, 50), mbOK);
  EXPECT_EQ(topics, std::vector<int>{50});
  // A server's reply is shown as it came, never as markup.
  EXPECT_EQ(text, "-ERR <b>No</b> accounts.\nSet one up.");
  EXPECT_TRUE(plain);
  EXPECT_TRUE(okIsDefault);

  // Escape answers No in a Yes/No question; the tick of "Don't ask me this again." comes back.
  WhenModal([](QWidget* box) {
    box->findChild<QCheckBox*>("cbDontAsk")->setChecked(true);
    QTest::keyClick(box, Qt::Key_Escape);
  });
  bool dontAsk = false;
  // With mbYes | mbNo, Escape maps to mbNo, and the dontAsk out-parameter takes the check box
  // state.
  EXPECT_EQ(ui.MessageBoxDontAsk(TMsgKind::Confirmation, "Close the connection?", mbYes | mbNo, dontAsk), mbNo);
  EXPECT_TRUE(dontAsk);
}

// BusyShow only arms a delay: the dialog is still hidden 500 ms later and is expected within two
// more seconds. BusyHide both hides it and cancels a pending show.
TEST(QtUiHost, TheBusyDialogAppearsOnlyAfterASecond) {
  TQtUiHost ui;
  ui.BusySetCaption("Trimming log file . . .");
  ui.BusySetMax(10);
  ui.BusyShow();
  ui.BusyStep();
  QTest::qWait(500);
  EXPECT_FALSE(ui.BusyDialog()->isVisible());
  EXPECT_TRUE(QTest::qWaitFor([&] { return ui.BusyDialog()->isVisible(); }, 2000));
  EXPECT_GE(ui.BusyDialog()->width(), 250);
  ui.BusyHide();
  EXPECT_FALSE(ui.BusyDialog()->isVisible());
  // An operation shorter than the delay never shows it.
  ui.BusyShow();
  QTest::qWait(200);
  ui.BusyHide();
  // Waiting 1000 ms after a hide at 200 ms passes the point where the delayed show would have
  // fired, which proves the hide cancelled it.
  QTest::qWait(1000);
  EXPECT_FALSE(ui.BusyDialog()->isVisible());
}

// Two 10 ms timers run together. The first exception from the throwing timer goes to the error
// sink and opens a modal error box. While that box is open, further ticks must not re-enter the
// callback, so callsWhileBoxOpen stays 1. After OK, the second call stops its own timer and then
// throws, giving exactly two errors. The counting timer stops itself on tick 3.
TEST(QtUiHost, ATimerThatThrowsIsReportedOnceAndOneMayStopItself) {
  TQtUiHost ui;
  std::vector<std::string> errors;
  ui.SetErrorSink([&errors](const std::string& text) { errors.push_back(text); });
  int calls = 0;
  int callsWhileBoxOpen = 0;
  WhenModal([&](QWidget* box) {
    // Ticks keep coming while the error box is open; none may start another run.
    QTest::qWait(100);
    callsWhileBoxOpen = calls;
    ButtonOf(box, QMessageBox::Ok)->click();
    WhenModal([](QWidget* next) { ButtonOf(next, QMessageBox::Ok)->click(); });
  });
  int throwing = 0;
  // The lambda captures throwing by reference, so StopTimer inside it sees the id that StartTimer
  // returns here before the first tick.
  throwing = ui.StartTimer(10, [&] {
    if (++calls > 1) ui.StopTimer(throwing);
    throw std::runtime_error("keep-alive failed");
  });
  int ticks = 0;
  int counting = 0;
  counting = ui.StartTimer(10, [&] {
    if (++ticks == 3) ui.StopTimer(counting);
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return errors.size() == 2 && ticks == 3; }, 3000));
  // The extra 100 ms shows that no further error or tick arrives once both timers have stopped.
  QTest::qWait(100);
  EXPECT_EQ(callsWhileBoxOpen, 1);
  EXPECT_EQ(errors, (std::vector<std::string>{"keep-alive failed", "keep-alive failed"}));
  EXPECT_EQ(ticks, 3);
}

TEST(HelpWindow, TopicsLinksAndWebAddresses) {
  // Later checks read real page files, so the help directory must be found first.
  ASSERT_FALSE(HelpDirectory().isEmpty()) << "the help pages were not copied into the build tree";
  EXPECT_TRUE(HelpPageFile(20).endsWith("/20.html"));
  EXPECT_TRUE(HelpPageFile(5960).endsWith("/5960.html"));
  EXPECT_TRUE(HelpPageFile(100).endsWith("/100.html"));
  // A topic with no page file falls back to the contents page, 10.html.
  EXPECT_TRUE(HelpPageFile(999).endsWith("/10.html"));  // a topic without a page shows the contents

  test::TRecordingUiHost ui;
  THelpWindow help(ui);
  help.ShowTopic(40);
  auto* browser = help.findChild<QTextBrowser*>("tbHelp");
  EXPECT_TRUE(help.isVisible());
  EXPECT_TRUE(browser->source().path().endsWith("/40.html"));
  EXPECT_TRUE(browser->toPlainText().contains("Abort current check in progress?"));
  // Emitting anchorClicked directly stands for a link click; a relative link resolves inside the
  // help folder.
  emit browser->anchorClicked(QUrl("20.html"));
  EXPECT_TRUE(browser->source().path().endsWith("/20.html"));
  // A file URL outside the help folder is ignored, and the shown page does not change.
  emit browser->anchorClicked(QUrl("file:///etc/passwd"));  // nothing outside the help folder
  EXPECT_TRUE(browser->source().path().endsWith("/20.html"));
  // A web address goes to the host's URL opener, which the recording host logs, and the browser
  // keeps its page.
  emit browser->anchorClicked(QUrl("https://mailmoat.example.org/faq/"));
  EXPECT_EQ(ui.OpenedUrls, std::vector<std::string>{"https://mailmoat.example.org/faq/"});
  EXPECT_TRUE(browser->source().path().endsWith("/20.html"));
  // Back returns to topic 40, so neither the refused link nor the external link added a history
  // entry.
  help.findChild<QPushButton*>("btnBack")->click();
  EXPECT_TRUE(browser->source().path().endsWith("/40.html"));
}

// InstallA11yIds reads the variable when it is called: it is unset right after, yet widgets shown
// later still get their object name as their description. A widget shown before the install gets
// none, and an existing description is kept.
TEST(A11yIds, ObjectNamesBecomeDescriptionsOnlyWhenAsked) {
  QWidget plain;
  plain.setObjectName("btnPlain");
  plain.show();
  EXPECT_TRUE(plain.accessibleDescription().isEmpty());

  qputenv("MAILMOAT_A11Y_IDS", "1");
  InstallA11yIds(*qApp);
  qunsetenv("MAILMOAT_A11Y_IDS");
  QWidget named;
  named.setObjectName("btnCheckEat");
  QWidget described;
  described.setObjectName("btnOther");
  described.setAccessibleDescription("Deletes the spam");
  named.show();
  described.show();
  EXPECT_EQ(named.accessibleDescription(), "btnCheckEat");
  EXPECT_EQ(described.accessibleDescription(), "Deletes the spam");
}

}  // namespace
}  // namespace mailmoat
