/*
 * Places the toolbar's two rows, their buttons and swatches and the open drop-down list, and turns
 * a pointer position into the id under it. LayoutToolbar rebuilds the rectangles in a ToolbarState
 * from the selection, the bounds and the tool; hit tests, hover and the thumb geometry then read
 * them, so they answer for the last layout. OpenDropDown only records the list, its entry count
 * and its scroll; the list's rectangle comes from the next LayoutToolbar. Layout numbers are
 * mostly units multiplied by the scale d, while kEdge is in plain pixels.
 */
#include "editor/toolbar_layout.h"

#include <algorithm>
#include <cmath>

// The functions here work on the ToolbarState they are given and do not touch this shared instance
// themselves.
ToolbarState g_toolbar;

// The index is the swatch position: entry k gets id kTbPaletteFirst + k, the first eight form the
// upper line and the rest the lower one. Reordering entries therefore changes which colour an id
// stands for.
const uint32_t kPalette[kPaletteEntries] = {
    0xFFFFFF, 0x000000, 0x808080, 0x6E625A, 0x3636DE, 0x1A1A96, 0x2878F0, 0x20C7E7,
    0x3CDEF6, 0x3CBE78, 0x48A228, 0x8C9600, 0xDCBE3C, 0xD69420, 0xDC1E1E, 0xBE508C,
};

namespace {

// The last row 1 button starts at 514 and is 24 wide, so 538 plus a margin of 6 gives 544. A
// further button needs a larger value here.
constexpr float kRow1Units = 544;
constexpr float kRowHeightUnits = 32;
constexpr float kRowGapUnits = 5;
// Two rows of 32 and the gap of 5. LayoutToolbar's literal 77 is this height plus a distance of 8
// to the selection, so the three values must change together.
constexpr float kBothRowsUnits = 69;
constexpr float kColourAreaUnits = 167;
constexpr float kEdge = 4;

// Code points from 0x10000 up become a surrogate pair: 0x1F600 leaves 0xF600 after the
// subtraction, which gives 0xD83D and 0xDE00.
void AppendUtf16(std::wstring& out, uint32_t cp) {
  if (cp < 0x10000) {
    out.push_back(static_cast<wchar_t>(cp));
    return;
  }
  cp -= 0x10000;
  out.push_back(static_cast<wchar_t>(0xD800 + (cp >> 10)));
  out.push_back(static_cast<wchar_t>(0xDC00 + (cp & 0x3FF)));
}

std::vector<std::wstring> BuildEmojiSet() {
  // The second value is an optional second code point, 0 for none. 0xFE0F is the variation
  // selector that asks for the coloured emoji form of a character that also has a plain text form.
  static const uint32_t kCodes[][2] = {
      {0x1F600, 0}, {0x1F602, 0}, {0x1F60A, 0}, {0x1F60D, 0}, {0x1F609, 0}, {0x1F914, 0},
      {0x1F62D, 0}, {0x1F621, 0}, {0x1F631, 0}, {0x1F44D, 0}, {0x1F44E, 0}, {0x1F44F, 0},
      {0x1F64F, 0}, {0x1F4AA, 0}, {0x1F44C, 0}, {0x270C, 0xFE0F}, {0x1F44B, 0}, {0x1F91D, 0},
      {0x1F440, 0}, {0x2764, 0xFE0F}, {0x1F494, 0}, {0x1F4AF, 0}, {0x1F525, 0}, {0x2728, 0},
      {0x1F389, 0}, {0x1F4A1, 0}, {0x2B50, 0}, {0x2705, 0}, {0x274C, 0}, {0x2753, 0},
      {0x2757, 0}, {0x26A1, 0}, {0x1F680, 0}, {0x1F3AF, 0}, {0x1F4CC, 0}, {0x1F4CE, 0},
      {0x1F4AC, 0}, {0x1F60E, 0}, {0x1F973, 0}, {0x1F92F, 0}, {0x1F634, 0}, {0x1F923, 0},
  };
  std::vector<std::wstring> set;
  for (const auto& code : kCodes) {
    std::wstring s;
    AppendUtf16(s, code[0]);
    if (code[1]) AppendUtf16(s, code[1]);
    set.push_back(s);
  }
  return set;
}

// The right and bottom edges are excluded, so two touching rectangles never both claim a point. A
// width of 0 marks an absent panel and is never hit.
bool Contains(const RectF& r, PointF p) {
  return r.width > 0 && p.x >= r.x && p.y >= r.y && p.x < r.x + r.width && p.y < r.y + r.height;
}

void Add(ToolbarState& bar, int32_t id, float x, float y, float w, float h) {
  bar.items.push_back(ToolbarItem{id, RectF{x, y, w, h}});
}

// Row 2's option items for the tool; x and y are the row's top-left, d the scale.
void LayoutPropertyItems(ToolbarState& bar, ToolId tool, float x, float y2, float d) {
  // Items are 24 high in a row of 32, which leaves 4 above and below.
  const float y = y2 + 4 * d;
  const float h = 24 * d;
  auto item = [&](int32_t id, float at, float width) { Add(bar, id, x + at * d, y, width * d, h); };
  switch (tool) {
    case ToolId::Text:
      item(kTbBold, 10, 22);
      item(kTbItalic, 34, 22);
      item(kTbOutline, 60, 22);
      item(kTbShadow, 86, 22);
      item(kTbFontDropDown, 114, 118);
      return;
    case ToolId::Rectangle:
    case ToolId::Ellipse:
    case ToolId::Arrow:
    case ToolId::Line: {
      // Rectangle and Ellipse share one layout, Arrow and Line the other: the first two buttons
      // switch within the pair, and the remaining items have the same places in both.
      const bool shapes = tool == ToolId::Rectangle || tool == ToolId::Ellipse;
      item(shapes ? kTbRectangle : kTbArrow, 6, 22);
      item(shapes ? kTbEllipse : kTbLine, 31, 22);
      item(kTbOptionOff, 64, 22);
      item(kTbOptionOn, 89, 22);
      item(kTbSizeIndicator, 122, 58);
      return;
    }
    case ToolId::Marker:
      item(kTbOptionOff, 6, 22);
      item(kTbOptionOn, 31, 22);
      item(kTbSizeIndicator, 64, 58);
      return;
    case ToolId::Emoji:
      item(kTbEmojiDropDown, 6, 58);
      item(kTbSizeIndicator, 70, 58);
      return;
    default:
      item(kTbSizeIndicator, 6, 58);
      return;
  }
}

void LayoutDropDown(ToolbarState& bar, float d, RectF bounds) {
  bar.drop_down = RectF{};
  if (bar.open == DropDownList::kNone) return;
  const ToolbarItem* anchor =
      FindToolbarItem(bar, bar.open == DropDownList::kFonts ? kTbFontDropDown : kTbEmojiDropDown);
  // Without its anchor the list has nowhere to hang, for example after a change from the Text tool
  // to another one, so its open state is dropped as well.
  if (!anchor) {
    CloseDropDown(bar);
    return;
  }
  const DropDownShape shape = ShapeOf(bar.open);
  const float w = shape.width * d;
  // The extra 8 is a padding of 4 above and below the rows. The font list is 22 * 10 + 8 = 228
  // units high, the emoji grid 26 * 6 + 8 = 164.
  const float h = shape.row_height * d * static_cast<float>(shape.visible_rows) + 8 * d;
  const float left = bounds.x + kEdge, top = bounds.y + kEdge;
  const float right = bounds.x + bounds.width - kEdge, bottom = bounds.y + bounds.height - kEdge;
  float x = anchor->rect.x;
  if (x + w > right) x = std::max(left, right - w);
  float y = anchor->rect.y + anchor->rect.height + 3 * d;
  // With no room below, the list goes above its anchor with the same gap of 3; when that does not
  // fit either, it is held at the top edge.
  if (y + h > bottom) y = std::max(top, anchor->rect.y - h - 3 * d);
  bar.drop_down = RectF{x, y, w, h};
}

// Expects a point inside the drop-down. The row and column on screen are turned into an entry
// through the scroll: in the emoji grid, row 2 and column 3 at scroll 0 give 3 + 7 * 2 = 17, so id
// 517. Places after the last entry give kBarDropDown.
int32_t DropDownEntryAt(const ToolbarState& bar, PointF p) {
  const DropDownShape shape = ShapeOf(bar.open);
  const float d = bar.d;
  const RectF& r = bar.drop_down;
  const float row_h = shape.row_height * d;
  const int32_t row = static_cast<int32_t>((p.y - r.y - 4 * d) / row_h);
  int32_t column = 0;
  if (shape.columns == 1) {
    column = static_cast<int32_t>((p.x - r.x) / r.width);
  } else {
    // The grid has a margin of 6 on each side, so 194 - 12 = 182 units over 7 columns make cells
    // 26 wide, the same as the row height.
    column = static_cast<int32_t>((p.x - r.x - 6 * d) / ((r.width - 12 * d) / static_cast<float>(shape.columns)));
  }
  if (row < 0 || row >= shape.visible_rows || column < 0 || column >= shape.columns) return kBarDropDown;
  const int32_t entry = column + shape.columns * (row + bar.scroll);
  if (entry < 0 || entry >= bar.entries) return kBarDropDown;
  return kTbEntryBase + entry;
}

bool OnScrollbar(const ToolbarState& bar, PointF p) {
  const ThumbGeometry g = DropDownThumb(bar);
  if (!g.shown) return false;
  const float d = bar.d;
  // The grab area is larger than the drawn thumb: 5 more to the left, 2 to the right and 3 above
  // and below. The rest of the track is not part of it and is treated as entries.
  const RectF area{g.thumb.x - 5 * d, g.thumb.y - 3 * d, g.thumb.width + 7 * d, g.thumb.height + 6 * d};
  return Contains(area, p);
}

}  // namespace

const std::vector<std::wstring>& EmojiSet() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::vector<std::wstring> set = BuildEmojiSet();
  return set;
}

int EmojiIndex(const std::wstring& emoji) {
  const std::vector<std::wstring>& set = EmojiSet();
  for (size_t i = 0; i < set.size(); ++i)
    if (set[i] == emoji) return static_cast<int>(i);
  return 0;
}

float ToolbarScale(double display_scale) { return 0.8f * static_cast<float>(std::max(1.0, display_scale)); }

// Each width matches the right end of the tool's last item in LayoutPropertyItems, such as 122 +
// 58 = 180 for the shapes; Text ends at 232 and has 8 to spare. Change both together, or the
// options run into the colour area.
float PropertyBarBase(ToolId tool) {
  switch (tool) {
    case ToolId::Text: return 240;
    case ToolId::Rectangle:
    case ToolId::Ellipse:
    case ToolId::Arrow:
    case ToolId::Line: return 180;
    case ToolId::Marker: return 122;
    case ToolId::Emoji: return 128;
    default: return 64;
  }
}

void LayoutToolbar(ToolbarState& bar, RectF selection, double display_scale, float overlay_width,
                   float overlay_height, ToolId tool) {
  LayoutToolbar(bar, selection, display_scale, RectF{0, 0, overlay_width, overlay_height}, tool);
}

void LayoutToolbar(ToolbarState& bar, RectF selection, double display_scale, RectF bounds, ToolId tool) {
  const float d = ToolbarScale(display_scale);
  bar.d = d;
  bar.items.clear();
  const float wr1 = kRow1Units * d;
  const float wr2 = (PropertyBarBase(tool) + kColourAreaUnits) * d;
  const float both = kBothRowsUnits * d;
  // The edges 4 pixels inside the bounds.
  const float left = bounds.x + kEdge, top = bounds.y + kEdge;
  const float right = bounds.x + bounds.width - kEdge, bottom = bounds.y + bounds.height - kEdge;
  const float sx = selection.x, sy = selection.y, sw = selection.width, sh = selection.height;

  // Both rows share one left edge, so the wider one decides whether the toolbar fits.
  const float m = std::max(wr1, wr2);
  float x = sx;
  // Starts at the selection's left edge, or ends at its right edge when that would overrun. In
  // bounds narrower than the toolbar the left edge wins and the right side is cut off.
  if (sx + m > right) x = sx + sw - m;
  x = std::max(left, x);
  if (x + m > right) x = std::max(left, right - m);

  float y = 0;
  // Tries below the selection, then above it, then inside along its bottom edge. With d = 0.8 and
  // bounds 1080 high, a selection from 0 to 1080 has no room below or above, so y = 1080 - 61.6 =
  // 1018.4; the rows end at 1073.6, within the limit of 1076.
  if (sy + sh + 8 * d + both <= bottom) {
    y = sy + sh + 8 * d;
  } else if (sy - 77 * d >= top) {
    y = sy - 77 * d;
  } else {
    y = sy + sh - 77 * d;
    if (y + both > bottom) y = bottom - both;
    y = std::max(top, y);
    if (y + both > bottom) y = std::max(top, bottom - both);
  }

  bar.row1 = RectF{x, y, wr1, kRowHeightUnits * d};
  static const int32_t kTools[] = {1, 2, 3, 14, 4, 6, 8, 9, 19, 10, 11, 16};
  static const int32_t kActions[] = {kTbUndo, kTbRedo, kTbPin, kTbCopy, kTbSave, kTbClose};
  const float button = 24 * d;
  for (int j = 0; j < 12; ++j) {
    int32_t id = kTools[j];
    // One button serves both shapes and carries id 7 while Ellipse is the current tool.
    if (id == 6 && tool == ToolId::Ellipse) id = 7;
    Add(bar, id, x + 6 * d + 26 * d * static_cast<float>(j), y + 4 * d, button, button);
  }
  for (int j = 0; j < 6; ++j) Add(bar, kActions[j], x + 326 * d + 26 * d * static_cast<float>(j), y + 4 * d, button, button);
  Add(bar, kTbScrollCapture, x + 488 * d, y + 4 * d, button, button);
  Add(bar, kTbGifRecording, x + 514 * d, y + 4 * d, button, button);

  const float y2 = y + (kRowHeightUnits + kRowGapUnits) * d;
  bar.row2 = RectF{x, y2, wr2, kRowHeightUnits * d};
  LayoutPropertyItems(bar, tool, x, y2, d);
  // The colour area is measured from the row's right end, so it keeps its inner spacing whatever
  // width the tool's options take.
  Add(bar, kTbCustomColour, x + wr2 - 157 * d, y2 + 0.5f * d, 31 * d, 31 * d);
  bar.palette = RectF{x + wr2 - 121 * d, y2 + 0.5f * d, 115 * d, 31 * d};
  for (int k = 0; k < kPaletteEntries; ++k)
    Add(bar, kTbPaletteFirst + k, x + wr2 - 118 * d + 14 * d * static_cast<float>(k % 8),
        y2 + 3.5f * d + 14 * d * static_cast<float>(k / 8), 11 * d, 11 * d);

  // Must come after the items are added, because the list looks up its anchor among them.
  LayoutDropDown(bar, d, bounds);
}

void ClearToolbar(ToolbarState& bar) {
  bar.items.clear();
  bar.row1 = RectF{};
  bar.row2 = RectF{};
  bar.palette = RectF{};
  bar.drop_down = RectF{};
  bar.hover_id = 0;
  CloseDropDown(bar);
}

// The pointer leads into bar.items and is invalid once the next layout or ClearToolbar empties
// that vector.
const ToolbarItem* FindToolbarItem(const ToolbarState& bar, int32_t id) {
  for (const ToolbarItem& item : bar.items)
    if (item.id == id) return &item;
  return nullptr;
}

int32_t HitTestToolbar(const ToolbarState& bar, PointF p) {
  if (bar.row1.width <= 0 && bar.row2.width <= 0) return kBarNothing;
  // A list opened from the closed state has no rectangle until the next layout and is not hit
  // before then.
  const bool open = bar.open != DropDownList::kNone && bar.drop_down.width > 0;
  // The list is tested before the rows because it can cover them when it has to be moved to fit.
  if (open && Contains(bar.drop_down, p)) {
    if (OnScrollbar(bar, p)) return kBarScrollbar;
    return DropDownEntryAt(bar, p);
  }
  const bool on_rows = Contains(bar.row1, p) || Contains(bar.row2, p);
  // The property bar stays live while a list is open, so a colour can be picked in one click.
  if (open && !on_rows) return kBarOutside;
  if (!on_rows) return kBarNothing;
  for (const ToolbarItem& item : bar.items)
    if (Contains(item.rect, p)) return item.id;
  return kBarPanel;
}

bool UpdateToolbarHover(ToolbarState& bar, PointF p) {
  const int32_t hit = HitTestToolbar(bar, p);
  // The negative results are places without an item and count as no hover. An entry keeps its id
  // of 500 or more here, so moving between entries also reports a change.
  const int32_t id = hit > 0 ? hit : 0;
  bar.hover_entry = hit >= kTbEntryBase ? hit - kTbEntryBase : -1;
  const bool changed = id != bar.hover_id;
  bar.hover_id = id;
  return changed;
}

RectF ToolbarBounds(const ToolbarState& bar) {
  if (bar.row1.width <= 0) return RectF{};
  const float right = std::max(bar.row1.x + bar.row1.width, bar.row2.x + bar.row2.width);
  const float bottom = bar.row2.width > 0 ? bar.row2.y + bar.row2.height : bar.row1.y + bar.row1.height;
  return RectF{bar.row1.x, bar.row1.y, right - bar.row1.x, bottom - bar.row1.y};
}

DropDownShape ShapeOf(DropDownList list) {
  if (list == DropDownList::kEmoji) return DropDownShape{7, 6, 26, 194};
  // kNone gets the font list's shape too, so columns is never 0 when DropDownRows divides by it.
  return DropDownShape{1, 10, 22, 152};
}

int32_t DropDownRows(const ToolbarState& bar) {
  const int32_t columns = ShapeOf(bar.open).columns;
  // Rounds up so that a partly filled last row counts: 42 emoji in 7 columns make 6 rows, 43 would
  // make 7.
  return (std::max(0, bar.entries) + columns - 1) / columns;
}

int32_t MaxDropDownScroll(const ToolbarState& bar) {
  return std::max(0, DropDownRows(bar) - ShapeOf(bar.open).visible_rows);
}

void CloseDropDown(ToolbarState& bar) {
  bar.open = DropDownList::kNone;
  bar.scroll = 0;
  bar.hover_entry = -1;
  bar.thumb_drag = false;
  bar.drop_down = RectF{};
}

void OpenDropDown(ToolbarState& bar, DropDownList list, int32_t show_entry, int32_t entries) {
  if (list == DropDownList::kNone || list == bar.open) {
    CloseDropDown(bar);
    return;
  }
  bar.open = list;
  bar.scroll = 0;
  bar.hover_entry = -1;
  bar.thumb_drag = false;
  // Set before ShowDropDownEntry, whose scroll limit depends on the entry count.
  bar.entries = std::max(0, entries);
  ShowDropDownEntry(bar, show_entry);
}

// Scrolls no further than needed. With 30 fonts at scroll 0, entry 14 is below the 10 visible
// rows, so the scroll becomes 14 - 10 + 1 = 5 and the entry is the last visible row. A negative
// entry counts as 0.
void ShowDropDownEntry(ToolbarState& bar, int32_t entry) {
  const DropDownShape shape = ShapeOf(bar.open);
  const int32_t m = MaxDropDownScroll(bar);
  const int32_t row = std::max(0, entry) / shape.columns;
  if (row < bar.scroll) bar.scroll = std::min(m, row);
  if (row >= bar.scroll + shape.visible_rows) bar.scroll = std::clamp(row - shape.visible_rows + 1, 0, m);
}

bool ScrollDropDown(ToolbarState& bar, int32_t notches) {
  if (bar.open == DropDownList::kNone) return false;
  const int32_t before = bar.scroll;
  bar.scroll = std::clamp(bar.scroll - notches, 0, MaxDropDownScroll(bar));
  return bar.scroll != before;
}

ThumbGeometry DropDownThumb(const ToolbarState& bar) {
  ThumbGeometry g;
  if (bar.open == DropDownList::kNone || bar.drop_down.width <= 0) return g;
  const DropDownShape shape = ShapeOf(bar.open);
  const int32_t rows = DropDownRows(bar);
  // Past this point there are more rows than fit, so the scroll limit m is at least 1 and can be
  // divided by.
  if (rows <= shape.visible_rows) return g;
  const float d = bar.d;
  const float track = shape.row_height * d * static_cast<float>(shape.visible_rows);
  // The thumb takes the visible share of the track, but at least 18 units so it can still be
  // grabbed. With 40 font rows it is 10 / 40 * 220 = 55 units high, and scroll 15 of 30 places it
  // halfway along the free 165.
  const float h = std::max(18 * d, static_cast<float>(shape.visible_rows) / static_cast<float>(rows) * track);
  const int32_t m = MaxDropDownScroll(bar);
  g.shown = true;
  g.track_top = bar.drop_down.y + 4 * d;
  g.track_height = track;
  const float y = g.track_top + (track - h) * static_cast<float>(bar.scroll) / static_cast<float>(m);
  g.thumb = RectF{bar.drop_down.x + bar.drop_down.width - 9 * d, y, 6 * d, h};
  return g;
}

void BeginThumbDrag(ToolbarState& bar) { bar.thumb_drag = bar.open != DropDownList::kNone; }
void EndThumbDrag(ToolbarState& bar) { bar.thumb_drag = false; }

bool DragDropDownThumb(ToolbarState& bar, float mouse_y) {
  const ThumbGeometry g = DropDownThumb(bar);
  if (!bar.thumb_drag || !g.shown) return false;
  const float free = g.track_height - g.thumb.height;
  // With hardly any free track the division below would give huge or undefined values.
  if (free <= 1) return false;
  const int32_t m = MaxDropDownScroll(bar);
  // Puts the thumb's middle under the pointer and rounds to the nearest row. The clamp comes
  // before the conversion, so a pointer far outside the track gives 0 or m.
  const double raw = (mouse_y - g.thumb.height / 2 - g.track_top) / free * m + 0.5;
  const int32_t scroll = static_cast<int32_t>(std::trunc(std::clamp(raw, 0.0, static_cast<double>(m))));
  const bool changed = scroll != bar.scroll;
  bar.scroll = scroll;
  return changed;
}
