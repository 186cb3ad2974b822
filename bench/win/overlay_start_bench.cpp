// How long F1 takes to show the overlay under the real window system: the screen copy, the
// dimmed compose and a full repaint (compose + GDI+ frame + layered-window update) as baselines,
// then each step of the start as the program records it (its images, the copy, the window, the
// first paint, what follows the first update), with the images kept from the last capture and
// with nothing kept, each the median of several runs and a ratio to the copy. Then the
// repaints a user causes most (hover to another window, a one-pixel frame drag, a magnifier
// move, a fade step) against a full repaint of the same state and against the window system's
// floor (an update of an unchanged frame with a one-pixel dirty rectangle), all in this run.
#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/app_state.h"
#include "bench/win/overlay_bench_steps.h"
#include "overlay/dib_image.h"
#include "overlay/overlay_capture.h"
#include "overlay/overlay_geometry.h"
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

// The same copy on a thread of its own, as the start takes it (under Wine a copy on the
// program's first thread is slower): the baseline of the start's steps.
struct CopyThread {
  HANDLE go = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  HANDLE done = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const DibImage* target = nullptr;
  int width = 0, height = 0;
  double took = 0;
  static DWORD WINAPI Run(void* self) {
    auto* t = static_cast<CopyThread*>(self);
    for (;;) {
      WaitForSingleObject(t->go, INFINITE);
      t->took = TimeScreenCopy(*t->target, t->width, t->height);
      SetEvent(t->done);
    }
  }
  CopyThread(const DibImage& image, int w, int h) : target(&image), width(w), height(h) {
    CloseHandle(CreateThread(nullptr, 0, Run, this, 0, nullptr));
  }
  double Time() {
    SetEvent(go);
    WaitForSingleObject(done, INFINITE);
    return took;
  }
};

void SetCandidate(const Rect& r) {
  DetectionUiState& d = g_overlay.detection;
  d.has_candidates = true;
  d.level = 0;
  d.current.count = 1;
  d.current.candidates[0].rect = r;
}

void ReportRepaints(int width, int height, double copy) {
  OverlaySession& o = g_overlay;
  constexpr int kRuns = 9;
  StartCapture();
  o.fade_alpha = 255;
  // Screen coordinates: from the virtual screen's corner, which lies left of and above the
  // primary's when monitors are there.
  const int x0 = GetSystemMetrics(SM_XVIRTUALSCREEN), y0 = GetSystemMetrics(SM_YVIRTUALSCREEN);
  const Rect a{x0 + width / 10, y0 + height / 7, x0 + width / 10 + width / 4, y0 + height / 7 + height / 3};
  const Rect b{x0 + width / 2, y0 + height / 4, x0 + width / 2 + width / 3, y0 + height / 4 + height / 2};
  o.state = FramingState::kHover;
  o.cursor = Point{x0 + width / 2, y0 + height / 2};
  SetCandidate(a);
  PaintOverlay(o.window);
  const double full_hover = TimeRepaints(kRuns, [&](int i) {
    SetCandidate(i % 2 ? a : b);
    InvalidateOverlayPaint();
  });
  const double hover = TimeRepaints(kRuns, [&](int i) { SetCandidate(i % 2 ? a : b); });

  // Framed on b; the bottom-right handle dragged by one pixel at a time (magnifier on).
  o.state = FramingState::kFramed;
  o.selection = b;
  o.handle_drag = 5;
  o.start_selection = b;
  auto drag = [&](int i) {
    o.selection.right = b.right + i % 2;
    o.cursor = Point{o.selection.right, o.selection.bottom};
  };
  drag(0);
  PaintOverlay(o.window);
  const double full_framed = TimeRepaints(kRuns, [&](int i) {
    drag(i);
    InvalidateOverlayPaint();
  });
  const double frame_drag = TimeRepaints(kRuns, drag);
  o.present_each_rect = true;
  const double frame_drag_each = TimeRepaints(kRuns, drag);
  o.present_each_rect = false;

  // The cursor moving on a handle of a frame that stays: only the magnifier changes.
  o.handle_drag = 0;
  o.selection = b;
  const double magnifier = TimeRepaints(kRuns, [&](int i) { o.cursor = Point{b.right - 1 + i % 2, b.bottom}; });

  const double fade = TimeRepaints(kRuns, [&](int i) { o.fade_alpha = static_cast<uint8_t>(26 + 26 * (i % 2)); });
  o.fade_alpha = 255;
  PaintOverlay(o.window);
  const double floor = TimeFloor(kRuns);
  DestroyWindow(o.window);
  PumpBenchMessages();

  // Hotkey to a fully faded-in overlay: the start and every fade step, as the fade timer's
  // messages come and paint them.
  // The first visible frame: the first update handed at an alpha above 0.
  std::vector<double> shown, first_update, first_visible;
  for (int run = 0; run < 5; ++run) {
    double t = NowMs();
    StartCapture();
    first_update.push_back(NowMs() - t);
    MSG message;
    double visible = 0;
    while (o.fade_alpha < 255 && GetMessageW(&message, nullptr, 0, 0) > 0) {
      DispatchMessageW(&message);
      if (visible == 0 && o.presented_alpha > 0) visible = NowMs() - t;
    }
    shown.push_back(NowMs() - t);
    first_visible.push_back(visible);
    DestroyWindow(o.window);
  }
  const double faded_in = Median(shown), first = Median(first_update);

  std::printf("  repaints (median of %d), ratio to a full repaint of the same state and to the floor:\n", kRuns);
  std::printf("  full repaint, hover / framed     %8.2f / %.2f ms  (baseline)\n", full_hover, full_framed);
  std::printf("  floor: unchanged, 1-pixel dirty  %8.2f ms  %5.3fx full\n", floor, floor / full_framed);
  std::printf("  hover to another window          %8.2f ms  %5.3fx full  %5.2fx floor\n", hover, hover / full_hover,
              hover / floor);
  std::printf("  one-pixel frame drag (one box)   %8.2f ms  %5.3fx full  %5.2fx floor\n", frame_drag,
              frame_drag / full_framed, frame_drag / floor);
  std::printf("  one-pixel frame drag (per rect)  %8.2f ms  %5.3fx full  %5.2fx floor\n", frame_drag_each,
              frame_drag_each / full_framed, frame_drag_each / floor);
  std::printf("  magnifier move                   %8.2f ms  %5.3fx full  %5.2fx floor\n", magnifier,
              magnifier / full_framed, magnifier / floor);
  std::printf("  fade step                        %8.2f ms  %5.3fx full  %5.2fx floor\n", fade, fade / full_framed,
              fade / floor);
  std::printf("  hotkey to first update           %8.2f ms\n", first);
  std::printf("  hotkey to first visible frame    %8.2f ms  first update + %.2f ms\n", Median(first_visible),
              Median(first_visible) - first);
  std::printf("  hotkey to faded in               %8.2f ms  copy + full + %.2f ms; first update + %.2f ms\n",
              faded_in, faded_in - copy - full_framed, faded_in - first);
}

// The steps of one start, from the program's own record of it.
struct Steps {
  std::vector<double> whole, images, copy, window, wait, first_paint, after;
  void Add(double total) {
    const OverlaySession::StartSteps& st = g_overlay.start_steps;
    whole.push_back(total);
    images.push_back(st.images);
    copy.push_back(st.copy);
    window.push_back(st.window);
    wait.push_back(st.copy_wait);
    first_paint.push_back(st.first_paint);
    after.push_back(st.after_update);
  }
};

void ReportStart(const char* title, const Steps& s, double c, double d, double p) {
  const double whole = Median(s.whole), copy = Median(s.copy);
  std::printf("  %s: each step as a ratio to the copy of the same run\n", title);
  std::printf("    images (kept, or made)          %8.2f ms  %5.2fx copy\n", Median(s.images), Median(s.images) / c);
  std::printf("    screen copy + alpha in the start%8.2f ms  %5.2fx copy (on the copy thread)\n", copy, copy / c);
  std::printf("    window ready (meanwhile), shown %8.2f ms  %5.2fx copy\n", Median(s.window), Median(s.window) / c);
  std::printf("    then waiting for the copy       %8.2f ms  %5.2fx copy\n", Median(s.wait), Median(s.wait) / c);
  std::printf("    first paint (the first update)  %8.2f ms  %5.2fx copy\n", Median(s.first_paint),
              Median(s.first_paint) / c);
  std::printf("    after the update (worker, etc.) %8.2f ms  %5.2fx copy\n", Median(s.after), Median(s.after) / c);
  std::printf("    hotkey to first update, whole   %8.2f ms  %5.2fx copy\n", whole, whole / c);
  std::printf("    own work after the copy         %8.2f ms  %5.2fx copy = %4.2fx (dimming + one full repaint)\n",
              whole - c, (whole - c) / c, (whole - c) / (d + p));
}

}  // namespace

int wmain() {
  StartOverlayBench();

  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  DibImage screen, back;
  screen.Create(width, height);
  back.Create(width, height);
  constexpr int kRuns = 11;
  std::vector<double> copy, gui_copy, dim, paint;
  Steps warm, cold;
  CopyThread copier(screen, width, height);
  for (int run = 0; run < kRuns; ++run) {
    gui_copy.push_back(TimeScreenCopy(screen, width, height));
    copy.push_back(copier.Time());
    double t = NowMs();
    ForceOpaque(screen.View());
    ComposeCaptureBackground(back.View(), screen.View(), Rect{});
    dim.push_back(NowMs() - t);

    // Cold: nothing kept from the last capture (the first one, or one after the images went).
    ReleaseOverlayImages();
    t = NowMs();
    StartCapture();
    cold.Add(NowMs() - t);
    DestroyWindow(g_overlay.window);
    PauseBetweenCaptures();
    // Warm: a capture soon after the last, on the images it kept.
    t = NowMs();
    StartCapture();
    warm.Add(NowMs() - t);
    // A full repaint of that overlay, fully shown (as every fade step under Wine), after one
    // that handed the window its first pixels (Wine makes the window's surface then).
    g_overlay.fade_alpha = 255;
    InvalidateOverlayPaint();
    PaintOverlay(g_overlay.window);
    t = NowMs();
    InvalidateOverlayPaint();
    PaintOverlay(g_overlay.window);
    paint.push_back(NowMs() - t);
    DestroyWindow(g_overlay.window);
    PauseBetweenCaptures();
  }
  double c = Median(copy), d = Median(dim), p = Median(paint);
  std::printf("screen %dx%d (median of %d runs)\n", width, height, kRuns);
  std::printf("  screen copy (BitBlt), own thread%8.2f ms  (baseline)\n", c);
  std::printf("  the same on the GUI thread      %8.2f ms  %5.2fx copy\n", Median(gui_copy), Median(gui_copy) / c);
  std::printf("  alpha + dimmed compose          %8.2f ms  %5.2fx copy\n", d, d / c);
  std::printf("  repaint (compose, frame, update)%8.2f ms  %5.2fx copy\n", p, p / c);
  ReportStart("start, images kept from the last capture", warm, c, d, p);
  ReportStart("start, nothing kept (first capture, or 30 s after the last)", cold, c, d, p);
  ReportRepaints(width, height, c);
  Gdiplus::GdiplusShutdown(g_app.gdiplus_token);
  return 0;
}
