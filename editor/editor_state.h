#pragma once
// The one process-wide editor: the annotation list, the shape being dragged out, the canvas view
// and the two services only the Win32 layer can give (measuring text with GDI+, sizing a rendered
// colour emoji). Portable.
//
// The Win32 layer is expected to:
//  - fill g_editor.hooks once at start: measure_text with the text tool's measurement (GDI+
//    generic typographic format; (0, 0) on failure), measure_emoji with the pixel size of the
//    emoji renderer's cached bitmap (nullopt when it renders nothing), on_reset with whatever
//    else a reset clears (the annotation being dragged, the toolbar layout and its hover state);
//  - read the "TextFace" setting into g_tool_style.face at start and set g_tool_style.tool to
//    ToolId::None whenever the overlay opens;
//  - call ResetEditor at the start of every capture, when a new region is framed and before a
//    snapshot is loaded; then SetSourceImage and SetView (canvas_view.h).
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor/annotation_types.h"

// (width, height) of a text in pixels; (0, 0) when it cannot be measured.
using MeasureTextFn = std::function<PixelSize(const std::wstring& text, int32_t font_pixels,
                                              const std::wstring& face, uint32_t text_style)>;
// Pixel size of the rendered emoji bitmap, or nullopt when nothing could be rendered.
using MeasureEmojiFn = std::function<std::optional<PixelSize>(const std::wstring& emoji, int32_t pixels)>;

enum class DragMode { None, Move, Resize, LineEnd, MagnifierPoint };

// The drag in progress; reset by ResetEditing at every new capture and framing.
// The drag of an annotation, its corner, line end or magnifier spot; forgotten by ResetEditor.
struct EditingDrag {
  int dragged = -1;
  DragMode mode = DragMode::None;
  int corner = 0;  // resize: 1 top-left .. 4 bottom-left; line end: 1 start, 2 end
  Point last_point;
  Rect start_bounds;
  std::vector<Point> start_points;
  int32_t start_size = 0;  // a resized text or emoji scales this, not the size the last move left
};

struct EditorHooks {
  MeasureTextFn measure_text;
  MeasureEmojiFn measure_emoji;
  std::function<void()> on_reset;
};

struct EditorState {
  AnnotationList list;
  PendingAnnotation pending;
  CanvasView view;
  EditorHooks hooks;
  EditingDrag drag;
  // The Text record the open text box edits, or -1: the box paints it while it is typed, so the
  // canvas and its layers leave the record out.
  int edited_text = -1;
};

extern EditorState g_editor;
extern ToolStyle g_tool_style;

// Releases every picture, empties the list (visible count 0), resets the pending annotation and
// calls hooks.on_reset. The view and its source image are kept.
void ResetEditor(EditorState& editor);

// Whether the canvas draws record i: visible, and not the text the open text box paints.
bool DrawnOnCanvas(const EditorState& editor, size_t i);

// Measured box of a text record's text at its size; the character count times the font size by
// the font size when measuring fails.
PixelSize MeasureTextRecord(const EditorHooks& hooks, const std::wstring& text, int32_t size,
                            const std::wstring& face, uint32_t text_style);
// Box of an emoji at its size: the rendered bitmap's size, or a square of the rendering size.
PixelSize MeasureEmojiRecord(const EditorHooks& hooks, const std::wstring& emoji, int32_t size);
