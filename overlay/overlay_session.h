#pragma once
// The one capture overlay of the process: its window, mode, images and interaction state.
// Touched only by the GUI thread.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "app/shared_types.h"
#include "overlay/detection_rules.h"
#include "overlay/dib_image.h"
#include "overlay/dirty_regions.h"
#include "overlay/frame_geometry.h"
#include "overlay/overlay_geometry.h"
#include "overlay/screen_metrics.h"

namespace Gdiplus {
class Bitmap;
}

struct LongImageView {
  double zoom = 1.0;
  Point scroll;      // source pixels
  ImageSize view;    // overlay pixels
  bool scrollable = false;
  std::vector<int> seams;  // image rows below which page rows are missing, marked while shown
};

struct OverlaySession {
  HWND window = nullptr;
  OverlayMode mode = OverlayMode::kCapture;
  Rect virtual_screen;  // screen coordinates the window covers
  // The monitors in overlay pixels, listed once per overlay window (OverlayMonitors).
  std::vector<Rect> monitors;
  HWND monitors_of = nullptr;
  double ui_scale = 1.0;  // kept after the overlay closes

  // The images outlive the window for a while: a capture soon after reuses them without
  // allocating; they go once none has started for kOverlayImageKeepMs after the close, or at
  // once when the system reports low memory. The dimmed screen is not kept as an image: each
  // repaint dims what it recomposes (overlay_pixels.h).
  DibImage screen_image;  // frozen screen, alpha forced to 255
  Gdiplus::Bitmap* screen_picture = nullptr;  // GDI+ view of screen_image's memory
  DibImage back_buffer;
  DibImage edit_image;  // image modes
  Gdiplus::Bitmap* edit_picture = nullptr;
  double closed_at_ms = 0;         // OverlayNowMs() when the last overlay closed
  UINT_PTR keep_timer = 0;         // polls for the images' release while they are kept
  bool keep_alpha = false;
  bool no_placement = false;
  uint8_t fade_alpha = 255;
  double fade_started_ms = 0;  // OverlayNowMs() when the window had its first paint
  double fade_step_ms = 0;     // how long the last fade step (or the first paint) took

  // How long the steps of the last StartCapture took (milliseconds), for the start benchmark.
  struct StartSteps {
    double images = 0;        // the screen image and back buffer: kept, or made
    double copy = 0;          // the screen copy and its alpha (on the copy thread)
    double window = 0;        // the window made ready (during the copy) and shown, without its first paint
    double copy_wait = 0;     // how long the window, once ready, waited for the copy
    double first_paint = 0;   // the hidden window's first paint: the first update
    double after_update = 0;  // foreground, detection worker and request, timers
  } start_steps;

  // What the back buffer holds (the layers of the last paint) and what the window was last given.
  PaintRecord paint_record;
  PaintLayers paint_layers;  // this paint's layers, kept to reuse their memory
  RepaintPlan last_plan;
  uint8_t presented_alpha = 0;
  bool window_blank = false;  // the window was never handed pixels at an alpha above 0
  bool present_each_rect = false;  // one update per changed rectangle instead of their bounding box

  // Interaction.
  FramingState state = FramingState::kHover;
  Rect selection;  // screen coordinates
  Point cursor;
  Point press_point;
  bool pressing = false;
  bool dragging = false;
  HWND window_under_press = nullptr;
  int handle_drag = 0;
  Rect start_selection;
  bool frame_move = false;
  Point frame_move_last;
  PressRecord last_press;
  bool left_button_held = false;  // from a left press to its release, whatever the press started
  bool navigator_drag = false;
  bool pan = false;
  Point pan_start;
  Point pan_start_offsets;
  LongImageView long_view;

  // Detection while hovering.
  DetectionUiState detection;
  bool detection_capture_noted = false;

  // The long-image navigator's thumbnail, scaled once per image.
  Gdiplus::Bitmap* navigator_thumbnail = nullptr;
  ImageSize navigator_thumbnail_for;
};

extern OverlaySession g_overlay;

// Screen point to overlay pixels and back.
inline Point ToOverlay(Point screen) {
  return Point{screen.x - g_overlay.virtual_screen.left, screen.y - g_overlay.virtual_screen.top};
}
inline Rect ToOverlay(const Rect& r) {
  int32_t dx = g_overlay.virtual_screen.left, dy = g_overlay.virtual_screen.top;
  return Rect{r.left - dx, r.top - dy, r.right - dx, r.bottom - dy};
}
