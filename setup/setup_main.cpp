// Quillet-setup: installs, updates and uninstalls Quillet for the current user.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "setup/install_steps.h"
#include "setup/setup_rules.h"
#include "setup/setup_window.h"

namespace {

// Creates the folder if it is missing. Empty on failure, so callers then build paths that start
// with a backslash.
std::wstring KnownFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
  return path;
}

bool HasDDrive() {
  // A drive letter can exist without a readable volume, as with an empty card reader, so the root
  // itself is queried too.
  return GetDriveTypeW(L"D:\\") != DRIVE_NO_ROOT_DIR && GetFileAttributesW(L"D:\\") != INVALID_FILE_ATTRIBUTES;
}

void ComputeFolders() {
  g_setup.install_folder = setup::DefaultInstallFolder(HasDDrive(), KnownFolder(CSIDL_LOCAL_APPDATA));
  g_setup.start_menu_folder = KnownFolder(CSIDL_PROGRAMS);
  g_setup.desktop_folder = KnownFolder(CSIDL_DESKTOPDIRECTORY);
  g_setup.profile_folder = KnownFolder(CSIDL_PROFILE);
  // A stored folder that is not fully qualified was not written by an installer: it is ignored.
  std::wstring stored = ReadInstallDir();
  if (!stored.empty() && setup::IsFullyQualifiedFolder(stored)) g_setup.install_folder = stored;
}

void LaunchInstalledProgram() {
  std::wstring program = g_setup.install_folder + L"\\Quillet.exe";
  ShellExecuteW(nullptr, L"open", program.c_str(), nullptr, g_setup.install_folder.c_str(), SW_SHOWNORMAL);
}

int RunMode(HINSTANCE instance, const setup::SetupSwitches& switches) {
  // Tested before silent alone, which therefore means a silent install. Exit code 1 reports a
  // failed silent install; declining the uninstall question still gives 0.
  if (switches.uninstall && switches.silent) {
    RunUninstall();
    return 0;
  }
  if (switches.silent) {
    if (!RunInstall(true)) return 1;
    LaunchInstalledProgram();
    return 0;
  }
  if (switches.uninstall) {
    if (ConfirmUninstall(nullptr)) {
      RunUninstall();
      ShowUninstalled(nullptr);
    }
    return 0;
  }
  int code = RunSetupWindow(instance);
  if (g_setup.installed) LaunchInstalledProgram();
  return code;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int) {
  // The installer usually runs from a Downloads folder: no DLL it loads from now on may come
  // from there. What it imports are DLLs the system always takes from System32.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32);
  // System DPI: the window and its fonts use their pixel sizes unscaled.
  SetProcessDPIAware();
  ComputeFolders();
  HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  int code = RunMode(instance, setup::ParseSwitches(setup::SplitCommandLine(command_line)));
  StartSelfRemoval();
  if (SUCCEEDED(com)) CoUninitialize();
  return code;
}
