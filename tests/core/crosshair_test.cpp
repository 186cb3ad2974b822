/*
 * Checks the crosshair in two stages: CrosshairForCursorSize turns a system cursor size into the
 * line's extent and hot spot, and PaintCrosshair turns that shape into a square of pixels. The
 * arms have odd length so that one pixel is the exact middle.
 */
#include "overlay/crosshair.h"

#include <gtest/gtest.h>

TEST(Crosshair, ShapeFollowsTheSystemCursorSize) {
  struct Case {
    int system_size, size, first, last, hot_spot;
  } cases[] = {
      {32, 32, 7, 23, 15},   // n = 18, even
      {48, 48, 11, 35, 23},  // n = 26, even
      {16, 16, 3, 11, 7},    // n = 9, odd
      {64, 64, 14, 48, 31},  // n = 35, odd
      {15, 32, 7, 23, 15},   // out of range: the 32-pixel default
      {129, 32, 7, 23, 15},
      {0, 32, 7, 23, 15},
  };
  for (const Case& c : cases) {
    CrosshairShape s = CrosshairForCursorSize(c.system_size);
    EXPECT_EQ(s.size, c.size) << c.system_size;
    EXPECT_EQ(s.first, c.first) << c.system_size;
    EXPECT_EQ(s.last, c.last) << c.system_size;
    EXPECT_EQ(s.hot_spot, c.hot_spot) << c.system_size;
    // For size 32 the line covers 7 to 23, which is 17 pixels, with 15 in the middle and 8 on each
    // side.
    EXPECT_EQ((s.last - s.first + 1) % 2, 1) << "odd length";
    EXPECT_EQ(s.hot_spot - s.first, s.last - s.hot_spot) << "hot spot in the middle";
  }
}

TEST(Crosshair, PixelsAreAWhiteLineOnADarkThreePixelBar) {
  CrosshairShape s = CrosshairForCursorSize(32);
  std::vector<uint32_t> px = PaintCrosshair(s);
  auto at = [&](int x, int y) { return px[static_cast<size_t>(y) * s.size + x]; };
  // The centre and three line ends are white; the next three samples lie one pixel beside the
  // line, on the bar.
  EXPECT_EQ(at(15, 15), 0xFFFFFFFFu);
  EXPECT_EQ(at(7, 15), 0xFFFFFFFFu);
  EXPECT_EQ(at(23, 15), 0xFFFFFFFFu);
  EXPECT_EQ(at(15, 7), 0xFFFFFFFFu);
  EXPECT_EQ(at(7, 14), 0xEB14181Eu);
  EXPECT_EQ(at(23, 16), 0xEB14181Eu);
  EXPECT_EQ(at(14, 23), 0xEB14181Eu);
  // One step past an end is already clear, so the dark bar adds width but no length.
  EXPECT_EQ(at(6, 15), 0u);
  EXPECT_EQ(at(24, 15), 0u);
  EXPECT_EQ(at(15, 24), 0u);
  EXPECT_EQ(at(13, 13), 0u);
  EXPECT_EQ(at(0, 0), 0u);
  size_t coloured = 0;
  for (uint32_t p : px) coloured += p != 0;
  EXPECT_EQ(coloured, size_t(17 * 3 * 2 - 9));  // two 17 x 3 bars sharing a 3 x 3 centre
}
