#pragma once
// Which key combinations the program asks for.
#include <cstdint>

struct HotkeyCombo {
  uint32_t modifiers = 0;  // MOD_ALT 1, MOD_CONTROL 2, MOD_SHIFT 4, MOD_WIN 8
  uint32_t vk = 0;
};

constexpr uint32_t kVkF1 = 0x70;
constexpr uint32_t kVkF2 = 0x71;

// The capture hotkey from "HotkeyMod" and "HotkeyVk": only the four modifier bits count.
constexpr HotkeyCombo CaptureHotkeyFromSettings(int modifiers, int vk) {
  return HotkeyCombo{static_cast<uint32_t>(modifiers) & 0xF, static_cast<uint32_t>(vk)};
}

// Pin the clipboard: the first of these that registers wins.
constexpr HotkeyCombo kPinClipboardHotkeys[] = {
    {1, kVkF1},  // Alt+F1
    {3, kVkF1},  // Ctrl+Alt+F1
    {6, kVkF1},  // Ctrl+Shift+F1
};
