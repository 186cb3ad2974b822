// The demo behind `./run.sh --demo`: the main job end to end, as a user does it, on a
// private display. A sample window of known pixels is framed with F1 and a drag, saved as
// PNG through the save dialog, and a screenshot of the framed overlay is kept beside it.
// QUILLET_EXE names Quillet.exe and QUILLET_ARTIFACTS the folder both files go to.
#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "tests/e2e/driver.h"

using namespace driver;

namespace {

constexpr int kSampleX = 320, kSampleY = 180, kSampleWidth = 640, kSampleHeight = 400;
// The framed region in screen pixels, inside the sample; odd sizes on purpose.
constexpr RECT kRegion{360, 220, 921, 541};
// Where the pointer rests while the screenshot is taken: outside the region.
constexpr POINT kRestingPoint{1500, 900};

void Say(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(stdout, format, args);
  va_end(args);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

int Fail(const char* what) {
  Say("demo: FAILED: %s", what);
  return 1;
}

// The capture hotkey as a user presses it, with the pointer over the sample.
HWND PressCaptureHotkey(const QuilletProcess& quillet) {
  MoveMouse(kSampleX + kSampleWidth / 2, kSampleY + kSampleHeight / 2);
  PressKey(VK_F1);
  HWND overlay = nullptr;
  WaitUntil([&] { return (overlay = VisibleWindowOfClass(L"QUILLET_OVERLAY", quillet.pid())) != nullptr; });
  return overlay;
}

bool Frame(HWND overlay) {
  WaitUntil([&] { return GetForegroundWindow() == overlay; });
  Drag(kRegion.left, kRegion.top, kRegion.right, kRegion.bottom);
  return WaitUntil([&] { return WindowProperty(overlay, L"QLB_CELL").has_value(); });
}

// The overlay repaints after the pointer moves: wait until two grabs a moment apart agree.
bool WaitForStillScreen() {
  RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  std::vector<uint32_t> before = GrabScreen(screen);
  return WaitUntil([&] {
    Sleep(150);
    std::vector<uint32_t> now = GrabScreen(screen);
    bool still = now == before;
    before.swap(now);
    return still;
  }, 5000);
}

// Ctrl+S and the save dialog. Under Wine a key can arrive before the window manager has
// handed the overlay the focus; a user whose keypress went nowhere presses again.
HWND OpenSaveDialog(HWND overlay, const QuilletProcess& quillet) {
  HWND dialog = nullptr;
  for (int attempt = 0; attempt < 3 && dialog == nullptr; ++attempt) {
    WaitUntil([&] { return GetForegroundWindow() == overlay; }, 2000);
    PressKey('S', {VK_CONTROL});
    WaitUntil([&] { return (dialog = FindSaveDialog(quillet.pid())) != nullptr; }, 4000);
  }
  return dialog;
}

int RunDemo() {
  const std::wstring png = ArtifactsFolder() + L"\\quillet-demo.png";
  DeleteFileW(png.c_str());
  // The first start's tray balloon takes mouse input where it shows: the user has seen it.
  SetDword(kQuilletKey, L"ShowedTrayHint", 1);

  TestPatternWindow sample(kSampleX, kSampleY, kSampleWidth, kSampleHeight);
  if (!sample.WaitShown()) return Fail("the sample window did not show");
  Say("demo: sample window at %d,%d, %d x %d", kSampleX, kSampleY, kSampleWidth, kSampleHeight);

  QuilletProcess quillet;
  if (!quillet.Start() || quillet.WaitForTrayWindow() == nullptr) return Fail("Quillet did not start");
  if (!WaitUntil([] { return !HotkeyIsFree(0, VK_F1); })) return Fail("Quillet holds no F1 hotkey");
  Say("demo: Quillet runs in the tray; pressing F1");

  HWND overlay = PressCaptureHotkey(quillet);
  if (overlay == nullptr) return Fail("F1 opened no overlay");
  if (!Frame(overlay)) return Fail("the drag framed nothing");
  Say("Framed: %ld %ld %ld %ld (left, top, width, height in the sample's pixels)", kRegion.left - kSampleX,
      kRegion.top - kSampleY, kRegion.right - kRegion.left, kRegion.bottom - kRegion.top);

  // Annotations go here, once the editor's toolbar is on the overlay: pick the arrow,
  // rectangle, number badge and text tools and draw each on the framed region.

  MoveMouse(kRestingPoint.x, kRestingPoint.y);
  WaitForStillScreen();
  if (!SaveScreenshot(L"quillet-demo-overlay")) return Fail("no screenshot of the overlay");

  HWND dialog = OpenSaveDialog(overlay, quillet);
  if (dialog == nullptr) return Fail("Ctrl+S showed no save dialog");
  Say("demo: saving through the save dialog");
  ConfirmSaveDialog(dialog, png);
  if (!WaitUntil([&] { return !IsWindow(overlay); })) return Fail("the overlay stayed after saving");
  int width = 0, height = 0;
  if (!WaitUntil([&] { return DecodePng(png, width, height).has_value(); })) return Fail("no PNG was saved");
  Say("demo: saved a %d x %d PNG", width, height);
  return 0;
}

}  // namespace

int main() { return RunDemo(); }
