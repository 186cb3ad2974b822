// Random sizes and contents from fixed seeds, run under ASan/UBSan: every image must
// come back from libpng pixel for pixel, in a file of exactly IHDR, IDAT and IEND.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

#include "output/png_encoder.h"
#include "tests/core/png_test_support.h"

namespace {

using namespace png_test;

struct Shape {
  uint32_t width;
  uint32_t height;
};

// Mostly small images, some one pixel thin, some wide enough to span several
// deflate windows per row.
uint32_t Below(std::mt19937& random, uint32_t limit) { return static_cast<uint32_t>(random() % limit); }

Shape RandomShape(std::mt19937& random) {
  switch (Below(random, 4)) {
    case 0: return {1 + Below(random, 4), 1 + Below(random, 300)};
    case 1: return {1 + Below(random, 300), 1 + Below(random, 4)};
    case 2: return {20000 + Below(random, 30000), 1 + Below(random, 3)};
    default: return {1 + Below(random, 400), 1 + Below(random, 120)};
  }
}

std::vector<uint8_t> RandomPixels(std::mt19937& random, Shape shape) {
  auto content = static_cast<Content>(Below(random, 4));
  std::vector<uint8_t> pixels = MakePixels(shape.width, shape.height, static_cast<uint32_t>(random()), content);
  // Sprinkle single-byte changes so flat and gradient areas are not perfectly regular.
  for (uint32_t spots = Below(random, 16); spots > 0; --spots) {
    pixels[random() % pixels.size()] = static_cast<uint8_t>(random());
  }
  return pixels;
}

}  // namespace

TEST(PngFileProperty, RandomImagesRoundTripThroughLibpng) {
  ScratchDir dir;
  const fs::path path = dir.path() / "random.png";
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    std::mt19937 random(seed);
    Shape shape = RandomShape(random);
    std::vector<uint8_t> pixels = RandomPixels(random, shape);
    SCOPED_TRACE(testing::Message() << "seed " << seed << ": " << shape.width << "x" << shape.height);

    ASSERT_TRUE(WritePngFile(path.wstring().c_str(), pixels.data(), shape.width, static_cast<int32_t>(shape.height)));
    std::vector<uint8_t> file = ReadBytes(path);
    std::optional<std::vector<Chunk>> chunks = ReadChunks(file);
    ASSERT_TRUE(chunks.has_value());
    ASSERT_EQ(chunks->size(), 3u);
    ASSERT_EQ((*chunks)[1].type, "IDAT");
    EXPECT_EQ(file.size(), 57 + size_t{(*chunks)[1].length});
    EXPECT_EQ(file[(*chunks)[1].data_offset], 0x78);
    EXPECT_EQ(file[(*chunks)[1].data_offset + 1], 0xDA);

    Decoded decoded = DecodeWithLibpng(file);
    ASSERT_TRUE(decoded.ok);
    EXPECT_TRUE(decoded.clean);
    EXPECT_EQ(decoded.width, shape.width);
    EXPECT_EQ(decoded.height, shape.height);
    EXPECT_TRUE(decoded.bgra == Opaque(pixels)) << "pixels differ";
  }
}
