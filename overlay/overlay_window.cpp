#include "overlay/overlay_window.h"

// The overlay's interaction lives here; until a capture opens the window nothing reaches it.
LRESULT CALLBACK OverlayWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  return DefWindowProcW(window, message, wparam, lparam);
}
