#include "output/save_dialog.h"

#include <commdlg.h>

#include <algorithm>
#include <optional>

#include "app/settings.h"
#include "app/translation.h"
#include "output/save_dialog_rules.h"
#include "output/save_folder.h"

LocalTimeFields LocalTimeNow() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return {now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond};
}

bool AskSavePath(HWND owner, std::wstring& path) {
  const std::wstring folder = ResolveSaveDir();
  CreateDirectoryW(folder.c_str(), nullptr);

  wchar_t file_name[kSaveFileNameChars] = {};
  const std::wstring default_name = DefaultSaveFileName(LocalTimeNow());
  std::copy_n(default_name.begin(), std::min(default_name.size(), kSaveFileNameChars - 1), file_name);

  const std::wstring filter = SaveFilterList(Tr(L"PNG 图片"), Tr(L"所有文件"));

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = owner;
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file_name;
  dialog.nMaxFile = static_cast<DWORD>(kSaveFileNameChars);
  dialog.lpstrInitialDir = folder.c_str();
  dialog.lpstrTitle = Tr(L"保存为 PNG");
  dialog.lpstrDefExt = L"png";
  dialog.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_EXPLORER;
  if (!GetSaveFileNameW(&dialog)) return false;

  // The dialog's default extension already gave a bare name ".png"; a bare name that is left
  // is what the user asked for, and the only name the overwrite prompt was asked about.
  const std::wstring chosen = file_name;
  if (const std::optional<std::wstring> remember = SaveDirToRemember(chosen, folder))
    WriteSettingText(L"SaveDir", *remember);
  path = chosen;
  return true;
}
