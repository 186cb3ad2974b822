// The editor drawing's layer bounds and stamps (see editor_layers.h).
#include "overlay/editor_layers.h"

#include <algorithm>
#include <cmath>

#include "editor/annotation_geometry.h"
#include "editor/annotation_ops.h"
#include "editor/size_rules.h"

namespace {

// Anti-aliasing, the half-pixel offset and rounding of the mapped rectangle.
constexpr int32_t kSpill = 3;

struct SourceBox {
  double left = 0, top = 0, right = 0, bottom = 0;
  bool any = false;
  void Add(double x0, double y0, double x1, double y1) {
    if (!any) {
      left = x0, top = y0, right = x1, bottom = y1;
      any = true;
      return;
    }
    left = std::min(left, x0), top = std::min(top, y0), right = std::max(right, x1), bottom = std::max(bottom, y1);
  }
  void Add(const Rect& r) { Add(r.left, r.top, r.right, r.bottom); }
  void Add(Point p, double grow) { Add(p.x - grow, p.y - grow, p.x + grow, p.y + grow); }
  void AddPoints(const std::vector<Point>& points, double grow) {
    for (Point p : points)
      if (!IsBreakMarker(p)) Add(p, grow);
  }
  void Grow(double n) { left -= n, top -= n, right += n, bottom += n; }
};

// The drawn pixels of a record in source coordinates, before mapping.
SourceBox SourceBounds(const Annotation& a) {
  SourceBox box;
  switch (a.kind) {
    case AnnotationKind::Tick:
    case AnnotationKind::Cross: {
      // Round caps of the tapered pen, at most the base width wide.
      box.AddPoints(MarkPolyline(a), MarkBaseWidth(a.rect) / 2.0 + 1);
      break;
    }
    case AnnotationKind::Pen:
      box.AddPoints(a.points, StrokeWidth(a.size) / 2.0 + 1);
      break;
    case AnnotationKind::MarkerStroke:
      if (a.points.size() >= 2) box.AddPoints(a.points, MarkerStrokeWidth(a.size) / 2.0 + 1);
      break;
    case AnnotationKind::Line:
      if (a.points.size() >= 2) box.AddPoints({a.points[0], a.points[1]}, StrokeWidth(a.size) / 2.0 + 1);
      break;
    case AnnotationKind::Arrow:
      if (a.points.size() >= 2) {
        // The head's wings stand out 0.42 head lengths from the shaft near the tip.
        const double w = StrokeWidth(a.size);
        box.AddPoints({a.points[0], a.points[1]}, std::max(11.0, 4.2 * w) + w + 1);
      }
      break;
    case AnnotationKind::Text:
      if (a.number > 0) {
        box.Add(a.rect);
        box.Grow(0.1 * std::max(10, a.rect.Width()) + 1);
      } else if (!a.text.empty()) {
        // Outline, shadow and the overhang of italic and wide glyphs past the measured box.
        box.Add(a.rect);
        box.Grow(FontSizeForSizeIndex(a.size) / 3.0 + 4);
      }
      break;
    case AnnotationKind::Emoji:
      if (!a.text.empty()) {
        box.Add(a.rect);
        box.Grow(EmojiPixelSize(a.size) / 2.0 + 2);  // the text fallback is not bound to the box
      }
      break;
    case AnnotationKind::Rectangle:
    case AnnotationKind::Ellipse:
      box.Add(a.rect);
      box.Grow(a.filled ? 1 : StrokeWidth(a.size) / 2.0 + 1);
      break;
    case AnnotationKind::Picture:
    case AnnotationKind::Mosaic:
    case AnnotationKind::MarkerBox:
      box.Add(a.rect);
      box.Grow(1);
      break;
    case AnnotationKind::Magnifier:
      // Lens, and the spot's dots with the connector between them.
      box.Add(a.rect);
      box.Add(a.magnifier_point, 6);
      box.Grow(1);
      break;
    default:
      break;
  }
  return box;
}

int32_t FloorClamped(double v) { return ClampToInt32(static_cast<int64_t>(std::floor(std::clamp(v, -2e9, 2e9)))); }
int32_t CeilClamped(double v) { return ClampToInt32(static_cast<int64_t>(std::ceil(std::clamp(v, -2e9, 2e9)))); }

Rect ToOverlay(const SourceBox& box, const CanvasView& view) {
  if (!box.any) return {};
  const CanvasTransform t = CanvasTransformFor(view);
  const double s = t.scale;
  return Inflate(Rect{FloorClamped(box.left * s + t.dx), FloorClamped(box.top * s + t.dy),
                      CeilClamped(box.right * s + t.dx), CeilClamped(box.bottom * s + t.dy)},
                 kSpill);
}

Stamp& AddView(Stamp& stamp, const CanvasView& view) {
  const CanvasTransform t = CanvasTransformFor(view);
  stamp.Add(t.dx).Add(t.dy).Add(t.scale).Add(view.view);
  return stamp.Add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(view.source.pixels)));
}

// The canvas clips its drawing to the view.
Rect CanvasClip(const CanvasView& view) { return Inflate(Enclosing(view.view), 1); }

Stamp& AddFloat(Stamp& stamp, FloatPoint p) { return stamp.Add(p.x).Add(p.y); }

// The decoration around the selected record, in overlay pixels, and its stamp.
void DeclareSelection(const EditorState& editor, int selected, PaintLayers& out) {
  const std::optional<SelectionDecoration> d = SelectionDecorationFor(editor.list, selected, editor.view);
  if (!d) return;
  Rect bounds = Inflate(Enclosing(d->outer), 5);  // corner dots of 6.8 and their rings
  Stamp stamp;
  stamp.Add(d->frame).Add(d->outer);
  if (d->has_knob) {
    bounds = RectUnion(bounds, Inflate(Enclosing(RectF{d->knob_centre.x, d->knob_centre.y, 0.01f, 0.01f}), 8));
    AddFloat(AddFloat(stamp, d->knob_stem.from), d->knob_stem.to);
  }
  for (int i = 0; i < d->end_handle_count; ++i) {
    const FloatPoint c = d->end_handles[i].centre;
    bounds = RectUnion(bounds, Inflate(Enclosing(RectF{c.x, c.y, 0.01f, 0.01f}), 10));
    AddFloat(stamp, c).Add(d->end_handles[i].is_start);
  }
  stamp.Add(d->arrow_ends).Add(d->has_magnifier_handle);
  if (d->has_magnifier_handle) {
    const FloatPoint m = d->magnifier_handle;
    bounds = RectUnion(bounds, Inflate(Enclosing(RectF{m.x, m.y, 0.01f, 0.01f}), 12));
    AddFloat(stamp, m);
  }
  out.push_back(PaintLayer{kLayerSelection, bounds, stamp.Value(), false});
}

// A marker stroke has no taper, so its older pixels never change as it grows: its segments are
// gathered into the settled layer only so that no more than this many stay layers of their own.
constexpr size_t kMarkerSegmentLayers = 64;

// A growing stroke drawn `width` wide: the points up to `settled` as one layer (its last whole
// redraw) and each segment since as a layer of its own, so that a new point repaints only its
// segment.
void DeclareGrowingStroke(const Annotation& a, const CanvasView& view, size_t settled, double width, PaintLayers& out) {
  const Rect visible = CanvasClip(view);
  const double grow = width / 2.0 + 1;
  auto stamp_of = [&](size_t first, size_t end) {
    Stamp stamp;
    stamp.Add(static_cast<uint64_t>(a.kind)).Add(static_cast<uint64_t>(a.colour)).Add(a.size);
    stamp.Add(static_cast<uint64_t>(end - first));
    for (size_t i = first; i < end; ++i) stamp.Add(a.points[i].x).Add(a.points[i].y);
    return AddView(stamp, view).Value();
  };
  SourceBox settled_box;
  for (size_t i = 0; i < settled; ++i)
    if (!IsBreakMarker(a.points[i])) settled_box.Add(a.points[i], grow);
  const Rect settled_bounds = RectIntersection(ToOverlay(settled_box, view), visible);
  if (!settled_bounds.Empty())
    out.push_back(PaintLayer{kLayerPendingAnnotation, settled_bounds, stamp_of(0, settled), false});
  for (size_t i = std::max<size_t>(settled, 1); i < a.points.size(); ++i) {
    if (IsBreakMarker(a.points[i - 1]) || IsBreakMarker(a.points[i])) continue;
    SourceBox segment;
    segment.Add(a.points[i - 1], grow);
    segment.Add(a.points[i], grow);
    const Rect bounds = RectIntersection(ToOverlay(segment, view), visible);
    if (!bounds.Empty())
      out.push_back(PaintLayer{kLayerPendingSegmentFirst + static_cast<uint32_t>(i - settled), bounds,
                               stamp_of(i - 1, i + 1), false});
  }
}

// The shape being drawn. A pen stroke is redrawn whole while short and then now and then (see
// SettledStrokePoints); every other shape is one layer.
void DeclarePending(const Annotation& a, const CanvasView& view, PaintLayers& out) {
  const size_t count = a.points.size();
  if (a.kind == AnnotationKind::Pen) {
    const double width = StrokeWidth(a.size);
    DeclareGrowingStroke(a, view, SettledStrokePoints(count, width * CanvasTransformFor(view).scale), width, out);
  } else if (a.kind == AnnotationKind::MarkerStroke) {
    DeclareGrowingStroke(a, view, count - count % kMarkerSegmentLayers, MarkerStrokeWidth(a.size), out);
  } else if (const Rect bounds = AnnotationPaintBounds(a, view); !bounds.Empty()) {
    out.push_back(PaintLayer{kLayerPendingAnnotation, bounds, AnnotationPaintStamp(a, view), false});
  }
}

void DeclareTextBox(const TextBoxLook& box, const ToolStyle& style, const CanvasView& view, PaintLayers& out) {
  if (box.bounds.Empty()) return;
  Stamp stamp;
  stamp.Add(std::wstring_view(box.text)).Add(std::wstring_view(box.composition)).Add(static_cast<uint64_t>(box.caret));
  stamp.Add(box.anchor.x).Add(box.anchor.y).Add(box.box_size.width).Add(box.box_size.height).Add(box.display_scale);
  stamp.Add(style.size).Add(std::wstring_view(style.face)).Add(static_cast<uint64_t>(style.text_style));
  stamp.Add(static_cast<uint64_t>(style.colour));
  AddView(stamp, view);
  out.push_back(PaintLayer{kLayerTextBox, box.bounds, stamp.Value(), false});
}

}  // namespace

Rect AnnotationPaintBounds(const Annotation& a, const CanvasView& view) {
  return RectIntersection(ToOverlay(SourceBounds(a), view), CanvasClip(view));
}

uint64_t AnnotationPaintStamp(const Annotation& a, const CanvasView& view) {
  Stamp stamp;
  stamp.Add(static_cast<uint64_t>(a.kind)).Add(static_cast<uint64_t>(a.colour)).Add(a.size).Add(a.rect);
  stamp.Add(static_cast<uint64_t>(a.points.size()));
  for (Point p : a.points) stamp.Add(p.x).Add(p.y);
  stamp.Add(std::wstring_view(a.text)).Add(std::wstring_view(a.face)).Add(static_cast<uint64_t>(a.text_style));
  stamp.Add(static_cast<uint64_t>(a.filled)).Add(static_cast<uint64_t>(a.dashed)).Add(a.number);
  stamp.Add(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a.picture.Pixels())));
  stamp.Add(a.picture.Width()).Add(a.picture.Height());
  stamp.Add(a.magnifier_point.x).Add(a.magnifier_point.y).Add(a.zoom);
  // Mosaic and magnifier sample the source through the view.
  stamp.Add(view.origin.x).Add(view.origin.y).Add(view.selection_width).Add(view.selection_height);
  return AddView(stamp, view).Value();
}

void DeclareEditorLayers(const EditorState& editor, const ToolStyle& style, int selected,
                         const std::optional<TextBoxLook>& text_box, PaintLayers& out) {
  const size_t visible = std::min(editor.list.visible, editor.list.records.size());
  for (size_t i = 0; i < visible; ++i) {
    if (!DrawnOnCanvas(editor, i)) continue;
    const Annotation& a = editor.list.records[i];
    const Rect bounds = AnnotationPaintBounds(a, editor.view);
    if (!bounds.Empty())
      out.push_back(PaintLayer{kLayerAnnotationFirst + static_cast<uint32_t>(i), bounds,
                               AnnotationPaintStamp(a, editor.view), false});
  }
  if (editor.pending.in_progress) DeclarePending(editor.pending.record, editor.view, out);
  if (selected >= 0 && selected != editor.edited_text) DeclareSelection(editor, selected, out);
  if (text_box) DeclareTextBox(*text_box, style, editor.view, out);
}

void FillEditorPaintExtras(PaintExtrasInputs& in, const EditingDrag& drag, int selected, bool text_box_resize) {
  const bool dragging = drag.dragged >= 0;
  in.annotation_drag = dragging && drag.mode == DragMode::Move;
  in.annotation_handle_drag = dragging && (drag.mode == DragMode::Resize || drag.mode == DragMode::LineEnd ||
                                           drag.mode == DragMode::MagnifierPoint);
  in.text_box_resize = text_box_resize;
  in.annotation_selected = selected >= 0;
}
