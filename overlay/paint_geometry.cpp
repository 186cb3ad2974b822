// Geometry and texts of the overlay's paint (see paint_geometry.h).
#include "overlay/paint_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cwchar>

namespace {

float F(double v) { return static_cast<float>(v); }

Rect Offset(const Rect& r, int32_t dx, int32_t dy) { return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

// Returns an empty string, not a shortened one, when the text doesn't fit: vswprintf gives a
// negative count if the 128 characters can't hold the text and its terminator. The number-only
// formats used here stay far below that, so text of unbounded length should be appended by the
// caller.
std::wstring Format(const wchar_t* format, ...) {
  wchar_t buffer[128];
  va_list args;
  va_start(args, format);
  const int n = std::vswprintf(buffer, sizeof(buffer) / sizeof(buffer[0]), format, args);
  va_end(args);
  return n < 0 ? std::wstring() : std::wstring(buffer, static_cast<size_t>(n));
}

}  // namespace

// Works in screen coordinates until the last line, which shifts the result by the overlay's
// origin. With an overlay starting at x = -1920, a selection at x = -1900 comes out at 20.
Rect ShownFrameRect(const ShownFrameInputs& in) {
  Rect shown;
  switch (in.state) {
    case FramingState::kFramed: shown = in.selection; break;
    case FramingState::kFraming:
      // A press that has not become a drag keeps showing the candidate under it. Once dragging, or
      // with no candidate, the rectangle spans from the press point to the cursor.
      shown = !in.dragging && in.has_candidates ? in.candidate : SpannedRect(in.press_point, in.cursor);
      break;
    case FramingState::kHover:
      if (in.has_candidates) shown = in.candidate;
      break;
  }
  // The clamp has to come before the shift, since in.overlay is in screen coordinates too, and
  // before the empty test, since clamping may leave nothing. The other modes keep a rectangle that
  // reaches past the overlay.
  if (in.mode == OverlayMode::kCapture) shown = ClampRectInto(shown, in.overlay);
  if (shown.Empty()) return Rect{};
  return Offset(shown, -in.overlay.left, -in.overlay.top);
}

PaintExtras DecidePaintExtras(const PaintExtrasInputs& in) {
  PaintExtras out;
  const bool capture = in.mode == OverlayMode::kCapture;
  const bool has_cursor = !(in.cursor == Point{0, 0});
  out.guide_lines = capture && has_cursor && in.state == FramingState::kFraming;
  const bool editor_dragging = in.annotation_drag || in.text_box_resize || in.annotation_handle_drag;
  // A running handle drag counts even when the cursor's hit is no longer a handle. Mere hovering
  // over a handle counts only while no annotation is selected.
  const bool framed_on_handle =
      in.state == FramingState::kFramed &&
      (in.frame_handle_drag || (!in.annotation_selected && IsFrameHandle(in.cursor_frame_hit)));
  out.magnifier = capture && has_cursor && !editor_dragging && (in.state == FramingState::kFraming || framed_on_handle);
  return out;
}

// The half pixel puts each line through the middle of the cursor's pixel: x = 100 gives 100.5, so
// a pen 1 wide covers exactly 100 to 101.
GuideLinesLayout GuideLines(Point c) {
  GuideLinesLayout g;
  g.horizontal_y = F(c.y + 0.5);
  g.vertical_x = F(c.x + 0.5);
  return g;
}

// Scale is overlay pixels per source pixel. In capture mode the frozen screen and the overlay
// share coordinates, so the shown corner is itself the source origin; the image modes leave the
// origin at its default. An image width of zero falls back to scale 1 to avoid dividing by it.
CanvasMapping CanvasMappingFor(OverlayMode mode, const Rect& shown, ImageSize image, double zoom, Point offsets) {
  CanvasMapping m;
  m.view = shown;
  switch (mode) {
    case OverlayMode::kCapture:
      m.scale = 1.0;
      m.origin = Point{shown.left, shown.top};
      m.source = ImageSize{shown.Width(), shown.Height()};
      break;
    case OverlayMode::kPinEdit:
      m.scale = image.width > 0 ? static_cast<double>(shown.Width()) / image.width : 1.0;
      m.source = image;
      break;
    case OverlayMode::kLongImage:
      m.source = image;
      // One axis that doesn't fit is enough to scroll. Only then do the zoom and the offsets
      // apply; an image that fits is scaled to the view's width and the passed offsets are
      // ignored.
      m.scrollable = shown.Width() < image.width || shown.Height() < image.height;
      if (m.scrollable) {
        m.scale = zoom;
        m.pan = offsets;
      } else {
        m.scale = image.width > 0 ? static_cast<double>(shown.Width()) / image.width : 1.0;
      }
      break;
  }
  return m;
}

std::vector<int> SeamMarkRows(const CanvasMapping& mapping, const std::vector<int>& seams) {
  std::vector<int> rows;
  for (int seam : seams) {
    // With the view's top at 50, a pan of 100 and scale 0.5, seam 300 lands on 50 + 200 × 0.5 =
    // 150. Rows keep the order of the seams given, and two seams that scale onto one row both stay
    // in the list.
    const double y = mapping.view.top + (seam - mapping.origin.y - mapping.pan.y) * mapping.scale;
    // Floor rather than a plain cast: with the view's top at 0, y = -0.4 must become row -1 and be
    // dropped, while a cast would draw it on row 0.
    const int row = static_cast<int>(std::floor(y));
    if (row >= mapping.view.top && row < mapping.view.bottom) rows.push_back(row);
  }
  return rows;
}

// The flags are positional: handles, size label, hint bar, thick. Reordering the struct's fields
// would silently change what each state draws.
CaptureFrameOptions FrameOptionsFor(FramingState state) {
  switch (state) {
    case FramingState::kFraming: return CaptureFrameOptions{true, true, false, true};
    case FramingState::kFramed: return CaptureFrameOptions{true, true, true, false};
    case FramingState::kHover: break;
  }
  return CaptureFrameOptions{};
}

std::array<FrameStroke, 2> FrameBorderStrokes(const Rect& r, bool thick, double s) {
  const float l = F(r.left);
  const float t = F(r.top);
  const float w = F(r.Width());
  const float h = F(r.Height());
  // GDI+ draws a rectangle's far edge at x + width, so one pixel is taken off to stay inside the
  // frame: left 10 and width 100 give edges on pixels 10 and 109. The thin outer stroke then falls
  // on 9 and 110.
  const RectF inner{l, t, w - 1, h - 1};
  if (thick) {
    const float o = F(1.5 * s);
    return {FrameStroke{RectF{l - o, t - o, w + 2 * o, h + 2 * o}, o, 0xFFFFFFFF, true},
            FrameStroke{inner, F(2 * s), 0xFF2F6F8F, true}};
  }
  return {FrameStroke{RectF{l - 1, t - 1, w + 1, h + 1}, 1, 0xFF14181E, false},
          FrameStroke{inner, 1, 0xFFFFFFFF, false}};
}

std::array<RectF, 8> FrameHandleSquares(const Rect& r, double s) {
  const double side = 9 * s;
  const double l = r.left, t = r.top, rr = r.right, b = r.bottom;
  const double mx = (l + rr) / 2, my = (t + b) / 2;
  // Clockwise from the top-left corner; index i is handle i + 1, so this order must match the
  // handle numbers used for hit testing.
  const double centres[8][2] = {{l, t}, {mx, t}, {rr, t}, {rr, my}, {rr, b}, {mx, b}, {l, b}, {l, my}};
  std::array<RectF, 8> out{};
  for (int i = 0; i < 8; ++i) {
    out[i] = RectF{F(centres[i][0] - side / 2), F(centres[i][1] - side / 2), F(side), F(side)};
  }
  return out;
}

std::wstring SizeLabelText(int32_t width, int32_t height, const wchar_t* label) {
  // The label is appended rather than formatted so that no label length can fail the format.
  std::wstring text = Format(L"%d \u00D7 %d", width, height);
  if (label != nullptr && label[0] != L'\0') text.append(L" \u00B7 ").append(label);
  // The size comes first in the text, so the cut can only shorten the label.
  if (text.size() > 95) text.resize(95);
  return text;
}

float SizeLabelFontPx(double s) { return F(12 * s); }

SizeLabelLayout LayoutSizeLabel(const Rect& r, float text_width, float text_height, double s) {
  SizeLabelLayout out;
  out.font_px = SizeLabelFontPx(s);
  // The text origin sits 7 s right of and 3 s below this box's corner, so the padding is 7 s on
  // both sides, 3 s above and 4 s below. Change both lines together.
  out.background = RectF{F(r.left + 6 * s), F(r.top + 6 * s), F(text_width + 14 * s), F(text_height + 7 * s)};
  out.corner_diameter = F(5 * s);
  out.text_origin = PointF{F(r.left + 13 * s), F(r.top + 9 * s)};
  return out;
}

void KeepSizeLabelOn(SizeLabelLayout& label, const Rect& monitor) {
  RectF& box = label.background;
  // The inner min gives a leftward shift only on overflow; the outer max stops it at the monitor's
  // left edge, which wins if the label is wider than the monitor. On a monitor from 0 to 1920, a
  // box at 1900 that is 80 wide moves by -60 to 1840.
  const float dx = std::max(std::min(0.f, monitor.right - (box.x + box.width)), monitor.left - box.x);
  const float dy = std::max(std::min(0.f, monitor.bottom - (box.y + box.height)), monitor.top - box.y);
  box.x += dx;
  box.y += dy;
  label.text_origin.x += dx;
  label.text_origin.y += dy;
}

float HintBarFontPx(double s) { return F(11.5 * s); }

HintBarLayout LayoutHintBar(const Rect& monitor, float text_width, float text_height, double s) {
  HintBarLayout out;
  out.font_px = HintBarFontPx(s);
  const double bw = text_width + 24 * s;
  const double bh = text_height + 11 * s;
  const double x = monitor.left + (monitor.Width() - bw) / 2;
  const double y = monitor.bottom - bh - 20 * s;
  out.bar = RectF{F(x), F(y), F(bw), F(bh)};
  out.corner_diameter = F(6 * s);
  out.text = RectF{F(x + 12 * s), F(y), F(bw - 24 * s), F(bh)};
  return out;
}

namespace {

// Lays out every part from a panel corner already chosen by LayoutMagnifier; only the text strip
// is still adjusted to the monitor here.
MagnifierLayout MagnifierAt(Point c, double x, double y, int32_t vw, int32_t vh, const Rect& monitor, double s,
                            MagnifierReadoutSize readout) {
  MagnifierLayout m;
  const double cell = 8 * s;
  const double zoom = kMagnifierPixels * cell;
  const double border = 1.5 * s;
  const double p = zoom + 2 * border;
  m.cell = F(cell);
  m.zoom = F(zoom);
  m.border = F(border);
  m.panel = F(p);
  m.panel_rect = RectF{F(x), F(y), F(p), F(p)};
  m.panel_corner_radius = F(2 * s);
  // The block never reads outside the screen image, even on screens narrower than 15 pixels.
  m.source = Point{std::max(0, std::min(c.x - 7, vw - kMagnifierPixels)),
                   std::max(0, std::min(c.y - 7, vh - kMagnifierPixels))};
  const double zx = x + border;
  const double zy = y + border;
  m.zoom_rect = RectF{F(zx), F(zy), F(zoom), F(zoom)};
  m.zoom_clip_diameter = F(4 * s);
  // Near an edge the source block stops moving and the marked cell moves instead. At x = 100 the
  // block starts at 93 and the cell is column 7, the middle; at x = 3 it starts at 0 and the cell
  // is column 3.
  const double cell_x = zx + (c.x - m.source.x) * cell;
  const double cell_y = zy + (c.y - m.source.y) * cell;
  m.guide_y = F(cell_y + cell / 2);
  m.guide_x = F(cell_x + cell / 2);
  m.cursor_cell = RectF{F(cell_x), F(cell_y), F(cell - 1), F(cell - 1)};
  // The readout is never cut: a font wider than planned widens the strip about the panel's middle.
  const double strip_w = std::max<double>(p, std::ceil(readout.width) + 8 * s);
  const double strip_h = std::max<double>(16 * s, std::ceil(readout.height));
  const double strip_x = std::max(monitor.left + 4.0, std::min(x + (p - strip_w) / 2, monitor.right - 4 - strip_w));
  m.text_strip = RectF{F(strip_x), F(y + p + 3 * s), F(strip_w), F(strip_h)};
  m.strip_corner_radius = F(2 * s);
  m.font_px = MagnifierFontPx(s);
  return m;
}

bool Meets(const RectF& a, const RectF& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool CoversRect(const MagnifierLayout& m, const RectF& r) { return Meets(m.panel_rect, r) || Meets(m.text_strip, r); }

}  // namespace

float MagnifierFontPx(double s) { return F(10.5 * s); }

std::optional<MagnifierLayout> LayoutMagnifier(Point c, int32_t vw, int32_t vh, double s, MagnifierReadoutSize readout,
                                               std::optional<RectF> avoid) {
  return LayoutMagnifier(c, vw, vh, Rect{0, 0, vw, vh}, s, readout, avoid);
}

std::optional<MagnifierLayout> LayoutMagnifier(Point c, int32_t vw, int32_t vh, const Rect& monitor, double s,
                                               MagnifierReadoutSize readout, std::optional<RectF> avoid) {
  if (c.x < 0 || c.y < 0 || c.x >= vw || c.y >= vh) return std::nullopt;
  // The panel's side, 123 s, worked out again before any layout exists. It must agree with the
  // cell size and border in MagnifierAt, or the fit tests judge the wrong size.
  const double p = kMagnifierPixels * 8 * s + 3 * s;
  const double right = c.x + 18 * s, left = c.x - p - 18 * s;
  // The extra 4 s above makes room for the strip hanging under the panel. At s = 1 and y = 500 the
  // panel covers 355 to 478 and a strip of planned height 481 to 497, just clear of the cursor.
  const double below = c.y + 18 * s, above = c.y - p - 22 * s;
  const double min_x = monitor.left + 4.0, min_y = monitor.top + 4.0;
  const bool right_fits = right + p <= monitor.right - 4, below_fits = below + p + 22 * s <= monitor.bottom - 4;
  const bool on_right = right_fits, on_bottom = below_fits;
  auto at = [&](bool r, bool b) {
    // When the chosen side lacks room as well, the panel is held 4 pixels inside the monitor's
    // left or top edge, even if it then covers the cursor.
    return MagnifierAt(c, std::max(r ? right : left, min_x), std::max(b ? below : above, min_y), vw, vh, monitor, s,
                       readout);
  };
  MagnifierLayout m = at(on_right, on_bottom);
  if (!avoid || !CoversRect(m, *avoid)) return m;
  // The other side fits only when the default one did and there is room there.
  const bool other_x_fits = on_right && left >= min_x, other_y_fits = on_bottom && above >= min_y;
  // Across, up, then both: the nearest move that clears the label.
  const struct { bool flip_x, flip_y; } moves[] = {{true, false}, {false, true}, {true, true}};
  for (const auto& move : moves) {
    if ((move.flip_x && !other_x_fits) || (move.flip_y && !other_y_fits)) continue;
    MagnifierLayout moved = at(move.flip_x ? !on_right : on_right, move.flip_y ? !on_bottom : on_bottom);
    if (!CoversRect(moved, *avoid)) return moved;
  }
  // No move clears the label, so the default place is kept and the overlap accepted.
  return m;
}

std::wstring PixelReadoutText(uint32_t rgb, int32_t x, int32_t y) {
  return Format(L"#%02X%02X%02X   %d, %d", (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF, x, y);
}

std::optional<uint32_t> PixelColourAt(ConstPixelView image, int32_t x, int32_t y) {
  if (image.pixels == nullptr || x < 0 || y < 0 || x >= image.width || y >= image.height) return std::nullopt;
  // Bytes lie in the order blue, green, red, alpha, and alpha is dropped: 0x10, 0x20, 0x30 give
  // 0x302010.
  const uint8_t* p = image.Row(y) + static_cast<size_t>(x) * 4;
  return (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

std::wstring ColourPickText(OverlayMode mode, ConstPixelView screen, Point c) {
  uint32_t rgb = 0;
  if (mode == OverlayMode::kCapture) rgb = PixelColourAt(screen, c.x, c.y).value_or(0);
  return Format(L"#%02X%02X%02X", (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

std::optional<NavigatorLayout> LayoutNavigator(const Rect& view, ImageSize image, double zoom, Point offsets,
                                               double s, int32_t vw, int32_t vh) {
  if (image.width <= 0 || image.height <= 0 || zoom <= 0) return std::nullopt;
  const double u = std::max(1.0, s);
  // The thumbnail may take 40% of the view, held between 70 u and 150 u, less 4 u of padding on
  // each side. A view 300 wide at u = 1 gives 120 - 8 = 112.
  const double aw = std::max(std::min(0.4 * view.Width(), 150 * u), 70 * u) - 8 * u;
  const double ah = std::max(std::min(0.4 * view.Height(), 150 * u), 70 * u) - 8 * u;
  if (aw <= 4 || ah <= 4) return std::nullopt;
  // The smaller ratio keeps the whole image inside and its proportions intact. A 1000 × 8000 image
  // in a 142 × 142 space gets k = 0.01775, so 17.75 × 142; the panel is then widened to its
  // minimum of 40 u and the thumbnail centred in it.
  const double k = std::min(ah / image.height, aw / image.width);
  const double tw = image.width * k;
  const double th = image.height * k;
  const double pw = std::max(40 * u, 8 * u + tw);
  const double ph = 8 * u + th;
  double x = std::max(4.0, view.right - 12 * u - pw);
  double y = std::max(4.0, view.bottom - 12 * u - ph);
  // The view itself may reach past the overlay, so the panel is pulled back inside, 4 pixels from
  // the edge.
  if (x + pw > vw - 4) x = std::max(4.0, static_cast<double>(vw - static_cast<int32_t>(pw) - 4));
  if (y + ph > vh - 4) y = std::max(4.0, static_cast<double>(vh - static_cast<int32_t>(ph) - 4));
  const double tx = x + (pw - tw) / 2;
  const double ty = y + 4 * u;

  NavigatorLayout nav;
  nav.panel = RectF{F(x), F(y), F(pw), F(ph)};
  nav.panel_corner_radius = F(4 * u);
  nav.outline_diameter = F(std::min({pw, ph, 8 * u}));
  nav.outline_pen = F(1.8 * u);
  nav.k = F(k);
  nav.thumbnail = RectF{F(tx), F(ty), F(tw), F(th)};
  nav.thumbnail_clip_diameter = F(std::min({tw, th, 6 * u}));
  const double vx = std::max(tx, tx + offsets.x * k);
  const double vy = std::max(ty, ty + offsets.y * k);
  // View pixels divided by the zoom are the image pixels visible, and k turns those into thumbnail
  // pixels: 600 high at zoom 1 and k = 0.01775 is 10.65.
  double vwid = view.Width() / zoom * k;
  double vhei = view.Height() / zoom * k;
  // Cut at the thumbnail's far edge first; the minimum of 3 comes last, so the marker stays
  // visible for very long images.
  vwid = std::max(3.0, std::min(vwid, tx + tw - vx));
  vhei = std::max(3.0, std::min(vhei, ty + th - vy));
  nav.viewport = RectF{F(vx), F(vy), F(vwid), F(vhei)};
  // Rounded up so the bitmap isn't smaller than its place: 17.75 gives 18, while a whole 142 stays
  // 142.
  nav.thumbnail_bitmap = ImageSize{std::max(1, static_cast<int32_t>(tw + 0.999)),
                                   std::max(1, static_cast<int32_t>(th + 0.999))};
  return nav;
}

bool NavigatorContains(const NavigatorLayout& nav, Point p) {
  return p.x >= nav.panel.x && p.x < nav.panel.x + nav.panel.width && p.y >= nav.panel.y &&
         p.y < nav.panel.y + nav.panel.height;
}

float PinCornerRadius(double s) { return F(3 * s); }

float PinBorderDiameter(const Rect& pin, double s) {
  return std::min({2 * PinCornerRadius(s), F(pin.Width()), F(pin.Height())});
}

RectF OpacityBadgeRect(const Rect& pin) {
  const double centre_x = (pin.left + static_cast<double>(pin.right)) / 2;
  return RectF{F(centre_x - 60), F(pin.top + 8), 120, 22};
}

uint32_t BadgeTimerDelayMs(uint64_t deadline_ms, uint64_t now_ms) {
  const uint64_t fire = deadline_ms + 20;
  // Tested before subtracting, because the unsigned difference would wrap to a huge delay once the
  // time has passed. A deadline of 1000 gives 30 at 990 and 1 from 1020 on.
  if (fire <= now_ms) return 1;
  return static_cast<uint32_t>(std::min<uint64_t>(fire - now_ms, UINT32_MAX));
}

// The masks keep a negative low value from spilling its sign bits into the high half: (-5, 3)
// packs to 0x0003FFFB. A reader must sign-extend each half to get negatives back.
uintptr_t PackLowHigh(int32_t low, int32_t high) {
  return (static_cast<uintptr_t>(static_cast<uint32_t>(low) & 0xFFFF)) |
         (static_cast<uintptr_t>(static_cast<uint32_t>(high) & 0xFFFF) << 16);
}

// The cast drops the fraction rather than rounding: s = 1.5 gives 28.8, stored as 28.
uintptr_t ToolbarCellProperty(double s) { return static_cast<uintptr_t>(static_cast<int32_t>(19.2 * s)) & 0xFFFF; }
