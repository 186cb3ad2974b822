#include "gif/gif_recorder.h"

#include <windows.h>

#include <cwchar>
#include <cstdlib>
#include <string>

#include "app/activity.h"
#include "app/app_state.h"
#include "app/dib_section.h"
#include "app/hint_pill.h"
#include "app/monitors.h"
#include "app/run_log.h"
#include "app/saving_marker.h"
#include "app/test_hooks.h"
#include "app/translation.h"
#include "app/notify.h"
#include "gif/gif_encoder.h"
#include "gif/gif_recorder_rules.h"
#include "output/reveal.h"
#include "output/save_dialog.h"
#include "output/save_folder.h"
#include "overlay/screen_metrics.h"
#include "scroll/region_pick.h"

namespace {

constexpr wchar_t kPillClass[] = L"QUILLET_RECPILL";
constexpr COLORREF kFrameGreen = 0x80FF00;
constexpr HintPillLook kRecordingPillLook{0x4650E6, 6, 18};
// Goes into the log line alone; the pace of the grabs comes from GrabDue and NextGrabTick.
constexpr int kRecordingFps = 10;
constexpr int kMinimumRegionSide = 7;  // pixels; the overlay's region must be larger both ways

struct Recorder {
  bool busy = false;
  bool recording = false;
  std::wstring save_dir;
  HWND pill = nullptr;
  HFONT pill_font = nullptr;
  bool pill_over_region = false;  // then hidden during each grab
  std::wstring pill_text;  // what the pill shows: the recording hint or the saving progress
  GifFrameStore* frames = nullptr;  // the running recording's frames, until its saving starts
};
Recorder g_recorder;

LRESULT CALLBACK PillProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
      g_recorder.recording = false;
      return 0;
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_ARROW));
      return TRUE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintHintPill(window, kRecordingPillLook, g_recorder.pill_font, g_recorder.pill_text.c_str());
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

// The pill is made hidden and shown without activation, so the raised window keeps the focus.
// A pill over the region first shows after the first grab: a window mapped and at once hidden
// again can still be on the screen copy (seen under Wine).
HWND CreatePill(const Rect& region) {
  WNDCLASSEXW pill_class{};
  pill_class.cbSize = sizeof pill_class;
  pill_class.lpfnWndProc = PillProc;
  pill_class.hInstance = g_app.instance;
  pill_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  pill_class.lpszClassName = kPillClass;
  RegisterClassExW(&pill_class);
  g_recorder.pill_font = CreateHintPillFont();
  // On the monitor that shows most of the region, where the user looks.
  const Point at = RecordingPillPosition(region, MonitorOfRect(region));
  g_recorder.pill_over_region = PillOverlapsRegion(at, region);
  HWND pill = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPillClass, L"", WS_POPUP, at.x, at.y,
                              kRecordingPillWidth, kRecordingPillHeight, nullptr, nullptr, g_app.instance, nullptr);
  if (pill != nullptr && !g_recorder.pill_over_region) {
    SetWindowPos(pill, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(pill);
  }
  return pill;
}

void SetPillText(const std::wstring& text) {
  // The encoder may report the same percentage many times; equal text costs no repaint.
  if (g_recorder.pill_text == text) return;
  g_recorder.pill_text = text;
  if (g_recorder.pill != nullptr) {
    InvalidateRect(g_recorder.pill, nullptr, FALSE);
    // Paints at once instead of waiting for the queue to be pumped, so the text is current even
    // before a long step such as learning the palette.
    UpdateWindow(g_recorder.pill);
  }
}

void DestroyPill() {
  if (g_recorder.pill != nullptr && IsWindow(g_recorder.pill)) DestroyWindow(g_recorder.pill);
  g_recorder.pill = nullptr;
  if (g_recorder.pill_font != nullptr) DeleteObject(g_recorder.pill_font);
  g_recorder.pill_font = nullptr;
}

// Brings the window under the region forward with the keyboard focus in it, as the user left it.
void RaiseWindowUnder(const Rect& region) {
  POINT centre{(region.left + region.right) / 2, (region.top + region.bottom) / 2};
  HWND target = WindowFromPoint(centre);
  if (target == nullptr) {
    POINT cursor{};
    GetCursorPos(&cursor);
    target = WindowFromPoint(cursor);
  }
  if (target == nullptr || !IsWindow(target)) return;
  HWND root = GetAncestor(target, GA_ROOT);
  // A window marked as never to be activated, such as an on-screen keyboard, is left alone.
  if (root == nullptr || (GetWindowLongPtrW(root, GWL_EXSTYLE) & WS_EX_NOACTIVATE)) return;
  if (IsIconic(root)) ShowWindow(root, SW_RESTORE);
  const DWORD own = GetCurrentThreadId();
  const DWORD theirs = GetWindowThreadProcessId(root, nullptr);
  // SetFocus reaches only windows that share the caller's input queue, so the two threads are
  // joined for the moment and parted below, but only if the joining worked.
  const bool attach = theirs != 0 && theirs != own && AttachThreadInput(own, theirs, TRUE);
  SetForegroundWindow(root);
  HWND focus = root;
  // Takes the first direct child, in Z order, that is a visible tab stop of an accepted class;
  // with none, the focus goes to the root itself.
  for (HWND child = GetWindow(root, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    wchar_t name[64] = {};
    GetClassNameW(child, name, 64);
    if ((GetWindowLongPtrW(child, GWL_STYLE) & WS_TABSTOP) && IsWindowVisible(child) && IsFocusTargetClass(name)) {
      focus = child;
      break;
    }
  }
  SetFocus(focus);
  if (attach) AttachThreadInput(own, theirs, FALSE);
}

// Dispatches what is queued. F2 (hotkey 1002) is the recorder's own: it stops the recording.
// A quit is handed back to the caller's loop once the recording has ended.
void PumpRecordingMessages(bool& quit, int& quit_code) {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      if (g_recorder.recording) LogLine(L"RecordGif: the program is ending, the recording is saved first");
      quit = true;
      quit_code = static_cast<int>(message.wParam);
      g_recorder.recording = false;
      continue;
    }
    if (message.message == WM_HOTKEY && message.wParam == kHotkeyGifToggle) {
      g_recorder.recording = false;
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// One grab's device context over a DIB section of the region's size, made once per recording.
struct GrabSurface {
  HDC dc = nullptr;
  HBITMAP dib = nullptr;
  HGDIOBJ old = nullptr;
  uint8_t* bits = nullptr;
  int width = 0, height = 0;
  // Call once per object. A false return may leave the bitmap made but no device context, which
  // the destructor copes with.
  bool Make(int w, int h) {
    dib = CreateTopDown32Dib(w, h, &bits);
    if (dib == nullptr) return false;
    dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return false;
    old = SelectObject(dc, dib);
    width = w;
    height = h;
    return true;
  }
  ~GrabSurface() {
    if (dc != nullptr) {
      SelectObject(dc, old);
      DeleteDC(dc);
    }
    if (dib != nullptr) DeleteObject(dib);
  }
};

// The hot spot from the cursor's icon information (its bitmaps deleted at once); false when
// the system cannot say.
bool CursorHotSpot(HCURSOR cursor, Point& hot_spot) {
  ICONINFO icon{};
  if (!GetIconInfo(cursor, &icon)) return false;
  hot_spot = Point{static_cast<int32_t>(icon.xHotspot), static_cast<int32_t>(icon.yHotspot)};
  // GetIconInfo gives the caller new bitmaps; kept, they would pile up with each frame until the
  // process ran out of GDI handles. A monochrome cursor has no colour bitmap.
  if (icon.hbmMask != nullptr) DeleteObject(icon.hbmMask);
  if (icon.hbmColor != nullptr) DeleteObject(icon.hbmColor);
  return true;
}

void DrawCursorInto(HDC dc, const Rect& region) {
  CURSORINFO info{};
  info.cbSize = sizeof info;
  if (!GetCursorInfo(&info) || !(info.flags & CURSOR_SHOWING) || info.hCursor == nullptr) return;
  HCURSOR cursor = info.hCursor;
  Point hot_spot;
  if (!CursorHotSpot(cursor, hot_spot)) {
    // Wine keeps a cursor's pictures in the process that made it, so another program's cursor
    // can be neither asked nor drawn here: the standard arrow stands in for it.
    HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
    if (arrow != nullptr && CursorHotSpot(arrow, hot_spot)) cursor = arrow;
  }
  CursorPlacement placement = PlaceCursor(Point{info.ptScreenPos.x, info.ptScreenPos.y}, hot_spot, region);
  // Zero width and height without DI_DEFAULTSIZE draw the cursor at its own size.
  if (placement.draw) DrawIconEx(dc, placement.at.x, placement.at.y, cursor, 0, 0, 0, nullptr, DI_NORMAL);
}

uint64_t PhysicalMemory() {
  MEMORYSTATUSEX status{};
  status.dwLength = sizeof status;
  return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

enum class RecordingEnd { kStopped, kLimit };

// Grabs until a stop trigger; the frames end up in `store`.
RecordingEnd GrabUntilStopped(const Rect& region, GifFrameStore& store, bool& quit, int& quit_code) {
  GrabSurface surface;
  if (!surface.Make(region.Width(), region.Height())) return RecordingEnd::kStopped;
  RecordingEnd end = RecordingEnd::kStopped;
  g_recorder.recording = true;
  const uint32_t started = GetTickCount();
  uint32_t next = started;
  while (g_recorder.recording) {
    PumpRecordingMessages(quit, quit_code);
    if (!g_recorder.recording) break;
    if (!GrabDue(GetTickCount(), next)) {
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
      continue;
    }
    const bool hide_pill = g_recorder.pill != nullptr && g_recorder.pill_over_region;
    if (hide_pill) {
      ShowWindow(g_recorder.pill, SW_HIDE);
      Sleep(20);
    }
    if (CopyScreenToDc(surface.dc, region)) {
      DrawCursorInto(surface.dc, region);
      GdiFlush();
      GifFrameStore::Added added = store.AddFrame(ConstPixelView(surface.bits, surface.width, surface.height));
      if (added == GifFrameStore::Added::kFull || added == GifFrameStore::Added::kNoMemory) {
        LogLine(L"RecordGif memory limit: stopped after %d frames", static_cast<int>(store.Count()));
        end = RecordingEnd::kLimit;
        g_recorder.recording = false;
      }
    }
    if (hide_pill) SetWindowPos(g_recorder.pill, HWND_TOPMOST, 0, 0, 0, 0,
                                SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    next = NextGrabTick(next, GetTickCount());
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 2, QS_ALLINPUT);
  }
  LogLine(L"RecordGif %dx%d: %d frames in %u ms", region.Width(), region.Height(), static_cast<int>(store.Count()),
          GetTickCount() - started);
  return end;
}

std::wstring SavingText(int percent) {
  wchar_t text[128];
  // The translated text is itself the format, so every translation needs exactly one %d and must
  // write a percent sign as %%.
  std::swprintf(text, 128, Tr(L"正在保存 GIF… %d %%"), percent);
  return text;
}

// The memory a recording may take. Under QUILLET_TEST_HOOKS=1, QUILLET_TEST_RECORDING_CAP (in
// bytes) stands in for it, so a scenario reaches the limit within a second.
uint64_t RecordingCap() {
  if (const std::optional<uint64_t> cap = TestHookNumber(L"QUILLET_TEST_RECORDING_CAP")) return *cap;
  return RecordingMemoryCap(PhysicalMemory());
}

// Under QUILLET_TEST_HOOKS=1, QUILLET_TEST_GIF_SAVE_MS makes a save last at least that long,
// as a recording of many minutes does, for the scenarios of an update arriving meanwhile.
void LastAsLongAsATestAsks(ULONGLONG started, bool& quit, int& quit_code) {
  const ULONGLONG until = started + TestHookNumber(L"QUILLET_TEST_GIF_SAVE_MS").value_or(0);
  while (GetTickCount64() < until) {
    PumpRecordingMessages(quit, quit_code);
    Sleep(20);
  }
}

// Writes the frames under a new timestamped name in `folder`; `path` is the file tried.
bool WriteRecordingInto(const std::wstring& folder, const GifFrameRefs& frames, int w, int h,
                        const std::vector<uint32_t>& palette, const GifEncodeOptions& options, std::wstring& path) {
  path = NewTimestampedPath(folder, L".gif");
  bool written = !palette.empty() && WriteGifFile(path, frames, w, h, palette, options);
  // A file cut short by a full disk is no recording: nothing is left behind.
  if (!written) DeleteFileW(path.c_str());
  LogLine(L"SaveGifToDisk WriteGif -> %d, path=%ls", written ? 1 : 0, path.c_str());
  return written;
}

void TellSaveResult(GifSaveResult result, bool stopped_by_memory_limit, const std::wstring& path) {
  const GifSaveNotice notice = GifSaveNoticeFor(result, stopped_by_memory_limit);
  if (!notice.show) return;
  wchar_t text[512];
  std::swprintf(text, 512, Tr(notice.text), path.c_str());
  ShowBalloon(Tr(notice.title), text, notice.warning ? kBalloonWarning : kBalloonInfo);
}

// Palette, file and log lines; the pill shows the progress meanwhile. A save folder that cannot
// take the file (gone, read-only, full) gives way to the Pictures folder while the frames are
// still held; the user hears of every outcome but the usual one. True when written.
bool SaveRecording(GifFrameStore& store, bool stopped_by_memory_limit, bool& quit, int& quit_code) {
  EndActivity(Activity::kGifRecording);
  ActivityScope saving(Activity::kGifSaving);
  SavingWorkScope marker;
  const ULONGLONG started = GetTickCount64();
  const int w = store.Width(), h = store.Height();
  LogLine(L"SaveGifToDisk frames=%d fw=%d fh=%d fps=%d started", static_cast<int>(store.Count()), w, h,
          kRecordingFps);
  SetPillText(SavingText(0));
  if (g_recorder.pill != nullptr) ShowWindow(g_recorder.pill, SW_SHOWNOACTIVATE);
  const GifFrameRefs frames = store.Refs();
  const std::vector<uint32_t> palette = LearnGifPalette(frames, w, h);
  GifEncodeOptions options;
  options.progress = [&](size_t written, size_t total) {
    SetPillText(SavingText(SavingPercent(written, total)));
    PumpRecordingMessages(quit, quit_code);
  };
  std::wstring path;
  GifSaveResult result = GifSaveResult::kSaved;
  if (!WriteRecordingInto(g_recorder.save_dir, frames, w, h, palette, options, path)) {
    result = WriteRecordingInto(PicturesFolder(), frames, w, h, palette, options, path) ? GifSaveResult::kSavedInPictures
                                                                                       : GifSaveResult::kFailed;
  }
  LastAsLongAsATestAsks(started, quit, quit_code);
  store.Clear();
  DestroyPill();
  const bool written = result != GifSaveResult::kFailed;
  if (written) RevealFileInFileManager(path);
  TellSaveResult(result, stopped_by_memory_limit, path);
  return written;
}

bool RecordGif(const Rect& region) {
  RaiseWindowUnder(region);
  g_recorder.pill_text = Tr(L"● 录屏中… 按 F2 或点此停止");
  g_recorder.pill = CreatePill(region);
  RegionFrame* frame = ShowRegionFrame(g_app.instance, region, kFrameGreen);
  bool quit = false;
  int quit_code = 0;
  GifFrameStore store(RecordingCap());
  g_recorder.frames = &store;
  RecordingEnd end = GrabUntilStopped(region, store, quit, quit_code);
  g_recorder.frames = nullptr;
  HideRegionFrame(frame);
  bool written = false;
  if (store.Count() == 0) {
    DestroyPill();
  } else {
    written = SaveRecording(store, end == RecordingEnd::kLimit, quit, quit_code);
  }
  if (quit) PostQuitMessage(quit_code);
  return written;
}

// From the pick until the file is written: the recorder's busy flag and its activity.
class BusyScope {
 public:
  BusyScope() : activity_(Activity::kGifRecording) {
    g_recorder.busy = true;
    g_recorder.save_dir = ResolveSaveDir();
  }
  ~BusyScope() { g_recorder.busy = false; }

 private:
  ActivityScope activity_;
};

bool CannotStart(Request request) { return g_recorder.busy || AskActivity(request) != Outcome::kStart; }

}  // namespace

void RecordGifWithPick() {
  if (CannotStart(Request::kGifToggle)) return;
  BusyScope busy;
  RegionPick pick = PickRegion(g_app.instance, Tr(L"点击选窗口/控件 · 拖动框选 · 滚轮换层级 · Enter 确认 · Esc 取消"));
  if (!pick.success) return;
  Sleep(60);
  RecordGif(pick.rect);
}

bool RecordGifRegion(const Rect& region) {
  if (CannotStart(Request::kOverlayGif) || region.Width() <= kMinimumRegionSide ||
      region.Height() <= kMinimumRegionSide)
    return false;
  BusyScope busy;
  return RecordGif(region);
}

// Only asks: the grab loop ends at its next check, and the saving follows after this has returned.
void StopGifRecording() { g_recorder.recording = false; }

void SaveGifRecordingNow() {
  if (g_recorder.frames == nullptr) {
    if (ActivityRunning(Activity::kGifSaving))
      LogLine(L"RecordGif: the session ends while the file is being written; it may be cut short");
    return;
  }
  GifFrameStore& store = *g_recorder.frames;
  g_recorder.frames = nullptr;
  g_recorder.recording = false;
  if (store.Count() == 0) return;
  LogLine(L"RecordGif: the session ends, the recording is saved now");
  bool quit = false;
  int quit_code = 0;
  SaveRecording(store, false, quit, quit_code);  // the frames are cleared: the recording's own end writes nothing
  if (quit) PostQuitMessage(quit_code);
}

bool IsGifRecorderBusy() { return g_recorder.busy; }

void ToggleGifRecording() {
  switch (AskActivity(Request::kGifToggle)) {
    case Outcome::kStopRunning:
      StopGifRecording();
      return;
    case Outcome::kStart:
      RecordGifWithPick();
      return;
    default:
      return;
  }
}
