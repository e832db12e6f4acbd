/*
 * Opens the rules report dialog through ShowRulesReport with one system header rule, and scripts
 * the dialog. With both system categories unticked, Generate finds nothing: the host shows one box
 * and the dialog stays open. Ticking headers again with the file field emptied writes the report
 * to the default path in the program directory, and the host opens that file. The report must
 * begin with its title and contain the rule's block in CR LF lines.
 */
#include "gui/RuleTestSupport.h"
#include "ui/rules/dlgRulesReport.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

namespace mailmoat {
namespace {

using test::Child;

class RulesReportTest : public test::RuleWindowTest {};

TEST_F(RulesReportTest, NothingToReportKeepsTheDialogThenGenerateWritesAndOpens) {
  TRuleRec rule;
  rule.Description = "Money";
  rule.HeaderField = "Subject";
  rule.Expression = "\\$\\$\\$";
  Config->SysHeaderRules = {rule};
  bool generated = false;
  test::WhenModal([&](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), "Filter Rules Report");
    auto* file = Child<QLineEdit>(window, "feReportFile");
    EXPECT_EQ(file->text().toStdString(), (Dir / "rules-report.txt").string());
    Child<QCheckBox>(window, "ckSystemHdr")->setChecked(false);
    Child<QCheckBox>(window, "ckSystemBody")->setChecked(false);
    Child<QPushButton>(window, "btnGenerate")->click();
    // After the "No rules found" box, the dialog is still open for another try.
    EXPECT_TRUE(window->isVisible());
    // An emptied field falls back to the report in the program directory.
    Child<QCheckBox>(window, "ckSystemHdr")->setChecked(true);
    file->clear();
    generated = true;
    Child<QPushButton>(window, "btnGenerate")->click();
    // The emptied field is refilled with the default path before writing.
    EXPECT_FALSE(file->text().isEmpty());
  });
  ShowRulesReport(*Config, Ui, nullptr);
  ASSERT_TRUE(generated);
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Text, "No rules found for report.");
  const std::string path = (Dir / "rules-report.txt").string();
  EXPECT_EQ(Ui.OpenedFiles, std::vector<std::string>{path});
  const std::string text = test::ReadTextFile(path);
  EXPECT_EQ(text.rfind("Mailmoat Pro Rules Report - ", 0), 0u);
  // The section heading is followed by a line holding a single space, and every line ends in CR
  // LF.
  EXPECT_NE(text.find("===> System Header Rules <===\r\n \r\nRule        : Money\r\nHeader Field: Subject\r\n"
                      "Expression  : \\$\\$\\$\r\n"),
            std::string::npos)
      << text;
}

}  // namespace
}  // namespace mailmoat
