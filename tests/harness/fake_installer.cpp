// Stands in for Quillet-setup in the update tests: records where it ran from (its own
// path, under HKCU\Software\QuilletTests "InstallerRan") and ends.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  wchar_t path[MAX_PATH] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\QuilletTests", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return 1;
  RegSetValueExW(key, L"InstallerRan", 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                 (length + 1) * sizeof(wchar_t));
  RegCloseKey(key);
  return 0;
}
