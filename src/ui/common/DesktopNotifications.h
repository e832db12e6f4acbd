#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace mailmoat {

// Notices through the desktop's notification server (org.freedesktop.Notifications on the
// session bus). Calls are sent without waiting for their answer, so a slow server never
// holds up the window; a server that turns the notice down is told through OnFailed. The
// program keeps one notice on the screen: each new one replaces the one before.
class TDesktopNotifications : public QObject {
  Q_OBJECT

public:
  // Connects to the session bus that DBUS_SESSION_BUS_ADDRESS names, on a connection of its
  // own; without that variable there is no desktop session to notify.
  explicit TDesktopNotifications(QObject* parent = nullptr);
  ~TDesktopNotifications() override;
  TDesktopNotifications(const TDesktopNotifications&) = delete;
  TDesktopNotifications& operator=(const TDesktopNotifications&) = delete;

  // Whether a notification server is on the bus now.
  bool Available() const;
  // Sends the notice with the program's name and icon, in place of the one still shown; the
  // body is plain text, escaped for a server that reads markup. `action` names what clicking
  // the notice does (OnAction); none when empty. Returns false when there is no server to
  // send it to.
  bool Notify(const QString& summary, const QString& body, const QString& action = {});
  // Takes the notice off the screen; nothing when none is shown.
  void Withdraw();

  // The server answered the notice with an error: `summary` and `body` are those not shown.
  std::function<void(const QString& summary, const QString& body)> OnFailed;
  // The user clicked the notice shown last.
  std::function<void()> OnAction;

private slots:
  void ActionInvoked(uint id, const QString& key);
  void NotificationClosed(uint id, uint reason);

private:
  void Send(const QString& summary, const QString& body, const QString& action);
  void Close(uint id);

  QDBusConnection Bus;
  // The notice on the screen, 0 when none is.
  uint LastId = 0;
  // Withdrawn while the server had not yet answered with its id.
  bool WithdrawPending = false;
  // Whether the server reads the body as markup; asked once, before the first notice.
  std::optional<bool> Markup;
};

}  // namespace mailmoat
