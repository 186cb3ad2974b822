#pragma once
// Draws annotations with GDI+: one record in source coordinates (the caller sets the transform;
// the canvas paint and the export both use it), the whole canvas into the overlay, and the
// decoration around the selected record. The geometry comes from annotation_geometry.h; this
// layer only turns it into pens, brushes, paths and image draws. Windows only.
#include <cstdint>
#include <functional>

#include "editor/annotation_types.h"
#include "editor/draw_context.h"
#include "editor/editor_state.h"

// One record. Mosaic and Magnifier read the context's canvas (its source image and selection);
// records of unknown kinds draw nothing.
void DrawAnnotation(DrawContext& ctx, const Annotation& annotation);

// The framed part of the source image stretched into the view rectangle, then the visible
// records and the shape being dragged out, all clipped to the view rectangle. The context's
// canvas becomes editor.view. Nothing without a source image.
// With draw_source false the caller has already put the source pixels in the view at 1:1.
// A repaint of part of the canvas passes `wanted` to draw only the records that reach it
// (index -1 is the pending shape); order is kept, so what lies above still covers what is below.
void DrawCanvas(DrawContext& ctx, const EditorState& editor, bool draw_source = true,
                const std::function<bool(int index)>& wanted = {});

// Frame, corner dots and brackets, the knob, and the end handles of lines and arrows or the spot
// of a magnifier, in overlay pixels. Nothing for an index outside the list or hidden, and for
// the text the open text box edits (the box's own frame stands there).
void DrawSelection(DrawContext& ctx, const EditorState& editor, int index);

// Maps source pixels to overlay pixels for as long as it lives, then restores the graphics
// state it saved.
class CanvasTransformScope {
 public:
  CanvasTransformScope(DrawContext& ctx, const CanvasView& view);
  CanvasTransformScope(const CanvasTransformScope&) = delete;
  CanvasTransformScope& operator=(const CanvasTransformScope&) = delete;

 private:
  SavedGraphicsState saved_;
};

// A closed path of four quarter arcs of diameter min(2 * radius, width, height).
UniquePath RoundedRectGdipPath(DrawContext& ctx, float x, float y, float width, float height, float radius);
// Fills the rounded rectangle; outlines it with a 1-pixel pen when the border colour has alpha.
// Colours are ARGB 0xAARRGGBB.
void DrawRoundedRect(DrawContext& ctx, float x, float y, float width, float height, float radius,
                     uint32_t fill_argb, uint32_t border_argb);
