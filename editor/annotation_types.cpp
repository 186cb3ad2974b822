/*
 * Converts colours, owns picture pixels, and maps between tools and record kinds. Stored colours
 * keep red in the low byte and alpha in the top one, while drawing takes ARGB, so red and blue
 * swap places on the way out. Pictures are duplicated only through Clone, which CloneAnnotation
 * calls for each record it copies.
 */
#include "editor/annotation_types.h"

#include <cstring>
#include <new>

uint32_t ColourToArgbWithAlpha(ColourValue colour, uint8_t alpha) {
  const uint32_t red = colour & 0xFF;
  const uint32_t green = (colour >> 8) & 0xFF;
  const uint32_t blue = (colour >> 16) & 0xFF;
  return (static_cast<uint32_t>(alpha) << 24) | (red << 16) | (green << 8) | blue;
}

// Alpha 0 counts as opaque: 0x000000FF becomes 0xFFFF0000, while 0x800000FF becomes 0x80FF0000.
// For a fully transparent result, call ColourToArgbWithAlpha with 0.
uint32_t ColourToArgb(ColourValue colour) {
  const uint8_t alpha = static_cast<uint8_t>(colour >> 24);
  return ColourToArgbWithAlpha(colour, alpha == 0 ? 255 : alpha);
}

ColourValue ColourFromColorRef(uint32_t colorref, uint8_t alpha) {
  return (static_cast<uint32_t>(alpha) << 24) | (colorref & 0xFFFFFF);
}

PictureBitmap PictureBitmap::Create(int32_t width, int32_t height) {
  PictureBitmap picture;
  if (width <= 0 || height <= 0) return picture;
  // Widened before multiplying: 40000 x 40000 x 4 is 6.4 billion bytes, beyond 32 bits.
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  picture.pixels_.reset(new (std::nothrow) uint8_t[bytes]);
  if (!picture.pixels_) return picture;
  std::memset(picture.pixels_.get(), 0, bytes);
  // The size is set only once the buffer exists, so a failed allocation returns a default picture.
  picture.width_ = width;
  picture.height_ = height;
  return picture;
}

PictureBitmap PictureBitmap::Clone() const {
  if (Empty()) return {};
  PictureBitmap copy = Create(width_, height_);
  if (copy.Empty()) return copy;
  std::memcpy(copy.pixels_.get(), pixels_.get(), static_cast<size_t>(width_) * height_ * 4);
  return copy;
}

void PictureBitmap::Release() {
  pixels_.reset();
  width_ = 0;
  height_ = 0;
}

// Copies field by field, so a field added to Annotation must be added here too, or copies silently
// keep its default.
Annotation CloneAnnotation(const Annotation& s) {
  Annotation copy;
  copy.kind = s.kind;
  copy.colour = s.colour;
  copy.size = s.size;
  copy.rect = s.rect;
  copy.points = s.points;
  copy.text = s.text;
  copy.face = s.face;
  copy.text_style = s.text_style;
  copy.filled = s.filled;
  copy.dashed = s.dashed;
  copy.number = s.number;
  copy.picture = s.picture.Clone();
  copy.magnifier_point = s.magnifier_point;
  copy.zoom = s.zoom;
  return copy;
}

std::optional<ToolId> ToolForAnnotation(const Annotation& a) {
  switch (a.kind) {
    case AnnotationKind::Tick: return ToolId::Tick;
    case AnnotationKind::Cross: return ToolId::Cross;
    case AnnotationKind::Pen: return ToolId::Pen;
    case AnnotationKind::MarkerStroke:
    case AnnotationKind::MarkerBox: return ToolId::Marker;
    // Numbered labels are Text records too; only a number above 0 tells them apart.
    case AnnotationKind::Text: return a.number > 0 ? ToolId::Number : ToolId::Text;
    // Not the inverse of KindForTool, which turns ToolId::Picture into this kind. None is still a
    // value, unlike the nullopt for unknown kinds.
    case AnnotationKind::Picture: return ToolId::None;
    case AnnotationKind::Mosaic: return ToolId::Mosaic;
    case AnnotationKind::Rectangle: return ToolId::Rectangle;
    case AnnotationKind::Ellipse: return ToolId::Ellipse;
    case AnnotationKind::Line: return ToolId::Line;
    case AnnotationKind::Arrow: return ToolId::Arrow;
    case AnnotationKind::Magnifier: return ToolId::Magnifier;
    case AnnotationKind::Emoji: return ToolId::Emoji;
    default: return std::nullopt;
  }
}

// marker_box matters only for the Marker tool. Number yields plain Text, so the record needs a
// positive number to map back to Number.
std::optional<AnnotationKind> KindForTool(ToolId tool, bool marker_box) {
  switch (tool) {
    case ToolId::Tick: return AnnotationKind::Tick;
    case ToolId::Cross: return AnnotationKind::Cross;
    case ToolId::Pen: return AnnotationKind::Pen;
    case ToolId::Arrow: return AnnotationKind::Arrow;
    case ToolId::Line: return AnnotationKind::Line;
    case ToolId::Rectangle: return AnnotationKind::Rectangle;
    case ToolId::Ellipse: return AnnotationKind::Ellipse;
    case ToolId::Text:
    case ToolId::Number: return AnnotationKind::Text;
    case ToolId::Picture: return AnnotationKind::Picture;
    case ToolId::Mosaic: return AnnotationKind::Mosaic;
    case ToolId::Marker: return marker_box ? AnnotationKind::MarkerBox : AnnotationKind::MarkerStroke;
    case ToolId::Magnifier: return AnnotationKind::Magnifier;
    case ToolId::Emoji: return AnnotationKind::Emoji;
    default: return std::nullopt;
  }
}

void ResetPending(PendingAnnotation& pending) {
  // Assigning a fresh record also drops the old one's points, text and picture.
  pending.record = Annotation{};
  pending.in_progress = false;
  pending.start = {};
}
