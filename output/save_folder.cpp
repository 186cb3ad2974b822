/*
 * Names the folder for saved images and builds file paths in it. The shell supplies the known
 * folders, ChooseSaveDir ranks them, and a non-empty setting bypasses both.
 */
#include "output/save_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <optional>

#include "app/settings.h"
#include "output/save_dialog.h"
#include "output/save_dialog_rules.h"
#include "output/save_folder_rules.h"

namespace {

std::optional<std::wstring> ShellFolderPath(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, path)) || path[0] == L'\0')
    return std::nullopt;
  return std::wstring(path);
}

}  // namespace

std::wstring ResolveSaveDir() {
  const std::wstring setting = ReadSettingText(L"SaveDir");
  return setting.empty() ? PicturesFolder() : setting;
}

std::wstring PicturesFolder() {
  const std::optional<std::wstring> pictures = ShellFolderPath(CSIDL_MYPICTURES);
  // The profile is asked for only when Pictures is unknown; if both fail, ChooseSaveDir gets an
  // empty profile.
  const std::wstring profile = pictures ? L"" : ShellFolderPath(CSIDL_PROFILE).value_or(L"");
  return ChooseSaveDir(L"", pictures, profile);
}

std::wstring NewTimestampedPath(const std::wstring& folder, const wchar_t* extension) {
  CreateDirectoryW(folder.c_str(), nullptr);
  std::wstring path = folder;
  // "D:\" keeps its one backslash, "D:\Shots" gains one.
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return path + TimestampedFileName(LocalTimeNow(), extension);
}
