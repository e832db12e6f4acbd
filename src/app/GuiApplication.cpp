#include "app/GuiApplication.h"

#include "check/dataModPOP3.h"
#include "check/dataModRAS.h"
#include "core/CommandLine.h"
#include "core/NewMailNotifier.h"
#include "core/SetupWizardModel.h"
#include "core/dataConfig.h"
#include "platform/Errors.h"
#include "platform/StopSignals.h"
#include "platform/WindowList.h"
#include "ui/common/A11yIds.h"
#include "ui/common/AppContext.h"
#include "ui/common/HelpWindow.h"
#include "ui/common/Icons.h"
#include "ui/common/KeyringUnlock.h"
#include "ui/common/QtUiHost.h"
#include "ui/common/SingleInstance.h"
#include "ui/main/MainCheckView.h"
#include "ui/main/ProgramWindows.h"
#include "ui/main/TrayIcon.h"
#include "ui/main/frmMain.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace mailmoat {

void SetUpApplication() {
  QApplication::setApplicationName("mailmoat");
  // No display name: Qt would append it to every window title, and the titles name the
  // program already.
  // The window class (X11 WM_CLASS, Wayland app id) names the launcher, mailmoat.desktop, so
  // that the desktop groups the windows under its icon.
  QApplication::setDesktopFileName("mailmoat");
  QApplication::setWindowIcon(ProgramIcon());
  QApplication::setQuitOnLastWindowClosed(false);
  InstallA11yIds(*qApp);
}

int RunWindowed(const TProgramOptions& options, const TAppPaths& paths, TPlatformServices services) {
  // Qt takes its own options (-style, -platform) from the arguments; ours were read already.
  int argc = 1;
  char name[] = "mailmoat";
  char* argv[] = {name, nullptr};
  QApplication app(argc, argv);
  SetUpApplication();

  TQtUiHost ui;
  services.FillFromDesktop();
  services.FillWindowsFromDesktop();
  TdataRas ras(std::move(services.Dialer));
  TConfigData config(paths, ui, ras.Dialer());
  config.Keyring = std::move(services.Keyring);
  ui.SetErrorSink([&config](const std::string& text) { config.TryLog(TLogClass::All, "! " + text); });
  // A second start shows the first copy's window and ends. The first listens before anything
  // else (a start-up box may wait for the user), and only a copy without the window (a
  // headless check holding the program directory) leaves the second with its box.
  const QString handOverPath = TSingleInstance::SocketPath(QString::fromStdString(paths.ProgramDir.string()));
  if (TSingleInstance::HandOver(handOverPath, std::chrono::milliseconds(0))) return 0;
  TSingleInstance instance;
  if (!instance.Listen(handOverPath))
    config.TryLog(TLogClass::All, "! A second start cannot show this window: " + instance.ErrorText().toStdString());
  // The start-up boxes (no profile, a failed upgrade) are real boxes here.
  config.ConfigDataCreate();
  if (config.TerminateRequested) return config.AnotherCopyRuns ? ExitAnotherCopyRuns : 1;
  ras.Attach(config);
  TMainCheckView view;
  ras.SetView(view);
  TNewMailNotifier notifier(config, view, *services.Windows, services.Processes);
  TdataPOP3 pop3(config, ras, view, notifier);
  TProgramWindows windows(config, ui, ras);
  TSystemTrayIcon tray;
  TAppContext context{ras, config, view, pop3, ui, windows, tray};

  THelpWindow help(ui);
  ui.SetHelpHandler([&help](int topic) { help.ShowTopic(topic); });

  bool quick = false;
  try {
    quick = ApplyCommandLine(config, options.Args);
  } catch (const EInOutError& e) {
    std::fprintf(stderr, "mailmoat: %s\n", e.what());
    return 1;
  }

  TfrmMain frmMain(context);
  view.Attach(&frmMain);
  ui.SetParentWindow(&frmMain);

  // SIGTERM and Ctrl+C close the window as File | Exit does.
  CatchStopSignals();
  QTimer signalPoll;
  QObject::connect(&signalPoll, &QTimer::timeout, [&frmMain, &signalPoll] {
    if (!StopSignalCaught()) return;
    signalPoll.stop();
    frmMain.close();
  });
  signalPoll.start(200);

  instance.OnShow([&frmMain] { frmMain.RestoreFromTray(); });
  TKeyringUnlock keyringUnlock(config);

  // A quick start shows the window for a moment and goes to the tray (ToolTray is on); the
  // automatic-check timer starts its check at the first tick, and the end of that run closes
  // the window.
  frmMain.show();
  // Passwords the locked keyring kept back are asked for with the window up.
  QTimer::singleShot(0, &frmMain, [&keyringUnlock] { keyringUnlock.Start(); });
  // A first start: the wizard, when wanted, opens over the window once it shows.
  if (!quick && AskForFirstSetup(config)) QTimer::singleShot(0, &frmMain, [&frmMain] { frmMain.OpenSetupWizard(); });
  const int code = QApplication::exec();
  help.close();
  return code != 0 ? code : frmMain.ExitCode();
}

}  // namespace mailmoat
