// The PNG writer on screenshot-sized frames, next to two baselines from the same run:
// the floor (one zlib compress2 call at level 8 over the filtered rows held whole in
// memory) and libpng writing the same pixels with its defaults into memory.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <png.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bench/peak_memory.h"
#include "output/png_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;

// MakeScreenshot fills both buffers from the same pixels, so the three writers are compared on one
// picture. For 1920 x 1080 the first holds 8,294,400 bytes and the second 1080 * (1 + 5760) =
// 6,221,880.
struct Frame {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> bgra;      // the encoder's input, fourth byte 0 as in a screen grab
  std::vector<uint8_t> filtered;  // the floor's input: per row a 0 byte then RGB triples
};

// ---- A reproducible screenshot-like frame -----------------------------------------

struct Colour {
  uint8_t r, g, b;
};

// Draws into a frame it does not own: the frame must outlive the canvas, and its pixel buffer must
// be sized before the first call.
class Canvas {
 public:
  Canvas(Frame& frame) : f_(frame) {}
  // Moves a pixel towards the colour by its coverage, clipped to the frame. A byte of 255 blended
  // with 30 at 0.5 gives 142.5, rounded to 143. The result stays between the two values, so the
  // cast cannot wrap. The fourth byte is left alone and stays 0.
  void Blend(int x, int y, Colour c, float coverage) {
    if (x < 0 || y < 0 || x >= int(f_.width) || y >= int(f_.height) || coverage <= 0) return;
    uint8_t* p = &f_.bgra[(size_t(y) * f_.width + size_t(x)) * 4];
    float a = std::min(coverage, 1.0f);
    p[0] = uint8_t(std::lround(p[0] + (c.b - p[0]) * a));
    p[1] = uint8_t(std::lround(p[1] + (c.g - p[1]) * a));
    p[2] = uint8_t(std::lround(p[2] + (c.r - p[2]) * a));
  }
  // The right and bottom edges are exclusive. Clipping the loop bounds lets callers pass
  // rectangles that hang over the frame, and an inverted rectangle draws nothing.
  void Fill(int left, int top, int right, int bottom, Colour c) {
    for (int y = std::max(top, 0); y < std::min(bottom, int(f_.height)); ++y)
      for (int x = std::max(left, 0); x < std::min(right, int(f_.width)); ++x) Blend(x, y, c, 1.0f);
  }

 private:
  Frame& f_;
};

// A glyph: a few antialiased strokes in a cell, as coverage values.
struct Glyph {
  int w = 0, h = 0;
  std::vector<float> coverage;
};

// Every glyph gets one to three random strokes. The draws come from the generator shared with the
// rest of the picture, so changing their number or order here changes everything drawn later.
std::vector<Glyph> MakeGlyphs(std::mt19937& random, int cell_w, int cell_h, float pen) {
  std::vector<Glyph> glyphs(80);
  for (Glyph& g : glyphs) {
    g.w = cell_w;
    g.h = cell_h;
    g.coverage.assign(size_t(cell_w * cell_h), 0.0f);
    int strokes = 1 + int(random() % 3);
    for (int s = 0; s < strokes; ++s) {
      float x0 = float(random() % cell_w), y0 = float(random() % cell_h);
      float x1 = float(random() % cell_w), y1 = float(random() % cell_h);
      // A stroke may start and end in the same cell. The lower bound then keeps the division below
      // from being by zero, and the stroke becomes a dot.
      float dx = x1 - x0, dy = y1 - y0, len2 = std::max(dx * dx + dy * dy, 1e-3f);
      for (int y = 0; y < cell_h; ++y) {
        for (int x = 0; x < cell_w; ++x) {
          // Projects the pixel centre on the stroke. Clamping to 0..1 measures pixels beyond an
          // end from that end, which rounds the stroke's caps.
          float t = std::clamp(((x + 0.5f - x0) * dx + (y + 0.5f - y0) * dy) / len2, 0.0f, 1.0f);
          float ex = x + 0.5f - (x0 + t * dx), ey = y + 0.5f - (y0 + t * dy);
          // Coverage falls from 1 to 0 over one pixel around the pen's edge. With a pen of 1.3 it
          // is 1 up to a distance of 0.15, 0.5 at 0.65 and 0 from 1.15 on.
          float c = std::clamp(pen / 2 + 0.5f - std::sqrt(ex * ex + ey * ey), 0.0f, 1.0f);
          float& cell = g.coverage[size_t(y * cell_w + x)];
          // Taking the larger value instead of a sum keeps crossing strokes from becoming darker
          // than one stroke.
          cell = std::max(cell, c);
        }
      }
    }
  }
  return glyphs;
}

// Draws whole lines only, and needs a non-empty glyph list whose cells share one width, because
// the first glyph sets the advance for all. A title bar gives 14 * s rows for a line height of 14
// * s, hence exactly one line.
void DrawText(Canvas& canvas, std::mt19937& random, const std::vector<Glyph>& glyphs, int left, int top,
              int right, int bottom, int line_height, Colour ink) {
  for (int y = top; y + line_height <= bottom; y += line_height) {
    // Lines end at a random column for a ragged right edge. The lower bound of 1 avoids a modulo
    // by zero when the area has no width; the line is then empty.
    int end = left + int(random() % std::max(1, right - left));
    for (int x = left; x + glyphs[0].w <= end; x += glyphs[0].w) {
      if (random() % 6 == 0) continue;  // a space
      const Glyph& g = glyphs[random() % glyphs.size()];
      for (int gy = 0; gy < g.h; ++gy)
        for (int gx = 0; gx < g.w; ++gx) canvas.Blend(x + gx, y + gy, ink, g.coverage[size_t(gy * g.w + gx)]);
    }
  }
}

// Smooth colour fields with sensor-like noise: what a photo or video still looks like.
void DrawPhoto(Frame& f, std::mt19937& random, int left, int top, int right, int bottom) {
  std::normal_distribution<float> noise(0.0f, 4.0f);
  // Lies between 0.002 and 0.00299, so a colour wave spans hundreds of pixels and neighbouring
  // pixels differ mostly by the noise.
  const float a = 0.002f + float(random() % 100) * 1e-5f;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) {
      // Writes straight to the buffer without the clipping of Canvas, so the caller must pass a
      // rectangle inside the frame or an empty one.
      uint8_t* p = &f.bgra[(size_t(y) * f.width + size_t(x)) * 4];
      float u = float(x - left), v = float(y - top);
      float base[3] = {110 + 70 * std::sin(u * a * 3 + v * a), 120 + 60 * std::sin(v * a * 4 + 1.0f),
                       100 + 80 * std::cos((u + v) * a * 2)};
      // The noise has no bound, and converting a float outside the byte's range would be
      // undefined, so the clamp has to come before the cast.
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::clamp(base[c] + noise(random), 0.0f, 255.0f));
    }
  }
}

// The same size and seed give the same picture within one build. The standard does not fix the
// algorithm of std::normal_distribution, so another standard library may give other noise and
// therefore other byte counts.
Frame MakeScreenshot(uint32_t width, uint32_t height, uint32_t seed) {
  Frame f;
  f.width = width;
  f.height = height;
  f.bgra.assign(size_t(width) * height * 4, 0);
  std::mt19937 random(seed);
  Canvas canvas(f);
  // Integer division gives 1 for 1080 rows and 2 for 2160. The 90-row frame would give 0, which
  // would collapse all measures, hence the lower bound.
  const int s = std::max(1, int(height / 1080));  // 200 % scaling on a 4K frame
  const int w = int(width), h = int(height);
  const std::vector<Glyph> glyphs = MakeGlyphs(random, 7 * s, 13 * s, 1.3f * float(s));

  canvas.Fill(0, 0, w, h, {58, 110, 165});                    // desktop
  canvas.Fill(0, h - 40 * s, w, h, {32, 32, 36});              // task bar
  // A braced list is evaluated from left to right, so the three draws land in the same channels on
  // every run.
  for (int i = 0; i < 12; ++i) canvas.Fill(60 * s * i + 8 * s, h - 34 * s, 60 * s * i + 36 * s, h - 6 * s,
                                           {uint8_t(random()), uint8_t(random()), uint8_t(random())});
  struct Window {
    int l, t, r, b;
    bool photo;
  };
  // Drawn in this order, later windows cover earlier ones. At 1920 x 1080 the first spans columns
  // 96 to 1056 and the photo window starts at 864, so they overlap.
  const Window windows[] = {{w / 20, h / 16, w * 11 / 20, h * 13 / 16, false},
                            {w * 9 / 20, h / 6, w * 19 / 20, h * 7 / 8, true},
                            {w / 8, h / 2, w * 2 / 5, h * 9 / 10, false}};
  for (const Window& win : windows) {
    canvas.Fill(win.l - s, win.t - s, win.r + s, win.b + s, {160, 160, 160});  // border
    canvas.Fill(win.l, win.t, win.r, win.b, {255, 255, 255});
    canvas.Fill(win.l, win.t, win.r, win.t + 30 * s, {240, 240, 240});        // title bar
    DrawText(canvas, random, glyphs, win.l + 10 * s, win.t + 8 * s, win.l + 300 * s, win.t + 22 * s, 14 * s,
             {20, 20, 20});
    canvas.Fill(win.l, win.t + 30 * s, win.r, win.t + 64 * s, {248, 248, 250});  // tool bar
    // Buttons 24 wide stand 32 apart, until the window's edge or 400 * s. In a wide window at
    // scale 1 they start at offsets 8, 40 and so on to 392, which makes 13.
    for (int x = win.l + 8 * s; x + 24 * s < win.r && x < win.l + 400 * s; x += 32 * s)
      canvas.Fill(x, win.t + 35 * s, x + 24 * s, win.t + 59 * s, {uint8_t(random() % 128), 120, 200});
    // On the 160 x 90 frame the photo would start at row 15 + 70 = 85 and end at 78 - 12 = 66, so
    // its loop does not run and nothing is written outside the buffer.
    int body = win.t + 70 * s;
    if (win.photo) {
      DrawPhoto(f, random, win.l + 12 * s, body, win.r - 12 * s, win.b - 12 * s);
    } else {
      DrawText(canvas, random, glyphs, win.l + 12 * s, body, win.r - 20 * s, win.b - 10 * s, 18 * s, {30, 30, 30});
    }
  }

  f.filtered.reserve(size_t(height) * (1 + 3 * size_t(width)));
  for (uint32_t y = 0; y < height; ++y) {
    // Filter type 0 in PNG means the row is stored as it is, so the floor compresses plain colour
    // values.
    f.filtered.push_back(0);
    const uint8_t* p = &f.bgra[size_t(y) * width * 4];
    for (uint32_t x = 0; x < width; ++x, p += 4) f.filtered.insert(f.filtered.end(), {p[2], p[1], p[0]});
  }
  return f;
}

// The warm-up picture for the memory measurement, built on first use.
const Frame& SmallFrame() {
  static const Frame small = MakeScreenshot(160, 90, 7);
  return small;
}

// The first call builds both frames, whichever is asked for. Benchmarks therefore call it before
// their timed loop. Any value other than 0 selects the 4K frame.
const Frame& FrameOf(int64_t which) {
  static const Frame full_hd = MakeScreenshot(1920, 1080, 20240307);
  static const Frame uhd = MakeScreenshot(3840, 2160, 20240307);
  return which == 0 ? full_hd : uhd;
}

// ---- The three ways to make a PNG image stream ---------------------------------------

const std::wstring& BenchPath() {
  // The process id keeps runs at the same time from writing to one file. The name is fixed at the
  // first call and kept afterwards.
  static const std::wstring path =
      (std::filesystem::temp_directory_path() / ("quillet_png_bench_" + std::to_string(getpid()) + ".png"))
          .wstring();
  return path;
}

// The time of this call includes creating and writing the file and asking for its size. A return
// of 0 tells the caller that the writer failed.
size_t RunEncoder(const Frame& f) {
  if (!WritePngFile(BenchPath().c_str(), f.bgra.data(), f.width, int32_t(f.height))) return 0;
  std::error_code ignored;
  return size_t(std::filesystem::file_size(BenchPath(), ignored));
}

size_t RunFloor(const Frame& f, std::vector<uint8_t>& out) {
  // In and out: compress2 reads the buffer's capacity here and replaces it with the compressed
  // size. The vector itself is not resized, so the next run again offers the full capacity.
  uLongf length = out.size();
  if (compress2(out.data(), &length, f.filtered.data(), f.filtered.size(), 8) != Z_OK) return 0;
  return length;
}

// libpng hands over the stream in pieces. The pointer is the vector that RunLibpng registered with
// png_set_write_fn.
void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

size_t RunLibpng(const Frame& f, std::vector<uint8_t>& out) {
  // Clearing keeps the capacity, so runs after the first need not grow the vector again.
  out.clear();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back to this point, so it must be set before the writing
  // calls. The structures are then freed and 0 is returned.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return 0;
  }
  png_set_write_fn(png, &out, AppendToVector, nullptr);
  png_set_IHDR(png, info, f.width, f.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  // Row transforms are set after the header has been written and before the first row. This one
  // turns the BGR input into the RGB order PNG stores.
  png_set_bgr(png);
  png_set_filler(png, 0, PNG_FILLER_AFTER);  // on writing: drop the fourth byte
  for (uint32_t y = 0; y < f.height; ++y) png_write_row(png, &f.bgra[size_t(y) * f.width * 4]);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out.size();
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Takes the summed time of all iterations but the size of a single output. At 100 ms a run, a 1920
// x 1080 frame of 2.07 Mpx gives about 20.7 Mpx/s.
void Report(benchmark::State& state, const Frame& f, double seconds, size_t bytes) {
  double iterations = double(state.iterations());
  state.counters["ms"] = seconds * 1000 / iterations;
  state.counters["Mpx/s"] = double(f.width) * f.height * iterations / 1e6 / seconds;
  state.counters["bytes"] = double(bytes);
}

// The arguments 0 and 1 are the choices of FrameOf. Real time is used so that waiting for the file
// system counts too.
void SizeArgs(benchmark::internal::Benchmark* b) {
  b->ArgName("frame")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}

// WritePngFile to a file in the temporary folder, as the save command uses it.
void BM_PngEncoder(benchmark::State& state) {
  const Frame& f = FrameOf(state.range(0));
  state.SetLabel(std::to_string(f.width) + "x" + std::to_string(f.height));
  size_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    bytes = RunEncoder(f);
    seconds += Seconds(start);
  }
  if (bytes == 0) state.SkipWithError("the encoder failed");
  Report(state, f, seconds, bytes);
  std::filesystem::remove(BenchPath());
}
BENCHMARK(BM_PngEncoder)->Apply(SizeArgs);

void BM_PngFloorCompress2(benchmark::State& state) {
  const Frame& f = FrameOf(state.range(0));
  state.SetLabel(std::to_string(f.width) + "x" + std::to_string(f.height));
  // compressBound is the worst case for this input, so compress2 cannot run out of room, and the
  // allocation stays outside the timing.
  std::vector<uint8_t> out(compressBound(f.filtered.size()));
  size_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    bytes = RunFloor(f, out);
    seconds += Seconds(start);
  }
  if (bytes == 0) state.SkipWithError("compress2 failed");
  // The 8-byte signature, 25 bytes of IHDR, 12 around a single IDAT and 12 of IEND make 57.
  Report(state, f, seconds, bytes + 57);  // as a PNG file would hold it
}
BENCHMARK(BM_PngFloorCompress2)->Apply(SizeArgs);

void BM_PngLibpngDefaults(benchmark::State& state) {
  const Frame& f = FrameOf(state.range(0));
  state.SetLabel(std::to_string(f.width) + "x" + std::to_string(f.height));
  std::vector<uint8_t> out;
  size_t bytes = 0;
  double seconds = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    bytes = RunLibpng(f, out);
    seconds += Seconds(start);
  }
  if (bytes == 0) state.SkipWithError("libpng failed");
  Report(state, f, seconds, bytes);
}
BENCHMARK(BM_PngLibpngDefaults)->Apply(SizeArgs);

// The three interleaved, in turn first, so that load from other processes on the
// machine falls on all of them alike; the counters are the time ratios to the floor.
void BM_PngVsFloor(benchmark::State& state) {
  const Frame& f = FrameOf(state.range(0));
  state.SetLabel(std::to_string(f.width) + "x" + std::to_string(f.height));
  std::vector<uint8_t> floor_out(compressBound(f.filtered.size()));
  std::vector<uint8_t> libpng_out;
  double t_encoder = 0, t_floor = 0, t_libpng = 0;
  int turn = 0;
  for (auto _ : state) {
    auto started = Clock::now();
    for (int k = 0; k < 3; ++k) {
      auto start = Clock::now();
      // Rotates the order: encoder, floor, libpng in turn 0; floor, libpng, encoder in turn 1;
      // libpng, encoder, floor in turn 2; then from the start again.
      switch ((turn + k) % 3) {
        case 0: benchmark::DoNotOptimize(RunEncoder(f)); t_encoder += Seconds(start); break;
        case 1: benchmark::DoNotOptimize(RunFloor(f, floor_out)); t_floor += Seconds(start); break;
        default: benchmark::DoNotOptimize(RunLibpng(f, libpng_out)); t_libpng += Seconds(start); break;
      }
    }
    ++turn;
    // Required by UseManualTime. The reported time covers all three writers together; the separate
    // totals feed the ratios below.
    state.SetIterationTime(Seconds(started));
  }
  state.counters["encoder/floor"] = t_encoder / t_floor;
  state.counters["libpng/floor"] = t_libpng / t_floor;
  std::filesystem::remove(BenchPath());
}
BENCHMARK(BM_PngVsFloor)->ArgName("frame")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime();

// ---- Peak memory ------------------------------------------------------------------

// Resident memory that `work` adds at its peak, in a child that first runs the work on a
// small frame.
template <class Work>
std::optional<double> PeakExtraBytes(const Frame& measured, Work work) {
  // Both calls run the same work and differ only in the frame.
  return PeakExtraBytesInChild([&] { work(SmallFrame()); }, [&] { work(measured); });
}

// peak_extra: what the encoder adds (zlib state, one row, the compressed stream);
// uncompressed: what holding the filtered image whole would cost.
void BM_PngPeakMemory(benchmark::State& state) {
  const Frame& f = FrameOf(state.range(0));
  state.SetLabel(std::to_string(f.width) + "x" + std::to_string(f.height));
  std::optional<double> encoder, floor;
  BenchPath();  // named after this process, not after the measuring child
  for (auto _ : state) {
    encoder = PeakExtraBytes(f, [](const Frame& frame) { RunEncoder(frame); });
    floor = PeakExtraBytes(f, [](const Frame& frame) {
      // The frame's own filtered rows exist before the measurement and would not count as added,
      // so the work makes its own copy, which touches all of its pages.
      std::vector<uint8_t> whole(frame.filtered.size());  // what the floor's caller must hold
      std::memcpy(whole.data(), frame.filtered.data(), whole.size());
      uLongf length = compressBound(whole.size());
      // Plain new[] leaves the bytes uninitialised. std::make_unique would zero them and so touch
      // the whole buffer.
      std::unique_ptr<uint8_t[]> out(new uint8_t[length]);  // untouched pages stay free
      compress2(out.get(), &length, whole.data(), whole.size(), 8);
    });
  }
  if (!encoder || !floor) {
    state.SkipWithError("could not measure in a child process");
    return;
  }
  state.counters["encoder_peak_extra"] = *encoder;
  state.counters["floor_peak_extra"] = *floor;
  state.counters["uncompressed"] = double(f.filtered.size());
  // Runs the encoder once more in this process, after the measurements, just to learn the file's
  // size.
  state.counters["file"] = double(RunEncoder(f));
  std::filesystem::remove(BenchPath());
}
BENCHMARK(BM_PngPeakMemory)->ArgName("frame")->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
