/*
 * Chooses a monitor by largest shared area, and falls back to the smallest squared distance when
 * nothing is shared. Both searches replace the best only on a strictly better value, so the first
 * monitor listed wins a tie.
 */
#include "app/monitor_rules.h"

#include <algorithm>
#include <cstdint>

namespace {

int64_t SquaredDistance(const Rect& m, Point p) {
  // The right edge is exclusive: for a monitor 0..1920, x = 1919 gives 0 and x = 1920 gives 1.
  const int64_t dx = p.x < m.left ? m.left - p.x : p.x >= m.right ? int64_t{p.x} - (m.right - 1) : 0;
  const int64_t dy = p.y < m.top ? m.top - p.y : p.y >= m.bottom ? int64_t{p.y} - (m.bottom - 1) : 0;
  return dx * dx + dy * dy;
}

int64_t OverlapArea(const Rect& a, const Rect& b) {
  const int64_t w = std::min(a.right, b.right) - std::max(a.left, b.left);
  const int64_t h = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  // Both sides are tested because two negative ones would multiply to a positive area.
  return w > 0 && h > 0 ? w * h : 0;
}

}  // namespace

Rect MonitorNearestPoint(const std::vector<Rect>& monitors, Point p, const Rect& fallback) {
  const Rect* best = nullptr;
  int64_t best_distance = 0;
  for (const Rect& m : monitors) {
    if (m.Empty()) continue;
    const int64_t d = SquaredDistance(m, p);
    if (best == nullptr || d < best_distance) best = &m, best_distance = d;
  }
  return best != nullptr ? *best : fallback;
}

Rect MonitorForRect(const std::vector<Rect>& monitors, const Rect& r, const Rect& fallback) {
  if (r.Empty()) return MonitorNearestPoint(monitors, Point{r.left, r.top}, fallback);
  const Rect* best = nullptr;
  int64_t best_area = 0;
  for (const Rect& m : monitors) {
    const int64_t area = OverlapArea(m, r);
    if (area > best_area) best = &m, best_area = area;
  }
  // Still null when no monitor shares area, as the best starts at 0.
  if (best != nullptr) return *best;
  return MonitorNearestPoint(monitors, Point{r.left + r.Width() / 2, r.top + r.Height() / 2}, fallback);
}

Rect OffsetBy(const Rect& r, int32_t dx, int32_t dy) {
  return Rect{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
