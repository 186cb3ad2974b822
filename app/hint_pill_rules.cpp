/*
 * Places a pill by settling its left and top edges separately, then tests the result against the
 * region, since clamping to the screen can push the pill over it.
 */
#include "app/hint_pill_rules.h"

#include <algorithm>

namespace {

int PillLeft(const Rect& region, const Rect& screen, int w) {
  int x = region.left;
  // Too wide from the left edge: align right edges instead.
  if (region.left + w > screen.right) x = region.right - w;
  x = std::max(x, screen.left);
  if (x + w > screen.right) x = std::max(screen.right - w, screen.left);
  return x;
}

int PillTop(const Rect& region, const Rect& screen, int h) {
  const int room = kHintPillGap + h;
  if (region.bottom + room <= screen.bottom) return std::max(region.bottom + kHintPillGap, screen.top);
  int y = region.top - room;  // above it
  if (y < screen.top) {
    // Neither below nor above: inside the region at its bottom, or at the screen's bottom.
    y = region.bottom - kHintPillGap <= screen.bottom ? region.bottom - room : screen.bottom - h;
    y = std::max(y, screen.top);
  }
  if (y + h > screen.bottom) y = screen.bottom - h;
  return std::max(y, screen.top);
}

}  // namespace

bool PillOverlapsRegion(Point p, int w, int h, const Rect& r) {
  // Edges are half-open: touching is no overlap.
  return p.x < r.right && r.left < p.x + w && p.y < r.bottom && r.top < p.y + h;
}

PillPlacement PlaceHintPill(const Rect& region, const Rect& screen, int w, int h) {
  PillPlacement placement;
  placement.origin = Point{PillLeft(region, screen, w), PillTop(region, screen, h)};
  placement.overlaps_region = PillOverlapsRegion(placement.origin, w, h, region);
  return placement;
}
