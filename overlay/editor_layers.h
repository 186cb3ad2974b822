#pragma once
// The layers the editor's drawing declares for the overlay's dirty-region bookkeeping: one per
// visible annotation, the shape being dragged out, the selected annotation's decoration and the
// inline text box. Bounds are overlay pixels holding every pixel the painter can touch (pen
// widths, arrow heads, text outlines and shadows, anti-aliasing); stamps hold everything else
// that decides those pixels, so a moved annotation repaints its old and new bounds and an
// unchanged one nothing. Also the editor's part of the paint's magnifier decision. Portable.
#include <optional>
#include <string>

#include "editor/annotation_types.h"
#include "editor/editor_state.h"
#include "editor/text_box_look.h"
#include "overlay/dirty_regions.h"
#include "overlay/paint_geometry.h"
#include "overlay/paint_layers.h"

enum EditorLayerId : uint32_t {
  kLayerSelection = kLayerFirstFree,
  kLayerTextBox,
  kLayerPendingAnnotation,
  kLayerAnnotationFirst = kLayerFirstFree + 16,  // annotation i is kLayerAnnotationFirst + i
  // The segments a growing pen or marker stroke has added since its last whole redraw, one
  // layer each.
  kLayerPendingSegmentFirst = 0x80000000u,
};

// Overlay pixels an annotation's drawing can touch in this view (clipped to the view, as the
// canvas is); empty for a kind that draws nothing.
Rect AnnotationPaintBounds(const Annotation& a, const CanvasView& view);
// Everything besides the bounds that decides the annotation's pixels in this view.
uint64_t AnnotationPaintStamp(const Annotation& a, const CanvasView& view);


// Appends the layers of the editor's drawing: the visible annotations, the pending shape, the
// decoration of `selected` (-1 for none) and the text box when one is open.
void DeclareEditorLayers(const EditorState& editor, const ToolStyle& style, int selected,
                         const std::optional<TextBoxLook>& text_box, PaintLayers& out);

// The editor's inputs to the magnifier decision: an annotation selected, moved, or dragged by a
// handle (corner, line end, magnifier spot), and a text box being resized by its corner.
void FillEditorPaintExtras(PaintExtrasInputs& in, const EditingDrag& drag, int selected, bool text_box_resize);
