#pragma once
// The overlay's crosshair cursor: a 3-pixel dark cross with a 1-pixel white centre line,
// always of odd length with the hot spot at its middle.
#include <cstdint>
#include <vector>

struct CrosshairShape {
  int size = 32;      // bitmap width and height
  int first = 7;      // first pixel of each bar
  int last = 23;      // last pixel of each bar
  int hot_spot = 15;  // both coordinates
};

CrosshairShape CrosshairForCursorSize(int system_cursor_size);

// ARGB pixels (0xAARRGGBB), size * size, rows top to bottom.
std::vector<uint32_t> PaintCrosshair(const CrosshairShape& shape);
