#pragma once
// Annotations made in one step by a click (tick, cross, badge, magnifier, emoji), by a committed
// new text, or by inserting a picture from the file dialog or the clipboard. Each builds a whole
// record and pushes it (the redo tail is dropped); the index it returns is the new record's,
// which the overlay then selects. Sizes are clamped to 1 .. MaxSizeIndex. Portable.
//
// The Win32 layer turns a loaded file or a clipboard image into a PictureBitmap (its 32-bit
// pixels, straight alpha), releases its own GDI+ bitmap or DIB, and hands the pixels to
// InsertPicture.
#include <string>

#include "editor/annotation_types.h"
#include "editor/editor_state.h"

// A Cross for ToolId::Cross, else a Tick: a square of side 6 * size + 20 centred on the point.
int AddTickOrCross(EditorState& editor, ToolId tool, int32_t x, int32_t y, ColourValue colour, int32_t size);
// Numbered one past the visible badges; a square of side 4 * size + 12 centred on the point.
int AddNumberBadge(EditorState& editor, int32_t x, int32_t y, ColourValue colour, int32_t size);
// The lens box centred on the point, magnifying the point itself.
int AddMagnifier(EditorState& editor, int32_t x, int32_t y, ColourValue colour, int32_t size, int32_t zoom);
// -1 for an empty sequence. The box is the rendered emoji's size centred on the point.
int AddEmoji(EditorState& editor, const std::wstring& emoji, int32_t x, int32_t y, int32_t size);
// -1 for an empty text. The box starts at (x, y) and spans the measured text.
int AddText(EditorState& editor, const std::wstring& text, int32_t x, int32_t y, ColourValue colour,
            int32_t size, const std::wstring& face, uint32_t text_style);
// Centres the picture in the selection, at most half the selection wide (64 below a 130-pixel
// selection). False, with the picture released, when it has no pixels.
bool InsertPicture(EditorState& editor, PictureBitmap picture, ColourValue colour);
