#pragma once
// The hidden tray window, the program's switchboard, and its notification icon.
#include <windows.h>

#include "app/activity_rules.h"

LRESULT CALLBACK TrayWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Adds the notification icon with its tip; false when the shell refused it.
bool AddTrayIcon();
void RemoveTrayIcon();
// Adds the icon and, the first time for this user, the first-run balloon. No balloon,
// and "ShowedTrayHint" stays unwritten, when the icon could not be added: the next
// start tries again.
void AddTrayIconWithFirstRunHint();

// A request a feature posted to the tray window (kShellRequestMessage), carried out when the
// activity table lets it start now.
void RunShellRequest(Request request, LPARAM argument);
