// Dirty-region bookkeeping of the overlay's repaint (see dirty_regions.h).
#include "overlay/dirty_regions.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

// Widened to 64 bits before multiplying, as a product of two 32-bit sides can overflow.
int64_t RectArea(const Rect& r) { return r.Empty() ? 0 : int64_t{r.Width()} * int64_t{r.Height()}; }

Rect RectUnion(const Rect& a, const Rect& b) {
  if (a.Empty()) return b.Empty() ? Rect{} : b;
  if (b.Empty()) return a;
  return Rect{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

Rect RectIntersection(const Rect& a, const Rect& b) {
  // Rectangles that do not meet give crossed edges here; they are turned into the plain empty
  // rectangle.
  Rect r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  return r.Empty() ? Rect{} : r;
}

Rect BoundingBox(const std::vector<Rect>& rects) {
  // Starts empty, which RectUnion ignores, so the origin is not drawn into the box.
  Rect box;
  for (const Rect& r : rects) box = RectUnion(box, r);
  return box;
}

// Does not test for empty: Rect{0, 0, 0, 0} grown by 3 becomes a 6 by 6 rectangle.
Rect Inflate(const Rect& r, int32_t n) { return Rect{r.left - n, r.top - n, r.right + n, r.bottom + n}; }

Rect Enclosing(const RectF& r) {
  // Written as negated comparisons so that a NaN size also counts as empty.
  if (!(r.width > 0) || !(r.height > 0)) return Rect{};
  return Rect{static_cast<int32_t>(std::floor(r.x)), static_cast<int32_t>(std::floor(r.y)),
              static_cast<int32_t>(std::ceil(r.x + r.width)), static_cast<int32_t>(std::ceil(r.y + r.height))};
}

// The strips above and below the cut take a's full width and the side strips only the cut's
// height, so no pixel appears twice. Taking {2, 3, 6, 20} from {0, 0, 10, 10} leaves {0, 0, 10,
// 3}, {0, 3, 2, 10} and {6, 3, 10, 10}: 30 + 14 + 28 = 72 pixels, which is 100 less the 28 cut
// out.
void SubtractRect(const Rect& a, const Rect& b, std::vector<Rect>& out) {
  if (a.Empty()) return;
  Rect cut = RectIntersection(a, b);
  if (cut.Empty()) {
    out.push_back(a);
    return;
  }
  if (a.top < cut.top) out.push_back(Rect{a.left, a.top, a.right, cut.top});
  if (cut.bottom < a.bottom) out.push_back(Rect{a.left, cut.bottom, a.right, a.bottom});
  if (a.left < cut.left) out.push_back(Rect{a.left, cut.top, cut.left, cut.bottom});
  if (cut.right < a.right) out.push_back(Rect{cut.right, cut.top, a.right, cut.bottom});
}

namespace {

// Returns the first match, so ids must be unique within one list.
const PaintLayer* FindLayer(const PaintLayers& layers, uint32_t id) {
  for (const PaintLayer& layer : layers)
    if (layer.id == id) return &layer;
  return nullptr;
}

void AddClipped(std::vector<Rect>& out, const Rect& r, const Rect& surface) {
  Rect clipped = RectIntersection(r, surface);
  if (!clipped.Empty()) out.push_back(clipped);
}

// Pixels that the layer's change can touch.
void AddLayerChange(std::vector<Rect>& out, const PaintLayer* before, const PaintLayer* now, const Rect& surface) {
  if (before != nullptr && now != nullptr && *before == *now) return;
  const bool both_areas = before != nullptr && now != nullptr && before->area && now->area &&
                          before->stamp == now->stamp;
  if (both_areas) {
    // Pixels inside both bounds look the same, so only the two differences count. An area moved 5
    // pixels to the right gives two strips 5 wide, not its whole surface.
    std::vector<Rect> difference;
    SubtractRect(before->bounds, now->bounds, difference);
    SubtractRect(now->bounds, before->bounds, difference);
    for (const Rect& r : difference) AddClipped(out, r, surface);
    return;
  }
  if (before != nullptr) AddClipped(out, before->bounds, surface);
  if (now != nullptr) AddClipped(out, now->bounds, surface);
}

constexpr size_t kCrowdedRects = 64;

bool Holds(const Rect& outer, const Rect& inner) {
  return outer.left <= inner.left && outer.top <= inner.top && outer.right >= inner.right && outer.bottom >= inner.bottom;
}

// A rectangle inside another adds no pixel (a long stroke's bounds hold the segments it grew by);
// of equal ones the first stays.
void DropContained(std::vector<Rect>& rects) {
  std::vector<Rect> kept;
  for (size_t i = 0; i < rects.size(); ++i) {
    bool inside = false;
    for (size_t j = 0; j < rects.size() && !inside; ++j)
      inside = j != i && Holds(rects[j], rects[i]) && (j < i || !(rects[j] == rects[i]));
    if (!inside) kept.push_back(rects[i]);
  }
  rects.swap(kept);
}

// Pixels the bounding box adds beyond the two rectangles; the overlap was subtracted twice, so it
// is added back once. Two 10 by 10 squares side by side with a gap of 5 waste 250 - 100 - 100 =
// 50.
int64_t MergeWaste(const Rect& a, const Rect& b) {
  return RectArea(RectUnion(a, b)) - RectArea(a) - RectArea(b) + RectArea(RectIntersection(a, b));
}

}  // namespace

std::vector<Rect> ChangedRects(const PaintLayers& before, const PaintLayers& now, const Rect& surface) {
  std::vector<Rect> out;
  // This pass covers changed and removed layers; the next adds only the ids that are new.
  for (const PaintLayer& layer : before) AddLayerChange(out, &layer, FindLayer(now, layer.id), surface);
  for (const PaintLayer& layer : now)
    if (FindLayer(before, layer.id) == nullptr) AddLayerChange(out, nullptr, &layer, surface);
  return out;
}

std::vector<Rect> MergeRects(std::vector<Rect> rects, int64_t slack, size_t max_count) {
  rects.erase(std::remove_if(rects.begin(), rects.end(), [](const Rect& r) { return r.Empty(); }), rects.end());
  DropContained(rects);
  // Merging pair by pair costs the cube of the count: a crowd (the segments of a long stroke
  // drawn since its last whole redraw) is taken as its bounding box.
  if (rects.size() > kCrowdedRects) return {BoundingBox(rects)};
  while (rects.size() > 1) {
    size_t best_i = 0, best_j = 1;
    int64_t best = std::numeric_limits<int64_t>::max();
    for (size_t i = 0; i < rects.size(); ++i) {
      for (size_t j = i + 1; j < rects.size(); ++j) {
        int64_t waste = MergeWaste(rects[i], rects[j]);
        if (waste < best) {
          best = waste;
          best_i = i;
          best_j = j;
        }
      }
    }
    // Both conditions must hold to stop: over the count limit, even a pair that wastes more than
    // the slack is merged.
    if (best > slack && rects.size() <= max_count) break;
    rects[best_i] = RectUnion(rects[best_i], rects[best_j]);
    // best_j is always above best_i, so erasing it does not shift the merged rectangle.
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(best_j));
  }
  return rects;
}

RepaintPlan PlanRepaint(const PaintRecord& last, const PaintLayers& now, const Rect& surface, bool force_full) {
  RepaintPlan plan;
  if (force_full || !last.valid || !(last.surface == surface)) {
    plan.full = true;
    return plan;
  }
  plan.rects = MergeRects(ChangedRects(last.layers, now, surface), kMergeSlackPixels, kMaxRepaintRects);
  // Rectangles that together cover most of the surface are cheaper as one full pass.
  int64_t covered = 0;
  for (const Rect& r : plan.rects) covered += RectArea(r);
  // Three quarters, compared without division. Merged rectangles may overlap and count a pixel
  // twice, which only brings the full pass sooner. An empty surface also ends up here, as 0 >= 0.
  if (covered * 4 >= RectArea(surface) * 3) {
    plan.full = true;
    plan.rects.clear();
  }
  return plan;
}

bool RedrawFilter::Meets(const PaintLayer& layer) const {
  for (const Rect& r : *rects_)
    if (!RectIntersection(layer.bounds, r).Empty()) return true;
  return false;
}

// No list means a full repaint, so everything is needed; an empty list means nothing is. On a
// partial repaint an id that was not declared is not drawn.
bool RedrawFilter::Needs(uint32_t id) const {
  if (rects_ == nullptr) return true;
  for (const PaintLayer& layer : layers_)
    if (layer.id == id) return Meets(layer);
  return false;
}

bool RedrawFilter::NeedsAnyFrom(uint32_t first) const {
  if (rects_ == nullptr) return true;
  for (const PaintLayer& layer : layers_)
    if (layer.id >= first && Meets(layer)) return true;
  return false;
}

// Takes all eight bytes, lowest first. The multiplication is meant to wrap, which unsigned
// arithmetic defines.
Stamp& Stamp::Add(uint64_t v) {
  for (int i = 0; i < 8; ++i) {
    hash_ ^= (v >> (8 * i)) & 0xFF;
    hash_ *= 1099511628211ull;
  }
  return *this;
}

// Hashes the bit pattern, so 0.0 and -0.0 give different stamps although they compare equal; that
// costs at most a needless repaint.
Stamp& Stamp::Add(double v) {
  uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return Add(bits);
}

Stamp& Stamp::Add(std::wstring_view text) {
  // The length goes in first so that neighbouring texts cannot run together: "ab" then "c" is fed
  // differently from "a" then "bc".
  Add(static_cast<uint64_t>(text.size()));
  for (wchar_t c : text) Add(static_cast<uint64_t>(c));
  return *this;
}
