// The long capture's pill and the region pick's hint and label on three monitors of different
// sizes: primary P (0, 0)-(1920, 1080), left L (-2560, -360)-(0, 1080) and top T (0, -1024)-(1280, 0).
#include <gtest/gtest.h>

#include <vector>

#include "app/monitor_rules.h"
#include "scroll/region_pick_rules.h"
#include "scroll/scroll_loop.h"

namespace {

const Rect kLeft{-2560, -360, 0, 1080};
const Rect kTop{0, -1024, 1280, 0};
const std::vector<Rect> kMonitors{Rect{0, 0, 1920, 1080}, kLeft, kTop};
const Rect kVirtual{-2560, -1024, 1920, 1080};

}  // namespace

// The long capture's pill (here 400 x 44), placed around a region against the monitor that shows
// most of it.
TEST(ScrollMonitors, ThePillStaysOnTheMonitorOfItsRegion) {
  struct Case {
    const char* where;
    Rect region;
    Point expected;
  } cases[] = {
      {"at L's right edge: right-aligned, not onto the primary", {-300, 310, -130, 490}, {-530, 500}},
      {"as tall as L: inside its bottom, not above it in the unshown part", {-2000, -350, -1500, 1075}, {-2000, 1021}},
      {"at T's right edge: right-aligned, not past it", {1000, -900, 1270, -700}, {870, -690}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    EXPECT_EQ(PlacePill(c.region, MonitorForRect(kMonitors, c.region, kVirtual), 400).origin, c.expected);
  }
}

// The region pick covers the virtual screen; its client coordinates start at the virtual
// screen's corner: L is (0, 664)-(2560, 2104) there.
TEST(ScrollMonitors, TheRegionPickHintAndLabelStayOnTheirMonitor) {
  const Rect left = OffsetBy(kLeft, 2560, 1024), top = OffsetBy(kTop, 2560, 1024);
  const PickHintLayout hint = LayoutPickHint(400, left);
  EXPECT_EQ(hint.pill, (Rect{1058, 690, 1502, 730}));
  EXPECT_EQ(hint.text.left, 1072);
  EXPECT_EQ(LayoutPickHint(400, top).pill, (Rect{2978, 26, 3422, 66}));
  // A narrow monitor: the pill fills it but for 10 pixels each side.
  EXPECT_EQ(LayoutPickHint(900, Rect{100, 0, 700, 500}).pill, (Rect{110, 26, 690, 66}));
  // A small rectangle at L's top: the label goes below it, not above into the unshown part.
  EXPECT_EQ(PickLabelBox(Rect{100, 670, 140, 690}, 60, 14, left), (Rect{100, 695, 180, 719}));
  // At T's right edge: pulled left, not past it.
  EXPECT_EQ(PickLabelBox(Rect{3800, 300, 3830, 320}, 60, 14, top), (Rect{3756, 271, 3836, 295}));
}
