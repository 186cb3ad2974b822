#pragma once
// The pins folder on disk: every pin in a file of its own, "pin_<index>.bin", in the roaming
// application data folder under "\Tarvo\Quillet\pins". Windows only.
#include <string>

// The folder path; "\Tarvo\Quillet\pins" alone when the application data folder is unknown.
std::wstring GetPinsFolder();
// Creates every missing folder along a path that starts with a drive letter; errors ignored.
void CreateFolderChain(const std::wstring& path);
// Brings the folder in line with g_pins, touching only the files that changed; one that could
// not finish (a file held by another program) is tried again later from the message loop.
void SaveAllPins();
// Takes the pins folder for this process and reads the saved pins back (at start, before the
// tray icon exists). When another process holds the folder, nothing is read and SaveAllPins
// writes nothing.
void RestorePins();
// False when another Quillet process holds the pins folder: this one's pins are not kept.
bool PinsArePersistent();
