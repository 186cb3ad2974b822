/*
 * Works out how much of an already drawn picture survives a change of the shown part, and shifts
 * those pixels in place. The plan comes first; its kept area and fresh strips cover the new part
 * exactly once.
 */
#include "pins/pin_surface.h"

#include <algorithm>
#include <cstring>

PinPartReuse PlanPinPartReuse(const Rect& old_part, const Rect& new_part) {
  PinPartReuse plan;
  const Rect kept{std::max(old_part.left, new_part.left), std::max(old_part.top, new_part.top),
                  std::min(old_part.right, new_part.right), std::min(old_part.bottom, new_part.bottom)};
  if (kept.left >= kept.right || kept.top >= kept.bottom) {
    plan.fresh.push_back(new_part);
    return plan;
  }
  plan.kept = kept;
  // Only above and below run the full width, so corners are not drawn twice. Old {0,0,100,100} and
  // new {10,20,110,120} keep {10,20,100,100} and leave {10,100,110,120} and {100,20,110,100}.
  const Rect strips[] = {
      {new_part.left, new_part.top, new_part.right, kept.top},        // above
      {new_part.left, kept.bottom, new_part.right, new_part.bottom},  // below
      {new_part.left, kept.top, kept.left, kept.bottom},              // left
      {kept.right, kept.top, new_part.right, kept.bottom},            // right
  };
  for (const Rect& r : strips)
    if (r.left < r.right && r.top < r.bottom) plan.fresh.push_back(r);
  return plan;
}

void MovePixelBlock(uint8_t* pixels, size_t stride, const Rect& from, Point to) {
  const int32_t rows = from.Height();
  const size_t bytes = static_cast<size_t>(from.Width()) * 4;
  if (rows <= 0 || bytes == 0 || (to.x == from.left && to.y == from.top)) return;
  auto row_at = [&](int32_t x, int32_t y) { return pixels + static_cast<size_t>(y) * stride + static_cast<size_t>(x) * 4; };
  // Moving down, the lowest row goes first so no row is overwritten before it was moved.
  const bool down = to.y > from.top;
  for (int32_t i = 0; i < rows; ++i) {
    // A purely sideways move works in either order, since memmove copes with overlap within a row.
    const int32_t r = down ? rows - 1 - i : i;
    std::memmove(row_at(to.x, to.y + r), row_at(from.left, from.top + r), bytes);
  }
}
