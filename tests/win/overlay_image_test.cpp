// The overlay opened on a ready-made image, as a long-page capture opens it.
#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/dib_section.h"
#include "overlay/overlay_capture.h"
#include "overlay/overlay_session.h"
#include "overlay/overlay_window.h"

namespace {

// Makes a bitmap whose colours tell where a pixel came from. Blue and red hold the low and high
// byte of the row, so rows past 255 stay distinct: row 600 gives blue 88 and red 2.
HBITMAP StripedBitmap(int width, int height) {
  uint8_t* bits = nullptr;
  HBITMAP bitmap = CreateTopDown32Dib(width, height, &bits);
  if (bitmap == nullptr) return nullptr;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = bits + (static_cast<size_t>(y) * width + x) * 4;
      p[0] = static_cast<uint8_t>(y);
      p[1] = static_cast<uint8_t>(x);
      p[2] = static_cast<uint8_t>(y >> 8);
      p[3] = 0;  // a long image's alpha is made opaque
    }
  return bitmap;
}

// GetPropW returns null for a property that isn't set, so 0 here means the overlay has not
// published the value.
uintptr_t Property(const wchar_t* name) { return reinterpret_cast<uintptr_t>(GetPropW(g_overlay.window, name)); }

class ImageOverlay : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_app.instance = GetModuleHandleW(nullptr);
    RegisterOverlayWindowClass(g_app.instance, nullptr);
  }
  // g_overlay is global, and OpenImageOverlay does nothing while an overlay is open, so a window
  // left behind would spoil the next test.
  void TearDown() override {
    if (g_overlay.window != nullptr) DestroyWindow(g_overlay.window);
  }
};

}  // namespace

TEST_F(ImageOverlay, ATallImageOpensFramedAtItsRegionAndScrollsWithANavigator) {
  // The test relies on a 1920 by 1080 desktop and stops here on another size.
  ASSERT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), 1920);
  ASSERT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), 1080);
  // The region is 800 wide and 600 tall, so at zoom 1 the 5000 rows exceed the view about eight
  // times.
  OpenImageOverlay(StripedBitmap(800, 5000), 800, 5000, false, std::nullopt, Point{100, 200}, Rect{100, 200, 900, 800});
  ASSERT_NE(g_overlay.window, nullptr);
  EXPECT_EQ(g_overlay.mode, OverlayMode::kLongImage);
  EXPECT_EQ(g_overlay.state, FramingState::kFramed);
  EXPECT_EQ(g_overlay.selection, (Rect{100, 200, 900, 800}));
  EXPECT_EQ(g_overlay.edit_image.View().pixels[3], 255) << "alpha made opaque";

  // The first paint finds the image taller than its view: scrollable, with a navigator.
  SendMessageW(g_overlay.window, WM_TIMER, kFadeTimerId, 0);
  EXPECT_TRUE(g_overlay.long_view.scrollable);
  // Width sits in the low 16 bits and height above them: 900 - 100 = 800 and 800 - 200 = 600.
  EXPECT_EQ(Property(L"QLB_SEL"), uintptr_t(800) | (uintptr_t(600) << 16));
  EXPECT_NE(Property(L"QLB_MINI"), 0u);
  EXPECT_NE(Property(L"QLB_MINISZ"), 0u);

  // Wheel over the navigator scrolls; the offsets stay within the image.
  uintptr_t mini = Property(L"QLB_MINI");
  // The navigator's corner is packed the same way, x low and y high; 10 pixels further in both
  // directions lands inside it.
  POINT on_navigator{static_cast<LONG>(mini & 0xFFFF) + 10, static_cast<LONG>(mini >> 16) + 10};
  g_overlay.cursor = Point{on_navigator.x, on_navigator.y};
  g_overlay.long_view.scroll = Point{0, 600};
  SendMessageW(g_overlay.window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(on_navigator.x, on_navigator.y));
  EXPECT_EQ(g_overlay.long_view.scroll, (Point{0, 540})) << "60 pixels up at zoom 1";
  // A full step from here would give 10 - 60 = -50, so the offset has to stop at 0.
  g_overlay.long_view.scroll = Point{0, 10};
  SendMessageW(g_overlay.window, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(on_navigator.x, on_navigator.y));
  EXPECT_EQ(g_overlay.long_view.scroll, (Point{0, 0}));
}

TEST_F(ImageOverlay, AnImageNoTallerThanItsViewHasNoNavigator) {
  // Image and region are both 300 by 200, the limit case where nothing is left to scroll.
  OpenImageOverlay(StripedBitmap(300, 200), 300, 200, false, std::nullopt, Point{50, 60}, Rect{50, 60, 350, 260});
  ASSERT_NE(g_overlay.window, nullptr);
  SendMessageW(g_overlay.window, WM_TIMER, kFadeTimerId, 0);
  EXPECT_FALSE(g_overlay.long_view.scrollable);
  EXPECT_EQ(Property(L"QLB_MINI"), 0u);
}

TEST_F(ImageOverlay, NothingOpensForAnEmptyImageOrWhileAnOverlayIsOpen) {
  // The bitmap is real, but the width passed is 0, and that alone must keep the overlay shut.
  OpenImageOverlay(StripedBitmap(10, 10), 0, 10, false, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(g_overlay.window, nullptr);
  OpenImageOverlay(StripedBitmap(10, 10), 10, 10, false, std::nullopt, std::nullopt, std::nullopt);
  HWND first = g_overlay.window;
  ASSERT_NE(first, nullptr);
  // The refused call must leave the first overlay as it was: same window, and an image still 10
  // wide, not 20.
  OpenImageOverlay(StripedBitmap(20, 20), 20, 20, false, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(g_overlay.window, first);
  EXPECT_EQ(g_overlay.edit_image.Width(), 10);
}
