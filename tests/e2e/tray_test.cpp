// The tray menu, driven as a user would: a click on the icon, then keys.
#include <gtest/gtest.h>

#include "tests/e2e/driver.h"

using namespace driver;

namespace {

constexpr UINT kTrayCallback = WM_APP + 1;

// Entries in menu order, separators left out.
enum MenuEntry {
  kCapture, kRecordGif, kPinClipboard, kOpenSaveFolder, kIconStyle, kStartWithWindows, kAutoScroll, kAbout,
  kCheckUpdates, kExit
};

HWND VisibleMenu() {
  for (HWND menu : FindWindowsOfClass(L"#32768"))
    if (IsWindowVisible(menu)) return menu;
  return nullptr;
}

class TrayMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    DeleteQuilletSettings();
    DeleteAutostartValue();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
  }
  void TearDown() override {
    DeleteQuilletSettings();
    DeleteAutostartValue();
  }
  void Start() {
    ASSERT_TRUE(quillet_.Start());
    ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
    WaitUntil([] { return !HotkeyIsFree(0, VK_F2); });
  }
  void ClickIcon(LPARAM mouse_message) { PostMessageW(quillet_.tray(), kTrayCallback, 1, mouse_message); }
  bool OpenMenu(LPARAM release = WM_RBUTTONUP) {
    ClickIcon(release);
    if (!WaitUntil([] { return VisibleMenu() != nullptr; }, 3000)) return false;
    // Keys reach the menu once the program has the keyboard focus.
    return WaitUntil([&] {
      DWORD pid = 0;
      GetWindowThreadProcessId(GetForegroundWindow(), &pid);
      return pid == quillet_.pid();
    }, 3000);
  }
  // Opens the menu and picks an entry with the arrow keys. A window that takes the focus just
  // then (a file manager a moment ago) cancels a menu or swallows its keys, as it would for a
  // user; then the menu is dismissed and the user tries again.
  void Choose(MenuEntry entry) {
    for (int attempt = 0; attempt < 3; ++attempt) {
      if (OpenMenu()) {
        for (int i = 0; i <= entry; ++i) PressKey(VK_DOWN);
        PressKey(VK_RETURN);
        if (WaitUntil([] { return VisibleMenu() == nullptr; }, 2000)) return;
      }
      PostMessageW(quillet_.tray(), WM_CANCELMODE, 0, 0);
      WaitUntil([] { return VisibleMenu() == nullptr; }, 2000);
    }
    ADD_FAILURE() << "the menu did not take the choice";
  }
  QuilletProcess quillet_;
};

}  // namespace

TEST_F(TrayMenu, ButtonReleasesOpenTheMenuAndPressesAloneDoNot) {
  Start();
  for (LPARAM release : {WM_LBUTTONUP, WM_RBUTTONUP}) {
    ClickIcon(release);
    EXPECT_TRUE(WaitUntil([] { return VisibleMenu() != nullptr; })) << release;
    if (release == WM_RBUTTONUP) SaveScreenshot(L"tray-menu");
    // Dismissed as a click elsewhere would; the keys are the other scenarios' business.
    PostMessageW(quillet_.tray(), WM_CANCELMODE, 0, 0);
    ASSERT_TRUE(WaitUntil([] { return VisibleMenu() == nullptr; }));
  }

  for (LPARAM press : {WM_LBUTTONDOWN, WM_RBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONDBLCLK}) {
    ClickIcon(press);
    EXPECT_FALSE(WaitUntil([] { return VisibleMenu() != nullptr; }, 800)) << press;
  }
}

TEST_F(TrayMenu, IconStyleSwitchesAndIsStored) {
  SetDword(kQuilletKey, L"IconStyle", 1);
  Start();
  Choose(kIconStyle);
  EXPECT_TRUE(WaitUntil([] { return ReadDword(kQuilletKey, L"IconStyle") == std::optional<DWORD>(0); }));
  Choose(kIconStyle);
  EXPECT_TRUE(WaitUntil([] { return ReadDword(kQuilletKey, L"IconStyle") == std::optional<DWORD>(1); }));
}

TEST_F(TrayMenu, StartWithWindowsWritesAndDeletesTheQuotedPath) {
  Start();
  const std::wstring expected = L"\"" + QuilletExePath() + L"\"";
  Choose(kStartWithWindows);
  EXPECT_TRUE(WaitUntil([&] { return ReadText(kRunKey, L"Quillet") == std::optional<std::wstring>(expected); }));
  Choose(kStartWithWindows);
  EXPECT_TRUE(WaitUntil([] { return !ReadText(kRunKey, L"Quillet"); }));

  SetText(kRunKey, L"Quillet", QuilletExePath());  // not ours: reads as off, so switching on rewrites it
  Choose(kStartWithWindows);
  EXPECT_TRUE(WaitUntil([&] { return ReadText(kRunKey, L"Quillet") == std::optional<std::wstring>(expected); }));
}

// The long capture's own scrolling: off by default, switched on and off from the menu, and
// kept in the settings for the next capture and the next start.
TEST_F(TrayMenu, AutomaticScrollingIsChosenFromTheMenuAndStored) {
  Start();
  EXPECT_FALSE(ReadDword(kQuilletKey, L"AutoScroll").has_value());
  Choose(kAutoScroll);
  EXPECT_TRUE(WaitUntil([] { return ReadDword(kQuilletKey, L"AutoScroll") == std::optional<DWORD>(1); }));
  if (OpenMenu()) {
    HWND menu = VisibleMenu();
    WaitUntil([&] { return menu != nullptr && IsWindowVisible(menu); });
    SaveScreenshot(L"tray-menu-auto-scroll-on");
    PostMessageW(quillet_.tray(), WM_CANCELMODE, 0, 0);
    WaitUntil([] { return VisibleMenu() == nullptr; });
  }
  Choose(kAutoScroll);
  EXPECT_TRUE(WaitUntil([] { return ReadDword(kQuilletKey, L"AutoScroll") == std::optional<DWORD>(0); }));
}

TEST_F(TrayMenu, AboutOpensOneWindowThatEscCloses) {
  Start();
  Choose(kAbout);
  ASSERT_TRUE(WaitUntil([&] { return FindWindowsOfClass(L"QUILLET_ABOUT", quillet_.pid()).size() == 1; }));
  HWND about = FindWindowsOfClass(L"QUILLET_ABOUT", quillet_.pid()).front();
  // The window manager activates it a moment later; a menu opened before would be cancelled.
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == about; }));
  Choose(kAbout);
  ASSERT_TRUE(WaitUntil([&] { return GetForegroundWindow() == about; }));
  EXPECT_EQ(FindWindowsOfClass(L"QUILLET_ABOUT", quillet_.pid()).size(), 1u);
  wchar_t title[32] = {};
  GetWindowTextW(about, title, 32);
  EXPECT_STREQ(title, L"Quillet");
  EXPECT_FALSE(GetWindowLongW(about, GWL_STYLE) & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
  // Both lines of text get drawn (the "&" of the description is no mnemonic): dark pixels for the description, grey for the version.
  auto has_colour = [&](uint32_t colour) {
    RECT client;
    GetClientRect(about, &client);
    MapWindowPoints(about, nullptr, reinterpret_cast<POINT*>(&client), 2);
    for (uint32_t p : GrabScreen(client))
      if (p == colour) return true;
    return false;
  };
  EXPECT_TRUE(WaitUntil([&] { return has_colour(0x000000); })) << "description text";
  EXPECT_TRUE(WaitUntil([&] { return has_colour(0x6E6E6E); })) << "grey version line";
  SaveScreenshot(L"about-window");
  PressKey(VK_ESCAPE);
  EXPECT_TRUE(WaitUntil([&] { return !IsWindow(about); }));
}

TEST_F(TrayMenu, OpenSaveFolderHandsTheSaveFolderToTheFileManager) {
  // The file manager of this scenario is our recorder, named by "RevealTemplate".
  const std::wstring exe = QuilletExePath();
  const std::wstring recorder = exe.substr(0, exe.rfind(L'\\')) + L"\\reveal_recorder.exe";
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring record = std::wstring(temp) + L"quillet-open-folder.txt";
  DeleteFileW(record.c_str());
  SetEnvironmentVariableW(L"QUILLET_RECORD_FILE", record.c_str());
  const wchar_t* template_key = L"Software\\Palvisto";
  SetText(template_key, L"RevealTemplate", L"\"" + recorder + L"\" --select \"{file}\"");
  const std::wstring folder = std::wstring(temp) + L"quillet-shots";
  CreateDirectoryW(folder.c_str(), nullptr);
  SetText(kQuilletKey, L"SaveDir", folder);
  Start();
  Choose(kOpenSaveFolder);
  std::wstring line;
  EXPECT_TRUE(WaitUntil([&] {
    HANDLE file = CreateFileW(record.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    wchar_t text[1024] = {};
    DWORD read = 0;
    ReadFile(file, text, sizeof text - 2, &read, nullptr);
    CloseHandle(file);
    line.assign(text, read / 2);
    return true;
  }));
  // The template's program part (a path without blanks stays unquoted), then the folder quoted.
  EXPECT_EQ(line, recorder + L" \"" + folder + L"\"");
  RegDeleteKeyValueW(HKEY_CURRENT_USER, template_key, L"RevealTemplate");
  DeleteFileW(record.c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST_F(TrayMenu, ExitEndsTheProgramWithCodeZero) {
  Start();
  Choose(kExit);
  EXPECT_EQ(quillet_.WaitForExit(), std::optional<DWORD>(0));
  EXPECT_TRUE(HotkeyIsFree(0, VK_F1));
}
