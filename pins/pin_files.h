#pragma once
// The pins folder on disk: every pin in a file of its own, "pin_<index>.bin", in the roaming
// application data folder under "\Tarvo\Quillet\pins". Windows only.
#include <string>

// The folder path; "\Tarvo\Quillet\pins" alone when the application data folder is unknown.
std::wstring GetPinsFolder();
// Creates every missing folder along a path that starts with a drive letter; errors ignored.
void CreateFolderChain(const std::wstring& path);
// Brings the folder in line with g_pins, touching only the files that changed.
void SaveAllPins();
// Reads the saved pins back (at start, before the tray icon exists).
void RestorePins();
