#pragma once
// The owner of what is running. A feature registers its activity for as long as it runs
// (ActivityScope, or BeginActivity / EndActivity where the end comes in another call) and asks
// AskActivity before it starts on a request; it never looks at another feature's state.
// Safe from any thread (the update check registers from its own).
#include <windows.h>

#include <cstdint>

#include "app/activity_rules.h"

void BeginActivity(Activity activity);
void EndActivity(Activity activity);
bool ActivityRunning(Activity activity);
ActivitySet RunningActivities();

// What the table says for the request with what runs now.
Outcome AskActivity(Request request);

class ActivityScope {
 public:
  explicit ActivityScope(Activity activity) : activity_(activity) { BeginActivity(activity); }
  ~ActivityScope() { EndActivity(activity_); }
  ActivityScope(const ActivityScope&) = delete;
  ActivityScope& operator=(const ActivityScope&) = delete;

 private:
  Activity activity_;
};

// A request that a lower feature hands up to the shell (a pin asking to be edited): posted to
// the tray window, which asks the table and carries it out. wParam is the Request, lParam the
// feature's argument.
constexpr UINT kShellRequestMessage = WM_APP + 2;
void PostShellRequest(Request request, LPARAM argument);
