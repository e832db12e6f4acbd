/*
 * Builds the port box, the security box, the Browse button and the folder chooser shared by the
 * profile screens, and converts the security box's index to and from TProfileSecurity.
 * MakeSecurityBox links the security box to a port box. It keeps the previously shown index in a
 * dynamic property, so that moving away from TLS from the start can clear the port it filled in.
 * ShowSecurity sets that property with signals blocked, so showing a stored profile never changes
 * its port.
 */
#include "ui/setup/ProfileBoxes.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QToolButton>

namespace mailmoat {

namespace {
constexpr int ImplicitTlsPort = 995;
// The choice before the current one, to tell a change away from TLS from the start.
constexpr const char* ShownProperty = "shownSecurity";
}  // namespace

void ChooseFolder(QLineEdit* box, const QString& caption, const QString& base) {
  const QString typed = box->text().trimmed();
  QString start = typed.isEmpty() ? base : QDir(base).absoluteFilePath(typed);
  // Climbs one parent at a time until an existing folder is found. For example, with base /home/u
  // and "mail/old" typed, where only /home/u exists, the start goes /home/u/mail/old, then
  // /home/u/mail, then /home/u. When path() returns the same string, as at a root, no parent is
  // left, so the loop falls back to base instead of spinning.
  while (!QFileInfo(start).isDir()) {
    const QString up = QFileInfo(start).path();
    if (up == start) {
      start = base;
      break;
    }
    start = up;
  }
  const QString chosen = QFileDialog::getExistingDirectory(box->window(), caption, start);
  // A cancelled chooser returns an empty string, so the box keeps what was typed.
  if (!chosen.isEmpty()) box->setText(QDir::toNativeSeparators(chosen));
}

QToolButton* MakeBrowseButton(const char* name, const char* hint, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(name);
  button->setText("...");
  button->setAccessibleName("Browse");
  button->setToolTip(hint);
  return button;
}

QString TypedPath(const QLineEdit* box) {
  return box->text().remove(QLatin1Char('"')).trimmed();
}

QSpinBox* MakePortBox(QWidget* parent) {
  auto* box = new QSpinBox(parent);
  box->setObjectName("sePort");
  // Because the minimum is 0, the special value text replaces 0 on screen, and 0 stands for the
  // settings' port.
  box->setRange(0, 65535);
  box->setSpecialValueText("Default");
  box->setToolTip("The server's POP3 port; Default uses the port of the settings (usually 110)");
  return box;
}

QComboBox* MakeSecurityBox(QSpinBox* port, QWidget* parent) {
  auto* box = new QComboBox(parent);
  box->setObjectName("cbSecurity");
  box->addItems({"None", "STLS", "TLS from the start"});
  box->setToolTip(
      "None: plain text. STLS: the connection is encrypted after the greeting (the server must offer it).\n"
      "TLS from the start: encrypted from the first byte, usually on port 995.");
  box->setProperty(ShownProperty, 0);
  QObject::connect(box, &QComboBox::currentIndexChanged, box, [box, port](int now) {
    // The items were added in TProfileSecurity order, so the enum value equals the item index.
    const auto implicit = static_cast<int>(TProfileSecurity::ImplicitTls);
    const int previous = box->property(ShownProperty).toInt();
    box->setProperty(ShownProperty, now);
    // With the port on Default (0), choosing TLS from the start fills in 995. Going from TLS back
    // to STLS with 995 still set resets it to 0. A port the user typed, such as 9950, is left
    // alone in both directions.
    if (now == implicit && port->value() == 0) port->setValue(ImplicitTlsPort);
    if (previous == implicit && now != implicit && port->value() == ImplicitTlsPort) port->setValue(0);
  });
  return box;
}

void ShowSecurity(QComboBox* box, TProfileSecurity security) {
  const int index = static_cast<int>(security);
  // Showing a stored value is no choice: the port stays as stored.
  const QSignalBlocker block(box);
  // A stored value past the last item shows as None (index 0).
  box->setCurrentIndex(index < box->count() ? index : 0);
  // Recorded by hand because the blocked signal kept the handler from updating it.
  box->setProperty(ShownProperty, box->currentIndex());
}

TProfileSecurity ChosenSecurity(const QComboBox* box) {
  // currentIndex is -1 only when there is no current item, and that reads as the first value.
  return static_cast<TProfileSecurity>(box->currentIndex() < 0 ? 0 : box->currentIndex());
}

}  // namespace mailmoat
