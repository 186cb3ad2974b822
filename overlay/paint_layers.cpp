// The overlay painters' layer bounds (see paint_layers.h).
#include "overlay/paint_layers.h"

#include <cmath>

namespace {

// Anti-aliasing and GDI+'s half-pixel offset reach at most this far beyond the geometry.
constexpr int32_t kSpill = 2;

// Rounds toward negative infinity, so -0.5 gives -1; a plain cast would give 0 and cut off a pixel
// left of or above the origin.
int32_t Floor(double v) { return static_cast<int32_t>(std::floor(v)); }
int32_t Ceil(double v) { return static_cast<int32_t>(std::ceil(v)); }

// The four edges of the frame's strokes as thin strips, so that a frame moved by a pixel
// repaints its edges and not its inside.
struct EdgeStrips {
  Rect top, bottom, left, right;
};

// Spreads half the pen width to both sides of each stroke's outline, then merges the strokes'
// strips edge by edge. For a stroke rect at x 100, y 50, 200 wide and 100 high, with a pen of 3,
// half is 1.5, x0 is 96, x1 is 304 and y0 is 46, so the top strip is {96, 46, 304, 54}. Each strip
// runs the full length of its side, so neighbours overlap at the corners.
EdgeStrips FrameEdges(const Rect& frame, bool thick, double s) {
  EdgeStrips e;
  for (const FrameStroke& stroke : FrameBorderStrokes(frame, thick, s)) {
    const double half = stroke.pen_width / 2.0;
    const RectF& r = stroke.rect;
    const int32_t x0 = Floor(r.x - half) - kSpill, x1 = Ceil(r.x + r.width + half) + kSpill;
    const int32_t y0 = Floor(r.y - half) - kSpill, y1 = Ceil(r.y + r.height + half) + kSpill;
    e.top = RectUnion(e.top, Rect{x0, y0, x1, Ceil(r.y + half) + kSpill});
    e.bottom = RectUnion(e.bottom, Rect{x0, Floor(r.y + r.height - half) - kSpill, x1, y1});
    e.left = RectUnion(e.left, Rect{x0, y0, Ceil(r.x + half) + kSpill, y1});
    e.right = RectUnion(e.right, Rect{Floor(r.x + r.width - half) - kSpill, y0, x1, y1});
  }
  return e;
}

// Drops empty bounds, so a part with nothing to show adds no layer.
void Add(PaintLayers& out, uint32_t id, const Rect& bounds, uint64_t stamp, bool area = false) {
  if (!bounds.Empty()) out.push_back(PaintLayer{id, bounds, stamp, area});
}

}  // namespace

void DeclareOverlayLayers(const OverlayFrameContent& c, PaintLayers& out) {
  const Rect surface{0, 0, c.width, c.height};
  // The stamp is a constant 0, so a change to this layer shows in its clipped bounds alone.
  Add(out, kLayerBright, RectIntersection(c.bright, surface), 0, true);

  if (!c.frame.Empty()) {
    // An edge's pixels depend on its own line and ends, which its strip's bounds already say.
    const uint64_t pen = Stamp().Add(c.frame_options.thick).Add(c.s).Value();
    EdgeStrips edges = FrameEdges(c.frame, c.frame_options.thick, c.s);
    Add(out, kLayerFrameTop, edges.top, pen);
    Add(out, kLayerFrameBottom, edges.bottom, pen);
    Add(out, kLayerFrameLeft, edges.left, pen);
    Add(out, kLayerFrameRight, edges.right, pen);
    if (c.frame_options.handles) {
      const std::array<RectF, 8> squares = FrameHandleSquares(c.frame, c.s);
      for (uint32_t i = 0; i < 8; ++i) {
        // Ids run from kLayerHandleFirst to kLayerHandleFirst + 7, ending just below
        // kLayerSizeLabel.
        Add(out, kLayerHandleFirst + i, Inflate(Enclosing(squares[i]), kSpill),
            Stamp().Add(squares[i]).Value());
      }
    }
  }
  if (c.size_label) {
    const SizeLabelLayout& l = *c.size_label;
    // The text goes into the stamp because a new text can leave the background rectangle
    // unchanged.
    Add(out, kLayerSizeLabel, Inflate(Enclosing(l.background), kSpill),
        Stamp().Add(c.size_label_text).Add(l.background).Add(l.text_origin.x).Add(l.text_origin.y).Add(l.font_px).Value());
  }
  if (c.hint_bar) {
    const HintBarLayout& h = *c.hint_bar;
    Add(out, kLayerHintBar, Inflate(Enclosing(h.bar), kSpill),
        Stamp().Add(c.hint_bar_text).Add(h.bar).Add(h.text).Add(h.font_px).Value());
  }
  if (c.guide_cursor) {
    const GuideLinesLayout lines = GuideLines(*c.guide_cursor);
    const int32_t y = Floor(lines.horizontal_y), x = Floor(lines.vertical_x);
    // For horizontal_y 40.5, y is 40 and the strip covers rows 38 to 42. The stamp takes the
    // unrounded value, since two positions inside one pixel give equal bounds.
    Add(out, kLayerGuideHorizontal, Rect{0, y - kSpill, c.width, y + 1 + kSpill}, Stamp().Add(lines.horizontal_y).Value());
    Add(out, kLayerGuideVertical, Rect{x - kSpill, 0, x + 1 + kSpill, c.height}, Stamp().Add(lines.vertical_x).Value());
  }
  if (c.magnifier) {
    const MagnifierLayout& m = *c.magnifier;
    // Panel and text strip share one layer. Cursor and colour are stamped because either can
    // change while these bounds stay put.
    Rect bounds = RectUnion(Enclosing(m.panel_rect), Enclosing(m.text_strip));
    Add(out, kLayerMagnifier, Inflate(bounds, kSpill),
        Stamp()
            .Add(c.magnifier_cursor.x)
            .Add(c.magnifier_cursor.y)
            .Add(uint64_t{c.magnifier_rgb})
            .Add(m.panel_rect)
            .Add(m.text_strip)
            .Add(c.s)
            .Value());
  }
}
