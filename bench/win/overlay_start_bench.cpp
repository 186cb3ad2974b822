// How long F1 takes to show the overlay under the real window system: the screen copy, the
// dimming pass and the first paint (compose + GDI+ frame + layered-window update), each the
// median of several runs, with the program's own work reported as a ratio to the copy.
#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/app_state.h"
#include "bench/win/bench_clock.h"
#include "overlay/dib_image.h"
#include "overlay/overlay_capture.h"
#include "overlay/overlay_paint.h"
#include "overlay/overlay_pixels.h"
#include "overlay/overlay_session.h"
#include "overlay/overlay_window.h"

namespace {

double TimeScreenCopy(const DibImage& target, int width, int height) {
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, target.Handle());
  double start = NowMs();
  BitBlt(memory, 0, 0, width, height, screen, 0, 0, SRCCOPY | CAPTUREBLT);
  GdiFlush();
  double elapsed = NowMs() - start;
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return elapsed;
}

}  // namespace

int wmain() {
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&g_app.gdiplus_token, &input, nullptr);
  g_app.instance = GetModuleHandleW(nullptr);
  RegisterOverlayWindowClass(g_app.instance, nullptr);

  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  DibImage screen, dimmed;
  screen.Create(width, height);
  dimmed.Create(width, height);
  constexpr int kRuns = 7;
  std::vector<double> copy, dim, start, paint;
  for (int run = 0; run < kRuns; ++run) {
    copy.push_back(TimeScreenCopy(screen, width, height));
    double t = NowMs();
    ForceOpaque(screen.View());
    DimScreen(screen.View(), dimmed.View());
    dim.push_back(NowMs() - t);

    t = NowMs();
    StartCapture();  // copy + dimming + window + first paint
    start.push_back(NowMs() - t);
    t = NowMs();
    PaintOverlay(g_overlay.window);
    paint.push_back(NowMs() - t);
    DestroyWindow(g_overlay.window);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  }
  double c = Median(copy), d = Median(dim), s = Median(start), p = Median(paint);
  std::printf("screen %dx%d (median of %d runs)\n", width, height, kRuns);
  std::printf("  screen copy (BitBlt)            %8.2f ms  (baseline)\n", c);
  std::printf("  alpha + dimming pass            %8.2f ms  %5.2fx copy\n", d, d / c);
  std::printf("  repaint (compose, frame, update)%8.2f ms  %5.2fx copy\n", p, p / c);
  std::printf("  hotkey to first update, whole   %8.2f ms  %5.2fx copy\n", s, s / c);
  std::printf("  program's own work after copy   %8.2f ms  %5.2fx copy\n", s - c, (s - c) / c);
  Gdiplus::GdiplusShutdown(g_app.gdiplus_token);
  return 0;
}
