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

// Gives `pixels` room for `bytes`; it may throw std::bad_alloc.
using ClipboardPixelRoom = void (*)(std::vector<uint8_t>& pixels, size_t bytes);

// Sets the size and makes room for width * height BGRA pixels through `make_room` (a plain
// resize unless given). False when the memory left cannot hold them.
bool SizeClipboardPixels(ClipboardPixels& out, int32_t width, int32_t height, ClipboardPixelRoom make_room = nullptr);

// 24 or 32 bits per pixel, BI_RGB or BI_BITFIELDS, width 1 .. 19999, |height| 1 .. 19999
// (negative: rows top to bottom). Each channel is taken by its mask and scaled to 0 .. 255;
// alpha is 255. Nothing for any other block, including one shorter than its pixels, nor for
// pixels the memory left cannot hold.
std::optional<ClipboardPixels> DecodeClipboardDib(const uint8_t* block, size_t block_size,
                                                  ClipboardPixelRoom make_room = nullptr);

// The size rule a device-dependent clipboard bitmap must meet before its pixels are copied.
bool ClipboardImageSizeAcceptable(int64_t width, int64_t height);
