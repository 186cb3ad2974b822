#pragma once
// Texts of the tray menu that are built rather than translated.
#include <cstddef>
#include <cstdint>
#include <string>

// "Ctrl+", "Alt+", "Shift+" as the modifier set has them, then "F<n>" for the key
// (VK_F1 gives "F1"). Empty when the key is 0 (no combination registered).
std::wstring HotkeyText(uint32_t modifiers, uint32_t vk);

// Formats a translated "...(%ls)" label with a text, cut to max_chars characters.
std::wstring FormatLabel(const wchar_t* translated_format, const std::wstring& text, size_t max_chars = 95);

constexpr int kIconStyleCount = 2;
constexpr int NextIconStyle(int style) { return (style + 1) % kIconStyleCount; }
