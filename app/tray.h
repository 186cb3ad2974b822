#pragma once
// The hidden tray window, the program's switchboard, and its notification icon.
#include <windows.h>

LRESULT CALLBACK TrayWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Adds the notification icon with its tip; false when the shell refused it.
bool AddTrayIcon();
void RemoveTrayIcon();
// Adds the icon and, the first time for this user, the first-run balloon. No balloon,
// and "ShowedTrayHint" stays unwritten, when the icon could not be added: the next
// start tries again.
void AddTrayIconWithFirstRunHint();

enum BalloonKind : DWORD { kBalloonInfo = 1, kBalloonWarning = 2 };
// A balloon from the notification icon; title cut to 63 and text to 255 characters.
void ShowTrayBalloon(const wchar_t* title, const wchar_t* text, BalloonKind kind);
