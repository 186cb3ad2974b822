// Memory of a whole long-page capture: 1920-wide grabs of 1080 rows scrolled down until the
// image holds 20000 rows, run through the capture loop. The figure is the resident memory the
// capture adds at its peak, next to the floor it should stay within: the tall image plus three
// frames (the first grab kept for header and footer measurement, the previous and the current
// grab). Measured in a child process from its high-water mark.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

#include "bench/peak_memory.h"
#include "scroll/scroll_loop.h"

namespace {

constexpr int kWidth = 1920, kHeight = 1080, kTargetRows = 20000, kStep = 40;

struct LogFolder {
  char path[64] = "/tmp/quillet_scroll_memory_XXXXXX";
  bool made = false;
  LogFolder() {
    if (getenv("QUILLET_LOG_DIR") != nullptr || mkdtemp(path) == nullptr) return;
    made = true;
    setenv("QUILLET_LOG_DIR", path, 1);
  }
  ~LogFolder() {
    if (!made) return;
    std::remove((std::string(path) + "/quillet_rec.log").c_str());
    rmdir(path);
  }
} log_folder;

// A page whose rows are made on demand: no copy of the whole page is held.
void PageRow(int row, uint8_t* out) {
  uint64_t h = 0x9E3779B97F4A7C15ull * static_cast<uint64_t>(row + 1);
  for (int x = 0; x < kWidth; ++x) {
    if (x % 16 == 0) h = (h ^ (h >> 29)) * 0xBF58476D1CE4E5B9ull;
    out[4 * x] = static_cast<uint8_t>(h >> (x % 16));
    out[4 * x + 1] = static_cast<uint8_t>(h >> 24);
    out[4 * x + 2] = static_cast<uint8_t>(row);
    out[4 * x + 3] = 255;
  }
}

class PageHost : public ScrollLoopHost {
 public:
  uint32_t Now() override { return now_; }
  void SleepUntil(uint32_t tick) override {
    if (static_cast<int32_t>(tick - now_) > 0) now_ = tick;
  }
  void Pump() override {}
  bool StopRequested() override { return pos_ + kHeight >= kTargetRows; }
  void Grab(ScrollFrame& into) override {
    if (started_) pos_ += kStep;
    into.width = kWidth;
    into.height = kHeight;
    into.pixels.resize(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y) PageRow(pos_ + y, into.pixels.data() + static_cast<size_t>(y) * kWidth * 4);
    now_ += 1;
  }
  void CaptureStarted() override { started_ = true; }
  void FramesAccepted(int) override {}
  void TurnWheel() override {}

 private:
  uint32_t now_ = 1000;
  int pos_ = 0;
  bool started_ = false;
};

void BM_ScrollCaptureMemory(benchmark::State& state) {
  std::optional<double> peak;
  for (auto _ : state) {
    peak = PeakExtraBytesInChild([] {}, [] {
      PageHost host;
      StitchState stitch;
      RunScrollLoop(host, kWidth, kHeight, stitch);
    });
  }
  if (!peak) {
    state.SkipWithError("the measuring child failed");
    return;
  }
  // The capture ends once the image holds kTargetRows rows.
  const double frame = double(kWidth) * kHeight * 4;
  const double floor = double(kWidth) * kTargetRows * 4 + 3 * frame;
  state.counters["peak_extra_MB"] = *peak / 1e6;
  state.counters["floor_MB"] = floor / 1e6;
  state.counters["peak_over_floor"] = *peak / floor;
}
BENCHMARK(BM_ScrollCaptureMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
