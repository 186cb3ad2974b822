#pragma once
// The overlay's detection: the quick pass on the GUI thread, the UI Automation pass on the
// worker thread, and the worker's answers to the overlay.
#include <windows.h>

#include <cstdint>

#include "app/shared_types.h"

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

