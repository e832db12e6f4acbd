/*
 * Drives the configuration dump window and the log options dialog the way a user would, then
 * checks what they wrote, showed and returned. Each test hands test::WhenModal a callback that
 * clicks and types in the window while ShowConfigDump or AskLogOptions waits for it to close.
 * Afterwards the test checks the message boxes, opened files and busy-cursor calls that Ui
 * recorded. Dump reports are read back from disk and checked one section at a time with LineAfter.
 */
#include "gui/RuleTestSupport.h"
#include "ui/preferences/dlgLogOptions.h"
#include "ui/diag/frmCfgDump.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

namespace mailmoat {
namespace {

using test::Child;

// Compared as a whole line, so the leading spaces must match exactly.
constexpr const char* Excluded = "   (information excluded at user request)";

class LogOptionsAndDumpTest : public test::RuleWindowTest {
protected:
  static QPushButton* Button(QWidget* window, const char* name) { return Child<QPushButton>(window, name); }
  // The report's line that follows `heading`.
  static std::string LineAfter(const std::string& report, const std::string& heading) {
    // Only a heading that ends its line matches, so the same words inside other text are not taken
    // for it.
    const std::size_t at = report.find(heading + "\r\n");
    // A marker rather than an empty string, so a missing section shows up in the failure message
    // instead of passing as a blank line.
    if (at == std::string::npos) return "<no " + heading + ">";
    // Skips the heading and its CRLF. For example, with "[A]\r\nx\r\n" and the heading "[A]", at
    // is 0, start is 5 and the next CRLF is at 6, so substr(5, 1) gives "x".
    const std::size_t start = at + heading.size() + 2;
    return report.substr(start, report.find("\r\n", start) - start);
  }
};

TEST_F(LogOptionsAndDumpTest, TheDumpWindowWritesEachLevelAndOffersTheFile) {
  Config->ValidAddresses = {"joe@example.org"};
  const TDumpWindow main{500, 300, 20, 30};
  const TPath file = Dir / "mmtdump.txt";
  // Starts out as the opposite of the expected result, so the checks at the end fail if the timer
  // never fired during a write.
  bool closedWhileWriting = true;
  bool buttonsOffWhileWriting = false;
  QString shownWhileWriting;
  test::WhenModal([&](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), "Create Configuration Dump . . . .");
    auto* name = Child<QLineEdit>(window, "fneDumpFilename");
    EXPECT_EQ(name->text().toStdString(), (Dir / "mmtdump.txt").string());
    EXPECT_TRUE(Child<QRadioButton>(window, "RadioButton1")->isChecked());
    auto* label = Child<QLabel>(window, "lblProcessing");
    EXPECT_EQ(label->text(), "n/a");
    QPushButton* create = Button(window, "btnCreateFile");
    QPushButton* cancel = Button(window, "btnCancel");
    const auto report = [&] { return test::ReadTextFile(file); };

    // Without system facts; the writing refuses to be closed and names its sections.
    QTimer::singleShot(0, window, [&, window] {
      buttonsOffWhileWriting = !create->isEnabled() && !cancel->isEnabled();
      shownWhileWriting = label->text();
      window->close();
      QTest::keyClick(window, Qt::Key_Escape);
      closedWhileWriting = !window->isVisible();
    });
    // Answers the Yes/No completion box. No leaves the file unopened; only the third write answers
    // Yes.
    Ui.SetNextAnswer(mbNo);
    create->click();
    EXPECT_EQ(LineAfter(report(), "[ --- General System Information --- ]"), Excluded);
    EXPECT_EQ(LineAfter(report(), "[ --- Hardware Configuration --- ]"), Excluded);
    EXPECT_NE(report().find("Using Window Size (width x height) : 500 x 300\r\n"), std::string::npos);
    EXPECT_NE(report().find("[$0000] joe@example.org\r\n"), std::string::npos);
    // After a finished write, the bar is full and the label names the last section written.
    EXPECT_EQ(Child<QProgressBar>(window, "pbProgress")->value(), 100);
    EXPECT_EQ(label->text(), "Hardware information");
    EXPECT_EQ(cancel->text(), "Close");
    EXPECT_TRUE(create->isEnabled() && cancel->isEnabled());

    // Basic: the computer's names, no hardware.
    Child<QRadioButton>(window, "rbBasic")->click();
    Ui.SetNextAnswer(mbNo);
    create->click();
    // rfind with position 0 tests whether the line starts with the text; the user name itself
    // varies between machines.
    EXPECT_EQ(LineAfter(report(), "[ --- General System Information --- ]").rfind("User Name        : ", 0), 0u);
    EXPECT_EQ(LineAfter(report(), "[ --- Hardware Configuration --- ]"), Excluded);

    // Detailed, and Yes opens the file with the desktop.
    Child<QRadioButton>(window, "rbDetailed")->click();
    // Yes is the only answer that opens the file, so OpenedFiles ends up holding this path just
    // once.
    Ui.SetNextAnswer(mbYes);
    create->click();
    EXPECT_EQ(LineAfter(report(), "[ --- General System Information --- ]").rfind("User Name        : ", 0), 0u);
    EXPECT_EQ(LineAfter(report(), "[ --- Hardware Configuration --- ]").rfind("CPU Arch/Level/Rev    : $", 0), 0u);
    EXPECT_NE(report().find("\r\nNumber of processors  : "), std::string::npos);
    cancel->click();
  });
  ShowConfigDump(*Config, Ui, main, nullptr);

  EXPECT_TRUE(buttonsOffWhileWriting);
  EXPECT_EQ(shownWhileWriting, "Preparing");
  EXPECT_FALSE(closedWhileWriting);
  ASSERT_EQ(Ui.Boxes.size(), 3u);
  for (const auto& box : Ui.Boxes) {
    EXPECT_EQ(box.Text, ConfigDumpCompletedText());
    EXPECT_EQ(box.Kind, TMsgKind::Information);
    EXPECT_EQ(box.Buttons, mbYes | mbNo);
  }
  EXPECT_EQ(Ui.OpenedFiles, std::vector<std::string>{file.string()});
  // Every busy cursor was taken back.
  EXPECT_EQ(Ui.CursorCalls, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST_F(LogOptionsAndDumpTest, AFileThatCannotBeWrittenIsReportedAndTheWindowStaysUsable) {
  // A regular file used as a directory, so creating the dump beneath it fails with the system's
  // "Not a directory" error.
  test::WriteTextFile(Dir / "plain-file", "x");
  const TPath file = Dir / "plain-file" / "dump.txt";
  test::WhenModal([&](QWidget* window) {
    auto* dump = dynamic_cast<TfrmCfgDump*>(window);
    ASSERT_NE(dump, nullptr);
    auto* name = Child<QLineEdit>(window, "fneDumpFilename");
    // DumpFile expands a leading "~" to the home directory, trims surrounding spaces and resolves
    // a relative name against Dir.
    name->setText("~/support/dump.txt");
    EXPECT_EQ(dump->DumpFile(), TPath(QDir::homePath().toStdString()) / "support/dump.txt");
    name->setText(" dumps/dump.txt ");
    EXPECT_EQ(dump->DumpFile(), Dir / "dumps/dump.txt");
    name->setText(QString::fromStdString(file.string()));
    Button(window, "btnCreateFile")->click();
    // After the failure, Create stays usable, the bar is back at 0 and focus returns to the file
    // name so that it can be corrected.
    EXPECT_TRUE(Button(window, "btnCreateFile")->isEnabled());
    EXPECT_EQ(Button(window, "btnCancel")->text(), "Close");
    EXPECT_EQ(Child<QProgressBar>(window, "pbProgress")->value(), 0);
    EXPECT_EQ(window->focusWidget(), Child<QLineEdit>(window, "fneDumpFilename"));
    QTest::keyClick(window, Qt::Key_Escape);
  });
  ShowConfigDump(*Config, Ui, TDumpWindow{}, nullptr);
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Kind, TMsgKind::Error);
  EXPECT_EQ(Ui.Boxes[0].Text.rfind("The dump file " + file.string() + " could not be written:\r\nCannot create ", 0),
            0u)
      << Ui.Boxes[0].Text;
  EXPECT_NE(Ui.Boxes[0].Text.find("Not a directory"), std::string::npos) << Ui.Boxes[0].Text;
  EXPECT_TRUE(Ui.OpenedFiles.empty());
  // A failed write still restores its busy cursor: exactly one pair.
  EXPECT_EQ(Ui.CursorCalls, (std::vector<bool>{true, false}));
}

TEST_F(LogOptionsAndDumpTest, LogOptionsShowTheStoredValuesAndReturnOnlyWhatOkConfirms) {
  // A trimmed log shows as renamed; an unknown level as Normal.
  test::WhenModal([](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), "Log File Options");
    auto* level = Child<QComboBox>(window, "cmbLogLevel");
    EXPECT_EQ(level->currentText(), "Normal Logging");
    EXPECT_EQ(level->count(), 5);
    EXPECT_TRUE(Child<QRadioButton>(window, "rbRename")->isChecked());
    EXPECT_EQ(Child<QSpinBox>(window, "seLogSize")->value(), 128);
    EXPECT_EQ(window->focusWidget(), level);
    level->setCurrentIndex(level->findText("Debug Logging (big!)"));
    auto* size = Child<QSpinBox>(window, "seLogSize");
    EXPECT_EQ(size->maximum(), 10240);
    size->setValue(500);
    Child<QRadioButton>(window, "rbDelete")->click();
    Child<QPushButton>(window, "btnOk")->click();
  });
  // Level 7 and Trim are the stored values; the checks inside the callback show how they appear in
  // the dialog.
  const std::optional<TLogOptions> chosen = AskLogOptions({7, 128, LogDisposition::Trim}, nullptr);
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->LoggingLevel, LogLevel::Debug);
  EXPECT_EQ(chosen->MaxLogSize, 500);
  EXPECT_EQ(chosen->LogDisp, LogDisposition::Delete);

  // Terse comes back as Terse; Escape returns nothing whatever was changed.
  test::WhenModal([](QWidget* window) {
    auto* level = Child<QComboBox>(window, "cmbLogLevel");
    EXPECT_EQ(level->currentText(), "Terse Logging");
    EXPECT_TRUE(Child<QRadioButton>(window, "rbDelete")->isChecked());
    level->setCurrentIndex(0);
    QTest::keyClick(window, Qt::Key_Escape);
  });
  // Escape discards the change to the first entry, so nothing comes back.
  EXPECT_FALSE(AskLogOptions({LogLevel::Terse, 64, LogDisposition::Delete}, nullptr).has_value());
  // Built directly to read Values() from the controls: the size 99999 comes back as the spin box
  // maximum of 10240.
  TdlgLogOptions terse({LogLevel::Terse, 99999, LogDisposition::Rename});
  EXPECT_EQ(terse.Values().LoggingLevel, LogLevel::Terse);
  EXPECT_EQ(terse.Values().MaxLogSize, 10240);
}

}  // namespace
}  // namespace mailmoat
