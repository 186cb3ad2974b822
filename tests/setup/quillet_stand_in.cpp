// A stand-in for Quillet in the installer's tests, copied there as "Quillet.exe": it shows a
// hidden "QUILLET_TRAY" window like the program's, and when its loop ends through the quit
// message it writes "quit.txt" beside itself, so a test can tell a graceful exit from a
// forced one. With "--ignore-quit" it keeps running after the quit message, like a program
// that hangs; with "--saving-ms N" it takes N ms to leave, saying that it is saving meanwhile as
// Quillet does while it writes a long recording on its way out.
#include <windows.h>

#include <cwchar>
#include <cwctype>
#include <string>

void SaveForAWhile(const wchar_t* command_line) {
  const wchar_t* option = wcsstr(command_line, L"--saving-ms ");
  if (option == nullptr) return;
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\Quillet-saving-%lu", GetCurrentProcessId());
  HANDLE marker = CreateEventW(nullptr, TRUE, FALSE, name);
  Sleep(static_cast<DWORD>(std::wcstoul(option + 12, nullptr, 10)));
  if (marker != nullptr) CloseHandle(marker);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR command_line, int) {
  bool ignore_quit = wcsstr(command_line, L"--ignore-quit") != nullptr;
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = DefWindowProcW;
  window_class.hInstance = instance;
  window_class.lpszClassName = L"QUILLET_TRAY";
  RegisterClassW(&window_class);
  CreateWindowExW(0, L"QUILLET_TRAY", L"Quillet", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  MSG message;
  while (true) {
    BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 && ignore_quit) continue;
    if (got <= 0) break;
    DispatchMessageW(&message);
  }
  SaveForAWhile(command_line);
  wchar_t path[MAX_PATH];
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring marker(path, n);
  marker = marker.substr(0, marker.find_last_of(L'\\') + 1) + L"quit.txt";
  HANDLE file = CreateFileW(marker.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  return 0;
}
