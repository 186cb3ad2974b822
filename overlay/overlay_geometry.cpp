// Placement, scale and fade rules of the overlay window (see overlay_geometry.h for who calls what).
#include "overlay/overlay_geometry.h"

#include <algorithm>

// Pure arithmetic on the values passed in: nothing is kept between calls, so they can come in any
// order. The reported metrics become a rectangle, which a caller can pass on as the bounds for
// placing an image; scale and fade are worked out independently of it.
Rect VirtualScreenFromMetrics(const ScreenMetrics& m) {
  if (m.virtual_width <= 0 || m.virtual_height <= 0) {
    return Rect{0, 0, m.screen_width, m.screen_height};
  }
  return VirtualScreenAsReported(m);
}

Rect VirtualScreenAsReported(const ScreenMetrics& m) {
  return Rect{m.virtual_x, m.virtual_y, m.virtual_x + m.virtual_width, m.virtual_y + m.virtual_height};
}

Rect ImageOverlayPlacement(const Rect& v, int32_t image_width, int32_t image_height,
                           const std::optional<Rect>& placement, const std::optional<Point>& position,
                           const std::optional<Rect>& prior_selection) {
  // Returned before any capping, so a given placement may reach past the virtual screen.
  if (placement) return *placement;
  int32_t width = 0;
  int32_t height = 0;
  Point preferred{v.left, v.top};
  if (prior_selection) {
    width = std::min(v.Width(), prior_selection->Width());
    height = std::min(v.Height(), prior_selection->Height());
    preferred = Point{prior_selection->left, prior_selection->top};
  } else {
    width = std::min(image_width, v.Width());
    height = std::min(image_height, v.Height());
    if (position) preferred = *position;
  }
  // The size is already capped, so both edges fit: with v from 0 to 1920, width 800 and preferred
  // x 1500, x becomes 1120.
  const int32_t x = std::max(v.left, std::min(preferred.x, v.right - width));
  const int32_t y = std::max(v.top, std::min(preferred.y, v.bottom - height));
  return Rect{x, y, x + width, y + height};
}

Point RectCentre(const Rect& r) {
  // 64-bit sums: edges near the 32-bit limits must not wrap.
  return Point{static_cast<int32_t>((int64_t{r.left} + r.right) / 2),
               static_cast<int32_t>((int64_t{r.top} + r.bottom) / 2)};
}

double UiScaleFromDpi(std::optional<uint32_t> monitor_dpi_x, int32_t logical_dpi_x) {
  if (monitor_dpi_x) {
    const double scale = *monitor_dpi_x / 96.0;
    // A monitor value below 96 DPI falls through to the logical DPI, which may still give more
    // than 1.0.
    if (scale >= 1.0) return scale;
  }
  return std::max(1.0, logical_dpi_x / 96.0);
}

uint8_t InitialFadeAlpha(OverlayMode mode) { return mode == OverlayMode::kPinEdit ? 255 : 0; }

FadeStep FadeAlphaAt(uint64_t elapsed_ms) {
  const uint64_t alpha = elapsed_ms / kFadeTimerPeriodMs * kFadeAlphaStep;
  // Tested before narrowing: at 160 ms alpha is 260, which would wrap to 4 in a uint8_t.
  if (alpha > 254) return FadeStep{255, true};
  return FadeStep{static_cast<uint8_t>(alpha), false};
}
