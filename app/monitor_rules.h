#pragma once
// Which monitor a piece of the user interface belongs on. Monitors of different sizes leave
// parts of the virtual screen that no monitor shows; anything placed against the whole virtual
// screen could land there, so placements clamp to the monitor holding what they belong to.
// Portable: the Win32 layer lists the monitors (MonitorRects) and passes them in.
#include <vector>

#include "app/shared_types.h"

// The monitor holding the point, else the one nearest to it; `fallback` when there is none.
Rect MonitorNearestPoint(const std::vector<Rect>& monitors, Point p, const Rect& fallback);
// The monitor sharing the most area with the rectangle, else the one nearest to its centre
// (an empty rectangle counts as its top-left point); `fallback` when there is none.
Rect MonitorForRect(const std::vector<Rect>& monitors, const Rect& r, const Rect& fallback);
// The rectangle moved by (dx, dy): screen coordinates to a window's and back.
Rect OffsetBy(const Rect& r, int32_t dx, int32_t dy);
