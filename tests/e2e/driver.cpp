/*
 * Operates a desktop program from outside: it starts the process, finds its windows by class and
 * process id, injects mouse and keyboard input, and reads results back from the clipboard, screen,
 * registry and image files. Waiting for windows and input effects mostly goes through WaitUntil,
 * which polls a condition while pumping the calling thread's messages. MoveMouse records its
 * target in a shared variable that MouseButton reads, so a move comes before a press. Helper
 * windows run on their own threads, started from the derived constructors, and callers use
 * WaitShown before relying on them.
 */
#include "tests/e2e/driver.h"

#include <gdiplus.h>
#include <psapi.h>

#include <cstdlib>
#include <cstring>
#include <iterator>

namespace driver {

const wchar_t kQuilletKey[] = L"Software\\Tarvo\\Quillet";
const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Null or unconvertible text gives an empty string. The length -1 makes the count include the
// terminator, so "ab" yields n = 3 and a string of 2; the second call writes its final null onto
// the string's own terminator.
std::wstring Widen(const char* text) {
  if (text == nullptr) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
  return wide;
}

// Wine maps the Unix root to drive Z:.
std::wstring UnixToWindowsPath(const std::wstring& unix_path) {
  // For example, /tmp/out/a becomes Z:\tmp\out\a.
  std::wstring path = L"Z:" + unix_path;
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

namespace {

// Drains the calling thread's queue without blocking, since PeekMessageW returns at once when
// nothing is waiting.
void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Carries the criteria into the enumeration callback and the matches out of it; a pid of 0 matches
// every process.
struct WindowSearch {
  const wchar_t* class_name;
  DWORD pid;
  std::vector<HWND> found;
};

// Returns TRUE on each path, because FALSE would end the enumeration before later matches are
// seen. A window that vanished in the meantime has no class name and is skipped.
BOOL CALLBACK CollectWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<WindowSearch*>(param);
  wchar_t name[256];
  if (GetClassNameW(window, name, 256) == 0 || wcscmp(name, search->class_name) != 0) return TRUE;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (search->pid == 0 || search->pid == pid) search->found.push_back(window);
  return TRUE;
}

// The coordinates count only with MOUSEEVENTF_ABSOLUTE. They are taken relative to the virtual
// screen's origin, which is negative when a monitor lies left of or above the primary one.
INPUT MouseInput(DWORD flags, int x = 0, int y = 0) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  if (flags & MOUSEEVENTF_ABSOLUTE) {
    int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    input.mi.dwFlags |= MOUSEEVENTF_VIRTUALDESK;
    // A quarter of a pixel into the wanted one: the system scales 0 .. 65535 back to the virtual
    // screen and cuts off the fraction, and a point aimed at a pixel's edge lands on the pixel
    // before it once the virtual screen is not 1920 wide.
    input.mi.dx = static_cast<LONG>(((x - left) * 4LL + 1) * 65536 / (4LL * width));
    input.mi.dy = static_cast<LONG>(((y - top) * 4LL + 1) * 65536 / (4LL * height));
  }
  return input;
}

INPUT KeyInput(WORD vk, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = vk;
  input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
  return input;
}

bool CursorAt(int x, int y) {
  POINT p;
  return GetCursorPos(&p) && p.x == x && p.y == y;
}

}  // namespace

// Tests before the first sleep and once more at the deadline, so even a timeout of 0 gets a real
// answer. The condition runs many times and may store what it found. The unsigned subtraction
// survives the tick counter wrapping: from 0xFFFFFFF0 to 0x10 is 32 ms.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  for (;;) {
    if (condition()) return true;
    if (GetTickCount() - start >= timeout_ms) return condition();
    PumpMessages();
    Sleep(20);
  }
}

// With the variable unset, Widen returns an empty string and the result is just "Z:".
std::wstring QuilletExePath() { return UnixToWindowsPath(Widen(std::getenv("QUILLET_EXE"))); }

// Empty when the process cannot be opened or queried. On success the call sets size to the length
// without the terminator, which is what the string is built from.
std::wstring ProcessImagePath(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (process == nullptr) return {};
  wchar_t path[MAX_PATH] = {};
  DWORD size = MAX_PATH;
  std::wstring result = QueryFullProcessImageNameW(process, 0, path, &size) ? std::wstring(path, size) : L"";
  CloseHandle(process);
  return result;
}

// Falls back to the current directory when the variable is unset.
std::wstring ArtifactsFolder() {
  const char* folder = std::getenv("QUILLET_ARTIFACTS");
  return folder == nullptr ? std::wstring(L".") : UnixToWindowsPath(Widen(folder));
}

// Stop waits on the process handle, so the handle is closed only after it.
QuilletProcess::~QuilletProcess() {
  if (process_ == nullptr) return;
  Stop();
  CloseHandle(process_);
}

// Asks the program to quit first and kills it only after five seconds. The last wait is needed
// because TerminateProcess returns before the process is really gone.
void QuilletProcess::Stop() {
  if (process_ == nullptr || !Running()) return;
  PostQuit();
  if (!WaitForExit(5000)) TerminateProcess(process_, 1);
  WaitForSingleObject(process_, 5000);
}

// May be called again after a run has ended; closing the old handle does not end a process. The
// cached tray window is cleared because it belonged to the previous run and would misdirect
// PostQuit and PostHotkey.
bool QuilletProcess::Start() {
  if (process_ != nullptr) CloseHandle(process_);  // the last run has ended
  process_ = nullptr;
  tray_ = nullptr;
  std::wstring exe = QuilletExePath();
  // The quotes keep a path with spaces in one argument. CreateProcessW may write into the command
  // line, so it gets a mutable string.
  std::wstring command = L"\"" + exe + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return false;
  // Only the process handle is kept; this object owns it until the next Start or the destructor.
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  pid_ = info.dwProcessId;
  return true;
}

namespace {

// SystemExtendedHandleInformation's records (the documented layout of the x64 structures).
struct SystemHandleEntry {
  void* object;
  ULONG_PTR process_id;
  ULONG_PTR handle;
  ULONG access;
  USHORT creator_back_trace;
  USHORT type_index;
  ULONG attributes;
  ULONG reserved;
};
// The array of one stands for count entries that follow in the same buffer.
struct SystemHandles {
  ULONG_PTR count;
  ULONG_PTR reserved;
  SystemHandleEntry entries[1];
};
constexpr ULONG kSystemExtendedHandleInformation = 64;

// Counts the entries of the system-wide handle table that belong to pid. The buffer starts at 1
// MiB and grows fourfold after a refusal; nothing is returned if the function is absent or keeps
// refusing.
std::optional<uint64_t> HandlesInSystemTable(DWORD pid) {
  using Query = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
  auto query = reinterpret_cast<Query>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation")));
  if (query == nullptr) return std::nullopt;
  std::vector<uint8_t> buffer(1 << 20);
  for (int attempt = 0; attempt < 6; ++attempt, buffer.resize(buffer.size() * 4)) {
    ULONG needed = 0;
    LONG status = query(kSystemExtendedHandleInformation, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
    if (status != 0) continue;  // too small (or another error): try a larger buffer
    const auto* table = reinterpret_cast<const SystemHandles*>(buffer.data());
    uint64_t mine = 0;
    // The comparison adds 1 for an entry of this process and 0 for any other.
    for (ULONG_PTR i = 0; i < table->count; ++i) mine += table->entries[i].process_id == pid;
    return mine;
  }
  return std::nullopt;
}

}  // namespace

// All or nothing: if the process cannot be opened or one of the figures cannot be read, there is
// no result rather than a partial one.
std::optional<ProcessUse> MeasureProcess(DWORD pid) {
  HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
  if (process == nullptr) return std::nullopt;
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  DWORD handles = 0;
  bool ok = GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory), sizeof memory) &&
            GetProcessHandleCount(process, &handles);
  CloseHandle(process);
  if (!ok) return std::nullopt;
  ProcessUse use;
  // Uses the page-file figure when the extended field comes back as zero.
  use.private_bytes = memory.PrivateUsage != 0 ? memory.PrivateUsage : memory.PagefileUsage;
  use.working_set = memory.WorkingSetSize;
  use.handles = handles;
  // A count of zero is not believed; the handles are then counted in the system table, and if that
  // fails too the measurement is dropped.
  if (handles == 0) {
    std::optional<uint64_t> counted = HandlesInSystemTable(pid);
    if (!counted) return std::nullopt;
    use.handles = *counted;
  }
  return use;
}

// Registering the same string gives the same message number in each process, so both sides agree
// without a shared constant. A hung window or five seconds without a reply gives no value.
std::optional<int64_t> AskLiveObjects(HWND tray, WPARAM query) {
  static const UINT message = RegisterWindowMessageW(L"QUILLET_LIVE_OBJECTS");
  DWORD_PTR answer = 0;
  if (!SendMessageTimeoutW(tray, message, query, 0, SMTO_ABORTIFHUNG, 5000, &answer)) return std::nullopt;
  // Going through the signed LRESULT keeps negative answers negative: all bits set becomes -1.
  return static_cast<int64_t>(static_cast<LRESULT>(answer));
}

// Looks only at windows of this process and refreshes the cached handle, which becomes null if the
// wait runs out. The window need not be visible.
HWND QuilletProcess::WaitForTrayWindow(DWORD timeout_ms) {
  WaitUntil(
      [&] {
        auto windows = FindWindowsOfClass(L"QUILLET_TRAY", pid_);
        tray_ = windows.empty() ? nullptr : windows.front();
        return tray_ != nullptr;
      },
      timeout_ms);
  return tray_;
}

// No value means either that nothing was started or that the process is still running, so its exit
// code is read only once it is final.
std::optional<DWORD> QuilletProcess::WaitForExit(DWORD timeout_ms) {
  if (process_ == nullptr || WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

// A wait of zero only tests the handle; timing out means the process has not ended.
bool QuilletProcess::Running() const {
  return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT;
}

// WM_QUIT goes to the thread that owns the tray window and ends its message loop. True means only
// that the message was queued, so callers still wait for the exit.
bool QuilletProcess::PostQuit() {
  HWND tray = tray_ != nullptr ? tray_ : WaitForTrayWindow(2000);
  if (tray == nullptr) return false;
  DWORD thread = GetWindowThreadProcessId(tray, nullptr);
  return PostThreadMessageW(thread, WM_QUIT, 0, 0) != FALSE;
}

// Posts the message that Windows would send for the registered key, so the test does not depend on
// a real key press arriving.
bool QuilletProcess::PostHotkey(int id) {
  HWND tray = tray_ != nullptr ? tray_ : WaitForTrayWindow(2000);
  return tray != nullptr && PostMessageW(tray, WM_HOTKEY, static_cast<WPARAM>(id), 0) != FALSE;
}

std::vector<HWND> FindWindowsOfClass(const wchar_t* class_name, DWORD pid) {
  WindowSearch search{class_name, pid, {}};
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND VisibleWindowOfClass(const wchar_t* class_name, DWORD pid) {
  for (HWND w : FindWindowsOfClass(class_name, pid))
    if (IsWindowVisible(w)) return w;
  return nullptr;
}

// Sends WM_GETTEXT because GetWindowTextW does not fetch the text of a control in another process.
// Text beyond 1023 characters is cut off.
std::wstring WindowText(HWND window) {
  wchar_t text[1024] = {};
  SendMessageW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
  return text;
}

// The Explorer-style dialog keeps its file-name edit inside control 0x47C
// (ComboBoxEx32, then ComboBox, then Edit).
constexpr int kFileNameControl = 0x47C;

// Message boxes share the class #32770, so the file-name control decides whether this is the save
// dialog.
HWND FindSaveDialog(DWORD pid) {
  for (HWND w : FindWindowsOfClass(L"#32770", pid))
    if (IsWindowVisible(w) && GetDlgItem(w, kFileNameControl) != nullptr) return w;
  return nullptr;
}

// Walks down to the edit and copes with missing levels: without a ComboBox it looks for the Edit
// directly, and without an Edit it returns the outer control. Expects a dialog from
// FindSaveDialog, which has checked that the control exists.
HWND SaveDialogFileNameBox(HWND dialog) {
  HWND combo_ex = GetDlgItem(dialog, kFileNameControl);
  HWND combo = FindWindowExW(combo_ex, nullptr, L"ComboBox", nullptr);
  HWND edit = FindWindowExW(combo != nullptr ? combo : combo_ex, nullptr, L"Edit", nullptr);
  return edit != nullptr ? edit : combo_ex;
}

// The text is sent, so it is in place before the click. The click is posted, so the caller is not
// blocked while the dialog acts on it or opens another box.
void ConfirmSaveDialog(HWND dialog, const std::wstring& name) {
  SendMessageW(SaveDialogFileNameBox(dialog), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
}

void DeleteQuilletSettings() { RegDeleteTreeW(HKEY_CURRENT_USER, kQuilletKey); }

// Removes one value only; the key also holds other programs' entries.
void DeleteAutostartValue() { RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Quillet"); }

void SetDword(const wchar_t* key, const wchar_t* name, DWORD value) {
  RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_DWORD, &value, sizeof value);
}

// Changes a desktop-wide setting of the current user; ForgetScreenDpi takes it back by deleting
// the value.
void UseScreenDpi(DWORD dpi) { SetDword(L"Control Panel\\Desktop", L"LogPixels", dpi); }

void ForgetScreenDpi() { RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", L"LogPixels"); }

void SetQword(const wchar_t* key, const wchar_t* name, uint64_t value) {
  RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_QWORD, &value, sizeof value);
}

// The size is in bytes and includes the terminator: "ab" is stored as 6 bytes.
void SetText(const wchar_t* key, const wchar_t* name, const std::wstring& value) {
  RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, value.c_str(), DWORD((value.size() + 1) * 2));
}

// The type flag makes a value of any other registry type read as absent.
std::optional<DWORD> ReadDword(const wchar_t* key, const wchar_t* name) {
  DWORD value = 0, bytes = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_DWORD, nullptr, &value, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

// The first call asks for the size in bytes, terminator included: "ab" reports 6, giving room for
// 3 characters. The final resize cuts the string at its first null, here to 2.
std::optional<std::wstring> ReadText(const wchar_t* key, const wchar_t* name) {
  DWORD bytes = 0;
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  std::wstring text(bytes / 2, L'\0');
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS)
    return std::nullopt;
  text.resize(wcslen(text.c_str()));
  return text;
}

// Finds out by registering the key and releasing it at once. A key held by this process counts as
// taken too, and for that moment the key belongs to the calling thread.
bool HotkeyIsFree(UINT modifiers, UINT vk) {
  constexpr int kProbeId = 0x7F00;
  if (!RegisterHotKey(nullptr, kProbeId, modifiers, vk)) return false;
  UnregisterHotKey(nullptr, kProbeId);
  return true;
}

// The id grows with the modifiers, 0x7E02 for MOD_CONTROL for instance, and stays apart from the
// probe's 0x7F00. With no window given the hotkey belongs to the calling thread, so the object
// must be destroyed on that same thread.
HeldHotkey::HeldHotkey(UINT modifiers, UINT vk) : id_(0x7E00 + static_cast<int>(modifiers)) {
  held_ = RegisterHotKey(nullptr, id_, modifiers, vk) != FALSE;
}

HeldHotkey::~HeldHotkey() {
  if (held_) UnregisterHotKey(nullptr, id_);
}

namespace {
// Where the driver last put the pointer; buttons are pressed there.
std::optional<POINT> g_pointer_target;
}  // namespace

// Waits up to two seconds for the pointer to arrive but does not report whether it did;
// RestMouseAt does.
void MoveMouse(int x, int y) {
  g_pointer_target = POINT{x, y};
  INPUT input = MouseInput(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, x, y);
  SendInput(1, &input, sizeof input);
  WaitUntil([&] { return CursorAt(x, y); }, 2000);
}

// Two readings 25 ms apart must agree, so a pointer that is moved back just after arriving does
// not count. After 20 attempts it gives up and returns false.
bool RestMouseAt(int x, int y) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (CursorAt(x, y)) {
      Sleep(25);
      if (CursorAt(x, y)) return true;
    }
    MoveMouse(x, y);
  }
  return false;
}

void MouseButton(bool left, bool down) {
  DWORD flags = left ? (down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP)
                     : (down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP);
  // The button carries the position it is meant for: a late X event that put Wine's pointer
  // back (see RestMouseAt) cannot move a press or a release elsewhere.
  INPUT input = g_pointer_target ? MouseInput(flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE, g_pointer_target->x,
                                              g_pointer_target->y)
                                 : MouseInput(flags);
  SendInput(1, &input, sizeof input);
}

// The release is sent even if the pointer never came to rest, so the button is not left down.
void ReleaseAt(int x, int y) {
  RestMouseAt(x, y);
  MouseButton(true, false);
}

// Needs at least one point. With release false the button stays down, and the caller must finish
// with ReleaseAt or MouseButton.
void DragThrough(std::initializer_list<POINT> points, bool release) {
  auto it = points.begin();
  MoveMouse(it->x, it->y);
  MouseButton(true, true);
  for (++it; it != points.end(); ++it) {
    MoveMouse(it->x, it->y);
    Sleep(15);
  }
  const POINT last = *std::prev(points.end());
  if (release) ReleaseAt(last.x, last.y);
}

void Drag(int from_x, int from_y, int to_x, int to_y) {
  MoveMouse(from_x, from_y);
  MouseButton(true, true);
  // Multiplying before dividing makes the last step land exactly on the end point; steps in
  // between are cut to whole pixels.
  for (int i = 1; i <= kDragSteps; ++i)
    MoveMouse(from_x + (to_x - from_x) * i / kDragSteps, from_y + (to_y - from_y) * i / kDragSteps);
  // Release only once the pointer rests at the end, so the release reports the end.
  RestMouseAt(to_x, to_y);
  MouseButton(true, false);
}

// Alternates between x and x + 2 so that each round is a real movement. The condition gets 80 ms
// per position and is tested at least once, even with a timeout of 0.
bool HoverUntil(int x, int y, const std::function<bool()>& condition, DWORD timeout_ms) {
  DWORD start = GetTickCount();
  for (int step = 0;; ++step) {
    MoveMouse(x + (step % 2) * 2, y);
    if (WaitUntil(condition, 80)) return true;
    if (GetTickCount() - start >= timeout_ms) return false;
  }
}

// Modifiers go down in the given order and up in reverse: Ctrl+S is Ctrl down, S down, S up, Ctrl
// up. Sending them in one call keeps other input from slipping in between.
void PressKey(WORD vk, std::initializer_list<WORD> modifiers) {
  std::vector<INPUT> inputs;
  for (WORD m : modifiers) inputs.push_back(KeyInput(m, true));
  inputs.push_back(KeyInput(vk, true));
  inputs.push_back(KeyInput(vk, false));
  for (auto it = modifiers.end(); it != modifiers.begin();) inputs.push_back(KeyInput(*--it, false));
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// Unicode events carry the character itself, so the result does not depend on the keyboard layout.
// A character outside the basic plane goes out as its two surrogates.
void TypeText(const std::wstring& text) {
  std::vector<INPUT> inputs;
  for (wchar_t c : text) {
    for (bool down : {true, false}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wScan = c;
      input.ki.dwFlags = KEYEVENTF_UNICODE | (down ? 0 : KEYEVENTF_KEYUP);
      inputs.push_back(input);
    }
  }
  SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The clipboard owns the memory behind the handle, so the bytes are copied out before it is
// closed. No value means it could not be opened or holds no bitmap.
std::optional<std::vector<uint8_t>> ClipboardDib() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::vector<uint8_t>> result;
  if (HANDLE data = GetClipboardData(CF_DIB)) {
    SIZE_T size = GlobalSize(data);
    if (const void* bytes = GlobalLock(data)) {
      const auto* begin = static_cast<const uint8_t*>(bytes);
      result.emplace(begin, begin + size);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return result;
}

std::optional<std::wstring> ClipboardText() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::wstring> result;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* text = static_cast<const wchar_t*>(GlobalLock(data))) {
      result.emplace(text);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return result;
}

bool EmptyClipboardNow() {
  if (!OpenClipboard(nullptr)) return false;
  bool ok = EmptyClipboard() != FALSE;
  CloseClipboard();
  return ok;
}

// GetPropW returns null for a missing property, so a property stored with the value zero reads as
// absent too.
std::optional<HANDLE> WindowProperty(HWND window, const wchar_t* name) {
  if (!IsWindow(window)) return std::nullopt;
  HANDLE value = GetPropW(window, name);
  if (value == nullptr) return std::nullopt;
  return value;
}

// Returns rows from the top down as 0x00RRGGBB. If the bitmap cannot be created the pixels stay
// black.
std::vector<uint32_t> GrabScreen(const RECT& area) {
  int width = area.right - area.left, height = area.bottom - area.top;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  // A negative height asks for top-down rows, which matches the indexing used by the callers.
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap != nullptr) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    // CAPTUREBLT includes layered windows, which a plain copy could leave out.
    BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY | CAPTUREBLT);
    // GDI may batch drawing calls; the flush makes the copy finish before the bitmap's memory is
    // read directly.
    GdiFlush();
    std::memcpy(pixels.data(), bits, pixels.size() * 4);
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // The top byte is not part of the colour, so it is cleared to let callers compare pixels with
  // plain equality.
  for (uint32_t& p : pixels) p &= 0x00FFFFFF;
  return pixels;
}

namespace {
class GdiplusSession {
 public:
  GdiplusSession() {
    Gdiplus::GdiplusStartupInput input;
    ok_ = Gdiplus::GdiplusStartup(&token_, &input, nullptr) == Gdiplus::Ok;
  }
  ~GdiplusSession() {
    if (ok_) Gdiplus::GdiplusShutdown(token_);
  }
  bool ok() const { return ok_; }

 private:
  ULONG_PTR token_ = 0;
  bool ok_ = false;
};
}  // namespace

std::optional<std::vector<uint32_t>> DecodePng(const std::wstring& path, int& width, int& height) {
  // Declared before the bitmap so that it is destroyed after it: GDI+ objects must be gone before
  // the shutdown.
  GdiplusSession gdiplus;
  if (!gdiplus.ok()) return std::nullopt;
  Gdiplus::Bitmap bitmap(path.c_str());
  if (bitmap.GetLastStatus() != Gdiplus::Ok) return std::nullopt;
  width = static_cast<int>(bitmap.GetWidth());
  height = static_cast<int>(bitmap.GetHeight());
  Gdiplus::BitmapData data{};
  Gdiplus::Rect all(0, 0, width, height);
  // Asking for 32-bit ARGB makes GDI+ convert, so the reading loop does not depend on the file's
  // own pixel format.
  if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok) return std::nullopt;
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // Rows are stepped by the stride in bytes, which need not equal width * 4.
    const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(data.Scan0) + y * data.Stride);
    for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = row[x] & 0x00FFFFFF;
  }
  bitmap.UnlockBits(&data);
  return pixels;
}

bool SaveScreenshot(const std::wstring& name) {
  // Every monitor: the virtual screen (the primary screen when there is one monitor).
  const int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
  RECT area{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
  const int width = area.right - area.left, height = area.bottom - area.top;
  std::vector<uint32_t> pixels = GrabScreen(area);
  // GrabScreen cleared the top byte; read as alpha, it would make the whole picture transparent.
  for (uint32_t& p : pixels) p |= 0xFF000000;
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) != Gdiplus::Ok) return false;
  bool saved = false;
  {
    // The bitmap uses the pixel vector in place, so the vector has to outlive it. The inner block
    // destroys the bitmap before GDI+ is shut down.
    Gdiplus::Bitmap bitmap(width, height, width * 4, PixelFormat32bppARGB,
                           reinterpret_cast<BYTE*>(pixels.data()));
    // {557CF406-1A04-11D3-9A73-0000F81EF32E}: the built-in PNG encoder.
    const CLSID png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
    // The result is ignored because the folder may already exist; if it could not be made, the
    // save below fails.
    CreateDirectoryW(ArtifactsFolder().c_str(), nullptr);
    std::wstring path = ArtifactsFolder() + L"\\" + name + L".png";
    saved = bitmap.Save(path.c_str(), &png, nullptr) == Gdiplus::Ok;
  }
  Gdiplus::GdiplusShutdown(token);
  return saved;
}

// A window can be destroyed only by its own thread, so it is asked to close: WM_CLOSE leads to
// WM_DESTROY, which posts the quit that ends ThreadMain's loop.
DriverWindow::~DriverWindow() {
  if (window_ != nullptr) PostMessageW(window_, WM_CLOSE, 0, 0);
  if (thread_ != nullptr) {
    WaitForSingleObject(thread_, 5000);
    CloseHandle(thread_);
  }
  if (ready_ != nullptr) CloseHandle(ready_);
}

// Call it last in a derived constructor: the new thread runs Create at once and reads the members
// set there. The event exists before the thread that signals it, and as a manual-reset event it
// stays set for repeated waits.
void DriverWindow::Launch() {
  ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
}

// The window handle is read only after the event, which is signalled once it has been stored. A
// failed creation signals too and returns false at once. The timeout applies to each of the two
// waits separately.
bool DriverWindow::WaitShown(DWORD timeout_ms) {
  if (WaitForSingleObject(ready_, timeout_ms) != WAIT_OBJECT_0 || window_ == nullptr) return false;
  return WaitUntil([&] { return IsWindowVisible(window_) && Painted(); }, timeout_ms);
}

RECT DriverWindow::WindowRect() const {
  RECT rect{};
  GetWindowRect(window_, &rect);
  return rect;
}

// Mapping two points converts both corners of the rectangle from client to screen coordinates.
RECT DriverWindow::ClientScreenRect() const {
  RECT rect{};
  GetClientRect(window_, &rect);
  MapWindowPoints(window_, nullptr, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

namespace {

LRESULT CALLBACK DriverWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

void PaintColours(HDC dc, int w, int h, const std::function<uint32_t(int, int)>& colour) {
  std::vector<uint32_t> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) pixels[static_cast<size_t>(y) * w + x] = colour(x, y);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  SetDIBitsToDevice(dc, 0, 0, w, h, 0, 0, 0, h, pixels.data(), &info, DIB_RGB_COLORS);
}

namespace {

// The colour function comes from the window's user data; a null there falls back to
// ExpectedColour. Painting covers the whole client area whatever part was invalid.
LRESULT CALLBACK PatternProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      auto colour = reinterpret_cast<TestPatternWindow::ColourFn>(GetWindowLongPtrW(window, GWLP_USERDATA));
      PaintColours(dc, client.right, client.bottom, colour != nullptr ? colour : TestPatternWindow::ExpectedColour);
      EndPaint(window, &paint);
      return 0;
    }
    // Reports the background as erased, since the paint covers it all and erasing first would show
    // other colours briefly.
    case WM_ERASEBKGND:
      return 1;
  }
  return DriverWindowProc(window, message, wparam, lparam);
}

// Registering a name a second time fails and is ignored, so several windows can share one class.
void RegisterDriverClass(const wchar_t* name, WNDPROC proc) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = proc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = name;
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  cls.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  RegisterClassW(&cls);
}

}  // namespace

HWND DriverWindow::CreatePopup(const wchar_t* class_name, const wchar_t* title, WNDPROC proc, const RECT& at) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = proc;
  cls.hInstance = GetModuleHandleW(nullptr);
  cls.lpszClassName = class_name;
  cls.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  RegisterClassW(&cls);
  HWND window = CreateWindowExW(0, class_name, title, WS_POPUP, at.left, at.top, at.right - at.left,
                                at.bottom - at.top, nullptr, nullptr, cls.hInstance, nullptr);
  if (window == nullptr) return nullptr;
  // Set after creation but before the window is shown, so the window procedure finds null here
  // while handling the creation messages.
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  ShowWindow(window, SW_SHOW);
  return window;
}

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  return temp;
}

// A window's messages arrive on the thread that created it, so creation and loop share this
// thread. The event is set even when creation failed, so WaitShown does not sit out its timeout.
// The loop ends on WM_QUIT and on an error, which returns -1.
DWORD WINAPI DriverWindow::ThreadMain(void* param) {
  auto* self = static_cast<DriverWindow*>(param);
  self->window_ = self->Create();
  SetEvent(self->ready_);
  if (self->window_ == nullptr) return 1;
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
  return 0;
}

TestPatternWindow::TestPatternWindow(int x, int y, int width, int height, ColourFn colour)
    : x_(x), y_(y), width_(width), height_(height), colour_(colour) {
  Launch();
}

// For pixel 50,60: red is 410 & 0xFF = 0x9A, green is 306 & 0xFF = 0x32 and blue is (50 ^ 60) * 3
// = 0x2A, giving 0x9A322A.
uint32_t TestPatternWindow::ExpectedColour(int cx, int cy) {
  // Every pixel differs from its neighbours in all three channels.
  uint32_t r = static_cast<uint32_t>(cx * 7 + cy) & 0xFF;
  uint32_t g = static_cast<uint32_t>(cy * 5 + (cx >> 3)) & 0xFF;
  uint32_t b = static_cast<uint32_t>((cx ^ cy) * 3) & 0xFF;
  return (r << 16) | (g << 8) | b;
}

HWND TestPatternWindow::Create() {
  RegisterDriverClass(L"DRIVER_TEST_PATTERN", PatternProc);
  // A popup without a frame, so the client area is the whole window.
  HWND window = CreateWindowExW(0, L"DRIVER_TEST_PATTERN", L"Quillet test pattern", WS_POPUP | WS_VISIBLE, x_,
                                y_, width_, height_, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  // Read by the first WM_PAINT, which comes only once this thread pumps its messages.
  if (window != nullptr) SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(colour_));
  return window;
}

bool TestPatternWindow::Painted() {
  // Wine hands a window shown with activation to the X window manager, and a configure event
  // from it can leave Wine believing the window at 0,0 while the screen shows it where it was
  // made. Detection and this check read Wine's rectangle: put the window back where it was
  // made (a no-op on the screen) and check again.
  RECT placed = WindowRect();
  if (placed.left != x_ || placed.top != y_ || placed.right - placed.left != width_ ||
      placed.bottom - placed.top != height_) {
    SetWindowPos(window(), nullptr, x_, y_, width_, height_, SWP_NOZORDER | SWP_NOACTIVATE);
    return false;
  }
  RECT r = ScreenRect();
  int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  std::vector<uint32_t> seen = GrabScreen(r);
  // Compares two opposite corners on the real screen, so a window not yet drawn, or covered at one
  // of them, does not count as painted.
  return seen[0] == colour_(0, 0) && seen[static_cast<size_t>(h - 1) * w + (w - 1)] == colour_(w - 1, h - 1);
}

ButtonDialog::ButtonDialog(int x, int y, int width, int height, RECT button_in_client)
    : x_(x), y_(y), width_(width), height_(height), button_rect_(button_in_client) {
  Launch();
}

// The given size is that of the whole window, caption included, while the button's rectangle is in
// client coordinates. The button exists before ThreadMain signals readiness.
HWND ButtonDialog::Create() {
  RegisterDriverClass(L"DRIVER_TEST_DIALOG", DriverWindowProc);
  HWND dialog = CreateWindowExW(WS_EX_DLGMODALFRAME, L"DRIVER_TEST_DIALOG", L"Driver dialog",
                                WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, x_, y_, width_, height_, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
  if (dialog == nullptr) return nullptr;
  const RECT& b = button_rect_;
  button_ = CreateWindowExW(0, L"BUTTON", L"OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, b.left, b.top,
                            b.right - b.left, b.bottom - b.top, dialog, nullptr, GetModuleHandleW(nullptr), nullptr);
  return dialog;
}

// Without an application name the program is taken from the command line's first token, so a path
// with spaces needs quotes. The command is copied because CreateProcessW may modify it.
ChildProgram::ChildProgram(const std::wstring& command_line) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  std::wstring command = command_line;
  CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info_);
}

// Kills the program without asking it to close, then waits so that it has ended before the test
// goes on.
ChildProgram::~ChildProgram() {
  if (info_.hProcess == nullptr) return;
  TerminateProcess(info_.hProcess, 0);
  WaitForSingleObject(info_.hProcess, 5000);
  CloseHandle(info_.hProcess);
  CloseHandle(info_.hThread);
}

// Looks only at visible windows of the started process itself. With several matches the last one
// enumerated is returned; null means the timeout ran out.
HWND ChildProgram::WaitForWindow(const wchar_t* class_name, DWORD timeout_ms) {
  HWND found = nullptr;
  WaitUntil(
      [&] {
        for (HWND w : FindWindowsOfClass(class_name, info_.dwProcessId))
          if (IsWindowVisible(w)) found = w;
        return found != nullptr;
      },
      timeout_ms);
  return found;
}

namespace {

std::wstring RunLogPath() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"quillet_rec.log";
}

}  // namespace

// Sharing everything lets the log be read while another process has it open for writing. A log
// that is missing or cannot be opened reads as empty.
std::string RunLogText() {
  HANDLE file = CreateFileW(RunLogPath().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string text;
  char chunk[4096];
  DWORD got = 0;
  while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
  CloseHandle(file);
  return text;
}

// Counts matches that do not overlap: "aa" occurs once in "aaa". The text must not be empty, since
// the search advances by its length.
int RunLogCount(const std::string& text) {
  const std::string log = RunLogText();
  int n = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++n;
  return n;
}

void DeleteRunLog() { DeleteFileW(RunLogPath().c_str()); }

// Holds the clipboard open while pressing Enter, so the program's copy cannot open it. The failure
// box is recognised by having the overlay as its owner. The clipboard is released whether or not a
// box appeared; null means there was no box or the clipboard could not be taken.
HWND EnterWhileTheClipboardIsHeld(HWND overlay, DWORD pid) {
  if (!EmptyClipboardNow() || !OpenClipboard(nullptr)) return nullptr;
  WaitUntil([&] { return GetForegroundWindow() == overlay; }, 2000);
  PressKey(VK_RETURN);
  HWND failure = nullptr;
  WaitUntil([&] {
    for (HWND box : FindWindowsOfClass(L"#32770", pid))
      if (IsWindowVisible(box) && GetWindow(box, GW_OWNER) == overlay) failure = box;
    return failure != nullptr;
  });
  CloseClipboard();
  return failure;
}

}  // namespace driver
