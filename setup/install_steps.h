#pragma once
#include <string>

// Process-wide values of the installer, set at start on its one GUI thread.
struct SetupState {
  std::wstring install_folder;
  std::wstring start_menu_folder;
  std::wstring desktop_folder;
  std::wstring profile_folder;  // the user's profile: folders outside it are given their own ACL
  bool installed = false;  // set by a successful install through the window
  // cmd.exe parameters that remove the uninstaller and its folder, started as the program ends
  // unless an install after the uninstall put an installation back into that folder.
  std::wstring self_removal_parameters;
  std::wstring self_removal_folder;
};
extern SetupState g_setup;

// Asks every other running process of that file name to exit as its tray's Exit does,
// waits up to two seconds, and ends by force what still runs.
void StopRunningInstances(const wchar_t* name);
// Installs into g_setup.install_folder; true when the program file was written.
bool RunInstall(bool desktop_shortcut);
void RunUninstall();
// Starts the self-removal command that RunUninstall left, if any and if its folder holds no
// installation again: called last, so the uninstaller has ended when the command deletes it
// even if the user took a while to dismiss the "uninstalled" box.
void StartSelfRemoval();
void CreateShortcut(const std::wstring& shortcut_path, const std::wstring& target_path, const std::wstring& icon_file);
void RecordInstallerHash();
std::wstring ReadInstallDir();
std::wstring OwnModulePath();
