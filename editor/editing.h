#pragma once
// What mouse and keyboard input does to the annotations once a region is framed: hit tests,
// selecting, moving, resizing, dragging line ends and magnifier spots, creating annotations by
// click or drag, the wheel, the editing keys and the cursor to show. Positions arrive in overlay
// pixels and are mapped to source pixels through the editor's CanvasView. Portable.
//
// The overlay's window procedure calls, after the toolbar, the text box and the frame handles
// had their chance:
//   EditorPress          - WM_LBUTTONDOWN in the editing state; the outcome says whether to
//                          capture the mouse, open the text box, finish with a copy, or let the
//                          overlay handle the press itself
//   EditorDrag           - WM_MOUSEMOVE while a drag of this file runs (EditorDragging)
//   EditorRelease        - WM_LBUTTONUP
//   EditorWheelNotch     - WM_MOUSEWHEEL after the drop-down, the text box and the pan
//   NudgeSelectedAnnotation - arrow keys in the editing state
//   EditorUndo/EditorRedo - Ctrl+Z, Ctrl+Y, Esc and toolbar 100/101
//   EditorCursorAt       - WM_SETCURSOR over the canvas when the toolbar does not want a hand
// Every call that returns true (or an outcome other than NotHandled) wants a repaint.
#include <cstdint>
#include <vector>

#include "editor/annotation_types.h"
#include "editor/editor_state.h"
#include "editor/editor_interaction.h"

bool EditorDragging(const EditorState& editor);

// Index of the topmost visible annotation under the overlay point, or -1.
int HitTestAnnotations(const EditorState& editor, Point overlay);

enum HandleHit : int {
  kHandleNone = 0,
  kHandleTopLeft = 1,
  kHandleTopRight = 2,
  kHandleBottomRight = 3,
  kHandleBottomLeft = 4,
  kHandleInside = 5,
  kHandleMagnifierPoint = 6,
  kHandleLineStart = 7,
  kHandleLineEnd = 8,
};
// The handle of annotation i under the overlay point.
int HandleTestAnnotation(const EditorState& editor, int i, Point overlay);

enum class PressOutcome {
  NotHandled,       // no tool: the selection is cleared and the overlay handles the press
  DragStarted,      // capture the mouse
  Changed,          // a click added or selected something
  OpenNewText,      // open an empty text box at the press (source point in the result)
  OpenTextOnHit,    // open the text box on the selected text annotation
  FinishWithCopy,   // a double click on nothing finishes the capture with the copy command
};
struct PressResult {
  PressOutcome outcome = PressOutcome::NotHandled;
  Point source_point;
};
PressResult EditorPress(EditorState& editor, EditorInteraction& interaction, ToolStyle& style, Point overlay,
                        bool double_click);

// True when something changed.
bool EditorDrag(EditorState& editor, Point overlay);

// Ends an annotation drag or a shape drag; true when one was running (release the capture).
bool EditorRelease(EditorState& editor, EditorInteraction& interaction, ToolStyle& style);

// The resize of a selected annotation from one corner, from its bounds, points and size index
// when the drag began; never flips except Tick and Cross, which follow the cursor around their
// anchor.
void ResizeAnnotation(EditorState& editor, int i, int corner, const Rect& start_bounds,
                      const std::vector<Point>& start_points, int32_t start_size, Point source);

// notch +1 up, -1 down.
void EditorWheelNotch(EditorState& editor, EditorInteraction& interaction, ToolStyle& style, int notch,
                      bool shift);

// Arrow keys move the selected annotation by 1 source pixel, 10 with Shift; false without a
// selection (the overlay then moves the frame). Virtual-key codes as Windows numbers them.
constexpr int kKeyLeft = 0x25;
constexpr int kKeyUp = 0x26;
constexpr int kKeyRight = 0x27;
constexpr int kKeyDown = 0x28;
bool NudgeSelectedAnnotation(EditorState& editor, const EditorInteraction& interaction, int key, bool shift);

// Undo or redo one step and then apply the selection restore rule, also when no step was taken.
bool EditorUndo(EditorState& editor, EditorInteraction& interaction, ToolStyle& style);
bool EditorRedo(EditorState& editor, EditorInteraction& interaction, ToolStyle& style);

enum class EditorCursor {
  Overlay,  // the overlay's own cursor (frame handles), else the tool's
  Arrow,
  IBeam,
  Hand,
  SizeNwse,
  SizeNesw,
  Cross,
};
// The cursor over the canvas when neither the toolbar nor the text box claims the point.
// Overlay means: the overlay's own choice (frame handles, else the current tool's cursor).
EditorCursor EditorCursorAt(const EditorState& editor, const EditorInteraction& interaction, Point overlay);
