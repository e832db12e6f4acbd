/*
 * A wizard that collects a search text, a rule type with the header field to search, and whether a
 * match rejects or accepts; BuildRule then turns those answers into a TRuleRec. Pages are
 * registered with AddPage and chained into two routes. The default route opens on a welcome page
 * and ends on a completion page that hands the rule to an editor, while the quick-add route starts
 * at the search text and ends on a save page. Enter and leave hooks show Finish only on completion
 * pages, keep the text page's flags in step with the text and preset the rejection page.
 * CreateRuleFromText runs the quick-add route on selected text and saves the rule into the
 * configuration.
 */
#include "ui/rules/dlgBuildRule.h"

#include "core/UiHost.h"
#include "core/dataConfig.h"
#include "ui/common/QtText.h"
#include "ui/common/WizardPages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace mailmoat {

namespace {

constexpr const char* WizardCaption = "Mailmoat Pro Rules Wizard";

// Header field names stored in a rule, indexed by the look-where choice: 0 Subject, 1 TOCC, 2
// From, 3 ALL.
constexpr std::array<const char*, 4> LookWhereFields = {"Subject", "TOCC", "From", "ALL"};
// Index of ALL, used when no choice or an out-of-range choice is given.
constexpr int DefaultLookWhere = 3;

QLabel* WrappedLabel(const QString& text, const char* name, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setObjectName(name);
  label->setWordWrap(true);
  return label;
}

QRadioButton* Radio(const QString& text, const char* name, QWidget* parent) {
  auto* button = new QRadioButton(text, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

// Out-of-range choices fall back to ALL: LookWhereField(2) gives From, while LookWhereField(7) and
// LookWhereField(-1) give ALL.
const char* LookWhereField(int choice) {
  return choice >= 0 && choice < static_cast<int>(LookWhereFields.size())
             ? LookWhereFields[static_cast<std::size_t>(choice)]
             : LookWhereFields[DefaultLookWhere];
}

TdlgBuildRule::TdlgBuildRule(QWidget* parent) : TWizardFrame(parent) {
  setObjectName("dlgBuildRule");
  setWindowTitle("Mailmoat Pro Rule Wizard");
  setMinimumSize(500, 360);
  // The accessible name is set only when the frame has a page stack with that name.
  if (auto* pages = findChild<QStackedWidget*>("pgWizard")) pages->setAccessibleName(WizardCaption);

  QWidget* welcome =
      WizardOuterPage("wmWelcomeWizardPage1", "Mailmoat Pro Rule Wizard",
                      "This Wizard will walk you through you creating a\nnew rule for filtering spam email.\n\n"
                      "Click Next when you are ready to begin...");

  QVBoxLayout* body = nullptr;
  // WizardInteriorPage sets body to the new page's layout; each page's widgets go into it before
  // the next call replaces it.
  QWidget* textPage = WizardInteriorPage("wmPageText", "Search Text", "Specify the text to search for in messages.",
                                         body, WizardCaption);
  auto* lblText = WrappedLabel(
      "Type or paste in the text that you want to search for in messages below. This will become the basis of your "
      "new rule. You can enter a maximum of 128 characters.",
      "lblText", textPage);
  memText = new QPlainTextEdit(textPage);
  memText->setObjectName("memText");
  memText->setTabChangesFocus(true);
  lblText->setBuddy(memText);
  // Starts ticked, so BuildRule uses the caller's digit mode unless the user clears the box.
  ckNumbers = new QCheckBox("N&umbers in text above can match any number when checking messages.", textPage);
  ckNumbers->setObjectName("ckNumbers");
  ckNumbers->setChecked(true);
  body->addWidget(lblText);
  body->addWidget(memText, 1);
  body->addWidget(ckNumbers);
  // Each edit goes through TextChanged, which enforces the length limit and sets the text page's
  // flags.
  connect(memText, &QPlainTextEdit::textChanged, this, [this] { TextChanged(); });

  QWidget* typePage =
      WizardInteriorPage("wmInteriorWizardPage2", "Rule Type",
                         "Specifies where Mailmoat will apply the rule against messages.", body, WizardCaption);
  rbHeaders = Radio("Apply this rule to the &Headers of messages.", "rbHeaders", typePage);
  rbHeaders->setChecked(true);
  rgWhereHeaders = new QGroupBox("Look Where?", typePage);
  rgWhereHeaders->setObjectName("rgWhereHeaders");
  // Button ids are the look-where indices, so checkedId maps straight onto LookWhereFields.
  WhereChoices = new QButtonGroup(this);
  auto* whereGrid = new QGridLayout(rgWhereHeaders);
  const std::array<std::pair<const char*, const char*>, 4> where = {{{"&Subject Field", "rbWhereSubject"},
                                                                     {"&To, CC, X-Rcpt Fields", "rbWhereToCc"},
                                                                     {"F&rom Field", "rbWhereFrom"},
                                                                     {"&All Header Fields", "rbWhereAll"}}};
  for (int i = 0; i < static_cast<int>(where.size()); ++i) {
    auto* choice =
        Radio(where[static_cast<std::size_t>(i)].first, where[static_cast<std::size_t>(i)].second, rgWhereHeaders);
    WhereChoices->addButton(choice, i);
    // Two columns, filled one column after the other.
    whereGrid->addWidget(choice, i % 2, i / 2);
  }
  WhereChoices->button(DefaultLookWhere)->setChecked(true);
  rbBody = Radio("Apply this rule to the B&ody of messages.", "rbBody", typePage);
  rbAlwaysAccept =
      Radio("Al&ways accept rule - applied only against the Subject of messages.", "rbAlwaysAccept", typePage);
  // Groups the three rule types so that exactly one stays checked; the look-where buttons are in a
  // separate group.
  auto* typeChoices = new QButtonGroup(this);
  for (QRadioButton* b : {rbHeaders, rbBody, rbAlwaysAccept}) typeChoices->addButton(b);
  auto* whereRow = new QHBoxLayout;
  whereRow->addSpacing(24);
  whereRow->addWidget(rgWhereHeaders, 1);
  body->addWidget(rbHeaders);
  body->addLayout(whereRow);
  body->addWidget(rbBody);
  body->addWidget(rbAlwaysAccept);
  body->addStretch(1);
  for (QRadioButton* b : {rbHeaders, rbBody, rbAlwaysAccept}) {
    // toggled fires both for the button turned on and for the one turned off; TypeChanged only
    // reads the current state.
    connect(b, &QRadioButton::toggled, this, [this] { TypeChanged(); });
  }

  QWidget* rejectPage = WizardInteriorPage("wmInteriorWizardPage3", "Rejection Setting",
                                           "Reject or Accept a message when a match is found.", body, WizardCaption);
  rbRejectMsg = Radio("&Reject all messages that match on this rule.", "rbRejectMsg", rejectPage);
  rbRejectMsg->setChecked(true);
  rbAcceptMsg = Radio("&Accept all messages that match on this rule.", "rbAcceptMsg", rejectPage);
  body->addWidget(rbRejectMsg);
  body->addWidget(rbAcceptMsg);
  body->addStretch(1);

  QWidget* completeEditor = WizardOuterPage(
      "wmCompleteWizardPage1", "Rule Wizard Completed!",
      "Click Finish and this Wizard will build your new rule\nand enter the information into the fields on "
      "the \nprevious form where you can then save it for use.");
  QWidget* completeSave = WizardOuterPage(
      "wmCompleteWizardPage2", "Rule Wizard Completed!",
      "Click Finish and this Wizard will build your new rule\nand and save it with your other rules. You can view\n"
      "or edit it at any time on the Filter Rules tab located\nin Preferences (File | Preferences).");

  // The welcome, type and rejection pages start with flags {true, true, false}. The text page
  // starts with all flags false until TextChanged sets its second flag, and both completion pages
  // have the third flag set.
  PageWelcome = AddPage(welcome, {true, true, false});
  PageText = AddPage(textPage, {false, false, false});
  PageType = AddPage(typePage, {true, true, false});
  PageRejection = AddPage(rejectPage, {true, true, false});
  PageCompleteEditor = AddPage(completeEditor, {true, false, true});
  PageCompleteSave = AddPage(completeSave, {true, false, true});
  // The default route ends on the editor completion page; quick-add skips the welcome page and
  // ends on the save page.
  AddRoute(RouteDefault, {PageWelcome, PageText, PageType, PageRejection, PageCompleteEditor});
  AddRoute(RouteQuickAdd, {PageText, PageType, PageRejection, PageCompleteSave});
  SetEnterHook([this](int page) { EnterPage(page); });
  SetLeaveHook([this](int from, int to, bool forward) { return LeavePage(from, to, forward); });
}

void TdlgBuildRule::SetSearchText(const QString& text) {
  QString lines = text;
  // A selection in a text box breaks its lines with the Unicode separators.
  lines.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  lines.replace(QChar::LineSeparator, QLatin1Char('\n'));
  // The allowance grows to fit a longer selection so that it is not cut down; a 300-character
  // selection gets an allowance of 300 when MaxTypedText is smaller. It is set before
  // setPlainText, whose textChanged signal runs TextChanged with the new limit.
  AllowedLength = std::max<int>(MaxTypedText, static_cast<int>(lines.size()));
  memText->setPlainText(lines);
}

QString TdlgBuildRule::SearchText() const {
  return memText->toPlainText();
}

bool TdlgBuildRule::NumbersMatchAnyNumber() const {
  return ckNumbers->isChecked();
}

TdlgBuildRule::TKind TdlgBuildRule::Kind() const {
  if (rbBody->isChecked()) return TKind::Body;
  if (rbAlwaysAccept->isChecked()) return TKind::AlwaysAccept;
  return TKind::Header;
}

int TdlgBuildRule::LookWhere() const {
  const int id = WhereChoices->checkedId();
  // When no button is checked the id is -1, which maps to ALL.
  return id < 0 ? DefaultLookWhere : id;
}

bool TdlgBuildRule::RejectSelected() const {
  return rbRejectMsg->isChecked();
}

// anyNumber is applied to the text's digits only when the numbers box is ticked; otherwise digits
// match literally.
TRuleRec TdlgBuildRule::BuildRule(TDigitMode anyNumber) const {
  const std::string text = QStringToText(SearchText());
  TRuleRec rule;
  rule.Description = TextToRuleDescription(text);
  rule.Expression = TextToExpression(text, NumbersMatchAnyNumber() ? anyNumber : TDigitMode::Literal);
  // New rules get a weight of 1 and start enabled.
  rule.Weight = 1;
  rule.Enabled = true;
  rule.RejectOnMatch = RejectSelected();
  switch (Kind()) {
    case TKind::Header:
      rule.RuleType = RuleType::Header;
      rule.HeaderField = LookWhereField(LookWhere());
      break;
    case TKind::Body:
      rule.RuleType = RuleType::Body;
      // Body rules still carry the look-where field, although the look-where group is disabled for
      // them.
      rule.HeaderField = LookWhereField(LookWhere());
      break;
    case TKind::AlwaysAccept:
      rule.RuleType = RuleType::AlwaysAccept;
      // Always-accept rules search the Subject whatever the look-where choice.
      rule.HeaderField = "Subject";
      break;
  }
  return rule;
}

void TdlgBuildRule::EnterPage(int page) {
  const bool completion = page == PageCompleteEditor || page == PageCompleteSave;
  // Finish is shown only on the two completion pages.
  if (auto* finish = findChild<QPushButton*>("btnFinish")) finish->setVisible(completion);
  if (page == PageText) {
    // Re-applies the text page's flags on each entry, as the text may have been set before the
    // page was shown.
    TextChanged();
    memText->setFocus();
  }
}

bool TdlgBuildRule::LeavePage(int from, int to, bool forward) {
  // The rejection page opens on what suits the chosen type: an always-accept rule can only
  // accept. Once there, the user's choice is kept when moving on or back.
  if (forward && from == PageType && to == PageRejection) {
    const bool alwaysAccept = rbAlwaysAccept->isChecked();
    rbAcceptMsg->setChecked(alwaysAccept);
    rbRejectMsg->setChecked(!alwaysAccept);
    rbRejectMsg->setEnabled(!alwaysAccept);
    // The header window saves header and body rules as rejecting what they match.
    rbAcceptMsg->setEnabled(!alwaysAccept && Route() != RouteQuickAdd);
  }
  return true;
}

void TdlgBuildRule::TextChanged() {
  QString text = memText->toPlainText();
  // Text longer than the allowance is cut. Signals are blocked while the text is replaced so this
  // handler does not run again, and the cursor moves to the end.
  if (text.size() > AllowedLength) {
    text.truncate(AllowedLength);
    const QSignalBlocker block(memText);
    memText->setPlainText(text);
    memText->moveCursor(QTextCursor::End);
  }
  // The allowance shrinks with the text but never below MaxTypedText. With 300 allowed and the
  // text cut to 250, 250 stays allowed; a 50-character text leaves MaxTypedText.
  AllowedLength = std::max<int>(MaxTypedText, std::min<int>(AllowedLength, static_cast<int>(text.size())));
  // Blanks alone would make a rule that matches nearly every message.
  const bool hasText = !text.trimmed().isEmpty();
  SetFlags(PageText, {false, hasText, false});
}

void TdlgBuildRule::TypeChanged() {
  // Look-where applies only to header rules.
  rgWhereHeaders->setEnabled(rbHeaders->isChecked());
}

bool CreateRuleFromText(TConfigData& config, TUiHost& ui, const QString& selectedText, QWidget* parent) {
  TdlgBuildRule wizard(parent);
  // The quick-add route is set before Restart, so the run starts from that route; the text is
  // seeded after the restart.
  wizard.UseRoute(TdlgBuildRule::RouteQuickAdd);
  wizard.Restart();
  wizard.SetSearchText(selectedText);
  // A cancelled wizard, or a text made only of blanks, creates nothing and returns false.
  if (wizard.exec() != QDialog::Accepted || wizard.SearchText().trimmed().isEmpty()) return false;

  {
    const TBusyCursor busy(ui);
    // Digits in the text match any digit when the numbers box is ticked.
    TRuleRec rule = wizard.BuildRule(TDigitMode::AnyDigit);
    // Every rule saved here rejects on match, whatever the rejection page showed.
    rule.RejectOnMatch = true;
    // Always-accept rules go to AcceptRules; header and body rules go to UserRules.
    if (rule.RuleType == RuleType::AlwaysAccept) {
      config.AcceptRules.push_back(rule);
    } else {
      config.UserRules.push_back(rule);
    }
  }
  // A failure has been reported; the rule stays in the lists and is written by the next save.
  return config.SaveRules();
}

}  // namespace mailmoat
