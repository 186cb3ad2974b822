/*
 * Turns text into decisions for the installer: command line to switches, typed text to an install
 * folder, paths to registry and cmd.exe strings. The functions keep no state between calls and
 * report refusal through their result (nullopt, false or an empty value). Text from the command
 * line goes through SplitCommandLine and then ParseSwitches. IsFullyQualifiedFolder is the common
 * gate: TrimInstallFolderText and FolderChain both rely on it, so a change to what it accepts
 * changes both.
 */
#include "setup/setup_rules.h"

namespace setup {

namespace {

bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Letters outside a-z come back unchanged, so the comparison does not depend on the user's locale.
wchar_t FoldAscii(wchar_t c) { return (c >= L'a' && c <= L'z') ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool TakesLiterallyInQuotes(std::wstring_view text) {
  for (wchar_t c : text)
    if (c == L'"' || c == L'%' || c < 0x20) return false;
  return true;
}

// The trailing-dot test also refuses "." and "..". A backslash is not in the forbidden set because
// AreFolderNames has already split on it.
bool IsFolderName(std::wstring_view name) {
  if (name.empty() || name.back() == L'.' || name.back() == L' ') return false;
  for (wchar_t c : name)
    if (c < 0x20 || std::wstring_view(L"<>:\"/|?*").find(c) != std::wstring_view::npos) return false;
  return true;
}

// Every name between the backslashes of the text is a folder name.
bool AreFolderNames(std::wstring_view names) {
  while (true) {
    std::size_t slash = names.find(L'\\');
    // Without a further backslash, substr takes the whole rest. A trailing or doubled backslash
    // yields an empty name, which is refused.
    if (!IsFolderName(names.substr(0, slash))) return false;
    if (slash == std::wstring_view::npos) return true;
    names.remove_prefix(slash + 1);
  }
}

bool IsDriveLetter(wchar_t c) { return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z'); }

}  // namespace

std::vector<std::wstring> SplitCommandLine(std::wstring_view line) {
  std::vector<std::wstring> arguments;
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size()) break;
    // Pushed even when it stays empty, so "" on the command line counts as an argument.
    std::wstring argument;
    bool quoted = false;
    while (i < line.size() && (quoted || !IsBlank(line[i]))) {
      if (line[i] == L'\\') {
        std::size_t backslashes = 0;
        while (i < line.size() && line[i] == L'\\') ++backslashes, ++i;
        // Backslashes are special only before a quote. Two of them add one backslash and leave the
        // quote to open or close a group on the next pass; three add one backslash and a literal
        // quote, which is consumed here.
        if (i < line.size() && line[i] == L'"') {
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
  // "D:\" keeps its backslash in the loop above and is refused here with its 3 characters.
  if (text.size() < 4 || !IsFullyQualifiedFolder(text)) return std::nullopt;
  return std::wstring(text);
}

bool IsFullyQualifiedFolder(std::wstring_view folder) {
  // The size test comes first, so folder[0] exists when it is read.
  if (folder.size() > 3 && IsDriveLetter(folder[0]) && folder.substr(1, 2) == L":\\") return AreFolderNames(folder.substr(3));
  if (folder.substr(0, 2) != L"\\\\") return false;
  std::wstring_view names = folder.substr(2);
  std::size_t share = names.find(L'\\');
  std::wstring_view server = names.substr(0, share);
  // "\\server" alone has no share and is refused; "\\server\share" passes.
  if (share == std::wstring_view::npos || server == L"." || server == L"?") return false;
  return AreFolderNames(names);
}

std::vector<std::wstring> FolderChain(std::wstring_view folder) {
  std::vector<std::wstring> chain;
  if (!IsFullyQualifiedFolder(folder)) return chain;
  // Below "X:\" or below "\\server\share\".
  std::size_t share_end = folder.find(L'\\', folder.find(L'\\', 2) + 1);
  // For "D:\a" the names start at 3. For "\\srv\share\a" the share ends at 11 and they start at
  // 12. A bare share leaves npos, so the chain stays empty.
  std::size_t from = folder[1] == L':' ? 3 : share_end == std::wstring_view::npos ? share_end : share_end + 1;
  while (from != std::wstring_view::npos && from < folder.size()) {
    std::size_t end = folder.find(L'\\', from);
    chain.emplace_back(folder.substr(0, end));
    from = end == std::wstring_view::npos ? end : end + 1;
  }
  return chain;
}

// The one buffer is reused for each read, so add must finish with a piece before it returns.
// piece_size must be above zero, because a count of 0 means the end of the file.
bool ReadWholeFile(const ReadPiece& read, const std::function<bool(const std::uint8_t*, std::size_t)>& add,
                   std::size_t piece_size) {
  std::vector<std::uint8_t> piece(piece_size);
  while (true) {
    std::optional<std::size_t> got = read(piece.data(), piece.size());
    if (!got) return false;
    if (*got == 0) return true;
    if (!add(piece.data(), *got)) return false;
  }
}

std::wstring DefaultInstallFolder(bool has_d_drive, std::wstring_view local_app_data) {
  if (has_d_drive) return L"D:\\Program Files\\Tarvo\\Quillet";
  return std::wstring(local_app_data) + L"\\Programs\\Tarvo\\Quillet";
}

std::wstring UninstallStringFor(std::wstring_view folder) {
  return L"\"" + std::wstring(folder) + L"\\Quillet-Uninstall.exe\" /uninstall";
}

std::wstring SelfRemovalParameters(std::wstring_view uninstaller_path, std::wstring_view folder) {
  if (!TakesLiterallyInQuotes(uninstaller_path) || !TakesLiterallyInQuotes(folder)) return {};
  // The ping to the loopback address serves as a delay of about a second. Each & runs the next
  // command whatever the one before returned, and rmdir without /s removes the folder only when it
  // is empty.
  return L"/d /v:off /c ping -n 2 127.0.0.1 > nul & del \"" + std::wstring(uninstaller_path) + L"\" & rmdir \"" +
         std::wstring(folder) + L"\"";
}

bool IsPathInFolder(std::wstring_view path, std::wstring_view folder) {
  while (!folder.empty() && folder.back() == L'\\') folder.remove_suffix(1);
  // The length test refuses the folder itself, with or without a trailing backslash, and keeps
  // path[folder.size()] in range.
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
    // High half first: 0x3A gives "3A".
    text += kDigits[bytes[i] >> 4];
    text += kDigits[bytes[i] & 0x0F];
  }
  return text;
}

}  // namespace setup
