#pragma once
// Where the capture overlay goes, how big its user-interface sizes are and how it fades in.
// No platform header: the Win32 layer reads the system and passes the answers in.
//
// The Win32 layer calls:
//   VirtualScreenFromMetrics - StartCapture and OpenImageOverlay, with the SM_* metrics;
//   ImageOverlayPlacement    - OpenImageOverlay, for the preselected rectangle of the image modes;
//   RectCentre               - overlay creation: the point for MonitorFromPoint(MONITOR_DEFAULTTONEAREST);
//   UiScaleFromDpi           - overlay creation, with GetDpiForMonitor's X DPI (or none) and LOGPIXELSX;
//   FadeAlphaAt              - every tick of the fade timer (kFadeTimerId, kFadeTimerPeriodMs);
//   InitialFadeAlpha         - overlay creation.
#include <cstdint>
#include <optional>

#include "app/shared_types.h"

enum class OverlayMode { kCapture, kLongImage, kPinEdit };

// Framing states, numbered as the window procedure keeps them.
enum class FramingState : int { kHover = 0, kFraming = 1, kFramed = 2 };

struct ScreenMetrics {
  int32_t virtual_x = 0;       // SM_XVIRTUALSCREEN
  int32_t virtual_y = 0;       // SM_YVIRTUALSCREEN
  int32_t virtual_width = 0;   // SM_CXVIRTUALSCREEN
  int32_t virtual_height = 0;  // SM_CYVIRTUALSCREEN
  int32_t screen_width = 0;    // SM_CXSCREEN
  int32_t screen_height = 0;   // SM_CYSCREEN
};

// The rectangle all monitors cover; the primary screen at (0, 0) when the virtual screen
// metrics come back empty.
Rect VirtualScreenFromMetrics(const ScreenMetrics& metrics);
// The same without the fallback (detection's clip and the image overlay's window).
Rect VirtualScreenAsReported(const ScreenMetrics& metrics);

// The rectangle an image overlay is shown at. A given placement is used unchanged; else the
// size comes from the prior selection (or the image), capped to the virtual screen, placed at
// the prior selection's corner (or the position, or the virtual screen's corner) and pulled
// inside the virtual screen.
Rect ImageOverlayPlacement(const Rect& virtual_screen, int32_t image_width, int32_t image_height,
                           const std::optional<Rect>& placement, const std::optional<Point>& position,
                           const std::optional<Rect>& prior_selection);

// ((left + right) / 2, (top + bottom) / 2), each halved toward zero.
Point RectCentre(const Rect& r);

// The monitor's DPI / 96 when known and at least 1.0, else max(1.0, logical DPI / 96).
double UiScaleFromDpi(std::optional<uint32_t> monitor_dpi_x, int32_t logical_dpi_x);

constexpr unsigned kFadeTimerId = 1;
constexpr unsigned kFadeTimerPeriodMs = 16;
constexpr int kFadeAlphaStep = 26;

// Pin edit opens at full opacity (the pin itself is shown by its owner); the others fade in.
uint8_t InitialFadeAlpha(OverlayMode mode);

struct FadeStep {
  uint8_t alpha = 255;
  bool finished = true;  // kill the timer
};
// The fade's alpha `elapsed_ms` after the overlay was shown: +26 for every whole 16 ms, and 255
// with the timer stopped once that would pass 254 (0, 26, ..., 234, then 255 at 160 ms). Taken
// from the time rather than counted per tick: where a tick's repaint takes longer than its
// period (each one is a full hand-over under Wine), ticks come late and a counted fade would
// take a second or more; this one still ends at about 160 ms.
FadeStep FadeAlphaAt(uint64_t elapsed_ms);
