/*
 * Turns mouse presses, drags, releases, wheel notches and arrow keys into changes to the
 * annotations of an EditorState, and finds which record, handle or cursor belongs to a point. A
 * press either acts at once or starts a drag, which EditorDrag then feeds with positions and
 * EditorRelease ends. There are two kinds of drag: editor.drag changes a listed record in place,
 * while editor.pending holds a new shape that joins the list at release. Points arrive in overlay
 * pixels; records are tested and changed in source pixels, handles are tested in overlay pixels.
 * EditorInteraction carries the selected index between calls.
 */
#include "editor/editing.h"

#include <algorithm>
#include <cmath>

#include "editor/annotation_add.h"
#include "editor/annotation_geometry.h"
#include "editor/annotation_ops.h"
#include "editor/canvas_view.h"
#include "editor/size_rules.h"
#include "editor/tool_style.h"
#include "editor/undo_history.h"

namespace {

// The first entry of the toolbar's emoji grid, used while no emoji has been chosen.
const wchar_t kFirstEmojiOfSet[] = L"\U0001F600";

// Hit tests work in doubles so that squared distances between 32-bit coordinates cannot overflow.
struct DPoint {
  double x = 0;
  double y = 0;
};

DPoint ToD(Point p) { return {static_cast<double>(p.x), static_cast<double>(p.y)}; }

// Projects p onto the segment, with t clamped to 0 .. 1 so the ends are round caps, and compares
// squared distances. For a (0,0), b (10,0) and p (5,3), t is 0.5 and the squared distance is 9,
// which is a hit at r = 3 because the limit is inclusive.
bool NearSegment(DPoint p, DPoint a, DPoint b, double r) {
  const double vx = b.x - a.x, vy = b.y - a.y;
  const double len2 = vx * vx + vy * vy;
  double t = 0;
  // A segment of no length keeps t at 0, which avoids a division by zero and turns the test into a
  // disc around a.
  if (len2 > 0) t = std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / len2, 0.0, 1.0);
  const double dx = p.x - (a.x + t * vx), dy = p.y - (a.y + t * vy);
  return dx * dx + dy * dy <= r * r;
}

// Near any segment of a polyline; segments touching a break marker are not drawn, so not hit.
bool NearPolyline(DPoint p, const std::vector<Point>& points, double r) {
  // A stroke with one point has no segment for the loop below, so it is tested as a dot.
  if (points.size() == 1 && !IsBreakMarker(points[0])) return NearSegment(p, ToD(points[0]), ToD(points[0]), r);
  for (size_t i = 1; i < points.size(); ++i) {
    if (IsBreakMarker(points[i - 1]) || IsBreakMarker(points[i])) continue;
    if (NearSegment(p, ToD(points[i - 1]), ToD(points[i]), r)) return true;
  }
  return false;
}

// The edges count as inside, right and bottom too, although Rect itself excludes them.
bool InsideGrown(DPoint p, const Rect& r, double grow) {
  return p.x >= r.left - grow && p.x <= r.right + grow && p.y >= r.top - grow && p.y <= r.bottom + grow;
}

// The sign tells on which side of the line from o to a the point b lies; 0 means it is on the
// line.
double Cross(DPoint o, DPoint a, DPoint b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// An inside point lies on the same side of all three edges, so mixed signs mean outside. Testing
// for both signs makes the winding order of the corners irrelevant, and a point on an edge still
// counts.
bool InsideTriangle(DPoint p, DPoint a, DPoint b, DPoint c) {
  const double d1 = Cross(a, b, p), d2 = Cross(b, c, p), d3 = Cross(c, a, p);
  const bool has_negative = d1 < 0 || d2 < 0 || d3 < 0;
  const bool has_positive = d1 > 0 || d2 > 0 || d3 > 0;
  return !(has_negative && has_positive);
}

// Half the stroke width, because the stroke is centred on its path; a size below 1 is treated as
// 1. Size 4 gives 2.
double StrokeSlack(int32_t size) { return std::max(1, size) / 2.0; }

bool HitsLine(const Annotation& a, DPoint p, double o) {
  if (a.points.size() < 2) return false;
  return NearSegment(p, ToD(a.points[0]), ToD(a.points[1]), StrokeSlack(a.size) + o);
}

// The shaft is tried first, then the inside of the head, then the head's outline with the same
// slack as the shaft. When ArrowGeometry yields no head, the shaft alone decides.
bool HitsArrow(const Annotation& a, DPoint p, double o) {
  if (HitsLine(a, p, o)) return true;
  if (a.points.size() < 2) return false;
  const auto shape = ArrowGeometry(a.points[0], a.points[1], a.size);
  if (!shape) return false;
  const DPoint tip{shape->tip.x, shape->tip.y};
  const DPoint wa{shape->wing_a.x, shape->wing_a.y};
  const DPoint wb{shape->wing_b.x, shape->wing_b.y};
  if (InsideTriangle(p, tip, wa, wb)) return true;
  const double r = StrokeSlack(a.size) + o;
  return NearSegment(p, tip, wa, r) || NearSegment(p, wa, wb, r) || NearSegment(p, wb, tip, r);
}

bool HitsRectangle(const Annotation& a, DPoint p, double o) {
  const double r = StrokeSlack(a.size) + o;
  // The grown box is a quick rejection, and for a filled rectangle it is already the whole answer.
  // An unfilled one is hit near its four edges only, so records below can be reached through its
  // middle.
  if (!InsideGrown(p, a.rect, r)) return false;
  if (a.filled) return true;
  const DPoint tl = ToD({a.rect.left, a.rect.top}), tr = ToD({a.rect.right, a.rect.top});
  const DPoint br = ToD({a.rect.right, a.rect.bottom}), bl = ToD({a.rect.left, a.rect.bottom});
  return NearSegment(p, tl, tr, r) || NearSegment(p, tr, br, r) || NearSegment(p, br, bl, r) ||
         NearSegment(p, bl, tl, r);
}

// Scales the point so that the ellipse becomes a unit circle and q is the squared distance from
// its centre. The tolerance is scaled by the shorter half axis: a 100 x 50 rect with size 4 and o
// = 3 gives t = 5 / 25 = 0.2.
bool HitsEllipse(const Annotation& a, DPoint p, double o) {
  const double ha = a.rect.Width() / 2.0, hb = a.rect.Height() / 2.0;
  if (ha <= 0 || hb <= 0) return false;
  const double u = (p.x - (a.rect.left + ha)) / ha, v = (p.y - (a.rect.top + hb)) / hb;
  const double t = (StrokeSlack(a.size) + o) / std::min(ha, hb);
  const double q = u * u + v * v;
  // 1 + 2t approximates (1 + t) squared without its small last term; with t = 0.2 the limit is
  // 1.4.
  if (a.filled) return q <= 2 * t + 1;
  return std::abs(std::sqrt(q) - 1) <= t;
}

// A badge is a circle whose diameter comes from the rect's width alone, at least 10, measured from
// the top-left corner. The height is not read.
bool HitsBadge(const Annotation& a, DPoint p, double o) {
  const double d = std::max(10, a.rect.Width());
  const double cx = a.rect.left + d / 2, cy = a.rect.top + d / 2;
  const double r = d / 2 + o;
  return (p.x - cx) * (p.x - cx) + (p.y - cy) * (p.y - cy) <= r * r;
}

// Measures the text anew instead of trusting the rect's right and bottom, so only the rect's
// top-left corner matters here. Empty text is never hit.
bool HitsText(const EditorState& editor, const Annotation& a, DPoint p, double o) {
  if (a.text.empty()) return false;
  const PixelSize box = MeasureTextRecord(editor.hooks, a.text, a.size, a.face, a.text_style);
  return p.x >= a.rect.left - o && p.x <= a.rect.left + box.width + o && p.y >= a.rect.top - o &&
         p.y <= a.rect.top + box.height + o;
}

// The tolerance o is in source pixels and is added to half the width of the stroke where there is
// one. Box-like kinds are hit anywhere in their rect, and kinds not listed here are never hit.
bool HitsRecord(const EditorState& editor, const Annotation& a, DPoint p, double o) {
  switch (a.kind) {
    case AnnotationKind::Tick:
    case AnnotationKind::Cross:
      return NearPolyline(p, MarkPolyline(a), MarkBaseWidth(a.rect) / 2.0 + o);
    case AnnotationKind::Pen:
      return NearPolyline(p, a.points, StrokeSlack(a.size) + o);
    case AnnotationKind::MarkerStroke:
      return NearPolyline(p, a.points, MarkerStrokeWidth(a.size) / 2.0 + o);
    case AnnotationKind::Text:
      return IsBadgeRecord(a) ? HitsBadge(a, p, o) : HitsText(editor, a, p, o);
    case AnnotationKind::Rectangle:
      return HitsRectangle(a, p, o);
    case AnnotationKind::Ellipse:
      return HitsEllipse(a, p, o);
    case AnnotationKind::Line:
      return HitsLine(a, p, o);
    case AnnotationKind::Arrow:
      return HitsArrow(a, p, o);
    case AnnotationKind::Picture:
    case AnnotationKind::Mosaic:
    case AnnotationKind::MarkerBox:
    case AnnotationKind::Magnifier:
    case AnnotationKind::Emoji:
      return InsideGrown(p, a.rect, o);
    default:
      return false;
  }
}

// Left and top belong to the view, right and bottom do not, so adjoining views would not share a
// pixel.
bool InsideView(const CanvasView& v, Point p) {
  return p.x >= v.view.x && p.x < v.view.x + v.view.width && p.y >= v.view.y && p.y < v.view.y + v.view.height;
}

// Source position to overlay pixels without rounding, for the handle boxes.
DPoint SourceToOverlayExact(const CanvasView& v, double x, double y) {
  // With origin 100, no pan, scale 2 and view.x 10, source x 105 becomes (105 - 100) * 2 + 10 =
  // 20.
  return {(x - v.origin.x - v.pan.x) * v.scale + v.view.x, (y - v.origin.y - v.pan.y) * v.scale + v.view.y};
}

// Measures each axis on its own, so the area is a square of twice the distance, edges included.
bool Within(DPoint p, DPoint centre, double distance) {
  return std::abs(p.x - centre.x) <= distance && std::abs(p.y - centre.y) <= distance;
}

// The index must be valid, as the record's style is loaded into the tool style along with the
// selection.
void Select(EditorState& editor, EditorInteraction& interaction, ToolStyle& style, int i) {
  interaction.selected = i;
  LoadStyleFromAnnotation(editor.list, i, style);
}

// Starts the pending record with no extent at the press point; DragShape then stretches it.
// in_progress is set last, so a tool without a case here leaves nothing pending after the reset.
void StartShapeDrag(EditorState& editor, const ToolStyle& style, Point s) {
  PendingAnnotation& pending = editor.pending;
  ResetPending(pending);
  Annotation& a = pending.record;
  a.colour = style.colour;
  a.size = style.size;
  switch (style.tool) {
    case ToolId::Pen:
      a.kind = AnnotationKind::Pen;
      a.points = {s};
      break;
    case ToolId::Marker:
      if (style.marker_box) {
        a.kind = AnnotationKind::MarkerBox;
        a.rect = {s.x, s.y, s.x, s.y};
        a.filled = 1;
      } else {
        a.kind = AnnotationKind::MarkerStroke;
        a.points = {s};
      }
      break;
    case ToolId::Arrow:
    case ToolId::Line:
      a.kind = style.tool == ToolId::Arrow ? AnnotationKind::Arrow : AnnotationKind::Line;
      a.points = {s, s};
      a.filled = style.dashed ? 1 : 0;
      a.dashed = style.dashed ? 1 : 0;
      break;
    case ToolId::Rectangle:
      a.kind = AnnotationKind::Rectangle;
      a.rect = {s.x, s.y, s.x, s.y};
      a.filled = style.rectangle_filled ? 1 : 0;
      break;
    case ToolId::Ellipse:
      a.kind = AnnotationKind::Ellipse;
      a.rect = {s.x, s.y, s.x, s.y};
      a.filled = style.ellipse_filled ? 1 : 0;
      break;
    case ToolId::Mosaic:
      a.kind = AnnotationKind::Mosaic;
      a.rect = {s.x, s.y, s.x, s.y};
      break;
    default:
      return;
  }
  pending.start = s;
  pending.in_progress = true;
}

// Has to name the same tools as the switch in StartShapeDrag; a tool listed only here would report
// a started drag with no pending shape behind it.
bool IsShapeTool(ToolId tool) {
  switch (tool) {
    case ToolId::Pen:
    case ToolId::Arrow:
    case ToolId::Line:
    case ToolId::Rectangle:
    case ToolId::Ellipse:
    case ToolId::Mosaic:
    case ToolId::Marker:
      return true;
    default:
      return false;
  }
}

// Carries out a press on empty canvas. Stamp-like tools add their record at once and select it,
// shape tools start a drag, and Text only tells the caller to open an input, so no record exists
// yet.
PressResult ActByTool(EditorState& editor, EditorInteraction& interaction, ToolStyle& style, Point s) {
  int added = -1;
  switch (style.tool) {
    case ToolId::Tick:
    case ToolId::Cross:
      added = AddTickOrCross(editor, style.tool, s.x, s.y, style.colour, style.size);
      break;
    case ToolId::Text:
      return {PressOutcome::OpenNewText, s};
    case ToolId::Number:
      added = AddNumberBadge(editor, s.x, s.y, style.colour, style.size);
      break;
    case ToolId::Magnifier:
      added = AddMagnifier(editor, s.x, s.y, style.colour, style.size, style.zoom);
      break;
    case ToolId::Emoji:
      added = AddEmoji(editor, style.emoji.empty() ? std::wstring(kFirstEmojiOfSet) : style.emoji, s.x, s.y,
                       style.size);
      break;
    default:
      if (IsShapeTool(style.tool)) {
        StartShapeDrag(editor, style, s);
        return {PressOutcome::DragStarted, s};
      }
      // With no usable tool, a press on empty canvas clears the selection.
      interaction.selected = -1;
      return {PressOutcome::NotHandled, s};
  }
  if (added >= 0) Select(editor, interaction, style, added);
  return {PressOutcome::Changed, s};
}

// Only handles of the selected record start a drag here. A point merely inside its box returns
// false with editor.drag untouched, so that EditorPress can first look for a record lying on top.
bool StartHandleDrag(EditorState& editor, const EditorInteraction& interaction, Point overlay, Point s) {
  EditingDrag& drag = editor.drag;
  const int i = interaction.selected;
  if (!IsVisible(editor.list, i)) return false;
  const int handle = HandleTestAnnotation(editor, i, overlay);
  const Annotation& a = editor.list.records[i];
  if (handle == kHandleMagnifierPoint && a.kind == AnnotationKind::Magnifier) {
    drag.mode = DragMode::MagnifierPoint;
  } else if (handle == kHandleLineStart || handle == kHandleLineEnd) {
    drag.mode = DragMode::LineEnd;
    // For a line end, corner holds which end moves: 1 for the start, 2 for the end, as DragLineEnd
    // reads it.
    drag.corner = handle == kHandleLineStart ? 1 : 2;
  } else if (handle >= kHandleTopLeft && handle <= kHandleBottomLeft) {
    drag.mode = DragMode::Resize;
    // The handle value is used directly as the corner, so the four corner handles must stay 1 to
    // 4, clockwise from the top left, as ResizeAnnotation expects.
    drag.corner = handle;
    // Resizing computes from this starting state on every mouse move. Scaling the already scaled
    // points instead would pile up rounding errors.
    drag.start_bounds = BoundsOf(a);
    drag.start_points = a.points;
    drag.start_size = a.size;
  } else {
    return false;
  }
  drag.dragged = i;
  drag.last_point = s;
  return true;
}

void DragLineEnd(EditorState& editor, const EditingDrag& drag, Point p) {
  Annotation& a = editor.list.records[drag.dragged];
  if (a.points.size() < 2) return;
  a.points[drag.corner == 1 ? 0 : 1] = p;
  // The bounds come from a scratch record holding just the size and the two ends, so the record's
  // old rect has no influence on the new one.
  Annotation ends;
  ends.size = a.size;
  ends.points = {a.points[0], a.points[1]};
  a.rect = BoundsOf(ends);
}

// Freehand strokes grow by one point per call, lines move their second point, and box shapes are
// rebuilt from the press point. Taking min and max keeps the rect ordered when the drag goes up or
// left: from (50,40) to (20,60) gives left 20, top 40, right 50, bottom 60.
bool DragShape(PendingAnnotation& pending, Point p) {
  Annotation& a = pending.record;
  switch (a.kind) {
    case AnnotationKind::Pen:
    case AnnotationKind::MarkerStroke:
      a.points.push_back(p);
      return true;
    case AnnotationKind::Line:
    case AnnotationKind::Arrow:
      if (a.points.size() >= 2) a.points[1] = p;
      return true;
    default: {
      const Point s = pending.start;
      a.rect = {std::min(s.x, p.x), std::min(s.y, p.y), std::max(s.x, p.x), std::max(s.y, p.y)};
      return true;
    }
  }
}

// Drops shapes too small to be meant, such as a click without a drag. A line ending (2,2) away is
// dropped and one ending (3,0) away is kept, while a box needs at least 3 pixels both ways.
bool KeepsShape(const Annotation& a) {
  switch (a.kind) {
    case AnnotationKind::Pen:
    case AnnotationKind::MarkerStroke:
      return a.points.size() >= 2;
    case AnnotationKind::Line:
    case AnnotationKind::Arrow: {
      if (a.points.size() < 2) return false;
      const int64_t dx = int64_t{a.points[1].x} - a.points[0].x, dy = int64_t{a.points[1].y} - a.points[0].y;
      return !(std::abs(dx) <= 2 && std::abs(dy) <= 2);
    }
    default:
      return a.rect.Width() >= 3 && a.rect.Height() >= 3;
  }
}

// std::clamp requires its upper bound not to be below the lower one, so MaxSizeIndex must return
// at least 1.
int32_t ClampedSize(int32_t size, const CanvasView& view) { return std::clamp(size, 1, MaxSizeIndex(view)); }

// Tick and Cross stay square on the cursor's side of the corner opposite the dragged one.
void ResizeMark(Annotation& a, int corner, const Rect& s, Point p, const CanvasView& view) {
  // Corners 2 and 3 are on the right, so the left side stays put for them; corners 3 and 4 are at
  // the bottom, so the top stays put.
  const int32_t anchor_x = (corner == 2 || corner == 3) ? s.left : s.right;
  const int32_t anchor_y = (corner == 3 || corner == 4) ? s.top : s.bottom;
  const int64_t dx = int64_t{p.x} - anchor_x, dy = int64_t{p.y} - anchor_y;
  // The longer of the two distances becomes the side. At 50 the size is (50 - 20) / 6 = 5; at 12
  // or less both size and side stop at their minimum, 1 and 12. Clamping the size does not limit
  // the side.
  const int64_t j = std::max(std::abs(dx), std::abs(dy));
  int64_t side = 12;
  if (j <= 12) {
    a.size = 1;
  } else {
    a.size = ClampedSize(static_cast<int32_t>(std::min<int64_t>((j - 20) / 6, INT32_MAX)), view);
    side = j;
  }
  // The square flips to the other side of the anchor once the cursor crosses it.
  const int32_t left = dx < 0 ? ClampToInt32(anchor_x - side) : anchor_x;
  const int32_t top = dy < 0 ? ClampToInt32(anchor_y - side) : anchor_y;
  a.rect = {left, top, ClampToInt32(int64_t{left} + side), ClampToInt32(int64_t{top} + side)};
}

}  // namespace

bool EditorDragging(const EditorState& editor) {
  return editor.drag.mode != DragMode::None || editor.pending.in_progress;
}

// Returns the index of the topmost visible record under the point, or -1. The redo tail is never
// hit.
int HitTestAnnotations(const EditorState& editor, Point overlay) {
  const CanvasView& v = editor.view;
  if (!InsideView(v, overlay)) return -1;
  const size_t visible = std::min(editor.list.visible, editor.list.records.size());
  if (visible == 0) return -1;
  const Point s = OverlayToSource(v, overlay);
  const DPoint p = ToD(s);
  // Three overlay pixels of tolerance expressed in source pixels, so aiming feels the same at
  // different zooms: 1.5 at scale 2. The floor of 0.2 limits it to 15.
  const double o = 3.0 / std::max(0.2, static_cast<double>(v.scale));
  // Later records are drawn over earlier ones, so the search runs backwards. Decrementing inside
  // the condition lets the unsigned counter finish at 0 without wrapping.
  for (size_t k = visible; k-- > 0;) {
    if (HitsRecord(editor, editor.list.records[k], p, o)) return static_cast<int>(k);
  }
  return -1;
}

// Works in overlay pixels, so handles keep their size on screen at every zoom. Corners are checked
// before the inside, because their areas reach into the box.
int HandleTestAnnotation(const EditorState& editor, int i, Point overlay) {
  if (!IsVisible(editor.list, i)) return kHandleNone;
  const Annotation& a = editor.list.records[i];
  const CanvasView& v = editor.view;
  const DPoint p = ToD(overlay);
  const Rect b = BoundsOf(a);
  const DPoint top_left = SourceToOverlayExact(v, b.left, b.top);
  // The box stands 6 pixels off the bounds on each side. Bounds starting at overlay x 100 with
  // width 50 at scale 2 give x0 = 94 and x1 = 94 + 100 + 12 = 206.
  const double x0 = top_left.x - 6, y0 = top_left.y - 6;
  const double x1 = x0 + b.Width() * static_cast<double>(v.scale) + 12;
  const double y1 = y0 + b.Height() * static_cast<double>(v.scale) + 12;
  const bool inside = p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
  // The magnifier point is tested before the corners, so it wins where the two overlap.
  if (a.kind == AnnotationKind::Magnifier) {
    const DPoint spot = SourceToOverlayExact(v, a.magnifier_point.x, a.magnifier_point.y);
    if (std::abs(p.x - spot.x) < 8 && std::abs(p.y - spot.y) < 8) return kHandleMagnifierPoint;
  }
  // Two-point lines and arrows have end handles instead of corners. On a very short line where
  // both areas overlap, the start wins.
  if ((a.kind == AnnotationKind::Line || a.kind == AnnotationKind::Arrow) && a.points.size() == 2) {
    if (Within(p, SourceToOverlayExact(v, a.points[0].x, a.points[0].y), 11)) return kHandleLineStart;
    if (Within(p, SourceToOverlayExact(v, a.points[1].x, a.points[1].y), 11)) return kHandleLineEnd;
    return inside ? kHandleInside : kHandleNone;
  }
  const DPoint corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  // The array runs clockwise from the top left, and its order must match the handle values that
  // follow kHandleTopLeft.
  for (int c = 0; c < 4; ++c) {
    if (Within(p, corners[c], 9)) return kHandleTopLeft + c;
  }
  return inside ? kHandleInside : kHandleNone;
}

// Tries the targets in a fixed order: handles of the selection, the topmost record, the inside of
// the selected record's box, and last the empty canvas. EditorCursorAt follows the same order, so
// a change here has to be made there as well.
PressResult EditorPress(EditorState& editor, EditorInteraction& interaction, ToolStyle& style, Point overlay,
                        bool double_click) {
  EditingDrag& drag = editor.drag;
  const Point s = OverlayToSource(editor.view, overlay);
  // A press drops the index that undo and redo would pass to RestoreSelection.
  interaction.remembered = -1;
  if (StartHandleDrag(editor, interaction, overlay, s)) return {PressOutcome::DragStarted, s};
  int hit = HitTestAnnotations(editor, overlay);
  // Lets a selected hollow shape be moved by its empty middle, where the hit test finds nothing,
  // for example inside an unfilled rectangle.
  if (hit < 0 && IsVisible(editor.list, interaction.selected) &&
      HandleTestAnnotation(editor, interaction.selected, overlay) == kHandleInside) {
    hit = interaction.selected;
  }
  if (hit >= 0) {
    Select(editor, interaction, style, hit);
    // A double click opens plain text only; on a badge or another kind it starts a move like a
    // single press.
    if (double_click && IsTextRecord(editor.list.records[hit])) return {PressOutcome::OpenTextOnHit, s};
    drag.dragged = hit;
    drag.mode = DragMode::Move;
    drag.last_point = s;
    return {PressOutcome::DragStarted, s};
  }
  if (double_click) return {PressOutcome::FinishWithCopy, s};
  return ActByTool(editor, interaction, style, s);
}

// Applies the new mouse position to whichever drag is running. The return value says whether
// something was updated; a move that stays on the same source pixel gives false.
bool EditorDrag(EditorState& editor, Point overlay) {
  EditingDrag& drag = editor.drag;
  const Point p = OverlayToSource(editor.view, overlay);
  if (drag.mode != DragMode::None && IsValidIndex(editor.list, drag.dragged)) {
    switch (drag.mode) {
      case DragMode::MagnifierPoint:
        SetMagnifierPoint(editor, drag.dragged, p);
        return true;
      case DragMode::LineEnd:
        DragLineEnd(editor, drag, p);
        return true;
      case DragMode::Resize:
        ResizeAnnotation(editor, drag.dragged, drag.corner, drag.start_bounds, drag.start_points, drag.start_size, p);
        return true;
      case DragMode::Move: {
        // A move is relative to the previous position, so last_point must advance with each step
        // or the distance would be applied again. The subtraction is done in 64 bits to avoid
        // overflow.
        const int64_t dx = int64_t{p.x} - drag.last_point.x, dy = int64_t{p.y} - drag.last_point.y;
        MoveAnnotation(editor.list, drag.dragged, ClampToInt32(dx), ClampToInt32(dy));
        drag.last_point = p;
        return dx != 0 || dy != 0;
      }
      case DragMode::None:
        break;
    }
  }
  if (editor.pending.in_progress) return DragShape(editor.pending, p);
  return false;
}

// Ends the running drag and returns false if there was none. An edit drag has already changed its
// record in place, so it only needs its state cleared and pushes nothing.
bool EditorRelease(EditorState& editor, EditorInteraction& interaction, ToolStyle& style) {
  EditingDrag& drag = editor.drag;
  if (drag.mode != DragMode::None) {
    drag.dragged = -1;
    drag.mode = DragMode::None;
    drag.corner = 0;
    drag.start_points.clear();
    return true;
  }
  if (!editor.pending.in_progress) return false;
  editor.pending.in_progress = false;
  // Whether the shape was added is what the push says: the record count also holds the redo
  // tail, which the push drops.
  const int added = KeepsShape(editor.pending.record) ? PushRecord(editor.list, std::move(editor.pending.record)) : -1;
  // The record may have been moved from by the push, so it is reset before the next shape uses it.
  ResetPending(editor.pending);
  if (added >= 0) {
    Select(editor, interaction, style, added);
  } else {
    // A shape that was not added clears the selection and also puts the tool away, so a plain
    // click with a shape tool leaves it.
    interaction.selected = -1;
    style.tool = ToolId::None;
  }
  return true;
}

// Computes the new box from the starting bounds s and the cursor p, then fits the record to it as
// its kind requires. Corners count clockwise from 1 at the top left; other values, like an invalid
// index, change nothing.
void ResizeAnnotation(EditorState& editor, int i, int corner, const Rect& s, const std::vector<Point>& start_points,
                      int32_t start_size, Point p) {
  if (!IsValidIndex(editor.list, i) || corner < 1 || corner > 4) return;
  Annotation& a = editor.list.records[i];
  Rect r = s;
  // Only the two sides meeting at the dragged corner move, and they stop 6 pixels short of the
  // opposite side, so the box cannot collapse or turn over. With right at 50 and the cursor at 48,
  // left becomes 44.
  if (corner == 1 || corner == 4) {
    r.left = int64_t{s.right} - p.x > 5 ? p.x : ClampToInt32(int64_t{s.right} - 6);
  } else {
    r.right = int64_t{p.x} - s.left > 5 ? p.x : ClampToInt32(int64_t{s.left} + 6);
  }
  if (corner == 1 || corner == 2) {
    r.top = int64_t{s.bottom} - p.y >= 6 ? p.y : ClampToInt32(int64_t{s.bottom} - 6);
  } else {
    r.bottom = int64_t{p.y} - s.top >= 6 ? p.y : ClampToInt32(int64_t{s.top} + 6);
  }
  // The divisor is at least 1 because a flat line can have bounds without width or height.
  const double sx = static_cast<double>(int64_t{r.right} - r.left) / std::max<int64_t>(1, int64_t{s.right} - s.left);
  const double sy = static_cast<double>(int64_t{r.bottom} - r.top) / std::max<int64_t>(1, int64_t{s.bottom} - s.top);
  switch (a.kind) {
    case AnnotationKind::Pen:
    case AnnotationKind::MarkerStroke:
    case AnnotationKind::Line:
    case AnnotationKind::Arrow:
      // Each point keeps its relative place. With s.left and r.left at 10 and widths 40 and 60, x
      // 30 becomes 10 + 20 * 1.5 = 40. If the counts differ, the starting points do not belong to
      // this record's current ones and are not applied.
      if (a.points.size() == start_points.size()) {
        for (size_t k = 0; k < start_points.size(); ++k) {
          const Point q = start_points[k];
          // A break marker is a sentinel, not a position; scaling it would turn it into a real
          // point and join two strokes.
          if (IsBreakMarker(q)) continue;
          a.points[k] = {ClampToInt32(int64_t{r.left} + TruncateToInt32((int64_t{q.x} - s.left) * sx)),
                         ClampToInt32(int64_t{r.top} + TruncateToInt32((int64_t{q.y} - s.top) * sy))};
        }
      }
      a.rect = r;
      return;
    case AnnotationKind::Tick:
    case AnnotationKind::Cross:
      ResizeMark(a, corner, s, p, editor.view);
      return;
    case AnnotationKind::Emoji: {
      // An emoji follows the larger of the two ratios, text below the smaller one. From size 10
      // with ratios 1.5 and 1.2, an emoji gets 15 and text 12.
      a.size = ClampedSize(TruncateToInt32(start_size * std::max(sx, sy) + 0.5), editor.view);
      // The rect is measured from the clamped size, so it fits what is drawn and not the box under
      // the cursor.
      const PixelSize box = MeasureEmojiRecord(editor.hooks, a.text, a.size);
      a.rect = {r.left, r.top, ClampToInt32(int64_t{r.left} + box.width), ClampToInt32(int64_t{r.top} + box.height)};
      return;
    }
    case AnnotationKind::Text:
      if (IsBadgeRecord(a)) {
        // The shorter side keeps the badge round, and the size follows from it: a side of 40 gives
        // (40 - 12) / 4 = 7.
        const int32_t side = std::min(r.Width(), r.Height());
        a.size = ClampedSize((side - 12) / 4, editor.view);
        a.rect = {r.left, r.top, r.left + side, r.top + side};
      } else {
        a.size = ClampedSize(TruncateToInt32(start_size * std::min(sx, sy) + 0.5), editor.view);
        const PixelSize box = MeasureTextRecord(editor.hooks, a.text, a.size, a.face, a.text_style);
        // At least 8 pixels each way, so a record with little or no text keeps a box that can be
        // grabbed.
        a.rect = {r.left, r.top, ClampToInt32(int64_t{r.left} + std::max(8, box.width)),
                  ClampToInt32(int64_t{r.top} + std::max(8, box.height))};
      }
      return;
    default:
      // Pictures, mosaics, marker boxes and the like take the box as dragged; the aspect ratio is
      // not kept.
      a.rect = r;
      return;
  }
}

// Shift changes opacity, a plain notch changes zoom for a magnifier and size otherwise. With a
// selection the record and the tool style change together; without one, only the style does. The
// amount of notch is ignored, its sign sets the direction.
void EditorWheelNotch(EditorState& editor, EditorInteraction& interaction, ToolStyle& style, int notch, bool shift) {
  const int step = notch > 0 ? 1 : -1;
  const int i = interaction.selected;
  const bool selected = IsVisible(editor.list, i);
  if (shift) {
    // The lower limit of 26 also keeps the alpha byte from reaching 0, which would be read as
    // opaque.
    style.alpha = std::clamp(style.alpha + 26 * step, 26, 255);
    style.colour = (style.colour & 0x00FFFFFFu) | (static_cast<uint32_t>(style.alpha) << 24);
    if (selected) SetAnnotationColour(editor.list, i, style.colour);
    return;
  }
  // One step is 12 percent, rounded to the nearest whole number: 240 goes up to 269 or down to 214
  // before ClampZoom.
  auto zoomed = [step](int32_t zoom) {
    const double z = step > 0 ? zoom * 1.12 : zoom / 1.12;
    return ClampZoom(TruncateToInt32(z + 0.5));
  };
  if (selected) {
    if (IsAnnotationMagnifier(editor.list, i)) {
      SetAnnotationZoom(editor.list, i, zoomed(GetAnnotationZoom(editor.list, i)));
      // Reads the zoom back from the record, so the style takes the value that was really stored.
      style.zoom = GetAnnotationZoom(editor.list, i);
    } else {
      const int32_t old_size = GetAnnotationSize(editor.list, i);
      SetAnnotationSize(editor, i, old_size + step);
      style.size = ClampedSize(old_size + step, editor.view);
    }
    return;
  }
  if (style.tool == ToolId::Magnifier) {
    style.zoom = zoomed(style.zoom);
    return;
  }
  style.size = ClampedSize(style.size + step, editor.view);
}

// The list steps first, because the selection has to be settled against the new visible count.
// RestoreSelection runs even when there was nothing to undo.
bool EditorUndo(EditorState& editor, EditorInteraction& interaction, ToolStyle& style) {
  const bool stepped = Undo(editor.list);
  RestoreSelection(editor.list, interaction.selected, interaction.remembered, style);
  return stepped;
}

bool EditorRedo(EditorState& editor, EditorInteraction& interaction, ToolStyle& style) {
  const bool stepped = Redo(editor.list);
  RestoreSelection(editor.list, interaction.selected, interaction.remembered, style);
  return stepped;
}

// Moves by 1 source pixel, or 10 with shift, whatever the zoom. False means the key was not used:
// nothing visible is selected or it is not an arrow key.
bool NudgeSelectedAnnotation(EditorState& editor, const EditorInteraction& interaction, int key, bool shift) {
  if (!IsVisible(editor.list, interaction.selected)) return false;
  const int32_t d = shift ? 10 : 1;
  int32_t dx = 0, dy = 0;
  switch (key) {
    case kKeyLeft: dx = -d; break;
    case kKeyRight: dx = d; break;
    case kKeyUp: dy = -d; break;
    case kKeyDown: dy = d; break;
    default: return false;
  }
  MoveAnnotation(editor.list, interaction.selected, dx, dy);
  return true;
}

EditorCursor EditorCursorAt(const EditorState& editor, const EditorInteraction& interaction, Point overlay) {
  const int selected = interaction.selected;
  const int handle = IsVisible(editor.list, selected) ? HandleTestAnnotation(editor, selected, overlay) : 0;
  switch (handle) {
    case kHandleTopLeft:
    case kHandleBottomRight:
      return EditorCursor::SizeNwse;
    case kHandleTopRight:
    case kHandleBottomLeft:
      return EditorCursor::SizeNesw;
    case kHandleMagnifierPoint:
      return EditorCursor::Hand;
    case kHandleLineStart:
    case kHandleLineEnd:
      return EditorCursor::Cross;
    default:
      break;
  }
  // The same order as a press: corner and end handles first, then what lies on top.
  const int hit = HitTestAnnotations(editor, overlay);
  // Another record lying over the selected one decides the cursor, since a press would pick that
  // record.
  if (hit >= 0 && hit != selected) {
    return IsTextRecord(editor.list.records[hit]) ? EditorCursor::IBeam : EditorCursor::Hand;
  }
  if (hit == selected && hit >= 0) return EditorCursor::Hand;
  // Matches the fallback in EditorPress that moves a selected record by the empty part of its box.
  if (handle == kHandleInside) return EditorCursor::Hand;
  return EditorCursor::Overlay;
}
