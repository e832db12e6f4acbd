#include "gui/support/FindChild.h"
#include "support/RecordingUiHost.h"
#include "ui/config/frmSenderEdit.h"

#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

namespace mailmoat {
namespace {

using test::Child;

struct TDialog {
  explicit TDialog(test::TRecordingUiHost& ui) : Window(ui) {
    Window.show();
    Address = Child<QLineEdit>(&Window, "edtAddress");
    Ok = Child<QPushButton>(&Window, "btnOk");
  }
  TfrmSenderEdit Window;
  QLineEdit* Address = nullptr;
  QPushButton* Ok = nullptr;
};

TEST(SenderEditTest, APatternNeedsTheMarkerAndMustCompile) {
  test::TRecordingUiHost ui;
  TDialog marked(ui);
  // Brackets are refused in an address but are a pattern's character classes.
  marked.Address->setText("re:[a-z]+@(club\\.example");
  marked.Ok->click();
  ASSERT_EQ(ui.Boxes.size(), 1u);
  EXPECT_EQ(ui.Boxes[0].Caption, "Format Error");
  EXPECT_EQ(ui.Boxes[0].Text.rfind("The regular expression after re: is not valid:\r\nmissing closing parenthesis", 0),
            0u)
      << ui.Boxes[0].Text;
  EXPECT_TRUE(marked.Window.isVisible());
  marked.Address->setText("re:[a-z]+@club\\.example");
  marked.Ok->click();
  EXPECT_EQ(marked.Window.result(), QDialog::Accepted);
  EXPECT_EQ(marked.Window.Entered().Address, "re:[a-z]+@club\\.example");

  // Without the marker, pattern syntax is compared letter for letter: the user is asked.
  TDialog unmarked(ui);
  unmarked.Address->setText("*@example.com");
  ui.SetNextAnswer(mbNo);
  unmarked.Ok->click();
  ASSERT_EQ(ui.Boxes.size(), 2u);
  EXPECT_EQ(ui.Boxes[1].Kind, TMsgKind::Confirmation);
  EXPECT_EQ(ui.Boxes[1].Text,
            "*@example.com is compared letter for letter with the sender's address. To use a regular expression, "
            "begin the entry with re:\r\n\r\nKeep the entry as it is?");
  EXPECT_TRUE(unmarked.Window.isVisible());
  ui.SetNextAnswer(mbYes);
  unmarked.Ok->click();
  EXPECT_EQ(unmarked.Window.result(), QDialog::Accepted);

  // A plain address asks nothing; brackets stay refused in it.
  TDialog plain(ui);
  plain.Address->setText("news+weekly@shop.example");
  plain.Ok->click();
  EXPECT_EQ(plain.Window.result(), QDialog::Accepted);
  TDialog bracketed(ui);
  bracketed.Address->setText("[joe]@example.org");
  bracketed.Ok->click();
  EXPECT_EQ(ui.Boxes.back().Caption, "Format Error");
  EXPECT_TRUE(bracketed.Window.isVisible());
  EXPECT_EQ(ui.Boxes.size(), 4u);
}

}  // namespace
}  // namespace mailmoat
