/*
 * Implements the recording host's scripted answers: each message box is recorded, then answered
 * from the front of its queue, or with the console host's default answer once the queue is empty.
 * Input boxes and don't-ask ticks take their answers from queues of their own. Timers are only
 * stored under ids counting up from 1, and run solely through FireTimer.
 */
#include "support/fakes/RecordingUiHost.h"

#include "core/ConsoleUiHost.h"

namespace mailmoat::test {

TMsgButton TRecordingUiHost::MessageBox(TMsgKind kind, const std::string& text, TMsgButtons buttons, int helpContext,
                                        const std::string& caption, TMsgButton defaultButton) {
  Boxes.push_back({kind, text, buttons, helpContext, caption});
  if (!Answers.empty()) {
    const TMsgButton answer = Answers.front();
    Answers.pop_front();
    return answer;
  }
  return TConsoleUiHost::DefaultAnswer(buttons, defaultButton);
}

bool TRecordingUiHost::InputBox(const std::string& caption, const std::string& prompt, std::string& value) {
  InputPrompts.push_back(caption + ": " + prompt + " [" + value + "]");
  std::optional<std::string> answer;
  if (!Inputs.empty()) {
    answer = Inputs.front();
    Inputs.pop_front();
  }
  // An empty queue and a scripted empty answer both count as Cancel, leaving `value` as it was.
  if (!answer) return false;
  value = *answer;
  return true;
}

TMsgButton TRecordingUiHost::MessageBoxDontAsk(TMsgKind kind, const std::string& text, TMsgButtons buttons,
                                               bool& dontAskAgain, const std::string& caption,
                                               TMsgButton defaultButton) {
  dontAskAgain = false;
  if (!DontAsk.empty()) {
    dontAskAgain = DontAsk.front();
    DontAsk.pop_front();
  }
  // This also consumes a scripted answer and records the box with help context 0.
  return MessageBox(kind, text, buttons, 0, caption, defaultButton);
}

int TRecordingUiHost::StartTimer(int intervalMs, std::function<void()> callback) {
  const int id = NextTimerId++;
  Timers[id] = {intervalMs, std::move(callback)};
  return id;
}

void TRecordingUiHost::FireTimer(int id) {
  auto it = Timers.find(id);
  if (it == Timers.end()) return;
  // Copied so the callback may call StopTimer, erasing its own entry, without destroying the
  // function while it runs.
  auto callback = it->second.second;
  callback();
}

}  // namespace mailmoat::test
