// The overlay-side drawing: the canvas (source region, visible records, the shape being dragged
// out, clipped to the view), the selection decoration, the rounded-rectangle helper, and the
// drawing context that records a failure and goes on.
#include <gtest/gtest.h>

#include "editor/annotation_render.h"
#include "editor/canvas_view.h"
#include "editor/draw_context.h"
#include "editor/editor_state.h"
#include "editor_test_support.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000;
constexpr ColourValue kRed = 0xFF0000FF;  // 0xAABBGGRR
constexpr uint32_t kRedArgb = 0xFFFF0000;
constexpr uint32_t kHandleBlue = 0xFF0080D6;
constexpr uint32_t kSlate = 0xFF2F6F8F;

Annotation TwoPoint(AnnotationKind kind, Point a, Point b) {
  Annotation r;
  r.kind = kind;
  r.points = {a, b};
  r.colour = kRed;
  return r;
}

// 8 x 8 blocks of distinct flat colours, so enlarged interiors keep their colour.
TestImage BlockImage(int32_t w, int32_t h) {
  TestImage image(w, h);
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t bx = x / 8, by = y / 8;
      image.Set(x, y, 0xFF000000 | ((bx * 37 + by * 11) & 0xFF) << 16 | ((by * 53) & 0xFF) << 8 | ((bx * 29 + 64) & 0xFF));
    }
  }
  return image;
}

int ChangedPixels(const TestImage& image, uint32_t background) {
  int changed = 0;
  for (int32_t y = 0; y < image.height; ++y) {
    for (int32_t x = 0; x < image.width; ++x) changed += image.At(x, y) != background;
  }
  return changed;
}

}  // namespace

TEST(EditorCanvas, AtScaleOneSourcePixelsStaySharpAndEverythingIsClippedToTheView) {
  const TestImage source = GradientImage(200, 150);
  EditorState editor;
  SetSourceImage(editor.view, source.View());
  SetView(editor.view, {20, 10, 80, 60}, 1.0f, 30, 40, 80, 60);  // selection (30, 40)-(110, 100)
  editor.list.records.push_back(FilledRect({40, 50, 50, 60}));
  editor.list.records.push_back(FilledRect({90, 80, 300, 300}));  // runs past the view
  editor.list.records.push_back(FilledRect({60, 70, 70, 80}));    // redo tail
  editor.list.visible = 2;
  editor.pending.record = FilledRect({60, 45, 65, 50});
  editor.pending.in_progress = true;

  TestSurface surface(160, 120, kBlack);
  DrawContext ctx(surface.graphics.get());
  DrawCanvas(ctx, editor);
  // The transform and the clip are the caller's again afterwards.
  if (UniqueBrush white = [] {
        Gdiplus::GpSolidFill* b = nullptr;
        gdip::GdipCreateSolidFill(0xFFFFFFFF, &b);
        return UniqueBrush(b);
      }()) {
    gdip::GdipFillRectangleI(surface.graphics.get(), white.get(), 0, 0, 4, 4);
  }
  surface.Finish();
  const TestImage& out = surface.image;
  EXPECT_EQ(ctx.LastFailure(), Gdiplus::Ok);

  for (const Point p : {Point{0, 0}, Point{1, 1}, Point{79, 0}, Point{0, 59}, Point{5, 30}, Point{70, 3}}) {
    EXPECT_EQ(out.At(20 + p.x, 10 + p.y), source.At(30 + p.x, 40 + p.y)) << "view pixel " << p.x << ", " << p.y;
  }
  EXPECT_EQ(out.At(35, 25), kRedArgb) << "a record at its place";
  EXPECT_EQ(out.At(52, 17), kRedArgb) << "the shape being dragged out";
  EXPECT_EQ(out.At(55, 45), source.At(65, 75)) << "the redo tail is not drawn";
  EXPECT_EQ(out.At(90, 65), kRedArgb);
  EXPECT_EQ(out.At(110, 65), kBlack) << "cut at the view's right edge";
  EXPECT_EQ(out.At(90, 75), kBlack) << "cut at the view's bottom edge";
  EXPECT_EQ(out.At(19, 30), kBlack);
  EXPECT_EQ(out.At(2, 2), 0xFFFFFFFFu);
}

TEST(EditorCanvas, ZoomedAndPannedCanvasStretchesThePartInView) {
  const TestImage source = BlockImage(200, 150);
  EditorState editor;
  SetSourceImage(editor.view, source.View());
  // 50 x 40 of the 80 x 60 selection fit the view: the rest is reached by panning.
  SetView(editor.view, {10, 10, 100, 80}, 2.0f, 40, 32, 80, 60);
  editor.list.records.push_back(FilledRect({60, 52, 70, 62}));
  editor.list.visible = 1;

  for (const int32_t pan_x : {0, 8}) {
    SCOPED_TRACE(::testing::Message() << "pan " << pan_x);
    SetPan(editor.view, pan_x, 0);
    TestSurface surface(130, 100, kBlack);
    DrawContext ctx(surface.graphics.get());
    DrawCanvas(ctx, editor);
    surface.Finish();
    const TestImage& out = surface.image;
    // The middle of the 8 x 8 block at source (48..56, 40..48) lands 16 x 16 overlay pixels wide.
    const int32_t block_x = 10 + (52 - 40 - pan_x) * 2;
    const int32_t block_y = 10 + (44 - 32) * 2;
    EXPECT_TRUE(Near(out.At(block_x, block_y), source.At(52, 44), 6)) << Hex(out.At(block_x, block_y));
    // The record at source (60..70, 52..62) covers overlay (50..70, 50..70) without pan.
    const int32_t rect_x = 10 + (65 - 40 - pan_x) * 2;
    EXPECT_TRUE(Near(out.At(rect_x, 10 + (57 - 32) * 2), kRedArgb, 6));
    EXPECT_EQ(out.At(115, 50), kBlack) << "nothing past the view";
  }
}

TEST(EditorCanvas, NothingIsDrawnWithoutASourceImage) {
  EditorState editor;
  SetView(editor.view, {0, 0, 50, 50}, 1.0f, 0, 0, 50, 50);
  editor.list.records.push_back(FilledRect({5, 5, 20, 20}));
  editor.list.visible = 1;
  TestSurface surface(60, 60, kBlack);
  DrawContext ctx(surface.graphics.get());
  DrawCanvas(ctx, editor);
  surface.Finish();
  EXPECT_EQ(ChangedPixels(surface.image, kBlack), 0);
}

TEST(EditorSelection, FrameCornersKnobAndEndHandles) {
  EditorState editor;
  SetView(editor.view, {0, 0, 300, 200}, 1.0f, 0, 0, 300, 200);
  editor.list.records.push_back(FilledRect({50, 50, 81, 80}));    // frame 41 wide: knob
  editor.list.records.push_back(FilledRect({150, 50, 180, 80}));  // frame 40 wide: none
  editor.list.records.push_back(TwoPoint(AnnotationKind::Line, {20, 150}, {120, 150}));
  editor.list.records.push_back(TwoPoint(AnnotationKind::Arrow, {160, 150}, {260, 150}));
  Annotation lens;
  lens.kind = AnnotationKind::Magnifier;
  lens.rect = {200, 20, 260, 60};
  lens.magnifier_point = {240, 100};
  editor.list.records.push_back(std::move(lens));
  editor.list.visible = editor.list.records.size();

  TestSurface surface(300, 200, kBlack);
  DrawContext ctx(surface.graphics.get());
  for (int i = 0; i < 5; ++i) DrawSelection(ctx, editor, i);
  surface.Finish();
  const TestImage& out = surface.image;
  EXPECT_EQ(ctx.LastFailure(), Gdiplus::Ok);

  // Frame (45, 45, 41, 40): corner dots in blue, the 1.4-pixel frame in slate along the edges.
  EXPECT_TRUE(Near(out.At(45, 45), kHandleBlue, 8)) << Hex(out.At(45, 45));
  EXPECT_TRUE(Near(out.At(86, 85), kHandleBlue, 8)) << Hex(out.At(86, 85));
  EXPECT_TRUE(Near(out.At(65, 45), kSlate, 40)) << Hex(out.At(65, 45));
  EXPECT_EQ(out.At(65, 65), kBlack) << "the frame is an outline";
  // Knob of diameter 10 centred 7 pixels above the top edge of the wider frame only.
  EXPECT_TRUE(Near(out.At(62, 38), kHandleBlue, 8)) << Hex(out.At(62, 38));
  EXPECT_TRUE(Near(out.At(65, 44), kSlate, 40) || Near(out.At(66, 44), kSlate, 40)) << "stem";
  EXPECT_EQ(out.At(162, 38), kBlack);
  EXPECT_EQ(out.At(165, 41), kBlack);
  EXPECT_EQ(out.At(165, 34), kBlack);
  // Line ends: white start dot, slate end dot; arrow ends: white start, blue end.
  EXPECT_TRUE(Near(out.At(20, 150), 0xFFFFFFFF, 8)) << Hex(out.At(20, 150));
  EXPECT_TRUE(Near(out.At(120, 150), kSlate, 8)) << Hex(out.At(120, 150));
  EXPECT_TRUE(Near(out.At(160, 150), 0xFFFFFFFF, 8)) << Hex(out.At(160, 150));
  EXPECT_TRUE(Near(out.At(260, 150), kHandleBlue, 8)) << Hex(out.At(260, 150));
  // The magnifier's spot: a slate dot with a cross through it.
  EXPECT_TRUE(Near(out.At(240, 100), kSlate, 8)) << Hex(out.At(240, 100));
  EXPECT_TRUE(Near(out.At(240, 108), kSlate, 40) || Near(out.At(239, 108), kSlate, 40)) << "cross";

  TestSurface untouched(60, 60, kBlack);
  DrawContext other(untouched.graphics.get());
  DrawSelection(other, editor, 5);
  DrawSelection(other, editor, -1);
  untouched.Finish();
  EXPECT_EQ(ChangedPixels(untouched.image, kBlack), 0) << "an index outside the list draws nothing";
}

TEST(EditorRoundedRect, FillsInsideItsArcsAndOutlinesOnlyWithAnAlphaBorder) {
  struct Case {
    uint32_t border;
    bool outlined;
  };
  for (const Case c : {Case{0xFFFF0000, true}, Case{0x00FF0000, false}}) {
    SCOPED_TRACE(Hex(c.border));
    TestSurface surface(80, 60, kBlack);
    gdip::GdipSetPixelOffsetMode(surface.graphics.get(), Gdiplus::PixelOffsetModeHalf);
    DrawContext ctx(surface.graphics.get());
    DrawRoundedRect(ctx, 10, 10, 60, 40, 8, 0xFF00FF00, c.border);
    surface.Finish();
    const TestImage& out = surface.image;
    EXPECT_EQ(out.At(40, 30), 0xFF00FF00u);
    EXPECT_EQ(out.At(11, 11), kBlack) << "outside the corner arc";
    EXPECT_EQ(out.At(13, 13), 0xFF00FF00u) << "inside it";
    // The 1-pixel border sits on the left edge, across pixels 9 and 10.
    const int redness = std::max((out.At(9, 30) >> 16) & 0xFF, (out.At(10, 30) >> 16) & 0xFF);
    if (c.outlined) {
      EXPECT_GT(redness, 100);
    } else {
      EXPECT_EQ(redness, 0);
    }
  }
}

TEST(EditorDrawContext, AFailedCallIsRecordedAndDrawingGoesOn) {
  TestSurface surface(40, 40, kBlack);
  DrawContext ctx(surface.graphics.get());
  // While its device context is out, the graphics refuses every call.
  HDC dc = nullptr;
  ASSERT_EQ(gdip::GdipGetDC(surface.graphics.get(), &dc), Gdiplus::Ok);
  DrawAnnotation(ctx, FilledRect({0, 0, 10, 10}));
  gdip::GdipReleaseDC(surface.graphics.get(), dc);
  EXPECT_NE(ctx.LastFailure(), Gdiplus::Ok);

  DrawAnnotation(ctx, FilledRect({20, 20, 30, 30}));
  surface.Finish();
  EXPECT_EQ(surface.image.At(25, 25), kRedArgb) << "the next record is drawn";
  EXPECT_NE(ctx.LastFailure(), Gdiplus::Ok) << "the failure stays recorded";

  // A mosaic or a magnifier without a canvas draws nothing and fails nothing.
  TestSurface plain(40, 40, kBlack);
  DrawContext no_canvas(plain.graphics.get());
  Annotation mosaic = FilledRect({0, 0, 30, 30});
  mosaic.kind = AnnotationKind::Mosaic;
  DrawAnnotation(no_canvas, mosaic);
  mosaic.kind = AnnotationKind::Magnifier;
  DrawAnnotation(no_canvas, mosaic);
  plain.Finish();
  EXPECT_EQ(ChangedPixels(plain.image, kBlack), 0);
  EXPECT_EQ(no_canvas.LastFailure(), Gdiplus::Ok);
}
