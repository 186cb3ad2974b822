#pragma once
// The folder of saved images.
#include <string>

// "SaveDir" when it is set (even when the folder no longer exists), else the user's
// Pictures folder, else the profile folder with "\Pictures" appended. Never empty.
std::wstring ResolveSaveDir();
// The user's Pictures folder (else the profile folder with "\Pictures" appended), whatever
// "SaveDir" says: where a file goes when the save folder cannot take it.
std::wstring PicturesFolder();
// A new file name in `folder`, made when missing: the folder, a backslash and the timestamped
// name with `extension` (".png", ".gif").
std::wstring NewTimestampedPath(const std::wstring& folder, const wchar_t* extension);
