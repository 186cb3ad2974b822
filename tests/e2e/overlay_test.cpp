// The capture overlay as a user meets it: F1, hovering, framing, keys, and what the screen shows.
#include <gtest/gtest.h>

#include "tests/e2e/driver.h"

using namespace driver;

namespace {

constexpr int kCaptureHotkey = 1001;

uint32_t Dim(uint32_t rgb) {
  auto d = [](uint32_t v) { return v * 55 / 100; };
  return (d(rgb >> 16 & 0xFF) << 16) | (d(rgb >> 8 & 0xFF) << 8) | d(rgb & 0xFF);
}

// Width and height (or x and y) packed low/high as the overlay publishes them.
std::optional<std::pair<int, int>> PackedProperty(HWND overlay, const wchar_t* name) {
  std::optional<HANDLE> value = WindowProperty(overlay, name);
  if (!value) return std::nullopt;
  auto bits = reinterpret_cast<uintptr_t>(*value);
  return std::pair<int, int>{static_cast<int>(bits & 0xFFFF), static_cast<int>((bits >> 16) & 0xFFFF)};
}

class Overlay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    DeleteQuilletSettings();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
    MoveMouse(1000, 700);
  }
  void TearDown() override { DeleteQuilletSettings(); }

  void StartQuillet() {
    ASSERT_TRUE(quillet_.Start());
    ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
    WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
  }
  std::vector<HWND> Overlays() const {
    std::vector<HWND> shown;
    for (HWND w : FindWindowsOfClass(L"QUILLET_OVERLAY", quillet_.pid()))
      if (IsWindowVisible(w)) shown.push_back(w);
    return shown;
  }
  // F1: the overlay is up once its picture is fully faded in (the dimmed screen shows).
  HWND OpenOverlay() {
    quillet_.PostHotkey(kCaptureHotkey);
    HWND overlay = nullptr;
    WaitUntil([&] {
      auto shown = Overlays();
      overlay = shown.empty() ? nullptr : shown.front();
      return overlay != nullptr;
    });
    return overlay;
  }
  bool WaitForSelection(HWND overlay, int w, int h, DWORD timeout = kDefaultTimeoutMs) {
    return WaitUntil([&] { return PackedProperty(overlay, L"QLB_SEL") == std::pair<int, int>{w, h}; }, timeout);
  }
  bool HoverForSelection(HWND overlay, int x, int y, const RECT& r) {
    return HoverUntil(x, y, [&] {
      return PackedProperty(overlay, L"QLB_SEL") == std::pair<int, int>{int(r.right - r.left), int(r.bottom - r.top)} &&
             PackedProperty(overlay, L"QLB_SELXY") == std::pair<int, int>{int(r.left), int(r.top)};
    });
  }
  static bool WaitClosed(HWND overlay) {
    return WaitUntil([&] { return !IsWindow(overlay) || !IsWindowVisible(overlay); });
  }
  QuilletProcess quillet_;
};

}  // namespace

TEST_F(Overlay, HotkeyOpensOneOverlayOverTheWholeScreenAndASecondOnlyRaisesIt) {
  StartQuillet();
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  RECT r;
  GetWindowRect(overlay, &r);
  EXPECT_EQ(r.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
  EXPECT_EQ(r.top, GetSystemMetrics(SM_YVIRTUALSCREEN));
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  EXPECT_TRUE(GetWindowLongW(overlay, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(GetWindowLongW(overlay, GWL_EXSTYLE) & WS_EX_TOPMOST);

  quillet_.PostHotkey(kCaptureHotkey);
  quillet_.PostHotkey(kCaptureHotkey);
  EXPECT_FALSE(WaitUntil([&] { return Overlays().size() > 1; }, 1000));
  EXPECT_TRUE(IsWindow(overlay));
}

TEST_F(Overlay, HoverHighlightsTheWindowAndTheScreenIsDimmedAroundIt) {
  TestPatternWindow pattern(300, 200, 400, 300);
  ASSERT_TRUE(pattern.WaitShown());
  StartQuillet();
  MoveMouse(1500, 900);
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  ASSERT_TRUE(HoverForSelection(overlay, 500, 350, pattern.ScreenRect()))
      << "QLB_SEL " << PackedProperty(overlay, L"QLB_SEL").value_or(std::pair<int, int>{-1, -1}).first << "x"
      << PackedProperty(overlay, L"QLB_SEL").value_or(std::pair<int, int>{-1, -1}).second << " at "
      << PackedProperty(overlay, L"QLB_SELXY").value_or(std::pair<int, int>{-1, -1}).first << ","
      << PackedProperty(overlay, L"QLB_SELXY").value_or(std::pair<int, int>{-1, -1}).second;

  // Once faded in, the pattern shows at full brightness inside and the rest is dimmed.
  RECT area{290, 190, 710, 510};
  TestPatternWindow outside(900, 600, 50, 40);  // shown after the freeze: not in the picture
  ASSERT_TRUE(WaitUntil([&] {
    // Faded in: the frozen black desktop and the thin dark frame line show.
    return GrabScreen(RECT{299, 350, 300, 351})[0] == 0x14181E && GrabScreen(RECT{920, 620, 921, 621})[0] == 0;
  })) << "the overlay never showed the frozen screen";
  std::vector<uint32_t> seen = GrabScreen(area);
  auto at = [&](int x, int y) { return seen[static_cast<size_t>(y - area.top) * (area.right - area.left) + (x - area.left)]; };
  int wrong_inside = 0;
  for (int y = 205; y < 495; y += 7)
    for (int x = 305; x < 695; x += 7) wrong_inside += at(x, y) != TestPatternWindow::ExpectedColour(x - 300, y - 200);
  EXPECT_EQ(wrong_inside, 0);
  // Thin frame while hovering: dark outside the edge, white on it, no handles.
  EXPECT_EQ(at(299, 350), 0x14181Eu);
  EXPECT_EQ(at(300, 350), 0xFFFFFFu);
  EXPECT_EQ(at(450, 199), 0x14181Eu);
  EXPECT_EQ(at(450, 200), 0xFFFFFFu);
  SaveScreenshot(L"overlay-hover");
}
