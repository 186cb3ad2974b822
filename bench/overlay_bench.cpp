// The overlay's pixel passes against memcpy of the same bytes, timed in the same run: the
// first frame's background, all of it dimmed (goal: at most 3 × memcpy), and the background a
// repaint composes into the back buffer around a framed window (goal: at most 2 × memcpy). The counter
// "x_memcpy" is the pass's time divided by memcpy's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "overlay/overlay_pixels.h"

namespace {

struct Frame {
  std::vector<uint8_t> bytes;
  PixelView view;
  Frame(int32_t w, int32_t h, uint8_t seed) : bytes(static_cast<size_t>(w) * h * 4) {
    uint32_t x = seed * 2654435761u + 1;
    for (auto& b : bytes) {  // also faults every page in before timing
      x = x * 1664525u + 1013904223u;
      b = static_cast<uint8_t>(x >> 24);
    }
    view = PixelView{bytes.data(), w, h};
  }
};

template <typename Pass>
void TimeAgainstMemcpy(benchmark::State& state, Frame& dst, const Frame& src, Pass pass) {
  using Clock = std::chrono::steady_clock;
  double pass_seconds = 0;
  double copy_seconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    std::memcpy(dst.bytes.data(), src.bytes.data(), src.bytes.size());
    benchmark::ClobberMemory();
    auto t1 = Clock::now();
    pass();
    benchmark::ClobberMemory();
    auto t2 = Clock::now();
    const double pass_time = std::chrono::duration<double>(t2 - t1).count();
    copy_seconds += std::chrono::duration<double>(t1 - t0).count();
    pass_seconds += pass_time;
    state.SetIterationTime(pass_time);
  }
  state.counters["x_memcpy"] = pass_seconds / copy_seconds;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.bytes.size()));
}

void BM_OverlayDimScreen(benchmark::State& state) {
  const auto w = static_cast<int32_t>(state.range(0));
  const auto h = static_cast<int32_t>(state.range(1));
  const Frame screen(w, h, 1);
  Frame dimmed(w, h, 2);
  TimeAgainstMemcpy(state, dimmed, screen, [&] { ComposeCaptureBackground(dimmed.view, screen.view, Rect{}); });
}

void BM_OverlayComposeBackground(benchmark::State& state) {
  const auto w = static_cast<int32_t>(state.range(0));
  const auto h = static_cast<int32_t>(state.range(1));
  const Frame screen(w, h, 1);
  Frame back(w, h, 3);
  // A typical framed window: half the width and height of the whole virtual screen.
  const Rect bright{w / 4, h / 4, w / 4 + w / 2, h / 4 + h / 2};
  TimeAgainstMemcpy(state, back, screen, [&] { ComposeCaptureBackground(back.view, screen.view, bright); });
}

}  // namespace

BENCHMARK(BM_OverlayDimScreen)->Args({3840, 2160})->Args({7680, 2160})->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverlayComposeBackground)
    ->Args({3840, 2160})
    ->Args({7680, 2160})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
