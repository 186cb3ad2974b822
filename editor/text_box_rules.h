#pragma once
// The inline text box's decisions, without the edit control: where the box opens, how big it is
// after every change, where the caret is and where a click puts it, its frame and corner
// handles, the size a corner drag gives, and what a close does to the annotations. Portable.
//
// The Win32 text box (text_box.cpp) calls:
//   TextBoxOpenPosition     - opening, before the edit control is created
//   RefitTextBox            - after every change (the refresh message, size and style changes)
//   CaretOffset             - IME window placement and the painted caret
//   CaretIndexAtClick       - a press inside the frame
//   TextBoxHandleAt         - WM_SETCURSOR and presses while the box is open
//   TextBoxCornerDragSize   - WM_MOUSEMOVE while a corner is dragged
//   DecideTextBoxClose      - closing, with or without commit
#include <cstdint>
#include <functional>
#include <string>

#include "app/shared_types.h"
#include "editor/annotation_types.h"

// The text without its carriage returns: measuring and drawing see only line feeds.
std::wstring WithoutCarriageReturns(const std::wstring& text);

// Width in pixels of one line of text at the box's font (no line feeds in it).
using LineWidthFn = std::function<int32_t(const std::wstring& line)>;

// 3 * size + 12 with the unclamped size, as the edit control's font.
int32_t TextBoxFontHeight(int32_t size);

// The box's top-left in overlay pixels: the point, moved in so the box ends 8 pixels inside.
Point TextBoxOpenPosition(Point overlay, PixelSize box, int32_t overlay_width, int32_t overlay_height);

// Width 3 * size + 12, or the widest line plus half of that when larger ("字" stands in for an
// empty text); height one line height per line.
PixelSize RefitTextBox(const std::wstring& text, int32_t size, int32_t line_height, const LineWidthFn& width_of);

// Caret offset from the anchor in source pixels for the selection start (clamped to the text).
Point CaretOffset(const std::wstring& text, size_t selection_start, int32_t line_height, const LineWidthFn& width_of);

// The text index a click at (dx, dy) from the anchor puts the caret at: the click's line (the
// last one beyond the text), and on it the prefix whose width is closest (the first of ties).
size_t CaretIndexAtClick(const std::wstring& text, int32_t dx, int32_t dy, int32_t line_height,
                         const LineWidthFn& width_of);

// The dashed frame around the text in source pixels: anchor - 6, box size + 12.
RectF TextBoxFrame(Point anchor, PixelSize box);
// 1 top-left, 2 top-right, 3 bottom-right, 4 bottom-left within 10 * display scale of that
// corner of the frame (overlay pixels) on both axes, else 0.
int TextBoxHandleAt(const RectF& frame_overlay, Point overlay, float display_scale);

// The size index while a corner is dragged: the start size scaled by twice the distance to the
// box centre over the frame diagonal at the start, rounded, clamped to 1 .. max_size.
int32_t TextBoxCornerDragSize(double distance_to_centre, double start_diagonal, int32_t start_size,
                              int32_t max_size);

enum class TextBoxCloseAction {
  Nothing,         // cancelled, or a new box left empty
  UpdateExisting,  // set the edited annotation's text, size, face and style, and select it
  AddNew,          // AddText at the anchor, and select it
  EraseExisting,   // an edited text emptied: the annotation goes, nothing is selected
};
// The record a box opened on still edits: its index while it is a visible Text record, else -1
// (an undo hid it, or it is gone), so a commit adds a new text instead of changing a hidden one.
int TextBoxEditedIndex(const AnnotationList& list, int editing_index);

// editing_text is true when the box edits an annotation that still is a visible Text record.
TextBoxCloseAction DecideTextBoxClose(bool commit, const std::wstring& text, bool editing_text);
