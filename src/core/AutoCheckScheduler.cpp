/*
 * Counts timer ticks towards the next automatic check and decides at each tick whether to start
 * one, and in which mode: view, eat or check only. Minutes() gives the interval and Elapsed counts
 * the ticks since the last reset. FirstShow arms the first tick. Tick may first hand back a
 * one-shot start-up delay, and while DelayRunning is set, further ticks return an empty result.
 * The caller then calls StartupDelayElapsed, which makes the decision that was put off.
 */
#include "core/AutoCheckScheduler.h"

#include "core/dataConfig.h"

namespace mailmoat {

TAutoCheckScheduler::TAutoCheckScheduler(TConfigData& config) : Config(config) {
}

int TAutoCheckScheduler::Minutes() const {
  // A quick start checks at the first tick even without automatic checks; otherwise it
  // would wait hidden for ever.
  return Config.AutoMins == 0 && Config.QuickMode ? 1 : Config.AutoMins;
}

bool TAutoCheckScheduler::TimerEnabled() const {
  return Minutes() != 0;
}

std::string TAutoCheckScheduler::Reset(const std::string& manualText) {
  Elapsed = 0;
  // Clears the count and returns the panel text: AutoMins 15 gives "Check in 15 mins". AutoMins,
  // not Minutes(), is tested, so a quick start without automatic checks shows the caller's manual
  // text.
  return Config.AutoMins != 0 ? "Check in " + std::to_string(Config.AutoMins) + " mins" : manualText;
}

void TAutoCheckScheduler::FirstShow() {
  if (Config.CheckOnStart) {
    DelayPending = true;
    // Puts the count one short, so the increment in Decide reaches the interval at the first tick:
    // with 10 minutes, Elapsed 9 becomes 10 and a check starts.
    Elapsed = Minutes() - 1;
  } else {
    DelayPending = false;
    if (Minutes() > 0) Elapsed = 0;
  }
}

TAutoCheckScheduler::TTick TAutoCheckScheduler::Tick(bool modalOpen) {
  // Ticks that arrive while the start-up delay runs are dropped; StartupDelayElapsed makes the
  // decision instead.
  if (DelayRunning) return {};
  if (Config.StartupCheckDelay > 0 && DelayPending) {
    // The window waits on a one-shot timer and stays responsive; this tick's decision is
    // taken when the delay has passed, with the flags as they are then.
    DelayPending = false;
    DelayRunning = true;
    Config.TryLog(TLogClass::Normal,
                  "# Startup check delay set. Sleeping " + std::to_string(Config.StartupCheckDelay) + " seconds");
    TTick tick;
    tick.DelaySeconds = Config.StartupCheckDelay;
    return tick;
  }
  return Decide(modalOpen);
}

TAutoCheckScheduler::TTick TAutoCheckScheduler::StartupDelayElapsed(bool modalOpen) {
  // A call without a running delay does nothing, so a late one-shot timer cannot start a second
  // check.
  if (!DelayRunning) return {};
  DelayRunning = false;
  return Decide(modalOpen);
}

TAutoCheckScheduler::TTick TAutoCheckScheduler::Decide(bool modalOpen) {
  TTick tick;
  const bool running = Config.CheckInProgress || Config.CheckStarting || Config.Dialing;
  const int minutes = Minutes();
  // Any of these resets the count, so after a check, a dialog or the preferences the full interval
  // starts again.
  if (running || minutes == 0 || modalOpen || Config.PrefsOpen) {
    tick.PanelText = running ? "in progress" : "";
    Elapsed = 0;
    return tick;
  }
  ++Elapsed;
  Config.AutoViewRun = false;
  // With 5 minutes and Elapsed 3, the panel shows "Check in 2 mins".
  if (Elapsed < minutes) {
    tick.PanelText = "Check in " + std::to_string(minutes - Elapsed) + " mins";
    return tick;
  }
  tick.PanelText = "in progress";
  Elapsed = 0;
  tick.Start = true;
  std::string line;
  // View wins over eat when both are set; only a view run sets AutoViewRun, which was cleared
  // above on every counted tick.
  if (Config.AutoView) {
    line = "@ Automatic check and view executing";
    tick.View = true;
    Config.AutoViewRun = true;
  } else if (Config.AutoType) {
    line = "@ Automatic check and eat executing";
    tick.Eat = true;
  } else {
    line = "@ Automatic check only executing";
  }
  Config.CheckAndView = tick.View;
  Config.TryLog(TLogClass::Normal, line);
  return tick;
}

}  // namespace mailmoat
