#pragma once
// Where a pin goes and how big it is: placement against the virtual screen, the border palette,
// the display size, zoom about a point, opacity steps, and the tile's focus, crop and the
// positions of shrinking and expanding. Portable.
#include <cstdint>
#include <optional>
#include <vector>

#include "app/shared_types.h"
#include "overlay/frame_geometry.h"  // ImageSize and the wheel steps the overlay shares with pins

constexpr float kPinMinScale = 0.1f;
constexpr float kPinMaxScale = 6.0f;
constexpr int kPinMinOpacity = 26;
constexpr int kPinMaxOpacity = 255;
constexpr int32_t kPinMinDisplaySide = 24;
// A pin's position is kept within this either way (a damaged file, endless drags): far off every
// screen, yet small enough that no sum with a window size overflows.
constexpr int32_t kPinMaxCoordinate = 1 << 20;
constexpr int32_t kPinAnchorOffset = 24;  // a pinned capture sits this far right of and below the selection
constexpr uint32_t kPinBadgeMs = 900;
constexpr uint32_t kPinBadgeTimerMs = 960;

// Colour references 0x00BBGGRR, in the order new pins try them.
constexpr uint32_t kPinPalette[8] = {0x8236E8, 0xD69420, 0x48A228, 0x208DF6,
                                     0xDC528C, 0x2D2DE8, 0xA6A618, 0x16A8E2};

// The anchor pulled in so the image (its full size, not the display size) keeps 8 pixels from
// the right and bottom edges of `screen`, and at least 8 from the left and top; the window layer
// passes the monitor at the anchor.
Point PlacePin(Point anchor, int32_t image_width, int32_t image_height, const Rect& screen);

// The first palette colour no existing pin uses, going forward from index (pin count mod 8);
// the first colour when all eight are taken.
uint32_t ChoosePinBorderColour(const std::vector<uint32_t>& colours_in_use);

// Drawing colour 0xFFRRGGBB of a colour reference.
uint32_t PinBorderArgb(uint32_t colour_ref);

int32_t PinTileSide(double ui_scale);
// Tile: the tile side both ways; otherwise the image scaled, each side at least 24.
ImageSize PinDisplaySize(int32_t image_width, int32_t image_height, float scale, bool tile, double ui_scale);

struct PinZoom {
  float scale = 1;
  Point position;
};
// The requested scale clamped to 0.1 .. 6.0 and the position that keeps the image point under
// the anchor in place; nothing when the scale changes by less than 0.001.
std::optional<PinZoom> ZoomPinAbout(float current_scale, float requested_scale, Point position, Point anchor);

// 26 .. 255.
int ClampPinOpacity(int requested);
// The badge's percentage: opacity * 100 / 255, floored.
int PinOpacityPercent(int opacity);
// The zoom badge's percentage: scale * 100 rounded.
int PinZoomPercent(float scale);
// A wheel notch: +26 up, -26 for zero or down, clamped.
int PinOpacityAfterWheel(int opacity, int wheel_delta);
float PinScaleAfterWheel(float scale, int wheel_delta);

// The point a tile toggle works about: the cursor when it is inside the window (edges
// inclusive), else the window centre.
Point PinTogglePoint(Point cursor, Point position, ImageSize display);

// Image pixel under a window point at a scale, each axis clamped to 0 .. image size.
Point PinTileFocus(Point point, Point position, float scale, int32_t image_width, int32_t image_height);

// The tile's square crop of the image: side min(width, height, 2 * tile side), its top-left
// centred on the focus and kept inside the image.
struct TileCrop {
  float side = 0;
  int32_t left = 0;
  int32_t top = 0;
};
TileCrop PinTileCrop(Point focus, int32_t image_width, int32_t image_height, int32_t tile_side);

// The part of a pin that meets the screen, in the pin's own pixels (0, 0 is its top-left): the
// pin's window covers only that part, so a zoomed pin costs what the screen shows of it. A pin
// wholly off the screen keeps a 1 x 1 piece at its top-left, so its window still exists.
Rect PinShownPart(Point position, ImageSize display, const Rect& screen);

// The rectangle whose rounded outline looks, over the shown part, like the outline of the whole
// pin: the pin's rectangle cut back to the part grown by the corner and the pen, so an edge far
// off the screen (and its corners) moves to just outside the part.
Rect PinOutlineBox(ImageSize display, const Rect& part, float corner_radius, float pen_width);

// A pin's drawing surface of size `have` serves a shown part of size `need` when the part fits
// in it and fills at least half of it.
bool PinSurfaceFits(ImageSize have, ImageSize need);

// The source pixels a scaled draw needs to fill the display span [from, to) of one axis, when
// `image` pixels are shown over `display` pixels: the span mapped back to the image and grown
// by the resampling filter's reach (clamped to the image), so the pixels at the span's edges
// come out as in a draw of the whole image. `dest_*` is where that source range lands, in
// display pixels.
struct PinSourceSpan {
  int32_t first = 0;
  int32_t end = 0;
  double dest_first = 0;
  double dest_end = 0;
};
PinSourceSpan PinSourceSpanFor(int32_t from, int32_t to, int32_t image, int32_t display);

// A position moved by the drag from `from` to `to`, kept within +-kPinMaxCoordinate.
Point PinDraggedPosition(Point position, Point from, Point to);

// Top-left of a window of `size` centred on `centre`.
Point CentredAt(Point centre, ImageSize size);
Point CentreOf(Point position, ImageSize size);

// Where the full pin goes when a tile expands: moved by as much as the tile was dragged, or
// centred on the tile when there is no remembered expanded position.
Point ExpandedPinPosition(Point tile_now, std::optional<Point> tile_at_shrink, std::optional<Point> expanded,
                          int32_t tile_side, ImageSize full);
