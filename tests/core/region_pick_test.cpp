#include "scroll/region_pick_rules.h"

#include <gtest/gtest.h>

namespace {

const Rect kScreen{0, 0, 1920, 1080};

DetectionResult Levels(WindowId top, std::initializer_list<Rect> rects, const wchar_t* label = L"") {
  DetectionResult r;
  for (const Rect& rect : rects) r.candidates[r.count++].rect = rect;
  r.top_level = top;
  SetDetectionLabel(r, label);
  return r;
}

PickState Fresh() {
  PickState s;
  ResetPick(s, kScreen);
  return s;
}

TEST(RegionPick, HoverDetectionThrottle) {
  struct Case {
    Point second;
    uint64_t after_ms;
    bool detects;
  } cases[] = {
      {{100, 100}, 119, false}, {{100, 100}, 120, true},  // same point: 120 ms
      {{101, 100}, 39, false},  {{101, 100}, 40, true},   // elsewhere: 40 ms
  };
  for (const Case& c : cases) {
    PickState s = Fresh();
    ASSERT_TRUE(BeginHoverDetection(s, {100, 100}, 1000));
    EXPECT_EQ(BeginHoverDetection(s, c.second, 1000 + c.after_ms), c.detects) << c.after_ms;
  }
}

TEST(RegionPick, HoverResultKeepsLevelOnTheSameWindowOnly) {
  PickState s = Fresh();
  const Rect button{110, 110, 150, 130}, dialog{100, 100, 400, 300};
  EXPECT_TRUE(ApplyHoverDetection(s, Levels(7, {button, dialog}), true));
  EXPECT_TRUE(PickWheel(s, 120).repaint);
  EXPECT_EQ(s.level, 1);
  // The same answer changes nothing; a new level list of the same window keeps the level.
  EXPECT_FALSE(ApplyHoverDetection(s, Levels(7, {button, dialog}), true));
  EXPECT_TRUE(ApplyHoverDetection(s, Levels(7, {{120, 110, 150, 130}, button, dialog}), true));
  EXPECT_EQ(s.level, 1);
  // Clamped into a shorter list, reset by another window.
  s.level = 2;
  EXPECT_TRUE(ApplyHoverDetection(s, Levels(7, {dialog}), true));
  EXPECT_EQ(s.level, 0);
  s.level = 0;
  ApplyHoverDetection(s, Levels(7, {button, dialog}), true);
  s.level = 1;
  EXPECT_TRUE(ApplyHoverDetection(s, Levels(8, {button, dialog}), true));
  EXPECT_EQ(s.level, 0);
  // A failed detection drops the result once.
  EXPECT_TRUE(ApplyHoverDetection(s, DetectionResult{}, false));
  EXPECT_FALSE(s.hover_valid);
  EXPECT_FALSE(ApplyHoverDetection(s, DetectionResult{}, false));
  EXPECT_TRUE(PickDisplayRect(s).Empty());
}

TEST(RegionPick, WheelWalksLevelsAndStopsAtBothEnds) {
  PickState s = Fresh();
  const Rect a{10, 10, 20, 20}, b{5, 5, 30, 30}, c{0, 0, 50, 50};
  ApplyHoverDetection(s, Levels(7, {a, b, c}), true);
  ASSERT_TRUE(BeginHoverDetection(s, {12, 12}, 0));
  int expected[] = {1, 2, 2};
  for (int e : expected) {
    PickWheel(s, 120);
    EXPECT_EQ(s.level, e);
    EXPECT_EQ(PickDisplayRect(s), (e == 1 ? b : c));
  }
  // The wheel forgets the last detection so the next move detects at once.
  EXPECT_TRUE(BeginHoverDetection(s, {12, 12}, 1));
  for (int e : {1, 0, 0}) {
    PickWheel(s, -120);
    EXPECT_EQ(s.level, e);
  }
  // One level, or while framed: the wheel does nothing.
  PickState one = Fresh();
  ApplyHoverDetection(one, Levels(7, {a}), true);
  EXPECT_FALSE(PickWheel(one, 120).repaint);
}

TEST(RegionPick, ClicksDragsAndConfirmations) {
  PickState s = Fresh();
  ApplyHoverDetection(s, Levels(7, {{100, 100, 300, 200}}, L"Button"), true);
  // A move of 3 pixels is still a click and confirms the hovered level.
  PickButtonDown(s, {150, 150});
  EXPECT_FALSE(PickMouseMove(s, {153, 147}).repaint);
  EXPECT_EQ(PickButtonUp(s, {153, 147}).confirm, PickConfirm::kHovered);

  // A drag whose result is 3 pixels wide is not framed.
  s = Fresh();
  PickButtonDown(s, {10, 10});
  EXPECT_TRUE(PickMouseMove(s, {13, 60}).repaint);  // 50 down: a drag
  EXPECT_EQ(PickDisplayRect(s), (Rect{10, 10, 13, 60}));
  PickReaction up = PickButtonUp(s, {13, 60});
  EXPECT_EQ(up.confirm, PickConfirm::kNone);
  EXPECT_FALSE(s.framed);

  // A drag up and to the left is normalised and clipped; the hint and the wheel then wait.
  PickButtonDown(s, {200, 50});
  PickMouseMove(s, {-40, 20});
  PickButtonUp(s, {-40, 20});
  ASSERT_TRUE(s.framed);
  EXPECT_EQ(s.framed_rect, (Rect{0, 20, 200, 50}));
  EXPECT_FALSE(PickMouseMove(s, {500, 500}).detect);  // hover detection pauses while framed
  EXPECT_EQ(PickEnter(s).confirm, PickConfirm::kFramed);
  EXPECT_EQ(PickDoubleClick(s).confirm, PickConfirm::kFramed);
  EXPECT_EQ(FramedCentre(s), (Point{100, 35}));
  // A click inside the framed rectangle confirms nothing; a second drag replaces it.
  PickButtonDown(s, {50, 30});
  EXPECT_EQ(PickButtonUp(s, {50, 30}).confirm, PickConfirm::kNone);
  PickButtonDown(s, {300, 300});
  PickMouseMove(s, {310, 300});
  EXPECT_FALSE(s.framed);
  PickMouseMove(s, {400, 380});
  PickButtonUp(s, {400, 380});
  EXPECT_EQ(s.framed_rect, (Rect{300, 300, 400, 380}));

  // Confirming: clipped; 3 pixels or less keeps the pick open.
  PickState c = Fresh();
  EXPECT_FALSE(ConfirmPick(c, {0, 0, 3, 100}, 7));
  EXPECT_FALSE(c.done);
  EXPECT_TRUE(ConfirmPick(c, {-10, 1070, 100, 1200}, 7));
  EXPECT_TRUE(c.done && c.success);
  EXPECT_EQ(c.result_rect, (Rect{0, 1070, 100, 1080}));
  EXPECT_EQ(c.result_window, WindowId{7});
  // Enter with nothing hovered names the hovered level, which HoveredChoice refuses.
  PickState none = Fresh();
  Rect r;
  WindowId w = 0;
  EXPECT_EQ(PickEnter(none).confirm, PickConfirm::kHovered);
  EXPECT_FALSE(HoveredChoice(none, r, w));
}

TEST(RegionPick, LabelTextAndPlacement) {
  PickState s = Fresh();
  ApplyHoverDetection(s, Levels(7, {{100, 100, 300, 200}}, L"Button"), true);
  EXPECT_EQ(PickLabelText(s, PickDisplayRect(s)), L"Button  200 \u00D7 100");
  s.framed = true;
  s.framed_rect = {0, 0, 40, 30};
  EXPECT_EQ(PickLabelText(s, PickDisplayRect(s)), L"40 \u00D7 30");

  struct Case {
    Rect r;
    int tw, th;
    Rect box;
  } cases[] = {
      {{100, 100, 300, 200}, 60, 16, {108, 108, 188, 134}},   // inside at + 8
      {{100, 100, 193, 200}, 60, 16, {100, 69, 180, 95}},     // too narrow: above, 5 pixels off
      {{100, 20, 300, 40}, 60, 16, {100, 45, 180, 71}},       // no room above: below
      {{1900, 500, 1920, 520}, 60, 16, {1836, 469, 1916, 495}},  // pulled in from the right edge
      {{100, 1060, 300, 1080}, 60, 16, {100, 1029, 180, 1055}},
      {{0, 0, 1920, 1080}, 2000, 16, {4, 1050, 2024, 1076}},  // no room above or below: 4 inside the corner
  };
  for (const Case& c : cases) EXPECT_EQ(PickLabelBox(c.r, c.tw, c.th, 1920, 1080), c.box) << c.r.left;
}

TEST(RegionPick, HintPillCentredOrFullWidth) {
  PickHintLayout centred = LayoutPickHint(400, 1920);
  EXPECT_EQ(centred.pill, (Rect{738, 26, 1182, 66}));
  EXPECT_EQ(centred.shadow, (Rect{738, 29, 1182, 69}));
  EXPECT_EQ(centred.text, (Rect{752, 26, 1168, 66}));
  PickHintLayout wide = LayoutPickHint(1900, 1920);
  EXPECT_EQ(wide.pill, (Rect{10, 26, 1910, 66}));
  EXPECT_EQ(wide.text.left, 24);
}

TEST(RegionPick, OutlineRings) {
  PickOutline o = PickOutlineRings({10, 10, 20, 20});
  EXPECT_EQ(o.dark[0], (Rect{10, 10, 20, 20}));
  EXPECT_EQ(o.dark[2], (Rect{8, 8, 22, 22}));
  EXPECT_EQ(o.green[0], (Rect{9, 9, 21, 21}));
  EXPECT_EQ(o.green[1], (Rect{8, 8, 22, 22}));
}

TEST(RegionFrame, StripsOutsideTheRegionAndClippedToTheScreen) {
  std::vector<Rect> all = RegionFrameStrips({100, 100, 200, 150}, kScreen);
  std::vector<Rect> expected = {{96, 96, 204, 100}, {96, 150, 204, 154}, {96, 100, 100, 150}, {200, 100, 204, 150}};
  EXPECT_EQ(all, expected);
  // Touching the top-left corner: no top and no left strip; the others clipped.
  std::vector<Rect> corner = RegionFrameStrips({0, 0, 50, 40}, kScreen);
  std::vector<Rect> expected_corner = {{0, 40, 54, 44}, {50, 0, 54, 40}};
  EXPECT_EQ(corner, expected_corner);
  EXPECT_TRUE(RegionFrameStrips({0, 0, 1920, 1080}, kScreen).empty());
  EXPECT_TRUE(RegionFrameStrips({10, 10, 11, 100}, kScreen).empty());
}

}  // namespace
