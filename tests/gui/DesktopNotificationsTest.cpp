// "Mail Waiting!" as a desktop notification, against a notification server stand-in on a
// private session bus: chosen in the settings, taken by itself on a desktop without a tray,
// and the window again when no server takes the notice; what the notice names, its action,
// and how it follows the count.
#include "core/NewMailNotifier.h"
#include "platform/WindowList.h"
#include "support/gui/MainWindowFixture.h"
#include "support/servers/SessionBus.h"

#include <sys/stat.h>

#include <filesystem>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QMutex>
#include <QMutexLocker>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace mailmoat {
namespace {

// Serves org.freedesktop.Notifications on its own connection and notes each Notify and
// CloseNotification call; a notice that replaces one keeps its id. Qt may hand the calls over
// on its bus thread, so the notes are guarded.
class TNotificationServer : public QDBusVirtualObject {
public:
  struct TNotice {
    QString AppName;
    uint ReplacesId = 0;
    QString Icon;
    QString Summary;
    QString Body;
    QStringList Actions;
    uint Id = 0;
  };

  explicit TNotificationServer(const std::string& address)
      : Bus(QDBusConnection::connectToBus(QString::fromStdString(address), "stand-in")) {
    Registered = Bus.registerService("org.freedesktop.Notifications") &&
                 Bus.registerVirtualObject("/org/freedesktop/Notifications", this);
  }
  ~TNotificationServer() override {
    Bus.unregisterObject("/org/freedesktop/Notifications");
    Bus.unregisterService("org.freedesktop.Notifications");
    QDBusConnection::disconnectFromBus("stand-in");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    const QList<QVariant> a = message.arguments();
    QMutexLocker lock(&Guard);
    if (message.member() == "GetCapabilities") {
      connection.send(message.createReply(QVariant::fromValue(Capabilities)));
      return true;
    }
    if (message.member() == "CloseNotification" && a.size() == 1) {
      Closed.push_back(a[0].toUInt());
      connection.send(message.createReply());
      QDBusMessage closed = QDBusMessage::createSignal("/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "NotificationClosed");
      closed << a[0].toUInt() << uint(3);
      Bus.send(closed);
      return true;
    }
    if (message.member() != "Notify" || a.size() != 8) return false;
    const uint id = a[1].toUInt() != 0 ? a[1].toUInt() : uint(41 + Notices.size());
    Notices.push_back(
        {a[0].toString(), a[1].toUInt(), a[2].toString(), a[3].toString(), a[4].toString(), a[5].toStringList(), id});
    connection.send(message.createReply(QVariant::fromValue(id)));
    return true;
  }
  // The user clicks notice `id`.
  void Click(uint id) {
    QDBusMessage signal =
        QDBusMessage::createSignal("/org/freedesktop/Notifications", "org.freedesktop.Notifications", "ActionInvoked");
    signal << id << QString("default");
    Bus.send(signal);
  }
  QString introspect(const QString&) const override { return {}; }

  std::vector<TNotice> Received() {
    QMutexLocker lock(&Guard);
    return Notices;
  }
  std::vector<uint> ClosedIds() {
    QMutexLocker lock(&Guard);
    return Closed;
  }

  bool Registered = false;
  // What GetCapabilities answers; set before the program asks.
  QStringList Capabilities{"body", "actions"};

private:
  QDBusConnection Bus;
  QMutex Guard;
  std::vector<TNotice> Notices;
  std::vector<uint> Closed;
};

class DesktopNotificationsTest : public test::TMainWindowFixture {
protected:
  // A check of a mailbox with good mail waiting, telling of it through the real notifier.
  void CheckWithGoodMail(const std::string& ini, int messages) {
    RunNotifier = &Late;
    Start(ini, false);
    Late.Real = std::make_unique<TNewMailNotifier>(*Config, View, *NoWindows);
    AddMailbox(0);
    for (int i = 1; i <= messages; ++i)
      Server->AddMessage(User, std::to_string(1700000300 + i) + ".M1P1." + User, test::Mail(10 + i, "Lunch"));
    Main->EnableCheckCommands(true);
    auto* timer = new QTimer(Main.get());
    QObject::connect(timer, &QTimer::timeout, [this] {
      QWidget* modal = QApplication::activeModalWidget();
      if (modal == nullptr || modal->objectName() != "frmMailWaiting") return;
      Windows.push_back(modal->findChild<QLabel*>("lblMessage")->text());
      modal->findChild<QPushButton*>("btnOk")->click();
    });
    timer->start(10);
    Find<QPushButton>("btnCheckOnly")->click();
    ASSERT_TRUE(WaitForRunEnd());
  }

  class TLateNotifier : public TRunNotifier {
  public:
    void ShowProcessingSummary() override {}
    void NotifyNewMail() override { Real->NotifyNewMail(); }
    std::unique_ptr<TNewMailNotifier> Real;
  };
  std::unique_ptr<TWindowSystem> NoWindows = NoWindowSystem();
  TLateNotifier Late;
  std::vector<QString> Windows;
};

TEST_F(DesktopNotificationsTest, TheNoticeGoesToTheDesktopWhenChosenOrWithoutATrayAndToTheWindowWithoutAServer) {
  REQUIRE_DOVECOT();
  test::TSessionBus bus;
  if (!bus.Running()) GTEST_SKIP() << "dbus-daemon is not installed";
  TNotificationServer server(bus.Address);
  ASSERT_TRUE(server.Registered);

  // The desktop has a tray, and the settings ask for the notification.
  CheckWithGoodMail("[Config]\nUseRas=0\nPopup=1\nDesktopNotify=1\n", 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received().size() == 1; }, 10000));
  TNotificationServer::TNotice notice = server.Received()[0];
  EXPECT_EQ(notice.AppName, "mailmoat");
  EXPECT_EQ(notice.ReplacesId, 0u);
  EXPECT_EQ(notice.Icon, "mail-unread");
  EXPECT_EQ(notice.Summary, "Mail Waiting!");
  EXPECT_EQ(
      notice.Body,
      "Hey! You have 2 messages waiting in your mailbox!\nsam@example.net \u2014 Lunch\nsam@example.net \u2014 Lunch");
  EXPECT_TRUE(Windows.empty());

  // No tray: the notification although the settings ask for the window.
  Main->close();
  Main.reset();
  Tray.Present = false;
  CheckWithGoodMail("[Config]\nUseRas=0\nPopup=1\n", 3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received().size() == 2; }, 10000));
  EXPECT_EQ(server.Received()[1].Summary, "Mail Waiting!");
  EXPECT_TRUE(server.Received()[1].Body.startsWith("Hey! You have 3 messages waiting in your mailbox!\n"));
  EXPECT_TRUE(Windows.empty());
}

TEST_F(DesktopNotificationsTest, WithoutANotificationServerTheWindowTellsOfTheMail) {
  REQUIRE_DOVECOT();
  test::TSessionBus bus;
  if (!bus.Running()) GTEST_SKIP() << "dbus-daemon is not installed";
  Tray.Present = false;
  CheckWithGoodMail("[Config]\nUseRas=0\nPopup=1\nDesktopNotify=1\n", 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Windows.size() == 1; }, 10000));
  EXPECT_EQ(Windows[0], "Hey! You have 2 messages waiting in your mailbox!");
}

TEST_F(DesktopNotificationsTest, TheNoticeNamesTheMailOpensTheMailProgramAndFollowsTheCount) {
  REQUIRE_DOVECOT();
  test::TSessionBus bus;
  if (!bus.Running()) GTEST_SKIP() << "dbus-daemon is not installed";
  TNotificationServer server(bus.Address);
  server.Capabilities << "body-markup";
  ASSERT_TRUE(server.Registered);
  // The e-mail program: leaves a mark that it was started.
  const std::filesystem::path started = Dir / "mail program started";
  const std::string client = (Dir / "mailreader").string();
  test::WriteTextFile(client, "#!/bin/sh\ntouch '" + started.string() + "'\n");
  ASSERT_EQ(::chmod(client.c_str(), 0755), 0);

  RunNotifier = &Late;
  Start("[Config]\nUseRas=0\nPopup=1\nDesktopNotify=1\nClientFile=" + client + "\n", false);
  Late.Real = std::make_unique<TNewMailNotifier>(*Config, View, *NoWindows);
  AddMailbox(0);
  const auto add = [this](int n, const std::string& from, const std::string& subject) {
    Server->AddMessage(User, std::to_string(1700000400 + n) + ".M1P1." + User,
                       "From: " + from + "\r\nTo: joe@example.org\r\nSubject: " + subject + "\r\nMessage-ID: <n" +
                           std::to_string(n) + "@test.example.org>\r\n\r\nHello\r\n");
  };
  add(1, "\"Ann Example\" <ann@example.com>", "Lunch on Friday");
  add(2, "sam@example.net", "Cheap pills");
  add(3, "bob@example.org", "Invoice <12> & receipt");
  add(4, "Carol <carol@example.com>", "Minutes");
  add(5, "Dan <dan@example.com>", "Tickets");
  const auto check = [this] {
    Main->EnableCheckCommands(true);
    Find<QPushButton>("btnCheckOnly")->click();
    return WaitForRunEnd();
  };

  // Who and what, the first three of the four good messages, in the server's markup.
  ASSERT_TRUE(check());
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received().size() == 1; }, 10000));
  const TNotificationServer::TNotice first = server.Received()[0];
  EXPECT_EQ(first.Summary, "Mail Waiting!");
  EXPECT_EQ(first.Body.toStdString(),
            "Hey! You have 4 messages waiting in your mailbox!\n"
            "Ann Example \u2014 Lunch on Friday\n"
            "bob@example.org \u2014 Invoice &lt;12&gt; &amp; receipt\n"
            "Carol \u2014 Minutes\n"
            "and 1 more");
  EXPECT_EQ(first.Actions, (QStringList{"default", "Open the e-mail program"}));

  // Clicking the notice starts the e-mail program.
  server.Click(first.Id);
  EXPECT_TRUE(QTest::qWaitFor([&] { return std::filesystem::exists(started); }, 10000));

  // A new message changes the count: the notice is replaced, not added to.
  add(6, "Eve <eve@example.com>", "Hello again");
  ASSERT_TRUE(check());
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.Received().size() == 2; }, 10000));
  EXPECT_EQ(server.Received()[1].ReplacesId, first.Id);
  EXPECT_TRUE(server.Received()[1].Body.startsWith("Hey! You have 5 messages waiting in your mailbox!\n"));

  // The mail was read elsewhere: the notice is taken back.
  for (const std::string& name : Server->Messages(User)) Server->RemoveMessage(User, name);
  ASSERT_TRUE(check());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !server.ClosedIds().empty(); }, 10000));
  EXPECT_EQ(server.ClosedIds(), std::vector<uint>{first.Id});
  EXPECT_EQ(server.Received().size(), 2u);
}

}  // namespace
}  // namespace mailmoat
