// The capture overlay as a user meets it: F1, hovering, framing, keys, and what the screen shows.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include "tests/e2e/driver.h"

using namespace driver;

namespace {

constexpr int kCaptureHotkey = 1001;

uint32_t Dim(uint32_t rgb) {
  auto d = [](uint32_t v) { return v * 55 / 100; };
  return (d(rgb >> 16 & 0xFF) << 16) | (d(rgb >> 8 & 0xFF) << 8) | d(rgb & 0xFF);
}

// The pixels on screen over a test pattern window unlike its pattern (dimmed: every byte at
// 55/100, integer division), every `step`th pixel each way.
int PatternPixelsUnlike(const RECT& r, bool dimmed, int step) {
  const std::vector<uint32_t> seen = GrabScreen(r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  int wrong = 0;
  for (int y = 0; y < h; y += step)
    for (int x = 0; x < w; x += step) {
      const uint32_t expected = TestPatternWindow::ExpectedColour(x, y);
      wrong += seen[static_cast<size_t>(y) * w + x] != (dimmed ? Dim(expected) : expected);
    }
  return wrong;
}

// Width and height (or x and y) packed low/high as the overlay publishes them.
std::optional<std::pair<int, int>> PackedProperty(HWND overlay, const wchar_t* name) {
  std::optional<HANDLE> value = WindowProperty(overlay, name);
  if (!value) return std::nullopt;
  auto bits = reinterpret_cast<uintptr_t>(*value);
  return std::pair<int, int>{static_cast<int>(bits & 0xFFFF), static_cast<int>((bits >> 16) & 0xFFFF)};
}

// "WxH at X,Y" of the frame the overlay shows, for failure messages.
std::string ShownFrame(HWND overlay) {
  auto sel = PackedProperty(overlay, L"QLB_SEL").value_or(std::pair<int, int>{-1, -1});
  auto xy = PackedProperty(overlay, L"QLB_SELXY").value_or(std::pair<int, int>{-1, -1});
  return std::to_string(sel.first) + "x" + std::to_string(sel.second) + " at " + std::to_string(xy.first) + "," +
         std::to_string(xy.second);
}

// The screen shows the driver's test pattern (drawn from 0,0) everywhere in `area`.
bool ScreenShowsPattern(const RECT& area) {
  std::vector<uint32_t> seen = GrabScreen(area);
  const int width = area.right - area.left;
  for (size_t i = 0; i < seen.size(); ++i)
    if (seen[i] != TestPatternWindow::ExpectedColour(area.left + static_cast<int>(i) % width,
                                                     area.top + static_cast<int>(i) / width))
      return false;
  return true;
}

class Overlay : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    DeleteQuilletSettings();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
    MoveMouse(1000, 700);
  }
  void TearDown() override { DeleteQuilletSettings(); }

  void StartQuillet() {
    ASSERT_TRUE(quillet_.Start());
    ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
    WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
  }
  std::vector<HWND> Overlays() const {
    std::vector<HWND> shown;
    for (HWND w : FindWindowsOfClass(L"QUILLET_OVERLAY", quillet_.pid()))
      if (IsWindowVisible(w)) shown.push_back(w);
    return shown;
  }
  // F1: the overlay is up once its picture is fully faded in (the dimmed screen shows).
  HWND OpenOverlay() {
    quillet_.PostHotkey(kCaptureHotkey);
    HWND overlay = nullptr;
    WaitUntil([&] {
      auto shown = Overlays();
      overlay = shown.empty() ? nullptr : shown.front();
      return overlay != nullptr;
    });
    // Keys reach it once the window manager has given it the focus.
    if (overlay != nullptr) WaitUntil([&] { return GetForegroundWindow() == overlay; });
    return overlay;
  }
  bool WaitForSelection(HWND overlay, int w, int h, DWORD timeout = kDefaultTimeoutMs) {
    return WaitUntil([&] { return PackedProperty(overlay, L"QLB_SEL") == std::pair<int, int>{w, h}; }, timeout);
  }
  // The overlay shows exactly this frame rectangle.
  static bool Shows(HWND overlay, const RECT& r) {
    return PackedProperty(overlay, L"QLB_SEL") == std::pair<int, int>{int(r.right - r.left), int(r.bottom - r.top)} &&
           PackedProperty(overlay, L"QLB_SELXY") == std::pair<int, int>{int(r.left), int(r.top)};
  }
  bool HoverForSelection(HWND overlay, int x, int y, const RECT& r) {
    return HoverUntil(x, y, [&] { return Shows(overlay, r); });
  }
  static bool WaitClosed(HWND overlay) {
    return WaitUntil([&] { return !IsWindow(overlay) || !IsWindowVisible(overlay); });
  }
  QuilletProcess quillet_;
};

}  // namespace

TEST_F(Overlay, HotkeyOpensOneOverlayOverTheWholeScreenAndASecondOnlyRaisesIt) {
  StartQuillet();
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  RECT r;
  GetWindowRect(overlay, &r);
  EXPECT_EQ(r.left, GetSystemMetrics(SM_XVIRTUALSCREEN));
  EXPECT_EQ(r.top, GetSystemMetrics(SM_YVIRTUALSCREEN));
  EXPECT_EQ(r.right - r.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYVIRTUALSCREEN));
  EXPECT_TRUE(GetWindowLongW(overlay, GWL_EXSTYLE) & WS_EX_LAYERED);
  EXPECT_TRUE(GetWindowLongW(overlay, GWL_EXSTYLE) & WS_EX_TOPMOST);

  quillet_.PostHotkey(kCaptureHotkey);
  quillet_.PostHotkey(kCaptureHotkey);
  EXPECT_FALSE(WaitUntil([&] { return Overlays().size() > 1; }, 1000));
  EXPECT_TRUE(IsWindow(overlay));
}

TEST_F(Overlay, HoverHighlightsTheWindowAndTheScreenIsDimmedAroundIt) {
  TestPatternWindow pattern(300, 200, 400, 300);
  TestPatternWindow elsewhere(1200, 300, 200, 150);
  ASSERT_TRUE(pattern.WaitShown());
  ASSERT_TRUE(elsewhere.WaitShown());
  StartQuillet();
  MoveMouse(1500, 900);
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  ASSERT_TRUE(HoverForSelection(overlay, 500, 350, pattern.ScreenRect()))
      << "shows " << ShownFrame(overlay);

  // Once faded in, the pattern shows at full brightness inside and the rest is dimmed.
  RECT area{290, 190, 710, 510};
  TestPatternWindow outside(900, 600, 50, 40);  // shown after the freeze: not in the picture
  ASSERT_TRUE(WaitUntil([&] {
    // Faded in: the frozen black desktop and the thin dark frame line show.
    return GrabScreen(RECT{299, 350, 300, 351})[0] == 0x14181E && GrabScreen(RECT{920, 620, 921, 621})[0] == 0;
  })) << "the overlay never showed the frozen screen";
  std::vector<uint32_t> seen = GrabScreen(area);
  auto at = [&](int x, int y) { return seen[static_cast<size_t>(y - area.top) * (area.right - area.left) + (x - area.left)]; };
  int wrong_inside = 0;
  for (int y = 205; y < 495; y += 7)
    for (int x = 305; x < 695; x += 7) wrong_inside += at(x, y) != TestPatternWindow::ExpectedColour(x - 300, y - 200);
  EXPECT_EQ(wrong_inside, 0);
  // Thin frame while hovering: dark outside the edge, white on it, no handles.
  EXPECT_EQ(at(299, 350), 0x14181Eu);
  EXPECT_EQ(at(300, 350), 0xFFFFFFu);
  EXPECT_EQ(at(450, 199), 0x14181Eu);
  EXPECT_EQ(at(450, 200), 0xFFFFFFu);
  // The other window, outside the highlight: dimmed.
  EXPECT_EQ(PatternPixelsUnlike(elsewhere.ScreenRect(), true, 3), 0);
  SaveScreenshot(L"overlay-hover");
}

TEST_F(Overlay, DragFramesARegionOfMoreThanTwoPixelsEachWay) {
  StartQuillet();
  struct Case {
    int to_x, to_y;
    std::optional<std::pair<int, int>> framed;
  } cases[] = {
      {803, 500, std::pair<int, int>{3, 400}},
      {802, 500, std::nullopt},
      {1300, 103, std::pair<int, int>{500, 3}},
      {500, 50, std::pair<int, int>{300, 50}},  // dragged up and left: normalised
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "to " << c.to_x << "," << c.to_y);
    HWND overlay = OpenOverlay();
    ASSERT_NE(overlay, nullptr);
    MoveMouse(800, 100);
    MouseButton(true, true);
    MoveMouse((800 + c.to_x) / 2, (100 + c.to_y) / 2);
    MoveMouse(c.to_x, c.to_y);
    int w = std::abs(c.to_x - 800), h = std::abs(c.to_y - 100);
    EXPECT_TRUE(WaitForSelection(overlay, w, h)) << "while dragging, the spanned rectangle shows";
    MouseButton(true, false);
    if (c.framed) {
      EXPECT_TRUE(WaitForSelection(overlay, c.framed->first, c.framed->second));
      // Framed: the toolbar's cell size is published (19.2 at scale 1).
      EXPECT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_CELL") == std::optional<HANDLE>((HANDLE)19); }));
    } else {
      // Back to hovering over the empty desktop: nothing is shown and nothing is framed.
      EXPECT_TRUE(WaitUntil([&] { return !WindowProperty(overlay, L"QLB_SEL"); }));
      EXPECT_FALSE(WindowProperty(overlay, L"QLB_CELL")) << "not framed, yet showing "
          << PackedProperty(overlay, L"QLB_SEL").value_or(std::pair<int, int>{-1, -1}).first << "x"
          << PackedProperty(overlay, L"QLB_SEL").value_or(std::pair<int, int>{-1, -1}).second;
    }
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitClosed(overlay));
  }
}

// A new capture's window is made while the screen is being copied: neither it nor the last
// overlay may end up in the frozen picture, capture after capture (a window in the copy would
// leave the other window black or dimmed twice).
TEST_F(Overlay, CapturesOneAfterAnotherFreezeTheScreenAndNoOverlay) {
  TestPatternWindow pattern(300, 200, 400, 300);
  TestPatternWindow elsewhere(1200, 300, 200, 150);
  ASSERT_TRUE(pattern.WaitShown());
  ASSERT_TRUE(elsewhere.WaitShown());
  StartQuillet();
  auto shows_other = [&](bool dimmed) { return PatternPixelsUnlike(elsewhere.ScreenRect(), dimmed, 5) == 0; };
  for (int capture = 1; capture <= 3; ++capture) {
    MoveMouse(500, 350);  // over the first window: the other one is dimmed
    HWND overlay = OpenOverlay();
    ASSERT_NE(overlay, nullptr) << "capture " << capture;
    ASSERT_TRUE(HoverForSelection(overlay, 500, 350, pattern.ScreenRect())) << "capture " << capture;
    EXPECT_TRUE(WaitUntil([&] { return shows_other(true); })) << "capture " << capture << ": the frozen picture";
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitClosed(overlay)) << "capture " << capture;
    ASSERT_TRUE(WaitUntil([&] { return shows_other(false); })) << "capture " << capture << ": the screen is back";
  }
}

TEST_F(Overlay, HandleDragsStopAtTheMinimumSizeAndKeysNudgeWithinTheScreen) {
  StartQuillet();
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  Drag(600, 300, 900, 600);
  ASSERT_TRUE(WaitForSelection(overlay, 300, 300));
  Drag(600, 450, 1000, 450);  // left handle far past the right edge
  EXPECT_TRUE(WaitForSelection(overlay, 8, 300));
  // The two properties are published one after the other: wait for the second as well.
  EXPECT_TRUE(WaitUntil([&] { return PackedProperty(overlay, L"QLB_SELXY") == std::pair<int, int>{892, 300}; }))
      << "the left handle stopped 8 pixels before the right edge";

  Drag(896, 600, 896, 700);  // bottom handle down
  ASSERT_TRUE(WaitForSelection(overlay, 8, 400));
  MoveMouse(1500, 900);
  PressKey(VK_RIGHT, {VK_CONTROL});
  EXPECT_TRUE(WaitForSelection(overlay, 9, 400)) << "Ctrl grows";
  PressKey(VK_LEFT, {VK_SHIFT});
  EXPECT_TRUE(WaitForSelection(overlay, 8, 400)) << "Shift shrinks";
  PressKey(VK_UP);
  EXPECT_TRUE(WaitUntil([&] { return PackedProperty(overlay, L"QLB_SELXY") == std::pair<int, int>{893, 299}; }));
  for (int i = 0; i < 8; ++i) PressKey(VK_LEFT, {VK_SHIFT});
  EXPECT_TRUE(WaitForSelection(overlay, 1, 400)) << "never empty";
  SaveScreenshot(L"overlay-framed-narrow");
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(WaitClosed(overlay));
}

TEST_F(Overlay, EscapeAndRightClickClose) {
  StartQuillet();
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(WaitClosed(overlay));

  overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  Drag(400, 400, 700, 600);
  ASSERT_TRUE(WaitForSelection(overlay, 300, 200));
  MoveMouse(1500, 900);
  MouseButton(false, true);
  MouseButton(false, false);
  EXPECT_TRUE(WaitClosed(overlay));
  EXPECT_TRUE(quillet_.Running());
}

TEST_F(Overlay, CPutsTheColourUnderTheCursorOnTheClipboard) {
  TestPatternWindow pattern(300, 200, 400, 300);
  ASSERT_TRUE(pattern.WaitShown());
  StartQuillet();
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  EmptyClipboardNow();
  uint32_t rgb = TestPatternWindow::ExpectedColour(37, 91);
  // C copies the colour where the overlay last saw the pointer: once it offers the pattern it
  // takes the moves over it, and the pointer then rests on the pixel before the key.
  ASSERT_TRUE(HoverForSelection(overlay, 300 + 37, 200 + 91, pattern.ScreenRect())) << "shows " << ShownFrame(overlay);
  ASSERT_TRUE(RestMouseAt(300 + 37, 200 + 91));
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == overlay; })) << "the overlay does not hold the keyboard";
  PressKey('C');
  wchar_t expected[8];
  swprintf(expected, 8, L"#%02X%02X%02X", rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == std::optional<std::wstring>(expected); }))
      << expected << ", the clipboard holds " << ClipboardText().value_or(L"nothing");
  EXPECT_TRUE(IsWindow(overlay)) << "picking a colour keeps the overlay";
}

TEST_F(Overlay, ButtonInADialogIsOfferedThenTheDialogAndAClickFramesTheChosenLevel) {
  ButtonDialog dialog(500, 300, 420, 260, RECT{40, 60, 200, 100});
  ASSERT_TRUE(dialog.WaitShown());
  StartQuillet();
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  RECT button{};
  GetWindowRect(dialog.button(), &button);
  RECT whole = dialog.WindowRect();
  int x = (button.left + button.right) / 2, y = (button.top + button.bottom) / 2;
  EXPECT_TRUE(HoverForSelection(overlay, x, y, button)) << "the button first";
  SaveScreenshot(L"overlay-hover-button");

  // One notch up: the dialog; one down: the button again.
  INPUT wheel{};
  wheel.type = INPUT_MOUSE;
  wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
  wheel.mi.mouseData = WHEEL_DELTA;
  SendInput(1, &wheel, sizeof wheel);
  auto shows = [&](const RECT& r) { return WaitUntil([&] { return Shows(overlay, r); }); };
  EXPECT_TRUE(shows(whole)) << "the dialog after a notch up";
  wheel.mi.mouseData = static_cast<DWORD>(-WHEEL_DELTA);
  SendInput(1, &wheel, sizeof wheel);
  EXPECT_TRUE(shows(button)) << "the button after a notch down";
  wheel.mi.mouseData = WHEEL_DELTA;
  SendInput(1, &wheel, sizeof wheel);
  ASSERT_TRUE(shows(whole));

  MouseButton(true, true);
  MouseButton(true, false);
  EXPECT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_CELL").has_value(); })) << "framed";
  EXPECT_TRUE(shows(whole)) << "the click framed the dialog";
  SaveScreenshot(L"overlay-framed-dialog");
}

// Framed on A, a click without moving on B frames B: the window under the press, not the
// candidate last detected while hovering A. The pointer goes straight to B and presses, so no
// hover detection there can come first.
TEST_F(Overlay, AClickOnAnotherWindowWhileFramedFramesTheWindowUnderThePress) {
  TestPatternWindow a(200, 200, 400, 300);
  TestPatternWindow b(1100, 250, 300, 200);
  ASSERT_TRUE(a.WaitShown());
  ASSERT_TRUE(b.WaitShown());
  StartQuillet();
  MoveMouse(1500, 900);
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  auto framed_as = [&](const RECT& r) {
    return WaitUntil([&] { return WindowProperty(overlay, L"QLB_CELL").has_value() && Shows(overlay, r); });
  };
  ASSERT_TRUE(HoverForSelection(overlay, 400, 350, a.ScreenRect()));
  MouseButton(true, true);
  MouseButton(true, false);
  ASSERT_TRUE(framed_as(a.ScreenRect())) << "the click framed A";

  MoveMouse(1250, 350);
  MouseButton(true, true);
  // While the button is held a new frame is being made: B is offered and no toolbar is shown.
  EXPECT_TRUE(WaitUntil([&] { return Shows(overlay, b.ScreenRect()) && !WindowProperty(overlay, L"QLB_CELL"); }))
      << "while the button is held, B is offered; shows " << ShownFrame(overlay);
  MouseButton(true, false);
  EXPECT_TRUE(framed_as(b.ScreenRect())) << "the click framed B, not A again";

  // A press outside the frame that becomes a drag still draws a new frame from the press point.
  Drag(300, 700, 600, 900);
  EXPECT_TRUE(framed_as(RECT{300, 700, 600, 900})) << "a drag after the click frames the dragged region";
  // A press inside the frame moves it.
  Drag(450, 800, 470, 790);
  EXPECT_TRUE(framed_as(RECT{320, 690, 620, 890})) << "a press inside the frame moves it";
  SaveScreenshot(L"overlay-click-other-window");
}

TEST_F(Overlay, NotepadsEditAreaIsDetectedAsAChildWindow) {
  ChildProgram notepad(L"notepad.exe");
  HWND main = notepad.WaitForWindow(L"Notepad");
  ASSERT_NE(main, nullptr);
  SetWindowPos(main, nullptr, 200, 150, 700, 500, SWP_NOZORDER);
  HWND edit = FindWindowExW(main, nullptr, L"Edit", nullptr);
  ASSERT_NE(edit, nullptr);
  RECT edit_rect{};
  ASSERT_TRUE(WaitUntil([&] {
    GetWindowRect(edit, &edit_rect);
    RECT main_rect;
    GetWindowRect(main, &main_rect);
    return main_rect.left == 200 && edit_rect.right > edit_rect.left;
  }));
  StartQuillet();
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  EXPECT_TRUE(HoverForSelection(overlay, (edit_rect.left + edit_rect.right) / 2, (edit_rect.top + edit_rect.bottom) / 2,
                                edit_rect));
  SaveScreenshot(L"overlay-hover-notepad");
}

TEST_F(Overlay, MagnifierShowsTheScreenPixelsMagnifiedAndFlipsNearTheEdges) {
  TestPatternWindow pattern(0, 0, 1920, 1080);
  ASSERT_TRUE(pattern.WaitShown());
  StartQuillet();
  struct Case {
    int x, y;
    bool left_of_cursor, above_cursor;
  } cases[] = {{600, 400, false, false}, {1850, 400, true, false}, {600, 1030, false, true}, {1850, 1030, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cursor " << c.x << "," << c.y);
    // F1 freezes what the screen shows. Under X the last overlay's picture stays on the screen
    // after its window has gone, until the pattern window under it has repainted: wait for the
    // pattern where this case reads it, or the new capture freezes the old overlay.
    ASSERT_TRUE(WaitUntil([&] { return ScreenShowsPattern(RECT{c.x - 7, c.y - 7, c.x + 8, c.y + 8}); }))
        << "the last overlay's picture never left the screen";
    HWND overlay = OpenOverlay();
    ASSERT_NE(overlay, nullptr);
    MoveMouse(300, 300);
    MouseButton(true, true);
    MoveMouse(c.x - 20, c.y - 20);
    MoveMouse(c.x, c.y);
    uint32_t under = TestPatternWindow::ExpectedColour(c.x, c.y);
    EXPECT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_PIX") == std::optional<HANDLE>((HANDLE)(uintptr_t)under); }));
    // Cell 8, zoom 120, border 1.5, panel 123; 18 from the cursor, or flipped.
    const double p = 123, b = 1.5, cell = 8;
    double px = c.left_of_cursor ? c.x - p - 18 : c.x + 18;
    double py = c.above_cursor ? c.y - p - 22 : c.y + 18;
    int sx = c.x - 7, sy = c.y - 7;
    ASSERT_TRUE(WaitUntil([&] {
      RECT probe{LONG(px + b + 7 * cell + 4), LONG(py + b + 3 * cell + 4), LONG(px + b + 7 * cell + 5), LONG(py + b + 3 * cell + 5)};
      return GrabScreen(probe)[0] == TestPatternWindow::ExpectedColour(sx + 7, sy + 3);
    })) << "the magnified pixel three rows above the cursor";
    RECT zoom{LONG(px + b + 1), LONG(py + b + 1), LONG(px + b + 119), LONG(py + b + 119)};
    std::vector<uint32_t> seen = GrabScreen(zoom);
    int wrong = 0;
    for (int j = 0; j < 15; ++j)
      for (int i = 0; i < 15; ++i) {
        if (i == 7 || j == 7) continue;  // guide lines and the cursor cell
        int cx = static_cast<int>(i * cell + 2), cy = static_cast<int>(j * cell + 2);
        wrong += seen[static_cast<size_t>(cy) * 118 + cx] != TestPatternWindow::ExpectedColour(sx + i, sy + j);
      }
    EXPECT_EQ(wrong, 0);
    if (c.x == 1850 && c.y == 1030) SaveScreenshot(L"overlay-framing-magnifier");
    MouseButton(true, false);
    PressKey(VK_ESCAPE);
    ASSERT_TRUE(WaitClosed(overlay));
  }
}

// Dragging a frame up and to the left: the cursor is on the frame's top-left corner, where the
// size label is. The magnifier goes left of the cursor instead of over the label, and its
// readout strip holds all of "#RRGGBB   1233, 566" with dark margins on both sides (a strip too
// narrow for the font cuts the text at its edges).
TEST_F(Overlay, MagnifierReadoutShowsEveryDigitAndKeepsOffTheSizeLabel) {
  TestPatternWindow pattern(0, 0, 1920, 1080);
  ASSERT_TRUE(pattern.WaitShown());
  StartQuillet();
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  const POINT c{1233, 566};
  MoveMouse(1400, 800);
  MouseButton(true, true);
  MoveMouse(1300, 700);
  MoveMouse(c.x, c.y);
  const uint32_t under = TestPatternWindow::ExpectedColour(c.x, c.y);
  ASSERT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_PIX") == std::optional<HANDLE>((HANDLE)(uintptr_t)under); }));
  const double p = 123, b = 1.5, cell = 8;
  const double px = c.x - p - 18, py = c.y + 18;
  const int sx = c.x - 7, sy = c.y - 7;
  EXPECT_TRUE(WaitUntil([&] {
    RECT probe{LONG(px + b + 7 * cell + 4), LONG(py + b + 3 * cell + 4), LONG(px + b + 7 * cell + 5), LONG(py + b + 3 * cell + 5)};
    return GrabScreen(probe)[0] == TestPatternWindow::ExpectedColour(sx + 7, sy + 3);
  })) << "the magnifier is left of the cursor, off the size label";
  SaveScreenshot(L"overlay-magnifier-readout");

  // The strip: 3 pixels below the panel, 16 high. Its dark fill along its top row, and the light
  // text pixels inside it.
  const int strip_top = static_cast<int>(py + p + 3);
  const RECT band{600, strip_top, 1700, strip_top + 16};
  const std::vector<uint32_t> px_band = GrabScreen(band);
  const int band_w = band.right - band.left;
  auto at = [&](int x, int y) { return px_band[static_cast<size_t>(y - band.top) * band_w + (x - band.left)]; };
  auto dark = [](uint32_t v) { return ((v >> 16) & 0xFF) < 0x40 && ((v >> 8) & 0xFF) < 0x40 && (v & 0xFF) < 0x48; };
  auto light = [](uint32_t v) { return ((v >> 16) & 0xFF) > 0xB0 && ((v >> 8) & 0xFF) > 0xB0 && (v & 0xFF) > 0xB0; };
  const int middle = static_cast<int>(px + p / 2);
  int left = middle, right = middle;
  while (left > band.left && dark(at(left - 1, strip_top + 1))) --left;
  while (right < band.right - 1 && dark(at(right + 1, strip_top + 1))) ++right;
  int text_left = band.right, text_right = band.left;
  for (int y = band.top; y < band.bottom; ++y)
    for (int x = left; x <= right; ++x)
      if (light(at(x, y))) {
        text_left = std::min(text_left, x);
        text_right = std::max(text_right, x);
      }
  ASSERT_LT(text_left, text_right) << "the readout shows";
  EXPECT_GE(text_left - left, 2) << "strip " << left << ".." << right << ", text " << text_left << ".." << text_right;
  EXPECT_GE(right - text_right, 2) << "strip " << left << ".." << right << ", text " << text_left << ".." << text_right;
  MouseButton(true, false);
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(WaitClosed(overlay));
}

// A 144-DPI screen: the UI scale factor is 1.5.
class OverlayAt150Percent : public Overlay {
 protected:
  void SetUp() override {
    Overlay::SetUp();
    UseScreenDpi(144);
  }
  void TearDown() override {
    ForgetScreenDpi();
    Overlay::TearDown();
  }
};

TEST_F(OverlayAt150Percent, HandlesAndMagnifierCellsGrowWithTheScale) {
  TestPatternWindow pattern(0, 0, 1920, 1080);
  ASSERT_TRUE(pattern.WaitShown());
  StartQuillet();
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);

  // Magnifier while framing: cells of 12 pixels, panel 18 s = 27 pixels right and below the cursor.
  const int cx = 600, cy = 400;
  MoveMouse(300, 300);
  MouseButton(true, true);
  MoveMouse(cx - 20, cy - 20);
  MoveMouse(cx, cy);
  const double s = 1.5, cell = 8 * s, b = 1.5 * s;
  const double px = cx + 18 * s, py = cy + 18 * s;
  auto magnified = [&](int i, int j) {
    LONG x = LONG(px + b + i * cell + cell / 2), y = LONG(py + b + j * cell + cell / 2);
    return GrabScreen(RECT{x, y, x + 1, y + 1})[0];
  };
  EXPECT_TRUE(WaitUntil([&] { return magnified(2, 3) == TestPatternWindow::ExpectedColour(cx - 7 + 2, cy - 7 + 3); }));
  int wrong = 0;
  for (int j : {0, 4, 10, 14})
    for (int i : {0, 3, 11, 14}) wrong += magnified(i, j) != TestPatternWindow::ExpectedColour(cx - 7 + i, cy - 7 + j);
  EXPECT_EQ(wrong, 0);
  MouseButton(true, false);
  ASSERT_TRUE(WaitForSelection(overlay, 300, 100));
  EXPECT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_CELL") == std::optional<HANDLE>((HANDLE)28); }))
      << "19.2 x 1.5";

  // Framed, thin border: handles of 13.5 pixels centred on the corners, white inside.
  MoveMouse(1500, 900);
  ASSERT_TRUE(WaitUntil([&] { return GrabScreen(RECT{300 + 5, 400 + 5, 300 + 6, 400 + 6})[0] == 0xFFFFFF; }))
      << "bottom-left handle at (300, 400) reaches 6 pixels out";
  EXPECT_NE(GrabScreen(RECT{300 + 8, 400 + 8, 300 + 9, 400 + 9})[0], 0xFFFFFFu) << "and not 8";
  SaveScreenshot(L"overlay-framed-150-percent");
}
