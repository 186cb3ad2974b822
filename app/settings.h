#pragma once
// Quillet's settings: values under HKEY_CURRENT_USER\Software\Tarvo\Quillet, read where
// they are needed and written when the user changes them. Nothing is cached.
#include <windows.h>

#include <string>

extern const wchar_t kSettingsKeyPath[];   // Software\Tarvo\Quillet
extern const wchar_t kRunKeyPath[];        // Software\Microsoft\Windows\CurrentVersion\Run
extern const wchar_t kAutostartValueName[];  // "Quillet"

// A 32-bit value, or fallback when the key or value is missing or larger than 4 bytes.
int ReadSettingInt(const wchar_t* name, int fallback);
// Stores a REG_DWORD, creating the key when needed. Returns the registry error code.
LONG WriteSettingInt(const wchar_t* name, int value);
// A text value, empty when missing or when it does not fit 2048 bytes.
std::wstring ReadSettingText(const wchar_t* name);
// Stores a REG_SZ with its terminating NUL. Returns the registry error code.
LONG WriteSettingText(const wchar_t* name, const std::wstring& text);

// The running executable's full path, empty when it cannot be had.
std::wstring ExecutablePath();
// True only when the Run value "Quillet" is exactly this executable's quoted path.
bool IsAutostartEnabled();
