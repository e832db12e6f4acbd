/*
 * Passes each check-view call on to the attached main window, turning std::string texts into
 * QString on the way. Each method first tests for a window, so calls made before Attach change
 * nothing, and the queries give fixed answers.
 */
#include "ui/main/MainCheckView.h"

#include "ui/common/QtText.h"
#include "ui/main/frmMain.h"

namespace mailmoat {

void TMainCheckView::SetPOPStatus(const std::string& text) {
  if (Window != nullptr) Window->SetPOPStatus(TextToQString(text));
}

void TMainCheckView::SetMessageStatus(const std::string& text) {
  if (Window != nullptr) Window->SetMessageStatus(TextToQString(text));
}

void TMainCheckView::SetServerName(const std::string& text) {
  if (Window != nullptr) Window->SetServerName(TextToQString(text));
}

// The window raises a maximum below 1 to 1, so an empty run still has a valid range.
void TMainCheckView::SetProgressMax(int max) {
  if (Window != nullptr) Window->SetProgressMax(max);
}

void TMainCheckView::SetProgress(int position) {
  if (Window != nullptr) Window->SetProgress(position);
}

// The window adds `by` to the present value and clamps it to the range, so overshooting stops at
// the maximum.
void TMainCheckView::StepProgress(int by) {
  if (Window != nullptr) Window->StepProgress(by);
}

// The window uses the panel's enum value as an index into its three status labels.
void TMainCheckView::SetPanelText(TStatusPanel panel, const std::string& text) {
  if (Window != nullptr) Window->SetPanelText(panel, TextToQString(text));
}

void TMainCheckView::EnableCheckCommands(bool enabled) {
  if (Window != nullptr) Window->EnableCheckCommands(enabled);
}

void TMainCheckView::EnableAbort(bool enabled) {
  if (Window != nullptr) Window->EnableAbort(enabled);
}

void TMainCheckView::SetTrayHint(const std::string& hint) {
  if (Window != nullptr) Window->SetTrayHint(TextToQString(hint));
}

void TMainCheckView::AnimateTray(bool on) {
  if (Window != nullptr) Window->AnimateTray(on);
}

// With no window the view reports not hidden.
bool TMainCheckView::HiddenInTray() const {
  return Window != nullptr && Window->HiddenInTray();
}

bool TMainCheckView::ShowCheckAndView(std::vector<THdrRec>& list, const std::string& caption) {
  return Window != nullptr && Window->ShowCheckAndView(list, TextToQString(caption));
}

void TMainCheckView::ShowSummary(const TRunCounters& counters, int waiting) {
  if (Window != nullptr) Window->ShowSummary(counters, waiting);
}

void TMainCheckView::ShowMailWaiting(const TMailWaitingNotice& notice) {
  if (Window != nullptr) Window->ShowMailWaiting(notice);
}

void TMainCheckView::WithdrawMailWaiting() {
  if (Window != nullptr) Window->WithdrawMailWaiting();
}

// With no window this reports success and leaves `error` untouched, so a missing window never
// counts as a failed sound.
bool TMainCheckView::PlaySound(const std::string& file, std::string& error) {
  return Window == nullptr || Window->PlaySound(file, error);
}

void TMainCheckView::HideToTray() {
  if (Window != nullptr) Window->HideToTray();
}

}  // namespace mailmoat
