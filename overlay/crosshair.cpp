/*
 * Turns a cursor size into cross geometry, then paints that geometry into a pixel buffer, the
 * first function's shape being the second's input.
 */
#include "overlay/crosshair.h"

#include <cmath>

CrosshairShape CrosshairForCursorSize(int a) {
  if (a < 16 || a > 128) return CrosshairShape{};
  int n = static_cast<int>(std::lround(0.55 * a));
  CrosshairShape shape;
  shape.size = a;
  if (n % 2 == 1) {
    shape.first = (a - n) / 2;
    shape.hot_spot = shape.first + n / 2;
    shape.last = shape.first + n - 1;
  } else {
    // An even length is shortened by one so that a middle pixel exists: size 32 gives n = 18, then
    // first 7, hot spot 15 and last 23.
    shape.first = (a - n + 1) / 2;
    shape.hot_spot = shape.first + (n - 1) / 2;
    shape.last = shape.first + n - 2;
  }
  return shape;
}

std::vector<uint32_t> PaintCrosshair(const CrosshairShape& shape) {
  constexpr uint32_t kBar = 0xEB14181E;
  constexpr uint32_t kCentre = 0xFFFFFFFF;
  const int a = shape.size;
  std::vector<uint32_t> pixels(static_cast<size_t>(a) * a, 0);
  auto put = [&](int x, int y, uint32_t colour) {
    if (x >= 0 && y >= 0 && x < a && y < a) pixels[static_cast<size_t>(y) * a + x] = colour;
  };
  const int h = shape.hot_spot;
  for (int p = shape.first; p <= shape.last; ++p) {
    for (int d = -1; d <= 1; ++d) {
      put(p, h + d, kBar);
      put(h + d, p, kBar);
    }
  }
  // White goes on in a second pass, because the crossing dark bar would otherwise cover it.
  for (int p = shape.first; p <= shape.last; ++p) {
    put(p, h, kCentre);
    put(h, p, kCentre);
  }
  return pixels;
}
