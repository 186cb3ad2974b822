// The region pick on the real desktop: a dialog with a button made by another thread, input
// injected with SendInput while this thread sits in PickRegion's own loop, as a user would.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <functional>
#include <thread>
#include <vector>

#include "app/app_state.h"
#include "app/dib_section.h"
#include "output/png_save_win.h"
#include "scroll/region_pick.h"

namespace {

constexpr RECT kDialog{300, 200, 700, 500};
// Relative to the client area, so the button's place on screen also depends on the caption and
// borders; tests ask the window for it.
constexpr RECT kButtonInClient{40, 50, 200, 90};

// Polls about every 10 ms until the condition holds or the time is up. The last check after the
// loop catches a condition that came true during the final sleep, and the unsigned subtraction
// survives a wrap of the tick counter.
bool WaitFor(const std::function<bool()>& condition, DWORD timeout_ms = 10000) {
  DWORD start = GetTickCount();
  while (GetTickCount() - start < timeout_ms) {
    if (condition()) return true;
    Sleep(10);
  }
  return condition();
}

// A captioned window with a push button, pumped by its own thread.
class DialogWindow {
 public:
  // Returns once the button exists, so a test can read both rectangles straight away.
  DialogWindow() {
    thread_ = std::thread([this] { Run(); });
    WaitFor([this] { return button_.load() != nullptr; });
  }
  // A window can be destroyed only by the thread that made it, so the close is posted. The default
  // handler destroys the window, WM_DESTROY posts the quit message, the loop in Run ends and the
  // join returns.
  ~DialogWindow() {
    PostMessageW(window_.load(), WM_CLOSE, 0, 0);
    thread_.join();
  }
  HWND window() const { return window_.load(); }
  RECT ButtonScreenRect() const {
    RECT r{};
    GetWindowRect(button_.load(), &r);
    return r;
  }
  RECT WindowScreenRect() const {
    RECT r{};
    GetWindowRect(window_.load(), &r);
    return r;
  }

 private:
  static LRESULT CALLBACK Proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
  }
  // Creates the windows and pumps them on the same thread, since messages go to the creating
  // thread. The dialog therefore keeps answering while the test thread is inside PickRegion.
  void Run() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = L"PickTestDialog";
    // From the second dialog in a process on, the class already exists and this call fails. The
    // result is ignored because creation by name finds the earlier class.
    RegisterClassW(&wc);
    HWND w = CreateWindowExW(0, wc.lpszClassName, L"Pick test", WS_OVERLAPPED | WS_CAPTION | WS_VISIBLE, kDialog.left,
                             kDialog.top, kDialog.right - kDialog.left, kDialog.bottom - kDialog.top, nullptr, nullptr,
                             wc.hInstance, nullptr);
    HWND b = CreateWindowExW(0, L"BUTTON", L"Press", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, kButtonInClient.left,
                             kButtonInClient.top, kButtonInClient.right - kButtonInClient.left,
                             kButtonInClient.bottom - kButtonInClient.top, w, nullptr, wc.hInstance, nullptr);
    // The window is stored before the button because the constructor waits for the button alone.
    window_ = w;
    button_ = b;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  }
  std::thread thread_;
  std::atomic<HWND> window_{nullptr};
  std::atomic<HWND> button_{nullptr};
};

void Send(INPUT input) { SendInput(1, &input, sizeof input); }

void MoveTo(int x, int y) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  // Absolute input runs from 0 to 65535 across the primary screen. Adding half the screen size
  // rounds to the nearest step: on a width of 1920, x = 650 gives 22198, where plain division
  // would give 22197.
  in.mi.dx = (x * 65535 + GetSystemMetrics(SM_CXSCREEN) / 2) / (GetSystemMetrics(SM_CXSCREEN) - 1);
  in.mi.dy = (y * 65535 + GetSystemMetrics(SM_CYSCREEN) / 2) / (GetSystemMetrics(SM_CYSCREEN) - 1);
  in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  Send(in);
}

// Moves and waits until the pointer rests there: under load a late X motion event of an earlier
// move can put Wine's pointer back, and a release right after would report that place.
void RestAt(int x, int y) {
  for (int attempt = 0; attempt < 40; ++attempt) {
    MoveTo(x, y);
    Sleep(25);
    POINT p{};
    if (GetCursorPos(&p) && p.x == x && p.y == y) {
      Sleep(25);
      // The second look, 25 ms later, catches a pointer that was put back after the first. After
      // 40 attempts the function returns without a report, so the caller has to check the outcome
      // itself.
      if (GetCursorPos(&p) && p.x == x && p.y == y) return;
    }
  }
}

void Mouse(DWORD flags, int wheel = 0) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  // The wheel amount is signed: -120 is stored as 0xFFFFFF88 and read back as negative. Button
  // events leave it at 0.
  in.mi.mouseData = static_cast<DWORD>(wheel);
  Send(in);
}

void Key(WORD vk) {
  INPUT in{};
  in.type = INPUT_KEYBOARD;
  in.ki.wVk = vk;
  Send(in);
  in.ki.dwFlags = KEYEVENTF_KEYUP;
  Send(in);
}

// Null while no pick is open, which the tests also use to see that a pick has ended.
HWND PickWindow() { return FindWindowW(L"QUILLET_REGIONPICK", nullptr); }

// The rectangle the pick paints, from its "QLB_SEL" and "QLB_SELXY" (client = screen here).
RECT Shown() {
  HWND w = PickWindow();
  auto size = reinterpret_cast<uintptr_t>(GetPropW(w, L"QLB_SEL"));
  auto at = reinterpret_cast<uintptr_t>(GetPropW(w, L"QLB_SELXY"));
  // A size of 0 means nothing is framed yet, and the empty rectangle returned matches none that
  // the tests wait for.
  if (w == nullptr || size == 0) return RECT{};
  // Low word x, high word y; the size is packed alike. A frame at 350, 250 measuring 300 by 200
  // comes back as 350, 250, 650, 450.
  LONG x = static_cast<LONG>(at & 0xFFFF), y = static_cast<LONG>(at >> 16 & 0xFFFF);
  return RECT{x, y, x + static_cast<LONG>(size & 0xFFFF), y + static_cast<LONG>(size >> 16 & 0xFFFF)};
}

// 0x00RRGGBB of a screen pixel.
uint32_t ScreenColour(int x, int y) {
  HDC screen = GetDC(nullptr);
  COLORREF c = GetPixel(screen, x, y);
  ReleaseDC(nullptr, screen);
  // COLORREF keeps red in the lowest byte, so the channels are swapped to read like the hex
  // colours in the tests.
  return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
}

// The screen as PNG in the artifacts folder, for a reviewer to look at.
void SaveScreenshot(const wchar_t* name) {
  const char* folder = std::getenv("QUILLET_ARTIFACTS");
  if (folder == nullptr) return;
  // Wine maps drive Z: to the Unix root, so /tmp/out becomes Z:\tmp\out.
  std::wstring path = L"Z:";
  for (const char* c = folder; *c; ++c) path.push_back(*c == '/' ? L'\\' : static_cast<unsigned char>(*c));
  CreateDirectoryW(path.c_str(), nullptr);
  path += std::wstring(L"\\") + name + L".png";
  int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  uint8_t* bits = nullptr;
  HBITMAP dib = CreateTopDown32Dib(w, h, &bits);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, dib);
  BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY);
  // The bitmap has to leave the memory DC before either is deleted, as GDI does not delete a
  // bitmap that is still selected.
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // A screen copy carries no meaningful alpha, so it is set to opaque before the pixels are saved.
  for (size_t i = 3; i < size_t(w) * h * 4; i += 4) bits[i] = 255;
  (void)SavePngWithGdiplus(bits, w, h, path.c_str());
  DeleteObject(dib);
}

bool SameRect(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// Runs the pick on this thread while the script acts from another; the script's verdict is
// returned with the pick. A script that fails ends the pick with Esc so nothing hangs.
struct Outcome {
  RegionPick pick;
  // Written by the script's thread and read after the join, so it needs no lock.
  bool script_ok = false;
};
// PickRegion blocks this thread in its own message loop, so the script needs a second one. It
// starts first and waits until the pick window is visible, since input sent earlier would reach
// whatever is on screen.
Outcome RunPick(const std::function<bool()>& script) {
  Outcome outcome;
  std::thread actor([&] {
    bool ok = WaitFor([] { return PickWindow() != nullptr && IsWindowVisible(PickWindow()); }) && script();
    outcome.script_ok = ok;
    // Posted to the window directly, so it arrives even if the pick does not have the keyboard
    // focus.
    if (!ok && PickWindow() != nullptr) PostMessageW(PickWindow(), WM_KEYDOWN, VK_ESCAPE, 0);
  });
  outcome.pick = PickRegion(GetModuleHandleW(nullptr), L"Pick a region");
  actor.join();
  return outcome;
}

// Repeats the move until the condition holds. Two points one pixel apart guarantee real motion
// even if the pointer already rests on the first, and the condition is checked with the pointer at
// x + 1.
bool Hover(int x, int y, const std::function<bool()>& condition) {
  return WaitFor([&] {
    MoveTo(x, y);
    Sleep(60);
    MoveTo(x + 1, y);
    Sleep(60);
    return condition();
  });
}

// GoogleTest builds a new fixture for each test, so each one gets its own dialog, created before
// SetUp and closed after the test.
class RegionPickTest : public ::testing::Test {
 protected:
  void SetUp() override { g_app.instance = GetModuleHandleW(nullptr); }
  DialogWindow dialog;
};

RECT FromRect(const Rect& r) { return RECT{r.left, r.top, r.right, r.bottom}; }

}  // namespace

TEST_F(RegionPickTest, HoverShowsTheButtonTheWheelWalksOutAndEnterConfirmsTheLevel) {
  const RECT button = dialog.ButtonScreenRect();
  const RECT whole = dialog.WindowScreenRect();
  Outcome o = RunPick([&] {
    int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    if (!Hover(cx, cy, [&] { return SameRect(Shown(), button); })) return false;
    Sleep(200);
    SaveScreenshot(L"region_pick_hover_button");
    // One notch up goes from the button to the window that contains it.
    Mouse(MOUSEEVENTF_WHEEL, WHEEL_DELTA);
    if (!WaitFor([&] { return SameRect(Shown(), whole); })) return false;
    Mouse(MOUSEEVENTF_WHEEL, WHEEL_DELTA);  // already the outermost level
    // Nothing should change here, so there is no condition to wait for; a fixed pause gives a
    // wrong change time to appear.
    Sleep(100);
    if (!SameRect(Shown(), whole)) return false;
    Mouse(MOUSEEVENTF_WHEEL, -WHEEL_DELTA);
    if (!WaitFor([&] { return SameRect(Shown(), button); })) return false;
    Mouse(MOUSEEVENTF_WHEEL, WHEEL_DELTA);
    if (!WaitFor([&] { return SameRect(Shown(), whole); })) return false;
    // Enter comes while the outer level is shown, so the pick must return the whole dialog
    // although the pointer is still over the button.
    Key(VK_RETURN);
    return true;
  });
  ASSERT_TRUE(o.script_ok);
  ASSERT_TRUE(o.pick.success);
  EXPECT_TRUE(SameRect(FromRect(o.pick.rect), whole));
  EXPECT_EQ(o.pick.window, dialog.window());
  EXPECT_EQ(PickWindow(), nullptr);
}

TEST_F(RegionPickTest, AClickConfirmsTheHoveredButton) {
  const RECT button = dialog.ButtonScreenRect();
  Outcome o = RunPick([&] {
    int cx = (button.left + button.right) / 2, cy = (button.top + button.bottom) / 2;
    if (!Hover(cx, cy, [&] { return SameRect(Shown(), button); })) return false;
    // Press and release without a move in between, which makes this a click and not a drag. It
    // ends the pick without Enter.
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
    return true;
  });
  ASSERT_TRUE(o.script_ok);
  ASSERT_TRUE(o.pick.success);
  EXPECT_TRUE(SameRect(FromRect(o.pick.rect), button));
  // The rectangle is the button's, but the window reported is the top-level dialog.
  EXPECT_EQ(o.pick.window, dialog.window());
}

TEST_F(RegionPickTest, ADragFramesARegionAndEnterConfirmsItWithTheWindowAtItsCentre) {
  // Declared outside the script so that the failure message can print the colours last seen.
  std::vector<uint32_t> colours(3, 0);
  Outcome o = RunPick([&] {
    // Drags from bottom right to top left; the frame must still come out with left below right and
    // top below bottom.
    MoveTo(650, 450);
    Sleep(50);
    Mouse(MOUSEEVENTF_LEFTDOWN);
    MoveTo(500, 350);
    // The release fixes the corner, so the pointer has to be at rest there first.
    RestAt(350, 250);
    Mouse(MOUSEEVENTF_LEFTUP);
    if (!WaitFor([&] { return SameRect(Shown(), RECT{350, 250, 650, 450}); })) return false;
    // The green ring 1 and 2 pixels outside, the dark line on the rectangle's own edge.
    if (!WaitFor([&] {
          // Row 300 is well between the frame's top at 250 and bottom at 450, so the three samples
          // cross the left side away from the corners.
          colours = {ScreenColour(348, 300), ScreenColour(349, 300), ScreenColour(350, 300)};
          return colours == std::vector<uint32_t>{0x00FF80, 0x00FF80, 0x0E1014};
        }))
      return false;
    SaveScreenshot(L"region_pick_framed");
    Key(VK_RETURN);
    return true;
  });
  ASSERT_TRUE(o.script_ok) << Shown().left << " colours " << std::hex << colours[0] << " " << colours[1] << " " << colours[2];
  ASSERT_TRUE(o.pick.success);
  EXPECT_TRUE(SameRect(FromRect(o.pick.rect), (RECT{350, 250, 650, 450})));
  // The centre, 500, 350, lies inside the dialog, which spans 300 to 700 and 200 to 500.
  EXPECT_EQ(o.pick.window, dialog.window());
}

TEST_F(RegionPickTest, EscRightClickAndF2EndThePickWithoutARegion) {
  // Esc and the right click are injected as real input, while F2 is posted as the hotkey message,
  // so the test needs no registered hotkey.
  struct Case {
    const char* name;
    std::function<void()> act;
  } cases[] = {
      {"Esc", [] { Key(VK_ESCAPE); }},
      {"right click", [] { Mouse(MOUSEEVENTF_RIGHTDOWN); Mouse(MOUSEEVENTF_RIGHTUP); }},
      {"F2", [] { PostMessageW(PickWindow(), WM_HOTKEY, kHotkeyGifToggle, MAKELPARAM(0, VK_F2)); }},
  };
  const RECT button = dialog.ButtonScreenRect();
  for (const Case& c : cases) {
    Outcome o = RunPick([&] {
      // The button is framed before the cancel, so a failed pick comes from the cancel and not
      // from having nothing to confirm.
      if (!Hover((button.left + button.right) / 2, (button.top + button.bottom) / 2,
                 [&] { return SameRect(Shown(), button); }))
        return false;
      c.act();
      return true;
    });
    EXPECT_TRUE(o.script_ok) << c.name;
    EXPECT_FALSE(o.pick.success) << c.name;
    EXPECT_EQ(PickWindow(), nullptr) << c.name;
  }
}

namespace {

std::vector<RECT> FrameStripRects() {
  std::vector<RECT> rects;
  // Passing the previous handle continues the search behind it among the top-level windows, and
  // null ends the walk.
  for (HWND w = FindWindowExW(nullptr, nullptr, L"QUILLET_REGIONFRAME", nullptr); w != nullptr;
       w = FindWindowExW(nullptr, w, L"QUILLET_REGIONFRAME", nullptr)) {
    RECT r{};
    GetWindowRect(w, &r);
    rects.push_back(r);
  }
  return rects;
}

// Searches the list regardless of order, because the windows come back in stacking order.
bool HasRect(const std::vector<RECT>& rects, const RECT& r) {
  for (const RECT& x : rects)
    if (SameRect(x, r)) return true;
  return false;
}

}  // namespace

TEST(RegionFrameWindows, FourClickThroughStripsInTheColourAndNoneOffTheScreen) {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  // A region one pixel wide gets no frame, and the result is null.
  EXPECT_EQ(ShowRegionFrame(instance, Rect{100, 100, 101, 300}, 0x80FF00), nullptr);

  RegionFrame* frame = ShowRegionFrame(instance, Rect{100, 100, 400, 300}, 0x80FF00);
  ASSERT_NE(frame, nullptr);
  std::vector<RECT> strips = FrameStripRects();
  ASSERT_EQ(strips.size(), 4u);
  // The strips are 4 pixels thick and lie outside the region. The top one runs from 96 to 404 and
  // so covers the corners, while the right one spans just the region's height, 100 to 300.
  EXPECT_TRUE(HasRect(strips, RECT{96, 96, 404, 100}));
  EXPECT_TRUE(HasRect(strips, RECT{400, 100, 404, 300}));
  HWND strip = FindWindowW(L"QUILLET_REGIONFRAME", nullptr);
  LONG_PTR ex = GetWindowLongPtrW(strip, GWL_EXSTYLE);
  EXPECT_TRUE((ex & WS_EX_TRANSPARENT) && (ex & WS_EX_NOACTIVATE) && (ex & WS_EX_TOPMOST));
  EXPECT_EQ(SendMessageW(strip, WM_NCHITTEST, 0, MAKELPARAM(98, 98)), HTTRANSPARENT);
  EXPECT_EQ(SendMessageW(strip, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
  // The strips belong to this thread, so their paint messages are handled only if the wait pumps
  // them.
  EXPECT_TRUE(WaitFor([] {
    MSG m;
    while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&m);
    // The frame colour 0x80FF00 is a COLORREF with blue on top, so it reads back as 0x00FF80. Row
    // 96 is the outermost of the top strip and is dark.
    return ScreenColour(250, 98) == 0x00FF80 && ScreenColour(250, 96) == 0x0C0E12;
  })) << std::hex << ScreenColour(250, 98);
  HideRegionFrame(frame);
  EXPECT_TRUE(FrameStripRects().empty());

  // Touching the top-left corner of the screen: no strip above or to the left.
  frame = ShowRegionFrame(instance, Rect{0, 0, 300, 200}, 0x4650E6);
  strips = FrameStripRects();
  // The strips above and to the left would lie off the screen, which leaves the right and bottom
  // ones. The bottom strip starts at 0 instead of -4.
  EXPECT_EQ(strips.size(), 2u);
  EXPECT_TRUE(HasRect(strips, RECT{0, 200, 304, 204}));
  HideRegionFrame(frame);
  // Null has to be accepted, since ShowRegionFrame returns it for a region that is too small.
  HideRegionFrame(nullptr);
}
