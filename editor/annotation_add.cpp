/*
 * Builds one complete annotation record per call and hands it to PushRecord, whose index the click
 * and text builders return. Those builders clamp the size first, because the box is then computed
 * or measured from the clamped value. Empty text, emoji or pictures are refused before the list is
 * touched, so a refused call leaves it unchanged. Box arithmetic runs in 64 bits and is clamped
 * back to 32.
 */
#include "editor/annotation_add.h"

#include <algorithm>

#include "editor/size_rules.h"
#include "editor/undo_history.h"

namespace {

// Right and bottom are derived from the already clamped left and top. An odd side keeps the point
// on its middle pixel: x = 10 with width 5 gives left 8 and right 13.
Rect CentredBox(int32_t x, int32_t y, PixelSize size) {
  const int32_t left = ClampToInt32(int64_t{x} - (size.width >> 1));
  const int32_t top = ClampToInt32(int64_t{y} - (size.height >> 1));
  return {left, top, ClampToInt32(int64_t{left} + size.width), ClampToInt32(int64_t{top} + size.height)};
}

int VisibleBadges(const AnnotationList& list) {
  int count = 0;
  // Records from `visible` on are the redo tail and must not count; the second bound keeps the
  // index inside the vector.
  for (size_t i = 0; i < list.visible && i < list.records.size(); ++i)
    if (IsBadgeRecord(list.records[i])) ++count;
  return count;
}

}  // namespace

int AddTickOrCross(EditorState& editor, ToolId tool, int32_t x, int32_t y, ColourValue colour, int32_t size) {
  Annotation a;
  a.kind = tool == ToolId::Cross ? AnnotationKind::Cross : AnnotationKind::Tick;
  a.colour = colour;
  a.size = ClampSizeIndex(size, editor.view);
  const int32_t side = TickCrossSide(a.size);
  a.rect = CentredBox(x, y, {side, side});
  return PushRecord(editor.list, std::move(a));
}

int AddNumberBadge(EditorState& editor, int32_t x, int32_t y, ColourValue colour, int32_t size) {
  Annotation a;
  a.kind = AnnotationKind::Text;
  a.colour = colour;
  a.size = ClampSizeIndex(size, editor.view);
  // Counted before the push, so the new badge does not count itself. With three badges of which
  // one is undone, the next is numbered 3 again.
  a.number = 1 + VisibleBadges(editor.list);
  const int32_t side = BadgeDiameter(a.size);
  a.rect = CentredBox(x, y, {side, side});
  return PushRecord(editor.list, std::move(a));
}

int AddMagnifier(EditorState& editor, int32_t x, int32_t y, ColourValue colour, int32_t size, int32_t zoom) {
  Annotation a;
  a.kind = AnnotationKind::Magnifier;
  a.colour = colour;
  a.size = ClampSizeIndex(size, editor.view);
  a.zoom = ClampZoom(zoom);
  a.rect = CentredBox(x, y, LensBoxSize(a.size));
  a.magnifier_point = {x, y};
  return PushRecord(editor.list, std::move(a));
}

int AddEmoji(EditorState& editor, const std::wstring& emoji, int32_t x, int32_t y, int32_t size) {
  if (emoji.empty()) return -1;
  Annotation a;
  a.kind = AnnotationKind::Emoji;
  a.colour = 0xFF000000;
  a.size = ClampSizeIndex(size, editor.view);
  a.text = emoji;
  a.rect = CentredBox(x, y, MeasureEmojiRecord(editor.hooks, emoji, a.size));
  return PushRecord(editor.list, std::move(a));
}

int AddText(EditorState& editor, const std::wstring& text, int32_t x, int32_t y, ColourValue colour,
            int32_t size, const std::wstring& face, uint32_t text_style) {
  if (text.empty()) return -1;
  Annotation a;
  a.kind = AnnotationKind::Text;
  a.colour = colour;
  a.size = ClampSizeIndex(size, editor.view);
  a.text = text;
  a.face = face;
  a.text_style = text_style;
  const PixelSize box = MeasureTextRecord(editor.hooks, text, a.size, face, text_style);
  a.rect = {x, y, ClampToInt32(int64_t{x} + box.width), ClampToInt32(int64_t{y} + box.height)};
  return PushRecord(editor.list, std::move(a));
}

bool InsertPicture(EditorState& editor, PictureBitmap picture, ColourValue colour) {
  if (picture.Empty() || picture.Width() <= 0 || picture.Height() <= 0) return false;
  const CanvasView& v = editor.view;
  int64_t w = picture.Width();
  int64_t h = picture.Height();
  // Only the width is capped; the height follows in proportion. In an 800-pixel selection a 1000 x
  // 500 picture becomes 400 x 200.
  const int64_t cap = v.selection_width < 130 ? 64 : v.selection_width / 2;
  if (w > cap) {
    // A very wide, thin picture keeps at least one row rather than vanishing.
    h = std::max<int64_t>(1, h * cap / w);
    w = cap;
  }
  Annotation a;
  a.kind = AnnotationKind::Picture;
  a.colour = colour;
  a.size = 4;
  const int64_t left = int64_t{v.origin.x} + v.selection_width / 2 - w / 2;
  const int64_t top = int64_t{v.origin.y} + v.selection_height / 2 - h / 2;
  a.rect = {ClampToInt32(left), ClampToInt32(top), ClampToInt32(left + w), ClampToInt32(top + h)};
  // The move comes last because the box needs the picture's width and height.
  a.picture = std::move(picture);
  PushRecord(editor.list, std::move(a));
  return true;
}
