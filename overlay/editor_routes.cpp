/*
 * Turns the overlay's mouse, wheel and key input into calls on the inline text box and the
 * annotation editor, mapping screen points with ToOverlay on the way. A press may start a captured
 * drag or open a text box; moves and the release then follow that drag for as long as
 * EditorDragging holds. Moves, releases and cursor choice ask the text box before the editor. The
 * routes share g_editor, g_editor_interaction and g_tool_style, and a false result leaves the
 * input to the caller.
 */
#include "overlay/editor_routes.h"

#include "editor/editing.h"
#include "editor/editor_interaction.h"
#include "editor/editor_state.h"
#include "editor/text_box.h"
#include "overlay/overlay_paint.h"
#include "overlay/overlay_session.h"

EditorInteraction g_editor_interaction;

namespace {

// Where the last drag move was handled: a release elsewhere finishes the drag there, so a quick
// drag whose last move the system folded into the release still ends under the pointer.
Point g_last_drag_point;

HCURSOR CursorFor(EditorCursor cursor) {
  switch (cursor) {
    case EditorCursor::IBeam: return LoadCursorW(nullptr, IDC_IBEAM);
    case EditorCursor::Hand: return LoadCursorW(nullptr, IDC_HAND);
    case EditorCursor::SizeNwse: return LoadCursorW(nullptr, IDC_SIZENWSE);
    case EditorCursor::SizeNesw: return LoadCursorW(nullptr, IDC_SIZENESW);
    case EditorCursor::Cross: return LoadCursorW(nullptr, IDC_CROSS);
    default: return LoadCursorW(nullptr, IDC_ARROW);
  }
}

}  // namespace

bool TextBoxOpen() { return TextBoxIsOpen(); }

void FocusTextBox() { FocusOpenTextBox(); }

bool TextBoxTakesPress(HWND overlay, Point screen) { return TextBoxPress(overlay, ToOverlay(screen)); }

bool TextBoxWheelSize(int notch) { return TextBoxWheel(notch); }

bool EditorButtonDown(HWND overlay, Point screen, bool double_click) {
  // Set before the press is judged, so a release at this same point runs no extra drag step.
  g_last_drag_point = screen;
  const PressResult press = EditorPress(g_editor, g_editor_interaction, g_tool_style, ToOverlay(screen), double_click);
  switch (press.outcome) {
    case PressOutcome::NotHandled:
    case PressOutcome::FinishWithCopy:  // the overlay finishes a double click that nothing took
      return false;
    case PressOutcome::DragStarted:
      // With the capture, moves and the release keep reaching the overlay after the pointer leaves
      // its window.
      SetCapture(overlay);
      break;
    case PressOutcome::OpenNewText:
      // The -1 stands where the other case passes the index of the selected annotation: this box
      // belongs to no existing record.
      OpenTextBox(overlay, ToOverlay(screen), press.source_point, -1, static_cast<float>(g_overlay.ui_scale), PaintOverlay);
      return true;
    case PressOutcome::OpenTextOnHit:
      OpenTextBox(overlay, ToOverlay(screen), press.source_point, g_editor_interaction.selected,
                  static_cast<float>(g_overlay.ui_scale),
                  PaintOverlay);
      return true;
    default:
      break;
  }
  PaintOverlay(overlay);
  return true;
}

bool EditorMouseMove(HWND overlay, Point screen) {
  if (TextBoxDrag(ToOverlay(screen))) return true;
  if (!EditorDragging(g_editor)) return false;
  g_last_drag_point = screen;
  // EditorDrag's result decides only the repaint; the move counts as taken for as long as a drag
  // runs.
  if (EditorDrag(g_editor, ToOverlay(screen))) PaintOverlay(overlay);
  return true;
}

bool EditorButtonUp(HWND overlay, Point screen) {
  if (TextBoxRelease()) return true;
  // Must run before EditorRelease ends the drag. With the last move at x 100 and the release at x
  // 108, this step carries the shape the remaining 8 pixels.
  if (EditorDragging(g_editor) && !(screen == g_last_drag_point)) EditorDrag(g_editor, ToOverlay(screen));
  if (!EditorRelease(g_editor, g_editor_interaction, g_tool_style)) return false;
  PaintOverlay(overlay);
  return true;
}

bool EditorWheel(HWND, int notch, bool, bool shift) {
  EditorWheelNotch(g_editor, g_editor_interaction, g_tool_style, notch, shift);
  return true;
}

bool EditorArrowKey(HWND, int vk) {
  // GetKeyState sets the high bit while the key is down, which makes its signed result negative.
  return NudgeSelectedAnnotation(g_editor, g_editor_interaction, vk, GetKeyState(VK_SHIFT) < 0);
}

bool EditorWantsCursor(Point screen) {
  return EditorCursorAt(g_editor, g_editor_interaction, ToOverlay(screen)) != EditorCursor::Overlay;
}

bool EditorSetsCursor(Point screen) {
  if (LPCWSTR box_cursor = TextBoxCursorAt(ToOverlay(screen))) {
    SetCursor(LoadCursorW(nullptr, box_cursor));
    return true;
  }
  const EditorCursor cursor = EditorCursorAt(g_editor, g_editor_interaction, ToOverlay(screen));
  if (cursor == EditorCursor::Overlay) return false;
  SetCursor(CursorFor(cursor));
  return true;
}

bool EditorDragRuns() { return EditorDragging(g_editor) || g_text_box.resize_handle != 0; }
