/*
 * Decodes a packed bitmap block into opaque BGRA rows, top row first. Header fields are read and
 * checked first, then the masks, pixel offset and row stride are settled, and only a block long
 * enough for all its rows leads to an allocation. Each pixel is then gathered into one 32-bit
 * value and split by the channel masks, so both depths share one path.
 */
#include "pins/clipboard_image_rules.h"

#include <new>

#include <bit>
#include <cstring>

namespace {

constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiBitfields = 3;
constexpr size_t kInfoHeaderSize = 40;

// Assembled from single bytes, low byte first, so the address needs no alignment.
uint32_t U32At(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

struct Channel {
  unsigned shift = 0;
  uint32_t mask = 0;  // shifted down
};

// A mask of 0xF800 gives shift 11 and mask 31; a zero mask stays zero and Extract returns 0 for
// it.
Channel ChannelOf(uint32_t mask) {
  Channel c;
  if (mask == 0) return c;
  c.shift = static_cast<unsigned>(std::countr_zero(mask));
  c.mask = mask >> c.shift;
  return c;
}

uint8_t Extract(uint32_t value, const Channel& c) {
  if (c.mask == 0) return 0;
  uint32_t v = (value >> c.shift) & c.mask;
  if (c.mask == 255) return static_cast<uint8_t>(v);
  // Scales to 0 .. 255, rounding down: 16 of 31 gives 131. The product needs 64 bits because a
  // mask may be up to 32 bits wide.
  return static_cast<uint8_t>(static_cast<uint64_t>(v) * 255 / c.mask);
}

}  // namespace

bool ClipboardImageSizeAcceptable(int64_t width, int64_t height) {
  return width > 0 && height > 0 && width <= kClipboardImageMaxSide && height <= kClipboardImageMaxSide;
}

std::optional<ClipboardPixels> DecodeClipboardDib(const uint8_t* block, size_t size) {
  if (block == nullptr || size < kInfoHeaderSize) return std::nullopt;
  const uint32_t header_size = U32At(block);
  const int32_t width = static_cast<int32_t>(U32At(block + 4));
  const int32_t raw_height = static_cast<int32_t>(U32At(block + 8));
  const uint16_t bits = U16At(block + 14);
  const uint32_t compression = U32At(block + 16);
  // Widened before negating, because the lowest 32-bit value has no positive counterpart in 32
  // bits.
  const int64_t height = raw_height < 0 ? -static_cast<int64_t>(raw_height) : raw_height;
  if (width <= 0 || raw_height == 0) return std::nullopt;
  if (!ClipboardImageSizeAcceptable(width, height)) return std::nullopt;
  if (bits != 24 && bits != 32) return std::nullopt;
  if (compression != kBiRgb && compression != kBiBitfields) return std::nullopt;

  // Rows are padded to 4 bytes: 5 pixels of 24 bits take 15 bytes and give a stride of 16.
  const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  uint32_t masks[3] = {0xFF0000, 0xFF00, 0xFF};
  uint64_t offset = header_size < kInfoHeaderSize ? kInfoHeaderSize : header_size;
  if (compression == kBiBitfields) {
    if (size < 52) return std::nullopt;  // the three masks must be inside the block
    for (int i = 0; i < 3; ++i) masks[i] = U32At(block + 40 + 4 * i);
    // After a 40-byte header the masks take 12 more bytes; a longer header already contains them
    // at the same place.
    offset = header_size == kInfoHeaderSize ? 52 : header_size;
  }
  // The first test keeps the subtraction from wrapping below zero.
  if (offset > size || size - offset < stride * static_cast<uint64_t>(height)) return std::nullopt;

  const Channel red = ChannelOf(masks[0]), green = ChannelOf(masks[1]), blue = ChannelOf(masks[2]);
  ClipboardPixels out;
  out.width = width;
  out.height = static_cast<int32_t>(height);
  try {
    out.bgra.resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // a picture larger than the memory left is no image
  }
  const bool top_down = raw_height < 0;
  const size_t bytes_per_pixel = bits / 8;
  for (int64_t y = 0; y < height; ++y) {
    // Bottom-up blocks store the last row first: with height 3, output row 0 reads stored row 2.
    int64_t source_row = top_down ? y : height - 1 - y;
    const uint8_t* row = block + offset + static_cast<uint64_t>(source_row) * stride;
    uint8_t* target = out.bgra.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * bytes_per_pixel;
      uint32_t value = bits == 32 ? U32At(p) : (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                                static_cast<uint32_t>(p[2]) << 16);
      target[4 * x + 0] = Extract(value, blue);
      target[4 * x + 1] = Extract(value, green);
      target[4 * x + 2] = Extract(value, red);
      target[4 * x + 3] = 255;
    }
  }
  return out;
}
