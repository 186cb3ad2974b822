/*
 * Turns annotation records and the selection decoration into GDI+ calls on a DrawContext.
 * DrawCanvas gives the context its view, clips to it, draws the source image, then switches to
 * source pixels and hands the visible records, and last the pending shape, to DrawAnnotation,
 * which picks a helper by kind. Mosaics and magnifiers read the context's canvas, so it must be
 * set before they are drawn. GDI+ statuses go through ctx.Check, and a helper that cannot create
 * its pen, brush or path skips that part and lets the rest go on. DrawSelection works apart from
 * this path, in overlay pixels and without the canvas transform.
 */
#include "editor/annotation_render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "editor/annotation_geometry.h"
#include "editor/emoji_render.h"
#include "editor/fallback_face.h"
#include "editor/size_rules.h"
#include "editor/text_render.h"

namespace {

// Opaque 0xAARRGGBB values that go to GDI+ as they are; a record's ColourValue has to pass through
// ColourToArgb or ColourToArgbWithAlpha first.
constexpr uint32_t kHandleBlue = 0xFF0080D6;
constexpr uint32_t kFrameSlate = 0xFF2F6F8F;
constexpr uint32_t kWhite = 0xFFFFFFFF;

Gdiplus::PointF ToGdip(FloatPoint p) { return Gdiplus::PointF(p.x, p.y); }
Gdiplus::PointF ToGdip(Point p) { return Gdiplus::PointF(static_cast<float>(p.x), static_cast<float>(p.y)); }

// Returns an empty pointer on failure, so callers test it before use. The width is in world units:
// under CanvasTransformScope it scales with the zoom, so a width of 4 at scale 2 covers 8 overlay
// pixels.
UniquePen MakePen(DrawContext& ctx, uint32_t argb, float width) {
  Gdiplus::GpPen* pen = nullptr;
  if (!ctx.Check(gdip::GdipCreatePen1(argb, width, Gdiplus::UnitWorld, &pen))) return {};
  return UniquePen(pen);
}

UniquePen MakeRoundPen(DrawContext& ctx, uint32_t argb, float width) {
  UniquePen pen = MakePen(ctx, argb, width);
  if (pen) {
    // Round caps make each end of a stroke cover a full disc, which DrawMarkerStroke relies on
    // when it cuts a stroke into separate figures.
    ctx.Check(gdip::GdipSetPenLineCap197819(pen.get(), Gdiplus::LineCapRound, Gdiplus::LineCapRound,
                                            Gdiplus::DashCapFlat));
    ctx.Check(gdip::GdipSetPenLineJoin(pen.get(), Gdiplus::LineJoinRound));
  }
  return pen;
}

// GDI+ measures dash entries in pen widths, not pixels: an entry of 3 with a pen 4 wide gives a
// dash 12 long. The array reference fixes the length at compile time to the 2 passed on.
void SetDashes(DrawContext& ctx, Gdiplus::GpPen* pen, const float (&pattern)[2]) {
  ctx.Check(gdip::GdipSetPenDashArray(pen, pattern, 2));
}

// Empty on failure, like MakePen; callers test the result before filling.
UniqueBrush MakeBrush(DrawContext& ctx, uint32_t argb) {
  Gdiplus::GpSolidFill* brush = nullptr;
  if (!ctx.Check(gdip::GdipCreateSolidFill(argb, &brush))) return {};
  return UniqueBrush(brush);
}

void FillCircle(DrawContext& ctx, FloatPoint centre, float diameter, uint32_t argb) {
  UniqueBrush brush = MakeBrush(ctx, argb);
  if (!brush) return;
  // GDI+ takes the bounding box, not the centre: centre (20, 20) with diameter 10 becomes a 10 by
  // 10 box at (15, 15).
  ctx.Check(gdip::GdipFillEllipse(ctx.Graphics(), brush.get(), centre.x - diameter / 2, centre.y - diameter / 2,
                                  diameter, diameter));
}

// The pen straddles the circle, half inside and half outside: diameter 13 with a pen of 3 covers
// the radii from 5 to 8.
void StrokeCircle(DrawContext& ctx, FloatPoint centre, float diameter, float pen_width, uint32_t argb) {
  UniquePen pen = MakePen(ctx, argb, pen_width);
  if (!pen) return;
  ctx.Check(gdip::GdipDrawEllipse(ctx.Graphics(), pen.get(), centre.x - diameter / 2, centre.y - diameter / 2,
                                  diameter, diameter));
}

void DrawLine(DrawContext& ctx, Gdiplus::GpPen* pen, FloatPoint from, FloatPoint to) {
  ctx.Check(gdip::GdipDrawLine(ctx.Graphics(), pen, from.x, from.y, to.x, to.y));
}

// --- per kind ---------------------------------------------------------------------------------

constexpr double kPi = 3.14159265358979;

// A segment drawn with round caps covers a capsule: the two end circles and the band between
// them. Appended as one closed polygon that always runs the same way round, so that a winding
// fill of many of them covers their union. The arcs keep within 0.05 pixels of the circle.
void AppendCapsule(std::vector<Gdiplus::PointF>& points, std::vector<BYTE>& types, const TaperedSegment& s) {
  const double ax = s.from.x, ay = s.from.y, bx = s.to.x, by = s.to.y;
  const double length = std::hypot(bx - ax, by - ay);
  // (ux, uy) is the unit direction of the segment. A segment of zero length has none, so it takes
  // (1, 0); this avoids a division by zero and the two half circles then form a full circle.
  const double ux = length > 0 ? (bx - ax) / length : 1, uy = length > 0 ? (by - ay) / length : 0;
  // The unit normal, the direction turned by a quarter; the sides of the band lie at +h and -h
  // along it.
  const double nx = -uy, ny = ux;
  const double h = s.width / 2.0;
  // A chord spanning pi / steps strays from its arc by h * (1 - cos(pi / (2 * steps))); solving
  // that for 0.05 gives the step count. For h = 5, acos(0.99) is about 0.1415, so 11.1 rounds up
  // to 12 steps. The test on h keeps the argument of acos in range for tiny radii, and the clamp
  // bounds the number of points.
  const int steps = h > 0.05 ? std::clamp(static_cast<int>(std::ceil(kPi / (2 * std::acos(1 - 0.05 / h)))), 4, 48) : 4;
  // The vectors already hold earlier capsules, so the point count of this one is measured from
  // here.
  const size_t first = points.size();
  // Around the end from +n through +u to -n, then around the start from -n through -u to +n.
  for (int end = 0; end < 2; ++end) {
    // The sign flips both n and u for the second half circle, so it starts at -n where the first
    // one ended. The line between the two arcs is one side of the band.
    const double cx = end == 0 ? bx : ax, cy = end == 0 ? by : ay, sign = end == 0 ? 1 : -1;
    for (int k = 0; k <= steps; ++k) {
      const double phi = kPi * k / steps;
      points.push_back(Gdiplus::PointF(static_cast<float>(cx + sign * h * (nx * std::cos(phi) + ux * std::sin(phi))),
                                       static_cast<float>(cy + sign * h * (ny * std::cos(phi) + uy * std::sin(phi)))));
    }
  }
  // The types must stay parallel to the points, since GdipCreatePath2 reads the same number of
  // both. With 12 steps a capsule has 2 * 13 = 26 points: one start and 25 lines.
  types.push_back(Gdiplus::PathPointTypeStart);
  types.insert(types.end(), points.size() - first - 1, Gdiplus::PathPointTypeLine);
  // The close flag is added to the last line type; it draws the other side of the band, from the
  // last point back to the first.
  types.back() |= Gdiplus::PathPointTypeCloseSubpath;
}

// A pen narrower than this still draws a whole pixel, where a filled band of its width may cover
// no pixel centre at all (without anti-aliasing): such segments keep their pen.
constexpr float kThinSegmentWidth = 1.5f;

// The clip's bounding box in the current drawing coordinates; none when it cannot be read.
std::optional<FloatRect> ClipBounds(DrawContext& ctx) {
  Gdiplus::RectF bounds;
  // Callers take an empty result to mean that nothing may be skipped, so a failed query costs time
  // but loses no segments.
  if (!ctx.Check(gdip::GdipGetClipBounds(ctx.Graphics(), &bounds))) return std::nullopt;
  return FloatRect{bounds.X, bounds.Y, bounds.Width, bounds.Height};
}

// Every segment with its own width and round caps, filled as one path (the thin ones drawn with
// their pen): one fill however long the stroke, and a translucent colour does not darken where
// segments overlap. Only the segments that meet the clip are built, so the repaint of a new
// segment of a long stroke costs what that segment costs.
void DrawTaperedStroke(DrawContext& ctx, const std::vector<Point>& points, float base_width, uint32_t argb) {
  const TaperedStroke stroke = TaperStroke(points, base_width);
  // A stroke that TaperStroke reports as a dot is drawn as one disc, and its segments are not
  // looked at.
  if (stroke.is_dot) {
    FillCircle(ctx, {static_cast<float>(stroke.dot_centre.x), static_cast<float>(stroke.dot_centre.y)},
               stroke.dot_diameter, argb);
    return;
  }
  if (stroke.segments.empty()) return;
  const std::optional<FloatRect> clip = ClipBounds(ctx);
  std::vector<Gdiplus::PointF> outline;
  std::vector<BYTE> types;
  // Points into stroke.segments, which is const and outlives this vector, so the pointers stay
  // valid.
  std::vector<const TaperedSegment*> thin;
  for (const TaperedSegment& s : stroke.segments) {
    if (clip && !SegmentMeets(s.from, s.to, s.width, *clip)) continue;
    if (s.width < kThinSegmentWidth) {
      thin.push_back(&s);
    } else {
      AppendCapsule(outline, types, s);
    }
  }
  if (!outline.empty()) {
    Gdiplus::GpPath* raw = nullptr;
    // Winding fill is essential here: neighbouring capsules overlap at their shared point, and an
    // alternate fill would leave holes wherever an even number of them lie on top of each other.
    if (ctx.Check(gdip::GdipCreatePath2(outline.data(), types.data(), static_cast<INT>(outline.size()),
                                        Gdiplus::FillModeWinding, &raw))) {
      UniquePath path(raw);
      if (UniqueBrush brush = MakeBrush(ctx, argb)) ctx.Check(gdip::GdipFillPath(ctx.Graphics(), brush.get(), path.get()));
    }
  }
  if (thin.empty()) return;
  // One pen serves all the thin segments. The width given here is only a starting value, as the
  // loop sets each segment's own width before drawing it.
  UniquePen pen = MakeRoundPen(ctx, argb, thin.front()->width);
  if (!pen) return;
  for (const TaperedSegment* s : thin) {
    ctx.Check(gdip::GdipSetPenWidth(pen.get(), s->width));
    ctx.Check(gdip::GdipDrawLine(ctx.Graphics(), pen.get(), static_cast<float>(s->from.x), static_cast<float>(s->from.y),
                                 static_cast<float>(s->to.x), static_cast<float>(s->to.y)));
  }
}

// One path through every stroke of the list, so where the marker crosses itself it does not
// darken. A segment that cannot reach the clip is left out and ends its figure there: with round
// caps and joins both ends cover the same disc, so the pixels inside the clip are the whole
// path's.
void DrawMarkerStroke(DrawContext& ctx, const Annotation& a) {
  if (a.points.size() < 2) return;
  const float width = static_cast<float>(MarkerStrokeWidth(a.size));
  const std::optional<FloatRect> clip = ClipBounds(ctx);
  Gdiplus::GpPath* raw = nullptr;
  // The fill mode has no effect, because this path is only stroked and never filled.
  if (!ctx.Check(gdip::GdipCreatePath(Gdiplus::FillModeAlternate, &raw))) return;
  UniquePath path(raw);
  std::vector<Gdiplus::PointF> run;
  // Ends the current run as a figure of its own. GdipAddPathLine2 would otherwise join the run to
  // the last point of the open figure and draw a line across the break. Runs of a single point are
  // dropped: A, B, break, C gives the figure A-B and nothing for C.
  auto flush = [&] {
    if (run.size() >= 2) {
      ctx.Check(gdip::GdipStartPathFigure(path.get()));
      ctx.Check(gdip::GdipAddPathLine2(path.get(), run.data(), static_cast<INT>(run.size())));
    }
    run.clear();
  };
  // Starting as a break marker means the first point is added without testing a segment that does
  // not exist.
  Point previous = kBreakMarker;
  for (Point p : a.points) {
    if (IsBreakMarker(p)) {
      flush();
    } else {
      // Flushing before p is added leaves out just the segment from previous to p. With points A,
      // B, C, D and only B-C out of reach, the figures are A-B and C-D.
      if (clip && !IsBreakMarker(previous) && !SegmentMeets(previous, p, width, *clip)) flush();
      run.push_back(ToGdip(p));
    }
    previous = p;
  }
  flush();
  UniquePen pen = MakeRoundPen(ctx, ColourToArgbWithAlpha(a.colour, kMarkerStrokeAlpha), width);
  // The single draw call is what keeps the translucent colour even; drawing figure by figure would
  // darken the places where they cross.
  if (pen) ctx.Check(gdip::GdipDrawPath(ctx.Graphics(), pen.get(), path.get()));
}

void DrawBadge(DrawContext& ctx, const Annotation& a) {
  const BadgeShape badge = BadgeGeometry(a);
  // The halo goes first so that the coloured circle and then the number lie over it. Its alpha
  // 0x69 is 105 of 255, roughly 41 percent white.
  if (UniqueBrush halo = MakeBrush(ctx, 0x69FFFFFF)) {
    ctx.Check(gdip::GdipFillEllipse(ctx.Graphics(), halo.get(), badge.halo.x, badge.halo.y, badge.halo.width,
                                    badge.halo.height));
  }
  if (UniqueBrush circle = MakeBrush(ctx, ColourToArgb(a.colour))) {
    ctx.Check(gdip::GdipFillEllipse(ctx.Graphics(), circle.get(), badge.circle.x, badge.circle.y, badge.circle.width,
                                    badge.circle.height));
  }

  // DrawAnnotation sends only numbers above 0 here; the largest 32-bit int has ten digits, so with
  // the terminator 11 of the 16 characters are used.
  wchar_t number[16];
  std::swprintf(number, 16, L"%d", a.number);
  UniqueFont font = CreateEditorFont(FallbackUiFace(), kTextBold, badge.font_pixels);
  Gdiplus::GpStringFormat* format_raw = nullptr;
  // Without a font the format is not created at all. A missing font yields no GDI+ status, so one
  // is passed to Check by hand. Either failure leaves the halo and circle already drawn, without a
  // number.
  if (!font || !ctx.Check(gdip::GdipCreateStringFormat(0, LANG_NEUTRAL, &format_raw))) {
    if (!font) ctx.Check(Gdiplus::FontFamilyNotFound);
    return;
  }
  UniqueStringFormat format(format_raw);
  ctx.Check(gdip::GdipSetStringFormatAlign(format.get(), Gdiplus::StringAlignmentCenter));
  ctx.Check(gdip::GdipSetStringFormatLineAlign(format.get(), Gdiplus::StringAlignmentCenter));
  // Centred both ways, with wrapping and clipping off, a number wider than its box spills out
  // evenly instead of breaking into lines or being cut.
  ctx.Check(gdip::GdipSetStringFormatFlags(format.get(), Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip));
  UniqueBrush text = MakeBrush(ctx, badge.text_argb);
  if (!text) return;
  const Gdiplus::RectF box(badge.text_box.x, badge.text_box.y, badge.text_box.width, badge.text_box.height);
  ctx.Check(gdip::GdipDrawString(ctx.Graphics(), number, static_cast<INT>(std::wcslen(number)), font.get(), &box,
                                 format.get(), text.get()));
}

void DrawPicture(DrawContext& ctx, const Annotation& a) {
  if (a.picture.Empty()) return;
  UniqueBitmap image = WrapPixels(a.picture.View());
  if (!image) {
    // WrapPixels reports failure only by an empty result here, so a status is supplied for Check.
    ctx.Check(Gdiplus::OutOfMemory);
    return;
  }
  // Stretches the picture to the record's rectangle. No interpolation mode is set here, so the
  // scaling quality is the caller's; DrawCanvas picks it from the view.
  ctx.Check(gdip::GdipDrawImageRectI(ctx.Graphics(), image.get(), a.rect.left, a.rect.top, a.rect.Width(),
                                     a.rect.Height()));
}

void DrawMosaic(DrawContext& ctx, const Annotation& a) {
  if (!ctx.Canvas()) return;
  UniqueBrush brush;
  // Puts smoothing and pixel offset back on return; without it the records drawn after a mosaic
  // would lose their anti-aliasing.
  SavedGraphicsState saved(ctx);
  // Blocks meet edge to edge: without smoothing and on whole pixels no seam shows between them.
  ctx.Check(gdip::GdipSetSmoothingMode(ctx.Graphics(), Gdiplus::SmoothingModeNone));
  ctx.Check(gdip::GdipSetPixelOffsetMode(ctx.Graphics(), Gdiplus::PixelOffsetModeHalf));
  VisitMosaicCells(ctx.Canvas()->source, a.rect, a.size, [&](const MosaicCell& cell) {
    // The brush is created at the first cell and then only recoloured, which saves one GDI+ object
    // per cell. The return ends just this cell, so after a failed creation the next cell tries
    // again.
    if (!brush) {
      brush = MakeBrush(ctx, cell.argb);
      if (!brush) return;
    } else {
      ctx.Check(gdip::GdipSetSolidFillColor(brush.get(), cell.argb));
    }
    ctx.Check(gdip::GdipFillRectangleI(ctx.Graphics(), brush.get(), cell.block.left, cell.block.top,
                                       cell.block.Width(), cell.block.Height()));
  });
}

void DrawShape(DrawContext& ctx, const Annotation& a, bool ellipse) {
  const Rect& r = a.rect;
  // A filled shape has no outline, so its size and dash setting do not affect it.
  if (a.filled) {
    UniqueBrush brush = MakeBrush(ctx, ColourToArgb(a.colour));
    if (!brush) return;
    ctx.Check(ellipse ? gdip::GdipFillEllipseI(ctx.Graphics(), brush.get(), r.left, r.top, r.Width(), r.Height())
                      : gdip::GdipFillRectangleI(ctx.Graphics(), brush.get(), r.left, r.top, r.Width(), r.Height()));
    return;
  }
  // The pen is centred on the rectangle's edge, so half the stroke falls outside a.rect: a stroke
  // 4 wide reaches 2 pixels beyond it.
  UniquePen pen = MakePen(ctx, ColourToArgb(a.colour), static_cast<float>(StrokeWidth(a.size)));
  if (!pen) return;
  ctx.Check(ellipse ? gdip::GdipDrawEllipseI(ctx.Graphics(), pen.get(), r.left, r.top, r.Width(), r.Height())
                    : gdip::GdipDrawRectangleI(ctx.Graphics(), pen.get(), r.left, r.top, r.Width(), r.Height()));
}

// Shared by lines and arrow shafts, so both take the same caps and dashes. No line join is set
// because each caller draws a single segment.
UniquePen MakeLinePen(DrawContext& ctx, const Annotation& a, float width) {
  UniquePen pen = MakePen(ctx, ColourToArgb(a.colour), width);
  if (!pen) return pen;
  ctx.Check(gdip::GdipSetPenLineCap197819(pen.get(), Gdiplus::LineCapRound, Gdiplus::LineCapRound,
                                          Gdiplus::DashCapFlat));
  if (a.dashed) SetDashes(ctx, pen.get(), kLineDashPattern);
  return pen;
}

void DrawStraightLine(DrawContext& ctx, const Annotation& a) {
  // Only the first two points count; a record with fewer draws nothing, and further points are
  // ignored.
  if (a.points.size() < 2) return;
  UniquePen pen = MakeLinePen(ctx, a, static_cast<float>(StrokeWidth(a.size)));
  if (pen) {
    ctx.Check(gdip::GdipDrawLineI(ctx.Graphics(), pen.get(), a.points[0].x, a.points[0].y, a.points[1].x,
                                  a.points[1].y));
  }
}

void DrawArrow(DrawContext& ctx, const Annotation& a) {
  if (a.points.size() < 2) return;
  const std::optional<ArrowShape> arrow = ArrowGeometry(a.points[0], a.points[1], a.size);
  if (!arrow) return;
  // The shaft stops at arrow->base rather than at the tip, so its round cap does not run on to the
  // point. Dashes apply to the shaft alone; the head below is a solid triangle, filled afterwards
  // over whatever it covers of the shaft.
  if (UniquePen pen = MakeLinePen(ctx, a, arrow->pen_width)) DrawLine(ctx, pen.get(), arrow->tail, arrow->base);
  UniqueBrush brush = MakeBrush(ctx, ColourToArgb(a.colour));
  if (!brush) return;
  const Gdiplus::PointF head[3] = {ToGdip(arrow->tip), ToGdip(arrow->wing_a), ToGdip(arrow->wing_b)};
  ctx.Check(gdip::GdipFillPolygon(ctx.Graphics(), brush.get(), head, 3, Gdiplus::FillModeAlternate));
}

void DrawMagnifier(DrawContext& ctx, const Annotation& a) {
  if (!ctx.Canvas()) return;
  // Geometry and source bitmap are both fetched before anything is drawn, so a magnifier without
  // either leaves no stray connector behind.
  const std::optional<MagnifierShape> lens = MagnifierGeometry(a, *ctx.Canvas());
  if (!lens) return;
  Gdiplus::GpBitmap* source = ctx.SourceBitmap();
  if (!source) return;

  if (lens->has_connector) {
    if (UniquePen pen = MakePen(ctx, ColourToArgbWithAlpha(a.colour, 225), 2)) {
      ctx.Check(gdip::GdipSetPenLineCap197819(pen.get(), Gdiplus::LineCapRound, Gdiplus::LineCapRound,
                                              Gdiplus::DashCapFlat));
      SetDashes(ctx, pen.get(), kConnectorDashPattern);
      DrawLine(ctx, pen.get(), lens->connector.from, lens->connector.to);
    }
    // A translucent disc 10 wide under an opaque one 6.8 wide leaves a soft rim of (10 - 6.8) / 2
    // = 1.6 around the spot.
    FillCircle(ctx, lens->spot, 10, ColourToArgbWithAlpha(a.colour, 70));
    FillCircle(ctx, lens->spot, 6.8f, ColourToArgb(a.colour));
  }

  const FloatRect& box = lens->lens;
  {
    // The inner block ends the rounded clip before the outline is drawn; with the clip still
    // active, the outer half of that pen would be cut off.
    SavedGraphicsState saved(ctx);
    ctx.Check(gdip::GdipSetInterpolationMode(ctx.Graphics(), Gdiplus::InterpolationModeHighQualityBicubic));
    ctx.Check(gdip::GdipSetPixelOffsetMode(ctx.Graphics(), Gdiplus::PixelOffsetModeHalf));
    ctx.Check(gdip::GdipSetSmoothingMode(ctx.Graphics(), Gdiplus::SmoothingModeAntiAlias));
    if (UniquePath clip = RoundedRectGdipPath(ctx, box.x, box.y, box.width, box.height, lens->corner_radius)) {
      // Intersecting keeps the clip already in force, so a partial repaint or the view's edge
      // still limits the lens.
      ctx.Check(gdip::GdipSetClipPath(ctx.Graphics(), clip.get(), Gdiplus::CombineModeIntersect));
    }
    const Rect& src = lens->source;
    // The lens samples the source image, not the canvas drawn so far, so other annotations do not
    // appear magnified in it.
    ctx.Check(gdip::GdipDrawImageRectRect(ctx.Graphics(), source, box.x, box.y, box.width, box.height,
                                          static_cast<float>(src.left), static_cast<float>(src.top),
                                          static_cast<float>(src.Width()), static_cast<float>(src.Height()),
                                          Gdiplus::UnitPixel, nullptr, nullptr, nullptr));
  }

  if (UniquePen outline = MakePen(ctx, ColourToArgb(a.colour), 1)) {
    ctx.Check(gdip::GdipSetPenLineJoin(outline.get(), Gdiplus::LineJoinRound));
    if (UniquePath path = RoundedRectGdipPath(ctx, box.x, box.y, box.width, box.height, lens->corner_radius)) {
      ctx.Check(gdip::GdipDrawPath(ctx.Graphics(), outline.get(), path.get()));
    }
  }
  // The cross is drawn last so that it lies over the image, in white at alpha 90 of 255, about 35
  // percent.
  if (UniquePen cross = MakePen(ctx, 0x5AFFFFFF, 1)) {
    for (const FloatLine& line : lens->cross) DrawLine(ctx, cross.get(), line.from, line.to);
  }
}

void DrawEmoji(DrawContext& ctx, const Annotation& a) {
  if (a.text.empty()) return;
  const int32_t pixels = EmojiPixelSize(a.size);
  // The bitmap comes as a plain pointer and is not released here. It is rendered at the size for
  // a.size and then scaled to a.rect.
  if (Gdiplus::GpBitmap* bitmap = RenderEmoji(a.text, pixels)) {
    SavedGraphicsState saved(ctx);
    ctx.Check(gdip::GdipSetInterpolationMode(ctx.Graphics(), Gdiplus::InterpolationModeHighQualityBicubic));
    ctx.Check(gdip::GdipSetPixelOffsetMode(ctx.Graphics(), Gdiplus::PixelOffsetModeHalf));
    ctx.Check(gdip::GdipDrawImageRectI(ctx.Graphics(), bitmap, a.rect.left, a.rect.top, a.rect.Width(),
                                       a.rect.Height()));
    return;
  }
  // Reached only when no bitmap could be rendered: the sequence is drawn as text from the top-left
  // corner, in the record's colour and not stretched to the rectangle.
  DrawEditorText(ctx, a.text, static_cast<float>(a.rect.left), static_cast<float>(a.rect.top),
                 static_cast<float>(pixels), L"Segoe UI Emoji", 0, a.colour);
}

// --- selection decoration -----------------------------------------------------------------------

void DrawRingedDot(DrawContext& ctx, FloatPoint centre, float diameter, uint32_t fill) {
  // The fill comes first because the white ring straddles its edge and must lie over it.
  FillCircle(ctx, centre, diameter, fill);
  StrokeCircle(ctx, centre, diameter, 0.8f, kWhite);
}

void DrawRect(DrawContext& ctx, const FloatRect& r, float pen_width, uint32_t argb) {
  if (UniquePen pen = MakePen(ctx, argb, pen_width)) {
    ctx.Check(gdip::GdipDrawRectangle(ctx.Graphics(), pen.get(), r.x, r.y, r.width, r.height));
  }
}

}  // namespace

// saved_ is initialised before the body runs, so it holds the state from before the transform.
CanvasTransformScope::CanvasTransformScope(DrawContext& ctx, const CanvasView& view) : saved_(ctx) {
  const CanvasTransform t = CanvasTransformFor(view);
  ctx.Check(gdip::GdipTranslateWorldTransform(ctx.Graphics(), t.dx, t.dy, Gdiplus::MatrixOrderPrepend));
  if (t.apply_scale) {
    // Prepending after the translation makes the scale act first on a point. With scale 2 and dx
    // 100, source x 10 lands at 10 * 2 + 100 = 120; in the other order it would be (10 + 100) * 2
    // = 220.
    ctx.Check(gdip::GdipScaleWorldTransform(ctx.Graphics(), t.scale, t.scale, Gdiplus::MatrixOrderPrepend));
  }
}

UniquePath RoundedRectGdipPath(DrawContext& ctx, float x, float y, float width, float height, float radius) {
  Gdiplus::GpPath* raw = nullptr;
  if (!ctx.Check(gdip::GdipCreatePath(Gdiplus::FillModeAlternate, &raw))) return {};
  UniquePath path(raw);
  const RoundedRectArcs arcs = RoundedRectPath(x, y, width, height, radius);
  for (int i = 0; i < 4; ++i) {
    const FloatRect& b = arcs.boxes[i];
    // GDI+ joins each arc to the end of the one before with a straight line, which makes three of
    // the sides; closing the figure adds the fourth.
    ctx.Check(gdip::GdipAddPathArc(path.get(), b.x, b.y, b.width, b.height, arcs.start_angles[i], arcs.sweep));
  }
  ctx.Check(gdip::GdipClosePathFigure(path.get()));
  return path;
}

void DrawRoundedRect(DrawContext& ctx, float x, float y, float width, float height, float radius, uint32_t fill_argb,
                     uint32_t border_argb) {
  UniquePath path = RoundedRectGdipPath(ctx, x, y, width, height, radius);
  if (!path) return;
  if (UniqueBrush brush = MakeBrush(ctx, fill_argb)) {
    ctx.Check(gdip::GdipFillPath(ctx.Graphics(), brush.get(), path.get()));
  }
  // Compares the whole ARGB value to test for alpha: 0x01000000 passes, 0x00FFFFFF does not.
  // Marker boxes pass 0 and so get no outline.
  if (border_argb > 0x00FFFFFF) {
    if (UniquePen pen = MakePen(ctx, border_argb, 1)) ctx.Check(gdip::GdipDrawPath(ctx.Graphics(), pen.get(), path.get()));
  }
}

void DrawAnnotation(DrawContext& ctx, const Annotation& a) {
  switch (a.kind) {
    case AnnotationKind::Tick:
    case AnnotationKind::Cross:
      // Ticks and crosses go through the same tapered stroke as the pen, but their width follows
      // the rectangle, not a.size.
      DrawTaperedStroke(ctx, MarkPolyline(a), static_cast<float>(MarkBaseWidth(a.rect)), ColourToArgb(a.colour));
      break;
    case AnnotationKind::Pen:
      DrawTaperedStroke(ctx, a.points, static_cast<float>(StrokeWidth(a.size)), ColourToArgb(a.colour));
      break;
    case AnnotationKind::MarkerStroke:
      DrawMarkerStroke(ctx, a);
      break;
    case AnnotationKind::Text:
      // A positive number makes a Text record a badge whatever its text holds; only the others
      // draw their text, and an empty one draws nothing.
      if (a.number > 0) {
        DrawBadge(ctx, a);
      } else if (!a.text.empty()) {
        DrawEditorText(ctx, a.text, static_cast<float>(a.rect.left), static_cast<float>(a.rect.top),
                       static_cast<float>(FontSizeForSizeIndex(a.size)), a.face, a.text_style, a.colour);
      }
      break;
    case AnnotationKind::Picture:
      DrawPicture(ctx, a);
      break;
    case AnnotationKind::Mosaic:
      DrawMosaic(ctx, a);
      break;
    case AnnotationKind::MarkerBox:
      DrawRoundedRect(ctx, static_cast<float>(a.rect.left), static_cast<float>(a.rect.top),
                      static_cast<float>(a.rect.Width()), static_cast<float>(a.rect.Height()), MarkerBoxRadius(a.rect),
                      ColourToArgbWithAlpha(a.colour, kMarkerBoxAlpha), 0);
      break;
    case AnnotationKind::Rectangle:
      DrawShape(ctx, a, false);
      break;
    case AnnotationKind::Ellipse:
      DrawShape(ctx, a, true);
      break;
    case AnnotationKind::Line:
      DrawStraightLine(ctx, a);
      break;
    case AnnotationKind::Arrow:
      DrawArrow(ctx, a);
      break;
    case AnnotationKind::Magnifier:
      DrawMagnifier(ctx, a);
      break;
    case AnnotationKind::Emoji:
      DrawEmoji(ctx, a);
      break;
    default:
      break;
  }
}

void DrawCanvas(DrawContext& ctx, const EditorState& editor, bool draw_source,
                const std::function<bool(int index)>& wanted) {
  const CanvasView& view = editor.view;
  // Must come before SourceBitmap and the records: the bitmap, the mosaics and the magnifiers all
  // work from the context's canvas. The context gets a pointer into editor, not a view of its own.
  ctx.SetCanvas(&view);
  Gdiplus::GpBitmap* source = ctx.SourceBitmap();
  if (!source) return;

  // The saved state holds the caller's clip and transform: restoring it ends the clip to the view.
  SavedGraphicsState saved(ctx);
  ctx.Check(gdip::GdipSetSmoothingMode(ctx.Graphics(), Gdiplus::SmoothingModeAntiAlias));
  ctx.Check(gdip::GdipSetPixelOffsetMode(ctx.Graphics(), Gdiplus::PixelOffsetModeHalf));
  ctx.Check(gdip::GdipSetTextRenderingHint(ctx.Graphics(), Gdiplus::TextRenderingHintAntiAliasGridFit));
  // Set while coordinates are still overlay pixels, which view.view uses. Intersecting keeps the
  // caller's smaller clip, and ClipBounds later reads the result to skip segments of long strokes.
  ctx.Check(gdip::GdipSetClipRect(ctx.Graphics(), view.view.x, view.view.y, view.view.width, view.view.height,
                                  Gdiplus::CombineModeIntersect));
  // Source pixels stay sharp at exactly 1:1.
  ctx.Check(gdip::GdipSetInterpolationMode(ctx.Graphics(), CanvasTransformFor(view).nearest_neighbour
                                                               ? Gdiplus::InterpolationModeNearestNeighbor
                                                               : Gdiplus::InterpolationModeHighQualityBicubic));
  // With draw_source false, part is empty and the image draw is skipped, just as when
  // CanvasSourceRect finds nothing to show.
  if (const std::optional<Rect> part = draw_source ? CanvasSourceRect(view) : std::nullopt) {
    ctx.Check(gdip::GdipDrawImageRectRect(ctx.Graphics(), source, view.view.x, view.view.y, view.view.width,
                                          view.view.height, static_cast<float>(part->left),
                                          static_cast<float>(part->top), static_cast<float>(part->Width()),
                                          static_cast<float>(part->Height()), Gdiplus::UnitPixel, nullptr, nullptr,
                                          nullptr));
  }
  // From here on coordinates are source pixels. Declared after saved, it is destroyed first, so
  // the nested graphics states are restored in reverse order.
  CanvasTransformScope in_source_pixels(ctx, view);
  // Records past list.visible are the redo tail and stay undrawn; the min keeps the loop inside
  // the vector should the count be larger.
  const size_t visible = std::min(editor.list.visible, editor.list.records.size());
  for (size_t i = 0; i < visible; ++i)
    if (DrawnOnCanvas(editor, i) && (!wanted || wanted(static_cast<int>(i)))) DrawAnnotation(ctx, editor.list.records[i]);
  // Drawn after the list, so the shape being dragged lies above the finished records.
  if (editor.pending.in_progress && (!wanted || wanted(-1))) DrawAnnotation(ctx, editor.pending.record);
}

void DrawSelection(DrawContext& ctx, const EditorState& editor, int index) {
  if (index == editor.edited_text) return;  // the text box frames it
  const std::optional<SelectionDecoration> d = SelectionDecorationFor(editor.list, index, editor.view);
  if (!d) return;
  // The decoration is laid out in overlay pixels, so call this outside CanvasTransformScope; the
  // fixed sizes below then look the same at every zoom.
  SavedGraphicsState saved(ctx);
  ctx.Check(gdip::GdipSetSmoothingMode(ctx.Graphics(), Gdiplus::SmoothingModeAntiAlias));

  const uint32_t ring = d->arrow_ends ? kHandleBlue : kFrameSlate;
  for (int i = 0; i < d->end_handle_count; ++i) {
    const EndHandle& h = d->end_handles[i];
    // The translucent white ring covers radii 5 to 8 and the coloured one, drawn over it, 4.7 to
    // 6.3, so white shows outside it and the handle stands out on dark images. The centre dot is
    // white at the start and coloured at the other end.
    StrokeCircle(ctx, h.centre, 13, 3, 0xBEFFFFFF);
    StrokeCircle(ctx, h.centre, 11, 1.6f, ring);
    FillCircle(ctx, h.centre, 5.2f, h.is_start ? kWhite : ring);
  }
  if (d->has_magnifier_handle) {
    const FloatPoint m = d->magnifier_handle;
    StrokeCircle(ctx, m, 12, 3, 0xA0FFFFFF);
    StrokeCircle(ctx, m, 10, 1.6f, kFrameSlate);
    if (UniquePen pen = MakePen(ctx, kFrameSlate, 1.6f)) {
      // The arms reach 9 from the centre, past the ring's outer radius of 5.8, so the handle reads
      // as a crosshair.
      DrawLine(ctx, pen.get(), {m.x - 9, m.y}, {m.x + 9, m.y});
      DrawLine(ctx, pen.get(), {m.x, m.y - 9}, {m.x, m.y + 9});
    }
    FillCircle(ctx, m, 4, kFrameSlate);
  }

  DrawRect(ctx, d->frame, 1.4f, kFrameSlate);
  DrawRect(ctx, d->outer, 0.7f, 0x96FFFFFF);
  for (const FloatPoint& corner : d->corners) DrawRingedDot(ctx, corner, 6.8f, kHandleBlue);
  if (UniquePen bracket = MakePen(ctx, kHandleBlue, 1.4f)) {
    ctx.Check(gdip::GdipSetPenLineCap197819(bracket.get(), Gdiplus::LineCapRound, Gdiplus::LineCapRound,
                                            Gdiplus::DashCapFlat));
    for (const FloatLine& line : d->brackets) DrawLine(ctx, bracket.get(), line.from, line.to);
  }

  if (d->has_knob) {
    // The stem is drawn before the knob so that the dot covers the end that runs into it.
    if (UniquePen stem = MakePen(ctx, kFrameSlate, 1.2f)) DrawLine(ctx, stem.get(), d->knob_stem.from, d->knob_stem.to);
    DrawRingedDot(ctx, d->knob_centre, 10, kHandleBlue);
    if (UniquePen arc = MakePen(ctx, kWhite, 1)) {
      const FloatRect& b = d->knob_arc;
      // GDI+ angles run clockwise from the right: starting at 30 and sweeping 280 ends at 310,
      // which leaves a gap of 80 degrees open on the right side.
      ctx.Check(gdip::GdipDrawArc(ctx.Graphics(), arc.get(), b.x, b.y, b.width, b.height, 30, 280));
    }
  }
}
