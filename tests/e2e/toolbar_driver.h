#pragma once
// Using the toolbar beside a framed region as a user does: where its parts are, from the bounds
// the overlay publishes, and a fixture that starts Quillet, frames a region over the test pattern
// and waits until the toolbar shows.
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "tests/e2e/driver.h"

namespace toolbar_driver {

using namespace driver;

constexpr int kPatternX = 300, kPatternY = 200;
constexpr RECT kRegion{350, 260, 751, 461};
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

class ToolbarFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    DeleteQuilletSettings();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
    ASSERT_TRUE(pattern_.WaitShown());
  }
  void TearDown() override { DeleteQuilletSettings(); }

  void Start() {
    ASSERT_TRUE(quillet_.Start());
    ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
    WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
  }
  HWND Overlay() const {
    for (HWND w : FindWindowsOfClass(L"QUILLET_OVERLAY", quillet_.pid()))
      if (IsWindowVisible(w)) return w;
    return nullptr;
  }
  HWND Frame(RECT region) {
    quillet_.PostHotkey(1001);
    HWND overlay = nullptr;
    if (!WaitUntil([&] { return (overlay = Overlay()) != nullptr; })) return nullptr;
    WaitUntil([&] { return GetForegroundWindow() == overlay; });
    Drag(region.left, region.top, region.right, region.bottom);
    if (!WaitUntil([&] { return Prop(overlay, L"QLB_BAR") == 1; })) return nullptr;
    MoveMouse(1800, 60);
    // The overlay fades in and takes clicks only once it shows: wait for the toolbar's white panel.
    const Bar bar = BarOf(overlay);
    const LONG px = static_cast<LONG>(bar.x + 318 * bar.d), py = bar.y + 3;
    if (!WaitUntil([&] {
          std::vector<uint32_t> p = GrabScreen(RECT{px, py, px + 1, py + 1});
          return !p.empty() && NearRgb(p[0], 0xFFFFFF, 12);
        }))
      return nullptr;
    return overlay;
  }
  static uintptr_t Prop(HWND overlay, const wchar_t* name) {
    std::optional<HANDLE> v = WindowProperty(overlay, name);
    return v ? reinterpret_cast<uintptr_t>(*v) : 0;  // a property of value 0 reads as absent
  }
  static Bar BarOf(HWND overlay) {
    const uintptr_t xy = Prop(overlay, L"QLB_XY"), wh = Prop(overlay, L"QLB_WH");
    Bar bar{static_cast<int>(xy & 0xFFFF), static_cast<int>((xy >> 16) & 0xFFFF), static_cast<int>(wh & 0xFFFF),
            static_cast<int>((wh >> 16) & 0xFFFF)};
    // Row 1 is the wider row; display scales come in quarter steps (120 DPI is 1.25).
    if (bar.w > 0) bar.d = kD * std::round(bar.w / (kRow1Units * kD) * 4) / 4;
    return bar;
  }
  static bool ToolBecomes(HWND overlay, uintptr_t tool) {
    return WaitUntil([&] { return Prop(overlay, L"QLB_TOOL") == tool; }, 3000);
  }

  TestPatternWindow pattern_{kPatternX, kPatternY, 500, 320};
  QuilletProcess quillet_;
};


// The pixels of the clipboard's CF_DIB, bottom row first, with its header; empty when none.
struct ClipboardPicture {
  BITMAPINFOHEADER header{};
  std::vector<uint32_t> pixels;
  uint32_t At(int x, int y) const {  // top-down coordinates
    const int h = std::abs(header.biHeight);
    const int row = header.biHeight > 0 ? h - 1 - y : y;
    return pixels[static_cast<size_t>(row) * header.biWidth + x];
  }
};
inline std::optional<ClipboardPicture> ReadClipboardPicture() {
  std::optional<std::vector<uint8_t>> dib = ClipboardDib();
  if (!dib || dib->size() < sizeof(BITMAPINFOHEADER)) return std::nullopt;
  ClipboardPicture picture;
  memcpy(&picture.header, dib->data(), sizeof picture.header);
  picture.pixels.resize((dib->size() - picture.header.biSize) / 4);
  memcpy(picture.pixels.data(), dib->data() + picture.header.biSize, picture.pixels.size() * 4);
  if (picture.pixels.size() < static_cast<size_t>(picture.header.biWidth) * std::abs(picture.header.biHeight))
    return std::nullopt;
  return picture;
}

}  // namespace toolbar_driver
