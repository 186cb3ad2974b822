#include "setup/install_steps.h"

#include <windows.h>
#include <bcrypt.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>
#include <tlhelp32.h>

#include <cwchar>
#include <optional>
#include <utility>
#include <vector>

#include "setup/setup_rules.h"

SetupState g_setup;

namespace {

constexpr wchar_t kProgramKey[] = L"Software\\Tarvo\\Quillet";
constexpr wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarvo Quillet";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kShortcutDescription[] = L"Tarvo Quillet — 截图 / 标注 / 钉图";
constexpr int kProgramResourceId = 104;
constexpr DWORD kGracefulExitMs = 2000;
// A copy still writing the user's work on its way out (a long recording's GIF) shows it with a
// named event; it is given this long before it is ended by force.
constexpr DWORD kSavingExitMs = 60000;
constexpr DWORD kSavingPollMs = 100;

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

bool IsSavingOnItsWayOut(DWORD pid) {
  wchar_t name[64];
  std::swprintf(name, 64, L"Local\\Quillet-saving-%lu", pid);
  HANDLE marker = OpenEventW(SYNCHRONIZE, FALSE, name);
  if (marker == nullptr) return false;
  CloseHandle(marker);
  return true;
}

// The usual grace from `started`, then as long as the copy says it is still saving, up to a
// limit that a hung save cannot pass.
bool WaitForGracefulExit(HANDLE process, DWORD pid, ULONGLONG started) {
  const ULONGLONG now = GetTickCount64();
  const ULONGLONG grace_end = started + kGracefulExitMs;
  if (WaitForSingleObject(process, now < grace_end ? static_cast<DWORD>(grace_end - now) : 0) == WAIT_OBJECT_0)
    return true;
  while (GetTickCount64() < started + kSavingExitMs && IsSavingOnItsWayOut(pid)) {
    if (WaitForSingleObject(process, kSavingPollMs) == WAIT_OBJECT_0) return true;
  }
  return WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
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

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// "D:P(A;OICI;FA;;;<user>)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)": full access for the user, SYSTEM
// and the administrators, inherited by everything inside, and nothing from the parent.
std::wstring ProtectedFolderSddl() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);  // asks only for the size
  std::vector<BYTE> user(size);
  bool got = size != 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
  CloseHandle(token);
  wchar_t* sid = nullptr;
  if (!got || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &sid)) return {};
  std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
  LocalFree(sid);
  return sddl;
}

// Makes the install folder and its missing parents. Inside the profile they inherit its
// permissions; elsewhere (a D: drive, where other local users may be able to write) every
// folder made here is protected, so nobody else can put another Quillet.exe in its place.
// Folders that exist already keep their permissions.
void CreateInstallFolder(const std::wstring& folder) {
  if (setup::IsPathInFolder(folder, g_setup.profile_folder)) {
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    return;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  std::wstring sddl = ProtectedFolderSddl();
  if (sddl.empty() ||
      !ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr))
    return;  // no folder without its protection: the install then fails to write the program
  SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
  for (const std::wstring& part : setup::FolderChain(folder))
    if (GetFileAttributesW(part.c_str()) == INVALID_FILE_ATTRIBUTES) CreateDirectoryW(part.c_str(), &attributes);
  LocalFree(descriptor);
}

// CNG is not one of the DLLs the system always takes from System32, so it is bound late.
struct Sha256Api {
  decltype(&BCryptOpenAlgorithmProvider) open_algorithm = nullptr;
  decltype(&BCryptCreateHash) create_hash = nullptr;
  decltype(&BCryptHashData) hash_data = nullptr;
  decltype(&BCryptFinishHash) finish_hash = nullptr;
  decltype(&BCryptDestroyHash) destroy_hash = nullptr;
  decltype(&BCryptCloseAlgorithmProvider) close_algorithm = nullptr;
};

template <typename Function>
bool Bind(HMODULE dll, const char* name, Function& function) {
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(dll, name)));
  return function != nullptr;
}

std::optional<Sha256Api> LoadSha256Api() {
  HMODULE dll = LoadLibraryExW(L"bcrypt.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  Sha256Api api;
  if (dll == nullptr || !Bind(dll, "BCryptOpenAlgorithmProvider", api.open_algorithm) ||
      !Bind(dll, "BCryptCreateHash", api.create_hash) || !Bind(dll, "BCryptHashData", api.hash_data) ||
      !Bind(dll, "BCryptFinishHash", api.finish_hash) || !Bind(dll, "BCryptDestroyHash", api.destroy_hash) ||
      !Bind(dll, "BCryptCloseAlgorithmProvider", api.close_algorithm))
    return std::nullopt;
  return api;
}

// SHA-256 of the whole file, as upper-case hex; empty when it cannot be read or hashed.
std::wstring Sha256OfFile(HANDLE file) {
  auto api = LoadSha256Api();
  if (!api) return {};
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  unsigned char digest[32];
  bool ok = BCRYPT_SUCCESS(api->open_algorithm(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0)) &&
            BCRYPT_SUCCESS(api->create_hash(algorithm, &hash, nullptr, 0, nullptr, 0, 0));
  ok = ok && setup::ReadWholeFile(
                 [&](std::uint8_t* buffer, std::size_t size) -> std::optional<std::size_t> {
                   DWORD got = 0;
                   if (!ReadFile(file, buffer, static_cast<DWORD>(size), &got, nullptr)) return std::nullopt;
                   return got;
                 },
                 [&](const std::uint8_t* piece, std::size_t size) {
                   return BCRYPT_SUCCESS(api->hash_data(hash, const_cast<PUCHAR>(piece), static_cast<ULONG>(size), 0));
                 });
  ok = ok && BCRYPT_SUCCESS(api->finish_hash(hash, digest, sizeof digest, 0));
  if (hash != nullptr) api->destroy_hash(hash);
  if (algorithm != nullptr) api->close_algorithm(algorithm, 0);
  return ok ? setup::HexUpper(digest, sizeof digest) : std::wstring();
}

std::wstring SystemFolder() {
  wchar_t path[MAX_PATH] = {};
  UINT n = GetSystemDirectoryW(path, MAX_PATH);
  return (n == 0 || n >= MAX_PATH) ? std::wstring() : std::wstring(path, n);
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
  std::vector<std::pair<HANDLE, DWORD>> running;
  for (DWORD pid : ProcessesNamed(name)) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    if (process == nullptr) continue;
    AskToQuit(pid);
    running.emplace_back(process, pid);
  }
  const ULONGLONG started = GetTickCount64();
  for (const auto& [process, pid] : running) {
    if (!WaitForGracefulExit(process, pid, started)) TerminateProcess(process, 0);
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

void RecordInstallerHash() {
  std::wstring own = OwnModulePath();
  HANDLE file = CreateFileW(own.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                            nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  std::wstring sha = Sha256OfFile(file);
  CloseHandle(file);
  if (!sha.empty()) WriteProgramSetting(L"InstalledSha", sha);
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
  StopRunningInstances(L"Quillet.exe");
  Sleep(300);
  CreateInstallFolder(folder);
  if (!WriteProgramFile(folder)) return false;
  // An uninstall earlier in this window must not take the new installation's uninstaller.
  g_setup.self_removal_parameters.clear();
  std::wstring program = folder + L"\\Quillet.exe";
  std::wstring uninstaller = folder + L"\\Quillet-Uninstall.exe";
  std::wstring own = OwnModulePath();
  if (!SamePath(own, uninstaller)) CopyFileW(own.c_str(), uninstaller.c_str(), FALSE);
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
  std::wstring folder = ReadInstallDir();
  if (folder.empty()) folder = g_setup.install_folder;
  std::wstring own = OwnModulePath();
  std::wstring uninstaller = folder + L"\\Quillet-Uninstall.exe";
  DeleteFileW((folder + L"\\Quillet.exe").c_str());
  // The running uninstaller stays for the self-removal (Windows refuses to delete it anyway);
  // an install from this same window may still need it.
  if (!SamePath(own, uninstaller)) DeleteFileW(uninstaller.c_str());
  DeleteFileW((g_setup.start_menu_folder + L"\\Quillet.lnk").c_str());
  DeleteFileW((g_setup.desktop_folder + L"\\Quillet.lnk").c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
  RegDeleteTreeW(HKEY_CURRENT_USER, kProgramKey);
  HKEY run = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
    RegDeleteValueW(run, L"Quillet");
    RegCloseKey(run);
  }
  RemoveDirectoryW(folder.c_str());
  // The running uninstaller cannot delete itself: a hidden command does it after it ended.
  if (setup::IsPathInFolder(own, folder)) {
    g_setup.self_removal_parameters = setup::SelfRemovalParameters(own, folder);
    g_setup.self_removal_folder = folder;
  }
}

void StartSelfRemoval() {
  if (g_setup.self_removal_parameters.empty()) return;
  if (GetFileAttributesW((g_setup.self_removal_folder + L"\\Quillet.exe").c_str()) != INVALID_FILE_ATTRIBUTES) return;
  // The system's own cmd, run in the system folder: a cmd.exe or ping.exe beside the
  // uninstaller (or in the folder it was started in) is never the one that runs.
  std::wstring system = SystemFolder();
  if (system.empty()) return;
  ShellExecuteW(nullptr, L"open", (system + L"\\cmd.exe").c_str(), g_setup.self_removal_parameters.c_str(),
                system.c_str(), SW_HIDE);
}
