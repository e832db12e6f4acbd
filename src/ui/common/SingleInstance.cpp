/*
 * Lets a later start of the program reach the first one through a local socket named after the
 * program directory: the first copy calls Listen, and a later one calls HandOver. Each side sends
 * a single line. A listener drops any peer that sends a different line, too much, or nothing
 * within five seconds.
 */
#include "ui/common/SingleInstance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

namespace mailmoat {

namespace {

constexpr char Request[] = "show\n";
constexpr char Reply[] = "shown\n";
// A request is one short line; a peer that sends more, or nothing for this long, is dropped.
constexpr qint64 LineLimit = 64;
constexpr int PeerTimeoutMs = 5000;

}  // namespace

QString TSingleInstance::SocketPath(const QString& programDir) {
  const QByteArray key = QDir(programDir).canonicalPath().toUtf8();
  // canonicalPath is empty for a folder that does not exist, so in that case the text as given is
  // hashed instead.
  const QString hash = QString::fromLatin1(
      QCryptographicHash::hash(key.isEmpty() ? programDir.toUtf8() : key, QCryptographicHash::Sha256).toHex().left(16));
  // XDG_RUNTIME_DIR is the user's own (mode 0700); Qt makes a private one under /tmp without it.
  QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (dir.isEmpty()) dir = QDir::tempPath();
  return dir + "/mailmoat-" + hash + ".sock";
}

bool TSingleInstance::HandOver(const QString& path, std::chrono::milliseconds wait) {
  const QDeadlineTimer deadline(wait);
  QLocalSocket socket;
  for (;;) {
    socket.connectToServer(path);
    // Each try waits at least a second even when less of the deadline remains. A failed socket is
    // aborted so the next connect starts clean.
    if (socket.waitForConnected(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1000)))) break;
    socket.abort();
    if (deadline.hasExpired()) return false;
    QThread::msleep(50);
  }
  socket.write(Request);
  if (!socket.waitForBytesWritten(PeerTimeoutMs)) return false;
  QByteArray answer;
  while (!answer.contains('\n') && answer.size() < LineLimit) {
    if (!socket.waitForReadyRead(PeerTimeoutMs)) return false;
    answer += socket.read(LineLimit - answer.size());
  }
  return answer == Reply;
}

bool TSingleInstance::Listen(const QString& path) {
  Server.setSocketOptions(QLocalServer::UserAccessOption);
  // Clears a leftover socket file so listen can bind. It would remove a live listener's file too,
  // which is why HandOver must fail first.
  QLocalServer::removeServer(path);
  if (!Server.listen(path)) return false;
  QObject::connect(&Server, &QLocalServer::newConnection, this, [this] {
    while (QLocalSocket* peer = Server.nextPendingConnection()) {
      QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
      QTimer::singleShot(PeerTimeoutMs, peer, [peer] { peer->abort(); });
      QObject::connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
        if (!peer->canReadLine()) {
          // A line may arrive over several reads; 64 bytes without a newline drops the peer.
          if (peer->bytesAvailable() >= LineLimit) peer->abort();
          return;
        }
        const QByteArray line = peer->readLine(LineLimit);
        if (line != Request) {
          peer->abort();
          return;
        }
        if (Show) Show();
        peer->write(Reply);
        peer->disconnectFromServer();
      });
    }
  });
  return true;
}

}  // namespace mailmoat
