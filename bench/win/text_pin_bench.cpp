// What laying out a copied 1 MB log as a text pin costs on the GUI thread under the real GDI+:
// the wrap before (a font, format and surface made for every UTF-16 unit, every unit measured),
// with one font per pin, and with one font stopping at the lines the tallest pin shows (the
// program's path), plus the two measurements of the wrapped text that follow it (the pin's size
// and the text annotation's box); each as a ratio to measuring the whole text once, in this run.
#include <windows.h>
#include <gdiplus.h>

#include <cstdio>
#include <string>

#include "bench/win/bench_clock.h"
#include "editor/size_rules.h"
#include "editor/text_render.h"
#include "pins/clipboard_pin_rules.h"

namespace {

// Log lines of 60 to 140 characters, 1 MiB of UTF-16 units in all.
std::wstring CopiedLog() {
  std::wstring text;
  for (int line = 0; text.size() < (1u << 20); ++line) {
    text += L"2027-01-02 06:30:" + std::to_wstring(line % 60) + L" worker[" + std::to_wstring(line % 17) +
            L"] request handled in ";
    text.append(static_cast<size_t>(20 + (line * 37) % 80), static_cast<wchar_t>(L'a' + line % 26));
    text += L" ms\r\n";
  }
  text.resize(1u << 20);
  return text;
}

}  // namespace

int wmain() {
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  Gdiplus::GdiplusStartup(&token, &input, nullptr);
  const std::wstring text = CopiedLog();
  const int32_t font = FontSizeForSizeIndex(4);
  const std::wstring face;
  const int32_t width = TextPinLineWidth(GetSystemMetrics(SM_CXVIRTUALSCREEN));
  const int32_t screen_height = GetSystemMetrics(SM_CYVIRTUALSCREEN);

  double t = NowMs();
  const PixelSize once = MeasureEditorText(text, font, face, 1);
  const double measure_once = NowMs() - t;

  // Before: every unit measured alone through MeasureEditorText, which makes its font each time.
  // Timed on the first 64 Ki units and scaled to the whole text (the cost is per unit).
  const std::wstring head = text.substr(0, 1u << 16);
  t = NowMs();
  std::wstring before_text;
  {
    std::wstring line;
    int64_t line_width = 0;
    for (wchar_t c : head) {
      if (c == L'\r') continue;
      if (c == L'\n') {
        before_text += line + L'\n';
        line.clear();
        line_width = 0;
        continue;
      }
      const int32_t w = MeasureEditorText(std::wstring(1, c), font, face, 1).width;
      if (!line.empty() && line_width + w > width) {
        before_text += line + L'\n';
        line.clear();
        line_width = 0;
      }
      line += c;
      line_width += w;
    }
  }
  const double before = (NowMs() - t) * static_cast<double>(text.size()) / static_cast<double>(head.size());

  const EditorTextMeasurer measurer = MakeEditorTextMeasurer(font, face, 1);
  const auto with_one_font = [&](std::wstring_view c) { return MeasureLineWidth(measurer, c); };
  t = NowMs();
  const std::wstring uncapped = WrapTextByCharacter(text, width, INT32_MAX, with_one_font);
  const double one_font = NowMs() - t;

  t = NowMs();
  const int32_t max_lines = TextPinMaxLines(screen_height, static_cast<int32_t>(measurer.line_height));
  const std::wstring shown = WrapTextByCharacter(text, width, max_lines, with_one_font);
  const double wrap_after = NowMs() - t;
  t = NowMs();
  for (int i = 0; i < 2; ++i) MeasureEditorText(shown, font, face, 1);
  const double after = wrap_after + (NowMs() - t);
  // Before, both measurements took the whole wrapped text: about measuring the text once each.
  const double before_total = before + 2 * measure_once;

  std::printf("text pin layout of %zu UTF-16 units (%d-pixel lines, %d px font)\n", text.size(), width, font);
  std::printf("  measuring the whole text once           %10.1f ms (%d x %d)\n", measure_once, once.width, once.height);
  std::printf("  wrap before: a font per unit, uncapped  %10.1f ms  %8.3fx measuring once (timed on %zu units)\n",
              before, before / measure_once, head.size());
  std::printf("  layout before: that wrap + 2 measures   %10.1f ms  %8.3fx\n", before_total, before_total / measure_once);
  std::printf("  wrap with one font per pin, uncapped    %10.1f ms  %8.3fx\n", one_font, one_font / measure_once);
  std::printf("  layout after: %d lines, one font, 2 measures %6.1f ms  %8.5fx (%zu units kept)\n", max_lines, after,
              after / measure_once, shown.size());
  std::printf("  layout after / before                   %10.6fx\n", after / before_total);
  Gdiplus::GdiplusShutdown(token);
  return uncapped.empty() || before_text.empty() ? 1 : 0;
}
