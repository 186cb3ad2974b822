/*
 * Pins down the numbers behind drawing annotations: stroke widths, mark outlines, arrow heads,
 * badges, mosaic blocks, the magnifier and the selection frame. The functions under test return
 * plain shapes and colours, so no drawing surface is needed. GradientImage supplies pixels that
 * encode their own position, which lets the mosaic tests prove where a colour was taken. The later
 * tests set up a CanvasView with SetView and then change its pan or image, so each check depends
 * on the last values set before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "editor/annotation_geometry.h"
#include "editor/canvas_view.h"
#include "editor/undo_history.h"

namespace {

// A source image whose blue byte is the column and green byte the row, so a sampled colour says
// where it was taken.
struct GradientImage {
  std::vector<uint8_t> bytes;
  // Points into bytes, so it is valid while this object lives and the vector is not resized. A
  // copy of the object would still view the original's buffer.
  ConstPixelView view;
  GradientImage(int32_t w, int32_t h) : bytes(static_cast<size_t>(w) * h * 4) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        uint8_t* p = &bytes[(static_cast<size_t>(y) * w + x) * 4];
        // Coordinates wrap at 256, so a colour identifies its place only in smaller images. The
        // 1000 x 800 image below is used for its dimensions alone.
        p[0] = static_cast<uint8_t>(x);
        p[1] = static_cast<uint8_t>(y);
        p[2] = 0x80;
        p[3] = 0x10;
      }
    view = {bytes.data(), w, h};
  }
};

// The expected alpha is 0xFF although the image stores 0x10, so sampled colours have to be made
// opaque.
uint32_t SampledAt(int32_t x, int32_t y) { return 0xFF800000u | (uint32_t(y) << 8) | uint32_t(x); }

Annotation Lens(Rect rect, Point spot, int32_t zoom) {
  Annotation a;
  a.kind = AnnotationKind::Magnifier;
  a.rect = rect;
  a.magnifier_point = spot;
  a.zoom = zoom;
  return a;
}

}  // namespace

TEST(EditorGeometry, TaperedStrokeWidths) {
  // Width depends on direction: a horizontal segment gets this factor, while a vertical one uses
  // the sine and comes out thinner, about 8.35 for size 10.
  const double horizontal_factor = std::cos(0.6) * 0.38 + 0.62;  // 0.9336
  const TaperedStroke flat = TaperStroke({{0, 0}, {10, 0}}, 10);
  ASSERT_EQ(flat.segments.size(), 1u);
  EXPECT_NEAR(flat.segments[0].width, 10 * horizontal_factor, 1e-4);
  EXPECT_NEAR(flat.segments[0].width, 9.336, 1e-3);

  const TaperedStroke upright = TaperStroke({{0, 0}, {0, 10}}, 10);
  EXPECT_NEAR(upright.segments[0].width, 10 * (std::sin(0.6) * 0.38 + 0.62), 1e-4);

  // Three points: both segments sit at t = sin(pi/3).
  const TaperedStroke bent = TaperStroke({{0, 0}, {10, 0}, {20, 0}}, 10);
  ASSERT_EQ(bent.segments.size(), 2u);
  // The width along the stroke follows 0.6 * sin + 0.4, here 0.92, and times 9.336 that gives
  // about 8.59.
  EXPECT_NEAR(bent.segments[1].width, (0.6 * std::sin(2 * M_PI / 3) + 0.4) * 10 * horizontal_factor, 1e-4);

  // A single point cannot form a segment, so it becomes a dot with the full size as its diameter.
  // No points give neither.
  const TaperedStroke dot = TaperStroke({{7, 8}}, 5);
  EXPECT_TRUE(dot.is_dot);
  EXPECT_EQ(dot.dot_centre, (Point{7, 8}));
  EXPECT_EQ(dot.dot_diameter, 5);
  EXPECT_TRUE(TaperStroke({}, 5).segments.empty());
  EXPECT_FALSE(TaperStroke({}, 5).is_dot);

  std::vector<Point> long_thin;
  for (int i = 0; i < 100; ++i) long_thin.push_back({i, 0});
  // Near the start of a long stroke the taper is about 0.42, which would leave a width of roughly
  // 0.39; widths are held at 0.8 or more.
  EXPECT_FLOAT_EQ(TaperStroke(long_thin, 1).segments.front().width, 0.8f);
}

// A growing pen stroke is redrawn whole only now and then: the count of its last whole redraw
// never falls, lags by less than count / (16 (w + 1)) points, and every segment's width at that
// count is within an eighth of a pixel of its width at any count since, so the repainted new
// segments meet the older pixels without a visible step. A short stroke is redrawn whole on
// every point.
TEST(EditorGeometry, AGrowingPenStrokeSettlesOftenEnoughThatNoEdgeMovesAnEighthOfAPixel) {
  std::vector<Point> scribble;
  // Slow and fast waves are added so that the stroke keeps turning and segments of many directions
  // are compared.
  for (int i = 0; i < 6000; ++i)
    scribble.push_back({static_cast<int32_t>(500 + 300 * std::sin(i * 0.013) + 40 * std::sin(i * 0.21)),
                        static_cast<int32_t>(400 + 200 * std::cos(i * 0.007) + 30 * std::cos(i * 0.17))});
  for (double width : {1.0, 4.0, 6.0, 30.0}) {
    SCOPED_TRACE(width);
    size_t last = 0, settles = 0;
    for (size_t n = 1; n <= scribble.size(); ++n) {
      const size_t settled = SettledStrokePoints(n, width);
      ASSERT_GE(settled, last) << n;
      ASSERT_LE(settled, n);
      // At width 4 and 6000 points the allowed lag is below 6000 / (16 * 5) = 75 points.
      ASSERT_LT(static_cast<double>(n - settled), std::max(1.0, n / (16 * (width + 1)))) << n;
      // At width 4 this covers counts below 32 * 5 = 160, where no lag is accepted.
      if (n < 32 * (width + 1)) ASSERT_EQ(settled, n) << "short";
      settles += settled == n;
      last = settled;
    }
    EXPECT_LT(settles, scribble.size() / 2) << "a long stroke is not redrawn whole on every point";
    // Comparing widths at each count would be slow, so four counts are sampled, and for each of
    // them all counts since its last whole redraw.
    for (size_t n : {size_t{700}, size_t{2345}, size_t{4999}, size_t{6000}}) {
      const size_t settled = SettledStrokePoints(n, width);
      const TaperedStroke then = TaperStroke({scribble.begin(), scribble.begin() + static_cast<std::ptrdiff_t>(settled)},
                                             static_cast<float>(width));
      // When the stroke was just redrawn whole, settled equals n and the loop has nothing to
      // compare. That is so for 700 points at width 30, where short means below 992.
      for (size_t m = settled + 1; m <= n; ++m) {
        const TaperedStroke now = TaperStroke({scribble.begin(), scribble.begin() + static_cast<std::ptrdiff_t>(m)},
                                              static_cast<float>(width));
        for (size_t i = 0; i < then.segments.size(); ++i)
          ASSERT_LE(std::fabs(now.segments[i].width - then.segments[i].width), 0.125) << n << " " << m << " " << i;
      }
    }
  }
}

// Segments that cannot reach a clip box are left out of a clipped repaint; one whose round cap
// or anti-aliased edge may reach it is kept.
TEST(EditorGeometry, ASegmentMeetsABoxItsCapsOrEdgesCanReach) {
  const FloatRect box{100, 100, 50, 40};  // x 100..150, y 100..140
  // Reach is half the width plus a little for the soft edge. At y = 145 a width of 10 reaches up
  // to 140, the bottom of the box, while a width of 6 stops at 142.
  struct Case {
    TaperedSegment segment;
    bool meets;
  } cases[] = {
      {{{120, 110}, {130, 120}, 4}, true},   // inside
      {{{0, 120}, {300, 120}, 4}, true},     // across, both ends outside
      {{{90, 120}, {96, 120}, 10}, true},    // left of it, but its cap and edge reach x = 101
      {{{90, 120}, {96, 120}, 4}, false},    // a narrower one ends short of the box
      {{{120, 145}, {140, 145}, 10}, true},  // below, but half its width reaches up
      {{{120, 145}, {140, 145}, 6}, false},
      {{{200, 60}, {260, 20}, 10}, false},   // far off a corner
  };
  for (const Case& c : cases)
    EXPECT_EQ(SegmentMeets(c.segment.from, c.segment.to, c.segment.width, box), c.meets)
        << c.segment.from.x << "," << c.segment.from.y << " w " << c.segment.width;
}

TEST(EditorGeometry, TickAndCrossPolylines) {
  const std::vector<Point> tick = TickPolyline({0, 0, 100, 100});
  // The short stroke has 16 steps and the long one 22; with the starting point that makes 39
  // points.
  ASSERT_EQ(tick.size(), 39u);
  EXPECT_EQ(tick[0], (Point{10, 50}));
  EXPECT_EQ(tick[8], (Point{25, 70}));
  EXPECT_EQ(tick[16], (Point{40, 90}));  // the shared corner appears once
  // The offset is truncated and not the sum: -80 / 22 = -3.6 becomes -3, so y is 87 and not 86.
  EXPECT_EQ(tick[17], (Point{42, 87}));  // steps truncate toward zero
  EXPECT_EQ(tick[27], (Point{65, 50}));
  EXPECT_EQ(tick[38], (Point{90, 10}));

  const std::vector<Point> cross = CrossPolyline({0, 0, 80, 80});
  // Two strokes of 23 points each, with one break marker between them.
  ASSERT_EQ(cross.size(), 47u);
  EXPECT_EQ(cross[0], (Point{10, 10}));
  EXPECT_EQ(cross[22], (Point{70, 70}));
  EXPECT_TRUE(IsBreakMarker(cross[23]));
  EXPECT_EQ(cross[24], (Point{70, 10}));
  EXPECT_EQ(cross[46], (Point{10, 70}));

  // The taper spans both strokes; no segment bridges the break.
  const TaperedStroke stroke = TaperStroke(cross, 9);
  // 47 points make 46 neighbouring pairs, and the two pairs that touch the marker are left out.
  ASSERT_EQ(stroke.segments.size(), 44u);
  for (const TaperedSegment& s : stroke.segments) EXPECT_FALSE(IsBreakMarker(s.from) || IsBreakMarker(s.to));
  // Both segments belong to the second stroke and run the same way, so the difference comes from
  // the taper alone.
  EXPECT_LT(stroke.segments.back().width, stroke.segments[22].width);

  struct Base {
    int32_t side, width;
  } bases[] = {{26, 3}, {43, 4}, {44, 5}, {100, 11}, {0, 3}};
  for (const Base& b : bases) EXPECT_EQ(MarkBaseWidth({0, 0, b.side, b.side + 5}), b.width) << b.side;
}

TEST(EditorGeometry, ArrowHeadIsCappedAtThreeQuartersOfTheArrow) {
  struct Case {
    Point tip;
    int32_t size;
    float head;
  } cases[] = {{{20, 0}, 4, 15.0f}, {{100, 0}, 4, 16.8f}, {{100, 0}, 1, 11.0f}, {{0, 8}, 4, 6.0f}};
  for (const Case& c : cases) {
    const std::optional<ArrowShape> arrow = ArrowGeometry({0, 0}, c.tip, c.size);
    ASSERT_TRUE(arrow) << c.tip.x;
    EXPECT_NEAR(arrow->head_length, c.head, 1e-4) << c.tip.x;
  }
  const ArrowShape a = *ArrowGeometry({0, 0}, {20, 0}, 4);
  // The base lies at 20 - 14.1 = 5.9 and the wings 6.3 to each side of the shaft.
  EXPECT_NEAR(a.base.x, 20 - 0.94 * 15, 1e-4);
  EXPECT_NEAR(a.wing_a.y, 0.42 * 15, 1e-4);
  EXPECT_NEAR(a.wing_b.y, -0.42 * 15, 1e-4);
  EXPECT_FLOAT_EQ(a.wing_a.x, a.base.x);
  EXPECT_EQ(a.pen_width, 4);
  // Equal ends give no direction, so there is no arrow.
  EXPECT_FALSE(ArrowGeometry({5, 5}, {5, 5}, 4));
}

TEST(EditorGeometry, BadgeNumberColourFollowsLuminance) {
  // The colour holds red in its lowest byte, then green, then blue. The first case weighs 299 *
  // 231 + 587 * 199 + 114 * 32 = 189530. Dark text starts at exactly 169000, and the last two
  // cases differ by one step of red, worth 299. The expected text colours are in ARGB order
  // instead.
  struct Case {
    ColourValue colour;
    uint32_t text;
  } cases[] = {
      {0x20C7E7, 0xFF1A1E24},    // palette yellow: 189530
      {0xFF3636DE, 0xFFFFFFFF},  // default red
      {0xD0F701, 0xFF1A1E24},    // exactly 169000
      {0xD0F700, 0xFFFFFFFF},    // 168701
  };
  for (const Case& c : cases) EXPECT_EQ(BadgeTextArgb(c.colour), c.text) << std::hex << c.colour;

  Annotation badge;
  badge.kind = AnnotationKind::Text;
  badge.number = 2;
  badge.rect = {10, 20, 38, 48};
  const BadgeShape b = BadgeGeometry(badge);
  // The halo sticks out by 7 percent on each side, so its width is 1.14 times the side of 28.
  EXPECT_NEAR(b.halo.x, 10 - 0.07 * 28, 1e-4);
  EXPECT_NEAR(b.halo.width, 1.14 * 28, 1e-4);
  EXPECT_NEAR(b.text_box.y, 20 - 0.03 * 28, 1e-4);
  EXPECT_NEAR(b.font_pixels, 0.56 * 28, 1e-4);
  badge.rect = {0, 0, 6, 6};
  // The circle is at least 10 wide, even in a rectangle of 6.
  EXPECT_EQ(BadgeGeometry(badge).circle.width, 10);
}

TEST(EditorGeometry, MosaicBlocksAreNarrowerAtTheRightAndBottomEdges) {
  const GradientImage image(32, 24);
  // Size 4 gives blocks of 8 pixels, counted from the rectangle's own corner. The width of 20
  // splits into 8, 8 and 4, the height of 12 into 8 and 4.
  const std::vector<MosaicCell> cells = MosaicCells(image.view, {2, 3, 22, 15}, 4);
  ASSERT_EQ(cells.size(), 6u);
  const Rect blocks[] = {{2, 3, 10, 11}, {10, 3, 18, 11}, {18, 3, 22, 11},
                         {2, 11, 10, 15}, {10, 11, 18, 15}, {18, 11, 22, 15}};
  // A block's colour is taken 4 pixels in from its corner, pulled back to the last pixel inside.
  // The third block starts at x = 18, so 22 becomes 21.
  const uint32_t colours[] = {SampledAt(6, 7), SampledAt(14, 7), SampledAt(21, 7),
                              SampledAt(6, 14), SampledAt(14, 14), SampledAt(21, 14)};
  for (size_t i = 0; i < cells.size(); ++i) {
    EXPECT_EQ(cells[i].block, blocks[i]) << i;
    EXPECT_EQ(cells[i].argb, colours[i]) << i;
  }

  // A negative size falls back to the smallest block, and 9 x 9 then splits into 3 x 3 blocks.
  EXPECT_EQ(MosaicCells(image.view, {0, 0, 9, 9}, -5).size(), 9u);  // 3-pixel blocks
  EXPECT_TRUE(MosaicCells(image.view, {2, 3, 3, 15}, 4).empty());   // 1 pixel wide
  EXPECT_TRUE(MosaicCells({}, {2, 3, 22, 15}, 4).empty());
  EXPECT_TRUE(MosaicCells(image.view, {40, 0, 60, 10}, 4).empty());
}

TEST(EditorGeometry, MosaicOverTheImageEdgeStillCoversWhatIsInside) {
  const GradientImage image(32, 24);
  // The rectangle is cut to the image before it is split, so the blocks start at x = 0 and not at
  // -5, and the height is 4.
  const std::vector<MosaicCell> cells = MosaicCells(image.view, {-5, 20, 10, 30}, 4);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].block, (Rect{0, 20, 8, 24}));
  // 20 + 4 = 24 would lie below the image, so row 23 is sampled.
  EXPECT_EQ(cells[0].argb, SampledAt(4, 23));
  EXPECT_EQ(cells[1].block, (Rect{8, 20, 10, 24}));
  EXPECT_EQ(cells[1].argb, SampledAt(9, 23));
}

TEST(EditorGeometry, MagnifierLensSourceAndConnector) {
  const GradientImage image(1000, 800);
  CanvasView v;
  // The selection covers source x 100 to 500 and y 100 to 400, which is the area the magnified
  // part must stay in.
  SetView(v, {0, 0, 400, 300}, 1.0f, 100, 100, 400, 300);
  SetSourceImage(v, image.view);

  // Zoom 50 shows twice the lens' size of the source: half size.
  const std::optional<MagnifierShape> half = MagnifierGeometry(Lens({200, 200, 340, 300}, {250, 250}, 50), v);
  ASSERT_TRUE(half);
  EXPECT_EQ(half->zoom, 0.5f);
  // The lens is 140 x 100, so zoom 0.5 shows 280 x 200 source pixels, centred on the spot at (250,
  // 250).
  EXPECT_EQ(half->source, (Rect{110, 150, 390, 350}));
  EXPECT_EQ(half->centre, (Point{270, 250}));
  EXPECT_FLOAT_EQ(half->corner_radius, 12);
  ASSERT_TRUE(half->has_connector);
  // The connector stops 7.2 pixels short of the lens centre, leaving room for the cross drawn
  // there.
  EXPECT_FLOAT_EQ(half->connector.to.x, 270 - 7.2f);
  EXPECT_FLOAT_EQ(half->connector.to.y, 250);
  EXPECT_FLOAT_EQ(half->cross[0].from.x, 263);

  const std::optional<MagnifierShape> near = MagnifierGeometry(Lens({200, 200, 340, 300}, {275, 255}, 240), v);
  ASSERT_TRUE(near);
  // The spot is about 7.1 pixels from the centre, too close to leave a line to draw.
  EXPECT_FALSE(near->has_connector);
  EXPECT_EQ(near->source.Width(), 58);  // truncate(140 / 2.4)
  EXPECT_EQ(near->source.Height(), 41);

  // A small selection shrinks the magnified part and keeps it inside.
  SetView(v, {0, 0, 50, 25}, 1.0f, 100, 100, 50, 25);
  const std::optional<MagnifierShape> cramped = MagnifierGeometry(Lens({200, 200, 340, 300}, {100, 100}, 50), v);
  ASSERT_TRUE(cramped);
  // The wanted 280 x 200 does not fit into 50 x 25, so it shrinks in proportion to 35 x 25.
  // Centred on the corner spot it would stick out, so it is moved inside.
  EXPECT_EQ(cramped->source, (Rect{100, 100, 135, 125}));

  // No selection known: the whole source image is the available area.
  SetView(v, {0, 0, 0, 0}, 1.0f, 0, 0, 0, 0);
  // Centred on (990, 790) the 140 x 100 part would pass the image edge, so it is pushed back to
  // end at (1000, 800).
  EXPECT_EQ(MagnifierGeometry(Lens({0, 0, 140, 100}, {990, 790}, 100), v)->source, (Rect{860, 700, 1000, 800}));

  // A lens 15 wide is too small and 16 is enough, provided the source part is not too small as
  // well.
  EXPECT_FALSE(MagnifierGeometry(Lens({0, 0, 15, 100}, {0, 0}, 100), v));
  EXPECT_FALSE(MagnifierGeometry(Lens({0, 0, 16, 100}, {0, 0}, 600), v));  // 16 / 6 leaves 2 pixels
  EXPECT_TRUE(MagnifierGeometry(Lens({0, 0, 16, 100}, {0, 0}, 100), v));
  SetSourceImage(v, {});
  EXPECT_FALSE(MagnifierGeometry(Lens({0, 0, 140, 100}, {0, 0}, 100), v));

  struct Zoom {
    int32_t percent;
    float factor;
  } zooms[] = {{0, 0.5f}, {50, 0.5f}, {51, 0.51f}, {240, 2.4f}, {599, 5.99f}, {600, 6}, {900, 6}};
  // Percentages are limited to the range 50 to 600 before the division by 100.
  for (const Zoom& z : zooms) EXPECT_FLOAT_EQ(MagnifierZoomFactor(z.percent), z.factor) << z.percent;
}

TEST(EditorGeometry, CanvasTransformAndVisibleSource) {
  CanvasView v;
  SetView(v, {100, 50, 400, 300}, 2.0f, 300, 200, 200, 150);
  SetPan(v, 10, 0);
  CanvasTransform t = CanvasTransformFor(v);
  // The source point shown at the view's corner is the selection start plus the pan, 300 + 10, so
  // dx is 100 - 620 = -520.
  EXPECT_FLOAT_EQ(t.dx, 100 - 310 * 2);
  EXPECT_FLOAT_EQ(t.dy, 50 - 200 * 2);
  EXPECT_TRUE(t.apply_scale);
  EXPECT_FALSE(t.nearest_neighbour);
  // The view has room for 400 / 2 = 200 source pixels from x = 310, but the selection ends at 500.
  EXPECT_EQ(CanvasSourceRect(v), (Rect{310, 200, 500, 350}));

  SetView(v, {0, 0, 100, 60}, 2.0f, 300, 200, 200, 150);
  EXPECT_EQ(CanvasSourceRect(v), (Rect{300, 200, 350, 230}));
  SetPan(v, 200, 0);
  // A pan of 200 starts at 500, where the selection ends, so nothing is visible.
  EXPECT_EQ(CanvasSourceRect(v), std::nullopt);

  SetView(v, {0, 0, 100, 60}, 1.0f, 0, 0, 100, 60);
  t = CanvasTransformFor(v);
  // At scale 1 pixels map one to one, so no smoothing is wanted.
  EXPECT_TRUE(t.nearest_neighbour);
  EXPECT_FALSE(t.apply_scale);

  const RoundedRectArcs arcs = RoundedRectPath(0, 0, 100, 20, 12);
  // A radius of 12 needs a diameter of 24, which is limited to the height of 20. The right-hand
  // arcs then start at 100 - 20 = 80.
  EXPECT_EQ(arcs.diameter, 20);
  EXPECT_EQ(arcs.boxes[2].x, 80);
  EXPECT_FLOAT_EQ(MarkerBoxRadius({0, 0, 10, 100}), 1.2f);
  // The radius does not grow in proportion: ten times the width would give 12, but it stops at 4.
  EXPECT_FLOAT_EQ(MarkerBoxRadius({0, 0, 100, 100}), 4);
}

TEST(EditorGeometry, SelectionDecoration) {
  CanvasView v;
  SetView(v, {0, 0, 800, 600}, 1.0f, 0, 0, 800, 600);
  // Records are found by the order they are pushed: narrow 0, wide 1, arrow 2, lens 3.
  AnnotationList list;
  Annotation narrow;
  narrow.kind = AnnotationKind::Rectangle;
  narrow.rect = {100, 100, 130, 150};
  PushRecord(list, std::move(narrow));
  Annotation wide;
  wide.kind = AnnotationKind::Rectangle;
  wide.rect = {100, 100, 131, 150};
  PushRecord(list, std::move(wide));
  Annotation arrow;
  arrow.kind = AnnotationKind::Arrow;
  arrow.size = 2;
  arrow.points = {{10, 20}, {60, 20}};
  PushRecord(list, std::move(arrow));
  Annotation lens;
  lens.kind = AnnotationKind::Magnifier;
  lens.rect = {0, 0, 140, 100};
  lens.magnifier_point = {50, 60};
  PushRecord(list, std::move(lens));

  const SelectionDecoration d = *SelectionDecorationFor(list, 0, v);
  // The frame lies 5 overlay pixels outside the rectangle on each side, so 30 x 50 becomes 40 x
  // 60.
  EXPECT_FLOAT_EQ(d.frame.x, 95);
  EXPECT_FLOAT_EQ(d.frame.width, 40);
  EXPECT_FLOAT_EQ(d.frame.height, 60);
  EXPECT_FLOAT_EQ(d.outer.x, 94);
  EXPECT_FLOAT_EQ(d.corners[2].x, 135);
  EXPECT_FLOAT_EQ(d.corners[2].y, 155);
  EXPECT_FLOAT_EQ(d.brackets[0].from.x, 96);
  EXPECT_FLOAT_EQ(d.brackets[0].to.x, 102);
  EXPECT_FLOAT_EQ(d.brackets[5].to.y, 155 - 7);  // bottom-right, vertical, runs upwards
  EXPECT_FALSE(d.has_knob);
  EXPECT_EQ(d.end_handle_count, 0);

  const SelectionDecoration w = *SelectionDecorationFor(list, 1, v);
  // One pixel more in width is enough for the knob: a frame of 41 has it, a frame of 40 does not.
  ASSERT_TRUE(w.has_knob);
  // The knob sits above the middle of the top edge, at half of 41 and 7 pixels up.
  EXPECT_FLOAT_EQ(w.knob_centre.x, 95 + 20.5f);
  EXPECT_FLOAT_EQ(w.knob_centre.y, 95 - 7);

  const SelectionDecoration a = *SelectionDecorationFor(list, 2, v);
  EXPECT_FLOAT_EQ(a.frame.x, 10 - 3 - 5);  // bounds of the points grown by 3
  ASSERT_EQ(a.end_handle_count, 2);
  EXPECT_TRUE(a.arrow_ends);
  EXPECT_TRUE(a.end_handles[0].is_start);
  // The end handles use the arrow's own points, not the corners of the grown bounds.
  EXPECT_FLOAT_EQ(a.end_handles[1].centre.x, 60);

  SetView(v, {0, 0, 800, 600}, 2.0f, 0, 0, 800, 600);
  SetPan(v, 10, 5);
  const SelectionDecoration m = *SelectionDecorationFor(list, 3, v);
  ASSERT_TRUE(m.has_magnifier_handle);
  // The pan is taken off before scaling: (50 - 10) * 2 = 80 and (60 - 5) * 2 = 110.
  EXPECT_FLOAT_EQ(m.magnifier_handle.x, 80);
  EXPECT_FLOAT_EQ(m.magnifier_handle.y, 110);
  // The lens is scaled but the margin is not: 140 * 2 + 10 = 290.
  EXPECT_FLOAT_EQ(m.frame.width, 290);

  // Index 4 is one past the last record; it and -1, which stands for no selection, give no
  // decoration.
  EXPECT_FALSE(SelectionDecorationFor(list, 4, v));
  EXPECT_FALSE(SelectionDecorationFor(list, -1, v));
}
