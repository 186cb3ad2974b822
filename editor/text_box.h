#pragma once
// The inline text box: an invisible layered multi-line edit control that only supplies keyboard
// input, caret, selection, clipboard, undo and the IME, while the overlay paints the text itself
// so that what is typed looks exactly like the finished annotation. At most one box exists; it
// lives from OpenTextBox until CloseTextBox. Windows only; the decisions are in text_box_rules.h.
#include <windows.h>

#include <optional>
#include <string>

#include "editor/draw_context.h"
#include "editor/editor_state.h"
#include "editor/text_box_look.h"

struct TextBoxState {
  HWND edit = nullptr;
  HWND overlay = nullptr;
  WNDPROC previous_proc = nullptr;
  HFONT edit_font = nullptr;
  int editing_index = -1;
  Point anchor;        // source pixels
  Point box_position;  // overlay pixels
  PixelSize box_size;
  bool composing = false;
  std::wstring composition;
  int resize_handle = 0;
  int32_t resize_start_size = 0;
  double resize_start_distance = 1;
  bool closing = false;
  float display_scale = 1;
  void (*repaint)(HWND overlay) = nullptr;  // the overlay's repaint
};

extern TextBoxState g_text_box;

bool TextBoxIsOpen();
// Opens a box at the overlay point for a new text (editing_index -1) or on a Text annotation; an
// open box is committed first. False when the edit control cannot be made (the tool is cleared).
bool OpenTextBox(HWND overlay, Point overlay_point, Point source_point, int editing_index, float display_scale,
                 void (*repaint)(HWND));
// Commit adds, updates or (for an emptied existing text) erases the annotation; without commit
// the annotations are left as they were. The tool becomes none either way.
void CloseTextBox(bool commit);

// Presses, moves, releases and the wheel while the box is open; each returns whether it took the
// input. A press outside the box commits it and takes the press.
bool TextBoxPress(HWND overlay, Point overlay_point);
bool TextBoxDrag(Point overlay_point);
bool TextBoxRelease();
bool TextBoxWheel(int notch);
// The cursor the box wants at an overlay point: 0 none, else an IDC_* resource id.
LPCWSTR TextBoxCursorAt(Point overlay_point);
// Gives the edit control the keyboard focus while the box is open.
void FocusOpenTextBox();
// Bold or italic changed on the toolbar: a new edit font and a refit.
void RestyleTextBox();

// Frame, handles, the text being typed, the IME composition and the caret.
void DrawTextBox(DrawContext& ctx, const EditorState& editor);
// Overlay pixels the box's painting covers (frame, handles and caret included), for repaints.
Rect TextBoxPaintBounds(const EditorState& editor);
// What the open box's painting shows, with bounds that also hold the text's outline, shadow and
// overhang and the composition; nothing when no box is open.
std::optional<TextBoxLook> CurrentTextBoxLook(const EditorState& editor);
