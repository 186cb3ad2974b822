#pragma once
// Turning a clipboard device-independent bitmap (the bytes of CF_DIB or CF_DIBV5: a
// BITMAPINFOHEADER, BITMAPV4HEADER or BITMAPV5HEADER, optional masks, pixels) into 32-bit
// top-down BGRA pixels. The block comes from another program: every size, offset and mask is
// checked against the block's length before a pixel is read, and nothing is allocated for a
// block that cannot hold the pixels its header promises. Portable; the clipboard reader and
// the overlay's paste use it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

constexpr int32_t kClipboardImageMaxSide = 19999;

struct ClipboardPixels {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bgra;  // width * height * 4, top row first, alpha 255
};

// 24 or 32 bits per pixel, BI_RGB or BI_BITFIELDS, width 1 .. 19999, |height| 1 .. 19999
// (negative: rows top to bottom). Each channel is taken by its mask and scaled to 0 .. 255;
// alpha is 255. Nothing for any other block, including one shorter than its pixels.
std::optional<ClipboardPixels> DecodeClipboardDib(const uint8_t* block, size_t block_size);

// The size rule a device-dependent clipboard bitmap must meet before its pixels are copied.
bool ClipboardImageSizeAcceptable(int64_t width, int64_t height);
