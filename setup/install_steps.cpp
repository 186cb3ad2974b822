/*
 * Carries out installing and uninstalling for the current user, working from the folders that
 * start-up put in g_setup. RunInstall ends running instances, swaps in the program embedded as a
 * resource, then adds the uninstaller copy, shortcuts and registry entries. RunUninstall undoes
 * this and leaves in g_setup a command for what a running uninstaller cannot delete, which
 * StartSelfRemoval launches at the very end. COM must be initialised on the calling thread before
 * CreateShortcut runs.
 */
#include "setup/install_steps.h"

#include <windows.h>
#include <bcrypt.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <vector>

#include "setup/setup_rules.h"

SetupState g_setup;

namespace {

constexpr wchar_t kProgramKey[] = L"Software\\Tarvo\\Quillet";
constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarvo Quillet";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kShortcutDescription[] = L"Tarvo Quillet — 截图 / 标注 / 钉图";
// Must equal the id under which the program is embedded as RCDATA in the installer; otherwise
// WriteProgramFile finds nothing and the install fails.
constexpr int kProgramResourceId = 104;
constexpr DWORD kGracefulExitMs = 2000;

struct TrayWindowSearch {
  DWORD pid;
  std::vector<HWND> found;
};

// Longer class names are cut to 31 characters, which cannot turn them into this 12-character one.
// Returning TRUE keeps the enumeration going, so further matching windows of the process are found
// too.
BOOL CALLBACK CollectTrayWindow(HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TrayWindowSearch*>(param);
  wchar_t name[32];
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid == search->pid && GetClassNameW(window, name, 32) > 0 && wcscmp(name, L"QUILLET_TRAY") == 0)
    search->found.push_back(window);
  return TRUE;
}

// The tray menu's Exit posts the quit message; Quillet then saves its pins and ends.
void AskToQuit(DWORD pid) {
  TrayWindowSearch search{pid, {}};
  // EnumWindows returns after the last callback, so passing the address of a local is fine.
  EnumWindows(CollectTrayWindow, reinterpret_cast<LPARAM>(&search));
  for (HWND window : search.found) PostMessageW(window, WM_QUIT, 0, 0);
}

// Leaves out the calling process, so the installer never ends itself, and compares names without
// regard to case. An empty list means no match or no snapshot.
std::vector<DWORD> ProcessesNamed(const wchar_t* name) {
  std::vector<DWORD> pids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return pids;
  PROCESSENTRY32W entry{};
  // Process32FirstW fails unless the size is set beforehand.
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (entry.th32ProcessID != GetCurrentProcessId() && CompareStringOrdinal(entry.szExeFile, -1, name, -1, TRUE) == CSTR_EQUAL)
      pids.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return pids;
}

// The byte count includes the terminating null that REG_SZ expects: "Tarvo" is stored as (5 + 1) *
// 2 = 12 bytes.
bool WriteKeyText(HKEY key, const wchar_t* name, const std::wstring& text) {
  return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void WriteKeyDword(HKEY key, const wchar_t* name, DWORD value) {
  RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Opens the key or creates it, with the right to set values only. Null on failure; otherwise the
// caller closes it.
HKEY CreateKeyForValues(const wchar_t* path) {
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

void WriteProgramSetting(const wchar_t* name, const std::wstring& text) {
  if (HKEY key = CreateKeyForValues(kProgramKey)) {
    WriteKeyText(key, name, text);
    RegCloseKey(key);
  }
}

void WriteUninstallEntry(const std::wstring& folder) {
  HKEY key = CreateKeyForValues(kUninstallKey);
  if (key == nullptr) return;
  WriteKeyText(key, L"DisplayName", L"Tarvo Quillet");
  WriteKeyText(key, L"DisplayVersion", L"0.1.0");
  WriteKeyText(key, L"Publisher", L"Tarvo");
  WriteKeyText(key, L"InstallLocation", folder);
  WriteKeyText(key, L"DisplayIcon", folder + L"\\Quillet.exe");
  WriteKeyText(key, L"UninstallString", setup::UninstallStringFor(folder));
  WriteKeyDword(key, L"NoModify", 1);
  WriteKeyDword(key, L"NoRepair", 1);
  RegCloseKey(key);
}

// CREATE_ALWAYS empties a leftover file first. True only when every byte was written and flushed,
// so the caller can move the file over the old program knowing its content has reached the disk.
bool WriteAll(const std::wstring& path, const void* bytes, DWORD size) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes, size, &written, nullptr) && written == size && FlushFileBuffers(file);
  CloseHandle(file);
  return ok;
}

// The new program goes to a temporary file beside the old one and replaces it in one move,
// so a full disk or a locked file leaves the working installation as it was.
bool WriteProgramFile(const std::wstring& folder) {
  // Resource memory belongs to the loaded module, so nothing here is freed. Each step passes a
  // null on to the next, and one test below catches them all.
  HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(kProgramResourceId), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
  HGLOBAL loaded = found != nullptr ? LoadResource(nullptr, found) : nullptr;
  const void* bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
  DWORD size = found != nullptr ? SizeofResource(nullptr, found) : 0;
  if (bytes == nullptr || size == 0) return false;
  std::wstring target = folder + L"\\Quillet.exe";
  std::wstring temporary = folder + L"\\Quillet.exe.new";
  if (!WriteAll(temporary, bytes, size) ||
      !MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    // Removes a partly written file as well as a complete one that could not be moved.
    DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::wstring OwnModulePath() {
  wchar_t path[MAX_PATH] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
  // On a path too long for the buffer the call returns the buffer size, so n >= MAX_PATH means a
  // cut-off path; it is reported as empty, like a failure.
  return (n == 0 || n >= MAX_PATH) ? std::wstring() : std::wstring(path, n);
}

void StopRunningInstances(const wchar_t* name) {
  std::vector<HANDLE> running;
  for (DWORD pid : ProcessesNamed(name)) {
    // The handle is opened before the process is asked to quit and kept until the wait is over, so
    // its id cannot pass to another process in between. Processes that cannot be opened are
    // skipped.
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    if (process == nullptr) continue;
    AskToQuit(pid);
    running.push_back(process);
  }
  // All processes share one deadline, so the total wait does not grow with their number: if the
  // first takes 1500 ms to end, the second has 500 ms left. Once the deadline has passed, left is
  // 0 and the wait merely tests whether the process has ended.
  ULONGLONG deadline = GetTickCount64() + kGracefulExitMs;
  for (HANDLE process : running) {
    ULONGLONG now = GetTickCount64();
    DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    if (WaitForSingleObject(process, left) != WAIT_OBJECT_0) TerminateProcess(process, 0);
    CloseHandle(process);
  }
}

// Best effort: a failure at any step leaves no shortcut and is not reported. The working directory
// comes from g_setup.install_folder, not from target_path.
void CreateShortcut(const std::wstring& shortcut_path, const std::wstring& target_path, const std::wstring& icon_file) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return;
  IPersistFile* file = nullptr;
  // QueryInterface stands last in the chain, so file holds a reference exactly when the block is
  // entered, and is released there.
  if (SUCCEEDED(link->SetPath(target_path.c_str())) &&
      SUCCEEDED(link->SetWorkingDirectory(g_setup.install_folder.c_str())) &&
      SUCCEEDED(link->SetIconLocation(icon_file.c_str(), 0)) && SUCCEEDED(link->SetDescription(kShortcutDescription)) &&
      SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    file->Save(shortcut_path.c_str(), TRUE);
    file->Release();
  }
  link->Release();
}

// Stores the SHA-256 of the running installer's own file, not of the installed program, as
// InstalledSha under the program key. If hashing fails the value is left as it was.
void RecordInstallerHash() {
  std::wstring own = OwnModulePath();
  HANDLE file = CreateFileW(own.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char digest[32];
  bool ok = BCRYPT_SUCCESS(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
            BCRYPT_SUCCESS(BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  std::vector<unsigned char> piece(65536);
  DWORD got = 0;
  // Feeds the file through in pieces of 64 KiB, so its size does not matter for memory; a read of
  // 0 bytes marks the end.
  while (ok && ReadFile(file, piece.data(), static_cast<DWORD>(piece.size()), &got, nullptr) && got > 0)
    ok = BCRYPT_SUCCESS(BCryptHashData(hash, piece.data(), got, 0));
  ok = ok && BCRYPT_SUCCESS(BCryptFinishHash(hash, digest, sizeof digest, 0));
  // The hash object goes before the algorithm provider it was created from.
  if (hash != nullptr) BCryptDestroyHash(hash);
  if (algorithm != nullptr) BCryptCloseAlgorithmProvider(algorithm, 0);
  CloseHandle(file);
  if (ok) WriteProgramSetting(L"InstalledSha", setup::HexUpper(digest, sizeof digest));
}

std::wstring ReadInstallDir() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kProgramKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return {};
  wchar_t text[520] = {};
  // One character less than the buffer is offered, so the text stays terminated even if the stored
  // value has no null.
  DWORD type = 0, bytes = 519 * sizeof(wchar_t);
  LSTATUS status = RegQueryValueExW(key, L"InstallDir", nullptr, &type, reinterpret_cast<BYTE*>(text), &bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS || type != REG_SZ) return {};
  // Cuts at the first null within the bytes returned: a 10-character path stored with its null
  // gives 22 bytes, a limit of 11 and a length of 10.
  return std::wstring(text, wcsnlen(text, bytes / sizeof(wchar_t)));
}

bool RunInstall(bool desktop_shortcut) {
  const std::wstring& folder = g_setup.install_folder;
  // Windows does not let the file of a running program be replaced, so instances must be gone
  // before WriteProgramFile moves the new one into place.
  StopRunningInstances(L"Quillet.exe");
  Sleep(300);
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  // The one step that decides the result. Those after it are best effort, and since they come
  // later, a failed write registers nothing and creates no shortcuts.
  if (!WriteProgramFile(folder)) return false;
  std::wstring program = folder + L"\\Quillet.exe";
  CopyFileW(OwnModulePath().c_str(), (folder + L"\\Quillet-Uninstall.exe").c_str(), FALSE);
  CreateShortcut(g_setup.start_menu_folder + L"\\Quillet.lnk", program, program);
  if (desktop_shortcut) CreateShortcut(g_setup.desktop_folder + L"\\Quillet.lnk", program, program);
  WriteProgramSetting(L"InstallDir", folder);
  WriteUninstallEntry(folder);
  RecordInstallerHash();
  return true;
}

void RunUninstall() {
  StopRunningInstances(L"Quillet.exe");
  Sleep(400);
  // Must be read before the program key is deleted below. The recorded folder wins over
  // g_setup.install_folder, which serves when nothing is recorded.
  std::wstring folder = ReadInstallDir();
  if (folder.empty()) folder = g_setup.install_folder;
  DeleteFileW((folder + L"\\Quillet.exe").c_str());
  DeleteFileW((folder + L"\\Quillet-Uninstall.exe").c_str());
  DeleteFileW((g_setup.start_menu_folder + L"\\Quillet.lnk").c_str());
  DeleteFileW((g_setup.desktop_folder + L"\\Quillet.lnk").c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
  RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey);
  HKEY run = nullptr;
  // The Run key is shared with other programs, so only Quillet's value is removed, never the key.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
    RegDeleteValueW(run, L"Quillet");
    RegCloseKey(run);
  }
  // Removes the folder only if it is empty, so files the user put there survive. An uninstaller
  // running from inside it keeps it occupied, and the command prepared below tries again later.
  RemoveDirectoryW(folder.c_str());
  // The running uninstaller cannot delete itself: a hidden command does it after it ended.
  std::wstring own = OwnModulePath();
  // A setup program started from elsewhere, such as a download folder, is not deleted. The
  // parameters may still come back empty, and then StartSelfRemoval does nothing.
  if (setup::IsPathInFolder(own, folder)) g_setup.self_removal_parameters = setup::SelfRemovalParameters(own, folder);
}

void StartSelfRemoval() {
  if (g_setup.self_removal_parameters.empty()) return;
  ShellExecuteW(nullptr, L"open", L"cmd.exe", g_setup.self_removal_parameters.c_str(), nullptr, SW_HIDE);
}
