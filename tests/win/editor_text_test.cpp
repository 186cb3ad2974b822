// Editor text: measuring (lines, carriage returns, trailing spaces, missing faces), the line
// height at the clamped font size, and drawing with shadow, outline and text in that order.
#include "editor/text_render.h"

#include <gtest/gtest.h>

#include "editor/annotation_add.h"
#include "editor/canvas_view.h"
#include "editor/editor_state.h"
#include "editor/render_hooks.h"
#include "editor_test_support.h"

namespace {

constexpr uint32_t kGrey = 0xFF808080;
// The same red in two layouts: a ColourValue has red in its low byte and goes to the drawing
// calls, while kRedArgb matches what PixelAt returns.
constexpr ColourValue kRed = 0xFF0000FF;
constexpr uint32_t kRedArgb = 0xFFFF0000;

struct Census {
  int text = 0;     // near the text colour
  int white = 0;    // outline
  int dark = 0;     // shadow
};

// Sorts pixels by closeness to three colours that lie too far apart for one pixel to count twice.
// The grey background falls in no group: its channels are 128, at least 56 away from the shadow's
// and 127 from those of red or white.
Census Count(const TestImage& image, const Rect& area) {
  Census c;
  // The shadow's colour, 0x96 opaque, blended over the grey comes to 0xFF3F4348.
  const uint32_t shadow = Over(0x96121821, kGrey);
  for (int32_t y = area.top; y < area.bottom; ++y) {
    for (int32_t x = area.left; x < area.right; ++x) {
      const uint32_t px = image.At(x, y);
      c.text += Near(px, kRedArgb, 40);
      c.white += Near(px, 0xFFFFFFFF, 40);
      c.dark += Near(px, shadow, 30);
    }
  }
  return c;
}

// Draws at (10, 10) with a 40 pixel font and an empty face name. Finish runs before the image is
// copied out, so the copy holds all the drawing.
TestImage DrawOnGrey(const std::wstring& text, uint32_t style, int32_t w = 120, int32_t h = 120) {
  TestSurface surface(w, h, kGrey);
  DrawContext ctx(surface.graphics.get());
  DrawEditorText(ctx, text, 10, 10, 40, L"", style, kRed);
  EXPECT_EQ(ctx.LastFailure(), Gdiplus::Ok);
  surface.Finish();
  return surface.image;
}

}  // namespace

TEST(EditorText, MeasuresLinesIgnoringCarriageReturnsAndCountingTrailingSpaces) {
  // The size of a single "A" is the unit for the line and space checks below.
  const PixelSize one = MeasureEditorText(L"A", 30, L"", 0);
  ASSERT_GT(one.width, 0);
  EXPECT_GE(one.height, 30) << "a line is at least the font size high";

  EXPECT_EQ(MeasureEditorText(L"", 30, L"", 0), (PixelSize{0, 0}));
  // A carriage return alone counts as no text at all, so it does not even open a line.
  EXPECT_EQ(MeasureEditorText(L"\r", 30, L"", 0), (PixelSize{0, 0}));
  EXPECT_EQ(MeasureEditorText(L"A\r\nB", 30, L"", 0), MeasureEditorText(L"A\nB", 30, L"", 0));
  EXPECT_EQ(MeasureEditorText(L"A\nB", 30, L"", 0).height, 2 * one.height);
  EXPECT_EQ(MeasureEditorText(L"A\n", 30, L"", 0).height, 2 * one.height) << "an empty last line keeps its row";
  EXPECT_GT(MeasureEditorText(L"A   ", 30, L"", 0).width, one.width + 10) << "trailing spaces count";
  EXPECT_GT(MeasureEditorText(L"WWWW", 30, L"", kTextBold).width, MeasureEditorText(L"WWWW", 30, L"", 0).width);
  EXPECT_EQ(MeasureEditorText(L"WWWW", 30, L"", kTextOutline | kTextShadow),
            MeasureEditorText(L"WWWW", 30, L"", 0)) << "outline and shadow do not change the size";
  EXPECT_EQ(MeasureEditorText(L"Quillet", 30, L"No Such Face Anywhere", 0), MeasureEditorText(L"Quillet", 30, L"", 0))
      << "a missing face measures as the fallback face";
  EXPECT_GT(MeasureEditorText(L"A", 60, L"", 0).height, one.height);
}

TEST(EditorText, LineHeightUsesTheFontSizeOfTheClampedSizeIndex) {
  CanvasView roomy;
  SetView(roomy, {0, 0, 1000, 800}, 1.0f, 0, 0, 1000, 800);
  // The expected sizes here fit 12 + 3 * index: index 6 gives 30 and index 1 gives 15.
  EXPECT_EQ(EditorFontPixels(6, roomy), 30);
  EXPECT_EQ(EditorTextLineHeight(6, L"", 0, roomy), MeasureEditorText(L"A", 30, L"", 0).height);

  CanvasView tiny;  // a 20 x 20 selection allows size 1 only: 15 pixels
  SetView(tiny, {0, 0, 20, 20}, 1.0f, 0, 0, 20, 20);
  EXPECT_EQ(EditorFontPixels(6, tiny), 15);
  // The lower end is clamped too: index 0 gives the 15 pixels of index 1, even with plenty of
  // room.
  EXPECT_EQ(EditorFontPixels(0, roomy), 15);
  EXPECT_EQ(EditorTextLineHeight(6, L"", 0, tiny), MeasureEditorText(L"A", 15, L"", 0).height);
}

// Draws one glyph in four styles and compares the colour counts. The plain version sets the
// expected amount of text colour and shows that white and shadow pixels come only from the styles.
TEST(EditorText, ShadowThenOutlineThenTheTextItself) {
  const Rect area{0, 0, 120, 120};
  const Census plain = Count(DrawOnGrey(L"W", 0), area);
  const Census outlined = Count(DrawOnGrey(L"W", kTextOutline), area);
  const Census shadowed = Count(DrawOnGrey(L"W", kTextShadow), area);
  const Census both = Count(DrawOnGrey(L"W", kTextOutline | kTextShadow), area);

  EXPECT_GT(plain.text, 100);
  EXPECT_EQ(plain.white, 0);
  EXPECT_EQ(plain.dark, 0);
  EXPECT_GT(outlined.white, 40);
  EXPECT_EQ(outlined.dark, 0);
  EXPECT_GT(shadowed.dark, 20);
  EXPECT_EQ(shadowed.white, 0);
  EXPECT_GT(both.white, 40);
  EXPECT_GT(both.dark, 0) << "the shadow reaches past the outline";
  // The text is drawn last, so neither the outline nor the shadow eats into it; only its
  // anti-aliased rim blends into them, which costs more of a thin face than of a bold one.
  for (const Census* c : {&outlined, &shadowed, &both}) EXPECT_NEAR(c->text, plain.text, plain.text / 6);
}

TEST(EditorText, LinesAreDrawnOneLineHeightApartAndEmptyLinesKeepTheirRow) {
  const int32_t line = MeasureEditorText(L"A", 40, L"", 0).height;
  // Three line heights with a margin of 10 above and below, so the last line is not cut off by the
  // edge of the image.
  const TestImage image = DrawOnGrey(L"A\n\nB", 0, 120, 10 + 3 * line + 10);
  EXPECT_GT(Count(image, {0, 10, 120, 10 + line}).text, 50);
  // The band begins four rows late, so ink of the first line that reaches slightly below its row
  // is not counted.
  EXPECT_EQ(Count(image, {0, 10 + line + 4, 120, 10 + 2 * line}).text, 0) << "the empty line";
  EXPECT_GT(Count(image, {0, 10 + 2 * line, 120, 10 + 3 * line}).text, 50);
}

// Works on the global editor, so the order matters: the state is reset, then the source and view
// are set, and the hooks go in before AddText, which measures the new record through them.
TEST(EditorText, TextRecordsAreMeasuredThroughTheHookAndDrawnInsideTheirBox) {
  const TestImage source(300, 120, kGrey);
  ResetEditor(g_editor);
  SetSourceImage(g_editor.view, source.View());
  SetView(g_editor.view, {0, 0, 300, 120}, 1.0f, 0, 0, 300, 120);
  InstallEditorRenderHooks(g_editor.hooks);

  const int index = AddText(g_editor, L"Tyg\nxx", 40, 20, kRed, 8, L"", 0);  // font 36 pixels
  ASSERT_GE(index, 0);
  const Rect box = g_editor.list.records[index].rect;
  EXPECT_EQ(box.Width(), MeasureEditorText(L"Tyg\nxx", 36, L"", 0).width);
  EXPECT_EQ(box.Height(), MeasureEditorText(L"Tyg\nxx", 36, L"", 0).height);
  // The text has six characters including the line break, so the limit is 6 * 36 = 216 pixels.
  EXPECT_LT(box.Width(), 6 * 36) << "measured, not the character-count estimate";

  const ExportedPixels e = ExportPixels(g_editor.list, source, {0, 0, 300, 120});
  ASSERT_TRUE(e.ok);
  const Census inside = Count(e.image, box);
  // Counting the whole picture as well as the box shows any text pixel that lands outside it,
  // because the two totals would then differ.
  const Census all = Count(e.image, {0, 0, 300, 120});
  EXPECT_GT(inside.text, 100);
  EXPECT_EQ(all.text, inside.text) << "nothing outside the measured box";

  // Later tests share g_editor, so the hooks and records are cleared. The empty view replaces the
  // one pointing into `source`, whose pixels are gone when this test returns.
  g_editor.hooks = {};
  ResetEditor(g_editor);
  SetSourceImage(g_editor.view, ConstPixelView{});
}

TEST(EditorText, TextInViewIsPlacedAndScaledByTheCanvasTransform) {
  struct Ink {
    // Starts inside out, so the first matching pixel sets all four edges. If nothing was drawn it
    // stays that way, and the left-before-right assertions below catch it.
    Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  };
  auto ink_at_scale = [](float scale) {
    CanvasView view;
    // The view starts at overlay (5, 5) and shows source (100, 50) there. Source x 110 therefore
    // lands at 5 + 10 * 1 = 15, or at 5 + 10 * 2 = 25 with the scale doubled.
    SetView(view, {5, 5, 240, 160}, scale, 100, 50, 100, 75);
    TestSurface surface(260, 180, kGrey);
    DrawContext ctx(surface.graphics.get());
    DrawEditorTextInView(ctx, view, L"H", 110, 60, 6, L"", 0, kRed);  // font 30 pixels
    surface.Finish();
    Ink ink;
    for (int32_t y = 0; y < 180; ++y) {
      for (int32_t x = 0; x < 260; ++x) {
        if (!Near(surface.image.At(x, y), kRedArgb, 60)) continue;
        // The + 1 makes right and bottom exclusive, so Height() is the true number of rows.
        ink.box = {std::min(ink.box.left, x), std::min(ink.box.top, y), std::max(ink.box.right, x + 1),
                   std::max(ink.box.bottom, y + 1)};
      }
    }
    return ink.box;
  };
  const Rect one = ink_at_scale(1.0f);
  const Rect two = ink_at_scale(2.0f);
  ASSERT_LT(one.left, one.right);
  ASSERT_LT(two.left, two.right);
  // Source (110, 60) is overlay (15, 15) at scale 1 and (25, 25) at scale 2; the glyph starts
  // a little inside its layout box.
  EXPECT_GE(one.left, 15);
  EXPECT_GE(one.top, 15);
  EXPECT_LT(one.left, 25);
  EXPECT_GE(two.left, 25);
  EXPECT_GE(two.top, 25);
  // Doubling the scale should about double the glyph height. The range leaves room for rounding to
  // whole pixels and for soft edges.
  const double ratio = double(two.Height()) / one.Height();
  EXPECT_GT(ratio, 1.7);
  EXPECT_LT(ratio, 2.3);
}
