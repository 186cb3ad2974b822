// One scrolling-capture grab (match against the previous grab, measure header and footer,
// stitch) on 1920 x 1080 grabs of a reproducible synthetic page: a sticky blue header, a grey
// footer, lines of text-like glyphs and a picture now and then, scrolled down by 24..52 rows
// per grab. The baseline hashes every block byte at a time, exactly as the fingerprint is
// defined; the other forms must produce the same values, which is checked before timing.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "scroll/block_fingerprint.h"
#include "scroll/frame_match.h"
#include "scroll/scroll_loop.h"
#include "scroll/stitch.h"

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
// The header and footer heights are used to compose the grabs and again as the values the stitcher
// must measure.
constexpr int kHeaderRows = 64;
constexpr int kFooterRows = 40;
constexpr int kPageRows = 6000;
// Used in a cycle; one round of eight grabs scrolls 291 rows.
constexpr int kSteps[] = {24, 31, 40, 47, 36, 28, 52, 33};

// Every grab writes its run-log line, as in a capture, but into a folder of this run's own
// that is removed at exit.
struct BenchLogFolder {
  // mkdtemp replaces the six X in place, so this must be a writable array and not a pointer to a
  // literal.
  char path[64] = "/tmp/quillet_stitch_bench_XXXXXX";
  bool made = false;
  BenchLogFolder() {
    // A folder the user has already chosen is kept. In that case, or when no folder can be made,
    // the destructor has nothing to remove.
    if (getenv("QUILLET_LOG_DIR") != nullptr || mkdtemp(path) == nullptr) return;
    made = true;
    setenv("QUILLET_LOG_DIR", path, 1);
  }
  ~BenchLogFolder() {
    if (!made) return;
    // rmdir removes only an empty folder, so the log has to go first.
    std::remove((std::string(path) + "/quillet_rec.log").c_str());
    rmdir(path);
  }
} bench_log_folder;

// Four bytes per pixel in the order blue, green, red, alpha. The constructor sets alpha to 255
// whatever the grey value. At and Row do not check their arguments.
struct Canvas {
  int width = 0, height = 0;
  std::vector<uint8_t> pixels;
  Canvas(int w, int h, uint8_t grey) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, grey) {
    for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
  }
  uint8_t* At(int x, int y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * 4; }
  const uint8_t* Row(int y) const { return pixels.data() + static_cast<size_t>(y) * width * 4; }
  ConstPixelView View() const { return ConstPixelView(pixels.data(), width, height); }
};

// Fills a line with words of 3 to 12 glyphs, each glyph 6 to 9 columns wide. It is clipped at the
// right edge but not vertically, so all glyph rows must lie on the canvas.
void Glyphs(Canvas& c, std::mt19937& random, int top, int left, int right, int glyph_rows,
            uint8_t b, uint8_t g, uint8_t r) {
  for (int x = left; x < right;) {
    const int word = 3 + static_cast<int>(random() % 10);
    for (int k = 0; k < word && x < right; ++k) {
      const int glyph = 6 + static_cast<int>(random() % 4);
      for (int y = top; y < top + glyph_rows; ++y) {
        for (int gx = x; gx < std::min(x + glyph, right); ++gx) {
          // Inks about two pixels in five at random, which makes the rows of different lines
          // differ and gives the matcher something to tell them apart.
          if (random() % 5 < 2) {
            uint8_t* p = c.At(gx, y);
            // One shade of 0 to 23 is added to all three channels. The lightest ink used, 230,
            // reaches 253 and does not wrap.
            const int shade = static_cast<int>(random() % 24);
            p[0] = static_cast<uint8_t>(b + shade), p[1] = static_cast<uint8_t>(g + shade), p[2] = static_cast<uint8_t>(r + shade);
          }
        }
      }
      x += glyph + 1;
    }
    // With the one column after the last glyph this leaves 8 blank columns between words.
    x += 7;
  }
}

const Canvas& Page() {
  static const Canvas page = [] {
    Canvas c(kWidth, kPageRows, 0xFF);
    std::mt19937 random(20240607);
    for (int y = 0; y + 18 <= kPageRows;) {
      // A picture takes 140 rows: 120 of image with 10 blank above and below. Near the end of the
      // page, where it no longer fits, a text line is drawn instead.
      if (random() % 16 == 0 && y + 140 <= kPageRows) {  // a picture
        const int left = 80 + static_cast<int>(random() % 400);
        for (int py = 0; py < 120; ++py) {
          for (int px = 0; px < 640; ++px) {
            uint8_t* p = c.At(left + px, y + 10 + py);
            // The largest values are 213 + 7, 238 + 7 and 151 + 7, so none of the channels wraps,
            // and the noise keeps neighbouring rows distinct.
            p[0] = static_cast<uint8_t>(px / 3 + random() % 8);
            p[1] = static_cast<uint8_t>(py * 2 + random() % 8);
            p[2] = static_cast<uint8_t>((px + py) / 5 + random() % 8);
          }
        }
        y += 140;
        continue;
      }
      const int right = 400 + static_cast<int>(random() % (kWidth - 600));
      // The 7 blank rows are 3 above this line and 4 below. Fingerprinted blocks are 8 rows high,
      // so between two text lines no block is entirely blank.
      Glyphs(c, random, y + 3, 48, right, 11, 20, 20, 20);  // 7 blank rows between lines
      y += 18;
    }
    return c;
  }();
  return page;
}

Canvas Bar(int rows, uint8_t b, uint8_t g, uint8_t r, uint32_t seed) {
  Canvas c(kWidth, rows, 0);
  for (int y = 0; y < rows; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = c.At(x, y);
      p[0] = b, p[1] = g, p[2] = r;
    }
  }
  std::mt19937 random(seed);
  // Centres 12 rows of glyphs: rows 26 to 37 in the 64-row header and 14 to 25 in the 40-row
  // footer. A bar of fewer than 12 rows would be overrun.
  Glyphs(c, random, rows / 2 - 6, 24, kWidth / 2, 12, 230, 230, 230);
  return c;
}
const Canvas& Header() {
  static const Canvas header = Bar(kHeaderRows, 0xB0, 0x60, 0x20, 1);
  return header;
}
const Canvas& Footer() {
  static const Canvas footer = Bar(kFooterRows, 0x50, 0x50, 0x50, 2);
  return footer;
}

// Puts the fixed bars over the page. Grab row y shows page row pos + y, so the 976 content rows
// start at pos + 64, and a larger pos moves just the content. The frame must have the full grab
// size.
void ComposeFrame(int pos, Canvas& frame) {
  const size_t stride = static_cast<size_t>(kWidth) * 4;
  std::memcpy(frame.pixels.data(), Header().pixels.data(), stride * kHeaderRows);
  const int content = kHeight - kHeaderRows - kFooterRows;
  std::memcpy(frame.pixels.data() + stride * kHeaderRows, Page().Row(pos + kHeaderRows), stride * content);
  std::memcpy(frame.pixels.data() + stride * (kHeight - kFooterRows), Footer().pixels.data(),
              stride * kFooterRows);
}

// The first four rebuild the table of the previous grab for each match. The two carried forms pass
// one table along from grab to grab.
enum class Matcher { PlainBytes, PortableLanes, Avx2Lanes, Avx512Lanes, Carried, CarriedPortable };

// Builds the table with the reference fingerprint, one per block start, so the frame needs at
// least 8 rows.
void PlainTable(ConstPixelView frame, FrameFingerprints& table) {
  table.width = frame.width;
  table.height = frame.height;
  table.by_row.resize(frame.height - 7);
  for (int r = 0; r < frame.height - 7; ++r) table.by_row[r] = BlockFingerprint(frame, r);
  table.sorted.resize(table.by_row.size());
  // An entry keeps its row, so a fingerprint found in the sorted list still leads back to its
  // place in the frame.
  for (size_t r = 0; r < table.by_row.size(); ++r) table.sorted[r] = BlockEntry{table.by_row[r], static_cast<int>(r)};
  std::sort(table.sorted.begin(), table.sorted.end(),
            [](const BlockEntry& a, const BlockEntry& b) { return a.fingerprint < b.fingerprint; });
}

bool KernelsAgree(const Canvas& frame) {
  FrameFingerprints plain;
  PlainTable(frame.View(), plain);
  for (FingerprintKernel kernel : {FingerprintKernel::Portable, FingerprintKernel::Avx512, FingerprintKernel::Avx2}) {
    // Kernels this processor lacks are passed over, so true means that those able to run here
    // agree.
    if (!FingerprintKernelAvailable(kernel)) continue;
    std::vector<uint64_t> fast(plain.by_row.size());
    FingerprintBlockRun(frame.View(), 0, static_cast<int>(fast.size()), fast.data(), kernel);
    if (fast != plain.by_row) return false;
  }
  return true;
}

void BM_StitchGrab(benchmark::State& state, Matcher matcher) {
  if (matcher == Matcher::Avx512Lanes && !FingerprintKernelAvailable(FingerprintKernel::Avx512)) {
    state.SkipWithError("no AVX-512 here");
    return;
  }
  if (matcher == Matcher::Avx2Lanes && !FingerprintKernelAvailable(FingerprintKernel::Avx2)) {
    state.SkipWithError("no AVX2 here");
    return;
  }
  Canvas previous(kWidth, kHeight, 0), current(kWidth, kHeight, 0);
  ComposeFrame(0, previous);
  if (!KernelsAgree(previous)) {
    state.SkipWithError("a fast fingerprint differs from the byte-at-a-time one");
    return;
  }
  // The choice outlives this call and would affect later benchmarks, so it is set back after the
  // loop. The lane forms choose their own kernel inside the loop.
  UseFingerprintKernel(matcher == Matcher::CarriedPortable ? FingerprintKernel::Portable
                                                           : BestFingerprintKernel());
  StitchState stitch;
  FrameFingerprints table;
  int pos = 0;
  size_t step = 0;
  int64_t rows = 0;
  // Goes back to the top of the page. Position, previous grab, stitch state and table must be
  // reset together, since the next match relies on all four describing the same moment.
  auto restart = [&] {
    pos = 0;
    ComposeFrame(pos, previous);
    InitStitchState(stitch, previous.View());
    FingerprintFrame(previous.View(), table);  // the capture's first grab, not timed
  };
  restart();
  for (auto _ : state) {
    state.PauseTiming();
    const int shift = kSteps[step++ % std::size(kSteps)];
    // Position may reach 6000 - 1080 = 4920. Sixteen rounds give 4656 and seven more grabs 4914;
    // the next step of 33 would pass the end, so the 136th grab restarts first.
    if (pos + shift + kHeight > kPageRows) restart();
    pos += shift;
    ComposeFrame(pos, current);
    state.ResumeTiming();

    MatchResult match;
    switch (matcher) {
      case Matcher::PlainBytes:
        PlainTable(previous.View(), table);
        match = MatchShiftAgainst(table, current.View());
        break;
      case Matcher::PortableLanes:
      case Matcher::Avx2Lanes:
      case Matcher::Avx512Lanes:
        UseFingerprintKernel(matcher == Matcher::Avx512Lanes ? FingerprintKernel::Avx512
                             : matcher == Matcher::Avx2Lanes ? FingerprintKernel::Avx2
                                                             : FingerprintKernel::Portable);
        FingerprintFrame(previous.View(), table);
        match = MatchShiftAgainst(table, current.View());
        break;
      case Matcher::Carried:
      case Matcher::CarriedPortable:
        // The loop does not refill the table for these forms outside restart, so it must come out
        // of a grab ready for the next one.
        match = MatchShift(previous.View(), current.View(), table);
        break;
    }
    if (match.shift != 0) {
      const bool carried = matcher == Matcher::Carried || matcher == Matcher::CarriedPortable;
      MeasureChrome(stitch, current.View(), previous.View(), match.shift, carried ? &table : nullptr);
      rows += StitchFrame(stitch, current.View(), match.shift).rows_added;
    }

    state.PauseTiming();
    // Steps are at least 24, so a match of 0, which skips the stitching above, also ends here. The
    // check runs while the timer is paused.
    if (match.shift != shift || stitch.header != kHeaderRows || stitch.footer != kFooterRows) {
      state.SkipWithError("the grab was not matched as scrolled");
      break;
    }
    // The current grab becomes the previous one by exchanging buffers, without copying 8 MB.
    std::swap(previous, current);
    state.ResumeTiming();
  }
  UseFingerprintKernel(BestFingerprintKernel());
  // The average over all iterations. If a grab adds as many rows as it scrolled, a full round
  // gives 291 / 8, about 36.4.
  state.counters["rows_per_grab"] = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_StitchGrab, PlainBytes, Matcher::PlainBytes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StitchGrab, PortableLanes, Matcher::PortableLanes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StitchGrab, Avx2Lanes, Matcher::Avx2Lanes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StitchGrab, Avx512Lanes, Matcher::Avx512Lanes)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StitchGrab, CarriedPortable, Matcher::CarriedPortable)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StitchGrab, Carried, Matcher::Carried)->Unit(benchmark::kMillisecond);

// The slowest grab the matcher meets: a list of identical 48-row items (no block and no row
// occurs once), where every shift is tried row by row and the motion so far picks among the
// ones a whole item apart. Scrolled by 31 rows a grab.
void BM_StitchGrabRepeatingList(benchmark::State& state) {
  constexpr int kItem = 48, kStep = 31;
  static const Canvas list = [] {
    Canvas c(kWidth, kPageRows, 0xFF);
    for (int y = 0; y < kPageRows; ++y) {
      std::memcpy(c.pixels.data() + static_cast<size_t>(y) * kWidth * 4, Page().Row(y % kItem), kWidth * 4);
    }
    return c;
  }();
  auto compose = [&](int pos, Canvas& frame) {
    std::memcpy(frame.pixels.data(), list.Row(pos), static_cast<size_t>(kWidth) * 4 * kHeight);
  };
  Canvas previous(kWidth, kHeight, 0), current(kWidth, kHeight, 0);
  StitchState stitch;
  FrameFingerprints table;
  ScrollMotion motion;
  int pos = 0;
  auto restart = [&] {
    pos = 0;
    compose(pos, previous);
    InitStitchState(stitch, previous.View());
    FingerprintFrame(previous.View(), table);
    motion = ScrollMotion{kStep, 1};
  };
  restart();
  for (auto _ : state) {
    state.PauseTiming();
    if (pos + kStep + kHeight > kPageRows) restart();
    pos += kStep;
    compose(pos, current);
    state.ResumeTiming();
    const MatchResult match = MatchShiftHolding(previous.View(), current.View(), table, motion);
    if (match.shift != 0) {
      AdvanceFingerprints(current.View(), match.shift, table);
      MeasureChrome(stitch, current.View(), previous.View(), match.shift, &table);
      StitchFrame(stitch, current.View(), match.shift);
    }
    state.PauseTiming();
    if (match.shift != kStep) {
      state.SkipWithError("the repeating list was not followed");
      break;
    }
    std::swap(previous, current);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StitchGrabRepeatingList)->Unit(benchmark::kMillisecond);

// The dearest grab to refuse: one that shares no rows with the grab before (a jump past the
// region), so every shift is tried row by row, once with a block's worth of evidence and once
// more for a shift that alone explains the grab.
void BM_StitchGrabUnplaceable(benchmark::State& state) {
  Canvas previous(kWidth, kHeight, 0), current(kWidth, kHeight, 0);
  ComposeFrame(0, previous);
  ComposeFrame(2 * kHeight, current);
  FrameFingerprints table;
  FingerprintFrame(previous.View(), table);
  const ScrollMotion motion{40, 1, kHeaderRows, kFooterRows};
  for (auto _ : state) {
    const MatchResult match = MatchShiftHolding(previous.View(), current.View(), table, motion);
    if (match.shift != 0) {
      state.SkipWithError("a grab of another part of the page was placed");
      break;
    }
  }
}
BENCHMARK(BM_StitchGrabUnplaceable)->Unit(benchmark::kMillisecond);

// A grab that looks still right after a move is compared in full once, since a late
// painter's last rows can fall between the bytes the cheap test reads: the cheap test alone
// (every still grab) next to the cheap test and the full comparison of two equal grabs (the
// dearest such first still grab).
void BM_StitchStillGrab(benchmark::State& state, bool in_full) {
  Canvas page(kWidth, kHeight, 0);
  ComposeFrame(1000, page);
  ScrollFrame a{kWidth, kHeight, page.pixels}, b{kWidth, kHeight, page.pixels};
  for (auto _ : state) {
    bool still = SampledEqual(a, b);
    if (in_full) still = still && a.pixels == b.pixels;
    benchmark::DoNotOptimize(still);
  }
}
BENCHMARK_CAPTURE(BM_StitchStillGrab, Sampled, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StitchStillGrab, ComparedInFull, true)->Unit(benchmark::kMillisecond);

// The fingerprints of all 1073 blocks of one grab, the part that dominates a grab without
// carrying.
void BM_StitchFingerprintFrame(benchmark::State& state, int kernel) {
  Canvas frame(kWidth, kHeight, 0);
  ComposeFrame(1000, frame);
  // The order must agree with the numbers 0, 1 and 2 in the registrations below. The value -1
  // stands for the byte-at-a-time form and is never used as an index.
  const FingerprintKernel kinds[] = {FingerprintKernel::Portable, FingerprintKernel::Avx512, FingerprintKernel::Avx2};
  if (kernel > 0 && !FingerprintKernelAvailable(kinds[kernel])) {
    state.SkipWithError("that kernel cannot run here");
    return;
  }
  if (!KernelsAgree(frame)) {
    state.SkipWithError("a fast fingerprint differs from the byte-at-a-time one");
    return;
  }
  std::vector<uint64_t> out(kHeight - 7);
  for (auto _ : state) {
    if (kernel < 0) {
      for (int r = 0; r < kHeight - 7; ++r) out[r] = BlockFingerprint(frame.View(), r);
    } else {
      FingerprintBlockRun(frame.View(), 0, kHeight - 7, out.data(), kinds[kernel]);
    }
    // Nothing reads the fingerprints afterwards, so this keeps the compiler from dropping the
    // work.
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK_CAPTURE(BM_StitchFingerprintFrame, PlainBytes, -1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StitchFingerprintFrame, PortableLanes, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StitchFingerprintFrame, Avx512Lanes, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_StitchFingerprintFrame, Avx2Lanes, 2)->Unit(benchmark::kMillisecond);

}  // namespace
