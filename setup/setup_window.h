#pragma once
#include <windows.h>

// Control ids of the installer window.
enum SetupControl : int {
  kIdFolderEdit = 201,
  kIdBrowse = 202,
  kIdDesktopShortcut = 203,
  kIdInstall = 204,
  kIdUninstall = 205,
  kIdCancel = 206,
};
constexpr int kSetupIconId = 102;

// The confirmation box of an uninstall; true on Yes.
bool ConfirmUninstall(HWND owner);
void ShowUninstalled(HWND owner);
// Shows the installer window and runs its message loop; 1 when the window cannot be created.
int RunSetupWindow(HINSTANCE instance);
