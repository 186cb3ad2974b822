/*
 * Converts points between the overlay window and the source image from the state in a CanvasView.
 * SetView must run before SetPan because it clears the pan; both mappings then read the same
 * origin, pan and scale.
 */
#include "editor/canvas_view.h"

#include "editor/size_rules.h"

void SetView(CanvasView& view, ViewRectF rect, float scale, int32_t origin_x, int32_t origin_y,
             int32_t selection_width, int32_t selection_height) {
  view.view = rect;
  view.scale = scale > 0 ? scale : 1.0f;
  view.origin = {origin_x, origin_y};
  view.selection_width = selection_width;
  view.selection_height = selection_height;
  view.pan = {};
}

void SetPan(CanvasView& view, int32_t pan_x, int32_t pan_y) { view.pan = {pan_x, pan_y}; }

void SetSourceImage(CanvasView& view, ConstPixelView source) { view.source = source; }

Point OverlayToSource(const CanvasView& v, Point p) {
  const float sx = (static_cast<float>(p.x) - v.view.x) / v.scale;
  const float sy = (static_cast<float>(p.y) - v.view.y) / v.scale;
  // Summed in 64 bits and clamped, so far-off points cannot overflow. At scale 2, a point 5 pixels
  // into the view lands 2 source pixels in.
  return {ClampToInt32(int64_t{TruncateToInt32(sx)} + v.origin.x + v.pan.x),
          ClampToInt32(int64_t{TruncateToInt32(sy)} + v.origin.y + v.pan.y)};
}

Point SourceToOverlay(const CanvasView& v, Point p) {
  const float ox = static_cast<float>(int64_t{p.x} - v.origin.x - v.pan.x) * v.scale + v.view.x;
  const float oy = static_cast<float>(int64_t{p.y} - v.origin.y - v.pan.y) * v.scale + v.view.y;
  return {TruncateToInt32(ox), TruncateToInt32(oy)};
}
