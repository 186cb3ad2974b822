#pragma once
// The toolbar's share of the framed overlay's input and paint: presses, the drop-down thumb
// drag, hover, the wheel over an open list and the hand cursor go through here before the
// canvas, and every item id that is not an outcome of the capture runs here.
//
//   WM_LBUTTONDOWN  ToolbarTakesPress (items run, -3 closes the list, -4 starts the thumb drag)
//   WM_MOUSEMOVE    ToolbarThumbMove while the thumb is dragged; ToolbarHoverMove last
//   WM_LBUTTONUP    ToolbarButtonUp
//   WM_MOUSEWHEEL   ToolbarWheel first
//   WM_SETCURSOR    CursorOnToolbar
#include <windows.h>

#include "app/shared_types.h"
#include "editor/toolbar_paint.h"

bool ToolbarTakesPress(HWND overlay, Point screen);
bool ToolbarThumbMove(HWND overlay, Point screen);
// True when the hovered item changed (the caller repaints).
bool ToolbarHoverMove(Point screen);
void ToolbarButtonUp();
bool ToolbarWheel(HWND overlay, int notch);
bool CursorOnToolbar(Point screen);

// A toolbar or drop-down id other than the capture's outcomes and the history steps.
void RunToolbarItem(HWND overlay, int id);
void CloseToolbarDropDown();

ToolbarPaintInputs CurrentToolbarPaintInputs();
