// Finishing a capture: copy to the clipboard and save as PNG, as a user does it.
#include <gtest/gtest.h>
#include <shlobj.h>

#include <filesystem>
#include <fstream>

#include "tests/e2e/driver.h"

using namespace driver;
namespace fs = std::filesystem;

namespace {

// Screen position of the pattern window's top-left corner. Subtracting it turns a screen point
// into pattern coordinates, so the region's corner at 350,260 is pattern pixel 50,60.
constexpr int kPatternX = 300, kPatternY = 200;
// The framed region, inside the pattern.
constexpr RECT kRegion{350, 260, 571, 391};  // 221 x 131: odd sizes

// Empty when the lookup fails. The shell allocates the path, so it is copied and then freed on
// both outcomes; CoTaskMemFree accepts null.
std::wstring PicturesFolder() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Pictures, 0, nullptr, &path))) folder = path;
  CoTaskMemFree(path);
  return folder;
}

// Each test gets its own pattern window and a newly started program. Members are destroyed in
// reverse order, so the program stops while the pattern still exists; TearDown runs before either
// of them goes.
class CaptureCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    DeleteQuilletSettings();
    // Written after the delete, which would remove it, and before Start, so the program finds it
    // from its first read.
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
    ASSERT_TRUE(pattern_.WaitShown());
    ASSERT_TRUE(quillet_.Start());
    ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
    // F2 being taken shows that the hotkeys are being registered. The result is not checked, so a
    // timeout here does not fail the setup.
    WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
    // The process id keeps concurrent runs apart; a folder left by an earlier run with the same id
    // is cleared first.
    scratch_ = fs::temp_directory_path() / ("quillet-save-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(scratch_);
    fs::create_directories(scratch_);
  }
  void TearDown() override {
    DeleteQuilletSettings();
    fs::remove_all(scratch_);
  }

  HWND Overlay() const { return VisibleWindowOfClass(L"QUILLET_OVERLAY", quillet_.pid()); }
  // F1 and a drag over the region: the overlay is framed on it.
  HWND FrameRegion() {
    // The hotkey message goes straight to the tray window, so no real key press is involved.
    quillet_.PostHotkey(1001);
    HWND overlay = nullptr;
    if (!WaitUntil([&] { return (overlay = Overlay()) != nullptr; })) return nullptr;
    WaitUntil([&] { return GetForegroundWindow() == overlay; });
    Drag(kRegion.left, kRegion.top, kRegion.right, kRegion.bottom);
    // The drag counts as done once the overlay carries this property with a non-null value;
    // otherwise the caller gets null.
    if (!WaitUntil([&] { return WindowProperty(overlay, L"QLB_CELL").has_value(); })) return nullptr;
    // Parks the pointer well outside the region, which ends at 571,391.
    MoveMouse(1500, 900);
    return overlay;
  }
  static bool WaitGone(HWND overlay) { return WaitUntil([&] { return !IsWindow(overlay); }); }

  HWND WaitForSaveDialog() {
    HWND dialog = nullptr;
    WaitUntil([&] { return (dialog = FindSaveDialog(quillet_.pid())) != nullptr; });
    return dialog;
  }

  // The size checks come first because the loop indexes rgb by them. Mismatches are counted so
  // that a wrong picture gives one failure instead of up to 28951 (221 x 131). An ASSERT here
  // leaves only this helper, not the calling test.
  void ExpectPatternRegion(const std::vector<uint32_t>& rgb, int width, int height) {
    ASSERT_EQ(width, kRegion.right - kRegion.left);
    ASSERT_EQ(height, kRegion.bottom - kRegion.top);
    int wrong = 0;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        wrong += rgb[static_cast<size_t>(y) * width + x] !=
                 TestPatternWindow::ExpectedColour(kRegion.left - kPatternX + x, kRegion.top - kPatternY + y);
    EXPECT_EQ(wrong, 0);
  }

  // CF_DIB as the program puts it: 40-byte header, positive height, 32 bits, bottom-up rows.
  void ExpectClipboardHoldsTheRegion() {
    std::optional<std::vector<uint8_t>> dib;
    // ClipboardDib yields nothing both when the clipboard cannot be opened and when it holds no
    // bitmap, so polling covers either delay.
    ASSERT_TRUE(WaitUntil([&] { return (dib = ClipboardDib()).has_value(); }));
    ASSERT_GE(dib->size(), sizeof(BITMAPINFOHEADER));
    BITMAPINFOHEADER header;
    memcpy(&header, dib->data(), sizeof header);
    EXPECT_EQ(header.biSize, 40u);
    EXPECT_EQ(header.biPlanes, 1);
    EXPECT_EQ(header.biBitCount, 32);
    EXPECT_EQ(header.biCompression, DWORD(BI_RGB));
    ASSERT_GT(header.biHeight, 0) << "bottom-up";
    int w = header.biWidth, h = header.biHeight;
    // Rows of 32-bit pixels need no padding: 221 x 131 gives 40 + 115804 = 115844 bytes. This
    // check also keeps the row pointers below inside the buffer.
    ASSERT_EQ(dib->size(), 40u + static_cast<size_t>(w) * h * 4);
    std::vector<uint32_t> rgb(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      // The top picture row is stored last: for y = 0 and h = 131 it is stored row 130.
      const uint8_t* row = dib->data() + 40 + static_cast<size_t>(h - 1 - y) * w * 4;
      for (int x = 0; x < w; ++x) {
        const uint8_t* p = row + x * 4;
        // Bytes lie as blue, green, red, alpha; they are repacked to 0x00RRGGBB, the form
        // ExpectedColour returns.
        rgb[static_cast<size_t>(y) * w + x] = (p[2] << 16) | (p[1] << 8) | p[0];
        // ADD_FAILURE does not leave the function, so the return after it stops at the first bad
        // pixel instead of reporting thousands.
        if (p[3] != 0xFF) ADD_FAILURE() << "alpha " << int(p[3]) << " at " << x << "," << y;
        if (p[3] != 0xFF) return;
      }
    }
    ExpectPatternRegion(rgb, w, h);
  }

  TestPatternWindow pattern_{kPatternX, kPatternY, 400, 300};
  QuilletProcess quillet_;
  fs::path scratch_;
};

}  // namespace

TEST_F(CaptureCommands, EnterCtrlCAndADoubleClickCopyTheRegionAndClose) {
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way == 0 ? "Enter" : way == 1 ? "Ctrl+C" : "double click");
    // Without this, the picture copied by the previous way could pass for this one's result.
    EmptyClipboardNow();
    HWND overlay = FrameRegion();
    ASSERT_NE(overlay, nullptr);
    // Under Wine a key can arrive before the window manager settled the focus; a user whose
    // keypress went nowhere presses again.
    for (int attempt = 0; attempt < 2 && IsWindow(overlay); ++attempt) {
      WaitUntil([&] { return GetForegroundWindow() == overlay; }, 2000);
      if (way == 0) PressKey(VK_RETURN);
      if (way == 1) PressKey('C', {VK_CONTROL});
      if (way == 2) {
        // A point inside the framed region; both clicks are sent there without a pause, so they
        // fall within the double-click time.
        MoveMouse(450, 320);
        for (int click = 0; click < 2; ++click) {
          MouseButton(true, true);
          MouseButton(true, false);
        }
      }
      // If the overlay closes within this time, the loop condition prevents a second attempt.
      WaitUntil([&] { return !IsWindow(overlay); }, 4000);
    }
    ASSERT_TRUE(WaitGone(overlay));
    ExpectClipboardHoldsTheRegion();
  }
}

TEST_F(CaptureCommands, CtrlSSavesIntoPicturesUnderATimestampedName) {
  const std::wstring pictures = PicturesFolder();
  ASSERT_FALSE(pictures.empty());
  HWND overlay = FrameRegion();
  ASSERT_NE(overlay, nullptr);
  PressKey('S', {VK_CONTROL});
  HWND dialog = WaitForSaveDialog();
  ASSERT_NE(dialog, nullptr);
  std::wstring proposed = WindowText(SaveDialogFileNameBox(dialog));
  // The sample name only supplies a length, 27 characters; its date and time are not compared.
  EXPECT_EQ(proposed.size(), std::wstring(L"Quillet_20240307_091502.png").size()) << proposed.c_str();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(proposed.rfind(L"Quillet_20", 0), 0u);
  EXPECT_EQ(proposed.substr(proposed.size() - 4), L".png");
  SaveScreenshot(L"save-dialog");

  // A bare name: the folder and the .png ending must come from the dialog.
  ConfirmSaveDialog(dialog, L"report");
  ASSERT_TRUE(WaitGone(overlay));
  fs::path saved = fs::path(pictures) / L"report.png";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(saved); }));
  std::optional<std::vector<uint32_t>> rgb;
  int w = 0, h = 0;
  // The file can exist before it is completely written, so decoding is retried until it succeeds.
  ASSERT_TRUE(WaitUntil([&] { return (rgb = DecodePng(saved.wstring(), w, h)).has_value(); }));
  ExpectPatternRegion(*rgb, w, h);
  EXPECT_FALSE(ReadText(kQuilletKey, L"SaveDir")) << "saving into the default folder remembers nothing";
  // This file lies outside scratch_, so TearDown would not remove it.
  fs::remove(saved);
}

TEST_F(CaptureCommands, AnotherFolderIsRememberedAndACancelKeepsTheOverlay) {
  HWND overlay = FrameRegion();
  ASSERT_NE(overlay, nullptr);
  PressKey('S', {VK_CONTROL});
  HWND dialog = WaitForSaveDialog();
  ASSERT_NE(dialog, nullptr);
  PostMessageW(GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return FindSaveDialog(quillet_.pid()) == nullptr; }));
  // A negative check: it waits half a second for the overlay to vanish and expects the wait to
  // time out.
  EXPECT_FALSE(WaitUntil([&] { return !IsWindow(overlay); }, 500)) << "a cancelled save keeps the overlay";
  // Key presses go to the foreground window, so the second Ctrl+S must wait until the closed
  // dialog has given the focus back.
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == overlay; }));

  PressKey('S', {VK_CONTROL});
  dialog = WaitForSaveDialog();
  ASSERT_NE(dialog, nullptr) << "the dialog is offered again";
  const std::wstring folder = (scratch_ / L"elsewhere").wstring();
  // SetUp creates only scratch_ itself, so the subfolder has to be made before the dialog is
  // pointed at it.
  fs::create_directories(folder);
  ConfirmSaveDialog(dialog, folder + L"\\shot.png");
  ASSERT_TRUE(WaitGone(overlay));
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(folder + L"\\shot.png"); }));
  EXPECT_EQ(ReadText(kQuilletKey, L"SaveDir"), std::optional<std::wstring>(folder));

  // The next dialog opens there: a bare name lands in that folder.
  overlay = FrameRegion();
  ASSERT_NE(overlay, nullptr);
  PressKey('S', {VK_CONTROL});
  dialog = WaitForSaveDialog();
  ASSERT_NE(dialog, nullptr);
  ConfirmSaveDialog(dialog, L"second");
  ASSERT_TRUE(WaitGone(overlay));
  EXPECT_TRUE(WaitUntil([&] { return fs::exists(folder + L"\\second.png"); }));
}

TEST_F(CaptureCommands, AFileThatCannotBeWrittenShowsSaveFailed) {
  const std::wstring target = (scratch_ / L"locked.png").wstring();
  { std::ofstream(fs::path(target)) << "not ours"; }
  // Another program holds the file open without sharing: nothing can write it.
  HANDLE lock = CreateFileW(target.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  HWND overlay = FrameRegion();
  ASSERT_NE(overlay, nullptr);
  PressKey('S', {VK_CONTROL});
  HWND dialog = WaitForSaveDialog();
  ASSERT_NE(dialog, nullptr);
  ConfirmSaveDialog(dialog, target);
  // Confirm replacing the existing file, then expect the failure box.
  HWND failure = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (HWND box : FindWindowsOfClass(L"#32770", quillet_.pid())) {
      // The save dialog has the same window class as the message boxes; its file-name control
      // tells it apart.
      if (!IsWindowVisible(box) || GetDlgItem(box, 0x47C) != nullptr) continue;
      wchar_t title[64] = {};
      GetWindowTextW(box, title, 64);
      // The title singles out the failure box. Any other box with a Yes button is taken for the
      // replace question and answered, and polling goes on.
      if (wcscmp(title, L"Quillet") == 0) failure = box;
      else if (HWND yes = GetDlgItem(box, IDYES)) PostMessageW(yes, BM_CLICK, 0, 0);
    }
    return failure != nullptr;
  })) << "no \"Save failed\" box";
  SaveScreenshot(L"save-failed");
  std::wstring message;
  // A lambda without captures converts to the plain callback EnumChildWindows needs, so the result
  // string travels through LPARAM. It stays empty if no child has the text.
  EnumChildWindows(failure, [](HWND child, LPARAM out) -> BOOL {
    wchar_t text[128] = {};
    GetWindowTextW(child, text, 128);
    if (wcscmp(text, L"Save failed") == 0) *reinterpret_cast<std::wstring*>(out) = text;
    return TRUE;
  }, reinterpret_cast<LPARAM>(&message));
  EXPECT_EQ(message, L"Save failed");
  PostMessageW(failure, WM_COMMAND, IDOK, 0);
  // A failed save closes the overlay, unlike a cancelled save or a failed copy.
  EXPECT_TRUE(WaitGone(overlay));
  // The handle denies reading to others too, so it must be closed before the content is read back.
  CloseHandle(lock);
  std::ifstream in{fs::path(target)};
  std::string content((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(content, "not ours");
}

// Another program holding the clipboard makes the copy fail: the overlay stays with a message,
// and Enter again copies once the clipboard is free.
TEST_F(CaptureCommands, ACopyThatMissesTheClipboardKeepsTheOverlayAndSaysSo) {
  HWND overlay = FrameRegion();
  ASSERT_NE(overlay, nullptr);
  HWND failure = EnterWhileTheClipboardIsHeld(overlay, quillet_.pid());
  ASSERT_NE(failure, nullptr) << "no message about the failed copy";
  SaveScreenshot(L"copy-failed");
  std::wstring message;
  EnumChildWindows(failure, [](HWND child, LPARAM out) -> BOOL {
    wchar_t text[160] = {};
    GetWindowTextW(child, text, 160);
    // Matching only a part here lets the full comparison below print the actual text if the rest
    // differs.
    if (wcsstr(text, L"Copy failed") != nullptr) *reinterpret_cast<std::wstring*>(out) = text;
    return TRUE;
  }, reinterpret_cast<LPARAM>(&message));
  EXPECT_EQ(message, L"Copy failed: another program is using the clipboard. Please try again.");
  EXPECT_TRUE(IsWindow(overlay) && IsWindowVisible(overlay)) << "the capture was lost";
  PostMessageW(failure, WM_COMMAND, IDOK, 0);
  // The box must be gone before Enter is pressed again, so that the key reaches the overlay.
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(failure); }));
  for (int attempt = 0; attempt < 2 && IsWindow(overlay); ++attempt) {
    WaitUntil([&] { return GetForegroundWindow() == overlay; }, 2000);
    PressKey(VK_RETURN);
    WaitUntil([&] { return !IsWindow(overlay); }, 4000);
  }
  ASSERT_TRUE(WaitGone(overlay));
  ExpectClipboardHoldsTheRegion();
}
