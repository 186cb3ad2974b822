// The GIF byte stream: layout, differencing, what a decoder shows, the run log lines
// and writing files.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "gif/gif_encoder.h"
#include "tests/core/gif_test_support.h"

namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

// Header (13) + colour table (768) + looping extension (19).
constexpr size_t kFirstImageAt = 800;

// Takes ints so that characters and hex values can be mixed in one list without a narrowing error.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// A range past the end gives an empty vector, so a stream that is too short fails the comparison
// instead of being read out of bounds.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t at, size_t count) {
  if (at + count > bytes.size()) return {};
  return std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + count);
}

}  // namespace

// Comparing the whole stream catches a misplaced or extra byte that a tolerant decoder might let
// pass. The second frame must be written even though it changes nothing, since its delay is part
// of the playing time.
TEST(GifWriter, TwoIdenticalOnePixelFramesByteForByte) {
  const uint32_t colour = 0x123456;
  std::vector<GifFrame> frames = {SolidFrame(1, 1, colour), SolidFrame(1, 1, colour)};
  std::vector<uint32_t> palette = BuildGifPalette(frames, 1, 1);
  ASSERT_EQ(palette, (std::vector<uint32_t>{colour, 0}));

  std::vector<uint8_t> expected =
      Bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0xF7, 0, 0, 0x12, 0x34, 0x56});
  // Pads the table to its full 256 entries of three bytes with zeros, so the extension that
  // follows starts at byte 781.
  expected.resize(13 + 768, 0);
  for (int v : std::initializer_list<int>{
           0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0,
           // first frame: leave in place, no transparency, 10/100 s; full image, index 0
           0x21, 0xF9, 0x04, 0x04, 0x0A, 0x00, 0xFF, 0x00, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00, 0x08, 0x04,
           0x00, 0x01, 0x04, 0x04, 0x00,
           // second frame: nothing changed, one transparent pixel at (0, 0)
           0x21, 0xF9, 0x04, 0x05, 0x0A, 0x00, 0xFF, 0x00, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x00, 0x08, 0x04,
           0x00, 0xFF, 0x05, 0x04, 0x00, 0x3B}) {
    expected.push_back(static_cast<uint8_t>(v));
  }
  EXPECT_EQ(EncodeGif(frames, 1, 1, palette), expected);
}

TEST(GifWriter, OneFrameIsOneFullOpaqueImage) {
  const int width = 300, height = 7;  // width takes both bytes of its field
  GifFrame frame = SolidFrame(width, height, kWhite);
  // Paints one pixel in each column, with 300 different colours, more than one byte can index, so
  // some must share an entry. The product passes 24 bits from x = 254 on, and the mask wraps it.
  for (int x = 0; x < width; ++x) SetPixel(frame, width, x, x % height, (x * 0x010305u) & 0xFFFFFF);
  std::vector<uint32_t> palette = BuildGifPalette({frame}, width, height);
  std::vector<uint8_t> gif = EncodeGif({frame}, width, height, palette);

  // 300 is 0x012C, written low byte first as 0x2C, 0x01. The same two bytes return in the image
  // descriptor below.
  EXPECT_EQ(Slice(gif, 0, 13), Bytes({'G', 'I', 'F', '8', '9', 'a', 0x2C, 0x01, 7, 0, 0xF7, 0, 0}));
  EXPECT_EQ(Slice(gif, kFirstImageAt, 18),
            Bytes({0x21, 0xF9, 0x04, 0x04, 0x0A, 0x00, 0xFF, 0x00, 0x2C, 0, 0, 0, 0, 0x2C, 0x01, 7, 0, 0}));
  EXPECT_EQ(gif.back(), 0x3B);
  // The slices above cover the layout; the pixels themselves are checked by decoding.
  ExpectShowsFrames({frame}, width, height);
}

TEST(GifWriter, UnchangedIndicesGiveOneTransparentPixel) {
  // The second frame's pixels differ only below the lookup table's 5-bit steps.
  GifFrame first = SolidFrame(8, 6, 0x808080);
  // 0x80, 0x83, 0x85 and 0x87 all give 16 when shifted right by 3, so both greys reach the same
  // lookup entry. An encoder that compared raw pixels would write a full image here.
  GifFrame nudged = SolidFrame(8, 6, 0x838587);
  for (const GifFrame& second : {first, nudged}) {
    std::vector<GifFrame> frames = {first, second};
    std::vector<uint8_t> gif = EncodeGif(frames, 8, 6, BuildGifPalette(frames, 8, 6));
    const std::vector<uint8_t> tail =
        Bytes({0x21, 0xF9, 0x04, 0x05, 0x0A, 0x00, 0xFF, 0x00, 0x2C, 0,    0,    0,    0,
               1,    0,    1,    0,    0,    0x08, 0x04, 0x00, 0xFF, 0x05, 0x04, 0x00, 0x3B});
    // Keeps the unsigned subtraction below from wrapping when the stream is too short.
    ASSERT_GT(gif.size(), tail.size());
    EXPECT_EQ(Slice(gif, gif.size() - tail.size(), tail.size()), tail);
  }
}

TEST(GifWriter, OneChangedPixelIsAOnePixelImageAtItsPlace) {
  // Only white is sampled, so the palette is four whites and black maps to index 4, the
  // first black filler.
  std::vector<GifFrame> frames = {SolidFrame(8, 6, kWhite), SolidFrame(8, 6, kWhite)};
  SetPixel(frames[1], 8, 5, 3, kBlack);
  std::vector<uint8_t> gif = EncodeGif(frames, 8, 6, BuildGifPalette(frames, 8, 6));
  // The image sits at left 5, top 3, each as two bytes with the low one first, and measures 1 x 1.
  const std::vector<uint8_t> tail =
      Bytes({0x21, 0xF9, 0x04, 0x05, 0x0A, 0x00, 0xFF, 0x00, 0x2C, 5,    0,    3,    0,
             1,    0,    1,    0,    0,    0x08, 0x04, 0x00, 0x09, 0x04, 0x04, 0x00, 0x3B});
  ASSERT_GT(gif.size(), tail.size());
  EXPECT_EQ(Slice(gif, gif.size() - tail.size(), tail.size()), tail);
}

TEST(GifWriter, ChangesAreCutToTheirBoundingBoxWithTheRestTransparent) {
  const int width = 8, height = 6;
  std::vector<GifFrame> frames = {SolidFrame(width, height, kWhite), SolidFrame(width, height, kWhite)};
  SetPixel(frames[1], width, 1, 4, kBlack);
  SetPixel(frames[1], width, 6, 1, kBlack);
  std::vector<uint32_t> palette = BuildGifPalette(frames, width, height);
  std::optional<DecodedGif> decoded = DecodeGif(EncodeGif(frames, width, height, palette));
  ASSERT_TRUE(decoded.has_value());
  ASSERT_EQ(decoded->images.size(), 2u);
  const DecodedImage& image = decoded->images[1];
  EXPECT_EQ(image.left, 1);
  EXPECT_EQ(image.top, 1);
  EXPECT_EQ(image.width, 6);
  EXPECT_EQ(image.height, 4);
  // The changes at (1, 4) and (6, 1) span columns 1 to 6 and rows 1 to 4, so the image has 6 * 4 =
  // 24 pixels. Positions in it count from that corner: (6, 1) becomes column 5 of row 0.
  std::vector<uint8_t> expected(24, 255);
  expected[0 * 6 + 5] = 4;  // (6, 1)
  expected[3 * 6 + 0] = 4;  // (1, 4)
  EXPECT_EQ(image.raster, expected);
}

TEST(GifWriter, ScreenLikeRecordingShowsEveryFrame) {
  // A static window with a moving block, a frame with no change, a full repaint and a
  // change along the last row and column.
  const int width = 96, height = 64;
  GifFrame desk = SolidFrame(width, height, 0x3A6EA5);
  for (int y = 8; y < 56; ++y) {
    for (int x = 10; x < 86; ++x)
      SetPixel(desk, width, x, y, y < 14 ? 0x1F1F1F : (x + y) % 9 ? 0xF0F0F0 : 0x202020);
  }
  std::vector<GifFrame> frames;
  for (int step = 0; step < 6; ++step) {
    GifFrame frame = desk;
    for (int y = 20; y < 30; ++y) {
      // The block is 10 wide and moves by 9, so it covers columns 12 to 21, then 21 to 30. The
      // change has to repaint the desk where the block was as well as draw it where it is now.
      for (int x = 12 + step * 9; x < 22 + step * 9; ++x) SetPixel(frame, width, x, y, 0xE04040);
    }
    frames.push_back(frame);
  }
  frames.push_back(frames.back());
  frames.push_back(SolidFrame(width, height, 0x40C040));
  GifFrame edge = frames.back();
  // With the next line this gives a box from (7, 3) to (95, 63). It touches the last column and
  // the last row, where a box that is one short would lose a pixel.
  SetPixel(edge, width, width - 1, 3, 0x000000);
  SetPixel(edge, width, 7, height - 1, 0xFFFFFF);
  frames.push_back(edge);
  ExpectShowsFrames(frames, width, height);
}

// In the last two cases the frame has just the byte count its dimensions call for, so the
// dimensions must be checked on their own. The short frame has 63 bytes instead of 64.
TEST(GifWriter, RefusesFramesOfAnotherSize) {
  std::vector<uint32_t> palette = {0, 0};
  struct Case {
    const char* name;
    std::vector<GifFrame> frames;
    int width, height;
  };
  const Case cases[] = {
      {"short frame", {SolidFrame(4, 4, 0), GifFrame(4 * 4 * 4 - 1)}, 4, 4},
      {"zero width", {GifFrame()}, 0, 4},
      {"width beyond 16 bits", {GifFrame(65536 * 4)}, 65536, 1},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(EncodeGif(c.frames, c.width, c.height, palette).empty()) << c.name;
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_FALSE(WriteGif(file, c.frames, c.width, c.height, palette)) << c.name;
    // A refusal has to come before the first byte is written, otherwise the file would hold the
    // start of a GIF.
    EXPECT_EQ(std::ftell(file), 0) << c.name;
    std::fclose(file);
  }
}

// Gives each test a directory named after it, emptied before use in case an earlier run left files
// behind, and removed afterwards.
class GifFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("quillet_gif_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // This iterator reads raw bytes; a formatted one would skip those that look like white space.
    // A file that cannot be opened gives an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path dir_;
};

TEST_F(GifFiles, WritesTheSameBytesToAFileWithAWideName) {
  std::vector<GifFrame> frames = {SolidFrame(40, 30, 0x204080), SolidFrame(40, 30, 0x204080)};
  SetPixel(frames[1], 40, 39, 29, 0xFFFFFF);
  std::vector<uint32_t> palette = BuildGifPalette(frames, 40, 30);
  const std::filesystem::path path = dir_ / std::filesystem::path(u8"Quillet_录屏_ü.gif");
  ASSERT_TRUE(WriteGifFile(path, frames, 40, 30, palette));
  EXPECT_EQ(ReadAll(path), EncodeGif(frames, 40, 30, palette));

  // A second save over the same name replaces it.
  std::vector<GifFrame> one = {frames[0]};
  // One frame makes a shorter file than two, so the comparison would show leftover bytes if the
  // old content were not cut off.
  ASSERT_TRUE(WriteGifFile(path, one, 40, 30, palette));
  EXPECT_EQ(ReadAll(path), EncodeGif(one, 40, 30, palette));
}

TEST_F(GifFiles, ReportsFilesThatCannotBeWritten) {
  std::vector<GifFrame> frames = {SolidFrame(16, 16, 0x808080)};
  std::vector<uint32_t> palette = BuildGifPalette(frames, 16, 16);
  EXPECT_EQ(OpenGifFile(dir_ / "missing" / "a.gif"), nullptr);
  EXPECT_FALSE(WriteGifFile(dir_ / "missing" / "a.gif", frames, 16, 16, palette));
  EXPECT_FALSE(WriteGif(nullptr, frames, 16, 16, palette));
  // This Linux device opens normally and fails on writing. So small a GIF may stay in the stdio
  // buffer until it is flushed, so the result of the flush or close has to count too.
  if (std::filesystem::exists("/dev/full")) {
    EXPECT_FALSE(WriteGifFile("/dev/full", frames, 16, 16, palette)) << "a full disk is not a saved file";
  }
}

TEST_F(GifFiles, LogsThePaletteAndTheLookupTable) {
  // Sends the log to the test's own directory. The variable belongs to the whole process, so it is
  // unset below before other tests run.
  ASSERT_EQ(setenv("QUILLET_LOG_DIR", dir_.c_str(), 1), 0);
  std::vector<GifFrame> frames = {SolidFrame(8, 8, kWhite)};
  std::vector<uint32_t> palette = LearnGifPalette(frames, 8, 8);
  std::FILE* file = OpenGifFile(dir_ / "a.gif");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(WriteGif(file, frames, 8, 8, palette));
  std::fclose(file);
  unsetenv("QUILLET_LOG_DIR");

  std::ifstream log(dir_ / "quillet_rec.log", std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(log, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 2u);
  // A time with milliseconds, then a thread tag of at least four hex digits. Neither value can be
  // known beforehand, so only the shape is matched.
  const std::string prefix = R"(^\d\d:\d\d:\d\d\.\d\d\d \[t[0-9a-f]{4,}\] )";
  // Four white samples; white fills 0..3, so black (index 4, the first filler) is the largest.
  EXPECT_TRUE(std::regex_search(lines[0], std::regex(prefix + "SaveGifToDisk palette=4 entries$")))
      << lines[0];
  // The largest index in the lookup table must stay under 255, the transparent one; otherwise a
  // changed pixel with that index would not be drawn.
  EXPECT_TRUE(
      std::regex_search(lines[1], std::regex(prefix + R"(WriteGif diff: lut max=4 \(must be <255\) pal=4$)")))
      << lines[1];
}
