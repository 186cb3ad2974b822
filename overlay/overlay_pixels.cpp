// The overlay's pixel passes (see overlay_pixels.h): plain loops the compiler vectorises.
#include "overlay/overlay_pixels.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// v × 55 / 100 == (v × 36045) >> 16 for every byte: 36045 / 65536 exceeds 0.55 by less than
// 3.1e-6, so the error stays below 0.0008 while 11 v / 20 is never closer than 0.05 below the
// next integer. A 16-bit high multiply per byte, which compilers vectorise.
inline uint8_t DimFast(uint8_t v) { return static_cast<uint8_t>((uint32_t{v} * 36045u) >> 16); }

bool SameSize(ConstPixelView a, ConstPixelView b) { return a.width == b.width && a.height == b.height; }

// Every public pass calls this before touching memory, so the casts to size_t further down never
// see a negative width or height.
bool Valid(ConstPixelView v) { return v.pixels != nullptr && v.width > 0 && v.height > 0; }

// Each factor is widened before the multiplication, so the product is not formed in 32-bit signed
// arithmetic.
size_t PixelCount(ConstPixelView v) { return static_cast<size_t>(v.width) * static_cast<size_t>(v.height); }

// The loops below work on chunks of a fixed length (and one shorter tail) so that even -O2's
// cautious vectoriser turns them into packed operations.
constexpr size_t kChunkPixels = 1024;

// A nonzero kFixed gives the loop a trip count known at compile time and `count` is ignored, which
// is why callers pass 0 for it. kFixed 0 selects the tail form, which runs `count` times.
template <size_t kFixed>
inline void SetAlphaChunk(uint8_t* pixels, size_t count) {
  const size_t n = kFixed != 0 ? kFixed : count;
  for (size_t i = 0; i < n; ++i) {
    uint32_t p;
    // memcpy reads and writes the pixel without any alignment or aliasing requirement. On a
    // little-endian machine the fourth byte, alpha, is the top byte of the word, so the OR leaves
    // blue, green and red alone.
    std::memcpy(&p, pixels + 4 * i, 4);
    p |= 0xFF000000u;
    std::memcpy(pixels + 4 * i, &p, 4);
  }
}

// The __restrict qualifiers are a promise by the caller that the two runs don't overlap; an
// in-place call would break it.
template <size_t kFixed>
inline void CopyOpaqueChunk(uint8_t* __restrict dst, const uint8_t* __restrict src, size_t count) {
  const size_t n = kFixed != 0 ? kFixed : count;
  for (size_t i = 0; i < n; ++i) {
    uint32_t p;
    std::memcpy(&p, src + 4 * i, 4);
    p |= 0xFF000000u;
    std::memcpy(dst + 4 * i, &p, 4);
  }
}

// Every byte through the same multiply first (one uniform loop), then the alpha bytes set
// while the chunk is still in the L1 cache.
template <size_t kFixed>
inline void DimChunk(uint8_t* __restrict dst, const uint8_t* __restrict src, size_t count) {
  const size_t n = kFixed != 0 ? kFixed : count;
  // The alpha byte is dimmed along with the colours and holds a meaningless value until
  // SetAlphaChunk overwrites it, so the two steps can't be swapped. For a colour byte of 200, 200
  // × 36045 = 7209000, and shifting right by 16 gives 110, the same as 200 × 55 / 100.
  for (size_t i = 0; i < 4 * n; ++i) dst[i] = DimFast(src[i]);
  SetAlphaChunk<kFixed>(dst, n);
}

// `start` counts pixels while the pointers advance by four bytes for each. A run of 2500 pixels
// becomes two chunks of 1024 and one tail of 452; a run of exactly 2048 has no tail.
void SetAlpha(uint8_t* pixels, size_t n) {
  size_t start = 0;
  for (; start + kChunkPixels <= n; start += kChunkPixels) SetAlphaChunk<kChunkPixels>(pixels + 4 * start, 0);
  if (start < n) SetAlphaChunk<0>(pixels + 4 * start, n - start);
}

// Copies n pixels with their alpha bytes set to 255.
void CopyOpaque(uint8_t* __restrict dst, const uint8_t* __restrict src, size_t n) {
  size_t start = 0;
  for (; start + kChunkPixels <= n; start += kChunkPixels) {
    CopyOpaqueChunk<kChunkPixels>(dst + 4 * start, src + 4 * start, 0);
  }
  if (start < n) CopyOpaqueChunk<0>(dst + 4 * start, src + 4 * start, n - start);
}

void DimRun(uint8_t* __restrict dst, const uint8_t* __restrict src, size_t n) {
  size_t start = 0;
  for (; start + kChunkPixels <= n; start += kChunkPixels) DimChunk<kChunkPixels>(dst + 4 * start, src + 4 * start, 0);
  if (start < n) DimChunk<0>(dst + 4 * start, src + 4 * start, n - start);
}

}  // namespace

void ForceOpaque(PixelView image) {
  if (Valid(image)) SetAlpha(image.pixels, PixelCount(image));
}

bool ComposeCaptureBackground(PixelView back, ConstPixelView screen, const Rect& bright) {
  return ComposeCaptureBackgroundIn(back, screen, bright, Rect{0, 0, back.width, back.height});
}

bool ComposeCaptureBackgroundIn(PixelView back, ConstPixelView screen, const Rect& bright, const Rect& area) {
  if (!Valid(back) || !Valid(screen) || !SameSize(back, screen)) return false;
  const int32_t x0 = std::clamp(area.left, 0, back.width), x1 = std::clamp(area.right, 0, back.width);
  const int32_t y0 = std::clamp(area.top, 0, back.height), y1 = std::clamp(area.bottom, 0, back.height);
  if (x0 >= x1 || y0 >= y1) return true;
  // The bright columns of this area, and the rows where they are bright.
  const int32_t bx0 = std::clamp(bright.left, x0, x1), bx1 = std::clamp(bright.right, x0, x1);
  const int32_t by0 = std::clamp(bright.top, y0, y1), by1 = std::clamp(bright.bottom, y0, y1);
  const bool any_bright = !bright.Empty() && bx0 < bx1 && by0 < by1;
  auto at = [](auto* row, int32_t x) { return row + 4 * static_cast<size_t>(x); };
  for (int32_t y = y0; y < y1; ++y) {
    uint8_t* out = back.Row(y);
    const uint8_t* in = screen.Row(y);
    if (!any_bright || y < by0 || y >= by1) {
      DimRun(at(out, x0), at(in, x0), static_cast<size_t>(x1 - x0));
      continue;
    }
    DimRun(at(out, x0), at(in, x0), static_cast<size_t>(bx0 - x0));
    CopyOpaque(at(out, bx0), at(in, bx0), static_cast<size_t>(bx1 - bx0));
    DimRun(at(out, bx1), at(in, bx1), static_cast<size_t>(x1 - bx1));
  }
  return true;
}

void ClearPixels(PixelView image) {
  if (!Valid(image)) return;
  std::memset(image.pixels, 0, image.Stride() * static_cast<size_t>(image.height));
}

// Works from the signed distance of each pixel centre to the outline of a rounded rectangle:
// negative inside, positive outside.
void ApplyPinShapeMask(PixelView image, const Rect& pin, double s, int opacity) {
  if (!Valid(image) || pin.Empty()) return;
  const double r = 3 * s;
  const double cx = (pin.left + static_cast<double>(pin.right)) / 2;
  const double cy = (pin.top + static_cast<double>(pin.bottom)) / 2;
  // The half extents are measured to the centres of the corner arcs, so the radius is taken off
  // here and subtracted again in `d`.
  const double half_w = pin.Width() / 2.0 - r;
  const double half_h = pin.Height() / 2.0 - r;
  const double fade = std::clamp(opacity, 0, 255) / 255.0;
  // Only the loop bounds are clipped. The centre and half extents come from the whole pin, so a
  // pin partly off the block keeps its true shape instead of gaining corners at the border.
  const int32_t x0 = std::max(pin.left, 0);
  const int32_t x1 = std::min(pin.right, image.width);
  const int32_t y0 = std::max(pin.top, 0);
  const int32_t y1 = std::min(pin.bottom, image.height);
  for (int32_t py = y0; py < y1; ++py) {
    uint8_t* row = image.Row(py);
    const double qy = std::abs(py + 0.5 - cy) - half_h;
    for (int32_t px = x0; px < x1; ++px) {
      const double qx = std::abs(px + 0.5 - cx) - half_w;
      const double ox = std::max(qx, 0.0);
      const double oy = std::max(qy, 0.0);
      // Past both arc centres the root gives the round corner; elsewhere one of the terms is zero
      // and the distance is to a straight edge.
      const double d = std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0) - r;
      // Coverage falls from 1 to 0 over one pixel across the outline. For a 100 × 60 pin at the
      // origin with s = 1, pixel (0, 0) has qx = qy = 2.5, d = 0.54 and a = -0.04, so it is
      // cleared; pixel (1, 0) has d = -0.08 and keeps about 0.58. Along a straight edge d = -0.5
      // gives full coverage.
      double a = 0.5 - d;
      uint8_t* p = row + static_cast<size_t>(px) * 4;
      if (a <= 0) {
        std::memset(p, 0, 4);
        continue;
      }
      a = fade * std::min(1.0, a);
      // At opacity 255 the fully covered pixels skip the multiplication and stay unchanged. The
      // colours are premultiplied, so they must be scaled together with alpha.
      if (a < 0.999) {
        for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(p[i] * a + 0.5);
      }
    }
  }
}
