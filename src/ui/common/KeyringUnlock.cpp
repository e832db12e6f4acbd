#include "ui/common/KeyringUnlock.h"

#include "core/dataConfig.h"

#include <QAbstractEventDispatcher>

namespace mailmoat {

TKeyringUnlock::TKeyringUnlock(TConfigData& config, std::chrono::seconds limit) : Config(config), Limit(limit) {
  GlibTimer.setInterval(50);
  QObject::connect(&GlibTimer, &QTimer::timeout, [] { DispatchKeyringEvents(); });
}

TKeyringUnlock::~TKeyringUnlock() = default;

bool TKeyringUnlock::EventLoopRunsGlib() {
  const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
  return dispatcher != nullptr && dispatcher->inherits("QEventDispatcherGlib");
}

void TKeyringUnlock::Start() {
  if (!Config.PasswordsUnread() || Prompt) return;
  TKeyring& keyring = *Config.Keyring;
  if (!keyring.Available()) {
    // No keyring to prompt for: the reasons stand as start-up found them.
    Config.ReportUnreadPasswords();
    return;
  }
  // The answer is taken up as a window event of its own: it may show a box, which should not
  // wait inside the keyring's call-back.
  Prompt = keyring.StartUnlock(Limit, [this](const std::string& reason) {
    QMetaObject::invokeMethod(
        &GlibTimer, [this, reason] { Finish(reason); }, Qt::QueuedConnection);
  });
  if (!Prompt) {
    Finish({});
    return;
  }
  // Qt built without GLib's event loop: its main context is run here while the prompt is up.
  if (!EventLoopRunsGlib()) GlibTimer.start();
}

void TKeyringUnlock::Finish(const std::string& reason) {
  GlibTimer.stop();
  Prompt.reset();
  if (!Config.RereadKeyringPasswords()) return;
  if (!reason.empty()) Config.TryWriteLog("! Keyring: " + reason);
  Config.ReportUnreadPasswords();
}

}  // namespace mailmoat
