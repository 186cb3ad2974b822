#pragma once
// Value rules of the settings store that need no registry.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Text values are read into a zeroed buffer of this many bytes; what comes back is the
// text up to the first NUL, at most kSettingTextMaxChars characters.
constexpr size_t kSettingTextBufferBytes = 2048;
constexpr size_t kSettingTextMaxChars = 1023;
// The autostart value is read into a zeroed buffer of this many bytes.
constexpr size_t kAutostartBufferBytes = 536;
// Longest executable path that autostart accepts.
constexpr size_t kAutostartMaxPathChars = 259;

std::wstring TextFromValueBuffer(const wchar_t* buffer, size_t buffer_chars);

// The autostart command for an executable path: the path in double quotes, nothing
// else; none for an empty path or one longer than kAutostartMaxPathChars.
std::optional<std::wstring> AutostartCommand(std::wstring_view executable_path);

// Whether a stored Run value (zero-padded buffer) is exactly the expected command:
// same length, same characters, case-sensitive, no path normalisation.
bool AutostartValueMatches(const wchar_t* stored, size_t stored_chars, std::wstring_view expected);
