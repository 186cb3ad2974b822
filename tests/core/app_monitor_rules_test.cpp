// Which monitor a placement belongs on, and the placements that use it, on three monitors of
// different sizes: primary P (0, 0)-(1920, 1080), left L (-2560, -360)-(0, 1080) and top
// T (0, -1024)-(1280, 0). The virtual screen (-2560, -1024)-(1920, 1080) has two parts no
// monitor shows: above L and right of T.
#include <gtest/gtest.h>

#include <vector>

#include "app/monitor_rules.h"
#include "editor/toolbar_layout.h"
#include "gif/gif_recorder_rules.h"
#include "overlay/paint_geometry.h"
#include "pins/pin_geometry.h"

namespace {

const Rect kPrimary{0, 0, 1920, 1080};
const Rect kLeft{-2560, -360, 0, 1080};
const Rect kTop{0, -1024, 1280, 0};
const std::vector<Rect> kMonitors{kPrimary, kLeft, kTop};
const Rect kVirtual{-2560, -1024, 1920, 1080};
const Rect kNone{7, 7, 8, 8};

bool Inside(const RectF& r, const Rect& m) {
  return r.x >= m.left && r.y >= m.top && r.x + r.width <= m.right && r.y + r.height <= m.bottom;
}

RectF ToF(const Rect& r) {
  return RectF{static_cast<float>(r.left), static_cast<float>(r.top), static_cast<float>(r.Width()),
               static_cast<float>(r.Height())};
}

}  // namespace

TEST(MonitorRules, APointBelongsToItsMonitorOrTheNearestOne) {
  struct Case {
    Point p;
    Rect expected;
  } cases[] = {
      {{0, 0}, kPrimary},          {{-1, 0}, kLeft},          {{0, -1}, kTop},
      {{1919, 1079}, kPrimary},    {{-2560, -360}, kLeft},
      {{-1000, -800}, kLeft},      // above L: 440 from it, 1000 from T
      {{-100, -900}, kTop},        // above L, near T
      {{1600, -500}, kTop},        // right of T: 321 from it, 501 from P
      {{1700, -100}, kPrimary},    // right of T, just above P
      {{5000, 500}, kPrimary},     {{-3000, 2000}, kLeft},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y);
    EXPECT_EQ(MonitorNearestPoint(kMonitors, c.p, kNone), c.expected);
  }
  EXPECT_EQ(MonitorNearestPoint({}, Point{1, 1}, kNone), kNone);
  EXPECT_EQ(MonitorNearestPoint({Rect{}}, Point{1, 1}, kNone), kNone) << "an empty monitor is none";
}

TEST(MonitorRules, ARectangleBelongsToTheMonitorShowingMostOfIt) {
  struct Case {
    Rect r;
    Rect expected;
  } cases[] = {
      {{-100, 100, 300, 200}, kPrimary},   // 100 on L, 300 on P
      {{-300, 100, 100, 200}, kLeft},
      {{-200, -500, 200, -200}, kTop},     // L 200 x 140, T 200 x 300, the rest unshown
      {{-1500, -900, -1000, -400}, kLeft}, // wholly above L: nearest to its centre
      {{1400, -800, 1800, -600}, kTop},    // wholly right of T
      {{-50, -50, -50, -50}, kLeft},       // empty: its corner
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom);
    EXPECT_EQ(MonitorForRect(kMonitors, c.r, kNone), c.expected);
  }
  EXPECT_EQ(MonitorForRect({}, Rect{0, 0, 5, 5}, kNone), kNone);
  EXPECT_EQ(OffsetBy(kLeft, 2560, 1024), (Rect{0, 664, 2560, 2104}));
}

// In overlay pixels (the virtual screen's corner at 0, 0): L is (0, 664)-(2560, 2104), T is
// (2560, 0)-(3840, 1024). The whole overlay would put these toolbars where nobody sees them.
TEST(MonitorRules, TheToolbarStaysInsideTheMonitorOfTheSelection) {
  const Rect left = OffsetBy(kLeft, 2560, 1024), top = OffsetBy(kTop, 2560, 1024);
  struct Case {
    const char* where;
    Rect selection;  // overlay pixels
    Rect monitor;
  } cases[] = {
      {"a selection as tall as L: not above it", {560, 684, 1060, 2084}, left},
      {"at T's right edge: not past it", {3460, 124, 3830, 524}, top},
      {"at L's right edge: not onto the primary", {2260, 1224, 2550, 1424}, left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const RectF sel = ToF(c.selection);
    ToolbarState bar;
    LayoutToolbar(bar, sel, 1.0, ToF(c.monitor), ToolId::Text);
    Rect inner{c.monitor.left + 4, c.monitor.top + 4, c.monitor.right - 4, c.monitor.bottom - 4};
    EXPECT_TRUE(Inside(ToolbarBounds(bar), inner));
    ToolbarState whole;
    LayoutToolbar(whole, sel, 1.0, 4480, 2104, ToolId::Text);
    EXPECT_FALSE(Inside(ToolbarBounds(whole), inner)) << "the whole overlay leaves it on the monitor too";
  }
  // The tall selection's toolbar goes inside its bottom, as on one monitor without room around it.
  ToolbarState bar;
  LayoutToolbar(bar, RectF{560, 684, 500, 1400}, 1.0, ToF(left), ToolId::Pen);
  EXPECT_FLOAT_EQ(bar.row1.y, 2084 - 77 * 0.8f);
}

TEST(MonitorRules, TheMagnifierFlipsAtTheEdgesOfTheCursorsMonitor) {
  const Rect top = OffsetBy(kTop, 2560, 1024);
  // At T's right edge, beside the unshown part: to the left of the cursor.
  auto m = LayoutMagnifier(Point{3810, 400}, 4480, 2104, top, 1.0);
  ASSERT_TRUE(m);
  EXPECT_FLOAT_EQ(m->panel_rect.x, 3810 - 123 - 18);
  EXPECT_FLOAT_EQ(m->panel_rect.y, 418);
  // At T's bottom, above the primary: above the cursor.
  m = LayoutMagnifier(Point{3000, 1000}, 4480, 2104, top, 1.0);
  ASSERT_TRUE(m);
  EXPECT_FLOAT_EQ(m->panel_rect.y, 1000 - 123 - 22);
  // The block still comes from the whole screen image.
  EXPECT_EQ(m->source, (Point{2993, 993}));
  // At the top-left of L, 664 below the overlay's top: kept 4 inside L.
  m = LayoutMagnifier(Point{0, 664}, 4480, 2104, OffsetBy(kLeft, 2560, 1024), 1.0);
  ASSERT_TRUE(m);
  EXPECT_FLOAT_EQ(m->panel_rect.x, 18);
  EXPECT_FLOAT_EQ(m->panel_rect.y, 682);
}

TEST(MonitorRules, PinsAreClampedToTheMonitorAtTheirAnchor) {
  struct Case {
    Point anchor;
    Point expected;
  } cases[] = {
      {{1250, -300}, {1152, -300}},    // T's right edge: the virtual screen's is 640 further
      {{-2556, -357}, {-2552, -352}},  // L's top, 664 below the virtual screen's
      {{1900, 1070}, {1792, 992}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.anchor.x << "," << c.anchor.y);
    EXPECT_EQ(PlacePin(c.anchor, 120, 80, MonitorNearestPoint(kMonitors, c.anchor, kVirtual)), c.expected);
  }
}

// The recording's pill (340 x 40), placed around a region against the monitor that shows most of it.
TEST(MonitorRules, TheRecordingPillStaysOnTheMonitorOfItsRegion) {
  struct Case {
    const char* where;
    Rect region;
    Point expected;
  } cases[] = {
      {"at L's right edge: right-aligned, not onto the primary", {-300, 310, -130, 490}, {-470, 500}},
      {"as tall as L: inside its bottom, not above it in the unshown part", {-2000, -350, -1500, 1075}, {-2000, 1025}},
      {"at T's right edge: right-aligned, not past it", {1000, -900, 1270, -700}, {930, -690}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(RecordingPillPosition(c.region, MonitorForRect(kMonitors, c.region, kVirtual)), c.expected);
  }
}
