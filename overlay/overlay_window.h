#pragma once
#include <windows.h>

#include "overlay/screen_metrics.h"

// Posted to a new capture overlay: it starts the detection worker if needed, asks for the
// cursor's candidates (forced) and paints.
constexpr UINT kFirstDetectionMessage = WM_APP + 12;

LRESULT CALLBACK OverlayWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Registers "QUILLET_OVERLAY" for the module, with the given class cursor (may be none).
void RegisterOverlayWindowClass(HINSTANCE instance, HCURSOR cursor);

// A millisecond clock for the fade and the images' keeping (the performance counter: the tick
// count's steps are too coarse for a 16 ms fade step).
double OverlayNowMs();
