/*
 * Builds and shows the "Mail Waiting!" desktop notification. Show stores the notice's window text
 * and open-client callback, formats the body through Body and passes both to
 * TDesktopNotifications. The callbacks set in the constructor read those stored members later, so
 * a refusal or a click acts on the latest notice shown.
 */
#include "ui/main/MailNotice.h"

#include "core/CheckView.h"
#include "ui/common/DesktopNotifications.h"
#include "ui/common/QtText.h"
#include "ui/main/frmMailWaiting.h"

#include <QStringList>

namespace mailmoat {

namespace {

// A line of the notice stays within what a notification bubble shows on one or two lines.
constexpr int MaxSenderLength = 40;
constexpr int MaxLineLength = 90;

// Whitespace runs collapse first; a longer text keeps length-1 characters, trimmed, plus an
// ellipsis, so a 50-character sender cut to 40 becomes 39 characters and "…".
QString Cut(const QString& text, int length) {
  const QString line = text.simplified();
  return line.size() <= length ? line : line.left(length - 1).trimmed() + QChar(0x2026);
}

}  // namespace

TMailNotice::TMailNotice(QWidget* parent) : Parent(parent), Notifications(std::make_unique<TDesktopNotifications>()) {
  // A server that turns the notice down still leaves the user told of the mail.
  Notifications->OnFailed = [this](const QString&, const QString&) { TfrmMailWaiting::ShowModal(WindowText, Parent); };
  Notifications->OnAction = [this] {
    if (OpenClient) OpenClient();
  };
}

TMailNotice::~TMailNotice() = default;

QString TMailNotice::Body(const TMailWaitingNotice& notice) {
  QStringList lines{TextToQString(notice.Text)};
  for (const TGoodMail& mail : notice.First) {
    QString from = Cut(TextToQString(mail.From), MaxSenderLength);
    QString subject = TextToQString(mail.Subject).simplified();
    if (subject.isEmpty()) subject = "(no subject)";
    lines << Cut(from + QString(" ") + QChar(0x2014) + " " + subject, MaxLineLength);
  }
  // Waiting 7 with three listed mails adds "and 4 more"; with none listed the first line stands
  // alone.
  const int more = notice.Waiting - static_cast<int>(notice.First.size());
  if (!notice.First.empty() && more > 0) lines << QString("and %1 more").arg(more);
  return lines.join('\n');
}

bool TMailNotice::Show(const TMailWaitingNotice& notice) {
  // False here lets the caller fall back to its own window.
  if (!Notifications->Available()) return false;
  WindowText = TextToQString(notice.Text);
  OpenClient = notice.OpenClient;
  const QString action = OpenClient ? QString("Open the e-mail program") : QString();
  return Notifications->Notify("Mail Waiting!", Body(notice), action);
}

void TMailNotice::Withdraw() {
  // Cleared before withdrawing, so a late click on the old notice opens nothing.
  OpenClient = nullptr;
  Notifications->Withdraw();
}

}  // namespace mailmoat
