#pragma once
// The mapping between overlay pixels and source-image pixels. Hit tests map overlay points to
// source pixels; handle drawing maps source positions back to the overlay. The overlay calls
// SetView whenever the selection is framed, moved or zoomed, and SetPan while a zoomed canvas is
// scrolled. Portable.
#include "editor/annotation_types.h"

// Stores the view and resets the pan; a scale of 0 or less (or not a number) is stored as 1.
void SetView(CanvasView& view, ViewRectF rect, float scale, int32_t origin_x, int32_t origin_y,
             int32_t selection_width, int32_t selection_height);
void SetPan(CanvasView& view, int32_t pan_x, int32_t pan_y);
// The pixels the canvas shows (the frozen screen or the edited image); null pixels for none.
void SetSourceImage(CanvasView& view, ConstPixelView source);

Point OverlayToSource(const CanvasView& view, Point overlay);
Point SourceToOverlay(const CanvasView& view, Point source);
