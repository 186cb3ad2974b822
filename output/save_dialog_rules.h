#pragma once
// Rules of the save dialog that need no window: the default file name, the filter list,
// the folder to remember and the default extension. No platform header.
#include <optional>
#include <string>
#include <string_view>

// A local wall-clock time as the system reports it.
struct LocalTimeFields {
  int year = 0;
  int month = 0;
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
};

// The dialog's file-name buffer holds this many characters.
constexpr size_t kSaveFileNameChars = 260;

// "Quillet_YYYYMMDD_HHMMSS" followed by `extension` (".png", ".gif").
std::wstring TimestampedFileName(const LocalTimeFields& time, std::wstring_view extension);
// The save dialog's default name, for example Quillet_20240307_091502.png.
std::wstring DefaultSaveFileName(const LocalTimeFields& time);

// The dialog's filter list: label, NUL, pattern, NUL for "*.png" and "*.*", ended by a
// second NUL.
std::wstring SaveFilterList(std::wstring_view png_label, std::wstring_view all_files_label);

// The text before the last '\' or '/' of a chosen path; none when there is no separator or
// it is the first character.
std::optional<std::wstring> ChosenFolder(std::wstring_view path);

// The folder to store as "SaveDir" after the user chose `chosen_path` in a dialog that
// opened in `start_folder`: the chosen folder when it differs in length or any character
// (case-sensitive); none when it is the same or the path names no folder.
std::optional<std::wstring> SaveDirToRemember(std::wstring_view chosen_path, std::wstring_view start_folder);
