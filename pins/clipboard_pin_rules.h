#pragma once
// The clipboard text pin's layout: which texts are blank, the wrapping width, character-level
// wrapping and the pin's size. Portable.
#include <cstdint>
#include <functional>
#include <string>

#include "overlay/frame_geometry.h"

// Only tabs, line feeds, carriage returns and spaces (or nothing).
bool IsBlankClipboardText(const std::wstring& text);

// min(max(screen width, 64) - 48, 560).
int32_t TextPinLineWidth(int32_t screen_width);

// Width in whole pixels of one UTF-16 unit alone.
using MeasureUnitFn = std::function<int32_t(wchar_t unit)>;

// Carriage returns dropped; a line breaks at a line feed, or before the unit that would take a
// non-empty line past `max_width` (at any character: words are not kept whole).
std::wstring WrapTextByCharacter(const std::wstring& text, int32_t max_width, const MeasureUnitFn& measure);

// The pin around a measured text: (text + 32) at least 3 * size + 20, at most the screen less 16
// (never under 64).
ImageSize TextPinSize(int32_t text_width, int32_t text_height, int32_t size_index, int32_t screen_width,
                      int32_t screen_height);
