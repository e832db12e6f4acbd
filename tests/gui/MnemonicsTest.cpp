/*
 * Opens the main window, then builds and shows each of the program's windows and dialogs in turn.
 * It collects from WalkMnemonics every place where two controls share one Alt key. The test fails
 * with the whole list if any clash was found.
 */
#include "support/gui/MainWindowFixture.h"
#include "support/gui/Mnemonics.h"
#include "ui/archive/frmMsgArchive.h"
#include "ui/archive/frmMsg.h"
#include "ui/archive/frmMsgReply.h"
#include "ui/common/HelpWindow.h"
#include "ui/setup/dlgSetupWizard.h"
#include "ui/preferences/dlgBlacklist.h"
#include "ui/setup/dlgClientSettings.h"
#include "ui/preferences/dlgLogOptions.h"
#include "ui/setup/dlgProfileWizard.h"
#include "ui/preferences/dlgSelectImport.h"
#include "ui/preferences/dlgAddrImport.h"
#include "ui/preferences/frmWizard.h"
#include "ui/setup/frmProfileEditor.h"
#include "ui/preferences/frmSenderEdit.h"
#include "ui/diag/frmCfgDump.h"
#include "ui/main/dlgOldDays.h"
#include "ui/main/frmAboutMmt.h"
#include "ui/main/frmMailWaiting.h"
#include "ui/main/frmSummary.h"
#include "ui/rules/dlgRulesReport.h"
#include "ui/review/frmHdrListing.h"
#include "ui/review/frmHeaders.h"
#include "ui/rules/dlgBuildRule.h"
#include "ui/rules/frmUserRules.h"
#include "ui/update/frmUpdProxy.h"
#include "ui/update/frmFilterUpdate.h"

namespace mailmoat {
namespace {

using test::WalkMnemonics;

// Adds nothing to the main-window fixture; the test uses its Start, Main, Config, Ui and Dir.
class MnemonicsTest : public test::TMainWindowFixture {};

// Builds the window of type W from `args`, shows it and adds what WalkMnemonics finds.
template <typename W, typename... A>
void Walk(QStringList& clashes, A&&... args) {
  // The window is a local, so it is destroyed when the call returns and each window is walked
  // alone.
  W window(std::forward<A>(args)...);
  window.show();
  clashes << WalkMnemonics(&window);
  window.close();
}

// Two captions with one Alt key in a window make the key only move the focus between them:
// every window and dialog, on every page, gives each key to one control.
TEST_F(MnemonicsTest, NoWindowGivesOneAltKeyToTwoControls) {
  Start();
  QStringList clashes = WalkMnemonics(Main.get());
  TConfigData& config = *Config;
  // A dial-up line made of four lambdas returning true, 0, nothing and an empty string, enough to
  // build the archive and reply windows.
  const TDialUpLine line{[] { return true; }, [] { return 0; }, [] {}, [](int) { return std::string(); }};
  // One header record with a reason gives the listing a row, and the header window a record to
  // show.
  std::vector<THdrRec> records(1);
  records[0].Reason = "ok";
  const std::filesystem::path spam = Dir / "1.spam";
  // A small message on disk, for the message window to open by path.
  test::WriteTextFile(spam, "From: sam@example.net\r\nSubject: Pills\r\n\r\nBuy now.\r\n");
  // Empty lists are enough to build the two import dialogs.
  std::vector<TAddrRecord> candidates;
  std::vector<ApprovedSenderRecord> senders;

  Walk<TfrmAboutMmt>(clashes, Ui);
  Walk<TfrmMailWaiting>(clashes, "You have mail");
  Walk<TfrmSummary>(clashes, TRunCounters{}, 0, Ui);
  Walk<TdlgOldDays>(clashes, 30, config.Registry);
  Walk<TfrmHdrListing>(clashes, config, records);
  Walk<TfrmHeaders>(clashes, config, records[0]);
  Walk<TdlgBuildRule>(clashes);
  Walk<TfrmUserRules>(clashes, config, Ui);
  Walk<TdlgRulesReport>(clashes, config, Ui);
  Walk<TfrmWizard>(clashes, config, Ui);
  Walk<TdlgSetupWizard>(clashes, config, Ui, TSetupWizardWindows{});
  Walk<TdlgProfileWizard>(clashes, config, Ui);
  Walk<TfrmProfileEditor>(clashes, config, Ui);
  Walk<TdlgClientSettings>(clashes, config, Ui);
  Walk<TdlgBlacklist>(clashes, Ui, "127.0.0.1");
  Walk<TfrmSenderEdit>(clashes, Ui);
  Walk<TdlgSelectImport>(clashes, candidates, Ui);
  Walk<TdlgAddrImport>(clashes, senders, Ui, Dir.Path());
  Walk<TdlgLogOptions>(clashes, TLogOptions{});
  Walk<TfrmCfgDump>(clashes, config, Ui, TDumpWindow{});
  Walk<TfrmMsgArchive>(clashes, config, Ui, line, TArchiveWindows{});
  Walk<TfrmMsg>(clashes, config, Ui, spam.string());
  Walk<TfrmMsgReply>(clashes, config, Ui, line);
  Walk<TfrmFilterUpdate>(clashes, config, Ui);
  Walk<TfrmUpdProxy>(clashes, config);
  Walk<THelpWindow>(clashes, Ui);
  // All clashes are joined into the failure message, so one run reports every window at once.
  EXPECT_TRUE(clashes.isEmpty()) << clashes.join("\n").toStdString();
}

}  // namespace
}  // namespace mailmoat
