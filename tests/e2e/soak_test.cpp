// Long use: rounds of what users do every day (capture, annotate, type, copy; pin, move, zoom,
// fade, re-edit and close a pin; clipboard pins of a picture and of a text; a short GIF
// recording; a short long-page capture; the tray menu), measured after each round from outside
// (private bytes, working set, handles) and through the test hook (GDI objects of the process,
// GDI+ objects and bitmaps of the program's owning wrappers). After a warm-up every round must
// leave the program as it found it. QUILLET_SOAK_ROUNDS sets the measured rounds (scripts/soak.sh
// runs hundreds); each round's figures go to artifacts/soak/rounds.csv.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/e2e/pins_support.h"
#include "tests/e2e/toolbar_driver.h"

using namespace toolbar_driver;
namespace fs = std::filesystem;

namespace {

// The warm-up fills what the program makes once and keeps (the emoji cache, the font list, a
// system thread or two that Wine starts on first need): at least two rounds, and then more, up
// to six, until a round leaves the counts as the one before.
constexpr int kLeastWarmUpRounds = 2, kMostWarmUpRounds = 6;
constexpr int kShortRounds = 3;
// Heap and allocator pages settle slowly: memory may wander this much round to round without
// anything being kept. The counts must not move at all.
constexpr uint64_t kMemoryToleranceBytes = 12u << 20;

constexpr int kPageX = 1100, kPageY = 150, kPageW = 420, kPageH = 320;
constexpr int kPageRows = 3000, kRowsPerNotch = 40;
constexpr int kCommandScrollCapture = 410;
constexpr UINT kTrayCallback = WM_APP + 1;

std::atomic<int> g_page_offset{0};

uint32_t PageColour(int x, int row) {
  return ((static_cast<uint32_t>(row) & 0xFF) << 16) | ((static_cast<uint32_t>(row >> 8) * 40 + (x & 0x1F)) & 0xFF) << 8 |
         ((static_cast<uint32_t>(row) * 37 + static_cast<uint32_t>(x) * 3) & 0xFF);
}

// A borderless page that the wheel scrolls by 40 rows a notch, each row unlike the others.
class ScrollingPage : public DriverWindow {
 public:
  ScrollingPage() { Launch(); }
  ~ScrollingPage() override = default;

 private:
  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
      case WM_MOUSEWHEEL: {
        const int notches = GET_WHEEL_DELTA_WPARAM(wparam) / WHEEL_DELTA;
        g_page_offset = std::clamp(g_page_offset.load() - notches * kRowsPerNotch, 0, kPageRows - kPageH);
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        return 0;
      }
      case WM_ERASEBKGND:
        return 1;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        const int offset = g_page_offset.load();
        PaintColours(dc, kPageW, kPageH, [offset](int x, int y) { return PageColour(x, y + offset); });
        EndPaint(window, &paint);
        return 0;
      }
      case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wparam, lparam);
  }
  HWND Create() override {
    return CreatePopup(L"DRIVER_SOAK_PAGE", L"Page", Proc, RECT{kPageX, kPageY, kPageX + kPageW, kPageY + kPageH});
  }
};

struct RoundFigures {
  ProcessUse use;
  int64_t gdi = 0, gdiplus = 0, owned_bitmaps = 0;
};

int MeasuredRounds() {
  char value[16] = {};
  if (GetEnvironmentVariableA("QUILLET_SOAK_ROUNDS", value, sizeof value) == 0) return kShortRounds;
  return std::max(1, atoi(value));
}

class Soak : public ToolbarFixture {
 protected:
  void SetUp() override {
    ToolbarFixture::SetUp();
    ASSERT_TRUE(page_.WaitShown());
    scratch_ = fs::path(TempFolder()) / ("quillet-soak-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
    SetText(kQuilletKey, L"SaveDir", scratch_.wstring());
    // A recording is handed to the file manager: here a recorder that only notes the call.
    const std::wstring exe = QuilletExePath();
    SetText(kTemplateKey, L"RevealTemplate",
            L"\"" + exe.substr(0, exe.rfind(L'\\')) + L"\\reveal_recorder.exe\" --select \"{file}\"");
    SetEnvironmentVariableW(L"QUILLET_RECORD_FILE", (scratch_ / "revealed.txt").c_str());
    SetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", L"1");
    Start();
    SetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", nullptr);
  }
  void TearDown() override {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kTemplateKey, L"RevealTemplate");
    SetEnvironmentVariableW(L"QUILLET_RECORD_FILE", nullptr);
    quillet_.Stop();  // it saves its pins as it ends: they are removed after that, not before
    pins_support::ClearPinsFolder();
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
    ToolbarFixture::TearDown();
  }

  HWND Visible(const wchar_t* class_name) const {
    for (HWND w : FindWindowsOfClass(class_name, quillet_.pid()))
      if (IsWindowVisible(w)) return w;
    return nullptr;
  }
  static POINT At(int x, int y) { return {kRegion.left + x, kRegion.top + y}; }
  // Notes the first step of a round that did not happen, for the round's failure message.
  bool Did(bool happened, const char* step) {
    if (!happened && failed_step_.empty()) failed_step_ = step;
    return happened;
  }
  static bool DragShape(HWND overlay, POINT from, POINT to, uintptr_t count) {
    DragThrough({from, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2}, to});
    return AnnotationCountBecomes(overlay, count);
  }
  // Enter copies and closes: the clipboard then holds the picture.
  bool CopyWithEnter(HWND overlay) {
    EmptyClipboardNow();
    PressKey(VK_RETURN);
    return WaitUntil([&] { return !IsWindow(overlay); }) && WaitUntil([] { return ClipboardDib().has_value(); });
  }

  bool CaptureAnnotateAndCopy() {
    HWND overlay = Frame(kRegion);
    if (!Did(overlay != nullptr, "F1 and a drag frame the region")) return false;
    const Bar bar = BarOf(overlay);
    if (!Did(ChooseTool(overlay, bar, kRectangleTool) && DragShape(overlay, At(20, 20), At(120, 90), 1), "a rectangle"))
      return false;
    if (!Did(ChooseTool(overlay, bar, kArrowTool) && DragShape(overlay, At(150, 30), At(260, 120), 2), "an arrow"))
      return false;
    if (!Did(ChooseTool(overlay, bar, kNumberTool), "the number tool")) return false;
    Click(At(330, 40));
    if (!Did(AnnotationCountBecomes(overlay, 3), "a number badge")) return false;
    if (!Did(ChooseTool(overlay, bar, kTextTool), "the text tool")) return false;
    Click(At(40, 140));
    HWND edit = WaitTextBox(quillet_.pid());
    if (!Did(edit != nullptr, "the text box opens")) return false;
    TypeText(L"soak 字");
    if (!Did(WaitUntil([&] { return TextOf(edit) == L"soak 字"; }), "the typed text")) return false;
    Click(At(300, 170));  // elsewhere: commits
    if (!Did(AnnotationCountBecomes(overlay, 4) && WaitUntil([&] { return TextBoxWindow(quillet_.pid()) == nullptr; }),
             "a click elsewhere commits the text"))
      return false;
    return Did(CopyWithEnter(overlay), "Enter copies and closes");
  }

  HWND NewPin(const std::function<void()>& make) {
    const std::vector<HWND> before = pins_support::PinWindows(quillet_.pid());
    make();
    HWND pin = nullptr;
    WaitUntil([&] {
      for (HWND w : pins_support::PinWindows(quillet_.pid()))
        if (std::find(before.begin(), before.end(), w) == before.end()) pin = w;
      return pin != nullptr;
    });
    return pin;
  }
  // A click gives the pin the keyboard.
  bool FocusPin(HWND pin) {
    const RECT box = pins_support::WindowBox(pin);
    MoveMouse(box.left + 12, box.top + 12);
    MouseButton(true, true);
    MouseButton(true, false);
    return WaitUntil([&] { return GetForegroundWindow() == pin; }, 3000);
  }
  // Esc on a focused pin closes it, and its file goes.
  bool ClosePin(HWND pin) {
    if (!Did(FocusPin(pin), "a click gives the pin the keyboard")) return false;
    PressKey(VK_ESCAPE);
    return Did(WaitUntil([&] { return !IsWindow(pin); }), "Esc closes the pin") &&
           Did(WaitUntil([] { return pins_support::ReadPinFiles().empty(); }), "the closed pin's file goes");
  }

  bool PinMoveZoomFadeReEditAndClose() {
    HWND overlay = nullptr;
    HWND pin = NewPin([&] {
      overlay = Frame(kRegion);
      if (overlay != nullptr) PressKey(VK_SPACE);
    });
    if (!Did(pin != nullptr && WaitUntil([&] { return !IsWindow(overlay); }), "Space pins the framed region"))
      return false;
    // The pin shows before its file is written: a drag waits until the program is done with it.
    if (!Did(WaitUntil([] { return pins_support::ReadPinFiles().size() == 1; }), "the new pin's file")) return false;
    RECT box = pins_support::WindowBox(pin);
    // Where the pin lands is the pin scenarios' matter: under Wine and openbox a pin being dragged
    // now and then loses the mouse capture and is put at the screen's corner by the window system.
    // Here it only has to move.
    Drag(box.left + 40, box.top + 40, box.left + 140, box.top + 90);
    if (!Did(WaitUntil([&] { return pins_support::WindowBox(pin).left != box.left; }), "a drag moves the pin"))
      return false;
    box = pins_support::WindowBox(pin);
    MoveMouse(box.left + 10, box.top + 10);
    pins_support::Wheel(120);
    const auto wider = [&] { return pins_support::WindowBox(pin).right - pins_support::WindowBox(pin).left > box.right - box.left; };
    if (!Did(WaitUntil(wider), "the wheel zooms the pin")) return false;
    pins_support::Wheel(-120, true);
    // Enter on the focused pin opens the editor on it; a rectangle, then Enter copies and
    // gives the pin its new picture.
    if (!Did(FocusPin(pin), "a click gives the pin the keyboard")) return false;
    PressKey(VK_RETURN);
    HWND editor = nullptr;
    if (!Did(WaitUntil([&] { return (editor = Visible(L"QUILLET_OVERLAY")) != nullptr; }) && WaitForToolbar(editor),
             "Enter opens the pin's editor with its toolbar"))
      return false;
    const Bar bar = BarOf(editor);
    if (!Did(ChooseTool(editor, bar, kRectangleTool), "the rectangle tool on the pin")) return false;
    RECT pin_area{};
    GetWindowRect(pin, &pin_area);
    const POINT from{pin_area.left + 20, pin_area.top + 20}, to{pin_area.left + 90, pin_area.top + 70};
    if (!Did(DragShape(editor, from, to, 1), "a rectangle on the pin")) return false;
    if (!Did(CopyWithEnter(editor), "Enter copies the edited pin")) return false;
    if (!Did(WaitUntil([&] { return IsWindowVisible(pin) != FALSE; }), "the edited pin shows again")) return false;
    return ClosePin(pin);
  }

  bool ClipboardPins() {
    if (!Did(pins_support::PutClipboardDib(200, 150, 0x3366CC), "a picture on the clipboard")) return false;
    HWND picture = NewPin([&] { quillet_.PostHotkey(1003); });
    if (!Did(picture != nullptr, "Alt+F1 pins the picture") || !ClosePin(picture)) return false;
    if (!Did(pins_support::PutClipboardText(L"soak text, line one\r\nline two 字"), "a text on the clipboard")) return false;
    HWND text = NewPin([&] { quillet_.PostHotkey(1003); });
    return Did(text != nullptr, "Alt+F1 pins the text") && ClosePin(text);
  }

  std::vector<fs::path> Gifs() const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(scratch_))
      if (entry.path().extension() == ".gif") found.push_back(entry.path());
    return found;
  }
  // F2, a drag over the test pattern, Enter; a moment of recording; F2 saves the file.
  bool ShortRecording() {
    quillet_.PostHotkey(1002);
    HWND pick = nullptr;
    if (!Did(WaitUntil([&] { return (pick = Visible(L"QUILLET_REGIONPICK")) != nullptr; }), "F2 opens the pick"))
      return false;
    WaitUntil([&] { return GetForegroundWindow() == pick; });
    Drag(kRegion.left, kRegion.top, kRegion.right, kRegion.bottom);
    const auto packed = [](LONG low, LONG high) { return reinterpret_cast<HANDLE>(uintptr_t(low | (high << 16))); };
    if (!WaitUntil([&] {
          return WindowProperty(pick, L"QLB_SELXY") == packed(kRegion.left, kRegion.top) &&
                 WindowProperty(pick, L"QLB_SEL") == packed(kRegion.right - kRegion.left, kRegion.bottom - kRegion.top);
        }))
      return Did(false, "the pick shows the dragged region");
    for (int press = 0; press < 3 && IsWindow(pick); ++press) {
      WaitUntil([&] {
        if (!IsWindow(pick) || GetForegroundWindow() == pick) return true;
        SetForegroundWindow(pick);
        return false;
      });
      if (IsWindow(pick)) PressKey(VK_RETURN);
      WaitUntil([&] { return !IsWindow(pick); }, 2000);
    }
    HWND pill = nullptr;
    if (!Did(WaitUntil([&] { return (pill = Visible(L"QUILLET_RECPILL")) != nullptr; }), "Enter starts the recording"))
      return false;
    const DWORD started = GetTickCount();
    WaitUntil([&] { return GetTickCount() - started > 500; });
    quillet_.PostHotkey(1002);
    if (!Did(WaitUntil([&] { return Gifs().size() == 1 && Visible(L"QUILLET_RECPILL") == nullptr; }, 30000),
             "F2 saves the recording"))
      return false;
    std::error_code ignored;
    for (const fs::path& gif : Gifs()) fs::remove(gif, ignored);
    return true;
  }

  // F1, a drag over the page, the scroll command; two notches; a click on the pill opens the
  // long image, and Esc closes it.
  bool ShortLongCapture() {
    quillet_.PostHotkey(1001);
    HWND overlay = nullptr;
    if (!Did(WaitUntil([&] { return (overlay = Visible(L"QUILLET_OVERLAY")) != nullptr; }), "F1 opens the overlay"))
      return false;
    WaitUntil([&] { return GetForegroundWindow() == overlay; });
    const RECT page = page_.ClientScreenRect();
    const RECT region{page.left + 10, page.top + 10, page.right - 10, page.bottom - 10};
    DragThrough({POINT{region.left, region.top}, POINT{(region.left + region.right) / 2, (region.top + region.bottom) / 2},
                 POINT{region.right, region.bottom}});
    if (!Did(WaitUntil([&] { return WindowProperty(overlay, L"QLB_CELL").has_value(); }), "a drag frames the page"))
      return false;
    PostMessageW(overlay, WM_COMMAND, kCommandScrollCapture, 0);
    HWND pill = nullptr;
    if (!Did(WaitUntil([&] { return (pill = Visible(L"QUILLET_SCROLLHINT")) != nullptr; }), "the long capture starts"))
      return false;
    const int start = g_page_offset.load();
    const int expected = std::min(start + 2 * kRowsPerNotch, kPageRows - kPageH);
    for (int attempt = 0; attempt < 3 && g_page_offset.load() != expected; ++attempt) {
      MoveMouse((region.left + region.right) / 2, (region.top + region.bottom) / 2 + attempt);
      INPUT wheel{};
      wheel.type = INPUT_MOUSE;
      wheel.mi.dwFlags = MOUSEEVENTF_WHEEL;
      wheel.mi.mouseData = static_cast<DWORD>(-2 * WHEEL_DELTA);
      SendInput(1, &wheel, sizeof wheel);
      WaitUntil([&] { return g_page_offset.load() == expected; }, 500);
    }
    RECT pill_rect{};
    GetWindowRect(pill, &pill_rect);
    MoveMouse((pill_rect.left + pill_rect.right) / 2, (pill_rect.top + pill_rect.bottom) / 2);
    MouseButton(true, true);
    MouseButton(true, false);
    HWND image = nullptr;
    if (!Did(WaitUntil([&] { return (image = Visible(L"QUILLET_OVERLAY")) != nullptr; }, 15000),
             "a click on the pill opens the long image"))
      return false;
    WaitUntil([&] { return GetForegroundWindow() == image; });
    PressKey(VK_ESCAPE);
    const bool closed = WaitUntil([&] { return !IsWindow(image); });
    if (g_page_offset.load() > kPageRows - kPageH - 4 * kRowsPerNotch) g_page_offset = 0;  // room for later rounds
    InvalidateRect(page_.window(), nullptr, FALSE);
    return Did(closed, "Esc closes the long image");
  }

  bool TrayMenuOpenedAndClosed() {
    PostMessageW(quillet_.tray(), kTrayCallback, 1, WM_RBUTTONUP);
    const auto menu_shown = [] {
      for (HWND menu : FindWindowsOfClass(L"#32768"))
        if (IsWindowVisible(menu)) return true;
      return false;
    };
    if (!Did(WaitUntil(menu_shown), "the tray menu opens")) return false;
    PostMessageW(quillet_.tray(), WM_CANCELMODE, 0, 0);
    return Did(WaitUntil([&] { return !menu_shown(); }), "the tray menu closes");
  }

  // One round; the step that did not happen fails the scenario by its name.
  void Round(int round) {
    SCOPED_TRACE("round " + std::to_string(round));
    failed_step_.clear();
    ASSERT_TRUE(CaptureAnnotateAndCopy()) << failed_step_;
    ASSERT_TRUE(PinMoveZoomFadeReEditAndClose()) << failed_step_;
    ASSERT_TRUE(ClipboardPins()) << failed_step_;
    ASSERT_TRUE(ShortRecording()) << failed_step_;
    ASSERT_TRUE(ShortLongCapture()) << failed_step_;
    ASSERT_TRUE(TrayMenuOpenedAndClosed()) << failed_step_;
  }

  std::optional<RoundFigures> Measure() {
    RoundFigures figures;
    std::optional<ProcessUse> use = MeasureProcess(quillet_.pid());
    std::optional<int64_t> gdi = AskLiveObjects(quillet_.tray(), 0);
    std::optional<int64_t> gdiplus = AskLiveObjects(quillet_.tray(), 2);
    std::optional<int64_t> bitmaps = AskLiveObjects(quillet_.tray(), 3);
    if (!use || !gdi || !gdiplus || !bitmaps) return std::nullopt;
    figures.use = *use;
    figures.gdi = *gdi;
    figures.gdiplus = *gdiplus;
    figures.owned_bitmaps = *bitmaps;
    return figures;
  }
  static bool SameCounts(const RoundFigures& a, const RoundFigures& b) {
    return a.use.handles == b.use.handles && a.gdi == b.gdi && a.gdiplus == b.gdiplus &&
           a.owned_bitmaps == b.owned_bitmaps;
  }
  // What a round leaves once the program is done with it: a finished step may still be closing
  // a handle (the file manager's process, a worker thread) for a moment. Without `settled`, the
  // counts must read the same twice 300 ms apart; with it, they are read until they come back to
  // those (or the time is up: then what is left is kept, and the comparison fails).
  std::optional<RoundFigures> MeasureSettled(const RoundFigures* settled) {
    std::optional<RoundFigures> before, now = Measure();
    const DWORD started = GetTickCount();
    while (now && GetTickCount() - started < 10000) {
      if (settled != nullptr ? SameCounts(*now, *settled) : before && SameCounts(*now, *before)) break;
      before = now;
      const DWORD asked = GetTickCount();
      WaitUntil([&] { return GetTickCount() - asked >= 300; });
      now = Measure();
    }
    return now;
  }

  static constexpr wchar_t kTemplateKey[] = L"Software\\Palvisto";
  ScrollingPage page_;
  fs::path scratch_;
  std::string failed_step_;
};

void WriteRow(std::ofstream& csv, int round, const RoundFigures& f) {
  csv << round << ',' << f.use.private_bytes << ',' << f.use.working_set << ',' << f.use.handles << ',' << f.gdi << ','
      << f.gdiplus << ',' << f.owned_bitmaps << '\n';
  csv.flush();
  printf("round %d: private %.1f MB, working set %.1f MB, handles %llu, GDI %lld, GDI+ %lld, owned bitmaps %lld\n",
         round, f.use.private_bytes / 1048576.0, f.use.working_set / 1048576.0,
         static_cast<unsigned long long>(f.use.handles), static_cast<long long>(f.gdi),
         static_cast<long long>(f.gdiplus), static_cast<long long>(f.owned_bitmaps));
  fflush(stdout);
}

}  // namespace

TEST_F(Soak, RoundsOfEverydayUseLeaveTheProgramAsTheyFoundIt) {
  const fs::path folder = fs::path(ArtifactsFolder()) / "soak";
  fs::create_directories(folder);
  std::ofstream csv(folder / "rounds.csv", std::ios::trunc);
  csv << "round,private_bytes,working_set,handles,gdi_objects,gdiplus_objects,owned_bitmaps\n";

  int warm_up = 0;
  std::optional<RoundFigures> warm, previous;
  while (warm_up < kMostWarmUpRounds) {
    ASSERT_NO_FATAL_FAILURE(Round(++warm_up));
    previous = warm;
    warm = MeasureSettled(nullptr);
    ASSERT_TRUE(warm.has_value()) << "the program answers the test hook and the process can be read";
    WriteRow(csv, warm_up, *warm);
    if (warm_up >= kLeastWarmUpRounds && previous && SameCounts(*warm, *previous)) break;
  }
  SaveScreenshot(L"soak_after_warm_up");

  const int rounds = MeasuredRounds();
  RoundFigures last = *warm;
  for (int round = warm_up + 1; round <= warm_up + rounds; ++round) {
    ASSERT_NO_FATAL_FAILURE(Round(round));
    std::optional<RoundFigures> now = MeasureSettled(&*warm);
    ASSERT_TRUE(now.has_value());
    WriteRow(csv, round, *now);
    last = *now;
  }
  EXPECT_EQ(last.gdi, warm->gdi) << "GDI objects of the process";
  EXPECT_EQ(last.gdiplus, warm->gdiplus) << "GDI+ objects held by the program's owners";
  EXPECT_EQ(last.owned_bitmaps, warm->owned_bitmaps) << "bitmaps held by the program's owners";
  EXPECT_EQ(last.use.handles, warm->use.handles) << "handles";
  EXPECT_LE(last.use.private_bytes, warm->use.private_bytes + kMemoryToleranceBytes) << "private bytes";
  EXPECT_LE(last.use.working_set, warm->use.working_set + kMemoryToleranceBytes) << "working set";
}
