// The ways a pin set ends or is shared: Alt+F4 on a pin closes it for good, a logoff saves what
// changed since the last save, and a second Quillet on the same pins folder leaves the files to
// the first and says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/e2e/driver.h"
#include "tests/e2e/pins_support.h"

using namespace driver;
using namespace pins_support;
namespace fs = std::filesystem;

namespace {

fs::path RunLogPath() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  return fs::path(temp) / "quillet_rec.log";
}

std::string RunLog() {
  std::ifstream in(RunLogPath(), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class PinLifecycle : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    DeleteQuilletSettings();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
    ClearPinsFolder();
    std::error_code ignored;
    fs::remove(RunLogPath(), ignored);
  }
  void TearDown() override {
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
  HWND PinAt(LONG left) {
    HWND found = nullptr;
    WaitUntil([&] {
      for (HWND w : PinWindows(quillet_.pid()))
        if (WindowBox(w).left == left) found = w;
      return found != nullptr;
    });
    return found;
  }
  QuilletProcess quillet_;
};

TEST_F(PinLifecycle, AltF4OnAFocusedPinClosesItForGood) {
  WritePinFile(0, 120, 80, 300, 300, 0xFF3366CC);
  WritePinFile(1, 120, 80, 700, 300, 0xFFCC6633);
  Start();
  HWND first = PinAt(300);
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

TEST_F(PinLifecycle, TheEndOfTheSessionSavesWhatChangedSinceTheLastSave) {
  WritePinFile(0, 120, 80, 300, 300, 0xFF3366CC);
  Start();
  HWND pin = PinAt(300);
  ASSERT_NE(pin, nullptr);
  Drag(360, 340, 560, 440);  // moved: kept by the next save, not at once
  ASSERT_TRUE(WaitUntil([&] { return WindowBox(pin).left == 500; }));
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
TEST_F(PinLifecycle, ASecondWriterOfThePinsFolderLeavesItsFilesAlone) {
  WritePinFile(0, 120, 80, 300, 300, 0xFF3366CC);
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
  EXPECT_TRUE(WaitUntil([&] { return count(RunLog()) > 0; })) << RunLog();
  ASSERT_TRUE(PutClipboardDib(90, 60, 0x11AA22));
  quillet_.PostHotkey(1003);
  ASSERT_TRUE(WaitUntil([&] { return PinWindows(quillet_.pid()).size() == 1; }));
  Quit();
  std::vector<PinFileSeen> files = ReadPinFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].first_pixel, 0xFF3366CCu);  // the other writer's file, untouched
  EXPECT_EQ(count(RunLog()), 1u) << "said once";
  CloseHandle(held);

  // Once the folder is free again, the next start has it.
  Start();
  EXPECT_EQ(PinWindows(quillet_.pid()).size(), 1u);
  Quit();
}

}  // namespace
