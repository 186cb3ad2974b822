// The median-cut palette, the colour table and the colour lookup table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gif/gif_encoder.h"
#include "tests/core/gif_test_support.h"

namespace {

// One frame whose 4-pixel sampling grid yields exactly `samples`, `columns` per row;
// each 4 x 4 cell is filled with its sample's colour.
GifFrame FrameOfSamples(const std::vector<uint32_t>& samples, int columns, int* width, int* height) {
  const int rows = static_cast<int>((samples.size() + columns - 1) / columns);
  *width = columns * 4;
  *height = rows * 4;
  GifFrame frame = SolidFrame(*width, *height, 0);
  for (size_t s = 0; s < samples.size(); ++s) {
    const int cx = static_cast<int>(s) % columns * 4, cy = static_cast<int>(s) / columns * 4;
    for (int y = cy; y < cy + 4; ++y) {
      for (int x = cx; x < cx + 4; ++x) SetPixel(frame, *width, x, y, samples[s]);
    }
  }
  return frame;
}

std::vector<uint32_t> PaletteOfSamples(const std::vector<uint32_t>& samples) {
  int width = 0, height = 0;
  GifFrame frame = FrameOfSamples(samples, static_cast<int>(samples.size()), &width, &height);
  return BuildGifPalette({frame}, width, height);
}

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

}  // namespace

TEST(GifPalette, SplitsTheWidestBoxAtItsMedianAndAppendsTheUpperHalf) {
  struct Case {
    const char* name;
    std::vector<uint32_t> samples;
    std::vector<uint32_t> palette;
  };
  const Case cases[] = {
      // {0,100} | {200,250}; then the wider {0,100} splits, then {200,250}.
      {"widest first",
       {Rgb(0, 0, 0), Rgb(100, 0, 0), Rgb(200, 0, 0), Rgb(250, 0, 0)},
       {Rgb(0, 0, 0), Rgb(200, 0, 0), Rgb(100, 0, 0), Rgb(250, 0, 0)}},
      // {0,100} and {150,250} both span 100: the earlier box splits first.
      {"earlier box on equal ranges",
       {Rgb(250, 0, 0), Rgb(0, 0, 0), Rgb(150, 0, 0), Rgb(100, 0, 0)},
       {Rgb(0, 0, 0), Rgb(150, 0, 0), Rgb(100, 0, 0), Rgb(250, 0, 0)}},
      // Red and green span 100 each: red decides.
      {"red on a red-green tie",
       {Rgb(0, 100, 0), Rgb(100, 0, 0), Rgb(50, 50, 0)},
       {Rgb(0, 100, 0), Rgb(50, 50, 0), Rgb(100, 0, 0), 0}},
      // Green and blue span 100 each, red 0: green decides.
      {"green on a green-blue tie",
       {Rgb(0, 0, 100), Rgb(0, 100, 0), Rgb(0, 50, 50)},
       {Rgb(0, 0, 100), Rgb(0, 50, 50), Rgb(0, 100, 0), 0}},
      // Blue spans 100, red 10: blue decides even though red would order them otherwise.
      {"blue when widest",
       {Rgb(0, 0, 100), Rgb(10, 0, 0), Rgb(5, 0, 50)},
       {Rgb(10, 0, 0), Rgb(5, 0, 50), Rgb(0, 0, 100), 0}},
      {"one sample", {Rgb(1, 2, 3)}, {Rgb(1, 2, 3), 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(PaletteOfSamples(c.samples), c.palette) << c.name;
}

TEST(GifPalette, IdenticalSamplesKeepSplittingUpTo256Boxes) {
  struct Case {
    int width, height, frames;
    size_t copies, length;
  };
  const Case cases[] = {
      {20, 20, 1, 25, 32},    // 5 x 5 samples
      {20, 20, 5, 50, 64},    // frames 0 and 4 are sampled
      {17, 3, 1, 5, 8},       // columns 0..16 and row 0 only
      {64, 64, 1, 256, 256},  // exactly 256 samples
      {200, 120, 9, 256, 256},
  };
  const uint32_t colour = Rgb(0x33, 0x99, 0xCC);
  for (const Case& c : cases) {
    std::vector<GifFrame> frames(static_cast<size_t>(c.frames), SolidFrame(c.width, c.height, colour));
    std::vector<uint32_t> palette = BuildGifPalette(frames, c.width, c.height);
    std::vector<uint32_t> expected(c.copies, colour);
    expected.resize(c.length, 0);
    EXPECT_EQ(palette, expected) << c.width << "x" << c.height << " x" << c.frames;

    std::vector<uint8_t> lookup = BuildGifLookup(BuildGifColourTable(palette));
    for (int dr = -1; dr <= 1; ++dr) {
      for (int dg = -1; dg <= 1; ++dg) {
        EXPECT_EQ(lookup[GifLookupKey(0x33 + dr * 8, 0x99 + dg * 8, 0xCC)], 0);
      }
    }
  }
}

TEST(GifPalette, SamplesEveryFourthFrameOnAFourPixelGrid) {
  // Sampled pixels are red in frame 0 and blue in frame 4; every other pixel and frame
  // is green, which must not reach the palette.
  const int size = 9;  // rows and columns 0, 4, 8
  const uint32_t red = Rgb(255, 0, 0), blue = Rgb(0, 0, 255), green = Rgb(0, 255, 0);
  std::vector<GifFrame> frames(6, SolidFrame(size, size, green));
  for (int y = 0; y < size; y += 4) {
    for (int x = 0; x < size; x += 4) {
      SetPixel(frames[0], size, x, y, red);
      SetPixel(frames[4], size, x, y, blue);
    }
  }
  std::vector<uint32_t> palette = BuildGifPalette(frames, size, size);
  ASSERT_EQ(palette.size(), 32u);
  EXPECT_EQ(std::count(palette.begin(), palette.begin() + 18, red), 9);
  EXPECT_EQ(std::count(palette.begin(), palette.begin() + 18, blue), 9);
  EXPECT_TRUE(std::all_of(palette.begin() + 18, palette.end(), [](uint32_t c) { return c == 0; }));
}

TEST(GifPalette, ColoursAreTheFlooredMeanOfFullBoxes) {
  // 256 red-blue combinations on a 16-step grid, each once with green 0 and once with
  // green 3. Boxes spanning two combinations are always wider than a pair, so the 256
  // boxes end as the pairs, and each pair's green mean 1.5 rounds down.
  std::vector<uint32_t> samples;
  for (uint32_t s = 0; s < 512; ++s) {
    const uint32_t combination = s / 2;
    samples.push_back(Rgb(combination / 16 * 16, s % 2 * 3, combination % 16 * 16));
  }
  int width = 0, height = 0;
  GifFrame frame = FrameOfSamples(samples, 32, &width, &height);
  std::vector<uint32_t> palette = BuildGifPalette({frame}, width, height);

  std::vector<uint32_t> expected;
  for (uint32_t combination = 0; combination < 256; ++combination) {
    expected.push_back(Rgb(combination / 16 * 16, 1, combination % 16 * 16));
  }
  std::sort(palette.begin(), palette.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(palette, expected);
}

TEST(GifPalette, NoSamplesGiveOneBlackColourPadded) {
  EXPECT_EQ(BuildGifPalette(std::vector<GifFrame>{}, 10, 10), (std::vector<uint32_t>{0, 0}));
  EXPECT_EQ(BuildGifPalette({SolidFrame(4, 4, 0xFFFFFF)}, 0, 4), (std::vector<uint32_t>{0, 0}));
}

TEST(GifColourTable, HoldsAtMost255ColoursAndEntry255IsAlwaysBlack) {
  std::vector<uint32_t> palette;
  for (uint32_t i = 0; i < 256; ++i) palette.push_back(Rgb(i, 255 - i, 7));
  GifColourTable table = BuildGifColourTable(palette);
  for (int i = 0; i < 255; ++i) {
    ASSERT_EQ(table[i * 3], i);
    ASSERT_EQ(table[i * 3 + 1], 255 - i);
    ASSERT_EQ(table[i * 3 + 2], 7);
  }
  EXPECT_EQ(table[765] | table[766] | table[767], 0);

  GifColourTable small = BuildGifColourTable({Rgb(9, 8, 7), Rgb(6, 5, 4)});
  EXPECT_EQ(small[0], 9);
  EXPECT_EQ(small[5], 4);
  EXPECT_TRUE(std::all_of(small.begin() + 6, small.end(), [](uint8_t v) { return v == 0; }));
}

TEST(GifLookup, PicksTheNearestEntryWithTheLowestIndexOnTies) {
  // 0 and 2 are the same red; the fillers from 4 on are black.
  const std::vector<uint32_t> palette = {Rgb(255, 0, 0), Rgb(0, 0, 255), Rgb(255, 0, 0), Rgb(255, 255, 255)};
  std::vector<uint8_t> lookup = BuildGifLookup(BuildGifColourTable(palette));
  struct Case {
    uint8_t r, g, b, index;
  };
  const Case cases[] = {
      {255, 0, 0, 0}, {250, 10, 5, 0},  // the repeated red: the first wins
      {0, 0, 255, 1}, {255, 255, 255, 3}, {250, 250, 247, 3},
      {0, 0, 0, 4},   {20, 20, 20, 4},  // the first black filler
      {96, 0, 96, 4},                   // nearer to black than to red or blue
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookup[GifLookupKey(c.r, c.g, c.b)], c.index) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST(GifLookup, ExpandsFiveBitsByRepeatingTheTopBits) {
  // 31 stands for 255 (not 248 or 252), so pure red beats 250; 30 stands for 247.
  std::vector<uint8_t> lookup = BuildGifLookup(BuildGifColourTable({Rgb(250, 0, 0), Rgb(255, 0, 0)}));
  EXPECT_EQ(lookup[GifLookupKey(248, 0, 0)], 1);
  EXPECT_EQ(lookup[GifLookupKey(247, 0, 0)], 0);
}

TEST(GifLookup, NeverReachesTheTransparentIndex) {
  std::vector<uint32_t> palette(256);
  for (uint32_t i = 0; i < 256; ++i) palette[i] = Rgb(i, i, i);
  std::vector<uint8_t> lookup = BuildGifLookup(BuildGifColourTable(palette));
  ASSERT_EQ(lookup.size(), kGifLookupSize);
  EXPECT_LT(*std::max_element(lookup.begin(), lookup.end()), 255);
  // White was palette colour 255, which the table drops; 254 is the nearest left.
  EXPECT_EQ(lookup[GifLookupKey(255, 255, 255)], 254);
}
