/*
 * Checks the toolbar from geometry to commands, then font ordering and box downsampling.
 * LayoutToolbar turns a selection, scale, overlay size and tool into rectangles stored in a
 * ToolbarState; hit tests map points on those rectangles to item ids or negative codes, and
 * RunToolbarCommand acts on such ids. The drop-down shares that state: OpenDropDown sets which
 * list is open and its scroll, and a later LayoutToolbar gives it a rectangle, so tests that probe
 * the list or its thumb lay out again after opening. Command tests skip the pointer and pass ids
 * straight in.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/annotation_add.h"
#include "editor/annotation_ops.h"
#include "editor/canvas_view.h"
#include "editor/font_list_rules.h"
#include "editor/toolbar_commands.h"
#include "editor/toolbar_layout.h"
#include "editor/undo_history.h"

namespace {

constexpr float kW = 1920;
constexpr float kH = 1080;
// Sits far from the overlay's edges, so both rows fit below it even at scale 2, where d is 1.6 and
// they end near y = 723.
const RectF kMiddle{400, 200, 800, 400};

// Starts from a fresh state, so no open list, scroll or hover carries over from an earlier case.
ToolbarState LaidOut(ToolId tool, double scale = 1.0, RectF sel = kMiddle, float w = kW, float h = kH) {
  ToolbarState bar;
  LayoutToolbar(bar, sel, scale, w, h, tool);
  return bar;
}

// A missing id yields a rectangle of negative size, so the comparison fails with its label instead
// of dereferencing null.
RectF ItemRect(const ToolbarState& bar, int32_t id) {
  const ToolbarItem* item = FindToolbarItem(bar, id);
  return item ? item->rect : RectF{-1, -1, -1, -1};
}

// The tolerance is absolute, a thousandth of a pixel, because the positions are float products of
// d and rarely come out exact.
void ExpectNear(const RectF& got, const RectF& want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, 1e-3) << what;
  EXPECT_NEAR(got.y, want.y, 1e-3) << what;
  EXPECT_NEAR(got.width, want.width, 1e-3) << what;
  EXPECT_NEAR(got.height, want.height, 1e-3) << what;
}

}  // namespace

// Item positions in units of d from the row's left edge, for every property-bar layout, checked
// at the three scales the product ships at.
TEST(ToolbarLayout, PropertyBarItemsForEveryToolAtEachScale) {
  struct Item {
    int32_t id;
    float at, width;
  };
  struct Case {
    ToolId tool;
    // Width of the tool's own part of row 2, in units of d. The colour area adds 167, so Text
    // gives 240 + 167 = 407.
    float base;
    std::vector<Item> items;
  } cases[] = {
      {ToolId::Text, 240, {{401, 10, 22}, {402, 34, 22}, {405, 60, 22}, {406, 86, 22}, {403, 114, 118}}},
      {ToolId::Rectangle, 180, {{408, 6, 22}, {409, 31, 22}, {407, 64, 22}, {412, 89, 22}, {400, 122, 58}}},
      {ToolId::Ellipse, 180, {{408, 6, 22}, {409, 31, 22}, {407, 64, 22}, {412, 89, 22}, {400, 122, 58}}},
      {ToolId::Arrow, 180, {{413, 6, 22}, {414, 31, 22}, {407, 64, 22}, {412, 89, 22}, {400, 122, 58}}},
      {ToolId::Line, 180, {{413, 6, 22}, {414, 31, 22}, {407, 64, 22}, {412, 89, 22}, {400, 122, 58}}},
      {ToolId::Marker, 122, {{407, 6, 22}, {412, 31, 22}, {400, 64, 58}}},
      {ToolId::Emoji, 128, {{415, 6, 58}, {400, 70, 58}}},
      {ToolId::Pen, 64, {{400, 6, 58}}},
      {ToolId::None, 64, {{400, 6, 58}}},
      {ToolId::Magnifier, 64, {{400, 6, 58}}},
  };
  for (double scale : {1.0, 1.5, 2.0}) {
    for (const Case& c : cases) {
      const ToolbarState bar = LaidOut(c.tool, scale);
      const float d = bar.d;
      EXPECT_FLOAT_EQ(d, 0.8f * static_cast<float>(scale));
      const std::string what = "tool " + std::to_string(int(c.tool)) + " scale " + std::to_string(scale);
      // Row 1 starts 8 d under the selection; its 32 d height and a 5 d gap put row 2 another 37 d
      // down. At scale 1 that is 600 + 45 * 0.8 = 636.
      const float x = kMiddle.x, y2 = kMiddle.y + kMiddle.height + 8 * d + 37 * d;
      ExpectNear(bar.row1, {x, kMiddle.y + kMiddle.height + 8 * d, 544 * d, 32 * d}, what + " row 1");
      ExpectNear(bar.row2, {x, y2, (c.base + 167) * d, 32 * d}, what + " row 2");
      for (const Item& item : c.items)
        ExpectNear(ItemRect(bar, item.id), {x + item.at * d, y2 + 4 * d, item.width * d, 24 * d},
                   what + " item " + std::to_string(item.id));
      // The colour area is measured back from the row's right end, so it keeps its shape while the
      // tool's part changes width. For Text the custom colour starts at 407 - 157 = 250 d.
      const float wr2 = (c.base + 167) * d;
      ExpectNear(ItemRect(bar, 300), {x + wr2 - 157 * d, y2 + 0.5f * d, 31 * d, 31 * d}, what + " custom colour");
      ExpectNear(bar.palette, {x + wr2 - 121 * d, y2 + 0.5f * d, 115 * d, 31 * d}, what + " palette");
      ExpectNear(ItemRect(bar, 200), {x + wr2 - 118 * d, y2 + 3.5f * d, 11 * d, 11 * d}, what + " swatch 0");
      // Swatch 15 lies 98 d right of swatch 0 and 14 d below it, which matches two rows of eight
      // at a 14 d pitch.
      ExpectNear(ItemRect(bar, 215), {x + wr2 - 118 * d + 98 * d, y2 + 17.5f * d, 11 * d, 11 * d}, what + " swatch 15");
      // Only the listed items, the colour area and row 1.
      EXPECT_EQ(bar.items.size(), 20 + c.items.size() + 17) << what;
    }
  }
}

TEST(ToolbarLayout, Row1ButtonsAndEllipseSwap) {
  const int32_t order[] = {1, 2, 3, 14, 4, 6, 8, 9, 19, 10, 11, 16, 100, 101, 105, 104, 102, 103, 410, 411};
  // Left edges in units of d. Neighbours are 26 apart, a 24 wide button plus 2, except for the
  // wider steps before 100 (34) and 410 (32) that separate the groups.
  const float at[] = {6, 32, 58, 84, 110, 136, 162, 188, 214, 240, 266, 292, 326, 352, 378, 404, 430, 456, 488, 514};
  const ToolbarState bar = LaidOut(ToolId::None, 1.5);
  const float d = bar.d;
  for (int i = 0; i < 20; ++i) {
    EXPECT_EQ(bar.items[i].id, order[i]);
    ExpectNear(bar.items[i].rect, {bar.row1.x + at[i] * d, bar.row1.y + 4 * d, 24 * d, 24 * d},
               "button " + std::to_string(order[i]));
  }
  // With Ellipse current, the sixth button carries id 7 in place of 6, so a lookup of 6 must find
  // nothing rather than a second button.
  const ToolbarState ellipse = LaidOut(ToolId::Ellipse);
  EXPECT_EQ(ellipse.items[5].id, 7);
  EXPECT_EQ(FindToolbarItem(ellipse, 6), nullptr);
  // Row 1 is always the wider row: the Text bar is 407 d.
  EXPECT_FLOAT_EQ(LaidOut(ToolId::Text).row2.width, 407 * 0.8f);
}

TEST(ToolbarLayout, PlacementAgainstSelectionAndScreenEdges) {
  const float d = 0.8f;
  // Height of the two rows together: 32 + 5 + 32 = 69 d, or 55.2 pixels here. Adding the 8 d gap
  // to the selection gives the 77 d used in the cases.
  const float both = 69 * d;
  struct Case {
    const char* what;
    RectF sel;
    // The overlay's size, followed by the expected top-left corner of row 1. Right alignment is
    // tried before clamping: a selection ending at 1400 on a 1300 wide overlay first gives x =
    // 964.8, whose row ends at 1400, so x becomes 1300 - 435.2 - 4 = 860.8.
    float w, h;
    float x, y;
  } cases[] = {
      {"below", {100, 100, 500, 300}, kW, kH, 100, 400 + 8 * d},
      {"exactly fits below", {100, 100, 500, kH - 4 - both - 8 * d - 100}, kW, kH, 100, kH - 4 - both},
      {"bottom of screen: above", {100, 500, 500, 580}, kW, kH, 100, 500 - 77 * d},
      {"full screen: inside near the bottom", {0, 0, kW, kH}, kW, kH, 4, kH - 77 * d},
      {"top and bottom touched: inside", {100, 40, 500, 1040}, kW, kH, 100, kH - 77 * d},
      {"right edge: right-aligned", {1500, 100, 300, 300}, kW, kH, 1800 - 544 * d, 400 + 8 * d},
      {"right-aligned still past the edge", {1200, 100, 200, 300}, 1300, kH, 1300 - 544 * d - 4, 400 + 8 * d},
      {"never left of 4", {-50, 100, 300, 300}, kW, kH, 4, 400 + 8 * d},
      {"screen narrower than the bar", {0, 100, 200, 300}, 300, kH, 4, 400 + 8 * d},
      {"tiny screen: row stays at 4", {0, 0, 100, 40}, 300, 50, 4, 4},
  };
  for (const Case& c : cases) {
    const ToolbarState bar = LaidOut(ToolId::None, 1.0, c.sel, c.w, c.h);
    EXPECT_NEAR(bar.row1.x, c.x, 1e-3) << c.what;
    EXPECT_NEAR(bar.row1.y, c.y, 1e-3) << c.what;
  }
}

TEST(ToolbarLayout, DropDownRectanglesFollowTheirAnchors) {
  ToolbarState bar;
  // The list must be marked open before the layout call, since that call computes its rectangle
  // from the anchor button.
  bar.open = DropDownList::kFonts;
  LayoutToolbar(bar, kMiddle, 1.0, kW, kH, ToolId::Text);
  const float d = bar.d;
  const RectF anchor = ItemRect(bar, 403);
  // The height of 228 d is ten rows of 22 d plus 4 d of padding at the top and at the bottom.
  ExpectNear(bar.drop_down, {anchor.x, anchor.y + anchor.height + 3 * d, 152 * d, 228 * d}, "font list below");

  bar.open = DropDownList::kEmoji;
  // The rows still fit under this selection, but the list does not: the anchor ends at about 1008,
  // and 3 d plus 164 d more would reach about 1142 on a 1080 high overlay. It therefore opens
  // upwards.
  LayoutToolbar(bar, {1700, 700, 200, 250}, 1.0, kW, kH, ToolId::Emoji);
  const RectF emoji_anchor = ItemRect(bar, 415);
  const float h = 164 * d;
  ExpectNear(bar.drop_down, {emoji_anchor.x, emoji_anchor.y - h - 3 * d, 194 * d, h}, "emoji grid above");

  // Anchored past the right edge of an overlay narrower than the bar: pulled in to 4 pixels from it.
  bar.open = DropDownList::kFonts;
  // Row 1 is held at x = 4, so the anchor is at 4 + 114 * 0.8 = 95.2 and a 121.6 wide list would
  // end at 216.8. Pulled in, it starts at 74.4.
  LayoutToolbar(bar, kMiddle, 1.0, 200, kH, ToolId::Text);
  EXPECT_NEAR(bar.drop_down.x, 200 - 152 * d - 4, 1e-3);

  // The anchor went away with the tool: the list closes.
  LayoutToolbar(bar, kMiddle, 1.0, kW, kH, ToolId::Pen);
  // The Pen bar has no item 403, so layout resets the open list as well as its rectangle.
  EXPECT_EQ(bar.open, DropDownList::kNone);
  EXPECT_EQ(bar.drop_down.width, 0);
}

TEST(ToolbarHitTest, EdgesGapsEntriesScrollbarAndOutside) {
  ToolbarState bar = LaidOut(ToolId::Text);
  const float d = bar.d;
  const RectF tick = ItemRect(bar, 1);
  const RectF cross = ItemRect(bar, 2);
  struct Case {
    const char* what;
    PointF p;
    // Expected results: a positive id for an item, 0 for outside, and -1 for a panel spot without
    // an item. With a list open, 500 plus the index is an entry, -2 is the list's empty space, -3
    // is a click elsewhere and -4 is the scrollbar thumb.
    int32_t want;
  } closed[] = {
      {"left-top corner inclusive", {tick.x, tick.y}, 1},
      {"right edge exclusive: the gap", {tick.x + tick.width, tick.y + 1}, -1},
      {"bottom edge exclusive", {tick.x + 1, tick.y + tick.height}, -1},
      {"next button's left edge", {cross.x, cross.y}, 2},
      {"panel margin", {bar.row1.x + 1, bar.row1.y + 1}, -1},
      {"between the rows", {bar.row1.x + 10, bar.row1.y + 34 * d}, 0},
      {"font drop-down", {ItemRect(bar, 403).x + 3, ItemRect(bar, 403).y + 3}, 403},
      {"palette swatch 9", {ItemRect(bar, 209).x + 1, ItemRect(bar, 209).y + 1}, 209},
      {"palette background gap", {ItemRect(bar, 209).x - 1, ItemRect(bar, 209).y + 1}, -1},
      {"outside everything", {10, 10}, 0},
  };
  for (const Case& c : closed) EXPECT_EQ(HitTestToolbar(bar, c.p), c.want) << c.what;

  // Font list of 30 names, scrolled to row 5.
  OpenDropDown(bar, DropDownList::kFonts, 0, 30);
  // Opening the list does not replace this call: the points below are taken from the rectangle
  // that layout assigns.
  LayoutToolbar(bar, kMiddle, 1.0, kW, kH, ToolId::Text);
  bar.scroll = 5;
  const RectF list = bar.drop_down;
  // Read after the scroll is set, because the thumb's position depends on it. With scroll 5 the
  // first visible row is entry 5, hence 505 below.
  const ThumbGeometry thumb = DropDownThumb(bar);
  ASSERT_TRUE(thumb.shown);
  Case open[] = {
      {"first visible row", {list.x + 20, list.y + 4 * d + 1}, 505},
      {"third row", {list.x + 20, list.y + 4 * d + 2 * 22 * d + 1}, 507},
      {"bottom padding below the tenth row", {list.x + 20, list.y + list.height - 1}, -2},
      {"scrollbar thumb", {thumb.thumb.x + 1, thumb.thumb.y + 1}, -4},
      {"thumb widened to the left", {thumb.thumb.x - 4 * d, thumb.thumb.y + 1}, -4},
      {"row 1 still answers", {tick.x + 1, tick.y + 1}, 1},
      {"row 2 still answers", {ItemRect(bar, 204).x + 1, ItemRect(bar, 204).y + 1}, 204},
      {"elsewhere closes", {10, 10}, -3},
  };
  for (const Case& c : open) EXPECT_EQ(HitTestToolbar(bar, c.p), c.want) << c.what;

  // An entry past the end of a short list.
  OpenDropDown(bar, DropDownList::kFonts, 0, 0);
  // The call above found the font list open and so closed it; this one opens it again with three
  // names.
  OpenDropDown(bar, DropDownList::kFonts, 0, 3);
  LayoutToolbar(bar, kMiddle, 1.0, kW, kH, ToolId::Text);
  // The third row is entry 2, giving 502. One row lower is still inside the list but past its last
  // name, so it gives -2.
  EXPECT_EQ(HitTestToolbar(bar, {bar.drop_down.x + 20, bar.drop_down.y + 4 * d + 2 * 22 * d + 1}), 502);
  EXPECT_EQ(HitTestToolbar(bar, {bar.drop_down.x + 20, bar.drop_down.y + 4 * d + 3 * 22 * d + 1}), -2);
  EXPECT_FALSE(DropDownThumb(bar).shown);

  // Emoji grid columns; hover follows entries.
  ToolbarState emoji = LaidOut(ToolId::Emoji);
  OpenDropDown(emoji, DropDownList::kEmoji, 0, 42);
  LayoutToolbar(emoji, kMiddle, 1.0, kW, kH, ToolId::Emoji);
  const RectF g = emoji.drop_down;
  // Seven columns share the width left after 6 d of padding on both sides: (194 - 12) / 7 = 26 d.
  const float cell = (g.width - 12 * d) / 7;
  const PointF third_row_col4{g.x + 6 * d + 4 * cell + 1, g.y + 4 * d + 2 * 26 * d + 1};
  // Entries run row by row, so row 2, column 4 is 2 * 7 + 4 = 18.
  EXPECT_EQ(HitTestToolbar(emoji, third_row_col4), 500 + 18);
  // The result tells whether the hover changed: true on entering the cell, false when the same
  // point comes again.
  EXPECT_TRUE(UpdateToolbarHover(emoji, third_row_col4));
  EXPECT_EQ(emoji.hover_id, 518);
  EXPECT_EQ(emoji.hover_entry, 18);
  EXPECT_FALSE(UpdateToolbarHover(emoji, third_row_col4));
  EXPECT_EQ(HitTestToolbar(emoji, {g.x + g.width - 2, g.y + 10}), -2);  // right padding, no column 7
  EXPECT_TRUE(UpdateToolbarHover(emoji, {10, 10}));
  EXPECT_EQ(emoji.hover_id, 0);
  EXPECT_EQ(emoji.hover_entry, -1);

  // The font list is still open here. After clearing, a point that used to hit a button gives 0
  // and not -3, so the list has gone along with the rows.
  ClearToolbar(bar);
  EXPECT_EQ(HitTestToolbar(bar, {tick.x + 1, tick.y + 1}), 0);
  EXPECT_EQ(ToolbarBounds(bar).width, 0);
}

TEST(ToolbarHitTest, BoundsAreBothRows) {
  const ToolbarState bar = LaidOut(ToolId::Text, 1.5);
  const float d = bar.d;
  // The bounds take row 1's width because the Text property row, at 407 d, is narrower. The gap
  // between the rows counts here although a hit test there gives 0.
  ExpectNear(ToolbarBounds(bar), {bar.row1.x, bar.row1.y, 544 * d, 69 * d}, "bounds");
}

TEST(ToolbarDropDown, ShowEntryWheelAndThumbDrag) {
  ToolbarState bar = LaidOut(ToolId::Text);
  OpenDropDown(bar, DropDownList::kFonts, 25, 40);  // 40 rows, 10 visible, max scroll 30
  // The list scrolls just far enough to show the entry: with ten rows in view, entry 25 becomes
  // the last one at 25 - 9 = 16.
  EXPECT_EQ(bar.scroll, 16);
  ShowDropDownEntry(bar, 3);
  // Entry 3 is above the rows in view, 16 to 25, so it becomes the first row. An index below zero
  // is clamped to the top.
  EXPECT_EQ(bar.scroll, 3);
  ShowDropDownEntry(bar, -7);
  EXPECT_EQ(bar.scroll, 0);
  ShowDropDownEntry(bar, 39);
  EXPECT_EQ(bar.scroll, 30);
  EXPECT_TRUE(ScrollDropDown(bar, 2));  // wheel up scrolls towards the top
  EXPECT_EQ(bar.scroll, 28);
  EXPECT_TRUE(ScrollDropDown(bar, -9));
  EXPECT_EQ(bar.scroll, 30);
  // Already at the end, so nothing moves and the result is false. The larger step before it still
  // returned true because it moved from 28 to 30 before being clamped.
  EXPECT_FALSE(ScrollDropDown(bar, -1));
  EXPECT_TRUE(ScrollDropDown(bar, 100));
  EXPECT_EQ(bar.scroll, 0);

  // Thumb geometry is derived from the list's rectangle, so the list has to be laid out before it
  // is measured.
  LayoutToolbar(bar, kMiddle, 1.0, kW, kH, ToolId::Text);
  const float d = bar.d;
  ThumbGeometry g = DropDownThumb(bar);
  // The thumb takes the visible share of the 220 d track: 10 / 40 * 220 = 55 d, or 44 pixels.
  EXPECT_NEAR(g.thumb.height, 10.0f / 40 * 220 * d, 1e-3);
  EXPECT_NEAR(g.thumb.x, bar.drop_down.x + bar.drop_down.width - 9 * d, 1e-3);
  EXPECT_FALSE(DragDropDownThumb(bar, 500));  // no drag started
  BeginThumbDrag(bar);
  EXPECT_TRUE(DragDropDownThumb(bar, g.track_top + g.track_height));  // past the end
  EXPECT_EQ(bar.scroll, 30);
  // The thumb's centre follows the pointer. Half a thumb plus half the remaining travel is the
  // middle of the range, so the scroll is half of 30.
  DragDropDownThumb(bar, g.track_top + g.thumb.height / 2 + (g.track_height - g.thumb.height) / 2);
  EXPECT_EQ(bar.scroll, 15);
  DragDropDownThumb(bar, -1000);
  EXPECT_EQ(bar.scroll, 0);
  // The geometry is a snapshot, so it is fetched again to see the thumb at its new place.
  g = DropDownThumb(bar);
  EXPECT_NEAR(g.thumb.y, g.track_top, 1e-3);
  EndThumbDrag(bar);
  EXPECT_FALSE(bar.thumb_drag);

  // Opening the open list closes it; the 42-emoji grid fits its 6 rows and never scrolls.
  OpenDropDown(bar, DropDownList::kFonts, 0, 40);
  EXPECT_EQ(bar.open, DropDownList::kNone);
  OpenDropDown(bar, DropDownList::kEmoji, 41, 42);
  // Entry 41 is in row 41 / 7 = 5, the last of the six rows in view, so showing it needs no
  // scrolling.
  EXPECT_EQ(bar.scroll, 0);
  EXPECT_FALSE(ScrollDropDown(bar, -3));
  EXPECT_EQ(bar.scroll, 0);
  EXPECT_FALSE(DropDownThumb(bar).shown);
}

namespace {

// Bundles the state a command touches. The context is built from the members declared above it and
// its font callback captures this, so a fixture must stay where it was constructed: a copy's
// callback would still read the original's fonts.
struct CommandFixture {
  EditorState editor;
  ToolStyle style;
  int selected = -1;
  ToolbarState bar;
  std::vector<std::wstring> fonts{L"Arial", L"Consolas", L"DejaVu Sans", L"Noto Sans"};
  ToolbarCommandContext ctx{editor, style, selected, bar, [this]() -> const std::vector<std::wstring>& { return fonts; }};

  CommandFixture() {
    // Text measures as its length times f wide and f high, so the results do not depend on
    // installed fonts.
    editor.hooks.measure_text = [](const std::wstring& t, int32_t f, const std::wstring&, uint32_t) {
      return PixelSize{static_cast<int32_t>(t.size()) * f, f};
    };
    SetView(editor.view, {0, 0, 1000, 1000}, 1.0f, 0, 0, 1000, 1000);
    LayoutToolbar(bar, kMiddle, 1.0, kW, kH, ToolId::Text);
  }
  // Goes straight to the command without a hit test, so an id works even when the bar was laid out
  // for another tool, as with 415 on a Text bar.
  ToolbarCommandResult Run(int32_t id) { return RunToolbarCommand(ctx, id); }
  int AddRect() {
    Annotation a;
    a.kind = AnnotationKind::Rectangle;
    a.rect = {10, 10, 100, 100};
    return PushRecord(editor.list, std::move(a));
  }
};

}  // namespace

TEST(ToolbarCommands, ToolButtonsToggleAndResetColours) {
  CommandFixture f;
  // The top byte is alpha and the lowest is red: 0x3636DE has 0xDE for red, while 0x48A228 is
  // mostly green.
  f.style.colour = 0x80000000u | 0x48A228;  // green at alpha 0x80
  f.Run(1);
  EXPECT_EQ(f.style.tool, ToolId::Tick);
  EXPECT_EQ(f.style.colour, 0x803636DEu);  // red, alpha kept
  f.Run(210);
  // A swatch combines its colour with style.alpha, whereas a tool button keeps the alpha already
  // in the colour. That is why 0x80 survived the tick button but not this one.
  EXPECT_EQ(f.style.colour, 0xFF000000u | 0x48A228);  // palette takes the user's alpha (255)
  f.Run(1);
  EXPECT_EQ(f.style.tool, ToolId::None);
  EXPECT_EQ(f.style.colour & 0xFFFFFF, 0x48A228u);  // switching off keeps the colour
  f.Run(2);
  EXPECT_EQ(f.style.tool, ToolId::Cross);
  EXPECT_EQ(f.style.colour & 0xFFFFFF, 0x3636DEu);
  f.Run(14);
  EXPECT_EQ(f.style.tool, ToolId::Marker);
  EXPECT_EQ(f.style.colour & 0xFFFFFF, 0x20C7E7u);

  // Arrow while Line is current gives no tool; the Arrow button follows line mode.
  f.style.tool = ToolId::Line;
  f.Run(4);
  EXPECT_EQ(f.style.tool, ToolId::None);
  f.style.line_mode = true;
  f.Run(4);
  EXPECT_EQ(f.style.tool, ToolId::Line);
  f.Run(413);
  EXPECT_EQ(f.style.tool, ToolId::Arrow);
  EXPECT_FALSE(f.style.line_mode);

  // These button ids equal their ToolId values. The second run switches the tool off, so the next
  // id starts with no tool.
  for (int32_t id : {3, 6, 7, 8, 9, 11, 16}) {
    f.Run(id);
    EXPECT_EQ(int(f.style.tool), id);
    f.Run(id);
    EXPECT_EQ(f.style.tool, ToolId::None) << id;
  }
  f.Run(409);
  EXPECT_EQ(f.style.tool, ToolId::Ellipse);
  f.Run(409);
  EXPECT_EQ(f.style.tool, ToolId::Ellipse);  // the property-bar pair selects, never toggles
  f.Run(408);
  EXPECT_EQ(f.style.tool, ToolId::Rectangle);

  // Emoji: a small size grows to 10 and the grid opens at the current emoji.
  f.style.size = 5;
  f.style.emoji = EmojiSet()[20];
  f.Run(19);
  EXPECT_EQ(f.style.size, 10);
  EXPECT_EQ(f.bar.open, DropDownList::kEmoji);
  f.Run(19);
  EXPECT_EQ(f.style.tool, ToolId::None);
  EXPECT_EQ(f.bar.open, DropDownList::kNone);
  f.style.size = 6;
  f.Run(19);
  // Size 6 is left alone while 5 grew to 10, which pins the limit between them.
  EXPECT_EQ(f.style.size, 6);

  // The picture button drops the tool and asks for a file.
  EXPECT_EQ(f.Run(10).request, ToolbarRequest::kPictureFile);
  EXPECT_EQ(f.style.tool, ToolId::None);
  // Commands open no dialog themselves; they return a request. The picked colour is applied
  // separately through ApplyChosenColour.
  EXPECT_EQ(f.Run(300).request, ToolbarRequest::kColourDialog);
}

TEST(ToolbarCommands, StyleBitsOptionsAndTheSelection) {
  CommandFixture f;
  const int text = AddText(f.editor, L"hi", 5, 5, 0xFF0000FF, 4, L"", 0);
  f.selected = text;
  f.style.text_style = 0;
  struct Bit {
    int32_t id;
    uint32_t bit;
    bool restyles_box;
  } bits[] = {{401, 1, true}, {402, 2, true}, {405, 4, false}, {406, 8, false}};
  for (const Bit& b : bits) {
    // The bits accumulate over the loop, 1, 3, 7, then 15, and the selected text must hold the
    // whole combination after each press.
    const ToolbarCommandResult r = f.Run(b.id);
    EXPECT_EQ(f.style.text_style & b.bit, b.bit) << b.id;
    EXPECT_EQ(GetAnnotationTextStyle(f.editor.list, text), f.style.text_style) << b.id;
    EXPECT_EQ(r.restyle_text_box, b.restyles_box) << b.id;
    EXPECT_EQ(f.selected, text);  // style buttons keep the selection
  }
  f.Run(401);
  // A second press clears its own bit and leaves the others: 15 - 1 = 14.
  EXPECT_EQ(f.style.text_style, 14u);

  // 407/412 act on the selected annotation's tool.
  const int rect = f.AddRect();
  f.selected = rect;
  f.style.tool = ToolId::Arrow;
  // The current tool is Arrow but a rectangle is selected, so the button must change the fill and
  // leave the arrow's dashed flag alone.
  f.Run(412);
  EXPECT_TRUE(GetAnnotationFilled(f.editor.list, rect));
  EXPECT_TRUE(f.style.rectangle_filled);
  EXPECT_FALSE(f.style.dashed);
  EXPECT_TRUE(CurrentOptionFlag(f.editor, f.selected, f.style));
  f.Run(407);
  EXPECT_FALSE(GetAnnotationFilled(f.editor.list, rect));
  // Nothing selected: the current tool's flag.
  f.selected = -1;
  f.Run(412);
  EXPECT_TRUE(f.style.dashed);
  EXPECT_TRUE(CurrentOptionFlag(f.editor, -1, f.style));
  f.style.tool = ToolId::Marker;
  f.Run(412);
  EXPECT_TRUE(f.style.marker_box);

  // Palette on a selection; a tool button deselects.
  f.selected = rect;
  f.style.alpha = 0x40;
  f.Run(213);
  EXPECT_EQ(GetAnnotationColour(f.editor.list, rect), 0x40D69420u);
  // The alpha byte of the chosen colour is replaced by style.alpha: 0x00123456 becomes 0x40123456
  // in both the style and the selected record.
  ApplyChosenColour(f.ctx, 0x00123456);
  EXPECT_EQ(f.style.colour, 0x40123456u);
  EXPECT_EQ(GetAnnotationColour(f.editor.list, rect), 0x40123456u);
  f.Run(3);
  EXPECT_EQ(f.selected, -1);
}

TEST(ToolbarCommands, LineModeTurnsTheSelectedArrow) {
  CommandFixture f;
  Annotation a;
  a.kind = AnnotationKind::Arrow;
  a.points = {{0, 0}, {50, 50}};
  const int arrow = PushRecord(f.editor.list, std::move(a));
  f.selected = arrow;
  // Unlike the row 1 tool buttons, this one converts the selected arrow and keeps it selected.
  f.Run(414);
  EXPECT_EQ(f.style.tool, ToolId::Line);
  EXPECT_TRUE(IsAnnotationLine(f.editor.list, arrow));
  EXPECT_EQ(f.selected, arrow);  // the selection stays
}

TEST(ToolbarCommands, DropDownsOpenCloseAndChooseEntries) {
  CommandFixture f;
  f.style.face = L"DejaVu Sans";
  f.Run(403);
  EXPECT_EQ(f.bar.open, DropDownList::kFonts);
  // The entry count comes from the context's font callback, which returns the fixture's four
  // names.
  EXPECT_EQ(f.bar.entries, 4);
  f.Run(403);
  EXPECT_EQ(f.bar.open, DropDownList::kNone);  // opened twice: closed
  f.Run(403);
  f.Run(204);  // the property bar's colour closes it and sets the colour
  EXPECT_EQ(f.bar.open, DropDownList::kNone);
  EXPECT_EQ(f.style.colour & 0xFFFFFF, 0x3636DEu);

  const int text = AddText(f.editor, L"hi", 5, 5, 0xFF0000FF, 4, L"", 0);
  f.selected = text;
  f.Run(403);
  // Entry ids are 500 plus the index, so 501 picks the second name. It updates the style and the
  // selected text, then closes the list.
  const ToolbarCommandResult r = f.Run(501);
  EXPECT_TRUE(r.face_chosen);
  EXPECT_TRUE(r.refresh_text_box);
  EXPECT_EQ(f.style.face, L"Consolas");
  EXPECT_EQ(GetAnnotationFace(f.editor.list, text), L"Consolas");
  EXPECT_EQ(f.bar.open, DropDownList::kNone);

  f.Run(403);
  EXPECT_FALSE(f.Run(509).face_chosen);  // beyond the list: nothing chosen
  EXPECT_EQ(f.style.face, L"Consolas");

  f.Run(415);
  EXPECT_EQ(f.bar.open, DropDownList::kEmoji);
  // The same id range serves both lists; the open one decides its meaning, so 507 is emoji 7 here.
  f.Run(507);
  EXPECT_EQ(f.style.emoji, EmojiSet()[7]);
  EXPECT_EQ(f.bar.open, DropDownList::kNone);
  f.Run(415);
  f.Run(100);  // undo closes it too
  EXPECT_EQ(f.bar.open, DropDownList::kNone);
}

TEST(ToolbarCommands, EmojiSetAndShownValues) {
  const std::vector<std::wstring>& set = EmojiSet();
  ASSERT_EQ(set.size(), 42u);
  // Emoji are stored as UTF-16 code units: 0xD83D 0xDE00 is the surrogate pair for U+1F600. Entry
  // 15 is a basic character followed by a variation selector, so two units do not imply a pair.
  EXPECT_EQ(set[0], (std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}));
  EXPECT_EQ(set[15], (std::wstring{wchar_t(0x270C), wchar_t(0xFE0F)}));
  EXPECT_EQ(set[41], (std::wstring{wchar_t(0xD83E), wchar_t(0xDD23)}));
  EXPECT_EQ(EmojiIndex(set[26]), 26);
  EXPECT_EQ(EmojiIndex(L"x"), 0);
  EXPECT_EQ(kPalette[4], 0x3636DEu);
  EXPECT_EQ(kPalette[15], 0xBE508Cu);

  EditorState editor;
  ToolStyle style;
  EXPECT_EQ(ShownEmoji(editor, -1, style), set[0]);
  style.emoji = set[3];
  EXPECT_EQ(ShownEmoji(editor, -1, style), set[3]);
  EXPECT_EQ(ShownZoom(editor, -1, style), 240);
}

TEST(FontList, OrderOfAFixtureOfNames) {
  const std::vector<std::wstring> reported = {
      L"zeta",  L"Consolas", L"@SimSun", L"SimSun", L"Arial", L"Zapf", L"abc",
      L"Arial", L"",         L"\u5B8B\u4F53", L"\u2E80x", L"Ab", L"A", L"\u9FFF", L"\uA000"};
  const std::vector<std::wstring> want = {
      L"SimSun", L"Arial", L"Consolas",              // preferred, in the preferred order
      L"\u2E80x", L"\u5B8B\u4F53", L"\u9FFF",          // CJK names, code-unit order
      L"A", L"Ab", L"Zapf", L"abc", L"zeta", L"\uA000"  // the rest: a prefix first, Z before a
  };
  // Names starting with @, empty names and repeats are dropped. The CJK group includes U+2E80 and
  // U+9FFF, while U+A000 falls among the rest.
  EXPECT_EQ(OrderFontFaces(reported), want);
  EXPECT_EQ(IndexOfFace(want, L"Consolas"), 2);
  EXPECT_EQ(IndexOfFace(want, L"consolas"), 0);  // case-sensitive
  // A missing name gives 0, the same as the first entry, so a caller cannot tell the two apart
  // from the result.
  EXPECT_EQ(IndexOfFace(want, L"Missing"), 0);
  EXPECT_TRUE(OrderFontFaces({}).empty());
}

#include "editor/supersample.h"

TEST(Supersample, BoxMeanOfEachBlock) {
  // 4 x 2 source at factor 2: a half-covered white block and a quarter-covered one.
  uint8_t src[4 * 2 * 4] = {};
  // Writes one value to the four channels of a pixel; the source is four pixels wide, hence y * 4
  // + x.
  auto set = [&](int x, int y, uint8_t v) { for (int c = 0; c < 4; ++c) src[(y * 4 + x) * 4 + c] = v; };
  set(0, 0, 255);
  set(1, 1, 255);
  set(3, 1, 101);
  uint8_t dst[2 * 1 * 4] = {};
  DownsampleBox(ConstPixelView(src, 4, 2), 2, PixelView{dst, 2, 1});
  EXPECT_EQ(dst[0], 128);  // (255 + 255 + 2) / 4
  EXPECT_EQ(dst[3], 128);
  EXPECT_EQ(dst[4], 25);   // (101 + 2) / 4
  uint8_t untouched[4] = {7, 7, 7, 7};
  // A 4 x 2 source at factor 2 needs a 2 x 1 target, so a 1 x 1 target is refused without a write.
  DownsampleBox(ConstPixelView(src, 4, 2), 2, PixelView{untouched, 1, 1});  // wrong size: nothing
  EXPECT_EQ(untouched[0], 7);
}
