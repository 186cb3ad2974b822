// The installer's window driven by its control ids, and the uninstall the system's list runs.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <commctrl.h>

#include "tests/e2e/driver.h"
#include "tests/setup/setup_support.h"

namespace {

using namespace setup_test;

class SetupWindow : public testing::Test {
 protected:
  void SetUp() override {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    CleanSlate();
    // Windows links Segoe UI to a CJK face; this prefix has neither, so the window's texts
    // are shown in the installed CJK face for the screenshots (the installer's tests run in
    // a prefix of their own).
    RegSetKeyValueW(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", L"Segoe UI",
                    REG_SZ, L"Noto Sans CJK SC", sizeof L"Noto Sans CJK SC");
  }
  void TearDown() override {
    // 206 is the cancel button. A test that stopped early may have left the window open, and the
    // setup has to end before the uninstall below starts.
    if (window_ != nullptr && setup_ && setup_->Running()) PostMessageW(window_, WM_COMMAND, 206, 0);
    if (setup_) setup_->WaitForExit(10000);
    // CleanSlate deletes files only from the default install folder. An installation in a folder
    // of the test's choosing has to be uninstalled here, while it is still registered.
    RunSetup(L"/uninstall /silent");
    CleanSlate();
    CoUninitialize();
  }

  HWND Open(const std::wstring& exe = SetupExePath()) {
    setup_.emplace(L"\"" + exe + L"\"");
    window_ = nullptr;
    driver::WaitUntil(
        [&] {
          for (HWND w : driver::FindWindowsOfClass(L"QuilletSetupWnd", setup_->pid()))
            if (IsWindowVisible(w)) window_ = w;
          return window_ != nullptr;
        },
        30000);
    return window_;
  }
  std::wstring Text(int id) {
    wchar_t text[600] = {};
    GetDlgItemTextW(window_, id, text, 600);
    return text;
  }
  void SetFolderText(const std::wstring& text) {
    SendMessageW(GetDlgItem(window_, 201), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
  }
  void Click(int id) { PostMessageW(window_, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window_, id))); }
  // Waits for the box, checks its text and answers it.
  void Answer(const std::wstring& text, int button, const wchar_t* screenshot = nullptr) {
    HWND box = WaitForMessageBox(setup_->pid());
    ASSERT_NE(box, nullptr) << "no box for: " << testing::PrintToString(text);
    EXPECT_EQ(MessageBoxText(box), text);
    EXPECT_EQ(GetWindow(box, GW_OWNER), window_) << "owned by the window";
    if (screenshot != nullptr) driver::SaveScreenshot(screenshot);
    PostMessageW(box, WM_COMMAND, button, 0);
    EXPECT_TRUE(driver::WaitUntil([&] { return !IsWindow(box); }));
  }

  std::optional<Process> setup_;
  HWND window_ = nullptr;
};

// The same question is expected from the window's uninstall button and from the registered
// uninstall command.
const std::wstring kConfirm =
    L"确定要卸载 Tarvo Quillet 吗？\n\n将删除：程序文件、快捷方式、卸载登记项。\n保留：你的钉图数据与截图保存目录。";

TEST_F(SetupWindow, ShowsEveryControlAndRefusesABadFolderAndCancelsAfterAFailedInstall) {
  ASSERT_NE(Open(), nullptr);
  wchar_t title[100] = {};
  GetWindowTextW(window_, title, 100);
  EXPECT_STREQ(title, L"Tarvo Quillet 安装程序");
  LONG style = GetWindowLongW(window_, GWL_STYLE);
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  RECT outer, client;
  GetWindowRect(window_, &outer);
  GetClientRect(window_, &client);
  EXPECT_EQ(outer.right - outer.left, 560);
  EXPECT_EQ(outer.bottom - outer.top, 420);
  const int w = client.right, h = client.bottom;
  struct Control {
    int id;
    const wchar_t* class_name;
    std::wstring text;
    RECT rect;  // left, top, right, bottom in client pixels
  } controls[] = {
      {201, L"Edit", DefaultInstallFolder(), {24, 118, w - 114, 142}},
      {202, L"Button", L"浏览...", {w - 108, 116, w - 24, 143}},
      {203, L"Button", L"创建桌面快捷方式", {26, 158, 246, 180}},
      {204, L"Button", L"安装 / 更新", {w - 404, h - 54, w - 218, h - 22}},
      {205, L"Button", L"卸载", {w - 208, h - 54, w - 120, h - 22}},
      {206, L"Button", L"取消", {w - 110, h - 54, w - 22, h - 22}},
  };
  for (const Control& c : controls) {
    HWND control = GetDlgItem(window_, c.id);
    ASSERT_NE(control, nullptr) << c.id;
    wchar_t class_name[32] = {};
    GetClassNameW(control, class_name, 32);
    EXPECT_EQ(CompareStringOrdinal(class_name, -1, c.class_name, -1, TRUE), CSTR_EQUAL) << c.id;
    EXPECT_EQ(Text(c.id), c.text) << c.id;
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
    EXPECT_TRUE(EqualRect(&r, &c.rect)) << c.id << ": " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
    EXPECT_TRUE(IsWindowVisible(control)) << c.id;
  }
  EXPECT_EQ(SendMessageW(GetDlgItem(window_, 203), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_TRUE(GetWindowLongW(GetDlgItem(window_, 204), GWL_STYLE) & BS_DEFPUSHBUTTON);
  EXPECT_TRUE(driver::SaveScreenshot(L"setup_window"));

  SetFolderText(L" \"D:\\\" ");
  PostMessageW(window_, WM_COMMAND, IDOK, 0);  // Enter, as the dialog manager sends it
  Answer(L"请填写有效的安装目录。", IDOK);
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window_, 204)));
  // Relative and drive-relative folders would land wherever the installer happened to run
  // and be recorded as typed: they get the same refusal.
  for (const wchar_t* relative : {L"Quillet", L"..\\..\\Quillet", L"C:Quillet"}) {
    SetFolderText(relative);
    Click(204);
    Answer(L"请填写有效的安装目录。", IDOK);
  }
  EXPECT_FALSE(driver::ReadText(driver::kQuilletKey, L"InstallDir"));

  // A folder under a file cannot be made: the install fails and says so.
  std::wstring blocker = TempFolder(L"setup-blocked") + L"\\file";
  ASSERT_TRUE(WriteFileBytes(blocker, "x"));
  SetFolderText(blocker + L"\\Quillet");
  Click(204);
  Answer(L"安装失败：无法写入安装目录，请检查磁盘空间或权限。", IDOK, L"setup_install_failed");
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window_, 204))) << "the user can pick another folder";
  Click(206);
  EXPECT_EQ(setup_->WaitForExit(10000), 0u);
  EXPECT_TRUE(ProcessesNamed(L"Quillet.exe").empty()) << "cancel after a failed install starts nothing";
  EXPECT_FALSE(driver::ReadText(driver::kQuilletKey, L"InstallDir"));
}

// Goes through the whole cycle with two installer processes: the first exits by itself after
// installing, the second opens on the existing installation and removes it.
TEST_F(SetupWindow, InstallsWithTheDesktopShortcutThenReopensOnTheFolderAndUninstalls) {
  ASSERT_NE(Open(), nullptr);
  Click(204);
  ASSERT_EQ(setup_->WaitForExit(60000), 0u);
  std::wstring folder = DefaultInstallFolder();
  EXPECT_NE(WaitForTrayOf(folder + L"\\Quillet.exe"), nullptr) << "started when the loop ended";
  EXPECT_TRUE(FileExists(KnownFolder(CSIDL_PROGRAMS) + L"\\Quillet.lnk"));
  EXPECT_TRUE(FileExists(KnownFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Quillet.lnk"));

  // The uninstall button removes the registered installation; the window stays.
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(Text(201), folder);
  Click(205);
  Answer(kConfirm, IDYES);
  // The second box appears only after the first was answered, and confirms that the removal has
  // finished.
  Answer(L"Tarvo Quillet 已卸载。", IDOK);
  EXPECT_TRUE(IsWindow(window_));
  EXPECT_FALSE(FileExists(folder + L"\\Quillet.exe"));
  EXPECT_FALSE(KeyExists(kUninstallKey));
  EXPECT_TRUE(ProcessesNamed(L"Quillet.exe").empty());
  Click(206);
  EXPECT_EQ(setup_->WaitForExit(10000), 0u);
  EXPECT_TRUE(ProcessesNamed(L"Quillet.exe").empty()) << "cancel starts nothing";
}

TEST_F(SetupWindow, InstallsWithoutTheDesktopShortcutIntoATrimmedFolder) {
  ASSERT_NE(Open(), nullptr);
  std::wstring folder = TempFolder(L"Quillet Custom") + L"\\Tools";
  // Sent, so the box is already unchecked when the posted click on install is handled.
  SendMessageW(GetDlgItem(window_, 203), BM_SETCHECK, BST_UNCHECKED, 0);
  // The typed text is a tab, a quote, the folder, two backslashes, a quote and a blank. The
  // InstallDir read back below must be the bare folder, without any of these.
  SetFolderText(L"\t\"" + folder + L"\\\\\" ");
  Click(204);
  ASSERT_EQ(setup_->WaitForExit(60000), 0u);
  EXPECT_EQ(driver::ReadText(driver::kQuilletKey, L"InstallDir"), folder);
  EXPECT_NE(WaitForTrayOf(folder + L"\\Quillet.exe"), nullptr);
  EXPECT_TRUE(FileExists(KnownFolder(CSIDL_PROGRAMS) + L"\\Quillet.lnk"));
  EXPECT_FALSE(FileExists(KnownFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Quillet.lnk"));

  // A silent uninstall from an installer outside the folder removes the installation and
  // leaves that installer file.
  ASSERT_EQ(RunSetup(L"-u -s"), 0u);
  EXPECT_FALSE(FileExists(folder + L"\\Quillet.exe"));
  // Checked without waiting: this uninstaller runs from outside the folder, so it can remove the
  // folder before it exits.
  EXPECT_FALSE(FolderExists(folder));
  EXPECT_TRUE(FileExists(SetupExePath()));
}

// Checks both directions: the picker must open on the folder in the edit box, and its choice must
// be written back there.
TEST_F(SetupWindow, BrowseStartsOnTheTypedFolderAndPutsThePickIntoTheEditBox) {
  ASSERT_NE(Open(), nullptr);
  std::wstring folder = TempFolder(L"setup-browse");
  SetFolderText(folder);
  Click(202);
  // The shell's folder picker is a "#32770" dialog too, so the message box helper finds it.
  HWND picker = WaitForMessageBox(setup_->pid());
  ASSERT_NE(picker, nullptr);
  wchar_t title[100] = {};
  GetWindowTextW(picker, title, 100);
  wchar_t heading[100] = {};
  // The title is the picker's heading text; its caption is the shell's own.
  EnumChildWindows(
      picker,
      [](HWND child, LPARAM param) -> BOOL {
        wchar_t text[100] = {};
        GetWindowTextW(child, text, 100);
        // The callback cannot capture anything, so the result buffer arrives through param. Both
        // buffers hold 100 characters, so the copy fits.
        if (wcscmp(text, L"选择 Quillet 安装目录") == 0) wcscpy(reinterpret_cast<wchar_t*>(param), text);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(heading));
  EXPECT_STREQ(heading, L"选择 Quillet 安装目录") << "caption: " << testing::PrintToString(std::wstring(title));
  EXPECT_EQ(GetWindow(picker, GW_OWNER), window_);
  HWND tree = FindWindowExW(picker, nullptr, L"SysTreeView32", nullptr);
  // The shell fills the tree after the dialog appears, so the test waits for a first item before
  // taking the screenshot and pressing OK.
  EXPECT_TRUE(driver::WaitUntil([&] { return tree != nullptr && SendMessageW(tree, TVM_GETCOUNT, 0, 0) > 0; }));
  RedrawWindow(picker, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  driver::SaveScreenshot(L"setup_browse");
  SetFolderText(L"");  // what comes back must be the picker's, not the old text
  PostMessageW(picker, WM_COMMAND, IDOK, 0);
  ASSERT_TRUE(driver::WaitUntil([&] { return !IsWindow(picker); }));
  // The edit box may be filled shortly after the picker is gone, hence the second wait. Case is
  // ignored because the shell may return the path in different case.
  EXPECT_TRUE(driver::WaitUntil([&] { return CompareStringOrdinal(Text(201).c_str(), -1, folder.c_str(), -1, TRUE) == CSTR_EQUAL; }))
      << testing::PrintToString(Text(201));
}

// The installed uninstaller started without arguments is the installer's window: an uninstall
// and then an install in it leave a working installation, uninstaller included, once it closed.
TEST_F(SetupWindow, UninstallThenInstallInTheInstalledUninstallersWindowKeepsTheUninstaller) {
  ASSERT_EQ(RunSetup(L"/silent"), 0u);
  const std::wstring folder = DefaultInstallFolder();
  const std::wstring uninstaller = folder + L"\\Quillet-Uninstall.exe";
  ASSERT_NE(WaitForTrayOf(folder + L"\\Quillet.exe"), nullptr);
  ASSERT_NE(Open(uninstaller), nullptr);
  Click(205);
  Answer(kConfirm, IDYES);
  Answer(L"Tarvo Quillet 已卸载。", IDOK);
  EXPECT_FALSE(FileExists(folder + L"\\Quillet.exe"));
  EXPECT_TRUE(FileExists(uninstaller)) << "kept while it runs";
  Click(204);
  ASSERT_EQ(setup_->WaitForExit(60000), 0u);
  EXPECT_NE(WaitForTrayOf(folder + L"\\Quillet.exe"), nullptr);
  // The self-removal of the first uninstall would have struck about a second after the exit.
  EXPECT_FALSE(driver::WaitUntil([&] { return !FileExists(uninstaller); }, 5000))
      << "left in the folder: " << testing::PrintToString(FolderListing(folder));
  EXPECT_TRUE(ReadFileBytes(uninstaller) == ReadFileBytes(SetupExePath())) << "a copy of the installer";
  EXPECT_EQ(driver::ReadText(kUninstallKey, L"UninstallString"), L"\"" + uninstaller + L"\" /uninstall");
}

// What "Apps & features" runs: "<folder>\Quillet-Uninstall.exe" /uninstall, confirmed.
TEST_F(SetupWindow, UninstallEntryRemovesEverythingButPinsAndScreenshots) {
  // A real pin, there before the program starts: the program shows it and keeps it when the
  // uninstaller ends it (a running program's exit save leaves the folder holding its pins).
  std::wstring pins = KnownFolder(CSIDL_APPDATA) + L"\\Tarvo\\Quillet\\pins";
  SHCreateDirectoryExW(nullptr, pins.c_str(), nullptr);
  const std::string one_pixel_pin("NPLQ\x03\0\0\0\x01\0\0\0\x01\0\0\0" "\x64\0\0\0\x64\0\0\0\0\0\x80\x3f" "\0"
                                  "\0\0\0\0\0\0\0\0" "\xe8\x36\x82\0" "\xff\0" "\x10\x20\x30\xff", 47);
  ASSERT_TRUE(WriteFileBytes(pins + L"\\pin_0.bin", one_pixel_pin));
  ASSERT_EQ(RunSetup(L"/silent"), 0u);
  std::wstring folder = DefaultInstallFolder();
  ASSERT_NE(WaitForTrayOf(folder + L"\\Quillet.exe"), nullptr);
  driver::SetText(driver::kRunKey, L"Quillet", L"\"" + folder + L"\\Quillet.exe\"");
  std::wstring shot = KnownFolder(CSIDL_MYPICTURES) + L"\\Quillet_20260101_120000.png";
  ASSERT_TRUE(WriteFileBytes(shot, "png"));

  auto command = driver::ReadText(kUninstallKey, L"UninstallString");
  ASSERT_TRUE(command);
  setup_.emplace(*command);
  ASSERT_TRUE(setup_->started());
  HWND box = WaitForMessageBox(setup_->pid());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), kConfirm);
  EXPECT_EQ(GetWindow(box, GW_OWNER), nullptr) << "no owner outside the window";
  PostMessageW(box, WM_COMMAND, IDYES, 0);
  ASSERT_TRUE(driver::WaitUntil([&] { return !IsWindow(box); }));
  box = WaitForMessageBox(setup_->pid());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(MessageBoxText(box), L"Tarvo Quillet 已卸载。");
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  EXPECT_EQ(setup_->WaitForExit(20000), 0u);

  EXPECT_TRUE(ProcessesNamed(L"Quillet.exe").empty());
  EXPECT_FALSE(FileExists(folder + L"\\Quillet.exe"));
  EXPECT_FALSE(FileExists(KnownFolder(CSIDL_PROGRAMS) + L"\\Quillet.lnk"));
  EXPECT_FALSE(FileExists(KnownFolder(CSIDL_DESKTOPDIRECTORY) + L"\\Quillet.lnk"));
  EXPECT_FALSE(KeyExists(kUninstallKey));
  EXPECT_FALSE(KeyExists(driver::kQuilletKey));
  EXPECT_FALSE(driver::ReadText(driver::kRunKey, L"Quillet"));
  EXPECT_TRUE(FileExists(pins + L"\\pin_0.bin")) << "pins are the user's";
  EXPECT_TRUE(FileExists(shot)) << "screenshots are the user's";
  // The hidden command takes the uninstaller and the emptied folder a moment later.
  EXPECT_TRUE(driver::WaitUntil([&] { return !FileExists(folder + L"\\Quillet-Uninstall.exe") && !FolderExists(folder); },
                                20000))
      << "left in the folder: " << testing::PrintToString(FolderListing(folder));
  DeleteFileW((pins + L"\\pin_0.bin").c_str());
  DeleteFileW(shot.c_str());
}

}  // namespace
