/*
 * Table-driven checks of the arithmetic that places the overlay: virtual screen bounds, where an
 * image opens, a rectangle's centre, the UI scale and the fade-in alpha. Rectangles hold left,
 * top, right and bottom, and go below zero on monitors left of or above the primary. Metrics, DPI
 * values and elapsed times are passed in as arguments, so a row can state a multi-monitor or
 * late-timer situation in plain numbers.
 */
#include "overlay/overlay_geometry.h"

#include <gtest/gtest.h>

#include <vector>

TEST(OverlayGeometry, VirtualScreenCoversAllMonitorsAndFallsBackToThePrimary) {
  struct Case {
    const char* name;
    // Metrics are the virtual screen's origin and size, then the primary's size, while the result
    // holds edges: the 4K row gives right -3840 + 5760 = 1920 and bottom -300 + 2160 = 1860. An
    // unusable width or height drops the origin too.
    ScreenMetrics metrics;
    Rect expected;
  } cases[] = {
      {"one monitor", {0, 0, 1920, 1080, 1920, 1080}, {0, 0, 1920, 1080}},
      {"two side by side, second left of primary", {-1920, 0, 3840, 1080, 1920, 1080}, {-1920, 0, 1920, 1080}},
      {"150 % 4K left of 100 % primary, taller", {-3840, -300, 5760, 2160, 1920, 1080}, {-3840, -300, 1920, 1860}},
      {"empty width", {0, 0, 0, 1080, 1600, 900}, {0, 0, 1600, 900}},
      {"negative height", {-10, -10, 1920, -1, 1600, 900}, {0, 0, 1600, 900}},
  };
  for (const auto& c : cases) EXPECT_EQ(VirtualScreenFromMetrics(c.metrics), c.expected) << c.name;
}

TEST(OverlayGeometry, ImageOverlayPlacement) {
  const Rect screen{0, 0, 1920, 1080};
  const Rect left_monitor{-1920, 0, 1920, 1080};
  struct Case {
    const char* name;
    Rect v;
    int32_t w, h;
    // A prior rectangle replaces the image's own size; with neither placement nor prior the image
    // size is used. The size is capped before the corner is pulled inside: the 2600-wide prior
    // becomes 1920 wide and starts at 0, and 800 x 600 at (1500, 900) moves to 1920 - 800 = 1120
    // and 1080 - 600 = 480.
    std::optional<Rect> placement;
    std::optional<Point> position;
    std::optional<Rect> prior;
    Rect expected;
  } cases[] = {
      {"long image from a scrolled region keeps the region", screen, 800, 5000, std::nullopt, Point{100, 200},
       Rect{100, 200, 900, 800}, {100, 200, 900, 800}},
      {"pin placement is taken unchanged, even off screen", screen, 300, 200, Rect{1800, -50, 2100, 150},
       std::nullopt, std::nullopt, {1800, -50, 2100, 150}},
      {"no prior: image size at the position, pulled inside", screen, 800, 600, std::nullopt, Point{1500, 900},
       std::nullopt, {1120, 480, 1920, 1080}},
      {"no prior, no position: the virtual screen's corner", left_monitor, 400, 300, std::nullopt, std::nullopt,
       std::nullopt, {-1920, 0, -1520, 300}},
      {"image larger than the screen is capped to it", screen, 4000, 5000, std::nullopt, Point{300, 300},
       std::nullopt, {0, 0, 1920, 1080}},
      {"prior selection larger than the screen", screen, 800, 5000, std::nullopt, Point{0, 0},
       Rect{-100, -100, 2500, 600}, {0, 0, 1920, 700}},
      {"prior selection left of the primary keeps its negative x", left_monitor, 800, 5000, std::nullopt,
       Point{-1800, 100}, Rect{-1800, 100, -1000, 700}, {-1800, 100, -1000, 700}},
      {"a position left of the screen is pulled right", left_monitor, 500, 500, std::nullopt, Point{-5000, -20},
       std::nullopt, {-1920, 0, -1420, 500}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ImageOverlayPlacement(c.v, c.w, c.h, c.placement, c.position, c.prior), c.expected) << c.name;
  }
}

TEST(OverlayGeometry, RectCentreHalvesTowardZero) {
  struct Case {
    Rect r;
    Point expected;
  } cases[] = {
      {{0, 0, 0, 0}, {0, 0}},  // capture mode: the monitor nearest (0, 0), i.e. the primary
      {{100, 200, 900, 800}, {500, 500}},
      {{-1920, 0, -1917, 3}, {-1918, 1}},  // -3837 / 2 = -1918 (toward zero), not -1919
      {{-5, -5, 0, 0}, {-2, -2}},
      {{2147483000, 0, 2147483600, 1}, {2147483300, 0}},  // no 32-bit overflow in the sum
  };
  for (const auto& c : cases) EXPECT_EQ(RectCentre(c.r), c.expected) << c.r.left << "," << c.r.top;
}

TEST(OverlayGeometry, UiScaleFactor) {
  struct Case {
    std::optional<uint32_t> monitor_dpi;
    // The scale is DPI / 96. In the 72 / 120 row the monitor gives only 0.75, so the logical 120 /
    // 96 = 1.25 is taken.
    int32_t logical_dpi;
    double expected;
  } cases[] = {
      {144, 96, 1.5},           // 150 % monitor
      {96, 144, 1.0},           // the monitor wins over the system DPI
      {120, 96, 1.25},
      {std::nullopt, 144, 1.5},  // GetDpiForMonitor missing or failed
      {72, 120, 1.25},           // below 1.0: the logical DPI instead
      {72, 72, 1.0},             // never below 1.0
      {std::nullopt, 0, 1.0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(UiScaleFromDpi(c.monitor_dpi, c.logical_dpi), c.expected)
        << c.monitor_dpi.value_or(0) << " " << c.logical_dpi;
  }
}

TEST(OverlayGeometry, FadeInTakesItsAlphaFromTheTimeSinceTheOverlayWasShown) {
  // Ticks on time: 0 .. 255 in ten ticks of 16 ms.
  std::vector<int> seen;
  // The loop ends on the first 255, so it relies on the fade reaching full alpha. Each whole
  // period adds 26, and the tenth would make 260, which is capped.
  for (uint64_t t = 0; seen.empty() || seen.back() != 255; t += kFadeTimerPeriodMs) seen.push_back(FadeAlphaAt(t).alpha);
  EXPECT_EQ(seen, (std::vector<int>{0, 26, 52, 78, 104, 130, 156, 182, 208, 234, 255}));
  // Late ticks (a repaint longer than the period) skip steps and still end at 160 ms.
  struct Case {
    // A partial period adds nothing: 95 ms holds five whole periods, so 5 * 26 = 130, and 159 ms
    // still holds nine.
    uint64_t elapsed;
    int alpha;
    bool finished;
  } cases[] = {{15, 0, false}, {40, 52, false}, {95, 130, false}, {159, 234, false}, {160, 255, true}, {1000, 255, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(FadeAlphaAt(c.elapsed).alpha, c.alpha) << c.elapsed;
    EXPECT_EQ(FadeAlphaAt(c.elapsed).finished, c.finished) << c.elapsed;
  }
  // The two modes that fade start at the same 0 that FadeAlphaAt gives for no elapsed time.
  EXPECT_EQ(InitialFadeAlpha(OverlayMode::kCapture), 0);
  EXPECT_EQ(InitialFadeAlpha(OverlayMode::kLongImage), 0);
  EXPECT_EQ(InitialFadeAlpha(OverlayMode::kPinEdit), 255);
}
