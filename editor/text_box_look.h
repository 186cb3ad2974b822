#pragma once
// What the open inline text box shows, as the overlay's repaint bookkeeping needs it: the overlay
// pixels its painting can touch and the values that decide its pixels besides the tool style and
// the view. Portable.
#include <cstddef>
#include <string>

#include "editor/annotation_types.h"

struct TextBoxLook {
  Rect bounds;  // overlay pixels: frame, handles, text, composition and caret
  std::wstring text;
  std::wstring composition;
  size_t caret = 0;
  Point anchor;  // source pixels
  PixelSize box_size;
  float display_scale = 1;
};
