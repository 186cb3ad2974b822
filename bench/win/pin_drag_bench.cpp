// What a drag step of a pin costs under the real window system: a 1920 x 1080 pin at 100 % and
// the same pin at 600 % (of which the screen shows a screen's worth), each step one move by a
// pixel and one render, as the pin's mouse-move handler does it. The zoomed drag is reported as
// a ratio to the 100 % drag of the same run.
#include <windows.h>
#include <gdiplus.h>

#include <cstdio>
#include <vector>

#include "app/app_state.h"
#include "app/dib_section.h"
#include "bench/win/bench_clock.h"
#include "pins/pin_window.h"

namespace {

HBITMAP PatternBitmap(int width, int height) {
  uint8_t* bits = nullptr;
  HBITMAP bitmap = CreateTopDown32Dib(width, height, &bits);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* p = bits + (static_cast<size_t>(y) * width + x) * 4;
      p[0] = static_cast<uint8_t>(x * 3);
      p[1] = static_cast<uint8_t>(y * 5 + x / 7);
      p[2] = static_cast<uint8_t>((x ^ y) * 2);
      p[3] = 255;
    }
  return bitmap;
}

void Pump() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// Median time of a drag step, the pin moving to and fro by a pixel from `at`.
// With `whole`, every step draws the whole shown part, as if nothing were kept from the last.
double TimeDragSteps(PinWindow* pin, Point at, int steps, bool whole) {
  std::vector<double> times;
  pin->position = at;
  RenderPin(pin);
  for (int i = 0; i < steps; ++i) {
    pin->position.x = at.x + (i % 2);
    if (whole) pin->surface_look = 0;
    const double t = NowMs();
    RenderPin(pin);
    GdiFlush();
    times.push_back(NowMs() - t);
    Pump();
  }
  return Median(times);
}

}  // namespace

int wmain() {
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&g_app.gdiplus_token, &input, nullptr);
  g_app.instance = GetModuleHandleW(nullptr);
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  constexpr int kWidth = 1920, kHeight = 1080, kSteps = 15;
  HBITMAP source = PatternBitmap(kWidth, kHeight);
  PinWindow* pin = CreatePinUnsaved(source, kWidth, kHeight, nullptr, SnapshotHandle{}, false, Point{0, 0});
  DeleteObject(source);
  if (pin == nullptr) {
    std::printf("no pin (source %p)\n", static_cast<void*>(source));
    return 1;
  }
  // 100 %: the pin a little in from the top-left, the rest past the screen's edges.
  const Point normal_at{sw / 10, sh / 10};
  const double normal = TimeDragSteps(pin, normal_at, kSteps, false);
  const double normal_whole = TimeDragSteps(pin, normal_at, kSteps, true);
  // 600 %: the pin's middle on the screen's middle.
  pin->scale = 6.0f;
  const Point zoomed_at{sw / 2 - kWidth * 3, sh / 2 - kHeight * 3};
  const double zoomed = TimeDragSteps(pin, zoomed_at, kSteps, false);
  const double zoomed_whole = TimeDragSteps(pin, zoomed_at, kSteps, true);
  std::printf("pin drag step, %dx%d pin on a %dx%d screen (median of %d steps)\n", kWidth, kHeight, sw, sh, kSteps);
  std::printf("  at 100 %%                        %8.2f ms  (baseline)\n", normal);
  std::printf("  at 600 %%                        %8.2f ms  %5.2fx 100 %%\n", zoomed, zoomed / normal);
  std::printf("  each step drawn whole: 100 %%    %8.2f ms  %5.2fx 100 %%\n", normal_whole, normal_whole / normal);
  std::printf("  each step drawn whole: 600 %%    %8.2f ms  %5.2fx 100 %%\n", zoomed_whole, zoomed_whole / normal);
  Gdiplus::GdiplusShutdown(g_app.gdiplus_token);
  return 0;
}
