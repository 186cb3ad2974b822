#pragma once
#include <windows.h>

#include "app/shared_types.h"
#include "overlay/detection_rules.h"

// Detection at a screen point with the system's answers. see_through, when given and UI
// Automation is on, gets WS_EX_TRANSPARENT for the query so hit-testing passes through it.
bool DetectAt(Point point, HWND see_through, HWND excluded1, HWND excluded2, DetectionResult& result,
              bool use_uia);

// Starts the detection worker once per process.
void StartDetectionWorker();

// The quick pass now, the UI Automation pass on the worker. True when the highlighted
// rectangle changed (the caller repaints).
bool RequestDetection(HWND overlay, Point point, bool forced);

// A left button's release ends the overlay's mouse capture, unless the worker is still asking:
// it makes the overlay see-through meanwhile, and without the capture the next press would pass
// through to the window below. The capture then stays until the worker's last answer.
void EndPressCapture(HWND overlay);

// The worker's answer (kDetectionResultMessage); repaints when the highlight changed.
void OnDetectionResult(HWND overlay, uint32_t sequence);

// The top-level window a press frames when nothing was detected, or nullptr.
HWND WindowUnderPressAt(Point point, HWND overlay);
// Its visible bounds: extended frame bounds when the window manager gives them, else its rectangle.
Rect VisibleWindowBounds(HWND window);
