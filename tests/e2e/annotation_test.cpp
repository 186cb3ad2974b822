// Annotating a framed capture with the mouse and keyboard as a user does: every kind drawn
// through the toolbar reaches the copied image, the upper of two overlapping shapes is the one
// picked, a picked shape moves and restyles, Esc walks back through the history, and text is
// typed in place, edited, cancelled, emptied away and copied.
#include <gtest/gtest.h>

#include "tests/e2e/toolbar_driver.h"

using namespace toolbar_driver;

namespace {

constexpr uint32_t kRed = 0xDE3636;    // the initial tool colour
constexpr uint32_t kGreen = 0x28A248;  // palette entry 10

POINT At(int x, int y) { return {kRegion.left + x, kRegion.top + y}; }

// A drag that rests a moment on every step, as a hand does, so each move is its own message.
void Stroke(std::initializer_list<POINT> points) {
  auto it = points.begin();
  MoveMouse(it->x, it->y);
  MouseButton(true, true);
  for (++it; it != points.end(); ++it) {
    MoveMouse(it->x, it->y);
    Sleep(15);
  }
  MouseButton(true, false);
}

void DoubleClick(POINT p) {
  MoveMouse(p.x, p.y);
  for (int i = 0; i < 2; ++i) {
    MouseButton(true, true);
    MouseButton(true, false);
  }
}

class Annotations : public ToolbarFixture {
 protected:
  void ChooseTool(HWND overlay, const Bar& bar, int position, uintptr_t tool) {
    if (Prop(overlay, L"QLB_TOOL") != tool) Click(bar.Button(position));
    ASSERT_TRUE(ToolBecomes(overlay, tool)) << "button " << position;
  }
  static bool CountBecomes(HWND overlay, uintptr_t n) {
    return WaitUntil([&] { return Prop(overlay, L"QLB_ANN") == n; }, 3000);
  }
  // Finishes with Enter and reads the copied picture.
  std::optional<ClipboardPicture> CopyWithEnter(HWND overlay) {
    EmptyClipboardNow();
    PressKey(VK_RETURN);
    if (!WaitUntil([&] { return !IsWindow(overlay); })) return std::nullopt;
    std::optional<ClipboardPicture> picture;
    WaitUntil([&] { return (picture = ReadClipboardPicture()).has_value(); });
    return picture;
  }
  HWND TextBoxWindow() const {
    for (HWND w : FindWindowsOfClass(L"Edit", quillet_.pid()))
      if (IsWindowVisible(w)) return w;
    return nullptr;
  }
  HWND WaitTextBox() {
    HWND edit = nullptr;
    if (!WaitUntil([&] { return (edit = TextBoxWindow()) != nullptr; })) return nullptr;
    WaitUntil([&] { return GetForegroundWindow() == edit; }, 2000);
    return edit;
  }
  static std::wstring TextOf(HWND edit) {
    wchar_t buffer[256] = {};
    SendMessageW(edit, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(buffer));
    return buffer;
  }
};

int CountNearIn(const ClipboardPicture& p, RECT area, uint32_t rgb, int tolerance) {
  int n = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) n += NearRgb(p.At(x, y), rgb, tolerance);
  return n;
}

}  // namespace

TEST_F(Annotations, EveryKindDrawnThroughTheToolbarReachesTheCopy) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  const Bar bar = BarOf(overlay);

  ChooseTool(overlay, bar, 5, 6);  // rectangle
  Stroke({At(20, 20), At(70, 50), At(120, 80)});
  ASSERT_TRUE(CountBecomes(overlay, 1));
  ChooseTool(overlay, bar, 0, 1);  // tick
  Click(At(170, 50));
  ASSERT_TRUE(CountBecomes(overlay, 2));
  ChooseTool(overlay, bar, 2, 3);  // pen
  Stroke({At(20, 120), At(45, 120), At(70, 120), At(95, 120), At(120, 120)});
  ASSERT_TRUE(CountBecomes(overlay, 3));
  ChooseTool(overlay, bar, 7, 9);  // number badge
  Click(At(250, 50));
  ASSERT_TRUE(CountBecomes(overlay, 4));
  ChooseTool(overlay, bar, 4, 4);  // arrow
  Stroke({At(150, 150), At(200, 150), At(250, 150)});
  ASSERT_TRUE(CountBecomes(overlay, 5));
  ChooseTool(overlay, bar, 10, 11);  // mosaic
  Stroke({At(300, 110), At(350, 150), At(390, 190)});
  ASSERT_TRUE(CountBecomes(overlay, 6));
  MoveMouse(1800, 60);
  SaveScreenshot(L"annotations-every-kind");

  std::optional<ClipboardPicture> copy = CopyWithEnter(overlay);
  ASSERT_TRUE(copy);
  const ClipboardPicture& p = *copy;
  EXPECT_TRUE(NearRgb(p.At(20, 50), kRed, 40)) << "rectangle outline";
  EXPECT_TRUE(NearRgb(p.At(70, 50), TestPatternWindow::ExpectedColour(120, 110), 8)) << "an outlined rectangle is open";
  EXPECT_GT(CountNearIn(p, RECT{148, 28, 192, 72}, kRed, 40), 40) << "tick";
  EXPECT_TRUE(NearRgb(p.At(70, 120), kRed, 40)) << "pen stroke";
  EXPECT_TRUE(NearRgb(p.At(240, 50), kRed, 40)) << "number badge";
  EXPECT_TRUE(NearRgb(p.At(190, 150), kRed, 40)) << "arrow shaft";
  // Mosaic: one colour per block where the pattern changes from pixel to pixel.
  const uint32_t block = p.At(302, 112);
  bool uniform = true, hides = false;
  for (int y = 112; y < 116; ++y)
    for (int x = 302; x < 306; ++x) {
      uniform &= (p.At(x, y) & 0xFFFFFF) == (block & 0xFFFFFF);
      hides |= !NearRgb(p.At(x, y), TestPatternWindow::ExpectedColour(50 + x, 60 + y), 2);
    }
  EXPECT_TRUE(uniform && hides) << "mosaic blocks";
}

TEST_F(Annotations, TheUpperShapeIsPickedMovedAndRestyledAndEscWalksBack) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  const Bar bar = BarOf(overlay);
  ChooseTool(overlay, bar, 5, 6);
  Stroke({At(20, 20), At(80, 70), At(150, 120)});
  ASSERT_TRUE(CountBecomes(overlay, 1));
  // Drawn from its far corner, so the press is outside the first one's selection box.
  Stroke({At(220, 180), At(160, 140), At(100, 100)});
  ASSERT_TRUE(CountBecomes(overlay, 2));
  Click(At(20, 60));  // the first one alone
  Sleep(400);         // not a double click with the next press
  // Where the first one's right edge crosses the second one's top edge: the later one moves.
  Stroke({At(150, 100), At(165, 110), At(180, 120)});
  Sleep(100);
  for (int i = 0; i < 2; ++i) {
    INPUT wheel{};
    wheel.type = INPUT_MOUSE;
    wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
    wheel.mi.mouseData = WHEEL_DELTA;
    SendInput(1, &wheel, sizeof wheel);
  }
  Click(bar.Swatch(10, 180));  // green for the picked shape (the rectangle's property bar)
  MoveMouse(1800, 60);
  Sleep(300);
  SaveScreenshot(L"annotations-moved-restyled");
  std::optional<ClipboardPicture> copy = CopyWithEnter(overlay);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(NearRgb(copy->At(20, 60), kRed, 40)) << "the first one stays";
  EXPECT_TRUE(NearRgb(copy->At(130, 160), kGreen, 40)) << "the second one moved by (30, 20) and turned green";
  EXPECT_FALSE(NearRgb(copy->At(100, 140), kGreen, 60)) << "nothing left where it was";
  // The wheel made it thicker: 6 pixels instead of 4.
  EXPECT_TRUE(NearRgb(copy->At(127, 160), kGreen, 40) || NearRgb(copy->At(133, 160), kGreen, 40));

  // Esc undoes one shape a press, then drops the tool, then closes.
  overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  ChooseTool(overlay, BarOf(overlay), 5, 6);
  for (int i = 0; i < 3; ++i) {
    Stroke({At(300 - 10 * i, 30 + 50 * i), At(250, 60 + 50 * i), At(200, 70 + 50 * i)});
    ASSERT_TRUE(CountBecomes(overlay, i + 1));
  }
  MoveMouse(1800, 60);
  // The current colour is kept from the last capture (green now): look for any outline there.
  auto outline_shows = [&](int i) {
    const POINT edge = At(200, 50 + 50 * i);
    std::vector<uint32_t> px = GrabScreen(RECT{edge.x, edge.y, edge.x + 1, edge.y + 1});
    return !px.empty() && !NearRgb(px[0], TestPatternWindow::ExpectedColour(edge.x - kPatternX, edge.y - kPatternY), 8);
  };
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(WaitUntil([&] { return outline_shows(i); })) << i;
  for (int i = 2; i >= 0; --i) {
    PressKey(VK_ESCAPE);
    EXPECT_TRUE(WaitUntil([&] { return !outline_shows(i); })) << "Esc undoes shape " << i;
  }
  EXPECT_EQ(Prop(overlay, L"QLB_TOOL"), 6u);
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(ToolBecomes(overlay, 0));
  EXPECT_TRUE(IsWindow(overlay));
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(overlay); }));
}

TEST_F(Annotations, TextIsTypedEditedCancelledErasedAndCopied) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  const Bar bar = BarOf(overlay);
  ChooseTool(overlay, bar, 6, 8);
  Click(At(40, 40));
  HWND edit = WaitTextBox();
  ASSERT_NE(edit, nullptr);
  TypeText(L"Hello 字");
  ASSERT_TRUE(WaitUntil([&] { return TextOf(edit) == L"Hello 字"; }));
  MoveMouse(1800, 60);
  Sleep(300);
  SaveScreenshot(L"annotations-text-typing");
  Click(At(300, 160));  // elsewhere: commits, and does nothing else
  ASSERT_TRUE(CountBecomes(overlay, 1));
  EXPECT_TRUE(WaitUntil([&] { return TextBoxWindow() == nullptr; }));
  EXPECT_TRUE(ToolBecomes(overlay, 0)) << "the Text tool is chosen again for the next text";
  MoveMouse(1800, 60);
  Sleep(300);
  SaveScreenshot(L"annotations-text-committed");

  DoubleClick(At(50, 50));
  edit = WaitTextBox();
  ASSERT_NE(edit, nullptr) << "a double click edits the text";
  EXPECT_EQ(TextOf(edit), L"Hello 字");
  TypeText(L"!");
  ASSERT_TRUE(WaitUntil([&] { return TextOf(edit) == L"Hello 字!"; }));
  PressKey(VK_ESCAPE);
  ASSERT_TRUE(WaitUntil([&] { return TextBoxWindow() == nullptr; }));
  EXPECT_TRUE(IsWindow(overlay)) << "Esc closes only the box";

  Sleep(400);
  DoubleClick(At(50, 50));
  edit = WaitTextBox();
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(TextOf(edit), L"Hello 字") << "the cancelled edit left the text as it was";
  for (int i = 0; i < 10; ++i) PressKey(VK_BACK);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(edit).empty(); }));
  Click(At(300, 160));
  EXPECT_TRUE(CountBecomes(overlay, 0)) << "an emptied text is erased";

  ChooseTool(overlay, bar, 6, 8);
  Click(At(40, 40));
  edit = WaitTextBox();
  ASSERT_NE(edit, nullptr);
  TypeText(L"MMMM 字字");
  ASSERT_TRUE(WaitUntil([&] { return TextOf(edit) == L"MMMM 字字"; }));
  MoveMouse(1800, 60);
  SaveScreenshot(L"annotations-text-box");
  EmptyClipboardNow();
  Click(bar.Button(15));  // copy from the toolbar commits the open box first
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(overlay); }));
  std::optional<ClipboardPicture> copy;
  ASSERT_TRUE(WaitUntil([&] { return (copy = ReadClipboardPicture()).has_value(); }));
  EXPECT_GT(CountNearIn(*copy, RECT{40, 40, 200, 80}, kRed, 60), 60) << "the typed text is in the copy";
}
