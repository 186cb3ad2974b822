/*
 * Captures a region of a window while its content scrolls and returns the stitched tall picture as
 * a bitmap. ScrollCapture brings the target forward, then hands RunScrollLoop a DesktopHost
 * through which the loop grabs frames, waits, pumps messages and turns the wheel. A small hint
 * pill shows the frame count and ends the capture when clicked. The pill, its procedure and the
 * host share g_scroll, whose stop flag carries a click or a quit message to the loop. Everything
 * runs on the calling thread, so the pill reacts only when messages are pumped.
 */
#include "scroll/scroll_capture.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

#include "app/activity.h"
#include "app/app_state.h"
#include "app/dib_section.h"
#include "app/hint_pill.h"
#include "app/monitors.h"
#include "app/run_log.h"
#include "app/settings.h"
#include "app/translation.h"
#include "scroll/region_pick.h"
#include "scroll/scroll_loop.h"
#include "scroll/stitch.h"

namespace {

constexpr wchar_t kPillClass[] = L"QUILLET_SCROLLHINT";
constexpr BYTE kPillAlpha = 236;
constexpr HintPillLook kScrollPillLook{0xE8A200, 4, 16};
constexpr COLORREF kFrameGreen = 0x80FF00;
constexpr DWORD kSettleAfterRaiseMs = 140;
constexpr DWORD kHiddenPillGrabWaitMs = 20;

struct ScrollRun {
  // Guards against a second capture started from a message handler while the first one pumps
  // messages.
  bool busy = false;
  bool automatic = false;
  // Set by a click on the pill or by WM_QUIT; the loop reads it through StopRequested.
  bool stop_requested = false;
  HWND pill = nullptr;
  HFONT pill_font = nullptr;
  // The last width applied, so that SetPillText resizes the window only when it changes.
  int pill_width = 0;
  Rect pill_screen;  // the monitor the pill stays on: the one showing most of the region
};
ScrollRun g_scroll;

// Empties the queue without waiting, so the loop keeps its own timing.
void PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      // The program is ending: let the main loop see it too, and end the capture.
      PostQuitMessage(static_cast<int>(message.wParam));
      g_scroll.stop_requested = true;
      // Returning here matters: peeking on would fetch the quit message just posted, again and
      // again.
      return;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void PaintPill(HWND window) {
  wchar_t text[256];
  // The window text is the only store for the message; SetPillText writes it and each paint reads
  // it back.
  GetWindowTextW(window, text, 256);
  PaintHintPill(window, kScrollPillLook, g_scroll.pill_font, text);
}

LRESULT CALLBACK PillProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MOUSEACTIVATE:
      // Clicking the pill must not take the activation, and with it the keyboard focus, from the
      // scrolling target.
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN:
      g_scroll.stop_requested = true;
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintPill(window);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// Measures on the screen DC with the pill's font, so the font must exist before this is called.
int MeasurePillText(const wchar_t* text) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, g_scroll.pill_font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  return size.cx;
}

void FormatPillText(int frames, wchar_t (&text)[256]) {
  swprintf(text, 256,
           g_scroll.automatic ? Tr(L"自动滚动中 · 已抓 %d 帧 · 结束：点此按钮")
                              : Tr(L"请滚动页面 · 已抓 %d 帧 · 结束：点此按钮（停止滚动片刻自动完成）"),
           frames);
}

// Does nothing without a pill, so a capture whose pill could not be created goes on. The text may
// change width with the count; the window is then resized with its top left corner staying where
// it is.
void SetPillText(int frames) {
  if (g_scroll.pill == nullptr) return;
  wchar_t text[256];
  FormatPillText(frames, text);
  SetWindowTextW(g_scroll.pill, text);
  const int width = PillWidth(MeasurePillText(text), g_scroll.pill_screen);
  if (width != g_scroll.pill_width) {
    g_scroll.pill_width = width;
    SetWindowPos(g_scroll.pill, nullptr, 0, 0, width, kPillHeight, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // Changing the window text does not redraw the client area of this self-painted window, so a
  // paint is forced.
  InvalidateRect(g_scroll.pill, nullptr, FALSE);
  UpdateWindow(g_scroll.pill);
}

// Creates the pill with its text for one frame, placed around the region.
bool CreatePill(const Rect& region) {
  WNDCLASSEXW pill_class{};
  pill_class.cbSize = sizeof pill_class;
  pill_class.lpfnWndProc = PillProc;
  pill_class.hInstance = g_app.instance;
  pill_class.hCursor = LoadCursorW(nullptr, IDC_HAND);
  pill_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  pill_class.lpszClassName = kPillClass;
  RegisterClassExW(&pill_class);
  // The font comes first because the width, and from it the position, is measured with it.
  g_scroll.pill_font = CreateHintPillFont();
  wchar_t text[256];
  FormatPillText(1, text);
  g_scroll.pill_screen = MonitorOfRect(region);
  g_scroll.pill_width = PillWidth(MeasurePillText(text), g_scroll.pill_screen);
  const PillPlacement place = PlacePill(region, g_scroll.pill_screen, g_scroll.pill_width);
  g_scroll.pill = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPillClass,
                                  L"", WS_POPUP | WS_VISIBLE, place.origin.x, place.origin.y, g_scroll.pill_width,
                                  kPillHeight, nullptr, nullptr, g_app.instance, nullptr);
  if (g_scroll.pill == nullptr) return false;
  // The window has WS_VISIBLE but, being layered, is not shown until its alpha is set.
  SetLayeredWindowAttributes(g_scroll.pill, 0, kPillAlpha, LWA_ALPHA);
  SetWindowTextW(g_scroll.pill, text);
  InvalidateRect(g_scroll.pill, nullptr, FALSE);
  UpdateWindow(g_scroll.pill);
  return place.overlaps_region;
}

// The window goes before the font it paints with. The nulled handles turn later SetPillText calls
// into no-ops and make a second call harmless.
void DestroyPill() {
  if (g_scroll.pill != nullptr) DestroyWindow(g_scroll.pill);
  g_scroll.pill = nullptr;
  if (g_scroll.pill_font != nullptr) DeleteObject(g_scroll.pill_font);
  g_scroll.pill_font = nullptr;
}

// The first tab stop among the target's children that is visible, not a static label and no
// timer, or the target itself.
HWND FocusWindowOf(HWND target) {
  // Looks only at direct children, in Z order. The class name Static is matched whole and without
  // regard to case, while Timer may stand anywhere in the name but is case-sensitive.
  for (HWND child = GetWindow(target, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if ((GetWindowLongW(child, GWL_STYLE) & WS_TABSTOP) == 0 || !IsWindowVisible(child)) continue;
    wchar_t name[128] = {};
    GetClassNameW(child, name, 128);
    if (_wcsicmp(name, L"Static") == 0 || wcsstr(name, L"Timer") != nullptr) continue;
    return child;
  }
  return target;
}

// Restores a minimised target, puts it on top and tries to give it the foreground and focus. A
// null or vanished target is left alone, and the capture then simply takes what is on screen.
void RaiseTarget(HWND target) {
  if (target == nullptr || !IsWindow(target)) return;
  if (IsIconic(target)) ShowWindow(target, SW_RESTORE);
  ShowWindow(target, SW_SHOWNA);
  SetWindowPos(target, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  const DWORD self = GetCurrentThreadId();
  const DWORD target_thread = GetWindowThreadProcessId(target, nullptr);
  HWND foreground = GetForegroundWindow();
  const DWORD foreground_thread = foreground != nullptr ? GetWindowThreadProcessId(foreground, nullptr) : 0;
  const bool attach_target = target_thread != 0 && target_thread != self;
  // Attached separately only when it is neither this thread nor the target's, which is attached
  // already.
  const bool attach_foreground = foreground_thread != 0 && foreground_thread != self && foreground_thread != target_thread;
  // SetFocus works only on windows of the caller's own input queue, so the queues are joined for
  // the calls below.
  if (attach_target) AttachThreadInput(self, target_thread, TRUE);
  if (attach_foreground) AttachThreadInput(self, foreground_thread, TRUE);
  SetForegroundWindow(target);
  HWND focus = FocusWindowOf(target);
  SetFocus(focus);
  wchar_t class_name[128] = {};
  GetClassNameW(focus, class_name, 128);
  // Logged before detaching, because GetFocus sees the target's focus only while the queues are
  // joined.
  LogLine(L"RaiseTarget h=%p cls=%ls focus=%p got=%p", static_cast<void*>(target), class_name,
          static_cast<void*>(focus), static_cast<void*>(GetFocus()));
  // Every attachment is undone; threads left joined would go on sharing focus and input state.
  if (attach_foreground) AttachThreadInput(self, foreground_thread, FALSE);
  if (attach_target) AttachThreadInput(self, target_thread, FALSE);
}

// The live desktop as the loop sees it: one DIB section to grab into, the pill hidden for
// the grab when it covers the region.
class DesktopHost : public ScrollLoopHost {
 public:
  DesktopHost(const Rect& region, HWND target) : region_(region), target_(target) {
    // A failure leaves dib_ null, which Grab treats like a failed copy.
    dib_ = CreateTopDown32Dib(region.Width(), region.Height(), &bits_);
  }
  ~DesktopHost() override {
    if (dib_ != nullptr) DeleteObject(dib_);
    HideRegionFrame(frame_);
  }
  uint32_t Now() override { return GetTickCount(); }
  void SleepUntil(uint32_t tick) override {
    // The signed difference stays right when the tick count wraps to 0: for tick 5 at 0xFFFFFFFB
    // it is 10, so it sleeps 10 ms. A tick already past gives a negative value and no sleep.
    const int32_t wait = static_cast<int32_t>(tick - GetTickCount());
    if (wait > 0) Sleep(static_cast<DWORD>(wait));
  }
  void Pump() override { PumpMessages(); }
  bool StopRequested() override { return g_scroll.stop_requested; }
  void Grab(ScrollFrame& into) override {
    const bool hide = pill_overlaps_ && g_scroll.pill != nullptr;
    if (hide) {
      ShowWindow(g_scroll.pill, SW_HIDE);
      // Gives the desktop time to be redrawn without the pill before it is copied.
      Sleep(kHiddenPillGrabWaitMs);
    }
    // Four bytes per pixel; the cast comes first so that the product is computed in size_t rather
    // than int.
    const size_t bytes = static_cast<size_t>(region_.Width()) * region_.Height() * 4;
    if (dib_ != nullptr && CopyScreenArea(dib_, region_)) {
      // GDI may batch its drawing, so it is flushed before the DIB memory is read directly.
      GdiFlush();
      into.width = region_.Width();
      into.height = region_.Height();
      into.pixels.assign(bits_, bits_ + bytes);
    } else if (into.pixels.empty()) {
      into.width = region_.Width();
      into.height = region_.Height();
      into.pixels.assign(bytes, 0);
    }
    if (hide) ShowWindow(g_scroll.pill, SW_SHOWNA);
  }
  // Until this runs there is neither pill nor frame, so Grab has nothing to hide.
  void CaptureStarted() override {
    pill_overlaps_ = CreatePill(region_);
    frame_ = ShowRegionFrame(g_app.instance, region_, kFrameGreen);
  }
  void FramesAccepted(int count) override { SetPillText(count); }
  // A wheel notch down the page for the window under the region's centre, as the wheel would
  // send it there; posted, so a busy target never holds up the capture.
  void TurnWheel() override {
    const POINT centre{region_.left + region_.Width() / 2, region_.top + region_.Height() / 2};
    HWND under = WindowFromPoint(centre);
    DWORD owner = 0;
    if (under != nullptr) GetWindowThreadProcessId(under, &owner);
    // When the centre is covered by one of this program's own windows, such as the pill, the notch
    // goes to the target instead.
    if (under == nullptr || owner == GetCurrentProcessId()) under = target_;
    if (under == nullptr || !IsWindow(under)) return;
    // The delta sits in the high word, negative for scrolling down: -120 is stored as 0xFF88. The
    // position is in screen coordinates, as WM_MOUSEWHEEL expects.
    PostMessageW(under, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA)), MAKELPARAM(centre.x, centre.y));
  }

 private:
  Rect region_;
  HWND target_ = nullptr;
  HBITMAP dib_ = nullptr;
  // Memory of dib_, valid only as long as that bitmap.
  uint8_t* bits_ = nullptr;
  RegionFrame* frame_ = nullptr;
  bool pill_overlaps_ = false;
};

HBITMAP CopyToNewDib(ConstPixelView image) {
  uint8_t* bits = nullptr;
  HBITMAP dib = CreateTopDown32Dib(image.width, image.height, &bits);
  if (dib == nullptr) return nullptr;
  // One copy for all rows works only while both sides store them alike: top-down, 32 bits per
  // pixel, with no gap between rows.
  std::memcpy(bits, image.pixels, image.Stride() * static_cast<size_t>(image.height));
  return dib;
}

}  // namespace

const wchar_t kAutoScrollSetting[] = L"AutoScroll";

// Only the lowest bit counts: 0 and 2 mean manual, 1 and 3 automatic. A missing setting reads as
// 0, so manual is the default.
bool AutoScrollChosen() { return (ReadSettingInt(kAutoScrollSetting, 0) & 1) != 0; }

bool ScrollCaptureBusy() { return g_scroll.busy; }

// Null outside a capture, and also during one until the pill is made.
HWND ScrollHintWindow() { return g_scroll.pill; }

// Blocks until the loop ends. A result without a bitmap means a capture was already running, the
// region was too small, nothing was captured, or the final bitmap could not be made. A returned
// bitmap is the caller's to delete.
LongImage ScrollCapture(HWND target, const Rect& region) {
  LongImage result;
  if (g_scroll.busy) return result;
  // Checked before busy is set, so this early return cannot leave the flag standing.
  if (region.Width() < kMinScrollRegionSide || region.Height() < kMinScrollRegionSide) return result;
  g_scroll.busy = true;
  ActivityScope capturing(Activity::kLongCapture);
  // Cleared before the first pump below, so a quit message found there still stops the loop.
  g_scroll.stop_requested = false;
  g_scroll.automatic = AutoScrollChosen();
  RaiseTarget(target);
  // Leaves the raised window time to appear, then handles the messages that piled up meanwhile.
  Sleep(kSettleAfterRaiseMs);
  PumpMessages();
  StitchState state;
  ScrollLoopResult outcome;
  {
    // The block ends the host's life before the final copy, so the region frame is off the screen
    // and the grab bitmap freed before the tall one is allocated.
    DesktopHost host(region, target);
    outcome = RunScrollLoop(host, region.Width(), region.Height(), state,
                            g_scroll.automatic ? ScrollMode::Automatic : ScrollMode::Manual);
    DestroyPill();
  }
  if (outcome.finish != ScrollFinish::None && state.acc_height >= 1) {
    // The tall image moves into a DIB section of its own; the stitch buffer goes right after.
    result.bitmap = CopyToNewDib(AccumulatedImage(state));
    if (result.bitmap != nullptr) {
      result.width = state.width;
      result.height = state.acc_height;
      result.position = Point{region.left, region.top};
      result.seams = state.seams;
    }
  }
  g_scroll.busy = false;
  return result;
}
