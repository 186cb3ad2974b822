#pragma once
// What the installer's scenarios share: starting Quillet-setup.exe with a command line,
// the folders and keys it writes, shortcuts read back through the shell, processes by name.
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace setup_test {

extern const wchar_t kUninstallKey[];

std::wstring SetupExePath();      // the built Quillet-setup.exe (Windows path)
std::wstring StandInExePath();    // the stand-in Quillet
std::wstring ExpectedSha256();    // upper-case, from the sha256sum file written beside the setup
std::wstring KnownFolder(int csidl);
std::wstring DefaultInstallFolder();  // D:\Program Files\Tarvo\Quillet or the local one
std::wstring TempFolder(const std::wstring& name);  // a fresh, empty folder under %TEMP%

// A started process; its handle is closed (never ended) when this goes.
class Process {
 public:
  explicit Process(const std::wstring& command_line);
  Process(Process&& other) noexcept;
  ~Process();
  bool started() const { return process_ != nullptr; }
  DWORD pid() const { return pid_; }
  std::optional<DWORD> WaitForExit(DWORD timeout_ms);
  bool Running() const;

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

// Runs Quillet-setup.exe with the arguments and returns its exit code (none on a timeout).
std::optional<DWORD> RunSetup(const std::wstring& arguments, DWORD timeout_ms = 60000);

std::vector<DWORD> ProcessesNamed(const wchar_t* exe_name);
// The "QUILLET_TRAY" window of a process started from that file, once one exists.
HWND WaitForTrayOf(const std::wstring& exe_path, DWORD timeout_ms = 30000);
// Ends every Quillet.exe of this prefix through its quit message, then by force.
void EndAllQuillets();
// Removes whatever an earlier scenario installed or left (pins too), so each starts from nothing.
void CleanSlate();

struct Shortcut {
  std::wstring target, working_folder, icon, description, arguments;
  int icon_index = -1;
};
std::optional<Shortcut> ReadShortcut(const std::wstring& path);

bool FileExists(const std::wstring& path);
bool FolderExists(const std::wstring& path);
// The names in a folder, for failure messages.
std::wstring FolderListing(const std::wstring& folder);
std::optional<std::string> ReadFileBytes(const std::wstring& path);
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
bool KeyExists(const wchar_t* key);
std::optional<DWORD> ValueType(const wchar_t* key, const wchar_t* name);

// A message box ("#32770") shown by a process, and its text.
HWND WaitForMessageBox(DWORD pid, DWORD timeout_ms = 20000);
std::wstring MessageBoxText(HWND box);

}  // namespace setup_test
