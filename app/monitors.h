#pragma once
// The monitors as the system reports them now (their whole rectangles, screen coordinates).
#include <vector>

#include "app/monitor_rules.h"

std::vector<Rect> MonitorRects();
// The monitor nearest to the point / sharing most of the rectangle; the primary screen when the
// system lists none.
Rect MonitorAtPoint(Point p);
Rect MonitorOfRect(const Rect& r);
