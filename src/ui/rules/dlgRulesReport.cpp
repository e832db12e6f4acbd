/*
 * Builds the Filter Rules Report dialog and turns its choices into the TRulesReportOptions that
 * TConfigData::CreateRulesReport writes. The constructor lays out three rule-list checkboxes, a
 * file field with a browse button, and an open-when-done checkbox. Generate reads those widgets,
 * and the Generate button's slot closes the dialog only when Generate returns true. Browse only
 * rewrites the file field, so the path shown when Generate runs is the one written.
 * ShowRulesReport runs the dialog modally on the stack.
 */
#include "ui/rules/dlgRulesReport.h"

#include "core/RulesReport.h"
#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "ui/common/QtText.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace mailmoat {

// Config and Ui are held by reference. ShowRulesReport keeps the dialog inside its own call, so
// both outlive it there.
TdlgRulesReport::TdlgRulesReport(TConfigData& config, TUiHost& ui, QWidget* parent)
    : QDialog(parent), Config(config), Ui(ui) {
  setObjectName("dlgRulesReport");
  setWindowTitle("Filter Rules Report");
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setMinimumWidth(420);

  auto* lblIntro = new QLabel(
      "Select the rules that you would like to include in this report and click the Generate button to continue.",
      this);
  lblIntro->setObjectName("lblIntro");
  lblIntro->setWordWrap(true);
  // All four boxes made here start checked, so by default every rule list is reported and the
  // report is opened.
  const auto check = [this](const char* text, const char* name) {
    auto* box = new QCheckBox(text, this);
    box->setObjectName(name);
    box->setChecked(true);
    return box;
  };
  ckSystemHdr = check("Include System &Header Rules", "ckSystemHdr");
  ckSystemBody = check("Include System &Body Rules", "ckSystemBody");
  ckUser = check("Include all &User Defined Rules", "ckUser");

  feReportFile = new QLineEdit(this);
  feReportFile->setObjectName("feReportFile");
  // The starting path is the data file with the default report name. Generate puts the same path
  // back if the field is left blank.
  feReportFile->setText(TextToQString(Config.DataFile(DefaultRulesReportFileName).string()));
  auto* lblFile = new QLabel("&Save to:", this);
  lblFile->setObjectName("lblFile");
  lblFile->setBuddy(feReportFile);
  auto* btnBrowse = new QToolButton(this);
  btnBrowse->setObjectName("btnBrowse");
  btnBrowse->setText("...");
  btnBrowse->setAccessibleName("Browse");
  btnBrowse->setToolTip("Choose the report file");
  connect(btnBrowse, &QToolButton::clicked, this, [this] { Browse(); });
  ckOpen = check("&Open Report in the text editor when done", "ckOpen");

  auto* btnGenerate = new QPushButton("&Generate", this);
  btnGenerate->setObjectName("btnGenerate");
  btnGenerate->setDefault(true);
  auto* btnCancel = new QPushButton("Cancel", this);
  btnCancel->setObjectName("btnCancel");
  btnCancel->setAutoDefault(false);
  connect(btnGenerate, &QPushButton::clicked, this, [this] {
    // Nothing may escape a slot: whatever the report could not do is said in a box.
    try {
      // A false from Generate keeps the dialog open so the user can change the choices or the
      // path. An exception is logged with a leading "! " and shown, and the dialog also stays
      // open.
      if (Generate()) accept();
    } catch (const std::exception& e) {
      Config.TryWriteLog(std::string("! ") + e.what());
      Ui.MessageBox(TMsgKind::Error, e.what(), mbOK);
    }
  });
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);

  auto* fileRow = new QHBoxLayout;
  fileRow->addWidget(lblFile);
  fileRow->addWidget(feReportFile, 1);
  fileRow->addWidget(btnBrowse);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(btnGenerate);
  buttons->addWidget(btnCancel);
  auto* column = new QVBoxLayout(this);
  column->addWidget(lblIntro);
  column->addSpacing(6);
  column->addWidget(ckSystemHdr);
  column->addWidget(ckSystemBody);
  column->addWidget(ckUser);
  column->addSpacing(6);
  column->addLayout(fileRow);
  column->addWidget(ckOpen);
  column->addStretch(1);
  column->addLayout(buttons);
}

bool TdlgRulesReport::Generate() {
  // A blank or all-space field falls back to the default path. The field is updated too, so the
  // user sees where the report went.
  if (feReportFile->text().trimmed().isEmpty()) {
    feReportFile->setText(TextToQString(Config.DataFile(DefaultRulesReportFileName).string()));
  }
  TRulesReportOptions options;
  options.SystemHeader = ckSystemHdr->isChecked();
  options.SystemBody = ckSystemBody->isChecked();
  options.User = ckUser->isChecked();
  // The name is trimmed, so spaces typed before or after the path are not part of it.
  options.FileName = QStringToText(feReportFile->text().trimmed());
  options.OpenWhenDone = ckOpen->isChecked();
  return Config.CreateRulesReport(options);
}

void TdlgRulesReport::Browse() {
  // The file dialog starts at the current field text and adds .txt to a name typed without a
  // suffix. Cancel or an empty selection leaves the field as it was.
  QFileDialog dialog(this, "Save to", feReportFile->text(), "Text Files (*.txt)");
  dialog.setObjectName("dlgReportFile");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("txt");
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    feReportFile->setText(dialog.selectedFiles().first());
  }
}

// The exec result is dropped, so the caller is not told whether a report was written.
void ShowRulesReport(TConfigData& config, TUiHost& ui, QWidget* parent) {
  TdlgRulesReport dialog(config, ui, parent);
  dialog.exec();
}

}  // namespace mailmoat
