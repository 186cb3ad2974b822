/*
 * Shows a copy of the whole virtual screen in one topmost window and lets the user choose a
 * window, control or dragged rectangle on it. The window procedure turns each mouse or key message
 * into a call on the shared pick state, and React carries out the answer: repaint, detect, or
 * confirm. PickRegion sets everything up, blocks in its own message loop, frees the resources and
 * only then reads the result out of the state. A second, independent part surrounds a region with
 * thin coloured windows that stay up until HideRegionFrame destroys them.
 */
#include "scroll/region_pick.h"

#include <string>

#include "app/activity.h"
#include "app/app_state.h"
#include "app/dib_section.h"
#include "app/monitors.h"
#include "app/translation.h"
#include "overlay/detection_win.h"
#include "overlay/screen_metrics.h"
#include "overlay/paint_geometry.h"
#include "scroll/region_pick_rules.h"

namespace {

constexpr wchar_t kPickClass[] = L"QUILLET_REGIONPICK";
constexpr wchar_t kFrameClass[] = L"QUILLET_REGIONFRAME";
constexpr COLORREF kDarkLine = 0x14100E;
constexpr COLORREF kGreen = 0x80FF00;
constexpr COLORREF kEmptyFill = 0x262220;
constexpr COLORREF kLabelFill = 0x221C18;
constexpr COLORREF kLabelText = 0xF9F3EC;
constexpr COLORREF kHintShadow = 0x0E0A08;
constexpr COLORREF kFrameBorder = 0x120E0C;

// The one pick in progress; its window, fonts and snapshot live only inside PickRegion.
struct PickSession {
  PickState state;
  HWND window = nullptr;
  HBITMAP snapshot = nullptr;
  // Points into the snapshot's own memory, so it is never freed separately and is void once the
  // bitmap is deleted.
  uint8_t* snapshot_bits = nullptr;
  HFONT label_font = nullptr;
  HFONT hint_font = nullptr;
  std::wstring hint;
};
PickSession g_pick;

HWND AsWindow(WindowId id) { return reinterpret_cast<HWND>(id); }

// The window's client origin is the virtual screen's top left, which is negative when a monitor
// lies left of or above the primary one. The casts to short keep the sign of coordinates outside
// the client area, which arrive while the mouse is captured. With left = -1920, client x 100
// becomes -1820.
Point ScreenPointFromClient(LPARAM lparam) {
  const Rect& v = g_pick.state.virtual_screen;
  return Point{static_cast<short>(LOWORD(lparam)) + v.left, static_cast<short>(HIWORD(lparam)) + v.top};
}

Rect ToClient(const Rect& r) {
  const Rect& v = g_pick.state.virtual_screen;
  return Rect{r.left - v.left, r.top - v.top, r.right - v.left, r.bottom - v.top};
}

// The stock null brush keeps Rectangle from filling the inside, so only the 1-pixel line is drawn.
// GDI leaves out the right and bottom coordinate, so the line lies within r.
void OutlineRect(HDC dc, const Rect& r, COLORREF colour) {
  HPEN pen = CreatePen(PS_SOLID, 1, colour);
  HGDIOBJ old_pen = SelectObject(dc, pen);
  HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
  Rectangle(dc, r.left, r.top, r.right, r.bottom);
  // The pen must be out of the DC before DeleteObject, which fails on a selected object.
  SelectObject(dc, old_brush);
  SelectObject(dc, old_pen);
  DeleteObject(pen);
}

void FillRounded(HDC dc, const Rect& r, int corner, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  HGDIOBJ old_brush = SelectObject(dc, brush);
  HGDIOBJ old_pen = SelectObject(dc, GetStockObject(NULL_PEN));
  // Without a pen GDI leaves the right and bottom edge out; one more pixel keeps the box size.
  RoundRect(dc, r.left, r.top, r.right + 1, r.bottom + 1, corner, corner);
  SelectObject(dc, old_pen);
  SelectObject(dc, old_brush);
  DeleteObject(brush);
}

SIZE MeasureText(HDC dc, HFONT font, const std::wstring& text) {
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  SelectObject(dc, old);
  return size;
}

void DrawTextIn(HDC dc, HFONT font, const std::wstring& text, const Rect& r, UINT extra) {
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kLabelText);
  RECT box{r.left, r.top, r.right, r.bottom};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | extra);
  SelectObject(dc, old);
}

// Leaves the painted rectangle on the window as two properties, its size and its client position,
// where other code can read them with GetPropW. Both are 0 when nothing is shown, and WM_DESTROY
// removes them again.
void PublishShownRect(HWND window, const Rect& shown) {
  bool none = shown.Empty();
  Rect client = ToClient(shown);
  SetPropW(window, L"QLB_SEL", reinterpret_cast<HANDLE>(none ? 0 : PackLowHigh(shown.Width(), shown.Height())));
  SetPropW(window, L"QLB_SELXY", reinterpret_cast<HANDLE>(none ? 0 : PackLowHigh(client.left, client.top)));
}

// Composes the whole picture in a memory bitmap, back to front: snapshot, outline, size label,
// hint. It reaches the window in a single blit, so no half-drawn stage is seen. What is outlined
// comes entirely from the pick state; painting changes none of it.
void PaintPick(HWND window, HDC target) {
  const PickState& s = g_pick.state;
  const int width = s.virtual_screen.Width();
  const int height = s.virtual_screen.Height();
  HDC buffer_dc = CreateCompatibleDC(target);
  HBITMAP buffer = CreateCompatibleBitmap(target, width, height);
  HGDIOBJ old_buffer = SelectObject(buffer_dc, buffer);

  if (g_pick.snapshot != nullptr) {
    HDC snapshot_dc = CreateCompatibleDC(target);
    HGDIOBJ old = SelectObject(snapshot_dc, g_pick.snapshot);
    BitBlt(buffer_dc, 0, 0, width, height, snapshot_dc, 0, 0, SRCCOPY);
    SelectObject(snapshot_dc, old);
    DeleteDC(snapshot_dc);
  } else {
    HBRUSH fill = CreateSolidBrush(kEmptyFill);
    RECT all{0, 0, width, height};
    FillRect(buffer_dc, &all, fill);
    DeleteObject(fill);
  }

  // One rectangle serves the published properties, the outline and the label, so all three agree.
  const Rect shown = PickDisplayRect(s);
  PublishShownRect(window, shown);
  if (!shown.Empty()) {
    const Rect r = ToClient(shown);
    PickOutline outline = PickOutlineRings(r);
    // Dark rings go first because the green ones overdraw the outer two of them.
    for (const Rect& ring : outline.dark) OutlineRect(buffer_dc, ring, kDarkLine);
    for (const Rect& ring : outline.green) OutlineRect(buffer_dc, ring, kGreen);
    std::wstring label = PickLabelText(s, shown);
    SIZE text = MeasureText(buffer_dc, g_pick.label_font, label);
    Rect box = PickLabelBox(r, text.cx, text.cy, ToClient(MonitorOfRect(shown)));
    FillRounded(buffer_dc, box, 9, kLabelFill);
    // The 10 pixels taken off each side match the 20 that PickLabelBox adds to the text width,
    // leaving exactly the measured width for the text.
    DrawTextIn(buffer_dc, g_pick.label_font, label, Rect{box.left + 10, box.top, box.right - 10, box.bottom}, 0);
  }

  // Without a caller's hint no pill is drawn at all, not even the text for a framed rectangle.
  if (!g_pick.hint.empty()) {
    std::wstring hint = s.framed ? Tr(L"拖动框选完成 · 按 Enter 或双击确认 · 重新拖动可改选 · Esc 取消") : g_pick.hint;
    SIZE text = MeasureText(buffer_dc, g_pick.hint_font, hint);
    // On the monitor the user points at: the top of the virtual screen may be shown by none.
    POINT cursor{};
    GetCursorPos(&cursor);
    PickHintLayout layout = LayoutPickHint(text.cx, ToClient(MonitorAtPoint(Point{cursor.x, cursor.y})));
    FillRounded(buffer_dc, layout.shadow, 20, kHintShadow);
    FillRounded(buffer_dc, layout.pill, 20, kLabelFill);
    DrawTextIn(buffer_dc, g_pick.hint_font, hint, layout.text, DT_CENTER | DT_END_ELLIPSIS);
  }

  BitBlt(target, 0, 0, width, height, buffer_dc, 0, 0, SRCCOPY);
  // The buffer is deselected before it is deleted, and the DC goes last.
  SelectObject(buffer_dc, old_buffer);
  DeleteObject(buffer);
  DeleteDC(buffer_dc);
}

// UpdateWindow paints at once instead of waiting for the queue to empty, so the outline keeps up
// while mouse moves stream in. No erase is asked for, since PaintPick covers the whole client
// area.
void Repaint(HWND window) {
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

// Runs a detection only when BeginHoverDetection lets it through, and repaints only when the
// answer changes what is shown. That keeps a fast-moving mouse from causing a detection and a
// full-screen paint for each message.
void DetectHover(HWND window, Point p) {
  if (!BeginHoverDetection(g_pick.state, p, GetTickCount64())) return;
  DetectionResult result;
  bool found = DetectAt(p, window, window, g_app.tray_window, result, true);
  if (ApplyHoverDetection(g_pick.state, result, found)) Repaint(window);
}

// Gives the top-level window at a point without touching the hover state or its throttle; 0 when
// nothing is detected.
WindowId WindowAt(HWND window, Point p) {
  DetectionResult result;
  if (!DetectAt(p, window, window, g_app.tray_window, result, true)) return 0;
  return result.top_level;
}

// Cancels: done ends RunPickLoop, while success stays false, so PickRegion returns an empty pick.
void EndPick(HWND window) {
  g_pick.state.done = true;
  DestroyWindow(window);
}

// Carries out what a rule function decided. The repaint comes before detection, and a confirmation
// comes last because it may destroy the window. A hovered confirmation without a valid hover does
// nothing.
void React(HWND window, const PickReaction& reaction, Point p) {
  PickState& s = g_pick.state;
  if (reaction.repaint) Repaint(window);
  if (reaction.detect) DetectHover(window, p);
  Rect rect;
  WindowId chosen = 0;
  switch (reaction.confirm) {
    case PickConfirm::kNone:
      return;
    case PickConfirm::kHovered:
      if (!HoveredChoice(s, rect, chosen)) return;
      break;
    case PickConfirm::kFramed:
      rect = s.framed_rect;
      // A dragged rectangle belongs to no particular window, so the one under its centre is looked
      // up now. If none is found the pick still succeeds, with window 0.
      chosen = WindowAt(window, FramedCentre(s));
      break;
  }
  // ConfirmPick refuses a rectangle that is too small on screen; the window then stays open for
  // another try.
  if (ConfirmPick(s, rect, chosen)) DestroyWindow(window);
}

LRESULT CALLBACK PickWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  PickState& s = g_pick.state;
  switch (message) {
    case WM_SETCURSOR:
      SetCursor(LoadCursorW(nullptr, IDC_CROSS));
      // TRUE stops further cursor handling, which could otherwise put another cursor back.
      return TRUE;
    case WM_LBUTTONDOWN:
      PickButtonDown(s, ScreenPointFromClient(lparam));
      // Capture keeps moves and the button release coming here even when the cursor leaves the
      // window during a drag.
      SetCapture(window);
      return 0;
    case WM_MOUSEMOVE: {
      Point p = ScreenPointFromClient(lparam);
      React(window, PickMouseMove(s, p), p);
      return 0;
    }
    case WM_LBUTTONUP: {
      // Capture is given up first, because the reaction below may destroy the window.
      ReleaseCapture();
      Point p = ScreenPointFromClient(lparam);
      React(window, PickButtonUp(s, p), p);
      return 0;
    }
    case WM_LBUTTONDBLCLK:
      React(window, PickDoubleClick(s), ScreenPointFromClient(lparam));
      return 0;
    case WM_RBUTTONUP:
      EndPick(window);
      return 0;
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE) {
        EndPick(window);
      } else if (wparam == VK_RETURN) {
        POINT cursor{};
        GetCursorPos(&cursor);
        React(window, PickEnter(s), Point{cursor.x, cursor.y});
      }
      return 0;
    case WM_MOUSEWHEEL:
      // The empty point is never used: PickWheel asks only for a repaint, and React needs the
      // point only for detection.
      React(window, PickWheel(s, GET_WHEEL_DELTA_WPARAM(wparam)), Point{});
      return 0;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      PaintPick(window, dc);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased, so no fill flashes up before PaintPick's blit.
      return 1;
    case WM_DESTROY:
      RemovePropW(window, L"QLB_SEL");
      RemovePropW(window, L"QLB_SELXY");
      if (g_pick.window == window) g_pick.window = nullptr;
      return 0;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

void RegisterPickClass(HINSTANCE instance) {
  WNDCLASSEXW pick{};
  pick.cbSize = sizeof pick;
  // Without CS_DBLCLKS Windows sends no WM_LBUTTONDBLCLK, and a double click could not confirm a
  // framed rectangle.
  pick.style = CS_DBLCLKS;
  pick.lpfnWndProc = PickWindowProc;
  pick.hInstance = instance;
  pick.hCursor = LoadCursorW(nullptr, IDC_CROSS);
  pick.lpszClassName = kPickClass;
  // On later picks the class already exists and this call fails without effect; the earlier
  // registration is used.
  RegisterClassExW(&pick);
}

HFONT MakeFont(int pixels) {
  // A negative height asks for the character height rather than the cell height, which would
  // include internal leading.
  return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, CLEARTYPE_QUALITY, DEFAULT_PITCH, L"Microsoft YaHei");
}

// Destroys the window before the fonts and bitmap it paints with, and nulls each handle so a
// second call does nothing. The pick state is left alone, because PickRegion reads the result
// afterwards.
void ReleasePickResources() {
  if (g_pick.window != nullptr && IsWindow(g_pick.window)) DestroyWindow(g_pick.window);
  g_pick.window = nullptr;
  if (g_pick.label_font != nullptr) DeleteObject(g_pick.label_font);
  if (g_pick.hint_font != nullptr) DeleteObject(g_pick.hint_font);
  if (g_pick.snapshot != nullptr) DeleteObject(g_pick.snapshot);
  g_pick.label_font = g_pick.hint_font = nullptr;
  g_pick.snapshot = nullptr;
  g_pick.snapshot_bits = nullptr;
}

// Handles messages for the whole thread, not only the pick window, so the thread's other windows
// keep working. done is tested after each dispatched message, since handlers set it inside
// DispatchMessageW.
void RunPickLoop() {
  MSG message;
  while (!g_pick.state.done) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0) {
      PostQuitMessage(static_cast<int>(message.wParam));  // the main loop still has to see it
      return;
    }
    if (got < 0) return;
    // Leaves without setting done or success: the caller sees a cancelled pick, and
    // ReleasePickResources removes the window that is still open. The hotkey message is used up
    // here.
    if (message.message == WM_HOTKEY && message.wParam == kHotkeyGifToggle) return;
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// The strips of the one region frame shown; they share one colour.
COLORREF g_frame_colour = kGreen;

LRESULT CALLBACK FrameWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      RECT client;
      GetClientRect(window, &client);
      HBRUSH fill = CreateSolidBrush(g_frame_colour);
      FillRect(dc, &client, fill);
      DeleteObject(fill);
      OutlineRect(dc, Rect{client.left, client.top, client.right, client.bottom}, kFrameBorder);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_MOUSEACTIVATE:
      // A click must not take activation away from the window being captured.
      return MA_NOACTIVATE;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}

}  // namespace

struct RegionFrame {
  // A slot stays null when its strip could not be created or when fewer than four were needed.
  HWND strips[4] = {};
};

RegionPick PickRegion(HINSTANCE instance, const wchar_t* hint_text) {
  ActivityScope picking(Activity::kRegionPick);
  RegionPick pick;
  const Rect v = VirtualScreenAsReported(CurrentScreenMetrics());
  if (v.Empty()) return pick;
  // Also clears success and the result of an earlier pick, which would otherwise be returned after
  // a cancel.
  ResetPick(g_pick.state, v);
  g_pick.hint = hint_text != nullptr ? hint_text : L"";
  g_pick.snapshot = CreateTopDown32Dib(v.Width(), v.Height(), &g_pick.snapshot_bits);
  if (g_pick.snapshot == nullptr) return pick;
  // The copy is taken before the pick window exists, so the window cannot appear in its own frozen
  // picture.
  if (!CopyScreenArea(g_pick.snapshot, v)) {
    ReleasePickResources();
    return pick;
  }
  g_pick.label_font = MakeFont(15);
  g_pick.hint_font = MakeFont(17);
  RegisterPickClass(instance);
  HWND window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPickClass, L"", WS_POPUP, v.left,
                                v.top, v.Width(), v.Height(), nullptr, nullptr, instance, nullptr);
  g_pick.window = window;
  if (window != nullptr) {
    // A layered window stays invisible until its attributes are set; 255 makes it fully opaque.
    SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
    ShowWindow(window, SW_SHOW);
    Repaint(window);
    SetForegroundWindow(window);
    SetFocus(window);
    POINT cursor{};
    GetCursorPos(&cursor);
    // Outlines what is under the cursor before the mouse moves. The state was just reset, so the
    // throttle lets this detection through.
    DetectHover(window, Point{cursor.x, cursor.y});
    Repaint(window);
    RunPickLoop();
  }
  ReleasePickResources();
  if (g_pick.state.success) {
    pick.success = true;
    pick.rect = g_pick.state.result_rect;
    pick.window = AsWindow(g_pick.state.result_window);
  }
  return pick;
}

RegionFrame* ShowRegionFrame(HINSTANCE instance, const Rect& rect, COLORREF colour) {
  const Rect v = VirtualScreenAsReported(CurrentScreenMetrics());
  std::vector<Rect> strips = RegionFrameStrips(rect, v);
  if (rect.Width() < 2 || rect.Height() < 2) return nullptr;
  WNDCLASSEXW frame_class{};
  frame_class.cbSize = sizeof frame_class;
  frame_class.lpfnWndProc = FrameWindowProc;
  frame_class.hInstance = instance;
  frame_class.lpszClassName = kFrameClass;
  RegisterClassExW(&frame_class);
  // Set before any strip is made, because UpdateWindow below paints each one immediately with this
  // colour.
  g_frame_colour = colour;
  auto* frame = new RegionFrame;
  for (size_t i = 0; i < strips.size(); ++i) {
    const Rect& s = strips[i];
    HWND strip = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST,
                                 kFrameClass, L"", WS_POPUP, s.left, s.top, s.Width(), s.Height(), nullptr, nullptr,
                                 instance, nullptr);
    if (strip == nullptr) continue;
    ShowWindow(strip, SW_SHOWNOACTIVATE);
    UpdateWindow(strip);
    // The index stays below 4, as RegionFrameStrips yields at most one strip for each side.
    frame->strips[i] = strip;
  }
  return frame;
}

// Must run on the thread that showed the frame, since DestroyWindow works only there. The pointer
// is dead afterwards.
void HideRegionFrame(RegionFrame* frame) {
  if (frame == nullptr) return;
  for (HWND strip : frame->strips) {
    if (strip != nullptr && IsWindow(strip)) DestroyWindow(strip);
  }
  delete frame;
}
