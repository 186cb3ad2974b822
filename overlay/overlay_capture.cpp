#include "overlay/overlay_capture.h"

#include <gdiplus.h>

#include "app/activity.h"
#include "app/app_state.h"
#include "app/run_log.h"
#include "app/test_hooks.h"
#include "editor/canvas_view.h"
#include "editor/editor_interaction.h"
#include "editor/editor_state.h"
#include "editor/text_box.h"
#include "overlay/detection_win.h"
#include "overlay/detection_worker.h"
#include "overlay/overlay_paint.h"
#include "overlay/overlay_pixels.h"
#include "overlay/overlay_session.h"
#include "overlay/overlay_window.h"
#include "overlay/pin_edit.h"
#include "overlay/screen_copier.h"

OverlaySession g_overlay;

namespace {

template <typename T>
void DeleteGdiplus(T*& object) {
  delete object;
  object = nullptr;
}

Gdiplus::Bitmap* WrapPixels(const DibImage& image) {
  PixelView view = image.View();
  auto* bitmap = new Gdiplus::Bitmap(view.width, view.height, static_cast<INT>(view.Stride()),
                                     PixelFormat32bppARGB, view.pixels);
  if (bitmap->GetLastStatus() != Gdiplus::Ok) DeleteGdiplus(bitmap);
  return bitmap;
}

void ReleaseNavigatorThumbnail() {
  DeleteGdiplus(g_overlay.navigator_thumbnail);
  g_overlay.navigator_thumbnail_for = ImageSize{};
}

// GetDpiForMonitor, looked up once: it is missing before Windows 8.1.
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
GetDpiForMonitorFn DpiForMonitorFunction() {
  static bool looked_up = false;
  static GetDpiForMonitorFn function = nullptr;
  if (!looked_up) {
    looked_up = true;
    if (HMODULE shcore = LoadLibraryW(L"shcore.dll"))
      function = reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")));
  }
  return function;
}

double ScaleForRect(const Rect& r) {
  Point centre = RectCentre(r);
  HMONITOR monitor = MonitorFromPoint(POINT{centre.x, centre.y}, MONITOR_DEFAULTTONEAREST);
  std::optional<uint32_t> monitor_dpi;
  if (auto function = DpiForMonitorFunction()) {
    UINT dpi_x = 0, dpi_y = 0;
    constexpr int kEffectiveDpi = 0;
    if (SUCCEEDED(function(monitor, kEffectiveDpi, &dpi_x, &dpi_y))) monitor_dpi = dpi_x;
  }
  HDC screen = GetDC(nullptr);
  int logical = GetDeviceCaps(screen, LOGPIXELSX);
  ReleaseDC(nullptr, screen);
  return UiScaleFromDpi(monitor_dpi, logical);
}

// A new overlay starts with no current tool, no selected or remembered annotation and no drag,
// pan or navigator drag in progress: none of them may survive from the last capture.
void ResetInteraction(const Rect& preselected) {
  OverlaySession& o = g_overlay;
  o.state = o.mode == OverlayMode::kCapture ? FramingState::kHover : FramingState::kFramed;
  o.handle_drag = 0;
  o.frame_move = false;
  o.pan = false;
  o.navigator_drag = false;
  g_tool_style.tool = ToolId::None;
  g_editor_interaction.selected = -1;
  g_editor_interaction.remembered = -1;
  o.pressing = o.dragging = false;
  o.window_under_press = nullptr;
  o.selection = preselected;
  ResetEditor(g_editor);
  ConstPixelView source = o.mode == OverlayMode::kCapture ? ConstPixelView(o.screen_image.View())
                                                          : ConstPixelView(o.edit_image.View());
  SetSourceImage(g_editor.view, source);
  POINT cursor{};
  GetCursorPos(&cursor);
  o.cursor = o.press_point = Point{cursor.x, cursor.y};
}

Activity OverlayActivity(OverlayMode mode) {
  switch (mode) {
    case OverlayMode::kCapture: return Activity::kCaptureOverlay;
    case OverlayMode::kLongImage: return Activity::kLongImageOverlay;
    case OverlayMode::kPinEdit: return Activity::kPinEditOverlay;
  }
  return Activity::kCaptureOverlay;
}

void StopImageKeeping() {
  OverlaySession& o = g_overlay;
  if (o.keep_timer != 0) KillTimer(nullptr, o.keep_timer);
  o.keep_timer = 0;
}

// The overlay's start in two halves. The first needs no pixels (it runs while the screen is
// being copied): the UI scale, the interaction's reset and the window over the virtual screen,
// created hidden. The second gives the window its first paint while it is still hidden and then
// shows it, so that the first thing it shows is the composed frame.
HWND ReadyOverlayWindow(const Rect& preselected) {
  OverlaySession& o = g_overlay;
  o.ui_scale = g_app.ui_scale = ScaleForRect(preselected);
  ResetInteraction(preselected);
  o.fade_alpha = InitialFadeAlpha(o.mode);
  InvalidateOverlayPaint();  // the new window's first paint composes everything
  o.window_blank = true;
  const Rect& v = o.virtual_screen;
  return CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"QUILLET_OVERLAY", L"Quillet", WS_POPUP,
                         v.left, v.top, v.Width(), v.Height(), nullptr, nullptr, g_app.instance, nullptr);
}

void ShowOverlayWindow(HWND window) {
  OverlaySession& o = g_overlay;
  const bool capture = o.mode == OverlayMode::kCapture;
  const double start = OverlayNowMs();
  o.window = window;
  if (o.mode == OverlayMode::kPinEdit) SetFocus(window);  // the others get it as they are shown
  PaintOverlay(window);
  const double painted = OverlayNowMs();
  o.start_steps.first_paint = o.fade_step_ms = painted - start;
  if (o.mode != OverlayMode::kPinEdit) ShowWindow(window, SW_SHOW);
  // The first frame is on the screen: the fade's time starts here.
  const double shown = o.fade_started_ms = OverlayNowMs();
  o.start_steps.window += shown - painted;
  StopImageKeeping();
  BeginActivity(OverlayActivity(o.mode));
  if (capture) {
    SetForegroundWindow(o.window);
    // The first detection (the worker's start, a forced request, a paint) waits until the start
    // is done: the fade's first step comes no earlier than a timer period later anyway.
    PostMessageW(o.window, kFirstDetectionMessage, 0, 0);
  } else if (o.mode == OverlayMode::kLongImage) {
    SetForegroundWindow(o.window);
  }
  if (o.mode != OverlayMode::kPinEdit && GetFocus() != o.window) SetFocus(o.window);
  if (o.mode != OverlayMode::kPinEdit) SetTimer(o.window, kFadeTimerId, kFadeTimerPeriodMs, nullptr);
  o.start_steps.after_update = OverlayNowMs() - shown;
}

// An image overlay: nothing to wait for between the halves.
void CreateOverlayWindow(const Rect& preselected) {
  const double start = OverlayNowMs();
  HWND window = ReadyOverlayWindow(preselected);
  g_overlay.start_steps.window = OverlayNowMs() - start;
  if (window != nullptr) ShowOverlayWindow(window);  // else the keeping timer releases the images
}

// How long the images are kept after the overlay closed; a test may shorten it
// (QUILLET_OVERLAY_KEEP_MS, with the test hooks on).
double OverlayImageKeepMs() {
  static const double keep =
      static_cast<double>(TestHookNumber(L"QUILLET_OVERLAY_KEEP_MS").value_or(kOverlayImageKeepMs));
  return keep;
}

bool LowMemoryReported() {
  static const HANDLE notification = CreateMemoryResourceNotification(LowMemoryResourceNotification);
  BOOL low = FALSE;
  return notification != nullptr && QueryMemoryResourceNotification(notification, &low) && low;
}

void CALLBACK OnKeepTimer(HWND, UINT, UINT_PTR, DWORD) { PollOverlayImageRelease(OverlayNowMs(), LowMemoryReported()); }

void StartImageKeeping() {
  OverlaySession& o = g_overlay;
  StopImageKeeping();
  o.closed_at_ms = OverlayNowMs();
  o.keep_timer = SetTimer(nullptr, 0, kOverlayImagePollMs, OnKeepTimer);
}

// The screen image, its picture and the back buffer for a virtual screen of `v`'s size: those
// kept from the last capture when the size is the same (no allocation, no page faults), else
// new ones. False when they cannot be made: nothing is shown.
bool HoldCaptureImages(const Rect& v) {
  OverlaySession& o = g_overlay;
  const int32_t w = v.Width(), h = v.Height();
  if (o.screen_picture != nullptr && o.screen_image.HasSize(w, h) && o.back_buffer.HasSize(w, h)) return true;
  DeleteGdiplus(o.screen_picture);
  o.screen_image.Release();
  o.back_buffer.Release();
  if (!o.screen_image.Create(w, h) || !o.back_buffer.Create(w, h)) return false;
  o.screen_picture = WrapPixels(o.screen_image);
  return true;
}

}  // namespace

void StartCapture() {
  OverlaySession& o = g_overlay;
  switch (AskActivity(Request::kCapture)) {
    case Outcome::kStart:
      break;
    case Outcome::kBringForward:
      if (o.window != nullptr) SetForegroundWindow(o.window);
      return;
    default:
      return;
  }
  o.mode = OverlayMode::kCapture;
  o.keep_alpha = o.no_placement = false;
  ReleaseNavigatorThumbnail();
  o.navigator_drag = false;
  ClearDetectionState(o.detection);

  o.virtual_screen = VirtualScreenFromMetrics(CurrentScreenMetrics());
  const Rect& v = o.virtual_screen;
  OverlaySession::StartSteps& steps = o.start_steps;
  const double start = OverlayNowMs();
  if (!HoldCaptureImages(v)) return;
  const double held = OverlayNowMs();
  steps.images = held - start;
  BeginScreenCopy(v, o.screen_image);
  HWND window = ReadyOverlayWindow(Rect{});
  const double ready = OverlayNowMs();
  steps.copy = FinishScreenCopy();
  const double copied = OverlayNowMs();
  steps.window = ready - held;
  steps.copy_wait = copied - ready;
  if (window != nullptr) ShowOverlayWindow(window);  // else the keeping timer releases the images
}

void OpenImageOverlay(HBITMAP bitmap, int width, int height, bool keep_alpha, std::optional<Rect> placement,
                      std::optional<Point> position, std::optional<Rect> prior_selection,
                      const std::vector<int>& seams) {
  OverlaySession& o = g_overlay;
  if (o.window != nullptr || width < 1 || height < 1) {
    LogLine(L"OpenImageOverlay %dx%d not opened (an overlay is open: %d)", width, height, o.window != nullptr ? 1 : 0);
    if (bitmap != nullptr) DeleteObject(bitmap);
    return;
  }
  o.mode = keep_alpha ? OverlayMode::kPinEdit : OverlayMode::kLongImage;
  o.keep_alpha = keep_alpha;
  o.no_placement = !placement && !keep_alpha;
  o.long_view = LongImageView{};
  o.long_view.seams = keep_alpha ? std::vector<int>{} : seams;
  o.navigator_drag = false;
  ReleaseNavigatorThumbnail();

  DeleteGdiplus(o.edit_picture);
  bool copied = CopyBitmapToDib(bitmap, width, height, o.edit_image);
  if (bitmap != nullptr) DeleteObject(bitmap);
  if (!copied) return;
  if (!keep_alpha) ForceOpaque(o.edit_image.View());
  o.edit_picture = WrapPixels(o.edit_image);

  o.virtual_screen = VirtualScreenAsReported(CurrentScreenMetrics());
  const int32_t w = o.virtual_screen.Width(), h = o.virtual_screen.Height();
  if (!o.back_buffer.HasSize(w, h) && !o.back_buffer.Create(w, h)) return;
  Rect shown = ImageOverlayPlacement(o.virtual_screen, width, height, placement, position, prior_selection);
  CreateOverlayWindow(shown);
}

void OnOverlayDestroyed() {
  OverlaySession& o = g_overlay;
  KillTimer(o.window, kFadeTimerId);
  o.detection_capture_noted = false;
  o.fade_alpha = 255;
  // Esc or a right click can end the overlay in the middle of a drag or a pan.
  o.pan = o.frame_move = o.navigator_drag = o.pressing = o.dragging = o.left_button_held = false;
  o.handle_drag = 0;
  if (GetCapture() == o.window) ReleaseCapture();
  // An open text box's edit control went with its owner (a right click, a scroll or GIF capture
  // closed the overlay): forget the box, so the next capture neither shows it nor is kept from
  // opening one. Not a commit: the text can no longer be read.
  if (TextBoxIsOpen()) {
    g_text_box.overlay = nullptr;
    CloseTextBox(false);
  }
  o.window = nullptr;
  o.monitors_of = nullptr;  // the next overlay lists the monitors afresh, even under this handle
  EndActivity(OverlayActivity(o.mode));
  OnPinEditOverlayClosed();
  StartImageKeeping();
}

void ReleaseOverlayImages() {
  OverlaySession& o = g_overlay;
  DeleteGdiplus(o.screen_picture);
  o.screen_image.Release();
  o.back_buffer.Release();
  DeleteGdiplus(o.edit_picture);
  o.edit_image.Release();
  ReleaseNavigatorThumbnail();
  SetSourceImage(g_editor.view, ConstPixelView{});  // the editor must not keep the freed pixels
  InvalidateOverlayPaint();
}

void PollOverlayImageRelease(double now_ms, bool low_memory) {
  OverlaySession& o = g_overlay;
  if (o.window != nullptr) return;  // a capture started since: the images are in use again
  if (!low_memory && now_ms - o.closed_at_ms < OverlayImageKeepMs()) return;
  StopImageKeeping();
  ReleaseOverlayImages();
}
