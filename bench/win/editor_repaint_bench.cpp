// What the editor's drawing costs the overlay's repaint under the real window system: each mouse
// move's repaint while a pen stroke grows to 5000 points (against the window system's floor and
// the repaint of the same frame without annotations, full and unchanged), and a move of a
// selected rectangle by a pixel
// (against a full repaint of the same state and the window system's floor: an update of an
// unchanged frame with a one-pixel dirty rectangle), all in this run.
#include <windows.h>
#include <gdiplus.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "app/app_state.h"
#include "bench/win/overlay_bench_steps.h"
#include "editor/annotation_ops.h"
#include "editor/editing.h"
#include "editor/editor_interaction.h"
#include "editor/editor_state.h"
#include "editor/undo_history.h"
#include "overlay/overlay_capture.h"
#include "overlay/overlay_geometry.h"
#include "overlay/overlay_paint.h"
#include "overlay/overlay_session.h"
#include "overlay/overlay_window.h"

namespace {

double TimePaint() {
  const double t = NowMs();
  PaintOverlay(g_overlay.window);
  return NowMs() - t;
}

// A framed region over most of the screen, faded in, with the pointer resting inside it.
void Frame(int width, int height) {
  OverlaySession& o = g_overlay;
  StartCapture();
  o.fade_alpha = 255;
  o.state = FramingState::kFramed;
  o.selection = Rect{width / 10, height / 10, width - width / 10, height - height / 4};
  o.cursor = Point{width / 2, height / 2};
  PaintOverlay(o.window);
}

// A hand's scribble: back and forth across a band of the frame, a few pixels per move.
Point ScribblePoint(int i, int width, int height) {
  const double t = i * 0.05;
  return Point{width / 5 + static_cast<int>((width / 3) * (0.5 + 0.5 * std::sin(t * 0.37)) + 40 * std::sin(t * 3.1)),
               height / 4 + static_cast<int>((height / 4) * (0.5 + 0.5 * std::sin(t * 0.11)) + 30 * std::cos(t * 2.3))};
}

double Quantile(std::vector<double> v, double q) {
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
}

double Mean(const std::vector<double>& v) {
  double sum = 0;
  for (double x : v) sum += x;
  return sum / static_cast<double>(v.size());
}

// Every mouse move of the stroke is painted and timed, as the overlay paints it.
void ReportStroke(const char* name, ToolId tool, int points, int width, int height) {
  constexpr int kRuns = 9;
  Frame(width, height);
  OverlaySession& o = g_overlay;
  const double full_empty = TimeRepaints(kRuns, [](int) { InvalidateOverlayPaint(); });
  const double move_empty = TimeRepaints(kRuns, [&](int i) { o.cursor = Point{width / 2 + i % 2, height / 2}; });
  const double floor = TimeFloor(kRuns);

  g_tool_style.tool = tool;
  g_tool_style.marker_box = false;
  g_tool_style.size = 4;
  EditorPress(g_editor, g_editor_interaction, g_tool_style, ScribblePoint(0, width, height), false);
  std::vector<double> all, around;
  std::printf("  %s growing, each move's repaint (the moves up to each count):\n", name);
  for (int i = 1; i < points; ++i) {
    const Point p = ScribblePoint(i, width, height);
    EditorDrag(g_editor, p);
    o.cursor = Point{p.x + o.virtual_screen.left, p.y + o.virtual_screen.top};
    const double t = TimePaint();
    all.push_back(t);
    around.push_back(t);
    if ((i + 1) % (points / 5) == 0) {
      std::printf("    %4d points  median %7.2f ms  %5.2fx floor  90%% %7.2f ms  mean %7.2f ms  max %7.2f ms\n", i + 1,
                  Median(around), Median(around) / floor, Quantile(around, 0.9), Mean(around), Quantile(around, 1));
      around.clear();
    }
  }
  const double stroke = Median(all);
  std::printf("  repaint without annotations: full %8.2f ms, an unchanged mouse move %.2f ms; floor %.2f ms\n",
              full_empty, move_empty, floor);
  std::printf("  %s to %d points, every move: median %8.2f ms  %5.2fx floor  %5.3fx full without annotations"
              "  (mean %.2f ms, 90%% %.2f ms)\n",
              name, points, stroke, stroke / floor, stroke / full_empty, Mean(all), Quantile(all, 0.9));
  EditorRelease(g_editor, g_editor_interaction, g_tool_style);
  g_tool_style.tool = ToolId::None;
  DestroyWindow(o.window);
  PumpBenchMessages();
}

void ReportRectangleMove(int width, int height) {
  constexpr int kRuns = 9;
  Frame(width, height);
  OverlaySession& o = g_overlay;
  Annotation a;
  a.kind = AnnotationKind::Rectangle;
  a.colour = kInitialToolColour;
  a.size = 4;
  const Point origin = g_editor.view.origin;
  a.rect = Rect{origin.x + width / 4, origin.y + height / 5, origin.x + width / 4 + 400, origin.y + height / 5 + 300};
  PushRecord(g_editor.list, std::move(a));
  g_editor_interaction.selected = 0;
  PaintOverlay(o.window);
  const double full = TimeRepaints(kRuns, [&](int i) {
    MoveAnnotation(g_editor.list, 0, i % 2 ? 1 : -1, 0);
    InvalidateOverlayPaint();
  });
  const double move = TimeRepaints(kRuns, [&](int i) { MoveAnnotation(g_editor.list, 0, i % 2 ? 1 : -1, 0); });
  const double floor = TimeFloor(kRuns);
  std::printf("  selected rectangle moved by a pixel %6.2f ms  %5.3fx full (%.2f ms)  %5.2fx floor (%.2f ms)\n",
              move, move / full, full, move / floor, floor);
  g_editor_interaction.selected = -1;
  DestroyWindow(o.window);
  PumpBenchMessages();
}

}  // namespace

int wmain() {
  StartOverlayBench();
  const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  std::printf("editor repaints, screen %dx%d\n", width, height);
  ReportRectangleMove(width, height);
  if (width <= 1920) {  // strokes are timed at 1920 x 1080
    ReportStroke("pen stroke", ToolId::Pen, 5000, width, height);
    ReportStroke("marker stroke", ToolId::Marker, 2000, width, height);
  }
  Gdiplus::GdiplusShutdown(g_app.gdiplus_token);
  return 0;
}
