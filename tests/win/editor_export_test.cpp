// The export: exactly the framed region, its pixels (alpha included) copied, the visible
// annotations drawn over them and cut at the frame, alpha forced to opaque unless kept.
#include "editor/editor_export.h"

#include <gtest/gtest.h>

#include "editor/canvas_view.h"
#include "editor/editor_state.h"
#include "editor/undo_history.h"
#include "editor_test_support.h"

namespace {

constexpr ColourValue kRed = 0xFF0000FF;  // 0xAABBGGRR
constexpr uint32_t kRedArgb = 0xFFFF0000;
// Red and blue are both zero here, so the two byte orders give the same number for green.
constexpr ColourValue kGreen = 0xFF00C000;
constexpr uint32_t kGreenArgb = 0xFF00C000;

Annotation Arrow(Point tail, Point tip, int32_t size) {
  Annotation a;
  a.kind = AnnotationKind::Arrow;
  a.points = {tail, tip};
  a.colour = kRed;
  a.size = size;
  return a;
}

}  // namespace

TEST(EditorExport, FourVariantsCopyTheFrameAndForceAlphaUnlessKept) {
  TestImage source = GradientImage(60, 40);
  // Both patches lie inside the frame, whose origin is (10, 5): source (14, 9) in the first is
  // exported as (4, 4), source (22, 9) in the second as (12, 4).
  source.Fill({12, 6, 20, 14}, 0x00123456);  // fully transparent, colour bytes kept
  source.Fill({20, 6, 28, 14}, 0x80654321);  // half transparent
  const Rect selection{10, 5, 50, 35};
  std::vector<Annotation> records;
  records.push_back(FilledRect({30, 15, 40, 25}, kRed));
  const AnnotationList list = ListOf(std::move(records));

  struct Variant {
    bool with_annotations;
    bool keep_alpha;
  };
  for (const Variant v : {Variant{true, false}, Variant{false, false}, Variant{true, true}, Variant{false, true}}) {
    SCOPED_TRACE(::testing::Message() << "annotations " << v.with_annotations << ", keep alpha " << v.keep_alpha);
    const ExportedPixels e = ExportPixels(list, source, selection, v.with_annotations, v.keep_alpha);
    ASSERT_TRUE(e.ok);
    ASSERT_EQ(e.image.width, 40);
    ASSERT_EQ(e.image.height, 30);
    // Forcing alpha amounts to an OR on the top byte: 0x00123456 must come out as 0xFF123456 and
    // 0x80654321 as 0xFF654321, neither blended nor premultiplied. With alpha kept the mask is 0
    // and the pixel must match as it is.
    const uint32_t opaque = v.keep_alpha ? 0 : 0xFF000000;
    EXPECT_EQ(e.At(0, 0), source.At(10, 5));
    EXPECT_EQ(e.At(39, 29), source.At(49, 34));
    EXPECT_EQ(e.At(4, 4), source.At(14, 9) | opaque);
    EXPECT_EQ(e.At(12, 4), source.At(22, 9) | opaque);
    // (25, 15) is source (35, 20), inside the rectangle; (19, 15) below is source (29, 20), one
    // column left of its edge at 30.
    EXPECT_EQ(e.At(25, 15), v.with_annotations ? kRedArgb : source.At(35, 20));
    EXPECT_EQ(e.At(19, 15), source.At(29, 20)) << "beside the rectangle";
  }
}

TEST(EditorExport, EdgeFramesAndRefusals) {
  const TestImage source = GradientImage(30, 20);
  TestImage translucent = GradientImage(30, 20);
  translucent.Set(7, 3, 0x10ABCDEF);
  const ExportedPixels one = ExportPixels({}, translucent, {7, 3, 8, 4});
  ASSERT_TRUE(one.ok);
  ASSERT_EQ(one.image.width, 1);
  ASSERT_EQ(one.image.height, 1);
  EXPECT_EQ(one.At(0, 0), 0xFFABCDEFu) << "one pixel, alpha 255";

  // Part of the frame outside the source image stays transparent black.
  const ExportedPixels partly = ExportPixels({}, source, {25, 15, 35, 25}, true, true);
  ASSERT_TRUE(partly.ok);
  // (4, 4) is source (29, 19), the last pixel of the 30 x 20 image; one step right or down is
  // outside it. Alpha is kept in this export so that untouched pixels still read as 0.
  EXPECT_EQ(partly.At(4, 4), source.At(29, 19));
  EXPECT_EQ(partly.At(5, 4), 0u);
  EXPECT_EQ(partly.At(4, 5), 0u);

  EXPECT_FALSE(RenderEditorExport({}, source.View(), {5, 5, 5, 9}, true, false)) << "no width";
  EXPECT_FALSE(RenderEditorExport({}, source.View(), {5, 5, 9, 4}, true, false)) << "negative height";
  EXPECT_FALSE(RenderEditorExport({}, ConstPixelView{}, {0, 0, 4, 4}, true, false)) << "no source image";
}

TEST(EditorExport, AnArrowLeavingTheFrameIsCutAtItsEdge) {
  const TestImage source(220, 80, 0xFFFFFFFF);
  std::vector<Annotation> records;
  records.push_back(Arrow({40, 40}, {160, 40}, 4));
  const AnnotationList list = ListOf(std::move(records));

  const ExportedPixels cut = ExportPixels(list, source, {0, 0, 100, 80});
  const ExportedPixels whole = ExportPixels(list, source, {0, 0, 220, 80});
  ASSERT_TRUE(cut.ok);
  ASSERT_TRUE(whole.ok);
  ASSERT_EQ(cut.image.width, 100);
  for (int32_t x = 90; x < 100; ++x) EXPECT_EQ(cut.At(x, 40), kRedArgb) << "shaft up to the edge, x " << x;
  EXPECT_EQ(whole.At(155, 40), kRedArgb) << "the head exists, beyond the frame";
  // The cut export is the frame's part of the whole drawing, pixel for pixel: cut, not squeezed.
  int differing = 0;
  for (int32_t y = 0; y < 80; ++y) {
    for (int32_t x = 0; x < 100; ++x) differing += cut.At(x, y) != whole.At(x, y);
  }
  EXPECT_EQ(differing, 0);

  // A frame further right starts in the middle of the shaft and ends with the head.
  const ExportedPixels right = ExportPixels(list, source, {100, 20, 200, 60});
  ASSERT_TRUE(right.ok);
  // The frame starts at (100, 20), so these three probes are source x 100 in the shaft, 155 in the
  // head and 170 past the tip at 160, all on row 40.
  EXPECT_EQ(right.At(0, 20), kRedArgb);
  EXPECT_EQ(right.At(55, 20), kRedArgb);
  EXPECT_EQ(right.At(70, 20), 0xFFFFFFFFu) << "beyond the tip";
}

TEST(EditorExport, AfterTwoAnnotationsAndOneUndoOnlyTheFirstIsExported) {
  const TestImage source = GradientImage(200, 120);
  ResetEditor(g_editor);
  SetSourceImage(g_editor.view, source.View());
  // At scale 1 with the view on source (50, 20), export (20, 20) is source (70, 40) in the red
  // rectangle and (60, 50) is source (110, 70) in the green one.
  SetView(g_editor.view, {0, 0, 100, 80}, 1.0f, 50, 20, 100, 80);
  PushRecord(g_editor.list, FilledRect({60, 30, 80, 50}, kRed));
  PushRecord(g_editor.list, FilledRect({100, 60, 120, 80}, kGreen));
  ASSERT_TRUE(Undo(g_editor.list));

  auto exported_at = [](const std::optional<EditorExportImage>& e, int32_t x, int32_t y) {
    return PixelAt(e->pixels, x, y);
  };
  // This overload takes neither a list nor a source and works from g_editor.
  std::optional<EditorExportImage> e = RenderEditorExport(true, false);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->pixels.width, 100);
  EXPECT_EQ(e->pixels.height, 80);
  EXPECT_EQ(exported_at(e, 20, 20), kRedArgb);
  EXPECT_EQ(exported_at(e, 60, 50), source.At(110, 70)) << "the undone record is in the redo tail";
  // The caller owns the bitmap handle. Pixels are read before it is deleted, and it is deleted
  // before e is assigned again, or the handle would be lost.
  DeleteObject(e->dib);

  ASSERT_TRUE(Redo(g_editor.list));
  e = RenderEditorExport(true, false);
  ASSERT_TRUE(e);
  EXPECT_EQ(exported_at(e, 60, 50), kGreenArgb);
  DeleteObject(e->dib);

  e = RenderEditorExport(false, false);
  ASSERT_TRUE(e);
  EXPECT_EQ(exported_at(e, 20, 20), source.At(70, 40)) << "the clean image";
  DeleteObject(e->dib);

  SetSourceImage(g_editor.view, ConstPixelView{});
  EXPECT_FALSE(RenderEditorExport(true, false)) << "no source image";
  ResetEditor(g_editor);
}

// A pen stroke recorded one point per mouse move over a long drag, here 46,000 points walking
// back and forth over the frame: every one of its passes reaches the export, and the rows
// between them stay clear.
TEST(EditorExport, AVeryLongPenStrokeIsExportedWhole) {
  const TestImage source(620, 420, 0xFFFFFFFF);
  Annotation stroke;
  stroke.kind = AnnotationKind::Pen;
  stroke.colour = kRed;
  stroke.size = 2;
  for (int32_t row = 0, y = 10; y <= 400; ++row, y += 5) {
    // Odd rows run right to left, so each row starts at the side where the last one ended and the
    // joins are short 5-pixel steps at x = 600 or x = 20. 79 rows of 581 points make 45,899.
    for (int32_t i = 0; i <= 580; ++i) stroke.points.push_back({row % 2 ? 600 - i : 20 + i, y});
  }
  ASSERT_GT(stroke.points.size(), 45000u);
  stroke.rect = {20, 10, 601, 401};
  std::vector<Annotation> records;
  records.push_back(std::move(stroke));
  const ExportedPixels e = ExportPixels(ListOf(std::move(records)), source, {0, 0, 620, 420});
  ASSERT_TRUE(e.ok);
  int missing = 0, smeared = 0;
  for (int32_t y = 10; y <= 400; y += 5)
    for (int32_t x = 30; x <= 590; x += 7) {
      missing += !Near(e.At(x, y), kRedArgb, 40);
      // Passes are 5 apart and 2 wide, so row y + 3 lies clear of the pass above and the one
      // below. The last pass has none below it and is left out.
      if (y < 400) smeared += !Near(e.At(x, y + 3), 0xFFFFFFFF, 40);
    }
  EXPECT_EQ(missing, 0) << "every pass of the stroke is drawn";
  EXPECT_EQ(smeared, 0) << "and nothing between the passes";
  // (10, 200) is on the row of a pass, but 10 pixels left of its end at x = 20.
  EXPECT_TRUE(Near(e.At(10, 200), 0xFFFFFFFF, 0)) << "nothing beyond its ends";
}
