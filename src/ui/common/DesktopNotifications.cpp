#include "ui/common/DesktopNotifications.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QStringList>
#include <QTimer>
#include <QVariantMap>

namespace mailmoat {

namespace {

const char Service[] = "org.freedesktop.Notifications";
const char Path[] = "/org/freedesktop/Notifications";
const char Interface[] = "org.freedesktop.Notifications";
// A server that does not answer its capabilities soon is taken to read no markup.
constexpr int QuestionTimeoutMs = 2000;

// One connection per object, closed with it, so each sees the bus of its own time.
QString ConnectionName(const void* owner) {
  return QString("mailmoat-notifications-%1").arg(reinterpret_cast<quintptr>(owner));
}

}  // namespace

TDesktopNotifications::TDesktopNotifications(QObject* parent)
    : QObject(parent),
      Bus(QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), ConnectionName(this))) {
  if (!Bus.isConnected()) return;
  Bus.connect(Service, Path, Interface, "ActionInvoked", this, SLOT(ActionInvoked(uint, QString)));
  Bus.connect(Service, Path, Interface, "NotificationClosed", this, SLOT(NotificationClosed(uint, uint)));
}

TDesktopNotifications::~TDesktopNotifications() {
  QDBusConnection::disconnectFromBus(Bus.name());
}

bool TDesktopNotifications::Available() const {
  if (!Bus.isConnected() || Bus.interface() == nullptr) return false;
  // Also a server the bus would start on demand counts.
  const QDBusReply<bool> owned = Bus.interface()->isServiceRegistered(Service);
  if (owned.isValid() && owned.value()) return true;
  const QDBusReply<QStringList> activatable = Bus.interface()->activatableServiceNames();
  return activatable.isValid() && activatable.value().contains(Service);
}

bool TDesktopNotifications::Notify(const QString& summary, const QString& body, const QString& action) {
  if (!Available()) return false;
  WithdrawPending = false;
  if (Markup) {
    Send(summary, body, action);
    return true;
  }
  // Asked without waiting, like the notice itself: the window never stops for the server.
  const QDBusMessage ask = QDBusMessage::createMethodCall(Service, Path, Interface, "GetCapabilities");
  auto* asked = new QDBusPendingCallWatcher(Bus.asyncCall(ask, QuestionTimeoutMs), this);
  connect(asked, &QDBusPendingCallWatcher::finished, this, [this, asked, summary, body, action] {
    const QDBusPendingReply<QStringList> caps = *asked;
    asked->deleteLater();
    Markup = !caps.isError() && caps.value().contains("body-markup");
    Send(summary, body, action);
  });
  return true;
}

void TDesktopNotifications::Send(const QString& summary, const QString& body, const QString& action) {
  QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, "Notify");
  QStringList actions;
  if (!action.isEmpty()) actions << "default" << action;
  const QVariantMap hints{{"desktop-entry", QString("mailmoat")}, {"category", QString("email.arrived")}};
  call << QString("mailmoat") << LastId << QString("mail-unread") << summary << (*Markup ? body.toHtmlEscaped() : body)
       << actions << hints << qint32(-1);
  auto* watcher = new QDBusPendingCallWatcher(Bus.asyncCall(call), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, summary, body] {
    const QDBusPendingReply<uint> reply = *watcher;
    watcher->deleteLater();
    if (reply.isError()) {
      if (OnFailed) OnFailed(summary, body);
      return;
    }
    LastId = reply.value();
    if (WithdrawPending) Withdraw();
  });
}

void TDesktopNotifications::Withdraw() {
  if (LastId == 0) {
    // A notice still on its way is taken back as soon as the server names it.
    WithdrawPending = true;
    return;
  }
  Close(LastId);
  LastId = 0;
  WithdrawPending = false;
}

void TDesktopNotifications::Close(uint id) {
  QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, "CloseNotification");
  call << id;
  // Nothing waits for the answer: a notice the user closed already is no error worth telling.
  Bus.asyncCall(call);
}

void TDesktopNotifications::ActionInvoked(uint id, const QString& key) {
  if (id == 0 || id != LastId || key != "default" || !OnAction) return;
  // Out of the bus's dispatch first: what the action does may show a box.
  QTimer::singleShot(0, this, [this] {
    if (OnAction) OnAction();
  });
}

void TDesktopNotifications::NotificationClosed(uint id, uint) {
  // Whatever closed it, the next notice is a new one.
  if (id != 0 && id == LastId) LastId = 0;
}

}  // namespace mailmoat
