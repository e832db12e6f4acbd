#include "gui/support/MainWindowFixture.h"
#include "gui/support/Mnemonics.h"
#include "ui/archive/formMessageArchive.h"
#include "ui/archive/formMsg.h"
#include "ui/archive/formMsgReply.h"
#include "ui/common/HelpWindow.h"
#include "ui/config/dialogSetupWizard.h"
#include "ui/config/dlgBlacklist.h"
#include "ui/config/dlgClientSettings.h"
#include "ui/config/dlgLogOptions.h"
#include "ui/config/dlgProfileWizard.h"
#include "ui/config/dlgSelectImport.h"
#include "ui/config/formAddrImport.h"
#include "ui/config/formWizard.h"
#include "ui/config/frmProfileEditor.h"
#include "ui/config/frmSenderEdit.h"
#include "ui/diag/formCfgDump.h"
#include "ui/main/dlgOldDays.h"
#include "ui/main/frmAboutMmt.h"
#include "ui/main/frmMailWaiting.h"
#include "ui/main/frmSummary.h"
#include "ui/review/dlgRulesReport.h"
#include "ui/review/formHeaderListing.h"
#include "ui/review/formHeaders.h"
#include "ui/review/formRuleBuilder.h"
#include "ui/review/formUserRules.h"
#include "ui/update/TfrmUpdProxy.h"
#include "ui/update/formFilterUpdate.h"

namespace mailmoat {
namespace {

using test::WalkMnemonics;

class MnemonicsTest : public test::TMainWindowFixture {};

// Two captions with one Alt key in a window make the key only move the focus between them:
// every window and dialog, on every page, gives each key to one control.
TEST_F(MnemonicsTest, NoWindowGivesOneAltKeyToTwoControls) {
  EXPECT_EQ(test::MnemonicOf("&Next >"), QChar('N'));
  EXPECT_EQ(test::MnemonicOf("Check && &View"), QChar('V'));
  EXPECT_TRUE(test::MnemonicOf("Check && View").isNull());

  Start();
  QStringList clashes = WalkMnemonics(Main.get());
  const auto walk = [&clashes](QWidget& window) {
    window.show();
    clashes << WalkMnemonics(&window);
    window.close();
  };
  TConfigData& config = *Config;
  const TDialUpLine line{[] { return true; }, [] { return 0; }, [] {}, [](int) { return std::string(); }};
  std::vector<THdrRec> records(1);
  records[0].Reason = "ok";
  const std::filesystem::path spam = Dir / "1.spam";
  test::WriteTextFile(spam, "From: sam@example.net\r\nSubject: Pills\r\n\r\nBuy now.\r\n");
  std::vector<TAddrRecord> candidates;
  std::vector<ApprovedSenderRecord> senders;

  {
    TfrmAboutMmt w(Ui);
    walk(w);
  }
  {
    TfrmMailWaiting w("You have mail");
    walk(w);
  }
  {
    TfrmSummary w(TRunCounters{}, 0, Ui);
    walk(w);
  }
  {
    TdlgOldDays w(30, config.Registry);
    walk(w);
  }
  {
    TfrmHdrListing w(config, records);
    walk(w);
  }
  {
    TfrmHeaders w(config, records[0]);
    walk(w);
  }
  {
    TdlgBuildRule w;
    walk(w);
  }
  {
    TfrmUserRules w(config, Ui);
    walk(w);
  }
  {
    TdlgRulesReport w(config, Ui);
    walk(w);
  }
  {
    TfrmWizard w(config, Ui);
    walk(w);
  }
  {
    TdlgSetupWizard w(config, Ui, TSetupWizardWindows{});
    walk(w);
  }
  {
    TdlgProfileWizard w(config, Ui);
    walk(w);
  }
  {
    TfrmProfileEditor w(config, Ui);
    walk(w);
  }
  {
    TdlgClientSettings w(config, Ui);
    walk(w);
  }
  {
    TdlgBlacklist w(Ui, "127.0.0.1");
    walk(w);
  }
  {
    TfrmSenderEdit w(Ui);
    walk(w);
  }
  {
    TdlgSelectImport w(candidates, Ui);
    walk(w);
  }
  {
    TdlgAddrImport w(senders, Ui, Dir.Path());
    walk(w);
  }
  {
    TdlgLogOptions w(TLogOptions{});
    walk(w);
  }
  {
    TfrmCfgDump w(config, Ui, TDumpWindow{});
    walk(w);
  }
  {
    TfrmMsgArchive w(config, Ui, line, TArchiveWindows{});
    walk(w);
  }
  {
    TfrmMsg w(config, Ui, spam.string());
    walk(w);
  }
  {
    TfrmMsgReply w(config, Ui, line);
    walk(w);
  }
  {
    TfrmFilterUpdate w(config, Ui);
    walk(w);
  }
  {
    TfrmUpdProxy w(config);
    walk(w);
  }
  {
    THelpWindow w(Ui);
    walk(w);
  }
  EXPECT_TRUE(clashes.isEmpty()) << clashes.join("\n").toStdString();
}

}  // namespace
}  // namespace mailmoat
