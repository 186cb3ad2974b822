#pragma once
// Which parts of the overlay's frame must be drawn again. Each paint declares what it draws as
// layers: an id, the rectangle its pixels can touch (anti-aliasing and pen widths included) and a
// stamp of everything else that decides those pixels. Comparing the layers of the last paint with
// those of this one gives the rectangles whose pixels can differ; everything outside them is
// already right in the back buffer and on the screen.
//
// Painters only declare bounds: the frame, its label and the hint bar, the magnifier, the guide
// lines, the bright window over the frozen screen, and whatever a later painter (toolbar, text
// box, annotations) adds under an id of its own.
#include <cstdint>
#include <string_view>
#include <vector>

#include "app/shared_types.h"

struct PaintLayer {
  uint32_t id = 0;
  Rect bounds;  // overlay pixels
  uint64_t stamp = 0;
  // An area layer's pixels depend only on whether they lie inside its bounds (the bright window
  // of the frozen screen): a change touches only the pixels inside one of old and new bounds.
  bool area = false;
  friend bool operator==(const PaintLayer&, const PaintLayer&) = default;
};
using PaintLayers = std::vector<PaintLayer>;

// The rectangles (clipped to `surface`, not merged) whose pixels can differ between a frame
// drawn from `before` and one drawn from `now`. Layers are matched by id; order does not matter.
std::vector<Rect> ChangedRects(const PaintLayers& before, const PaintLayers& now, const Rect& surface);

// Fewer, larger rectangles covering the same pixels: two are merged when their bounding box
// wastes at most `slack` pixels beyond what they cover, and the cheapest pairs are merged until
// at most `max_count` remain.
std::vector<Rect> MergeRects(std::vector<Rect> rects, int64_t slack, size_t max_count);

// What to repaint: everything (no record of the last paint, or asked for), or these rectangles
// (none when nothing changed).
struct RepaintPlan {
  bool full = false;
  std::vector<Rect> rects;
};

// The record of what the back buffer holds: the layers of the last paint and the surface they
// were drawn on. Invalid until the first full paint.
struct PaintRecord {
  bool valid = false;
  Rect surface;
  PaintLayers layers;
};

constexpr int64_t kMergeSlackPixels = 16 * 1024;
constexpr size_t kMaxRepaintRects = 8;

// Compares `now` with the record and, when the surface is the same, plans an incremental repaint.
RepaintPlan PlanRepaint(const PaintRecord& last, const PaintLayers& now, const Rect& surface, bool force_full);

// Which declared layers a clipped repaint must draw: those whose bounds meet a changed
// rectangle. Everything, when there is no list (a full repaint).
class RedrawFilter {
 public:
  RedrawFilter(const PaintLayers& layers, const std::vector<Rect>* rects) : layers_(layers), rects_(rects) {}
  // The recomposed rectangles a partial repaint clips to; none on a full repaint.
  const std::vector<Rect>* Rects() const { return rects_; }
  bool Needs(uint32_t id) const;
  // Whether any layer with an id from `first` on is needed.
  bool NeedsAnyFrom(uint32_t first) const;

 private:
  bool Meets(const PaintLayer& layer) const;
  const PaintLayers& layers_;
  const std::vector<Rect>* rects_;
};

int64_t RectArea(const Rect& r);
Rect RectUnion(const Rect& a, const Rect& b);  // the bounding box; an empty side is ignored
Rect RectIntersection(const Rect& a, const Rect& b);
Rect BoundingBox(const std::vector<Rect>& rects);
// r grown by n pixels on every side.
Rect Inflate(const Rect& r, int32_t n);
// The smallest whole-pixel rectangle holding r.
Rect Enclosing(const RectF& r);
// The pixels of a outside b, as up to four rectangles appended to out.
void SubtractRect(const Rect& a, const Rect& b, std::vector<Rect>& out);

// A 64-bit stamp of the values a layer's pixels depend on (FNV-1a).
class Stamp {
 public:
  Stamp& Add(uint64_t v);
  Stamp& Add(int32_t v) { return Add(static_cast<uint64_t>(static_cast<uint32_t>(v))); }
  Stamp& Add(bool v) { return Add(uint64_t{v}); }
  Stamp& Add(double v);
  Stamp& Add(float v) { return Add(static_cast<double>(v)); }
  Stamp& Add(const Rect& r) { return Add(r.left).Add(r.top).Add(r.right).Add(r.bottom); }
  Stamp& Add(const RectF& r) { return Add(r.x).Add(r.y).Add(r.width).Add(r.height); }
  Stamp& Add(std::wstring_view text);
  uint64_t Value() const { return hash_; }

 private:
  uint64_t hash_ = 1469598103934665603ull;
};
