#pragma once
// The layers the overlay's own painters declare for the dirty-region bookkeeping: the bright
// window over the frozen screen, the four edges of the frame, its eight handles, the size label,
// the hint bar, the two guide lines and the magnifier. Bounds hold every pixel each painter can
// touch (pen widths, anti-aliasing and the half-pixel offset included).
#include <optional>
#include <string>

#include "overlay/dirty_regions.h"
#include "overlay/paint_geometry.h"

enum PaintLayerId : uint32_t {
  kLayerBright = 1,
  kLayerFrameTop,
  kLayerFrameBottom,
  kLayerFrameLeft,
  kLayerFrameRight,
  kLayerHandleFirst,  // handles 1 .. 8 follow in order
  kLayerSizeLabel = kLayerHandleFirst + 8,
  kLayerHintBar,
  kLayerGuideHorizontal,
  kLayerGuideVertical,
  kLayerMagnifier,
  kLayerToolbar,
  kLayerFirstFree = 100,  // later painters (toolbar, text box, annotations) take ids from here
};

// Everything the overlay's own painters draw in one frame, in overlay pixels.
struct OverlayFrameContent {
  int32_t width = 0;   // the overlay
  int32_t height = 0;
  double s = 1.0;
  Rect bright;  // undimmed part of the frozen screen; empty when none
  Rect frame;   // the frame drawn; empty when none
  CaptureFrameOptions frame_options;
  std::optional<SizeLabelLayout> size_label;
  std::wstring size_label_text;
  std::optional<HintBarLayout> hint_bar;
  std::wstring hint_bar_text;
  std::optional<Point> guide_cursor;
  std::optional<MagnifierLayout> magnifier;
  Point magnifier_cursor;
  uint32_t magnifier_rgb = 0;
};

// Appends the layers of `content` to `out`.
void DeclareOverlayLayers(const OverlayFrameContent& content, PaintLayers& out);
