#pragma once
// Where the overlay hands framed input to the toolbar, the inline text box and the
// annotation editor. Each returns whether it took the input; until those take anything the
// overlay's own handling applies.
#include <windows.h>

#include "app/shared_types.h"

// The toolbar at a screen point: an item id (> 0), -1 .. -4 for its non-command areas, 0 for
// nothing there.
int ToolbarHitTest(Point screen);
bool TextBoxOpen();
// Hands the keyboard back to the open text box.
void FocusTextBox();
// While the box is open a press on its handles resizes it, inside it places the caret, and
// anywhere else commits it; true when the box took the press.
bool TextBoxTakesPress(HWND overlay, Point screen);
bool TextBoxWheelSize(int notch);
bool EditorButtonDown(HWND overlay, Point screen, bool double_click);
bool EditorMouseMove(HWND overlay, Point screen);
bool EditorButtonUp(HWND overlay, Point screen);
bool EditorWheel(HWND overlay, int notch, bool ctrl, bool shift);
bool EditorArrowKey(HWND overlay, int vk);
// Over an annotation or a handle of the selected one: the editor chooses the cursor there.
bool EditorWantsCursor(Point screen);
bool EditorSetsCursor(Point screen);
// True while an annotation, its handle or the text box is being dragged.
bool EditorDragRuns();
