// GIF encoding of 100-frame recordings (palette, lookup, mapping, differencing, LZW)
// against the real-time budget of 100 ms per frame, with ffmpeg's two-pass
// palettegen/paletteuse on the same frames as the baseline, run once per case
// outside the timed loop when QUILLET_BENCH_FFMPEG=1 (it takes minutes on the
// full-motion cases, too long for the smoke run of every benchmark).
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "gif/gif_encoder.h"

namespace {

constexpr int kFrames = 100;
constexpr double kFramePeriodMs = 100.0;  // 10 frames per second

uint32_t NextRandom(uint32_t& state) {
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

void Fill(GifFrame& frame, int width, int x0, int y0, int x1, int y1, uint32_t rgb) {
  const int height = static_cast<int>(frame.size() / 4 / static_cast<size_t>(width));
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, width), y1 = std::min(y1, height);
  for (int y = y0; y < y1; ++y) {
    uint8_t* p = frame.data() + (static_cast<size_t>(y) * width + x0) * 4;
    for (int x = x0; x < x1; ++x, p += 4) {
      p[0] = static_cast<uint8_t>(rgb), p[1] = static_cast<uint8_t>(rgb >> 8),
      p[2] = static_cast<uint8_t>(rgb >> 16);
      p[3] = 255;
    }
  }
}

// A desktop with two application windows full of text-like glyph rows, toolbars and
// icons; each frame a playing animation region changes, a text caret blinks, a line
// of text is typed and the mouse cursor moves.
std::vector<GifFrame> DesktopRecording(int width, int height) {
  GifFrame desk(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y)
    Fill(desk, width, 0, y, width, y + 1, 0x204060 + (y * 32 / height) * 0x010101);
  uint32_t random = 12345;
  struct Window {
    int x0, y0, x1, y1;
  };
  const Window windows[] = {{width / 20, height / 12, width * 11 / 20, height * 10 / 12},
                            {width * 9 / 20, height / 6, width * 19 / 20, height * 11 / 12}};
  for (const Window& w : windows) {
    Fill(desk, width, w.x0 - 1, w.y0 - 1, w.x1 + 1, w.y1 + 1, 0x707070);  // border
    Fill(desk, width, w.x0, w.y0, w.x1, w.y1, 0xFFFFFF);
    Fill(desk, width, w.x0, w.y0, w.x1, w.y0 + 30, 0xF3F3F3);       // title bar
    Fill(desk, width, w.x0, w.y0 + 30, w.x1, w.y0 + 70, 0xE8EEF6);  // toolbar
    for (int x = w.x0 + 10; x + 24 < w.x1; x += 34) {
      Fill(desk, width, x, w.y0 + 38, x + 24, w.y0 + 62, 0x3060A0 + (NextRandom(random) & 0x3F3F3F));
    }
    Fill(desk, width, w.x0, w.y0 + 70, w.x0 + 180, w.y1, 0xF7F7F7);  // side bar
    for (int y = w.y0 + 84; y + 12 < w.y1; y += 20) {
      for (int x = w.x0 + 190; x < w.x1 - 20;) {  // words of glyphs with anti-aliased edges
        int word = 10 + static_cast<int>(NextRandom(random) % 60);
        Fill(desk, width, x, y, std::min(x + word, w.x1 - 20), y + 12, 0x202020);
        Fill(desk, width, x, y + 12, std::min(x + word, w.x1 - 20), y + 13, 0xA0A0A0);
        x += word + 8;
      }
    }
  }

  std::vector<GifFrame> frames;
  const int anim_w = width / 4, anim_h = height / 4;
  const int anim_x = windows[1].x0 + 200, anim_y = windows[1].y0 + 100;
  for (int f = 0; f < kFrames; ++f) {
    GifFrame frame = desk;
    // A playing animation: a gradient backdrop with a ball crossing it.
    for (int y = 0; y < anim_h; ++y) {
      Fill(frame, width, anim_x, anim_y + y, anim_x + anim_w, anim_y + y + 1,
           0x101830 + static_cast<uint32_t>((y + f * 3) % anim_h * 0x60 / anim_h) * 0x010100);
    }
    const int ball_x = anim_x + (f * 11) % (anim_w - 40),
              ball_y = anim_y + anim_h / 2 + (f % 20 < 10 ? f % 10 : 10 - f % 10) * 6 - 30;
    Fill(frame, width, ball_x, ball_y, ball_x + 40, ball_y + 40, 0xF0A020);
    // Typing: one more word every frame on one line, and a blinking caret.
    const int line_y = windows[0].y0 + 84 + 20 * 5;
    const int typed = std::min(windows[0].x0 + 190 + f * 9, windows[0].x1 - 30);
    Fill(frame, width, windows[0].x0 + 190, line_y, windows[0].x1 - 20, line_y + 13, 0xFFFFFF);
    Fill(frame, width, windows[0].x0 + 190, line_y, typed, line_y + 12, 0x202020);
    if (f % 10 < 5) Fill(frame, width, typed + 2, line_y - 2, typed + 4, line_y + 15, 0x000000);
    // The mouse cursor on a diagonal path.
    const int cx = (f * 37) % (width - 20), cy = (f * 23) % (height - 20);
    for (int r = 0; r < 18; ++r) {
      Fill(frame, width, cx, cy + r, cx + r * 2 / 3 + 1, cy + r + 1, 0x000000);
      Fill(frame, width, cx + 1, cy + r, cx + r * 2 / 3, cy + r + 1, 0xFFFFFF);
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

// Every pixel changes every frame: drifting smooth colour fields with sensor noise,
// as in a recorded video.
std::vector<GifFrame> VideoRecording(int width, int height) {
  std::vector<uint8_t> wave(1024);
  for (size_t i = 0; i < wave.size(); ++i)
    wave[i] =
        static_cast<uint8_t>(127.5 + 127.5 * std::sin(static_cast<double>(i) * 2 * std::numbers::pi / 1024));
  std::vector<GifFrame> frames;
  uint32_t random = 777;
  for (int f = 0; f < kFrames; ++f) {
    GifFrame frame(static_cast<size_t>(width) * height * 4);
    uint8_t* p = frame.data();
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x, p += 4) {
        const uint32_t noise = NextRandom(random);
        const int r = wave[static_cast<size_t>(x + f * 7) & 1023] / 2 +
                      wave[static_cast<size_t>(y * 2 + f * 3) & 1023] / 2;
        const int g = wave[static_cast<size_t>(x + y + f * 5) & 1023];
        const int b = wave[static_cast<size_t>(x * 2 - y + f * 11 + 4096) & 1023] / 2 + 64;
        p[0] = static_cast<uint8_t>(std::clamp(b + static_cast<int>(noise & 7) - 3, 0, 255));
        p[1] = static_cast<uint8_t>(std::clamp(g + static_cast<int>(noise >> 3 & 7) - 3, 0, 255));
        p[2] = static_cast<uint8_t>(std::clamp(r + static_cast<int>(noise >> 6 & 7) - 3, 0, 255));
        p[3] = 255;
      }
    }
    frames.push_back(std::move(frame));
  }
  return frames;
}

struct FfmpegResult {
  double seconds = 0;
  uintmax_t bytes = 0;
};

// One run of ffmpeg's palettegen + paletteuse over the frames as raw BGRA at 10 fps.
bool RunFfmpeg(const std::vector<GifFrame>& frames, int width, int height, FfmpegResult* result) {
  const char* wanted = std::getenv("QUILLET_BENCH_FFMPEG");
  if (wanted == nullptr || std::string(wanted) != "1" ||
      std::system("ffmpeg -version >/dev/null 2>&1") != 0) {
    return false;
  }
  const auto dir = std::filesystem::temp_directory_path();
  const std::string tag =
      std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(getpid());
  const auto raw = dir / ("quillet_gif_bench_" + tag + ".bgra");
  const auto gif = dir / ("quillet_gif_bench_" + tag + ".gif");
  std::FILE* file = std::fopen(raw.c_str(), "wb");
  if (file == nullptr) return false;
  for (const GifFrame& frame : frames) std::fwrite(frame.data(), 1, frame.size(), file);
  std::fclose(file);
  const std::string command = "ffmpeg -nostdin -loglevel error -y -f rawvideo -pix_fmt bgra -s " +
                              std::to_string(width) + "x" + std::to_string(height) + " -r 10 -i " +
                              raw.string() + " -filter_complex \"[0:v]palettegen[p];[0:v][p]paletteuse\" " +
                              gif.string();
  const auto start = std::chrono::steady_clock::now();
  const int status = std::system(command.c_str());
  result->seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::error_code error;
  result->bytes = std::filesystem::file_size(gif, error);
  std::filesystem::remove(raw, error);
  std::filesystem::remove(gif, error);
  return status == 0 && result->bytes > 0;
}

// One encode of the recording into a temporary file: its bytes and the seconds it took.
struct TimedEncode {
  double seconds = 0;
  std::vector<uint8_t> gif;
};
TimedEncode EncodeOnce(const GifFrameRefs& frames, int width, int height, const std::vector<uint32_t>& palette,
                       unsigned threads) {
  TimedEncode result;
  const auto start = std::chrono::steady_clock::now();
  std::FILE* file = std::tmpfile();
  if (file == nullptr || !WriteGif(file, frames, width, height, palette, {.threads = threads})) {
    if (file != nullptr) std::fclose(file);
    return result;
  }
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const size_t bytes = static_cast<size_t>(std::ftell(file));
  result.gif.resize(bytes);
  std::rewind(file);
  if (std::fread(result.gif.data(), 1, bytes, file) != bytes) result.gif.clear();
  std::fclose(file);
  return result;
}

// The whole save of a recording (palette, then the file on every core) next to the
// one-core encoder of the same frames in the same run, which must give the same bytes.
void EncodeRecording(benchmark::State& state, const GifFrameRefs& frames, int width, int height,
                     const FfmpegResult* ffmpeg) {
  const double count = static_cast<double>(frames.size());
  size_t bytes = 0;
  uLong crc = 0;
  double palette_seconds = 0, total_seconds = 0, serial_seconds = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<uint32_t> palette = BuildGifPalette(frames, width, height);
    const double learned = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    TimedEncode parallel = EncodeOnce(frames, width, height, palette, 0);
    TimedEncode serial = EncodeOnce(frames, width, height, palette, 1);
    if (parallel.gif.empty() || serial.gif.empty()) {
      state.SkipWithError("cannot write the GIF");
      break;
    }
    if (parallel.gif != serial.gif) {
      state.SkipWithError("the parallel encoder wrote other bytes than the one-core encoder");
      break;
    }
    palette_seconds += learned;
    total_seconds += learned + parallel.seconds;
    serial_seconds += learned + serial.seconds;
    bytes = parallel.gif.size();
    crc = crc32(0, parallel.gif.data(), static_cast<uInt>(parallel.gif.size()));
  }
  const double iterations = static_cast<double>(state.iterations());
  const double seconds = total_seconds / iterations;
  const double ms_per_frame = seconds * 1000 / count;
  state.counters["ms_per_frame"] = ms_per_frame;
  state.counters["save_s"] = seconds;
  state.counters["palette_ms"] = palette_seconds * 1000 / iterations;
  state.counters["x_realtime"] = kFramePeriodMs / ms_per_frame;
  state.counters["one_core_ms_per_frame"] = serial_seconds * 1000 / iterations / count;
  // Above 1: the one-core encoder takes that many times as long (palette included in both).
  state.counters["x_faster_than_one_core"] = serial_seconds / total_seconds;
  state.counters["encode_x_faster"] =
      (serial_seconds - palette_seconds) / std::max(total_seconds - palette_seconds, 1e-9);
  state.counters["gif_bytes"] = static_cast<double>(bytes);
  state.counters["gif_crc32"] = static_cast<double>(crc);  // the same bytes whatever the speed-ups
  if (ffmpeg != nullptr) {
    state.counters["ffmpeg_s"] = ffmpeg->seconds;
    state.counters["ffmpeg_bytes"] = static_cast<double>(ffmpeg->bytes);
    // Above 1: ffmpeg takes that many times as long; our file is that many times larger.
    state.counters["ffmpeg_time_ratio"] = ffmpeg->seconds / seconds;
    state.counters["size_ratio"] = static_cast<double>(bytes) / static_cast<double>(ffmpeg->bytes);
  }
}

GifFrameRefs RefsOf(const std::vector<GifFrame>& frames, size_t count) {
  GifFrameRefs refs;
  for (size_t i = 0; i < count; ++i) refs.push_back(frames[i % frames.size()].data());
  return refs;
}

void EncodeRecording(benchmark::State& state, std::vector<GifFrame> (*make)(int, int)) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<GifFrame> frames = make(width, height);
  FfmpegResult ffmpeg;
  const bool have_ffmpeg = RunFfmpeg(frames, width, height, &ffmpeg);
  EncodeRecording(state, RefsOf(frames, frames.size()), width, height, have_ffmpeg ? &ffmpeg : nullptr);
}

// A minute of full motion: the 100 video frames six times over (frame 100 follows frame 99
// as a new picture, so every frame still changes every pixel).
void BM_GifVideoMinute(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0)), height = static_cast<int>(state.range(1));
  const std::vector<GifFrame> frames = VideoRecording(width, height);
  EncodeRecording(state, RefsOf(frames, 600), width, height, nullptr);
}

void BM_GifDesktop(benchmark::State& state) { EncodeRecording(state, DesktopRecording); }
void BM_GifVideo(benchmark::State& state) { EncodeRecording(state, VideoRecording); }

BENCHMARK(BM_GifDesktop)->Args({1280, 720})->Args({1920, 1080})->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifVideo)->Args({1280, 720})->Args({1920, 1080})->Iterations(3)->Unit(benchmark::kMillisecond);
// The palette of that minute alone (sampling and median cut).
void BM_GifPaletteMinute(benchmark::State& state) {
  const std::vector<GifFrame> frames = VideoRecording(1920, 1080);
  const GifFrameRefs refs = RefsOf(frames, 600);
  for (auto _ : state) benchmark::DoNotOptimize(BuildGifPalette(refs, 1920, 1080));
}
BENCHMARK(BM_GifPaletteMinute)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GifVideoMinute)->Args({1920, 1080})->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
