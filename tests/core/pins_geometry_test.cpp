#include <gtest/gtest.h>

#include <climits>

#include "pins/pin_geometry.h"

namespace {

const Rect kScreen{0, 0, 1920, 1080};

TEST(PinPlacement, PullsInFromEdgesAndKeepsEightPixels) {
  struct Case {
    Point anchor;
    int32_t w, h;
    Point expected;
  } cases[] = {
      {{100, 100}, 200, 100, {100, 100}},      // fits
      {{1800, 100}, 200, 100, {1712, 100}},    // right edge: R - w - 8
      {{100, 1050}, 200, 100, {100, 972}},     // bottom edge
      {{50, 50}, 4000, 3000, {8, 8}},          // larger than the screen: 8 from the left and top
      {{3, 7}, 10, 10, {8, 8}},                // too close to the top-left corner
      {{8, 8}, 10, 10, {8, 8}},
  };
  for (const Case& c : cases) {
    Point p = PlacePin(c.anchor, c.w, c.h, kScreen);
    EXPECT_EQ(p, c.expected) << c.anchor.x << "," << c.anchor.y;
  }
  // A virtual screen with a negative origin.
  EXPECT_EQ(PlacePin(Point{-1900, -5}, 100, 100, Rect{-1920, 0, 1920, 1080}), (Point{-1900, 8}));
}

TEST(PinPalette, NinthPinAndFreedColour) {
  std::vector<uint32_t> used;
  for (int i = 0; i < 8; ++i) {
    uint32_t c = ChoosePinBorderColour(used);
    EXPECT_EQ(c, kPinPalette[i]);
    used.push_back(c);
  }
  EXPECT_EQ(ChoosePinBorderColour(used), 0x8236E8u);  // all eight taken
  // The third pin closes: its colour is the first free one from index 7.
  used.erase(used.begin() + 2);
  EXPECT_EQ(ChoosePinBorderColour(used), kPinPalette[2]);
  EXPECT_EQ(PinBorderArgb(0x8236E8), 0xFFE83682u);
}

TEST(PinZoom, LimitsThresholdAndAnchor) {
  // Zooming in repeatedly stops at 6.0; out at 0.1.
  float s = 1;
  for (int i = 0; i < 40; ++i)
    if (auto z = ZoomPinAbout(s, PinScaleAfterWheel(s, 120), {0, 0}, {0, 0})) s = z->scale;
  EXPECT_FLOAT_EQ(s, 6.0f);
  for (int i = 0; i < 80; ++i)
    if (auto z = ZoomPinAbout(s, PinScaleAfterWheel(s, -120), {0, 0}, {0, 0})) s = z->scale;
  EXPECT_FLOAT_EQ(s, 0.1f);
  // The window never gets smaller than 24 x 24.
  ImageSize d = PinDisplaySize(100, 50, 0.1f, false, 1.0);
  EXPECT_EQ(d.width, 24);
  EXPECT_EQ(d.height, 24);
  // Changes under 0.001 do nothing (the middle button on a pin at 100 %).
  EXPECT_FALSE(ZoomPinAbout(1.0f, 1.0f, {10, 10}, {50, 50}));
  EXPECT_FALSE(ZoomPinAbout(1.0f, 1.0005f, {10, 10}, {50, 50}));
  // The image point under the anchor stays put: anchor - int((anchor - pos) * r).
  auto z = ZoomPinAbout(1.0f, 2.0f, {100, 100}, {150, 130});
  ASSERT_TRUE(z);
  EXPECT_EQ(z->position, (Point{50, 70}));
  EXPECT_EQ(PinZoomPercent(1.12f), 112);
  EXPECT_EQ(PinDisplaySize(1920, 1080, 1.12f, false, 1.0).width, 2150);
}

TEST(PinOpacity, CtrlWheelStepsDownToTheFloor) {
  int o = 255;
  std::vector<int> seen, percents;
  for (int i = 0; i < 12; ++i) {
    o = PinOpacityAfterWheel(o, -120);
    seen.push_back(o);
    percents.push_back(PinOpacityPercent(o));
  }
  std::vector<int> expected{229, 203, 177, 151, 125, 99, 73, 47, 26, 26, 26, 26};
  EXPECT_EQ(seen, expected);
  EXPECT_EQ(percents[0], 89);
  EXPECT_EQ(PinOpacityPercent(255), 100);
  EXPECT_EQ(PinOpacityPercent(26), 10);
  EXPECT_EQ(PinOpacityAfterWheel(250, 120), 255);
  EXPECT_EQ(PinOpacityAfterWheel(26, 0), 26);  // zero counts as down
}

TEST(PinTile, FocusCropAndExpandOffsets) {
  const Point pos{100, 100};
  const ImageSize full{400, 300};
  // The toggle point: the cursor inside (edges inclusive), else the centre.
  EXPECT_EQ(PinTogglePoint({500, 400}, pos, full), (Point{500, 400}));
  EXPECT_EQ(PinTogglePoint({501, 400}, pos, full), (Point{300, 250}));
  // Focus at scale 2: (point - position) / scale, clamped to the image.
  EXPECT_EQ(PinTileFocus({300, 200}, pos, 2.0f, 400, 300), (Point{100, 50}));
  EXPECT_EQ(PinTileFocus({5000, 50}, pos, 1.0f, 400, 300), (Point{400, 0}));
  // Crop: side min(w, h, 2 * tile), centred on the focus, kept inside.
  TileCrop c = PinTileCrop({390, 10}, 400, 300, 50);
  EXPECT_FLOAT_EQ(c.side, 100);
  EXPECT_EQ(c.left, 300);
  EXPECT_EQ(c.top, 0);
  c = PinTileCrop({200, 150}, 60, 30, 50);
  EXPECT_FLOAT_EQ(c.side, 30);
  EXPECT_EQ(c.left, 30);
  EXPECT_EQ(c.top, 0);
  EXPECT_EQ(PinTileSide(1.5), 75);
  // A dragged tile brings the full pin along by the same offset.
  Point expanded = ExpandedPinPosition({275, 225}, Point{250, 200}, Point{100, 100}, 50, full);
  EXPECT_EQ(expanded, (Point{125, 125}));
  // A restored tile (no remembered position) expands centred on itself.
  EXPECT_EQ(ExpandedPinPosition({275, 225}, std::nullopt, std::nullopt, 50, full), (Point{100, 100}));
}

// Values a damaged file or a far drag can bring stay defined (UBSan watches the sums).
TEST(PinTile, ExtremePositionsNeverOverflow) {
  const Point far{INT32_MAX - 5, INT32_MIN + 5};
  const ImageSize big{200000, 200000};
  Point centre = CentreOf(far, big);
  EXPECT_EQ(centre.x, INT32_MAX);
  EXPECT_EQ(CentredAt(Point{INT32_MIN, 0}, big).x, INT32_MIN);
  EXPECT_EQ(PinTogglePoint(far, far, big), far);
  EXPECT_EQ(PinTileFocus({INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, 0.1f, 400, 300), (Point{400, 0}));
  TileCrop c = PinTileCrop({INT32_MAX, INT32_MIN}, 400, 300, 50);
  EXPECT_EQ(c.left, 300);
  EXPECT_EQ(c.top, 0);
  EXPECT_EQ(ExpandedPinPosition(far, Point{INT32_MIN, 0}, Point{INT32_MAX, 0}, 50, big).x, INT32_MAX);
  EXPECT_TRUE(ZoomPinAbout(0.1f, 6.0f, Point{INT32_MIN, INT32_MIN}, Point{INT32_MAX, INT32_MAX}).has_value());
  EXPECT_EQ(PinDraggedPosition({kPinMaxCoordinate, 0}, {INT32_MIN, 0}, {INT32_MAX, 0}).x, kPinMaxCoordinate);
  EXPECT_EQ(PinDraggedPosition({10, 20}, {5, 5}, {7, 1}), (Point{12, 16}));
}

}  // namespace

namespace {

TEST(PinShownPart, OnlyWhatMeetsTheScreenInThePinsOwnPixels) {
  const Rect wide{-1920, 0, 1920, 1080};
  struct Case {
    Point position;
    ImageSize display;
    Rect screen;
    Rect expected;
  } cases[] = {
      {{100, 50}, {200, 100}, kScreen, {0, 0, 200, 100}},                // wholly on the screen
      {{-300, -200}, {11520, 6480}, kScreen, {300, 200, 2220, 1280}},    // 600 % over every edge
      {{1800, 1000}, {400, 300}, kScreen, {0, 0, 120, 80}},              // past the bottom-right corner
      {{-2000, 10}, {200, 100}, wide, {80, 0, 200, 100}},                // left of a negative origin
      {{2000, 10}, {200, 100}, kScreen, {0, 0, 1, 1}},                   // wholly off: a 1 x 1 piece
      {{1920, 0}, {200, 100}, kScreen, {0, 0, 1, 1}},                    // touching the edge is off
  };
  for (const Case& c : cases)
    EXPECT_EQ(PinShownPart(c.position, c.display, c.screen), c.expected) << c.position.x << "," << c.position.y;
}

TEST(PinSourceSpan, CoversTheSpanWithTheFiltersReachAndLandsWhereTheWholeDrawWould) {
  // 1920 source pixels at 600 %: display 300 .. 2220 needs source 50 .. 370, grown by 3 each way.
  PinSourceSpan zoomed = PinSourceSpanFor(300, 2220, 1920, 11520);
  EXPECT_EQ(zoomed.first, 47);
  EXPECT_EQ(zoomed.end, 373);
  EXPECT_DOUBLE_EQ(zoomed.dest_first, 47 * 6.0);
  EXPECT_DOUBLE_EQ(zoomed.dest_end, 373 * 6.0);
  // The whole pin shown: the whole image, landing on the whole display.
  PinSourceSpan whole = PinSourceSpanFor(0, 221, 221, 221);
  EXPECT_EQ(whole.first, 0);
  EXPECT_EQ(whole.end, 221);
  EXPECT_DOUBLE_EQ(whole.dest_end, 221.0);
  // Shrunk to a half: the reach is two display pixels' worth of source (4) plus two.
  PinSourceSpan shrunk = PinSourceSpanFor(100, 200, 1000, 500);
  EXPECT_EQ(shrunk.first, 200 - 6);
  EXPECT_EQ(shrunk.end, 400 + 6);
  // A display size that is not a whole multiple keeps the mapping of the whole draw.
  PinSourceSpan odd = PinSourceSpanFor(10, 20, 221, 248);
  EXPECT_NEAR(odd.dest_first, odd.first * 248.0 / 221.0, 1e-9);
  EXPECT_LE(odd.dest_first, 10.0);
  EXPECT_GE(odd.dest_end, 20.0);
}

}  // namespace

namespace {

TEST(PinSurface, KeptWhileThePartFitsAndFillsHalfOfIt) {
  struct Case {
    ImageSize have, need;
    bool fits;
  } cases[] = {
      {{1920, 1080}, {1920, 1080}, true},   // unchanged
      {{1920, 1080}, {1919, 1080}, true},   // a drag step at the edge
      {{1920, 1080}, {1921, 1080}, false},  // grown
      {{1920, 1080}, {960, 1080}, true},    // exactly half
      {{1920, 1080}, {959, 1080}, false},   // less than half: a smaller one
      {{0, 0}, {1, 1}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(PinSurfaceFits(c.have, c.need), c.fits) << c.need.width << "x" << c.need.height;
}

}  // namespace

namespace {

TEST(PinOutline, FarEdgesMoveJustOutsideTheShownPartAndNearOnesStay) {
  // Radius 3 and a 2-pixel pen reach 10 pixels.
  EXPECT_EQ(PinOutlineBox(ImageSize{11520, 6480}, Rect{300, 200, 2220, 1280}, 3, 2), (Rect{290, 190, 2230, 1290}));
  EXPECT_EQ(PinOutlineBox(ImageSize{221, 131}, Rect{0, 0, 221, 131}, 3, 2), (Rect{0, 0, 221, 131}));
  // The left edge shown, the others far off.
  EXPECT_EQ(PinOutlineBox(ImageSize{11520, 6480}, Rect{0, 5, 1920, 1085}, 3, 2), (Rect{0, 0, 1930, 1095}));
}

}  // namespace
