#pragma once
// Handing a file or folder to the user's file manager: a command template shared by the
// maker's tools, else another registered folder handler, else the shell's own file manager.
// Nothing is reported to the user; nothing waits for the file manager.
#include <string>

#include "output/reveal_rules.h"

// Shows a just-written file selected in its folder. Nothing happens for an empty path.
void RevealFileInFileManager(const std::wstring& path);
// Opens a folder. Nothing happens for an empty folder.
void OpenFolderInFileManager(const std::wstring& folder);
