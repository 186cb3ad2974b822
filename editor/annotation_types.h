#pragma once
// The editor's shared records: one annotation, the ordered list whose visible count is the undo
// position, the shape being dragged out, how the canvas sits in the overlay, and the current tool
// with its style. Portable (no Windows header).
//
// The Win32 layer uses these records directly:
//  - drawing (canvas paint, export) reads AnnotationList::records[0 .. visible) and the
//    PendingAnnotation, and wraps a Picture's pixels in a GDI+ bitmap for the time of one draw
//    (GdipCreateBitmapFromScan0 with PixelFormat32bppARGB over PictureBitmap::Pixels(): no copy);
//  - editing interactions change records in place (moves, resizes, line ends) and hand finished
//    shapes to PushRecord (undo_history.h);
//  - the toolbar reads and writes ToolStyle, and turns palette colour references into
//    ColourValues with ColourFromColorRef.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/shared_types.h"

// 0xAABBGGRR: red in the low byte. An alpha byte of 0 is read as opaque, so a plain colour
// reference (0x00BBGGRR) draws opaque.
using ColourValue = uint32_t;

constexpr ColourValue kInitialToolColour = 0xFF3636DE;
// What the colour getter answers for an index outside the list.
constexpr ColourValue kMissingAnnotationColour = 0x1E1EDC;

// Drawing colour 0xAARRGGBB with the record's own alpha (0 read as 255).
uint32_t ColourToArgb(ColourValue colour);
// Drawing colour with the alpha replaced, for renderers that fix their own translucency.
uint32_t ColourToArgbWithAlpha(ColourValue colour, uint8_t alpha);
// A palette or colour-dialog colour reference (0x00BBGGRR) with the user's alpha byte.
ColourValue ColourFromColorRef(uint32_t colorref, uint8_t alpha);

// The kind field is a plain 32-bit value: records of other values may exist and draw nothing.
enum class AnnotationKind : uint32_t {
  None = 0,
  Tick = 1,
  Cross = 2,
  Pen = 3,
  MarkerStroke = 4,
  Text = 5,  // a number badge when its number is above 0
  Picture = 6,
  Mosaic = 7,
  MarkerBox = 10,
  Rectangle = 11,
  Ellipse = 12,
  Line = 13,
  Arrow = 14,
  Magnifier = 15,
  Emoji = 16,
};

enum class ToolId : int32_t {
  None = 0,
  Tick = 1,
  Cross = 2,
  Pen = 3,
  Arrow = 4,
  Line = 5,
  Rectangle = 6,
  Ellipse = 7,
  Text = 8,
  Number = 9,
  Picture = 10,
  Mosaic = 11,
  Marker = 14,
  Magnifier = 16,
  Emoji = 19,
};

// Starts a new stroke inside one point list (the two strokes of a Cross).
constexpr Point kBreakMarker{INT32_MIN, INT32_MIN};
inline bool IsBreakMarker(Point p) { return p == kBreakMarker; }

struct PixelSize {
  int32_t width = 0;
  int32_t height = 0;
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

// The pixels of an inserted picture: a 32-bit pixel block (B, G, R, A, straight alpha, top-down),
// owned by exactly one record. Move-only, so a picture is released exactly once: when its record
// is truncated, erased, or the list is reset. Copies are explicit (Clone) and report failure by
// coming back empty.
class PictureBitmap {
 public:
  PictureBitmap() = default;
  // Empty when the size is not positive or the memory cannot be had.
  static PictureBitmap Create(int32_t width, int32_t height);
  PictureBitmap(PictureBitmap&&) noexcept = default;
  PictureBitmap& operator=(PictureBitmap&&) noexcept = default;
  PictureBitmap(const PictureBitmap&) = delete;
  PictureBitmap& operator=(const PictureBitmap&) = delete;

  bool Empty() const { return !pixels_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  uint8_t* Pixels() { return pixels_.get(); }
  const uint8_t* Pixels() const { return pixels_.get(); }
  PixelView View() { return {pixels_.get(), width_, height_}; }
  ConstPixelView View() const { return {pixels_.get(), width_, height_}; }
  PictureBitmap Clone() const;
  void Release();

 private:
  std::unique_ptr<uint8_t[]> pixels_;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// One annotation in source-image pixels. Move-only because of the picture; CloneAnnotation makes
// a deep copy.
struct Annotation {
  AnnotationKind kind = AnnotationKind::None;
  ColourValue colour = 0;
  int32_t size = 4;
  Rect rect;                  // right and bottom exclusive
  std::vector<Point> points;  // Pen/MarkerStroke polyline; Line/Arrow start and end
  std::wstring text;          // Text content, or the Emoji sequence
  std::wstring face;          // Text face; empty means the fallback face
  uint32_t text_style = 0;    // 1 bold, 2 italic, 4 white outline, 8 drop shadow
  uint32_t filled = 0;
  uint32_t dashed = 0;
  int32_t number = 0;  // above 0 on a Text record: a number badge showing it
  PictureBitmap picture;
  Point magnifier_point;
  int32_t zoom = 240;
};

constexpr uint32_t kTextBold = 1;
constexpr uint32_t kTextItalic = 2;
constexpr uint32_t kTextOutline = 4;
constexpr uint32_t kTextShadow = 8;

// A deep copy; a picture that cannot be cloned leaves the copy without one.
Annotation CloneAnnotation(const Annotation& source);

inline bool IsTextRecord(const Annotation& a) { return a.kind == AnnotationKind::Text && a.number <= 0; }
inline bool IsBadgeRecord(const Annotation& a) { return a.kind == AnnotationKind::Text && a.number > 0; }

// The tool that edits a record: Picture gives None; nullopt for a kind no tool makes.
std::optional<ToolId> ToolForAnnotation(const Annotation& a);
// The kind a tool creates (Text and Number both make kind Text); nullopt for None.
std::optional<AnnotationKind> KindForTool(ToolId tool, bool marker_box);

// Records 0 .. visible-1 exist for the user; the rest is the redo tail.
struct AnnotationList {
  std::vector<Annotation> records;
  size_t visible = 0;
};

inline int AnnotationCount(const AnnotationList& list) { return static_cast<int>(list.records.size()); }
inline bool IsValidIndex(const AnnotationList& list, int i) {
  return i >= 0 && static_cast<size_t>(i) < list.records.size();
}

// The shape being dragged out, drawn after the visible records.
struct PendingAnnotation {
  Annotation record;
  bool in_progress = false;
  Point start;
};
void ResetPending(PendingAnnotation& pending);

// A pin's owned copy of a whole list (redo tail included), relative to the selection.
struct AnnotationSnapshot {
  std::vector<Annotation> records;
};

using ViewRectF = RectF;

// How the selection sits in the overlay window.
struct CanvasView {
  ViewRectF view;     // overlay pixels
  float scale = 1;    // overlay pixels per source pixel
  Point origin;       // selection top-left in the source image
  int32_t selection_width = 0;
  int32_t selection_height = 0;
  Point pan;              // source pixels a zoomed-in selection is scrolled by
  ConstPixelView source;  // pixels of the frozen source image; null pixels when none
};

// The current tool and the style the next annotation gets; lives for the whole process.
struct ToolStyle {
  ToolId tool = ToolId::None;
  ColourValue colour = kInitialToolColour;
  int32_t alpha = 255;  // given to palette and custom colours, 26 .. 255
  int32_t size = 4;
  uint32_t text_style = kTextBold | kTextOutline;
  std::wstring face;  // "TextFace", read at start by the Win32 layer; empty means the fallback
  int32_t zoom = 240;
  bool marker_box = false;
  bool dashed = false;
  bool line_mode = false;
  bool ellipse_filled = false;
  bool rectangle_filled = false;
  std::wstring emoji;  // empty means the first entry of the emoji set
};
