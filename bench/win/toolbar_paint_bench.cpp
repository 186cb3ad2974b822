// What the toolbar adds to a framed repaint under the real window system: the whole framed
// repaint (compose, canvas, frame, toolbar, layered-window update) next to the toolbar's own
// paint on the same back buffer, and the paint of one hovered button, each the median of
// several runs. Run by scripts/bench-wine.sh.
#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/app_state.h"
#include "bench/win/overlay_bench_steps.h"
#include "editor/toolbar_layout.h"
#include "editor/toolbar_paint.h"
#include "overlay/overlay_capture.h"
#include "overlay/overlay_paint.h"
#include "overlay/overlay_session.h"
#include "overlay/overlay_window.h"
#include "overlay/toolbar_routes.h"

namespace {

// Paints the toolbar state on the overlay's back buffer through a flat GDI+ surface.
double TimeToolbarPaint(const ToolbarState& bar) {
  PixelView back = g_overlay.back_buffer.View();
  Gdiplus::GpBitmap* surface = nullptr;
  Gdiplus::DllExports::GdipCreateBitmapFromScan0(back.width, back.height, static_cast<INT>(back.Stride()),
                                                 PixelFormat32bppPARGB, back.pixels, &surface);
  Gdiplus::GpGraphics* graphics = nullptr;
  Gdiplus::DllExports::GdipGetImageGraphicsContext(surface, &graphics);
  const double t = NowMs();
  PaintToolbar(graphics, bar, CurrentToolbarPaintInputs());
  Gdiplus::DllExports::GdipFlush(graphics, Gdiplus::FlushIntentionSync);
  const double elapsed = NowMs() - t;
  Gdiplus::DllExports::GdipDeleteGraphics(graphics);
  Gdiplus::DllExports::GdipDisposeImage(surface);
  return elapsed;
}

}  // namespace

int wmain() {
  StartOverlayBench();
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);

  StartCapture();
  g_overlay.fade_alpha = 255;
  g_overlay.state = FramingState::kFramed;
  g_overlay.selection = Rect{width / 4, height / 4, width / 2, height / 2};
  PaintOverlay(g_overlay.window);  // lays the toolbar out

  // One hovered button: its own panel piece and the button, as a dirty-region repaint would draw.
  ToolbarState one = g_toolbar;
  const ToolbarItem button = *FindToolbarItem(g_toolbar, 3);
  one.items = {button};
  one.row1 = RectF{button.rect.x - 1, button.rect.y - 1, button.rect.width + 2, button.rect.height + 2};
  one.row2 = RectF{};
  one.palette = RectF{};
  one.hover_id = 3;

  constexpr int kRuns = 9;
  std::vector<double> full, toolbar, hover, hover_repaint;
  for (int run = 0; run < kRuns; ++run) {
    InvalidateOverlayPaint();  // a full repaint, as every repaint was before the dirty regions
    double t = NowMs();
    PaintOverlay(g_overlay.window);
    full.push_back(NowMs() - t);
    toolbar.push_back(TimeToolbarPaint(g_toolbar));
    hover.push_back(TimeToolbarPaint(one));
    // The hover moving to the next button, as the overlay repaints it: only the toolbar's area.
    g_toolbar.hover_id = run % 2 ? 3 : 4;
    t = NowMs();
    PaintOverlay(g_overlay.window);
    hover_repaint.push_back(NowMs() - t);
  }
  const double f = Median(full), tb = Median(toolbar), h = Median(hover);
  const double hr = Median(hover_repaint);
  std::printf("screen %dx%d, framed repaint (median of %d runs)\n", width, height, kRuns);
  std::printf("  framed repaint with the toolbar  %8.2f ms\n", f);
  std::printf("  of which the toolbar's paint     %8.2f ms  repaint with / without = %.3fx\n", tb, f / (f - tb));
  std::printf("  one hovered button's paint       %8.3f ms  %.4fx the full repaint\n", h, h / f);
  std::printf("  hover change, incremental repaint %7.2f ms  %.3fx the full repaint\n", hr, hr / f);
  DestroyWindow(g_overlay.window);
  Gdiplus::GdiplusShutdown(g_app.gdiplus_token);
  return 0;
}
