#pragma once
// The full-screen region pick over a frozen screen, and the click-through outline shown
// around a region while it is captured. Both run on the GUI thread.
#include <windows.h>

#include "app/shared_types.h"

struct RegionPick {
  bool success = false;
  Rect rect;             // virtual-screen coordinates
  HWND window = nullptr; // the top-level window under it, or none
};

// Modal: pumps every message of the thread until the user confirms a region or window, cancels
// (Esc, right click), presses F2 (hotkey 1002) or the queue reports quit (the quit message is
// posted again for the caller's loop).
RegionPick PickRegion(HINSTANCE instance, const wchar_t* hint_text);

// Four strips, 4 pixels thick, around the rectangle (colour reference 0x00BBGGRR); strips off
// the virtual screen are left out. Null when the rectangle is narrower or lower than 2 pixels.
struct RegionFrame;
RegionFrame* ShowRegionFrame(HINSTANCE instance, const Rect& rect, COLORREF colour);
// Destroys the strips that still exist and frees the frame; null is fine.
void HideRegionFrame(RegionFrame* frame);
