#include "ui/common/KeyringUnlock.h"

#include "core/dataConfig.h"

#include <QMetaObject>

namespace mailmoat {

TKeyringUnlock::TKeyringUnlock(TConfigData& config, std::chrono::seconds limit) : Config(config), Limit(limit) {
}

TKeyringUnlock::~TKeyringUnlock() {
  if (Worker.joinable()) {
    Worker.request_stop();
    Worker.join();
  }
}

void TKeyringUnlock::Start() {
  if (!Config.PasswordsUnread() || Worker.joinable()) return;
  TKeyring& keyring = *Config.Keyring;
  if (!keyring.Available()) {
    // No keyring to prompt for: the reasons stand as start-up found them.
    Config.ReportUnreadPasswords();
    return;
  }
  Worker = std::jthread([this, &keyring](std::stop_token stop) {
    const std::string reason = keyring.Unlock(Limit, stop);
    if (stop.stop_requested()) return;
    QMetaObject::invokeMethod(
        this, [this, reason] { Finish(reason); }, Qt::QueuedConnection);
  });
}

void TKeyringUnlock::Finish(const std::string& reason) {
  Answered = true;
  if (!Config.RereadKeyringPasswords()) return;
  if (!reason.empty()) Config.TryWriteLog("! Keyring: " + reason);
  Config.ReportUnreadPasswords();
}

}  // namespace mailmoat
