#pragma once
// Telling the user something from any feature: a balloon from the notification icon, or a
// message box owned by the tray window. The tray window owns both, so a feature never calls
// the tray's code.
#include <windows.h>

enum BalloonKind : DWORD { kBalloonInfo = 1, kBalloonWarning = 2 };

// A balloon from the notification icon; title cut to 63 and text to 255 characters.
void ShowTrayBalloon(const wchar_t* title, const wchar_t* text, BalloonKind kind);
// The same for features: nothing when the tray window is already gone (the program is ending).
void ShowBalloon(const wchar_t* title, const wchar_t* text, BalloonKind kind);

// A message box with the caption "Quillet" owned by the tray window; returns its answer.
int ShowTrayMessageBox(const wchar_t* text, UINT style);

// The notification icon's record for the tray window, for adding and removing the icon.
NOTIFYICONDATAW TrayIconData();
