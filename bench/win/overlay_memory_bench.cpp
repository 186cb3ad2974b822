// What a capture leaves in memory under the real window system: the resident (working set) and
// peak memory of a running Quillet.exe when idle, with the overlay open, 5 s and 40 s after it
// closed, and after five captures in a row, each as the growth over idle in frames of the
// virtual screen (width x height x 4 bytes). The overlay keeps its images for 30 s after it
// closes, so the 5 s figure shows them kept and the 40 s figure shows them gone.
#include <windows.h>
#include <psapi.h>

#include <cstdio>
#include <string>

namespace {

struct Quillet {
  PROCESS_INFORMATION process{};
  HWND tray = nullptr;
};

struct WindowSearch {
  const wchar_t* class_name;
  DWORD pid;
  bool visible_only;
  HWND found;
};

BOOL CALLBACK FindWindowOfClass(HWND window, LPARAM lparam) {
  auto* search = reinterpret_cast<WindowSearch*>(lparam);
  wchar_t name[64] = {};
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == search->pid && GetClassNameW(window, name, 64) > 0 && wcscmp(name, search->class_name) == 0 &&
      (!search->visible_only || IsWindowVisible(window))) {
    search->found = window;
    return FALSE;
  }
  return TRUE;
}

HWND WindowOf(const Quillet& q, const wchar_t* class_name, bool visible_only = false) {
  WindowSearch search{class_name, q.process.dwProcessId, visible_only, nullptr};
  EnumWindows(FindWindowOfClass, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

template <typename Condition>
bool WaitFor(Condition condition, DWORD timeout_ms) {
  const DWORD start = GetTickCount();
  while (!condition()) {
    if (GetTickCount() - start > timeout_ms) return false;
    Sleep(20);
  }
  return true;
}

struct Memory {
  double resident_mb = 0, peak_mb = 0;
};

Memory Measure(const Quillet& q) {
  PROCESS_MEMORY_COUNTERS counters{};
  counters.cb = sizeof counters;
  GetProcessMemoryInfo(q.process.hProcess, &counters, sizeof counters);
  return Memory{counters.WorkingSetSize / 1048576.0, counters.PeakWorkingSetSize / 1048576.0};
}

bool OpenOverlay(const Quillet& q) {
  PostMessageW(q.tray, WM_HOTKEY, 1001, 0);
  if (!WaitFor([&] { return WindowOf(q, L"QUILLET_OVERLAY", true) != nullptr; }, 10000)) return false;
  Sleep(800);  // the fade is over and the detection worker answered
  return true;
}

bool CloseOverlay(const Quillet& q) {
  HWND overlay = WindowOf(q, L"QUILLET_OVERLAY", true);
  if (overlay == nullptr) return false;
  PostMessageW(overlay, WM_RBUTTONUP, 0, 0);
  return WaitFor([&] { return !IsWindow(overlay); }, 10000);
}

}  // namespace

int wmain() {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Tarvo\\Quillet", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) == ERROR_SUCCESS) {
    DWORD one = 1;
    RegSetValueExW(key, L"ShowedTrayHint", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
    RegCloseKey(key);
  }
  wchar_t path[MAX_PATH];
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring exe(path);
  exe = exe.substr(0, exe.find_last_of(L"\\/") + 1) + L"Quillet.exe";
  std::wstring command = L"\"" + exe + L"\"";
  Quillet q;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &q.process))
    return 1;
  if (!WaitFor([&] { return (q.tray = WindowOf(q, L"QUILLET_TRAY")) != nullptr; }, 20000)) return 2;
  Sleep(3000);
  const double frame_mb = GetSystemMetrics(SM_CXVIRTUALSCREEN) * static_cast<double>(GetSystemMetrics(SM_CYVIRTUALSCREEN)) *
                          4 / 1048576.0;
  // The waits follow the keeping time: 30 s, or a shorter one a quick run gives Quillet.exe
  // (QUILLET_OVERLAY_KEEP_MS with QUILLET_TEST_HOOKS=1, inherited).
  wchar_t keep_text[16] = {};
  const DWORD keep_ms = GetEnvironmentVariableW(L"QUILLET_OVERLAY_KEEP_MS", keep_text, 16) > 0 ? _wtoi(keep_text) : 30000;
  const DWORD soon_ms = keep_ms / 6, later_ms = keep_ms * 4 / 3;
  const Memory idle = Measure(q);
  auto report = [&](const char* what, const Memory& m) {
    std::printf("  %-34s resident %7.1f MB = idle + %5.2f frames (%+5.1f %%), peak %7.1f MB = idle + %5.2f frames\n",
                what, m.resident_mb, (m.resident_mb - idle.resident_mb) / frame_mb,
                100.0 * (m.resident_mb - idle.resident_mb) / idle.resident_mb, m.peak_mb,
                (m.peak_mb - idle.resident_mb) / frame_mb);
  };
  std::printf("resident and peak memory of Quillet.exe, %dx%d (a frame = %.1f MB)\n",
              GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN), frame_mb);
  std::printf("  %-34s resident %7.1f MB (baseline), peak %7.1f MB\n", "idle", idle.resident_mb, idle.peak_mb);
  if (!OpenOverlay(q)) return 3;
  report("overlay open", Measure(q));
  if (!CloseOverlay(q)) return 4;
  Sleep(soon_ms);
  report("5 s after it closed", Measure(q));
  Sleep(later_ms - soon_ms);
  report("40 s after it closed", Measure(q));
  for (int i = 0; i < 5; ++i) {
    if (!OpenOverlay(q) || !CloseOverlay(q)) return 5;
  }
  report("after five captures in a row", Measure(q));
  Sleep(later_ms);
  report("40 s after the fifth", Measure(q));
  PostThreadMessageW(GetWindowThreadProcessId(q.tray, nullptr), WM_QUIT, 0, 0);
  if (WaitForSingleObject(q.process.hProcess, 10000) != WAIT_OBJECT_0) TerminateProcess(q.process.hProcess, 0);
  CloseHandle(q.process.hThread);
  CloseHandle(q.process.hProcess);
  return 0;
}
