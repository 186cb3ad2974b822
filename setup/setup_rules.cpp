/*
 * Pure text rules for the installer: they read their arguments and return new values, without
 * touching the system or shared state. Command-line text goes through SplitCommandLine and then
 * ParseSwitches; the other functions clean, build or compare folder paths and format bytes.
 */
#include "setup/setup_rules.h"

namespace setup {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

wchar_t FoldAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

// Inside double quotes cmd still expands %NAME%, and a quote would end the quoting, so a path with
// either could turn into a different command.
bool TakesLiterallyInQuotes(std::wstring_view text) {
  for (wchar_t c : text)
    if (c == L'"' || c == L'%' || c < 0x20) return false;
  return true;
}

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> arguments;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    std::wstring argument;
    bool quoted = false;
    // A blank ends the argument only outside quotes; an unclosed quote runs to the end of the
    // line.
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == L'\\') {
        std::size_t backslashes = 0;
        while (i < line.size() && line[i] == L'\\') ++backslashes, ++i;
        if (i < line.size() && line[i] == L'"') {
          // With an even count the quote is left for the next round, which treats it as grouping.
          // Three backslashes and a quote give one backslash and a literal quote; two and a quote
          // give one backslash and toggle quoting.
          argument.append(backslashes / 2, L'\\');
          if (backslashes % 2 == 1) {
            argument += L'"';
            ++i;
          }
        } else {
          argument.append(backslashes, L'\\');
        }
      } else if (line[i] == L'"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == L'"') {
          argument += L'"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        argument += line[i++];
      }
    }
    // Reached for "" too, which yields an empty argument.
    arguments.push_back(std::move(argument));
  }
  return arguments;
}

SetupSwitches ParseSwitches(const std::vector<std::wstring>& arguments) {
  SetupSwitches switches;
  for (const std::wstring& a : arguments) {
    if (a == L"/uninstall" || a == L"--uninstall" || a == L"-u") switches.uninstall = true;
    if (a == L"/silent" || a == L"--silent" || a == L"-s") switches.silent = true;
  }
  return switches;
}

std::optional<std::wstring> TrimInstallFolderText(std::wstring_view text) {
  auto trimmed = [](wchar_t c) { return c == L' ' || c == L'\t' || c == L'"'; };
  while (!text.empty() && trimmed(text.front())) text.remove_prefix(1);
  while (!text.empty() && trimmed(text.back())) text.remove_suffix(1);
  while (text.size() > 3 && text.back() == L'\\') text.remove_suffix(1);
  if (text.size() < 4) return std::nullopt;
  return std::wstring(text);
}

std::wstring DefaultInstallFolder(bool has_d_drive, std::wstring_view local_app_data) {
  if (has_d_drive) return L"D:\\Program Files\\Tarvo\\Quillet";
  return std::wstring(local_app_data) + L"\\Programs\\Tarvo\\Quillet";
}

std::wstring UninstallStringFor(std::wstring_view folder) {
  // The quotes keep a folder with blanks, such as one under Program Files, together as one program
  // path.
  return L"\"" + std::wstring(folder) + L"\\Quillet-Uninstall.exe\" /uninstall";
}

std::wstring SelfRemovalParameters(std::wstring_view uninstaller_path, std::wstring_view folder) {
  if (!TakesLiterallyInQuotes(uninstaller_path) || !TakesLiterallyInQuotes(folder)) return {};
  // Two pings lie about a second apart, which serves as the delay. The single & runs the next
  // command whatever the previous one returned, and rmdir without /s removes the folder only when
  // empty.
  return L"/c ping -n 2 127.0.0.1 > nul & del \"" + std::wstring(uninstaller_path) + L"\" & rmdir \"" +
         std::wstring(folder) + L"\"";
}

bool IsPathInFolder(std::wstring_view path, std::wstring_view folder) {
  while (!folder.empty() && folder.back() == L'\\') folder.remove_suffix(1);
  if (folder.empty() || path.size() <= folder.size() + 1 || path[folder.size()] != L'\\') return false;
  for (std::size_t i = 0; i < folder.size(); ++i)
    if (FoldAscii(path[i]) != FoldAscii(folder[i])) return false;
  return true;
}

std::wstring HexUpper(const std::uint8_t* bytes, std::size_t count) {
  static const wchar_t kDigits[] = L"0123456789ABCDEF";
  std::wstring text;
  text.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    // High half first: 0x2F gives "2" and then "F".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace setup
