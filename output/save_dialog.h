#pragma once
// The "Save as PNG" dialog.
#include <windows.h>

#include <string>

#include "output/save_dialog_rules.h"

// Shows the save dialog owned by `owner`, opening in the save folder with a timestamped
// default name, and remembers the chosen folder as "SaveDir" when it differs from the one the
// dialog opened in. True with the full path in `path`; false (path untouched) when the user
// cancels or the dialog fails.
bool AskSavePath(HWND owner, std::wstring& path);

// The local wall-clock time, for names of saved files.
LocalTimeFields LocalTimeNow();
