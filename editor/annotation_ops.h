#pragma once
// Queries and setters of one annotation by index, as the toolbar (style buttons, size slider,
// font list, zoom), the mouse wheel, the text box and the editing interactions use them. An index
// outside the list makes a setter do nothing and a getter answer its default (size 4, colour
// 0x1E1EDC, zoom 240, flags off, empty strings, point (0, 0), tool None, empty bounds).
// Setters that change a size re-measure through EditorState::hooks. Portable.
#include <string>

#include "editor/annotation_types.h"
#include "editor/editor_state.h"

// The rectangle of a record without points; else the box around its points (break markers
// skipped) grown by max(3, size) on every side.
Rect BoundsOf(const Annotation& a);
Rect GetAnnotationBounds(const AnnotationList& list, int i);

int32_t GetAnnotationSize(const AnnotationList& list, int i);
// Clamps to 1 .. MaxSizeIndex, stores it, and re-fits the kinds whose box follows the size: text
// grows from its top-left; badges, ticks, crosses, magnifiers and emoji keep their centre.
void SetAnnotationSize(EditorState& editor, int i, int32_t size);

ColourValue GetAnnotationColour(const AnnotationList& list, int i);
void SetAnnotationColour(AnnotationList& list, int i, ColourValue colour);

bool GetAnnotationFilled(const AnnotationList& list, int i);
void SetAnnotationFilled(AnnotationList& list, int i, bool filled);
bool GetAnnotationDashed(const AnnotationList& list, int i);
void SetAnnotationDashed(AnnotationList& list, int i, bool dashed);

// Line mode: on turns an Arrow into a Line, off a Line into an Arrow.
bool IsAnnotationLine(const AnnotationList& list, int i);
void SetAnnotationLine(AnnotationList& list, int i, bool line);

// On turns a marker stroke into a box over its bounds; off turns a box into a horizontal stroke
// through its vertical middle.
bool IsAnnotationMarkerBox(const AnnotationList& list, int i);
void SetAnnotationMarkerBox(AnnotationList& list, int i, bool box);

ToolId GetAnnotationTool(const AnnotationList& list, int i);

// Text records only (kind Text, number 0 or below); badges and other kinds are left alone.
bool IsAnnotationText(const AnnotationList& list, int i);
std::wstring GetAnnotationText(const AnnotationList& list, int i);
std::wstring GetAnnotationFace(const AnnotationList& list, int i);
void SetAnnotationFace(EditorState& editor, int i, const std::wstring& face);
uint32_t GetAnnotationTextStyle(const AnnotationList& list, int i);
void SetAnnotationTextStyle(EditorState& editor, int i, uint32_t text_style);
void SetAnnotationTextAll(EditorState& editor, int i, const std::wstring& text, int32_t size,
                          const std::wstring& face, uint32_t text_style);

// Emoji records only; an empty sequence is refused. The box is re-rendered on its old centre.
bool IsAnnotationEmoji(const AnnotationList& list, int i);
std::wstring GetAnnotationEmoji(const AnnotationList& list, int i);
void SetAnnotationEmoji(EditorState& editor, int i, const std::wstring& emoji);

// Magnifier records only. The zoom reads and stores clamped to 50 .. 600 (240 for other kinds);
// the magnified spot is kept inside the selection.
bool IsAnnotationMagnifier(const AnnotationList& list, int i);
int32_t GetAnnotationZoom(const AnnotationList& list, int i);
void SetAnnotationZoom(AnnotationList& list, int i, int32_t zoom);
Point GetMagnifierPoint(const AnnotationList& list, int i);
void SetMagnifierPoint(EditorState& editor, int i, Point point);

// A move drag or an arrow key: the rectangle and every point shift; a magnifier's spot stays.
void MoveAnnotation(AnnotationList& list, int i, int32_t dx, int32_t dy);

// Numbers every badge 1, 2, 3 ... in list order, redo tail included.
void Renumber(AnnotationList& list);
