#pragma once
// Detection of the window or control at a screen point, asking the system (window walk, frame
// bounds, UI Automation). Used by the overlay and by the region pick; holds no overlay state.
#include <windows.h>

#include "app/shared_types.h"
#include "overlay/detection_rules.h"

// Detection at a screen point with the system's answers. see_through, when given and UI
// Automation is on, gets WS_EX_TRANSPARENT for the query so hit-testing passes through it.
bool DetectAt(Point point, HWND see_through, HWND excluded1, HWND excluded2, DetectionResult& result,
              bool use_uia);

// The top-level window a press frames when nothing was detected, or nullptr.
HWND WindowUnderPressAt(Point point, HWND overlay);
// Its visible bounds: extended frame bounds when the window manager gives them, else its rectangle.
Rect VisibleWindowBounds(HWND window);
