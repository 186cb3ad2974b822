#pragma once
// Size index rules: the cap set by the framed selection and the measures each kind derives from
// its size index. The toolbar, the mouse wheel, the text box and the renderers all go through
// these so that a size means the same thing everywhere. Portable.
#include <cstdint>

#include "editor/annotation_types.h"

// Truncation toward zero that stays defined for values outside the 32-bit range.
int32_t TruncateToInt32(double value);
int32_t ClampToInt32(int64_t value);

// The largest size index a selection of this size allows; 30 when no selection is known.
int32_t MaxSizeIndex(int32_t selection_width, int32_t selection_height);
int32_t MaxSizeIndex(const CanvasView& view);
// A size from the user, clamped to 1 .. MaxSizeIndex.
int32_t ClampSizeIndex(int32_t size, const CanvasView& view);

int32_t FontSizeForSizeIndex(int32_t size);  // Text: 3 * size + 12, 15 below size 2
int32_t EmojiPixelSize(int32_t size);        // 3 * size + 12
int32_t BadgeDiameter(int32_t size);         // 4 * size + 12
int32_t TickCrossSide(int32_t size);         // 6 * size + 20
PixelSize LensBoxSize(int32_t size);         // max(140, 6s + 120) x max(100, 4s + 86)
int32_t StrokeWidth(int32_t size);           // Pen, Line, Arrow, Rectangle, Ellipse
int32_t MarkerStrokeWidth(int32_t size);     // max(6, truncate(2.6 * size))
int32_t MosaicBlockSide(int32_t size);       // size + 4, a negative size counting as -1

int32_t ClampZoom(int32_t zoom);  // 50 .. 600 percent
