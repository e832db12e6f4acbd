#include "support/gui/FindChild.h"
#include "support/fakes/RecordingUiHost.h"
#include "ui/preferences/frmSenderEdit.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace mailmoat {
namespace {

// Types `entry` into a new dialog and presses OK; whether the dialog accepted it.
bool Enter(test::TRecordingUiHost& ui, const QString& entry) {
  TfrmSenderEdit dialog(ui);
  dialog.show();
  test::Child<QLineEdit>(&dialog, "edtAddress")->setText(entry);
  test::Child<QPushButton>(&dialog, "btnOk")->click();
  return dialog.result() == QDialog::Accepted && !dialog.isVisible();
}

TEST(SenderEditTest, APatternNeedsTheMarkerAndMustCompile) {
  test::TRecordingUiHost ui;
  // Brackets are refused in an address but are a pattern's character classes.
  EXPECT_FALSE(Enter(ui, "re:[a-z]+@(club\\.example"));
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_EQ(ui.Boxes[0].Caption, "Format Error");
  EXPECT_EQ(ui.Boxes[0].Text.rfind("The regular expression after re: is not valid:\r\nmissing closing parenthesis", 0),
            0u)
      << ui.Boxes[0].Text;
  EXPECT_TRUE(Enter(ui, "re:[a-z]+@club\\.example"));
  EXPECT_FALSE(Enter(ui, "[joe]@example.org"));
  EXPECT_EQ(ui.Boxes.back().Caption, "Format Error");

  // Without the marker, pattern syntax is compared letter for letter: the user is asked.
  ui.SetNextAnswer(mbNo);
  EXPECT_FALSE(Enter(ui, "*@example.com"));
  EXPECT_EQ(ui.Boxes.back().Kind, TMsgKind::Confirmation);
  EXPECT_EQ(ui.Boxes.back().Text,
            "*@example.com is compared letter for letter with the sender's address. To use a regular expression, "
            "begin the entry with re:\r\n\r\nKeep the entry as it is?");
  ui.SetNextAnswer(mbYes);
  EXPECT_TRUE(Enter(ui, "*@example.com"));
  const std::size_t asked = ui.Boxes.size();
  EXPECT_TRUE(Enter(ui, "news+weekly@shop.example"));
  EXPECT_EQ(ui.Boxes.size(), asked);
}

}  // namespace
}  // namespace mailmoat
