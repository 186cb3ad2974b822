#include "output/reveal.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <optional>
#include <vector>

namespace {

constexpr wchar_t kRevealTemplateKey[] = L"Software\\Palvisto";
constexpr wchar_t kRevealTemplateValue[] = L"RevealTemplate";

// "RevealTemplate" when it is a REG_SZ of at most 1022 characters and not empty.
std::optional<std::wstring> ReadRevealTemplate() {
  wchar_t text[1024] = {};
  DWORD bytes = 2046;
  if (RegGetValueW(HKEY_CURRENT_USER, kRevealTemplateKey, kRevealTemplateValue, RRF_RT_REG_SZ, nullptr, text,
                   &bytes) != ERROR_SUCCESS ||
      text[0] == L'\0')
    return std::nullopt;
  return std::wstring(text);
}

// The command of the default verb of folders, when another file manager than the shell's
// own is registered for them.
std::optional<std::wstring> ReadFolderHandler() {
  wchar_t command[1024] = {};
  DWORD chars = static_cast<DWORD>(std::size(command));
  if (FAILED(AssocQueryStringW(0, ASSOCSTR_COMMAND, L"directory", nullptr, command, &chars))) return std::nullopt;
  if (!IsUsableFolderHandler(command)) return std::nullopt;
  return std::wstring(command);
}

// Starts a command line and lets it run on its own.
bool StartCommand(const std::wstring& command_line) {
  std::vector<wchar_t> writable(command_line.begin(), command_line.end());
  writable.push_back(L'\0');
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(nullptr, writable.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
    return false;
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return true;
}

bool StartFolderHandler(const std::wstring& target) {
  const std::optional<std::wstring> handler = ReadFolderHandler();
  return handler && StartCommand(HandlerCommandLine(*handler, target));
}

// The shell's file manager with the file selected in its folder.
void ShowSelectedInShell(const std::wstring& dir, const std::wstring& path) {
  // Relative names have no item list; without a separator there is nothing to show.
  if (path.find_first_of(L"\\/") == std::wstring::npos) return;
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  PIDLIST_ABSOLUTE folder_items = ILCreateFromPathW(dir.c_str());
  PIDLIST_ABSOLUTE file_items = ILCreateFromPathW(path.c_str());
  if (folder_items != nullptr && file_items != nullptr) {
    PCUITEMID_CHILD selected = ILFindLastID(file_items);
    SHOpenFolderAndSelectItems(folder_items, 1, &selected, 0);
  }
  if (file_items != nullptr) ILFree(file_items);
  if (folder_items != nullptr) ILFree(folder_items);
  if (SUCCEEDED(com)) CoUninitialize();
}

}  // namespace

void RevealFileInFileManager(const std::wstring& path) {
  if (path.empty()) return;
  const std::wstring dir = RevealFolderOf(path);
  if (const std::optional<std::wstring> command_template = ReadRevealTemplate()) {
    if (StartCommand(ExpandRevealTemplate(*command_template, path, dir))) return;
  }
  if (StartFolderHandler(path)) return;
  ShowSelectedInShell(dir, path);
}

void OpenFolderInFileManager(const std::wstring& folder) {
  if (folder.empty()) return;
  if (const std::optional<std::wstring> command_template = ReadRevealTemplate()) {
    const std::optional<std::wstring> command = FolderCommandFromTemplate(*command_template, folder);
    if (command && StartCommand(*command)) return;
  }
  if (StartFolderHandler(folder)) return;
  // The "open" verb runs whatever it is given: a file standing where the folder should be is
  // left alone rather than started.
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return;
  ShellExecuteW(nullptr, L"open", folder.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}
