// Keeps Wine's desktop process alive for a whole test run. Without a GUI client Wine
// closes its desktop after the last program ends, and every later program then waits
// seconds for a new one.
#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = DefWindowProcW;
  cls.hInstance = instance;
  cls.lpszClassName = L"QUILLET_HARNESS_KEEPER";
  RegisterClassW(&cls);
  CreateWindowExW(0, cls.lpszClassName, L"", 0, 0, 0, 0, 0, nullptr, nullptr, instance, nullptr);
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
  return 0;
}
