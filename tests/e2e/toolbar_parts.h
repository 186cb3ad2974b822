#pragma once
// The toolbar beside a framed region as a user reaches it: where its parts are, from the bounds
// the overlay publishes, and the clicks and waits that use them. Free of GoogleTest, so the demo
// of `./run.sh --demo` drives the toolbar with the same code as the scenarios.
#include <cmath>
#include <cstdlib>
#include <string>

#include "tests/e2e/driver.h"

namespace toolbar_driver {

using namespace driver;

constexpr float kD = 0.8f;  // the toolbar scale at 96 DPI
constexpr float kRow1Units = 544;  // row 1's width in toolbar units

// Where the toolbar's parts are, from the bounds the overlay publishes.
struct Bar {
  int x = 0, y = 0, w = 0, h = 0;
  float d = kD;  // the toolbar scale: 0.8 times the display scale
  POINT Button(int position) const {  // row 1, position 0 .. 19
    const float at = position < 12 ? 6 + 26.0f * position : position < 18 ? 326 + 26.0f * (position - 12) : 488 + 26.0f * (position - 18);
    return {static_cast<LONG>(std::lround(x + (at + 12) * d)), static_cast<LONG>(std::lround(y + 16 * d))};
  }
  float Row2() const { return y + 37 * d; }
  POINT Row2Item(float at, float width) const {
    return {static_cast<LONG>(std::lround(x + (at + width / 2) * d)), static_cast<LONG>(std::lround(Row2() + 16 * d))};
  }
  // Palette entry k with the property bar of base width o.
  POINT Swatch(int k, float o) const {
    const float left = x + (o + 167 - 118 + 14 * (k % 8) + 5.5f) * d;
    return {static_cast<LONG>(std::lround(left)), static_cast<LONG>(std::lround(Row2() + (3.5f + 14 * (k / 8) + 5.5f) * d))};
  }
};

// Toolbar positions of the tools and the tool each one picks (the overlay's "QLB_TOOL").
struct ToolButton {
  int position;
  uintptr_t tool;
};
constexpr ToolButton kArrowTool{4, 4}, kRectangleTool{5, 6}, kTextTool{6, 8}, kNumberTool{7, 9};

inline void Click(POINT p) {
  MoveMouse(p.x, p.y);
  MouseButton(true, true);
  MouseButton(true, false);
}

inline bool NearRgb(uint32_t bgra, uint32_t rgb, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(static_cast<int>((bgra >> shift) & 0xFF) - static_cast<int>((rgb >> shift) & 0xFF)) > tolerance) return false;
  return true;
}

inline int CountNear(const std::vector<uint32_t>& pixels, uint32_t rgb, int tolerance) {
  int n = 0;
  for (uint32_t p : pixels) n += NearRgb(p, rgb, tolerance);
  return n;
}

inline uintptr_t Prop(HWND overlay, const wchar_t* name) {
  std::optional<HANDLE> v = WindowProperty(overlay, name);
  return v ? reinterpret_cast<uintptr_t>(*v) : 0;  // a property of value 0 reads as absent
}

inline Bar BarOf(HWND overlay) {
  const uintptr_t xy = Prop(overlay, L"QLB_XY"), wh = Prop(overlay, L"QLB_WH");
  Bar bar{static_cast<int>(xy & 0xFFFF), static_cast<int>((xy >> 16) & 0xFFFF), static_cast<int>(wh & 0xFFFF),
          static_cast<int>((wh >> 16) & 0xFFFF)};
  // Row 1 is the wider row; display scales come in quarter steps (120 DPI is 1.25).
  if (bar.w > 0) bar.d = kD * std::round(bar.w / (kRow1Units * kD) * 4) / 4;
  return bar;
}

inline bool ToolBecomes(HWND overlay, uintptr_t tool, DWORD timeout_ms = 3000) {
  return WaitUntil([&] { return Prop(overlay, L"QLB_TOOL") == tool; }, timeout_ms);
}

// The number of annotations ("QLB_ANN") once it is n.
inline bool AnnotationCountBecomes(HWND overlay, uintptr_t n, DWORD timeout_ms = 3000) {
  return WaitUntil([&] { return Prop(overlay, L"QLB_ANN") == n; }, timeout_ms);
}

// Clicks the tool's button unless it is chosen already, and waits until it is.
inline bool ChooseTool(HWND overlay, const Bar& bar, ToolButton button, DWORD timeout_ms = 3000) {
  if (Prop(overlay, L"QLB_TOOL") != button.tool) Click(bar.Button(button.position));
  return ToolBecomes(overlay, button.tool, timeout_ms);
}

// After a drag framed a region: the toolbar is published and shows. The pointer moves off it
// first; the overlay fades in and takes clicks only once it shows, so this waits for the
// toolbar's white panel on the screen. That tells only where the screen under the toolbar is
// not white itself.
inline bool WaitForToolbar(HWND overlay, DWORD timeout_ms = kDefaultTimeoutMs) {
  if (!WaitUntil([&] { return Prop(overlay, L"QLB_BAR") == 1; }, timeout_ms)) return false;
  MoveMouse(1800, 60);
  const Bar bar = BarOf(overlay);
  const LONG px = static_cast<LONG>(bar.x + 318 * bar.d), py = bar.y + 3;
  return WaitUntil([&] {
    std::vector<uint32_t> p = GrabScreen(RECT{px, py, px + 1, py + 1});
    return !p.empty() && NearRgb(p[0], 0xFFFFFF, 12);
  }, timeout_ms);
}

// The inline text box of the Text tool: Quillet's visible edit control, else nullptr.
inline HWND TextBoxWindow(DWORD pid) {
  for (HWND w : FindWindowsOfClass(L"Edit", pid))
    if (IsWindowVisible(w)) return w;
  return nullptr;
}
// The box once it shows, after waiting (briefly) for it to take the keyboard.
inline HWND WaitTextBox(DWORD pid, DWORD timeout_ms = kDefaultTimeoutMs, DWORD focus_timeout_ms = 2000) {
  HWND edit = nullptr;
  if (!WaitUntil([&] { return (edit = TextBoxWindow(pid)) != nullptr; }, timeout_ms)) return nullptr;
  WaitUntil([&] { return GetForegroundWindow() == edit; }, focus_timeout_ms);
  return edit;
}
inline std::wstring TextOf(HWND edit) {
  wchar_t buffer[256] = {};
  SendMessageW(edit, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer));
  return buffer;
}

}  // namespace toolbar_driver
