/*
 * Drives the annotation editor without a window: a test builds a Fixture, adds records directly or
 * draws them with press, move and release, then checks the record list, the selection and the tool
 * style. Text and emoji sizes come from fake measuring hooks, so the expected rectangles can be
 * worked out by hand. Tests mostly speak in source pixels, which the Fixture converts to the
 * overlay pixels the editor takes. The order of calls matters: a move has an effect only after a
 * press has started a drag, and a drawn shape joins the list on release.
 */
#include <gtest/gtest.h>

#include <string>

#include "editor/annotation_add.h"
#include "editor/annotation_geometry.h"
#include "editor/annotation_ops.h"
#include "editor/canvas_view.h"
#include "editor/editing.h"
#include "editor/editor_state.h"
#include "editor/undo_history.h"

namespace {

// Half the font height per character: "abcd" at font 24 measures 4 * 24 / 2 = 48 by 24. The
// expected text rectangles below depend on this formula.
PixelSize FakeMeasure(const std::wstring& text, int32_t font, const std::wstring&, uint32_t) {
  if (text.empty()) return {};
  return {static_cast<int32_t>(text.size()) * font / 2, font};
}
// An emoji is a square of the requested pixel size, so its width and height scale alike.
std::optional<PixelSize> FakeEmoji(const std::wstring&, int32_t px) { return PixelSize{px, px}; }

// An editor whose canvas shows a 1000 x 1000 selection at (100, 50) of the overlay with the given
// scale, the selection starting at source (0, 0).
struct Fixture {
  // The three parts go into the editor calls separately: the records, view and running drag are in
  // editor, the selected and remembered indices in interaction, and the tool with its colour, size
  // and zoom in style.
  EditorState editor;
  EditorInteraction interaction;
  ToolStyle style;

  // The view grows with the scale, so it shows the same 1000 x 1000 source pixels each time. The
  // hooks are set first because adding or resizing text and emoji needs their measured size.
  explicit Fixture(float scale = 1) {
    editor.hooks.measure_text = FakeMeasure;
    editor.hooks.measure_emoji = FakeEmoji;
    SetView(editor.view, {100, 50, 1000 * scale, 1000 * scale}, scale, 0, 0, 1000, 1000);
  }
  // Source (300, 500) becomes overlay (250, 300) at scale 0.5 and (700, 1050) at scale 2. The cast
  // cuts off fractions, so a test that needs the exact source distance converts the result back.
  Point Overlay(double sx, double sy) const {
    return {static_cast<int32_t>(100 + sx * editor.view.scale), static_cast<int32_t>(50 + sy * editor.view.scale)};
  }
  PressResult Press(Point source, bool double_click = false) {
    return EditorPress(editor, interaction, style, Overlay(source.x, source.y), double_click);
  }
  // Drops the result of EditorDrag; a test that needs to know whether a drag was running calls
  // EditorDrag itself.
  void Move(Point source) { EditorDrag(editor, Overlay(source.x, source.y)); }
  void Release() { EditorRelease(editor, interaction, style); }
  // A drag with the given tool from a to b.
  void Draw(ToolId tool, Point a, Point b) {
    // The tool is set before the press because the press decides by it what to start. It is not
    // put back afterwards.
    style.tool = tool;
    Press(a);
    Move(b);
    Release();
  }
  // Bypasses the tools and their drop rules and leaves the selection alone. The returned index is
  // what hit tests and interaction.selected use.
  int Add(Annotation a) { return PushRecord(editor.list, std::move(a)); }
};

Annotation Shape(AnnotationKind kind, Rect r, int32_t size = 4, bool filled = false) {
  Annotation a;
  a.kind = kind;
  a.rect = r;
  a.size = size;
  a.filled = filled ? 1 : 0;
  return a;
}

Annotation Stroke(AnnotationKind kind, std::vector<Point> points, int32_t size = 4) {
  Annotation a;
  a.kind = kind;
  a.points = std::move(points);
  a.size = size;
  // Must come after kind, points and size, since the bounds are computed from the record as it
  // stands. Points from 100 to 200 at size 4 give bounds from 96 to 204.
  a.rect = BoundsOf(a);
  return a;
}

}  // namespace

// The slack is 3 / scale source pixels on top of half the stroke: one overlay pixel inside the
// boundary hits, one outside misses, at every scale.
TEST(EditorEditing, HitTestSlackBoundaryPerKindAndScale) {
  // make is a plain function pointer, which the lambdas convert to because they capture nothing.
  // Each scale thus gets a freshly built record.
  struct Case {
    const char* name;
    Annotation (*make)();
    double base_r;  // half-width before the slack, source pixels
    // A point on the boundary direction: centre line at (cx, cy), stepping +y.
    double cx, cy;
  };
  // A pen of size 6 reaches 3 from its centre line and a line of size 4 reaches 2, but a marker of
  // size 5 is expected to be 13 wide, hence 6.5. For the rectangle the centre line is its top
  // edge.
  const Case cases[] = {
      {"pen", [] { return Stroke(AnnotationKind::Pen, {{100, 500}, {600, 500}}, 6); }, 3, 300, 500},
      {"line", [] { return Stroke(AnnotationKind::Line, {{100, 500}, {600, 500}}, 4); }, 2, 300, 500},
      {"marker", [] { return Stroke(AnnotationKind::MarkerStroke, {{100, 500}, {600, 500}}, 5); }, 6.5, 300, 500},
      {"outlined rectangle edge", [] { return Shape(AnnotationKind::Rectangle, {100, 500, 600, 900}, 4); }, 2, 300,
       500},
  };
  for (float scale : {0.5f, 1.0f, 2.0f}) {
    for (const Case& c : cases) {
      Fixture f(scale);
      f.Add(c.make());
      // For the pen this gives 3 + 6 = 9 at scale 0.5, 3 + 3 = 6 at scale 1 and 3 + 1.5 = 4.5 at
      // scale 2. The lower limit of 0.2 does not come into play at these scales.
      const double r = c.base_r + 3.0 / std::max(0.2, double(scale));  // source pixels
      // Walk away from the centre line one overlay pixel at a time: a point hits exactly while
      // its source distance is within r, and the walk crosses the boundary.
      const Point centre = f.Overlay(c.cx, c.cy);
      bool crossed = false;
      // Sixty steps are enough: at scale 2 they reach 29.5 source pixels, while the largest r
      // there is 8.
      for (int k = 0; k < 60; ++k) {
        // Subtracting k walks upwards, which for the rectangle leads out of it, as its body lies
        // below the edge at 500.
        const Point at{centre.x, centre.y - k};
        // Converted back from the whole overlay pixel, so the distance includes the rounding that
        // the hit test sees.
        const double distance = c.cy - OverlayToSource(f.editor.view, at).y;
        const bool expected = distance <= r;
        crossed |= !expected;
        EXPECT_EQ(HitTestAnnotations(f.editor, at) == 0, expected)
            << c.name << " scale " << scale << " distance " << distance << " r " << r;
      }
      // Without this check a hit test that accepts every point could pass, if the walk never left
      // the slack.
      EXPECT_TRUE(crossed) << c.name;
    }
  }
}

// One record of each kind, placed far enough apart that a point can hit just one of them. -1 means
// that nothing was hit.
TEST(EditorEditing, HitTestKinds) {
  Fixture f;
  const int outlined = f.Add(Shape(AnnotationKind::Rectangle, {100, 100, 300, 300}));
  const int filled = f.Add(Shape(AnnotationKind::Rectangle, {400, 100, 600, 300}, 4, true));
  const int ring = f.Add(Shape(AnnotationKind::Ellipse, {100, 400, 300, 600}));
  const int disc = f.Add(Shape(AnnotationKind::Ellipse, {400, 400, 600, 600}, 4, true));
  Annotation arrow = Stroke(AnnotationKind::Arrow, {{100, 800}, {400, 800}}, 4);
  const int arrow_i = f.Add(std::move(arrow));
  Annotation text;
  text.kind = AnnotationKind::Text;
  text.text = L"hello";
  text.size = 4;  // font 24: measured 60 x 24
  text.rect = {700, 700, 760, 724};
  const int text_i = f.Add(std::move(text));

  auto hit = [&](int x, int y) { return HitTestAnnotations(f.editor, f.Overlay(x, y)); };
  EXPECT_EQ(hit(200, 200), -1) << "an outlined rectangle is not hit in its middle";
  // One pixel inside the left edge, within the reach of 2 for half the stroke plus 3 of slack.
  EXPECT_EQ(hit(101, 200), outlined);
  EXPECT_EQ(hit(500, 200), filled) << "a filled one is";
  EXPECT_EQ(hit(200, 500), -1);
  EXPECT_EQ(hit(200, 401), ring);
  EXPECT_EQ(hit(500, 500), disc);
  EXPECT_EQ(hit(250, 801), arrow_i);
  // The point is 6 off the axis, beyond the shaft's reach of 2 + 3 = 5, so only the head near the
  // tip at (400, 800) can account for the hit.
  EXPECT_EQ(hit(386, 806), arrow_i) << "inside the head, beside the shaft's slack";
  EXPECT_EQ(hit(250, 806), -1) << "beside the shaft, away from the head";
  EXPECT_EQ(hit(755, 720), text_i);
  EXPECT_EQ(hit(770, 720), -1);
  // Given in overlay pixels directly: the view starts at x = 100, so 99 is one pixel left of it.
  EXPECT_EQ(HitTestAnnotations(f.editor, {99, 60}), -1) << "outside the view";
}

TEST(EditorEditing, OverlappingRectanglesSelectTheLaterOne) {
  Fixture f;
  f.Add(Shape(AnnotationKind::Rectangle, {100, 100, 400, 400}, 4, true));
  const int upper = f.Add(Shape(AnnotationKind::Rectangle, {200, 200, 500, 500}, 4, true));
  // (300, 300) lies in both filled rectangles, so the order in the list decides.
  EXPECT_EQ(f.Press({300, 300}).outcome, PressOutcome::DragStarted);
  EXPECT_EQ(f.interaction.selected, upper);
  EXPECT_EQ(f.style.tool, ToolId::Rectangle) << "selecting loads the tool";
}

TEST(EditorEditing, HandleTestOrder) {
  Fixture f;
  const int rect = f.Add(Shape(AnnotationKind::Rectangle, {100, 100, 300, 200}));
  const int line = f.Add(Stroke(AnnotationKind::Line, {{500, 500}, {700, 500}}));
  const int lens = AddMagnifier(f.editor, 300, 700, 0xFF, 4, 240);
  // Puts the spot inside the lens body, so that both the spot's handle and the body match near it
  // and the order of the tests shows.
  SetMagnifierPoint(f.editor, lens, {250, 650});
  // The rectangle's corner handles are probed 6 pixels outside its corners, at (94, 94) for (100,
  // 100). The spot's handle still answers 7 pixels away on both axes, while 8 pixels to the side
  // is already the body. Index 99 names no record and must give no handle.
  struct Case {
    int index;
    Point overlay;
    int handle;
  } cases[] = {
      {rect, f.Overlay(94, 94), kHandleTopLeft},         {rect, f.Overlay(306, 94), kHandleTopRight},
      {rect, f.Overlay(306, 206), kHandleBottomRight},    {rect, f.Overlay(94, 206), kHandleBottomLeft},
      {rect, f.Overlay(200, 150), kHandleInside},         {rect, f.Overlay(200, 220), kHandleNone},
      {line, f.Overlay(505, 505), kHandleLineStart},      {line, f.Overlay(695, 489), kHandleLineEnd},
      {line, f.Overlay(496, 494), kHandleLineStart},      {line, f.Overlay(600, 500), kHandleInside},
      {lens, f.Overlay(257, 657), kHandleMagnifierPoint}, {lens, f.Overlay(258, 650), kHandleInside},
      {99, f.Overlay(200, 150), kHandleNone},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HandleTestAnnotation(f.editor, c.index, c.overlay), c.handle)
        << "index " << c.index << " at " << c.overlay.x << "," << c.overlay.y;
  }
}

TEST(EditorEditing, ShapeDropRules) {
  {
    Fixture f;
    f.Add(Shape(AnnotationKind::Rectangle, {600, 600, 700, 700}, 4, true));
    // Selected beforehand so that the click has a selection to clear; the press lands on empty
    // canvas, well away from the record.
    f.interaction.selected = 0;
    f.Draw(ToolId::Rectangle, {100, 100}, {100, 100});
    EXPECT_EQ(AnnotationCount(f.editor.list), 1) << "a click with the Rectangle tool adds nothing";
    EXPECT_EQ(f.interaction.selected, -1);
    EXPECT_EQ(f.style.tool, ToolId::None);
  }
  // A rectangle needs 3 pixels on both axes: 2 x 50 is dropped and 3 x 3 is kept. An arrow is kept
  // with 3 pixels along one axis, and dropped at 2 by 2. The line to (98, 98) shows that a drag up
  // and to the left is measured the same way.
  struct Case {
    ToolId tool;
    Point to;
    bool kept;
  } cases[] = {
      {ToolId::Arrow, {102, 102}, false}, {ToolId::Arrow, {103, 100}, true},  {ToolId::Line, {98, 98}, false},
      {ToolId::Rectangle, {102, 150}, false}, {ToolId::Rectangle, {103, 103}, true},
      {ToolId::Ellipse, {150, 102}, false}, {ToolId::Mosaic, {110, 110}, true},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.Draw(c.tool, {100, 100}, c.to);
    EXPECT_EQ(AnnotationCount(f.editor.list), c.kept ? 1 : 0) << int(c.tool) << " to " << c.to.x << "," << c.to.y;
    if (c.kept) EXPECT_EQ(f.interaction.selected, 0);
    // Checked for dropped shapes too: a pending shape left in progress would outlive its drag.
    EXPECT_FALSE(f.editor.pending.in_progress);
  }
}

// A shape finished while the redo tail is not empty (an undo during the drag, or before it) is
// added, selected, and keeps its tool, like any other: the push drops the tail.
TEST(EditorEditing, AShapeFinishedOverARedoTailIsAddedAndSelected) {
  struct Case {
    const char* name;
    bool undo_before_press;
  } cases[] = {{"undo during the drag", false}, {"undo before the press", true}};
  // Either way the release finds two records of which one is visible. The push drops the hidden
  // one and adds the new shape, so the count is 2 again and the new index is 1.
  for (const Case& c : cases) {
    Fixture f;
    f.Add(Shape(AnnotationKind::Rectangle, {600, 600, 700, 700}));
    f.Add(Shape(AnnotationKind::Rectangle, {800, 800, 900, 900}));
    f.style.tool = ToolId::Rectangle;
    if (c.undo_before_press) Undo(f.editor.list);
    f.Press({100, 100});
    f.Move({200, 200});
    if (!c.undo_before_press) Undo(f.editor.list);
    f.Release();
    EXPECT_EQ(AnnotationCount(f.editor.list), 2) << c.name;
    EXPECT_EQ(f.editor.list.visible, 2u) << c.name;
    EXPECT_EQ(f.interaction.selected, 1) << c.name;
    EXPECT_EQ(f.style.tool, ToolId::Rectangle) << c.name;
    // The dropped record started at 800, so a left edge of 100 proves that the new shape took its
    // place.
    EXPECT_EQ(f.editor.list.records[1].rect.left, 100) << c.name;
  }
}

TEST(EditorEditing, PenStrokeKeepsEveryMovePoint) {
  Fixture f;
  f.style.tool = ToolId::Pen;
  f.style.colour = 0xFF00FF00;
  f.Press({10, 10});
  // Each move differs from the one before in x, by 1 or by the jump back after 500 steps, so no
  // move is a repeat that could be left out.
  for (int i = 1; i <= 20000; ++i) f.Move({10 + i % 500, 10 + i / 100});
  f.Release();
  ASSERT_EQ(AnnotationCount(f.editor.list), 1);
  // The press supplies the first point and the 20000 moves the rest.
  EXPECT_EQ(f.editor.list.records[0].points.size(), 20001u);
  EXPECT_EQ(f.editor.list.records[0].colour, 0xFF00FF00u);
}

TEST(EditorEditing, ResizeNeverFlips) {
  Fixture f;
  const int r = f.Add(Shape(AnnotationKind::Rectangle, {100, 100, 200, 200}));
  f.interaction.selected = r;
  // The corner is at (200, 200) and its handle is grabbed 6 pixels outside it.
  ASSERT_EQ(f.Press({206, 206}).outcome, PressOutcome::DragStarted);
  EXPECT_EQ(f.editor.drag.mode, DragMode::Resize);
  f.Move({20, 30});
  f.Release();
  // The pointer went past the fixed top-left corner on both axes, so the rectangle stops at 6 x 6
  // beside that corner instead of turning over.
  EXPECT_EQ(f.editor.list.records[r].rect, (Rect{100, 100, 106, 106}));
}

TEST(EditorEditing, ResizeScalesPointsFromTheStart) {
  Fixture f;
  const int pen = f.Add(Stroke(AnnotationKind::Pen, {{100, 100}, {200, 150}, kBreakMarker, {150, 200}}, 4));
  const Rect b = BoundsOf(f.editor.list.records[pen]);  // 96,96 .. 204,204
  const std::vector<Point> start = f.editor.list.records[pen].points;
  // The start bounds are 108 x 108, so the target doubles the width and keeps the height. Measured
  // from the left bound, x = 100 becomes 96 + 4 * 2 = 104 and x = 200 becomes 96 + 104 * 2 = 304.
  ResizeAnnotation(f.editor, pen, kHandleBottomRight, b, start, 4, {b.left + 216, b.top + 108});
  const auto& p = f.editor.list.records[pen].points;
  EXPECT_EQ(p[0], (Point{104, 100}));
  EXPECT_EQ(p[1], (Point{304, 150}));
  // The marker separates two parts of the stroke and is not a position; scaling it would join
  // them.
  EXPECT_TRUE(IsBreakMarker(p[2]));
  EXPECT_EQ(p[3], (Point{204, 200}));
}

TEST(EditorEditing, TickResizeFollowsTheCursorAroundItsAnchor) {
  Fixture f;
  const int tick = AddTickOrCross(f.editor, ToolId::Tick, 300, 300, 0xFF, 4);  // side 44: 278..322
  const Rect s = f.editor.list.records[tick].rect;
  ASSERT_EQ(s, (Rect{278, 278, 322, 322}));
  // The bottom-right corner is anchored at the top-left.
  ResizeAnnotation(f.editor, tick, kHandleBottomRight, s, {}, 4, {278 + 50, 278 + 40});
  // The tick stays square and the larger pull, 50 against 40, sets its side. The size then follows
  // from the side, which was 44 at size 4.
  EXPECT_EQ(f.editor.list.records[tick].rect, (Rect{278, 278, 328, 328}));
  EXPECT_EQ(f.editor.list.records[tick].size, 5);
  ResizeAnnotation(f.editor, tick, kHandleBottomRight, s, {}, 4, {278 - 50, 278 - 10});
  EXPECT_EQ(f.editor.list.records[tick].rect, (Rect{228, 228, 278, 278})) << "crossing the anchor flips it";
  // Pulls of 2 and 4 pixels are below the smallest side, so it stops at 12 with size 1.
  ResizeAnnotation(f.editor, tick, kHandleBottomRight, s, {}, 4, {280, 282});
  EXPECT_EQ(f.editor.list.records[tick].rect, (Rect{278, 278, 290, 290}));
  EXPECT_EQ(f.editor.list.records[tick].size, 1);
}

TEST(EditorEditing, ResizeOfSizedKinds) {
  Fixture f;
  const int badge = AddNumberBadge(f.editor, 200, 200, 0xFF, 4);  // side 28
  const Rect b = f.editor.list.records[badge].rect;
  // Unlike the tick, the badge takes the smaller pull, 40 against 60, so it stays within the
  // dragged box. The side grows from 28 to 40 as the size goes from 4 to 7.
  ResizeAnnotation(f.editor, badge, kHandleBottomRight, b, {}, 4, {b.left + 60, b.top + 40});
  EXPECT_EQ(f.editor.list.records[badge].rect, (Rect{b.left, b.top, b.left + 40, b.top + 40}));
  EXPECT_EQ(f.editor.list.records[badge].size, 7);

  const int text = AddText(f.editor, L"abcd", 400, 400, 0xFF, 4, L"", 0);  // font 24: 48 x 24
  const Rect t = f.editor.list.records[text].rect;
  ResizeAnnotation(f.editor, text, kHandleBottomRight, t, {}, 4, {t.left + 96, t.top + 48});
  EXPECT_EQ(f.editor.list.records[text].size, 8);  // 4 * 2 + 0.5
  // The box is measured again at the new size and not stretched to the pointer's 96 x 48: 72 x 36
  // is what FakeMeasure gives four characters at font 36.
  EXPECT_EQ(f.editor.list.records[text].rect, (Rect{400, 400, 400 + 72, 400 + 36}));
}

// Every move of a corner drag scales the size the drag started with, so holding the mouse at
// one point keeps one size however many moves arrive there.
TEST(EditorEditing, CornerDragOfTextAndEmojiScalesTheStartSize) {
  struct Case {
    const char* what;
    bool emoji;
    int32_t dx, dy;  // the held point from the start bounds' top-left
    int32_t size;
  };
  // Pulling 84 wide text to 101 is a factor just above 1.2, and 10 * 1.2 + 0.5 cut to a whole
  // number is 12. The emoji's 50 / 42 gives 11.9, which also rounds to 12, and halving either
  // gives 5.
  const Case cases[] = {
      {"text pulled out 1.2x", false, 101, 51, 12},  // 84 x 42 at size 10
      {"text pushed in", false, 42, 21, 5},
      {"emoji pulled out", true, 50, 50, 12},  // 42 x 42 at size 10
      {"emoji pushed in", true, 21, 21, 5},
  };
  for (const Case& c : cases) {
    Fixture f;
    const int i = c.emoji ? AddEmoji(f.editor, L"\U0001F600", 300, 300, 10)
                          : AddText(f.editor, L"abcd", 300, 300, 0xFF, 10, L"", 0);
    const Rect b = BoundsOf(f.editor.list.records[i]);
    f.interaction.selected = i;
    ASSERT_EQ(f.Press({b.right + 6, b.bottom + 6}).outcome, PressOutcome::DragStarted) << c.what;
    ASSERT_EQ(f.editor.drag.mode, DragMode::Resize) << c.what;
    // Scaling the current size instead would turn 12 into 14 on the second move, so repeating the
    // same point exposes it.
    for (int move = 0; move < 8; ++move) {
      f.Move({b.left + c.dx, b.top + c.dy});
      EXPECT_EQ(f.editor.list.records[i].size, c.size) << c.what << ", move " << move;
    }
    f.Release();
    EXPECT_EQ(f.editor.list.records[i].size, c.size) << c.what;
  }
}

// A selection that names a hidden record (the redo tail) shows no frame, and the wheel, the
// arrow keys and its handles leave the record alone.
TEST(EditorEditing, AHiddenSelectionIsNotShownOrChanged) {
  Fixture f;
  const int r = f.Add(Shape(AnnotationKind::Rectangle, {100, 100, 200, 200}, 4));
  // Undo hides the record but keeps it in records, so index r can still be read below to show that
  // nothing changed.
  ASSERT_TRUE(Undo(f.editor.list));
  f.interaction.selected = r;
  EXPECT_FALSE(SelectionDecorationFor(f.editor.list, r, f.editor.view).has_value());
  EXPECT_EQ(HandleTestAnnotation(f.editor, r, f.Overlay(206, 206)), kHandleNone);
  EditorWheelNotch(f.editor, f.interaction, f.style, +1, false);
  EXPECT_FALSE(NudgeSelectedAnnotation(f.editor, f.interaction, kKeyRight, false));
  EXPECT_EQ(f.editor.list.records[r].size, 4);
  EXPECT_EQ(f.editor.list.records[r].rect, (Rect{100, 100, 200, 200}));
  // (206, 206) is where the bottom-right handle would be if the record were visible.
  EXPECT_NE(f.Press({206, 206}).outcome, PressOutcome::DragStarted) << "no corner of a hidden record";
}

TEST(EditorEditing, MovingAMagnifierLeavesItsSpot) {
  Fixture f;
  const int lens = AddMagnifier(f.editor, 400, 400, 0xFF, 4, 240);
  const Point spot = f.editor.list.records[lens].magnifier_point;
  const Rect before = f.editor.list.records[lens].rect;
  f.interaction.selected = -1;
  // Pressed 20 below the point the lens was added at, to take hold of the lens body and not the
  // spot's own handle; the Move mode confirms it.
  ASSERT_EQ(f.Press({400, 420}).outcome, PressOutcome::DragStarted);
  EXPECT_EQ(f.editor.drag.mode, DragMode::Move);
  f.Move({430, 440});
  f.Release();
  EXPECT_EQ(f.editor.list.records[lens].magnifier_point, spot);
  // The pointer travels by (30, 20), and the lens moves by exactly that.
  EXPECT_EQ(f.editor.list.records[lens].rect.left, before.left + 30);
  EXPECT_EQ(f.editor.list.records[lens].rect.top, before.top + 20);
}

TEST(EditorEditing, ShiftWheelStepsAlpha) {
  Fixture f;
  f.style.alpha = 255;
  EditorWheelNotch(f.editor, f.interaction, f.style, +1, true);
  EXPECT_EQ(f.style.alpha, 255);
  // Each notch takes off 26, from 255 to 229 and so on down to 47. The next step would give 21, so
  // it stops at the lower limit of 26.
  const int expected[] = {229, 203, 177, 151, 125, 99, 73, 47, 26};
  for (int a : expected) {
    EditorWheelNotch(f.editor, f.interaction, f.style, -1, true);
    EXPECT_EQ(f.style.alpha, a);
    // The alpha is also held in the top byte of the colour, and the two must stay equal.
    EXPECT_EQ(f.style.colour >> 24, static_cast<uint32_t>(a));
  }
}

TEST(EditorEditing, WheelSizesAndZoom) {
  Fixture f;
  f.style.size = 4;
  EditorWheelNotch(f.editor, f.interaction, f.style, +1, false);
  EXPECT_EQ(f.style.size, 5);
  // With nothing selected, the tool decides what the wheel changes: the zoom for the Magnifier,
  // the size for the tool before it.
  f.style.tool = ToolId::Magnifier;
  EditorWheelNotch(f.editor, f.interaction, f.style, +1, false);
  EXPECT_EQ(f.style.zoom, 269);  // 240 * 1.12 + 0.5
  const int lens = AddMagnifier(f.editor, 400, 400, 0xFF, 4, 600);
  f.interaction.selected = lens;
  EditorWheelNotch(f.editor, f.interaction, f.style, +1, false);
  // A further step of 1.12 would pass 600, so the zoom stays at that limit. The style still takes
  // over the selected lens's value, replacing 269.
  EXPECT_EQ(GetAnnotationZoom(f.editor.list, lens), 600);
  EXPECT_EQ(f.style.zoom, 600);
  const int rect = f.Add(Shape(AnnotationKind::Rectangle, {0, 0, 50, 50}, 3));
  f.interaction.selected = rect;
  EditorWheelNotch(f.editor, f.interaction, f.style, -1, false);
  EXPECT_EQ(GetAnnotationSize(f.editor.list, rect), 2);
  // The selected record's size goes from 3 to 2 and is copied into the style, which held 5 before.
  EXPECT_EQ(f.style.size, 2);
}

TEST(EditorEditing, ArrowKeysNudgeTheSelectedAnnotation) {
  Fixture f;
  const int r = f.Add(Shape(AnnotationKind::Rectangle, {100, 100, 150, 150}));
  EXPECT_FALSE(NudgeSelectedAnnotation(f.editor, f.interaction, kKeyLeft, false))
      << "without a selection the overlay moves the frame";
  f.interaction.selected = r;
  // The last argument chooses the step: true moves by 10 pixels and false by 1. Right by 10 and up
  // by 1 turns (100, 100) into (110, 99), with width and height unchanged.
  EXPECT_TRUE(NudgeSelectedAnnotation(f.editor, f.interaction, kKeyRight, true));
  EXPECT_TRUE(NudgeSelectedAnnotation(f.editor, f.interaction, kKeyUp, false));
  EXPECT_EQ(f.editor.list.records[r].rect, (Rect{110, 99, 160, 149}));
}

TEST(EditorEditing, UndoRestoresTheSelectionEvenWhenNoStepIsTaken) {
  Fixture f;
  f.Add(Shape(AnnotationKind::Rectangle, {0, 0, 50, 50}));
  f.interaction.selected = 0;
  EXPECT_TRUE(EditorUndo(f.editor, f.interaction, f.style));
  EXPECT_EQ(f.interaction.selected, -1);
  // Undo moves the selected index here so that a redo can select the same record again; -1 means
  // none.
  EXPECT_EQ(f.interaction.remembered, 0);
  EXPECT_TRUE(EditorRedo(f.editor, f.interaction, f.style));
  EXPECT_EQ(f.interaction.selected, 0);
  // A press on the canvas forgets what undo remembered.
  EditorUndo(f.editor, f.interaction, f.style);
  // With no tool and nothing at (500, 500), the press creates no record, so the forgotten index is
  // the one thing it changes for the redo that follows.
  f.style.tool = ToolId::None;
  f.Press({500, 500});
  EXPECT_EQ(f.interaction.remembered, -1);
  EXPECT_TRUE(EditorRedo(f.editor, f.interaction, f.style));
  EXPECT_EQ(f.interaction.selected, -1);
}

TEST(EditorEditing, ClickToolsAndDoubleClicks) {
  Fixture f;
  f.style.tool = ToolId::Number;
  // A badge is placed and selected by the press itself: the outcome is Changed and no drag has to
  // be released.
  EXPECT_EQ(f.Press({300, 300}).outcome, PressOutcome::Changed);
  EXPECT_EQ(AnnotationCount(f.editor.list), 1);
  EXPECT_EQ(f.interaction.selected, 0);

  f.interaction.selected = -1;
  f.style.tool = ToolId::Emoji;
  // With no emoji chosen, the tool must fall back to a default one instead of adding a record with
  // empty text.
  f.style.emoji.clear();
  f.Press({600, 600});
  ASSERT_EQ(AnnotationCount(f.editor.list), 2);
  EXPECT_EQ(f.editor.list.records[1].text, std::wstring(L"\U0001F600"));

  const int text = AddText(f.editor, L"note", 100, 700, 0xFF, 4, L"", 0);
  f.style.tool = ToolId::None;
  // "note" measures 48 x 24, so the box runs from (100, 700) to (148, 724) and holds the pressed
  // point.
  EXPECT_EQ(f.Press({110, 710}, true).outcome, PressOutcome::OpenTextOnHit);
  EXPECT_EQ(f.interaction.selected, text);
  // The same double click on empty canvas means finishing, so the hit decides between the two
  // outcomes.
  EXPECT_EQ(f.Press({900, 100}, true).outcome, PressOutcome::FinishWithCopy);
  f.style.tool = ToolId::Text;
  const PressResult open = f.Press({900, 100});
  EXPECT_EQ(open.outcome, PressOutcome::OpenNewText);
  // The press only reports where the text box should open, in source pixels; creating the text is
  // left to the caller.
  EXPECT_EQ(open.source_point, (Point{900, 100}));
  f.style.tool = ToolId::None;
  EXPECT_EQ(f.Press({900, 900}).outcome, PressOutcome::NotHandled);
  EXPECT_EQ(f.interaction.selected, -1);
}

TEST(EditorEditing, CursorsFollowTheHandlesAndKinds) {
  Fixture f;
  const int rect = f.Add(Shape(AnnotationKind::Rectangle, {100, 100, 300, 200}, 4, true));
  const int text = AddText(f.editor, L"note", 500, 500, 0xFF, 4, L"", 0);
  f.interaction.selected = rect;
  EXPECT_EQ(EditorCursorAt(f.editor, f.interaction, f.Overlay(94, 94)), EditorCursor::SizeNwse);
  EXPECT_EQ(EditorCursorAt(f.editor, f.interaction, f.Overlay(306, 94)), EditorCursor::SizeNesw);
  EXPECT_EQ(EditorCursorAt(f.editor, f.interaction, f.Overlay(200, 150)), EditorCursor::Hand);
  // The text shows its own cursor although the rectangle is the selected record, so records that
  // are not selected count too.
  EXPECT_EQ(EditorCursorAt(f.editor, f.interaction, f.Overlay(505, 505)), EditorCursor::IBeam);
  EXPECT_EQ(EditorCursorAt(f.editor, f.interaction, f.Overlay(800, 800)), EditorCursor::Overlay);
  (void)text;
}

TEST(EditorEditing, ResetEditorForgetsTheDrag) {
  Fixture f;
  f.Add(Shape(AnnotationKind::Rectangle, {100, 100, 300, 300}, 4, true));
  // The press lands inside a filled rectangle, which selects it and starts a drag that is
  // deliberately not released.
  ASSERT_EQ(f.Press({200, 200}).outcome, PressOutcome::DragStarted);
  EXPECT_TRUE(EditorDragging(f.editor));
  ResetEditor(f.editor);
  EXPECT_FALSE(EditorDragging(f.editor));
  // A mouse move that arrives after the reset must report that it did nothing, since the record it
  // was dragging is no longer the editor's concern.
  EXPECT_FALSE(EditorDrag(f.editor, f.Overlay(250, 250)));
}
