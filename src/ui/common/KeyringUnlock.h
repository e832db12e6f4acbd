#pragma once

#include "platform/Keyring.h"

#include <QTimer>

#include <chrono>
#include <memory>
#include <string>

namespace mailmoat {

class TConfigData;

// Start-up never unlocks the desktop keyring. Once the main window shows, this asks the
// keyring to unlock (the desktop's prompt) for the passwords start-up could not read; the
// answer comes on the event loop, so the window stays responsive while the prompt is up.
// When it comes, the passwords are read again, and what is still unread is said in a box.
class TKeyringUnlock {
public:
  explicit TKeyringUnlock(TConfigData& config, std::chrono::seconds limit = std::chrono::seconds(120));
  // Withdraws a prompt that is still up.
  ~TKeyringUnlock();
  TKeyringUnlock(const TKeyringUnlock&) = delete;
  TKeyringUnlock& operator=(const TKeyringUnlock&) = delete;

  // Does nothing when every password was read.
  void Start();
  bool Asking() const { return Prompt != nullptr; }
  // Whether the event loop dispatches GLib's main context, where the keyring answers; without
  // it a timer does so while a prompt is up.
  static bool EventLoopRunsGlib();

private:
  void Finish(const std::string& reason);

  TConfigData& Config;
  const std::chrono::seconds Limit;
  std::unique_ptr<TKeyringPrompt> Prompt;
  QTimer GlibTimer;
};

}  // namespace mailmoat
