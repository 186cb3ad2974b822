// Quillet-setup.exe installs, reinstalls and refuses as a user and the update service meet it.
#include <gtest/gtest.h>
#include <shlobj.h>

#include "tests/e2e/driver.h"
#include "tests/setup/setup_support.h"

namespace {

using namespace setup_test;

class SetupInstall : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CleanSlate();
    folder_ = DefaultInstallFolder();
  }
  void TearDown() override {
    CleanSlate();
    CoUninitialize();
  }
  std::wstring folder_;
};

TEST_F(SetupInstall, SilentInstallWritesFilesShortcutsKeysAndStartsQuillet) {
  ASSERT_EQ(RunSetup(L"/silent"), 0u);

  std::wstring program = folder_ + L"\\Quillet.exe";
  EXPECT_EQ(ReadFileBytes(program), ReadFileBytes(driver::QuilletExePath())) << "the embedded program, unchanged";
  EXPECT_EQ(ReadFileBytes(folder_ + L"\\Quillet-Uninstall.exe"), ReadFileBytes(SetupExePath()));
  EXPECT_FALSE(FileExists(folder_ + L"\\Quillet.exe.new"));
  EXPECT_NE(WaitForTrayOf(program), nullptr) << "the installed Quillet was started";

  for (int csidl : {CSIDL_PROGRAMS, CSIDL_DESKTOPDIRECTORY}) {
    auto link = ReadShortcut(KnownFolder(csidl) + L"\\Quillet.lnk");
    ASSERT_TRUE(link) << csidl;
    EXPECT_EQ(link->target, program);
    EXPECT_EQ(link->working_folder, folder_);
    EXPECT_EQ(link->icon, program);
    EXPECT_EQ(link->icon_index, 0);
    EXPECT_EQ(link->description, L"Tarvo Quillet — 截图 / 标注 / 钉图");
    EXPECT_EQ(link->arguments, L"");
  }

  EXPECT_EQ(driver::ReadText(driver::kQuilletKey, L"InstallDir"), folder_);
  std::wstring sha = ExpectedSha256();
  ASSERT_EQ(sha.size(), 64u);
  EXPECT_EQ(driver::ReadText(driver::kQuilletKey, L"InstalledSha"), sha) << "sha256sum of the setup that ran";

  struct Value {
    const wchar_t* name;
    std::wstring text;
  } texts[] = {
      {L"DisplayName", L"Tarvo Quillet"},
      {L"DisplayVersion", L"0.1.0"},
      {L"Publisher", L"Tarvo"},
      {L"InstallLocation", folder_},
      {L"DisplayIcon", program},
      {L"UninstallString", L"\"" + folder_ + L"\\Quillet-Uninstall.exe\" /uninstall"},
  };
  for (const Value& v : texts) {
    EXPECT_EQ(ValueType(kUninstallKey, v.name), static_cast<DWORD>(REG_SZ)) << v.name;
    EXPECT_EQ(driver::ReadText(kUninstallKey, v.name), v.text) << v.name;
  }
  for (const wchar_t* name : {L"NoModify", L"NoRepair"}) {
    EXPECT_EQ(ValueType(kUninstallKey, name), static_cast<DWORD>(REG_DWORD)) << name;
    EXPECT_EQ(driver::ReadDword(kUninstallKey, name), 1u) << name;
  }
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD value_count = 0;
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &value_count, nullptr, nullptr, nullptr,
                   nullptr);
  RegCloseKey(key);
  EXPECT_EQ(value_count, 8u) << "exactly the eight values of the entry";

  // Wine's own list of installed applications reads the entry as Windows' would.
  std::wstring list_file = TempFolder(L"setup-list") + L"\\list.txt";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE out = CreateFileW(list_file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(out, INVALID_HANDLE_VALUE);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = out;
  startup.hStdError = out;
  PROCESS_INFORMATION info{};
  std::wstring command = L"uninstaller.exe --list";
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr, nullptr,
                             &startup, &info));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 30000), WAIT_OBJECT_0);
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  CloseHandle(out);
  auto list = ReadFileBytes(list_file);
  ASSERT_TRUE(list);
  EXPECT_NE(list->find("Tarvo Quillet"), std::string::npos) << *list;
}

// Wine runs Unix programs (and does not wait for them: callers wait for the effect). The
// shell links a D: drive into this prefix, as a second disk would be.
void StartUnixShell(const std::wstring& script) { Process shell(L"Z:\\bin\\sh -c \"" + script + L"\""); }

bool HasDDrive() { return GetFileAttributesW(L"D:\\") != INVALID_FILE_ATTRIBUTES; }

// A D: drive for as long as it lives; whatever was installed on it goes with it.
struct LinkedDDrive {
  LinkedDDrive() {
    StartUnixShell(L"mkdir -p \\\"$WINEPREFIX/d-drive\\\" && ln -sfn ../d-drive \\\"$WINEPREFIX/dosdevices/d:\\\"");
    driver::WaitUntil(HasDDrive);
  }
  ~LinkedDDrive() {
    CleanSlate();
    StartUnixShell(L"rm -f \\\"$WINEPREFIX/dosdevices/d:\\\" && rm -rf \\\"$WINEPREFIX/d-drive\\\"");
    driver::WaitUntil([] { return !HasDDrive(); });
  }
};

TEST_F(SetupInstall, SilentInstallGoesToProgramFilesOnDWhenThereIsADDrive) {
  if (HasDDrive()) GTEST_SKIP() << "the prefix has a D: drive: every scenario uses it";
  LinkedDDrive d_drive;
  ASSERT_TRUE(HasDDrive());
  const std::wstring folder = L"D:\\Program Files\\Tarvo\\Quillet";
  ASSERT_EQ(DefaultInstallFolder(), folder);

  EXPECT_EQ(RunSetup(L"/silent"), 0u);
  EXPECT_TRUE(FileExists(folder + L"\\Quillet.exe"));
  EXPECT_EQ(driver::ReadText(driver::kQuilletKey, L"InstallDir"), folder);
  EXPECT_EQ(driver::ReadText(kUninstallKey, L"UninstallString"),
            L"\"D:\\Program Files\\Tarvo\\Quillet\\Quillet-Uninstall.exe\" /uninstall");
  EXPECT_NE(WaitForTrayOf(folder + L"\\Quillet.exe"), nullptr);

  EXPECT_EQ(RunSetup(L"/uninstall /silent"), 0u);
  EXPECT_FALSE(FolderExists(folder));
}

// Running copies are asked to quit as the tray's Exit asks (their pins get saved); only
// one that does not end within two seconds is ended by force.
TEST_F(SetupInstall, ReinstallAsksRunningCopiesToQuitBeforeForcing) {
  std::wstring polite = TempFolder(L"stand-in-polite"), stuck = TempFolder(L"stand-in-stuck");
  ASSERT_TRUE(CopyFileW(StandInExePath().c_str(), (polite + L"\\Quillet.exe").c_str(), FALSE));
  ASSERT_TRUE(CopyFileW(StandInExePath().c_str(), (stuck + L"\\Quillet.exe").c_str(), FALSE));
  Process listens(L"\"" + polite + L"\\Quillet.exe\"");
  Process hangs(L"\"" + stuck + L"\\Quillet.exe\" --ignore-quit");
  ASSERT_NE(WaitForTrayOf(polite + L"\\Quillet.exe"), nullptr);
  ASSERT_NE(WaitForTrayOf(stuck + L"\\Quillet.exe"), nullptr);

  ULONGLONG started = GetTickCount64();
  ASSERT_EQ(RunSetup(L"/silent"), 0u);
  EXPECT_EQ(listens.WaitForExit(0), 0u);
  EXPECT_TRUE(FileExists(polite + L"\\quit.txt")) << "left through its quit path";
  EXPECT_EQ(hangs.WaitForExit(0), 0u) << "ended by force once the two seconds were up";
  EXPECT_FALSE(FileExists(stuck + L"\\quit.txt"));
  EXPECT_GE(GetTickCount64() - started, 2000u) << "the stuck copy was given its two seconds";
  EXPECT_NE(WaitForTrayOf(folder_ + L"\\Quillet.exe"), nullptr);
}

// An update over a running Quillet: the old one leaves through its own quit path, the new
// one starts from the replaced file.
TEST_F(SetupInstall, ReinstallWhileQuilletRunsReplacesAndRestartsIt) {
  ASSERT_EQ(RunSetup(L"/silent"), 0u);
  std::wstring program = folder_ + L"\\Quillet.exe";
  HWND first = WaitForTrayOf(program);
  ASSERT_NE(first, nullptr);
  DWORD first_pid = 0;
  GetWindowThreadProcessId(first, &first_pid);
  HANDLE old_process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, first_pid);
  ASSERT_NE(old_process, nullptr);

  ASSERT_EQ(RunSetup(L"--silent"), 0u);
  ASSERT_EQ(WaitForSingleObject(old_process, 0), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(old_process, &code);
  CloseHandle(old_process);
  EXPECT_EQ(code, 0u) << "ended through its quit path";
  EXPECT_TRUE(driver::WaitUntil([&] {
    HWND tray = WaitForTrayOf(program, 1000);
    DWORD pid = 0;
    if (tray != nullptr) GetWindowThreadProcessId(tray, &pid);
    return pid != 0 && pid != first_pid;
  }, 30000)) << "the new Quillet runs";
  EXPECT_EQ(ReadFileBytes(program), ReadFileBytes(driver::QuilletExePath()));
}

// The program file is replaced in one move: when it is held open, the install fails and
// the earlier installation stays as it was and keeps working.
TEST_F(SetupInstall, HeldProgramFileFailsAndKeepsTheEarlierInstall) {
  ASSERT_EQ(RunSetup(L"/silent"), 0u);
  std::wstring program = folder_ + L"\\Quillet.exe";
  ASSERT_NE(WaitForTrayOf(program), nullptr);
  EndAllQuillets();
  // Stand for an earlier release: different bytes that still run.
  ASSERT_TRUE(CopyFileW(StandInExePath().c_str(), program.c_str(), FALSE));
  auto earlier = ReadFileBytes(program);
  auto entry_before = driver::ReadText(kUninstallKey, L"UninstallString");
  {
    HANDLE held = CreateFileW(program.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(RunSetup(L"/silent"), 1u) << "a silent install that cannot write the program fails";
    CloseHandle(held);
  }
  EXPECT_EQ(ReadFileBytes(program), earlier);
  EXPECT_FALSE(FileExists(folder_ + L"\\Quillet.exe.new"));
  EXPECT_EQ(driver::ReadText(kUninstallKey, L"UninstallString"), entry_before);
  EXPECT_TRUE(FileExists(KnownFolder(CSIDL_PROGRAMS) + L"\\Quillet.lnk"));
  EXPECT_TRUE(ProcessesNamed(L"Quillet.exe").empty()) << "nothing was started";
  Process again(L"\"" + program + L"\"");
  EXPECT_NE(WaitForTrayOf(program), nullptr) << "the earlier program still starts";
}

}  // namespace
