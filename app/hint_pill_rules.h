#pragma once
// Where a hint pill (the recording pill, the long-capture pill) goes around the region it speaks
// of: below it, else above it, else inside at its bottom, always inside `screen`. The window
// layer passes the monitor that shows most of the region: against the whole virtual screen the
// pill could land on another monitor or where none shows it. No platform header.
#include "app/shared_types.h"

struct PillPlacement {
  Point origin;
  bool overlaps_region = false;  // the pill is hidden during each grab
};

constexpr int kHintPillGap = 10;  // between the region and the pill

PillPlacement PlaceHintPill(const Rect& region, const Rect& screen, int pill_width, int pill_height);
bool PillOverlapsRegion(Point pill, int pill_width, int pill_height, const Rect& region);
