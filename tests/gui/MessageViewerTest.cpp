/*
 * Tests the single-message viewer window on spam files written into a temporary folder. One test
 * checks that HTML from a message loads no image, style sheet or remote resource. It watches file
 * opens with inotify and scans the rendered pixels, then shows the same HTML in a plain
 * QTextBrowser to prove the checks would catch a leak. Other tests check header and body decoding
 * across charsets. A final test covers attachments, source view, copy, help, headers, printing, a
 * missing file and a desktop that cannot open a file. The fake GUI host records message boxes,
 * opened files and help topics for the checks.
 */
#include "core/dataConfig.h"
#include "support/gui/FindChild.h"
#include "support/gui/GuiTestHost.h"
#include "support/gui/ModalDriver.h"
#include "platform/TempFiles.h"
#include "support/fakes/FakeDialer.h"
#include "support/fixtures/TempDir.h"
#include "ui/archive/frmMsg.h"
#include "ui/common/InertHtmlView.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QPrintDialog>
#include <QPrinter>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace mailmoat {
namespace {

class MessageViewerTest : public testing::Test {
protected:
  // The config is rooted in the temporary folder, so any files the viewer saves stay inside it.
  void SetUp() override { Config = std::make_unique<TConfigData>(TAppPaths::ForHome(Dir.Path()), Ui, Dialer); }
  // Writes the message under the temporary folder and returns its full path for the viewer.
  std::string WriteSpam(const std::string& name, const std::string& text) {
    const std::string path = (Dir / name).string();
    test::WriteTextFile(path, text);
    return path;
  }

  test::TTempDir Dir;
  test::TGuiTestHost Ui;
  test::TFakeDialer Dialer;
  std::unique_ptr<TConfigData> Config;
};

// True when some pixel is within a small distance of `colour`.
bool Shows(const QImage& image, QColor colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      // Sums the absolute differences of the three channels. For pure green, a pixel of (10, 240,
      // 5) gives 10 + 15 + 5 = 30, which is not under 30 and so does not count.
      if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) + std::abs(c.blue() - colour.blue()) <
          30)
        return true;
    }
  return false;
}

// Names of the files opened in a watched folder since the last call.
std::vector<std::string> Opened(int watch) {
  std::vector<std::string> names;
  // Aligned for inotify_event so the cast below reads each event header at a valid address.
  alignas(inotify_event) char buffer[4096];
  // The descriptor is non-blocking, so the loop ends once the queued events are drained.
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;)
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      // Events are skipped when they carry no name, which inotify sends for the watched folder
      // itself.
      if (event->len > 0) names.emplace_back(event->name);
      // Each event is a fixed header followed by len bytes of name, so the next event starts after
      // both.
      at += sizeof(inotify_event) + event->len;
    }
  return names;
}

TEST_F(MessageViewerTest, HtmlFromAStrangerLoadsNothingAtAll) {
  // Each source of outside content gets its own colour, so a pixel scan can tell which one was
  // drawn.
  const QColor imageGreen(0, 255, 0), sheetMagenta(255, 0, 255), dataOrange(255, 128, 0);
  QImage local(60, 60, QImage::Format_RGB32);
  local.fill(imageGreen);
  const std::string png = (Dir / "local.png").string();
  ASSERT_TRUE(local.save(QString::fromStdString(png)));
  const std::string css = (Dir / "x.css").string();
  // The style sheet would paint both the body and paragraphs magenta if it were applied.
  test::WriteTextFile(css, "body { background-color: #ff00ff; } p { background-color: #ff00ff; }\n");
  QImage inlined(60, 60, QImage::Format_RGB32);
  inlined.fill(dataOrange);
  QByteArray inlinedPng;
  // The orange image is embedded as a data URL, so it needs no file or network access. Only the
  // pixel check can catch it.
  QBuffer buffer(&inlinedPng);
  buffer.open(QIODevice::WriteOnly);
  inlined.save(&buffer, "PNG");

  const std::string html = "<html><head><link rel=\"stylesheet\" type=\"text/css\" href=\"file://" + css +
                           "\"></head><body><p>Cheap pills</p><img src=\"" + png + "\" width=60 height=60>" +
                           "<img src=\"data:image/png;base64," + inlinedPng.toBase64().toStdString() +
                           "\" width=60 height=60><img src=\"http://tracker.example/open.png?id=joe\" width=60 "
                           "height=60></body></html>";
  const std::string path = WriteSpam("html.spam",
                                     "From: Deals <deals@bulk.example>\r\nTo: joe@example.org\r\nSubject: Pills\r\n"
                                     "Content-Type: text/html\r\n\r\n" +
                                         html + "\r\n");

  // Watches the folder for opens and reads, so loading local.png or x.css would show up as an
  // event.
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, Dir.Path().c_str(), IN_OPEN | IN_ACCESS), 0);
  QImage shown;
  TInertDocument* document = nullptr;
  {
    TfrmMsg viewer(*Config, Ui, path);
    viewer.resize(600, 450);
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    EXPECT_TRUE(viewer.ShowsHtml());
    auto* body = dynamic_cast<TInertHtmlView*>(test::Child<QTextBrowser>(&viewer, "htmlBody"));
    ASSERT_NE(body, nullptr);
    document = body->Document();
    EXPECT_FALSE(body->openLinks());
    EXPECT_FALSE(body->openExternalLinks());
    EXPECT_TRUE(body->toPlainText().contains("Cheap pills"));
    shown = viewer.grab().toImage();
    // One placeholder per image at least: the local file, the data URL and the remote tracker.
    EXPECT_GE(document->PlaceholdersDrawn(), 3);
    // The style sheet was asked for and refused; the images were never even asked for.
    EXPECT_EQ(document->RequestedUrls(), QList<QUrl>{QUrl("file://" + QString::fromStdString(css))});
  }
  EXPECT_FALSE(Shows(shown, imageGreen));
  EXPECT_FALSE(Shows(shown, sheetMagenta));
  EXPECT_FALSE(Shows(shown, dataOrange));
  // The only file in the folder that may be touched is the message itself, which the viewer must
  // read.
  for (const std::string& name : Opened(watch)) EXPECT_EQ(name, "html.spam");

  // The same HTML in a stock text browser shows all three and opens both files: the checks
  // above would see a leak.
  QTextBrowser stock;
  stock.resize(500, 400);
  stock.setHtml(QString::fromStdString(html));
  stock.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&stock));
  const QImage leaked = stock.grab().toImage();
  EXPECT_TRUE(Shows(leaked, imageGreen));
  EXPECT_TRUE(Shows(leaked, sheetMagenta));
  EXPECT_TRUE(Shows(leaked, dataOrange));
  // Taken after the earlier drain, so these names come from the stock browser alone.
  const std::vector<std::string> opened = Opened(watch);
  EXPECT_NE(std::find(opened.begin(), opened.end(), "local.png"), opened.end());
  EXPECT_NE(std::find(opened.begin(), opened.end(), "x.css"), opened.end());
  ::close(watch);
}

TEST_F(MessageViewerTest, ShowsHeadersAndBodiesInTheirOwnCharsets) {
  // Each entry pairs a raw message with the subject, From text and body the viewer must show after
  // decoding.
  const struct {
    std::string Text;
    QString Subject, From, Body;
  } mails[] = {
      {"From: =?windows-1251?B?z+jx/Ozu?= <a@ru.example>\r\nSubject: =?windows-1251?B?z/Do4uXy?=\r\n"
       "Content-Type: text/plain; charset=windows-1251\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
       "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0\r\n",
       QString::fromUtf8("Привет"), QString::fromUtf8("Письмо a@ru.example"), QString::fromUtf8("Привет, мир")},
      {"From: shop@ru.example\r\nSubject: \xF3\xCB\xC9\xC4\xCB\xC9\r\nMIME-Version: 1.0\r\n"
       "Content-Type: text/plain; charset=koi8-r\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
       "=FA=C4=D2=C1=D7=D3=D4=D7=D5=CA=D4=C5\r\n",
       QString::fromUtf8("Скидки"), " shop@ru.example", QString::fromUtf8("Здравствуйте")},
      {"From: pl@pl.example\r\nSubject: =?ISO-8859-2?Q?=AF=F3=B3=E6?=\r\n"
       "Content-Type: text/html; charset=\"iso-8859-2\"\r\n\r\n<html><body><p>\xAF\xF3\xB3\xE6</p></body></html>\r\n",
       QString::fromUtf8("Żółć"), " pl@pl.example", QString::fromUtf8("Żółć")},
      {"From: cn@cn.example\r\nSubject: =?GB2312?B?1tDOxNPKvP4=?=\r\nMIME-Version: 1.0\r\nContent-Type: text/plain; "
       "charset=GB2312\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\n1tDOxNPKvP4=\r\n",
       QString::fromUtf8("中文邮件"), " cn@cn.example", QString::fromUtf8("中文邮件")},
      {"From: jp@jp.example\r\nSubject: =?shift_jis?B?gqiSbYLngrk=?=\r\nContent-Type: text/plain; charset=Shift_JIS\r\n"
       "\r\n\x93\xFA\x96\x7B\x8C\xEA\r\n",
       QString::fromUtf8("お知らせ"), " jp@jp.example", QString::fromUtf8("日本語")},
      // The charset of the text part, not of the whole message.
      {"From: ru@ru.example\r\nSubject: \xCF\xE8\xF1\xFC\xEC\xEE\r\nMIME-Version: 1.0\r\n"
       "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n--B\r\nContent-Type: text/plain; "
       "charset=windows-1251\r\n\r\n"
       "\xCF\xF0\xE8\xE2\xE5\xF2\r\n--B--\r\n",
       QString::fromUtf8("Письмо"), " ru@ru.example", QString::fromUtf8("Привет")},
  };
  // Numbers the files 1.spam, 2.spam and so on. The number is printed when a body check fails, to
  // show which entry broke.
  int n = 0;
  for (const auto& mail : mails) {
    TfrmMsg viewer(*Config, Ui, WriteSpam(std::to_string(++n) + ".spam", mail.Text));
    viewer.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewer));
    EXPECT_EQ(viewer.windowTitle(), "Mailmoat Pro - " + mail.Subject);
    EXPECT_EQ(test::Child<QLineEdit>(&viewer, "edtSubject")->text(), mail.Subject);
    EXPECT_EQ(test::Child<QLineEdit>(&viewer, "edtFrom")->text(), mail.From);
    EXPECT_EQ(test::Child<QTextBrowser>(&viewer, "htmlBody")->toPlainText().trimmed(), mail.Body) << n;
  }
}

TEST_F(MessageViewerTest, PlainMessageWithThreeAttachments) {
  // A multipart message with one text part and three attachments. The first attachment's name
  // climbs out of its folder with ../.
  const std::string text =
      "From: \"Prize Desk\" <prize@lottery.example>\r\n"
      "To: Joe Bloggs <joe@example.org>, Ann <ann@example.net>\r\n"
      "Cc: Sam <sam@example.com>\r\n"
      "Subject: Your documents\r\n"
      "Date: Thu,  5 Dec 2024 15:03 +0100\r\n"
      "MIME-Version: 1.0\r\n"
      "Content-Type: multipart/mixed; boundary=\"XYZ\"\r\n"
      "X-SpamRejection3: Body: Lottery winner text\r\n"
      "\r\n"
      "--XYZ\r\nContent-Type: text/plain\r\n\r\nHello Joe,\r\nsee the attached files.\r\n"
      "--XYZ\r\nContent-Type: application/octet-stream; name=\"../../claim.sh\"\r\n"
      "Content-Disposition: attachment; filename=\"../../claim.sh\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nZWNobyBjbGFpbWVkCg==\r\n"
      "--XYZ\r\nContent-Type: application/pdf; name=\"form.pdf\"\r\n"
      "Content-Disposition: attachment; filename=\"form.pdf\"\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n"
      "--XYZ\r\nContent-Type: text/plain; name=\"notes.txt\"\r\n"
      "Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\nnotes\r\n"
      "--XYZ--\r\n";
  const std::string path = WriteSpam("20241205150300.spam", text);
  TfrmMsg viewer(*Config, Ui, path);
  viewer.show();
  // Shortcuts reach only the active window.
  viewer.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&viewer));
  EXPECT_EQ(viewer.windowTitle(), "Mailmoat Pro - Your documents");
  EXPECT_EQ(viewer.minimumSize(), QSize(550, 400));
  // Display names lose their quotes and the brackets are dropped, leaving "name address".
  EXPECT_EQ(test::Child<QLineEdit>(&viewer, "edtFrom")->text(), "Prize Desk prize@lottery.example");
  // Several recipients are joined with "; ".
  EXPECT_EQ(test::Child<QLineEdit>(&viewer, "edtTo")->text(), "Joe Bloggs joe@example.org; Ann ann@example.net");
  EXPECT_EQ(test::Child<QLineEdit>(&viewer, "edtCc")->text(), "Sam sam@example.com");
  EXPECT_EQ(test::Child<QLineEdit>(&viewer, "edtSubject")->text(), "Your documents");
  // Written as 15:03 +0100, the date shows one hour earlier, matching the offset, with seconds of
  // :00 added.
  EXPECT_EQ(test::Child<QLabel>(&viewer, "lblDate")->text(), "05 Dec 2024 14:03:00");
  EXPECT_EQ(test::Child<QLabel>(&viewer, "lblReason")->text(), "Body: Lottery winner text");
  EXPECT_FALSE(viewer.ShowsHtml());
  // The text/plain part is the body; the other three parts count as attachments.
  ASSERT_EQ(viewer.Message().Attachments.Count(), 3u);

  auto* attachment = test::Child<QPushButton>(&viewer, "btnAttachment");
  ASSERT_TRUE(attachment->isEnabled());
  Ui.SetNextAnswer(mbNo);
  attachment->click();
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  // The box shows the name as the message gives it, ../ included.
  EXPECT_EQ(Ui.Boxes[0].Text, "Are you sure you want to open the\r\nattachment: ../../claim.sh");
  EXPECT_EQ(Ui.Boxes[0].Buttons, mbYes | mbNo);
  // A No answer opens nothing.
  EXPECT_TRUE(Ui.OpenedFiles.empty());
  Ui.SetNextAnswer(mbYes);
  attachment->click();
  const std::string folder = PrivateTempFolder();
  // Saved under its last path part only, so the ../../ cannot place it outside the private folder.
  ASSERT_EQ(Ui.OpenedFiles, std::vector<std::string>{folder + "/claim.sh"});
  // The base64 content is decoded before saving.
  EXPECT_EQ(test::ReadTextFile(Ui.OpenedFiles[0]), "echo claimed\n");
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The private folder is readable and writable by its owner only.
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  test::Child<QPushButton>(&viewer, "btnSource")->click();
  ASSERT_EQ(Ui.OpenedFiles.size(), 2u);
  // The source view saves the raw message under its own name plus ".txt" and opens it with no
  // confirmation, so the box count stays at 2.
  EXPECT_EQ(Ui.OpenedFiles[1], folder + "/20241205150300.spam.txt");
  EXPECT_EQ(test::ReadTextFile(Ui.OpenedFiles[1]), text);
  EXPECT_EQ(Ui.Boxes.size(), 2u);

  test::Child<QAction>(&viewer, "CopyMessage1")->trigger();
  // Copying the whole message keeps the CRLF line ends of the body.
  EXPECT_EQ(QApplication::clipboard()->text(), "Hello Joe,\r\nsee the attached files.");
  auto* copySelected = test::Child<QAction>(&viewer, "CopySelected1");
  // Copying the selection stays disabled until some text is selected.
  EXPECT_FALSE(copySelected->isEnabled());
  test::Child<QAction>(&viewer, "SelectAll1")->trigger();
  EXPECT_TRUE(copySelected->isEnabled());
  copySelected->trigger();
  // The selection is copied from the widget's text, where line breaks are plain LF.
  EXPECT_EQ(QApplication::clipboard()->text(), "Hello Joe,\nsee the attached files.");
  QTest::keyClick(&viewer, Qt::Key_F1);
  EXPECT_EQ(Ui.HelpTopics, std::vector<int>{TfrmMsg::HelpTopic});

  QString headerText, headerStatus;
  test::WhenModal([&](QWidget* headers) {
    // The modal header window is read and then closed from the WhenModal callback, before the
    // click below returns.
    headerText = headers->findChild<QPlainTextEdit*>("mHdrs")->toPlainText();
    headerStatus = headers->findChild<QLabel*>("lblStatus")->text();
    headers->close();
  });
  test::Child<QPushButton>(&viewer, "btnHeaders")->click();
  // The header window shows the raw header lines with LF line breaks.
  EXPECT_TRUE(headerText.startsWith("From: \"Prize Desk\" <prize@lottery.example>\nTo: ")) << headerText.toStdString();
  EXPECT_TRUE(headerText.contains("\nX-SpamRejection3: Body: Lottery winner text"));
  // The header window tells the reason as the viewer does.
  EXPECT_EQ(headerStatus.toStdString(), "Body: Lottery winner text");
  // Both print commands go to the print dialog, as every print command does.
  for (const char* command : {"PrintRaw1", "PrintFormatted1"}) {
    QString printDialog, printJob;
    test::WhenModal([&](QWidget* dialog) {
      printDialog = dialog->metaObject()->className();
      // The document name is read only when the dialog really is a QPrintDialog.
      if (auto* print = qobject_cast<QPrintDialog*>(dialog)) printJob = print->printer()->docName();
      dialog->close();
    });
    test::Child<QAction>(&viewer, command)->trigger();
    EXPECT_EQ(printDialog.toStdString(), "QPrintDialog") << command;
    EXPECT_EQ(printJob.toStdString(), "Mailmoat Pro - Messsage Printout") << command;
  }

  // Closing empties the window's message; the files handed out stay until the program ends.
  viewer.close();
  // The attachment count drops to zero once the window closes.
  EXPECT_EQ(viewer.Message().Attachments.Count(), 0u);
  EXPECT_TRUE(std::filesystem::exists(folder + "/claim.sh"));

  const std::string missing = (Dir / "gone.spam").string();
  // A path that does not exist: the viewer must still build and show an empty window.
  TfrmMsg empty(*Config, Ui, missing);
  empty.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&empty));
  ASSERT_EQ(Ui.Boxes.size(), 3u);
  EXPECT_EQ(Ui.Boxes[2].Kind, TMsgKind::Error);
  // The error names the missing file in full.
  EXPECT_EQ(Ui.Boxes[2].Text, "Message file does not exist:\r\n" + missing);
  EXPECT_EQ(test::Child<QLineEdit>(&empty, "edtFrom")->text(), "");
  // With no message loaded, there is no attachment to open.
  EXPECT_FALSE(test::Child<QPushButton>(&empty, "btnAttachment")->isEnabled());

  // No program on this desktop takes the file: the box tells what the desktop said.
  Ui.OpenFailure = "No program is set up to open claim.txt (xdg-open said: no method available)";
  // The earlier viewer is used again, now that the host is set to refuse every open.
  test::Child<QPushButton>(&viewer, "btnSource")->click();
  ASSERT_EQ(Ui.Boxes.size(), 4u);
  EXPECT_EQ(Ui.Boxes[3].Kind, TMsgKind::Error);
  EXPECT_EQ(Ui.Boxes[3].Text, Ui.OpenFailure);
}

}  // namespace
}  // namespace mailmoat
