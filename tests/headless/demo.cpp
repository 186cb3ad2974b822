// The demo behind `./run.sh --demo`: the main job end to end, as a user does it, on a
// private display. A sample window of known pixels is framed with F1 and a drag, annotated
// through the toolbar (a rectangle, an arrow, a number badge and a typed text), saved as PNG
// through the save dialog, and a screenshot of the annotated overlay is kept beside it.
// QUILLET_EXE names Quillet.exe and QUILLET_ARTIFACTS the folder both files go to.
// Every wait is a condition; the timeouts are generous because a loaded machine is slow.
#include <windows.h>

#include <cstdarg>
#include <cstdio>

#include "tests/e2e/toolbar_parts.h"

using namespace driver;
using namespace toolbar_driver;

namespace {

// The sample ends just below the framed region, so the toolbar under the region shows on the
// dark desktop: its white panel there means the overlay has faded in (see WaitForToolbar).
constexpr int kSampleX = 320, kSampleY = 180, kSampleWidth = 640, kSampleHeight = 358;

// The sample: a small dashboard (title bar, side bar, a card of text lines, a card with a bar
// chart), painted back to front from this table. tests/headless/demo_check.py holds the same
// table to check the PNG.
struct Fill {
  int left, top, right, bottom;
  uint32_t rgb;
};
constexpr uint32_t kPage = 0xF8F9FB, kBlue = 0x4285F4, kGreen = 0x34A853, kCardEdge = 0xDCE0E6,
                   kWhite = 0xFFFFFF, kPale = 0xC8D2DC, kItem = 0xD2DAE4, kLine = 0xBEC4CC;
constexpr Fill kSampleFills[] = {
    {0, 0, 640, 52, 0x34495E},      {24, 20, 184, 32, kPale},       {560, 20, 572, 32, kPale},
    {580, 20, 592, 32, kPale},      {600, 20, 612, 32, kPale},      {0, 52, 150, 400, 0xECF0F4},
    {20, 72, 130, 92, kItem},       {20, 106, 130, 126, kBlue},     {20, 140, 130, 160, kItem},
    {20, 174, 130, 194, kItem},     {20, 208, 130, 228, kItem},     {20, 242, 130, 262, kItem},
    {172, 72, 600, 180, kCardEdge}, {173, 73, 599, 179, kWhite},    {192, 90, 352, 104, 0x3C4048},
    {192, 118, 580, 126, kLine},    {192, 136, 520, 144, kLine},    {192, 154, 460, 162, kLine},
    {172, 196, 600, 324, kCardEdge}, {173, 197, 599, 323, kWhite},  {190, 308, 582, 310, 0xC8CCD2},
    {196, 268, 232, 308, kBlue},    {252, 246, 288, 308, kGreen},   {308, 258, 344, 308, kBlue},
    {364, 224, 400, 308, kGreen},   {420, 236, 456, 308, kBlue},    {476, 212, 512, 308, kGreen},
    {532, 250, 568, 308, kBlue},
};

uint32_t SampleColour(int x, int y) {
  uint32_t rgb = kPage;
  for (const Fill& f : kSampleFills)
    if (x >= f.left && x < f.right && y >= f.top && y < f.bottom) rgb = f.rgb;
  // A faint grain that differs from pixel to pixel, so a capture off by a pixel shows.
  const uint32_t grain = ((static_cast<uint32_t>(x * 7 + y) & 3) << 16) | ((static_cast<uint32_t>(x * 3 + y * 2) & 3) << 8);
  return rgb ^ grain;
}

// The framed region in screen pixels, inside the sample; odd sizes on purpose.
constexpr RECT kRegion{kSampleX + 14, kSampleY + 14, kSampleX + 615, kSampleY + 355};
// Where the pointer rests while the screenshot is taken: outside the region.
constexpr POINT kRestingPoint{1500, 900};
constexpr DWORD kPatientMs = 30000;

// The annotations, in the framed region's pixels (the PNG's): the rectangle frames the chart's
// three tallest bars, the badge numbers it, and the arrow points at it from the text.
constexpr RECT kRectangle{340, 188, 508, 302};
constexpr POINT kBadgeCentre{318, 170};
constexpr POINT kArrowTail{546, 104}, kArrowTip{482, 180};
constexpr POINT kTextAnchor{370, 66};
constexpr wchar_t kText[] = L"Best three weeks";
// A click on nothing in particular (the side bar) commits the typed text.
constexpr POINT kEmptySpot{60, 300};

POINT OnScreen(POINT in_region) { return {kRegion.left + in_region.x, kRegion.top + in_region.y}; }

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
  if (SaveScreenshot(L"quillet-demo-failure")) Say("demo: the screen as it was: quillet-demo-failure.png");
  return 1;
}

// The capture hotkey as a user presses it, with the pointer over the sample.
HWND PressCaptureHotkey(const QuilletProcess& quillet) {
  MoveMouse(kSampleX + kSampleWidth / 2, kSampleY + kSampleHeight / 2);
  PressKey(VK_F1);
  HWND overlay = nullptr;
  WaitUntil([&] { return (overlay = VisibleWindowOfClass(L"QUILLET_OVERLAY", quillet.pid())) != nullptr; },
            kPatientMs);
  return overlay;
}

// Frames the region and waits for the toolbar beside it. A drag made before the overlay took
// the mouse frames nothing; a user drags again.
bool Frame(HWND overlay) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    WaitUntil([&] { return GetForegroundWindow() == overlay; }, kPatientMs);
    Drag(kRegion.left, kRegion.top, kRegion.right, kRegion.bottom);
    if (WaitForToolbar(overlay, kPatientMs)) return true;
  }
  return false;
}

bool Choose(HWND overlay, const Bar& bar, ToolButton tool) {
  if (ChooseTool(overlay, bar, tool, kPatientMs)) return true;
  Say("demo: the toolbar's button %d did not choose its tool (QLB_TOOL %u)", tool.position,
      static_cast<unsigned>(Prop(overlay, L"QLB_TOOL")));
  return false;
}

// One annotation drawn with a tool: the tool's button, then the drag or click, then the
// overlay's count of annotations says it is there.
bool DragWith(HWND overlay, const Bar& bar, ToolButton tool, POINT from, POINT to, uintptr_t count) {
  if (!Choose(overlay, bar, tool)) return false;
  const POINT a = OnScreen(from), b = OnScreen(to);
  Drag(a.x, a.y, b.x, b.y);
  return AnnotationCountBecomes(overlay, count, kPatientMs);
}

bool ClickWith(HWND overlay, const Bar& bar, ToolButton tool, POINT at, uintptr_t count) {
  if (!Choose(overlay, bar, tool)) return false;
  Click(OnScreen(at));
  return AnnotationCountBecomes(overlay, count, kPatientMs);
}

// The text tool's box opens where it is clicked and takes the keys typed; a click elsewhere
// commits it.
bool TypeTextAt(HWND overlay, const Bar& bar, DWORD pid, POINT at, uintptr_t count) {
  if (!Choose(overlay, bar, kTextTool)) return false;
  Click(OnScreen(at));
  HWND edit = WaitTextBox(pid, kPatientMs, kPatientMs);
  if (edit == nullptr || GetForegroundWindow() != edit) return false;
  TypeText(kText);
  if (!WaitUntil([&] { return TextOf(edit) == kText; }, kPatientMs)) return false;
  Click(OnScreen(kEmptySpot));
  return AnnotationCountBecomes(overlay, count, kPatientMs);
}

const char* Annotate(HWND overlay, DWORD pid) {
  const Bar bar = BarOf(overlay);
  if (!DragWith(overlay, bar, kRectangleTool, {kRectangle.left, kRectangle.top}, {kRectangle.right, kRectangle.bottom}, 1))
    return "the rectangle was not drawn";
  if (!ClickWith(overlay, bar, kNumberTool, kBadgeCentre, 2)) return "the number badge was not placed";
  if (!DragWith(overlay, bar, kArrowTool, kArrowTail, kArrowTip, 3)) return "the arrow was not drawn";
  if (!TypeTextAt(overlay, bar, pid, kTextAnchor, 4)) return "the text was not typed";
  return nullptr;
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
  }, 10000);
}

// Ctrl+S and the save dialog. Under Wine a key can arrive before the window manager has
// handed the overlay the focus; a user whose keypress went nowhere presses again.
HWND OpenSaveDialog(HWND overlay, const QuilletProcess& quillet) {
  HWND dialog = nullptr;
  for (int attempt = 0; attempt < 3 && dialog == nullptr; ++attempt) {
    WaitUntil([&] { return GetForegroundWindow() == overlay; }, 5000);
    PressKey('S', {VK_CONTROL});
    WaitUntil([&] { return (dialog = FindSaveDialog(quillet.pid())) != nullptr; }, 10000);
  }
  return dialog;
}

// The dialog fills in its proposed name as it starts: a name put in before that would be
// overwritten, so the demo's path goes in once the proposal shows.
bool SaveThroughDialog(HWND dialog, const std::wstring& png) {
  if (!WaitUntil([&] { return !WindowText(SaveDialogFileNameBox(dialog)).empty(); }, kPatientMs)) return false;
  ConfirmSaveDialog(dialog, png);
  int width = 0, height = 0;
  return WaitUntil([&] { return DecodePng(png, width, height).has_value(); }, kPatientMs);
}

int RunDemo() {
  const std::wstring png = ArtifactsFolder() + L"\\quillet-demo.png";
  DeleteFileW(png.c_str());
  // The first start's tray balloon takes mouse input where it shows: the user has seen it.
  SetDword(kQuilletKey, L"ShowedTrayHint", 1);

  TestPatternWindow sample(kSampleX, kSampleY, kSampleWidth, kSampleHeight, SampleColour);
  // The first window of a fresh prefix waits for Wine's desktop process to start.
  if (!sample.WaitShown(2 * kPatientMs)) return Fail("the sample window did not show");
  Say("demo: sample window at %d,%d, %d x %d", kSampleX, kSampleY, kSampleWidth, kSampleHeight);

  QuilletProcess quillet;
  if (!quillet.Start() || quillet.WaitForTrayWindow(2 * kPatientMs) == nullptr) return Fail("Quillet did not start");
  if (!WaitUntil([] { return !HotkeyIsFree(0, VK_F1); }, kPatientMs)) return Fail("Quillet holds no F1 hotkey");
  Say("demo: Quillet runs in the tray; pressing F1");

  HWND overlay = PressCaptureHotkey(quillet);
  if (overlay == nullptr) return Fail("F1 opened no overlay");
  if (!Frame(overlay)) return Fail("the drag framed nothing");
  Say("Framed: %ld %ld %ld %ld (left, top, width, height in the sample's pixels)", kRegion.left - kSampleX,
      kRegion.top - kSampleY, kRegion.right - kRegion.left, kRegion.bottom - kRegion.top);

  if (const char* failure = Annotate(overlay, quillet.pid())) return Fail(failure);
  // Where each annotation is, in the PNG's pixels, for whoever checks it.
  Say("Rectangle: %ld %ld %ld %ld (left, top, right, bottom)", kRectangle.left, kRectangle.top, kRectangle.right,
      kRectangle.bottom);
  Say("Badge: %ld %ld (centre, number 1)", kBadgeCentre.x, kBadgeCentre.y);
  Say("Arrow: %ld %ld %ld %ld (tail, tip)", kArrowTail.x, kArrowTail.y, kArrowTip.x, kArrowTip.y);
  Say("Text: %ld %ld (top left) %ls", kTextAnchor.x, kTextAnchor.y, kText);

  MoveMouse(kRestingPoint.x, kRestingPoint.y);
  WaitForStillScreen();
  if (!SaveScreenshot(L"quillet-demo-overlay")) return Fail("no screenshot of the overlay");

  HWND dialog = OpenSaveDialog(overlay, quillet);
  if (dialog == nullptr) return Fail("Ctrl+S showed no save dialog");
  Say("demo: saving through the save dialog");
  if (!SaveThroughDialog(dialog, png)) return Fail("no PNG was saved");
  if (!WaitUntil([&] { return !IsWindow(overlay); }, kPatientMs)) return Fail("the overlay stayed after saving");
  int width = 0, height = 0;
  DecodePng(png, width, height);
  Say("demo: saved a %d x %d PNG", width, height);
  return 0;
}

}  // namespace

int main() { return RunDemo(); }
