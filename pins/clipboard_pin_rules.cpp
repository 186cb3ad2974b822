/*
 * Decides whether clipboard text is worth pinning, and how it is wrapped and how large its pin
 * becomes.
 */
#include "pins/clipboard_pin_rules.h"

#include <algorithm>

// Empty text counts as blank too, since all_of is true for an empty range.
bool IsBlankClipboardText(const std::wstring& text) {
  return std::all_of(text.begin(), text.end(),
                     [](wchar_t c) { return c == L'\t' || c == L'\n' || c == L'\r' || c == L' '; });
}

// A screen 1920 wide gives 560, one 400 wide gives 352, and the least is 16.
int32_t TextPinLineWidth(int32_t screen_width) { return std::min(std::max(screen_width, 64) - 48, 560); }

std::wstring WrapTextByCharacter(const std::wstring& text, int32_t max_width, const MeasureUnitFn& measure) {
  std::wstring out, line;
  int64_t width = 0;
  for (wchar_t c : text) {
    if (c == L'\r') continue;
    if (c == L'\n') {
      out += line;
      out += L'\n';
      line.clear();
      width = 0;
      continue;
    }
    int32_t w = measure(c);
    // A character wider than max_width still gets a line of its own, because an empty line is not
    // broken.
    if (!line.empty() && width + w > max_width) {
      out += line;
      out += L'\n';
      line.clear();
      width = 0;
    }
    line += c;
    width += w;
  }
  out += line;
  return out;
}

// The screen cap is applied last and wins over the minimum m. With size_index 4, m is 32, and a
// text 100 wide gives 132.
ImageSize TextPinSize(int32_t tw, int32_t th, int32_t size_index, int32_t sw, int32_t sh) {
  const int32_t m = 3 * size_index + 20;
  return ImageSize{std::min(std::max(tw + 32, m), std::max(sw - 16, 64)),
                   std::min(std::max(th + 32, m), std::max(sh - 16, 64))};
}
