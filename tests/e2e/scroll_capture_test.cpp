// Long-page capture as a user makes one: frame a region of a scrollable window, start the
// scroll capture, scroll with the wheel at several speeds, click the hint pill, and copy the
// long image that opens; it must be the page's rows, each exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <vector>

#include "tests/e2e/driver.h"
#include "tests/e2e/pins_support.h"

using namespace driver;
namespace fs = std::filesystem;

namespace {

constexpr int kPageRows = 3000;
constexpr int kRowsPerNotch = 40;
constexpr int kClientW = 420, kClientH = 320, kWindowX = 300, kWindowY = 150;
constexpr int kInset = 10;  // the framed region, inside the client area
constexpr int kCommandScrollCapture = 410;

// Every row of the page differs from every other in every column.
uint32_t PageColour(int x, int row) {
  const uint32_t r = static_cast<uint32_t>(row) & 0xFF;
  const uint32_t g = (static_cast<uint32_t>(row) >> 8) * 40 + static_cast<uint32_t>(x & 0x1F);
  const uint32_t b = (static_cast<uint32_t>(row) * 37 + static_cast<uint32_t>(x) * 3) & 0xFF;
  return (r << 16) | ((g & 0xFF) << 8) | b;
}

std::atomic<int> g_offset{0};
std::atomic<int> g_view_rows{kClientH};  // the window's client height
std::vector<uint32_t> g_page;  // kClientW x kPageRows, 0x00RRGGBB

LRESULT CALLBACK LongPageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_MOUSEWHEEL: {
      const int notches = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
      const int offset = std::clamp(g_offset.load() - notches * kRowsPerNotch, 0, kPageRows - g_view_rows.load());
      g_offset = offset;
      InvalidateRect(window, nullptr, FALSE);
      UpdateWindow(window);
      return 0;
    }
    case WM_MOUSEACTIVATE:
      return MA_ACTIVATE;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT: {
      PAINTSTRUCT paint;
      HDC dc = BeginPaint(window, &paint);
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof info.bmiHeader;
      info.bmiHeader.biWidth = kClientW;
      const int rows = g_view_rows.load();
      info.bmiHeader.biHeight = -rows;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      SetDIBitsToDevice(dc, 0, 0, kClientW, rows, 0, 0, 0, rows,
                        g_page.data() + static_cast<size_t>(g_offset.load()) * kClientW, &info, DIB_RGB_COLORS);
      EndPaint(window, &paint);
      return 0;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcW(window, message, wparam, lparam);
  }
}

// A borderless window showing kClientH rows of the page from the current offset; the wheel
// scrolls it by 40 rows a notch, as a text view does.
class LongPageWindow : public DriverWindow {
 public:
  explicit LongPageWindow(POINT at) : at_(at) {
    g_page.resize(static_cast<size_t>(kClientW) * kPageRows);
    for (int y = 0; y < kPageRows; ++y)
      for (int x = 0; x < kClientW; ++x) g_page[static_cast<size_t>(y) * kClientW + x] = PageColour(x, y);
    g_offset = 0;
    g_view_rows = kClientH;
    Launch();
  }

 private:
  HWND Create() override {
    WNDCLASSEXW page_class{};
    page_class.cbSize = sizeof page_class;
    page_class.lpfnWndProc = LongPageProc;
    page_class.hInstance = GetModuleHandleW(nullptr);
    page_class.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    page_class.lpszClassName = L"DRIVER_LONG_PAGE";
    RegisterClassExW(&page_class);
    return CreateWindowExW(0, L"DRIVER_LONG_PAGE", L"Long page", WS_POPUP | WS_VISIBLE, at_.x, at_.y, kClientW,
                           kClientH, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  }
  bool Painted() override {
    const std::vector<uint32_t> seen = GrabScreen(ClientScreenRect());
    return !seen.empty() && (seen[0] & 0xFFFFFF) == PageColour(0, 0);
  }
  POINT at_;
};

void Wheel(int notches) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = MOUSEEVENTF_WHEEL;
  input.mi.mouseData = static_cast<DWORD>(-notches * WHEEL_DELTA);  // down the page
  SendInput(1, &input, sizeof input);
}

// A drag that rests at its end before letting go: the overlay takes a move only 60 ms after
// the last one, so the last of a quick series of moves may not count.
void DragSlowly(const RECT& r) {
  MoveMouse(r.left, r.top);
  MouseButton(true, true);
  MoveMouse((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  Sleep(80);
  MoveMouse(r.right, r.bottom);
  Sleep(80);
  MoveMouse(r.right, r.bottom + 1);
  Sleep(80);
  MoveMouse(r.right, r.bottom);
  Sleep(80);
  MouseButton(true, false);
}

// Turns the wheel over a point until the condition holds. Wine hands the wheel to the focused
// window, and in runs that follow another scenario a notch was seen to get lost on the way
// now and then; a user turns the wheel again, so does this, up to three times.
bool WheelUntil(POINT at, int notches, const std::function<bool()>& scrolled) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    MoveMouse(at.x, at.y + attempt);
    Wheel(notches);
    if (WaitUntil(scrolled, 500)) return true;
  }
  return false;
}

// Rows of a copied long image (bottom-up CF_DIB) that are not the page's rows from `first_row`
// on, seen from column kInset; the first such row in `first_wrong`.
int WrongRows(const std::vector<uint8_t>& dib, int first_row, int& first_wrong) {
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib.data(), sizeof header);
  const int w = header.biWidth, h = header.biHeight;
  int wrong_rows = 0;
  first_wrong = -1;
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = dib.data() + 40 + static_cast<size_t>(h - 1 - y) * w * 4;
    for (int x = 0; x < w; ++x) {
      const uint32_t seen = (row[4 * x + 2] << 16) | (row[4 * x + 1] << 8) | row[4 * x];
      if (seen != PageColour(x + kInset, y + first_row)) {
        if (first_wrong < 0) first_wrong = y;
        ++wrong_rows;
        break;
      }
    }
  }
  return wrong_rows;
}

class ScrollCapture : public ::testing::Test {
 protected:
  ScrollCapture() : ScrollCapture(POINT{kWindowX, kWindowY}) {}
  explicit ScrollCapture(POINT page_at) : page_(page_at) {}
  void SetUp() override {
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    DeleteQuilletSettings();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
    ASSERT_TRUE(page_.WaitShown());
    ASSERT_TRUE(quillet_.Start());
    ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
    WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
  }
  void TearDown() override { DeleteQuilletSettings(); }

  HWND Visible(const wchar_t* class_name) const {
    for (HWND w : FindWindowsOfClass(class_name, quillet_.pid()))
      if (IsWindowVisible(w)) return w;
    return nullptr;
  }

  // F1, a drag over the region and the scroll command, as the toolbar's button sends it: the
  // capture runs once its pill shows. Null when any step did not happen.
  HWND StartScrollCapture(const RECT& region) {
    quillet_.PostHotkey(1001);
    HWND overlay = nullptr;
    if (!WaitUntil([&] { return (overlay = Visible(L"QUILLET_OVERLAY")) != nullptr; })) return nullptr;
    WaitUntil([&] { return GetForegroundWindow() == overlay; });
    DragSlowly(region);
    if (!WaitUntil([&] { return WindowProperty(overlay, L"QLB_CELL").has_value(); })) return nullptr;
    if (std::optional<HANDLE> size = WindowProperty(overlay, L"QLB_SEL")) {
      const uintptr_t wh = reinterpret_cast<uintptr_t>(*size);
      framed_ = SIZE{static_cast<LONG>(wh & 0xFFFF), static_cast<LONG>(wh >> 16)};
    }
    PostMessageW(overlay, WM_COMMAND, kCommandScrollCapture, 0);
    HWND pill = nullptr;
    if (!WaitUntil([&] { return (pill = Visible(L"QUILLET_SCROLLHINT")) != nullptr; })) return nullptr;
    return IsWindow(overlay) ? nullptr : pill;
  }
  // Clicks the pill and copies the long image from the overlay that opens (CF_DIB), or none.
  std::optional<std::vector<uint8_t>> FinishAndCopy(HWND pill, const wchar_t* screenshot) {
    RECT pill_rect{};
    GetWindowRect(pill, &pill_rect);
    MoveMouse((pill_rect.left + pill_rect.right) / 2, (pill_rect.top + pill_rect.bottom) / 2);
    MouseButton(true, true);
    MouseButton(true, false);
    return CopyLongImage(pill, screenshot, 15000);
  }
  // Waits for the long image's overlay and copies the image (CF_DIB), or none.
  std::optional<std::vector<uint8_t>> CopyLongImage(HWND pill, const wchar_t* screenshot, DWORD timeout_ms) {
    HWND overlay = nullptr;
    if (!WaitUntil([&] { return (overlay = Visible(L"QUILLET_OVERLAY")) != nullptr; }, timeout_ms)) return std::nullopt;
    EXPECT_FALSE(IsWindow(pill));
    WaitUntil([&] { return GetForegroundWindow() == overlay; });
    SaveScreenshot(screenshot);
    EmptyClipboardNow();
    PressKey('C', {VK_CONTROL});
    std::optional<std::vector<uint8_t>> dib;
    WaitUntil([&] { return (dib = ClipboardDib()).has_value(); });
    WaitUntil([&] { return !IsWindow(overlay); });
    return dib;
  }

  // A clipboard pin (Alt+F1) far from the page, so that none of it is in the region.
  HWND PinAwayFromThePage() {
    if (!pins_support::PutClipboardDib(60, 40, 0x3080C0) || !RestMouseAt(1500, 760)) return nullptr;
    quillet_.PostHotkey(1003);
    std::vector<HWND> pins;
    if (!WaitUntil([&] { return (pins = pins_support::PinWindows(quillet_.pid())).size() == 1; })) return nullptr;
    return pins.front();
  }
  // Waits until the run log says the request was turned away once more than `before` times.
  static bool IgnoredOnceMore(const std::string& request, int before) {
    return WaitUntil([&] { return RunLogCount("Request " + request + " ignored") > before; });
  }

  LongPageWindow page_;
  QuilletProcess quillet_;
  SIZE framed_{};  // the framed region's size as the overlay published it
};

TEST_F(ScrollCapture, AWheelScrolledPageComesBackAsOneImageRowForRow) {
  const RECT client = page_.ClientScreenRect();
  const RECT region{client.left + kInset, client.top + kInset, client.right - kInset, client.bottom - kInset};
  const int width = region.right - region.left, height = region.bottom - region.top;

  HWND pill = StartScrollCapture(region);
  ASSERT_NE(pill, nullptr);
  RECT pill_rect{};
  GetWindowRect(pill, &pill_rect);
  EXPECT_EQ(pill_rect.top, region.bottom + 10) << "below the region";
  EXPECT_EQ(pill_rect.left, region.left);
  EXPECT_TRUE(WaitUntil([&] { return FindWindowsOfClass(L"QUILLET_REGIONFRAME", quillet_.pid()).size() == 4; }));
  SaveScreenshot(L"scroll_capture_running");
  // The capture runs in its own pump: the capture hotkey must not open an overlay inside it.
  quillet_.PostHotkey(1001);
  Sleep(300);
  EXPECT_EQ(Visible(L"QUILLET_OVERLAY"), nullptr);

  const POINT centre{(region.left + region.right) / 2, (region.top + region.bottom) / 2};
  int expected = 0;
  auto scroll = [&](int notches, DWORD pause_ms) {
    expected = std::min(expected + notches * kRowsPerNotch, kPageRows - kClientH);
    ASSERT_TRUE(WheelUntil(centre, notches, [&] { return g_offset.load() == expected; })) << "the page did not scroll";
    Sleep(pause_ms);
  };
  for (int i = 0; i < 4; ++i) scroll(1, 250);  // slow, a notch at a time
  for (int i = 0; i < 4; ++i) scroll(2, 40);   // faster: 80 rows a grab or more
  for (int i = 0; i < 3; ++i) scroll(5, 120);  // flicks of 200 of the 300 rows
  Sleep(200);

  const std::optional<std::vector<uint8_t>> dib = FinishAndCopy(pill, L"scroll_capture_long_image");
  ASSERT_TRUE(dib.has_value());
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib->data(), sizeof header);
  ASSERT_EQ(header.biBitCount, 32);
  ASSERT_GT(header.biHeight, 0) << "bottom-up";
  ASSERT_EQ(header.biWidth, width);
  ASSERT_EQ(header.biHeight, expected + height) << "every row once: " << expected << " scrolled";
  int first_wrong = -1;
  EXPECT_EQ(WrongRows(*dib, kInset, first_wrong), 0) << "first wrong row " << first_wrong;
  PressKey(VK_ESCAPE);
}

// A flick farther than the region shows leaves rows no grab saw: the image goes on after the
// gap, and while it is open in the overlay a thin mark lies across it at the seam; the copied
// image is the page's rows only, before the gap and after it.
TEST_F(ScrollCapture, AJumpPastTheRegionIsMarkedAtTheSeamButNotInTheImage) {
  const RECT client = page_.ClientScreenRect();
  const RECT region{client.left + kInset, client.top + kInset, client.right - kInset, client.bottom - kInset};
  const int width = region.right - region.left, height = region.bottom - region.top;
  HWND pill = StartScrollCapture(region);
  ASSERT_NE(pill, nullptr);
  const POINT centre{(region.left + region.right) / 2, (region.top + region.bottom) / 2};
  int expected = 0;
  auto scroll = [&](int notches) {
    expected += notches * kRowsPerNotch;
    ASSERT_TRUE(WheelUntil(centre, notches, [&] { return g_offset.load() == expected; })) << "the page did not scroll";
    Sleep(250);
  };
  scroll(1);
  const int before_gap = expected;
  scroll(20);  // 800 rows in one go, past the 300 the region shows
  const int after_gap = expected;
  scroll(1);
  scroll(1);
  Sleep(200);

  RECT pill_rect{};
  GetWindowRect(pill, &pill_rect);
  MoveMouse((pill_rect.left + pill_rect.right) / 2, (pill_rect.top + pill_rect.bottom) / 2);
  MouseButton(true, true);
  MouseButton(true, false);
  HWND overlay = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (overlay = Visible(L"QUILLET_OVERLAY")) != nullptr; }, 15000));
  WaitUntil([&] { return GetForegroundWindow() == overlay; });
  // The image opens in the region's place, scrolled to its top: the seam, below the first
  // screen and the first notch, comes into view as the image is scrolled down.
  std::optional<HANDLE> seam;
  const auto seam_shown = [&] { return (seam = WindowProperty(overlay, L"QLB_SEAM")).has_value() && *seam != nullptr; };
  // The wheel scrolls the image over its navigator.
  std::optional<HANDLE> mini, mini_size;
  ASSERT_TRUE(WaitUntil([&] {
    return (mini = WindowProperty(overlay, L"QLB_MINI")).has_value() &&
           (mini_size = WindowProperty(overlay, L"QLB_MINISZ")).has_value() && *mini_size != nullptr;
  }));
  EXPECT_FALSE(seam_shown()) << "no mark while the seam is out of view";
  const uintptr_t panel = reinterpret_cast<uintptr_t>(*mini), panel_size = reinterpret_cast<uintptr_t>(*mini_size);
  MoveMouse(static_cast<int>((panel & 0xFFFF) + (panel_size & 0xFFFF) / 2),
            static_cast<int>((panel >> 16) + (panel_size >> 16) / 2));
  bool marked_seam = false;
  for (int notch = 0; notch < 6 && !marked_seam; ++notch) {
    Wheel(1);
    marked_seam = WaitUntil(seam_shown, 500);
  }
  if (!marked_seam) PressKey(VK_ESCAPE);
  ASSERT_TRUE(marked_seam) << "a seam mark is shown";
  const int seam_y = static_cast<int>(reinterpret_cast<uintptr_t>(*seam));
  EXPECT_GT(seam_y, region.top);
  EXPECT_LT(seam_y, region.bottom);
  // The property is set while the frame is composed; the pixels follow when it is handed over.
  int marked = 0;
  WaitUntil([&] {
    const std::vector<uint32_t> mark = GrabScreen(RECT{region.left, seam_y, region.right, seam_y + 1});
    marked = static_cast<int>(std::count_if(mark.begin(), mark.end(), [](uint32_t c) {
      return ((c >> 16) & 0xFF) > 200 && ((c >> 8) & 0xFF) < 140 && (c & 0xFF) < 140;
    }));
    return marked > width / 4;
  });
  SaveScreenshot(L"scroll_capture_seam_mark");
  EXPECT_GT(marked, width / 4) << "a red dashed line across the image at " << seam_y;

  EmptyClipboardNow();
  PressKey('C', {VK_CONTROL});
  std::optional<std::vector<uint8_t>> dib;
  ASSERT_TRUE(WaitUntil([&] { return (dib = ClipboardDib()).has_value(); }));
  WaitUntil([&] { return !IsWindow(overlay); });
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib->data(), sizeof header);
  ASSERT_EQ(header.biWidth, width);
  const int first_part = before_gap + height;
  ASSERT_EQ(header.biHeight, first_part + (expected - after_gap) + height);
  int wrong = 0;
  for (int y = 0; y < header.biHeight; ++y) {
    const uint8_t* row = dib->data() + 40 + static_cast<size_t>(header.biHeight - 1 - y) * width * 4;
    const int page_row = y < first_part ? y + kInset : after_gap + kInset + (y - first_part);
    for (int x = 0; x < width; ++x) {
      const uint32_t seen = (row[4 * x + 2] << 16) | (row[4 * x + 1] << 8) | row[4 * x];
      if (seen != PageColour(x + kInset, page_row)) {
        ++wrong;
        break;
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "the page's rows before and after the gap, no mark in them";
}

// A region from the top of the screen to its bottom leaves the pill no room outside: it sits
// inside the region's bottom and is hidden for every grab, so none of it reaches the image.
TEST_F(ScrollCapture, APillInsideTheRegionNeverShowsInTheImage) {
  const int screen_h = GetSystemMetrics(SM_CYSCREEN);
  g_view_rows = screen_h;
  SetWindowPos(page_.window(), HWND_TOP, kWindowX, 0, kClientW, screen_h, SWP_NOACTIVATE);
  InvalidateRect(page_.window(), nullptr, FALSE);
  ASSERT_TRUE(WaitUntil([&] {
    const RECT c = page_.ClientScreenRect();
    if (c.bottom - c.top != screen_h) return false;
    const std::vector<uint32_t> bottom = GrabScreen(RECT{c.left, c.bottom - 1, c.left + 1, c.bottom});
    return !bottom.empty() && (bottom[0] & 0xFFFFFF) == PageColour(0, screen_h - 1);
  }));
  const RECT client = page_.ClientScreenRect();
  const RECT region{client.left + kInset, 0, client.right - kInset, screen_h - 1};
  HWND pill = StartScrollCapture(region);
  ASSERT_NE(pill, nullptr);
  RECT pill_rect{};
  GetWindowRect(pill, &pill_rect);
  ASSERT_LT(pill_rect.top, region.bottom) << "inside the region";
  ASSERT_GT(framed_.cy, 0);

  int expected = 0;
  for (int i = 0; i < 3; ++i) {
    expected += 3 * kRowsPerNotch;
    ASSERT_TRUE(WheelUntil(POINT{(region.left + region.right) / 2, 300}, 3, [&] { return g_offset.load() == expected; }))
        << "the page did not scroll";
    Sleep(150);
  }
  Sleep(200);
  const std::optional<std::vector<uint8_t>> dib = FinishAndCopy(pill, L"scroll_capture_pill_inside");
  ASSERT_TRUE(dib.has_value());
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib->data(), sizeof header);
  ASSERT_EQ(header.biWidth, framed_.cx);
  ASSERT_EQ(header.biHeight, framed_.cy + expected);
  int first_wrong = -1;
  EXPECT_EQ(WrongRows(*dib, 0, first_wrong), 0) << "first wrong row " << first_wrong;
}

// Chosen in the settings, the capture scrolls the page itself, notch by notch, down to its
// end, and opens the long image once the page stops moving: nobody touches the wheel here.
// A recording asked for meanwhile does not start inside the capture's pump.
TEST_F(ScrollCapture, AutomaticModeScrollsTheWholePageItselfAndEndsAtItsEnd) {
  SetDword(kQuilletKey, L"AutoScroll", 1);
  const RECT client = page_.ClientScreenRect();
  const RECT region{client.left + kInset, client.top + kInset, client.right - kInset, client.bottom - kInset};
  const int width = region.right - region.left, height = region.bottom - region.top;
  MoveMouse(region.right + 200, region.top);  // the pointer away from the page

  HWND pill = StartScrollCapture(region);
  ASSERT_NE(pill, nullptr);
  // The pill shows before its text is set: wait for the text.
  EXPECT_TRUE(WaitUntil([&] {
    wchar_t text[256] = {};
    GetWindowTextW(pill, text, 256);
    const std::wstring pill_text = text;
    return pill_text.rfind(L"Scrolling by itself", 0) == 0 || pill_text.rfind(L"自动滚动中", 0) == 0;
  })) << "pill text";
  ASSERT_TRUE(WaitUntil([] { return g_offset.load() > 0; }, 3000)) << "the capture turns the wheel";
  SaveScreenshot(L"scroll_capture_automatic");
  quillet_.PostHotkey(1002);
  Sleep(300);
  EXPECT_EQ(Visible(L"QUILLET_REGIONPICK"), nullptr) << "no recording starts inside the capture";

  // About 70 notches at 150 ms, then the few that find the page at its end.
  const std::optional<std::vector<uint8_t>> dib = CopyLongImage(pill, L"scroll_capture_automatic_long_image", 40000);
  ASSERT_TRUE(dib.has_value());
  EXPECT_EQ(g_offset.load(), kPageRows - kClientH) << "scrolled to the end";
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib->data(), sizeof header);
  ASSERT_EQ(header.biWidth, width);
  ASSERT_EQ(header.biHeight, kPageRows - kClientH + height) << "every row once";
  int first_wrong = -1;
  EXPECT_EQ(WrongRows(*dib, kInset, first_wrong), 0) << "first wrong row " << first_wrong;
  PressKey(VK_ESCAPE);
}

TEST_F(ScrollCapture, ARegionTooSmallToScrollFallsBackToAFreshCapture) {
  const RECT client = page_.ClientScreenRect();
  quillet_.PostHotkey(1001);
  HWND overlay = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (overlay = Visible(L"QUILLET_OVERLAY")) != nullptr; }));
  WaitUntil([&] { return GetForegroundWindow() == overlay; });
  DragSlowly(RECT{client.left + 20, client.top + 20, client.left + 55, client.top + 200});  // 35 wide
  ASSERT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_CELL").has_value(); }));
  PostMessageW(overlay, WM_COMMAND, kCommandScrollCapture, 0);
  HWND fresh = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(overlay) && (fresh = Visible(L"QUILLET_OVERLAY")) != nullptr; }));
  EXPECT_TRUE(FindWindowsOfClass(L"QUILLET_SCROLLHINT", quillet_.pid()).empty());
  EXPECT_FALSE(WindowProperty(fresh, L"QLB_CELL").has_value()) << "a fresh capture, nothing framed";
  PressKey(VK_ESCAPE);
}

// The long image of a real program's scrolled view: Wine's notepad with a long text, scrolled
// by the wheel three lines a notch. The view at every line it passed, grabbed afterwards,
// must appear in the long image at that line's place; the blank strip below the view's last
// whole line never moves, so it belongs once at the bottom, as the final view shows it.
TEST_F(ScrollCapture, NotepadsTextScrolledByTheWheelIsCapturedLineForLine) {
  ChildProgram notepad(L"notepad.exe");
  HWND main = notepad.WaitForWindow(L"Notepad");
  ASSERT_NE(main, nullptr);
  SetWindowPos(main, HWND_TOP, 800, 100, 700, 600, 0);
  HWND edit = FindWindowExW(main, nullptr, L"Edit", nullptr);
  ASSERT_NE(edit, nullptr);
  std::wstring text;
  for (int line = 1; line <= 400; ++line) {
    text += L"Line " + std::to_wstring(line) + L": ";
    for (int word = 0; word < line % 7 + 2; ++word) text += L"word" + std::to_wstring(line * 31 % (word + 7)) + L" ";
    text += L"\r\n";
  }
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  // The caret at the end, out of view, so no blink shows in the lines that are grabbed.
  SendMessageW(edit, EM_SETSEL, text.size(), text.size());
  SendMessageW(edit, EM_LINESCROLL, 0, -1000);
  RECT client{};
  ASSERT_TRUE(WaitUntil([&] {
    GetClientRect(edit, &client);
    MapWindowPoints(edit, nullptr, reinterpret_cast<POINT*>(&client), 2);
    RECT main_rect;
    GetWindowRect(main, &main_rect);
    return main_rect.left == 800 && client.right - client.left > 200 &&
           SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0) == 0;
  }));
  const RECT region{client.left + 2, client.top + 2, client.right - 2, client.bottom - 2};
  const int width = region.right - region.left, height = region.bottom - region.top;

  HWND pill = StartScrollCapture(region);
  ASSERT_NE(pill, nullptr);

  MoveMouse((region.left + region.right) / 2, (region.top + region.bottom) / 2);
  LRESULT first_line = 0;
  for (int notch = 0; notch < 8; ++notch) {
    const bool moved = WheelUntil(POINT{(region.left + region.right) / 2, (region.top + region.bottom) / 2},
                                  notch < 4 ? 1 : 2,
                                  [&] { return SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0) > first_line; });
    ASSERT_TRUE(moved) << "notepad did not scroll";
    first_line = SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0);
    Sleep(notch < 4 ? 250 : 60);
  }
  Sleep(200);
  const std::optional<std::vector<uint8_t>> dib = FinishAndCopy(pill, L"scroll_capture_notepad");
  ASSERT_TRUE(dib.has_value());
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib->data(), sizeof header);
  const int w = header.biWidth, h = header.biHeight;
  ASSERT_EQ(w, width);
  auto long_row = [&](int y) { return dib->data() + 40 + static_cast<size_t>(h - 1 - y) * w * 4; };

  // Notepad's own rendering of every view it passed, one line apart.
  auto view_at = [&](LRESULT line) {
    SendMessageW(edit, EM_LINESCROLL, 0, line - SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0));
    UpdateWindow(edit);
    std::vector<uint32_t> view;
    WaitUntil([&] {
      std::vector<uint32_t> a = GrabScreen(region);
      Sleep(30);
      view = GrabScreen(region);
      return a == view && SendMessageW(edit, EM_GETFIRSTVISIBLELINE, 0, 0) == line;
    });
    return view;
  };
  const std::vector<uint32_t> top = view_at(0), next = view_at(1);
  int line_height = 0;
  for (int d = 1; d < height / 2 && line_height == 0; ++d) {
    bool fits = true;
    for (int y = height / 4; y < height / 2 && fits; ++y)
      fits = std::equal(next.begin() + y * width, next.begin() + (y + 1) * width, top.begin() + (y + d) * width);
    if (fits) line_height = d;
  }
  ASSERT_GT(line_height, 0);
  EXPECT_EQ(h, height + first_line * line_height) << first_line << " lines of " << line_height << " rows";
  int views_wrong = 0;
  for (LRESULT line = 0; line <= first_line && h >= height + first_line * line_height; ++line) {
    const std::vector<uint32_t> view = view_at(line);
    for (int y = 0; y < (line == first_line ? height : height - line_height); ++y) {
      const uint8_t* row = long_row(static_cast<int>(line * line_height) + y);
      bool same = true;
      for (int x = 0; x < w && same; ++x)
        same = (view[static_cast<size_t>(y) * w + x] & 0xFFFFFF) ==
               static_cast<uint32_t>((row[4 * x + 2] << 16) | (row[4 * x + 1] << 8) | row[4 * x]);
      if (!same) {
        ADD_FAILURE() << "line " << line << ": view row " << y << " differs";
        ++views_wrong;
        break;
      }
    }
    if (views_wrong > 3) break;
  }
}

}  // namespace

// What a user asks for while a long capture runs opens nothing inside its pump, where it would be
// grabbed into the page: neither a capture (F1), nor a recording's pick (F2), nor a clipboard pin
// (Alt+F1), nor a pin's editor (Enter on the pin, its menu's edit). The capture goes on, and its
// long image still opens at the end.
TEST_F(ScrollCapture, RequestsDuringALongCaptureOpenNothingInsideItAndTheLongImageStillOpens) {
  HWND pin = PinAwayFromThePage();
  ASSERT_NE(pin, nullptr);
  const RECT client = page_.ClientScreenRect();
  const RECT region{client.left + kInset, client.top + kInset, client.right - kInset, client.bottom - kInset};
  HWND pill = StartScrollCapture(region);
  ASSERT_NE(pill, nullptr);

  struct Case {
    const char* name;
    std::function<void()> ask;
    const char* request;
  } cases[] = {
      {"F1", [&] { quillet_.PostHotkey(1001); }, "capture"},
      {"F2", [&] { quillet_.PostHotkey(1002); }, "GIF toggle"},
      {"Alt+F1", [&] { quillet_.PostHotkey(1003); }, "pin clipboard"},
      {"Enter on the pin", [&] { pins_support::PressKeyOnPin(pin, VK_RETURN); }, "pin edit"},
      {"the pin menu's edit",
       [&] { EXPECT_TRUE(pins_support::ChooseFromPinMenu(pin, quillet_.pid(), pins_support::kEdit)); }, "pin edit"},
  };
  for (const Case& c : cases) {
    const int before = RunLogCount(std::string("Request ") + c.request + " ignored");
    c.ask();
    EXPECT_TRUE(IgnoredOnceMore(c.request, before)) << c.name;
    EXPECT_EQ(Visible(L"QUILLET_OVERLAY"), nullptr) << c.name;
    EXPECT_EQ(Visible(L"QUILLET_REGIONPICK"), nullptr) << c.name;
    EXPECT_EQ(pins_support::PinWindows(quillet_.pid()).size(), 1u) << c.name;
    EXPECT_TRUE(IsWindowVisible(pill)) << c.name << ": the capture goes on";
  }
  SaveScreenshot(L"scroll_capture_requests_turned_away");

  const std::optional<std::vector<uint8_t>> dib = FinishAndCopy(pill, L"scroll_capture_after_requests");
  ASSERT_TRUE(dib.has_value()) << "the long image opens";
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib->data(), sizeof header);
  EXPECT_EQ(header.biWidth, region.right - region.left);
  EXPECT_TRUE(IsWindowVisible(pin));
  PressKey(VK_ESCAPE);
  quillet_.PostQuit();
  EXPECT_TRUE(quillet_.WaitForExit().has_value());
  pins_support::ClearPinsFolder();
}

// The installer asks a running program to quit by posting the quit message to its tray window.
// During a long capture the program ends well within the installer's grace, its pins are on
// disk, and the page grabbed so far is kept as a PNG file in the save folder.
TEST_F(ScrollCapture, TheInstallersQuitDuringALongCaptureEndsTheProgramAndKeepsThePage) {
  const fs::path scratch = fs::temp_directory_path() / ("quillet-long-quit-" + std::to_string(GetCurrentProcessId()));
  fs::remove_all(scratch);
  fs::create_directories(scratch);
  SetText(kQuilletKey, L"SaveDir", scratch.wstring());
  ASSERT_NE(PinAwayFromThePage(), nullptr);
  const RECT client = page_.ClientScreenRect();
  const RECT region{client.left + kInset, client.top + kInset, client.right - kInset, client.bottom - kInset};
  HWND pill = StartScrollCapture(region);
  ASSERT_NE(pill, nullptr);

  ASSERT_TRUE(PostMessageW(quillet_.tray(), WM_QUIT, 0, 0));
  EXPECT_TRUE(quillet_.WaitForExit(5000).has_value()) << "ended within 5 s";
  EXPECT_EQ(pins_support::ReadPinFiles().size(), 1u);
  std::vector<fs::path> pngs;
  for (const auto& entry : fs::directory_iterator(scratch))
    if (entry.path().extension() == ".png") pngs.push_back(entry.path());
  ASSERT_EQ(pngs.size(), 1u) << "the page is kept";
  int w = 0, h = 0;
  EXPECT_TRUE(DecodePng(pngs[0].wstring(), w, h).has_value());
  EXPECT_EQ(w, region.right - region.left);
  EXPECT_GE(h, region.bottom - region.top);
  fs::remove_all(scratch);
  pins_support::ClearPinsFolder();
}

// The page on the left monitor of three (primary (0, 0)-(1920, 1080), left (-2560, -360)-(0, 1080),
// top (0, -1024)-(1280, 0); run in the harness's three-monitor layout), at its right edge beside
// the primary.
class MultiMonitorScrollCapture : public ScrollCapture {
 protected:
  MultiMonitorScrollCapture() : ScrollCapture(POINT{-440, 200}) {}
  void SetUp() override {
    ASSERT_EQ(GetSystemMetrics(SM_CMONITORS), 3) << "needs the three-monitor harness (QUILLET_MONITORS)";
    ScrollCapture::SetUp();
  }
  static constexpr RECT kLeftMonitor{-2560, -360, 0, 1080};
};

TEST_F(MultiMonitorScrollCapture, APageOnTheLeftMonitorComesBackRowForRowWithThePillAndTheImageOnIt) {
  const RECT client = page_.ClientScreenRect();
  const RECT region{client.left + kInset, client.top + kInset, client.right - kInset, client.bottom - kInset};
  HWND pill = StartScrollCapture(region);
  ASSERT_NE(pill, nullptr);
  RECT pill_rect{};
  GetWindowRect(pill, &pill_rect);
  EXPECT_EQ(pill_rect.top, region.bottom + 10) << "below the region";
  EXPECT_TRUE(pill_rect.left >= kLeftMonitor.left && pill_rect.right <= kLeftMonitor.right)
      << "the pill from " << pill_rect.left << " to " << pill_rect.right << ", not on the left monitor";
  SaveScreenshot(L"multimon-scroll-capture-left-monitor");
  const POINT centre{(region.left + region.right) / 2, (region.top + region.bottom) / 2};
  int expected = 0;
  for (int i = 0; i < 5; ++i) {
    expected += kRowsPerNotch * 2;
    ASSERT_TRUE(WheelUntil(centre, 2, [&] { return g_offset.load() == expected; })) << "the page did not scroll";
    Sleep(150);
  }
  MoveMouse((pill_rect.left + pill_rect.right) / 2, (pill_rect.top + pill_rect.bottom) / 2);
  MouseButton(true, true);
  MouseButton(true, false);
  HWND overlay = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (overlay = Visible(L"QUILLET_OVERLAY")) != nullptr; }, 15000));
  // The long image opens framed where the region was, its toolbar on the same monitor.
  const RECT virtual_screen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN), 0, 0};
  std::optional<HANDLE> xy, wh;
  ASSERT_TRUE(WaitUntil([&] {
    xy = WindowProperty(overlay, L"QLB_XY");
    wh = WindowProperty(overlay, L"QLB_WH");
    return xy && wh && *wh != nullptr;
  }));
  const auto low = [](HANDLE h) { return static_cast<LONG>(reinterpret_cast<uintptr_t>(h) & 0xFFFF); };
  const auto high = [](HANDLE h) { return static_cast<LONG>((reinterpret_cast<uintptr_t>(h) >> 16) & 0xFFFF); };
  const RECT bar{virtual_screen.left + low(*xy), virtual_screen.top + high(*xy),
                 virtual_screen.left + low(*xy) + low(*wh), virtual_screen.top + high(*xy) + high(*wh)};
  EXPECT_TRUE(bar.left >= kLeftMonitor.left + 4 && bar.right <= kLeftMonitor.right - 4 && bar.top >= kLeftMonitor.top + 4 &&
              bar.bottom <= kLeftMonitor.bottom - 4)
      << "toolbar at " << bar.left << "," << bar.top << "-" << bar.right << "," << bar.bottom;
  WaitUntil([&] { return GetForegroundWindow() == overlay; });
  SaveScreenshot(L"multimon-long-image-left-monitor");
  EmptyClipboardNow();
  PressKey('C', {VK_CONTROL});
  std::optional<std::vector<uint8_t>> dib;
  ASSERT_TRUE(WaitUntil([&] { return (dib = ClipboardDib()).has_value(); }));
  BITMAPINFOHEADER header;
  std::memcpy(&header, dib->data(), sizeof header);
  ASSERT_EQ(header.biWidth, region.right - region.left);
  ASSERT_EQ(header.biHeight, expected + (region.bottom - region.top)) << "every row once: " << expected << " scrolled";
  int first_wrong = -1;
  EXPECT_EQ(WrongRows(*dib, kInset, first_wrong), 0) << "first wrong row " << first_wrong;
}
