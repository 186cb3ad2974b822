#pragma once
// The end-to-end driver: starts the real Quillet.exe under the same wineserver and acts
// on it as a user or another program would. Every wait is on a condition with a timeout.
#include <windows.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace driver {

constexpr DWORD kDefaultTimeoutMs = 10000;

// Polls the condition until it holds or the time is up; pumps this thread's messages.
bool WaitUntil(const std::function<bool()>& condition, DWORD timeout_ms = kDefaultTimeoutMs);

// UTF-8 (an environment value) to UTF-16; empty for none.
std::wstring Widen(const char* text);
// Wine maps the Unix root to drive Z:.
std::wstring UnixToWindowsPath(const std::wstring& unix_path);

// Windows path of Quillet.exe (QUILLET_EXE holds the Unix path) and of the artifacts folder.
std::wstring QuilletExePath();
// The executable file a process runs, empty when it cannot be asked.
std::wstring ProcessImagePath(DWORD pid);
std::wstring ArtifactsFolder();

// One started Quillet process. Ends it on destruction if it still runs. It inherits
// this process's Unix environment: Wine takes the UI language from LANG there, so a
// scenario for another language runs this whole driver with LANG set (a CTest property).
class QuilletProcess {
 public:
  QuilletProcess() = default;
  QuilletProcess(const QuilletProcess&) = delete;
  QuilletProcess& operator=(const QuilletProcess&) = delete;
  ~QuilletProcess();

  bool Start();
  // The process's "QUILLET_TRAY" window once it exists, else nullptr after the timeout.
  // Generous: a start right after Wine restarted its desktop process waits for the new one.
  HWND WaitForTrayWindow(DWORD timeout_ms = 30000);
  // Exit code once it ended within the timeout.
  std::optional<DWORD> WaitForExit(DWORD timeout_ms = kDefaultTimeoutMs);
  bool Running() const;
  // Ends it as the tray's Exit does (it saves its pins as it goes), or at once when it has not
  // ended within five seconds. Nothing when it does not run.
  void Stop();
  // Posts the quit message to the program's GUI thread, as the tray menu's Exit does.
  bool PostQuit();
  bool PostHotkey(int id);
  DWORD pid() const { return pid_; }
  HWND tray() const { return tray_; }

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
  HWND tray_ = nullptr;
};

// What a process holds, as a task manager reads it from outside. Private bytes are the
// commit charge (PrivateUsage; Wine reports it as PagefileUsage only). Handles are
// GetProcessHandleCount's, or where that reports none (Wine) the process's entries in the
// system's handle table.
struct ProcessUse {
  uint64_t private_bytes = 0;
  uint64_t working_set = 0;
  uint64_t handles = 0;
};
std::optional<ProcessUse> MeasureProcess(DWORD pid);

// The program's answer to the test hook "QUILLET_LIVE_OBJECTS" (started with
// QUILLET_TEST_HOOKS=1): 0 GDI objects of the process, 1 USER objects, 2 GDI+ objects and
// 3 GDI bitmaps held by its owning wrappers. None when it does not answer.
std::optional<int64_t> AskLiveObjects(HWND tray, WPARAM query);

// Top-level windows of a class, optionally only those of one process.
std::vector<HWND> FindWindowsOfClass(const wchar_t* class_name, DWORD pid = 0);
// The first visible one of them, else nullptr.
HWND VisibleWindowOfClass(const wchar_t* class_name, DWORD pid = 0);
std::wstring WindowText(HWND window);

// The save dialog a process shows (its window with the file-name box), else nullptr.
HWND FindSaveDialog(DWORD pid);
HWND SaveDialogFileNameBox(HWND dialog);
// Puts a name or a full path into the dialog's file-name box and confirms it.
void ConfirmSaveDialog(HWND dialog, const std::wstring& name);

// The program's run log ("quillet_rec.log" in the temporary folder): its text (empty when there
// is none), how often a piece of text stands in it, and removing it before a scenario.
std::string RunLogText();
int RunLogCount(const std::string& text);
void DeleteRunLog();

// Quillet's settings key and the prefix's other keys.
void DeleteQuilletSettings();
void DeleteAutostartValue();
void SetDword(const wchar_t* key, const wchar_t* name, DWORD value);
void SetQword(const wchar_t* key, const wchar_t* name, uint64_t value);
void SetText(const wchar_t* key, const wchar_t* name, const std::wstring& value);
std::optional<DWORD> ReadDword(const wchar_t* key, const wchar_t* name);
// The screen's DPI that a program started afterwards sees (the prefix's LogPixels), and back to
// the default.
void UseScreenDpi(DWORD dpi);
void ForgetScreenDpi();
std::optional<std::wstring> ReadText(const wchar_t* key, const wchar_t* name);
extern const wchar_t kQuilletKey[];
extern const wchar_t kRunKey[];

// True when this process can register the combination (then releases it at once):
// false means another program holds it.
bool HotkeyIsFree(UINT modifiers, UINT vk);

// Holds a global hotkey for as long as it lives, as another program would.
class HeldHotkey {
 public:
  HeldHotkey(UINT modifiers, UINT vk);
  ~HeldHotkey();
  bool held() const { return held_; }

 private:
  int id_;
  bool held_;
};

// Input as a user makes it (SendInput). Coordinates are screen pixels.
void MoveMouse(int x, int y);
// Moves the mouse there and waits until the pointer rests there. A Wine process that handles
// an X motion or crossing event late (a window mapped under the pointer, a busy program) puts
// Wine's pointer back where that event saw it: moving again until it stays gives input sent
// next the right position. False when it never stayed.
bool RestMouseAt(int x, int y);
// A press or release where MoveMouse last put the pointer.
void MouseButton(bool left, bool down);
// Press, kDragSteps moves (step i at from + (to - from) * i / kDragSteps), release at the end.
constexpr int kDragSteps = 8;
void Drag(int from_x, int from_y, int to_x, int to_y);
// Releases the left button once the pointer rests at (x, y).
void ReleaseAt(int x, int y);
// Moves with the left button held through the points, resting on every step as a hand does so
// each move is its own message; releases at the last point unless told not to.
void DragThrough(std::initializer_list<POINT> points, bool release = true);
// Rests the mouse around a point as a hand does (small moves a moment apart) until the
// condition holds; the overlay ignores moves closer than 60 ms or 1 pixel to the last one.
bool HoverUntil(int x, int y, const std::function<bool()>& condition, DWORD timeout_ms = kDefaultTimeoutMs);
void PressKey(WORD vk, std::initializer_list<WORD> modifiers = {});
void TypeText(const std::wstring& text);

// Holds the clipboard open, as another program would, while Enter is pressed on the overlay
// (the copy key), and lets it go again: the message box about the failed copy that the overlay
// then owns, or nullptr when none came.
HWND EnterWhileTheClipboardIsHeld(HWND overlay, DWORD pid);

// Clipboard contents.
std::optional<std::vector<uint8_t>> ClipboardDib();
std::optional<std::wstring> ClipboardText();
bool EmptyClipboardNow();

// Window properties ("QLB_SEL", ...) as the program publishes them.
std::optional<HANDLE> WindowProperty(HWND window, const wchar_t* name);

// A PNG file's pixels as 0x00RRGGBB, rows top to bottom (Windows' own decoder, through
// GDI+); none when it does not decode. Alpha must be opaque for the colours to compare.
std::optional<std::vector<uint32_t>> DecodePng(const std::wstring& path, int& width, int& height);

// BGRA pixels of a screen rectangle, rows top to bottom.
std::vector<uint32_t> GrabScreen(const RECT& area);
// Writes the screen (every monitor) as PNG into the artifacts folder, for a reviewer to look at.
bool SaveScreenshot(const std::wstring& name);

// The Windows temporary folder, with its trailing backslash.
std::wstring TempFolder();

// Paints a window's client area pixel by pixel: colour(x, y) is 0x00RRGGBB.
void PaintColours(HDC dc, int width, int height, const std::function<uint32_t(int, int)>& colour);

// A top-level window made and pumped by a thread of this process, as another program's
// window would be.
class DriverWindow {
 public:
  DriverWindow(const DriverWindow&) = delete;
  DriverWindow& operator=(const DriverWindow&) = delete;
  virtual ~DriverWindow();
  bool WaitShown(DWORD timeout_ms = kDefaultTimeoutMs);
  HWND window() const { return window_; }
  RECT WindowRect() const;
  RECT ClientScreenRect() const;

 protected:
  DriverWindow() = default;
  void Launch();  // call at the end of the derived constructor
  virtual HWND Create() = 0;  // on the window's thread
  // A shown borderless window of a class registered for it, with `this` as its user data: for
  // a Create() whose window paints itself.
  HWND CreatePopup(const wchar_t* class_name, const wchar_t* title, WNDPROC proc, const RECT& at);
  virtual bool Painted() { return true; }

 private:
  static DWORD WINAPI ThreadMain(void* self);
  HANDLE thread_ = nullptr;
  HWND window_ = nullptr;
  HANDLE ready_ = nullptr;
};

// A borderless window of known pixels: the pattern below, or the colours a function gives.
class TestPatternWindow : public DriverWindow {
 public:
  using ColourFn = uint32_t (*)(int client_x, int client_y);
  TestPatternWindow(int x, int y, int width, int height, ColourFn colour = ExpectedColour);
  ~TestPatternWindow() override = default;
  RECT ScreenRect() const { return ClientScreenRect(); }
  // The colour (0x00RRGGBB) the pattern has at a point of its client area.
  static uint32_t ExpectedColour(int client_x, int client_y);

 private:
  HWND Create() override;
  bool Painted() override;
  int x_, y_, width_, height_;
  ColourFn colour_;
};

// A captioned window with one push button child, like a small dialog.
class ButtonDialog : public DriverWindow {
 public:
  ButtonDialog(int x, int y, int width, int height, RECT button_in_client);
  ~ButtonDialog() override = default;
  HWND button() const { return button_; }

 private:
  HWND Create() override;
  int x_, y_, width_, height_;
  RECT button_rect_;
  HWND button_ = nullptr;
};

// A program started by the driver (e.g. Wine's notepad), ended when this goes.
class ChildProgram {
 public:
  explicit ChildProgram(const std::wstring& command_line);
  ~ChildProgram();
  HWND WaitForWindow(const wchar_t* class_name, DWORD timeout_ms = kDefaultTimeoutMs);

 private:
  PROCESS_INFORMATION info_{};
};

}  // namespace driver
