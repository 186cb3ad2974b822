#pragma once
// Which folder saved images go to. No platform header.
#include <optional>
#include <string>
#include <string_view>

// The "SaveDir" setting when it is not empty (unchanged, even when the folder is gone);
// else the Pictures folder when the shell named one; else the profile folder with
// "\Pictures" appended (just "\Pictures" when the profile is unknown too).
std::wstring ChooseSaveDir(std::wstring_view save_dir_setting, const std::optional<std::wstring>& pictures,
                           std::wstring_view profile);
