#pragma once
// Box-filter reduction of a premultiplied 32-bit pixel block drawn at n times the size: each
// destination pixel is the rounded mean of its n x n source pixels. The toolbar draws its small
// shapes this way so icons stay smooth where the graphics library draws without anti-aliasing.
// Portable.
#include "app/shared_types.h"

// dst is (src.width / factor) x (src.height / factor); a factor below 1 or a size mismatch does
// nothing.
void DownsampleBox(ConstPixelView src, int32_t factor, PixelView dst);
