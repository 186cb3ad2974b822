/*
 * Claims the capture, GIF and pin hotkeys for the tray window and releases them by the same ids.
 * The tray window must exist before registration, because WM_HOTKEY messages go to it.
 */
#include "app/hotkeys.h"

#include "app/app_state.h"
#include "app/hotkey_rules.h"
#include "app/settings.h"

void RegisterHotkeys() {
  HWND tray = g_app.tray_window;
  HotkeyCombo capture = CaptureHotkeyFromSettings(ReadSettingInt(L"HotkeyMod", 0),
                                                  ReadSettingInt(L"HotkeyVk", kVkF1));
  if (!RegisterHotKey(tray, kHotkeyCapture, capture.modifiers, capture.vk))
    RegisterHotKey(tray, kHotkeyCapture, 0, kVkF1);  // plain F1 when the chosen one is taken

  RegisterHotKey(tray, kHotkeyGifToggle, 0, kVkF2);

  // Cleared first, so both stay 0 if no combination registers.
  g_app.pin_hotkey_modifiers = 0;
  g_app.pin_hotkey_vk = 0;
  for (const HotkeyCombo& combo : kPinClipboardHotkeys) {
    if (RegisterHotKey(tray, kHotkeyPinClipboard, combo.modifiers | MOD_NOREPEAT, combo.vk)) {
      g_app.pin_hotkey_modifiers = combo.modifiers;
      g_app.pin_hotkey_vk = combo.vk;
      break;
    }
  }
}

// An id that never registered merely makes its call fail.
void UnregisterHotkeys() {
  UnregisterHotKey(g_app.tray_window, kHotkeyCapture);
  UnregisterHotKey(g_app.tray_window, kHotkeyGifToggle);
  UnregisterHotKey(g_app.tray_window, kHotkeyPinClipboard);
}
