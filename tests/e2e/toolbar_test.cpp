// The toolbar beside a framed region, used with the mouse as a user does: tool buttons at the
// positions the published bounds give, the palette, the font list and the emoji grid, the two
// icon styles, and copying and saving from the toolbar.
#include <gtest/gtest.h>

#include "tests/e2e/toolbar_driver.h"

using namespace toolbar_driver;

namespace {
class Toolbar : public ToolbarFixture {};
}  // namespace

TEST_F(Toolbar, ToolButtonsAtTheirPositionsSetTheTool) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  const Bar bar = BarOf(overlay);
  EXPECT_EQ(bar.x, kRegion.left);
  EXPECT_EQ(bar.y, static_cast<int>(kRegion.bottom + 8 * kD));  // below the selection
  EXPECT_EQ(bar.w, static_cast<int>(544 * kD + 0.5f));
  EXPECT_EQ(bar.h, static_cast<int>(69 * kD + 0.5f));
  EXPECT_EQ(Prop(overlay, L"QLB_CELL"), 19u);
  SaveScreenshot(L"toolbar-framed");

  const int tools[] = {1, 2, 3, 14, 4, 6, 8, 9};
  for (int position = 0; position < 8; ++position) {
    Click(bar.Button(position));
    EXPECT_TRUE(ToolBecomes(overlay, tools[position])) << "button " << position;
  }
  Click(bar.Button(7));  // the current tool again: no tool
  EXPECT_TRUE(ToolBecomes(overlay, 0));
  Click(bar.Button(10));
  EXPECT_TRUE(ToolBecomes(overlay, 11));
  Click(bar.Button(11));
  EXPECT_TRUE(ToolBecomes(overlay, 16));
  SaveScreenshot(L"toolbar-magnifier");

  // Arrow, then Line from the property bar, then Arrow on row 1 while Line is current: no tool.
  Click(bar.Button(4));
  ASSERT_TRUE(ToolBecomes(overlay, 4));
  Click(bar.Row2Item(31, 22));
  EXPECT_TRUE(ToolBecomes(overlay, 5));
  Click(bar.Button(4));
  EXPECT_TRUE(ToolBecomes(overlay, 0));

  // A click on the panel between buttons does nothing; close (103) ends the overlay.
  Click(POINT{static_cast<LONG>(bar.x + 317 * kD), static_cast<LONG>(bar.y + 16 * kD)});
  Click(bar.Button(17));
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(overlay); }));
}

TEST_F(Toolbar, SitsAboveASelectionAtTheBottomAndInsideAFullScreenOne) {
  Start();
  HWND overlay = Frame(RECT{400, 600, 900, 1079});
  ASSERT_NE(overlay, nullptr);
  Bar bar = BarOf(overlay);
  EXPECT_EQ(bar.y, static_cast<int>(600 - 77 * kD));
  SaveScreenshot(L"toolbar-above");
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(overlay); }));

  overlay = Frame(RECT{0, 0, 1919, 1079});
  ASSERT_NE(overlay, nullptr);
  bar = BarOf(overlay);
  EXPECT_GE(bar.y, 1079 - static_cast<int>(77 * kD) - 1);
  EXPECT_LE(bar.y + bar.h, 1080 - 4);
  EXPECT_EQ(bar.x, 4);
  SaveScreenshot(L"toolbar-inside");
}

TEST_F(Toolbar, FontListScrollsAndTheChosenFaceIsStored) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  const Bar bar = BarOf(overlay);
  Click(bar.Button(6));
  ASSERT_TRUE(ToolBecomes(overlay, 8));
  const POINT font_button = bar.Row2Item(114, 118);
  Click(font_button);
  const float list_top = bar.Row2() + 31 * kD;
  auto row = [&](int i) {
    return POINT{static_cast<LONG>(bar.x + (114 + 60) * kD), static_cast<LONG>(std::lround(list_top + (4 + 22 * i + 11) * kD))};
  };
  // The list is open when most of its rows' area is painted white over the dimmed screen. Not
  // one pixel of a row: each name is drawn in its own face, so which pixels its text covers
  // depends on the faces installed (a pixel once read clear of row 9's name ends under the next
  // machine's), and the current face's row and the hovered one are tinted.
  const RECT rows{static_cast<LONG>(bar.x + (114 + 12) * kD), static_cast<LONG>(list_top + 6 * kD),
                  static_cast<LONG>(bar.x + (114 + 120) * kD), static_cast<LONG>(list_top + 220 * kD)};
  auto list_open = [&] {
    const std::vector<uint32_t> px = GrabScreen(rows);
    return !px.empty() && CountNear(px, 0xFFFFFF, 6) * 10 > static_cast<int>(px.size()) * 6;
  };
  ASSERT_TRUE(WaitUntil(list_open));
  MoveMouse(row(2).x, row(2).y);
  SaveScreenshot(L"toolbar-font-list");
  for (int i = 0; i < 3; ++i) {
    INPUT wheel{};
    wheel.type = INPUT_MOUSE;
    wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
    wheel.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
    SendInput(1, &wheel, sizeof wheel);
  }
  SaveScreenshot(L"toolbar-font-list-scrolled");
  Click(row(1));
  std::optional<std::wstring> first;
  ASSERT_TRUE(WaitUntil([&] { return (first = ReadText(kQuilletKey, L"TextFace")).has_value() && !first->empty(); }));
  // Opened again at the chosen face; another row stores another face.
  ASSERT_TRUE(WaitUntil([&] { return !list_open(); }));
  Click(font_button);
  ASSERT_TRUE(WaitUntil(list_open));
  Click(row(0));
  EXPECT_TRUE(WaitUntil([&] {
    std::optional<std::wstring> now = ReadText(kQuilletKey, L"TextFace");
    return now && !now->empty() && *now != *first;
  }));
}

TEST_F(Toolbar, EmojiGridOpensWithTheToolAndClosesFromItsButton) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  const Bar bar = BarOf(overlay);
  const RECT grid_probe{static_cast<LONG>(bar.x + 60 * kD), static_cast<LONG>(bar.Row2() + 100 * kD),
                        static_cast<LONG>(bar.x + 60 * kD) + 1, static_cast<LONG>(bar.Row2() + 100 * kD) + 1};
  auto grid_shown = [&] {
    std::vector<uint32_t> px = GrabScreen(grid_probe);
    return !px.empty() && NearRgb(px[0], 0xFFFFFF, 6);
  };
  EXPECT_FALSE(grid_shown());
  Click(bar.Button(8));
  ASSERT_TRUE(ToolBecomes(overlay, 19));
  EXPECT_TRUE(WaitUntil(grid_shown));
  SaveScreenshot(L"toolbar-emoji-grid");
  Click(bar.Row2Item(6, 58));
  EXPECT_TRUE(WaitUntil([&] { return !grid_shown(); }));
  Click(bar.Row2Item(6, 58));
  EXPECT_TRUE(WaitUntil(grid_shown));
  // A click outside closes the list and is swallowed: the overlay stays framed.
  Click(POINT{1700, 100});
  EXPECT_TRUE(WaitUntil([&] { return !grid_shown(); }));
  EXPECT_TRUE(IsWindow(overlay));
  EXPECT_EQ(Prop(overlay, L"QLB_TOOL"), 19u);
}

TEST_F(Toolbar, IconStylesDifferAndCloseAndPinStayRed) {
  std::vector<uint32_t> row1[2];
  for (DWORD style : {0u, 1u}) {
    SetDword(kQuilletKey, L"IconStyle", style);
    Start();
    HWND overlay = Frame(kRegion);
    ASSERT_NE(overlay, nullptr);
    const Bar bar = BarOf(overlay);
    auto red_at = [&](int position) {
      const POINT c = bar.Button(position);
      return CountNear(GrabScreen(RECT{c.x - 9, c.y - 9, c.x + 10, c.y + 10}), 0xE2483D, 40) > 8;
    };
    // The overlay fades in: wait until the close button shows.
    ASSERT_TRUE(WaitUntil([&] { return red_at(17); })) << style;
    EXPECT_TRUE(red_at(14)) << "pin, style " << style;
    // Tick: red in colour, the accent blue in mono.
    const POINT tick = bar.Button(0);
    EXPECT_GT(CountNear(GrabScreen(RECT{tick.x - 9, tick.y - 9, tick.x + 10, tick.y + 10}), style ? 0x2F6F8F : 0xE2483D, 40), 8);
    Sleep(200);  // the last fade steps
    row1[style] = GrabScreen(RECT{bar.x, bar.y, bar.x + bar.w, static_cast<LONG>(bar.y + 32 * kD)});
    SaveScreenshot(style ? L"toolbar-mono" : L"toolbar-colour");
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(overlay); }));
    quillet_.PostQuit();
    ASSERT_TRUE(quillet_.WaitForExit(10000));
  }
  EXPECT_NE(row1[0], row1[1]);
}

TEST_F(Toolbar, PaletteColourReachesTheNextShapeAndCopyFinishes) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  const Bar bar = BarOf(overlay);
  Click(bar.Swatch(10, 64));  // green, 28A248
  Click(bar.Button(5));       // rectangle
  ASSERT_TRUE(ToolBecomes(overlay, 6));
  Drag(kRegion.left + 40, kRegion.top + 40, kRegion.left + 200, kRegion.top + 140);
  ASSERT_TRUE(WaitUntil([&] { return Prop(overlay, L"QLB_ANN") == 1; }));
  EmptyClipboardNow();
  Click(bar.Button(15));  // copy
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(overlay); }));
  std::optional<std::vector<uint8_t>> dib;
  ASSERT_TRUE(WaitUntil([&] { return (dib = ClipboardDib()).has_value(); }));
  BITMAPINFOHEADER header;
  ASSERT_GE(dib->size(), sizeof header);
  memcpy(&header, dib->data(), sizeof header);
  EXPECT_EQ(header.biWidth, kRegion.right - kRegion.left);
  std::vector<uint32_t> pixels((dib->size() - 40) / 4);
  memcpy(pixels.data(), dib->data() + 40, pixels.size() * 4);
  EXPECT_GT(CountNear(pixels, 0x28A248, 30), 200) << "the rectangle's outline in the palette's green";
}

TEST_F(Toolbar, SaveFromTheToolbarAsksForAPath) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  Click(BarOf(overlay).Button(16));
  HWND dialog = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (HWND w : FindWindowsOfClass(L"#32770", quillet_.pid()))
      if (IsWindowVisible(w) && GetDlgItem(w, 0x47C) != nullptr) dialog = w;
    return dialog != nullptr;
  }));
  PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(dialog); }));
  EXPECT_TRUE(IsWindow(overlay));  // a cancelled save leaves the overlay as it was
}
