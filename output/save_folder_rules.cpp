/*
 * Falls through the setting, the shell's folder and the profile in that order, without checking
 * that any exists.
 */
#include "output/save_folder_rules.h"

std::wstring ChooseSaveDir(std::wstring_view save_dir_setting, const std::optional<std::wstring>& pictures,
                           std::wstring_view profile) {
  if (!save_dir_setting.empty()) return std::wstring(save_dir_setting);
  if (pictures) return *pictures;
  return std::wstring(profile) + L"\\Pictures";
}
