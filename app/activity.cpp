/*
 * Keeps the running activities as bits in one atomic mask: beginning sets a bit, ending clears it,
 * and a request is judged against the mask. A bit is no count, so the first end clears an activity
 * that was begun twice.
 */
#include "app/activity.h"

#include <atomic>

#include "app/app_state.h"
#include "app/run_log.h"

namespace {

std::atomic<ActivitySet> g_running{0};

}  // namespace

void BeginActivity(Activity activity) { g_running.fetch_or(ActivityBit(activity)); }

void EndActivity(Activity activity) { g_running.fetch_and(~ActivityBit(activity)); }

bool ActivityRunning(Activity activity) { return (g_running.load() & ActivityBit(activity)) != 0; }

ActivitySet RunningActivities() { return g_running.load(); }

Outcome AskActivity(Request request) {
  // One snapshot serves both decision and log.
  const ActivitySet running = RunningActivities();
  const Outcome outcome = DecideRequest(request, running);
  if (outcome == Outcome::kIgnore) LogLine(L"Request %hs ignored (running 0x%x)", RequestName(request), running);
  return outcome;
}

void PostShellRequest(Request request, LPARAM argument) {
  if (g_app.tray_window != nullptr)
    PostMessageW(g_app.tray_window, kShellRequestMessage, static_cast<WPARAM>(request), argument);
}
