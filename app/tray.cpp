/*
 * Keeps the notification icon and turns messages to the hidden tray window into program actions:
 * hotkeys, a menu command, posted requests, icon clicks and the end of the session. Start-up
 * creates the window before adding the icon and registering the hotkeys, and the message loop then
 * feeds TrayWindowProc. RemoveTrayIcon is reached both from the orderly shutdown and from the
 * window's destruction.
 */
#include "app/tray.h"

#include <shellapi.h>

#include <cwchar>

#include "app/activity.h"
#include "app/app_state.h"
#include "app/notify.h"
#include "app/settings.h"
#include "app/test_hooks.h"
#include "app/tray_menu.h"
#include "gif/gif_recorder.h"
#include "overlay/overlay_capture.h"
#include "overlay/pin_edit.h"
#include "pins/clipboard_pin.h"
#include "pins/pin_files.h"
#include "pins/pin_window.h"
#include "app/translation.h"

namespace {

// Tries the small-icon size the system reports, then the default icon size, then the stock
// application icon, so a failed resource load still leaves a picture to show.
HICON LoadTrayIcon() {
  int cx = GetSystemMetrics(SM_CXSMICON);
  int cy = GetSystemMetrics(SM_CYSMICON);
  // LoadImageW takes 0 without LR_DEFAULTSIZE to mean the resource's own size, so a missing metric
  // becomes 16 instead.
  if (cx <= 0) cx = 16;
  if (cy <= 0) cy = 16;
  auto resource = MAKEINTRESOURCEW(kProgramIconResource);
  HANDLE icon = LoadImageW(g_app.instance, resource, IMAGE_ICON, cx, cy, 0);
  if (icon == nullptr) icon = LoadImageW(g_app.instance, resource, IMAGE_ICON, 0, 0, LR_DEFAULTSIZE);
  if (icon == nullptr) return LoadIconW(nullptr, IDI_APPLICATION);
  return static_cast<HICON>(icon);
}

}  // namespace

bool AddTrayIcon() {
  NOTIFYICONDATAW data = TrayIconData();
  data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
  data.uCallbackMessage = kTrayCallbackMessage;
  data.hIcon = LoadTrayIcon();
  lstrcpynW(data.szTip, Tr(L"Quillet - 截图工具"), ARRAYSIZE(data.szTip));
  return Shell_NotifyIconW(NIM_ADD, &data) != FALSE;
}

void RemoveTrayIcon() {
  NOTIFYICONDATAW data = TrayIconData();
  Shell_NotifyIconW(NIM_DELETE, &data);
}

void AddTrayIconWithFirstRunHint() {
  if (!AddTrayIcon()) return;
  if (ReadSettingInt(L"ShowedTrayHint", 0) != 0) return;
  // The text names F1 whatever the capture hotkey is.
  ShowTrayBalloon(Tr(L"Quillet 已启动"), Tr(L"按 F1 截图。看不到图标时点任务栏 ^ 展开即可。"), kBalloonInfo);
  WriteSettingInt(L"ShowedTrayHint", 1);
}

void RunShellRequest(Request request, LPARAM argument) {
  if (AskActivity(request) != Outcome::kStart) return;
  // Only a pin edit has an action here; another request that is let through does nothing more.
  if (request == Request::kPinEdit) EditPinAnnotations(FindPin(static_cast<uint64_t>(argument)));
}

LRESULT CALLBACK TrayWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case WM_HOTKEY:
      if (wparam == kHotkeyCapture) StartCapture();
      // At the pointer of the key press, not of the moment a busy thread gets to the message.
      if (wparam == kHotkeyPinClipboard) PinClipboard(MessageCursorPosition());
      if (wparam == kHotkeyGifToggle) ToggleGifRecording();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wparam) == 1) StartCapture();
      return 0;
    case kShellRequestMessage:
      RunShellRequest(static_cast<Request>(wparam), lparam);
      return 0;
    case kTrayCallbackMessage:
      // No icon version is set, so lParam is the mouse message itself.
      if (lparam == WM_LBUTTONUP || lparam == WM_RBUTTONUP) ShowTrayMenu();
      return 0;
    case WM_ENDSESSION:
      // A logoff or shutdown ends the process once this is answered, without the loop's exit.
      if (wparam) {
        SaveGifRecordingNow();
        SaveAllPins();
      }
      return 0;
    case WM_DESTROY:
      RemoveTrayIcon();
      return 0;
    default:
      // The registered number is known only at run time, so it cannot be a case label. Without
      // hooks it is 0, which is also WM_NULL; the first test keeps that message going to
      // DefWindowProcW.
      if (message != 0 && message == LiveObjectsMessage()) return AnswerLiveObjects(wparam);
      return DefWindowProcW(window, message, wparam, lparam);
  }
}
