// Pins as a user meets them: pinning a framed region, moving, zooming, fading and shrinking a
// pin, its menu's copy and save, re-editing it, clipboard pins, pins that come back after a
// restart, Alt+F4 on a pin, the end of a session, and a second writer of the pins folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/driver.h"
#include "tests/e2e/pins_support.h"
#include "tests/e2e/toolbar_parts.h"

using namespace driver;
using namespace pins_support;
namespace fs = std::filesystem;

namespace {

// Drives the running program from outside with synthetic input and posted hotkeys, then judges it
// by its windows and their properties, the screen's pixels, the clipboard and the pin files. The
// program works in its own process and time, so steps that depend on an earlier one first poll for
// its effect. Tests begin with an empty pins folder and known settings, call Start, act on pins,
// and call Quit where the state saved at exit matters. Picture checks use the test pattern's
// computed colours, so that window must be on screen before the region is framed.
constexpr int kPatternX = 300, kPatternY = 200;
// Starts 50 right of and 60 below the pattern's corner and ends inside its 400 x 300, so each
// framed pixel has a known colour.
constexpr RECT kRegion{350, 260, 571, 391};  // 221 x 131
constexpr int kRegionW = kRegion.right - kRegion.left, kRegionH = kRegion.bottom - kRegion.top;

class Pins : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    DeleteQuilletSettings();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
  }
  void TearDown() override {
    quillet_.Stop();  // it saves its pins as it ends: they are removed after that, not before
    DeleteQuilletSettings();
    ClearPinsFolder();
  }
  void Start() {
    ASSERT_TRUE(quillet_.Start());
    ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
    WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
  }
  void Quit() {
    quillet_.PostQuit();
    ASSERT_TRUE(quillet_.WaitForExit().has_value());
  }
  HWND Overlay() const {
    for (HWND w : FindWindowsOfClass(L"QUILLET_OVERLAY", quillet_.pid()))
      if (IsWindowVisible(w)) return w;
    return nullptr;
  }
  HWND WaitForPinCount(size_t n) {
    std::vector<HWND> pins;
    if (!WaitUntil([&] { return (pins = PinWindows(quillet_.pid())).size() == n; })) return nullptr;
    return pins.empty() ? nullptr : pins.front();
  }
  // F1, a drag over the region, Space: the framed region becomes a pin.
  HWND PinRegion() {
    quillet_.PostHotkey(1001);
    HWND overlay = nullptr;
    if (!WaitUntil([&] { return (overlay = Overlay()) != nullptr; })) return nullptr;
    WaitUntil([&] { return GetForegroundWindow() == overlay; });
    Drag(kRegion.left, kRegion.top, kRegion.right, kRegion.bottom);
    if (!WaitUntil([&] { return WindowProperty(overlay, L"QLB_SEL").value_or(nullptr) != nullptr; })) return nullptr;
    std::vector<HWND> before = PinWindows(quillet_.pid());
    PressKey(VK_SPACE);
    HWND pin = nullptr;
    WaitUntil([&] {
      for (HWND w : PinWindows(quillet_.pid()))
        if (std::find(before.begin(), before.end(), w) == before.end()) pin = w;
      return pin != nullptr;
    });
    WaitUntil([&] { return !IsWindow(overlay); });
    return pin;
  }
  // A click gives the pin the keyboard; Enter opens the editor on it, where it is.
  HWND EditPin(HWND pin) {
    PressKeyOnPin(pin, VK_RETURN);
    HWND overlay = nullptr;
    WaitUntil([&] { return (overlay = Overlay()) != nullptr; });
    return overlay;
  }
  static bool WaitBox(HWND pin, const std::function<bool(const RECT&)>& good) {
    return WaitUntil([&] { return good(WindowBox(pin)); });
  }
  static int Width(const RECT& r) { return r.right - r.left; }
  static int Height(const RECT& r) { return r.bottom - r.top; }
  // Pixels inside the 2-pixel outline equal the test pattern's region.
  static int WrongPixelsInside(const RECT& pin) {
    RECT inner{pin.left + 3, pin.top + 3, pin.right - 3, pin.bottom - 3};
    std::vector<uint32_t> grab = GrabScreen(inner);
    int wrong = 0, w = Width(inner);
    for (int y = 0; y < Height(inner); ++y)
      for (int x = 0; x < w; ++x)
        wrong += (grab[static_cast<size_t>(y) * w + x] & 0xFFFFFF) !=
                 TestPatternWindow::ExpectedColour(kRegion.left - kPatternX + 3 + x, kRegion.top - kPatternY + 3 + y);
    return wrong;
  }
  bool ChooseFromPinMenu(HWND pin, PinMenu entry) {
    return pins_support::ChooseFromPinMenu(pin, quillet_.pid(), entry);
  }
  // CF_DIB from the clipboard as 0x00RRGGBB, top row first.
  static std::optional<std::vector<uint32_t>> ClipboardRgb(int& w, int& h) {
    std::optional<std::vector<uint8_t>> dib = ClipboardDib();
    if (!dib || dib->size() < 40) return std::nullopt;
    BITMAPINFOHEADER header;
    memcpy(&header, dib->data(), sizeof header);
    w = header.biWidth;
    h = std::abs(header.biHeight);
    if (header.biBitCount != 32 || dib->size() < 40 + static_cast<size_t>(w) * h * 4) return std::nullopt;
    std::vector<uint32_t> rgb(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      int row = header.biHeight > 0 ? h - 1 - y : y;
      memcpy(&rgb[static_cast<size_t>(y) * w], dib->data() + 40 + static_cast<size_t>(row) * w * 4,
             static_cast<size_t>(w) * 4);
    }
    for (uint32_t& p : rgb) p &= 0xFFFFFF;
    return rgb;
  }
  static int WrongAgainstRegion(const std::vector<uint32_t>& rgb, int w, int h) {
    if (w != kRegionW || h != kRegionH) return w * h + 1;
    int wrong = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        wrong += rgb[static_cast<size_t>(y) * w + x] !=
                 TestPatternWindow::ExpectedColour(kRegion.left - kPatternX + x, kRegion.top - kPatternY + y);
    return wrong;
  }

  // Two pins from files (left at 300 and at 700) and the program started on them: the first.
  HWND StartWithTwoPins() {
    WritePinFile(0, 120, 80, 300, 300, 0xFF3366CC);
    WritePinFile(1, 120, 80, 700, 300, 0xFFCC6633);
    Start();
    return PinAt(300);
  }

  HWND PinAt(LONG left) {
    HWND found = nullptr;
    WaitUntil([&] {
      for (HWND w : PinWindows(quillet_.pid()))
        if (WindowBox(w).left == left) found = w;
      return found != nullptr;
    });
    return found;
  }
  // A pin of the pattern with its file cleared, so that what is on disk afterwards comes from the
  // exit; `open` starts what the installer's quit then interrupts, and the program must end
  // within the installer's grace.
  void InstallersQuitWhile(const std::function<bool(HWND pin)>& open) {
    TestPatternWindow pattern(kPatternX, kPatternY, 400, 300);
    ASSERT_TRUE(pattern.WaitShown());
    Start();
    HWND pin = PinRegion();
    ASSERT_NE(pin, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return ReadPinFiles().size() == 1; }));
    ClearPinsFolder();
    ASSERT_TRUE(open(pin));
    ASSERT_TRUE(PostMessageW(quillet_.tray(), WM_QUIT, 0, 0));
    EXPECT_TRUE(quillet_.WaitForExit(5000).has_value());
  }

  QuilletProcess quillet_;
};

TEST_F(Pins, SpacePinsTheRegionWhichMovesZoomsFadesShrinksCopiesAndSaves) {
  TestPatternWindow pattern(kPatternX, kPatternY, 400, 300);
  ASSERT_TRUE(pattern.WaitShown());
  Start();
  HWND pin = PinRegion();
  ASSERT_NE(pin, nullptr);
  // At the selection + 24, the region's size, its pixels; saved at once.
  ASSERT_TRUE(WaitBox(pin, [](const RECT& r) { return r.left == kRegion.left + 24 && r.top == kRegion.top + 24; }));
  RECT box = WindowBox(pin);
  EXPECT_EQ(Width(box), kRegionW);
  EXPECT_EQ(Height(box), kRegionH);
  MoveMouse(1500, 900);
  EXPECT_TRUE(WaitUntil([&] { return WrongPixelsInside(box) == 0; })) << WrongPixelsInside(box);
  SaveScreenshot(L"pin_created");
  // The pin shows before its file is written: wait for the file.
  std::vector<PinFileSeen> files;
  ASSERT_TRUE(WaitUntil([&] { return (files = ReadPinFiles()).size() == 1; }));
  EXPECT_EQ(fs::file_size(fs::path(PinFilePath(0))), 43u + kRegionW * kRegionH * 4);

  // Drag by (+100, +50).
  ASSERT_TRUE(DragPinTo(pin, POINT{40, 40}, POINT{box.left + 100, box.top + 50}))
      << WindowBox(pin).left << "," << WindowBox(pin).top << " from " << box.left << "," << box.top;
  box = WindowBox(pin);
  // The wheel zooms by 1.12 about the cursor; Ctrl+wheel fades.
  MoveMouse(box.left + 10, box.top + 10);
  Wheel(120);
  ASSERT_TRUE(WaitBox(pin, [](const RECT& r) { return Width(r) == static_cast<int>(kRegionW * 1.12f + 0.5f); }));
  Wheel(-120, true);
  Wheel(-120, true);
  // Double click: a 50 x 50 tile centred on the cursor; again: back at full size where it was.
  RECT zoomed = WindowBox(pin);
  MoveMouse(zoomed.left + 60, zoomed.top + 40);
  for (int i = 0; i < 2; ++i) {
    MouseButton(true, true);
    MouseButton(true, false);
  }
  ASSERT_TRUE(WaitBox(pin, [&](const RECT& r) {
    return Width(r) == 50 && Height(r) == 50 && r.left == zoomed.left + 60 - 25 && r.top == zoomed.top + 40 - 25;
  })) << WindowBox(pin).left << "," << WindowBox(pin).top;
  SaveScreenshot(L"pin_tile");
  ASSERT_TRUE(ChooseFromPinMenu(pin, kTile));  // "Expand"
  ASSERT_TRUE(WaitBox(pin, [&](const RECT& r) { return r.left == zoomed.left && Width(r) == Width(zoomed); }))
      << WindowBox(pin).left << " w " << Width(WindowBox(pin)) << " expected " << zoomed.left << " w " << Width(zoomed);
  // Reset to 100 %.
  ASSERT_TRUE(ChooseFromPinMenu(pin, kReset));
  ASSERT_TRUE(WaitBox(pin, [](const RECT& r) { return Width(r) == kRegionW && Height(r) == kRegionH; }));

  // Copy: the clipboard holds the pin at full resolution.
  EmptyClipboardNow();
  ASSERT_TRUE(ChooseFromPinMenu(pin, kCopy));
  int w = 0, h = 0;
  std::optional<std::vector<uint32_t>> rgb;
  ASSERT_TRUE(WaitUntil([&] { return (rgb = ClipboardRgb(w, h)).has_value(); }));
  EXPECT_EQ(WrongAgainstRegion(*rgb, w, h), 0);

  // Save as PNG: the file decodes to the pin.
  fs::path scratch = fs::temp_directory_path() / ("quillet-pin-" + std::to_string(GetCurrentProcessId()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  ASSERT_TRUE(ChooseFromPinMenu(pin, kSave));
  HWND dialog = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (HWND d : FindWindowsOfClass(L"#32770", quillet_.pid()))
      if (IsWindowVisible(d) && GetDlgItem(d, 0x47C) != nullptr) dialog = d;
    return dialog != nullptr;
  }));
  std::wstring path = (scratch / "pin.png").wstring();
  HWND combo_ex = GetDlgItem(dialog, 0x47C);
  HWND combo = FindWindowExW(combo_ex, nullptr, L"ComboBox", nullptr);
  HWND edit = FindWindowExW(combo != nullptr ? combo : combo_ex, nullptr, L"Edit", nullptr);
  SendMessageW(edit != nullptr ? edit : combo_ex, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
  PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
  std::optional<std::vector<uint32_t>> png;
  ASSERT_TRUE(WaitUntil([&] { return (png = DecodePng(path, w, h)).has_value(); }));
  EXPECT_EQ(WrongAgainstRegion(*png, w, h), 0);
  fs::remove_all(scratch);

  // Exit saves where it is and how faded: two notches down from 255.
  RECT last = WindowBox(pin);
  Quit();
  files = ReadPinFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].x, last.left);
  EXPECT_EQ(files[0].y, last.top);
  EXPECT_EQ(files[0].opacity, 203);
  EXPECT_FLOAT_EQ(files[0].scale, 1.0f);
}

TEST_F(Pins, EditingAPinReopensItInTheOverlayAndCopyUpdatesIt) {
  TestPatternWindow pattern(kPatternX, kPatternY, 400, 300);
  ASSERT_TRUE(pattern.WaitShown());
  Start();
  HWND pin = PinRegion();
  ASSERT_NE(pin, nullptr);
  RECT box = WindowBox(pin);
  HWND overlay = EditPin(pin);
  ASSERT_NE(overlay, nullptr);
  // The pin is hidden during the edit, not destroyed: the same window handle must become visible
  // again below.
  EXPECT_TRUE(WaitUntil([&] { return !IsWindowVisible(pin); }));
  std::optional<HANDLE> sel = WindowProperty(overlay, L"QLB_SEL");
  ASSERT_TRUE(sel.has_value());
  // The property packs the width into the low 16 bits and the height above them; << binds tighter
  // than |, so this is 221 + 131 * 65536.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(*sel), static_cast<uintptr_t>(kRegionW | kRegionH << 16));
  SaveScreenshot(L"pin_edit");
  // The wheel zooms the pin being edited: the frame follows it.
  MoveMouse(box.left + 30, box.top + 30);
  Wheel(120);
  // Both sides are rounded as for a pin's own zoom: 221 x 131 becomes 248 x 147.
  ASSERT_TRUE(WaitUntil([&] {
    return reinterpret_cast<uintptr_t>(WindowProperty(overlay, L"QLB_SEL").value_or(nullptr)) ==
           static_cast<uintptr_t>(static_cast<int>(kRegionW * 1.12f + 0.5f) | static_cast<int>(kRegionH * 1.12f + 0.5f) << 16);
  }));
  // Enter copies: the pin comes back updated (zoomed), and the clipboard holds its picture.
  EmptyClipboardNow();
  WaitUntil([&] { return GetForegroundWindow() == overlay; }, 3000);
  PressKey(VK_RETURN);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(overlay); })) << GetForegroundWindow() << " overlay " << overlay << " pin " << pin;
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(pin); }));
  EXPECT_TRUE(WaitBox(pin, [](const RECT& r) { return Width(r) == static_cast<int>(kRegionW * 1.12f + 0.5f); }))
      << Width(WindowBox(pin));
  EXPECT_EQ(PinWindows(quillet_.pid()).size(), 1u);  // no second pin
  int w = 0, h = 0;
  std::optional<std::vector<uint32_t>> rgb;
  ASSERT_TRUE(WaitUntil([&] { return (rgb = ClipboardRgb(w, h)).has_value(); }));
  // The copy must still be 221 x 131, although the pin is shown at 1.12.
  EXPECT_EQ(WrongAgainstRegion(*rgb, w, h), 0);
  // The update was saved at once.
  std::vector<PinFileSeen> files = ReadPinFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_NEAR(files[0].scale, 1.12f, 1e-4);
}

TEST_F(Pins, AnAnnotationAddedWhileEditingAPinReachesThePinAndTheCopy) {
  TestPatternWindow pattern(kPatternX, kPatternY, 400, 300);
  ASSERT_TRUE(pattern.WaitShown());
  Start();
  HWND pin = PinRegion();
  ASSERT_NE(pin, nullptr);
  const RECT box = WindowBox(pin);
  HWND overlay = EditPin(pin);
  ASSERT_NE(overlay, nullptr);
  // A click on the toolbar counts only once it shows, not as soon as it is published.
  ASSERT_TRUE(toolbar_driver::WaitForToolbar(overlay)) << "the toolbar shows";
  ASSERT_TRUE(toolbar_driver::ChooseTool(overlay, toolbar_driver::BarOf(overlay), toolbar_driver::kRectangleTool));
  // Draws from (20, 20) to (120, 90) in the pin's own coordinates, in five moves of 20 x 14. The
  // pauses let the overlay see a drag and not one jump.
  MoveMouse(box.left + 20, box.top + 20);
  MouseButton(true, true);
  for (int step = 1; step <= 5; ++step) {
    MoveMouse(box.left + 20 + 20 * step, box.top + 20 + 14 * step);
    Sleep(15);
  }
  MouseButton(true, false);
  // Enter must wait until the overlay has published the annotation, or the copy could be made
  // without it.
  ASSERT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_ANN") == std::optional<HANDLE>((HANDLE)1); }));
  EmptyClipboardNow();
  PressKey(VK_RETURN);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(overlay); }));
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(pin); }));
  int w = 0, h = 0;
  std::optional<std::vector<uint32_t>> rgb;
  ASSERT_TRUE(WaitUntil([&] { return (rgb = ClipboardRgb(w, h)).has_value(); }));
  // Allows for shades of red: the red part above 176, green and blue below 112.
  auto red = [](uint32_t p) {
    return ((p >> 16) & 0xFF) > 0xB0 && ((p >> 8) & 0xFF) < 0x70 && (p & 0xFF) < 0x70;
  };
  // The rectangle's left edge runs down x = 20 from y = 20 to 90 of the pin's picture.
  EXPECT_TRUE(red((*rgb)[static_cast<size_t>(55) * w + 20])) << "the copy holds the new rectangle";
  const RECT shown = WindowBox(pin);
  EXPECT_TRUE(WaitUntil([&] {
    // One pixel at the same (20, 55); the pin is at scale 1, so picture and window coordinates
    // agree.
    std::vector<uint32_t> px = GrabScreen(RECT{shown.left + 20, shown.top + 55, shown.left + 21, shown.top + 56});
    return !px.empty() && red(px[0] & 0xFFFFFF);
  })) << "and so does the pin";
  SaveScreenshot(L"pin_edited_with_rectangle");
}

TEST_F(Pins, ClipboardImageTextAndNothing) {
  Start();
  MoveMouse(600, 500);
  // A 24-bit bottom-up DIB: an opaque pin of its colour at the cursor.
  ASSERT_TRUE(PutClipboardDib(120, 80, 0x3366CC));
  quillet_.PostHotkey(1003);
  HWND image_pin = WaitForPinCount(1);
  ASSERT_NE(image_pin, nullptr);
  ASSERT_TRUE(WaitBox(image_pin, [](const RECT& r) { return r.left == 600 && Width(r) == 120 && Height(r) == 80; }))
      << WindowBox(image_pin).left << " w " << Width(WindowBox(image_pin));
  RECT r = WindowBox(image_pin);
  EXPECT_TRUE(WaitUntil([&] {
    // A 10 x 10 patch well inside the 120 x 80 pin, clear of its outline.
    std::vector<uint32_t> middle = GrabScreen(RECT{r.left + 50, r.top + 30, r.left + 60, r.top + 40});
    return std::all_of(middle.begin(), middle.end(), [](uint32_t p) { return (p & 0xFFFFFF) == 0x3366CCu; });
  }));
  std::vector<PinFileSeen> files;
  ASSERT_TRUE(WaitUntil([&] { return (files = ReadPinFiles()).size() == 1; }));
  // The word reads 0xAARRGGBB. A 24-bit picture has no alpha, so the pin must have filled in FF.
  EXPECT_EQ(files[0].first_pixel, 0xFF3366CCu);

  // Text: a transparent pin with the text on it, and no outline.
  MoveMouse(200, 600);
  ASSERT_TRUE(PutClipboardText(L"Pinned words"));
  quillet_.PostHotkey(1003);
  ASSERT_TRUE(WaitUntil([&] { return PinWindows(quillet_.pid()).size() == 2; }));
  ASSERT_TRUE(WaitUntil([&] { return ReadPinFiles().size() == 2; }));
  files = ReadPinFiles();
  // The top byte is alpha; zero means the text pin's corner lets the screen show through.
  EXPECT_EQ(files[1].first_pixel >> 24, 0u) << "transparent corner";
  SaveScreenshot(L"pin_text");

  // Blank text: the message box, owned by the tray window.
  ASSERT_TRUE(PutClipboardText(L" \t\r\n "));
  quillet_.PostHotkey(1003);
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (HWND d : FindWindowsOfClass(L"#32770", quillet_.pid()))
      if (IsWindowVisible(d)) box = d;
    return box != nullptr;
  }));
  EXPECT_EQ(GetWindow(box, GW_OWNER), quillet_.tray());
  // Answers the box without needing it in front; posting keeps the test from waiting on the
  // program's handling.
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  EXPECT_EQ(PinWindows(quillet_.pid()).size(), 2u);
}

TEST_F(Pins, ClosingTheMiddleOfThreeAndRestartingKeepsOrderAndPlaces) {
  Start();
  const uint32_t colours[3] = {0xCC0000, 0x00CC00, 0x0000CC};
  for (int i = 0; i < 3; ++i) {
    const int x = 200 + 300 * i;
    // The last pin appeared under the pointer; once it is saved the program is done with it, so
    // the pointer it saw there cannot come back after the move to the next place.
    ASSERT_TRUE(WaitUntil([&] { return ReadPinFiles().size() == static_cast<size_t>(i); }));
    // Widths of 100, 110 and 120 at x 200, 500 and 800 keep the pins apart. The middle one uses
    // the 32-bit top-down form, so both clipboard layouts are covered.
    ASSERT_TRUE(PutClipboardDib(100 + 10 * i, 60, colours[i], i == 1));
    ASSERT_TRUE(RestMouseAt(x, 300));
    quillet_.PostHotkey(1003);
    std::vector<LONG> lefts;
    // Requires the right number of pins and exactly one at x, so a pin placed where an earlier one
    // stands does not pass.
    ASSERT_TRUE(WaitUntil([&] {
      lefts.clear();
      for (HWND w : PinWindows(quillet_.pid())) lefts.push_back(WindowBox(w).left);
      return lefts.size() == static_cast<size_t>(i + 1) && std::count(lefts.begin(), lefts.end(), x) == 1;
    })) << "pin " << i << " not at x " << x << " (" << lefts.size() << " pins)";
  }
  ASSERT_TRUE(WaitUntil([&] { return ReadPinFiles().size() == 3; }));
  // Esc on the middle pin closes it.
  HWND middle = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (HWND w : PinWindows(quillet_.pid()))
      if (WindowBox(w).left == 500) middle = w;
    return middle != nullptr;
  }));
  // Posted straight to the window, so the pin needs no keyboard focus.
  PostMessageW(middle, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(middle); }));
  std::vector<PinFileSeen> files;
  // Files are numbered without gaps: the third pin must move from file 2 to file 1, and file 2
  // must go.
  ASSERT_TRUE(WaitUntil([&] { return (files = ReadPinFiles()).size() == 2 && !fs::exists(PinFilePath(2)); }));
  EXPECT_EQ(files[0].first_pixel, 0xFFCC0000u);
  EXPECT_EQ(files[1].first_pixel, 0xFF0000CCu);
  Quit();

  Start();
  // Looked up without a wait: restored pins must exist by the time Start returns.
  std::vector<HWND> pins = FindWindowsOfClass(L"QUILLET_PIN", quillet_.pid());
  ASSERT_EQ(pins.size(), 2u);
  std::vector<LONG> lefts;
  EXPECT_TRUE(WaitUntil([&] {
    lefts.clear();
    for (HWND w : pins) lefts.push_back(WindowBox(w).left);
    // Sorted because window order is not the point here; the files read after Quit check the pins'
    // order.
    std::sort(lefts.begin(), lefts.end());
    return lefts == std::vector<LONG>{200, 800};
  })) << lefts[0] << ", " << lefts[1];
  Quit();
  files = ReadPinFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].x, 200);
  EXPECT_EQ(files[1].x, 800);
}

TEST_F(Pins, DamagedFileZeroIsSkippedAndAMissingFileZeroEndsTheRestore) {
  WritePinFile(0, 40, 40, 100, 100, 0xFF112233);
  {
    // Opening for both reading and writing keeps the rest of the file, where writing alone would
    // empty it. The block closes the stream before the program starts.
    std::fstream f(fs::path(PinFilePath(0)), std::ios::in | std::ios::out | std::ios::binary);
    f.write("XXXX", 4);  // wrong magic
  }
  WritePinFile(1, 50, 30, 700, 400, 0xFF445566);
  Start();
  std::vector<HWND> pins = FindWindowsOfClass(L"QUILLET_PIN", quillet_.pid());
  ASSERT_EQ(pins.size(), 1u);
  EXPECT_TRUE(WaitBox(pins[0], [](const RECT& r) { return r.left == 700 && r.top == 400 && Width(r) == 50; }));
  Quit();
  // The save at exit leaves the set a full rewrite would: the pin as file 0, nothing else.
  std::vector<PinFileSeen> files = ReadPinFiles();
  ASSERT_EQ(files.size(), 1u);
  // The colour shows that this is the pin from file 1, now renumbered to 0.
  EXPECT_EQ(files[0].first_pixel, 0xFF445566u);
  EXPECT_FALSE(fs::exists(PinFilePath(1)));

  ClearPinsFolder();
  // This file is sound, but with no file 0 the restore must stop before reaching it.
  WritePinFile(1, 50, 30, 700, 400, 0xFF445566);
  Start();
  EXPECT_TRUE(FindWindowsOfClass(L"QUILLET_PIN", quillet_.pid()).empty());
}

TEST_F(Pins, AltF4OnAFocusedPinClosesItForGood) {
  HWND first = StartWithTwoPins();
  ASSERT_NE(first, nullptr);
  // A click gives the pin the keyboard; then the real key strokes.
  ASSERT_TRUE(RestMouseAt(360, 340));
  MouseButton(true, true);
  MouseButton(true, false);
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == first; }));
  PressKey(VK_F4, {VK_MENU});
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(first); }));
  // Gone from the files at once, as after the pin's own close.
  std::vector<PinFileSeen> files;
  EXPECT_TRUE(WaitUntil([&] { return (files = ReadPinFiles()).size() == 1 && !fs::exists(PinFilePath(1)); }));
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files[0].first_pixel, 0xFFCC6633u);
  Quit();
  Start();
  EXPECT_EQ(PinWindows(quillet_.pid()).size(), 1u);
  EXPECT_NE(PinAt(700), nullptr);
  Quit();
}

// Another program reading a pin file (a backup, a scanner) blocks its replacement past the
// save's few tries. The save is tried again until it completes: the closed pin leaves the
// folder once the file is let go, with no further change to set off a save.
TEST_F(Pins, ASaveAHeldFileStoppedIsTriedAgainUntilItCompletes) {
  HWND first = StartWithTwoPins();
  ASSERT_NE(first, nullptr);
  HANDLE held = CreateFileW(PinFilePath(0).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  PostMessageW(first, WM_KEYDOWN, VK_ESCAPE, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(first); }));
  // pin_1.bin's bytes cannot take the held name, so pin_1.bin stays as long as it is held.
  EXPECT_FALSE(WaitUntil([&] { return !fs::exists(PinFilePath(1)); }, 2500));
  CloseHandle(held);
  std::vector<PinFileSeen> files;
  EXPECT_TRUE(WaitUntil([&] { return (files = ReadPinFiles()).size() == 1 && !fs::exists(PinFilePath(1)); }, 5000));
  ASSERT_FALSE(files.empty());
  EXPECT_EQ(files[0].first_pixel, 0xFFCC6633u);
  Quit();
}

TEST_F(Pins, TheEndOfTheSessionSavesWhatChangedSinceTheLastSave) {
  WritePinFile(0, 120, 80, 300, 300, 0xFF3366CC);
  Start();
  HWND pin = PinAt(300);
  ASSERT_NE(pin, nullptr);
  ASSERT_TRUE(DragPinTo(pin, POINT{60, 40}, POINT{500, 400}));  // moved: kept by the next save, not at once
  std::vector<PinFileSeen> files = ReadPinFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].x, 300);
  // The session ends: the system asks, then tells, and then ends the process without a word.
  EXPECT_NE(SendMessageW(quillet_.tray(), WM_QUERYENDSESSION, 0, 0), 0);
  SendMessageW(quillet_.tray(), WM_ENDSESSION, TRUE, 0);
  files = ReadPinFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].x, 500);
  EXPECT_EQ(files[0].y, 400);
  if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, quillet_.pid())) {
    TerminateProcess(process, 0);
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
  }
  Start();
  EXPECT_NE(PinAt(500), nullptr);
  Quit();
}

// Another Quillet (of another session of this user) holds the pins folder: this one shows none
// of its pins, writes no file, and says so once.
TEST_F(Pins, ASecondWriterOfThePinsFolderLeavesItsFilesAlone) {
  WritePinFile(0, 120, 80, 300, 300, 0xFF3366CC);
  DeleteRunLog();
  const std::wstring lock = PinsFolder() + L"\\pins.lock";
  HANDLE held = CreateFileW(lock.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  Start();
  EXPECT_TRUE(PinWindows(quillet_.pid()).empty());
  // "Balloon <title>: <text>" in the run log, in the language of the interface.
  const std::string told = "Balloon Pins are not kept", told_zh = "Balloon \xe9\x92\x89\xe5\x9b\xbe\xe4\xb8\x8d\xe4\xbc\x9a\xe4\xbf\x9d\xe5\xad\x98";
  auto count = [&](const std::string& log) {
    size_t n = 0;
    for (const std::string& t : {told, told_zh})
      for (size_t at = log.find(t); at != std::string::npos; at = log.find(t, at + 1)) ++n;
    return n;
  };
  EXPECT_TRUE(WaitUntil([&] { return count(RunLogText()) > 0; })) << RunLogText();
  ASSERT_TRUE(PutClipboardDib(90, 60, 0x11AA22));
  quillet_.PostHotkey(1003);
  ASSERT_TRUE(WaitUntil([&] { return PinWindows(quillet_.pid()).size() == 1; }));
  Quit();
  std::vector<PinFileSeen> files = ReadPinFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].first_pixel, 0xFF3366CCu);  // the other writer's file, untouched
  EXPECT_EQ(count(RunLogText()), 1u) << "said once";
  CloseHandle(held);

  // Once the folder is free again, the next start has it.
  Start();
  EXPECT_EQ(PinWindows(quillet_.pid()).size(), 1u);
  Quit();
}

}  // namespace

// A 1920 x 1080 pin at 600 % is six screens wide and tall: its window covers only what the
// screen shows of it, follows a drag, and shows the image's own pixels right up to the screen's
// edges, before and after the drag.
TEST_F(Pins, APinAt600PercentFollowsADragAndShowsItsPixelsAtTheScreenEdges) {
  constexpr uint32_t kW = 1920, kH = 1080, kCell = 16;
  constexpr int kZoom = 6;
  auto cell_rgb = [](uint32_t cx, uint32_t cy) -> uint32_t {
    return ((cx * 37u) & 0xFF) << 16 | ((cy * 59u + cx) & 0xFF) << 8 | (((cx ^ cy) * 23u) & 0xFF);
  };
  const POINT start{-4000, -2500};
  WritePinFile(0, kW, kH, start.x, start.y, 6.0f,
               [&](uint32_t x, uint32_t y) { return 0xFF000000u | cell_rgb(x / kCell, y / kCell); });
  Start();
  HWND pin = WaitForPinCount(1);
  ASSERT_NE(pin, nullptr);
  const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_TRUE(WaitBox(pin, [&](const RECT& r) { return r.left == 0 && r.top == 0 && r.right == sw && r.bottom == sh; }))
      << WindowBox(pin).left << "," << WindowBox(pin).top << " " << Width(WindowBox(pin)) << "x"
      << Height(WindowBox(pin));
  // Pixels along the four screen edges unlike the pin at `at`, counted where the image pixel lies
  // well inside its cell (the zoom blends neighbouring cells near their borders); -1 when none
  // was checked.
  auto wrong_at_edges = [&](POINT at) {
    int wrong = 0, checked = 0;
    for (RECT line : {RECT{0, 0, sw, 1}, RECT{0, sh - 1, sw, sh}, RECT{0, 0, 1, sh}, RECT{sw - 1, 0, sw, sh}}) {
      const std::vector<uint32_t> grab = GrabScreen(line);
      const int w = line.right - line.left;
      for (size_t i = 0; i < grab.size(); ++i) {
        const double u = (line.left + static_cast<int>(i % w) - at.x + 0.5) / kZoom;
        const double v = (line.top + static_cast<int>(i / w) - at.y + 0.5) / kZoom;
        const double fu = std::fmod(u, kCell), fv = std::fmod(v, kCell);
        if (fu < 3 || fu > kCell - 3 || fv < 3 || fv > kCell - 3) continue;
        ++checked;
        const uint32_t want = cell_rgb(static_cast<uint32_t>(u) / kCell, static_cast<uint32_t>(v) / kCell);
        for (int shift : {0, 8, 16})
          if (std::abs(static_cast<int>((grab[i] >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 2) {
            ++wrong;
            break;
          }
      }
    }
    return checked > 0 ? wrong : -1;
  };
  EXPECT_TRUE(WaitUntil([&] { return wrong_at_edges(start) == 0; })) << wrong_at_edges(start);
  SaveScreenshot(L"pin_600_percent");

  Drag(sw / 2, sh / 2, sw / 2 + 97, sh / 2 + 61);
  const POINT moved{start.x + 97, start.y + 61};
  EXPECT_TRUE(WaitUntil([&] { return wrong_at_edges(moved) == 0; })) << wrong_at_edges(moved);
  EXPECT_EQ(WindowBox(pin).right, sw);
  SaveScreenshot(L"pin_600_percent_dragged");
  Quit();
  std::vector<PinFileSeen> files = ReadPinFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].x, moved.x);
  EXPECT_EQ(files[0].y, moved.y);
  EXPECT_FLOAT_EQ(files[0].scale, 6.0f);
}

// Alt+F1 while the overlay is open pins nothing (the overlay's editor would draw the clipboard's
// text), and the overlay stays; Space then pins the framed region as always.
TEST_F(Pins, AltF1WhileTheOverlayIsOpenPinsNothingAndSpaceStillPinsTheFrame) {
  TestPatternWindow pattern(kPatternX, kPatternY, 400, 300);
  ASSERT_TRUE(pattern.WaitShown());
  Start();
  ASSERT_TRUE(PutClipboardDib(120, 80, 0x3366CC));
  quillet_.PostHotkey(1001);
  HWND overlay = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (overlay = Overlay()) != nullptr; }));
  WaitUntil([&] { return GetForegroundWindow() == overlay; });
  Drag(kRegion.left, kRegion.top, kRegion.right, kRegion.bottom);
  ASSERT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_SEL").value_or(nullptr) != nullptr; }));
  const int before = RunLogCount("Request pin clipboard ignored");
  quillet_.PostHotkey(1003);
  EXPECT_TRUE(WaitUntil([&] { return RunLogCount("Request pin clipboard ignored") > before; }));
  EXPECT_TRUE(PinWindows(quillet_.pid()).empty());
  EXPECT_TRUE(IsWindowVisible(overlay));
  WaitUntil([&] { return GetForegroundWindow() == overlay; }, 3000);
  PressKey(VK_SPACE);
  HWND pin = WaitForPinCount(1);
  ASSERT_NE(pin, nullptr);
  EXPECT_TRUE(WaitBox(pin, [](const RECT& r) { return r.left == kRegion.left + 24 && r.top == kRegion.top + 24; }));
  Quit();
}

// A copy that cannot reach the clipboard (the driver holds it) while a pin is re-edited leaves the
// edit as it was: the pin stays hidden and edited, a rectangle drawn afterwards still reaches it,
// and the second Enter, with the clipboard free, updates it once, keeps the text pin's
// transparency in the copy and in the pin, and makes no second pin.
TEST_F(Pins, ACopyThatFailsDuringAReEditKeepsItAndTheSecondEnterFinishesIt) {
  Start();
  ASSERT_TRUE(RestMouseAt(400, 400));
  ASSERT_TRUE(PutClipboardText(L"Pinned words"));
  quillet_.PostHotkey(1003);
  HWND pin = WaitForPinCount(1);
  ASSERT_NE(pin, nullptr);
  ASSERT_TRUE(WaitUntil([&] { return ReadPinFiles().size() == 1; }));
  const RECT box = WindowBox(pin);
  HWND overlay = EditPin(pin);
  ASSERT_NE(overlay, nullptr);
  ASSERT_TRUE(toolbar_driver::WaitForToolbar(overlay));

  HWND failure = EnterWhileTheClipboardIsHeld(overlay, quillet_.pid());
  ASSERT_NE(failure, nullptr) << "no message about the failed copy";
  EXPECT_FALSE(IsWindowVisible(pin)) << "the pin is still the one being edited";
  PostMessageW(failure, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(failure); }));

  ASSERT_TRUE(toolbar_driver::ChooseTool(overlay, toolbar_driver::BarOf(overlay), toolbar_driver::kRectangleTool));
  DragThrough({POINT{box.left + 8, box.top + 6}, POINT{box.left + 40, box.top + 14},
               POINT{box.left + 70, box.bottom - 6}});
  ASSERT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_ANN") == std::optional<HANDLE>((HANDLE)1); }));
  for (int attempt = 0; attempt < 2 && IsWindow(overlay); ++attempt) {
    WaitUntil([&] { return GetForegroundWindow() == overlay; }, 2000);
    PressKey(VK_RETURN);
    WaitUntil([&] { return !IsWindow(overlay); }, 4000);
  }
  ASSERT_FALSE(IsWindow(overlay));
  ASSERT_TRUE(WaitUntil([&] { return IsWindowVisible(pin); }));
  EXPECT_EQ(PinWindows(quillet_.pid()).size(), 1u) << "no second pin";

  // The copy keeps the text pin's transparent corner (alpha 0 in the 32-bit CF_DIB).
  std::optional<std::vector<uint8_t>> dib;
  ASSERT_TRUE(WaitUntil([&] { return (dib = ClipboardDib()).has_value(); }));
  BITMAPINFOHEADER header;
  memcpy(&header, dib->data(), sizeof header);
  ASSERT_EQ(header.biBitCount, 32);
  const size_t top_row = header.biHeight > 0 ? static_cast<size_t>(header.biHeight - 1) : 0;
  EXPECT_EQ((*dib)[header.biSize + top_row * header.biWidth * 4 + 3], 0) << "transparent corner in the copy";
  std::vector<PinFileSeen> files;
  ASSERT_TRUE(WaitUntil([&] { return (files = ReadPinFiles()).size() == 1; }));
  EXPECT_EQ(files[0].first_pixel >> 24, 0u) << "transparent corner in the pin";
  const RECT shown = WindowBox(pin);
  EXPECT_TRUE(WaitUntil([&] {
    std::vector<uint32_t> px = GrabScreen(RECT{shown.left + 6, shown.top + 10, shown.left + 11, shown.top + 11});
    return toolbar_driver::CountNear(px, 0xDE3636, 60) > 0;
  })) << "the rectangle drawn after the failed copy reached the pin";
  SaveScreenshot(L"pin_reedit_after_failed_copy");
  Quit();
}

// The installer's quit during a pin's re-edit ends the program within its grace, and the pin,
// hidden while it is edited, is still saved with its last pictures.
TEST_F(Pins, TheInstallersQuitDuringAReEditEndsTheProgramAndKeepsThePin) {
  ASSERT_NO_FATAL_FAILURE(InstallersQuitWhile([&](HWND pin) { return EditPin(pin) != nullptr; }));
  const std::vector<PinFileSeen> files = ReadPinFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].width, static_cast<uint32_t>(kRegionW));
}

// The installer's quit while a pin's save dialog is open ends the program within its grace too:
// the dialog's own loop hands the quit on, and the pin is saved at the exit.
TEST_F(Pins, TheInstallersQuitWithAPinsSaveDialogOpenEndsTheProgram) {
  ASSERT_NO_FATAL_FAILURE(InstallersQuitWhile([&](HWND pin) {
    return ChooseFromPinMenu(pin, kSave) && WaitUntil([&] { return FindSaveDialog(quillet_.pid()) != nullptr; });
  }));
  EXPECT_EQ(ReadPinFiles().size(), 1u);
}
