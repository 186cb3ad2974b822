/*
 * Checks the layout maths behind the overlay's painting: the frame shown in each framing state,
 * its border and handles, the size label, hint bar, magnifier, navigator, canvas mapping, seam
 * marks and pin badge. The functions take plain inputs and return rectangles, texts or flags, so
 * nothing has to be drawn. Some results feed others: a size label's background is the area the
 * magnifier must avoid, and a canvas mapping is what seam rows are computed from. Sizes are mostly
 * checked at scale 1.0 and again at 1.5, which shows which of them grow with the UI scale.
 */
#include "overlay/paint_geometry.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// RectF holds a position and a size, unlike Rect, which holds four edges. The tolerance of a
// thousandth of a pixel absorbs float rounding in values such as 856.64, and the label tells which
// rectangle failed.
void ExpectRectNear(const RectF& actual, const RectF& expected, const char* what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
  EXPECT_NEAR(actual.width, expected.width, 1e-3) << what;
  EXPECT_NEAR(actual.height, expected.height, 1e-3) << what;
}

// The overlay's left edge is at -1920, so turning a screen x into an overlay x adds 1920, while y
// is unchanged.
const Rect kTwoMonitors{-1920, 0, 1920, 1080};

}  // namespace

TEST(OverlayPaint, ShownFrameRect) {
  const Rect screen{0, 0, 1920, 1080};
  const Rect candidate{-1800, 100, -900, 800};
  using S = FramingState;
  // Candidate, selection, press and cursor are in screen coordinates, but the expected frame is
  // relative to the overlay. In the dragging row, press (-100, 100) and cursor (-300, 50) are
  // first sorted into left -300 and top 50, then shifted by 1920 to give 1620 .. 1820. In the
  // clipping row the shifted left edge is -80 and is cut to 0.
  struct Case {
    const char* name;
    OverlayMode mode;
    S state;
    bool dragging;
    bool has_candidates;
    Rect candidate, selection;
    Point press, cursor;
    Rect overlay;
    Rect expected;  // overlay pixels
  } cases[] = {
      {"hover shows the candidate", OverlayMode::kCapture, S::kHover, false, true, candidate, {}, {}, {-1000, 300},
       kTwoMonitors, {120, 100, 1020, 800}},
      {"hover without a candidate shows nothing", OverlayMode::kCapture, S::kHover, false, false, {}, {},
       {-1000, 300}, {-1200, 500}, kTwoMonitors, {}},
      {"dragging spans press and cursor", OverlayMode::kCapture, S::kFraming, true, true, candidate, {},
       {-100, 100}, {-300, 50}, kTwoMonitors, {1620, 50, 1820, 100}},
      {"a held click still shows the candidate", OverlayMode::kCapture, S::kFraming, false, true, candidate, {},
       {-1000, 300}, {-998, 302}, kTwoMonitors, {120, 100, 1020, 800}},
      {"a held click on nothing shows its small span", OverlayMode::kCapture, S::kFraming, false, false, {}, {},
       {10, 10}, {13, 12}, kTwoMonitors, {1930, 10, 1933, 12}},
      {"framed shows the selection", OverlayMode::kCapture, S::kFramed, false, true, candidate,
       {100, 100, 300, 200}, {}, {}, screen, {100, 100, 300, 200}},
      {"capture clips to the window", OverlayMode::kCapture, S::kHover, false, true, {-2000, -10, -1000, 500}, {},
       {}, {}, kTwoMonitors, {0, 0, 920, 500}},
      {"a candidate off the window shows nothing", OverlayMode::kCapture, S::kHover, false, true,
       {2000, 0, 2100, 100}, {}, {}, {}, kTwoMonitors, {}},
      {"a pin may reach past the screen", OverlayMode::kPinEdit, S::kFramed, false, false, {},
       {1800, -50, 2100, 150}, {}, {}, screen, {1800, -50, 2100, 150}},
  };
  for (const auto& c : cases) {
    // A fresh input for each row keeps one case's fields from leaking into the next.
    ShownFrameInputs in;
    in.mode = c.mode;
    in.state = c.state;
    in.dragging = c.dragging;
    in.has_candidates = c.has_candidates;
    in.candidate = c.candidate;
    in.selection = c.selection;
    in.press_point = c.press;
    in.cursor = c.cursor;
    in.overlay = c.overlay;
    EXPECT_EQ(ShownFrameRect(in), c.expected) << c.name;
  }
}

TEST(OverlayPaint, GuideLinesAndMagnifierOnlyWhereThePaintWantsThem) {
  using S = FramingState;
  // Starts from default inputs with a cursor at (500, 500) and lets each case change just the
  // fields it is about. The result is the pair {guide lines, magnifier}. The cursor has to be set
  // because framing with a cursor of (0, 0) gives neither, as one case below checks.
  auto decide = [](auto change) {
    PaintExtrasInputs in;
    in.cursor = {500, 500};
    change(in);
    const PaintExtras e = DecidePaintExtras(in);
    return std::vector<bool>{e.guide_lines, e.magnifier};
  };
  const std::vector<bool> none{false, false}, both{true, true}, magnifier_only{false, true};
  EXPECT_EQ(decide([](PaintExtrasInputs&) {}), none);  // never while hovering
  EXPECT_EQ(decide([](PaintExtrasInputs& in) { in.state = S::kFraming; }), both);
  EXPECT_EQ(decide([](PaintExtrasInputs& in) { in.state = S::kFraming; in.cursor = {0, 0}; }), none);
  EXPECT_EQ(decide([](PaintExtrasInputs& in) { in.state = S::kFraming; in.mode = OverlayMode::kLongImage; }), none);
  EXPECT_EQ(decide([](PaintExtrasInputs& in) { in.state = S::kFramed; }), none);
  // Once framed, the cursor must be on an edge or handle of the frame for the magnifier to show;
  // being inside is not enough. A selected annotation suppresses it, unless a frame handle is
  // already being dragged.
  EXPECT_EQ(decide([](PaintExtrasInputs& in) { in.state = S::kFramed; in.cursor_frame_hit = kHitRight; }),
            magnifier_only);
  EXPECT_EQ(decide([](PaintExtrasInputs& in) {
              in.state = S::kFramed;
              in.cursor_frame_hit = kHitRight;
              in.annotation_selected = true;
            }),
            none);
  EXPECT_EQ(decide([](PaintExtrasInputs& in) {
              in.state = S::kFramed;
              in.frame_handle_drag = true;
              in.annotation_selected = true;
            }),
            magnifier_only);
  EXPECT_EQ(decide([](PaintExtrasInputs& in) { in.state = S::kFramed; in.cursor_frame_hit = kHitInside; }), none);
  // Dragging an annotation hides the magnifier but leaves the guide lines, so the two flags are
  // decided separately.
  EXPECT_EQ(decide([](PaintExtrasInputs& in) {
              in.state = S::kFraming;
              in.annotation_drag = true;
            }),
            (std::vector<bool>{true, false}));
  // The half pixel puts a line through the middle of the cursor's pixel column or row rather than
  // along its border.
  const GuideLinesLayout g = GuideLines({10, 20});
  EXPECT_FLOAT_EQ(g.horizontal_y, 20.5f);
  EXPECT_FLOAT_EQ(g.vertical_x, 10.5f);
}

TEST(OverlayPaint, FrameLookPerState) {
  EXPECT_EQ(FrameOptionsFor(FramingState::kHover), (CaptureFrameOptions{false, false, false, false}));
  EXPECT_EQ(FrameOptionsFor(FramingState::kFraming), (CaptureFrameOptions{true, true, false, true}));
  EXPECT_EQ(FrameOptionsFor(FramingState::kFramed), (CaptureFrameOptions{true, true, true, false}));

  const Rect frame{100, 100, 300, 200};
  // At scale 1.5 the outer stroke lies 1.5 * 1.5 = 2.25 pixels outside the frame, so its width is
  // 200 + 2 * 2.25 = 204.5. The inner stroke has a pen of 2 * 1.5 = 3 and is one pixel smaller
  // than the frame, 199 x 99, so that it runs through the last column and row instead of past
  // them.
  const auto thick = FrameBorderStrokes(frame, true, 1.5);
  ExpectRectNear(thick[0].rect, {97.75f, 97.75f, 204.5f, 104.5f}, "thick outer");
  EXPECT_FLOAT_EQ(thick[0].pen_width, 2.25f);
  EXPECT_EQ(thick[0].argb, 0xFFFFFFFFu);
  ExpectRectNear(thick[1].rect, {100, 100, 199, 99}, "thick inner");
  EXPECT_FLOAT_EQ(thick[1].pen_width, 3.0f);
  EXPECT_EQ(thick[1].argb, 0xFF2F6F8Fu);
  EXPECT_TRUE(thick[0].round_joins && thick[1].round_joins);
  const auto thin = FrameBorderStrokes(frame, false, 1.5);  // thin stays 1 pixel at any scale
  // The thin outer rectangle is the inner one grown by a pixel on each side: 199 + 2 = 201 and 99
  // + 2 = 101.
  ExpectRectNear(thin[0].rect, {99, 99, 201, 101}, "thin outer");
  EXPECT_EQ(thin[0].argb, 0xFF14181Eu);
  ExpectRectNear(thin[1].rect, {100, 100, 199, 99}, "thin inner");
  EXPECT_EQ(thin[1].argb, 0xFFFFFFFFu);
  EXPECT_FLOAT_EQ(thin[1].pen_width, 1.0f);
}

TEST(OverlayPaint, HandlesAre9sSquaresOnCornersAndEdgeMiddles) {
  const auto at150 = FrameHandleSquares(Rect{100, 100, 301, 201}, 1.5);
  // Clockwise from the top-left corner, a fixed order in which index i names the same handle as in
  // the returned array. Centres use the exclusive right and bottom edges, so the middle of 100 ..
  // 301 is 200.5. The side is 9 * 1.5 = 13.5, half of which is 6.75.
  const float centres[8][2] = {{100, 100}, {200.5f, 100}, {301, 100}, {301, 150.5f},
                               {301, 201}, {200.5f, 201}, {100, 201}, {100, 150.5f}};
  for (int i = 0; i < 8; ++i) {
    ExpectRectNear(at150[i], {centres[i][0] - 6.75f, centres[i][1] - 6.75f, 13.5f, 13.5f}, "handle at 150 %");
  }
  EXPECT_FLOAT_EQ(FrameHandleSquares(Rect{0, 0, 10, 10}, 1.0)[0].width, 9.0f);
}

TEST(OverlayPaint, SizeLabel) {
  EXPECT_EQ(SizeLabelText(120, 32, L"Button"), L"120 \u00D7 32 \u00B7 Button");
  // An empty or null label leaves out the separator as well, so the text does not end in a
  // dangling dot.
  EXPECT_EQ(SizeLabelText(120, 32, L""), L"120 \u00D7 32");
  EXPECT_EQ(SizeLabelText(3, 400, nullptr), L"3 \u00D7 400");
  const std::wstring long_label(120, L'L');
  const std::wstring text = SizeLabelText(1920, 1080, long_label.c_str());
  // The numbers and separators take 14 characters, so 81 remain for a label of 120: long labels
  // are shortened while the size itself stays whole.
  EXPECT_EQ(text.size(), 95u);
  EXPECT_EQ(text.substr(0, 14), L"1920 \u00D7 1080 \u00B7 ");

  // The measured text is 80 x 16, and the paddings around it scale while the text size is taken as
  // given. The box starts 6 * 1.5 = 9 inside the frame's corner and measures 80 + 14 * 1.5 = 101
  // by 16 + 7 * 1.5 = 26.5.
  const SizeLabelLayout l = LayoutSizeLabel(Rect{100, 100, 300, 200}, 80, 16, 1.5);
  EXPECT_FLOAT_EQ(l.font_px, 18);
  ExpectRectNear(l.background, {109, 109, 101, 26.5f}, "label background");
  EXPECT_FLOAT_EQ(l.corner_diameter, 7.5f);
  EXPECT_FLOAT_EQ(l.text_origin.x, 119.5f);
  EXPECT_FLOAT_EQ(l.text_origin.y, 113.5f);
}

TEST(OverlayPaint, ASizeLabelByTheMonitorsEdgeMovesBackOntoIt) {
  const Rect monitor{0, 0, 1920, 1080};
  struct Case {
    const char* name;
    Rect frame;
    PointF box;  // the label's box is 84 x 23 at 100 %
  } cases[] = {
      {"inside: where it always was", {100, 100, 300, 200}, {106, 106}},
      {"by the right edge", {1880, 300, 1919, 340}, {1920 - 84, 306}},
      {"by the bottom edge", {500, 1070, 700, 1080}, {506, 1080 - 23}},
      {"in the bottom-right corner", {1910, 1075, 1920, 1080}, {1920 - 84, 1080 - 23}},
      {"on a monitor left of the primary", {-30, 200, -1, 260}, {-84, 206}},
  };
  for (const Case& c : cases) {
    // Frames with a negative left edge are tested against a monitor that ends at x = 0. There the
    // box would span -24 .. 60, so it moves back to -84.
    const Rect on = c.frame.left < 0 ? Rect{-2560, -360, 0, 1080} : monitor;
    SizeLabelLayout l = LayoutSizeLabel(c.frame, 70, 16, 1.0);
    // The label is changed in place. Box and text must shift by the same amount, which is why
    // their offsets of 7 and 3 are checked after the move.
    KeepSizeLabelOn(l, on);
    ExpectRectNear(l.background, {c.box.x, c.box.y, 84, 23}, c.name);
    EXPECT_FLOAT_EQ(l.text_origin.x - l.background.x, 7) << c.name << ": the text moves with its box";
    EXPECT_FLOAT_EQ(l.text_origin.y - l.background.y, 3) << c.name;
  }
  // The box is 2014 pixels wide and cannot fit in 1920, so the left edge takes precedence over the
  // right and the start of the text stays visible.
  SizeLabelLayout wide = LayoutSizeLabel(Rect{10, 10, 20, 20}, 2000, 16, 1.0);
  KeepSizeLabelOn(wide, monitor);
  EXPECT_FLOAT_EQ(wide.background.x, 0) << "a label wider than the monitor starts at its left edge";
}

TEST(OverlayPaint, HintBarIsCentredOnItsMonitor) {
  // The left one of two monitors, 2560 x 1440 beside a 1920 x 1080 one whose top is 360 lower.
  const HintBarLayout bar = LayoutHintBar(Rect{0, 0, 2560, 1440}, 600, 17, 1.0);
  // The bar is the text plus 12 pixels on each side, 624, centred at (2560 - 624) / 2 = 968. Its
  // height is 17 + 11 = 28 and it ends 20 above the monitor's bottom: 1440 - 20 - 28 = 1392.
  ExpectRectNear(bar.bar, {968, 1392, 624, 28}, "bar");
  ExpectRectNear(bar.text, {980, 1392, 600, 28}, "text");
  const HintBarLayout right = LayoutHintBar(Rect{2560, 360, 4480, 1440}, 600, 17, 1.0);
  ExpectRectNear(right.bar, {3208, 1392, 624, 28}, "bar on the right monitor");
  EXPECT_FLOAT_EQ(bar.corner_diameter, 6);
  const HintBarLayout scaled = LayoutHintBar(Rect{0, 0, 1920, 1080}, 600, 26, 1.5);
  EXPECT_FLOAT_EQ(scaled.font_px, 17.25f);
  // The padding and the bottom gap scale, but the measured text does not: 600 + 2 * 18 = 636 wide,
  // 26 + 16.5 = 42.5 high, and 1080 - 30 - 42.5 = 1007.5 for the top.
  ExpectRectNear(scaled.bar, {642, 1007.5f, 636, 42.5f}, "bar at 150 %");
}

TEST(OverlayPaint, MagnifierAt150PercentShows15PixelsOf12) {
  // A cell is 8 * 1.5 = 12 pixels, so 15 cells make a zoom of 180, and a margin of 2.25 on each
  // side makes the panel 184.5. The panel starts 18 * 1.5 = 27 from the cursor.
  const auto m = LayoutMagnifier({100, 100}, 1920, 1080, 1.5);
  ASSERT_TRUE(m);
  EXPECT_FLOAT_EQ(m->cell, 12);
  EXPECT_FLOAT_EQ(m->zoom, 180);
  EXPECT_FLOAT_EQ(m->panel, 184.5f);
  ExpectRectNear(m->panel_rect, {127, 127, 184.5f, 184.5f}, "panel");
  // Seven pixels are shown on either side of the cursor's own, so the block starts at 100 - 7 =
  // 93. The cursor's cell then starts at 129.25 + 7 * 12 = 213.25, and the guides cross 6 further
  // on, at its middle.
  EXPECT_EQ(m->source, (Point{93, 93}));
  ExpectRectNear(m->zoom_rect, {129.25f, 129.25f, 180, 180}, "zoom");
  ExpectRectNear(m->cursor_cell, {213.25f, 213.25f, 11, 11}, "cursor cell");
  EXPECT_FLOAT_EQ(m->guide_x, 219.25f);
  EXPECT_FLOAT_EQ(m->guide_y, 219.25f);
  ExpectRectNear(m->text_strip, {127, 316, 184.5f, 24}, "text strip");
  EXPECT_FLOAT_EQ(m->font_px, 15.75f);
  EXPECT_FLOAT_EQ(m->zoom_clip_diameter, 6);
}

TEST(OverlayPaint, MagnifierFlipsNearTheRightAndBottomEdges) {
  // At scale 1 the panel is 123 pixels. Flipped left it starts at 1850 - 18 - 123 = 1709; flipped
  // up it starts at 1000 - 22 - 123 = 855, which leaves room for the readout strip between panel
  // and cursor. In the corner the source block stops at 1920 - 15 = 1905, so it does not read past
  // the screen.
  struct Case {
    const char* name;
    Point cursor;
    int32_t w, h;
    PointF panel;
    Point source;
  } cases[] = {
      {"right of and below the cursor", {500, 500}, 1920, 1080, {518, 518}, {493, 493}},
      {"left of the cursor near the right edge", {1850, 500}, 1920, 1080, {1709, 518}, {1843, 493}},
      {"above the cursor near the bottom edge", {500, 1000}, 1920, 1080, {518, 855}, {493, 993}},
      {"both near the bottom-right corner", {1919, 1079}, 1920, 1080, {1778, 934}, {1905, 1065}},
      {"never above or left of 4", {2, 2}, 200, 150, {20, 4}, {0, 0}},
  };
  for (const auto& c : cases) {
    const auto m = LayoutMagnifier(c.cursor, c.w, c.h, 1.0);
    ASSERT_TRUE(m) << c.name;
    EXPECT_FLOAT_EQ(m->panel_rect.x, c.panel.x) << c.name;
    EXPECT_FLOAT_EQ(m->panel_rect.y, c.panel.y) << c.name;
    EXPECT_EQ(m->source, c.source) << c.name;
    // The cursor's cell is always the one the guides cross.
    const float cell_x = m->zoom_rect.x + (c.cursor.x - m->source.x) * m->cell;
    EXPECT_FLOAT_EQ(m->cursor_cell.x, cell_x) << c.name;
    EXPECT_FLOAT_EQ(m->guide_x, cell_x + 4) << c.name;
    EXPECT_GE(m->cursor_cell.x, m->zoom_rect.x) << c.name;
    // Where the source block is held back by the screen's edge, the cursor's cell moves off the
    // middle. At x = 1919 it is cell 1919 - 1905 = 14, whose right side just meets the zoom's: 14
    // * 8 + 8 = 120.
    EXPECT_LE(m->cursor_cell.x + m->cell, m->zoom_rect.x + m->zoom_rect.width) << c.name;
  }
  // Coordinates run from 0 to the size minus one, so a cursor at x = 1920 is already outside and
  // gives no layout.
  EXPECT_FALSE(LayoutMagnifier({1920, 5}, 1920, 1080, 1.0));
  EXPECT_FALSE(LayoutMagnifier({-1, 5}, 1920, 1080, 1.0));
  // A screen narrower than the 15-pixel block reads from its first column.
  EXPECT_EQ(LayoutMagnifier({5, 5}, 10, 10, 1.0)->source, (Point{0, 0}));
}

// The readout strip is as wide as its measured text needs, so no font cuts off a digit, and it
// stays inside the overlay.
TEST(OverlayPaint, MagnifierReadoutStripHoldsItsMeasuredText) {
  struct Case {
    const char* name;
    Point cursor;
    MagnifierReadoutSize text;
    // The strip is the larger of the panel's 123 and the text plus 8, rounded up: 160.4 + 8 gives
    // 169. Its height is at least 16, and 18.2 rounds up to 19. It sits 3 below the panel, 518 +
    // 123 + 3 = 644, and is centred on it before being held 4 pixels inside the overlay.
    RectF strip;
  } cases[] = {
      {"a narrow text keeps the panel's width", {500, 500}, {90, 14}, {518, 644, 123, 16}},
      {"a wide text widens the strip about the panel's middle", {500, 500}, {160.4f, 14}, {518 + (123 - 169) / 2.0f, 644, 169, 16}},
      {"a tall text makes it taller", {500, 500}, {90, 18.2f}, {518, 644, 123, 19}},
      {"near the left edge it starts 4 pixels in", {2, 500}, {200, 14}, {4, 644, 208, 16}},
      {"near the right edge it ends 4 pixels in", {1910, 500}, {200, 14}, {1920 - 4 - 208, 644, 208, 16}},
  };
  for (const Case& c : cases) {
    const auto m = LayoutMagnifier(c.cursor, 1920, 1080, 1.0, c.text);
    ASSERT_TRUE(m) << c.name;
    ExpectRectNear(m->text_strip, c.strip, c.name);
    EXPECT_GE(m->text_strip.width, c.text.width) << c.name;
  }
}

// Dragging a frame up and to the left puts the cursor on the frame's top-left corner, where the
// size label is: the magnifier moves to the other side of the cursor instead of covering it.
TEST(OverlayPaint, MagnifierKeepsOffTheSizeLabel) {
  const Rect frame{600, 400, 900, 700};
  const SizeLabelLayout label = LayoutSizeLabel(frame, 70, 16, 1.0);
  // Strict comparisons make rectangles that merely touch along an edge count as apart.
  auto meets = [](const RectF& a, const RectF& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
  };
  struct Case {
    const char* name;
    Point cursor;
    PointF panel;
  } cases[] = {
      {"at the top-left corner it goes left of the cursor", {600, 400}, {600 - 123 - 18, 418}},
      {"a label out of the way changes nothing", {1200, 200}, {1218, 218}},
      {"near the screen's left edge it goes above only", {10, 200}, {28, 200 - 123 - 22}},
  };
  for (const Case& c : cases) {
    // The third case needs a frame whose own corner is at the cursor, or its label would be far
    // away and nothing would move. Its label covers 16 .. 100 by 206 .. 229. Going left would
    // start at 10 - 141 = -131, off the screen, so the panel keeps x = 28 and goes up to 55.
    const Rect f = c.cursor.x == 10 ? Rect{10, 200, 300, 500} : frame;
    const RectF avoid = LayoutSizeLabel(f, 70, 16, 1.0).background;
    const auto m = LayoutMagnifier(c.cursor, 1920, 1080, 1.0, {90, 14}, avoid);
    ASSERT_TRUE(m) << c.name;
    EXPECT_FLOAT_EQ(m->panel_rect.x, c.panel.x) << c.name;
    EXPECT_FLOAT_EQ(m->panel_rect.y, c.panel.y) << c.name;
    // The strip is checked too, since it hangs below the panel and could reach the label by
    // itself.
    EXPECT_FALSE(meets(m->panel_rect, avoid) || meets(m->text_strip, avoid)) << c.name;
  }
  EXPECT_TRUE(meets(LayoutMagnifier({600, 400}, 1920, 1080, 1.0)->panel_rect, label.background))
      << "without the label to avoid it would cover it";
}

TEST(OverlayPaint, PixelTexts) {
  // 2 x 2 block, BGRA: a red pixel at (1, 0), a grey one at (0, 1).
  uint8_t bytes[] = {0, 0, 0, 0, 0, 0, 255, 0, 0x12, 0x34, 0x56, 255, 9, 9, 9, 9};
  const ConstPixelView screen(bytes, 2, 2);
  EXPECT_EQ(ColourPickText(OverlayMode::kCapture, screen, {1, 0}), L"#FF0000");
  // Bytes are stored blue, green, red, so 12 34 56 in memory reads as #563412. The fourth byte
  // does not affect the text, as the red pixel's is 0.
  EXPECT_EQ(ColourPickText(OverlayMode::kCapture, screen, {0, 1}), L"#563412");
  EXPECT_EQ(ColourPickText(OverlayMode::kLongImage, screen, {1, 0}), L"#000000");
  // The pick text falls back to black when the point is off the block, whereas PixelColourAt
  // returns no value, which lets its caller tell a missing pixel from a black one.
  EXPECT_EQ(ColourPickText(OverlayMode::kCapture, screen, {2, 0}), L"#000000");
  EXPECT_EQ(PixelColourAt(screen, 1, 0), 0xFF0000u);  // "QLB_PIX"
  EXPECT_EQ(PixelColourAt(screen, 0, -1), std::nullopt);
  EXPECT_EQ(PixelReadoutText(0xFF0000, 12, 34), L"#FF0000   12, 34");
  EXPECT_EQ(PixelReadoutText(0x0A0B0C, 0, 1079), L"#0A0B0C   0, 1079");
}

TEST(OverlayPaint, NavigatorForATallImage) {
  // 800 x 5000 long image framed at (100, 200, 900, 800) on a 1920 x 1080 screen.
  const auto nav = LayoutNavigator(Rect{100, 200, 900, 800}, {800, 5000}, 1.0, {0, 0}, 1.0, 1920, 1080);
  ASSERT_TRUE(nav);
  // The panel ends 12 pixels inside the frame's right and bottom edges: 888 and 788. The longer
  // image side gets 150 - 8 = 142 pixels, so k is 142 / 5000 = 0.0284 and the thumbnail is 800 *
  // 0.0284 = 22.72 wide, centred in a panel that is kept 40 wide.
  ExpectRectNear(nav->panel, {848, 638, 40, 150}, "panel");
  EXPECT_NEAR(nav->k, 0.0284, 1e-6);
  ExpectRectNear(nav->thumbnail, {856.64f, 642, 22.72f, 142}, "thumbnail");
  ExpectRectNear(nav->viewport, {856.64f, 642, 22.72f, 17.04f}, "viewport at the top");
  EXPECT_EQ(nav->thumbnail_bitmap.width, 23);
  EXPECT_EQ(nav->thumbnail_bitmap.height, 142);
  EXPECT_FLOAT_EQ(nav->outline_diameter, 8);
  EXPECT_FLOAT_EQ(nav->thumbnail_clip_diameter, 6);

  const auto bottom = LayoutNavigator(Rect{100, 200, 900, 800}, {800, 5000}, 1.0, {0, 4400}, 1.0, 1920, 1080);
  // The largest vertical offset is 5000 - 600 = 4400. It puts the viewport at 642 + 4400 * 0.0284
  // = 766.96, so its lower side meets the thumbnail's at 784.
  ExpectRectNear(bottom->viewport, {856.64f, 766.96f, 22.72f, 17.04f}, "viewport at the bottom");
  // Past the end the viewport is cut to the thumbnail but stays at least 3 pixels high.
  const auto past = LayoutNavigator(Rect{100, 200, 900, 800}, {800, 5000}, 1.0, {0, 4990}, 1.0, 1920, 1080);
  EXPECT_FLOAT_EQ(past->viewport.height, 3);

  // A jump to the thumbnail's middle centres the view on the image's middle.
  const Point offsets = NavigatorJumpOffsets(nav->thumbnail.x + nav->thumbnail.width / 2,
                                             nav->thumbnail.y + nav->thumbnail.height / 2, nav->thumbnail.x,
                                             nav->thumbnail.y, nav->k, {800, 5000}, {800, 600}, 1.0);
  // The middle of the thumbnail maps to row 71 / 0.0284 = 2500, and taking off half of the 600-row
  // view leaves 2200. Horizontally the view is as wide as the image, so the offset is 0.
  EXPECT_EQ(offsets, (Point{0, 2200}));
  // The hit area is the whole panel, not just the thumbnail, and is half-open: 887 is the last
  // column inside and 888 is out.
  EXPECT_TRUE(NavigatorContains(*nav, {848, 638}));
  EXPECT_TRUE(NavigatorContains(*nav, {887, 787}));
  EXPECT_FALSE(NavigatorContains(*nav, {888, 700}));
  EXPECT_FALSE(NavigatorContains(*nav, {860, 637}));
}

TEST(OverlayPaint, NavigatorStaysOnScreen) {
  // A wide image whose view reaches past the right edge of the overlay.
  const auto nav = LayoutNavigator(Rect{1000, 100, 2000, 700}, {5000, 800}, 1.0, {0, 0}, 1.0, 1920, 1080);
  ASSERT_TRUE(nav);
  // The frame alone would put the panel at 2000 - 12 - 150 = 1838, past the overlay's limit, so it
  // is moved to 1920 - 4 - 150 = 1766. The height is 800 * 0.0284 + 8 = 30.72.
  ExpectRectNear(nav->panel, {1766, 657.28f, 150, 30.72f}, "panel pushed left");
  // At 150 % every navigator size grows by the scale.
  const auto scaled = LayoutNavigator(Rect{0, 0, 1600, 1000}, {800, 5000}, 1.0, {0, 0}, 1.5, 1920, 1080);
  ASSERT_TRUE(scaled);
  EXPECT_NEAR(scaled->thumbnail.height, 213, 1e-3);  // 150 s - 8 s
  EXPECT_FLOAT_EQ(scaled->panel_corner_radius, 6);
  EXPECT_FLOAT_EQ(scaled->outline_pen, 2.7f);
}

TEST(OverlayPaint, CanvasMappingPerMode) {
  const CanvasMapping capture = CanvasMappingFor(OverlayMode::kCapture, {100, 200, 300, 400}, {}, 1.0, {});
  EXPECT_EQ(capture.origin, (Point{100, 200}));
  EXPECT_EQ(capture.source.width, 200);
  EXPECT_DOUBLE_EQ(capture.scale, 1.0);

  // A pin's scale comes from its size against the image's, 400 / 800 = 0.5. The pan passed in is
  // ignored, and the origin is (0, 0) although the pin lies at (10, 10).
  const CanvasMapping pin = CanvasMappingFor(OverlayMode::kPinEdit, {10, 10, 410, 310}, {800, 600}, 1.0, {5, 5});
  EXPECT_DOUBLE_EQ(pin.scale, 0.5);
  EXPECT_EQ(pin.origin, (Point{0, 0}));
  EXPECT_EQ(pin.pan, (Point{0, 0}));

  const CanvasMapping tall = CanvasMappingFor(OverlayMode::kLongImage, {100, 200, 900, 800}, {800, 5000}, 1.0, {0, 700});
  EXPECT_TRUE(tall.scrollable);
  EXPECT_EQ(tall.pan, (Point{0, 700}));
  EXPECT_EQ(tall.source.height, 5000);

  // A long image shorter than its view does not scroll, so it gets no navigator.
  const CanvasMapping shorter = CanvasMappingFor(OverlayMode::kLongImage, {100, 200, 900, 800}, {800, 500}, 1.0, {});
  EXPECT_FALSE(shorter.scrollable);
  EXPECT_DOUBLE_EQ(shorter.scale, 1.0);
}

TEST(OverlayPaint, SeamMarksFollowTheScrollAndZoomOfTheLongImage) {
  const std::vector<int> seams = {300, 1500, 4000};
  // Scrolled to row 1000 at 1:1: only the seam at 1500 is in the 600-row view, 500 rows down.
  const CanvasMapping tall = CanvasMappingFor(OverlayMode::kLongImage, {100, 200, 900, 800}, {800, 5000}, 1.0, {0, 1000});
  // A seam's row is the view's top plus its distance from the pan, times the scale. Seam 300 lies
  // above the view and 4000 would fall far below it.
  EXPECT_EQ(SeamMarkRows(tall, seams), (std::vector<int>{200 + 500}));
  const CanvasMapping zoomed = CanvasMappingFor(OverlayMode::kLongImage, {100, 200, 900, 800}, {800, 5000}, 0.25, {0, 0});
  // At a quarter size the rows are 200 + 75 and 200 + 375; seam 4000 would be at 1200, below the
  // view's end at 800.
  EXPECT_EQ(SeamMarkRows(zoomed, seams), (std::vector<int>{275, 575}));
  EXPECT_TRUE(SeamMarkRows(tall, {}).empty());
}

TEST(OverlayPaint, PinBadgeAndProperties) {
  ExpectRectNear(OpacityBadgeRect(Rect{100, 100, 301, 200}), {140.5f, 108, 120, 22}, "badge");
  EXPECT_FLOAT_EQ(PinBorderDiameter(Rect{0, 0, 300, 200}, 1.5), 9);
  // The diameter is 6 * scale, but no more than the pin's shorter side, here 4.
  EXPECT_FLOAT_EQ(PinBorderDiameter(Rect{0, 0, 4, 200}, 1.5), 4);
  // The arguments are the end time and the present time. The delay is the time left plus 20 ms,
  // and it stays at 1 or more when the end has long passed, so the unsigned result does not wrap.
  EXPECT_EQ(BadgeTimerDelayMs(1000, 900), 120u);
  EXPECT_EQ(BadgeTimerDelayMs(1000, 1019), 1u);
  EXPECT_EQ(BadgeTimerDelayMs(1000, 5000), 1u);

  EXPECT_EQ(PackLowHigh(300, 200), 300u | (200u << 16));
  // Each half keeps just its low 16 bits: -5 becomes 0xFFFB without spilling its sign into the
  // upper half.
  EXPECT_EQ(PackLowHigh(-5, 70000), 0xFFFBu | (uintptr_t{70000 & 0xFFFF} << 16));
  EXPECT_EQ(ToolbarCellProperty(1.0), 19u);
  // 19 * 1.5 is 28.5, and the expected value is 28, not 29.
  EXPECT_EQ(ToolbarCellProperty(1.5), 28u);
}
