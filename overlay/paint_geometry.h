#pragma once
// What the overlay's paint draws and where: the rectangle shown at full brightness, the frame
// and its handles, the size label, the hint bar, the magnifier and its readout, the long-image
// navigator, the canvas mapping, the pin look's badge, and the window-property values. Sizes are
// already multiplied by the UI scale factor s; coordinates are overlay pixels unless stated.
// Texts are measured by the caller (GDI+) and the measured sizes passed in.
//
// The Win32 layer calls, in PaintOverlay's order:
//   ShownFrameRect                      - step 2 (screen coordinates in, overlay pixels out);
//   DecidePaintExtras                   - step 6 (guide lines, magnifier);
//   GuideLines                          - step 7;
//   CanvasMappingFor                    - step 8.1;
//   FrameOptionsFor                     - step 8.3, then DrawCaptureFrame with:
//     FrameBorderStrokes, FrameHandleSquares, SizeLabelText, LayoutSizeLabel, LayoutHintBar;
//   LayoutNavigator (+ NavigatorContains for presses, wheel and cursor) - step 10;
//   LayoutMagnifier, PixelReadoutText, PixelColourAt - step 11;
//   PinBorderDiameter, OpacityBadgeRect, BadgeTimerDelayMs - the pin look;
//   PackLowHigh, ToolbarCellProperty    - the "QLB_*" window properties;
//   ColourPickText                      - the C key of the window procedure.
#include <array>
#include <vector>
#include <cstdint>
#include <optional>
#include <string>

#include "app/shared_types.h"
#include "overlay/frame_geometry.h"
#include "overlay/overlay_geometry.h"


// --- Step 2: the rectangle shown at full brightness -----------------------------------------
struct ShownFrameInputs {
  OverlayMode mode = OverlayMode::kCapture;
  FramingState state = FramingState::kHover;
  bool dragging = false;
  Rect selection;           // screen
  Point press_point;        // screen
  Point cursor;             // screen
  bool has_candidates = false;
  Rect candidate;           // CurrentCandidateRect, screen
  Rect overlay;             // the window: the virtual screen, screen coordinates
};
// In overlay pixels; empty when nothing is shown. While hovering without a candidate nothing is
// shown (a stray press-to-cursor rectangle would only confuse).
Rect ShownFrameRect(const ShownFrameInputs& in);

// --- Step 6: guide lines and magnifier -------------------------------------------------------
struct PaintExtrasInputs {
  OverlayMode mode = OverlayMode::kCapture;
  FramingState state = FramingState::kHover;
  Point cursor;  // screen; (0, 0) means "no cursor yet"
  bool annotation_drag = false;
  bool text_box_resize = false;
  bool annotation_handle_drag = false;
  bool frame_handle_drag = false;
  bool annotation_selected = false;
  int cursor_frame_hit = kHitOutside;  // FrameHitTest at the cursor
};
struct PaintExtras {
  bool guide_lines = false;
  bool magnifier = false;
};
PaintExtras DecidePaintExtras(const PaintExtrasInputs& in);

struct GuideLinesLayout {
  float horizontal_y = 0;  // across the whole overlay
  float vertical_x = 0;    // down the whole overlay
  uint32_t argb = 0x40FFFFFF;
  float pen_width = 1;
  float dash = 5;  // 5 on, 5 off
};
GuideLinesLayout GuideLines(Point cursor_overlay);

// --- Step 8.1: the canvas mapping (copied into the editor's CanvasView) ----------------------
struct CanvasMapping {
  Rect view;          // overlay pixels
  double scale = 1.0;
  Point origin;       // source pixel at the view's top-left
  ImageSize source;   // size of the source in source pixels
  bool scrollable = false;
  Point pan;          // scroll offsets (long image)
};
// `shown` is ShownFrameRect's result; for capture mode the source is the frozen screen shown 1:1.
CanvasMapping CanvasMappingFor(OverlayMode mode, const Rect& shown, ImageSize edit_image, double long_image_zoom,
                               Point scroll_offsets);

// The overlay rows of a long image's seams (image rows below which page rows are missing)
// that fall inside the view, top to bottom: where the thin seam marks go.
std::vector<int> SeamMarkRows(const CanvasMapping& mapping, const std::vector<int>& seams);

// --- Step 8.3: DrawCaptureFrame ---------------------------------------------------------------
struct CaptureFrameOptions {
  bool handles = false;
  bool size_label = false;
  bool hint_bar = false;
  bool thick = false;
  friend bool operator==(const CaptureFrameOptions&, const CaptureFrameOptions&) = default;
};
CaptureFrameOptions FrameOptionsFor(FramingState state);

struct FrameStroke {
  RectF rect;        // for DrawRectangle
  float pen_width = 1;
  uint32_t argb = 0;
  bool round_joins = false;
};
// Outer stroke first, then the inner one. Drawn without anti-aliasing.
std::array<FrameStroke, 2> FrameBorderStrokes(const Rect& frame, bool thick, double s);

constexpr uint32_t kHandleFillArgb = 0xFFFFFFFF;
constexpr uint32_t kHandleOutlineArgb = 0xFF181C22;
// Squares of side 9 s centred on the corners and edge middles, in handle order 1 .. 8.
std::array<RectF, 8> FrameHandleSquares(const Rect& frame, double s);

// "%d × %d · %ls" with the detection label, or "%d × %d" without one; at most 95 characters.
std::wstring SizeLabelText(int32_t width, int32_t height, const wchar_t* label);
constexpr const wchar_t* kOverlayFace = L"Microsoft YaHei";
struct SizeLabelLayout {
  float font_px = 12;
  RectF background;
  float corner_diameter = 5;
  uint32_t background_argb = 0xC414181E;
  PointF text_origin;
  uint32_t text_argb = 0xFFF5F8FA;
};
float SizeLabelFontPx(double s);
// text_width/height: the label measured at SizeLabelFontPx.
SizeLabelLayout LayoutSizeLabel(const Rect& frame, float text_width, float text_height, double s);
// Moves a label that would run past the right or bottom edge of the monitor showing the frame's
// corner back onto it: a frame begun near the screen's edge keeps its size readable.
void KeepSizeLabelOn(SizeLabelLayout& label, const Rect& monitor);

constexpr const wchar_t* kHintBarSource = L"C 取色 · 方向键微调（Ctrl 扩 / Shift 缩）· 双击完成 · Esc 退出";
struct HintBarLayout {
  float font_px = 11.5f;
  RectF bar;
  float corner_diameter = 6;
  uint32_t bar_argb = 0xD81C2026;
  RectF text;  // vertically centred in it
  uint32_t text_argb = 0xFFE2E8EE;
};
float HintBarFontPx(double s);
// Centred on the monitor that holds the frame (overlay pixels), 20 s above its bottom: on the
// whole virtual screen it could sit on another monitor than the user's, or where none shows it.
HintBarLayout LayoutHintBar(const Rect& monitor, float text_width, float text_height, double s);

// --- Step 11: the magnifier ----------------------------------------------------------------
struct MagnifierLayout {
  float cell = 8;     // overlay pixels per screen pixel
  float zoom = 120;   // side of the zoomed area
  float border = 1.5f;
  float panel = 123;  // side of the panel
  RectF panel_rect;
  float panel_corner_radius = 2;
  uint32_t panel_fill_argb = 0xE814181E;
  uint32_t panel_outline_argb = 0x69FFFFFF;
  Point source;       // top-left of the 15 × 15 block of the screen image
  RectF zoom_rect;    // where that block is drawn (nearest neighbour)
  float zoom_clip_diameter = 4;
  float guide_y = 0;  // horizontal guide across zoom_rect
  float guide_x = 0;  // vertical guide across zoom_rect
  uint32_t guide_argb = 0x6EFFFFFF;
  RectF cursor_cell;  // 2-pixel pen
  uint32_t cursor_cell_argb = 0xFF2F6F8F;
  RectF text_strip;
  float strip_corner_radius = 2;
  float font_px = 10.5f;  // "Consolas", else kOverlayFace
  uint32_t text_argb = 0xFFECF0F4;
};
constexpr int kMagnifierPixels = 15;
float MagnifierFontPx(double s);  // 10.5 s
// The readout text measured in its font (PixelReadoutText at font_px); zero when not measured.
struct MagnifierReadoutSize {
  float width = 0;
  float height = 0;
};
// None when the cursor lies outside the overlay. The text strip is the panel's width and 16 s
// high, or as wide and high as the measured readout needs (plus 8 s across), centred under the
// panel and kept inside the overlay. When the magnifier (panel and strip) would cover `avoid`
// (the size label), it goes to the other side of the cursor, across, up or both, the first
// that fits in the overlay and leaves the label clear.
std::optional<MagnifierLayout> LayoutMagnifier(Point cursor_overlay, int32_t overlay_width, int32_t overlay_height,
                                               double s, MagnifierReadoutSize readout = {},
                                               std::optional<RectF> avoid = std::nullopt);
// The same with every edge rule against `monitor` (the one under the cursor, overlay pixels)
// instead of the whole overlay, so the lens stays on the monitor the user looks at and never
// lands where no monitor shows it; the block is still read from the overlay-sized screen image.
std::optional<MagnifierLayout> LayoutMagnifier(Point cursor_overlay, int32_t overlay_width, int32_t overlay_height,
                                               const Rect& monitor, double s, MagnifierReadoutSize readout = {},
                                               std::optional<RectF> avoid = std::nullopt);
// "#%02X%02X%02X   %d, %d": the pixel's red, green, blue and the cursor in overlay pixels.
std::wstring PixelReadoutText(uint32_t rgb, int32_t x, int32_t y);
// 0x00RRGGBB of a pixel of a BGRA block; none outside it.
std::optional<uint32_t> PixelColourAt(ConstPixelView image, int32_t x, int32_t y);
// The text the C key puts on the clipboard: "#RRGGBB" of the frozen screen pixel under the
// cursor; black in the image modes (and outside the screen image).
std::wstring ColourPickText(OverlayMode mode, ConstPixelView screen, Point cursor_overlay);

// --- Step 10: the long-image navigator -------------------------------------------------------
struct NavigatorLayout {
  RectF panel;
  float panel_corner_radius = 4;
  uint32_t panel_fill_argb = 0xF0FCFCFC;
  float outline_diameter = 8;
  float outline_pen = 1.8f;
  uint32_t outline_argb = 0xFFE2483D;
  float k = 0;        // thumbnail pixels per image pixel
  RectF thumbnail;    // (tx, ty, Iw × k, Ih × k)
  float thumbnail_clip_diameter = 6;
  uint32_t veil_argb = 0x68FFFFFF;
  uint32_t thumbnail_outline_argb = 0xFFD2D9DE;
  RectF viewport;
  uint32_t viewport_fill_argb = 0x1E2F6F8F;
  uint32_t viewport_outline_argb = 0xFF2F6F8F;
  float viewport_pen = 1.6f;
  ImageSize thumbnail_bitmap;  // size of the cached, bicubic-scaled thumbnail
};
// view: the framed view in overlay pixels. None when the space is too small.
std::optional<NavigatorLayout> LayoutNavigator(const Rect& view, ImageSize image, double zoom, Point scroll_offsets,
                                               double s, int32_t overlay_width, int32_t overlay_height);
bool NavigatorContains(const NavigatorLayout& nav, Point overlay_point);

// --- The pin look ----------------------------------------------------------------------------
float PinCornerRadius(double s);  // 3 s
// Corner arc diameter of the border path: min(2 r, width, height).
float PinBorderDiameter(const Rect& pin, double s);
// The opacity badge's box: 120 × 22 centred on the pin, 8 pixels below its top.
RectF OpacityBadgeRect(const Rect& pin);
// Timer 2's delay: the deadline plus 20 ms from now, at least 1 ms.
uint32_t BadgeTimerDelayMs(uint64_t deadline_ms, uint64_t now_ms);

// --- Window properties -----------------------------------------------------------------------
// low in the low 16 bits, high in the next 16 (each cut to 16 bits).
uintptr_t PackLowHigh(int32_t low, int32_t high);
// "QLB_CELL": integer part of 19.2 × s in the low 16 bits.
uintptr_t ToolbarCellProperty(double s);
