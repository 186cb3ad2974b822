// Quillet-setup.exe installs, reinstalls and refuses as a user and the update service meet it.
#include <gtest/gtest.h>
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdlib>

#include "tests/e2e/driver.h"
#include "tests/e2e/pins_support.h"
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

// A copy still writing a long recording when an update arrives says so, and is waited for past
// the two seconds: ended by force it would lose the recording.
TEST_F(SetupInstall, ReinstallWaitsForARunningCopyThatIsStillSavingItsWork) {
  std::wstring saving = TempFolder(L"stand-in-saving");
  ASSERT_TRUE(CopyFileW(StandInExePath().c_str(), (saving + L"\\Quillet.exe").c_str(), FALSE));
  Process slow(L"\"" + saving + L"\\Quillet.exe\" --saving-ms 4500");
  ASSERT_NE(WaitForTrayOf(saving + L"\\Quillet.exe"), nullptr);

  const ULONGLONG started = GetTickCount64();
  ASSERT_EQ(RunSetup(L"/silent"), 0u);
  EXPECT_TRUE(FileExists(saving + L"\\quit.txt")) << "ended by force while saving";
  EXPECT_GE(GetTickCount64() - started, 4500u);
  EXPECT_EQ(slow.WaitForExit(0), 0u);
  EXPECT_NE(WaitForTrayOf(folder_ + L"\\Quillet.exe"), nullptr);
}

// Drags a pin by its picture to a place, a short drag at a time as a hand would, and again
// from where it is whenever the window fell behind the pointer (Wine moves it a moment late).
bool DragPinTo(HWND pin, int x, int y) {
  constexpr int kStep = 50;
  POINT last_press{-100, -100};
  for (int attempt = 0; attempt < 40; ++attempt) {
    const RECT box = pins_support::WindowBox(pin);
    if (box.left == x && box.top == y) return true;
    // Two presses close together would be a double click, which shrinks the pin to a tile.
    POINT press{box.left + 30, box.top + 30};
    if (std::abs(press.x - last_press.x) < 10 && std::abs(press.y - last_press.y) < 10) press = {box.left + 60, box.top + 50};
    const int dx = std::clamp(x - static_cast<int>(box.left), -kStep, kStep);
    const int dy = std::clamp(y - static_cast<int>(box.top), -kStep, kStep);
    driver::Drag(press.x, press.y, press.x + dx, press.y + dy);
    last_press = press;
    driver::WaitUntil([&] {
      const RECT now = pins_support::WindowBox(pin);
      return now.left == box.left + dx && now.top == box.top + dy;
    }, 2000);
  }
  return false;
}

// An update over a running Quillet with three pins: the old one leaves through its own quit
// path, whose save writes where the pins were moved to (a move alone is written only then),
// and the new one starts from the replaced file and shows the pins there.
TEST_F(SetupInstall, ReinstallWhileQuilletRunsWithPinsEndsItGracefullyAndTheNewOneRestoresThem) {
  driver::SetDword(driver::kQuilletKey, L"ShowedTrayHint", 1);
  ASSERT_EQ(RunSetup(L"/silent"), 0u);
  std::wstring program = folder_ + L"\\Quillet.exe";
  HWND first = WaitForTrayOf(program);
  ASSERT_NE(first, nullptr);
  DWORD first_pid = 0;
  GetWindowThreadProcessId(first, &first_pid);
  HANDLE old_process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, first_pid);
  ASSERT_NE(old_process, nullptr);

  // Three clipboard pins (Alt+F1 at the cursor) told apart by colour and width. Every save
  // writes each pin's place, so the moves come after the last one was made.
  struct Pin {
    uint32_t rgb;
    int width, x, y;
    HWND window = nullptr;
  } pins[3] = {{0xCC2200, 120, 260, 560}, {0x22AA44, 140, 760, 560}, {0x3344DD, 160, 1260, 560}};
  constexpr int kHeight = 80, kMadeY = 300;
  auto where = [](HWND w) {
    const RECT r = pins_support::WindowBox(w);
    return std::to_string(r.left) + "," + std::to_string(r.top);
  };
  for (Pin& pin : pins) {
    const int made_x = pin.x - 60;
    driver::MoveMouse(made_x, kMadeY);
    ASSERT_TRUE(pins_support::PutClipboardDib(pin.width, kHeight, pin.rgb));
    std::vector<HWND> before = pins_support::PinWindows(first_pid);
    PostMessageW(first, WM_HOTKEY, 1003, 0);
    ASSERT_TRUE(driver::WaitUntil([&] {
      for (HWND w : pins_support::PinWindows(first_pid))
        if (std::find(before.begin(), before.end(), w) == before.end()) pin.window = w;
      return pin.window != nullptr;
    }));
    ASSERT_TRUE(driver::WaitUntil([&] {
      const RECT r = pins_support::WindowBox(pin.window);
      return r.right - r.left == pin.width && r.bottom - r.top == kHeight;
    }));
    // Under Wine the program may still see the pointer where it was a moment ago: a pin made
    // there goes where it was meant to be, off the others.
    ASSERT_TRUE(DragPinTo(pin.window, made_x, kMadeY)) << where(pin.window);
  }
  ASSERT_TRUE(driver::WaitUntil([] { return pins_support::ReadPinFiles().size() == 3; })) << "saved on create";
  for (const Pin& pin : pins)
    ASSERT_TRUE(DragPinTo(pin.window, pin.x, pin.y)) << std::hex << pin.rgb << " stays at " << where(pin.window);
  std::vector<pins_support::PinFileSeen> files;
  ASSERT_TRUE(driver::WaitUntil([&] { return (files = pins_support::ReadPinFiles()).size() == 3; }))
      << "saved on create";
  for (size_t i = 0; i < 3; ++i)
    ASSERT_FALSE(files[i].x == pins[i].x && files[i].y == pins[i].y)
        << i << ": a move is written only at exit, so the places on disk afterwards show the exit save";

  ASSERT_EQ(RunSetup(L"--silent"), 0u);
  ASSERT_EQ(WaitForSingleObject(old_process, 0), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(old_process, &code);
  CloseHandle(old_process);
  EXPECT_EQ(code, 0u);
  int damaged = 0;
  files = pins_support::ReadPinFiles(&damaged);
  EXPECT_EQ(damaged, 0);
  ASSERT_EQ(files.size(), 3u) << FolderListing(pins_support::PinsFolder());
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(files[i].first_pixel, 0xFF000000u | pins[i].rgb) << i;
    EXPECT_EQ(files[i].width, static_cast<uint32_t>(pins[i].width)) << i;
    EXPECT_EQ(files[i].x, pins[i].x) << i << ": the old Quillet saved its pins as it quit, not killed";
    EXPECT_EQ(files[i].y, pins[i].y) << i;
  }

  DWORD new_pid = 0;
  EXPECT_TRUE(driver::WaitUntil([&] {
    HWND tray = WaitForTrayOf(program, 1000);
    DWORD pid = 0;
    if (tray != nullptr) GetWindowThreadProcessId(tray, &pid);
    if (pid != first_pid) new_pid = pid;
    return new_pid != 0;
  }, 30000)) << "the new Quillet runs";
  EXPECT_EQ(ReadFileBytes(program), ReadFileBytes(driver::QuilletExePath()));
  // The new Quillet shows the three pins where they were moved to, each with its own picture.
  driver::MoveMouse(1800, 1000);
  for (const Pin& pin : pins) {
    const RECT place{pin.x, pin.y, pin.x + pin.width, pin.y + kHeight};
    EXPECT_TRUE(driver::WaitUntil([&] {
      for (HWND w : pins_support::PinWindows(new_pid)) {
        const RECT box = pins_support::WindowBox(w);
        if (EqualRect(&place, &box)) {
          std::vector<uint32_t> middle = driver::GrabScreen(
              RECT{place.left + 10, place.top + 10, place.right - 10, place.bottom - 10});
          return !middle.empty() && std::all_of(middle.begin(), middle.end(),
                                                [&](uint32_t p) { return (p & 0xFFFFFF) == pin.rgb; });
        }
      }
      return false;
    }, 15000)) << std::hex << pin.rgb << " at " << std::dec << place.left << "," << place.top;
  }
  EXPECT_EQ(pins_support::PinWindows(new_pid).size(), 3u);
  driver::SaveScreenshot(L"setup_reinstall_restored_pins");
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

namespace {

// The folder's DACL in SDDL, as the system reports it.
std::wstring FolderAcl(const std::wstring& folder) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  PACL dacl = nullptr;
  if (GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                            &descriptor) != ERROR_SUCCESS)
    return L"(unreadable)";
  wchar_t* text = nullptr;
  std::wstring acl = ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1,
                                                                          DACL_SECURITY_INFORMATION, &text, nullptr)
                         ? text
                         : L"(unconvertible)";
  LocalFree(text);
  LocalFree(descriptor);
  return acl;
}

bool EveryoneMayEnter(const std::wstring& folder) { return FolderAcl(folder).find(L";;;WD)") != std::wstring::npos; }

}  // namespace

// Outside the profile, folders the installer makes are the user's, SYSTEM's and the
// administrators' only, so no other local user can put a Quillet.exe there that the autostart
// would run. A folder that was there already keeps what it had. (Wine keeps only the part of
// an ACL that Unix permissions can hold: there the protection shows as no entry for Everyone.)
TEST_F(SetupInstall, FoldersMadeOutsideTheProfileAreProtected) {
  const std::wstring existing = L"C:\\QuilletOutside";
  const std::wstring folder = existing + L"\\Tools\\Quillet";
  for (const wchar_t* file : {L"\\Quillet.exe", L"\\Quillet-Uninstall.exe"}) DeleteFileW((folder + file).c_str());
  RemoveDirectoryW(folder.c_str());
  RemoveDirectoryW((existing + L"\\Tools").c_str());
  CreateDirectoryW(existing.c_str(), nullptr);
  ASSERT_TRUE(EveryoneMayEnter(existing)) << "a plain folder here lets everyone in: " << FolderAcl(existing);

  driver::SetText(driver::kQuilletKey, L"InstallDir", folder);
  ASSERT_EQ(RunSetup(L"/silent"), 0u);
  ASSERT_TRUE(FileExists(folder + L"\\Quillet.exe"));
  EXPECT_NE(WaitForTrayOf(folder + L"\\Quillet.exe"), nullptr);
  EXPECT_FALSE(EveryoneMayEnter(existing + L"\\Tools")) << FolderAcl(existing + L"\\Tools");
  EXPECT_FALSE(EveryoneMayEnter(folder)) << FolderAcl(folder);
  EXPECT_TRUE(EveryoneMayEnter(existing)) << "left as it was: " << FolderAcl(existing);

  ASSERT_EQ(RunSetup(L"/uninstall /silent"), 0u);
  RemoveDirectoryW(folder.c_str());
  RemoveDirectoryW((existing + L"\\Tools").c_str());
  RemoveDirectoryW(existing.c_str());
}

// The self-removal runs the system's cmd in the system folder: a cmd.exe or ping.exe left
// beside the uninstaller, where it was also started from, never runs in its place.
TEST_F(SetupInstall, SelfRemovalRunsTheSystemsCmdNotOneBesideTheUninstaller) {
  ASSERT_EQ(RunSetup(L"/silent"), 0u);
  ASSERT_NE(WaitForTrayOf(folder_ + L"\\Quillet.exe"), nullptr);
  for (const wchar_t* planted : {L"\\cmd.exe", L"\\ping.exe"})
    ASSERT_TRUE(CopyFileW(StandInExePath().c_str(), (folder_ + planted).c_str(), FALSE));
  const std::wstring uninstaller = folder_ + L"\\Quillet-Uninstall.exe";
  std::wstring command = L"\"" + uninstaller + L"\" /uninstall /silent";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &startup,
                             &info));
  EXPECT_EQ(WaitForSingleObject(info.hProcess, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  EXPECT_TRUE(driver::WaitUntil([&] { return !FileExists(uninstaller); }, 20000))
      << "left in the folder: " << testing::PrintToString(FolderListing(folder_));
  for (const wchar_t* planted : {L"\\cmd.exe", L"\\ping.exe"}) {
    EXPECT_EQ(WaitForTrayOf(folder_ + planted, 1000), nullptr) << testing::PrintToString(std::wstring(planted));
    for (HWND tray : driver::FindWindowsOfClass(L"QUILLET_TRAY")) PostMessageW(tray, WM_QUIT, 0, 0);
    driver::WaitUntil([&] { return DeleteFileW((folder_ + planted).c_str()) != FALSE; }, 5000);
  }
  RemoveDirectoryW(folder_.c_str());
}
