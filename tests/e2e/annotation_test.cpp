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
  static bool CountBecomes(HWND overlay, uintptr_t n, DWORD timeout_ms = 3000) {
    return WaitUntil([&] { return Prop(overlay, L"QLB_ANN") == n; }, timeout_ms);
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
  // The Text tool, a click into the frame and the text typed: the box that holds it, or nullptr.
  HWND TypeInANewTextBox(HWND overlay, const std::wstring& text) {
    ChooseTool(overlay, BarOf(overlay), 6, 8);
    Click(At(40, 40));
    HWND edit = WaitTextBox();
    if (edit == nullptr) return nullptr;
    TypeText(text);
    return WaitUntil([&] { return TextOf(edit) == text; }) ? edit : nullptr;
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
  DragThrough({At(20, 20), At(70, 50), At(120, 80)});
  ASSERT_TRUE(CountBecomes(overlay, 1));
  ChooseTool(overlay, bar, 0, 1);  // tick
  Click(At(170, 50));
  ASSERT_TRUE(CountBecomes(overlay, 2));
  ChooseTool(overlay, bar, 2, 3);  // pen
  DragThrough({At(20, 120), At(45, 120), At(70, 120), At(95, 120), At(120, 120)});
  ASSERT_TRUE(CountBecomes(overlay, 3));
  ChooseTool(overlay, bar, 7, 9);  // number badge
  Click(At(250, 50));
  ASSERT_TRUE(CountBecomes(overlay, 4));
  ChooseTool(overlay, bar, 4, 4);  // arrow
  DragThrough({At(150, 150), At(200, 150), At(250, 150)});
  ASSERT_TRUE(CountBecomes(overlay, 5));
  ChooseTool(overlay, bar, 10, 11);  // mosaic
  DragThrough({At(300, 110), At(350, 150), At(390, 190)});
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
  DragThrough({At(20, 20), At(80, 70), At(150, 120)});
  ASSERT_TRUE(CountBecomes(overlay, 1));
  // Drawn from its far corner, so the press is outside the first one's selection box.
  DragThrough({At(220, 180), At(160, 140), At(100, 100)});
  ASSERT_TRUE(CountBecomes(overlay, 2));
  Click(At(20, 60));  // the first one alone
  Sleep(400);         // not a double click with the next press
  // Where the first one's right edge crosses the second one's top edge: the later one moves.
  DragThrough({At(150, 100), At(165, 110), At(180, 120)});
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
    DragThrough({At(300 - 10 * i, 30 + 50 * i), At(250, 60 + 50 * i), At(200, 70 + 50 * i)});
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

  // While it is edited, the screen shows the text as it is being typed, and only that: the
  // deleted characters go from the screen at once.
  const RECT text_area{At(30, 30).x, At(30, 30).y, At(330, 90).x, At(330, 90).y};
  auto settled_red = [&](int& count) {
    int same = 0;
    return WaitUntil([&] {
      const int last = count;
      count = CountNear(GrabScreen(text_area), kRed, 50);
      same = count == last ? same + 1 : 0;
      return count > 0 && same >= 2;
    });
  };
  int committed = 0;
  ASSERT_TRUE(settled_red(committed));
  DoubleClick(At(50, 50));
  edit = WaitTextBox();
  ASSERT_NE(edit, nullptr) << "a double click edits the text";
  EXPECT_EQ(TextOf(edit), L"Hello 字");
  PressKey(VK_BACK);
  PressKey(VK_BACK);
  ASSERT_TRUE(WaitUntil([&] { return TextOf(edit) == L"Hello"; }));
  MoveMouse(1800, 60);
  int editing = 0;
  EXPECT_TRUE(WaitUntil([&] { return settled_red(editing) && editing < committed * 9 / 10; }))
      << "the deleted characters still show: " << committed << " -> " << editing << " red pixels";
  SaveScreenshot(L"annotations-text-edited");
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

namespace {

// Puts a DIB of one colour on the clipboard: 24 bits bottom-up, or 32 bits top-down.
bool PutClipboardDib(int width, int height, int bits, uint32_t rgb) {
  const int stride = ((width * bits / 8) + 3) & ~3;
  const size_t size = sizeof(BITMAPINFOHEADER) + static_cast<size_t>(stride) * height;
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block) return false;
  auto* bytes = static_cast<uint8_t*>(GlobalLock(block));
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = width;
  header.biHeight = bits == 32 ? -height : height;
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bits);
  header.biCompression = BI_RGB;
  memcpy(bytes, &header, sizeof header);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bytes + sizeof header + static_cast<size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      uint8_t* px = row + x * (bits / 8);
      px[0] = rgb & 0xFF;
      px[1] = (rgb >> 8) & 0xFF;
      px[2] = (rgb >> 16) & 0xFF;
      if (bits == 32) px[3] = 0xFF;
    }
  }
  GlobalUnlock(block);
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      const bool put = SetClipboardData(CF_DIB, block) != nullptr;
      CloseClipboard();
      if (!put) GlobalFree(block);
      return put;
    }
    Sleep(20);
  }
  GlobalFree(block);
  return false;
}

}  // namespace

TEST_F(Annotations, CtrlVInsertsTheClipboardPictureCentredAndSelected) {
  Start();
  struct Case {
    int bits;
    uint32_t rgb;
    int width, height;
    int shown_width, shown_height;  // a picture wider than half the selection is scaled to that width
    const wchar_t* screenshot;
  } cases[] = {{24, 0x1060C0, 60, 40, 60, 40, L"annotations-pasted-24"},
               {32, 0xC08020, 60, 40, 60, 40, L"annotations-pasted-32"},
               {32, 0x20A0C0, 300, 90, 200, 60, L"annotations-pasted-wide"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, " << c.width << " wide");
    ASSERT_TRUE(PutClipboardDib(c.width, c.height, c.bits, c.rgb));
    HWND overlay = Frame(kRegion);
    ASSERT_NE(overlay, nullptr);
    PressKey('V', {VK_CONTROL});
    ASSERT_TRUE(CountBecomes(overlay, 1)) << "the picture is inserted";
    // Selected: the arrow keys nudge it, 1 pixel a press.
    PressKey(VK_RIGHT);
    PressKey(VK_RIGHT);
    MoveMouse(1800, 60);
    SaveScreenshot(c.screenshot);
    std::optional<ClipboardPicture> copy = CopyWithEnter(overlay);
    ASSERT_TRUE(copy);
    // Centred in the selection (401 x 201), then nudged 2 pixels right.
    const int cx = copy->header.biWidth / 2, cy = std::abs(copy->header.biHeight) / 2;
    const int left = cx - c.shown_width / 2 + 2, top = cy - c.shown_height / 2;
    EXPECT_TRUE(NearRgb(copy->At(cx, cy), c.rgb, 4));
    EXPECT_TRUE(NearRgb(copy->At(left + 1, top + 1), c.rgb, 4));
    EXPECT_TRUE(NearRgb(copy->At(left + c.shown_width - 2, top + c.shown_height - 2), c.rgb, 4));
    EXPECT_FALSE(NearRgb(copy->At(left - 1, cy), c.rgb, 4)) << "nothing of it left of where it was nudged to";
    EXPECT_FALSE(NearRgb(copy->At(left + c.shown_width + 2, cy), c.rgb, 4));
    EXPECT_FALSE(NearRgb(copy->At(cx, top + c.shown_height + 2), c.rgb, 4)) << "nor below its height";
  }
}

namespace {

// What one probe of the copied picture expects; x and y are picture pixels.
struct Probe {
  enum What { kColour, kPattern, kChanged, kColourCount } what;
  RECT area;        // one pixel for kColour and kPattern
  uint32_t rgb = 0;  // kColour, kColourCount
  int at_least = 0;  // kChanged: per cent of the area unlike the pattern; kColourCount: pixels
};
Probe Colour(int x, int y, uint32_t rgb) { return {Probe::kColour, {x, y, x + 1, y + 1}, rgb}; }
Probe Pattern(int x, int y) { return {Probe::kPattern, {x, y, x + 1, y + 1}}; }
Probe Changed(RECT area, int per_cent) { return {Probe::kChanged, area, 0, per_cent}; }
Probe ColourCount(RECT area, uint32_t rgb, int pixels) { return {Probe::kColourCount, area, rgb, pixels}; }

constexpr uint32_t kBlue = 0x1E1EDC;  // palette entry 14
constexpr int kNone = -1;

// One kind drawn through the toolbar: the row-1 button, then (on row 2, at its position in
// toolbar units) the variant and the option, then a palette colour, then the gesture.
struct KindCase {
  const char* name;
  int button;
  uintptr_t tool;        // "QLB_TOOL" once chosen
  float variant_at;      // kNone, or the Rectangle/Ellipse or Arrow/Line item
  float option_at;       // kNone, or the option's off or on item
  int swatch;            // kNone, or the palette entry
  std::vector<POINT> gesture;  // region pixels: one point is a click, more a drag
  std::vector<Probe> probes;
};

// Region and picture pixels map one to one onto the test pattern's client area.
constexpr RECT kWideRegion{310, 210, 1110, 610};
uint32_t PatternAt(int x, int y) {
  return TestPatternWindow::ExpectedColour(kWideRegion.left - kPatternX + x, kWideRegion.top - kPatternY + y);
}

const std::vector<KindCase>& EveryKind() {
  constexpr float kOff = 64, kOn = 89, kFirst = 6, kSecond = 31;  // row-2 items of the shape tools
  static const std::vector<KindCase> cases = {
      {"tick", 0, 1, kNone, kNone, 4, {{40, 45}}, {ColourCount({18, 23, 62, 67}, kRed, 40)}},
      {"cross", 1, 2, kNone, kNone, 4, {{110, 45}}, {ColourCount({88, 23, 132, 67}, kRed, 40), Pattern(110, 28)}},
      {"number badge", 7, 9, kNone, kNone, 14, {{180, 45}}, {Colour(170, 45, kBlue), Pattern(180, 62)}},
      {"pen", 2, 3, kNone, kNone, 4, {{230, 30}, {260, 30}, {290, 30}, {330, 30}}, {Colour(275, 30, kRed), Pattern(275, 36)}},
      {"marker stroke", 3, 14, kNone, kFirst, kNone, {{230, 60}, {260, 60}, {290, 60}, {330, 60}},
       {Changed({250, 58, 310, 63}, 75), Pattern(275, 70)}},
      {"marker box", 3, 14, kNone, kSecond, kNone, {{360, 20}, {400, 45}, {440, 70}},
       {Changed({370, 30, 430, 60}, 75), Pattern(450, 45)}},
      {"arrow", 4, 4, kFirst, kOff, 4, {{470, 40}, {540, 40}, {620, 40}},
       {Colour(520, 40, kRed), Colour(608, 44, kRed), Pattern(520, 46)}},
      {"line", 4, 5, kSecond, kOff, 4, {{470, 80}, {540, 80}, {620, 80}},
       {Colour(520, 80, kRed), Pattern(608, 85), Pattern(520, 86)}},
      {"rectangle", 5, 6, kFirst, kOff, 4, {{20, 110}, {70, 150}, {120, 190}},
       {Colour(20, 150, kRed), Colour(70, 190, kRed), Pattern(70, 150)}},
      {"filled rectangle", 5, 6, kFirst, kOn, 14, {{150, 110}, {200, 150}, {250, 190}},
       {Colour(200, 150, kBlue), Colour(153, 113, kBlue), Pattern(200, 196)}},
      {"ellipse", 5, 7, kSecond, kOff, 4, {{280, 110}, {340, 150}, {400, 190}},
       {Colour(340, 110, kRed), Colour(281, 150, kRed), Pattern(340, 150), Pattern(286, 116)}},
      {"filled ellipse", 5, 7, kSecond, kOn, 14, {{430, 110}, {490, 150}, {550, 190}},
       {Colour(490, 150, kBlue), Colour(440, 150, kBlue), Pattern(434, 114)}},
      {"mosaic", 10, 11, kNone, kNone, kNone, {{580, 110}, {640, 150}, {700, 190}},
       {Changed({590, 120, 690, 180}, 70), Pattern(710, 150)}},
      {"magnifier", 11, 16, kNone, kNone, 4, {{100, 290}}, {Changed({40, 250, 160, 330}, 70), Pattern(20, 290)}},
      {"text", 6, 8, kNone, kNone, 4, {{330, 260}}, {ColourCount({330, 260, 480, 300}, kRed, 40), Pattern(330, 320)}},
      {"emoji", 8, 19, kNone, kNone, kNone, {{650, 290}}, {Changed({630, 270, 670, 310}, 15), Pattern(650, 340)}},
  };
  return cases;
}

// Row 2's base width for the tool, in toolbar units (the palette sits at its right end).
float PropertyBase(uintptr_t tool) {
  switch (tool) {
    case 8: return 240;
    case 4: case 5: case 6: case 7: return 180;
    case 14: return 122;
    case 19: return 128;
    default: return 64;
  }
}

int Changes(const ClipboardPicture& p, RECT area) {
  int changed = 0;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = area.left; x < area.right; ++x) changed += !NearRgb(p.At(x, y), PatternAt(x, y), 8);
  return changed;
}

std::string Check(const ClipboardPicture& p, const Probe& probe) {
  const RECT& a = probe.area;
  const int pixels = (a.right - a.left) * (a.bottom - a.top);
  switch (probe.what) {
    case Probe::kColour:
      if (NearRgb(p.At(a.left, a.top), probe.rgb, 40)) return "";
      return "not the colour at (" + std::to_string(a.left) + ", " + std::to_string(a.top) + ")";
    case Probe::kPattern:
      if (NearRgb(p.At(a.left, a.top), PatternAt(a.left, a.top), 8)) return "";
      return "drawn over (" + std::to_string(a.left) + ", " + std::to_string(a.top) + ")";
    case Probe::kChanged: {
      const int changed = Changes(p, a);
      if (changed * 100 >= probe.at_least * pixels) return "";
      return "only " + std::to_string(changed) + " of " + std::to_string(pixels) + " pixels changed";
    }
    case Probe::kColourCount: {
      const int n = CountNearIn(p, a, probe.rgb, 40);
      if (n >= probe.at_least) return "";
      return "only " + std::to_string(n) + " pixels of the colour";
    }
  }
  return "";
}

class EveryKindDrawn : public Annotations {
 protected:
  // Takes the tool off first, so the next button starts a fresh tool with nothing selected
  // (an option or a colour would otherwise restyle the shape drawn last).
  void ChooseFresh(HWND overlay, const Bar& bar, const KindCase& c) {
    static const int kButtonOf[20] = {-1, 0, 1, 2, 4, 4, 5, 5, 6, 7, 9, 10, -1, -1, 3, -1, 11, -1, -1, 8};
    const uintptr_t now = Prop(overlay, L"QLB_TOOL");
    if (now != 0 && now < 20 && kButtonOf[now] >= 0) {
      Click(bar.Button(kButtonOf[now]));
      ASSERT_TRUE(ToolBecomes(overlay, 0)) << "tool " << now << " off";
    }
    Click(bar.Button(c.button));
    if (c.tool == 19) {  // the emoji grid opens with the tool: its own button closes it again
      ASSERT_TRUE(ToolBecomes(overlay, 19));
      const LONG gx = std::lround(bar.x + 60 * bar.d), gy = std::lround(bar.Row2() + 100 * bar.d);
      auto grid_shown = [&] {
        std::vector<uint32_t> px = GrabScreen(RECT{gx, gy, gx + 1, gy + 1});
        return !px.empty() && NearRgb(px[0], 0xFFFFFF, 6);
      };
      // Wine's Direct2D draws the grid's first colour emoji slowly.
      ASSERT_TRUE(WaitUntil(grid_shown, 30000)) << "the emoji grid shows";
      Click(bar.Row2Item(6, 58));
      ASSERT_TRUE(WaitUntil([&] { return !grid_shown(); }, 30000)) << "the emoji grid closes";
    }
    if (c.variant_at != kNone) Click(bar.Row2Item(c.variant_at, 22));
    ASSERT_TRUE(ToolBecomes(overlay, c.tool)) << c.name;
    if (c.option_at != kNone) Click(bar.Row2Item(c.option_at, 22));
    if (c.swatch != kNone) Click(bar.Swatch(c.swatch, PropertyBase(c.tool)));
    Sleep(100);
  }
  POINT InRegion(POINT p) const { return {kWideRegion.left + p.x, kWideRegion.top + p.y}; }

  // Draws every kind of the table, and a pasted picture dragged to a place of its own, then
  // copies the capture with Enter; the screenshot shows the capture before the copy.
  std::optional<ClipboardPicture> DrawEveryKind(const wchar_t* screenshot) {
    TestPatternWindow wide(kPatternX, kPatternY, 900, 500);  // the same pattern, larger
    if (!wide.WaitShown()) return std::nullopt;
    if (!PutClipboardDib(60, 40, 24, 0x1060C0)) return std::nullopt;
    Start();
    HWND overlay = Frame(kWideRegion);
    if (!overlay) return std::nullopt;
    const Bar bar = BarOf(overlay);
    PressKey('V', {VK_CONTROL});
    if (!CountBecomes(overlay, 1)) return std::nullopt;
    // Inserted in the middle, selected: move it down to the right.
    DragThrough({InRegion({400, 200}), InRegion({460, 250}), InRegion({520, 300})});
    Sleep(400);
    uintptr_t count = 1;
    for (const KindCase& c : EveryKind()) {
      ChooseFresh(overlay, bar, c);
      if (HasFatalFailure()) return std::nullopt;
      if (c.gesture.size() == 1) {
        Click(InRegion(c.gesture[0]));
      } else {
        std::vector<POINT> points;
        for (POINT p : c.gesture) points.push_back(InRegion(p));
        MoveMouse(points[0].x, points[0].y);
        MouseButton(true, true);
        for (size_t i = 1; i < points.size(); ++i) {
          MoveMouse(points[i].x, points[i].y);
          Sleep(15);
        }
        MouseButton(true, false);
      }
      if (c.tool == 8) {
        HWND edit = WaitTextBox();
        EXPECT_NE(edit, nullptr);
        if (!edit) return std::nullopt;
        TypeText(L"Quillet 字");
        EXPECT_TRUE(WaitUntil([&] { return TextOf(edit) == L"Quillet 字"; }));
        Click(InRegion({780, 380}));  // elsewhere: commits
      }
      EXPECT_TRUE(CountBecomes(overlay, ++count, c.tool == 19 ? 20000 : 3000)) << c.name << " adds one annotation";
      Sleep(400);  // the next press is no double click
    }
    MoveMouse(1800, 60);
    Sleep(300);
    SaveScreenshot(screenshot);
    return CopyWithEnter(overlay);
  }
  void ExpectEveryKind(const ClipboardPicture& p) {
    ASSERT_EQ(p.header.biWidth, kWideRegion.right - kWideRegion.left);
    for (const KindCase& c : EveryKind())
      for (const Probe& probe : c.probes) {
        const std::string fault = Check(p, probe);
        EXPECT_TRUE(fault.empty()) << c.name << ": " << fault;
      }
    EXPECT_TRUE(NearRgb(p.At(520, 300), 0x1060C0, 4)) << "the pasted picture where it was dragged";
    EXPECT_TRUE(NearRgb(p.At(400, 200), PatternAt(400, 200), 8)) << "nothing of it left in the middle";
  }
};

}  // namespace

TEST_F(EveryKindDrawn, ThroughTheToolbarEachReachesTheCopy) {
  std::optional<ClipboardPicture> copy = DrawEveryKind(L"annotations-every-kind-96dpi");
  ASSERT_TRUE(copy);
  ExpectEveryKind(*copy);
}

class EveryKindDrawnAt144Dpi : public EveryKindDrawn {
 protected:
  void SetUp() override {
    EveryKindDrawn::SetUp();
    UseScreenDpi(144);
  }
  void TearDown() override {
    ForgetScreenDpi();
    EveryKindDrawn::TearDown();
  }
};

// The toolbar grows by half; the annotations keep their source-pixel sizes.
TEST_F(EveryKindDrawnAt144Dpi, ThroughTheLargerToolbarEachReachesTheCopy) {
  std::optional<ClipboardPicture> copy = DrawEveryKind(L"annotations-every-kind-144dpi");
  ASSERT_TRUE(copy);
  ExpectEveryKind(*copy);
}

TEST_F(Annotations, BoldAndItalicRestyleTheOpenBoxAndEnterCopiesItsText) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  const Bar bar = BarOf(overlay);
  ChooseTool(overlay, bar, 6, 8);
  Click(bar.Swatch(4, 240));  // red
  Click(At(40, 40));
  HWND edit = WaitTextBox();
  ASSERT_NE(edit, nullptr);
  TypeText(L"MMMM");
  ASSERT_TRUE(WaitUntil([&] { return TextOf(edit) == L"MMMM"; }));
  MoveMouse(1800, 60);
  // The box as painted on screen: its red pixels.
  const RECT box{At(30, 30).x, At(30, 30).y, At(330, 90).x, At(330, 90).y};
  auto red_on_screen = [&] { return CountNear(GrabScreen(box), kRed, 50); };
  // The Text tool starts bold (its default style): the Bold button takes it off.
  int bold = 0, same = 0;
  ASSERT_TRUE(WaitUntil([&] {  // painted in full: the same count three times over
    const int last = bold;
    bold = red_on_screen();
    same = bold == last ? same + 1 : 0;
    return bold > 60 && same >= 2;
  })) << "the typed text shows";
  Click(bar.Row2Item(10, 22));
  int plain = 0;
  EXPECT_TRUE(WaitUntil([&] { return (plain = red_on_screen()) < bold * 9 / 10; }))
      << "the open box shows the text in the regular weight: " << bold << " -> " << plain << " pixels";
  MoveMouse(1800, 60);
  Sleep(200);
  SaveScreenshot(L"annotations-text-box-regular");
  const std::vector<uint32_t> upright = GrabScreen(box);
  Click(bar.Row2Item(34, 22));  // italic
  MoveMouse(1800, 60);
  EXPECT_TRUE(WaitUntil([&] {
    const std::vector<uint32_t> now = GrabScreen(box);
    int differ = 0;
    for (size_t i = 0; i < now.size() && i < upright.size(); ++i) differ += (now[i] & 0xFFFFFF) != (upright[i] & 0xFFFFFF);
    return differ > 200;  // far more than a caret
  })) << "the open box shows the text slanted";
  ASSERT_NE(TextBoxWindow(), nullptr) << "the box is still open";
  EXPECT_EQ(Prop(overlay, L"QLB_ANN"), 0u) << "nothing committed yet";

  // A click on the canvas away from the box commits it; then Enter copies.
  Click(At(300, 160));
  ASSERT_TRUE(CountBecomes(overlay, 1));
  std::optional<ClipboardPicture> copy = CopyWithEnter(overlay);
  ASSERT_TRUE(copy);
  const int copied = CountNearIn(*copy, RECT{30, 30, 330, 90}, kRed, 50);
  EXPECT_GT(copied, 60) << "the typed text is in the copy";
  EXPECT_LT(copied, bold * 9 / 10) << "in the regular weight";
}

// Clicks on the toolbar while typing (a colour, Bold, the font list and a face in it) leave the
// keyboard with the text box: real key strokes go on into the text, and none reaches the
// overlay's keys (Space pins, C copies a colour code, Enter copies, Esc undoes the rectangle).
TEST_F(Annotations, TheTextBoxKeepsTheKeysThroughToolbarClicks) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  const Bar bar = BarOf(overlay);
  ChooseTool(overlay, bar, 5, 6);
  DragThrough({At(200, 100), At(260, 140), At(320, 180)});
  ASSERT_TRUE(CountBecomes(overlay, 1));
  ChooseTool(overlay, bar, 6, 8);
  Click(At(40, 40));
  HWND edit = WaitTextBox();
  ASSERT_NE(edit, nullptr);
  TypeText(L"ab");
  ASSERT_TRUE(WaitUntil([&] { return TextOf(edit) == L"ab"; }));
  ASSERT_TRUE(EmptyClipboardNow());

  const POINT font_button = bar.Row2Item(114, 118);
  const struct {
    const char* name;
    std::vector<POINT> clicks;
    std::wstring typed;  // after "ab" and what the cases before added
  } cases[] = {
      {"a palette colour", {bar.Swatch(10, 240)}, L"ab "},
      {"Bold", {bar.Row2Item(10, 22)}, L"ab c"},
      {"the font list and a face in it",
       {font_button, POINT{font_button.x, static_cast<LONG>(std::lround(bar.Row2() + (31 + 4 + 22 * 3 + 11) * kD))}},
       L"ab c\r\n"},
  };
  const WORD keys[] = {VK_SPACE, 'C', VK_RETURN};
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i].name);
    // Clicks and keys reach the program in the order they were sent.
    for (POINT p : cases[i].clicks) Click(p);
    PressKey(keys[i]);
    EXPECT_TRUE(WaitUntil([&] { return TextOf(edit) == cases[i].typed; }, 3000)) << "the box holds " << TextOf(edit).size() << " units";
    ASSERT_TRUE(IsWindow(overlay)) << "the key reached the overlay and finished the capture";
    ASSERT_EQ(TextBoxWindow(), edit);
  }
  EXPECT_FALSE(ClipboardText().has_value()) << "C copied a colour code";
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(WaitUntil([&] { return TextBoxWindow() == nullptr; })) << "Esc cancels the box";
  EXPECT_EQ(Prop(overlay, L"QLB_ANN"), 1u) << "and undoes nothing";
  EXPECT_TRUE(IsWindow(overlay));
}

TEST_F(Annotations, ACornDragResizesTheSelectedShapeAndUndoRedoKeepTheNewSize) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  ChooseTool(overlay, BarOf(overlay), 5, 6);
  DragThrough({At(20, 20), At(70, 50), At(120, 80)});
  ASSERT_TRUE(CountBecomes(overlay, 1));
  Sleep(400);
  // The new shape is selected; its bottom-right handle sits just outside its corner.
  DragThrough({At(124, 84), At(160, 110), At(200, 150)});
  MoveMouse(1800, 60);
  Sleep(300);
  SaveScreenshot(L"annotations-resized");
  EXPECT_EQ(Prop(overlay, L"QLB_ANN"), 1u) << "the drag resized, it drew nothing";
  PressKey('Z', {VK_CONTROL});
  MoveMouse(1800, 60);
  auto edge_shows = [&](POINT at) {
    std::vector<uint32_t> px = GrabScreen(RECT{at.x, at.y, at.x + 1, at.y + 1});
    return !px.empty() && !NearRgb(px[0], TestPatternWindow::ExpectedColour(at.x - kPatternX, at.y - kPatternY), 8);
  };
  EXPECT_TRUE(WaitUntil([&] { return !edge_shows(At(20, 70)); })) << "Ctrl+Z takes the shape away";
  PressKey('Y', {VK_CONTROL});
  EXPECT_TRUE(WaitUntil([&] { return edge_shows(At(20, 70)); })) << "Ctrl+Y brings it back";
  std::optional<ClipboardPicture> copy = CopyWithEnter(overlay);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(NearRgb(copy->At(200, 110), kRed, 40)) << "the right edge was dragged to x 200";
  EXPECT_TRUE(NearRgb(copy->At(160, 150), kRed, 40)) << "the bottom edge to y 150";
  EXPECT_TRUE(NearRgb(copy->At(20, 120), kRed, 40)) << "the left edge stays and grows down";
  EXPECT_TRUE(NearRgb(copy->At(120, 50), TestPatternWindow::ExpectedColour(170, 110), 8)) << "no edge where it was";
}

TEST_F(Annotations, TheMagnifierStaysOffAFrameHandleWhileAnAnnotationIsSelected) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  auto magnifier_shown = [&] { return WindowProperty(overlay, L"QLB_PIX").value_or(nullptr) != nullptr; };
  const POINT handle{kRegion.right - 1, kRegion.bottom - 1};  // the bottom-right frame handle
  ASSERT_TRUE(HoverUntil(handle.x, handle.y, magnifier_shown)) << "on a frame handle the magnifier shows";
  MoveMouse(1800, 60);
  ASSERT_TRUE(WaitUntil([&] { return !magnifier_shown(); }));

  ChooseTool(overlay, BarOf(overlay), 5, 6);
  DragThrough({At(20, 20), At(70, 50), At(120, 80)});
  ASSERT_TRUE(CountBecomes(overlay, 1));  // and selected
  EXPECT_FALSE(HoverUntil(handle.x, handle.y, magnifier_shown, 1500)) << "not while the rectangle is selected";
  PressKey(VK_ESCAPE);  // undoes the rectangle: nothing is selected any more
  EXPECT_TRUE(WaitUntil(magnifier_shown)) << "the cursor rests on the handle: the magnifier is back";
}

TEST_F(Annotations, ClosingTheOverlayWithAnOpenTextBoxLeavesNoBoxForTheNextCapture) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  ASSERT_NE(TypeInANewTextBox(overlay, L"Hello"), nullptr);
  const POINT elsewhere = At(300, 160);
  MoveMouse(elsewhere.x, elsewhere.y);
  MouseButton(false, true);
  MouseButton(false, false);  // a right click closes the overlay
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(overlay); }));

  overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  MoveMouse(1800, 60);
  Sleep(300);
  SaveScreenshot(L"annotations-after-closed-text-box");
  // Where the box was, the next capture shows the screen as it is.
  const RECT where{At(30, 32).x, At(30, 32).y, At(160, 90).x, At(160, 90).y};
  const std::vector<uint32_t> px = GrabScreen(where);
  int unlike = 0;
  for (int y = where.top; y < where.bottom; ++y)
    for (int x = where.left; x < where.right; ++x) {
      const uint32_t seen = px[static_cast<size_t>(y - where.top) * (where.right - where.left) + (x - where.left)];
      unlike += !NearRgb(seen, TestPatternWindow::ExpectedColour(x - kPatternX, y - kPatternY), 8);
    }
  EXPECT_EQ(unlike, 0) << "no text box is left over";

  // And the Text tool opens and commits a box as ever.
  ASSERT_NE(TypeInANewTextBox(overlay, L"Hi"), nullptr);
  Click(At(300, 160));
  EXPECT_TRUE(CountBecomes(overlay, 1));
}

// Keys pressed while the left button drags (a move, then a shape) wait for the release: Delete
// does not erase the shape being moved (nor does the drag go on with another one), Ctrl+Z and Esc
// leave the list and the tool alone, and the shape being drawn is added, selected, with its tool.
TEST_F(Annotations, DeleteCtrlZAndEscWaitForTheDragsRelease) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  ChooseTool(overlay, BarOf(overlay), 5, 6);  // rectangle
  DragThrough({At(20, 20), At(80, 60), At(150, 120)});
  ASSERT_TRUE(CountBecomes(overlay, 1));
  DragThrough({At(200, 130), At(250, 160), At(300, 190)});
  ASSERT_TRUE(CountBecomes(overlay, 2));
  Click(At(20, 60));  // the first one, by its left edge
  Sleep(400);         // not a double click with the next press

  // Move drag: press on the first one's edge, Delete halfway, release 30 pixels to the right.
  DragThrough({At(20, 60), At(35, 60)}, false);
  PressKey(VK_DELETE);
  const POINT moved = At(50, 60);
  MoveMouse(moved.x, moved.y);
  ReleaseAt(moved.x, moved.y);

  // Shape drag: Ctrl+Z and Esc while the button is held.
  DragThrough({At(330, 20), At(350, 40)}, false);
  PressKey('Z', {VK_CONTROL});
  PressKey(VK_ESCAPE);
  const POINT end = At(380, 80);
  MoveMouse(end.x, end.y);
  ReleaseAt(end.x, end.y);
  ASSERT_TRUE(CountBecomes(overlay, 3)) << Prop(overlay, L"QLB_ANN");
  EXPECT_EQ(Prop(overlay, L"QLB_TOOL"), 6u) << "the tool stays";
  MoveMouse(1800, 60);

  std::optional<ClipboardPicture> copy = CopyWithEnter(overlay);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(NearRgb(copy->At(50, 90), kRed, 40)) << "the first one moved by 30";
  EXPECT_FALSE(NearRgb(copy->At(20, 90), kRed, 60)) << "and is gone from where it was";
  EXPECT_TRUE(NearRgb(copy->At(200, 160), kRed, 40)) << "the second one stays";
  EXPECT_TRUE(NearRgb(copy->At(330, 50), kRed, 40)) << "the new one is there";
}

// The installer's quit (posted to the tray window) while text is being typed ends the program
// within the installer's grace: the open box keeps nothing from ending.
TEST_F(Annotations, TheInstallersQuitWithAnOpenTextBoxEndsTheProgram) {
  Start();
  HWND overlay = Frame(kRegion);
  ASSERT_NE(overlay, nullptr);
  ASSERT_NE(TypeInANewTextBox(overlay, L"typing"), nullptr);
  ASSERT_TRUE(PostMessageW(quillet_.tray(), WM_QUIT, 0, 0));
  EXPECT_TRUE(quillet_.WaitForExit(5000).has_value());
}
