// The overlay's GIF command inside the program: the framed region is recorded and saved, a
// region too small opens a new capture instead. The command runs its own message loop on this
// thread; a second thread plays the user who presses F2.
#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "app/app_state.h"
#include "app/dib_section.h"
#include "app/settings.h"
#include "overlay/capture_commands.h"
#include "overlay/overlay_capture.h"
#include "overlay/overlay_session.h"
#include "overlay/overlay_window.h"

namespace fs = std::filesystem;

namespace {

HBITMAP PlainBitmap(int width, int height) {
  uint8_t* bits = nullptr;
  HBITMAP bitmap = CreateTopDown32Dib(width, height, &bits);
  for (size_t i = 0; bits != nullptr && i < static_cast<size_t>(width) * height * 4; ++i) bits[i] = 0x80;
  return bitmap;
}

HWND Pill() { return FindWindowW(L"QUILLET_RECPILL", nullptr); }

std::vector<fs::path> Gifs(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.path().extension() == ".gif") found.push_back(entry.path());
  return found;
}

UINT FrameCount(const fs::path& gif) {
  Gdiplus::Bitmap image(gif.wstring().c_str());
  GUID time = Gdiplus::FrameDimensionTime;
  return image.GetLastStatus() == Gdiplus::Ok ? image.GetFrameCount(&time) : 0;
}

class GifRecorderCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    g_app.instance = GetModuleHandleW(nullptr);
    RegisterOverlayWindowClass(g_app.instance, nullptr);
    folder_ = fs::temp_directory_path() / ("quillet-gif-command-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    previous_dir_ = ReadSettingText(L"SaveDir");
    WriteSettingText(L"SaveDir", folder_.wstring());
    // The file manager is a program that does nothing: "cmd /c rem".
    RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Palvisto", L"RevealTemplate", REG_SZ, L"cmd.exe /c rem",
                    sizeof L"cmd.exe /c rem");
  }
  void TearDown() override {
    if (g_overlay.window != nullptr) DestroyWindow(g_overlay.window);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Palvisto", L"RevealTemplate");
    WriteSettingText(L"SaveDir", previous_dir_);
    std::error_code ignored;
    fs::remove_all(folder_, ignored);
  }
  // Opens an overlay framed on the region, as a capture the user framed would be.
  void FrameOverlay(const Rect& region) {
    OpenImageOverlay(PlainBitmap(region.Width(), region.Height()), region.Width(), region.Height(), false,
                     std::nullopt, Point{region.left, region.top}, region);
    ASSERT_NE(g_overlay.window, nullptr);
    ASSERT_EQ(g_overlay.selection, region);
  }
  fs::path folder_;
  std::wstring previous_dir_;
};

}  // namespace

// The region leaves the pill no room outside, so the pill is hidden for every grab and shows
// first after the first one: F2 pressed then stops the recording after exactly one grab.
TEST_F(GifRecorderCommands, TheGifCommandRecordsTheFramedRegionAndAStopAfterOneGrabGivesOneFrame) {
  const Rect region{0, 20, 400, 1060};
  FrameOverlay(region);
  const DWORD gui_thread = GetCurrentThreadId();
  std::atomic<bool> stopped{false};
  std::thread user([&] {
    // A pill over the region first shows after the first grab, and the next grab is 100 ms later.
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < 10000 && !(Pill() != nullptr && IsWindowVisible(Pill()))) Sleep(0);
    stopped = PostThreadMessageW(gui_thread, WM_HOTKEY, kHotkeyGifToggle, MAKELPARAM(0, VK_F2)) != FALSE;
  });
  DispatchOverlayCommand(g_overlay.window, kCmdGifRecording);
  user.join();
  ASSERT_TRUE(stopped);
  EXPECT_EQ(g_overlay.window, nullptr) << "the overlay went before the recording";
  EXPECT_EQ(Pill(), nullptr);
  std::vector<fs::path> gifs = Gifs(folder_);
  ASSERT_EQ(gifs.size(), 1u);
  EXPECT_EQ(FrameCount(gifs[0]), 1u);
  Gdiplus::Bitmap image(gifs[0].wstring().c_str());
  EXPECT_EQ(image.GetWidth(), 400u);
  EXPECT_EQ(image.GetHeight(), 1040u);
}

TEST_F(GifRecorderCommands, ARegionOfSevenPixelsOpensANewCaptureInstead) {
  FrameOverlay(Rect{100, 100, 107, 200});
  DispatchOverlayCommand(g_overlay.window, kCmdGifRecording);
  ASSERT_NE(g_overlay.window, nullptr) << "a fresh capture";
  EXPECT_EQ(g_overlay.mode, OverlayMode::kCapture);
  EXPECT_EQ(g_overlay.state, FramingState::kHover);
  EXPECT_TRUE(Gifs(folder_).empty());
}
