/*
 * Tests the rule definition dialog opened by AddUserRule, EditUserRule and ViewSystemRule. Each
 * test arms a WhenModal handler that drives the dialog, then calls the opener and checks the
 * returned rule, Config's rule lists and the boxes Ui recorded. Save validates in a fixed order
 * with one box per failing check. Test matches a queued input string using the options of the
 * selected rule type. Build opens the nested rule wizard, whose result fills the editor, and a
 * system rule is shown read-only.
 */
#include "gui/RuleTestSupport.h"
#include "ui/rules/dlgBuildRule.h"
#include "ui/rules/frmUserRules.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

namespace mailmoat {
namespace {

using test::Child;

class UserRulesTest : public test::RuleWindowTest {
protected:
  // Flattens each recorded box to "Caption: Text" so that a whole sequence compares in one
  // expectation.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& box : Ui.Boxes) texts.push_back(box.Caption + ": " + box.Text);
    return texts;
  }
};

TEST_F(UserRulesTest, SaveChecksInOrderThenAddsTheRule) {
  test::WhenModal([this](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), "Mailmoat Pro - Rule Definition");
    auto* save = Child<QPushButton>(window, "btnSave");
    auto* field = Child<QComboBox>(window, "cbField");
    auto* expression = Child<QPlainTextEdit>(window, "memExp");
    EXPECT_FALSE(Child<QSpinBox>(window, "seWght")->isVisible());
    // Index -1 clears the field choice; with the description also empty, the first Save fails on
    // the field, so the field is checked first.
    field->setCurrentIndex(-1);
    save->click();
    // A description of spaces counts as empty.
    Child<QLineEdit>(window, "edtDesc")->setText("  ");
    field->setCurrentIndex(1);
    save->click();
    Child<QLineEdit>(window, "edtDesc")->setText("Cheap pills");
    expression->setPlainText("   ");
    save->click();
    // An unbalanced bracket fails compiling, giving the fourth box.
    expression->setPlainText("cheap [pills");
    save->click();
    // Only Save and Cancel end the dialog.
    window->close();
    // The dialog is still shown after close().
    EXPECT_TRUE(window->isVisible());
    // One box for each of the four refused Saves.
    EXPECT_EQ(Ui.Boxes.size(), 4u);
    expression->setPlainText("cheap pills");
    save->click();
  });
  // Opens the dialog, which the handler drives; a rule comes back only when Save succeeds.
  const std::optional<TRuleRec> added = AddUserRule(*Config, Ui, Config->UserRules, Config->AcceptRules, nullptr);
  ASSERT_TRUE(added.has_value());
  const std::vector<std::string> boxes = BoxTexts();
  ASSERT_EQ(boxes.size(), 4u);
  EXPECT_EQ(boxes[0], "Error: Please select a header field for this rule.");
  EXPECT_EQ(boxes[1], "Error: Please enter a description for this rule.");
  // rfind with position 0 returning 0 is a starts-with check.
  EXPECT_EQ(boxes[2].rfind("Error: Please enter the rule. You can simply enter the text", 0), 0u) << boxes[2];
  EXPECT_EQ(boxes[3].rfind("Error: Error in rule. Please review and correct. Error :\r\nmissing terminating ]", 0), 0u)
      << boxes[3];
  // Error boxes offer OK and Help, pointing to the rules help topic.
  EXPECT_EQ(Ui.Boxes[0].Buttons, mbOK | mbHelp);
  EXPECT_EQ(Ui.Boxes[0].HelpContext, TfrmUserRules::HelpTopic);

  // Whitespace is stored as \s, so "cheap pills" becomes cheap\spills.
  EXPECT_EQ(added->Expression, "cheap\\spills");
  EXPECT_EQ(added->HeaderField, "TOCC");
  EXPECT_EQ(added->RuleType, RuleType::Header);
  EXPECT_EQ(added->RuleID, 0);
  ASSERT_EQ(Config->UserRules.size(), 1u);
  // A header rule goes into UserRules.
  EXPECT_EQ(Config->UserRules[0], *added);
}

TEST_F(UserRulesTest, TestRuleUsesTheFilterOptionsOfTheChosenType) {
  // Two inputs are queued for the two Test clicks that reach the prompt; the first click, with no
  // expression, fails before asking, as the count of two prompts later confirms.
  Ui.SetNextInput("Buy VIAGRA now");
  Ui.SetNextInput("Buy VIAGRA now");
  test::WhenModal([](QWidget* window) {
    Child<QPushButton>(window, "btnTest")->click();
    Child<QPlainTextEdit>(window, "memExp")->setPlainText("viagra");
    // Header rules are case-sensitive in the filter, so the test finds nothing...
    Child<QPushButton>(window, "btnTest")->click();
    // ...while always-accept rules ignore the case.
    Child<QComboBox>(window, "cbType")->setCurrentIndex(2);
    // Index 2 is the always-accept type, which disables reject-on-match and moves the field to the
    // subject.
    EXPECT_FALSE(Child<QCheckBox>(window, "cbxRejectTrue")->isEnabled());
    EXPECT_EQ(Child<QComboBox>(window, "cbField")->currentText(), "Subject Field");
    Child<QPushButton>(window, "btnTest")->click();
    Child<QPushButton>(window, "btnCancel")->click();
  });
  // Cancel returns no rule and adds nothing to either list.
  EXPECT_FALSE(AddUserRule(*Config, Ui, Config->UserRules, Config->AcceptRules, nullptr).has_value());
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{
                "Error: Before you can test a rule, you need to first enter the string or expression\r\nthat will "
                "define this rule.",
                "Failure: A match was not found with your rule.",
                "Success: A match was found by your rule definition! The text matched in your test\r\nstring was: "
                "VIAGRA"}));
  EXPECT_EQ(Ui.InputPrompts.size(), 2u);
  EXPECT_TRUE(Config->UserRules.empty());
  EXPECT_TRUE(Config->AcceptRules.empty());
}

TEST_F(UserRulesTest, RuleWizardFillsTheEditorKeepingTheAcceptChoice) {
  test::WhenModal([](QWidget* window) {
    // Armed inside the outer handler, before Build opens the wizard modally over the editor.
    test::WhenModal([](QWidget* wizardWindow) {
      auto* wizard = dynamic_cast<TdlgBuildRule*>(wizardWindow);
      ASSERT_NE(wizard, nullptr);
      EXPECT_EQ(wizard->CurrentPage(), wizard->PageWelcome);
      auto* next = Child<QPushButton>(wizardWindow, "btnNext");
      next->click();
      // Next stays disabled on the text page until text is entered.
      EXPECT_FALSE(next->isEnabled());
      Child<QPlainTextEdit>(wizardWindow, "memText")->setPlainText("win 1000");
      next->click();
      next->click();
      Child<QRadioButton>(wizardWindow, "rbAcceptMsg")->click();
      next->click();
      EXPECT_EQ(wizard->CurrentPage(), wizard->PageCompleteEditor);
      EXPECT_TRUE(Child<QRadioButton>(wizardWindow, "rbAcceptMsg")->isChecked());
      Child<QPushButton>(wizardWindow, "btnFinish")->click();
    });
    Child<QPushButton>(window, "btnBuild")->click();
    // Each letter becomes a class of both cases, the space becomes \s+, and each digit a 0-9
    // class.
    EXPECT_EQ(Child<QPlainTextEdit>(window, "memExp")->toPlainText(), "[wW][iI][nN]\\s+[0-9][0-9][0-9][0-9]");
    EXPECT_EQ(Child<QLineEdit>(window, "edtDesc")->text(), "win 1000");
    EXPECT_EQ(Child<QComboBox>(window, "cbType")->currentText(), "Message Headers");
    EXPECT_EQ(Child<QComboBox>(window, "cbField")->currentText(), "All Header Fields");
    // Choosing accept in the wizard leaves reject-on-match unticked.
    EXPECT_FALSE(Child<QCheckBox>(window, "cbxRejectTrue")->isChecked());
    Child<QPushButton>(window, "btnSave")->click();
  });
  const std::optional<TRuleRec> added = AddUserRule(*Config, Ui, Config->UserRules, Config->AcceptRules, nullptr);
  ASSERT_TRUE(added.has_value());
  // "All Header Fields" is stored as ALL.
  EXPECT_EQ(added->HeaderField, "ALL");
  EXPECT_FALSE(added->RejectOnMatch);
}

TEST_F(UserRulesTest, EditKeepsTheTypeAndViewingASystemRuleIsReadOnly) {
  TRuleRec accept;
  accept.RuleType = RuleType::AlwaysAccept;
  accept.Description = "Friends";
  accept.Expression = "hello";
  accept.HeaderField = "Subject";
  // A marker to show that editing keeps fields the dialog does not show.
  accept.Reserved[7] = 42;
  test::WhenModal([](QWidget* window) {
    EXPECT_FALSE(Child<QPushButton>(window, "btnBuild")->isVisible());
    // When editing, Build is hidden and the type cannot be changed.
    EXPECT_FALSE(Child<QComboBox>(window, "cbType")->isEnabled());
    EXPECT_FALSE(Child<QCheckBox>(window, "cbxRejectTrue")->isChecked());
    Child<QPlainTextEdit>(window, "memExp")->setPlainText("hello friend");
    Child<QPushButton>(window, "btnSave")->click();
  });
  ASSERT_TRUE(EditUserRule(*Config, Ui, accept, nullptr));
  EXPECT_EQ(accept.Expression, "hello\\sfriend");
  EXPECT_EQ(accept.RuleType, RuleType::AlwaysAccept);
  EXPECT_FALSE(accept.RejectOnMatch);
  // The marker survives the save.
  EXPECT_EQ(accept.Reserved[7], 42);

  TRuleRec system;
  system.Description = "Broken";
  system.HeaderField = "X-Odd";
  system.Expression = "(unclosed";
  test::WhenModal([](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), "Mailmoat Pro - Rule Definition  READ-ONLY");
    // X-Odd is not in the field list, so the dialog shows All Header Fields.
    EXPECT_EQ(Child<QComboBox>(window, "cbField")->currentText(), "All Header Fields");
    EXPECT_FALSE(Child<QPushButton>(window, "btnSave")->isEnabled());
    EXPECT_TRUE(Child<QPlainTextEdit>(window, "memExp")->isReadOnly());
    auto* close = Child<QPushButton>(window, "btnCancel");
    EXPECT_EQ(close->text(), "Close");
    // Testing a pattern that does not compile gives the error box checked below.
    Child<QPushButton>(window, "btnTest")->click();
    Child<QPushButton>(window, "Button1")->click();
    close->click();
  });
  ViewSystemRule(*Config, Ui, system, nullptr);
  EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Error: Error compiling fule. Please update your rules."});
  // Button1 opens help, recorded here as topic 80.
  EXPECT_EQ(Ui.HelpTopics, std::vector<int>{80});
}

}  // namespace
}  // namespace mailmoat
