#include "app/startup.h"

#include <gdiplus.h>

#include "app/app_state.h"
#include "app/hotkeys.h"
#include "app/notify.h"
#include "app/saving_marker.h"
#include "app/settings.h"
#include "app/translation.h"
#include "app/tray.h"
#include "editor/editor_state.h"
#include "editor/render_hooks.h"
#include "editor/toolbar_layout.h"
#include "overlay/crosshair_cursor.h"
#include "overlay/overlay_window.h"
#include "pins/pin_files.h"
#include "update/update_check.h"

AppState g_app;

namespace {

// Resolved by name so the program also starts where these functions do not exist.
void MakeDpiAware() {
  using SetContextFn = BOOL(WINAPI*)(HANDLE);
  using SetAwarenessFn = HRESULT(WINAPI*)(int);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  auto set_context = user32 == nullptr ? nullptr
                         : reinterpret_cast<SetContextFn>(
                               reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
  if (set_context != nullptr) {
    set_context(reinterpret_cast<HANDLE>(static_cast<intptr_t>(-4)));  // per-monitor aware v2
    return;
  }
  HMODULE shcore = LoadLibraryW(L"shcore.dll");
  auto set_awareness = shcore == nullptr ? nullptr
                           : reinterpret_cast<SetAwarenessFn>(
                                 reinterpret_cast<void*>(GetProcAddress(shcore, "SetProcessDpiAwareness")));
  if (set_awareness != nullptr) {
    set_awareness(2);  // per-monitor aware
    return;
  }
  SetProcessDPIAware();
}

// False when another instance already runs; that one keeps running untouched.
bool ClaimSingleInstance() {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"QuilletSingleInstance");
  if (mutex != nullptr && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return false;
  }
  g_app.single_instance_mutex = mutex;
  return true;
}

void StartGdiplus() {
  Gdiplus::GdiplusStartupInput input;  // version 1, no debug callback, background thread on
  ULONG_PTR token = 0;
  if (Gdiplus::GdiplusStartup(&token, &input, nullptr) == Gdiplus::Ok) g_app.gdiplus_token = token;
}

void RegisterWindowClasses() {
  WNDCLASSEXW tray{};
  tray.cbSize = sizeof tray;
  tray.lpfnWndProc = TrayWindowProc;
  tray.hInstance = g_app.instance;
  tray.hIcon = static_cast<HICON>(
      LoadImageW(g_app.instance, MAKEINTRESOURCEW(kProgramIconResource), IMAGE_ICON, 16, 16, 0));
  tray.lpszClassName = L"QUILLET_TRAY";
  RegisterClassExW(&tray);

  RegisterOverlayWindowClass(g_app.instance, CrosshairCursor());
}

void CreateTrayWindow() {
  g_app.tray_window = CreateWindowExW(0, L"QUILLET_TRAY", L"Quillet", 0, 0, 0, 0, 0, nullptr, nullptr,
                                      g_app.instance, nullptr);
}

void RunMessageLoop() {
  MSG message;
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void Shutdown() {
  UnregisterHotkeys();
  {
    SavingWorkScope saving;
    SaveAllPins();
  }
  RemoveTrayIcon();
  if (g_app.gdiplus_token != 0) Gdiplus::GdiplusShutdown(g_app.gdiplus_token);
  g_app.gdiplus_token = 0;
  if (g_app.single_instance_mutex != nullptr) CloseHandle(g_app.single_instance_mutex);
  g_app.single_instance_mutex = nullptr;
}

}  // namespace

int RunQuillet(HINSTANCE instance) {
  g_app.instance = instance;
  MakeDpiAware();
  if (!ClaimSingleInstance()) return 0;
  StartGdiplus();
  InstallEditorRenderHooks(g_editor.hooks);  // text and emoji are measured the way they are drawn
  g_editor.hooks.on_reset = [] { ClearToolbar(g_toolbar); };  // nothing is hit until the next layout
  g_app.text_face = ReadSettingText(L"TextFace");
  g_tool_style.face = g_app.text_face;  // the Text tool starts in the face chosen last time
  RestorePins();
  g_app.icon_style = ReadSettingInt(L"IconStyle", 0) & 1;
  RegisterWindowClasses();
  CreateTrayWindow();
  AddTrayIconWithFirstRunHint();
  if (!PinsArePersistent())
    ShowBalloon(Tr(L"钉图不会保存"), Tr(L"另一个 Quillet 正在使用同一个钉图文件夹，本次的钉图不会保存。"),
                    kBalloonWarning);
  StartUpdateCheck(true);  // skips itself when the last check is less than a day old
  RegisterHotkeys();
  RunMessageLoop();
  Shutdown();
  return 0;
}
