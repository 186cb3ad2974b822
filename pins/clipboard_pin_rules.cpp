/*
 * Decides how clipboard text breaks into lines and how large its pin becomes, using only the
 * screen sizes and the measuring callback passed in. Wrapping moves by whole characters as
 * CharacterEnd finds them, so surrogate pairs and joined sequences are not split. The line limit
 * and the pin's height use the same screen margin, so lines that could not show are dropped early.
 */
#include "pins/clipboard_pin_rules.h"

#include <algorithm>
#include <cstdint>

bool IsBlankClipboardText(const std::wstring& text) {
  return std::all_of(text.begin(), text.end(),
                     [](wchar_t c) { return c == L'\t' || c == L'\n' || c == L'\r' || c == L' '; });
}

// A screen 1920 wide gives 560 and one 400 wide gives 352; the floor of 64 keeps the result at 16
// or more.
int32_t TextPinLineWidth(int32_t screen_width) { return std::min(std::max(screen_width, 64) - 48, 560); }

namespace {

uint32_t CodePointAt(std::wstring_view text, size_t i, size_t* length) {
  const uint32_t unit = text[i];
  if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
    *length = 2;
    // The pair D83D DE00 gives 0x1F600. A surrogate without its partner comes back as it is, with
    // length 1.
    return 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
  }
  *length = 1;
  return unit;
}

bool ExtendsCharacter(uint32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
         (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
         (c >= 0x1F3FB && c <= 0x1F3FF) || (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF) ||
         c == 0x200D;
}

constexpr uint32_t kZeroWidthJoiner = 0x200D;

}  // namespace

size_t CharacterEnd(std::wstring_view text, size_t start) {
  if (start >= text.size()) return text.size();
  size_t length = 0;
  uint32_t previous = CodePointAt(text, start, &length);
  size_t end = start + length;
  while (end < text.size() && text[end] != L'\n' && text[end] != L'\r') {
    const uint32_t c = CodePointAt(text, end, &length);
    // Whatever follows a zero-width joiner stays attached, even when it is no extending mark
    // itself.
    if (!ExtendsCharacter(c) && previous != kZeroWidthJoiner) break;
    previous = c;
    end += length;
  }
  return end;
}

std::wstring WrapTextByCharacter(const std::wstring& text, int32_t max_width, int32_t max_lines,
                                 const MeasureCharacterFn& measure) {
  std::wstring out;
  std::wstring line;
  int64_t width = 0;
  int32_t lines = 1;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == L'\r') {
      ++i;
      continue;
    }
    const bool line_feed = text[i] == L'\n';
    const size_t end = line_feed ? i + 1 : CharacterEnd(text, i);
    const std::wstring_view character(text.data() + i, end - i);
    const int32_t w = line_feed ? 0 : measure(character);
    // The first character of a line is taken even if it is too wide, so the loop always advances.
    // With a limit of 25 and widths of 10, the third character starts a new line.
    if (line_feed || (!line.empty() && width + w > max_width)) {
      // The rest of the text is dropped here; the line in progress is still added after the loop.
      if (lines >= max_lines) break;
      out += line;
      out += L'\n';
      line.clear();
      width = 0;
      ++lines;
      if (line_feed) {
        i = end;
        continue;
      }
    }
    line.append(character);
    width += w;
    i = end;
  }
  out += line;
  return out;
}

int32_t TextPinMaxLines(int32_t screen_height, int32_t line_height) {
  const int64_t shown = std::max<int64_t>(int64_t{std::max(screen_height, 0)} - 16, 64) - 16;
  // Rounds up so that a partly visible last line is kept: height 1080 leaves 1048, which at 20 per
  // line gives 53.
  return static_cast<int32_t>(std::max<int64_t>(1, (shown + std::max(line_height, 1) - 1) / std::max(line_height, 1)));
}

ImageSize TextPinSize(int32_t tw, int32_t th, int32_t size_index, int32_t sw, int32_t sh) {
  // The smallest side grows with the size index (index 4 gives 32), but the screen limit is
  // applied last and wins.
  const int32_t m = 3 * size_index + 20;
  return ImageSize{std::min(std::max(tw + 32, m), std::max(sw - 16, 64)),
                   std::min(std::max(th + 32, m), std::max(sh - 16, 64))};
}
