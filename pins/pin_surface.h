#pragma once
// The pin window's drawing surface across renders: when only the pin's position changed, the
// pixels of the shown part that stay on the screen are moved within the surface and only the
// strips that came into view are drawn. Portable.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "app/shared_types.h"

struct PinPartReuse {
  Rect kept;                // in the pin's pixels: what both parts show
  std::vector<Rect> fresh;  // in the pin's pixels: what the new part shows and the old did not
};
// `old_part` is what the surface holds, `new_part` what it must hold; with nothing in common
// the whole new part is fresh.
PinPartReuse PlanPinPartReuse(const Rect& old_part, const Rect& new_part);

// Moves the block `from` (surface pixels, 4 bytes each, rows `stride` bytes apart) so that its
// top-left lands on `to`; source and destination may overlap.
void MovePixelBlock(uint8_t* pixels, size_t stride, const Rect& from, Point to);
