/*
 * Checks which parts of the overlay are repainted when one frame follows another. LayersOf turns a
 * scene into a list of layers; a PaintRecord holds the earlier list with its surface, and
 * PlanRepaint compares it with the later list to give a full repaint or a set of rectangles.
 * Chosen transitions limit the plan from both sides, with points it must cover, points it must
 * leave alone and a largest area. Random layer lists are painted before and after by Render to
 * find any pixel that changed outside the plan. MergeRects is also tested on its own.
 */
#include "overlay/dirty_regions.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "overlay/paint_layers.h"

namespace {

// Right and bottom are exclusive, so a point on either edge is outside.
bool Covers(const std::vector<Rect>& rects, Point p) {
  for (const Rect& r : rects)
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return true;
  return false;
}

// Overlapping parts count once for each rectangle, so the sum is never below the area really
// covered, and a plan that paints the same pixels twice is charged for it.
int64_t TotalArea(const std::vector<Rect>& rects) {
  int64_t total = 0;
  for (const Rect& r : rects) total += RectArea(r);
  return total;
}

// A stand-in painter: every layer writes a value of its own over its bounds, an area layer one
// that does not depend on where its edges are, so two frames can be compared pixel by pixel.
std::vector<uint64_t> Render(const PaintLayers& layers, const Rect& surface) {
  std::vector<uint64_t> pixels(static_cast<size_t>(RectArea(surface)), 0);
  for (const PaintLayer& layer : layers) {
    Rect r = RectIntersection(layer.bounds, surface);
    for (int32_t y = r.top; y < r.bottom; ++y) {
      for (int32_t x = r.left; x < r.right; ++x) {
        // The surface's right edge serves as the row length, so the surface has to start at 0,0.
        uint64_t& p = pixels[static_cast<size_t>(y) * static_cast<size_t>(surface.right) + static_cast<size_t>(x)];
        // The pixel's earlier value goes into the new one, so the result depends on all layers
        // over that pixel and on their order, as with real painting. A changed layer thus shows
        // even beneath an unchanged one.
        Stamp value = Stamp().Add(p).Add(uint64_t{layer.id}).Add(layer.stamp);
        if (!layer.area) value.Add(layer.bounds);
        p = value.Value();
      }
    }
  }
  return pixels;
}

struct Scene {
  int32_t width = 1920, height = 1080;
  FramingState state = FramingState::kHover;
  Rect frame;
  std::optional<Point> cursor;  // guide lines and magnifier when set
  bool magnifier = false;
};

// Builds the layers through the same DeclareOverlayLayers call for each scene, with fixed text
// measurements, so that two lists differ only where their scenes do.
PaintLayers LayersOf(const Scene& scene) {
  const double s = 1.0;
  OverlayFrameContent c;
  c.width = scene.width;
  c.height = scene.height;
  c.s = s;
  c.bright = scene.frame;
  c.frame = scene.frame;
  c.frame_options = FrameOptionsFor(scene.state);
  if (!scene.frame.Empty() && c.frame_options.size_label) {
    c.size_label_text = SizeLabelText(scene.frame.Width(), scene.frame.Height(), L"");
    c.size_label = LayoutSizeLabel(scene.frame, 70, 16, s);  // a measured "800 × 600"
  }
  if (!scene.frame.Empty() && c.frame_options.hint_bar) {
    c.hint_bar_text = L"hint";
    c.hint_bar = LayoutHintBar(Rect{0, 0, scene.width, scene.height}, 420, 15, s);
  }
  // Guide lines need the framing state, while the magnifier below needs only its flag. That is how
  // the handle hover case, in the framed state, gets a magnifier without lines.
  if (scene.cursor && scene.state == FramingState::kFraming) c.guide_cursor = scene.cursor;
  if (scene.cursor && scene.magnifier) {
    c.magnifier = LayoutMagnifier(*scene.cursor, scene.width, scene.height, s);
    c.magnifier_cursor = *scene.cursor;
    // One fixed colour for all scenes: between two frames the magnifier can differ by its place
    // and cursor, not by the colour it reports.
    c.magnifier_rgb = 0x123456;
  }
  PaintLayers layers;
  DeclareOverlayLayers(c, layers);
  return layers;
}

}  // namespace

// The repaints a user causes most, with what each must and must not repaint.
TEST(OverlayDirtyRegions, TransitionsRepaintOnlyWhatChanged) {
  using S = FramingState;
  // The windows share {500, 300, 900, 700}. Each covers 480,000 pixels and the shared part
  // 160,000, so 640,000 pixels lie in just one of them, about 31% of the surface, which fits the
  // limit of 0.45 for the switch between them.
  const Rect window_a{100, 100, 900, 700}, window_b{500, 300, 1300, 900};
  // Only the left edge moves. The limit of 0.03 is about 62,000 pixels, far below the 480,000
  // inside the frame, so repainting the interior would fail the case.
  const Rect framed{200, 200, 1000, 800}, nudged{201, 200, 1000, 800};
  struct Case {
    const char* name;
    Scene before, after;
    std::vector<Point> dirty, clean;
    double max_share;  // of the surface
  } cases[] = {
      {"nothing changed repaints nothing", {1920, 1080, S::kFramed, framed}, {1920, 1080, S::kFramed, framed}, {},
       {{600, 500}, {200, 200}}, 0.0},
      {"a fade step changes only the window's alpha", {1920, 1080, S::kHover, window_a},
       {1920, 1080, S::kHover, window_a}, {}, {{100, 100}}, 0.0},
      {"hover to another window: both outlines and the brightness change, not the overlap",
       {1920, 1080, S::kHover, window_a}, {1920, 1080, S::kHover, window_b},
       {{100, 100}, {899, 699}, {500, 300}, {1299, 899}, {300, 200}, {1100, 800}}, {{700, 500}, {1600, 100}}, 0.45},
      {"a one-pixel frame drag repaints the edges, handles and label, not the inside",
       {1920, 1080, S::kFramed, framed}, {1920, 1080, S::kFramed, nudged},
       {{200, 500}, {201, 500}, {600, 200}, {210, 210}}, {{600, 500}, {999, 500}, {960, 1040}}, 0.03},
      {"the magnifier crossing from one monitor to the next moves its panel and the guide lines",
       {3840, 1080, S::kFraming, {100, 100, 1919, 500}, Point{1919, 500}, true},
       {3840, 1080, S::kFraming, {100, 100, 1920, 500}, Point{1920, 500}, true},
       {{1919 + 30, 500 + 30}, {1920 + 140, 500 + 140}, {1920, 1000}, {1919, 1000}},
       {{1000, 300}, {3000, 900}, {3000, 500}}, 0.1},
      {"a handle hover shows the magnifier and nothing else", {1920, 1080, S::kFramed, framed, Point{1000, 800}, false},
       {1920, 1080, S::kFramed, framed, Point{1000, 800}, true}, {{1040, 840}, {1120, 920}},
       {{600, 500}, {1000, 800}, {960, 1040}}, 0.02},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Rect surface{0, 0, c.after.width, c.after.height};
    PaintRecord record{true, surface, LayersOf(c.before)};
    RepaintPlan plan = PlanRepaint(record, LayersOf(c.after), surface, false);
    // The checks below look at the rectangles, which only describe the repaint when the plan is
    // not a full one.
    ASSERT_FALSE(plan.full);
    if (c.max_share == 0.0) EXPECT_TRUE(plan.rects.empty());
    EXPECT_LE(TotalArea(plan.rects), static_cast<int64_t>(c.max_share * RectArea(surface)));
    EXPECT_LE(plan.rects.size(), kMaxRepaintRects);
    // A rectangle equal to its own intersection with the surface has no part outside it.
    for (const Rect& r : plan.rects) EXPECT_EQ(RectIntersection(r, surface), r);
    for (Point p : c.dirty) EXPECT_TRUE(Covers(plan.rects, p)) << p.x << "," << p.y;
    for (Point p : c.clean) EXPECT_FALSE(Covers(plan.rects, p)) << p.x << "," << p.y;
  }
}

TEST(OverlayDirtyRegions, FullRepaintWithoutARecordOrOnANewSurfaceOrWhenMostChanged) {
  const Rect surface{0, 0, 1920, 1080};
  PaintLayers layers = LayersOf({1920, 1080, FramingState::kFramed, {200, 200, 1000, 800}});
  EXPECT_TRUE(PlanRepaint(PaintRecord{}, layers, surface, false).full) << "the start";
  EXPECT_TRUE(PlanRepaint(PaintRecord{true, surface, layers}, layers, surface, true).full) << "asked for";
  // The layers are the same on both sides, so the different recorded surface alone has to force
  // the full repaint.
  EXPECT_TRUE(PlanRepaint(PaintRecord{true, Rect{0, 0, 3840, 2160}, layers}, layers, surface, false).full)
      << "another screen";
  // Going from no highlighted window to one as large as the screen changes the brightness
  // everywhere.
  PaintLayers whole = LayersOf({1920, 1080, FramingState::kHover, {0, 0, 1920, 1080}});
  PaintLayers none = LayersOf({1920, 1080, FramingState::kHover, {}});
  EXPECT_TRUE(PlanRepaint(PaintRecord{true, surface, none}, whole, surface, false).full) << "all brightened";
}

// Whatever the layers do, a pixel outside the planned rectangles is the same in both frames.
TEST(OverlayDirtyRegions, PixelsOutsideThePlanAreUnchanged) {
  const Rect surface{0, 0, 64, 48};
  std::mt19937 random(7);
  // For a limit of 64 this gives -10 to 73, so layers also hang over the edges or miss the surface
  // altogether.
  auto coordinate = [&](int32_t limit) { return static_cast<int32_t>(random() % static_cast<uint32_t>(limit + 20)) - 10; };
  auto random_layers = [&]() {
    PaintLayers layers;
    for (uint32_t id = 1; id <= 6; ++id) {
      if (random() % 4 == 0) continue;
      int32_t x0 = coordinate(64), y0 = coordinate(48);
      Rect bounds{x0, y0, x0 + 1 + static_cast<int32_t>(random() % 30), y0 + 1 + static_cast<int32_t>(random() % 20)};
      // With just three stamps, a layer often keeps its stamp while its bounds change, or the
      // reverse. The first two ids are area layers, whose painted value ignores where their edges
      // are.
      layers.push_back(PaintLayer{id, bounds, random() % 3, id <= 2});
    }
    return layers;
  };
  for (int round = 0; round < 400; ++round) {
    PaintLayers before = random_layers();
    // About a third of the rounds reuse the same list, so that the nudge below, when it happens,
    // is the only change.
    PaintLayers after = random() % 3 == 0 ? before : random_layers();
    // A layer one pixel wide becomes empty by this, so the plan also meets a layer that vanishes
    // without leaving the list.
    if (!after.empty() && random() % 2 == 0) after[0].bounds.left += 1;  // the one-pixel nudge
    RepaintPlan plan = PlanRepaint(PaintRecord{true, surface, before}, after, surface, false);
    // A full repaint leaves no pixel outside the plan to compare.
    if (plan.full) continue;
    std::vector<uint64_t> a = Render(before, surface), b = Render(after, surface);
    for (int32_t y = 0; y < surface.bottom; ++y)
      for (int32_t x = 0; x < surface.right; ++x)
        if (!Covers(plan.rects, Point{x, y}))
          ASSERT_EQ(a[static_cast<size_t>(y * 64 + x)], b[static_cast<size_t>(y * 64 + x)])
              << "round " << round << " pixel " << x << "," << y;
  }
}

TEST(OverlayDirtyRegions, MergeKeepsEveryPixelAndJoinsNeighbours) {
  // Each pair overlaps almost entirely and joins into a strip four pixels thick. The two results
  // still cross, but their common bounding box would be the full 1920 x 1080, so they have to stay
  // apart.
  std::vector<Rect> strips{{0, 10, 1920, 13}, {0, 11, 1920, 14}, {500, 0, 503, 1080}, {501, 0, 504, 1080}};
  std::vector<Rect> merged = MergeRects(strips, kMergeSlackPixels, kMaxRepaintRects);
  EXPECT_EQ(merged.size(), 2u) << "the two horizontal and the two vertical strips, not one screen-sized box";
  for (const Rect& s : strips)
    for (Point p : {Point{s.left, s.top}, Point{s.right - 1, s.bottom - 1}}) EXPECT_TRUE(Covers(merged, p));
  std::vector<Rect> many;
  // These squares lie far apart on a diagonal and the slack is 0, so it is the limit of 8 that
  // forces them together, at whatever cost in extra area.
  for (int32_t i = 0; i < 20; ++i) many.push_back(Rect{i * 100, i * 50, i * 100 + 5, i * 50 + 5});
  EXPECT_LE(MergeRects(many, 0, 8).size(), 8u);

  // A rectangle inside another (or equal to it) adds nothing and goes before any merge; a crowd
  // of small ones, as the segments of a long stroke, becomes their bounding box.
  EXPECT_EQ(MergeRects({{0, 0, 400, 300}, {10, 10, 20, 20}, {0, 0, 400, 300}, {390, 290, 400, 300}}, 0, 8),
            (std::vector<Rect>{{0, 0, 400, 300}}));
  std::vector<Rect> crowd;
  for (int32_t i = 0; i < 500; ++i) {
    // The steps of 37 and 53 scatter 500 different positions over the area. The squares add up to
    // at most 18,000 pixels, while their bounding box, 405 x 305, has 123,525.
    const int32_t x = 1000 + (i * 37) % 400, y = 200 + (i * 53) % 300;
    crowd.push_back(Rect{x, y, x + 6, y + 6});
  }
  merged = MergeRects(crowd, kMergeSlackPixels, kMaxRepaintRects);
  ASSERT_EQ(merged.size(), 1u);
  // With a single merged rectangle, two opposite corners inside it prove that the whole square is.
  for (const Rect& r : crowd) EXPECT_TRUE(Covers(merged, Point{r.left, r.top}) && Covers(merged, Point{r.right - 1, r.bottom - 1}));
}
