// The LZW image data: exact small encodings, sub-blocks, the dictionary reset, and
// round trips through giflib.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "gif/gif_encoder.h"
#include "tests/core/gif_test_support.h"
#include "tests/core/lzw_strict_decoder.h"

namespace {

// The sub-block payloads joined, checking every length byte on the way.
std::vector<uint8_t> JoinSubBlocks(const std::vector<uint8_t>& data, size_t* blocks) {
  std::vector<uint8_t> joined;
  size_t at = 1;  // after the minimum code size
  *blocks = 0;
  while (at < data.size() && data[at] != 0) {
    const size_t length = data[at];
    joined.insert(joined.end(), data.begin() + at + 1, data.begin() + at + 1 + length);
    at += 1 + length;
    ++*blocks;
  }
  EXPECT_EQ(at + 1, data.size()) << "the terminator ends the data";
  return joined;
}

struct ReadCode {
  uint32_t code;
  int width;
};

// Reads codes as a GIF decoder sizes them: the width grows when the next code to be
// defined reaches 2^width, and falls back to 9 bits at a clear code.
std::vector<ReadCode> ReadCodes(const std::vector<uint8_t>& data) {
  size_t blocks = 0;
  std::vector<uint8_t> bytes = JoinSubBlocks(data, &blocks);
  std::vector<ReadCode> codes;
  size_t bit = 0;
  int width = 9;
  uint32_t next = 258;
  bool first_after_clear = true;
  while (bit + width <= bytes.size() * 8) {
    uint32_t code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= ((bytes[bit / 8] >> (bit % 8)) & 1u) << i;
    codes.push_back({code, width});
    if (code == 257) break;
    if (code == 256) {
      width = 9;
      next = 258;
      first_after_clear = true;
      continue;
    }
    if (!first_after_clear && next < 4096 && ++next == (1u << width) && width < 12) ++width;
    first_after_clear = false;
  }
  return codes;
}

// A GIF whose only image is `data` for a width x height raster.
std::vector<uint8_t> WrapImage(int width, int height, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> gif = {'G', 'I', 'F', '8', '9', 'a'};
  auto u16 = [&](int v) {
    gif.push_back(static_cast<uint8_t>(v));
    gif.push_back(static_cast<uint8_t>(v >> 8));
  };
  u16(width);
  u16(height);
  gif.insert(gif.end(), {0xF7, 0, 0});
  gif.resize(gif.size() + 768, 0);
  gif.push_back(0x2C);
  u16(0);
  u16(0);
  u16(width);
  u16(height);
  gif.push_back(0);
  gif.insert(gif.end(), data.begin(), data.end());
  gif.push_back(0x3B);
  return gif;
}

std::vector<uint8_t> RoundTrip(int width, int height, const std::vector<uint8_t>& indices) {
  auto decoded = DecodeGif(WrapImage(width, height, LzwEncode(indices)));
  if (!decoded || decoded->images.size() != 1) return {};
  return decoded->images[0].raster;
}

}  // namespace

TEST(GifLzw, SinglePixelsEncodeAsClearPixelEndIn27Bits) {
  struct Case {
    uint8_t index;
    std::vector<uint8_t> data;
  };
  const Case cases[] = {
      {255, {0x08, 0x04, 0x00, 0xFF, 0x05, 0x04, 0x00}},
      {0, {0x08, 0x04, 0x00, 0x01, 0x04, 0x04, 0x00}},
      {4, {0x08, 0x04, 0x00, 0x09, 0x04, 0x04, 0x00}},
      {0x80, {0x08, 0x04, 0x00, 0x01, 0x05, 0x04, 0x00}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LzwEncode(std::vector<uint8_t>{c.index}), c.data) << int(c.index);
  }
}

TEST(GifLzw, AppendsAfterWhatIsAlreadyThere) {
  std::vector<uint8_t> out = {0xAA};
  LzwEncode(std::vector<uint8_t>{255}, out);
  EXPECT_EQ(out, (std::vector<uint8_t>{0xAA, 0x08, 0x04, 0x00, 0xFF, 0x05, 0x04, 0x00}));
}

TEST(GifLzw, EmptyInputIsClearThenEnd) {
  EXPECT_EQ(ReadCodes(LzwEncode(std::vector<uint8_t>{})).size(), 2u);
  std::vector<ReadCode> codes = ReadCodes(LzwEncode(std::vector<uint8_t>{}));
  EXPECT_EQ(codes[0].code, 256u);
  EXPECT_EQ(codes[1].code, 257u);
}

TEST(GifLzw, RepeatsBuildStringsAndWidenAt512) {
  // "aaaa..." emits a, 258 (aa), 259 (aaa), ...: the codes are 0, 258, 259, ... and the
  // width steps to 10 bits once code 512 has been defined.
  std::vector<uint8_t> run(300 * 301 / 2, 0);
  std::vector<ReadCode> codes = ReadCodes(LzwEncode(run));
  ASSERT_GE(codes.size(), 300u);
  EXPECT_EQ(codes[0].code, 256u);
  EXPECT_EQ(codes[1].code, 0u);
  for (size_t i = 2; i < 299; ++i) ASSERT_EQ(codes[i].code, 256 + i) << i;
  EXPECT_EQ(codes[255].width, 9);  // emitted just before 512 is defined
  EXPECT_EQ(codes[256].width, 10);
  EXPECT_EQ(RoundTrip(static_cast<int>(run.size()) / 150, 150, run), run);
}

TEST(GifLzw, ClearsAt4096AtTwelveBitsAndGoesOnAtNine) {
  std::mt19937 random(7);
  std::vector<uint8_t> noise(40000);
  for (uint8_t& v : noise) v = static_cast<uint8_t>(random());
  std::vector<ReadCode> codes = ReadCodes(LzwEncode(noise));
  ASSERT_GT(codes.size(), 3841u);
  EXPECT_EQ(codes.back().code, 257u);

  // Codes 258..4095 are defined after the first 3838 data codes; the next data code
  // finds the table full and is followed by a clear at 12 bits.
  EXPECT_EQ(codes[0].code, 256u);
  for (size_t i = 1; i <= 3839; ++i) ASSERT_NE(codes[i].code, 256u) << i;
  EXPECT_EQ(codes[3839].width, 12);
  EXPECT_EQ(codes[3840].code, 256u);
  EXPECT_EQ(codes[3840].width, 12);
  EXPECT_EQ(codes[3841].width, 9);
  EXPECT_LT(codes[3841].code, 256u);  // a fresh table knows only single bytes

  EXPECT_EQ(RoundTrip(200, 200, noise), noise);
}

TEST(GifLzw, SubBlocksHoldAtMost255Bytes) {
  std::mt19937 random(3);
  std::vector<uint8_t> noise(3000);
  for (uint8_t& v : noise) v = static_cast<uint8_t>(random() % 64);
  std::vector<uint8_t> data = LzwEncode(noise);
  EXPECT_EQ(data[0], 8);
  size_t blocks = 0;
  std::vector<uint8_t> joined = JoinSubBlocks(data, &blocks);
  EXPECT_EQ(blocks, (joined.size() + 254) / 255);
  for (size_t at = 1, i = 0; i + 1 < blocks; ++i, at += 256) ASSERT_EQ(data[at], 255) << i;
}

TEST(GifLzw, RoundTripsThroughGiflib) {
  // Lengths around the sub-block size and the table limit, alphabets from one symbol to
  // all 256, and runs that make the decoder meet a code it is still defining.
  std::mt19937 random(11);
  struct Case {
    int width, height, alphabet, run;
  };
  const Case cases[] = {
      {1, 1, 256, 1},   {2, 1, 1, 1},       {255, 1, 2, 1},   {17, 15, 256, 1},   {64, 64, 3, 7},
      {512, 9, 256, 1}, {300, 300, 16, 40}, {640, 480, 5, 3}, {1000, 70, 256, 2}, {99, 101, 1, 1},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> indices(static_cast<size_t>(c.width) * c.height);
    uint8_t value = 0;
    for (size_t i = 0; i < indices.size(); ++i) {
      if (i % c.run == 0) value = static_cast<uint8_t>(random() % c.alphabet);
      indices[i] = value;
    }
    EXPECT_EQ(RoundTrip(c.width, c.height, indices), indices) << c.width << "x" << c.height;
  }
}

TEST(GifLzw, EndCodeIsReadAtTheWidthADecoderHasReached) {
  // When the last data code fills the table to 512, 1024 or 2048 entries, the decoder widens
  // before it reads the end code. Written one bit narrower, the fault shows only where that
  // end code would close the last byte: these prefixes of one pseudo-random stream end there
  // (found by walking the encoder's states), the others near the table limits round them off.
  std::vector<uint8_t> stream(30000);
  uint32_t x = 12345;
  for (uint8_t& v : stream) {
    x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
    v = static_cast<uint8_t>(x >> 16);
  }
  std::vector<size_t> lengths;
  for (size_t end : {8669u, 19964u, 29398u})
    for (size_t n = end - 3; n <= end + 3; ++n) lengths.push_back(n);
  for (size_t n = 0; n < 700; ++n) lengths.push_back(n);
  for (size_t n : lengths) {
    std::vector<uint8_t> part(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
    std::optional<std::vector<uint8_t>> decoded = StrictLzwDecode(LzwEncode(part));
    ASSERT_TRUE(decoded.has_value()) << n << " indices";
    ASSERT_EQ(*decoded, part) << n << " indices";
  }
}
