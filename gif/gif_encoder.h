#pragma once
// GIF89a encoding of a screen recording: one global median-cut palette of at most
// 255 colours, 100 ms per frame, looping forever, and inter-frame differencing
// (each later frame holds only the box of changed indices, unchanged ones
// transparent). Portable: no platform header.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

// One recorded frame: width * height pixels of the bytes B, G, R, A, rows top to bottom.
using GifFrame = std::vector<uint8_t>;
// A recording's frames by address, each width * height * 4 bytes of that form: how the
// recorder hands over the frames it holds without copying them.
using GifFrameRefs = std::vector<const uint8_t*>;

struct GifEncodeOptions {
  // Encoding threads: 0 for one per core; 1 for the one-core encoder, whose bytes every
  // other count gives too (frames are compressed independently and written in order).
  unsigned threads = 0;
  // Called on the calling thread as frames reach the output, and at least every 50 ms
  // while it waits for them: (frames written, all frames).
  std::function<void(size_t, size_t)> progress;
  // Called as each run of frames starts to be compressed, on the thread compressing it
  // (a worker when there are several): (the run's first frame). Lets a test fail an
  // encoder's own allocation with std::bad_alloc, which fails the stream.
  std::function<void(size_t)> run_started;
};

// Never stands for a colour: unchanged pixels of later frames carry it.
inline constexpr uint8_t kGifTransparentIndex = 255;
// One entry per 5-bit red, green, blue triple.
inline constexpr size_t kGifLookupSize = 32768;
// 256 entries of R, G, B.
using GifColourTable = std::array<uint8_t, 768>;

// Median cut over every fourth frame's pixels on a 4-pixel grid. Colours are 0x00RRGGBB;
// the length is a power of two, at least 2 and at most 256.
std::vector<uint32_t> BuildGifPalette(const std::vector<GifFrame>& frames, int width, int height);
std::vector<uint32_t> BuildGifPalette(const GifFrameRefs& frames, int width, int height);
// BuildGifPalette, then "SaveGifToDisk palette=%d entries" in the run log.
std::vector<uint32_t> LearnGifPalette(const std::vector<GifFrame>& frames, int width, int height);
std::vector<uint32_t> LearnGifPalette(const GifFrameRefs& frames, int width, int height);

// The first min(palette size, 255) colours; every other entry, and always entry 255, black.
GifColourTable BuildGifColourTable(const std::vector<uint32_t>& palette);
// kGifLookupSize entries: the nearest colour-table entry 0..254 of each 5-bit triple,
// the lowest index on equal distance.
std::vector<uint8_t> BuildGifLookup(const GifColourTable& table);

inline uint32_t GifLookupKey(uint8_t red, uint8_t green, uint8_t blue) {
  return static_cast<uint32_t>(red >> 3) << 10 | static_cast<uint32_t>(green >> 3) << 5 |
         static_cast<uint32_t>(blue >> 3);
}

// Appends the image data of one image: the minimum code size 8, the LZW code stream in
// sub-blocks of at most 255 bytes, and the block terminator.
void LzwEncode(std::span<const uint8_t> indices, std::vector<uint8_t>& out);
std::vector<uint8_t> LzwEncode(std::span<const uint8_t> indices);

// The whole GIF byte stream of the frames (all width * height) into an open file, and
// "WriteGif diff: lut max=%d (must be <255) pal=%d" into the run log. False when the
// frames do not fit the size or a write failed; the file is flushed, never closed.
bool WriteGif(std::FILE* file, const std::vector<GifFrame>& frames, int width, int height,
              const std::vector<uint32_t>& palette, const GifEncodeOptions& options = {});
// The same for frames by address (which must each hold width * height pixels).
bool WriteGif(std::FILE* file, const GifFrameRefs& frames, int width, int height,
              const std::vector<uint32_t>& palette, const GifEncodeOptions& options = {});
// The same bytes in memory; empty when the frames do not fit the size.
std::vector<uint8_t> EncodeGif(const std::vector<GifFrame>& frames, int width, int height,
                               const std::vector<uint32_t>& palette, const GifEncodeOptions& options = {});
std::vector<uint8_t> EncodeGif(const GifFrameRefs& frames, int width, int height,
                               const std::vector<uint32_t>& palette, const GifEncodeOptions& options = {});

// Creates or truncates the file for binary writing; any path Windows can name, wide
// characters included. Null when it cannot be created.
std::FILE* OpenGifFile(const std::filesystem::path& path);
// OpenGifFile, WriteGif and close: true only when every byte reached the file.
bool WriteGifFile(const std::filesystem::path& path, const std::vector<GifFrame>& frames, int width,
                  int height, const std::vector<uint32_t>& palette);
bool WriteGifFile(const std::filesystem::path& path, const GifFrameRefs& frames, int width, int height,
                  const std::vector<uint32_t>& palette, const GifEncodeOptions& options = {});
