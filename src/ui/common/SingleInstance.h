#pragma once

#include <QLocalServer>
#include <QString>

#include <chrono>
#include <functional>

namespace mailmoat {

// The windows' hand-over between two starts of the program over one program directory: the
// first listens on a private local socket in the user's runtime directory; a second start,
// finding the program directory locked, asks it to show its window and ends quietly.
class TSingleInstance : public QObject {
public:
  // The socket's path for the program directory `programDir`: one per directory, since
  // copies over different directories may run side by side.
  static QString SocketPath(const QString& programDir);

  // Asks the copy listening on `path` to show its window; true once it said it did. Tries to
  // connect for up to `wait` (the first copy may not listen yet while it starts).
  static bool HandOver(const QString& path, std::chrono::milliseconds wait = std::chrono::milliseconds(3000));

  // Listens on `path`, replacing a socket file left by a copy that ended (call it when
  // HandOver found no copy to answer). False when it cannot listen: the program runs on, only
  // without the hand-over. The listening stops with the object.
  bool Listen(const QString& path);
  // What a request does once the window exists; requests before that are answered at once,
  // since the window shows when start-up ends anyway.
  void OnShow(std::function<void()> show) { Show = std::move(show); }
  QString ErrorText() const { return Server.errorString(); }

private:
  QLocalServer Server;
  std::function<void()> Show;
};

}  // namespace mailmoat
