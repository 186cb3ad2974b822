/*
 * String rules for naming a saved file, listing the dialog's filters and choosing the folder to
 * remember, where SaveDirToRemember builds on ChosenFolder and passes on its empty result.
 */
#include "output/save_dialog_rules.h"

#include <cwchar>

std::wstring TimestampedFileName(const LocalTimeFields& time, std::wstring_view extension) {
  wchar_t stem[64] = {};
  // Zero padding makes names sort by time; with a four-digit year the stem takes 8 + 8 + 1 + 6 =
  // 23 characters.
  std::swprintf(stem, std::size(stem), L"Quillet_%04d%02d%02d_%02d%02d%02d", time.year, time.month, time.day,
                time.hour, time.minute, time.second);
  std::wstring name = stem;
  name.append(extension);
  return name;
}

std::wstring DefaultSaveFileName(const LocalTimeFields& time) { return TimestampedFileName(time, L".png"); }

std::wstring SaveFilterList(std::wstring_view png_label, std::wstring_view all_files_label) {
  std::wstring list;
  // Each NUL is pushed on its own, since appending a literal stops before its terminator.
  list.append(png_label).push_back(L'\0');
  list.append(L"*.png").push_back(L'\0');
  list.append(all_files_label).push_back(L'\0');
  list.append(L"*.*").push_back(L'\0');
  list.push_back(L'\0');
  return list;
}

std::optional<std::wstring> ChosenFolder(std::wstring_view path) {
  const size_t separator = path.find_last_of(L"\\/");
  if (separator == std::wstring_view::npos || separator == 0) return std::nullopt;
  return std::wstring(path.substr(0, separator));
}

std::optional<std::wstring> SaveDirToRemember(std::wstring_view chosen_path, std::wstring_view start_folder) {
  std::optional<std::wstring> folder = ChosenFolder(chosen_path);
  if (!folder || *folder == start_folder) return std::nullopt;
  return folder;
}
