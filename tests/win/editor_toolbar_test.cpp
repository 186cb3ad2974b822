// The toolbar's painting: colours of icons and states where a user would see them, and contact
// sheets of every property bar, both icon styles and both drop-down lists at three DPIs in the
// artifacts folder for a reviewer to look at.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "editor/font_list.h"
#include "editor/toolbar_layout.h"
#include "editor/toolbar_paint.h"
#include "editor_test_support.h"
#include "output/png_encoder.h"

namespace {

constexpr uint32_t kBackdrop = 0xFF6A7078;  // about what the dimmed screen looks like

// Counts pixels of the box near the colour.
int CountNear(const TestImage& image, RectF box, uint32_t argb, int tolerance = 40) {
  int n = 0;
  // Both ends are cut to whole pixels: x 10.5 with width 29 covers columns 10 to 38. Nothing is
  // clipped, so the box has to lie inside the image.
  for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y)
    for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x)
      if (Near(image.At(x, y), argb, tolerance)) ++n;
  return n;
}

// A square of the given side around the middle of the box: side 6 in a 29 x 29 box at (10, 5)
// starts at (21.5, 16.5).
RectF Centred(RectF r, float side) { return RectF{r.x + r.width / 2 - side / 2, r.y + r.height / 2 - side / 2, side, side}; }

// Pixels where the accent blue shows: blue well above red.
int CountBluish(const TestImage& image, RectF box) {
  int n = 0;
  for (int y = static_cast<int>(box.y); y < static_cast<int>(box.y + box.height); ++y)
    for (int x = static_cast<int>(box.x); x < static_cast<int>(box.x + box.width); ++x) {
      const uint32_t p = image.At(x, y);
      // The channels are made signed first, since an unsigned difference would wrap to a huge
      // number wherever red exceeds blue. The accent 0xFF2F6F8F gives 143 - 47 = 96 and counts;
      // the backdrop gives 120 - 106 = 14 and does not.
      if (static_cast<int>(p & 0xFF) - static_cast<int>((p >> 16) & 0xFF) > 40) ++n;
    }
  return n;
}

// Builds a bar from an anchor of zero height placed 8 scaled units above `top`. With a drop-down
// the layout runs a second time, because the first pass was made while the list was still closed.
ToolbarState Laid(ToolId tool, float top, double scale, DropDownList open = DropDownList::kNone, int entries = 0) {
  ToolbarState bar;
  const float d = ToolbarScale(scale);
  LayoutToolbar(bar, RectF{12, top - 8 * d, 200, 0}, scale, 2000, 4000, tool);
  if (open != DropDownList::kNone) {
    OpenDropDown(bar, open, 0, entries);
    LayoutToolbar(bar, RectF{12, top - 8 * d, 200, 0}, scale, 2000, 4000, tool);
  }
  return bar;
}

// An id that the bar does not contain gives an empty box at the origin.
RectF ItemBox(const ToolbarState& bar, int32_t id) {
  const ToolbarItem* item = FindToolbarItem(bar, id);
  return item ? item->rect : RectF{};
}

std::wstring ArtifactPath(const std::wstring& name) {
  const char* folder = std::getenv("QUILLET_ARTIFACTS");
  // The variable holds a host path, and Z: is the drive on which Wine normally shows the host's
  // root folder. Each byte becomes one wide character, so the path has to be ASCII. Without the
  // variable the pictures go to the current folder.
  std::wstring path = folder ? L"Z:" + std::wstring(folder, folder + std::strlen(folder)) : L".";
  // The result is ignored because the call also fails when the folder already exists. It creates
  // the last level only, so the parent must be there.
  CreateDirectoryW(path.c_str(), nullptr);
  return path + L"/" + name + L".png";
}

}  // namespace

TEST(EditorToolbarPaint, IconColoursFollowTheStyleAndCloseAndPinStayRed) {
  // Each style gets a fresh white surface with the four icons side by side, so their boxes can be
  // counted separately.
  for (IconStyle style : {IconStyle::kColour, IconStyle::kMono}) {
    TestSurface s(200, 40, 0xFFFFFFFF);
    const RectF close{10, 5, 29, 29}, pin{50, 5, 29, 29}, tick{90, 5, 29, 29}, save{130, 5, 29, 29};
    DrawToolbarIcon(s.graphics.get(), kTbClose, close, ToolbarIconColour(kTbClose, style), style);
    DrawToolbarIcon(s.graphics.get(), kTbPin, pin, ToolbarIconColour(kTbPin, style), style);
    DrawToolbarIcon(s.graphics.get(), 1, tick, ToolbarIconColour(1, style), style);
    DrawToolbarIcon(s.graphics.get(), kTbSave, save, ToolbarIconColour(kTbSave, style), style);
    s.Finish();
    // A tolerance of 8 accepts just the nearly solid pixels of an icon and leaves out edges
    // blended with the white background.
    EXPECT_GT(CountNear(s.image, close, 0xFFE2483D, 8), 20);
    EXPECT_GT(CountNear(s.image, pin, 0xFFE2483D, 8), 20);
    // Mono turns tick and save into the accent colour, while in the colour style the tick is red
    // and save is green.
    const uint32_t tick_colour = style == IconStyle::kMono ? 0xFF2F6F8F : 0xFFE2483D;
    const uint32_t save_colour = style == IconStyle::kMono ? 0xFF2F6F8F : 0xFF2E9E6B;
    EXPECT_GT(CountNear(s.image, tick, tick_colour, 8), 20) << int(style);
    EXPECT_GT(CountNear(s.image, save, save_colour, 8), 20) << int(style);
  }
}

TEST(EditorToolbarPaint, StatesSwatchRingAndPlusSignByLuminance) {
  // One layout serves both passes, as only the paint inputs change between them.
  const ToolbarState bar = Laid(ToolId::Pen, 10, 2.0);
  // White and black read the same in either channel order, so the value passed to the painter can
  // also be compared directly with the pixels.
  for (uint32_t colour : {0xFFFFFFFFu, 0xFF000000u}) {
    TestSurface s(1000, 150, kBackdrop);
    ToolbarPaintInputs in;
    in.tool = ToolId::Pen;
    in.colour = colour;
    PaintToolbar(s.graphics.get(), bar, in);
    s.Finish();
    // The active tool sits on the accent fill, drawn white.
    const RectF pen = ItemBox(bar, 3);
    // Sampled 2 pixels in from the left edge at half height, to hit the fill beside the icon and
    // not the icon itself.
    EXPECT_TRUE(Near(s.image.At(int(pen.x + 2), int(pen.y + pen.height / 2)), 0xFF2F6F8F, 12));
    EXPECT_GT(CountNear(s.image, pen, 0xFFFFFFFF, 60), 10);
    // The custom-colour button shows the colour and a plus sign that stands out from it.
    const RectF custom = ItemBox(bar, kTbCustomColour);
    // The sign has to contrast with the chosen colour: dark on white, white on black.
    const uint32_t plus = colour == 0xFFFFFFFF ? 0xFF181C22 : 0xFFFFFFFF;
    // Only the middle 6 x 6 pixels are searched, where the sign's strokes cross. GoogleTest
    // evaluates the streamed message only on failure, so the lambda that prints the surrounding 9
    // x 9 pixels costs nothing in a passing run.
    EXPECT_GE(CountNear(s.image, Centred(custom, 6), plus, 60), 3) << [&] {
      std::string dump;
      for (int y = -4; y <= 4; ++y) {
        for (int x = -4; x <= 4; ++x) dump += Hex(s.image.At(int(custom.x + custom.width / 2) + x, int(custom.y + custom.height / 2) + y)) + " ";
        dump += "\n";
      }
      return dump + std::to_string(custom.x) + "," + std::to_string(custom.y);
    }();
    // Sampled 5 pixels in from the left edge, away from the sign in the middle.
    EXPECT_TRUE(Near(s.image.At(int(custom.x + 5), int(custom.y + custom.height / 2)), colour, 12));
    // The swatch of the current colour (entry 0 white, entry 1 black) gets the ring.
    const RectF swatch = ItemBox(bar, colour == 0xFFFFFFFF ? 200 : 201);
    // The box takes in 3 pixels on every side to include the ring. White and black have equal red
    // and blue, so the swatch itself adds nothing to the count.
    EXPECT_GT(CountBluish(s.image, RectF{swatch.x - 3, swatch.y - 3, swatch.width + 6, swatch.height + 6}), 8);
    const RectF other = ItemBox(bar, 207);
    EXPECT_EQ(CountBluish(s.image, RectF{other.x - 3, other.y - 3, other.width + 6, other.height + 6}), 0);
  }
}

TEST(EditorFontList, SystemFamiliesOnceWithoutVerticalVariants) {
  const std::vector<std::wstring>& list = FontList();
  ASSERT_FALSE(list.empty());
  std::set<std::wstring> seen;
  for (const std::wstring& face : list) {
    EXPECT_FALSE(face.empty());
    EXPECT_NE(face[0], L'@') << "vertical variant listed";
    EXPECT_TRUE(seen.insert(face).second) << "listed twice";
  }
  // Comparing addresses shows that a second call returns the same vector, so references to it and
  // its entries can be kept.
  EXPECT_EQ(&FontList(), &list);  // built once
  EXPECT_EQ(FontListCount(), static_cast<int>(list.size()));
  // An index just outside either end gives an empty name instead of reading past the list.
  EXPECT_EQ(FontListEntry(-1), L"");
  EXPECT_EQ(FontListEntry(FontListCount()), L"");
}

// Every property bar, both icon styles, hover and both lists open, at 96, 144 and 192 DPI.
TEST(EditorToolbarPictures, ContactSheetsAtThreeScales) {
  // One line of the contact sheet: the tool that decides the property bar, the icon style, and the
  // id of the item shown as hovered, where 0 is used for none.
  struct Row {
    ToolId tool;
    IconStyle style;
    DropDownList open;
    int32_t hover;
  };
  const Row rows[] = {
      {ToolId::None, IconStyle::kColour, DropDownList::kNone, 0},
      {ToolId::None, IconStyle::kMono, DropDownList::kNone, 0},
      {ToolId::Tick, IconStyle::kColour, DropDownList::kNone, 102},
      {ToolId::Pen, IconStyle::kMono, DropDownList::kNone, 205},
      {ToolId::Marker, IconStyle::kColour, DropDownList::kNone, kTbOptionOn},
      {ToolId::Arrow, IconStyle::kColour, DropDownList::kNone, 410},
      {ToolId::Line, IconStyle::kMono, DropDownList::kNone, kTbArrow},
      {ToolId::Rectangle, IconStyle::kColour, DropDownList::kNone, kTbCustomColour},
      {ToolId::Ellipse, IconStyle::kMono, DropDownList::kNone, 0},
      {ToolId::Magnifier, IconStyle::kColour, DropDownList::kNone, 0},
      {ToolId::Emoji, IconStyle::kColour, DropDownList::kNone, 0},
      {ToolId::Text, IconStyle::kColour, DropDownList::kNone, kTbItalic},
  };
  for (double scale : {1.0, 1.5, 2.0}) {
    const float d = ToolbarScale(scale);
    const float pitch = 80 * d;
    const int32_t width = static_cast<int32_t>(1130 * d);
    // The lists start below the twelve bars: 12 * 80 + 10 = 970 scaled units down, on a sheet 970
    // + 330 = 1300 high.
    const float lists_top = pitch * static_cast<float>(std::size(rows)) + 10 * d;
    const int32_t height = static_cast<int32_t>(lists_top + 330 * d);
    TestSurface s(width, height, kBackdrop);
    for (size_t i = 0; i < std::size(rows); ++i) {
      const Row& r = rows[i];
      ToolbarState bar = Laid(r.tool, 10 * d + pitch * static_cast<float>(i), scale);
      bar.hover_id = r.hover;
      ToolbarPaintInputs in;
      in.tool = r.tool;
      in.icon_style = r.style;
      // The row number varies the inputs so that one sheet shows many states: three colours in
      // turn, sizes 1, 4, 7 up to 34, and the option on in every second row.
      in.colour = i % 3 == 0 ? 0xFF3636DE : i % 3 == 1 ? 0xFF48A228 : 0xFFFFFFFF;
      in.size = static_cast<int32_t>(1 + 3 * i);
      in.option = i % 2 == 0;
      in.text_style = kTextBold | kTextOutline;
      in.zoom = 240;
      PaintToolbar(s.graphics.get(), bar, in);
    }
    // Both lists open: the font list scrolled to its current face, the emoji grid hovered.
    ToolbarState fonts = Laid(ToolId::Text, lists_top, scale, DropDownList::kFonts, FontListCount());
    ScrollDropDown(fonts, -2);
    // The hovered entry and the current face are both counted from the scroll position, so they
    // follow the list wherever the scroll call leaves it.
    fonts.hover_entry = fonts.scroll + 3;
    ToolbarPaintInputs text_in;
    text_in.tool = ToolId::Text;
    text_in.face = FontListEntry(fonts.scroll + 1);
    text_in.text_style = kTextItalic | kTextShadow;
    PaintToolbar(s.graphics.get(), fonts, text_in);
    ToolbarState emoji;
    // The list is opened before the first layout, so one pass is enough here, unlike in Laid. The
    // anchor is shifted 566 scaled units to the right to keep this list beside the font list.
    OpenDropDown(emoji, DropDownList::kEmoji, 0, 42);
    LayoutToolbar(emoji, RectF{12 + 566 * d, lists_top - 8 * d, 10, 0}, scale, 4000, 4000, ToolId::Emoji);
    emoji.hover_entry = 9;
    ToolbarPaintInputs emoji_in;
    emoji_in.tool = ToolId::Emoji;
    emoji_in.emoji = EmojiSet()[2];
    PaintToolbar(s.graphics.get(), emoji, emoji_in);
    // The surface is finished before its bytes are written to the file, so the picture holds
    // everything drawn.
    s.Finish();
    // The name carries the DPI: 96 * 1.5 gives "toolbar-144dpi".
    const std::wstring name = L"toolbar-" + std::to_wstring(static_cast<int>(96 * scale)) + L"dpi";
    EXPECT_TRUE(WritePngFile(ArtifactPath(name).c_str(), s.image.bytes.data(), static_cast<uint32_t>(width), height));
  }
}
