#include "app/tray.h"

#include <gtest/gtest.h>

#include "app/app_state.h"
#include "app/settings.h"

namespace {

class TrayIcon : public ::testing::Test {
 protected:
  void SetUp() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath);
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.hInstance = GetModuleHandleW(nullptr);
    cls.lpszClassName = L"TRAY_TEST_WINDOW";
    RegisterClassW(&cls);
    window_ = CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, cls.hInstance, nullptr);
    g_app.instance = GetModuleHandleW(nullptr);
  }
  void TearDown() override {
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
