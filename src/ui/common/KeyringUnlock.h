#pragma once

#include <QObject>

#include <chrono>
#include <string>
#include <thread>

namespace mailmoat {

class TConfigData;

// Start-up never unlocks the desktop keyring. Once the main window shows, this asks the
// keyring to unlock (the desktop's prompt) for the passwords start-up could not read, on a
// thread of its own so that the window stays responsive while the prompt is up; when the
// answer comes, the passwords are read again, and what is still unread is said in a box.
class TKeyringUnlock : public QObject {
public:
  explicit TKeyringUnlock(TConfigData& config, std::chrono::seconds limit = std::chrono::seconds(120));
  // Withdraws a prompt that is still up and waits for the thread.
  ~TKeyringUnlock() override;
  TKeyringUnlock(const TKeyringUnlock&) = delete;
  TKeyringUnlock& operator=(const TKeyringUnlock&) = delete;

  // Does nothing when every password was read.
  void Start();
  bool Asking() const { return Worker.joinable() && !Answered; }

private:
  void Finish(const std::string& reason);

  TConfigData& Config;
  const std::chrono::seconds Limit;
  bool Answered = false;
  std::jthread Worker;
};

}  // namespace mailmoat
