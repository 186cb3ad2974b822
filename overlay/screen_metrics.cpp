/*
 * Queries the system afresh on each call for the virtual screen's origin and size and the primary
 * screen's size.
 */
#include "overlay/screen_metrics.h"

#include <windows.h>

ScreenMetrics CurrentScreenMetrics() {
  return ScreenMetrics{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                       GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN),
                       GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}
