/*
 * Counts nested scopes under a mutex: the first creates the named event and the last closes it.
 */
#include "app/saving_marker.h"

#include <windows.h>

#include <cwchar>
#include <mutex>

namespace {

std::mutex g_marker_lock;
int g_depth = 0;
HANDLE g_marker = nullptr;

}  // namespace

SavingWorkScope::SavingWorkScope() {
  std::lock_guard<std::mutex> hold(g_marker_lock);
  if (g_depth++ > 0) return;
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\Quillet-saving-%lu", GetCurrentProcessId());
  // The event is never signalled; its existence is the message, and it ends with its last handle.
  g_marker = CreateEventW(nullptr, TRUE, FALSE, name);
}

SavingWorkScope::~SavingWorkScope() {
  std::lock_guard<std::mutex> hold(g_marker_lock);
  if (--g_depth > 0) return;
  if (g_marker != nullptr) CloseHandle(g_marker);
  g_marker = nullptr;
}
