// Memory of a whole long-page capture: 1920-wide grabs of 1080 rows scrolled down until the
// image holds 20000 rows, run through the capture loop. The figure is the resident memory the
// capture adds at its peak, next to the floor it should stay within: the tall image plus three
// frames (the first grab kept for header and footer measurement, the previous and the current
// grab). Measured in a child process from its high-water mark.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>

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

 private:
  uint32_t now_ = 1000;
  int pos_ = 0;
  bool started_ = false;
};

long StatusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  const size_t n = std::strlen(field);
  while (std::getline(status, line)) {
    if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':') return std::stol(line.substr(n + 1));
  }
  return -1;
}

struct Measured {
  double peak_extra = 0;
  int rows = 0;
};

std::optional<Measured> MeasureInChild() {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = StatusKb("VmRSS");
    Measured m;
    {
      PageHost host;
      StitchState state;
      RunScrollLoop(host, kWidth, kHeight, state);
      m.rows = state.acc_height;
      m.peak_extra = double(StatusKb("VmHWM") - before) * 1024;
    }
    ssize_t ignored = write(fds[1], &m, sizeof m);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  Measured m;
  const bool got = child > 0 && read(fds[0], &m, sizeof m) == sizeof m;
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return got ? std::optional<Measured>(m) : std::nullopt;
}

void BM_ScrollCaptureMemory(benchmark::State& state) {
  std::optional<Measured> m;
  for (auto _ : state) m = MeasureInChild();
  if (!m) {
    state.SkipWithError("the measuring child failed");
    return;
  }
  const double frame = double(kWidth) * kHeight * 4;
  const double floor = double(kWidth) * m->rows * 4 + 3 * frame;
  state.counters["rows"] = m->rows;
  state.counters["peak_extra_MB"] = m->peak_extra / 1e6;
  state.counters["floor_MB"] = floor / 1e6;
  state.counters["peak_over_floor"] = m->peak_extra / floor;
}
BENCHMARK(BM_ScrollCaptureMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
