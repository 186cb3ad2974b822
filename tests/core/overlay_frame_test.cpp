/*
 * Pins down the overlay's pure decisions: frame geometry, the mapping of presses, keys and wheel
 * turns to actions, and the choice of cursor. Each test passes plain values and compares the
 * returned rectangle, offset or action, so no window is needed and no state is carried between
 * tests. Most tests are tables whose neighbouring rows sit on either side of a limit, such as 7
 * and 8 pixels from an edge. In the routing tests the order of precedence is the real subject, so
 * several inputs are often set at once to show which one wins.
 */
#include "overlay/frame_geometry.h"

#include <gtest/gtest.h>

namespace {
const Rect kScreen{0, 0, 1920, 1080};
// Two 1920-pixel monitors side by side, with the left one at negative x. Code that assumed
// coordinates start at zero would fail on this rectangle.
const Rect kTwoMonitors{-1920, 0, 1920, 1080};
}  // namespace

// Both values scale from 7 and 8 and are rounded to whole pixels: at 1.25 the radius is 8.75,
// giving 9, and at 1.5 it is 10.5, giving 11.
TEST(OverlayFrame, ScaledRadiusAndMinimum) {
  struct Case {
    double s;
    int radius, minimum;
  } cases[] = {{1.0, 7, 8}, {1.25, 9, 10}, {1.5, 11, 12}, {2.0, 14, 16}};
  for (const auto& c : cases) {
    EXPECT_EQ(HandleRadius(c.s), c.radius) << c.s;
    EXPECT_EQ(MinimumFrameSize(c.s), c.minimum) << c.s;
  }
}

TEST(OverlayFrame, HitTestNumbersHandlesClockwise) {
  // At scale 1 the reach is 7 pixels, so the grown rectangle spans x from 93 to 307 and y from 93
  // to 207, both ends included. The edge handles sit at the middles, such as (200, 100) and (300,
  // 150).
  const Rect sel{100, 100, 300, 200};
  struct Case {
    Point p;
    double s;
    int expected;
  } cases[] = {
      {{100, 100}, 1, kHitTopLeft},    {{200, 100}, 1, kHitTop},       {{300, 100}, 1, kHitTopRight},
      {{300, 150}, 1, kHitRight},      {{300, 200}, 1, kHitBottomRight}, {{200, 200}, 1, kHitBottom},
      {{100, 200}, 1, kHitBottomLeft}, {{100, 150}, 1, kHitLeft},     {{200, 150}, 1, kHitInside},
      {{93, 93}, 1, kHitTopLeft},      // exactly r = 7 away on both axes
      {{92, 150}, 1, kHitOutside},     // r + 1 left of the left edge
      {{307, 150}, 1, kHitRight},      // the grown rectangle includes its far edges
      {{308, 150}, 1, kHitOutside},
      {{200, 93}, 1, kHitTop},
      {{200, 92}, 1, kHitOutside},
      {{108, 150}, 1, kHitInside},     // r + 1 inside the left edge
      {{89, 150}, 1.5, kHitLeft},      // r = 11 at 150 %
      {{88, 150}, 1.5, kHitOutside},
      {{111, 111}, 1.5, kHitTopLeft},
      {{112, 112}, 1.5, kHitInside},
      {{0, 0}, 1, kHitOutside},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameHitTest(c.p, sel, c.s), c.expected) << c.p.x << "," << c.p.y << " s=" << c.s;
  }
  // On a frame smaller than two radii several corners are in reach: 1, 3, 5, 7 in that order.
  const Rect small{100, 100, 110, 110};
  // The centre is 5 pixels from each corner on both axes, so all four corners are in reach and the
  // first in the order wins.
  EXPECT_EQ(FrameHitTest({105, 105}, small, 1), kHitTopLeft);
  // 9 pixels from the left edge is out of reach of the top-left corner, so the next corner in the
  // order takes it.
  EXPECT_EQ(FrameHitTest({109, 104}, small, 1), kHitTopRight);
  // The top corners are 8 pixels away vertically. Both bottom corners are in reach, and 5 is tried
  // before 7.
  EXPECT_EQ(FrameHitTest({103, 108}, small, 1), kHitBottomRight);  // before bottom-left
  EXPECT_EQ(FrameHitTest({117, 117}, small, 1), kHitBottomRight);
  EXPECT_EQ(FrameHitTest({118, 110}, small, 1), kHitOutside);
}

// The low 16 bits hold x and the next 16 hold y. In 0x00C80064, 0x64 is 100 and 0xC8 is 200;
// 0xF880 read as a signed value is 63616 - 65536 = -1920. Reading the halves as unsigned would
// break every monitor left of or above the primary.
TEST(OverlayFrame, MousePositionsAreSigned16Bit) {
  EXPECT_EQ(PointFromMouseLParam(0x00C80064), (Point{100, 200}));
  EXPECT_EQ(PointFromMouseLParam(0x0005F880), (Point{-1920, 5}));  // a monitor left of the primary
  EXPECT_EQ(PointFromMouseLParam(0xFFFFFFFF), (Point{-1, -1}));
  // Bits above the low 32 are ignored: the remaining 0xFFFE0001 gives x = 1 and y = -2.
  EXPECT_EQ(PointFromMouseLParam(static_cast<intptr_t>(0x7FFF0000FFFE0001LL)), (Point{1, -2}));
}

TEST(OverlayFrame, DragStartsBeyondFourPixels) {
  // Each axis is compared on its own and must exceed 4. This move is 4 on both axes, about 5.7 in
  // a straight line, and still counts as a click.
  EXPECT_FALSE(DragThresholdPassed({100, 100}, {104, 96}));
  EXPECT_TRUE(DragThresholdPassed({100, 100}, {105, 100}));
  EXPECT_TRUE(DragThresholdPassed({100, 100}, {100, 95}));
}

TEST(OverlayFrame, DoubleClickWithin379MsAndFivePixels) {
  // The first press happened at 10,000 ms at (500, 500). The time and distance limits are
  // inclusive: 379 ms and 5 pixels still match, 380 ms or 6 pixels do not. Distance is checked per
  // axis, so (495, 495) passes.
  const PressRecord previous{true, 10'000, {500, 500}};
  struct Case {
    uint64_t now;
    Point p;
    bool expected;
  } cases[] = {
      {10'300, {505, 500}, true},   // 300 ms, 5 pixels apart
      {10'300, {506, 500}, false},  // 6 pixels
      {10'300, {495, 495}, true},
      {10'300, {500, 506}, false},
      {10'379, {500, 500}, true},
      {10'380, {500, 500}, false},
      {9'999, {500, 500}, false},   // clock went backwards
  };
  for (const auto& c : cases) EXPECT_EQ(IsDoubleClick(previous, c.now, c.p), c.expected) << c.now << " " << c.p.x;
  // A blank record must not be taken for a real press, even at an early time and at the origin,
  // where the limits on time and distance might not rule it out.
  EXPECT_FALSE(IsDoubleClick(PressRecord{}, 100, {0, 0}));  // the first press of all
}

TEST(OverlayFrame, FrameFromRelease) {
  // The candidate lies inside the window and differs from it, so the result shows which of the two
  // was chosen.
  const Rect candidate{400, 300, 800, 600};
  const Rect window{50, 60, 1000, 700};
  // A drag uses only the press and the cursor, and needs more than 2 pixels of width: 100 to 103
  // frames, 100 to 102 does not. A click takes the candidate if it is not empty, then the window,
  // then nothing. Either result is cut to the screen, so {-8, -8, 1928, 1048} becomes {0, 0, 1920,
  // 1048}. A window that covers the whole screen after cutting frames nothing.
  struct Case {
    const char* name;
    // This flag, not the distance, separates the two paths: a click whose cursor moved by one or
    // two pixels is still a click.
    bool dragging;
    Point press, cursor;
    Rect candidate;
    // Absent when no window lies under the press, which differs from a window whose bounds end up
    // off the screen; both give no frame.
    std::optional<Rect> window;
    Rect v;
    std::optional<Rect> expected;
  } cases[] = {
      {"drag 3 x 400", true, {100, 100}, {103, 500}, candidate, window, kScreen, Rect{100, 100, 103, 500}},
      {"drag 2 wide frames nothing", true, {100, 100}, {102, 500}, candidate, window, kScreen, std::nullopt},
      {"drag up-left is normalised", true, {500, 400}, {200, 100}, candidate, window, kScreen,
       Rect{200, 100, 500, 400}},
      {"a drag ignores the candidate", true, {10, 10}, {20, 20}, candidate, window, kScreen, Rect{10, 10, 20, 20}},
      {"click frames the candidate", false, {500, 400}, {501, 401}, candidate, window, kScreen, candidate},
      {"click without candidate frames the window", false, {500, 400}, {500, 400}, Rect{}, window, kScreen, window},
      {"click on nothing frames nothing", false, {500, 400}, {502, 402}, Rect{}, std::nullopt, kScreen,
       std::nullopt},
      {"window partly off screen is clamped", false, {10, 10}, {10, 10}, Rect{}, Rect{-8, -8, 1928, 1048}, kScreen,
       Rect{0, 0, 1920, 1048}},
      {"negative coordinates survive", true, {-1900, 10}, {-1500, 300}, Rect{}, std::nullopt, kTwoMonitors,
       Rect{-1900, 10, -1500, 300}},
      {"drag beyond the virtual screen is clamped", true, {1800, 1000}, {2500, 1500}, Rect{}, std::nullopt, kScreen,
       Rect{1800, 1000, 1920, 1080}},
      {"a window entirely off screen frames nothing", false, {5, 5}, {5, 5}, Rect{}, Rect{2000, 0, 2500, 500},
       kScreen, std::nullopt},
      // Detection offers no candidate for it, so only the window under the press could frame it.
      {"a maximised window over the whole screen frames nothing", false, {900, 500}, {900, 500}, Rect{},
       Rect{-8, -8, 1928, 1088}, kScreen, std::nullopt},
      {"one over both monitors likewise", false, {0, 500}, {0, 500}, Rect{}, kTwoMonitors, kTwoMonitors,
       std::nullopt},
      {"a drag over it still frames", true, {100, 100}, {900, 500}, Rect{}, Rect{-8, -8, 1928, 1088}, kScreen,
       Rect{100, 100, 900, 500}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FrameFromRelease(c.dragging, c.press, c.cursor, c.candidate, c.window, c.v), c.expected) << c.name;
  }
}

TEST(OverlayFrame, PressWindowBoundsPreferNonEmptyExtendedBounds) {
  const Rect window{0, 0, 800, 600};
  // The extended bounds win although they are smaller than the window rectangle.
  EXPECT_EQ(PressWindowBounds(window, Rect{7, 0, 793, 593}), (Rect{7, 0, 793, 593}));
  EXPECT_EQ(PressWindowBounds(window, Rect{0, 0, 200, 200}), (Rect{0, 0, 200, 200}));  // no size rule here
  // Zero width and height make the extended bounds empty, so the window rectangle is used, just as
  // when there are none.
  EXPECT_EQ(PressWindowBounds(window, Rect{5, 5, 5, 5}), window);
  EXPECT_EQ(PressWindowBounds(window, std::nullopt), window);
}

TEST(OverlayFrame, HandleDragKeepsMinimumSizeAndScreen) {
  // A handle moves only its own edges. The top handle dragged to (0, 900) ignores x = 0 and stops
  // at 200 - 8 = 192, keeping the opposite edge fixed. At 150 % the minimum is 12, so the left
  // edge stops at 300 - 12 = 288.
  const Rect start{100, 100, 300, 200};
  struct Case {
    const char* name;
    int handle;
    Point cursor;
    double s;
    Rect v;
    Rect expected;
  } cases[] = {
      {"left handle past the right edge stops 8 wide", kHitLeft, {400, 150}, 1.0, kScreen, {292, 100, 300, 200}},
      {"same at 150 % stops 12 wide", kHitLeft, {400, 150}, 1.5, kScreen, {288, 100, 300, 200}},
      {"right handle past the left edge", kHitRight, {50, 150}, 1.0, kScreen, {100, 100, 108, 200}},
      {"top handle below the bottom", kHitTop, {0, 900}, 1.0, kScreen, {100, 192, 300, 200}},
      {"bottom handle above the top", kHitBottom, {0, 10}, 1.0, kScreen, {100, 100, 300, 108}},
      {"top-left moves two edges", kHitTopLeft, {50, 60}, 1.0, kScreen, {50, 60, 300, 200}},
      {"bottom-right off screen is clamped", kHitBottomRight, {5000, 5000}, 1.0, kScreen, {100, 100, 1920, 1080}},
      {"top-right moves top and right only", kHitTopRight, {350, 90}, 1.0, kScreen, {100, 90, 350, 200}},
      {"bottom-left onto the negative monitor", kHitBottomLeft, {-3000, 250}, 1.0, kTwoMonitors,
       {-1920, 100, 300, 250}},
      {"right edge pinned at the screen edge grows left", kHitLeft, {1920, 150}, 1.0, Rect{0, 0, 304, 1080},
       {292, 100, 300, 200}},
  };
  for (const auto& c : cases) EXPECT_EQ(DragFrameHandle(c.handle, start, c.cursor, c.v, c.s), c.expected) << c.name;
  // Whatever the cursor does, the frame never turns inside out.
  for (int handle = 1; handle <= 8; ++handle) {
    // The points lie beyond all four corners of the screen and in the middle of the frame, so each
    // handle is pulled both outwards and across its opposite edge.
    for (Point p : {Point{-100, -100}, Point{5000, 5000}, Point{5000, -100}, Point{-100, 5000}, Point{200, 150}}) {
      const Rect r = DragFrameHandle(handle, start, p, kScreen, 1.0);
      EXPECT_GE(r.Width(), 8) << handle;
      EXPECT_GE(r.Height(), 8) << handle;
      // Clamping must leave the result unchanged, which proves that it already lies within the
      // screen.
      EXPECT_EQ(ClampRectInto(r, kScreen), r) << handle;
    }
  }
}

TEST(OverlayFrame, FrameMoveStaysInsideTheScreen) {
  const Rect sel{100, 100, 300, 200};
  // The frame moves by the cursor's travel since the press, here (10, -5), and not to the cursor
  // itself, so it does not jump when grabbed off its corner.
  EXPECT_EQ(MoveFrame(sel, {150, 150}, {160, 145}, kScreen), (Rect{110, 95, 310, 195}));
  // The travel of -150 would put the left edge at -50. The frame stops at 0 and keeps its 200 x
  // 100 size, where cutting it would have shrunk it.
  EXPECT_EQ(MoveFrame(sel, {150, 150}, {0, 0}, kScreen), (Rect{0, 0, 200, 100}));
  // The right and bottom edges stop at the screen's, so the origin becomes 1920 - 200 = 1720 and
  // 1080 - 100 = 980.
  EXPECT_EQ(MoveFrame(sel, {150, 150}, {5000, 5000}, kScreen), (Rect{1720, 980, 1920, 1080}));
  EXPECT_EQ(MoveFrame(sel, {150, 150}, {-3000, 150}, kTwoMonitors), (Rect{-1920, 100, -1720, 200}));
  // Wider than the screen: the right edge is applied last and wins.
  EXPECT_EQ(ShiftRectInside(Rect{-50, 0, 2000, 10}, kScreen), (Rect{-130, 0, 1920, 10}));
}

TEST(OverlayFrame, FrameKeys) {
  // Without modifiers the whole frame moves. Ctrl pushes the edge on the arrow's side outwards and
  // Shift pulls that same edge inwards: with the left arrow, the left edge goes from 100 to 99 or
  // to 101 while the right one stays at 300. A side of one pixel cannot shrink further.
  const Rect sel{100, 100, 300, 200};
  struct Case {
    const char* name;
    Rect s;
    ArrowKey key;
    bool ctrl, shift;
    Rect expected;
  } cases[] = {
      {"left moves one pixel", sel, ArrowKey::kLeft, false, false, {99, 100, 299, 200}},
      {"down moves one pixel", sel, ArrowKey::kDown, false, false, {100, 101, 300, 201}},
      {"a move at the edge stays inside", {0, 0, 50, 50}, ArrowKey::kLeft, false, false, {0, 0, 50, 50}},
      {"ctrl+right grows right", sel, ArrowKey::kRight, true, false, {100, 100, 301, 200}},
      {"ctrl+up grows up", sel, ArrowKey::kUp, true, false, {100, 99, 300, 200}},
      {"ctrl wins over shift", sel, ArrowKey::kLeft, true, true, {99, 100, 300, 200}},
      {"shift+left shrinks from the left", sel, ArrowKey::kLeft, false, true, {101, 100, 300, 200}},
      {"shift+down shrinks from the bottom", sel, ArrowKey::kDown, false, true, {100, 100, 300, 199}},
      {"ctrl+left at the screen's left edge changes nothing", {0, 10, 50, 60}, ArrowKey::kLeft, true, false,
       {0, 10, 50, 60}},
      {"shift+left on a 1-pixel-wide frame changes nothing", {10, 10, 11, 60}, ArrowKey::kLeft, false, true,
       {10, 10, 11, 60}},
      {"shift+up on a 1-pixel-high frame changes nothing", {10, 10, 60, 11}, ArrowKey::kUp, false, true,
       {10, 10, 60, 11}},
  };
  for (const auto& c : cases) EXPECT_EQ(FrameKey(c.s, c.key, c.ctrl, c.shift, kScreen), c.expected) << c.name;
  // The limit is the left end of the virtual screen, -1920, so growing left from there changes
  // nothing.
  EXPECT_EQ(FrameKey({-1920, 0, -1900, 20}, ArrowKey::kLeft, true, false, kTwoMonitors), (Rect{-1920, 0, -1900, 20}));
}

TEST(OverlayFrame, LongImageViewArithmetic) {
  // The image is exactly as wide as the view, so at zoom 1.0 it can scroll only vertically.
  const ImageSize image{800, 5000};
  const ImageSize view{800, 600};
  EXPECT_EQ(ClampScrollOffsets({-5, -5}, image, view, 1.0), (Point{0, 0}));
  // The largest offset is the image size less the part the view shows: 5000 - 600 = 4400
  // vertically and 800 - 800 = 0 horizontally.
  EXPECT_EQ(ClampScrollOffsets({10, 9999}, image, view, 1.0), (Point{0, 4400}));
  // At zoom 2.0 the view shows 400 x 300 image pixels, so the limits rise to 400 and 4700.
  EXPECT_EQ(ClampScrollOffsets({9999, 9999}, image, view, 2.0), (Point{400, 4700}));
  EXPECT_EQ(ClampScrollOffsets({10, 10}, ImageSize{300, 200}, view, 1.0), (Point{0, 0}));  // fits: no scrolling

  // Pan: the cursor's travel in image pixels, truncated toward zero.
  EXPECT_EQ(PanOffsets({0, 1000}, {500, 500}, {500, 380}, 1.0), (Point{0, 1120}));
  // A travel of (3, -3) is (1.5, -1.5) image pixels, truncated to (1, -1) and subtracted. The
  // result of x = -1 shows that PanOffsets does not clamp; that is left to ClampScrollOffsets.
  EXPECT_EQ(PanOffsets({0, 1000}, {500, 500}, {503, 497}, 2.0), (Point{-1, 1001}));

  // Jump: the point on the thumbnail becomes the view's centre.
  const double k = 0.0284;  // 142 / 5000
  // 2500 k below the thumbnail's top is image row 2500; less half the view height, 300, this gives
  // 2200. Horizontally, 0 - 400 is clamped to 0.
  EXPECT_EQ(NavigatorJumpOffsets(856.64, 642 + 2500 * k, 856.64, 642, k, image, view, 1.0), (Point{0, 2200}));
  EXPECT_EQ(NavigatorJumpOffsets(856.64, 642, 856.64, 642, k, image, view, 1.0), (Point{0, 0}));
  // The thumbnail's bottom is row 5000, which would give 4700, but the offset is clamped to 4400.
  // A jump therefore clamps its own result, unlike a pan.
  EXPECT_EQ(NavigatorJumpOffsets(856.64, 642 + 142, 856.64, 642, k, image, view, 1.0), (Point{0, 4400}));

  // The step is 60 divided by the zoom, so it covers the same distance on screen. At zoom 10.0
  // that would be 6, and the minimum of 8 applies.
  EXPECT_EQ(NavigatorWheelStep(1.0), 60);  // wheel up at zoom 1.0 scrolls 60 pixels up
  EXPECT_EQ(NavigatorWheelStep(0.5), 120);
  EXPECT_EQ(NavigatorWheelStep(10.0), 8);
}

TEST(OverlayFrame, WheelWalksDetectionLevels) {
  EXPECT_EQ(WheelNotch(120), 1);
  EXPECT_EQ(WheelNotch(-120), -1);
  // Zero counts as a turn down: there is no neutral result.
  EXPECT_EQ(WheelNotch(0), -1);
  int level = 0;
  // With three levels the valid range is 0 to 2. Two notches reach the top level, and further
  // turns at either end stay there.
  for (int i = 0; i < 2; ++i) level = WheelLevel(level, WheelNotch(120), 3);
  EXPECT_EQ(level, 2);
  EXPECT_EQ(WheelLevel(level, 1, 3), 2);
  EXPECT_EQ(WheelLevel(0, -1, 3), 0);
  // With a single level there is nowhere to go, so the wheel leaves it at 0.
  EXPECT_EQ(WheelLevel(0, 1, 1), 0);
}

TEST(OverlayFrame, EscUndoesThenDeselectsThenDropsTheToolThenCloses) {
  int visible = 2;
  std::vector<EscAction> actions;
  for (int press = 0; press < 3; ++press) {
    actions.push_back(ChooseEscAction(visible, false, false));
    // ChooseEscAction only names the action. The caller has to carry it out, so the count is
    // lowered here as an undo would do; the three presses then see 2, 1 and 0 visible annotations.
    if (actions.back() == EscAction::kUndo) --visible;
  }
  EXPECT_EQ(actions, (std::vector<EscAction>{EscAction::kUndo, EscAction::kUndo, EscAction::kClose}));
  // With annotations, a selection and a tool all present, undo comes first. The next two lines
  // take away one condition at a time to show the rest of the order.
  EXPECT_EQ(ChooseEscAction(1, true, true), EscAction::kUndo);
  EXPECT_EQ(ChooseEscAction(0, true, true), EscAction::kDeselect);
  EXPECT_EQ(ChooseEscAction(0, false, true), EscAction::kDropTool);
}

TEST(OverlayFrame, KeyRouting) {
  using A = OverlayKeyAction;
  const auto capture = OverlayMode::kCapture;
  struct Case {
    // Letter keys are given as capital letters, which equal their Windows virtual-key codes.
    int vk;
    // Copy, save, pin and paste need a frame, while Escape, the colour pick and undo also work
    // without one. A selected annotation takes the arrow keys ahead of the frame.
    bool ctrl, framed, selected;
    OverlayMode mode;
    A expected;
  } cases[] = {
      {kVkEscape, false, false, false, capture, A::kEscape},
      {kVkReturn, false, true, false, capture, A::kCopy},
      {kVkReturn, false, false, false, capture, A::kNone},  // finishing needs a frame
      {'C', true, true, false, capture, A::kCopy},
      {'C', false, false, false, capture, A::kPickColour},  // any state
      {'C', true, false, false, capture, A::kNone},
      {'S', true, true, false, capture, A::kSave},
      {'S', false, true, false, capture, A::kNone},
      {kVkSpace, false, true, false, capture, A::kPin},
      {kVkSpace, true, true, false, capture, A::kNone},
      {'V', true, true, false, capture, A::kPaste},
      {'V', true, false, false, capture, A::kNone},
      {'Z', true, false, false, capture, A::kUndo},
      {'Y', true, true, false, capture, A::kRedo},
      {kVkDelete, false, true, true, capture, A::kDeleteAnnotation},
      {kVkDelete, false, true, false, capture, A::kNone},
      {kVkLeft, false, true, true, capture, A::kMoveAnnotation},
      {kVkLeft, true, true, false, capture, A::kFrameKey},
      {kVkUp, false, true, false, OverlayMode::kLongImage, A::kNone},  // image frames are not nudged
      {kVkDown, false, true, true, OverlayMode::kPinEdit, A::kMoveAnnotation},
      {kVkRight, false, false, false, capture, A::kNone},
  };
  for (const auto& c : cases) {
    // The last argument says that no button is held; the next test covers the other case.
    EXPECT_EQ(ClassifyOverlayKey(c.vk, c.ctrl, c.framed, c.selected, c.mode, false), c.expected)
        << c.vk << " ctrl=" << c.ctrl << " framed=" << c.framed;
  }
}

// A held button (a move, resize or shape drag) keeps the list and the overlay as they are until
// the release; the other keys still act.
TEST(OverlayFrame, ListChangingKeysWaitForTheButtonsRelease) {
  using A = OverlayKeyAction;
  const auto capture = OverlayMode::kCapture;
  // The frame is present in every row, so a missing frame cannot be the reason for a key doing
  // nothing. Z without Ctrl has no action anyway; the other rows that expect none are held back by
  // the button.
  struct Case {
    int vk;
    bool ctrl, selected;
    A expected;
  } cases[] = {
      {kVkEscape, false, false, A::kNone},     {kVkDelete, false, true, A::kNone},
      {'Z', true, false, A::kNone},            {'Y', true, true, A::kNone},
      {kVkReturn, false, false, A::kCopy},     {kVkLeft, false, true, A::kMoveAnnotation},
      {'Z', false, false, A::kNone},           {'C', false, false, A::kPickColour},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ClassifyOverlayKey(c.vk, c.ctrl, true, c.selected, capture, true), c.expected) << c.vk;
  }
}

TEST(OverlayFrame, WheelRoutingOrder) {
  using W = WheelAction;
  // Starts from a framed overlay with everything else at its default, applies one change and
  // returns the choice, so each line below states just what differs.
  auto with = [](auto change) {
    WheelInputs in;
    in.framed = true;
    change(in);
    return ChooseWheelAction(in);
  };
  // An open drop-down list takes the wheel even while a text box is open.
  EXPECT_EQ(with([](WheelInputs& in) { in.drop_down_open = true; in.text_box_open = true; }), W::kScrollDropDown);
  EXPECT_EQ(with([](WheelInputs& in) { in.framed = false; }), W::kDetectionLevel);
  EXPECT_EQ(with([](WheelInputs&) {}), W::kEditor);
  // Used as a starting point that other cases extend. It must be applied first, because the later
  // assignments override some of its fields.
  auto long_image = [](WheelInputs& in) {
    in.mode = OverlayMode::kLongImage;
    in.long_image_scrollable = true;
    in.on_navigator = true;
  };
  EXPECT_EQ(with(long_image), W::kScrollNavigator);
  // A current tool takes the wheel away from the navigator although the cursor is still over it.
  EXPECT_EQ(with([&](WheelInputs& in) { long_image(in); in.tool_current = true; }), W::kEditor);
  EXPECT_EQ(with([&](WheelInputs& in) { long_image(in); in.on_navigator = false; in.text_box_open = true; }),
            W::kTextBoxSize);
  auto pin = [](WheelInputs& in) {
    in.mode = OverlayMode::kPinEdit;
    in.pin_alive = true;
  };
  EXPECT_EQ(with(pin), W::kPinZoom);
  // Ctrl outranks the current tool here, whereas without Ctrl a selected annotation sends the
  // wheel to the editor, as the next check shows.
  EXPECT_EQ(with([&](WheelInputs& in) { pin(in); in.ctrl = true; in.tool_current = true; }), W::kPinOpacity);
  EXPECT_EQ(with([&](WheelInputs& in) { pin(in); in.annotation_selected = true; }), W::kEditor);
  // Once the pin is gone there is nothing to zoom, so the wheel falls through to the editor.
  EXPECT_EQ(with([&](WheelInputs& in) { pin(in); in.pin_alive = false; }), W::kEditor);
}

TEST(OverlayFrame, PressesNoToolLeftOver) {
  using P = NoToolPress;
  // In capture mode the hit alone decides: inside moves the frame and outside starts a new one.
  EXPECT_EQ(ChooseNoToolPress(OverlayMode::kCapture, false, false, false, kHitInside), P::kFrameMove);
  EXPECT_EQ(ChooseNoToolPress(OverlayMode::kCapture, false, false, false, kHitOutside), P::kNewFrame);
  // A long image pans even from outside the frame when the first flag is set. Setting the second
  // flag as well, or clearing both, leaves the press without effect.
  EXPECT_EQ(ChooseNoToolPress(OverlayMode::kLongImage, true, false, false, kHitOutside), P::kPan);
  EXPECT_EQ(ChooseNoToolPress(OverlayMode::kLongImage, true, true, false, kHitInside), P::kNothing);
  EXPECT_EQ(ChooseNoToolPress(OverlayMode::kLongImage, false, false, false, kHitInside), P::kNothing);
  // Dragging a pin needs both the third flag and a press inside; the two lines that follow remove
  // one of them each.
  EXPECT_EQ(ChooseNoToolPress(OverlayMode::kPinEdit, false, false, true, kHitInside), P::kPinDrag);
  EXPECT_EQ(ChooseNoToolPress(OverlayMode::kPinEdit, false, false, false, kHitInside), P::kNothing);
  EXPECT_EQ(ChooseNoToolPress(OverlayMode::kPinEdit, false, false, true, kHitOutside), P::kNothing);
}

TEST(OverlayFrame, CursorChoice) {
  using C = OverlayCursor;
  // The counterpart of the wheel test's helper: a framed overlay with one change applied.
  auto framed = [](auto change) {
    CursorInputs in;
    in.framed = true;
    change(in);
    return ChooseOverlayCursor(in);
  };
  // Not framed: the tool's cursor, whatever lies under the mouse.
  EXPECT_EQ(ChooseOverlayCursor(CursorInputs{}), C::kArrow);
  // The text tool's I-beam wins over the corner handle, because without a frame the hit is not
  // considered.
  CursorInputs hover;
  hover.tool = CurrentTool::kText;
  hover.frame_hit = kHitTopLeft;
  EXPECT_EQ(ChooseOverlayCursor(hover), C::kIBeam);

  // Opposite handles share a cursor, since both resize along the same line: top-left and
  // bottom-right use one diagonal, top-right and bottom-left the other.
  const struct {
    int hit;
    C expected;
  } by_hit[] = {{kHitInside, C::kCrosshair}, {kHitTopLeft, C::kSizeNwse}, {kHitBottomRight, C::kSizeNwse},
                {kHitTopRight, C::kSizeNesw}, {kHitBottomLeft, C::kSizeNesw}, {kHitTop, C::kSizeNs},
                {kHitBottom, C::kSizeNs},     {kHitRight, C::kSizeWe},      {kHitLeft, C::kSizeWe},
                {kHitOutside, C::kArrow}};
  for (const auto& c : by_hit) EXPECT_EQ(framed([&](CursorInputs& in) { in.frame_hit = c.hit; }), c.expected) << c.hit;
  EXPECT_EQ(framed([](CursorInputs& in) { in.tool = CurrentTool::kOther; }), C::kCrosshair);
  // The toolbar comes before an annotation beneath it, and in the next line an annotation comes
  // before a frame edge.
  EXPECT_EQ(framed([](CursorInputs& in) { in.on_toolbar = true; in.over_annotation = true; }), C::kHand);
  EXPECT_EQ(framed([](CursorInputs& in) { in.over_annotation = true; in.frame_hit = kHitLeft; }), C::kEditorRule);

  auto long_image = [](CursorInputs& in) {
    in.mode = OverlayMode::kLongImage;
    in.long_image_scrollable = true;
  };
  EXPECT_EQ(framed(long_image), C::kHand);
  // A selected annotation replaces the panning hand with the arrow, so the cursor does not promise
  // a pan.
  EXPECT_EQ(framed([&](CursorInputs& in) { long_image(in); in.annotation_selected = true; }), C::kArrow);
  EXPECT_EQ(framed([&](CursorInputs& in) { long_image(in); in.tool = CurrentTool::kText; }), C::kIBeam);
  // The hit is set to inside because the pin's hand depends on it; the last check overrides it
  // with an edge.
  auto pin = [](CursorInputs& in) {
    in.mode = OverlayMode::kPinEdit;
    in.pin_alive = true;
    in.frame_hit = kHitInside;
  };
  EXPECT_EQ(framed(pin), C::kHand);
  EXPECT_EQ(framed([&](CursorInputs& in) { pin(in); in.frame_hit = kHitLeft; }), C::kArrow);  // no sizing in pins
}
