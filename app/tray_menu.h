#pragma once
#include <windows.h>

enum TrayCommand : UINT {
  kCmdCapture = 1,
  kCmdOpenSaveFolder = 2,
  kCmdExit = 3,
  kCmdAutostart = 7,
  kCmdPinClipboard = 8,
  kCmdAbout = 9,
  kCmdRecordGif = 10,
  kCmdIconStyle = 11,
  kCmdCheckUpdates = 12,
  kCmdAutoScroll = 13,
};

// Builds the menu afresh (so it shows the current style, autostart and hotkey), shows it
// at the cursor and carries out the chosen command.
void ShowTrayMenu();
// The menu as a click shows it now; the caller destroys it.
HMENU BuildTrayMenu();
void RunTrayCommand(UINT command);

// Flips the Run value "Quillet" between this executable's quoted path and absent.
void SwitchAutostart();
void SwitchIconStyle();
// Flips the setting that makes the long capture scroll the page by itself.
void SwitchAutoScroll();
