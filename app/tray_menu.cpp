/*
 * Builds the tray popup from the current settings, shows it at the pointer and carries out the
 * choice. ShowTrayMenu ties the steps together: BuildTrayMenu creates a new menu, TrackPopupMenu
 * returns the chosen number, and RunTrayCommand acts on it once the menu is destroyed. The
 * switches store a new value and leave the labels alone, since the next click builds the menu
 * again.
 */
#include "app/tray_menu.h"

#include <string>

#include "app/about_window.h"
#include "app/app_state.h"
#include "app/settings.h"
#include "app/settings_rules.h"
#include "app/tray_menu_rules.h"
#include "app/translation.h"
#include "gif/gif_recorder.h"
#include "output/reveal.h"
#include "output/save_folder.h"
#include "overlay/overlay_capture.h"
#include "pins/clipboard_pin.h"
#include "scroll/scroll_capture.h"
#include "update/update_check.h"

namespace {

// A key of 0 means no combination is registered; the label then says the hotkey is taken.
std::wstring PinClipboardLabel() {
  if (g_app.pin_hotkey_vk == 0) return Tr(L"钉剪贴板（快捷键被占用）");
  return FormatLabel(Tr(L"钉剪贴板 (%ls)"), HotkeyText(g_app.pin_hotkey_modifiers, g_app.pin_hotkey_vk));
}

std::wstring IconStyleLabel() {
  const wchar_t* name = g_app.icon_style == 0 ? Tr(L"彩色") : Tr(L"单色勾线");
  return std::wstring(Tr(L"图标风格：")) + name;
}

}  // namespace

// AppendMenuW copies its text, so labels from temporary strings may die at the end of their
// statement.
HMENU BuildTrayMenu() {
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return nullptr;
  AppendMenuW(menu, MF_STRING, kCmdCapture, Tr(L"截图 (F1)"));
  AppendMenuW(menu, MF_STRING, kCmdRecordGif, Tr(L"录屏 GIF (F2)"));
  AppendMenuW(menu, MF_STRING, kCmdPinClipboard, PinClipboardLabel().c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kCmdOpenSaveFolder, Tr(L"打开保存目录"));
  AppendMenuW(menu, MF_STRING, kCmdIconStyle, IconStyleLabel().c_str());
  AppendMenuW(menu, MF_STRING | (IsAutostartEnabled() ? MF_CHECKED : MF_UNCHECKED), kCmdAutostart,
              Tr(L"开机自启"));
  AppendMenuW(menu, MF_STRING | (AutoScrollChosen() ? MF_CHECKED : MF_UNCHECKED), kCmdAutoScroll,
              Tr(L"长截图自动滚动"));
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kCmdAbout, Tr(L"关于 Quillet"));
  AppendMenuW(menu, MF_STRING, kCmdCheckUpdates, Tr(L"检查更新"));
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, kCmdExit, Tr(L"退出"));
  return menu;
}

void ShowTrayMenu() {
  POINT at{};
  GetCursorPos(&at);
  HMENU menu = BuildTrayMenu();
  if (menu == nullptr) return;
  // Without the foreground, the menu would stay open when the user clicks elsewhere.
  SetForegroundWindow(g_app.tray_window);
  UINT command = static_cast<UINT>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, g_app.tray_window, nullptr));
  DestroyMenu(menu);
  // Zero means nothing was chosen; no command has that number.
  if (command != 0) RunTrayCommand(command);
}

void SwitchIconStyle() {
  // The menu label reads the copy in memory and the setting keeps the choice, so both change: 0 to
  // 1, 1 to 0.
  g_app.icon_style = NextIconStyle(g_app.icon_style);
  WriteSettingInt(L"IconStyle", g_app.icon_style);
}

void SwitchAutoScroll() { WriteSettingInt(kAutoScrollSetting, AutoScrollChosen() ? 0 : 1); }

// Reads the state before deciding to delete or write. The value stays as it was when the key
// cannot be opened or no command is returned.
void SwitchAutostart() {
  bool was_on = IsAutostartEnabled();
  HKEY run = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr,
                      &run, nullptr) != ERROR_SUCCESS)
    return;
  if (was_on) {
    RegDeleteValueW(run, kAutostartValueName);
  } else if (auto command = AutostartCommand(ExecutablePath())) {
    // The byte count includes the terminator: 20 characters give (20 + 1) * 2 = 42 bytes.
    RegSetValueExW(run, kAutostartValueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(command->c_str()),
                   static_cast<DWORD>((command->size() + 1) * sizeof(wchar_t)));
  }
  RegCloseKey(run);
}

void RunTrayCommand(UINT command) {
  switch (command) {
    case kCmdCapture:
      StartCapture();
      break;
    case kCmdPinClipboard:
      PinClipboard();
      break;
    case kCmdRecordGif:
      ToggleGifRecording();
      break;
    case kCmdOpenSaveFolder:
      OpenFolderInFileManager(ResolveSaveDir());
      break;
    case kCmdIconStyle:
      SwitchIconStyle();
      break;
    case kCmdAutostart:
      SwitchAutostart();
      break;
    case kCmdAutoScroll:
      SwitchAutoScroll();
      break;
    case kCmdAbout:
      ShowAboutWindow();
      break;
    case kCmdCheckUpdates:
      StartUpdateCheck(false);  // nothing happens while a check runs
      break;
    case kCmdExit:
      // Only posts WM_QUIT, so it must run on the thread whose message loop is to end.
      PostQuitMessage(0);
      break;
    default:
      break;
  }
}
