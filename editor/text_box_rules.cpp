/*
 * Turns plain numbers and strings into the text box's geometry, caret positions and close
 * decision, without touching a window or a font. Text widths come in through the caller's width
 * callback. Text may carry the edit control's CR LF line ends: RefitTextBox and CaretOffset strip
 * the carriage returns before measuring, while CaretIndexAtClick keeps them because its result
 * must index the caller's own string. Products and sums that could pass 32 bits are formed in 64
 * bits and then clamped.
 */
#include "editor/text_box_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "editor/size_rules.h"
#include "editor/undo_history.h"

std::wstring WithoutCarriageReturns(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    if (c != L'\r') out.push_back(c);
  }
  return out;
}

namespace {

// Start offsets of each line of a text without carriage returns; one line per line feed plus one.
std::vector<size_t> LineStarts(const std::wstring& text) {
  std::vector<size_t> starts{0};
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\n') starts.push_back(i + 1);
  }
  return starts;
}

size_t LineEnd(const std::wstring& text, const std::vector<size_t>& starts, size_t line) {
  return line + 1 < starts.size() ? starts[line + 1] - 1 : text.size();
}

}  // namespace

int32_t TextBoxFontHeight(int32_t size) { return ClampToInt32(3 * int64_t{size} + 12); }

Point TextBoxOpenPosition(Point overlay, PixelSize box, int32_t overlay_width, int32_t overlay_height) {
  // The outer max keeps the upper bound at 0 or more, as std::clamp requires; a box larger than
  // the overlay opens at 0.
  const int32_t max_x = std::max(0, overlay_width - box.width - 8);
  const int32_t max_y = std::max(0, overlay_height - box.height - 8);
  return {std::clamp(overlay.x, 0, max_x), std::clamp(overlay.y, 0, max_y)};
}

PixelSize RefitTextBox(const std::wstring& raw_text, int32_t size, int32_t line_height, const LineWidthFn& width_of) {
  const std::wstring text = WithoutCarriageReturns(raw_text);
  const std::vector<size_t> starts = LineStarts(text);
  int32_t widest = 0;
  if (text.empty()) {
    widest = width_of(L"字");
  } else {
    for (size_t line = 0; line < starts.size(); ++line) {
      widest = std::max(widest, width_of(text.substr(starts[line], LineEnd(text, starts, line) - starts[line])));
    }
  }
  const int32_t base = TextBoxFontHeight(size);
  // With size 4 the base is 24: a widest line of 50 gives 50 + 12 = 62, while one of 10 gives 22
  // and the base wins.
  const int64_t width = std::max<int64_t>(base, int64_t{widest} + base / 2);
  return {ClampToInt32(width), ClampToInt32(int64_t{line_height} * static_cast<int64_t>(starts.size()))};
}

Point CaretOffset(const std::wstring& raw_text, size_t selection_start, int32_t line_height,
                  const LineWidthFn& width_of) {
  // Cut first, strip second, since selection_start counts carriage returns. Position 5 in
  // "ab\r\ncd" leaves "ab\nc": one line down, after "c".
  const std::wstring text = WithoutCarriageReturns(raw_text.substr(0, std::min(selection_start, raw_text.size())));
  const size_t last_feed = text.rfind(L'\n');
  const int64_t feeds = std::count(text.begin(), text.end(), L'\n');
  const std::wstring tail = last_feed == std::wstring::npos ? text : text.substr(last_feed + 1);
  return {width_of(tail), ClampToInt32(feeds * line_height)};
}

size_t CaretIndexAtClick(const std::wstring& text, int32_t dx, int32_t dy, int32_t line_height,
                         const LineWidthFn& width_of) {
  const std::vector<size_t> starts = LineStarts(text);
  const int32_t lh = std::max(1, line_height);
  const int64_t wanted = std::max<int64_t>(0, static_cast<int64_t>(std::floor(static_cast<double>(dy) / lh)));
  const size_t line = static_cast<size_t>(std::min<int64_t>(wanted, static_cast<int64_t>(starts.size()) - 1));
  const size_t start = starts[line];
  size_t length = LineEnd(text, starts, line) - start;
  // The edit control ends its lines with CR LF: the caret never goes between the two.
  if (length > 0 && text[start + length - 1] == L'\r') --length;
  size_t best = 0;
  int64_t best_distance = INT64_MAX;
  // The bound is inclusive so the caret can land after the last character. With prefix widths 0,
  // 10 and 20, dx 14 is 14, 4 and 6 away, so k = 1.
  for (size_t k = 0; k <= length; ++k) {
    const int64_t distance = std::llabs(int64_t{width_of(text.substr(start, k))} - dx);
    if (distance < best_distance) {
      best_distance = distance;
      best = k;
    }
  }
  return start + best;
}

RectF TextBoxFrame(Point anchor, PixelSize box) {
  return {static_cast<float>(anchor.x) - 6, static_cast<float>(anchor.y) - 6, static_cast<float>(box.width) + 12,
          static_cast<float>(box.height) + 12};
}

int TextBoxHandleAt(const RectF& f, Point overlay, float display_scale) {
  const float reach = 10 * display_scale;
  const PointF corners[4] = {
      {f.x, f.y}, {f.x + f.width, f.y}, {f.x + f.width, f.y + f.height}, {f.x, f.y + f.height}};
  for (int c = 0; c < 4; ++c) {
    // On a frame so small that the corner zones overlap, the lowest number wins.
    if (std::abs(overlay.x - corners[c].x) <= reach && std::abs(overlay.y - corners[c].y) <= reach) return c + 1;
  }
  return 0;
}

int32_t TextBoxCornerDragSize(double distance_to_centre, double start_diagonal, int32_t start_size,
                              int32_t max_size) {
  // A corner lies half a diagonal from the centre, so an unmoved corner gives ratio 1. Diagonal
  // 100, distance 75 and start size 10 give 15.5, truncated to 15. The max avoids dividing by
  // zero.
  const double scaled = 2 * distance_to_centre / std::max(1.0, start_diagonal) * start_size + 0.5;
  return std::clamp(TruncateToInt32(scaled), 1, std::max(1, max_size));
}

TextBoxCloseAction DecideTextBoxClose(bool commit, const std::wstring& text, bool editing_text) {
  if (!commit) return TextBoxCloseAction::Nothing;
  // Only a zero-length text counts as emptied; a lone space or line break is still kept as text.
  if (!text.empty()) return editing_text ? TextBoxCloseAction::UpdateExisting : TextBoxCloseAction::AddNew;
  return editing_text ? TextBoxCloseAction::EraseExisting : TextBoxCloseAction::Nothing;
}

int TextBoxEditedIndex(const AnnotationList& list, int editing_index) {
  // The visibility test must come first: its failure skips the record lookup.
  return IsVisible(list, editing_index) && IsTextRecord(list.records[editing_index]) ? editing_index : -1;
}
