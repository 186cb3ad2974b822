/*
 * Turns annotation records and the canvas view into plain coordinates, widths and colours that a
 * renderer can draw. A tick or cross goes from its rectangle to a point list, which TaperStroke
 * then turns into segments of varying width; the break marker in a cross travels through that list
 * to keep its arms apart. The other shapes are worked out directly from a record, and the canvas
 * functions map between source and overlay pixels. No state is kept between calls. Coordinates are
 * widened to 64 bits or floating point where a sum or difference could overflow, and shapes too
 * small to draw come back empty.
 */
#include "editor/annotation_geometry.h"

#include <algorithm>
#include <cmath>

#include "editor/annotation_ops.h"
#include "editor/canvas_view.h"
#include "editor/size_rules.h"
#include "editor/undo_history.h"

namespace {

constexpr double kPi = 3.14159265358979;

// Point k of `steps` even steps from a to b, integer arithmetic per axis.
Point Step(Point a, Point b, int k, int steps) {
  // The difference is widened before the multiplication, so points far apart do not overflow. Step
  // 0 gives a and the last step gives b exactly; between them the offset truncates towards a, so
  // step 3 of 16 from 0 to 10 is 30 / 16 = 1.
  return {static_cast<int32_t>(a.x + (int64_t{b.x} - a.x) * k / steps),
          static_cast<int32_t>(a.y + (int64_t{b.y} - a.y) * k / steps)};
}

// Both ends are included when first_k is 0. Passing 1 leaves out a, for a path that continues from
// a point already in the list.
void AppendSteps(std::vector<Point>& out, Point a, Point b, int steps, int first_k) {
  for (int k = first_k; k <= steps; ++k) out.push_back(Step(a, b, k, steps));
}

FloatPoint ToF(Point p) { return {static_cast<float>(p.x), static_cast<float>(p.y)}; }

}  // namespace

std::vector<Point> TickPolyline(const Rect& r) {
  const int64_t w = r.Width();
  const int64_t h = r.Height();
  // The three points sit at tenths of the box: for a 100 by 100 rectangle at the origin they are
  // (10, 50), (40, 90) and (90, 10).
  const Point start{static_cast<int32_t>(r.left + w / 10), static_cast<int32_t>(r.top + h / 2)};
  const Point corner{static_cast<int32_t>(r.left + 4 * w / 10), static_cast<int32_t>(r.top + 9 * h / 10)};
  const Point end{static_cast<int32_t>(r.right - w / 10), static_cast<int32_t>(r.top + h / 10)};
  std::vector<Point> points;
  points.reserve(39);
  AppendSteps(points, start, corner, 16, 0);
  // Starts at step 1 because the corner is already in the list; a repeated point would add a
  // zero-length segment and shift the taper, which depends on the point count.
  AppendSteps(points, corner, end, 22, 1);
  return points;
}

std::vector<Point> CrossPolyline(const Rect& r) {
  // Insets each arm by an eighth of the box, so an 80-pixel square has arms running between 10 and
  // 70.
  const int32_t e = r.Width() / 8;
  const int32_t f = r.Height() / 8;
  std::vector<Point> points;
  points.reserve(47);
  AppendSteps(points, {r.left + e, r.top + f}, {r.right - e, r.bottom - f}, 22, 0);
  // Without the marker TaperStroke would join the end of the first arm to the start of the second.
  // It still counts as a point, so it sits at the middle of the 47, where the taper is widest.
  points.push_back(kBreakMarker);
  AppendSteps(points, {r.right - e, r.top + f}, {r.left + e, r.bottom - f}, 22, 0);
  return points;
}

std::vector<Point> MarkPolyline(const Annotation& a) {
  if (a.kind == AnnotationKind::Tick) return TickPolyline(a.rect);
  if (a.kind == AnnotationKind::Cross) return CrossPolyline(a.rect);
  return {};
}

int32_t MarkBaseWidth(const Rect& r) {
  // Integer form of truncate(0.115 * m), exact where the decimal constant is not.
  const int64_t m = std::min(r.Width(), r.Height());
  // The floor of 3 takes effect below a shorter side of 27: 26 gives 2990 / 1000 = 2 and becomes
  // 3, while 100 gives 11.
  return std::max<int32_t>(3, static_cast<int32_t>(m * 115 / 1000));
}

TaperedStroke TaperStroke(const std::vector<Point>& points, float base_width) {
  TaperedStroke stroke;
  const size_t n = points.size();
  if (n == 0) return stroke;
  if (n == 1) {
    // A lone break marker is not a position, so it yields an empty stroke rather than a dot.
    if (IsBreakMarker(points[0])) return stroke;
    stroke.is_dot = true;
    stroke.dot_centre = points[0];
    stroke.dot_diameter = base_width;
    return stroke;
  }
  stroke.segments.reserve(n - 1);
  for (size_t i = 1; i < n; ++i) {
    const Point a = points[i - 1];
    const Point b = points[i];
    if (IsBreakMarker(a) || IsBreakMarker(b)) continue;
    // i runs from 1 to n - 1 over n, so the first and last segments get equal widths and neither
    // reaches zero. With two points the single segment has i / n = 1/2 and the full taper of 1.
    const double t = std::sin(static_cast<double>(i) / static_cast<double>(n) * kPi);
    const double angle = std::atan2(static_cast<double>(b.y) - a.y, static_cast<double>(b.x) - a.x);
    // Imitates a slanted nib: a segment at 0.6 radians keeps its full width and one at right
    // angles to that keeps 0.62 of it.
    const double f = std::fabs(std::cos(angle - 0.6)) * 0.38 + 0.62;
    // The taper scales the base width between 0.4 and 1 before the nib factor; the 0.8 floor keeps
    // thin strokes visible at their ends.
    const double width = std::max(0.8, (0.6 * t + 0.4) * base_width * f);
    stroke.segments.push_back({a, b, static_cast<float>(width)});
  }
  return stroke;
}

bool SegmentMeets(Point from, Point to, float width, const FloatRect& box) {
  // Half the pen width plus one pixel for anti-aliasing. The test uses the segment's bounding box,
  // so a diagonal may be reported although it misses the box, but one that touches it is not lost.
  const float reach = width / 2 + 1;
  return std::min(from.x, to.x) - reach < box.x + box.width && std::max(from.x, to.x) + reach > box.x &&
         std::min(from.y, to.y) - reach < box.y + box.height && std::max(from.y, to.y) + reach > box.y;
}

size_t SettledStrokePoints(size_t count, double width) {
  // A segment's taper t = sin(i / n * pi) moves by at most pi * dn / n as the count grows by dn,
  // its width by 0.6 * w * that: with dn below n / (16 (w + 1)) an edge moves under 0.12 pixels.
  // Both are powers of two, so the step doubles at a count it divides and the settled count
  // never falls as the stroke grows.
  const double spread = 16 * (std::max(1.0, width) + 1);
  // Rounds the spread up to a power of two; the 2^40 bound ends the doubling for enormous widths.
  // A width of 3 gives 16 * 4 = 64.
  size_t per_step = 1;
  while (static_cast<double>(per_step) < spread && per_step < (size_t{1} << 40)) per_step *= 2;
  size_t step = 1;
  while (step * 2 <= count / per_step) step *= 2;
  // With per_step at 64, counts below 128 have step 1 and return unchanged. At 1007 points 1007 /
  // 64 is 15, so step is 8 and the result is 1000, which holds until the count reaches 1008.
  return count - count % step;
}

std::optional<ArrowShape> ArrowGeometry(Point tail, Point tip, int32_t size) {
  const double vx = static_cast<double>(tip.x) - tail.x;
  const double vy = static_cast<double>(tip.y) - tail.y;
  const double length = std::hypot(vx, vy);
  // Also protects the divisions by length below when tail and tip coincide.
  if (!(length >= 1)) return std::nullopt;
  const double w = StrokeWidth(size);
  // The three-quarter cap is applied last and so beats the minimum of 11: an arrow 8 pixels long
  // gets a head of 6.
  const double head = std::min(std::max(11.0, 4.2 * w), 0.75 * length);
  const double ux = vx / length;
  const double uy = vy / length;
  // The base lies slightly less than a head length behind the tip, and the wings stand square to
  // the shaft on either side of it. For an arrow from (0, 0) to (100, 0) with a head of 20, the
  // base is at x = 81.2 and the wings at y = 8.4 and -8.4.
  const double base_x = tip.x - 0.94 * head * ux;
  const double base_y = tip.y - 0.94 * head * uy;
  const double half = 0.42 * head;
  ArrowShape shape;
  shape.tail = ToF(tail);
  shape.tip = ToF(tip);
  shape.base = {static_cast<float>(base_x), static_cast<float>(base_y)};
  shape.wing_a = {static_cast<float>(base_x - half * uy), static_cast<float>(base_y + half * ux)};
  shape.wing_b = {static_cast<float>(base_x + half * uy), static_cast<float>(base_y - half * ux)};
  shape.head_length = static_cast<float>(head);
  shape.pen_width = static_cast<float>(w);
  return shape;
}

RoundedRectArcs RoundedRectPath(float x, float y, float width, float height, float radius) {
  RoundedRectArcs arcs;
  // Limiting the diameter to the shorter side keeps opposite arcs from overlapping: radius 20 in a
  // 30 by 10 box gives 10. The box order below must match start_angles.
  const float d = std::min({2 * radius, width, height});
  arcs.diameter = d;
  arcs.boxes[0] = {x, y, d, d};
  arcs.boxes[1] = {x + width - d, y, d, d};
  arcs.boxes[2] = {x + width - d, y + height - d, d, d};
  arcs.boxes[3] = {x, y + height - d, d, d};
  return arcs;
}

float MarkerBoxRadius(const Rect& r) {
  return std::min(4.0f, 0.12f * static_cast<float>(std::min(r.Width(), r.Height())));
}

uint32_t BadgeTextArgb(ColourValue colour) {
  // The input holds red in its low byte, while the returned colours are ARGB with red above green
  // and blue.
  const int64_t red = colour & 0xFF;
  const int64_t green = (colour >> 8) & 0xFF;
  const int64_t blue = (colour >> 16) & 0xFF;
  // The weights add up to 1000, so the limit is a brightness of 169 out of 255. Pure green scores
  // 149685 and gets white text; yellow scores 225930 and gets dark text.
  return 299 * red + 587 * green + 114 * blue < 169000 ? 0xFFFFFFFF : 0xFF1A1E24;
}

BadgeShape BadgeGeometry(const Annotation& a) {
  const float x = static_cast<float>(a.rect.left);
  const float y = static_cast<float>(a.rect.top);
  // The width alone sets the diameter, at least 10, so the badge is a circle whatever the
  // rectangle's height.
  const float d = static_cast<float>(std::max<int64_t>(10, int64_t{a.rect.right} - a.rect.left));
  BadgeShape shape;
  shape.halo = {x - 0.07f * d, y - 0.07f * d, 1.14f * d, 1.14f * d};
  shape.circle = {x, y, d, d};
  shape.text_box = {x, y - 0.03f * d, d, d};
  shape.font_pixels = 0.56f * d;
  shape.text_argb = BadgeTextArgb(a.colour);
  return shape;
}

bool VisitMosaicCells(ConstPixelView source, const Rect& rect, int32_t size,
                      const std::function<void(const MosaicCell&)>& visit) {
  if (!source.pixels || rect.Width() <= 1 || rect.Height() <= 1) return false;
  // The block grid starts at the clipped corner, so a mosaic hanging over the left or top edge has
  // its first blocks flush with the image edge.
  const Rect area{std::max(rect.left, 0), std::max(rect.top, 0), std::min(rect.right, source.width),
                  std::min(rect.bottom, source.height)};
  const int32_t width = area.Width();
  const int32_t height = area.Height();
  if (width <= 1 || height <= 1) return false;
  // Must be at least 1, since both loops advance by it.
  const int32_t s = MosaicBlockSide(size);
  for (int64_t y0 = 0; y0 < height; y0 += s) {
    // The last blocks may be cut short, so the sample is held inside the area: with height 25 and
    // side 10, the block at 20 is 5 high and samples row 24 instead of 25.
    const int32_t row = static_cast<int32_t>(std::min<int64_t>(height - 1, y0 + s / 2));
    const uint8_t* line = source.Row(area.top + row);
    for (int64_t x0 = 0; x0 < width; x0 += s) {
      const int32_t column = static_cast<int32_t>(std::min<int64_t>(width - 1, x0 + s / 2));
      const uint8_t* px = line + static_cast<size_t>(area.left + column) * 4;
      MosaicCell cell;
      cell.block.left = area.left + static_cast<int32_t>(x0);
      cell.block.top = area.top + static_cast<int32_t>(y0);
      cell.block.right = cell.block.left + static_cast<int32_t>(std::min<int64_t>(s, width - x0));
      cell.block.bottom = cell.block.top + static_cast<int32_t>(std::min<int64_t>(s, height - y0));
      // Source pixels are stored blue, green, red; their fourth byte is ignored and the cell is
      // made opaque, so nothing underneath shows through.
      cell.argb = 0xFF000000u | (uint32_t{px[2]} << 16) | (uint32_t{px[1]} << 8) | px[0];
      visit(cell);
    }
  }
  return true;
}

std::vector<MosaicCell> MosaicCells(ConstPixelView source, const Rect& rect, int32_t size) {
  std::vector<MosaicCell> cells;
  // The visitor's false result is dropped here; callers see an empty vector instead.
  VisitMosaicCells(source, rect, size, [&cells](const MosaicCell& c) { cells.push_back(c); });
  return cells;
}

float MagnifierZoomFactor(int32_t zoom) {
  if (zoom >= 600) return 6.0f;
  // Zero and negative zooms also land here, so MagnifierGeometry never divides by zero.
  if (zoom < 51) return 0.5f;
  return static_cast<float>(zoom) / 100.0f;
}

std::optional<MagnifierShape> MagnifierGeometry(const Annotation& a, const CanvasView& view) {
  const int32_t w = a.rect.Width();
  const int32_t h = a.rect.Height();
  if (!view.source.pixels || w <= 15 || h <= 15) return std::nullopt;
  const float z = MagnifierZoomFactor(a.zoom);

  int32_t avail_w = view.selection_width;
  int32_t avail_h = view.selection_height;
  // Without a usable selection the whole source image becomes the area that can be magnified.
  if (avail_w < 1 || avail_h < 1) {
    avail_w = view.source.width;
    avail_h = view.source.height;
  }
  if (avail_w < 1 || avail_h < 1) return std::nullopt;

  int32_t sw = TruncateToInt32(w / z);
  int32_t sh = TruncateToInt32(h / z);
  if (sw <= 3 || sh <= 3) return std::nullopt;
  // Shrinks both sides by one ratio so the lens picture is not distorted. A 200 by 100 lens at
  // zoom 200 wants 100 by 50; in an 80 by 100 area fit is 0.8 and it takes 80 by 40.
  const double fit = std::min(static_cast<double>(avail_h) / sh, static_cast<double>(avail_w) / sw);
  if (fit < 1) {
    sw = std::max(2, TruncateToInt32(sw * fit));
    sh = std::max(2, TruncateToInt32(sh * fit));
  }

  MagnifierShape shape;
  shape.zoom = z;
  shape.lens = {static_cast<float>(a.rect.left), static_cast<float>(a.rect.top), static_cast<float>(w),
                static_cast<float>(h)};
  shape.corner_radius = std::min(12.0f, 0.16f * static_cast<float>(std::min(w, h)));
  shape.centre = {a.rect.left + w / 2, a.rect.top + h / 2};
  const Point spot = a.magnifier_point;
  shape.spot = ToF(spot);

  const double dx = static_cast<double>(shape.centre.x) - spot.x;
  const double dy = static_cast<double>(shape.centre.y) - spot.y;
  const double d = std::hypot(dx, dy);
  if (d > shape.corner_radius) {
    // Stops the connector short of the centre by 0.6 of the corner radius, 7.2 pixels for a radius
    // of 12. The radius is above zero here, so d is too.
    const double pull = 0.6 * shape.corner_radius / d;
    shape.has_connector = true;
    shape.connector = {shape.spot, {static_cast<float>(shape.centre.x - pull * dx),
                                    static_cast<float>(shape.centre.y - pull * dy)}};
  }

  // The floor of 2 above can exceed an area one pixel wide or high, so the size is limited once
  // more.
  const int32_t src_w = std::min(avail_w, sw);
  const int32_t src_h = std::min(avail_h, sh);
  // Centres the source on the spot, then slides it back inside the area instead of shrinking it,
  // so near an edge the spot is off centre in the lens. The inner max keeps the upper bound from
  // falling below the lower one, which std::clamp requires.
  const int64_t left = std::clamp<int64_t>(int64_t{spot.x} - src_w / 2, view.origin.x,
                                           std::max<int64_t>(view.origin.x, int64_t{view.origin.x} + avail_w - src_w));
  const int64_t top = std::clamp<int64_t>(int64_t{spot.y} - src_h / 2, view.origin.y,
                                          std::max<int64_t>(view.origin.y, int64_t{view.origin.y} + avail_h - src_h));
  shape.source = {ClampToInt32(left), ClampToInt32(top), ClampToInt32(left + src_w), ClampToInt32(top + src_h)};

  const FloatPoint c = ToF(shape.centre);
  shape.cross[0] = {{c.x - 7, c.y}, {c.x + 7, c.y}};
  shape.cross[1] = {{c.x, c.y - 7}, {c.x, c.y + 7}};
  return shape;
}

CanvasTransform CanvasTransformFor(const CanvasView& v) {
  CanvasTransform t;
  t.scale = v.scale;
  // Places the source point at origin plus pan on the view's corner: with view x 100, origin 40,
  // pan 10 and scale 2, dx is 0 and source x 50 lands on 100.
  t.dx = v.view.x - static_cast<float>(int64_t{v.origin.x} + v.pan.x) * v.scale;
  t.dy = v.view.y - static_cast<float>(int64_t{v.origin.y} + v.pan.y) * v.scale;
  t.apply_scale = v.scale != 1.0f;
  t.nearest_neighbour = v.scale == 1.0f;
  return t;
}

std::optional<Rect> CanvasSourceRect(const CanvasView& v) {
  const int64_t visible_w = int64_t{v.selection_width} - v.pan.x;
  const int64_t visible_h = int64_t{v.selection_height} - v.pan.y;
  if (visible_w <= 0 || visible_h <= 0) return std::nullopt;
  int64_t w = TruncateToInt32(v.view.width / v.scale);
  int64_t h = TruncateToInt32(v.view.height / v.scale);
  // A view larger than what remains of the selection is limited to that remainder, and so is a
  // size that truncates to zero. With 450 pixels left, a 400-pixel view takes 200 at scale 2 but
  // 450 at scale 0.5.
  if (w <= 0 || w >= visible_w) w = visible_w;
  if (h <= 0 || h >= visible_h) h = visible_h;
  const int64_t left = int64_t{v.origin.x} + v.pan.x;
  const int64_t top = int64_t{v.origin.y} + v.pan.y;
  return Rect{ClampToInt32(left), ClampToInt32(top), ClampToInt32(left + w), ClampToInt32(top + h)};
}

std::optional<SelectionDecoration> SelectionDecorationFor(const AnnotationList& list, int i,
                                                          const CanvasView& view) {
  if (!IsVisible(list, i)) return std::nullopt;
  const Annotation& a = list.records[i];
  const Rect bounds = BoundsOf(a);
  const Point top_left = SourceToOverlay(view, {bounds.left, bounds.top});
  SelectionDecoration d;
  const float x = static_cast<float>(top_left.x) - 5;
  const float y = static_cast<float>(top_left.y) - 5;
  // The 5-pixel margin is added after scaling, so the gap around the record looks the same at
  // every scale: 100 source pixels at scale 2 give 210.
  const float wd = static_cast<float>(bounds.Width()) * view.scale + 10;
  const float ht = static_cast<float>(bounds.Height()) * view.scale + 10;
  d.frame = {x, y, wd, ht};
  d.outer = {x - 1, y - 1, wd + 2, ht + 2};
  d.corners[0] = {x, y};
  d.corners[1] = {x + wd, y};
  d.corners[2] = {x + wd, y + ht};
  d.corners[3] = {x, y + ht};

  // Each bracket starts 1 pixel inside its corner and runs 6 pixels along both edges.
  constexpr float kInset = 1;
  constexpr float kLength = 6;
  for (int c = 0; c < 4; ++c) {
    // The signs point inwards: negative in x for the two right corners and in y for the two bottom
    // ones.
    const float sx = (c == 1 || c == 2) ? -1.0f : 1.0f;
    const float sy = (c >= 2) ? -1.0f : 1.0f;
    const FloatPoint start{d.corners[c].x + sx * kInset, d.corners[c].y + sy * kInset};
    d.brackets[2 * c] = {start, {start.x + sx * kLength, start.y}};
    d.brackets[2 * c + 1] = {start, {start.x, start.y + sy * kLength}};
  }

  // The margin counts, so the knob appears once the record itself is more than 30 overlay pixels
  // wide.
  if (wd > 40) {
    d.has_knob = true;
    const float mid = x + wd / 2;
    d.knob_stem = {{mid, y}, {mid, y - 7}};
    d.knob_centre = {mid, y - 7};
    d.knob_arc = {mid - 2.5f, y - 7 - 2.5f, 5, 5};
  }

  if ((a.kind == AnnotationKind::Line || a.kind == AnnotationKind::Arrow) && a.points.size() >= 2) {
    d.arrow_ends = a.kind == AnnotationKind::Arrow;
    d.end_handle_count = 2;
    d.end_handles[0] = {ToF(SourceToOverlay(view, a.points[0])), true};
    d.end_handles[1] = {ToF(SourceToOverlay(view, a.points[1])), false};
  }
  if (a.kind == AnnotationKind::Magnifier) {
    // Mapped like every other handle (pan included) so the mark sits on the spot its drag grabs.
    d.has_magnifier_handle = true;
    d.magnifier_handle = ToF(SourceToOverlay(view, a.magnifier_point));
  }
  return d;
}
