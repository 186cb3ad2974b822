/*
 * Paints the floating toolbar with GDI+ from a laid-out ToolbarState and the current paint inputs,
 * and exports its icon drawing and icon colours. PaintToolbar puts the panels straight onto the
 * target, has Painter::Row render each row's shapes enlarged into a cached tile and blend it over,
 * then walks the items again for text and emoji. The open list comes last, so it covers the rows.
 * One set of item methods serves both passes, switched by Painter::tiles: shapes are drawn only
 * while it is set, their texts only while it is clear. Tile buffers and the row cache are function
 * statics, so painting has to stay on one thread.
 */
#include "editor/toolbar_paint.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <vector>

#include "editor/emoji_render.h"
#include "editor/fallback_face.h"
#include "editor/font_list.h"
#include "editor/supersample.h"
#include "editor/text_render.h"

namespace {

using Gdiplus::GpGraphics;

// These are 0xAARRGGBB values. kPalette and ToolbarPaintInputs::colour keep red in the low byte
// instead, so they must pass through OpaqueArgb before they reach a pen or brush, or red and blue
// change places.
constexpr uint32_t kAccent = 0xFF2F6F8F;
constexpr uint32_t kRed = 0xFFE2483D;
constexpr uint32_t kGreen = 0xFF2E9E6B;
constexpr uint32_t kAmber = 0xFFF0A22E;
constexpr uint32_t kInk = 0xFF3E464E;
constexpr uint32_t kWhite = 0xFFFFFFFF;
// Alpha 0x16 is 22 of 255, a faint veil that is painted before the icon so that it does not dull
// it.
constexpr uint32_t kHoverFill = 0x16182028;
// The same colour as kMarkerColorRef with the bytes turned round: 0x20C7E7 there is blue 20, green
// C7, red E7. Change the two together.
constexpr uint32_t kMarkerYellow = 0xFFE7C720;
// Applies to both axes: one finished pixel comes from 4 x 4 = 16 tile pixels, and the big buffer
// takes 16 times the memory of the finished tile.
constexpr int32_t kSupersample = 4;

// Replaces the old alpha rather than multiplying by it, so tinting an already translucent colour
// does not make it fainter still.
uint32_t WithAlpha(uint32_t argb, uint32_t alpha) { return (alpha << 24) | (argb & 0xFFFFFFu); }
// A colour reference has 0 in its top byte, which a brush would read as fully transparent, hence
// the forced 0xFF.
uint32_t OpaqueArgb(ColourValue colour) { return ColourToArgbWithAlpha(colour, 0xFF); }

// --- pens, brushes and paths -------------------------------------------------------------------

// Where the drawing goes: coordinates are mapped as (ox + s x, oy + s y) and widths scaled by s
// here rather than by a world transform, so pens and paths come out the same on every GDI+.
struct Canvas {
  // Borrowed, not released here. With the defaults below, Canvas{graphics} maps every coordinate
  // to itself, so canvas units are then target pixels.
  GpGraphics* g = nullptr;
  float ox = 0;
  float oy = 0;
  float s = 1;
  float X(float x) const { return ox + s * x; }
  float Y(float y) const { return oy + s * y; }
  float W(float w) const { return s * w; }
  Gdiplus::PointF P(Gdiplus::PointF p) const { return {X(p.X), Y(p.Y)}; }
  // A canvas whose unit square is the given box of this one, scaled by k.
  Canvas Inner(float x, float y, float k) const { return Canvas{g, X(x), Y(y), s * k}; }
};

// The width is already in device pixels, so callers scale it with Canvas::W first. With round
// false the pen keeps GDI+'s flat caps and mitred joins. An empty result means that creation
// failed, and callers then skip the drawing.
UniquePen MakePen(uint32_t argb, float width, bool round = true) {
  Gdiplus::GpPen* pen = nullptr;
  if (gdip::GdipCreatePen1(static_cast<Gdiplus::ARGB>(argb), width, Gdiplus::UnitPixel, &pen) != Gdiplus::Ok) return {};
  if (round) {
    gdip::GdipSetPenStartCap(pen, Gdiplus::LineCapRound);
    gdip::GdipSetPenEndCap(pen, Gdiplus::LineCapRound);
    gdip::GdipSetPenLineJoin(pen, Gdiplus::LineJoinRound);
  }
  return UniquePen(pen);
}

UniqueBrush MakeBrush(uint32_t argb) {
  Gdiplus::GpSolidFill* brush = nullptr;
  if (gdip::GdipCreateSolidFill(static_cast<Gdiplus::ARGB>(argb), &brush) != Gdiplus::Ok) return {};
  return UniqueBrush(brush);
}

// TaperedStroke puts overlapping quads and discs into one path; under the alternate fill rule,
// areas covered twice would become holes.
UniquePath MakePath() {
  Gdiplus::GpPath* path = nullptr;
  if (gdip::GdipCreatePath(Gdiplus::FillModeWinding, &path) != Gdiplus::Ok) return {};
  return UniquePath(path);
}

// Adds a closed figure in device pixels; the rectangle and radius come in canvas units.
void AddRound(const Canvas& c, Gdiplus::GpPath* path, RectF r, float radius) {
  const float x = c.X(r.x), y = c.Y(r.y), w = c.W(r.width), h = c.W(r.height);
  // The corner diameter is capped by the shorter side, so a large radius gives a pill and never
  // overlapping arcs: a 20 x 6 box with radius 5 gets min(10, 20, 6) = 6. Radius 0 takes the plain
  // rectangle below, because arcs need a real size.
  const float d = std::min({c.W(2 * radius), w, h});
  if (d <= 0.01f) {
    gdip::GdipAddPathRectangle(path, x, y, w, h);
    return;
  }
  // A new figure keeps the first arc from being joined to whatever the path already holds. Between
  // the four quarter arcs GDI+ adds the connecting lines itself, which form the straight sides, so
  // the arcs must stay in this clockwise order.
  gdip::GdipStartPathFigure(path);
  gdip::GdipAddPathArc(path, x, y, d, d, 180, 90);
  gdip::GdipAddPathArc(path, x + w - d, y, d, d, 270, 90);
  gdip::GdipAddPathArc(path, x + w - d, y + h - d, d, d, 0, 90);
  gdip::GdipAddPathArc(path, x, y + h - d, d, d, 90, 90);
  gdip::GdipClosePathFigure(path);
}

void FillPath(const Canvas& c, Gdiplus::GpPath* path, uint32_t argb) {
  if (UniqueBrush brush = MakeBrush(argb)) gdip::GdipFillPath(c.g, brush.get(), path);
}
// The width is in canvas units.
void StrokePath(const Canvas& c, Gdiplus::GpPath* path, uint32_t argb, float width) {
  if (UniquePen pen = MakePen(argb, c.W(width))) gdip::GdipDrawPath(c.g, pen.get(), path);
}

// Fill, then a 1-unit border when the border colour has alpha.
void Round(const Canvas& c, RectF r, float radius, uint32_t fill, uint32_t border = 0) {
  // The border is centred on the edge, so half a unit of it falls outside r. Callers that draw
  // into a tile need an area large enough to hold that.
  UniquePath path = MakePath();
  if (!path) return;
  AddRound(c, path.get(), r, radius);
  if (fill >> 24) FillPath(c, path.get(), fill);
  if (border >> 24) StrokePath(c, path.get(), border, 1);
}
void RoundOutline(const Canvas& c, RectF r, float radius, uint32_t argb, float width) {
  UniquePath path = MakePath();
  if (!path) return;
  AddRound(c, path.get(), r, radius);
  StrokePath(c, path.get(), argb, width);
}

RectF Grow(RectF r, float by) { return RectF{r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by}; }
RectF Offset(RectF r, float dx, float dy) { return RectF{r.x + dx, r.y + dy, r.width, r.height}; }
PointF Centre(RectF r) { return PointF{r.x + r.width / 2, r.y + r.height / 2}; }
RectF Centred(PointF c, float w, float h) { return RectF{c.x - w / 2, c.y - h / 2, w, h}; }

void Line(const Canvas& c, float x1, float y1, float x2, float y2, uint32_t argb, float width) {
  if (UniquePen pen = MakePen(argb, c.W(width))) gdip::GdipDrawLine(c.g, pen.get(), c.X(x1), c.Y(y1), c.X(x2), c.Y(y2));
}

// The points are mapped to device pixels here, so the path must not be transformed again. GDI+
// connects the first point to an open figure already in the path; callers here pass a fresh one.
void AddPolyline(const Canvas& c, Gdiplus::GpPath* path, std::initializer_list<Gdiplus::PointF> points) {
  std::vector<Gdiplus::PointF> pts;
  for (const Gdiplus::PointF& p : points) pts.push_back(c.P(p));
  gdip::GdipAddPathLine2(path, pts.data(), static_cast<INT>(pts.size()));
}

void Polyline(const Canvas& c, std::initializer_list<Gdiplus::PointF> points, uint32_t argb, float width,
              bool closed = false) {
  UniquePath path = MakePath();
  if (!path) return;
  AddPolyline(c, path.get(), points);
  if (closed) gdip::GdipClosePathFigure(path.get());
  StrokePath(c, path.get(), argb, width);
}

void Polygon(const Canvas& c, std::initializer_list<Gdiplus::PointF> points, uint32_t argb) {
  UniquePath path = MakePath();
  if (!path) return;
  AddPolyline(c, path.get(), points);
  gdip::GdipClosePathFigure(path.get());
  FillPath(c, path.get(), argb);
}

void Ellipse(const Canvas& c, float cx, float cy, float rx, float ry, uint32_t argb, float width) {
  if (UniquePen pen = MakePen(argb, c.W(width)))
    gdip::GdipDrawEllipse(c.g, pen.get(), c.X(cx - rx), c.Y(cy - ry), c.W(2 * rx), c.W(2 * ry));
}
void Disc(const Canvas& c, float cx, float cy, float rx, float ry, uint32_t argb) {
  if (UniqueBrush brush = MakeBrush(argb))
    gdip::GdipFillEllipse(c.g, brush.get(), c.X(cx - rx), c.Y(cy - ry), c.W(2 * rx), c.W(2 * ry));
}

// A stroke whose width changes linearly between its points, with round joins and ends.
void TaperedStroke(const Canvas& c, const std::vector<Gdiplus::PointF>& pts, const std::vector<float>& widths,
                   uint32_t argb) {
  // Everything goes into one path with a single fill, so a translucent colour does not darken
  // where segments and joints overlap. The widths vector needs at least one value per point, since
  // it is indexed with the point's index.
  UniquePath path = MakePath();
  if (!path) return;
  for (size_t i = 0; i + 1 < pts.size(); ++i) {
    const float dx = pts[i + 1].X - pts[i].X, dy = pts[i + 1].Y - pts[i].Y;
    const float len = std::sqrt(dx * dx + dy * dy);
    // Two equal points have no direction, and dividing by their length would give invalid
    // coordinates. The discs below still cover such a point.
    if (len <= 0) continue;
    const float nx = -dy / len, ny = dx / len;
    const float a = widths[i] / 2, b = widths[i + 1] / 2;
    // A trapezoid around the segment: half of each end's width is set off along the unit normal,
    // to both sides. For a horizontal segment with widths 2 and 4 the ends reach 1 and 2 units
    // above and below the axis.
    Gdiplus::PointF quad[4] = {c.P({pts[i].X + nx * a, pts[i].Y + ny * a}),
                               c.P({pts[i + 1].X + nx * b, pts[i + 1].Y + ny * b}),
                               c.P({pts[i + 1].X - nx * b, pts[i + 1].Y - ny * b}),
                               c.P({pts[i].X - nx * a, pts[i].Y - ny * a})};
    gdip::GdipAddPathPolygon(path.get(), quad, 4);
  }
  // A disc as wide as the stroke at every point rounds the two ends and closes the wedge that
  // opens between quads where the stroke bends.
  for (size_t i = 0; i < pts.size(); ++i)
    gdip::GdipAddPathEllipse(path.get(), c.X(pts[i].X - widths[i] / 2), c.Y(pts[i].Y - widths[i] / 2), c.W(widths[i]),
                             c.W(widths[i]));
  FillPath(c, path.get(), argb);
}

// Changes the clip of the shared graphics object until it is restored. Callers save the graphics
// state before and restore it after, or later items would be cut as well.
void ClipExcluding(const Canvas& c, RectF r) {
  gdip::GdipSetClipRect(c.g, c.X(r.x), c.Y(r.y), c.W(r.width), c.W(r.height), Gdiplus::CombineModeExclude);
}
void ClipTo(const Canvas& c, RectF r) {
  gdip::GdipSetClipRect(c.g, c.X(r.x), c.Y(r.y), c.W(r.width), c.W(r.height), Gdiplus::CombineModeIntersect);
}

// --- text ----------------------------------------------------------------------------------------

enum class Align { kNear, kCentre };

// Takes the box and pixel size as they are: nothing here goes through the Canvas mapping. It must
// therefore be called with the unscaled target canvas, not with a tile's. Text too long for the
// box stays on one line and ends in an ellipsis.
void Text(const Canvas& c, const std::wstring& text, const std::wstring& face, uint32_t style, float px, RectF box,
          uint32_t argb, Align align) {
  if (text.empty() || px <= 0) return;
  UniqueFont font = CreateEditorFont(face, style, px);
  UniqueBrush brush = MakeBrush(argb);
  Gdiplus::GpStringFormat* raw = nullptr;
  if (!font || !brush || gdip::GdipCreateStringFormat(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsLineLimit,
                                                      LANG_NEUTRAL, &raw) != Gdiplus::Ok)
    return;
  // Takes over the release of raw, which stays usable below because the owner lives to the end of
  // the function.
  UniqueStringFormat format(raw);
  gdip::GdipSetStringFormatAlign(raw, align == Align::kCentre ? Gdiplus::StringAlignmentCenter : Gdiplus::StringAlignmentNear);
  gdip::GdipSetStringFormatLineAlign(raw, Gdiplus::StringAlignmentCenter);
  gdip::GdipSetStringFormatTrimming(raw, Gdiplus::StringTrimmingEllipsisCharacter);
  const Gdiplus::RectF layout(box.x, box.y, box.width, box.height);
  gdip::GdipDrawString(c.g, text.c_str(), static_cast<INT>(text.size()), font.get(), &layout, raw, brush.get());
}

// Like Text, this ignores the canvas mapping and needs the target canvas. With centre_x false the
// bitmap starts at left and centre.x is not used.
void DrawEmojiAt(const Canvas& c, const std::wstring& emoji, int32_t px, PointF centre, bool centre_x = true,
                 float left = 0) {
  // The bitmap is only borrowed here and is not disposed of. When there is none, the place stays
  // blank.
  Gdiplus::GpBitmap* bitmap = RenderEmoji(emoji, px);
  if (!bitmap) return;
  UINT w = 0, h = 0;
  gdip::GdipGetImageWidth(bitmap, &w);
  gdip::GdipGetImageHeight(bitmap, &h);
  const float x = centre_x ? centre.x - static_cast<float>(w) / 2 : left;
  // Rounded to whole pixels and drawn at its own size, so the bitmap is neither stretched nor
  // smeared across neighbouring pixels.
  gdip::GdipDrawImageRect(c.g, bitmap, std::round(x), std::round(centre.y - static_cast<float>(h) / 2),
                          static_cast<float>(w), static_cast<float>(h));
}

// --- supersampled tiles --------------------------------------------------------------------------

// A box-filtered tile: its pixels (premultiplied) and where they go.
struct TilePixels {
  // Rows of w * 4 bytes without padding. BlitTile wraps this memory in a bitmap without copying
  // it, so the vector must not be resized while that bitmap exists.
  std::vector<uint8_t> pixels;
  int32_t x0 = 0, y0 = 0, w = 0, h = 0;
};

// Draws through the callback, in overlay pixels, into a transparent tile four times the size of
// the pixels the box touches, and box-filters it. The big tile's memory is reused from paint to
// paint.
bool RenderTile(RectF box, const std::function<void(const Canvas&)>& draw, TilePixels& out) {
  // Rounds outwards to whole pixels: a box from 10.3 with width 20 ends at 30.3, so x0 is 10, the
  // end 31 and w 21, which makes the big tile 84 pixels wide.
  const int32_t x0 = static_cast<int32_t>(std::floor(box.x)), y0 = static_cast<int32_t>(std::floor(box.y));
  const int32_t w = static_cast<int32_t>(std::ceil(box.x + box.width)) - x0;
  const int32_t h = static_cast<int32_t>(std::ceil(box.y + box.height)) - y0;
  // Refuses empty boxes and bounds the memory: at 4096 x 1024 the big buffer already takes 16384 x
  // 4096 x 4 bytes, 256 MB.
  if (w <= 0 || h <= 0 || w > 4096 || h > 1024) return false;
  // One buffer for all tiles. A draw callback must not start another RenderTile, which would
  // reassign the memory that the outer bitmap is drawing into.
  static std::vector<uint8_t> big;
  const int32_t bw = w * kSupersample, bh = h * kSupersample;
  // assign also zeroes the reused memory, so nothing of the previous tile shines through the
  // transparent parts.
  big.assign(static_cast<size_t>(bw) * bh * 4, 0);
  out.pixels.assign(static_cast<size_t>(w) * h * 4, 0);
  out.x0 = x0, out.y0 = y0, out.w = w, out.h = h;
  Gdiplus::GpBitmap* raw = nullptr;
  // The bitmap draws directly into big and does not own it. On this or the next failure out
  // already has its new size but holds only transparent pixels, so callers must go by the return
  // value.
  if (gdip::GdipCreateBitmapFromScan0(bw, bh, bw * 4, PixelFormat32bppPARGB, big.data(), &raw) != Gdiplus::Ok) return false;
  UniqueBitmap bitmap(raw);
  Gdiplus::GpGraphics* graphics = nullptr;
  if (gdip::GdipGetImageGraphicsContext(bitmap.get(), &graphics) != Gdiplus::Ok) return false;
  {
    // The inner scope ends the graphics object before the pixels are read, and before the bitmap
    // it draws on is released.
    UniqueGraphics g(graphics);
    gdip::GdipSetSmoothingMode(graphics, Gdiplus::SmoothingModeAntiAlias);
    gdip::GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeHalf);
    gdip::GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintAntiAliasGridFit);
    // Maps overlay pixels into the tile, x to 4 * (x - x0): with x0 = 10, x = 10.3 lands at 1.2.
    // Stroke widths grow by 4 as well and shrink back in the downsampling, so callbacks use the
    // same numbers as for direct drawing.
    draw(Canvas{graphics, static_cast<float>(-x0 * kSupersample), static_cast<float>(-y0 * kSupersample),
                static_cast<float>(kSupersample)});
    // The drawing must have reached the memory before DownsampleBox reads it, since that bypasses
    // GDI+.
    gdip::GdipFlush(graphics, Gdiplus::FlushIntentionSync);
  }
  DownsampleBox(ConstPixelView(big.data(), bw, bh), kSupersample, PixelView{out.pixels.data(), w, h});
  return true;
}

// Blends the tile onto the target at (x0, y0), pixel for pixel.
void BlitTile(GpGraphics* target, TilePixels& tile, int32_t x0, int32_t y0) {
  Gdiplus::GpBitmap* raw = nullptr;
  if (gdip::GdipCreateBitmapFromScan0(tile.w, tile.h, tile.w * 4, PixelFormat32bppPARGB, tile.pixels.data(), &raw) !=
      Gdiplus::Ok)
    return;
  UniqueBitmap bitmap(raw);
  // A one-to-one copy must not be smoothed. The target's own mode is put back afterwards, as the
  // emoji bitmaps are drawn on the same graphics object.
  Gdiplus::InterpolationMode mode = Gdiplus::InterpolationModeDefault;
  gdip::GdipGetInterpolationMode(target, &mode);
  gdip::GdipSetInterpolationMode(target, Gdiplus::InterpolationModeNearestNeighbor);
  gdip::GdipDrawImageRectRectI(target, bitmap.get(), x0, y0, tile.w, tile.h, 0, 0, tile.w, tile.h, Gdiplus::UnitPixel,
                               nullptr, nullptr, nullptr);
  gdip::GdipSetInterpolationMode(target, mode);
}

void Supersampled(const Canvas& target, RectF box, const std::function<void(const Canvas&)>& draw) {
  static TilePixels tile;
  if (RenderTile(box, draw, tile)) BlitTile(target.g, tile, tile.x0, tile.y0);
}

// --- icons ---------------------------------------------------------------------------------------

// Draws in the icon's 24-unit square; pens default to 1.75 units.
struct IconPen {
  // Already scaled by DrawIcon, so positions and widths are both in 24ths of the icon square: in a
  // 48-pixel box the default 1.75 becomes 3.5 pixels.
  Canvas g;
  uint32_t c;
  // In the mono style the icons drop their tinted areas or swap them for outlines, so the shape
  // has to read from its strokes alone.
  bool mono;
  void line(float x1, float y1, float x2, float y2, float w = 1.75f) const { Line(g, x1, y1, x2, y2, c, w); }
  void poly(std::initializer_list<Gdiplus::PointF> p, float w = 1.75f, bool closed = false) const { Polyline(g, p, c, w, closed); }
  void fill(std::initializer_list<Gdiplus::PointF> p, uint32_t argb) const { Polygon(g, p, argb); }
  void round(RectF r, float radius, float w = 1.75f) const { RoundOutline(g, r, radius, c, w); }
  void roundFill(RectF r, float radius, uint32_t argb) const { Round(g, r, radius, argb); }
  void circle(float cx, float cy, float r, float w = 1.75f) const { Ellipse(g, cx, cy, r, r, c, w); }
  void dot(float cx, float cy, float r, uint32_t argb) const { Disc(g, cx, cy, r, r, argb); }
  uint32_t tint(uint32_t alpha) const { return WithAlpha(c, alpha); }
};

void IconTick(const IconPen& p) {
  // Three points with three widths: the stroke swells from 1.7 to 3.0 at the corner and thins to
  // 1.5 at the end.
  TaperedStroke(p.g, {{5.2f, 12.6f}, {9.9f, 17.3f}, {18.9f, 6.6f}}, {1.7f, 3.0f, 1.5f}, p.c);
}

void IconCross(const IconPen& p) {
  TaperedStroke(p.g, {{6.6f, 6.6f}, {12, 12}, {17.4f, 17.4f}}, {1.5f, 2.8f, 1.5f}, p.c);
  TaperedStroke(p.g, {{17.4f, 6.6f}, {12, 12}, {6.6f, 17.4f}}, {1.5f, 2.8f, 1.5f}, p.c);
}

// A point along the pencil's axis (from the tip up and to the right) and across it.
Gdiplus::PointF Along(float s, float t) {
  constexpr float k = 0.70710678f;
  return {4.6f + s * k + t * k, 19.4f - s * k + t * k};
}

void IconPen_(const IconPen& p) {
  const float hw = 2.5f;
  // The tint goes down first, so the outline and the tip drawn after it stay at full strength. It
  // begins at 4.2, where the body starts, and leaves the cone to the tip empty.
  if (!p.mono) p.fill({Along(4.2f, -hw), Along(17.6f, -hw), Along(17.6f, hw), Along(4.2f, hw)}, p.tint(0x38));
  p.poly({Along(0, 0), Along(4.2f, -hw), Along(17.6f, -hw), Along(17.6f, hw), Along(4.2f, hw)}, 1.6f, true);
  p.line(Along(14.6f, -hw).X, Along(14.6f, -hw).Y, Along(14.6f, hw).X, Along(14.6f, hw).Y, 1.4f);
  p.fill({Along(-0.3f, 0), Along(1.9f, -1.1f), Along(1.9f, 1.1f)}, p.c);
}

void IconArrow(const IconPen& p) {
  // The shaft ends near the middle of the head's base, about (13.6, 10.4), so that it does not run
  // through the hollow head of the mono style.
  p.line(5.4f, 18.6f, 13.2f, 10.8f, 2.0f);
  if (p.mono) {
    p.poly({{18.8f, 5.2f}, {16.4f, 13.2f}, {10.8f, 7.6f}}, 1.5f, true);
  } else {
    p.fill({{18.9f, 5.1f}, {16.3f, 13.4f}, {10.6f, 7.7f}}, p.c);
  }
}

void IconRectangle(const IconPen& p) { p.round({4.5f, 6.5f, 15, 11}, 2.4f); }
void IconEllipse(const IconPen& p) { Ellipse(p.g, 12, 12, 8, 6.2f, p.c, 1.75f); }

void IconText(const IconPen& p) {
  p.line(6, 6.4f, 18, 6.4f, 2.1f);
  p.line(12, 6.4f, 12, 18.2f, 2.1f);
  p.line(9.6f, 18.2f, 14.4f, 18.2f, 1.6f);
}

void IconNumber(const IconPen& p) {
  if (!p.mono) p.dot(12, 12, 8.2f, p.tint(0x26));
  p.circle(12, 12, 8.2f, 1.6f);
  p.poly({{9.9f, 9.4f}, {12.5f, 7.6f}, {12.5f, 16.4f}}, 1.7f);
  p.line(10.1f, 16.4f, 14.9f, 16.4f, 1.6f);
}

void IconPicture(const IconPen& p) {
  p.round({3.8f, 5.2f, 16.4f, 13.6f}, 2.2f, 1.6f);
  if (p.mono) {
    p.circle(9, 9.9f, 1.6f, 1.3f);
  } else {
    p.dot(9, 9.9f, 1.9f, p.c);
  }
  p.poly({{4.6f, 16.8f}, {9.8f, 12.4f}, {12.8f, 15}, {15.4f, 12.6f}, {19.4f, 16.2f}}, 1.6f);
}

void IconMosaic(const IconPen& p) {
  // Four 7-unit cells from 5 to 19, in the order top left, top right, bottom left, bottom right.
  // Cells 0 and 3 form the diagonal that gets the emphasis in both styles.
  const float s = 7, x = 5, y = 5;
  const RectF cells[4] = {{x, y, s, s}, {x + s, y, s, s}, {x, y + s, s, s}, {x + s, y + s, s, s}};
  if (p.mono) {
    for (const RectF& c : cells) p.round(c, 0.8f, 1.4f);
    p.roundFill(Grow(cells[0], -1.6f), 0.4f, p.tint(0x6E));
    p.roundFill(Grow(cells[3], -1.6f), 0.4f, p.tint(0x6E));
    return;
  }
  for (int i = 0; i < 4; ++i) p.roundFill(cells[i], 1.0f, (i == 0 || i == 3) ? p.c : p.tint(0x6E));
}

void IconMarker(const IconPen& p) {
  // The body along a 45 degree axis, the chisel nib at its lower left, and the mark it leaves.
  constexpr float k = 0.70710678f;
  // The same turned axes as in Along, with the origin at the nib's end (7.4, 15.6).
  auto at = [&](float s, float t) -> Gdiplus::PointF { return {7.4f + s * k + t * k, 15.6f - s * k + t * k}; };
  if (p.mono) {
    p.poly({at(3.6f, -3.1f), at(13, -3.1f), at(13, 3.1f), at(3.6f, 3.1f)}, 1.5f, true);
    p.poly({at(3.6f, -3.1f), at(0, -1.5f), at(0, 1.6f), at(3.6f, 3.1f)}, 1.5f, true);
  } else {
    p.fill({at(3.6f, -3.1f), at(13, -3.1f), at(13, 3.1f), at(3.6f, 3.1f)}, p.c);
    // Reaches 0.2 units into the body, whose near edge is at 3.6, so no light seam shows between
    // the two fills.
    p.fill({at(3.8f, -3.1f), at(0, -1.5f), at(0, 1.6f), at(3.8f, 3.1f)}, p.tint(0x78));
  }
  p.line(4.2f, 20, 11.6f, 20, 2.2f);
}

void IconMagnifier(const IconPen& p) {
  p.round({3.8f, 3.8f, 12.4f, 11}, 3.2f);
  p.line(9.99f, 6.9f, 9.99f, 11.7f, 1.4f);
  p.line(7.6f, 9.3f, 12.4f, 9.3f, 1.4f);
  p.line(15.2f, 14.2f, 19.6f, 19.0f, 3.2f);
}

void IconEmoji(const IconPen& p) {
  if (!p.mono) p.dot(12, 12, 8.3f, p.tint(0x30));
  p.circle(12, 12, 8.3f, 1.6f);
  if (p.mono) {
    p.line(9.3f, 9.2f, 9.3f, 11, 1.6f);
    p.line(14.7f, 9.2f, 14.7f, 11, 1.6f);
  } else {
    p.dot(9.3f, 10.1f, 1.25f, p.c);
    p.dot(14.7f, 10.1f, 1.25f, p.c);
  }
  UniquePath smile = MakePath();
  if (smile) {
    gdip::GdipAddPathArc(smile.get(), p.g.X(8.1f), p.g.Y(10.4f), p.g.W(7.8f), p.g.W(6.2f), 25, 130);
    StrokePath(p.g, smile.get(), p.c, 1.6f);
  }
}

// A hooked arrow pointing left; mirrored for redo.
void IconHistory(const IconPen& p, bool redo) {
  // Mirrors about the middle of the 24-unit square: 5.6 becomes 18.4 for redo. Every x below must
  // pass through it, or the two arrows stop being mirror images.
  auto x = [redo](float v) { return redo ? 24 - v : v; };
  // Line, two curves and line each start where the one before ended, so they form one figure and
  // are stroked without gaps. The arrow head is a separate stroke whose point sits just beyond the
  // hook's upper end.
  UniquePath hook = MakePath();
  if (hook) {
    const Canvas& c = p.g;
    gdip::GdipAddPathLine(hook.get(), c.X(x(5.6f)), c.Y(9.4f), c.X(x(14.2f)), c.Y(9.4f));
    gdip::GdipAddPathBezier(hook.get(), c.X(x(14.2f)), c.Y(9.4f), c.X(x(17.6f)), c.Y(9.4f), c.X(x(19.6f)), c.Y(11.8f),
                            c.X(x(19.6f)), c.Y(14.3f));
    gdip::GdipAddPathBezier(hook.get(), c.X(x(19.6f)), c.Y(14.3f), c.X(x(19.6f)), c.Y(16.9f), c.X(x(17.4f)), c.Y(18.8f),
                            c.X(x(14.4f)), c.Y(18.8f));
    gdip::GdipAddPathLine(hook.get(), c.X(x(14.4f)), c.Y(18.8f), c.X(x(10.2f)), c.Y(18.8f));
    StrokePath(p.g, hook.get(), p.c, 1.9f);
  }
  p.poly({{x(9.2f), 5.4f}, {x(5.2f), 9.4f}, {x(9.2f), 13.4f}}, 1.9f);
}

void IconSave(const IconPen& p) {
  if (!p.mono) p.roundFill({4.4f, 4.4f, 15.2f, 15.2f}, 2.6f, p.tint(0x22));
  p.round({4.4f, 4.4f, 15.2f, 15.2f}, 2.6f, 1.6f);
  p.round({8.1f, 4.4f, 7.8f, 5.0f}, 1.0f, 1.4f);
  p.round({7.4f, 12.6f, 9.2f, 7.0f}, 1.2f, 1.4f);
}

void IconClose(const IconPen& p) {
  if (!p.mono) p.dot(12, 12, 8.4f, p.tint(0x22));
  p.circle(12, 12, 8.4f, 1.7f);
  p.line(9.1f, 9.1f, 14.9f, 14.9f, 1.9f);
  p.line(14.9f, 9.1f, 9.1f, 14.9f, 1.9f);
}

void IconCopy(const IconPen& p) {
  const RectF back{8.6f, 4.2f, 11.2f, 12.4f};
  const RectF front{4.2f, 8.4f, 11.2f, 12.4f};
  {
    // The back sheet stops where the front one covers it.
    Gdiplus::GraphicsState state = 0;
    // The clip has to be undone before the front sheet is drawn, and also because all buttons of a
    // row share this graphics object.
    gdip::GdipSaveGraphics(p.g.g, &state);
    // The 1.6 units around the front sheet keep a visible gap: its stroke takes 0.8 of them and
    // the other 0.8 stay clear.
    ClipExcluding(p.g, Grow(front, 1.6f));
    p.round(back, 2.3f, 1.6f);
    gdip::GdipRestoreGraphics(p.g.g, state);
  }
  if (!p.mono) p.roundFill(front, 2.3f, p.tint(0x26));
  p.round(front, 2.3f, 1.6f);
}

// Turned 38 degrees about the icon's centre, so it reads as a pin pushed in at an angle.
Gdiplus::PointF PinPoint(float x, float y) {
  // The cosine and sine of 38 degrees. As y grows downwards, the turn is clockwise: (12, 4),
  // straight above the centre, moves to about (16.9, 5.7).
  constexpr float c = 0.78801075f, sn = 0.61566148f;
  const float dx = x - 12, dy = y - 12;
  return {12 + dx * c - dy * sn, 12 + dx * sn + dy * c};
}

void IconPin(const IconPen& p) {
  // The coordinates below describe an upright pin; both ends are turned here, so the shape can be
  // edited without thinking of the angle.
  auto line = [&](float x1, float y1, float x2, float y2, float w) {
    const Gdiplus::PointF a = PinPoint(x1, y1), b = PinPoint(x2, y2);
    p.line(a.X, a.Y, b.X, b.Y, w);
  };
  if (!p.mono) p.fill({PinPoint(9.6f, 5.6f), PinPoint(14.4f, 5.6f), PinPoint(15.2f, 12.6f), PinPoint(8.8f, 12.6f)}, p.tint(0x30));
  line(8.2f, 4.4f, 15.8f, 4.4f, 1.9f);
  line(9.6f, 4.6f, 8.8f, 12.6f, 1.7f);
  line(14.4f, 4.6f, 15.2f, 12.6f, 1.7f);
  line(6.2f, 13.0f, 17.8f, 13.0f, 1.9f);
  line(12, 13.2f, 12, 20.6f, 1.7f);
}

// Shapes of the two capture-mode buttons, in item pixels.
void DrawScrollCaptureIcon(const Canvas& g, RectF item, float d, uint32_t argb) {
  // Positions and sizes scale with d, but the stroke widths are plain pixels, so the lines keep
  // their thickness at every toolbar scale, unlike those of the 24-unit icons.
  const PointF c = Centre(item);
  RoundOutline(g, Centred(c, 12.4f * d, 17.2f * d), 2.2f * d, argb, 1.6f);
  for (float dy : {-2.6f * d, 2.0f * d}) {
    UniquePath path = MakePath();
    if (!path) continue;
    AddPolyline(g, path.get(), {{c.x - 3 * d, c.y + dy - 1.5f * d}, {c.x, c.y + dy + 1.5f * d}, {c.x + 3 * d, c.y + dy - 1.5f * d}});
    StrokePath(g, path.get(), argb, 1.7f);
  }
}

void DrawGifIcon(const Canvas& g, RectF item, float d, uint32_t argb) {
  const PointF c = Centre(item);
  Ellipse(g, c.x, c.y, 7 * d, 7 * d, argb, 1.7f);
  Disc(g, c.x, c.y, 3.4f * d, 3.4f * d, argb);
}

// Fits the largest centred square into the box: 40 x 32 gives k = 32 / 24 = 1.33 and a 4-pixel
// margin at the left and right. An id without a case draws nothing.
void DrawIcon(const Canvas& base, int32_t id, RectF box, uint32_t argb, IconStyle style) {
  const float k = std::min(box.width, box.height) / 24;
  if (k <= 0) return;
  const IconPen p{base.Inner(box.x + (box.width - 24 * k) / 2, box.y + (box.height - 24 * k) / 2, k), argb,
                  style == IconStyle::kMono};
  switch (id) {
    case 1: IconTick(p); break;
    case 2: IconCross(p); break;
    case 3: IconPen_(p); break;
    case 4: IconArrow(p); break;
    case 6: IconRectangle(p); break;
    case 7: IconEllipse(p); break;
    case 8: IconText(p); break;
    case 9: IconNumber(p); break;
    case 10: IconPicture(p); break;
    case 11: IconMosaic(p); break;
    case 14: IconMarker(p); break;
    case 16: IconMagnifier(p); break;
    case 19: IconEmoji(p); break;
    case kTbUndo: IconHistory(p, false); break;
    case kTbRedo: IconHistory(p, true); break;
    case kTbSave: IconSave(p); break;
    case kTbClose: IconClose(p); break;
    case kTbCopy: IconCopy(p); break;
    case kTbPin: IconPin(p); break;
    default: break;
  }
}

// The two capture-mode buttons are not included, although they belong to row 1, because
// CaptureMode paints them with its own corner radius and shapes.
bool IsRowOneButton(int32_t id) { return (id >= 1 && id <= 19) || (id >= kTbUndo && id <= kTbPin); }

// Ids 1 to 19 are compared directly with the ToolId values, so the two numberings must stay equal.
// Line has no button of its own among these and lights the arrow button, id 4; the property bar's
// pair tells the two apart.
bool IsActiveTool(int32_t id, ToolId tool) {
  if (id == 4 && tool == ToolId::Line) return true;
  return id >= 1 && id <= 19 && id == static_cast<int32_t>(tool);
}

// --- property-bar controls -----------------------------------------------------------------------

struct Painter {
  // Holds references to the caller's state and inputs, so a Painter may live only for one paint
  // call.
  Canvas g;
  const ToolbarState& bar;
  const ToolbarPaintInputs& in;
  float d;
  // Two passes: the shapes of a whole row go into one supersampled tile (batch), then the texts
  // and emoji are drawn over it at full resolution.
  mutable bool tiles = false;
  // Points to RenderTile's temporary canvas, valid only inside Row's callback, and is cleared
  // before that returns. The two fields are mutable because the paint methods are const.
  mutable const Canvas* batch = nullptr;

  // Shapes must go through this and texts must test for !tiles; a shape drawn outside it would
  // appear in both passes. In a batch the box is ignored and the whole row's tile is the limit.
  void Tile(RectF box, const std::function<void(const Canvas&)>& draw) const {
    if (!tiles) return;
    if (batch) {
      draw(*batch);
    } else {
      Supersampled(g, box, draw);
    }
  }

  // What a row's shapes depend on: the row's pixel phase, the scale, the tool's layout, the style
  // shown and the hover and list state. A repaint that changes none of them (the frame moved by
  // whole pixels, an annotation was drawn) reuses the row's last tile.
  struct RowKey {
    // A real phase lies in 0 up to 1, so -1 cannot match one.
    float phase_x = -1, phase_y = -1, d = 0, width = 0;
    ToolId tool = ToolId::None;
    ColourValue colour = 0;
    int32_t size = 0, zoom = 0, hover = 0;
    uint32_t text_style = 0;
    bool option = false;
    IconStyle style = IconStyle::kColour;
    DropDownList open = DropDownList::kNone;
    bool operator==(const RowKey&) const = default;
  };

  void Row(RectF area, bool first_row) const {
    if (area.width <= 0) return;
    struct Cached {
      RowKey key;
      TilePixels tile;
      bool valid = false;
    };
    // One slot per row that outlives the Painter. Only the last look is kept, so moving the hover
    // back and forth renders again each time, and both rows do so, since hover_id is in both keys.
    static Cached cache[2];
    Cached& slot = cache[first_row ? 0 : 1];
    // The phase is the fraction of a pixel: a row moved from x = 100.25 to 137.25 keeps phase 0.25
    // and reuses its tile at the new x0. Floats are compared exactly; a rounding difference merely
    // costs one more rendering.
    const RowKey key{area.x - std::floor(area.x), area.y - std::floor(area.y), d, area.width, in.tool, in.colour,
                     in.size, in.zoom, bar.hover_id, in.text_style, in.option, in.icon_style, bar.open};
    const int32_t x0 = static_cast<int32_t>(std::floor(area.x)), y0 = static_cast<int32_t>(std::floor(area.y));
    if (!slot.valid || !(slot.key == key)) {
      tiles = true;
      // A failed rendering leaves valid false, so nothing is blitted and the next paint tries
      // again even with an equal key.
      slot.valid = RenderTile(area, [&](const Canvas& t) {
        batch = &t;
        // Items are assigned to a row by their top edge: those above row 2's top count as row 1.
        for (const ToolbarItem& item : bar.items)
          if ((item.rect.y < bar.row2.y) == first_row) Item(item);
        batch = nullptr;
      }, slot.tile);
      // Must be cleared before the second pass, or the texts and the emoji would be suppressed
      // there.
      tiles = false;
      slot.key = key;
      slot.tile.x0 = x0;
      slot.tile.y0 = y0;
    }
    if (slot.valid) BlitTile(g.g, slot.tile, x0, y0);
  }

  bool Hovered(int32_t id) const { return bar.hover_id == id; }

  void Button(const ToolbarItem& item) const {
    // Being active wins over being hovered. The icon then turns white, as most icon colours would
    // be lost on the accent fill.
    const bool active = IsActiveTool(item.id, in.tool);
    const bool hovered = Hovered(item.id);
    Tile(item.rect, [&](const Canvas& t) {
      if (active) {
        Round(t, item.rect, 4 * d, kAccent);
      } else if (hovered) {
        Round(t, item.rect, 4 * d, kHoverFill);
      }
      DrawIcon(t, item.id, item.rect, active ? kWhite : ToolbarIconColour(item.id, in.icon_style), in.icon_style);
    });
  }

  void CaptureMode(const ToolbarItem& item) const {
    Tile(item.rect, [&](const Canvas& t) {
      if (Hovered(item.id)) Round(t, item.rect, 7 * d, kHoverFill);
      const uint32_t c = ToolbarIconColour(item.id, in.icon_style);
      if (item.id == kTbScrollCapture) {
        DrawScrollCaptureIcon(t, item.rect, d, c);
      } else {
        DrawGifIcon(t, item.rect, d, c);
      }
    });
  }

  void Swatch(const ToolbarItem& item) const {
    // Valid only for ids 200 to 215, which Item checks before it calls this: id 203 is
    // kPalette[3].
    const uint32_t ref = kPalette[item.id - kTbPaletteFirst];
    // The top byte is masked off, so only the three colour bytes decide which swatch carries the
    // ring.
    const bool current = (in.colour & 0xFFFFFFu) == ref;
    Tile(Grow(item.rect, 2 * d), [&](const Canvas& t) {
      if (Hovered(item.id) && !current) Round(t, Grow(item.rect, 1.4f * d), 4.2f * d, 0x24182028);
      Round(t, item.rect, 2.4f * d, OpaqueArgb(ref), 0x46141A22);
      // The ring lies outside the swatch, 1.4 d out plus half its width, and is therefore drawn
      // over the panel and not over the colour.
      if (current) RoundOutline(t, Grow(item.rect, 1.4f * d), 4 * d, kAccent, 1.5f);
    });
  }

  void CustomColour(const ToolbarItem& item) const {
    Tile(Grow(item.rect, 2.5f * d), [&](const Canvas& t) {
      if (Hovered(item.id)) Round(t, Grow(item.rect, 2 * d), 8 * d, 0x262F6F8F);
      Round(t, item.rect, 6 * d, OpaqueArgb(in.colour), 0x46A0A8B2);
      const uint32_t r = in.colour & 0xFF, gr = (in.colour >> 8) & 0xFF, b = (in.colour >> 16) & 0xFF;
      // Weighted brightness times 1000, with the limit at 141 of 255. Pure red gives 299 * 255 =
      // 76245 and gets a white plus; yellow gives 225930 and gets a dark one.
      const uint32_t plus = 299 * r + 587 * gr + 114 * b < 141000 ? 0xF0FFFFFF : 0xEB181C22;
      const PointF c = Centre(item.rect);
      Line(t, c.x - 2.5f * d, c.y, c.x + 2.5f * d, c.y, plus, 1.5f);
      Line(t, c.x, c.y - 2.5f * d, c.x, c.y + 2.5f * d, plus, 1.5f);
    });
  }

  void SizeIndicator(const ToolbarItem& item) const {
    const RectF& r = item.rect;
    if (in.tool == ToolId::Magnifier) {
      wchar_t text[32];
      // The zoom is held in percent: 150 is shown as 1.5 with the multiplication sign.
      swprintf(text, 32, L"%.1f\u00D7", static_cast<double>(in.zoom) / 100.0);
      if (!tiles) Text(g, text, FallbackUiFace(), 0, 10.5f * d, r, 0xC8283038, Align::kCentre);
      return;
    }
    // The dot grows with the size up to 11 d: size 4 gives 4.4 d, size 15 reaches the cap, and
    // beyond that only the number tells sizes apart. Even the largest dot ends at 18.5 d, clear of
    // the text that starts at 25 d.
    const float diameter = std::min(11.0f, 0.6f * static_cast<float>(in.size) + 2) * d;
    const PointF c{r.x + 13 * d, r.y + r.height / 2};
    Tile(Centred(c, diameter + 2, diameter + 2), [&](const Canvas& t) {
      Disc(t, c.x, c.y, diameter / 2, diameter / 2, OpaqueArgb(in.colour));
      Ellipse(t, c.x, c.y, diameter / 2, diameter / 2, 0x60182028, 1);
    });
    wchar_t text[16];
    swprintf(text, 16, L"%d", in.size);
    if (!tiles) Text(g, text, FallbackUiFace(), 0, 10.5f * d, RectF{r.x + 25 * d, r.y, r.width - 25 * d, r.height}, 0xC8283038,
         Align::kNear);
  }

  void StyleButton(const ToolbarItem& item) const {
    // Every id other than the first three counts as shadow, so a new style button needs its own
    // case here and in Item.
    const uint32_t bit = item.id == kTbBold     ? kTextBold
                         : item.id == kTbItalic ? kTextItalic
                         : item.id == kTbOutline ? kTextOutline
                                                 : kTextShadow;
    const bool set = (in.text_style & bit) != 0;
    const RectF& r = item.rect;
    Tile(r, [&](const Canvas& t) {
      if (set) {
        Round(t, r, 6 * d, kAccent);
      } else if (Hovered(item.id)) {
        Round(t, r, 6 * d, kHoverFill);
      }
      // The shadow button's symbol is made of shapes and belongs to the tile pass; the other three
      // show letters and are handled by the switch below.
      if (item.id == kTbShadow) {
        const PointF c = Centre(r);
        const float side = 12.5f * d;
        const RectF front = Centred(PointF{c.x - 1.3f * d, c.y - 1.3f * d}, side, side);
        Round(t, Offset(front, 2.6f * d, 2.6f * d), 2.2f * d, 0xA5485464);
        // When set, the square takes the accent colour of the button, so only its white outline
        // and the shadow stand out.
        Round(t, front, 2.2f * d, set ? 0xFF2F6F8F : kWhite);
        RoundOutline(t, front, 2.2f * d, set ? kWhite : kInk, 1.4f);
      }
    });
    const float px = 14 * d;
    const uint32_t ink = set ? kWhite : kInk;
    switch (item.id) {
      case kTbBold: if (!tiles) Text(g, L"B", FallbackUiFace(), kTextBold, px, r, ink, Align::kCentre); break;
      case kTbItalic: if (!tiles) Text(g, L"I", L"Times New Roman", kTextItalic, px, r, ink, Align::kCentre); break;
      case kTbOutline:
        // The outline is eight white copies of the letter, shifted 1.2 d in each direction around
        // it, with the dark letter painted over them last.
        for (float dx : {-1.2f, 0.0f, 1.2f})
          for (float dy : {-1.2f, 0.0f, 1.2f})
            if ((dx != 0 || dy != 0) && !tiles) Text(g, L"A", FallbackUiFace(), kTextBold, px, Offset(r, dx * d, dy * d), kWhite, Align::kCentre);
        if (!tiles) Text(g, L"A", FallbackUiFace(), kTextBold, px, r, 0xFF303840, Align::kCentre);
        break;
      default: break;
    }
  }

  void Chevron(const Canvas& t, RectF r) const {
    // Spans 13 d to 7 d from the right edge. The font name ends 18 d from that edge, so the two do
    // not touch.
    const float cx = r.x + r.width - 10 * d, cy = r.y + r.height / 2;
    Line(t, cx - 3 * d, cy - 1.5f * d, cx, cy + 1.5f * d, 0xFF5A6470, 1.3f);
    Line(t, cx, cy + 1.5f * d, cx + 3 * d, cy - 1.5f * d, 0xFF5A6470, 1.3f);
  }

  void DropDownButton(const ToolbarItem& item) const {
    const bool fonts = item.id == kTbFontDropDown;
    const bool open = bar.open == (fonts ? DropDownList::kFonts : DropDownList::kEmoji);
    const RectF& r = item.rect;
    // An open list wins over hovering, so the button stays marked while the pointer is over it.
    const uint32_t fill = open ? 0xFFE4EEF5 : Hovered(item.id) ? kHoverFill : 0x0E182028;
    Tile(r, [&](const Canvas& t) {
      Round(t, r, 6 * d, fill, 0x22182028);
      Chevron(t, r);
    });
    if (fonts) {
      const std::wstring& name = in.face.empty() ? FallbackUiFace() : in.face;
      if (!tiles) Text(g, name, FallbackUiFace(), 0, 11 * d, RectF{r.x + 8 * d, r.y, r.width - 26 * d, r.height}, 0xFF343C44, Align::kNear);
    } else {
      // The size is rounded to whole pixels: at d = 0.8, 13.6 becomes 14. An empty emoji shows the
      // set's first entry, the default.
      if (!tiles) DrawEmojiAt(g, in.emoji.empty() ? EmojiSet().front() : in.emoji, static_cast<int32_t>(17 * d + 0.5f),
                  PointF{0, r.y + r.height / 2}, false, r.x + 8 * d);
    }
  }

  // The option pair and the two kind pairs: a pill behind both, the current one filled.
  void PairBackground(const ToolbarItem& first) const {
    // One pill, 52 d wide, starts 2.5 d left of the first button and reaches behind the second. It
    // is painted with the first button, so that one has to come before its partner in bar.items,
    // or the pill would lie over the partner.
    const RectF& r = first.rect;
    Tile(RectF{r.x - 2.5f * d, r.y + 2.5f * d, 52 * d, r.height - 5 * d}, [&](const Canvas& t) {
      Round(t, RectF{r.x - 2.5f * d, r.y + 2.5f * d, 52 * d, r.height - 5 * d}, 7 * d, 0x14182028);
    });
  }

  bool PairActive(int32_t id) const {
    switch (id) {
      case kTbOptionOff: return !in.option;
      case kTbOptionOn: return in.option;
      case kTbRectangle: return in.tool == ToolId::Rectangle;
      case kTbEllipse: return in.tool == ToolId::Ellipse;
      case kTbArrow: return in.tool == ToolId::Arrow;
      case kTbLine: return in.tool == ToolId::Line;
      default: return false;
    }
  }

  void Hatched(const Canvas& t, RectF box, float radius, uint32_t fill, uint32_t hatch) const {
    Round(t, box, radius, fill);
    Gdiplus::GraphicsState state = 0;
    gdip::GdipSaveGraphics(t.g, &state);
    ClipTo(t, box);
    // Lines at 45 degrees from the bottom edge to the top. Starting a full height to the left
    // fills the upper left corner too, and the clip removes what sticks out. A box of 13.2 d x 8.8
    // d gets 7 lines, from k = -8.8 d to 10.4 d.
    for (float k = -box.height; k < box.width; k += 3.2f * d)
      Line(t, box.x + k, box.y + box.height, box.x + k + box.height, box.y, hatch, 1.0f);
    gdip::GdipRestoreGraphics(t.g, state);
  }

  void PairIcon(const Canvas& t, int32_t id, RectF r, bool active) const {
    const uint32_t ink = active ? kWhite : kInk;
    const PointF c = Centre(r);
    const bool marker = in.tool == ToolId::Marker;
    const bool line_kind = in.tool == ToolId::Arrow || in.tool == ToolId::Line;
    switch (id) {
      case kTbRectangle: RoundOutline(t, Centred(c, 11.6f * d, 9.2f * d), 1.2f * d, ink, 1.6f); return;
      case kTbEllipse: Ellipse(t, c.x, c.y, 6 * d, 4.8f * d, ink, 1.6f); return;
      case kTbArrow:
        Line(t, c.x - 5 * d, c.y + 5 * d, c.x + 5 * d, c.y - 5 * d, ink, 1.7f);
        Polyline(t, {{c.x - 0.5f * d, c.y - 5 * d}, {c.x + 5 * d, c.y - 5 * d}, {c.x + 5 * d, c.y + 0.5f * d}}, ink, 1.7f);
        return;
      case kTbLine: Line(t, c.x - 5 * d, c.y + 5 * d, c.x + 5 * d, c.y - 5 * d, ink, 1.7f); return;
      default: break;
    }
    // From here on only the option pair is left. What its off and on look like depends on the
    // tool: a marker stroke or a marked area, a solid or a dashed line, and for the other tools an
    // empty or a hatched box.
    const bool on = id == kTbOptionOn;
    if (marker) {
      if (!on) {
        Line(t, c.x - 5 * d, c.y + 3 * d, c.x + 5 * d, c.y - 3 * d, kMarkerYellow, 4.4f);
      } else {
        const RectF box = Centred(c, 13.2f * d, 8.8f * d);
        Hatched(t, box, 1.5f * d, active ? 0xCDE7C720 : 0xCDE7C720, active ? 0xFFFFFFFF : 0xDCE7C720);
      }
      return;
    }
    if (line_kind) {
      // Drawn with GDI+ directly, so position and width have to be mapped by hand, which Line
      // would otherwise do.
      UniquePen pen = MakePen(ink, t.W(1.9f), false);
      if (!pen) return;
      if (on) gdip::GdipSetPenDashStyle(pen.get(), Gdiplus::DashStyleDash);
      gdip::GdipDrawLine(t.g, pen.get(), t.X(c.x - 6.4f * d), t.Y(c.y), t.X(c.x + 6.4f * d), t.Y(c.y));
      return;
    }
    const RectF box = Centred(c, 12.8f * d, 10 * d);
    if (on) Hatched(t, box, 1.2f * d, active ? 0x50FFFFFF : 0xFFE1EBF5, active ? 0xC8FFFFFF : 0xC82F6F8F);
    RoundOutline(t, box, 1.2f * d, ink, 1.7f);
  }

  void PairButton(const ToolbarItem& item) const {
    if (item.id == kTbOptionOff || item.id == kTbRectangle || item.id == kTbArrow) PairBackground(item);
    const bool active = PairActive(item.id);
    const RectF r = item.rect;
    // The fill is 4 d lower at the top and ends 4 d higher than the item, so it stays inside the
    // pill, which is inset by only 2.5 d.
    const RectF button{r.x, r.y + 4 * d, r.width, r.height - 8 * d};
    Tile(r, [&](const Canvas& t) {
      if (active) {
        Round(t, button, 5.5f * d, kAccent);
      } else if (Hovered(item.id)) {
        Round(t, button, 5.5f * d, 0x1E182028);
      }
      PairIcon(t, item.id, r, active);
    });
  }

  void Panels() const {
    for (const RectF* row : {&bar.row1, &bar.row2}) {
      if (row->width <= 0) continue;
      // Two faint rounded boxes, shifted down by 4 d and 2 d, build up the soft shadow; the panel
      // has to be painted after them. Corner radius 3 is in pixels and does not scale.
      Round(g, Offset(*row, d, 4 * d), 3, 0x10000000);
      Round(g, Offset(*row, d, 2 * d), 3, 0x0C000000);
      Round(g, *row, 3, 0xFCFFFFFF, 0x1A0F141C);
    }
    if (bar.palette.width > 0) Round(g, bar.palette, 5 * d, 0x14182028);
    if (bar.row1.width > 0) {
      for (float at : {321.0f, 484.0f}) {
        // Snapped to the middle of a pixel, so the 1-pixel line fills exactly one column: with
        // row1.x = 100 and d = 0.8, 356.8 becomes 356.5.
        const float x = std::floor(bar.row1.x + at * d) + 0.5f;
        Line(g, x, bar.row1.y + 9 * d, x, bar.row1.y + 23 * d, 0x28182028, 1);
      }
    }
  }

  void Item(const ToolbarItem& item) const {
    const int32_t id = item.id;
    // Palette ids are tested first as a range; an id that matches nothing below is silently left
    // unpainted.
    if (id >= kTbPaletteFirst && id <= kTbPaletteLast) return Swatch(item);
    if (IsRowOneButton(id)) return Button(item);
    switch (id) {
      case kTbCustomColour: return CustomColour(item);
      case kTbScrollCapture:
      case kTbGifRecording: return CaptureMode(item);
      case kTbSizeIndicator: return SizeIndicator(item);
      case kTbBold:
      case kTbItalic:
      case kTbOutline:
      case kTbShadow: return StyleButton(item);
      case kTbFontDropDown:
      case kTbEmojiDropDown: return DropDownButton(item);
      case kTbOptionOff:
      case kTbOptionOn:
      case kTbRectangle:
      case kTbEllipse:
      case kTbArrow:
      case kTbLine: return PairButton(item);
      default: return;
    }
  }

  // Draws straight onto the target and not through Tile, so changes of hover or scroll inside the
  // list need no new row tile. It must run after the rows, with tiles clear, or its texts would be
  // missing.
  void DropDown() const {
    const RectF& r = bar.drop_down;
    if (bar.open == DropDownList::kNone || r.width <= 0) return;
    Round(g, Offset(r, d, 3 * d), 9 * d, 0x12000000);
    Round(g, r, 9 * d, 0xFDFFFFFF, 0x1E0F141C);
    const DropDownShape shape = ShapeOf(bar.open);
    const float row_h = shape.row_height * d;
    if (bar.open == DropDownList::kFonts) {
      const std::wstring& current = in.face;
      for (int32_t i = 0; i < shape.visible_rows; ++i) {
        const float top = r.y + 4 * d + row_h * static_cast<float>(i);
        // A row that would stick out at the bottom is left out altogether, not cut.
        if (top + row_h > r.y + r.height) break;
        // scroll is the first visible row, and a font row holds one entry: scroll 5 and i = 2 show
        // entry 7.
        const int32_t entry = bar.scroll + i;
        if (entry >= bar.entries) break;
        const std::wstring name = FontListEntry(entry);
        const RectF back{r.x + 3 * d, top + d, r.width - 6 * d, 20 * d};
        uint32_t ink = 0xFF343C44;
        // The current font's mark wins over the hover. With an empty face no named entry is
        // marked.
        if (name == current) {
          Round(g, back, 4 * d, 0xFFE4EEF5);
          ink = kAccent;
        } else if (bar.hover_entry == entry) {
          Round(g, back, 4 * d, kHoverFill);
        }
        // The name is passed as text and as face, so each font is shown in its own letters.
        if (!tiles) Text(g, name, name, 0, 11 * d, RectF{r.x + 9 * d, top + d, r.width - 18 * d, 20 * d}, ink, Align::kNear);
      }
    } else {
      // 6 d stay free at each side; the scrollbar, 3 d wide, fits into the margin on the right.
      const float cell = (r.width - 12 * d) / static_cast<float>(shape.columns);
      const std::vector<std::wstring>& set = EmojiSet();
      const int32_t px = static_cast<int32_t>(19 * d + 0.5f);
      for (int32_t row = 0; row < shape.visible_rows; ++row) {
        for (int32_t column = 0; column < shape.columns; ++column) {
          // scroll counts rows here, not entries: with 6 columns and scroll 1, the third cell of
          // the top row is 2 + 6 * (0 + 1) = 8. The break leaves only the inner loop, but later
          // rows start at still higher entries and stop at once.
          const int32_t entry = column + shape.columns * (row + bar.scroll);
          if (entry >= static_cast<int32_t>(set.size())) break;
          const RectF box{r.x + 6 * d + cell * static_cast<float>(column), r.y + 4 * d + row_h * static_cast<float>(row), cell, row_h};
          if (bar.hover_entry == entry) Round(g, Grow(box, -d), 5 * d, 0x1A2F6F8F);
          DrawEmojiAt(g, set[entry], px, Centre(box));
        }
      }
    }
    const ThumbGeometry thumb = DropDownThumb(bar);
    if (thumb.shown) {
      // Radius 0 makes the track a plain rectangle, while half its own width turns the thumb into
      // a pill.
      Round(g, RectF{r.x + r.width - 6 * d, thumb.track_top, 3 * d, thumb.track_height}, 0, 0x1A182028);
      Round(g, thumb.thumb, thumb.thumb.width / 2, 0x96182028);
    }
  }
};

}  // namespace

uint32_t ToolbarIconColour(int32_t id, IconStyle style) {
  // Tested before the style, so these two stay red in the mono set as well. The inactive toolbar
  // buttons take their colour from here; the active one is painted white by its caller.
  if (id == kTbClose || id == kTbPin) return kRed;
  if (style == IconStyle::kMono) return kAccent;
  switch (id) {
    case 1:
    case 2: return kRed;
    case 14:
    case 19: return kAmber;
    case 10:
    case kTbSave: return kGreen;
    case 8: return kInk;
    default: return kAccent;
  }
}

// Coordinates are target pixels. There is no tile here, so edges are only as smooth as the modes
// the caller has set on the graphics object.
void DrawToolbarIcon(GpGraphics* graphics, int32_t id, RectF box, uint32_t argb, IconStyle style) {
  DrawIcon(Canvas{graphics}, id, box, argb, style);
}

// Expects a state that LayoutToolbar has filled for the current tool, and paints nothing while row
// 1 is absent. The three modes set here stay on the graphics object afterwards.
void PaintToolbar(GpGraphics* graphics, const ToolbarState& bar, const ToolbarPaintInputs& in) {
  if (!graphics || bar.row1.width <= 0) return;
  gdip::GdipSetSmoothingMode(graphics, Gdiplus::SmoothingModeAntiAlias);
  gdip::GdipSetPixelOffsetMode(graphics, Gdiplus::PixelOffsetModeHalf);
  gdip::GdipSetTextRenderingHint(graphics, Gdiplus::TextRenderingHintAntiAliasGridFit);
  const Painter painter{Canvas{graphics}, bar, in, bar.d};
  painter.Panels();
  // The tile cuts off what lies outside its area, so each row is grown to make room for what
  // overhangs: 1 pixel for row 1, 3 d for row 2 with its swatch rings and pills.
  painter.Row(Grow(bar.row1, 1), true);
  painter.Row(Grow(bar.row2, 3 * bar.d), false);
  // Needs tiles to be clear again, which Row ensures; the shapes are then skipped and only texts
  // and emoji appear, over the blended tiles.
  for (const ToolbarItem& item : bar.items) painter.Item(item);  // texts and emoji
  painter.DropDown();
}
