#include "pins/pin_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

Point PlacePin(Point anchor, int32_t image_width, int32_t image_height, const Rect& s) {
  Point p = anchor;
  // Summed in 64 bits so a far-off anchor cannot overflow. On a screen from 0 to 1920, a 400 wide
  // image at 1700 would end at 2100, so it moves to 1920 - 400 - 8 = 1512. An image too wide for
  // the screen goes to left + 8 and runs over the right edge.
  if (static_cast<int64_t>(p.x) + image_width > s.right)
    p.x = std::max<int64_t>(s.left + 8, static_cast<int64_t>(s.right) - image_width - 8);
  if (static_cast<int64_t>(p.y) + image_height > s.bottom)
    p.y = std::max<int64_t>(s.top + 8, static_cast<int64_t>(s.bottom) - image_height - 8);
  if (p.x <= s.left + 7) p.x = s.left + 8;
  if (p.y <= s.top + 7) p.y = s.top + 8;
  return p;
}

uint32_t ChoosePinBorderColour(const std::vector<uint32_t>& in_use) {
  // With three pins the search starts at index 3 and wraps after 7, so a colour freed early is not
  // the first to be taken again.
  const size_t start = in_use.size() % 8;
  for (size_t k = 0; k < 8; ++k) {
    uint32_t colour = kPinPalette[(start + k) % 8];
    if (std::find(in_use.begin(), in_use.end(), colour) == in_use.end()) return colour;
  }
  return kPinPalette[0];
}

uint32_t PinBorderArgb(uint32_t ref) {
  // Swaps red and blue and makes the colour opaque: 0x8236E8 becomes 0xFFE83682.
  return 0xFF000000u | ((ref & 0xFF) << 16) | (ref & 0xFF00) | ((ref >> 16) & 0xFF);
}

int32_t PinTileSide(double ui_scale) { return static_cast<int32_t>(50.0 * ui_scale + 0.5); }

namespace {
int32_t ScaledSide(int32_t side, float scale) {
  double v = static_cast<double>(side) * scale + 0.5;
  // Written as a negated test because a NaN fails every comparison and would otherwise reach the
  // cast.
  if (!(v < 1e9)) v = 1e9;  // a damaged scale never overflows the window size
  return std::max(kPinMinDisplaySide, static_cast<int32_t>(v));
}
}  // namespace

ImageSize PinDisplaySize(int32_t w, int32_t h, float scale, bool tile, double ui_scale) {
  if (tile) {
    int32_t side = PinTileSide(ui_scale);
    return ImageSize{side, side};
  }
  return ImageSize{ScaledSide(w, scale), ScaledSide(h, scale)};
}

namespace {
// Positions and sizes are summed in 64 bits and brought back into int's range.
int32_t ToInt32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}
int32_t FloatToInt32(double v) {
  if (!(v > INT32_MIN)) return INT32_MIN;
  if (!(v < INT32_MAX)) return INT32_MAX;
  return static_cast<int32_t>(v);
}
}  // namespace

std::optional<PinZoom> ZoomPinAbout(float current, float requested, Point position, Point anchor) {
  float next = requested;
  if (!(next >= kPinMinScale)) next = kPinMinScale;
  if (next > kPinMaxScale) next = kPinMaxScale;
  if (std::fabs(next - current) < 0.001f) return std::nullopt;
  double r = current > 0 ? static_cast<double>(next) / current : 1.0;
  PinZoom z;
  z.scale = next;
  z.position.x = ToInt32(anchor.x - int64_t{FloatToInt32((int64_t{anchor.x} - position.x) * r)});
  z.position.y = ToInt32(anchor.y - int64_t{FloatToInt32((int64_t{anchor.y} - position.y) * r)});
  return z;
}

int ClampPinOpacity(int requested) { return std::clamp(requested, kPinMinOpacity, kPinMaxOpacity); }

// Integer division floors: the minimum 26 shows as 10, and 255 as 100.
int PinOpacityPercent(int opacity) { return opacity * 100 / 255; }

int PinZoomPercent(float scale) { return static_cast<int>(scale * 100 + 0.5f); }

int PinOpacityAfterWheel(int opacity, int delta) {
  // One step per call, however large delta is. From 255 down gives 229; from 30 down gives 4,
  // raised to 26.
  return ClampPinOpacity(opacity + (delta > 0 ? kPinOpacityWheelStep : -kPinOpacityWheelStep));
}

// The result is not limited here; ZoomPinAbout does the clamping. A delta of zero zooms out.
float PinScaleAfterWheel(float scale, int delta) { return static_cast<float>(scale * (delta > 0 ? kPinZoomInFactor : kPinZoomOutFactor)); }


Point PinTogglePoint(Point cursor, Point position, ImageSize d) {
  bool inside = cursor.x >= position.x && int64_t{cursor.x} <= int64_t{position.x} + d.width &&
                cursor.y >= position.y && int64_t{cursor.y} <= int64_t{position.y} + d.height;
  return inside ? cursor : CentreOf(position, d);
}

Point PinTileFocus(Point point, Point position, float scale, int32_t w, int32_t h) {
  double s = scale > 0 ? scale : 1;
  int32_t fx = FloatToInt32((int64_t{point.x} - position.x) / s + 0.5);
  int32_t fy = FloatToInt32((int64_t{point.y} - position.y) / s + 0.5);
  return Point{std::clamp(fx, 0, std::max(w, 0)), std::clamp(fy, 0, std::max(h, 0))};
}

TileCrop PinTileCrop(Point focus, int32_t w, int32_t h, int32_t tile_side) {
  TileCrop c;
  c.side = static_cast<float>(std::min({int64_t{w}, int64_t{h}, 2 * int64_t{tile_side}}));
  int32_t side = static_cast<int32_t>(c.side);
  c.left = std::max(0, std::min(FloatToInt32(focus.x - c.side / 2.0), w - side));
  c.top = std::max(0, std::min(FloatToInt32(focus.y - c.side / 2.0), h - side));
  return c;
}

Rect PinShownPart(Point position, ImageSize display, const Rect& screen) {
  const Rect pin{position.x, position.y, position.x + display.width, position.y + display.height};
  const Rect shown{std::max(pin.left, screen.left), std::max(pin.top, screen.top), std::min(pin.right, screen.right),
                   std::min(pin.bottom, screen.bottom)};
  if (shown.left >= shown.right || shown.top >= shown.bottom) return Rect{0, 0, 1, 1};
  return Rect{shown.left - position.x, shown.top - position.y, shown.right - position.x, shown.bottom - position.y};
}

Rect PinOutlineBox(ImageSize display, const Rect& part, float corner_radius, float pen_width) {
  const int32_t reach = static_cast<int32_t>(std::ceil(2 * corner_radius + pen_width)) + 2;
  return Rect{std::max(0, part.left - reach), std::max(0, part.top - reach), std::min(display.width, part.right + reach),
              std::min(display.height, part.bottom + reach)};
}

bool PinSurfaceFits(ImageSize have, ImageSize need) {
  if (need.width > have.width || need.height > have.height) return false;
  return 2 * static_cast<int64_t>(need.width) * need.height >= static_cast<int64_t>(have.width) * have.height;
}

PinSourceSpan PinSourceSpanFor(int32_t from, int32_t to, int32_t image, int32_t display) {
  PinSourceSpan span;
  if (image < 1 || display < 1) return span;
  const double per_display = static_cast<double>(image) / display;  // source pixels per display pixel
  // A bicubic filter reaches two source pixels, or two display pixels' worth when shrinking.
  const int32_t reach = 2 + static_cast<int32_t>(std::ceil(2 * per_display));
  const int32_t first = static_cast<int32_t>(std::floor(from * per_display)) - reach;
  const int32_t end = static_cast<int32_t>(std::ceil(to * per_display)) + reach;
  span.first = std::max(0, first);
  span.end = std::min(image, end);
  span.dest_first = span.first / per_display;
  span.dest_end = span.end / per_display;
  return span;
}

Point PinDraggedPosition(Point position, Point from, Point to) {
  auto moved = [](int32_t v, int32_t a, int32_t b) {
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{v} + b - a, -kPinMaxCoordinate, kPinMaxCoordinate));
  };
  return Point{moved(position.x, from.x, to.x), moved(position.y, from.y, to.y)};
}

Point CentreOf(Point position, ImageSize size) {
  return Point{ToInt32(int64_t{position.x} + size.width / 2), ToInt32(int64_t{position.y} + size.height / 2)};
}

Point CentredAt(Point centre, ImageSize size) {
  return Point{ToInt32(int64_t{centre.x} - size.width / 2), ToInt32(int64_t{centre.y} - size.height / 2)};
}

Point ExpandedPinPosition(Point tile_now, std::optional<Point> tile_at_shrink, std::optional<Point> expanded,
                          int32_t tile_side, ImageSize full) {
  if (expanded && tile_at_shrink)
    return Point{ToInt32(int64_t{tile_now.x} - tile_at_shrink->x + expanded->x),
                 ToInt32(int64_t{tile_now.y} - tile_at_shrink->y + expanded->y)};
  return CentredAt(CentreOf(tile_now, ImageSize{tile_side, tile_side}), full);
}
