#pragma once
// The long-page capture on the live desktop: raises the window under a region, shows the hint
// pill and the region frame, grabs the region every 30 ms while the user scrolls, and hands
// back one tall image. Runs on the GUI thread inside the command that started it, with its
// own message pumps.
#include <windows.h>

#include <vector>

#include "app/shared_types.h"

struct LongImage {
  HBITMAP bitmap = nullptr;  // 32-bit top-down DIB section, width x height; the caller owns it
  int width = 0;
  int height = 0;
  Point position;  // the region's top-left corner
  std::vector<int> seams;  // image rows below which page rows are missing (the view jumped)
};

// Nothing (a null bitmap) when the region is smaller than 40 x 40, nothing could be grabbed,
// or a scroll capture is already running.
LongImage ScrollCapture(HWND target, const Rect& region);

// The setting "AutoScroll" (REG_DWORD, bit 0; default 0): the capture turns the wheel of the
// window under the region itself instead of waiting for the user to scroll.
extern const wchar_t kAutoScrollSetting[];
bool AutoScrollChosen();

// True while a scroll capture's pump runs: a capture, a recording or a second scroll capture
// asked for from the tray or a hotkey must not start inside it.
bool ScrollCaptureBusy();

// The pill's window while a capture runs (tests find it by its class "QUILLET_SCROLLHINT").
HWND ScrollHintWindow();
