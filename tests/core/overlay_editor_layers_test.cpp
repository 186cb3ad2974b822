/*
 * Checks which screen rectangles an annotation edit makes the overlay repaint, and when the frame
 * magnifier is shown. The repaint tests describe the editor before and after a change, turn each
 * state into paint layers, and let the planner compare the two; the resulting rectangles are then
 * probed with points that must or must not be covered. A growing stroke is replayed point by point
 * through the same path, while the bounds test asks for one annotation's painted area directly and
 * compares it with the geometry helpers. The magnifier test feeds drag and selection state through
 * the editor's input filler before asking for the decision.
 */
#include "overlay/editor_layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "editor/annotation_geometry.h"
#include "editor/canvas_view.h"
#include "editor/size_rules.h"

namespace {

// Right and bottom edges are exclusive, so a rectangle {0, 0, 10, 10} covers (9, 9) but not (10,
// 10). An empty list covers nothing, which lets the "clean" checks pass when a plan has no
// rectangles.
bool Covers(const std::vector<Rect>& rects, Point p) {
  for (const Rect& r : rects)
    if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return true;
  return false;
}

bool Inside(const Rect& r, PointF p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

// Fields not set here keep their defaults; tests that need text, a number or a magnifier point set
// them afterwards. Point-based kinds are built with an empty rect and rectangle-based kinds with
// no points.
Annotation Shape(AnnotationKind kind, Rect rect, std::vector<Point> points = {}, int32_t size = 4) {
  Annotation a;
  a.kind = kind;
  a.colour = 0xFF3636DE;
  a.size = size;
  a.rect = rect;
  a.points = std::move(points);
  return a;
}

// A framed capture at (200, 100), 1000 x 700, at 1:1 as in capture mode.
CanvasView CaptureView() {
  CanvasView view;
  // At scale 1 with matching origins, source coordinates and screen coordinates coincide. The
  // transition test relies on this when it compares annotation coordinates with repaint rectangles
  // without converting them.
  SetView(view, RectF{200, 100, 1000, 700}, 1, 200, 100, 1000, 700);
  return view;
}

// One moment of the editor, filled by position in the case tables, so the field order matters. The
// pointers do not own their annotations, which must outlive the call to LayersOf; that function
// clones them.
struct Edit {
  std::vector<const Annotation*> records;
  // LayersOf cuts this down to the number of records. With two records, a value of 1 hides the
  // second one, which is how the undo case is expressed.
  size_t visible = SIZE_MAX;  // all
  // Null means that nothing is being drawn; otherwise this is the shape still in progress, which
  // is not part of the records.
  const Annotation* pending = nullptr;
  int selected = -1;
  int edited_text = -1;  // the text the open text box paints
};

// Builds a fresh editor state on each call, so two calls share nothing but the annotations they
// were cloned from. Any difference between two results therefore comes from the Edit or the view.
PaintLayers LayersOf(const Edit& e, const CanvasView& view) {
  EditorState editor;
  editor.view = view;
  for (const Annotation* a : e.records) editor.list.records.push_back(CloneAnnotation(*a));
  // The clamp is needed because the default is SIZE_MAX, which would otherwise claim far more
  // visible records than the list holds.
  editor.list.visible = std::min(e.visible, e.records.size());
  if (e.pending) {
    editor.pending.record = CloneAnnotation(*e.pending);
    editor.pending.in_progress = true;
  }
  editor.edited_text = e.edited_text;
  PaintLayers layers;
  DeclareEditorLayers(editor, ToolStyle{}, e.selected, std::nullopt, layers);
  return layers;
}

// Point i lies at x = 300 + 2i, with y running from 400 to 406 and starting over. Stroke(200) ends
// at (698, 403) and Stroke(201) adds (700, 404), so the longer stroke is an exact extension of the
// shorter one.
std::vector<Point> Stroke(int n) {
  std::vector<Point> points;
  for (int i = 0; i < n; ++i) points.push_back({300 + 2 * i, 400 + (i % 7)});
  return points;
}

}  // namespace

// The editing repaints a user causes, with what each must and must not repaint.
TEST(OverlayEditorLayers, EditingTransitionsRepaintOnlyWhatChanged) {
  const Rect surface{0, 0, 1920, 1080};
  const Annotation rectangle = Shape(AnnotationKind::Rectangle, {400, 300, 600, 450});
  Annotation moved = CloneAnnotation(rectangle);
  // The same 200 x 150 size, shifted by (30, 20). Old and new rectangles overlap, so the dirty
  // points are taken from both outlines.
  moved.rect = {430, 320, 630, 470};
  Annotation resized = CloneAnnotation(rectangle);
  resized.rect = {400, 300, 700, 500};
  Annotation recoloured = CloneAnnotation(rectangle);
  recoloured.colour = 0xFF48A228;
  const Annotation arrow = Shape(AnnotationKind::Arrow, {}, {{900, 600}, {1100, 700}});
  Annotation text = Shape(AnnotationKind::Text, {700, 200, 800, 240});
  text.text = L"abc";
  const Annotation pen = Shape(AnnotationKind::Pen, {}, Stroke(200));
  const Annotation longer = Shape(AnnotationKind::Pen, {}, Stroke(201));
  struct Case {
    const char* name;
    Edit before, after;
    // Every dirty point must fall in the plan and no clean point may. The selection case probes
    // (394, 294), six pixels off the corner, and (500, 285), fifteen above the top edge, because
    // the decoration reaches beyond the rectangle itself.
    std::vector<Point> dirty, clean;
  } cases[] = {
      {"nothing changed repaints nothing", {{&rectangle, &arrow}}, {{&rectangle, &arrow}}, {}, {{400, 300}, {1000, 650}}},
      {"a move repaints the old and new outline, not the other shape",
       {{&rectangle, &arrow}, SIZE_MAX, {}, 0}, {{&moved, &arrow}, SIZE_MAX, {}, 0},
       {{398, 300}, {601, 449}, {430, 320}, {631, 470}, {393, 293}}, {{1000, 650}, {1100, 700}, {800, 200}}},
      {"a resize repaints the old and new bounds", {{&rectangle}}, {{&resized}}, {{599, 449}, {701, 501}}, {{900, 650}}},
      {"a restyle repaints the shape", {{&rectangle, &arrow}}, {{&recoloured, &arrow}}, {{400, 300}}, {{1000, 650}}},
      {"selecting repaints the decoration only", {{&rectangle, &arrow}}, {{&rectangle, &arrow}, SIZE_MAX, {}, 0},
       {{400 - 6, 300 - 6}, {500, 300 - 15}}, {{1000, 650}}},
      {"undo repaints what disappears, not what stays", {{&rectangle, &arrow}}, {{&rectangle, &arrow}, 1},
       {{900, 600}, {1100, 700}}, {{400, 300}}},
      {"a pen stroke's new point repaints the whole stroke: its taper runs over every point",
       {{&arrow}, SIZE_MAX, &pen}, {{&arrow}, SIZE_MAX, &longer}, {{300, 400}, {700, 403}}, {{1000, 650}}},
      {"a finished stroke moves from the pending layer into the list: its bounds only", {{&arrow}, SIZE_MAX, &pen}, {{&arrow, &pen}},
       {{300, 400}}, {{1000, 650}}},
      {"opening the text box on a text takes the record off the canvas: the box paints it",
       {{&rectangle, &text}, SIZE_MAX, {}, 1}, {{&rectangle, &text}, SIZE_MAX, {}, 1, 1},
       {{700, 200}, {790, 230}, {700 - 6, 200 - 6}}, {{400, 300}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stands for the last paint: the surface it covered and the layers it drew. The surface passed
    // to the planner below is the same one, so only the layers can differ.
    PaintRecord record{true, surface, LayersOf(c.before, CaptureView())};
    const RepaintPlan plan = PlanRepaint(record, LayersOf(c.after, CaptureView()), surface, false);
    // A full repaint would make the rectangle probes meaningless. This assertion leaves the whole
    // test, so later cases do not run after it fails.
    ASSERT_FALSE(plan.full);
    // The clean points sample just a few places, so the unchanged case also demands that there is
    // no rectangle at all.
    if (c.dirty.empty()) EXPECT_TRUE(plan.rects.empty());
    for (Point p : c.dirty) EXPECT_TRUE(Covers(plan.rects, p)) << p.x << "," << p.y;
    for (Point p : c.clean) EXPECT_FALSE(Covers(plan.rects, p)) << p.x << "," << p.y;
  }
}

// While a long pen stroke grows, a new point repaints the new segment only, and now and then
// (when the taper could have moved an edge by an eighth of a pixel) the whole stroke; a short
// stroke is repainted whole on every point. Zoomed in, the stroke is wider on screen and settles
// more often. A marker stroke has no taper: short or long, a point repaints its segment, and
// every 64 points the whole stroke once.
TEST(OverlayEditorLayers, AGrowingStrokeRepaintsItsNewSegmentAndNowAndThenTheWhole) {
  const Rect surface{0, 0, 1920, 1080};
  // Each axis sums a slow wave and a faster one an eighth as large. Around (600, 450) with
  // amplitudes 300 and 200, x stays within 262 to 938 and y within 225 to 675, inside the capture
  // view, so clipping does not shrink the repainted area.
  auto scribble_around = [](int32_t cx, int32_t cy, double ax, double ay) {
    std::vector<Point> points;
    for (int i = 0; i < 3000; ++i)
      points.push_back({static_cast<int32_t>(cx + ax * std::sin(i * 0.013) + ax / 8 * std::sin(i * 0.21)),
                        static_cast<int32_t>(cy + ay * std::cos(i * 0.007) + ay / 8 * std::cos(i * 0.17))});
    return points;
  };
  CanvasView zoomed;
  // 800 x 450 source pixels at scale 2 exactly fill the 1600 x 900 screen rectangle.
  SetView(zoomed, RectF{100, 50, 1600, 900}, 2, 0, 0, 800, 450);
  struct Case {
    const char* name;
    AnnotationKind kind;
    CanvasView view;
    std::vector<Point> scribble;
    size_t from;
    // For the long pens, 100 to 149 means that at least one and at most 50 of the moves redraw
    // everything. The short pen's 0 means that every move does. For markers, a run of 150
    // consecutive point counts holds two or three multiples of 64, which leaves 148 or 147
    // segment-only moves.
    size_t min_segment_only, max_segment_only;  // of 150 moves
  } cases[] = {
      {"pen 1:1", AnnotationKind::Pen, CaptureView(), scribble_around(600, 450, 300, 200), 2800, 100, 149},
      {"pen zoomed", AnnotationKind::Pen, zoomed, scribble_around(400, 220, 150, 100), 2800, 100, 149},
      {"short pen", AnnotationKind::Pen, CaptureView(), scribble_around(600, 450, 300, 200), 40, 0, 0},
      {"marker", AnnotationKind::MarkerStroke, CaptureView(), scribble_around(600, 450, 300, 200), 2800, 147, 148},
      {"short marker", AnnotationKind::MarkerStroke, CaptureView(), scribble_around(600, 450, 300, 200), 2, 147, 148},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Point>& scribble = c.scribble;
    const CanvasTransform t = CanvasTransformFor(c.view);
    // Repaint rectangles are in screen pixels, so scribble points are scaled, offset and rounded
    // to the nearest pixel before being probed.
    auto on_screen = [&](Point p) {
      return Point{static_cast<int32_t>(std::lround(p.x * t.scale + t.dx)), static_cast<int32_t>(std::lround(p.y * t.scale + t.dy))};
    };
    Annotation pen = Shape(c.kind, {}, {scribble.begin(), scribble.begin() + static_cast<std::ptrdiff_t>(c.from)});
    size_t segment_only = 0;
    // n is the number of points after this move, so the new segment runs from index n - 2 to n -
    // 1. The largest n is 2800 + 150 = 2950, within the 3000 points generated.
    for (size_t n = c.from + 1; n <= c.from + 150; ++n) {
      // The layers must be taken before the point is added, since they stand for what is already
      // on screen. The record is new on every pass, so the choice between segment and whole stroke
      // has to follow from the two sets of layers.
      PaintRecord record{true, surface, LayersOf({{}, SIZE_MAX, &pen}, c.view)};
      pen.points.push_back(scribble[n - 1]);
      const RepaintPlan plan = PlanRepaint(record, LayersOf({{}, SIZE_MAX, &pen}, c.view), surface, false);
      ASSERT_FALSE(plan.full);
      ASSERT_TRUE(Covers(plan.rects, on_screen(scribble[n - 2])) && Covers(plan.rects, on_screen(scribble[n - 1])))
          << "the new segment, at " << n;
      int64_t area = 0;
      // Overlapping rectangles are counted twice, so the sum can overstate the repainted area but
      // not understate it.
      for (const Rect& r : plan.rects) area += RectArea(r);
      const int32_t reach = static_cast<int32_t>(t.scale * 6) + 8;  // half the width, anti-aliasing, spill
      const Point a = on_screen(scribble[n - 2]), b = on_screen(scribble[n - 1]);
      // The limit is the segment's bounding box grown by the reach on each side. At scale 1 the
      // reach is 14, so points 10 and 5 pixels apart allow (10 + 28) x (5 + 28) = 1254 pixels;
      // anything larger is treated as a whole redraw.
      if (area <= int64_t{std::abs(a.x - b.x) + 2 * reach} * (std::abs(a.y - b.y) + 2 * reach)) {
        ++segment_only;
      } else {
        // Every seventh point is probed, which keeps the check affordable on strokes of nearly
        // 3000 points.
        for (size_t i = 0; i < n; i += 7)
          ASSERT_TRUE(Covers(plan.rects, on_screen(scribble[i]))) << "a whole redraw covers the stroke, at " << n;
      }
    }
    EXPECT_GE(segment_only, c.min_segment_only);
    EXPECT_LE(segment_only, c.max_segment_only) << "the whole stroke is redrawn now and then";
  }
}

// The bounds hold what each kind draws beyond its points and rectangle (pen widths, arrow head,
// badge halo, the magnifier's spot), in a zoomed and panned view as at 1:1, and stay in the view.
TEST(OverlayEditorLayers, BoundsHoldWhatEachKindDrawsAndStayInTheView) {
  CanvasView zoomed;
  SetView(zoomed, RectF{100, 50, 1600, 900}, 2, 0, 0, 800, 450);
  // The pan changes the offset between source and screen, so bounds that handled the scale but not
  // the pan would miss the probes.
  SetPan(zoomed, 10, 5);
  const Annotation arrow = Shape(AnnotationKind::Arrow, {}, {{100, 100}, {300, 100}}, 8);
  const Annotation pen = Shape(AnnotationKind::Pen, {}, {{100, 100}, {200, 100}}, 10);
  Annotation badge = Shape(AnnotationKind::Text, {100, 100, 140, 140});
  // A Text annotation with a number is what BadgeGeometry is asked about here; its halo is then
  // compared with the annotation's bounds.
  badge.number = 3;
  Annotation lens = Shape(AnnotationKind::Magnifier, {200, 200, 340, 300});
  // The spot lies outside the lens rectangle, which begins at (200, 200), so the bounds must span
  // both.
  lens.magnifier_point = {100, 100};
  const Annotation marker = Shape(AnnotationKind::MarkerStroke, {}, {{100, 100}, {200, 100}}, 10);
  struct Case {
    const char* name;
    Annotation a;
    // Coordinates are given as if the view began at (0, 0); the loop below moves them for the
    // capture view.
    std::function<std::vector<PointF>()> drawn;  // source pixels the drawing reaches
  } cases[] = {
      {"arrow wings", CloneAnnotation(arrow),
       [&] {
         // The end points and the size must repeat those of the arrow above, or the wings would
         // belong to a different shape.
         const ArrowShape s = *ArrowGeometry({100, 100}, {300, 100}, 8);
         return std::vector<PointF>{s.wing_a, s.wing_b, s.tip};
       }},
      {"pen's round caps", CloneAnnotation(pen), [] {
         // Round caps extend half the width past both ends, so the probes are opposite corners of
         // the box around the line, grown by that half.
         const float half = StrokeWidth(10) / 2.0f;
         return std::vector<PointF>{{100 - half, 100 - half}, {200 + half, 100 + half}};
       }},
      {"marker's width", CloneAnnotation(marker), [] {
         // Unlike the pen, the first probe stays at x = 100: no overhang is demanded before the
         // start, only above the line and past its end.
         const float half = MarkerStrokeWidth(10) / 2.0f;
         return std::vector<PointF>{{100, 100 - half}, {200 + half, 100 + half}};
       }},
      {"badge halo", CloneAnnotation(badge), [&] {
         const BadgeShape s = BadgeGeometry(badge);
         // The far edges are pulled in by 0.01 because Inside excludes the right and bottom edges.
         return std::vector<PointF>{{s.halo.x, s.halo.y}, {s.halo.x + s.halo.width - 0.01f, s.halo.y + s.halo.height - 0.01f}};
       }},
      {"magnifier spot outside the lens", CloneAnnotation(lens),
       [] { return std::vector<PointF>{{95, 95}, {339.9f, 299.9f}}; }},
  };
  for (const CanvasView& view : {CaptureView(), zoomed}) {
    const CanvasTransform t = CanvasTransformFor(view);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      Annotation a = CloneAnnotation(c.a);
      // Shapes placed around x = 100 would lie left of this view and be clipped away. Points,
      // rectangle and magnifier point must all move together, and the probes below by the same
      // amount.
      if (view.origin.x != 0) {  // the capture view starts at (200, 100)
        for (Point& p : a.points) p = {p.x + 200, p.y + 100};
        a.rect = {a.rect.left + 200, a.rect.top + 100, a.rect.right + 200, a.rect.bottom + 100};
        a.magnifier_point = {a.magnifier_point.x + 200, a.magnifier_point.y + 100};
      }
      const Rect bounds = AnnotationPaintBounds(a, view);
      for (PointF p : c.drawn()) {
        if (view.origin.x != 0) p = {p.x + 200, p.y + 100};
        const PointF at{p.x * t.scale + t.dx, p.y * t.scale + t.dy};
        EXPECT_TRUE(Inside(bounds, at)) << at.x << "," << at.y;
      }
    }
  }
  // Clipped to the view like the canvas: a shape mostly outside reaches only the view's edge.
  const Rect outside = AnnotationPaintBounds(Shape(AnnotationKind::Rectangle, {-500, -500, 250, 150}), CaptureView());
  // The view begins at (200, 100), so one pixel of margin is allowed on each side although the
  // rectangle starts at -500.
  EXPECT_GE(outside.left, 199);
  EXPECT_GE(outside.top, 99);
  // A kind that draws nothing has empty bounds even when its rectangle is not empty.
  EXPECT_TRUE(AnnotationPaintBounds(Shape(AnnotationKind::None, {10, 10, 50, 50}), CaptureView()).Empty());
}

// The magnifier shows on a frame handle only while the editor is not busy with an annotation or a
// text box, and a frame handle drag shows it whatever is selected.
TEST(OverlayEditorLayers, MagnifierDecisionHearsTheEditor) {
  struct Case {
    const char* name;
    DragMode mode;
    int selected;
    bool text_box_resize;
    // An annotation being resized while this is set still hides the magnifier: the drag mode
    // outranks the frame handle.
    bool frame_handle_drag;
    FramingState state;
    bool magnifier;
  } cases[] = {
      {"on a frame handle, nothing selected", DragMode::None, -1, false, false, FramingState::kFramed, true},
      {"on a frame handle with an annotation selected", DragMode::None, 0, false, false, FramingState::kFramed, false},
      {"a frame handle drag with an annotation selected", DragMode::None, 0, false, true, FramingState::kFramed, true},
      {"moving an annotation", DragMode::Move, 0, false, false, FramingState::kFramed, false},
      {"resizing an annotation", DragMode::Resize, 0, false, true, FramingState::kFramed, false},
      {"dragging a line end", DragMode::LineEnd, 0, false, false, FramingState::kFramed, false},
      {"dragging a magnifier spot", DragMode::MagnifierPoint, 0, false, false, FramingState::kFramed, false},
      {"resizing the text box", DragMode::None, -1, true, false, FramingState::kFramed, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EditingDrag drag;
    drag.mode = c.mode;
    // The index has to agree with the mode: no drag goes with -1, every other mode with annotation
    // 0.
    drag.dragged = c.mode == DragMode::None ? -1 : 0;
    PaintExtrasInputs in;
    in.state = c.state;
    in.cursor = {600, 400};
    // The cursor rests on a frame handle in every case, so a hidden magnifier can be due only to
    // the editor's state.
    in.cursor_frame_hit = kHitBottomRight;
    in.frame_handle_drag = c.frame_handle_drag;
    // Must run before the decision, because it adds the editor's drag, selection and text box
    // state to the inputs that DecidePaintExtras reads.
    FillEditorPaintExtras(in, drag, c.selected, c.text_box_resize);
    EXPECT_EQ(DecidePaintExtras(in).magnifier, c.magnifier);
  }
}
