/*
 * Shows one archived message file in a modal dialog: the sender, recipient, Cc and subject fields,
 * the sent date, the rejection reason and the body. Nothing is read in the constructor. The first
 * show event calls Load, and done() clears the message and the Loaded flag, so showing the dialog
 * again reads the file again. Text is turned into QString with the body charset, or with the
 * charset declared in the headers when the body has none. The subject and the addresses use the
 * charset of their own header. Every command that can throw runs through Guarded, which logs the
 * error and shows it in a box instead of letting it escape.
 */
#include "ui/archive/frmMsg.h"

#include "archive/ArchiveDate.h"
#include "archive/ArchiveListing.h"
#include "archive/ArchivedMessage.h"
#include "archive/DesktopCopies.h"
#include "core/Records.h"
#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "mail/MailHeaders.h"
#include "platform/FileSystem.h"
#include "ui/common/InertHtmlView.h"
#include "ui/common/QtText.h"
#include "ui/common/ReportPrinter.h"
#include "ui/review/frmHeaders.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace mailmoat {

namespace {

constexpr const char* PrintJobTitle = "Mailmoat Pro - Messsage Printout";
constexpr const char* PrintPageHeader = "Mailmoat Pro - Archived Message";

// Puts the separator only between elements, so an empty vector gives an empty string and {"a","b"}
// with "; " gives "a; b".
std::string JoinedBy(const std::vector<std::string>& lines, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += separator;
    text += lines[i];
  }
  return text;
}

// Each entry is the name, a space, then the address, so an entry with an empty name starts with a
// space; two entries come out as "A a@x; B b@y".
std::string AddressField(const TmsAddressList& list) {
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < list.Count(); ++i) entries.push_back(list[i].Name() + " " + list[i].Address());
  return JoinedBy(entries, "; ");
}

// The edit is parented to the dialog, so Qt deletes it along with the window.
QLineEdit* ReadOnlyField(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setReadOnly(true);
  return edit;
}

}  // namespace

TfrmMsg::TfrmMsg(TConfigData& config, TUiHost& ui, const std::string& path, QWidget* parent)
    : QDialog(parent), Config(config), Ui(ui), Path(path) {
  setObjectName("frmMsg");
  setWindowTitle("Mailmoat Pro - ");
  setMinimumSize(550, 400);
  resize(640, 480);
  setSizeGripEnabled(true);

  edtFrom = ReadOnlyField(this, "edtFrom");
  edtTo = ReadOnlyField(this, "edtTo");
  edtCc = ReadOnlyField(this, "edtCc");
  edtSubject = ReadOnlyField(this, "edtSubject");
  lblDate = new QLabel("Sent:  ", this);
  lblDate->setObjectName("lblDate");
  lblDate->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  lblDate->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblReason = new QLabel("(reason this message was rejected)", this);
  lblReason->setObjectName("lblReason");
  lblReason->setTextFormat(Qt::PlainText);
  lblReason->setTextInteractionFlags(Qt::TextSelectableByMouse);
  lblReason->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

  btnHeaders = new QPushButton("&Headers", this);
  btnHeaders->setObjectName("btnHeaders");
  btnHeaders->setToolTip("View raw message headers");
  btnAttachment = new QPushButton("&Attachment", this);
  btnAttachment->setObjectName("btnAttachment");
  btnAttachment->setToolTip("Open message attachment (use caution!)");
  // Load enables this button only when the loaded message has attachments.
  btnAttachment->setEnabled(false);
  btnSource = new QPushButton("Sou&rce", this);
  btnSource->setObjectName("btnSource");
  btnSource->setToolTip("View Message source");
  // With auto-default off, none of these buttons becomes the dialog's default button when it takes
  // the focus, so Enter does not press it.
  for (QPushButton* button : {btnHeaders, btnAttachment, btnSource}) button->setAutoDefault(false);
  connect(btnHeaders, &QPushButton::clicked, this, [this] { ViewHeaders(); });
  connect(btnAttachment, &QPushButton::clicked, this, [this] { OpenFirstAttachment(); });
  connect(btnSource, &QPushButton::clicked, this, [this] { ViewSource(); });

  htmlBody = new TInertHtmlView(this);
  htmlBody->setObjectName("htmlBody");
  htmlBody->setAccessibleName("Message body");
  htmlBody->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  htmlBody->setFont(QFont("Arial", 9));
  htmlBody->Document()->setDocumentMargin(5);
  // The view's built-in menu is replaced by PopupMenu1, which opens from the
  // customContextMenuRequested connection below.
  htmlBody->setContextMenuPolicy(Qt::CustomContextMenu);

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  CopyMessage1 = PopupMenu1->addAction("&Copy message to buffer");
  CopyMessage1->setObjectName("CopyMessage1");
  CopySelected1 = PopupMenu1->addAction("Copy &Selected text to buffer");
  CopySelected1->setObjectName("CopySelected1");
  // Not in the menu; its shortcut works wherever the window has the focus.
  SelectAll1 = new QAction("&Select All", this);
  SelectAll1->setObjectName("SelectAll1");
  SelectAll1->setShortcut(QKeySequence::SelectAll);
  addAction(SelectAll1);
  PopupMenu1->addSeparator();
  PrintFormatted1 = PopupMenu1->addAction("Print Message (&Formatted)");
  PrintFormatted1->setObjectName("PrintFormatted1");
  PrintRaw1 = PopupMenu1->addAction("Print Message (&Raw)");
  PrintRaw1->setObjectName("PrintRaw1");
  connect(CopyMessage1, &QAction::triggered, this, [this] { CopyMessage(); });
  connect(CopySelected1, &QAction::triggered, this, [this] { CopySelection(); });
  connect(SelectAll1, &QAction::triggered, this, [this] { SelectAll(); });
  connect(PrintFormatted1, &QAction::triggered, this, [this] { PrintFormatted(); });
  connect(PrintRaw1, &QAction::triggered, this, [this] { PrintRaw(); });
  // Copy Selected is re-checked both when the menu opens and whenever the selection changes.
  connect(PopupMenu1, &QMenu::aboutToShow, this, [this] { UpdateActions(); });
  connect(htmlBody, &QTextEdit::selectionChanged, this, [this] { UpdateActions(); });
  connect(htmlBody, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { PopupMenu1->popup(htmlBody->viewport()->mapToGlobal(at)); });

  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  connect(help, &QShortcut::activated, this, [this] { Ui.ShowHelp(HelpTopic); });

  auto* fields = new QGridLayout;
  const auto addRow = [&](int row, const char* caption, QLineEdit* edit) {
    auto* label = new QLabel(caption, this);
    label->setBuddy(edit);
    fields->addWidget(label, row, 0);
    fields->addWidget(edit, row, 1);
  };
  addRow(0, "&From:", edtFrom);
  addRow(1, "&To:", edtTo);
  addRow(2, "&Cc:", edtCc);
  addRow(3, "S&ubject:", edtSubject);
  fields->addWidget(lblDate, 0, 2);
  auto* buttons = new QVBoxLayout;
  buttons->addWidget(btnHeaders);
  buttons->addWidget(btnAttachment);
  buttons->addWidget(btnSource);
  buttons->addStretch(1);
  // The button column spans rows 1 to 3 of the right-hand column, below the date label in row 0.
  fields->addLayout(buttons, 1, 2, 3, 1);
  fields->setColumnStretch(1, 1);

  auto* column = new QVBoxLayout(this);
  column->addLayout(fields);
  column->addWidget(lblReason);
  column->addWidget(htmlBody, 1);
  // There is no selection yet, so this starts Copy Selected disabled.
  UpdateActions();
}

// Only std::exception and its subclasses are caught. The failure is logged as "! <what> failed"
// and its text is shown in an error box.
template <typename F>
void TfrmMsg::Guarded(const char* what, F&& command) {
  try {
    command();
  } catch (const std::exception& e) {
    Config.TryLog(TLogClass::All, std::string("! ") + what + " failed. Exception: " + e.what());
    Ui.MessageBox(TMsgKind::Error, e.what(), mbOK);
  }
}

void TfrmMsg::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The Loaded flag keeps later show events from reading the file again while the dialog is open.
  // done() resets it.
  if (!Loaded) {
    Loaded = true;
    Load();
  }
}

void TfrmMsg::Load() {
  // When the file is missing, Msg stays empty and the fields keep their placeholder texts.
  if (!FileExists(Path)) {
    Ui.MessageBox(TMsgKind::Error, "Message file does not exist:\r\n" + Path, mbOK);
    return;
  }
  Guarded("Loading the archived message", [&] {
    // The busy indicator lives until the lambda returns, whether it returns normally or by
    // exception.
    const TBusyCursor busy(Ui);
    Msg.LoadFromFile(Path);
    const std::string headerText = JoinedBy(Msg.Headers, "\n");
    // The body charset wins when it is set. Otherwise the charset declared in the joined header
    // text is used. CopyMessage applies the same rule.
    const std::string charset = Msg.BodyCharset.empty() ? DeclaredCharset(headerText) : Msg.BodyCharset;
    const std::string rawSubject = RawHeaderValue(headerText, "Subject");
    // When the raw Subject header is found, it is decoded with the message charset. When it is
    // not, the parsed Subject() is used instead.
    const QString subject = rawSubject.empty() ? TextToQString(Msg.Subject()) : HeaderToQString(rawSubject, charset);
    // Picks each address field's charset from its own raw header value together with the message
    // charset.
    const auto address = [&](const std::string& text, std::string_view header) {
      return CharsetToQString(text, HeaderCharset(RawHeaderValue(headerText, header), charset));
    };
    setWindowTitle("Mailmoat Pro - " + subject);
    edtFrom->setText(address(Msg.Sender.Name() + " " + Msg.Sender.Address(), "From"));
    edtTo->setText(address(AddressField(Msg.Recipients), "To"));
    edtCc->setText(address(AddressField(Msg.CC), "Cc"));
    edtSubject->setText(subject);
    // setText leaves the cursor at the end of the text, so long values would show their tail.
    // Moving it to 0 shows their start.
    for (QLineEdit* edit : {edtFrom, edtTo, edtCc, edtSubject}) edit->setCursorPosition(0);
    lblDate->setText(TextToQString(FormatMailTime(ParseMailDate(GetHeaderValue(Msg.Headers, "Date"), true))));
    lblReason->setText(TextToQString(RejectionReason(Msg.Headers)));
    const std::string body = JoinedBy(Msg.Body, "\r\n");
    // Html records which kind of body was set; ShowsHtml reports it.
    Html = IsHtmlBody(body);
    if (Html)
      htmlBody->setHtml(CharsetToQString(body, charset));
    else
      htmlBody->setPlainText(CharsetToQString(body, charset));
    btnAttachment->setEnabled(!Msg.Attachments.Empty());
  });
  // Also runs after a caught failure, so Copy Selected matches whatever the view holds.
  UpdateActions();
}

// Emptying Msg here is why Message() is empty after the window closes.
void TfrmMsg::done(int result) {
  Msg.Clear();
  Loaded = false;
  QDialog::done(result);
}

void TfrmMsg::UpdateActions() {
  CopySelected1->setEnabled(htmlBody->textCursor().hasSelection());
}

// Unlike Load, the header text is decoded only with the charset declared in the headers, not with
// the body charset. The headers window runs modally on top of this one.
void TfrmMsg::ViewHeaders() {
  Guarded("View raw message headers", [&] {
    THdrRec rec;
    rec.Reason = RejectionReason(Msg.Headers);
    rec.Subject = Msg.Subject();
    TfrmHeaders headers(Config, rec, this);
    headers.SetStatusText(lblReason->text());
    const std::string headerText = JoinedBy(Msg.Headers, "\n");
    headers.SetHeaderText(CharsetToQString(headerText, DeclaredCharset(headerText)));
    headers.exec();
  });
}

void TfrmMsg::OpenFirstAttachment() {
  // The method is public, so it checks for attachments itself rather than relying on the button
  // being disabled.
  if (Msg.Attachments.Empty()) return;
  Guarded("Open message attachment", [&] {
    // Any answer other than Yes cancels without writing anything.
    if (Ui.MessageBox(TMsgKind::Confirmation,
                      "Are you sure you want to open the\r\nattachment: " + Msg.Attachments[0].FileName(),
                      mbYes | mbNo) != mbYes)
      return;
    // Only the first attachment, index 0, is ever written and opened.
    const std::string file = WriteAttachmentCopy(Msg, 0);
    OpenFileOrTell(Ui, file);
  });
}

void TfrmMsg::ViewSource() {
  Guarded("View Message source", [&] {
    // Works from the archived file at Path rather than from the parsed Msg.
    const std::string file = WriteSourceCopy(Path);
    OpenFileOrTell(Ui, file);
  });
}

void TfrmMsg::CopyMessage() {
  // Before a load, the body list is empty, so the joined text is empty.
  const std::string charset = Msg.BodyCharset.empty() ? DeclaredCharset(JoinedBy(Msg.Headers, "\n")) : Msg.BodyCharset;
  QApplication::clipboard()->setText(CharsetToQString(JoinedBy(Msg.Body, "\r\n"), charset));
}

void TfrmMsg::CopySelection() {
  if (htmlBody->textCursor().hasSelection()) htmlBody->copy();
}

void TfrmMsg::SelectAll() {
  // Updates the actions right away so Copy Selected is enabled after selecting.
  htmlBody->selectAll();
  UpdateActions();
}

// Converts each line to QString, then prints under a fixed page header and job title after asking
// the user.
void TfrmMsg::Print(const std::vector<std::string>& lines) {
  Guarded("Print Message", [&] {
    QStringList text;
    for (const std::string& line : lines) text << TextToQString(line);
    PrintLinesAsked(this, PrintPageHeader, text, false, PrintJobTitle);
  });
}

void TfrmMsg::PrintFormatted() {
  Print(FormattedPrintLines(Msg));
}

void TfrmMsg::PrintRaw() {
  Print(RawPrintLines(Msg));
}

// The dialog lives on the stack, and exec blocks until it closes.
void ShowArchivedMessage(TConfigData& config, TUiHost& ui, const std::string& path, QWidget* parent) {
  TfrmMsg viewer(config, ui, path, parent);
  viewer.exec();
}

}  // namespace mailmoat
