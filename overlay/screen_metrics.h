#pragma once
// The screens as the system reports them, for every feature that places a window or grabs.
#include <windows.h>

#include "app/shared_types.h"
#include "overlay/overlay_geometry.h"

// The SM_* metrics of the screens as the system reports them now.
ScreenMetrics CurrentScreenMetrics();

inline Rect FromWin(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }
