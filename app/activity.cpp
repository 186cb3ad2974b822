#include "app/activity.h"

#include <atomic>

#include "app/app_state.h"

namespace {

std::atomic<ActivitySet> g_running{0};

}  // namespace

void BeginActivity(Activity activity) { g_running.fetch_or(ActivityBit(activity)); }

void EndActivity(Activity activity) { g_running.fetch_and(~ActivityBit(activity)); }

bool ActivityRunning(Activity activity) { return (g_running.load() & ActivityBit(activity)) != 0; }

ActivitySet RunningActivities() { return g_running.load(); }

Outcome AskActivity(Request request) { return DecideRequest(request, RunningActivities()); }

void PostShellRequest(Request request, LPARAM argument) {
  if (g_app.tray_window != nullptr)
    PostMessageW(g_app.tray_window, kShellRequestMessage, static_cast<WPARAM>(request), argument);
}
