/*
 * Tests the filter update window against a local update server. SetUp seeds a rules file holding
 * one disabled rule, and each test points the config's update URL at the server. A WhenModal
 * callback then drives the modal window through clicks and keys. Afterwards the test checks the
 * rules file, the config and the message boxes the host recorded. The cases are a successful
 * merge, an abort confirmed during a slow download, and proxy settings saved from the Advanced
 * dialog.
 */
#include "core/FileCompress.h"
#include "core/RuleFiles.h"
#include "core/dataConfig.h"
#include "support/gui/FindChild.h"
#include "support/gui/GuiTestHost.h"
#include "support/gui/ModalDriver.h"
#include "support/servers/UpdateServer.h"
#include "support/fakes/FakeDialer.h"
#include "ui/update/frmFilterUpdate.h"

#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace mailmoat {
namespace {

// Only id, expression and enabled vary between tests; the description follows from the id, so id 2
// gives "Rule 2".
TRuleRec Rule(std::int32_t id, const std::string& expression, bool enabled) {
  TRuleRec rule;
  rule.RuleID = id;
  rule.Description = "Rule " + std::to_string(id);
  rule.HeaderField = "Subject";
  rule.Expression = expression;
  rule.Enabled = enabled;
  return rule;
}

class FilterUpdateWindowTest : public testing::Test {
protected:
  void SetUp() override {
    // Skips before any config or rules file exists, so a machine without the interpreter reports a
    // skip, not a failure.
    if (!test::TUpdateServer::Available()) GTEST_SKIP() << "no " << test::TUpdateServer::Python;
    Config = std::make_unique<TConfigData>(TAppPaths::ForHome(Dir.Path()), Ui, Dialer);
    // Rule 1 with expression "old", disabled: the baseline each test merges into or must leave
    // byte for byte.
    WriteFileAtomic(Dir / "mmtrules.bin", CompressContainer(EncodeRules({Rule(1, "old", false)}, {})));
  }
  std::string RulesBytes() const { return ReadWholeFile(Dir / "mmtrules.bin"); }

  test::TTempDir Dir;
  test::TGuiTestHost Ui;
  test::TFakeDialer Dialer;
  // Built in SetUp from Dir, Ui and Dialer, which are declared earlier and so are destroyed after
  // it.
  std::unique_ptr<TConfigData> Config;
  test::TUpdateServer Server;
};

TEST_F(FilterUpdateWindowTest, UpdateMergesTheRulesAndClosesTheWindow) {
  ASSERT_TRUE(Server.Start()) << Server.LogText();
  // Rule 1 comes back with a new expression and enabled, and rule 2 is new and disabled, so the
  // merge has one update and one addition to count.
  Server.Serve(CompressContainer(EncodeRules({Rule(1, "new", true), Rule(2, "added", false)}, {})));
  Config->UpdateURL = Server.URL();
  test::WhenModal([](QWidget* window) {
    EXPECT_EQ(window->windowTitle(), "Mailmoat Pro Filter Update");
    EXPECT_EQ(test::Child<QLabel>(window, "lblStatus")->text(), "<idle>");
    EXPECT_FALSE(test::Child<QPushButton>(window, "btnAbort")->isVisible());
    test::Child<QPushButton>(window, "btnUpdate")->click();
  });
  // The merge keeps rule 1's local disabled state but takes its new expression, while the added
  // rule 2 ends up enabled though served disabled.
  EXPECT_TRUE(ShowFilterUpdate(*Config, Ui, nullptr));
  const std::vector<TRuleRec> rules = DecodeRules(DecompressContainer(RulesBytes()));
  ASSERT_EQ(rules.size(), 2u);
  EXPECT_EQ(rules[0].Expression, "new");
  EXPECT_FALSE(rules[0].Enabled);
  EXPECT_TRUE(rules[1].Enabled);
  EXPECT_EQ(Config->SysHeaderRules.size(), 2u);
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Text,
            "Your Mailmoat Pro filter rules have been updated successfully!\r\n"
            "1 rules updated and 1 new rules added");
}

TEST_F(FilterUpdateWindowTest, AbortAnsweredYesKeepsTheRulesAndTheWindow) {
  // The server waits before it answers, so Abort is pressed during the download.
  ASSERT_TRUE(Server.Start(1.5)) << Server.LogText();
  Server.Serve(CompressContainer(EncodeRules({Rule(2, "added", true)}, {})));
  Config->UpdateURL = Server.URL();
  const std::string before = RulesBytes();
  // Answers the confirmation box that Abort raises.
  Ui.SetNextAnswer(mbYes);
  bool stayedOpen = false;
  test::WhenModal([&](QWidget* window) {
    auto* abort = test::Child<QPushButton>(window, "btnAbort");
    // Queued before the Update click, so it runs while that click is still busy with the delayed
    // download: it waits for Abort to show, checks that Close, close() and Escape are all refused,
    // then aborts.
    QTimer::singleShot(0, window, [&, window, abort] {
      ASSERT_TRUE(QTest::qWaitFor([&] { return abort->isVisible(); }, 5000));
      EXPECT_FALSE(test::Child<QPushButton>(window, "btnClose")->isEnabled());
      EXPECT_FALSE(window->close());  // busy: refuses
      QTest::keyClick(window, Qt::Key_Escape);
      EXPECT_TRUE(window->isVisible());
      abort->click();
    });
    test::Child<QPushButton>(window, "btnUpdate")->click();
    // Read after the aborted click returns: the window must be open again, idle and ready for
    // another update.
    stayedOpen = window->isVisible() && !abort->isVisible() &&
                 test::Child<QPushButton>(window, "btnUpdate")->isEnabled() &&
                 test::Child<QLabel>(window, "lblStatus")->text() == "<idle>";
    test::Child<QPushButton>(window, "btnClose")->click();
  });
  // False because no update completed, and the rules file must be unchanged.
  EXPECT_FALSE(ShowFilterUpdate(*Config, Ui, nullptr));
  EXPECT_TRUE(stayedOpen);
  EXPECT_EQ(RulesBytes(), before);
  ASSERT_EQ(Ui.Boxes.size(), 1u);
  EXPECT_EQ(Ui.Boxes[0].Text, "Abort the filter rules update?");
}

TEST_F(FilterUpdateWindowTest, ProxySettingsAreSavedFromAdvanced) {
  test::WhenModal([](QWidget* window) {
    // Registered before Advanced is clicked so that it handles the proxy dialog the click opens.
    test::WhenModal([](QWidget* proxy) {
      EXPECT_EQ(proxy->windowTitle(), "Advanced - Proxy Server Settings");
      test::Child<QLineEdit>(proxy, "edtServer")->setText(" proxy.lan ");
      test::Child<QSpinBox>(proxy, "sePort")->setValue(3128);
      // Clear All resets the port to 80, so the saved port is 80, not the 3128 typed before.
      test::Child<QPushButton>(proxy, "btnClearAll")->click();
      EXPECT_EQ(test::Child<QSpinBox>(proxy, "sePort")->value(), 80);
      test::Child<QLineEdit>(proxy, "edtServer")->setText(" proxy.lan ");
      test::Child<QLineEdit>(proxy, "edtUserName")->setText("me");
      EXPECT_EQ(test::Child<QLineEdit>(proxy, "edtPassword")->echoMode(), QLineEdit::Password);
      test::Child<QPushButton>(proxy, "btnSave")->click();
    });
    test::Child<QPushButton>(window, "btnAdvanced")->click();
    test::Child<QPushButton>(window, "btnClose")->click();
  });
  EXPECT_FALSE(ShowFilterUpdate(*Config, Ui, nullptr));
  // The server name is saved trimmed of its spaces, and the password stays empty.
  EXPECT_EQ(Config->UpdateProxy, (TUpdateProxySettings{"proxy.lan", "me", "", 80}));
  EXPECT_NE(test::ReadTextFile(Dir / "Mailmoat.ini").find("[UpdateProxy]\nServer=proxy.lan\n"), std::string::npos);
}

}  // namespace
}  // namespace mailmoat
