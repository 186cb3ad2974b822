/*
 * Reads and writes the program's values under HKEY_CURRENT_USER and checks the autostart entry.
 * Each access opens its key through a RegistryKey, which closes it on every return path. Buffer
 * limits and text comparison come from settings_rules, so this code deals mainly with the registry
 * calls.
 */
#include "app/settings.h"

#include "app/settings_rules.h"

const wchar_t kSettingsKeyPath[] = L"Software\\Tarvo\\Quillet";
const wchar_t kRunKeyPath[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kAutostartValueName[] = L"Quillet";

namespace {

// Owns one registry handle. Copying is deleted because two owners would close the same handle
// twice. Out() is for an empty object: filling it over an open handle would lose that handle.
class RegistryKey {
 public:
  RegistryKey() = default;
  RegistryKey(const RegistryKey&) = delete;
  RegistryKey& operator=(const RegistryKey&) = delete;
  ~RegistryKey() { Close(); }
  HKEY* Out() { return &key_; }
  HKEY Get() const { return key_; }
  LONG Close() {
    LONG status = ERROR_SUCCESS;
    if (key_ != nullptr) status = RegCloseKey(key_);
    // Nulling the handle makes the destructor's later Close() harmless.
    key_ = nullptr;
    return status;
  }

 private:
  HKEY key_ = nullptr;
};

bool OpenForReading(const wchar_t* path, RegistryKey& key) {
  return RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, key.Out()) == ERROR_SUCCESS;
}

LONG WriteValue(const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
  RegistryKey key;
  LONG status = RegCreateKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_WRITE, nullptr, key.Out(), nullptr);
  if (status != ERROR_SUCCESS) return status;
  RegSetValueExW(key.Get(), name, 0, type, static_cast<const BYTE*>(data), bytes);
  return key.Close();
}

}  // namespace

int ReadSettingInt(const wchar_t* name, int fallback) {
  RegistryKey key;
  if (!OpenForReading(kSettingsKeyPath, key)) return fallback;
  // Starts at zero, so a value shorter than 4 bytes leaves the remaining bytes 0. The stored type
  // is not checked.
  DWORD value = 0;
  DWORD bytes = sizeof value;
  if (RegQueryValueExW(key.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &bytes) !=
      ERROR_SUCCESS)
    return fallback;
  return static_cast<int>(value);
}

LONG WriteSettingInt(const wchar_t* name, int value) {
  // The cast keeps the bits: -1 is stored as 0xFFFFFFFF and reads back as -1.
  DWORD data = static_cast<DWORD>(value);
  return WriteValue(name, REG_DWORD, &data, sizeof data);
}

std::wstring ReadSettingText(const wchar_t* name) {
  RegistryKey key;
  if (!OpenForReading(kSettingsKeyPath, key)) return {};
  // Zeroed because registry text may be stored without its terminator.
  wchar_t buffer[kSettingTextBufferBytes / sizeof(wchar_t)] = {};
  DWORD bytes = sizeof buffer;
  if (RegQueryValueExW(key.Get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &bytes) !=
      ERROR_SUCCESS)
    return {};
  return TextFromValueBuffer(buffer, std::size(buffer));
}

LONG WriteSettingText(const wchar_t* name, const std::wstring& text) {
  // The size is in bytes and includes the NUL: "abc" takes 8.
  DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
  return WriteValue(name, REG_SZ, text.c_str(), bytes);
}

std::wstring ExecutablePath() {
  wchar_t path[MAX_PATH + 1] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
  // A length equal to the buffer size means the path was cut, and a cut path must not be used.
  if (length == 0 || length >= std::size(path)) return {};
  return std::wstring(path, length);
}

bool IsAutostartEnabled() {
  std::optional<std::wstring> expected = AutostartCommand(ExecutablePath());
  if (!expected) return false;
  RegistryKey key;
  if (!OpenForReading(kRunKeyPath, key)) return false;
  // Holds 268 characters; the longest accepted command needs 262: 259 for the path, two quotes and
  // the NUL. A larger value fails the query and counts as not enabled.
  wchar_t stored[kAutostartBufferBytes / sizeof(wchar_t)] = {};
  DWORD bytes = sizeof stored;
  DWORD type = 0;
  if (RegQueryValueExW(key.Get(), kAutostartValueName, nullptr, &type, reinterpret_cast<BYTE*>(stored),
                       &bytes) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  return AutostartValueMatches(stored, std::size(stored), *expected);
}
