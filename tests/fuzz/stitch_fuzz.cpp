// The stitcher on grabs of odd sizes cut from a page at positions the input chooses, with the
// shift it measures or one the input makes up, and now and then a grab of another size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "scroll/frame_match.h"
#include "scroll/stitch.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

// A page of rows whose content depends on the seed; some rows repeat, as blank lines do.
std::vector<uint8_t> MakePage(int width, int rows, uint32_t seed) {
  std::vector<uint8_t> page(static_cast<size_t>(width) * static_cast<size_t>(rows) * 4);
  for (int y = 0; y < rows; ++y) {
    uint32_t row_seed = (seed >> (y % 7)) % 5 == 0 ? seed : seed * 2654435761u + static_cast<uint32_t>(y) * 40503u;
    for (int x = 0; x < width; ++x) {
      uint32_t v = row_seed ^ (static_cast<uint32_t>(x) * 2246822519u);
      v ^= v >> 13;
      uint8_t* p = &page[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
      p[0] = static_cast<uint8_t>(v);
      p[1] = static_cast<uint8_t>(v >> 8);
      p[2] = static_cast<uint8_t>(v >> 16);
      p[3] = 255;
    }
  }
  return page;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzInput in(data, size);
  const int width = 1 + static_cast<int>(in.Below(160));
  const int height = 1 + static_cast<int>(in.Below(120));
  const int page_rows = height + static_cast<int>(in.Below(600));
  const uint32_t seed = in.Byte() | in.Byte() << 8;
  const std::vector<uint8_t> page = MakePage(width, page_rows, seed);
  auto grab_at = [&](int top) {
    return ConstPixelView(page.data() + static_cast<size_t>(top) * static_cast<size_t>(width) * 4, width, height);
  };

  StitchState state;
  if (!InitStitchState(state, grab_at(0))) {
    FUZZ_CHECK(width < 40 || height < 40);
    return 0;
  }
  int top = 0;
  ConstPixelView previous = grab_at(0);
  std::vector<uint8_t> odd;
  for (int step = 0; step < 64 && !in.Done(); ++step) {
    const uint8_t kind = in.Byte() % 8;
    if (kind == 7) {
      // A grab of another size (the window was resized): refused, nothing changes.
      const int w = 1 + static_cast<int>(in.Below(200)), h = 1 + static_cast<int>(in.Below(200));
      odd.assign(static_cast<size_t>(w) * static_cast<size_t>(h) * 4, in.Byte());
      ConstPixelView other(odd.data(), w, h);
      const int before = state.acc_height;
      MeasureChrome(state, other);
      RefreshFrame(state, other);
      StitchFrame(state, other, static_cast<int>(in.Below(2 * height + 1)) - height);
      if (w != width || h != height) FUZZ_CHECK(state.acc_height == before);
      continue;
    }
    const int move = static_cast<int>(in.Below(2 * height + 1)) - height;
    top = std::clamp(top + move, 0, page_rows - height);
    ConstPixelView grab = grab_at(top);
    FrameFingerprints carried;
    MatchResult match = MatchShift(previous, grab, carried);
    const int shift = kind == 6 ? move : match.shift;
    MeasureChrome(state, grab, previous, shift, &carried);
    if (shift == 0) {
      RefreshFrame(state, grab);
    } else {
      StitchOutcome outcome = StitchFrame(state, grab, shift);
      FUZZ_CHECK(outcome.rows_added >= 0);
    }
    FUZZ_CHECK(state.acc_height >= height && state.acc_height <= kMaxAccumulatedRows);
    FUZZ_CHECK(state.header >= 0 && state.footer >= 0 && state.header + state.footer <= height);
    ConstPixelView image = AccumulatedImage(state);
    FUZZ_CHECK(image.width == width && image.height == state.acc_height);
    previous = grab;
  }
  return 0;
}
