/*
 * Applies the length and comparison rules for stored text, without touching the registry.
 */
#include "app/settings_rules.h"

#include <algorithm>

namespace {
// Checks the limit before reading, so a buffer without a NUL is not overrun.
size_t BoundedLength(const wchar_t* text, size_t limit) {
  size_t n = 0;
  while (n < limit && text[n] != 0) ++n;
  return n;
}
}  // namespace

std::wstring TextFromValueBuffer(const wchar_t* buffer, size_t buffer_chars) {
  return std::wstring(buffer, BoundedLength(buffer, std::min(buffer_chars, kSettingTextMaxChars)));
}

std::optional<std::wstring> AutostartCommand(std::wstring_view executable_path) {
  // The limit counts the bare path: 259 characters pass and give a 261-character command.
  if (executable_path.empty() || executable_path.size() > kAutostartMaxPathChars) return std::nullopt;
  std::wstring command;
  command.reserve(executable_path.size() + 2);
  command += L'"';
  command += executable_path;
  command += L'"';
  return command;
}

// Text after the first NUL is ignored; a missing pair of quotes is already a mismatch.
bool AutostartValueMatches(const wchar_t* stored, size_t stored_chars, std::wstring_view expected) {
  size_t length = BoundedLength(stored, stored_chars);
  return std::wstring_view(stored, length) == expected;
}
