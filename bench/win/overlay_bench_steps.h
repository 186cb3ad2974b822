#pragma once
// Steps the overlay benchmarks under Wine share: starting GDI+ and the overlay's window class,
// emptying the message queue, timing repaints after a change of state, and the window system's
// floor (an update of an unchanged frame with a one-pixel dirty rectangle).
#include <windows.h>
#include <gdiplus.h>

#include <vector>

#include "app/app_state.h"
#include "bench/win/bench_clock.h"
#include "overlay/overlay_paint.h"
#include "overlay/overlay_session.h"
#include "overlay/overlay_window.h"

inline void StartOverlayBench() {
  Gdiplus::GdiplusStartupInput input;
  Gdiplus::GdiplusStartup(&g_app.gdiplus_token, &input, nullptr);
  g_app.instance = GetModuleHandleW(nullptr);
  RegisterOverlayWindowClass(g_app.instance, nullptr);
}

inline void PumpBenchMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

// A user's pause between captures (here 200 ms): what comes meanwhile is handled, and the
// window system has done with the closed overlay before the next one starts.
inline void PauseBetweenCaptures() {
  const double until = NowMs() + 200;
  for (double now = NowMs(); now < until; now = NowMs()) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(until - now) + 1, QS_ALLINPUT);
    PumpBenchMessages();
  }
}

// Median time of `runs` repaints, each after `change(i)` altered the state.
template <typename Change>
double TimeRepaints(int runs, Change change) {
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    change(i);
    const double t = NowMs();
    PaintOverlay(g_overlay.window);
    times.push_back(NowMs() - t);
  }
  return Median(times);
}

inline double TimeFloor(int runs) {
  OverlaySession& o = g_overlay;
  std::vector<double> times;
  for (int i = 0; i < runs; ++i) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, o.back_buffer.Handle());
    POINT position{o.virtual_screen.left, o.virtual_screen.top}, source{0, 0};
    SIZE size{o.virtual_screen.Width(), o.virtual_screen.Height()};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, 0};
    RECT dirty{10, 10, 11, 11};
    UPDATELAYEREDWINDOWINFO info{sizeof info, screen, &position, &size, memory, &source, 0, &blend, ULW_ALPHA, &dirty};
    const double t = NowMs();
    UpdateLayeredWindowIndirect(o.window, &info);
    times.push_back(NowMs() - t);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
  }
  return Median(times);
}
