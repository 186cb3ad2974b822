#pragma once
#include <windows.h>

// Composes one complete frame in the back buffer and hands it to the layered window in one
// call; publishes the "QLB_*" state properties. Does nothing without a back buffer.
void PaintOverlay(HWND overlay);
