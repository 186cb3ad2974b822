#pragma once
#include <windows.h>

#include "overlay/overlay_geometry.h"

LRESULT CALLBACK OverlayWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Registers "QUILLET_OVERLAY" for the module, with the given class cursor (may be none).
void RegisterOverlayWindowClass(HINSTANCE instance, HCURSOR cursor);

// The SM_* metrics of the screens as the system reports them now.
ScreenMetrics CurrentScreenMetrics();
