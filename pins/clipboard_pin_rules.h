#pragma once
// The clipboard text pin's layout: which texts are blank, the wrapping width, character-level
// wrapping and the pin's size. Portable.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "overlay/frame_geometry.h"

// Only tabs, line feeds, carriage returns and spaces (or nothing).
bool IsBlankClipboardText(const std::wstring& text);

// min(max(screen width, 64) - 48, 560).
int32_t TextPinLineWidth(int32_t screen_width);

// The end of the character that starts at `start`: a surrogate pair, and a base character with
// the combining marks, variation selectors, emoji modifiers and tags after it (and what a
// zero-width joiner joins to it), are one character for wrapping.
size_t CharacterEnd(std::wstring_view text, size_t start);

// Width in whole pixels of one character (CharacterEnd) alone.
using MeasureCharacterFn = std::function<int32_t(std::wstring_view character)>;

// Carriage returns dropped; a line breaks at a line feed, or before the character that would take
// a non-empty line past `max_width` (at any character: words are not kept whole). The result has
// at most `max_lines` lines: a pin shows no more, and what follows is neither measured nor kept
// (a copied log of megabytes would otherwise hold the GUI thread for minutes in every
// measurement and paint of the text).
std::wstring WrapTextByCharacter(const std::wstring& text, int32_t max_width, int32_t max_lines,
                                 const MeasureCharacterFn& measure);

// Lines of `line_height` a text pin of the tallest size can show below its 16-pixel margin.
int32_t TextPinMaxLines(int32_t screen_height, int32_t line_height);

// The pin around a measured text: (text + 32) at least 3 * size + 20, at most the screen less 16
// (never under 64).
ImageSize TextPinSize(int32_t text_width, int32_t text_height, int32_t size_index, int32_t screen_width,
                      int32_t screen_height);
