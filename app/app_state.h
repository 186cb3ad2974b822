#pragma once
// Process-wide state of the application shell, touched only by the GUI thread.
#include <windows.h>

#include <string>

struct AppState {
  HINSTANCE instance = nullptr;
  HWND tray_window = nullptr;
  ULONG_PTR gdiplus_token = 0;
  HANDLE single_instance_mutex = nullptr;
  std::wstring text_face;  // "TextFace"; empty means "Microsoft YaHei"
  int icon_style = 0;      // toolbar icons: 0 colour, 1 mono outline
  // DPI of the monitor the overlay last opened on over 96, at least 1: overlay, editor and pin
  // sizes are multiplied by it.
  double ui_scale = 1.0;
  // The pin-clipboard hotkey that registered (without MOD_NOREPEAT); both 0 when none did.
  UINT pin_hotkey_modifiers = 0;
  UINT pin_hotkey_vk = 0;
};

extern AppState g_app;

constexpr UINT kTrayCallbackMessage = WM_APP + 1;
constexpr UINT kTrayIconId = 1;
constexpr int kProgramIconResource = 1;

enum HotkeyId : int {
  kHotkeyCapture = 1001,
  kHotkeyGifToggle = 1002,
  kHotkeyPinClipboard = 1003,
};
