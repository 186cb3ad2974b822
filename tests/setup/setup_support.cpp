/*
 * Drives the installer from outside and inspects what it leaves in processes, files, shortcuts and
 * the current user's registry. Executable paths come from environment variables; a Process owns
 * the handle of a started program, and the window helpers then poll by process id or image path
 * until something appears. Failures come back as an empty string, nullopt, null or false, so the
 * calling scenario decides what to assert. The state shared between scenarios lives on the
 * machine, not in this code, and CleanSlate resets it, which has to happen before an install is
 * judged.
 */
#include "tests/setup/setup_support.h"

#include <shlobj.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <cwctype>

#include "tests/e2e/driver.h"
#include "tests/e2e/pins_support.h"

namespace setup_test {

// Holds no hive: the helpers here look it up under HKEY_CURRENT_USER. The header's extern
// declaration gives this const array external linkage.
const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tarvo Quillet";

namespace {

// An unset variable gives an empty string. "/tmp/a.exe" becomes "Z:\tmp\a.exe".
std::wstring WindowsPathOfEnv(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, value, -1, nullptr, 0);
  // The count includes the terminating null because the input length is -1: 10 characters give n =
  // 11 and a string of 10. The second call then writes its null onto the string's own terminator.
  std::wstring wide(n > 0 ? n - 1 : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, value, -1, wide.data(), n);
  std::wstring path = L"Z:" + wide;  // Wine maps the Unix root to Z:
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  return path;
}

// Compares text only, ignoring case; a short name or a forward slash makes the same file differ.
bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.c_str(), -1, b.c_str(), -1, TRUE) == CSTR_EQUAL;
}

}  // namespace

std::wstring SetupExePath() { return WindowsPathOfEnv("QUILLET_SETUP_EXE"); }
std::wstring StandInExePath() { return WindowsPathOfEnv("QUILLET_STAND_IN"); }

std::wstring ExpectedSha256() {
  auto text = ReadFileBytes(SetupExePath() + L".sha256");
  // Takes the first 64 characters, where a sha256sum line holds the digest, and ignores the file
  // name after them. A missing or shorter file gives an empty string.
  if (!text || text->size() < 64) return {};
  std::wstring hex;
  for (int i = 0; i < 64; ++i) hex += static_cast<wchar_t>(std::towupper(static_cast<unsigned char>((*text)[i])));
  return hex;
}

std::wstring KnownFolder(int csidl) {
  wchar_t path[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
  return path;
}

std::wstring DefaultInstallFolder() {
  // A drive letter alone is not enough: an optical drive without a disc has a type, but its root
  // has no readable attributes. The window test expects the installer to propose this same folder.
  bool has_d = GetDriveTypeW(L"D:\\") != DRIVE_NO_ROOT_DIR && GetFileAttributesW(L"D:\\") != INVALID_FILE_ATTRIBUTES;
  return has_d ? L"D:\\Program Files\\Tarvo\\Quillet" : KnownFolder(CSIDL_LOCAL_APPDATA) + L"\\Programs\\Tarvo\\Quillet";
}

std::wstring TempFolder(const std::wstring& name) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring folder = std::wstring(temp) + name;
  SHFILEOPSTRUCTW remove{};
  // The shell reads pFrom as a list ended by two nulls; this one and the one c_str() adds make the
  // pair.
  std::wstring from = folder + L'\0';
  remove.wFunc = FO_DELETE;
  remove.pFrom = from.c_str();
  remove.fFlags = FOF_NO_UI;
  // The result is ignored because on a first run there is nothing to delete.
  SHFileOperationW(&remove);
  SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return folder;
}

Process::Process(const std::wstring& command_line) {
  // CreateProcessW may write into its command line, so it gets a mutable copy.
  std::wstring line = command_line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // On failure process_ stays null, which started(), Running() and WaitForExit() all treat as "no
  // process".
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) return;
  CloseHandle(info.hThread);
  process_ = info.hProcess;
  pid_ = info.dwProcessId;
}

// The source gives up its handle, so just one of the two objects closes it.
Process::Process(Process&& other) noexcept : process_(other.process_), pid_(other.pid_) { other.process_ = nullptr; }

Process::~Process() {
  if (process_ != nullptr) CloseHandle(process_);
}

// Gives nullopt on a timeout and also when the process never started; a timeout leaves the process
// running. The exit code is read only once the process has ended, so STILL_ACTIVE cannot be
// mistaken for it.
std::optional<DWORD> Process::WaitForExit(DWORD timeout_ms) {
  if (process_ == nullptr || WaitForSingleObject(process_, timeout_ms) != WAIT_OBJECT_0) return std::nullopt;
  DWORD code = 0;
  GetExitCodeProcess(process_, &code);
  return code;
}

bool Process::Running() const { return process_ != nullptr && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }

std::optional<DWORD> RunSetup(const std::wstring& arguments, DWORD timeout_ms) {
  Process setup(L"\"" + SetupExePath() + L"\" " + arguments);
  return setup.WaitForExit(timeout_ms);
}

// The snapshot holds bare file names, so pass "Quillet.exe", not a path. A failed snapshot looks
// the same as no match.
std::vector<DWORD> ProcessesNamed(const wchar_t* exe_name) {
  std::vector<DWORD> pids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return pids;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
    if (SamePath(entry.szExeFile, exe_name)) pids.push_back(entry.th32ProcessID);
  CloseHandle(snapshot);
  return pids;
}

HWND WaitForTrayOf(const std::wstring& exe_path, DWORD timeout_ms) {
  HWND found = nullptr;
  driver::WaitUntil(
      [&] {
        for (HWND tray : driver::FindWindowsOfClass(L"QUILLET_TRAY")) {
          DWORD pid = 0;
          GetWindowThreadProcessId(tray, &pid);
          // Matching the image path keeps a tray window of a Quillet started from another folder
          // from satisfying the wait.
          if (SamePath(driver::ProcessImagePath(pid), exe_path)) found = tray;
        }
        return found != nullptr;
      },
      timeout_ms);
  return found;
}

void EndAllQuillets() {
  // Posting does not wait, so every tray gets its quit message before the loop below gives each
  // process up to five seconds to leave.
  for (HWND tray : driver::FindWindowsOfClass(L"QUILLET_TRAY")) PostMessageW(tray, WM_QUIT, 0, 0);
  for (DWORD pid : ProcessesNamed(L"Quillet.exe")) {
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid);
    if (process == nullptr) continue;
    if (WaitForSingleObject(process, 5000) != WAIT_OBJECT_0) TerminateProcess(process, 1);
    // TerminateProcess returns before the process is gone, so this waits again; after a normal
    // exit it returns at once.
    WaitForSingleObject(process, 5000);
    CloseHandle(process);
  }
}

void CleanSlate() {
  // Comes first because Windows refuses to delete the executable of a running program.
  EndAllQuillets();
  std::wstring folder = DefaultInstallFolder();
  // quit.txt: left by the stand-in when a scenario ran it from the install folder.
  for (const wchar_t* file : {L"\\Quillet.exe", L"\\Quillet-Uninstall.exe", L"\\Quillet.exe.new", L"\\quit.txt"})
    DeleteFileW((folder + file).c_str());
  // Removes only an empty folder, so a file not listed above keeps it in place.
  RemoveDirectoryW(folder.c_str());
  DeleteFileW((KnownFolder(CSIDL_PROGRAMS) + L"\\Quillet.lnk").c_str());
  DeleteFileW((KnownFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Quillet.lnk").c_str());
  RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
  driver::DeleteQuilletSettings();
  driver::DeleteAutostartValue();
  pins_support::ClearPinsFolder();
}

// COM must be initialised on the calling thread, as the window fixture does in SetUp. A field
// whose getter fails keeps its default: an empty string, or -1 for the icon index.
std::optional<Shortcut> ReadShortcut(const std::wstring& path) {
  IShellLinkW* link = nullptr;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              reinterpret_cast<void**>(&link))))
    return std::nullopt;
  std::optional<Shortcut> result;
  IPersistFile* file = nullptr;
  // The same shell object loads the file through this second interface, after which link answers
  // for its contents. Both references need their own Release.
  if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
    if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
      wchar_t text[MAX_PATH];
      Shortcut s;
      if (SUCCEEDED(link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH))) s.target = text;
      if (SUCCEEDED(link->GetWorkingDirectory(text, MAX_PATH))) s.working_folder = text;
      if (SUCCEEDED(link->GetIconLocation(text, MAX_PATH, &s.icon_index))) s.icon = text;
      if (SUCCEEDED(link->GetDescription(text, MAX_PATH))) s.description = text;
      if (SUCCEEDED(link->GetArguments(text, MAX_PATH))) s.arguments = text;
      result = s;
    }
    file->Release();
  }
  link->Release();
  return result;
}

// Not the opposite of FolderExists: both are false for a path that does not exist.
bool FileExists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool FolderExists(const std::wstring& path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// An empty folder still lists ". .. ", which tells it apart from "(no folder)".
std::wstring FolderListing(const std::wstring& folder) {
  std::wstring names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return L"(no folder)";
  do {
    names += found.cFileName;
    names += L' ';
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

std::optional<std::string> ReadFileBytes(const std::wstring& path) {
  // Sharing read, write and delete lets this open a file others hold open, such as the executable
  // of a running uninstaller.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  LARGE_INTEGER size{};
  GetFileSizeEx(file, &size);
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  DWORD got = 0;
  // An empty file succeeds with an empty string, while a short read counts as failure.
  bool ok = bytes.empty() || (ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr) &&
                              got == bytes.size());
  CloseHandle(file);
  if (!ok) return std::nullopt;
  return bytes;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  // Replaces an existing file but does not create its parent folder.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(file);
  return ok;
}

bool KeyExists(const wchar_t* key) {
  HKEY opened = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
  RegCloseKey(opened);
  return true;
}

std::optional<DWORD> ValueType(const wchar_t* key, const wchar_t* name) {
  DWORD type = 0;
  // RRF_NOEXPAND keeps an expandable string reported as REG_EXPAND_SZ. Only the type is wanted, so
  // no data buffer is passed.
  if (RegGetValueW(HKEY_CURRENT_USER, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr, nullptr) != ERROR_SUCCESS)
    return std::nullopt;
  return type;
}

// "#32770" is the class of dialogs in general, so the browse test finds the folder picker this way
// too. Before waiting for a second box, wait until the first is destroyed, or this may return the
// old one.
HWND WaitForMessageBox(DWORD pid, DWORD timeout_ms) {
  HWND found = nullptr;
  driver::WaitUntil(
      [&] {
        for (HWND box : driver::FindWindowsOfClass(L"#32770", pid))
          if (IsWindowVisible(box)) found = box;
        return found != nullptr;
      },
      timeout_ms);
  return found;
}

std::wstring MessageBoxText(HWND box) {
  // Text beyond 511 characters is cut; a box without that control gives an empty string.
  wchar_t text[512] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 512);  // the message box's static text
  return text;
}

}  // namespace setup_test
