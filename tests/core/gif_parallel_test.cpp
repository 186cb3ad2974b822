// Encoding on many threads gives the bytes of the one-core encoder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "gif/gif_encoder.h"
#include "gif_test_support.h"

namespace {

// A xorshift step that advances the caller's state in place, so a fixed seed gives the same
// recording on every run. A zero state would stay zero for good, so seeds must be nonzero.
uint32_t Next(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

// A recording that mixes what screens do: still frames, a small moving box, a scrolled band
// and frames where every pixel changes.
std::vector<GifFrame> MixedRecording(int width, int height, int count) {
  std::vector<GifFrame> frames;
  // The size goes into the seed, so cases differ in noise but repeat exactly: 64 x 48 starts from
  // 99 + 1984 + 48 = 2131.
  uint32_t random = 99u + static_cast<uint32_t>(width * 31 + height);
  // One frame is carried through the loop and each step paints over what the last one left. A
  // still step therefore pushes an exact copy of the frame before it, and frame 0 is the plain
  // colour.
  GifFrame frame = SolidFrame(width, height, 0x204060);
  for (int f = 0; f < count; ++f) {
    switch (f % 5) {
      case 0:  // still
        break;
      case 1:  // a moving box
        // Both ends are clipped to the frame. At 7 x 5, f = 1 paints rows 1 to 4 and columns 3 to
        // 6, although the box is 5 wide.
        for (int y = f % height; y < std::min(height, f % height + 4); ++y)
          for (int x = (f * 3) % width; x < std::min(width, (f * 3) % width + 5); ++x)
            SetPixel(frame, width, x, y, 0xF0A020 + static_cast<uint32_t>(f));
        break;
      case 2:  // a band of text-like noise
        // At least one row is painted even when height / 4 is 0. The mask leaves four dark levels
        // per channel, so the band repeats colours often.
        for (int y = height / 3; y < height / 3 + std::max(1, height / 4); ++y)
          for (int x = 0; x < width; ++x) SetPixel(frame, width, x, y, Next(random) & 0x303030);
        break;
      default:  // full motion
        for (int y = 0; y < height; ++y)
          for (int x = 0; x < width; ++x) SetPixel(frame, width, x, y, Next(random) & 0xFFFFFF);
        break;
    }
    frames.push_back(frame);
  }
  return frames;
}

TEST(GifParallel, EveryThreadCountWritesTheOneCoreBytes) {
  struct Case {
    int width, height, frames;
  } cases[] = {{1, 1, 1}, {1, 1, 2}, {7, 5, 1}, {7, 5, 2}, {64, 48, 2},
               {3, 200, 100}, {64, 48, 100}, {200, 120, 100}};
  for (const Case& c : cases) {
    const std::vector<GifFrame> frames = MixedRecording(c.width, c.height, c.frames);
    const std::vector<uint32_t> palette = BuildGifPalette(frames, c.width, c.height);
    // The one-thread result is the reference for this case. Frames and palette are shared by all
    // runs, so a difference can come only from the thread count.
    const std::vector<uint8_t> serial = EncodeGif(frames, c.width, c.height, palette, {.threads = 1});
    ASSERT_FALSE(serial.empty());
    for (unsigned threads : {2u, 3u, 8u, 0u}) {
      SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "x" + std::to_string(c.frames) +
                   " on " + std::to_string(threads) + " threads");
      EXPECT_EQ(EncodeGif(frames, c.width, c.height, palette, {.threads = threads}), serial);
    }
    // Equal bytes prove agreement between thread counts, not right pictures, so one case also
    // hands its frames to ExpectShowsFrames.
    if (c.width == 64 && c.frames == 100) ExpectShowsFrames(frames, c.width, c.height);
  }
}

TEST(GifParallel, ProgressReachesEveryFrameInOrderOnTheCallingThread) {
  const std::vector<GifFrame> frames = MixedRecording(40, 30, 100);
  const std::vector<uint32_t> palette = BuildGifPalette(frames, 40, 30);
  for (unsigned threads : {1u, 4u}) {
    std::vector<size_t> reports;
    const std::thread::id caller = std::this_thread::get_id();
    // The callback appends to reports without a lock, which holds only because it must run on the
    // calling thread, as the id check demands.
    GifEncodeOptions options{.threads = threads, .progress = [&](size_t done, size_t total) {
                               EXPECT_EQ(total, 100u);
                               EXPECT_EQ(std::this_thread::get_id(), caller);
                               reports.push_back(done);
                             }};
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(WriteGif(file, frames, 40, 30, palette, options));
    std::fclose(file);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back(), 100u) << threads;
    // Sorted order allows repeated values and skipped counts; only the last report has to be
    // exactly 100.
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end())) << threads;
  }
}

TEST(GifParallel, FramesByAddressGiveTheSameFile) {
  const std::vector<GifFrame> frames = MixedRecording(50, 20, 12);
  GifFrameRefs refs;
  // The refs point into the pixel data of frames, so frames must stay alive and unchanged until
  // the last call below.
  for (const GifFrame& f : frames) refs.push_back(f.data());
  const std::vector<uint32_t> palette = BuildGifPalette(frames, 50, 20);
  EXPECT_EQ(BuildGifPalette(refs, 50, 20), palette);
  EXPECT_EQ(EncodeGif(refs, 50, 20, palette), EncodeGif(frames, 50, 20, palette, {.threads = 1}));
}

}  // namespace

namespace {

// Median cut as the rules state it, one box at a time with plain vectors.
struct RefBox {
  std::vector<uint32_t> colours;
  // High minus low for red, green and blue in that order. An empty box gets 0 - 255 = -255, which
  // no split uses because boxes under two colours are passed over.
  int range[3] = {};
  explicit RefBox(std::vector<uint32_t> c) : colours(std::move(c)) {
    const int shifts[3] = {16, 8, 0};
    for (int i = 0; i < 3; ++i) {
      int low = 255, high = 0;
      for (uint32_t x : colours) low = std::min<int>(low, x >> shifts[i] & 0xFF), high = std::max<int>(high, x >> shifts[i] & 0xFF);
      range[i] = high - low;
    }
  }
};

// Splits until there are 256 boxes or none holds two samples, then averages each box. The order of
// samples matters, since equal values keep it and it decides which half they fall into.
std::vector<uint32_t> ReferencePalette(const std::vector<uint32_t>& samples) {
  std::vector<RefBox> boxes{RefBox(samples)};
  while (boxes.size() < 256) {
    // Starting at -1 lets a box of identical colours, range 0, still be split. The strict
    // comparison below keeps the earliest box on a tie.
    int chosen = -1, best = -1;
    for (size_t i = 0; i < boxes.size(); ++i) {
      if (boxes[i].colours.size() < 2) continue;
      int r = std::max({boxes[i].range[0], boxes[i].range[1], boxes[i].range[2]});
      if (r > best) best = r, chosen = static_cast<int>(i);
    }
    if (chosen < 0) break;
    const RefBox& box = boxes[static_cast<size_t>(chosen)];
    const int r = box.range[0], g = box.range[1], b = box.range[2];
    // Ties go to red before green and green before blue.
    const int shift = r >= g && r >= b ? 16 : g >= r && g >= b ? 8 : 0;
    // The k-th value by a full sort, then the samples below it, equal to it and above it,
    // each group in its previous order.
    const auto k = static_cast<std::ptrdiff_t>(box.colours.size() / 2);
    std::vector<uint32_t> sorted = box.colours;
    // nth_element fixes only the value at k and may shuffle equal samples, so just the pivot is
    // taken from it and the list is rebuilt from box.colours.
    std::nth_element(sorted.begin(), sorted.begin() + k, sorted.end(), [shift](uint32_t x, uint32_t y) {
      return (x >> shift & 0xFF) < (y >> shift & 0xFF);
    });
    const uint32_t pivot = sorted[static_cast<size_t>(k)] >> shift & 0xFF;
    sorted.clear();
    // Red values 250, 0, 150, 100 have k = 2 and pivot 150, giving 0, 100, 150, 250 and the halves
    // {0, 100} and {150, 250}.
    for (int group = 0; group < 3; ++group)
      for (uint32_t c : box.colours) {
        const uint32_t v = c >> shift & 0xFF;
        if ((group == 0 && v < pivot) || (group == 1 && v == pivot) || (group == 2 && v > pivot)) sorted.push_back(c);
      }
    // The upper half is copied out before the chosen box is overwritten, and appended last because
    // push_back may move the boxes that box refers to. With two or more samples k is at least 1,
    // so neither half is empty.
    RefBox upper(std::vector<uint32_t>(sorted.begin() + k, sorted.end()));
    boxes[static_cast<size_t>(chosen)] = RefBox(std::vector<uint32_t>(sorted.begin(), sorted.begin() + k));
    boxes.push_back(std::move(upper));
  }
  std::vector<uint32_t> palette;
  for (const RefBox& box : boxes) {
    const size_t n = box.colours.size();
    uint64_t sum[3] = {};
    for (uint32_t c : box.colours) sum[0] += c >> 16 & 0xFF, sum[1] += c >> 8 & 0xFF, sum[2] += c & 0xFF;
    // Integer division floors the mean, so 0 and 3 give 1. Only an empty sample list leaves an
    // empty box, which becomes black.
    palette.push_back(n == 0 ? 0 : static_cast<uint32_t>(sum[0] / n << 16 | sum[1] / n << 8 | sum[2] / n));
  }
  // Pads with black to a power of two, at least 2: 1 colour gives 2 entries, 25 give 32, and 256
  // stay as they are.
  size_t padded = 2;
  while (padded < palette.size()) padded *= 2;
  palette.resize(padded, 0);
  return palette;
}

}  // namespace

// A frame large enough (half a million samples) for the first splits to be placed in pieces on
// several threads, with coarse colours so that every split has long runs of equal values.
TEST(GifParallel, LargePalettesSplitInPiecesLikeTheOnePassMedianCut) {
  const int width = 2048, height = 4096;
  GifFrame frame(static_cast<size_t>(width) * height * 4);
  uint32_t random = 4242;
  std::vector<uint32_t> samples;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The mask leaves 8 red, 4 green and 16 blue levels, 512 colours for 524288 samples, or
      // about 1024 samples of each.
      uint32_t colour = Next(random) & 0xE0C0F0;
      SetPixel(frame, width, x, y, colour);
      // Collected row by row on the 4-pixel grid, since the reference result depends on this
      // order.
      if (x % 4 == 0 && y % 4 == 0) samples.push_back(colour);
    }
  EXPECT_EQ(BuildGifPalette(std::vector<GifFrame>{frame}, width, height), ReferencePalette(samples));
}

// Running out of memory while the workers are busy (here: in the progress report, on the
// thread that collects their runs) fails the stream; no worker is left running, which would
// end the program.
TEST(GifParallel, RunningOutOfMemoryMidStreamFailsItWithEveryWorkerStopped) {
  const int w = 40, h = 30;
  std::vector<GifFrame> frames = MixedRecording(w, h, 40);
  const std::vector<uint32_t> palette = BuildGifPalette(frames, w, h);
  for (unsigned threads : {1u, 4u}) {
    GifEncodeOptions options;
    options.threads = threads;
    int reports = 0;
    options.progress = [&](size_t, size_t) {
      if (++reports == 3) throw std::bad_alloc();
    };
    EXPECT_TRUE(EncodeGif(frames, w, h, palette, options).empty()) << threads;
    options.progress = nullptr;
    EXPECT_FALSE(EncodeGif(frames, w, h, palette, options).empty()) << threads;
  }
  // No colours learnt (the palette's own allocation failed): nothing is written.
  EXPECT_TRUE(EncodeGif(frames, w, h, {}, GifEncodeOptions{}).empty());
}
