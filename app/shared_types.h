#pragma once
// Plain geometry and pixel types shared by every module; no platform header.
#include <cstddef>
#include <cstdint>

struct Point {
  int32_t x = 0;
  int32_t y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Half-open rectangle: left/top inside, right/bottom outside.
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
  int32_t Width() const { return right - left; }
  int32_t Height() const { return bottom - top; }
  bool Empty() const { return right <= left || bottom <= top; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Fractional geometry for drawing: a point, and a rectangle as x, y, width, height (the form
// GDI+ takes).
struct PointF {
  float x = 0;
  float y = 0;
  friend bool operator==(const PointF&, const PointF&) = default;
};
struct RectF {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
  friend bool operator==(const RectF&, const RectF&) = default;
};

// A 32-bit pixel block: bytes B, G, R, A per pixel, rows top to bottom,
// stride width * 4 with no gap.
struct PixelView {
  uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  size_t Stride() const { return static_cast<size_t>(width) * 4; }
  uint8_t* Row(int32_t y) const { return pixels + Stride() * static_cast<size_t>(y); }
};

struct ConstPixelView {
  const uint8_t* pixels = nullptr;
  int32_t width = 0;
  int32_t height = 0;
  ConstPixelView() = default;
  ConstPixelView(const uint8_t* p, int32_t w, int32_t h) : pixels(p), width(w), height(h) {}
  ConstPixelView(const PixelView& v) : pixels(v.pixels), width(v.width), height(v.height) {}
  size_t Stride() const { return static_cast<size_t>(width) * 4; }
  const uint8_t* Row(int32_t y) const { return pixels + Stride() * static_cast<size_t>(y); }
};
