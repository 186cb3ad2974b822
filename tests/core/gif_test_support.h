/*
 * Checks the encoder by a round trip: ExpectShowsFrames encodes frames, has giflib decode them,
 * replays the images on a canvas and compares the result with the same frames mapped straight
 * through the lookup table. Comparisons are made on colour-table indices rather than colours,
 * because the encoder also decides by index what has changed. Index 255 is kept for transparency
 * throughout. Frames are rows of B, G, R, A bytes without padding.
 */
#pragma once
// Test helpers: decode a GIF with giflib (a decoder nobody here wrote), compose its
// frames as a viewer shows them, and build frames.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "gif/gif_encoder.h"

// The -1 defaults of disposal and delay remain when an image has no graphics control block, so a
// missing block cannot pass for a decoded 0.
struct DecodedImage {
  int left = 0, top = 0, width = 0, height = 0;
  bool interlaced = false;
  bool local_table = false;
  int disposal = -1;
  int delay = -1;
  int transparent = NO_TRANSPARENT_COLOR;
  std::vector<uint8_t> raster;  // width * height indices
};

struct DecodedGif {
  int width = 0, height = 0;
  int colour_resolution = 0;
  int background = -1;
  std::vector<uint8_t> colour_table;  // R, G, B per entry
  bool loops_forever = false;
  std::vector<DecodedImage> images;
};

namespace gif_test {

// The bytes are borrowed, so the vector must outlive the giflib handle that reads through this.
struct MemoryReader {
  const std::vector<uint8_t>* bytes;
  size_t offset;
};

inline int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int count) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  size_t left = reader->bytes->size() - reader->offset;
  // Near the end of the data fewer bytes than asked for are returned, which is how giflib learns
  // that the stream is cut short.
  size_t n = static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
  std::memcpy(buffer, reader->bytes->data() + reader->offset, n);
  reader->offset += n;
  return static_cast<int>(n);
}

inline bool IsInfiniteLoop(const ExtensionBlock* blocks, int count) {
  // The loop count is held in the block after the application block, hence the bound i + 1 <
  // count. The first NETSCAPE block decides the answer; a count of 0, in the last two bytes, means
  // forever.
  for (int i = 0; i + 1 < count; ++i) {
    if (blocks[i].Function == APPLICATION_EXT_FUNC_CODE && blocks[i].ByteCount == 11 &&
        std::memcmp(blocks[i].Bytes, "NETSCAPE2.0", 11) == 0) {
      const ExtensionBlock& sub = blocks[i + 1];
      return sub.Function == CONTINUE_EXT_FUNC_CODE && sub.ByteCount == 3 && sub.Bytes[0] == 1 &&
             sub.Bytes[1] == 0 && sub.Bytes[2] == 0;
    }
  }
  return false;
}

}  // namespace gif_test

// Null when giflib rejects the stream.
inline std::optional<DecodedGif> DecodeGif(const std::vector<uint8_t>& bytes) {
  gif_test::MemoryReader reader{&bytes, 0};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, gif_test::ReadFromMemory, &error);
  if (gif == nullptr) return std::nullopt;
  std::optional<DecodedGif> result;
  // A stream that fails here leaves result empty but still reaches DGifCloseFile, so the handle is
  // released on both paths.
  if (DGifSlurp(gif) == GIF_OK) {
    DecodedGif d;
    d.width = gif->SWidth;
    d.height = gif->SHeight;
    d.colour_resolution = gif->SColorResolution;
    d.background = gif->SBackGroundColor;
    if (gif->SColorMap != nullptr) {
      for (int i = 0; i < gif->SColorMap->ColorCount; ++i) {
        const GifColorType& c = gif->SColorMap->Colors[i];
        d.colour_table.insert(d.colour_table.end(), {c.Red, c.Green, c.Blue});
      }
    }
    // giflib attaches extension blocks to the image that follows them, so the looping extension,
    // written ahead of the first image, is found there.
    if (gif->ImageCount > 0) {
      d.loops_forever = gif_test::IsInfiniteLoop(gif->SavedImages[0].ExtensionBlocks,
                                                 gif->SavedImages[0].ExtensionBlockCount);
    }
    for (int i = 0; i < gif->ImageCount; ++i) {
      const SavedImage& saved = gif->SavedImages[i];
      DecodedImage image;
      image.left = saved.ImageDesc.Left;
      image.top = saved.ImageDesc.Top;
      image.width = saved.ImageDesc.Width;
      image.height = saved.ImageDesc.Height;
      image.interlaced = saved.ImageDesc.Interlace;
      image.local_table = saved.ImageDesc.ColorMap != nullptr;
      GraphicsControlBlock control{};
      if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
        image.disposal = control.DisposalMode;
        image.delay = control.DelayTime;
        image.transparent = control.TransparentColor;
      }
      // The pixels are copied because DGifCloseFile frees the ones giflib holds.
      image.raster.assign(saved.RasterBits,
                          saved.RasterBits + static_cast<size_t>(image.width) * image.height);
      d.images.push_back(std::move(image));
    }
    result = std::move(d);
  }
  DGifCloseFile(gif, &error);
  return result;
}

// The colour-table indices on screen after each image (every image here leaves its
// pixels in place, and transparent ones show what was there).
inline std::vector<std::vector<uint8_t>> ComposeShownIndices(const DecodedGif& gif) {
  std::vector<std::vector<uint8_t>> shown;
  std::vector<uint8_t> canvas(static_cast<size_t>(gif.width) * gif.height, 0);
  for (const DecodedImage& image : gif.images) {
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        uint8_t index = image.raster[static_cast<size_t>(y) * image.width + x];
        // Skipping the pixel is what lets an earlier image show through. The first image has no
        // transparent index, so an index of 255 in it would be drawn.
        if (image.transparent != NO_TRANSPARENT_COLOR && index == image.transparent) continue;
        int cx = image.left + x, cy = image.top + y;
        if (cx < gif.width && cy < gif.height) canvas[static_cast<size_t>(cy) * gif.width + cx] = index;
      }
    }
    // A copy is stored and the canvas is carried on to the next image uncleared, matching images
    // that are left in place.
    shown.push_back(canvas);
  }
  return shown;
}

// The index of every pixel of a frame through the lookup table.
inline std::vector<uint8_t> MapToIndices(const GifFrame& frame, const std::vector<uint8_t>& lookup) {
  std::vector<uint8_t> indices(frame.size() / 4);
  for (size_t i = 0; i < indices.size(); ++i) {
    // Red is byte 2 and blue byte 0 of a pixel, so the order is turned round for the key.
    indices[i] = lookup[GifLookupKey(frame[i * 4 + 2], frame[i * 4 + 1], frame[i * 4])];
  }
  return indices;
}

// A frame of one colour (0x00RRGGBB), alpha 255.
inline GifFrame SolidFrame(int width, int height, uint32_t colour) {
  GifFrame frame(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < frame.size(); i += 4) {
    frame[i] = static_cast<uint8_t>(colour);
    frame[i + 1] = static_cast<uint8_t>(colour >> 8);
    frame[i + 2] = static_cast<uint8_t>(colour >> 16);
    frame[i + 3] = 255;
  }
  return frame;
}

inline void SetPixel(GifFrame& frame, int width, int x, int y, uint32_t colour) {
  // The caller keeps x below width and y below height; x == width would land on the first pixel of
  // the next row. In a frame 8 wide, (5, 3) starts at byte (3 * 8 + 5) * 4 = 116.
  uint8_t* p = frame.data() + (static_cast<size_t>(y) * width + x) * 4;
  p[0] = static_cast<uint8_t>(colour);
  p[1] = static_cast<uint8_t>(colour >> 8);
  p[2] = static_cast<uint8_t>(colour >> 16);
  p[3] = 255;
}

// The image a later frame must carry: the bounding box of the indices that changed,
// 255 for the unchanged ones inside it; one transparent pixel at (0, 0) when none did.
inline DecodedImage ExpectedChangeImage(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after,
                                        int width, int height) {
  // The box starts inside out, so the first changed pixel sets all four sides, and right stays at
  // -1 when nothing changed. The sides are inclusive, hence the + 1 in the sizes below.
  int left = width, top = height, right = -1, bottom = -1;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      if (before[static_cast<size_t>(y) * width + x] == after[static_cast<size_t>(y) * width + x]) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  DecodedImage image;
  if (right < 0) {
    image.width = image.height = 1;
    image.raster = {255};
    return image;
  }
  image.left = left;
  image.top = top;
  image.width = right - left + 1;
  image.height = bottom - top + 1;
  for (int y = top; y <= bottom; ++y) {
    for (int x = left; x <= right; ++x) {
      size_t at = static_cast<size_t>(y) * width + x;
      image.raster.push_back(before[at] == after[at] ? 255 : after[at]);
    }
  }
  return image;
}

// Every frame is shown, after composing, exactly as its palette-mapped indices, and
// every later frame carries only its changes.
inline void ExpectShowsFrames(const std::vector<GifFrame>& frames, int width, int height) {
  std::vector<uint32_t> palette = BuildGifPalette(frames, width, height);
  std::vector<uint8_t> gif = EncodeGif(frames, width, height, palette);
  std::optional<DecodedGif> decoded = DecodeGif(gif);
  // A failed ASSERT leaves this helper but not the test that called it.
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->images.size(), frames.size());
  EXPECT_EQ(decoded->width, width);
  EXPECT_EQ(decoded->height, height);
  EXPECT_TRUE(decoded->loops_forever);
  GifColourTable table = BuildGifColourTable(palette);
  // The whole table is compared, including the entries after the end of a short palette.
  EXPECT_EQ(decoded->colour_table, std::vector<uint8_t>(table.begin(), table.end()));
  std::vector<std::vector<uint8_t>> shown = ComposeShownIndices(*decoded);
  const std::vector<uint8_t> lookup = BuildGifLookup(table);
  std::vector<uint8_t> previous;
  for (size_t f = 0; f < frames.size(); ++f) {
    const DecodedImage& image = decoded->images[f];
    EXPECT_EQ(image.delay, 10) << f;
    EXPECT_EQ(image.disposal, DISPOSE_DO_NOT) << f;
    // The first frame has nothing beneath it to show through, so it must not declare a transparent
    // index.
    EXPECT_EQ(image.transparent, f == 0 ? NO_TRANSPARENT_COLOR : 255) << f;
    EXPECT_FALSE(image.interlaced);
    EXPECT_FALSE(image.local_table);
    std::vector<uint8_t> mapped = MapToIndices(frames[f], lookup);
    ASSERT_EQ(shown[f], mapped) << "frame " << f;
    if (f > 0) {
      // The previous frame's mapped indices serve as the base, so two colours that share an index
      // count as unchanged.
      DecodedImage expected = ExpectedChangeImage(previous, mapped, width, height);
      EXPECT_EQ(image.left, expected.left) << f;
      EXPECT_EQ(image.top, expected.top) << f;
      EXPECT_EQ(image.width, expected.width) << f;
      EXPECT_EQ(image.height, expected.height) << f;
      EXPECT_EQ(image.raster, expected.raster) << f;
    }
    previous = std::move(mapped);
  }
}
