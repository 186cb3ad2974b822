#pragma once
#include <windows.h>

#include <cstddef>

// Composes the frame in the back buffer and hands it to the layered window. The first paint of
// an overlay composes everything; later ones recompose and hand over only the rectangles whose
// pixels changed, or only the window's constant alpha when none did. Publishes the "QLB_*" state
// properties. Does nothing without a back buffer.
void PaintOverlay(HWND overlay);

// The next paint composes the whole frame (a new window, new images).
void InvalidateOverlayPaint();

// Test hook: composes a complete frame of the current state into a second buffer and counts the
// pixels where the back buffer differs from it. Allocates a window-sized buffer: tests only.
size_t CountPixelsUnlikeAFullRepaint(HWND overlay);
