/*
 * Averages each channel, alpha included, over square blocks of source pixels, in integers and
 * without touching the source.
 */
#include "editor/supersample.h"

void DownsampleBox(ConstPixelView src, int32_t factor, PixelView dst) {
  if (factor < 1 || !src.pixels || !dst.pixels) return;
  if (dst.width != src.width / factor || dst.height != src.height / factor) return;
  const uint32_t count = static_cast<uint32_t>(factor * factor);
  for (int32_t y = 0; y < dst.height; ++y) {
    uint8_t* out = dst.Row(y);
    for (int32_t x = 0; x < dst.width; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (int32_t sy = 0; sy < factor; ++sy) {
        const uint8_t* in = src.Row(y * factor + sy) + static_cast<size_t>(x * factor) * 4;
        for (int32_t sx = 0; sx < factor; ++sx, in += 4)
          for (int c = 0; c < 4; ++c) sum[c] += in[c];
      }
      // Adding half the count rounds to nearest: with factor 2, a sum of 42 gives (42 + 2) / 4 =
      // 11.
      for (int c = 0; c < 4; ++c) out[x * 4 + c] = static_cast<uint8_t>((sum[c] + count / 2) / count);
    }
  }
}
