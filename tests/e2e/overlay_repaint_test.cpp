// The overlay repaints only what changed: after hovers, drags and key nudges, and after every
// step of annotating (shapes, strokes, text, select, move, resize, undo), its back buffer and the
// screen equal a full repaint of the same state, pixel for pixel. Its fade-in goes by the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <functional>
#include <iterator>
#include <map>

#include "tests/e2e/driver.h"
#include "tests/e2e/toolbar_driver.h"

using namespace driver;

namespace {

constexpr int kCaptureHotkey = 1001;

std::optional<std::pair<int, int>> Packed(HWND overlay, const wchar_t* name) {
  std::optional<HANDLE> value = WindowProperty(overlay, name);
  if (!value) return std::nullopt;
  auto bits = reinterpret_cast<uintptr_t>(*value);
  return std::pair<int, int>{static_cast<int>(bits & 0xFFFF), static_cast<int>((bits >> 16) & 0xFFFF)};
}

struct FadeSample {
  unsigned elapsed_ms, step_ms, alpha;
};

// "QLB_FADE": the elapsed milliseconds from bit 28 up, the step's milliseconds in bits 8..27,
// the alpha in bits 0..7.
std::optional<FadeSample> ReadFade(HWND overlay) {
  std::optional<HANDLE> value = WindowProperty(overlay, L"QLB_FADE");
  if (!value || *value == nullptr) return std::nullopt;
  const auto bits = reinterpret_cast<uintptr_t>(*value);
  return FadeSample{static_cast<unsigned>(bits >> 28), static_cast<unsigned>((bits >> 8) & 0xFFFFF),
                    static_cast<unsigned>(bits & 0xFF)};
}

unsigned AlphaAt(unsigned ms) { return ms / 16 * 26 > 254 ? 255 : ms / 16 * 26; }

class OverlayRepaint : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    DeleteQuilletSettings();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
    // The program answers the paint check only with this in its environment.
    SetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", L"1");
    MoveMouse(1000, 700);
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", nullptr);
    DeleteQuilletSettings();
  }
  HWND OpenOverlay() {
    quillet_.PostHotkey(kCaptureHotkey);
    HWND overlay = nullptr;
    WaitUntil([&] {
      for (HWND w : FindWindowsOfClass(L"QUILLET_OVERLAY", quillet_.pid()))
        if (IsWindowVisible(w)) overlay = w;
      return overlay != nullptr;
    });
    if (overlay != nullptr) WaitUntil([&] { return GetForegroundWindow() == overlay; });
    return overlay;
  }
  // Pixels of the back buffer unlike a full repaint of the same state; where they lie is printed.
  static LRESULT Unlike(HWND overlay) {
    DWORD_PTR result = ~DWORD_PTR{0};
    SendMessageTimeoutW(overlay, RegisterWindowMessageW(L"QUILLET_PAINT_CHECK"), 0, 0, SMTO_NORMAL, 10000, &result);
    if (result != 0) {
      const std::optional<std::pair<int, int>> lt = Packed(overlay, L"QLB_UNLIKE_LT"), rb = Packed(overlay, L"QLB_UNLIKE_RB");
      if (lt && rb) printf("unlike a full repaint within (%d,%d)-(%d,%d)\n", lt->first, lt->second, rb->first, rb->second);
    }
    return static_cast<LRESULT>(result);
  }
  bool Shows(HWND overlay, const RECT& r, DWORD timeout_ms = kDefaultTimeoutMs) {
    return WaitUntil([&] {
      return Packed(overlay, L"QLB_SEL") == std::pair<int, int>{int(r.right - r.left), int(r.bottom - r.top)} &&
             Packed(overlay, L"QLB_SELXY") == std::pair<int, int>{int(r.left), int(r.top)};
    }, timeout_ms);
  }
  // Moves the pointer to (x, y) until the condition holds: under load a late X motion event of an
  // earlier move can put Wine's pointer back a step.
  static bool MoveUntil(int x, int y, const std::function<bool()>& condition) {
    for (int attempt = 0; attempt < 15; ++attempt) {
      MoveMouse(x, y);
      if (WaitUntil(condition, 300)) return true;
    }
    return false;
  }
  QuilletProcess quillet_;
};

}  // namespace

TEST_F(OverlayRepaint, AfterHoversDragsAndNudgesTheFrameEqualsAFullRepaint) {
  TestPatternWindow first(200, 150, 500, 400);
  TestPatternWindow second(900, 300, 600, 450);
  ASSERT_TRUE(first.WaitShown());
  ASSERT_TRUE(second.WaitShown());
  ASSERT_TRUE(quillet_.Start());
  ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
  WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
  MoveMouse(1700, 950);
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  ASSERT_EQ(Unlike(overlay), 0) << "after the start";

  ASSERT_TRUE(HoverUntil(400, 300, [&] { return Packed(overlay, L"QLB_SELXY") == std::pair<int, int>{200, 150}; }));
  EXPECT_EQ(Unlike(overlay), 0) << "hovering the first window";
  // Faded in: the window's pixels show at full brightness (the fade timer waits for idle moments).
  ASSERT_TRUE(WaitUntil([&] {
    return GrabScreen(RECT{400, 300, 401, 301})[0] == TestPatternWindow::ExpectedColour(200, 150);
  })) << "never faded in";
  ASSERT_TRUE(HoverUntil(1200, 500, [&] { return Packed(overlay, L"QLB_SELXY") == std::pair<int, int>{900, 300}; }));
  EXPECT_EQ(Unlike(overlay), 0) << "hovering the second window";

  // A new frame dragged in steps, checked while the press is held (guide lines, magnifier).
  MoveMouse(300, 250);
  MouseButton(true, true);
  for (int step = 1; step <= 6; ++step) MoveMouse(300 + 150 * step, 250 + 58 * step);
  ASSERT_TRUE(WaitUntil([&] { return Packed(overlay, L"QLB_SEL") == std::pair<int, int>{900, 348}; }));
  EXPECT_EQ(Unlike(overlay), 0) << "dragging a new frame";
  MoveMouse(1201, 599);
  ASSERT_TRUE(WaitUntil([&] { return Packed(overlay, L"QLB_SEL") == std::pair<int, int>{901, 349}; }));
  EXPECT_EQ(Unlike(overlay), 0) << "one more pixel";
  MouseButton(true, false);
  ASSERT_TRUE(WaitUntil([&] { return WindowProperty(overlay, L"QLB_CELL").has_value(); })) << "framed";
  EXPECT_EQ(Unlike(overlay), 0) << "framed";

  // On the bottom-right handle (over the second window) the magnifier shows; dragging the handle
  // resizes by a pixel at a time.
  RECT framed{300, 250, 1201, 599};
  MoveMouse(1100, 500);
  ASSERT_TRUE(WaitUntil([&] { return !WindowProperty(overlay, L"QLB_PIX").value_or(nullptr); }));
  const uintptr_t under = TestPatternWindow::ExpectedColour(1200 - 900, 598 - 300);
  ASSERT_TRUE(MoveUntil(1200, 598, [&] { return WindowProperty(overlay, L"QLB_PIX").value_or(nullptr) == (HANDLE)under; }));
  EXPECT_EQ(Unlike(overlay), 0) << "on a handle";
  MouseButton(true, true);
  MoveMouse(1201, 599);
  framed.right = 1203;
  framed.bottom = 601;
  ASSERT_TRUE(MoveUntil(1203, 601, [&] { return Shows(overlay, framed, 0); }));
  MouseButton(true, false);
  EXPECT_EQ(Unlike(overlay), 0) << "after a handle drag";
  MoveMouse(600, 400);
  ASSERT_TRUE(WaitUntil([&] { return !WindowProperty(overlay, L"QLB_PIX").value_or(nullptr); })) << "magnifier gone";
  EXPECT_EQ(Unlike(overlay), 0) << "off the handle";

  struct Nudge {
    WORD vk;
    std::initializer_list<WORD> modifiers;
    RECT after;
  } nudges[] = {{VK_LEFT, {}, {299, 250, 1202, 601}},
                {VK_DOWN, {VK_CONTROL}, {299, 250, 1202, 602}},
                {VK_RIGHT, {VK_SHIFT}, {299, 250, 1201, 602}}};
  for (const Nudge& n : nudges) {
    PressKey(n.vk, n.modifiers);
    ASSERT_TRUE(Shows(overlay, n.after)) << "after the key " << n.vk;
    EXPECT_EQ(Unlike(overlay), 0) << "after the key " << n.vk;
  }

  // Hovering toolbar buttons repaints the toolbar's area alone, and exactly.
  const std::optional<std::pair<int, int>> bar = Packed(overlay, L"QLB_XY");
  ASSERT_TRUE(bar);
  RECT button{};
  std::vector<uint32_t> unlit;
  for (int position : {0, 1, 5}) {
    const int x = bar->first + static_cast<int>((18 + 26 * position) * 0.8f), y = bar->second + 13;
    button = RECT{x - 9, y - 9, x + 10, y + 10};
    unlit = GrabScreen(button);
    MoveMouse(x, y);
    EXPECT_TRUE(WaitUntil([&] { return GrabScreen(button) != unlit; })) << "button " << position << " lights up";
    EXPECT_EQ(Unlike(overlay), 0) << "hovering toolbar button " << position;
  }
  MoveMouse(600, 400);
  EXPECT_TRUE(WaitUntil([&] { return GrabScreen(button) == unlit; })) << "the last button goes out";
  EXPECT_EQ(Unlike(overlay), 0) << "off the toolbar";

  // The screen likewise: what the incremental updates left on it equals a full repaint's.
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  std::vector<uint32_t> incremental = GrabScreen(screen);
  SaveScreenshot(L"overlay-repaint-incremental");
  SendMessageW(overlay, RegisterWindowMessageW(L"QUILLET_PAINT_CHECK"), 1, 0);
  // The full repaint has reached the window when the message returns; the display may show it a
  // moment later, so the screen must stay as it was for a while.
  std::vector<uint32_t> full;
  bool changed = WaitUntil([&] {
    full = GrabScreen(screen);
    return full != incremental;
  }, 1500);
  size_t differ = 0;
  RECT box{INT_MAX, INT_MAX, -1, -1};
  const int width = screen.right;
  for (size_t i = 0; i < full.size() && i < incremental.size(); ++i) {
    if (full[i] == incremental[i]) continue;
    if (differ++ == 0) printf("first: %08x vs %08x\n", incremental[i], full[i]);
    int x = static_cast<int>(i % width), y = static_cast<int>(i / width);
    box = RECT{std::min<LONG>(box.left, x), std::min<LONG>(box.top, y), std::max<LONG>(box.right, x + 1),
               std::max<LONG>(box.bottom, y + 1)};
  }
  EXPECT_FALSE(changed) << differ << " screen pixels differ from a full repaint, within (" << box.left << ","
                        << box.top << ")-(" << box.right << "," << box.bottom << ")";
  SaveScreenshot(L"overlay-repaint-after-nudges");
}

namespace {

// Waits until the screen in `area` no longer shows `before`.
bool ScreenChanges(const RECT& area, const std::vector<uint32_t>& before) {
  return WaitUntil([&] { return GrabScreen(area) != before; });
}

}  // namespace

TEST_F(OverlayRepaint, AfterEveryEditingStepTheFrameEqualsAFullRepaint) {
  using toolbar_driver::Bar;
  using toolbar_driver::Click;
  TestPatternWindow pattern(200, 150, 900, 620);
  ASSERT_TRUE(pattern.WaitShown());
  ASSERT_TRUE(quillet_.Start());
  ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
  WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  Drag(250, 200, 1050, 640);
  auto prop = [&](const wchar_t* name) {
    return reinterpret_cast<uintptr_t>(WindowProperty(overlay, name).value_or(nullptr));
  };
  ASSERT_TRUE(WaitUntil([&] { return prop(L"QLB_BAR") == 1; })) << "framed";
  const Bar bar{static_cast<int>(prop(L"QLB_XY") & 0xFFFF), static_cast<int>(prop(L"QLB_XY") >> 16),
                static_cast<int>(prop(L"QLB_WH") & 0xFFFF), static_cast<int>(prop(L"QLB_WH") >> 16)};
  MoveMouse(1800, 60);
  const LONG px = static_cast<LONG>(bar.x + 318 * toolbar_driver::kD), py = bar.y + 3;
  ASSERT_TRUE(WaitUntil([&] {
    std::vector<uint32_t> p = GrabScreen(RECT{px, py, px + 1, py + 1});
    return !p.empty() && toolbar_driver::NearRgb(p[0], 0xFFFFFF, 12);
  })) << "faded in";
  EXPECT_EQ(Unlike(overlay), 0) << "framed";
  auto choose = [&](int position, uintptr_t tool) {
    Click(bar.Button(position));
    return WaitUntil([&] { return prop(L"QLB_TOOL") == tool; });
  };
  auto count_becomes = [&](uintptr_t n) { return WaitUntil([&] { return prop(L"QLB_ANN") == n; }); };

  // A rectangle, checked while it is dragged out and once dropped (then selected).
  ASSERT_TRUE(choose(5, 6));
  const RECT shapes{280, 230, 700, 420};
  std::vector<uint32_t> before = GrabScreen(shapes);
  DragThrough({{300, 250}, {350, 290}, {420, 330}}, false);
  ASSERT_TRUE(ScreenChanges(shapes, before));
  EXPECT_EQ(Unlike(overlay), 0) << "dragging out a rectangle";
  ReleaseAt(450, 350);
  ASSERT_TRUE(count_becomes(1));
  EXPECT_EQ(Unlike(overlay), 0) << "rectangle";

  ASSERT_TRUE(choose(4, 4));
  DragThrough({{520, 260}, {580, 300}, {660, 340}});
  ASSERT_TRUE(count_becomes(2));
  EXPECT_EQ(Unlike(overlay), 0) << "arrow";

  // A pen stroke, checked while it grows (its taper runs over every point) and when finished.
  ASSERT_TRUE(choose(2, 3));
  const RECT strokes{280, 430, 1000, 630};
  before = GrabScreen(strokes);
  DragThrough({{300, 450}, {340, 470}, {380, 500}, {420, 480}, {470, 520}, {520, 500}}, false);
  ASSERT_TRUE(ScreenChanges(strokes, before));
  Sleep(100);
  EXPECT_EQ(Unlike(overlay), 0) << "a pen stroke in progress";
  ReleaseAt(560, 540);
  ASSERT_TRUE(count_becomes(3));
  EXPECT_EQ(Unlike(overlay), 0) << "pen stroke";

  // A long pen stroke, back and forth in rows: while it grows only its new segments are
  // repainted (its older pixels keep a taper a fraction of a pixel off), and once released the
  // frame equals a full repaint again.
  const RECT long_stroke{590, 565, 910, 640};
  before = GrabScreen(long_stroke);
  MoveMouse(600, 575);
  MouseButton(true, true);
  POINT last{600, 575};
  for (int i = 1; i < 400; ++i) {  // a point per move: each move waits until the pointer is there
    const int phase = (i * 3) % 600;
    last = POINT{600 + (phase < 300 ? phase : 600 - phase), 575 + (i / 100) * 12};
    MoveMouse(last.x, last.y);
  }
  const RECT newest{last.x - 6, last.y - 6, last.x + 6, last.y + 6};
  EXPECT_TRUE(WaitUntil([&] {
    return toolbar_driver::CountNear(GrabScreen(newest), 0xDE3636, 40) >= 4;
  })) << "the newest segment is on screen while the stroke grows";
  ReleaseAt(last.x, last.y);
  ASSERT_TRUE(count_becomes(4));
  ASSERT_TRUE(ScreenChanges(long_stroke, before));
  EXPECT_EQ(Unlike(overlay), 0) << "a long pen stroke";

  // A translucent marker stroke that crosses itself and the pen stroke, checked while it grows
  // (each point repaints its own segment) and when finished.
  ASSERT_TRUE(choose(3, 14));
  DragThrough({{600, 450}, {700, 560}, {760, 470}, {640, 520}, {480, 510}, {420, 600}}, false);
  Sleep(100);
  EXPECT_EQ(Unlike(overlay), 0) << "a marker stroke in progress";
  ReleaseAt(420, 600);
  ASSERT_TRUE(count_becomes(5));
  EXPECT_EQ(Unlike(overlay), 0) << "marker stroke";

  // A text box: opened, typed into, committed by a click elsewhere.
  ASSERT_TRUE(choose(6, 8));
  Click({800, 300});
  HWND edit = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (HWND w : FindWindowsOfClass(L"Edit", quillet_.pid()))
      if (IsWindowVisible(w)) edit = w;
    return edit != nullptr;
  })) << "text box";
  WaitUntil([&] { return GetForegroundWindow() == edit; }, 2000);
  EXPECT_TRUE(WaitUntil([&] { return Unlike(overlay) == 0; }, 3000)) << "an empty text box";
  TypeText(L"Repaint 字");
  ASSERT_TRUE(WaitUntil([&] {
    wchar_t text[64] = {};
    SendMessageW(edit, WM_GETTEXT, 64, reinterpret_cast<LPARAM>(text));
    return std::wstring(text) == L"Repaint 字";
  }));
  // The box repaints on a refresh message it posts to itself after each change, which the check
  // may overtake: wait for it. A wrong repaint would stay wrong, as nothing else paints meanwhile.
  EXPECT_TRUE(WaitUntil([&] { return Unlike(overlay) == 0; }, 3000)) << "typing";
  Click({950, 600});
  ASSERT_TRUE(count_becomes(6));
  EXPECT_EQ(Unlike(overlay), 0) << "text committed";

  // Select the rectangle by its outline and move it, checked while it is dragged.
  before = GrabScreen(shapes);
  DragThrough({{300, 300}, {310, 307}, {320, 314}}, false);
  ASSERT_TRUE(ScreenChanges(shapes, before)) << "the rectangle moves";
  EXPECT_EQ(Unlike(overlay), 0) << "moving the rectangle";
  ReleaseAt(330, 320);
  Sleep(100);
  EXPECT_EQ(Unlike(overlay), 0) << "moved";

  // Its bottom-right corner (now 480, 370) dragged out.
  const RECT grown{470, 360, 560, 430};
  before = GrabScreen(grown);
  DragThrough({{484, 374}, {510, 390}, {544, 414}});
  ASSERT_TRUE(ScreenChanges(grown, before)) << "the rectangle grows";
  Sleep(100);
  EXPECT_EQ(Unlike(overlay), 0) << "resized";

  // Undo takes the text away.
  const RECT text_area{780, 280, 1000, 360};
  before = GrabScreen(text_area);
  PressKey('Z', {VK_CONTROL});
  ASSERT_TRUE(ScreenChanges(text_area, before)) << "undo";
  EXPECT_EQ(Unlike(overlay), 0) << "undo";
  SaveScreenshot(L"overlay-repaint-editing");

  // With an annotation selected a frame handle shows no magnifier; once it is deleted, it does.
  Click({330, 340});
  MoveMouse(1049, 639);
  Sleep(300);
  EXPECT_EQ(prop(L"QLB_PIX"), 0u) << "no magnifier on a frame handle while an annotation is selected";
  PressKey(VK_DELETE);
  EXPECT_TRUE(WaitUntil([&] { return prop(L"QLB_PIX") != 0; })) << "the magnifier once nothing is selected";
  EXPECT_EQ(Unlike(overlay), 0) << "magnifier over the annotations";
}

// The overlay fades in by the clock: each step's alpha is the one for the time its frame reaches
// the screen (+26 per 16 ms, full at 160 ms), also where every step takes longer than its 16 ms,
// as each does under Wine, so the fade ends at about 160 ms instead of after ten slow steps.
TEST_F(OverlayRepaint, TheFadeTakesEachStepsAlphaFromTheTimeItsFrameIsShown) {
  ASSERT_TRUE(quillet_.Start());
  ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
  HWND overlay = OpenOverlay();
  ASSERT_NE(overlay, nullptr);
  // Every step seen until the fade is full, by its time.
  std::map<unsigned, FadeSample> steps;
  ASSERT_TRUE(WaitUntil([&] {
    std::optional<FadeSample> s = ReadFade(overlay);
    if (s) steps[s->elapsed_ms] = *s;
    return s && s->alpha == 255;
  }));
  ASSERT_FALSE(steps.empty());
  unsigned last_alpha = 0;
  for (const auto& [elapsed, s] : steps) {
    EXPECT_EQ(s.alpha, AlphaAt(s.elapsed_ms + s.step_ms)) << "at " << s.elapsed_ms << " ms, step " << s.step_ms << " ms";
    EXPECT_GE(s.alpha, last_alpha) << "at " << s.elapsed_ms << " ms";
    last_alpha = s.alpha;
  }
  // The fade ended with the first step whose frame lands at 160 ms or later.
  const FadeSample& full = steps.rbegin()->second;
  EXPECT_GE(full.elapsed_ms + full.step_ms, 160u);
  if (steps.size() > 1) {
    const FadeSample& before = std::next(steps.rbegin())->second;
    EXPECT_LT(before.elapsed_ms + before.step_ms, 160u);
  }
  quillet_.PostQuit();
  EXPECT_TRUE(quillet_.WaitForExit().has_value());
}
