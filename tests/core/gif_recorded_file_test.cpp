// The GIF that the recording scenario (GifRecording.F2Picks..., under Wine) wrote, decoded by
// giflib and by ImageMagick: both show the animated window's pictures exactly, with the mouse
// cursor drawn where it rested. Runs when QUILLET_RECORDED_GIF names the file; skipped else.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "gif_test_support.h"
#include "tests/e2e/gif_animation.h"

namespace {

// Reads through the stream buffer, so no byte is dropped as white space. A file that cannot be
// opened gives an empty vector.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Every frame as R, G, B bytes, composed as a viewer shows it.
std::vector<std::vector<uint8_t>> GiflibFrames(const DecodedGif& gif) {
  std::vector<std::vector<uint8_t>> frames;
  for (const std::vector<uint8_t>& indices : ComposeShownIndices(gif)) {
    std::vector<uint8_t> rgb;
    rgb.reserve(indices.size() * 3);
    // Each index selects three bytes of the colour table: index 2 copies bytes 6 to 8.
    for (uint8_t i : indices) rgb.insert(rgb.end(), gif.colour_table.begin() + i * 3, gif.colour_table.begin() + i * 3 + 3);
    frames.push_back(std::move(rgb));
  }
  return frames;
}

// Coalescing turns each image into a full canvas, and the raw output is headerless R, G, B bytes,
// frame after frame. If the pipe cannot be opened the result is empty, which the caller's size
// check catches.
std::vector<uint8_t> ImageMagickFrames(const std::string& path) {
  std::vector<uint8_t> bytes;
  const std::string command = "convert '" + path + "' -coalesce -depth 8 rgb:-";
  std::FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  pclose(pipe);
  return bytes;
}

// Packs a pixel as 0xRRGGBB to compare with the animation's colours. The position is not checked,
// so callers must stay inside the frame.
uint32_t At(const std::vector<uint8_t>& rgb, int width, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * width + x) * 3;
  return static_cast<uint32_t>(rgb[i]) << 16 | static_cast<uint32_t>(rgb[i + 1]) << 8 | rgb[i + 2];
}

}  // namespace

TEST(GifRecordingFile, DecodesWithGiflibAndImageMagickToTheWindowsPicturesWithTheCursor) {
  const char* gif_path = std::getenv("QUILLET_RECORDED_GIF");
  if (gif_path == nullptr) GTEST_SKIP() << "QUILLET_RECORDED_GIF is not set";
  int offset_x = 0, offset_y = 0, cursor_x = 0, cursor_y = 0;
  // The text file beside the GIF shares its name up to the last dot, so a.gif goes with a.txt. It
  // holds four numbers: the recorded area's offset in the window, then the cursor position in the
  // frame.
  std::ifstream(std::string(gif_path, std::string(gif_path).rfind('.')) + ".txt") >> offset_x >> offset_y >>
      cursor_x >> cursor_y;

  std::optional<DecodedGif> gif = DecodeGif(ReadBytes(gif_path));
  ASSERT_TRUE(gif.has_value()) << "giflib rejects " << gif_path;
  EXPECT_TRUE(gif->loops_forever);
  ASSERT_GE(gif->images.size(), 5u);
  for (const DecodedImage& image : gif->images) EXPECT_EQ(image.delay, 10);
  const int w = gif->width, h = gif->height;
  const std::vector<std::vector<uint8_t>> frames = GiflibFrames(*gif);

  const std::vector<uint8_t> magick = ImageMagickFrames(gif_path);
  // This has to stop the test on a mismatch, because the comparison below steps through magick by
  // whole frames.
  ASSERT_EQ(magick.size(), frames.size() * static_cast<size_t>(w) * h * 3) << "ImageMagick's frames";
  for (size_t f = 0; f < frames.size(); ++f)
    EXPECT_TRUE(std::equal(frames[f].begin(), frames[f].end(), magick.begin() + f * frames[f].size()))
        << "ImageMagick and giflib agree on frame " << f;

  // The cursor's picture lies within a box from its position; everything else is the picture
  // the window showed, found by the number it carries.
  auto in_cursor = [&](int x, int y) { return x >= cursor_x - 2 && x < cursor_x + 40 && y >= cursor_y - 2 && y < cursor_y + 40; };
  std::set<int> pictures;
  for (size_t f = 0; f < frames.size(); ++f) {
    int k = 0;
    for (int bit = 0; bit < gif_animation::kBits; ++bit) {
      // Samples 8 pixels into each bit cell, with the offset taken off to turn window into frame
      // coordinates. The lowest bit comes first, so cells 0 and 2 set give k = 5.
      const int x = gif_animation::kBitsX + bit * gif_animation::kBitCell + 8 - offset_x;
      const int y = gif_animation::kBitsY + 8 - offset_y;
      if (At(frames[f], w, x, y) == gif_animation::kColours[4]) k |= 1 << bit;
    }
    pictures.insert(k);
    int wrong = 0, cursor_pixels = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const uint32_t seen = At(frames[f], w, x, y);
        // Pixels in the 42 x 42 cursor box are never compared with the picture; only pure black
        // and white ones are counted. Elsewhere the offset is added back to ask for the window's
        // colour.
        if (in_cursor(x, y)) {
          cursor_pixels += seen == 0x000000 || seen == 0xFFFFFF;
        } else if (seen != gif_animation::Colour(x + offset_x, y + offset_y, k)) {
          ++wrong;
        }
      }
    EXPECT_EQ(wrong, 0) << "frame " << f << " shows picture " << k;
    EXPECT_GE(cursor_pixels, 20) << "frame " << f << ": the cursor is drawn where it rested";
  }
  // The set drops repeats, so a recording stuck on one picture fails here even if each frame is
  // right.
  EXPECT_GE(pictures.size(), 2u) << "the animation moved during the recording";
}
