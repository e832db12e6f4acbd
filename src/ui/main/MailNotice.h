#pragma once

#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace mailmoat {

struct TMailWaitingNotice;
class TDesktopNotifications;

// "Mail Waiting!" as a desktop notification: the count, then who sent the first few good
// messages and what about; clicking it opens the e-mail program. One notice at a time,
// replaced by the next and withdrawn when no mail waits any more.
class TMailNotice {
public:
  // `parent` carries the "Mail Waiting!" window when the server turns the notice down.
  explicit TMailNotice(QWidget* parent);
  ~TMailNotice();
  TMailNotice(const TMailNotice&) = delete;
  TMailNotice& operator=(const TMailNotice&) = delete;

  // False when no notification server is there to take it.
  bool Show(const TMailWaitingNotice& notice);
  void Withdraw();

  // The body of a notice, as plain text.
  static QString Body(const TMailWaitingNotice& notice);

private:
  QWidget* Parent;
  std::unique_ptr<TDesktopNotifications> Notifications;
  QString WindowText;
  std::function<void()> OpenClient;
};

}  // namespace mailmoat
