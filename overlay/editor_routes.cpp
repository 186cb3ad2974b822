#include "overlay/editor_routes.h"

#include "editor/editor_interaction.h"

EditorInteraction g_editor_interaction;

// The toolbar and mouse editing are not part of the overlay yet: nothing here takes input.
int ToolbarHitTest(Point) { return 0; }
bool TextBoxOpen() { return false; }
bool EditorButtonDown(HWND, Point, bool) { return false; }
bool EditorMouseMove(HWND, Point) { return false; }
bool EditorButtonUp(HWND, Point) { return false; }
bool EditorWheel(HWND, int, bool, bool) { return false; }
bool EditorArrowKey(HWND, int) { return false; }
bool EditorSetsCursor(Point) { return false; }
bool EditorDragRuns() { return false; }
