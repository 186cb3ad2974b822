// The GIF89a byte stream: header, global table, looping, one image per frame.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/run_log.h"
#include "gif/gif_encoder.h"

namespace {

constexpr uint8_t kFirstFramePacked = 0x04;  // leave in place, no transparency
constexpr uint8_t kLaterFramePacked = 0x05;  // leave in place, transparency on
constexpr uint16_t kDelayHundredths = 10;
constexpr size_t kFlushBytes = 1 << 20;

void PutU16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void PutBytes(std::vector<uint8_t>& out, const char* bytes, size_t count) {
  out.insert(out.end(), bytes, bytes + count);
}

void PutHead(std::vector<uint8_t>& out, int width, int height, const GifColourTable& table) {
  PutBytes(out, "GIF89a", 6);
  PutU16(out, static_cast<uint32_t>(width));
  PutU16(out, static_cast<uint32_t>(height));
  out.push_back(0xF7);  // global table of 256, 8-bit colour resolution, not sorted
  out.push_back(0);     // background index
  out.push_back(0);     // aspect
  out.insert(out.end(), table.begin(), table.end());
  PutBytes(out,
           "\x21\xFF\x0B"
           "NETSCAPE2.0"
           "\x03\x01\x00\x00\x00",
           19);
}

void PutImageHead(std::vector<uint8_t>& out, uint8_t packed, int left, int top, int width, int height) {
  const uint8_t control[] = {
      0x21, 0xF9, 0x04, packed, kDelayHundredths & 0xFF, kDelayHundredths >> 8, kGifTransparentIndex, 0x00};
  out.insert(out.end(), control, control + sizeof control);
  out.push_back(0x2C);
  PutU16(out, static_cast<uint32_t>(left));
  PutU16(out, static_cast<uint32_t>(top));
  PutU16(out, static_cast<uint32_t>(width));
  PutU16(out, static_cast<uint32_t>(height));
  out.push_back(0x00);  // no local table, not interlaced
}

void MapPixels(const uint8_t* pixels, size_t count, const uint8_t* lookup, uint8_t* indices) {
  if constexpr (std::endian::native == std::endian::little) {
    // The pixel as one word B | G << 8 | R << 16: the key's three 5-bit fields in one go.
    for (size_t i = 0; i < count; ++i) {
      uint32_t v;
      std::memcpy(&v, pixels + i * 4, 4);
      indices[i] = lookup[(v >> 9 & 0x7C00) | (v >> 6 & 0x3E0) | (v >> 3 & 0x1F)];
    }
  } else {
    for (size_t i = 0; i < count; ++i, pixels += 4)
      indices[i] = lookup[GifLookupKey(pixels[2], pixels[1], pixels[0])];
  }
}

// Offset of the first pixel that differs in a[0, pixels) and b, or `pixels` when none.
size_t FirstChangedPixel(const uint8_t* a, const uint8_t* b, size_t pixels) {
  constexpr size_t kChunk = 16;  // pixels compared at once
  size_t i = 0;
  while (i + kChunk <= pixels && std::memcmp(a + i * 4, b + i * 4, kChunk * 4) == 0) i += kChunk;
  while (i < pixels && std::memcmp(a + i * 4, b + i * 4, 4) == 0) ++i;
  return i;
}

// One past the last pixel that differs in a[0, pixels) and b, where some pixel does.
size_t EndOfChangedPixels(const uint8_t* a, const uint8_t* b, size_t pixels) {
  constexpr size_t kChunk = 16;
  size_t end = pixels;
  while (end >= kChunk && std::memcmp(a + (end - kChunk) * 4, b + (end - kChunk) * 4, kChunk * 4) == 0)
    end -= kChunk;
  while (std::memcmp(a + (end - 1) * 4, b + (end - 1) * 4, 4) == 0) --end;
  return end;
}

struct ChangeBox {
  int left = 0, top = 0, right = -1, bottom = -1;  // inclusive; right < left when nothing changed
  bool Empty() const { return right < left; }
};

// Index frame of `frame` (the first one of the recording).
void MapFrame(const GifFrame& frame, const std::vector<uint8_t>& lookup, std::vector<uint8_t>& indices) {
  MapPixels(frame.data(), indices.size(), lookup.data(), indices.data());
}

// Index frame of `frame` after `before`, whose indices are `before_indices`, and the
// box of the indices that changed. Pixels equal to those before keep their indices
// (in a screen recording most do), so only rows and spans whose pixels changed are
// mapped and compared.
ChangeBox MapFrameAfter(const GifFrame& frame, const GifFrame& before,
                        const std::vector<uint8_t>& before_indices, const std::vector<uint8_t>& lookup,
                        int width, int height, std::vector<uint8_t>& indices) {
  ChangeBox box;
  box.left = width;
  const size_t w = static_cast<size_t>(width);
  for (size_t y = 0; y < static_cast<size_t>(height); ++y) {
    const uint8_t* row = frame.data() + y * w * 4;
    const uint8_t* old_row = before.data() + y * w * 4;
    uint8_t* out = indices.data() + y * w;
    const uint8_t* old_out = before_indices.data() + y * w;
    if (std::memcmp(row, old_row, w * 4) == 0) {
      std::memcpy(out, old_out, w);
      continue;
    }
    const size_t first = FirstChangedPixel(row, old_row, w);
    const size_t end = EndOfChangedPixels(row, old_row, w);
    std::memcpy(out, old_out, first);
    MapPixels(row + first * 4, end - first, lookup.data(), out + first);
    std::memcpy(out + end, old_out + end, w - end);

    size_t left = first, right = end;  // right is one past
    while (left < end && out[left] == old_out[left]) ++left;
    if (left == end) continue;  // new pixels, same indices
    while (out[right - 1] == old_out[right - 1]) --right;
    if (box.Empty()) box.top = static_cast<int>(y);
    box.bottom = static_cast<int>(y);
    box.left = std::min(box.left, static_cast<int>(left));
    box.right = std::max(box.right, static_cast<int>(right - 1));
  }
  return box;
}

// Changed indices inside the box; 255 where nothing changed.
void CutChanges(const std::vector<uint8_t>& previous, const std::vector<uint8_t>& current, int width,
                const ChangeBox& box, std::vector<uint8_t>& image) {
  const size_t box_width = static_cast<size_t>(box.right - box.left + 1);
  image.resize(box_width * static_cast<size_t>(box.bottom - box.top + 1));
  uint8_t* out = image.data();
  for (int y = box.top; y <= box.bottom; ++y) {
    const size_t start = static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(box.left);
    const uint8_t* a = previous.data() + start;
    const uint8_t* b = current.data() + start;
    for (size_t x = 0; x < box_width; ++x) out[x] = a[x] == b[x] ? kGifTransparentIndex : b[x];
    out += box_width;
  }
}

bool FramesFit(const std::vector<GifFrame>& frames, int width, int height) {
  if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return false;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  return std::all_of(frames.begin(), frames.end(), [&](const GifFrame& f) { return f.size() == bytes; });
}

// Builds the stream in `out` and calls `flush(out)` whenever it has grown past
// kFlushBytes and at the end; the flush may take the bytes away (and empty `out`) or
// leave them, and returns false when it could not take them.
template <typename Flush>
bool EncodeStream(const std::vector<GifFrame>& frames, int width, int height,
                  const std::vector<uint32_t>& palette, std::vector<uint8_t>& out, Flush flush) {
  const GifColourTable table = BuildGifColourTable(palette);
  const std::vector<uint8_t> lookup = BuildGifLookup(table);
  LogLine(L"WriteGif diff: lut max=%d (must be <255) pal=%d",
          static_cast<int>(*std::max_element(lookup.begin(), lookup.end())),
          static_cast<int>(palette.size()));

  bool ok = true;
  PutHead(out, width, height, table);
  const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<uint8_t> previous(pixels), current(pixels), image;
  for (size_t f = 0; f < frames.size(); ++f) {
    if (f == 0) {
      MapFrame(frames[f], lookup, current);
      PutImageHead(out, kFirstFramePacked, 0, 0, width, height);
      LzwEncode(current, out);
    } else {
      const ChangeBox box = MapFrameAfter(frames[f], frames[f - 1], previous, lookup, width, height, current);
      if (box.Empty()) {
        PutImageHead(out, kLaterFramePacked, 0, 0, 1, 1);
        const uint8_t transparent = kGifTransparentIndex;
        LzwEncode(std::span<const uint8_t>(&transparent, 1), out);
      } else {
        CutChanges(previous, current, width, box, image);
        PutImageHead(out, kLaterFramePacked, box.left, box.top, box.right - box.left + 1,
                     box.bottom - box.top + 1);
        LzwEncode(image, out);
      }
    }
    std::swap(previous, current);
    if (out.size() >= kFlushBytes) ok = flush(out) && ok;
  }
  out.push_back(0x3B);
  return flush(out) && ok;
}

}  // namespace

bool WriteGif(std::FILE* file, const std::vector<GifFrame>& frames, int width, int height,
              const std::vector<uint32_t>& palette) {
  if (file == nullptr || !FramesFit(frames, width, height)) return false;
  std::vector<uint8_t> out;
  out.reserve(kFlushBytes + (1 << 16));
  bool ok = EncodeStream(frames, width, height, palette, out, [file](std::vector<uint8_t>& bytes) {
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    bytes.clear();
    return written;
  });
  ok = std::fflush(file) == 0 && ok;
  return ok && std::ferror(file) == 0;
}

std::vector<uint8_t> EncodeGif(const std::vector<GifFrame>& frames, int width, int height,
                               const std::vector<uint32_t>& palette) {
  std::vector<uint8_t> gif;
  if (!FramesFit(frames, width, height)) return gif;
  EncodeStream(frames, width, height, palette, gif, [](std::vector<uint8_t>&) { return true; });
  return gif;
}
