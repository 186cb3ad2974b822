#pragma once
// While the user's work is being written on the way out (a recording's GIF, the pins at exit),
// a named event "Local\Quillet-saving-<process id>" exists. An installer that asked this copy
// to quit waits for it to go instead of ending the process by force after its usual grace, so
// a long recording is not lost to an update. Nested scopes share one event; any thread.
class SavingWorkScope {
 public:
  SavingWorkScope();
  ~SavingWorkScope();
  SavingWorkScope(const SavingWorkScope&) = delete;
  SavingWorkScope& operator=(const SavingWorkScope&) = delete;
};
