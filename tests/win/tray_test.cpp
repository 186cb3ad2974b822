/*
 * Drives the tray icon and its menu against the real shell and the real per-user registry key,
 * each test on a window of its own that is never shown. The fixture deletes the settings key
 * before and after each test, so defaults hold at the start and nothing stored reaches the next
 * test. Each test points g_app.tray_window at that window before it calls into the tray code;
 * teardown reads the same field to decide whether an icon must go.
 */
#include "app/tray.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/settings.h"
#include "app/translation.h"
#include "app/tray_menu.h"
#include "scroll/scroll_capture.h"

namespace {

class TrayIcon : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath);
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"TRAY_TEST_WINDOW";
    // The class is not unregistered, so in a second test this call fails and CreateWindowExW finds
    // the class from the first.
    RegisterClassW(&cls);
    window_ = CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, cls.hInstance, nullptr);
    g_app.instance = GetModuleHandleW(nullptr);
  }
  void TearDown() override {
    // The icon is tied to the window, so it goes while the window still exists.
    if (g_app.tray_window == window_) RemoveTrayIcon();
    DestroyWindow(window_);
    g_app.tray_window = nullptr;
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath);
  }
  HWND window_ = nullptr;
};

}  // namespace

TEST_F(TrayIcon, FirstRunHintIsRecordedOnlyOnceTheIconIsThere) {
  g_app.tray_window = window_;
  ASSERT_TRUE(AddTrayIcon());
  // The shell refuses a second icon with the same window and id.
  AddTrayIconWithFirstRunHint();
  EXPECT_EQ(ReadSettingInt(L"ShowedTrayHint", 0), 0) << "the balloon is tried again next start";

  RemoveTrayIcon();
  AddTrayIconWithFirstRunHint();
  EXPECT_EQ(ReadSettingInt(L"ShowedTrayHint", 0), 1);
}

// The long capture's automatic scrolling: off until chosen, a checked entry right after
// "Start with Windows" once on, and stored at once, so the next start and the next capture
// find it.
TEST_F(TrayIcon, AutoScrollEntryShowsAndSwitchesTheStoredSetting) {
  g_app.tray_window = window_;
  // Builds a new menu on each call, so the state read belongs to the setting stored at that
  // moment. Results come back by reference because ASSERT_NE needs a function returning void.
  auto entry = [](UINT& state, std::wstring& label, UINT& after_autostart) {
    HMENU menu = BuildTrayMenu();
    ASSERT_NE(menu, nullptr);
    state = GetMenuState(menu, kCmdAutoScroll, MF_BYCOMMAND);
    wchar_t text[128] = {};
    GetMenuStringW(menu, kCmdAutoScroll, text, 128, MF_BYCOMMAND);
    label = text;
    after_autostart = 0;
    for (int i = 0; i + 1 < GetMenuItemCount(menu); ++i) {
      if (GetMenuItemID(menu, i) == kCmdAutostart) after_autostart = GetMenuItemID(menu, i + 1);
    }
    DestroyMenu(menu);
  };
  UINT state = 0, next = 0;
  std::wstring label;
  EXPECT_FALSE(AutoScrollChosen());
  entry(state, label, next);
  EXPECT_NE(state, static_cast<UINT>(-1)) << "the entry is there";
  EXPECT_EQ(state & MF_CHECKED, 0u);
  EXPECT_EQ(label, Tr(L"长截图自动滚动"));
  EXPECT_EQ(next, static_cast<UINT>(kCmdAutoScroll));

  RunTrayCommand(kCmdAutoScroll);
  // The default -1 tells a missing value from a stored 0 or 1.
  EXPECT_EQ(ReadSettingInt(L"AutoScroll", -1), 1);
  EXPECT_TRUE(AutoScrollChosen());
  entry(state, label, next);
  EXPECT_NE(state & MF_CHECKED, 0u);

  RunTrayCommand(kCmdAutoScroll);
  EXPECT_EQ(ReadSettingInt(L"AutoScroll", -1), 0);
  entry(state, label, next);
  EXPECT_EQ(state & MF_CHECKED, 0u);

  // 2 is non-zero but has bit 0 clear, so a plain non-zero test would fail here.
  WriteSettingInt(L"AutoScroll", 2);  // only bit 0 counts
  EXPECT_FALSE(AutoScrollChosen());
}
