/*
 * Runs the modal dialog that writes a configuration dump. The user picks a file and how much
 * hardware and network detail to include, then Create File calls WriteConfigDump on the spot.
 * Progress comes back through callbacks that update the section label and the bar and let events
 * through. While the dump runs, the Busy flag disables the buttons and blocks a second run, Escape
 * and closing the window. After an attempt Cancel reads Close, and on success the user may open
 * the file.
 */
#include "ui/diag/frmCfgDump.h"

#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "ui/common/QtText.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace mailmoat {

namespace {
constexpr const char* DefaultFileName = "mmtdump.txt";
constexpr const char* IdleSection = "n/a";
}  // namespace

TfrmCfgDump::TfrmCfgDump(const TConfigData& config, TUiHost& ui, const TDumpWindow& window, QWidget* parent)
    : QDialog(parent), Config(config), Ui(ui), Window(window) {
  setObjectName("frmCfgDump");
  setWindowTitle("Create Configuration Dump . . . .");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setMinimumWidth(480);

  auto* gbOptions = new QGroupBox("Options", this);
  gbOptions->setObjectName("gbOptions");
  fneDumpFilename = new QLineEdit(gbOptions);
  fneDumpFilename->setObjectName("fneDumpFilename");
  // The program's own folder is not writable here; its data folder is the user's.
  fneDumpFilename->setText(TextToQString(Config.DataFile(DefaultFileName).string()));
  auto* lblDumpFilename = new QLabel("Create File:", gbOptions);
  lblDumpFilename->setObjectName("lblDumpFilename");
  lblDumpFilename->setBuddy(fneDumpFilename);
  auto* btnBrowse = new QToolButton(gbOptions);
  btnBrowse->setObjectName("btnBrowseDump");
  btnBrowse->setText("...");
  btnBrowse->setAccessibleName("Browse");
  btnBrowse->setToolTip("Choose the file to create");
  connect(btnBrowse, &QToolButton::clicked, this, [this] { Browse(); });
  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(lblDumpFilename);
  fileRow->addWidget(fneDumpFilename, 1);
  fileRow->addWidget(btnBrowse);

  rbBasic = new QRadioButton("Include only basic hardware and network information in the dump file.", gbOptions);
  rbBasic->setObjectName("rbBasic");
  rbDetailed = new QRadioButton("Include detailed hardware and network information in the dump file.", gbOptions);
  rbDetailed->setObjectName("rbDetailed");
  RadioButton1 = new QRadioButton("Do NOT include any hardware or network information in the dump file.", gbOptions);
  RadioButton1->setObjectName("RadioButton1");
  // The choice with no hardware or network information is selected at the start, so Level gives
  // None unless the user changes it.
  RadioButton1->setChecked(true);
  auto* options = new QVBoxLayout(gbOptions);
  options->addLayout(fileRow);
  options->addWidget(rbBasic);
  options->addWidget(rbDetailed);
  options->addWidget(RadioButton1);

  auto* gbProgress = new QGroupBox("Progress", this);
  gbProgress->setObjectName("gbProgress");
  auto* lblProcessingCaption = new QLabel("Processing:", gbProgress);
  lblProcessingCaption->setObjectName("lblProcessingCaption");
  lblProcessing = new QLabel(IdleSection, gbProgress);
  lblProcessing->setObjectName("lblProcessing");
  lblProcessing->setTextFormat(Qt::PlainText);
  pbProgress = new QProgressBar(gbProgress);
  pbProgress->setObjectName("pbProgress");
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  lblProcessingCaption->setBuddy(pbProgress);
  auto* sectionRow = new QHBoxLayout;
  sectionRow->addWidget(lblProcessingCaption);
  sectionRow->addWidget(lblProcessing, 1);
  auto* progress = new QVBoxLayout(gbProgress);
  progress->addLayout(sectionRow);
  progress->addWidget(pbProgress);

  btnCreateFile = new QPushButton("Create File", this);
  btnCreateFile->setObjectName("btnCreateFile");
  // Create File is the default, so Enter starts the dump. Cancel does not become the default when
  // it gets the focus.
  btnCreateFile->setDefault(true);
  btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAutoDefault(false);
  connect(btnCreateFile, &QPushButton::clicked, this, [this] { CreateFile(); });
  connect(btnCancel, &QPushButton::clicked, this, [this] { reject(); });
  auto* help = new QShortcut(QKeySequence::HelpContents, this);
  connect(help, &QShortcut::activated, this, [this] { Ui.ShowHelp(CfgDumpHelpTopic); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnCreateFile);
  buttons->addWidget(btnCancel);

  auto* column = new QVBoxLayout(this);
  column->addWidget(gbOptions);
  column->addWidget(gbProgress);
  column->addStretch(1);
  column->addLayout(buttons);
}

TPath TfrmCfgDump::DumpFile() const {
  QString text = fneDumpFilename->text().trimmed();
  // As a shell would read it: no folder named "~" is wanted.
  if (text == "~" || text.startsWith("~/")) text.replace(0, 1, QDir::homePath());
  const TPath typed(QStringToText(text));
  // A relative name is resolved against Config.Paths.ProgramDir, so "dump.txt" lands in the
  // program folder.
  return typed.is_absolute() ? typed : Config.Paths.ProgramDir / typed;
}

TDumpLevel TfrmCfgDump::Level() const {
  if (rbDetailed->isChecked()) return TDumpLevel::Detailed;
  if (rbBasic->isChecked()) return TDumpLevel::Basic;
  return TDumpLevel::None;
}

void TfrmCfgDump::Browse() {
  // The dialog opens in the folder of the current name as DumpFile resolves it and preselects only
  // its file name. A chosen file replaces the whole text.
  QFileDialog dialog(this, "Create File", QFileInfo(TextToQString(DumpFile().string())).path());
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter("Text Files (*.txt)");
  dialog.setDefaultSuffix("txt");
  dialog.selectFile(QFileInfo(fneDumpFilename->text()).fileName());
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    fneDumpFilename->setText(dialog.selectedFiles().constFirst());
}

// Busy is read by CreateFile, reject and closeEvent. The progress callbacks let events through, so
// without it a click could start a second dump or close the dialog during the first.
void TfrmCfgDump::SetBusyLook(bool busy) {
  Busy = busy;
  btnCreateFile->setEnabled(!busy);
  btnCancel->setEnabled(!busy);
  fneDumpFilename->setReadOnly(busy);
}

void TfrmCfgDump::CreateFile() {
  if (Busy) return;
  if (fneDumpFilename->text().trimmed().isEmpty()) {
    Ui.MessageBox(TMsgKind::Error, "Please enter the name of the file to create.", mbOK);
    fneDumpFilename->setFocus();
    return;
  }
  const TPath file = DumpFile();
  // Reset on each run, since a dialog left open after a run still shows the last result.
  pbProgress->setRange(0, 100);
  pbProgress->setValue(0);
  SetBusyLook(true);
  TDumpProgress progress;
  // The report is put together in one go; letting events through at each section is what
  // shows its name and the bar moving.
  progress.Section = [this](const std::string& section) {
    lblProcessing->setText(TextToQString(section));
    Ui.ProcessMessages();
  };
  progress.Position = [this](int position) {
    pbProgress->setValue(position);
    Ui.ProcessMessages();
  };
  std::string failure;
  try {
    // The cursor object lives only inside the try block, so the wait cursor is restored on failure
    // too, before any message box appears.
    const TBusyCursor busy(Ui);
    WriteConfigDump(Config, file, Level(), Window, progress);
  } catch (const std::exception& e) {
    failure = "The dump file " + file.string() + " could not be written:\r\n" + e.what();
  }
  SetBusyLook(false);
  // After any attempt this button only closes the dialog, and the label says so.
  btnCancel->setText("Close");
  if (!failure.empty()) {
    // A full bar would read as a dump that was made.
    pbProgress->setValue(0);
    lblProcessing->setText(IdleSection);
    Ui.MessageBox(TMsgKind::Error, failure, mbOK);
    fneDumpFilename->setFocus();
    return;
  }
  // Anything but Yes, including closing the box, leaves the file unopened.
  if (Ui.MessageBox(TMsgKind::Information, ConfigDumpCompletedText(), mbYes | mbNo) != mbYes) return;
  OpenFileOrTell(Ui, file.string());
}

void TfrmCfgDump::reject() {
  // Escape and the Cancel button both land here; while the dump runs they are ignored.
  if (Busy) return;
  QDialog::reject();
}

void TfrmCfgDump::closeEvent(QCloseEvent* event) {
  if (Busy) {
    // Closing from the title bar is refused the same way while busy.
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void ShowConfigDump(const TConfigData& config, TUiHost& ui, const TDumpWindow& window, QWidget* parent) {
  // The dialog lives on the stack for the modal run, so each call starts with the default file and
  // options.
  TfrmCfgDump dump(config, ui, window, parent);
  dump.exec();
}

}  // namespace mailmoat
