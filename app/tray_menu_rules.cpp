/*
 * Builds label texts with plain string operations, without calling Windows.
 */
#include "app/tray_menu_rules.h"

#include <string_view>

std::wstring HotkeyText(uint32_t modifiers, uint32_t vk) {
  if (vk == 0) return {};
  constexpr uint32_t kAlt = 1, kControl = 2, kShift = 4;
  std::wstring text;
  if (modifiers & kControl) text += L"Ctrl+";
  if (modifiers & kAlt) text += L"Alt+";
  if (modifiers & kShift) text += L"Shift+";
  // Function keys are numbered upwards from VK_F1 = 112, so 114 gives "F3"; other keys would give
  // a wrong name.
  text += L"F" + std::to_wstring(vk - 111);
  return text;
}

// Searches for the first "%ls" instead of using printf, so a translation without it is shown
// unchanged.
std::wstring FormatLabel(const wchar_t* translated_format, const std::wstring& text, size_t max_chars) {
  std::wstring_view format(translated_format);
  std::wstring label;
  size_t at = format.find(L"%ls");
  if (at == std::wstring_view::npos) {
    label.assign(format);
  } else {
    label.assign(format.substr(0, at));
    label += text;
    label += format.substr(at + 3);
  }
  if (label.size() > max_chars) label.resize(max_chars);
  return label;
}
