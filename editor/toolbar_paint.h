#pragma once
// Paints the toolbar laid out by toolbar_layout.h: the two panels, every button in its normal,
// hover and active state with its vector icon, the property-bar controls, the colour swatches
// and the open drop-down list, all in overlay pixels. Icons, swatches and buttons are drawn at
// four times the size and box-filtered down, so they stay smooth at every scale even where
// GDI+ draws shapes without anti-aliasing. Windows only.
#include <cstdint>
#include <string>

#include "editor/annotation_types.h"
#include "editor/gdiplus_objects.h"
#include "editor/toolbar_layout.h"

enum class IconStyle : int { kColour = 0, kMono = 1 };

struct ToolbarPaintInputs {
  ToolId tool = ToolId::None;
  ColourValue colour = kInitialToolColour;
  int32_t size = 4;
  std::wstring face;  // empty: the fallback UI face
  uint32_t text_style = 0;
  bool option = false;  // filled, dashed or marker box of the tool or the selected annotation
  int32_t zoom = 240;
  std::wstring emoji;
  IconStyle icon_style = IconStyle::kColour;
};

// Draws everything; a failing GDI+ call is skipped and the rest is drawn.
void PaintToolbar(Gdiplus::GpGraphics* graphics, const ToolbarState& bar, const ToolbarPaintInputs& in);

// The icon of a row-1 button, centred in the box (24 units scaled to the box), in the colour.
// Exposed for the picture tests.
void DrawToolbarIcon(Gdiplus::GpGraphics* graphics, int32_t id, RectF box, uint32_t argb, IconStyle style);

// Icon colour of the id in the style (ARGB).
uint32_t ToolbarIconColour(int32_t id, IconStyle style);
