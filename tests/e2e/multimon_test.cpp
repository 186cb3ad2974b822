// Quillet on three monitors of different sizes, one left of and one above the primary, so the
// virtual screen starts at negative coordinates and leaves parts that no monitor shows:
//   primary P (0, 0)-(1920, 1080); left L (-2560, -360)-(0, 1080); top T (0, -1024)-(1280, 0).
// Run in the harness with QUILLET_MONITORS="1920x1080+0+0* 2560x1440-2560-360 1280x1024+0-1024"
// (CTest label "multimon"). What a user on each monitor sees is checked in screen grabs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>

#include "tests/e2e/driver.h"
#include "tests/e2e/pins_support.h"

using namespace driver;
using namespace pins_support;
namespace fs = std::filesystem;

namespace {

constexpr int kCaptureHotkey = 1001;
constexpr int kGifHotkey = 1002;
constexpr int kClipboardPinHotkey = 1003;

constexpr RECT kPrimary{0, 0, 1920, 1080};
constexpr RECT kLeft{-2560, -360, 0, 1080};
constexpr RECT kTop{0, -1024, 1280, 0};
constexpr RECT kVirtual{-2560, -1024, 1920, 1080};

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}

std::string Describe(const RECT& r) {
  return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
         std::to_string(r.bottom) + ")";
}

// Overlay pixels (what "QLB_*" hold) are screen coordinates less the virtual screen's origin.
RECT ToScreen(const RECT& overlay) {
  return RECT{overlay.left + kVirtual.left, overlay.top + kVirtual.top, overlay.right + kVirtual.left,
              overlay.bottom + kVirtual.top};
}

std::optional<std::pair<int, int>> PackedProperty(HWND window, const wchar_t* name) {
  std::optional<HANDLE> value = WindowProperty(window, name);
  if (!value || *value == nullptr) return std::nullopt;
  auto bits = reinterpret_cast<uintptr_t>(*value);
  return std::pair<int, int>{static_cast<int>(bits & 0xFFFF), static_cast<int>((bits >> 16) & 0xFFFF)};
}

// A packed x/y and width/height pair of properties as a screen rectangle.
std::optional<RECT> PropertyRect(HWND window, const wchar_t* xy, const wchar_t* wh) {
  auto at = PackedProperty(window, xy), size = PackedProperty(window, wh);
  if (!at || !size) return std::nullopt;
  return ToScreen(RECT{at->first, at->second, at->first + size->first, at->second + size->second});
}

uint32_t Dim(uint32_t rgb) {
  auto d = [](uint32_t v) { return v * 55 / 100; };
  return (d(rgb >> 16 & 0xFF) << 16) | (d(rgb >> 8 & 0xFF) << 8) | d(rgb & 0xFF);
}

// A test-pattern window over a whole monitor: the colour at a screen point is the pattern's at
// that point less the monitor's corner.
struct MonitorPattern {
  explicit MonitorPattern(const RECT& m) : monitor(m), window(m.left, m.top, m.right - m.left, m.bottom - m.top) {}
  uint32_t At(int x, int y) const { return TestPatternWindow::ExpectedColour(x - monitor.left, y - monitor.top); }
  // Under X the last overlay's picture stays on the screen after its window has gone until the
  // pattern under it has repainted: a capture taken before that would freeze the old overlay.
  bool WaitShownAround(int x, int y) const {
    return WaitUntil([&] {
      const RECT area{x - 8, y - 8, x + 8, y + 8};
      std::vector<uint32_t> seen = GrabScreen(area);
      for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i] != At(area.left + static_cast<int>(i % 16), area.top + static_cast<int>(i / 16))) return false;
      return true;
    });
  }
  RECT monitor;
  TestPatternWindow window;
};

// The pixels of the clipboard's CF_DIB (32-bit bottom-up, as the program puts it), 0x00RRGGBB.
std::optional<std::vector<uint32_t>> ClipboardPixels(int& width, int& height) {
  std::optional<std::vector<uint8_t>> dib = ClipboardDib();
  if (!dib || dib->size() < sizeof(BITMAPINFOHEADER)) return std::nullopt;
  BITMAPINFOHEADER header;
  memcpy(&header, dib->data(), sizeof header);
  width = header.biWidth;
  height = std::abs(header.biHeight);
  if (header.biBitCount != 32 || dib->size() < 40u + static_cast<size_t>(width) * height * 4) return std::nullopt;
  std::vector<uint32_t> rgb(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    const int row = header.biHeight > 0 ? height - 1 - y : y;
    const uint8_t* p = dib->data() + 40 + static_cast<size_t>(row) * width * 4;
    for (int x = 0; x < width; ++x, p += 4) rgb[static_cast<size_t>(y) * width + x] = (p[2] << 16) | (p[1] << 8) | p[0];
  }
  return rgb;
}

class MultiMonitor : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 3) << "needs the three-monitor harness (QUILLET_MONITORS)";
    ASSERT_EQ(GetSystemMetrics(SM_XVIRTUALSCREEN), kVirtual.left);
    ASSERT_EQ(GetSystemMetrics(SM_YVIRTUALSCREEN), kVirtual.top);
    ASSERT_EQ(GetSystemMetrics(SM_CXVIRTUALSCREEN), kVirtual.right - kVirtual.left);
    ASSERT_EQ(GetSystemMetrics(SM_CYVIRTUALSCREEN), kVirtual.bottom - kVirtual.top);
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    DeleteQuilletSettings();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
    MoveMouse(1000, 700);
  }
  void TearDown() override {
    quillet_.Stop();  // it saves its pins as it ends: they are removed after that, not before
    DeleteQuilletSettings();
    ClearPinsFolder();
  }

  void StartQuillet() {
    ASSERT_TRUE(quillet_.Start());
    ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
    WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
  }
  HWND Overlay() const { return VisibleWindowOfClass(L"QUILLET_OVERLAY", quillet_.pid()); }
  HWND OpenOverlay() {
    quillet_.PostHotkey(kCaptureHotkey);
    HWND overlay = nullptr;
    if (!WaitUntil([&] { return (overlay = Overlay()) != nullptr; })) return nullptr;
    WaitUntil([&] { return GetForegroundWindow() == overlay; });
    return overlay;
  }
  // The frame the overlay shows, in screen coordinates.
  static std::optional<RECT> Shown(HWND overlay) { return PropertyRect(overlay, L"QLB_SELXY", L"QLB_SEL"); }
  static bool Shows(HWND overlay, const RECT& r) {
    std::optional<RECT> shown = Shown(overlay);
    return shown && EqualRect(&*shown, &r);
  }
  static std::string ShownText(HWND overlay) {
    std::optional<RECT> shown = Shown(overlay);
    return shown ? Describe(*shown) : "nothing";
  }
  // F1 and a drag over the region: framed on it.
  HWND FrameRegion(const RECT& r) {
    HWND overlay = OpenOverlay();
    if (overlay == nullptr) return nullptr;
    Drag(r.left, r.top, r.right, r.bottom);
    if (!WaitUntil([&] { return WindowProperty(overlay, L"QLB_CELL").has_value() && Shows(overlay, r); })) return nullptr;
    return overlay;
  }
  // The frame's white inner line shows at full strength once the overlay has faded in.
  static bool WaitFadedIn(const RECT& framed) {
    const int x = framed.left, y = framed.top + (framed.bottom - framed.top) / 4;
    return WaitUntil([&] { return GrabScreen(RECT{x, y, x + 1, y + 1})[0] == 0xFFFFFF; });
  }
  // A right click closes the overlay. Not Esc: a key goes to the window that holds the X
  // keyboard focus, and one that came late (after a second press for a lost first one) would
  // close the next case's overlay.
  void CloseOverlay(HWND overlay) {
    MouseButton(false, true);
    MouseButton(false, false);
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(overlay); }));
  }
  // A double click inside the framed region copies it (by the mouse, for the same reason).
  void CopyFramed(HWND overlay, const RECT& region) {
    MoveMouse((region.left + region.right) / 2, (region.top + region.bottom) / 2);
    for (int click = 0; click < 2; ++click) {
      MouseButton(true, true);
      MouseButton(true, false);
    }
    ASSERT_TRUE(WaitUntil([&] { return !IsWindow(overlay); }));
  }

  QuilletProcess quillet_;
};

}  // namespace

TEST_F(MultiMonitor, TheOverlayCoversEveryMonitorDimmedAndFramesInNegativeCoordinates) {
  MonitorPattern left(kLeft), top(kTop);
  ASSERT_TRUE(left.window.WaitShown());
  ASSERT_TRUE(top.window.WaitShown());
  StartQuillet();
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  RECT r;
  GetWindowRect(overlay, &r);
  EXPECT_TRUE(EqualRect(&r, &kVirtual)) << Describe(r);

  // Once faded in, each monitor shows the frozen screen dimmed.
  MoveMouse(1500, 900);
  struct Probe {
    const char* monitor;
    POINT at;
    const MonitorPattern* pattern;
  } probes[] = {{"left", {-2500, -300}, &left}, {"left", {-40, 1040}, &left}, {"top", {30, -1000}, &top},
                {"top", {1250, -30}, &top}};
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.monitor << " at " << p.at.x << "," << p.at.y);
    const uint32_t dimmed = Dim(p.pattern->At(p.at.x, p.at.y));
    EXPECT_TRUE(WaitUntil([&] { return GrabScreen(RECT{p.at.x, p.at.y, p.at.x + 1, p.at.y + 1})[0] == dimmed; }))
        << "shows " << std::hex << GrabScreen(RECT{p.at.x, p.at.y, p.at.x + 1, p.at.y + 1})[0] << ", dimmed pattern "
        << dimmed;
  }
  SaveScreenshot(L"multimon-overlay");

  // A drag on the left monitor and one on the top monitor frame what they spanned.
  const RECT regions[] = {{-2400, -300, -2100, -120}, {200, -900, 520, -700}};
  for (const RECT& region : regions) {
    SCOPED_TRACE(Describe(region));
    Drag(region.left, region.top, region.right, region.bottom);
    EXPECT_TRUE(WaitUntil([&] { return Shows(overlay, region); })) << "shows " << ShownText(overlay);
    auto xy = PackedProperty(overlay, L"QLB_SELXY");
    ASSERT_TRUE(xy);
    EXPECT_EQ(xy->first, region.left - kVirtual.left) << "overlay pixels from the virtual screen's corner";
    EXPECT_EQ(xy->second, region.top - kVirtual.top);
  }
  CloseOverlay(overlay);
}

// A region on the left monitor, and one over the left and top monitors and the part between
// them that no monitor shows: the copy holds the frozen screen's pixels, the unshown part as the
// screen copy gives it (what a grab of the whole screen reads there).
TEST_F(MultiMonitor, RegionsOnTheLeftMonitorAndAcrossTheGapCopyTheFrozenPixels) {
  MonitorPattern left(kLeft), top(kTop);
  ASSERT_TRUE(left.window.WaitShown());
  ASSERT_TRUE(top.window.WaitShown());
  StartQuillet();
  const RECT regions[] = {{-1700, 300, -1479, 431}, {-200, -500, 200, -200}};
  for (const RECT& region : regions) {
    SCOPED_TRACE(Describe(region));
    const std::vector<uint32_t> before = GrabScreen(region);
    EmptyClipboardNow();
    HWND overlay = FrameRegion(region);
    ASSERT_NE(overlay, nullptr) << "shows " << ShownText(Overlay());
    CopyFramed(overlay, region);
    int w = 0, h = 0;
    std::optional<std::vector<uint32_t>> copied;
    ASSERT_TRUE(WaitUntil([&] { return (copied = ClipboardPixels(w, h)).has_value(); }));
    ASSERT_EQ(w, region.right - region.left);
    ASSERT_EQ(h, region.bottom - region.top);
    int wrong_pattern = 0, wrong_gap = 0, gap_pixels = 0;
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const POINT at{region.left + x, region.top + y};
        const uint32_t seen = (*copied)[static_cast<size_t>(y) * w + x];
        if (PtInRect(&kLeft, at)) wrong_pattern += seen != left.At(at.x, at.y);
        else if (PtInRect(&kTop, at)) wrong_pattern += seen != top.At(at.x, at.y);
        else {
          ++gap_pixels;
          wrong_gap += seen != before[static_cast<size_t>(y) * w + x];
        }
      }
    EXPECT_EQ(wrong_pattern, 0);
    EXPECT_EQ(wrong_gap, 0) << "of " << gap_pixels << " pixels no monitor shows";
  }
}

TEST_F(MultiMonitor, DetectionOnTheLeftMonitorOffersTheButtonThenTheDialogAndAClickFramesIt) {
  ButtonDialog dialog(-2200, -200, 420, 260, RECT{40, 60, 200, 100});
  TestPatternWindow pattern(-1500, 400, 300, 200);
  ASSERT_TRUE(dialog.WaitShown());
  ASSERT_TRUE(pattern.WaitShown());
  StartQuillet();
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  const RECT pattern_rect = pattern.ScreenRect();
  EXPECT_TRUE(HoverUntil(-1350, 500, [&] { return Shows(overlay, pattern_rect); })) << "shows " << ShownText(overlay);

  RECT button{};
  GetWindowRect(dialog.button(), &button);
  const RECT whole = dialog.WindowRect();
  EXPECT_TRUE(HoverUntil((button.left + button.right) / 2, (button.top + button.bottom) / 2,
                         [&] { return Shows(overlay, button); }))
      << "the button first; shows " << ShownText(overlay);
  INPUT wheel{};
  wheel.type = INPUT_MOUSE;
  wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
  auto turn = [&](int delta) {
    wheel.mi.mouseData = static_cast<DWORD>(delta);
    SendInput(1, &wheel, sizeof wheel);
  };
  turn(WHEEL_DELTA);
  EXPECT_TRUE(WaitUntil([&] { return Shows(overlay, whole); })) << "the dialog after a notch up";
  turn(-WHEEL_DELTA);
  EXPECT_TRUE(WaitUntil([&] { return Shows(overlay, button); })) << "the button after a notch down";
  turn(WHEEL_DELTA);
  ASSERT_TRUE(WaitUntil([&] { return Shows(overlay, whole); }));
  MouseButton(true, true);
  MouseButton(true, false);
  EXPECT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_CELL").has_value(); })) << "framed";
  EXPECT_TRUE(WaitUntil([&] { return Shows(overlay, whole); })) << "the click framed the dialog";
  CloseOverlay(overlay);
}

// Against the whole virtual screen the toolbar would go above a tall selection into the part
// above the left monitor that no monitor shows, or past the top monitor's right edge.
TEST_F(MultiMonitor, TheToolbarStaysOnTheMonitorOfTheSelectionAtEachOfItsEdges) {
  StartQuillet();
  struct Case {
    const char* where;
    RECT selection;
    RECT monitor;
  } cases[] = {
      {"left monitor, top to bottom", {-2000, -340, -1500, 1060}, kLeft},
      {"left monitor, its right edge", {-300, 200, -10, 400}, kLeft},
      {"left monitor, its top-left corner", {-2555, -355, -2300, -200}, kLeft},
      {"top monitor, its right edge", {900, -900, 1270, -500}, kTop},
      {"top monitor, its bottom", {100, -300, 600, -5}, kTop},
      {"primary, its top-right corner", {1500, 5, 1915, 300}, kPrimary},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    HWND overlay = FrameRegion(c.selection);
    ASSERT_NE(overlay, nullptr) << "shows " << ShownText(Overlay());
    std::optional<RECT> bar;
    ASSERT_TRUE(WaitUntil([&] { return (bar = PropertyRect(overlay, L"QLB_XY", L"QLB_WH")).has_value(); }));
    RECT inner = c.monitor;
    InflateRect(&inner, -4, -4);
    EXPECT_TRUE(Inside(*bar, inner)) << "toolbar at " << Describe(*bar) << ", monitor " << Describe(c.monitor);
    if (c.selection.right == 1270 || c.selection.top == -340) {
      EXPECT_TRUE(WaitFadedIn(c.selection));
      SaveScreenshot(c.selection.top == -340 ? L"multimon-toolbar-tall-selection-left" : L"multimon-toolbar-top-monitor-edge");
    }
    CloseOverlay(overlay);
  }
}

// The hint bar of a framed region sits centred at the bottom of the monitor that holds it.
TEST_F(MultiMonitor, TheHintBarIsCentredAtTheBottomOfTheSelectionsMonitor) {
  StartQuillet();
  struct Case {
    RECT selection;
    RECT monitor;
  } cases[] = {{{300, 200, 700, 500}, kPrimary}, {{-2400, -200, -2000, 100}, kLeft}, {{200, -900, 600, -600}, kTop}};
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.selection));
    HWND overlay = FrameRegion(c.selection);
    ASSERT_NE(overlay, nullptr);
    MoveMouse(c.selection.left + 10, c.selection.top + 10);
    // The bar (0xD81C2026) over the dimmed black desktop: about 0x171B20. Its ends along a row
    // 3 pixels above its bottom (20 above the monitor's bottom), below the text.
    const int centre_x = (c.monitor.left + c.monitor.right) / 2, y = c.monitor.bottom - 23;
    auto is_bar = [](uint32_t p) {
      return (p & 0xFF) >= 0x18 && (p & 0xFF) <= 0x28 && (p >> 16) >= 0x10 && (p >> 16) <= 0x20;
    };
    int bar_left = 0, bar_right = 0;
    auto find_bar = [&] {
      std::vector<uint32_t> row = GrabScreen(RECT{c.monitor.left, y, c.monitor.right, y + 1});
      bar_left = bar_right = 0;
      for (size_t i = 0; i < row.size(); ++i)
        if (is_bar(row[i])) {
          if (bar_right == 0) bar_left = c.monitor.left + static_cast<int>(i);
          bar_right = c.monitor.left + static_cast<int>(i) + 1;
        }
      return bar_right - bar_left > 200;
    };
    EXPECT_TRUE(WaitUntil(find_bar)) << "no hint bar at the bottom of " << Describe(c.monitor);
    EXPECT_NEAR((bar_left + bar_right) / 2.0, centre_x, 3) << "bar from " << bar_left << " to " << bar_right;
    // Nothing of it anywhere else along that row of the virtual screen.
    std::vector<uint32_t> whole = GrabScreen(RECT{kVirtual.left, y, kVirtual.right, y + 1});
    int elsewhere = 0;
    for (size_t i = 0; i < whole.size(); ++i) {
      const int x = kVirtual.left + static_cast<int>(i);
      elsewhere += (x < bar_left || x >= bar_right) && is_bar(whole[i]);
    }
    EXPECT_LT(elsewhere, 20) << "bar-coloured pixels outside it";
    if (c.monitor.left == kTop.left && c.monitor.top == kTop.top) SaveScreenshot(L"multimon-hint-bar-top-monitor");
    CloseOverlay(overlay);
  }
}

// The size label shows in the frame's top-left corner while dragging and once framed, on the
// monitor that shows that corner. A frame dragged from the top monitor down onto the left one
// starts where no monitor shows: its label moves to the corner of the part on the left monitor.
TEST_F(MultiMonitor, TheSizeLabelShowsInTheFramesCornerOnAMonitorTheUserSees) {
  StartQuillet();
  struct Case {
    const char* where;
    POINT from, to;
    POINT label_corner;
  } cases[] = {
      {"at the virtual screen's left edge, on the left monitor", {-2560, -100}, {-2000, 300}, {-2560, -100}},
      {"at the top monitor's top edge", {100, -1024}, {600, -600}, {100, -1024}},
      {"from the top monitor down onto the left one", {200, -900}, {-1500, 500}, {-1500, -360}},
      // Drawn at the corner its box would run past the top monitor's right edge, into what no
      // monitor shows; it moves left onto the monitor, over the dimmed part outside the frame.
      {"by the top monitor's right edge", {1250, -600}, {1279, -300}, {1232, -600}},
  };
  // Over the black desktop the label's box (0xC414181E) reads about 0x0F1217 and its text is
  // near white; the frame's own lines run along its edges, clear of 8 pixels in.
  auto is_box = [](uint32_t p) {
    const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    return r >= 0x0A && r <= 0x14 && g >= 0x0D && g <= 0x17 && b >= 0x12 && b <= 0x1C;
  };
  auto label_at = [&](POINT corner) {
    if (!is_box(GrabScreen(RECT{corner.x + 8, corner.y + 8, corner.x + 9, corner.y + 9})[0])) return false;
    std::vector<uint32_t> text = GrabScreen(RECT{corner.x + 13, corner.y + 9, corner.x + 60, corner.y + 24});
    return std::count_if(text.begin(), text.end(), [](uint32_t p) { return (p & 0xFF) > 0xC0; }) > 20;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const RECT framed{std::min(c.from.x, c.to.x), std::min(c.from.y, c.to.y), std::max(c.from.x, c.to.x),
                      std::max(c.from.y, c.to.y)};
    HWND overlay = OpenOverlay();
    ASSERT_NE(overlay, nullptr);
    RestMouseAt(c.from.x, c.from.y);
    MouseButton(true, true);
    MoveMouse((c.from.x + c.to.x) / 2, (c.from.y + c.to.y) / 2);
    MoveMouse(c.to.x, c.to.y);
    EXPECT_TRUE(WaitUntil([&] { return label_at(c.label_corner); }))
        << "no size label while dragging at " << c.label_corner.x << "," << c.label_corner.y;
    MouseButton(true, false);
    ASSERT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_CELL").has_value() && Shows(overlay, framed); }))
        << "shows " << ShownText(overlay);
    EXPECT_TRUE(WaitUntil([&] { return label_at(c.label_corner); }))
        << "no size label once framed at " << c.label_corner.x << "," << c.label_corner.y;
    if (c.label_corner.y != framed.top) SaveScreenshot(L"multimon-size-label-frame-from-top-to-left-monitor");
    if (c.from.x == kVirtual.left) SaveScreenshot(L"multimon-size-label-virtual-left-edge");
    if (c.from.x == 1250) SaveScreenshot(L"multimon-size-label-top-monitor-right-edge");
    CloseOverlay(overlay);
  }
}

// While framing, the magnifier flips left of or above the cursor at the edges of the cursor's
// monitor, not only at the virtual screen's: at the top monitor's right edge it would otherwise
// lie where no monitor shows it.
TEST_F(MultiMonitor, TheMagnifierFlipsAtTheEdgesOfTheCursorsMonitor) {
  MonitorPattern top(kTop), left(kLeft);
  ASSERT_TRUE(top.window.WaitShown());
  ASSERT_TRUE(left.window.WaitShown());
  StartQuillet();
  struct Case {
    int x, y;
    bool left_of_cursor, above_cursor;
    const MonitorPattern* pattern;
  } cases[] = {
      {1250, -600, true, false, &top},    // the top monitor's right edge, beside the unshown part
      {600, -30, false, true, &top},      // its bottom, above the primary
      {-30, 1040, true, true, &left},     // the left monitor's bottom-right corner, beside the primary
      {-2540, -340, false, false, &left}, // the virtual screen's left edge and the left monitor's top
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cursor " << c.x << "," << c.y);
    ASSERT_TRUE(c.pattern->WaitShownAround(c.x, c.y)) << "the last overlay's picture never left the screen";
    HWND overlay = OpenOverlay();
    ASSERT_NE(overlay, nullptr);
    RestMouseAt(c.x + (c.left_of_cursor ? -300 : 300), c.y + (c.above_cursor ? -300 : 300));
    MouseButton(true, true);
    MoveMouse(c.x + (c.left_of_cursor ? 20 : -20), c.y + (c.above_cursor ? 20 : -20));
    MoveMouse(c.x, c.y);
    const uint32_t under = c.pattern->At(c.x, c.y);
    EXPECT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_PIX") == std::optional<HANDLE>((HANDLE)(uintptr_t)under); }));
    // Cell 8, border 1.5, panel 123; 18 from the cursor, or flipped.
    const double p = 123, b = 1.5, cell = 8;
    const double px = c.left_of_cursor ? c.x - p - 18 : c.x + 18;
    const double py = c.above_cursor ? c.y - p - 22 : c.y + 18;
    // Rounded down, also at negative coordinates (where a cast would round up).
    const LONG probe_x = LONG(std::floor(px + b + 7 * cell + 4)), probe_y = LONG(std::floor(py + b + 3 * cell + 4));
    EXPECT_TRUE(WaitUntil([&] {
      return GrabScreen(RECT{probe_x, probe_y, probe_x + 1, probe_y + 1})[0] == c.pattern->At(c.x, c.y - 4);
    })) << "the magnified pixel three rows above the cursor is not at " << probe_x << "," << probe_y;
    if (c.x == 1250) SaveScreenshot(L"multimon-magnifier-top-monitor-edge");
    MouseButton(true, false);
    CloseOverlay(overlay);
  }
}

TEST_F(MultiMonitor, CPicksTheColourUnderTheCursorOnTheLeftMonitor) {
  MonitorPattern left(kLeft);
  ASSERT_TRUE(left.window.WaitShown());
  StartQuillet();
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  EmptyClipboardNow();
  RestMouseAt(-2463, -269);
  PressKey('C');
  const uint32_t rgb = left.At(-2463, -269);
  wchar_t expected[8];
  swprintf(expected, 8, L"#%02X%02X%02X", rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF);
  EXPECT_TRUE(WaitUntil([&] { return ClipboardText() == std::optional<std::wstring>(expected); })) << expected;
  CloseOverlay(overlay);
}

// Space pins a region framed on the left monitor at its corner + 24; Alt+F1 pins the clipboard at
// the cursor, pulled inside the cursor's monitor; after a restart the pins come back where they
// were, at negative coordinates.
TEST_F(MultiMonitor, PinsLandOnTheirMonitorAndComeBackAtNegativePositions) {
  MonitorPattern left(kLeft);
  ASSERT_TRUE(left.window.WaitShown());
  StartQuillet();
  const RECT region{-2000, -200, -1800, -50};
  HWND overlay = FrameRegion(region);
  ASSERT_NE(overlay, nullptr);
  PressKey(VK_SPACE);
  HWND pin = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    std::vector<HWND> pins = PinWindows(quillet_.pid());
    pin = pins.empty() ? nullptr : pins.front();
    return pin != nullptr;
  }));
  // A new window may reach its place a moment after it exists (Wine maps it late).
  WaitUntil([&] {
    const RECT b = WindowBox(pin);
    return b.left == region.left + 24 && b.top == region.top + 24;
  });
  RECT box = WindowBox(pin);
  EXPECT_EQ(box.left, region.left + 24);
  EXPECT_EQ(box.top, region.top + 24);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(overlay); }));
  // The pin shows the region's pixels where it is (inside its border).
  EXPECT_TRUE(WaitUntil([&] {
    return GrabScreen(RECT{box.left + 40, box.top + 30, box.left + 41, box.top + 31})[0] ==
           left.At(region.left + 40, region.top + 30);
  })) << "the pin's pixels";
  SaveScreenshot(L"multimon-pin-left-monitor");

  // Clipboard pins: 120 x 80 at the cursor, kept 8 pixels inside the cursor's monitor.
  struct Case {
    const char* where;
    POINT cursor;
    POINT expected;
  } cases[] = {
      {"top monitor, near its right edge", {1250, -300}, {1280 - 120 - 8, -300}},
      {"top monitor, its top edge", {600, -1020}, {600, -1024 + 8}},
      {"the virtual screen's left edge, the left monitor's top", {-2556, -357}, {-2560 + 8, -360 + 8}},
      {"primary, bottom-right corner", {1900, 1070}, {1920 - 120 - 8, 1080 - 80 - 8}},
  };
  std::vector<RECT> placed{box};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ASSERT_TRUE(PutClipboardDib(120, 80, 0x3366CC));
    std::vector<HWND> before = PinWindows(quillet_.pid());
    RestMouseAt(c.cursor.x, c.cursor.y);
    quillet_.PostHotkey(kClipboardPinHotkey);
    HWND added = nullptr;
    ASSERT_TRUE(WaitUntil([&] {
      for (HWND w : PinWindows(quillet_.pid()))
        if (std::find(before.begin(), before.end(), w) == before.end()) added = w;
      return added != nullptr;
    }));
    WaitUntil([&] {
      const RECT b = WindowBox(added);
      return b.left == c.expected.x && b.top == c.expected.y;
    });
    RECT r = WindowBox(added);
    EXPECT_EQ(r.left, c.expected.x) << Describe(r);
    EXPECT_EQ(r.top, c.expected.y) << Describe(r);
    placed.push_back(r);
  }

  quillet_.PostQuit();
  ASSERT_TRUE(quillet_.WaitForExit().has_value());
  QuilletProcess again;
  ASSERT_TRUE(again.Start());
  ASSERT_NE(again.WaitForTrayWindow(), nullptr);
  std::vector<HWND> restored;
  ASSERT_TRUE(WaitUntil([&] { return (restored = PinWindows(again.pid())).size() == placed.size(); }));
  for (const RECT& r : placed) {
    SCOPED_TRACE(Describe(r));
    EXPECT_TRUE(std::any_of(restored.begin(), restored.end(), [&](HWND w) {
      RECT seen = WindowBox(w);
      return seen.left == r.left && seen.top == r.top;
    })) << "no pin restored there";
  }
  again.PostQuit();
  again.WaitForExit();
}

namespace {

// Four flat colours, so a GIF frame holds them exactly.
uint32_t Quadrants(int x, int y) {
  static const uint32_t kColours[4] = {0xD04020, 0x20A050, 0x3050E0, 0xF0E040};
  return kColours[(x >= 150 ? 1 : 0) + (y >= 100 ? 2 : 0)];
}

// The save folder of a run, and the stand-in file manager that a saved recording is shown in.
struct RecordingFolder {
  RecordingFolder() {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    path = fs::path(temp) / ("quillet-multimon-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(path);
    fs::create_directories(path);
    SetText(kQuilletKey, L"SaveDir", path.wstring());
    const std::wstring exe = QuilletExePath();
    const std::wstring recorder = exe.substr(0, exe.rfind(L'\\')) + L"\\reveal_recorder.exe";
    SetEnvironmentVariableW(L"QUILLET_RECORD_FILE", (path / "revealed.txt").c_str());
    SetText(kTemplateKey, L"RevealTemplate", L"\"" + recorder + L"\" --select \"{file}\"");
  }
  ~RecordingFolder() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kTemplateKey, L"RevealTemplate");
    SetEnvironmentVariableW(L"QUILLET_RECORD_FILE", nullptr);
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  std::vector<fs::path> Gifs() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(path))
      if (entry.path().extension() == ".gif") found.push_back(entry.path());
    return found;
  }
  static constexpr wchar_t kTemplateKey[] = L"Software\\Palvisto";
  fs::path path;
};

}  // namespace

// F2 on the left monitor: the pick's hint shows on the cursor's monitor, the region framed there
// is recorded with its pill beside it on that monitor, and the file's frames hold its pixels.
TEST_F(MultiMonitor, ARecordingOfARegionOnTheLeftMonitorHoldsItsPixelsWithThePillOnThatMonitor) {
  RecordingFolder folder;
  TestPatternWindow flat(-320, 300, 300, 200, Quadrants);
  ASSERT_TRUE(flat.WaitShown());
  StartQuillet();
  const RECT region{-300, 310, -130, 490};  // at the left monitor's right edge, beside the primary
  RestMouseAt(-1500, 600);
  quillet_.PostHotkey(kGifHotkey);
  HWND pick = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (pick = VisibleWindowOfClass(L"QUILLET_REGIONPICK", quillet_.pid())) != nullptr; }));
  RECT r;
  GetWindowRect(pick, &r);
  EXPECT_TRUE(EqualRect(&r, &kVirtual)) << "the pick covers every monitor: " << Describe(r);
  WaitUntil([&] { return GetForegroundWindow() == pick; });
  // The hint pill (RGB 181C22) 26 pixels below the top of the cursor's monitor, centred on it.
  const int hint_y = kLeft.top + 40, centre_x = (kLeft.left + kLeft.right) / 2;
  auto is_pill = [](uint32_t p) { return p == 0x181C22; };
  EXPECT_TRUE(WaitUntil([&] {
    std::vector<uint32_t> row = GrabScreen(RECT{centre_x - 100, hint_y, centre_x + 100, hint_y + 1});
    return std::count_if(row.begin(), row.end(), is_pill) > 100;
  })) << "no hint pill at the top of the left monitor";
  SaveScreenshot(L"multimon-region-pick-left-monitor");

  Drag(region.left, region.top, region.right, region.bottom);
  ASSERT_TRUE(WaitUntil([&] { return PropertyRect(pick, L"QLB_SELXY", L"QLB_SEL").has_value(); }));
  std::optional<RECT> framed = PropertyRect(pick, L"QLB_SELXY", L"QLB_SEL");
  ASSERT_TRUE(WaitUntil([&] { return (framed = PropertyRect(pick, L"QLB_SELXY", L"QLB_SEL")) && EqualRect(&*framed, &region); }))
      << "framed " << (framed ? Describe(*framed) : "nothing");
  RestMouseAt(1000, 700);  // the pointer, drawn into the frames, outside the region
  for (int press = 0; press < 3 && IsWindow(pick); ++press) {
    WaitUntil([&] { return GetForegroundWindow() == pick; }, 2000);
    PressKey(VK_RETURN);
    WaitUntil([&] { return !IsWindow(pick); }, 3000);
  }
  HWND pill = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (pill = VisibleWindowOfClass(L"QUILLET_RECPILL", quillet_.pid())) != nullptr; }));
  RECT pill_box = WindowBox(pill);
  EXPECT_TRUE(Inside(pill_box, kLeft)) << "pill at " << Describe(pill_box);
  SaveScreenshot(L"multimon-recording-left-monitor");
  const DWORD started = GetTickCount();
  WaitUntil([&] { return GetTickCount() - started > 800; });
  quillet_.PostHotkey(kGifHotkey);
  fs::path gif;
  ASSERT_TRUE(WaitUntil([&] {
    std::vector<fs::path> gifs = folder.Gifs();
    if (gifs.size() != 1 || VisibleWindowOfClass(L"QUILLET_RECPILL", quillet_.pid()) != nullptr) return false;
    gif = gifs[0];
    return true;
  }, 30000));
  int w = 0, h = 0;
  std::optional<std::vector<uint32_t>> frame = DecodePng(gif.wstring(), w, h);  // the first frame
  ASSERT_TRUE(frame) << "GDI+ cannot read " << gif.string();
  ASSERT_EQ(w, region.right - region.left);
  ASSERT_EQ(h, region.bottom - region.top);
  int wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      wrong += (*frame)[static_cast<size_t>(y) * w + x] != Quadrants(region.left - (-320) + x, region.top - 300 + y);
  EXPECT_EQ(wrong, 0);
}
