// The overlay repaints only what changed: after hovers, drags and key nudges its back buffer and
// the screen equal a full repaint of the same state, pixel for pixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>

#include "tests/e2e/driver.h"

using namespace driver;

namespace {

constexpr int kCaptureHotkey = 1001;

std::optional<std::pair<int, int>> Packed(HWND overlay, const wchar_t* name) {
  std::optional<HANDLE> value = WindowProperty(overlay, name);
  if (!value) return std::nullopt;
  auto bits = reinterpret_cast<uintptr_t>(*value);
  return std::pair<int, int>{static_cast<int>(bits & 0xFFFF), static_cast<int>((bits >> 16) & 0xFFFF)};
}

class OverlayRepaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    DeleteQuilletSettings();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
    // The program answers the paint check only with this in its environment.
    SetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", L"1");
    MoveMouse(1000, 700);
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", nullptr);
    DeleteQuilletSettings();
  }
  HWND OpenOverlay() {
    quillet_.PostHotkey(kCaptureHotkey);
    HWND overlay = nullptr;
    WaitUntil([&] {
      for (HWND w : FindWindowsOfClass(L"QUILLET_OVERLAY", quillet_.pid()))
        if (IsWindowVisible(w)) overlay = w;
      return overlay != nullptr;
    });
    if (overlay != nullptr) WaitUntil([&] { return GetForegroundWindow() == overlay; });
    return overlay;
  }
  // Pixels of the back buffer unlike a full repaint of the same state.
  static LRESULT Unlike(HWND overlay) {
    DWORD_PTR result = ~DWORD_PTR{0};
    SendMessageTimeoutW(overlay, RegisterWindowMessageW(L"QUILLET_PAINT_CHECK"), 0, 0, SMTO_NORMAL, 10000, &result);
    return static_cast<LRESULT>(result);
  }
  bool Shows(HWND overlay, const RECT& r) {
    return WaitUntil([&] {
      return Packed(overlay, L"QLB_SEL") == std::pair<int, int>{int(r.right - r.left), int(r.bottom - r.top)} &&
             Packed(overlay, L"QLB_SELXY") == std::pair<int, int>{int(r.left), int(r.top)};
    });
  }
  QuilletProcess quillet_;
};

}  // namespace

TEST_F(OverlayRepaint, AfterHoversDragsAndNudgesTheFrameEqualsAFullRepaint) {
  TestPatternWindow first(200, 150, 500, 400);
  TestPatternWindow second(900, 300, 600, 450);
  ASSERT_TRUE(first.WaitShown());
  ASSERT_TRUE(second.WaitShown());
  ASSERT_TRUE(quillet_.Start());
  ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
  WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
  MoveMouse(1700, 950);
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  ASSERT_EQ(Unlike(overlay), 0) << "after the start";

  ASSERT_TRUE(HoverUntil(400, 300, [&] { return Packed(overlay, L"QLB_SELXY") == std::pair<int, int>{200, 150}; }));
  EXPECT_EQ(Unlike(overlay), 0) << "hovering the first window";
  // Faded in: the window's pixels show at full brightness (the fade timer waits for idle moments).
  ASSERT_TRUE(WaitUntil([&] {
    return GrabScreen(RECT{400, 300, 401, 301})[0] == TestPatternWindow::ExpectedColour(200, 150);
  })) << "never faded in";
  ASSERT_TRUE(HoverUntil(1200, 500, [&] { return Packed(overlay, L"QLB_SELXY") == std::pair<int, int>{900, 300}; }));
  EXPECT_EQ(Unlike(overlay), 0) << "hovering the second window";

  // A new frame dragged in steps, checked while the press is held (guide lines, magnifier).
  MoveMouse(300, 250);
  MouseButton(true, true);
  for (int step = 1; step <= 6; ++step) MoveMouse(300 + 150 * step, 250 + 58 * step);
  ASSERT_TRUE(WaitUntil([&] { return Packed(overlay, L"QLB_SEL") == std::pair<int, int>{900, 348}; }));
  EXPECT_EQ(Unlike(overlay), 0) << "dragging a new frame";
  MoveMouse(1201, 599);
  ASSERT_TRUE(WaitUntil([&] { return Packed(overlay, L"QLB_SEL") == std::pair<int, int>{901, 349}; }));
  EXPECT_EQ(Unlike(overlay), 0) << "one more pixel";
  MouseButton(true, false);
  ASSERT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_CELL").has_value(); })) << "framed";
  EXPECT_EQ(Unlike(overlay), 0) << "framed";

  // On the bottom-right handle (over the second window) the magnifier shows; dragging the handle
  // resizes by a pixel at a time.
  RECT framed{300, 250, 1201, 599};
  MoveMouse(1100, 500);
  ASSERT_TRUE(WaitUntil([&] { return !WindowProperty(overlay, L"QLB_PIX").value_or(nullptr); }));
  MoveMouse(1200, 598);
  const uintptr_t under = TestPatternWindow::ExpectedColour(1200 - 900, 598 - 300);
  ASSERT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_PIX").value_or(nullptr) == (HANDLE)under; }));
  EXPECT_EQ(Unlike(overlay), 0) << "on a handle";
  MouseButton(true, true);
  MoveMouse(1201, 599);
  MoveMouse(1203, 601);
  framed.right = 1203;
  framed.bottom = 601;
  ASSERT_TRUE(Shows(overlay, framed));
  MouseButton(true, false);
  EXPECT_EQ(Unlike(overlay), 0) << "after a handle drag";
  MoveMouse(600, 400);
  ASSERT_TRUE(WaitUntil([&] { return !WindowProperty(overlay, L"QLB_PIX").value_or(nullptr); })) << "magnifier gone";
  EXPECT_EQ(Unlike(overlay), 0) << "off the handle";

  struct Nudge {
    WORD vk;
    std::initializer_list<WORD> modifiers;
    RECT after;
  } nudges[] = {{VK_LEFT, {}, {299, 250, 1202, 601}},
                {VK_DOWN, {VK_CONTROL}, {299, 250, 1202, 602}},
                {VK_RIGHT, {VK_SHIFT}, {299, 250, 1201, 602}}};
  for (const Nudge& n : nudges) {
    PressKey(n.vk, n.modifiers);
    ASSERT_TRUE(Shows(overlay, n.after)) << "after the key " << n.vk;
    EXPECT_EQ(Unlike(overlay), 0) << "after the key " << n.vk;
  }

  // Hovering toolbar buttons repaints the toolbar's area alone, and exactly.
  const std::optional<std::pair<int, int>> bar = Packed(overlay, L"QLB_XY");
  ASSERT_TRUE(bar);
  RECT button{};
  std::vector<uint32_t> unlit;
  for (int position : {0, 1, 5}) {
    const int x = bar->first + static_cast<int>((18 + 26 * position) * 0.8f), y = bar->second + 13;
    button = RECT{x - 9, y - 9, x + 10, y + 10};
    unlit = GrabScreen(button);
    MoveMouse(x, y);
    EXPECT_TRUE(WaitUntil([&] { return GrabScreen(button) != unlit; })) << "button " << position << " lights up";
    EXPECT_EQ(Unlike(overlay), 0) << "hovering toolbar button " << position;
  }
  MoveMouse(600, 400);
  EXPECT_TRUE(WaitUntil([&] { return GrabScreen(button) == unlit; })) << "the last button goes out";
  EXPECT_EQ(Unlike(overlay), 0) << "off the toolbar";

  // The screen likewise: what the incremental updates left on it equals a full repaint's.
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  std::vector<uint32_t> incremental = GrabScreen(screen);
  SaveScreenshot(L"overlay-repaint-incremental");
  SendMessageW(overlay, RegisterWindowMessageW(L"QUILLET_PAINT_CHECK"), 1, 0);
  // The full repaint has reached the window when the message returns; the display may show it a
  // moment later, so the screen must stay as it was for a while.
  std::vector<uint32_t> full;
  bool changed = WaitUntil([&] {
    full = GrabScreen(screen);
    return full != incremental;
  }, 1500);
  size_t differ = 0;
  RECT box{INT_MAX, INT_MAX, -1, -1};
  const int width = screen.right;
  for (size_t i = 0; i < full.size() && i < incremental.size(); ++i) {
    if (full[i] == incremental[i]) continue;
    if (differ++ == 0) printf("first: %08x vs %08x\n", incremental[i], full[i]);
    int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
               std::max<LONG>(box.bottom, y + 1)};
  }
  EXPECT_FALSE(changed) << differ << " screen pixels differ from a full repaint, within (" << box.left << ","
                        << box.top << ")-(" << box.right << "," << box.bottom << ")";
  SaveScreenshot(L"overlay-repaint-after-nudges");
}
