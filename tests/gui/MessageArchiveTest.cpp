/*
 * Tests the message archive window against real archive folders written under a temporary home.
 * The fixture writes three archived spam files and three archive profiles, two of which name one
 * folder in two spellings. Each test builds the window with Open() and drives it through keys,
 * buttons and scripted message-box answers. Tests then check the list's rows, the files left on
 * disk, the approved senders and the paths handed to the viewer callbacks. Requeue and reply tests
 * also send mail through the local SMTP server from the base fixture and read back what it
 * received.
 */
#include "core/dataConfig.h"
#include "support/gui/FindChild.h"
#include "support/gui/GuiTestHost.h"
#include "support/gui/ModalDriver.h"
#include "support/servers/SmtpServer.h"
#include "support/fakes/FakeDialer.h"
#include "ui/archive/frmMsgArchive.h"
#include "ui/archive/frmMsgReply.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>

namespace mailmoat {
namespace {

using test::Child;
using test::WriteTextFile;

// Builds a minimal archived message with CRLF line ends and a fixed To address. The
// X-SpamRejection3 header carries "Rule: " plus the subject, so each file has a distinct rejection
// reason.
std::string ArchivedMail(const std::string& from, const std::string& subject, const std::string& date) {
  return "From: " + from + "\r\nTo: joe@example.org\r\nDate: " + date + "\r\nSubject: " + subject +
         "\r\nX-SpamRejection3: Rule: " + subject + "\r\n\r\nBuy now.\r\n";
}

// The base fixture supplies Dir, the SMTP server (Start, Server, Port) and Received, which later
// tests use.
class MessageArchiveTest : public test::AiosmtpdTest {
protected:
  void SetUp() override {
    // Two profiles share one folder under two spellings; a third has a folder of its own.
    const std::filesystem::path shared = Dir / "arch";
    std::filesystem::create_directories(shared);
    std::filesystem::create_directories(Dir / "other");
    // The dates fix the default newest-first order: Loans (6 Dec 2024), then Pills (5 Dec 2024),
    // then Watches (2020).
    WriteTextFile(shared / "1.spam", ArchivedMail("Sam <sam@example.net>", "Pills", "Thu, 5 Dec 2024 10:00:00 +0000"));
    WriteTextFile(shared / "2.spam", ArchivedMail("amy@example.com", "Loans", "Fri, 6 Dec 2024 10:00:00 +0000"));
    WriteTextFile(Dir / "other" / "3.spam", ArchivedMail("bob@example.biz", "Watches", "1 Jan 2020 10:00:00 +0000"));
    // "Home" and "Again" differ only by a trailing slash. The first test expects three messages
    // listed, not five, so the shared folder is read once.
    for (const auto& [name, folder] : {std::pair{"Home", shared.string()}, std::pair{"Again", shared.string() + "/"},
                                       std::pair{"Work", (Dir / "other").string()}}) {
      ProfileRecord profile;
      profile.Name = name;
      profile.Archive = true;
      profile.ArchiveDir = folder;
      Config.Profiles.push_back(profile);
    }
  }
  // Reads one column of every top-level row in display order, so a comparison checks the sort as
  // well as the contents.
  QStringList Column(int column) const {
    QStringList texts;
    for (int i = 0; i < List->topLevelItemCount(); ++i) texts << List->topLevelItem(i)->text(column);
    return texts;
  }
  void Open() {
    Archive = std::make_unique<TfrmMsgArchive>(Config, Ui, Line, Windows);
    // The list is filled before the window is shown, so the first checks see the rows without
    // waiting for events.
    Archive->List();
    Archive->show();
    // The window's keys reach it only while it is active.
    Archive->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Archive.get()));
    List = Child<QTreeWidget>(Archive.get(), "lvMessages");
  }
  // Selects the one row of that subject, wherever the order has put it.
  void Select(const QString& subject) {
    // Column 3 holds the subject, and every subject in these fixtures is unique.
    const QList<QTreeWidgetItem*> found = List->findItems(subject, Qt::MatchExactly, 3);
    ASSERT_EQ(found.size(), 1);
    List->setCurrentItem(found.front());
    // Focus goes to the list so the key clicks that follow act on the selected row.
    List->setFocus();
  }
  // Returns an empty string when no box has been shown yet, so callers can compare without
  // checking the size first.
  std::string LastBox() const { return Ui.Boxes.empty() ? std::string() : Ui.Boxes.back().Text; }

  test::TGuiTestHost Ui;
  test::TFakeDialer Dialer;
  TConfigData Config{TAppPaths::ForHome(Dir.Path()), Ui, Dialer};
  // A dial-up line built from stub callbacks that return fixed values.
  TDialUpLine Line{[] { return true; }, [] { return 0; }, [] {}, [](int) { return std::string(); }};
  std::vector<std::string> Viewed;
  // The viewer callback records the path as given; the source callback prefixes "source ". This
  // lets a test tell F12 from Shift+F12 by the recorded entries alone.
  TArchiveWindows Windows{[this](const std::string& path, QWidget*) { Viewed.push_back(path); },
                          [this](const std::string& path) { Viewed.push_back("source " + path); }};
  std::unique_ptr<TfrmMsgArchive> Archive;
  QTreeWidget* List = nullptr;
};

TEST_F(MessageArchiveTest, AllProfilesListSortDeleteAndApprove) {
  Open();
  auto* profiles = Child<QComboBox>(Archive.get(), "cbProfiles");
  EXPECT_EQ(profiles->currentText(), "All profiles");
  EXPECT_EQ(Archive->windowTitle(), "Mailmoat Pro - Message Archive [3 messages listed]");
  EXPECT_EQ(Column(3), QStringList({"Loans", "Pills", "Watches"}));
  // The date column shows the Date header as day, month name, year and seconds, with the weekday
  // dropped.
  EXPECT_EQ(Column(0).front(), "06 Dec 2024 10:00:00");
  EXPECT_FALSE(Child<QPushButton>(Archive.get(), "btnSpamCop")->isEnabled());
  // A click on a column sorts by it, A to Z; F5 keeps that order.
  emit List->header()->sectionClicked(1);
  // Senders with no display name show as a space before the bracketed address. In A to Z order
  // they therefore sort ahead of "Sam".
  const QStringList byFrom{" <amy@example.com>", " <bob@example.biz>", "Sam <sam@example.net>"};
  EXPECT_EQ(Column(1), byFrom);
  QTest::keyClick(List, Qt::Key_F5);
  EXPECT_EQ(Column(1), byFrom);
  // Sorting by date again puts Loans first, as the path recorded for F12 below shows: it is
  // 2.spam.
  emit List->header()->sectionClicked(0);

  List->setCurrentItem(List->topLevelItem(0));
  QTest::keyClick(List, Qt::Key_F12);
  QTest::keyClick(List, Qt::Key_F12, Qt::ShiftModifier);
  EXPECT_EQ(Viewed, (std::vector<std::string>{(Dir / "arch" / "2.spam").string(),
                                              "source " + (Dir / "arch" / "2.spam").string()}));
  // A Yes answer to Insert adds the sender to the approved list. The stored address has no
  // brackets or display name.
  Ui.SetNextAnswer(mbYes);
  QTest::keyClick(List, Qt::Key_Insert);
  EXPECT_EQ(Config.ApprovedSenders.at(0).Address, "amy@example.com");

  // Delete by Date takes every message before the day chosen.
  test::WhenModal([](QWidget* dialog) {
    EXPECT_EQ(dialog->windowTitle(), "Delete Archived Messages by Date");
    // With 6 Dec 2024 chosen, Pills (5 Dec) and Watches (2020) go, and Loans, dated that same day,
    // stays. "Before" is therefore strict.
    Child<QDateEdit>(dialog, "dtpDate")->setDate(QDate(2024, 12, 6));
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  });
  QTest::keyClick(List, Qt::Key_Delete, Qt::ShiftModifier);
  EXPECT_EQ(Column(3), QStringList({"Loans"}));
  // The deletion reaches another profile's folder because the list still shows all profiles.
  EXPECT_FALSE(std::filesystem::exists(Dir / "other" / "3.spam"));

  // One profile alone; Del asks about the single message.
  profiles->setCurrentText("Home");
  EXPECT_EQ(Archive->windowTitle(), "Mailmoat Pro - Message Archive [1 messages listed]");
  Select("Loans");
  Ui.SetNextAnswer(mbNo);
  QTest::keyClick(List, Qt::Key_Delete);
  // The confirmation shows From and To as name, two spaces and the bracketed address. Here the
  // names are empty.
  EXPECT_EQ(LastBox(),
            "Delete this archived Message?\r\n\r\nFrom:  <amy@example.com>\r\nTo:  <joe@example.org>\r\n"
            "Subject: Loans");
  // A No answer leaves the file on disk.
  EXPECT_TRUE(std::filesystem::exists(Dir / "arch" / "2.spam"));
  Ui.SetNextAnswer(mbYes);
  Child<QPushButton>(Archive.get(), "btnDeleteAll")->click();
  EXPECT_EQ(LastBox(), "Delete ALL archived messages listed?");
  EXPECT_FALSE(std::filesystem::exists(Dir / "arch" / "2.spam"));
  // Deleting every listed message also hides the window.
  EXPECT_FALSE(Archive->isVisible());
  // The next archive window opens where this one was.
  Archive->resize(700, 400);
  Archive->done(0);
  TfrmMsgArchive again(Config, Ui, Line, Windows);
  // A new window built on the same Config opens at the size the closed one had.
  EXPECT_EQ(again.size(), QSize(700, 400));
}

TEST_F(MessageArchiveTest, TheUsersOrderOutlivesRefreshesAndDeletionsAndTextsSortUnderTheLocale) {
  // The default locale is saved so it can be restored at the end. French collation then decides
  // the text sort below.
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  // The From line is an RFC 2047 encoded word, so the list must decode it before sorting.
  WriteTextFile(Dir / "other" / "4.spam",
                ArchivedMail("=?utf-8?Q?=C3=89mile?= <emile@example.fr>", "Vin", "2 Jan 2020 10:00:00 +0000"));
  WriteTextFile(Dir / "other" / "5.spam", ArchivedMail("Zoe <zoe@example.fr>", "Zinc", "3 Jan 2020 10:00:00 +0000"));
  Open();
  // Zinc (3 Jan 2020) and Vin (2 Jan 2020) fall between Pills and Watches by date.
  const QStringList newestFirst{"Loans", "Pills", "Zinc", "Vin", "Watches"};
  EXPECT_EQ(Column(3), newestFirst);
  QTest::keyClick(List, Qt::Key_F5);
  EXPECT_EQ(Column(3), newestFirst);

  // The accented name sorts among the E's, not after Z as its bytes would.
  emit List->header()->sectionClicked(1);
  emit List->header()->sectionClicked(1);
  const QStringList zToA{"Zoe <zoe@example.fr>", "Sam <sam@example.net>", QString::fromUtf8("Émile <emile@example.fr>"),
                         " <bob@example.biz>", " <amy@example.com>"};
  EXPECT_EQ(Column(1), zToA);
  QTest::keyClick(List, Qt::Key_F5);
  EXPECT_EQ(Column(1), zToA);
  Select("Pills");
  Ui.SetNextAnswer(mbYes);
  QTest::keyClick(List, Qt::Key_Delete);
  // After Pills is deleted, the other four rows keep the Z to A order.
  EXPECT_EQ(Column(1), QStringList({zToA[0], zToA[2], zToA[3], zToA[4]}));

  // Enter opens the selected message, as F12 does.
  Select("Vin");
  QTest::keyClick(List, Qt::Key_Return);
  // Viewed holds only this entry, so Enter called the viewer callback and not the source callback.
  EXPECT_EQ(Viewed, std::vector<std::string>{(Dir / "other" / "4.spam").string()});
  QLocale::setDefault(before);
}

TEST_F(MessageArchiveTest, ListsMailOfEveryCharsetInUnicode) {
  const std::filesystem::path folder = Dir / "other";
  // Encoded words in two different charsets, one for the sender and one for the subject, must each
  // be decoded by their own label.
  WriteTextFile(folder / "4.spam", ArchivedMail("=?KOI8-R?B?+sTSwdfT1NfVytTF?= <ivan@ru.example>",
                                                "=?windows-1251?B?z/Do4uXy?=", "2 Jan 2020 10:00:00 +0000"));
  // The subject mixes raw 8-bit bytes, read in the charset from Content-Type, with a UTF-8 encoded
  // word.
  WriteTextFile(folder / "5.spam",
                "From: pl@pl.example\r\nSubject: \xAF\xF3\xB3\xE6 =?utf-8?Q?=E2=82=AC?=\r\n"
                "Date: 3 Jan 2020 10:00:00 +0000\r\n"
                "Content-Type: text/plain; charset=ISO-8859-2\r\n\r\nTanio.\r\n");
  WriteTextFile(
      folder / "6.spam",
      ArchivedMail("jp@jp.example", "=?gb2312?B?1tDOxNPKvP4=?= =?SHIFT_JIS?B?k/qWe4zq?=", "4 Jan 2020 10:00:00 +0000"));
  Open();
  const QStringList subjects = Column(3);
  // On failure, every subject is printed joined by "|", so the wrong decoding shows in the output.
  EXPECT_TRUE(subjects.contains(QString::fromUtf8("Привет"))) << subjects.join("|").toStdString();
  EXPECT_TRUE(subjects.contains(QString::fromUtf8("Żółć €"))) << subjects.join("|").toStdString();
  EXPECT_TRUE(subjects.contains(QString::fromUtf8("中文邮件日本語"))) << subjects.join("|").toStdString();
  EXPECT_TRUE(Column(1).contains(QString::fromUtf8("Здравствуйте <ivan@ru.example>")))
      << Column(1).join("|").toStdString();
}

TEST_F(MessageArchiveTest, RequeueAndReplyReachTheSmtpServer) {
  // Starts the local SMTP server without requiring a login. The other test's Start(true) case is
  // refused for want of one.
  Start(false);
  Config.Requeue.SMTPServer = "127.0.0.1";
  Config.Requeue.SMTPPort = Port;
  Config.Requeue.SendTo = "joe@example.org";
  // DeleteMsg makes a successful requeue remove the archived file, as checked below.
  Config.Requeue.DeleteMsg = true;
  Open();
  // Work has only 3.spam, so row 0 is that message.
  Child<QComboBox>(Archive.get(), "cbProfiles")->setCurrentText("Work");
  List->setCurrentItem(List->topLevelItem(0));
  Ui.SetNextAnswer(mbYes);
  Child<QPushButton>(Archive.get(), "btnRequeue")->click();
  EXPECT_EQ(Ui.Boxes.at(0).Text, "Requeue all selected messages?");
  EXPECT_FALSE(std::filesystem::exists(Dir / "other" / "3.spam"));
  // The requeued message also leaves the list.
  EXPECT_EQ(List->topLevelItemCount(), 0);

  // A reply goes to the sender: the requeue address plays no part in it.
  Config.Requeue.SendTo.clear();
  Child<QComboBox>(Archive.get(), "cbProfiles")->setCurrentText("Home");
  Select("Pills");
  test::WhenModal([this](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), "Pills");
    EXPECT_EQ(Child<QLineEdit>(window, "edtTo")->text(), "sam@example.net");
    EXPECT_EQ(Child<QLineEdit>(window, "edtSubject")->text(), "Re: Pills");
    auto* from = Child<QLineEdit>(window, "edtFrom");
    // The From field starts empty and takes focus, since the user must fill it before sending.
    EXPECT_EQ(window->focusWidget(), from);
    EXPECT_TRUE(Child<QPlainTextEdit>(window, "mmoReply")->toPlainText().contains("----- Original Message -----"));
    Child<QPushButton>(window, "btnSend")->click();
    // rfind with position 0 checks that the box text starts with this sentence.
    EXPECT_EQ(LastBox().rfind("You need to enter a valid internet email address for the FROM", 0), 0u);
    QTest::keyClicks(from, "Joe <Joe@Example.ORG>");
    Child<QPushButton>(window, "btnSend")->click();
    EXPECT_FALSE(window->isVisible());
  });
  Child<QPushButton>(Archive.get(), "btnReply")->click();
  Server.Stop();
  // The second message received, after the one requeued above.
  const std::string reply = Received(2);
  // Only the envelope lines before the AUTH line are compared. Both addresses appear bare and
  // lower-case.
  EXPECT_EQ(reply.substr(0, reply.find("\nAUTH")), "FROM joe@example.org\nTO sam@example.net");
  EXPECT_NE(reply.find("\r\nTo: sam@example.net\r\nFrom: joe@example.org\r\nSubject: Re: Pills\r\nMessage-ID: <"),
            std::string::npos)
      << reply;
}

TEST_F(MessageArchiveTest, AFailedRequeueOfTheOnlySelectedMessageIsShownAndLogged) {
  // Clearing the boxes first means box 0 is always the confirmation and box 1 the outcome of the
  // requeue.
  const auto requeueWork = [this] {
    Ui.Boxes.clear();
    Child<QComboBox>(Archive.get(), "cbProfiles")->setCurrentText("Work");
    List->setCurrentItem(List->topLevelItem(0));
    Ui.SetNextAnswer(mbYes);
    Child<QPushButton>(Archive.get(), "btnRequeue")->click();
  };
  const std::string log = (Dir / "mmt.log").string();
  const std::string told = "An error has occurred trying to requeue a message.\r\n\r\n";
  // Normal logging makes the failure reach the log file checked below.
  Config.LoggingLevel = LogLevel::Normal;
  Config.Requeue.SMTPServer = "127.0.0.1";
  Config.Requeue.SendTo = "joe@example.org";
  Config.Requeue.DeleteMsg = true;

  // The server wants a login that was not given: it refuses the sender.
  Start(true);
  // Each Start may give a different port, so the port is set again after each one.
  Config.Requeue.SMTPPort = Port;
  Open();
  requeueWork();
  ASSERT_EQ(Ui.Boxes.size(), 2u);
  EXPECT_EQ(Ui.Boxes[1].Kind, TMsgKind::Error);
  EXPECT_EQ(Ui.Boxes[1].Buttons, mbOK);
  // The box text is the fixed sentence followed by the server's reply, here a 530 code.
  EXPECT_EQ(Ui.Boxes[1].Text.rfind(told + "530 ", 0), 0u) << Ui.Boxes[1].Text;
  // The file stays even though DeleteMsg is set, because the send failed.
  EXPECT_TRUE(std::filesystem::exists(Dir / "other" / "3.spam"));
  EXPECT_NE(test::ReadTextFile(log).find("! An error has occurred trying to requeue a message. File: " +
                                         (Dir / "other" / "3.spam").string() + ". Error: 530 "),
            std::string::npos)
      << test::ReadTextFile(log);

  // STARTTLS is required, and this server does not offer it.
  Server.Stop();
  Start(false);
  Config.Requeue.SMTPPort = Port;
  // A security setting of 1 needs STARTTLS, as the expected error text states.
  Config.Requeue.SMTPSecurity = 1;
  requeueWork();
  ASSERT_EQ(Ui.Boxes.size(), 2u);
  EXPECT_EQ(Ui.Boxes[1].Text, told + "The server 127.0.0.1 does not offer STARTTLS, required for sending");
  EXPECT_NE(test::ReadTextFile(log).find("Error: The server 127.0.0.1 does not offer STARTTLS"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(Dir / "other" / "3.spam"));
  Server.Stop();
  EXPECT_FALSE(std::filesystem::exists(Dir / "out" / "msg1.eml"));
}

}  // namespace
}  // namespace mailmoat
