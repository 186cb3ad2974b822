/*
 * Asks the system for the monitor list on each call and hands it to the portable rules, with the
 * primary screen as fallback, so a changed layout is seen at the next call.
 */
#include "app/monitors.h"

#include <windows.h>

namespace {

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM list) {
  MONITORINFO info{};
  // GetMonitorInfoW requires the size to be set beforehand.
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    reinterpret_cast<std::vector<Rect>*>(list)->push_back(Rect{r.left, r.top, r.right, r.bottom});
  }
  // TRUE continues the enumeration, even past a monitor whose query failed.
  return TRUE;
}

Rect PrimaryScreen() { return Rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}; }

}  // namespace

std::vector<Rect> MonitorRects() {
  std::vector<Rect> monitors;
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&monitors));
  return monitors;
}

Rect MonitorAtPoint(Point p) { return MonitorNearestPoint(MonitorRects(), p, PrimaryScreen()); }

Rect MonitorOfRect(const Rect& r) { return MonitorForRect(MonitorRects(), r, PrimaryScreen()); }
