/*
 * Edits one approved-sender entry and checks it before the dialog closes. Show fills both boxes.
 * OK's enabled state follows the address box through textChanged, so OK stays disabled while the
 * address is blank or only spaces. Ok checks the address text: a space is refused, brackets are
 * refused outside a pattern, a pattern's expression must compile, and a plain entry that looks
 * like a pattern must be confirmed. EditApprovedSender chains Show, exec and Entered, so values
 * come back only after every check has passed.
 */
#include "ui/preferences/frmSenderEdit.h"

#include "core/SenderEntries.h"
#include "core/UiHost.h"
#include "filter/RegexCache.h"
#include "filter/uRulesProcessing.h"
#include "ui/common/QtText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace mailmoat {

namespace {

constexpr int MaxSenderText = 255;

}  // namespace

TfrmSenderEdit::TfrmSenderEdit(TUiHost& ui, QWidget* parent) : QDialog(parent), Ui(ui) {
  setObjectName("frmSenderEdit");
  setWindowTitle("Approved Sender Edit");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setMinimumWidth(380);

  edtAddress = new QLineEdit(this);
  edtAddress->setObjectName("edtAddress");
  // These limits are the same MaxSenderText that Entered and Ok use when they read the boxes back.
  edtAddress->setMaxLength(MaxSenderText);
  edtComment = new QLineEdit(this);
  edtComment->setObjectName("edtComment");
  edtComment->setMaxLength(MaxSenderText);
  auto* lblAddress = new QLabel("&Email Address or Domain Name:", this);
  lblAddress->setObjectName("lblAddress");
  lblAddress->setBuddy(edtAddress);
  auto* lblComment = new QLabel("Comment (optional):", this);
  lblComment->setObjectName("lblComment");
  lblComment->setBuddy(edtComment);
  auto* lblNote = new QLabel(
      "(Note: an address (joe@example.org) approves that address only, a domain (@example.org) every address of "
      "that domain but not of its subdomains. For a regular expression that must match the whole address, begin "
      "the entry with re: as in re:.*@(mail\\.)?example\\.org)",
      this);
  lblNote->setObjectName("lblNote");
  lblNote->setWordWrap(true);

  btnOk = new QPushButton("OK", this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  // OK starts disabled. Show's setText fires textChanged, which enables OK when the shown address
  // is not blank.
  btnOk->setEnabled(false);
  auto* btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAutoDefault(false);
  // OK goes through Ok instead of straight to accept, so the format checks run first.
  connect(btnOk, &QPushButton::clicked, this, [this] { Ok(); });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(edtAddress, &QLineEdit::textChanged, this,
          [this](const QString& text) { btnOk->setEnabled(!text.trimmed().isEmpty()); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnCancel);
  auto* column = new QVBoxLayout(this);
  column->addWidget(lblAddress);
  column->addWidget(edtAddress);
  column->addWidget(lblComment);
  column->addWidget(edtComment);
  column->addWidget(lblNote);
  column->addStretch(1);
  column->addLayout(buttons);
  edtAddress->setFocus();
}

void TfrmSenderEdit::Show(const ApprovedSenderRecord& sender) {
  edtAddress->setText(TextToQString(sender.Address));
  edtComment->setText(TextToQString(sender.Name));
}

ApprovedSenderRecord TfrmSenderEdit::Entered() const {
  return {QStringToText(edtAddress->text(), MaxSenderText), QStringToText(edtComment->text(), MaxSenderText)};
}

void TfrmSenderEdit::Ok() {
  const QString address = edtAddress->text();
  // `entry` is read with the same limit as Entered, so the checks below test what would be stored.
  // The space and bracket tests use the full QString.
  const std::string entry = QStringToText(address, MaxSenderText);
  // This decides which checks apply: a pattern may hold brackets and must compile, while a plain
  // entry faces only the look-alike confirmation.
  const bool pattern = IsSenderPattern(entry);
  // Shows a warning, then selects the address and focuses it. The dialog stays open so the user
  // can retype.
  const auto refuse = [this](const std::string& text) {
    Ui.MessageBox(TMsgKind::Warning, text, mbOK, 0, "Format Error");
    edtAddress->selectAll();
    edtAddress->setFocus(Qt::OtherFocusReason);
  };
  // Brackets are a pattern's character classes.
  if (address.contains(' ') || (!pattern && (address.contains('[') || address.contains(']')))) {
    // For example, "joe @example.org" is always refused, and "[a]@example.org" is refused unless
    // it begins with the pattern marker.
    refuse(
        "The text entered includes characters not allowed in email addresses/domains. Please enter\r\nenter only "
        "valid email addresses or domains for this option.");
    return;
  }
  if (pattern) {
    // A pattern that does not compile would approve nobody without a word.
    const std::string expression = ReadSenderEntry(entry).Text;
    // An entry that is only the marker has an empty expression. It is refused with its own message
    // and never compiled. For any other expression, an empty result from CompileError means it
    // compiled with ApprovedSenderOptions.
    const std::string error =
        expression.empty() ? std::string("it is empty") : TRegexCache::CompileError(expression, ApprovedSenderOptions);
    if (!error.empty()) {
      refuse("The regular expression after " + std::string(SenderPatternMarker) + " is not valid:\r\n" + error);
      return;
    }
  } else if (LooksLikeSenderPattern(entry) &&
             Ui.MessageBox(TMsgKind::Confirmation,
                           entry +
                               " is compared letter for letter with the sender's address. To use a regular "
                               "expression, begin the entry with " +
                               std::string(SenderPatternMarker) + "\r\n\r\nKeep the entry as it is?",
                           mbYes | mbNo, 0, "", mbNo) != mbYes) {
    // No is the default answer of the question above. It keeps the dialog open with the entry
    // unchanged and focused.
    edtAddress->setFocus(Qt::OtherFocusReason);
    return;
  }
  // Reached only when every check passed or the user chose to keep a look-alike entry.
  accept();
}

std::optional<ApprovedSenderRecord> EditApprovedSender(TUiHost& ui, const ApprovedSenderRecord& shown,
                                                       QWidget* parent) {
  TfrmSenderEdit dialog(ui, parent);
  // The boxes are filled before exec, so OK's state is already right when the dialog appears.
  // Entered is read while the dialog still exists.
  dialog.Show(shown);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Entered();
}

}  // namespace mailmoat
