/*
 * Reads and edits one annotation record at a time. The functions that take an index look it up
 * through At, so an index outside the list ends in a default answer or in no change. Setters store
 * the new value first and then refit the rectangle from the stored fields, by measuring through
 * the editor's hooks or by the size rules. Coordinates are worked out in 64 bits and clamped back
 * to 32, so positions near the integer limits saturate instead of wrapping.
 */
#include "editor/annotation_ops.h"

#include <algorithm>

#include "editor/size_rules.h"

namespace {

// The pointer refers into list.records, so use it before anything adds or removes records.
Annotation* At(AnnotationList& list, int i) { return IsValidIndex(list, i) ? &list.records[i] : nullptr; }
const Annotation* At(const AnnotationList& list, int i) {
  return IsValidIndex(list, i) ? &list.records[i] : nullptr;
}

// The sum is taken in 64 bits because two 32-bit edges can overflow. The shift rounds down on both
// sides of zero: edges -3 and 0 give -2, where a division by 2 would give -1.
Point CentreOf(const Rect& r) {
  return {static_cast<int32_t>((int64_t{r.left} + r.right) >> 1),
          static_cast<int32_t>((int64_t{r.top} + r.bottom) >> 1)};
}

// A box of the given size centred on a point, the half-sizes taken by arithmetic shift.
Rect BoxAround(Point centre, PixelSize size) {
  // With an odd size the spare pixel goes to the right and bottom: width 25 around x = 100 gives
  // 88 to 113. CentreOf turns that back into 100, so repeated refits do not make a box drift
  // unless a clamp cuts in.
  const int32_t left = ClampToInt32(int64_t{centre.x} - (size.width >> 1));
  const int32_t top = ClampToInt32(int64_t{centre.y} - (size.height >> 1));
  return {left, top, ClampToInt32(int64_t{left} + size.width), ClampToInt32(int64_t{top} + size.height)};
}

// Measures from the record's own text, size, face and style, so a setter has to store its new
// value before calling this. The top-left corner stays and only the right and bottom edges move.
void RefitText(const EditorHooks& hooks, Annotation& a) {
  const PixelSize box = MeasureTextRecord(hooks, a.text, a.size, a.face, a.text_style);
  a.rect.right = ClampToInt32(int64_t{a.rect.left} + box.width);
  a.rect.bottom = ClampToInt32(int64_t{a.rect.top} + box.height);
}

// The centre is read from the old rectangle before the assignment replaces it.
void RefitEmoji(const EditorHooks& hooks, Annotation& a) {
  a.rect = BoxAround(CentreOf(a.rect), MeasureEmojiRecord(hooks, a.text, a.size));
}

Point Shifted(Point p, int32_t dx, int32_t dy) {
  return {ClampToInt32(int64_t{p.x} + dx), ClampToInt32(int64_t{p.y} + dy)};
}

}  // namespace

Rect BoundsOf(const Annotation& a) {
  bool any = false;
  int32_t min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  for (Point p : a.points) {
    if (IsBreakMarker(p)) continue;
    if (!any) {
      // The first real point seeds all four limits. Starting from the zeros above would pull the
      // origin into the box.
      min_x = max_x = p.x;
      min_y = max_y = p.y;
      any = true;
    }
    min_x = std::min(min_x, p.x);
    max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y);
    max_y = std::max(max_y, p.y);
  }
  // A point list holding nothing but break markers also ends here.
  if (!any) return a.rect;
  // Leaves room for the stroke's thickness. Points (10, 20) and (30, 5) at size 4 give the box 6,
  // 1, 34, 24; at size 1 the margin would still be 3.
  const int32_t grow = std::max(3, a.size);
  return {ClampToInt32(int64_t{min_x} - grow), ClampToInt32(int64_t{min_y} - grow),
          ClampToInt32(int64_t{max_x} + grow), ClampToInt32(int64_t{max_y} + grow)};
}

Rect GetAnnotationBounds(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a ? BoundsOf(*a) : Rect{};
}

int32_t GetAnnotationSize(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a ? a->size : 4;
}

void SetAnnotationSize(EditorState& editor, int i, int32_t size) {
  Annotation* a = At(editor.list, i);
  if (!a) return;
  // The upper limit depends on the view, so the same request can be stored as a different size in
  // another view.
  size = ClampSizeIndex(size, editor.view);
  // Stored before the switch because RefitText and RefitEmoji read the size from the record.
  a->size = size;
  switch (a->kind) {
    case AnnotationKind::Text:
      // Badges share the kind Text and are told apart by a number above 0. Their box is a square
      // from the size rules, not a measured text.
      if (a->number > 0) {
        const int32_t side = BadgeDiameter(size);
        a->rect = BoxAround(CentreOf(a->rect), {side, side});
      } else {
        RefitText(editor.hooks, *a);
      }
      break;
    case AnnotationKind::Tick:
    case AnnotationKind::Cross: {
      // The drawing code takes a mark's line width from its rectangle as well, so the new box
      // changes both extent and thickness.
      const int32_t side = TickCrossSide(size);
      a->rect = BoxAround(CentreOf(a->rect), {side, side});
      break;
    }
    case AnnotationKind::Magnifier:
      a->rect = BoxAround(CentreOf(a->rect), LensBoxSize(size));
      break;
    case AnnotationKind::Emoji:
      RefitEmoji(editor.hooks, *a);
      break;
    // The remaining kinds keep their rectangle; strokes, shapes and mosaics read the size when
    // they are drawn.
    default:
      break;
  }
}

ColourValue GetAnnotationColour(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a ? a->colour : kMissingAnnotationColour;
}

void SetAnnotationColour(AnnotationList& list, int i, ColourValue colour) {
  if (Annotation* a = At(list, i)) a->colour = colour;
}

bool GetAnnotationFilled(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a && a->filled != 0;
}

void SetAnnotationFilled(AnnotationList& list, int i, bool filled) {
  if (Annotation* a = At(list, i)) a->filled = filled ? 1 : 0;
}

bool GetAnnotationDashed(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a && a->dashed != 0;
}

void SetAnnotationDashed(AnnotationList& list, int i, bool dashed) {
  if (Annotation* a = At(list, i)) a->dashed = dashed ? 1 : 0;
}

bool IsAnnotationLine(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a && a->kind == AnnotationKind::Line;
}

// Only the kind changes. Points, size, colour and dash flag stay, so switching there and back
// loses nothing, and kinds other than Line and Arrow are left alone.
void SetAnnotationLine(AnnotationList& list, int i, bool line) {
  Annotation* a = At(list, i);
  if (!a) return;
  if (line && a->kind == AnnotationKind::Arrow) a->kind = AnnotationKind::Line;
  if (!line && a->kind == AnnotationKind::Line) a->kind = AnnotationKind::Arrow;
}

bool IsAnnotationMarkerBox(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a && a->kind == AnnotationKind::MarkerBox;
}

void SetAnnotationMarkerBox(AnnotationList& list, int i, bool box) {
  Annotation* a = At(list, i);
  if (!a) return;
  if (box && a->kind == AnnotationKind::MarkerStroke) {
    // The bounds must be taken before the points are cleared, because BoundsOf would otherwise
    // return the old rectangle.
    a->rect = BoundsOf(*a);
    a->points.clear();
    a->kind = AnnotationKind::MarkerBox;
  } else if (!box && a->kind == AnnotationKind::MarkerBox) {
    // The stroke keeps only the box's left, right and middle height. Switched back on, the box is
    // rebuilt from these two points: at size 8 it is 16 pixels high, whatever its height was
    // before.
    const int32_t middle = static_cast<int32_t>((int64_t{a->rect.top} + a->rect.bottom) / 2);
    a->points = {{a->rect.left, middle}, {a->rect.right, middle}};
    a->kind = AnnotationKind::MarkerStroke;
  }
}

ToolId GetAnnotationTool(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a ? ToolForAnnotation(*a).value_or(ToolId::None) : ToolId::None;
}

bool IsAnnotationText(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a && IsTextRecord(*a);
}

std::wstring GetAnnotationText(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a && IsTextRecord(*a) ? a->text : std::wstring{};
}

std::wstring GetAnnotationFace(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a && IsTextRecord(*a) ? a->face : std::wstring{};
}

void SetAnnotationFace(EditorState& editor, int i, const std::wstring& face) {
  Annotation* a = At(editor.list, i);
  // Badges stop here too. A text refit would replace their square box with a measured one.
  if (!a || !IsTextRecord(*a)) return;
  a->face = face;
  RefitText(editor.hooks, *a);
}

uint32_t GetAnnotationTextStyle(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a && IsTextRecord(*a) ? a->text_style : 0;
}

void SetAnnotationTextStyle(EditorState& editor, int i, uint32_t text_style) {
  Annotation* a = At(editor.list, i);
  if (!a || !IsTextRecord(*a)) return;
  a->text_style = text_style;
  RefitText(editor.hooks, *a);
}

// All four values are stored before the single refit, so the box is measured from the complete new
// state and not from a mix of old and new.
void SetAnnotationTextAll(EditorState& editor, int i, const std::wstring& text, int32_t size,
                          const std::wstring& face, uint32_t text_style) {
  Annotation* a = At(editor.list, i);
  if (!a || !IsTextRecord(*a)) return;
  a->text = text;
  a->size = ClampSizeIndex(size, editor.view);
  a->face = face;
  a->text_style = text_style;
  RefitText(editor.hooks, *a);
}

bool IsAnnotationEmoji(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a && a->kind == AnnotationKind::Emoji;
}

std::wstring GetAnnotationEmoji(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a && a->kind == AnnotationKind::Emoji ? a->text : std::wstring{};
}

void SetAnnotationEmoji(EditorState& editor, int i, const std::wstring& emoji) {
  Annotation* a = At(editor.list, i);
  // DrawEmoji skips a record with empty text, so accepting an empty sequence would leave an
  // invisible annotation.
  if (!a || a->kind != AnnotationKind::Emoji || emoji.empty()) return;
  a->text = emoji;
  RefitEmoji(editor.hooks, *a);
}

bool IsAnnotationMagnifier(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a && a->kind == AnnotationKind::Magnifier;
}

int32_t GetAnnotationZoom(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  // Clamped on reading as well, so a record whose zoom was set elsewhere still answers within the
  // range.
  return a && a->kind == AnnotationKind::Magnifier ? ClampZoom(a->zoom) : 240;
}

void SetAnnotationZoom(AnnotationList& list, int i, int32_t zoom) {
  Annotation* a = At(list, i);
  if (a && a->kind == AnnotationKind::Magnifier) a->zoom = ClampZoom(zoom);
}

Point GetMagnifierPoint(const AnnotationList& list, int i) {
  const Annotation* a = At(list, i);
  return a && a->kind == AnnotationKind::Magnifier ? a->magnifier_point : Point{};
}

void SetMagnifierPoint(EditorState& editor, int i, Point point) {
  Annotation* a = At(editor.list, i);
  if (!a || a->kind != AnnotationKind::Magnifier) return;
  // The spot may lie on the selection's first to last pixel: origin 100 and width 50 allow 100 to
  // 149. The size checks also keep std::clamp's lower bound from passing its upper one, which
  // would be undefined.
  const CanvasView& v = editor.view;
  // Without a known selection there is nothing to keep the spot inside.
  if (v.selection_width > 0)
    point.x = ClampToInt32(std::clamp<int64_t>(point.x, v.origin.x, int64_t{v.origin.x} + v.selection_width - 1));
  if (v.selection_height > 0)
    point.y = ClampToInt32(std::clamp<int64_t>(point.y, v.origin.y, int64_t{v.origin.y} + v.selection_height - 1));
  a->magnifier_point = point;
}

void MoveAnnotation(AnnotationList& list, int i, int32_t dx, int32_t dy) {
  Annotation* a = At(list, i);
  if (!a) return;
  // The two corners are clamped separately, so a rectangle pushed against the integer limit
  // shrinks instead of wrapping round.
  const Point top_left = Shifted({a->rect.left, a->rect.top}, dx, dy);
  const Point bottom_right = Shifted({a->rect.right, a->rect.bottom}, dx, dy);
  a->rect = {top_left.x, top_left.y, bottom_right.x, bottom_right.y};
  // Break markers are sentinel values in the point list. Shifting one would turn it into an
  // ordinary point and join the strokes it separates.
  for (Point& p : a->points)
    if (!IsBreakMarker(p)) p = Shifted(p, dx, dy);
}

void Renumber(AnnotationList& list) {
  // Starts at 1 because a number of 0 would make the record count as plain text.
  int32_t next = 1;
  for (Annotation& a : list.records)
    if (IsBadgeRecord(a)) a.number = next++;
}
