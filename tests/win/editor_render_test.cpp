// Annotation drawing, checked through the export into a known background: every kind lands
// where the model puts it. Wine's GDI+ does not anti-alias lines, ellipses and paths, so probes
// sit inside shapes and well away from their edges, and colours are compared with a tolerance.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <utility>

#include "editor/annotation_geometry.h"
#include "editor/annotation_render.h"
#include "editor/draw_context.h"
#include "editor_test_support.h"

namespace {

// ARGB 0xAARRGGBB to the editor's 0xAABBGGRR.
constexpr ColourValue FromArgb(uint32_t argb) {
  return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFF) | ((argb & 0xFF) << 16);
}

constexpr uint32_t kGrey = 0xFF808080;
constexpr uint32_t kBlue = 0xFF2050C0;
constexpr int kTolerance = 12;

Annotation Shape(AnnotationKind kind, Rect rect, uint32_t argb = kBlue, int32_t size = 4) {
  Annotation a;
  a.kind = kind;
  a.rect = rect;
  a.colour = FromArgb(argb);
  a.size = size;
  return a;
}

Annotation Stroke(AnnotationKind kind, std::vector<Point> points, uint32_t argb = kBlue, int32_t size = 4) {
  Annotation a;
  a.kind = kind;
  a.points = std::move(points);
  a.colour = FromArgb(argb);
  a.size = size;
  return a;
}

struct Probe {
  Point at;  // source pixels
  uint32_t argb;
};

struct KindCase {
  const char* name;
  std::function<Annotation()> make;
  std::vector<Probe> probes;
};

const Rect kSelection{20, 10, 180, 140};

uint32_t ExportedAt(const ExportedPixels& e, Point source) {
  return e.At(source.x - kSelection.left, source.y - kSelection.top);
}

}  // namespace

TEST(EditorRenderKinds, EachKindLandsWhereTheModelSays) {
  const uint32_t marker = Over(0x78000000 | (kBlue & 0xFFFFFF), kGrey);
  const uint32_t marker_box = Over(0x56000000 | (kBlue & 0xFFFFFF), kGrey);
  const uint32_t halo = Over(0x69FFFFFF, kGrey);
  const std::vector<KindCase> cases = {
      // Tick in (40,30)-(100,90): down to the corner (64, 84), then up towards (94, 36).
      {"tick", [] { return Shape(AnnotationKind::Tick, {40, 30, 100, 90}); },
       {{{64, 84}, kBlue}, {{79, 60}, kBlue}, {{46, 40}, kGrey}, {{94, 84}, kGrey}}},
      // Cross in (40,30)-(104,94): the two strokes meet at (72, 62).
      {"cross", [] { return Shape(AnnotationKind::Cross, {40, 30, 104, 94}); },
       {{{72, 62}, kBlue}, {{60, 50}, kBlue}, {{84, 50}, kBlue}, {{72, 40}, kGrey}, {{72, 86}, kGrey}}},
      {"pen", [] { return Stroke(AnnotationKind::Pen, {{30, 120}, {90, 120}, {150, 120}}, kBlue, 6); },
       {{{60, 120}, kBlue}, {{120, 120}, kBlue}, {{60, 130}, kGrey}}},
      // Forward and half-way back again: one path, so the doubled part is no darker.
      {"marker stroke", [] { return Stroke(AnnotationKind::MarkerStroke, {{30, 60}, {150, 60}, {90, 60}}); },
       {{{60, 60}, marker}, {{120, 60}, marker}, {{100, 72}, kGrey}}},
      // Badge d = 40 at (40, 30): its circle, the white halo 2.8 pixels around it, the number in the middle.
      {"badge", [] { auto a = Shape(AnnotationKind::Text, {40, 30, 80, 70}); a.number = 3; return a; },
       {{{44, 50}, kBlue}, {{60, 34}, kBlue}, {{38, 50}, halo}, {{34, 50}, kGrey}}},
      {"marker box", [] { return Shape(AnnotationKind::MarkerBox, {40, 100, 100, 130}); },
       {{{70, 115}, marker_box}, {{41, 101}, marker_box}, {{40, 100}, kGrey}, {{35, 115}, kGrey}, {{100, 115}, kGrey}}},
      // A 4-pixel pen centred on the outline.
      {"rectangle", [] { return Shape(AnnotationKind::Rectangle, {40, 30, 100, 90}); },
       {{{40, 60}, kBlue}, {{70, 30}, kBlue}, {{100, 60}, kBlue}, {{70, 60}, kGrey}, {{33, 60}, kGrey}}},
      {"filled rectangle", [] { auto a = Shape(AnnotationKind::Rectangle, {40, 30, 100, 90}); a.filled = 1; return a; },
       {{{70, 60}, kBlue}, {{40, 30}, kBlue}, {{99, 89}, kBlue}, {{100, 60}, kGrey}, {{70, 90}, kGrey}}},
      {"ellipse", [] { return Shape(AnnotationKind::Ellipse, {40, 30, 100, 90}); },
       {{{40, 60}, kBlue}, {{70, 90}, kBlue}, {{70, 60}, kGrey}, {{43, 33}, kGrey}}},
      {"filled ellipse", [] { auto a = Shape(AnnotationKind::Ellipse, {40, 30, 100, 90}); a.filled = 1; return a; },
       {{{70, 60}, kBlue}, {{45, 60}, kBlue}, {{43, 33}, kGrey}, {{97, 87}, kGrey}}},
      {"line", [] { return Stroke(AnnotationKind::Line, {{30, 120}, {150, 120}}, kBlue, 2); },
       {{{39, 120}, kBlue}, {{53, 120}, kBlue}, {{140, 120}, kBlue}, {{53, 125}, kGrey}}},
      // Dashes of 9 and gaps of 5 pen widths: on 30..48, off 48..58, on 58..76.
      {"dashed line", [] { auto a = Stroke(AnnotationKind::Line, {{30, 120}, {150, 120}}, kBlue, 2); a.dashed = 1; return a; },
       {{{39, 120}, kBlue}, {{53, 120}, kGrey}, {{67, 120}, kBlue}, {{81, 120}, kGrey}}},
      // Width 3: head 12.6 long, base at x = 138.2, wings 5.3 either side.
      {"arrow", [] { return Stroke(AnnotationKind::Arrow, {{30, 60}, {150, 60}}, kBlue, 3); },
       {{{80, 60}, kBlue}, {{146, 60}, kBlue}, {{142, 62}, kBlue}, {{80, 66}, kGrey}, {{141, 68}, kGrey}}},
      // Back over itself in a translucent colour: where the segments overlap it is covered once.
      {"translucent pen", [] { return Stroke(AnnotationKind::Pen, {{30, 100}, {150, 100}, {40, 100}}, 0x802050C0, 6); },
       {{{90, 100}, Over(0x802050C0, kGrey)}, {{145, 100}, Over(0x802050C0, kGrey)}}},
      {"unknown kind", [] { return Shape(static_cast<AnnotationKind>(8), {40, 30, 100, 90}); },
       {{{70, 60}, kGrey}, {{40, 30}, kGrey}}},
  };

  const TestImage background(200, 150, kGrey);
  for (const KindCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Annotation> records;
    records.push_back(c.make());
    const ExportedPixels exported = ExportPixels(ListOf(std::move(records)), background, kSelection);
    ASSERT_TRUE(exported.ok);
    for (const Probe& p : c.probes) {
      const uint32_t got = ExportedAt(exported, p.at);
      EXPECT_TRUE(Near(got, p.argb, kTolerance))
          << "at (" << p.at.x << ", " << p.at.y << ") got " << Hex(got) << ", want " << Hex(p.argb);
    }
  }
}

// A clipped repaint builds only the segments of a pen or marker stroke that can reach the clip:
// inside it the pixels are those of the whole stroke drawn without a clip, in a scaled and
// shifted canvas as the overlay draws it (clip set first, then the canvas transform), for a
// filled pen stroke, a thin one drawn with its pen, and a translucent marker crossing itself.
TEST(EditorRenderKinds, AStrokeDrawnIntoAClipMatchesTheWholeStrokeThere) {
  std::vector<Point> scribble;
  for (int i = 0; i < 2000; ++i)
    scribble.push_back({static_cast<int32_t>(100 + 80 * std::sin(i * 0.011) + 10 * std::sin(i * 0.23)),
                        static_cast<int32_t>(70 + 50 * std::cos(i * 0.006) + 6 * std::cos(i * 0.19))});
  const Rect box{120, 90, 150, 115};
  const std::pair<AnnotationKind, int32_t> strokes[] = {
      {AnnotationKind::Pen, 1}, {AnnotationKind::Pen, 6}, {AnnotationKind::MarkerStroke, 4}};
  for (const auto& [kind, size] : strokes) {
    SCOPED_TRACE(static_cast<int>(kind) * 100 + size);
    const Annotation pen = Stroke(kind, scribble, kBlue, size);
    auto draw = [&](TestSurface& surface, bool clipped) {
      Gdiplus::GpGraphics* g = surface.graphics.get();
      gdip::GdipSetSmoothingMode(g, Gdiplus::SmoothingModeAntiAlias);
      gdip::GdipSetPixelOffsetMode(g, Gdiplus::PixelOffsetModeHalf);
      if (clipped) gdip::GdipSetClipRectI(g, box.left, box.top, box.Width(), box.Height(), Gdiplus::CombineModeReplace);
      gdip::GdipTranslateWorldTransform(g, 13, 7, Gdiplus::MatrixOrderPrepend);
      gdip::GdipScaleWorldTransform(g, 1.5f, 1.5f, Gdiplus::MatrixOrderPrepend);
      DrawContext ctx(g);
      DrawAnnotation(ctx, pen);
      EXPECT_EQ(ctx.LastFailure(), Gdiplus::Ok);
      surface.Finish();
    };
    TestSurface whole(300, 240, kGrey), part(300, 240, kGrey);
    draw(whole, false);
    draw(part, true);
    int differ = 0, inked = 0, beyond = 0;
    for (int32_t y = 0; y < 240; ++y)
      for (int32_t x = 0; x < 300; ++x) {
        const bool inside = x >= box.left && x < box.right && y >= box.top && y < box.bottom;
        if (inside) {
          differ += whole.image.At(x, y) != part.image.At(x, y);
          inked += whole.image.At(x, y) != kGrey;
        } else {
          beyond += part.image.At(x, y) != kGrey;
        }
      }
    EXPECT_GT(inked, 15) << "the stroke crosses the clip";
    EXPECT_EQ(differ, 0) << "inside the clip, as the whole stroke";
    EXPECT_EQ(beyond, 0) << "nothing outside it";
  }
}

TEST(EditorRenderKinds, PictureIsStretchedIntoItsRectangleWithItsOwnAlpha) {
  // 20 x 20 picture in quadrants; the bottom-right one fully transparent.
  PictureBitmap picture = PictureBitmap::Create(20, 20);
  const uint32_t quadrant[3] = {0xFFE02020, 0xFF20C020, 0xFF2020E0};
  for (int32_t y = 0; y < 20; ++y) {
    for (int32_t x = 0; x < 20; ++x) {
      const int q = (y >= 10 ? 2 : 0) + (x >= 10 ? 1 : 0);
      uint8_t* p = picture.Pixels() + (y * 20 + x) * 4;
      const uint32_t argb = q < 3 ? quadrant[q] : 0x00FFFFFF;
      p[0] = argb & 0xFF, p[1] = (argb >> 8) & 0xFF, p[2] = (argb >> 16) & 0xFF, p[3] = argb >> 24;
    }
  }
  Annotation a = Shape(AnnotationKind::Picture, {100, 40, 140, 80});  // twice the picture's size
  a.picture = std::move(picture);
  std::vector<Annotation> records;
  records.push_back(std::move(a));
  records.push_back(Shape(AnnotationKind::Picture, {40, 40, 60, 60}));  // no bitmap: nothing

  const ExportedPixels e = ExportPixels(ListOf(std::move(records)), TestImage(200, 150, kGrey), kSelection);
  ASSERT_TRUE(e.ok);
  EXPECT_TRUE(Near(ExportedAt(e, {110, 50}), quadrant[0], kTolerance)) << Hex(ExportedAt(e, {110, 50}));
  EXPECT_TRUE(Near(ExportedAt(e, {130, 50}), quadrant[1], kTolerance)) << Hex(ExportedAt(e, {130, 50}));
  EXPECT_TRUE(Near(ExportedAt(e, {110, 70}), quadrant[2], kTolerance)) << Hex(ExportedAt(e, {110, 70}));
  EXPECT_TRUE(Near(ExportedAt(e, {130, 70}), kGrey, kTolerance)) << Hex(ExportedAt(e, {130, 70}));
  EXPECT_EQ(ExportedAt(e, {145, 60}), kGrey);
  EXPECT_EQ(ExportedAt(e, {50, 50}), kGrey);
}

TEST(EditorRenderKinds, MosaicOfSizeFourHasEightPixelBlocksSampledFromTheSourceOnly) {
  const TestImage source = GradientImage(120, 90);
  const Rect selection{0, 0, 120, 90};
  const Rect mosaic_rect{5, 7, 25, 20};  // 20 x 13: blocks 8, 8, 4 wide and 8, 5 high
  std::vector<Annotation> records;
  // Drawn first, under the mosaic, and reaching under one of its sample points: the mosaic
  // still shows the source there.
  Annotation under = Shape(AnnotationKind::Rectangle, {0, 0, 14, 14}, 0xFFFF00FF);
  under.filled = 1;
  records.push_back(std::move(under));
  records.push_back(Shape(AnnotationKind::Mosaic, mosaic_rect, kBlue, 4));

  const ExportedPixels e = ExportPixels(ListOf(std::move(records)), source, selection);
  ASSERT_TRUE(e.ok);
  const int32_t w = mosaic_rect.Width();
  const int32_t h = mosaic_rect.Height();
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const int32_t x0 = x / 8 * 8;
      const int32_t y0 = y / 8 * 8;
      const uint32_t sample = source.At(mosaic_rect.left + std::min(w - 1, x0 + 4), mosaic_rect.top + std::min(h - 1, y0 + 4));
      ASSERT_EQ(e.At(mosaic_rect.left + x, mosaic_rect.top + y), sample) << "at (" << x << ", " << y << ")";
    }
  }
  // The narrower last column samples its own last pixel column (x = 19), the last row its last row (y = 12).
  EXPECT_EQ(e.At(24, 19), source.At(24, 19));
  // Around the mosaic the picture is untouched, and the rectangle under it shows where the mosaic is not.
  EXPECT_EQ(e.At(25, 10), source.At(25, 10));
  EXPECT_EQ(e.At(10, 20), source.At(10, 20));
  EXPECT_EQ(e.At(2, 2), 0xFFFF00FFu);
}

TEST(EditorRenderKinds, BadgeNumberIsDarkOnLightColoursAndWhiteOnDarkOnes) {
  struct Case {
    const char* name;
    uint32_t colorref;  // palette colour reference 0x00BBGGRR
    uint32_t number_argb;
  };
  const Case cases[] = {{"palette yellow", 0x20C7E7, 0xFF1A1E24}, {"default red", 0x3636DE, 0xFFFFFFFF}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Annotation badge;
    badge.kind = AnnotationKind::Text;
    badge.number = 8;  // a digit with many pixels
    badge.colour = ColourFromColorRef(c.colorref, 255);
    badge.rect = {20, 20, 100, 100};  // d = 80: number 45 pixels high
    std::vector<Annotation> records;
    records.push_back(std::move(badge));
    const ExportedPixels e = ExportPixels(ListOf(std::move(records)), TestImage(120, 120, kGrey), {0, 0, 120, 120});
    ASSERT_TRUE(e.ok);

    const uint32_t circle = ColourToArgb(ColourFromColorRef(c.colorref, 255));
    int number_pixels = 0;
    int other_pixels = 0;
    for (int32_t y = 35; y < 85; ++y) {
      for (int32_t x = 45; x < 75; ++x) {
        const uint32_t px = e.At(x, y);
        if (Near(px, c.number_argb, 24)) {
          ++number_pixels;
        } else if (!Near(px, circle, 24)) {
          ++other_pixels;  // anti-aliased glyph edges only
        }
      }
    }
    EXPECT_GT(number_pixels, 100) << "the number is drawn in " << Hex(c.number_argb);
    EXPECT_LT(other_pixels, number_pixels);
    EXPECT_TRUE(Near(e.At(26, 60), circle, kTolerance)) << Hex(e.At(26, 60));
  }
}

TEST(EditorRenderKinds, MagnifierShowsTheSpotEnlargedInItsLensWithConnectorAndDot) {
  // Left of x = 100 red, right of it green, and from x = 200 on (where the lens sits) grey.
  TestImage source(400, 200, kGrey);
  source.Fill({0, 0, 100, 200}, 0xFFD02020);
  source.Fill({100, 0, 200, 200}, 0xFF20B020);
  Annotation lens = Shape(AnnotationKind::Magnifier, {240, 40, 384, 142}, kBlue, 4);  // 144 x 102
  lens.magnifier_point = {100, 90};
  lens.zoom = 200;  // shows 72 x 51 source pixels around the spot
  std::vector<Annotation> records;
  records.push_back(std::move(lens));
  const ExportedPixels e = ExportPixels(ListOf(std::move(records)), source, {0, 0, 400, 200});
  ASSERT_TRUE(e.ok);

  EXPECT_TRUE(Near(e.At(260, 70), 0xFFD02020, kTolerance)) << "left half of the lens: " << Hex(e.At(260, 70));
  EXPECT_TRUE(Near(e.At(364, 70), 0xFF20B020, kTolerance)) << "right half of the lens: " << Hex(e.At(364, 70));
  // The rounded corner (radius 12) leaves the picture under it.
  EXPECT_EQ(e.At(241, 41), kGrey);
  // Centre cross in translucent white over the magnified boundary.
  EXPECT_NE(e.At(312 - 5, 91), e.At(312 - 5, 95));
  // The dot on the spot, in the record colour.
  EXPECT_TRUE(Near(e.At(100, 90), kBlue, kTolerance)) << Hex(e.At(100, 90));
  // The dashed connector runs from the spot towards the centre (6 on, 4 off, 2 pixels wide)
  // and stops short of the lens centre by 0.6 of the corner radius.
  int connector = 0;
  for (int32_t x = 110; x < 200; ++x) connector += Near(e.At(x, 90), Over(0xE1000000 | (kBlue & 0xFFFFFF), 0xFF20B020), 16);
  EXPECT_GT(connector, 30);
  EXPECT_LT(connector, 80) << "dashed, so with gaps";
}

TEST(EditorRenderKinds, MagnifierWithItsSpotInsideTheLensHasNoConnector) {
  const TestImage source(300, 200, kGrey);
  Annotation lens = Shape(AnnotationKind::Magnifier, {60, 50, 204, 152}, 0xFFFF0000, 4);
  lens.magnifier_point = {135, 104};  // 4 from the centre (132, 101), inside the radius
  std::vector<Annotation> records;
  records.push_back(std::move(lens));
  const ExportedPixels e = ExportPixels(ListOf(std::move(records)), source, {0, 0, 300, 200});
  ASSERT_TRUE(e.ok);
  int red = 0;
  // Inside the lens, clear of its outline and rounded corners.
  for (int32_t y = 64; y < 138; ++y) {
    for (int32_t x = 74; x < 190; ++x) red += Near(e.At(x, y), 0xFFFF0000, 40);
  }
  EXPECT_EQ(red, 0) << "neither connector nor dot inside the lens";
}
