#pragma once
// The look of the hint pills shown while the program records or captures a long page: a dark
// pill with a coloured bar at its left and one line of text.
#include <windows.h>

struct HintPillLook {
  COLORREF bar;
  int bar_width;
  int text_left;
};

HFONT CreateHintPillFont();
// Paints the whole pill through one off-screen buffer, so that a new text never flickers.
void PaintHintPill(HWND window, const HintPillLook& look, HFONT font, const wchar_t* text);
