// Random recordings of every shape: each decodes with giflib to exactly its
// palette-mapped frames, and each later image is exactly its change box.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "gif/gif_encoder.h"
#include "tests/core/gif_test_support.h"

namespace {

struct Recording {
  int width = 0, height = 0;
  std::vector<GifFrame> frames;
};

// Screen-like steps between frames: nothing, a repainted rectangle, scattered pixels,
// a sub-threshold nudge, or a full repaint, in colours from a small or a full range.
Recording RandomRecording(uint32_t seed) {
  std::mt19937 random(seed);
  auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
  Recording r;
  r.width = pick(1, 90);
  r.height = pick(1, 60);
  const int frame_count = pick(1, 12);
  std::vector<uint32_t> colours(static_cast<size_t>(pick(1, 40)));
  for (uint32_t& c : colours) c = static_cast<uint32_t>(random()) & 0xFFFFFF;
  const bool full_range = pick(0, 3) == 0;
  auto colour = [&] {
    return full_range ? static_cast<uint32_t>(random()) & 0xFFFFFF : colours[random() % colours.size()];
  };

  GifFrame frame = SolidFrame(r.width, r.height, colour());
  for (int f = 0; f < frame_count; ++f) {
    switch (f == 0 ? 4 : pick(0, 4)) {
      case 0:
        break;
      case 1: {
        int x0 = pick(0, r.width - 1), y0 = pick(0, r.height - 1);
        int x1 = pick(x0, r.width - 1), y1 = pick(y0, r.height - 1);
        uint32_t c = colour();
        for (int y = y0; y <= y1; ++y) {
          for (int x = x0; x <= x1; ++x) SetPixel(frame, r.width, x, y, c);
        }
        break;
      }
      case 2:
        for (int n = pick(1, 20); n > 0; --n)
          SetPixel(frame, r.width, pick(0, r.width - 1), pick(0, r.height - 1), colour());
        break;
      case 3:
        for (size_t i = 0; i < frame.size(); i += 4) frame[i] ^= static_cast<uint8_t>(random() & 3);
        break;
      default:
        for (int y = 0; y < r.height; ++y) {
          for (int x = 0; x < r.width; ++x) SetPixel(frame, r.width, x, y, colour());
        }
        break;
    }
    r.frames.push_back(frame);
  }
  return r;
}

}  // namespace

// Seeds in blocks of 50, so that the blocks run side by side.
class GifProperty : public ::testing::TestWithParam<uint32_t> {};

TEST_P(GifProperty, RandomRecordingsShowTheirFramesExactly) {
  for (uint32_t seed = GetParam() * 50 + 1; seed <= GetParam() * 50 + 50; ++seed) {
    Recording r = RandomRecording(seed);
    SCOPED_TRACE(::testing::Message()
                 << "seed " << seed << ": " << r.width << "x" << r.height << " x" << r.frames.size());
    ExpectShowsFrames(r.frames, r.width, r.height);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(SeedBlocks, GifProperty, ::testing::Range(0u, 6u));

TEST(GifPropertyLarge, NoisyFramesCrossManyDictionaryResets) {
  std::mt19937 random(42);
  const int width = 640, height = 360;
  std::vector<GifFrame> frames;
  GifFrame frame(static_cast<size_t>(width) * height * 4);
  for (int f = 0; f < 3; ++f) {
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>(random());
    frames.push_back(frame);
  }
  ExpectShowsFrames(frames, width, height);
}
