/*
 * Sends balloons and message boxes through the tray window. A balloon modifies the existing
 * notification icon, which the shell finds by the window and id that TrayIconData fills in.
 */
#include "app/notify.h"

#include <shellapi.h>

#include "app/app_state.h"
#include "app/run_log.h"

namespace {

template <size_t N>
void CopyTruncated(wchar_t (&target)[N], const wchar_t* source) {
  size_t n = 0;
  // Stops one short of N to leave room for the terminator: a 64-element array takes 63 characters.
  for (; n + 1 < N && source[n] != 0; ++n) target[n] = source[n];
  target[n] = 0;
}

}  // namespace

NOTIFYICONDATAW TrayIconData() {
  NOTIFYICONDATAW data{};
  data.cbSize = sizeof data;
  data.hWnd = g_app.tray_window;
  data.uID = kTrayIconId;
  return data;
}

void ShowTrayBalloon(const wchar_t* title, const wchar_t* text, BalloonKind kind) {
  LogLine(L"Balloon %ls: %ls", title, text);  // what the user was told, also after it faded
  NOTIFYICONDATAW data = TrayIconData();
  // Only the balloon fields are marked valid, so the icon and its tip stay unchanged.
  data.uFlags = NIF_INFO;
  data.dwInfoFlags = kind;
  CopyTruncated(data.szInfoTitle, title);
  CopyTruncated(data.szInfo, text);
  Shell_NotifyIconW(NIM_MODIFY, &data);
}

void ShowBalloon(const wchar_t* title, const wchar_t* text, BalloonKind kind) {
  if (g_app.tray_window != nullptr && IsWindow(g_app.tray_window)) ShowTrayBalloon(title, text, kind);
}

int ShowTrayMessageBox(const wchar_t* text, UINT style) {
  return MessageBoxW(g_app.tray_window, text, L"Quillet", style);
}
