// The update check against the harness's https server on localhost (a test CA trusted by
// this prefix only): manifests, prompts, verified downloads and the hand-over to a stand-in
// installer that records where it ran from. Message boxes are found by caption and text.
#include <windows.h>
#include <bcrypt.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "tests/e2e/driver.h"

using namespace driver;

namespace {

constexpr wchar_t kTestsKey[] = L"Software\\QuilletTests";
constexpr int kCheckForUpdatesEntry = 8;  // menu entries in order, separators left out

const wchar_t kUpToDate[] = L"You are up to date (Quillet 0.1.0).";
const wchar_t kUnreachable[] = L"Cannot reach the update service. Check your network and try again.";
const wchar_t kDiscarded[] = L"The update failed verification and was discarded.";
const wchar_t kDownloadFailed[] = L"Failed to download the update. Check your network and try again.";

int EnvPort(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? 0 : std::atoi(value);
}

std::string ReadFileBytes(const std::wstring& path) {
  std::ifstream in(path.c_str(), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::wstring& path, const std::string& bytes) {
  std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string Sha256Hex(const std::string& bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  UCHAR digest[32] = {};
  BCryptHash(algorithm, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
             static_cast<ULONG>(bytes.size()), digest, sizeof digest);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (UCHAR b : digest) hex += {kDigits[b >> 4], kDigits[b & 15]};
  return hex;
}

std::optional<uint64_t> ReadLastUpdateCheck() {
  uint64_t value = 0;
  DWORD bytes = sizeof value;
  if (RegGetValueW(HKEY_CURRENT_USER, kQuilletKey, L"LastUpdateCheck", RRF_RT_REG_QWORD, nullptr, &value, &bytes) !=
      ERROR_SUCCESS)
    return std::nullopt;
  return value;
}

uint64_t Now() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
}

std::wstring UpdateFolder() {
  wchar_t base[MAX_PATH] = {};
  SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, base);
  return std::wstring(base) + L"\\Tarvo\\Quillet\\update";
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

struct MessageBoxSeen {
  HWND window = nullptr;
  std::wstring text;
};

BOOL CALLBACK CollectStaticText(HWND child, LPARAM param) {
  wchar_t name[32], text[1024];
  if (GetClassNameW(child, name, 32) && _wcsicmp(name, L"Static") == 0 && GetWindowTextW(child, text, 1024) > 0)
    *reinterpret_cast<std::wstring*>(param) += text;
  return TRUE;
}

// Visible message boxes of a process with the caption "Quillet".
std::vector<MessageBoxSeen> MessageBoxes(DWORD pid) {
  std::vector<MessageBoxSeen> boxes;
  for (HWND window : FindWindowsOfClass(L"#32770", pid)) {
    wchar_t caption[64] = {};
    GetWindowTextW(window, caption, 64);
    if (!IsWindowVisible(window) || wcscmp(caption, L"Quillet") != 0) continue;
    MessageBoxSeen box{window, L""};
    EnumChildWindows(window, CollectStaticText, reinterpret_cast<LPARAM>(&box.text));
    boxes.push_back(box);
  }
  return boxes;
}

// Presses a button of a message box (IDYES, IDNO, IDOK) and waits for the box to go.
bool Press(HWND box, int button) {
  PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
  return WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); });
}

BOOL CALLBACK FindTextChild(HWND child, LPARAM param) {
  wchar_t name[32];
  if (GetClassNameW(child, name, 32) && _wcsicmp(name, L"Static") == 0 && GetWindowTextLengthW(child) > 0) {
    *reinterpret_cast<HWND*>(param) = child;
    return FALSE;
  }
  return TRUE;
}

// Saves a screenshot once the box's text is on the screen (dark pixels in its text control).
void SaveScreenshotOfBox(HWND box, const wchar_t* name) {
  HWND text = nullptr;
  EnumChildWindows(box, FindTextChild, reinterpret_cast<LPARAM>(&text));
  RECT area{};
  if (text != nullptr) GetWindowRect(text, &area);
  WaitUntil([&] {
    for (uint32_t pixel : GrabScreen(area))
      if ((pixel & 0xFF) < 0x40 && ((pixel >> 8) & 0xFF) < 0x40) return true;
    return false;
  }, 10000);
  SaveScreenshot(name);
}

std::wstring ImageOfWindow(HWND window) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  return ProcessImagePath(pid);
}

bool SamePath(const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) == 0; }

HWND VisibleMenu() {
  for (HWND menu : FindWindowsOfClass(L"#32768"))
    if (IsWindowVisible(menu)) return menu;
  return nullptr;
}

class UpdateCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    const char* root = std::getenv("QUILLET_UPDATE_ROOT");
    ASSERT_NE(root, nullptr) << "no update server: run harness_start_update_server build/win after harness_start";
    root_ = UnixToWindowsPath(Widen(root));
    tls_ = EnvPort("QUILLET_UPDATE_TLS_PORT");
    DeleteQuilletSettings();
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestsKey);
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
    for (const std::wstring& name : FilesIn(root_)) DeleteFileW((root_ + L"\\" + name).c_str());
    for (const std::wstring& name : FilesIn(UpdateFolder())) DeleteFileW((UpdateFolder() + L"\\" + name).c_str());
    std::wstring exe = QuilletExePath();
    installer_ = ReadFileBytes(exe.substr(0, exe.find_last_of(L'\\')) + L"\\fake_installer.exe");
    ASSERT_FALSE(installer_.empty());
    WriteFileBytes(root_ + L"\\Quillet-setup.exe", installer_);
  }
  void TearDown() override {
    WriteFileBytes(root_ + L"\\release", "");  // lets a held request go
    for (HWND window : FindWindowsOfClass(L"QuilletSetupWnd")) PostMessageW(window, WM_COMMAND, 206, 0);
    if (!installed_folder_.empty()) RemoveInstallation();
    quillet_.reset();
    DeleteQuilletSettings();
    RegDeleteTreeW(HKEY_CURRENT_USER, kTestsKey);
  }

  static std::string Address(int port, const char* how, const char* file) {
    return "https://localhost:" + std::to_string(port) + "/" + how + "/" + file;
  }
  static std::wstring WideAddress(const std::string& address) { return Widen(address.c_str()); }
  std::string InstallerAddress(const char* how = "files") const { return Address(tls_, how, "Quillet-setup.exe"); }
  std::string InstallerSha() const { return Sha256Hex(installer_); }

  // Serves a manifest and points "UpdateUrl" at it.
  void ServeManifest(const std::string& body, const char* how = "files", int port = 0, const char* scheme = nullptr) {
    WriteFileBytes(root_ + L"\\quillet.txt", body);
    std::string address = Address(port == 0 ? tls_ : port, how, "quillet.txt");
    if (scheme != nullptr) address = scheme + address.substr(address.find("://"));
    SetText(kQuilletKey, L"UpdateUrl", WideAddress(address));
  }
  std::string UpdateManifest(const std::string& url, const std::string& sha, const char* version = "2.0") const {
    return std::string("version=") + version + "\nurl=" + url + "\nsha256=" + sha + "\nnotes=test\n";
  }

  // Requests the server saw whose line contains the text ("tls /files/quillet.txt").
  int Requests(const std::string& text) const {
    std::istringstream log(ReadFileBytes(root_ + L"\\requests.log"));
    int n = 0;
    for (std::string line; std::getline(log, line);) n += line.find(text) != std::string::npos;
    return n;
  }

  void Start() {
    quillet_ = std::make_unique<QuilletProcess>();
    ASSERT_TRUE(quillet_->Start());
    ASSERT_NE(quillet_->WaitForTrayWindow(), nullptr);
    tray_ = quillet_->tray();
    pid_ = quillet_->pid();
  }
  // Drives a Quillet this test did not start (the one an installer started) from now on.
  void Attach(HWND tray) {
    tray_ = tray;
    GetWindowThreadProcessId(tray, &pid_);
  }
  // A start that makes no automatic check: the last one was a moment ago.
  void StartWithoutAutomaticCheck() {
    SetQword(kQuilletKey, L"LastUpdateCheck", Now());
    Start();
  }

  // "Check for Updates" from the tray menu, as a user chooses it.
  bool ChooseCheckForUpdates() {
    PostMessageW(tray_, WM_APP + 1, 1, WM_RBUTTONUP);
    bool ready = WaitUntil([] { return VisibleMenu() != nullptr; }, 3000) && WaitUntil([&] {
      DWORD pid = 0;
      GetWindowThreadProcessId(GetForegroundWindow(), &pid);
      return pid == pid_;
    }, 3000);
    if (ready) {
      for (int i = 0; i <= kCheckForUpdatesEntry; ++i) PressKey(VK_DOWN);
      PressKey(VK_RETURN);
      if (WaitUntil([] { return VisibleMenu() == nullptr; }, 2000)) return true;
    }
    PostMessageW(tray_, WM_CANCELMODE, 0, 0);
    WaitUntil([] { return VisibleMenu() == nullptr; }, 2000);
    return false;
  }

  std::optional<MessageBoxSeen> WaitForMessageBox(DWORD timeout_ms = 20000) {
    std::optional<MessageBoxSeen> seen;
    WaitUntil([&] {
      auto boxes = MessageBoxes(pid_);
      if (!boxes.empty() && !boxes[0].text.empty()) seen = boxes[0];
      return seen.has_value();
    }, timeout_ms);
    return seen;
  }

  // "Check for Updates" and the message the check shows. While a check runs the menu's
  // choice does nothing, so it is chosen again until a message comes; the wait before that
  // outlasts any one check here (the first https connection of a process takes about a
  // second under Wine), so a second check never starts behind a slow first one.
  std::optional<MessageBoxSeen> CheckForUpdates() {
    for (int attempt = 0; attempt < 6; ++attempt) {
      ChooseCheckForUpdates();
      if (auto box = WaitForMessageBox(5000)) return box;
    }
    return std::nullopt;
  }
  std::wstring CheckManually() {
    auto box = CheckForUpdates();
    return box ? box->text : L"(no message)";
  }
  void Dismiss(const std::wstring& expected_text) {
    auto box = WaitForMessageBox(2000);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->text, expected_text);
    ASSERT_TRUE(Press(box->window, IDOK));
  }

  // "Check for Updates", Yes to the offer, and the message that follows.
  std::optional<MessageBoxSeen> AcceptOffer() {
    auto prompt = CheckForUpdates();
    if (!prompt || !Press(prompt->window, IDYES)) return std::nullopt;
    return WaitForMessageBox(30000);
  }

  // A silent uninstall by the installed uninstaller: it ends the installed Quillet too.
  void RemoveInstallation() {
    std::wstring command = L"\"" + installed_folder_ + L"\\Quillet-Uninstall.exe\" /uninstall /silent";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
      WaitForSingleObject(info.hProcess, 60000);
      CloseHandle(info.hThread);
      CloseHandle(info.hProcess);
    }
    WaitUntil([] { return FindWindowsOfClass(L"QUILLET_TRAY").empty(); }, 10000);
    installed_folder_.clear();
  }

  std::wstring root_;
  int tls_ = 0;
  std::string installer_;
  std::wstring installed_folder_;  // where a real installer installed, removed at the end
  std::unique_ptr<QuilletProcess> quillet_;  // a new one for every start
  HWND tray_ = nullptr;  // of the Quillet the test talks to
  DWORD pid_ = 0;
};

}  // namespace

TEST_F(UpdateCheck, SameShaInAnyCaseOrWithSeparatorsIsUpToDateAndAManualCheckSaysSo) {
  const std::string sha = InstallerSha();
  std::string colons_lower;
  for (size_t i = 0; i < sha.size(); i += 2)
    colons_lower += std::string(i ? ":" : "") + char(std::tolower(sha[i])) + char(std::tolower(sha[i + 1]));
  struct Case {
    std::string manifest_sha, installed_sha;
  } cases[] = {{sha, sha}, {colons_lower, sha}, {sha, colons_lower}, {"", "AB"}};
  StartWithoutAutomaticCheck();
  uint64_t before = *ReadLastUpdateCheck();
  for (const Case& c : cases) {
    ServeManifest(UpdateManifest(InstallerAddress(), c.manifest_sha));
    SetText(kQuilletKey, L"InstalledSha", WideAddress(c.installed_sha));
    EXPECT_EQ(CheckManually(), kUpToDate) << c.manifest_sha;
    if (&c == &cases[0]) SaveScreenshotOfBox(WaitForMessageBox()->window, L"update-up-to-date");
    Dismiss(kUpToDate);
  }
  // Only about the first 64 KiB are read: a sha256 line 75 KiB in is never seen.
  std::string padding;
  while (padding.size() < 75 * 1024) padding += "notes=" + std::string(90, 'x') + "\n";
  ServeManifest("version=2.0\nurl=" + InstallerAddress() + "\n" + padding + "sha256=" + std::string(64, 'C') +
                "\n");  // InstalledSha is AB
  EXPECT_EQ(CheckManually(), kUpToDate);
  Dismiss(kUpToDate);

  EXPECT_EQ(Requests("tls /files/quillet.txt"), 5);
  EXPECT_EQ(Requests("Quillet-setup.exe"), 0);
  EXPECT_GT(ReadLastUpdateCheck().value_or(0), before);  // every successful fetch advances it
}

TEST_F(UpdateCheck, PromptNamesTheVersionAndYesStartsTheVerifiedInstaller) {
  ServeManifest(UpdateManifest(InstallerAddress(), InstallerSha(), "2.0"));
  SetText(kQuilletKey, L"InstalledSha", L"00");
  Start();  // the automatic check offers the update too
  auto prompt = WaitForMessageBox();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->text, L"New version 2.0 found. Download and install now?");
  SaveScreenshotOfBox(prompt->window, L"update-prompt");
  ASSERT_TRUE(Press(prompt->window, IDNO));  // No: nothing is downloaded
  EXPECT_TRUE(ReadLastUpdateCheck());

  // Versions are never compared; the download keeps the address's file name.
  WriteFileBytes(root_ + L"\\Quillet-setup-0.0.1.exe", installer_);
  ServeManifest(UpdateManifest(Address(tls_, "files", "Quillet-setup-0.0.1.exe"), InstallerSha(), "0.0.1"));
  prompt = CheckForUpdates();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->text, L"New version 0.0.1 found. Download and install now?");
  EXPECT_EQ(Requests("/files/Quillet-setup"), 0);  // No downloaded nothing
  ASSERT_TRUE(Press(prompt->window, IDYES));

  ASSERT_TRUE(WaitUntil([] { return ReadText(kTestsKey, L"InstallerRan").has_value(); }, 20000));
  std::wstring ran = *ReadText(kTestsKey, L"InstallerRan");
  EXPECT_EQ(_wcsicmp(ran.c_str(), (UpdateFolder() + L"\\Quillet-setup-0.0.1.exe").c_str()), 0) << ran;
  EXPECT_EQ(ReadFileBytes(UpdateFolder() + L"\\Quillet-setup-0.0.1.exe"), installer_);
  EXPECT_EQ(FilesIn(UpdateFolder()), std::vector<std::wstring>{L"Quillet-setup-0.0.1.exe"});  // nothing partial left
  EXPECT_TRUE(MessageBoxes(quillet_->pid()).empty());
}

TEST_F(UpdateCheck, BadDownloadsAreDiscardedWithTheirMessage) {
  struct Case {
    const char* name;
    std::string url, sha;
    const wchar_t* message;
  } cases[] = {
      {"connection dropped", InstallerAddress("truncate"), InstallerSha(), kDiscarded},
      {"wrong hash", InstallerAddress(), Sha256Hex("something else"), kDiscarded},
      {"status 404", Address(tls_, "files", "missing.exe"), InstallerSha(), kDownloadFailed},
  };
  StartWithoutAutomaticCheck();
  for (const Case& c : cases) {
    ServeManifest(UpdateManifest(c.url, c.sha));
    auto prompt = CheckForUpdates();
    ASSERT_TRUE(prompt) << c.name;
    ASSERT_TRUE(Press(prompt->window, IDYES)) << c.name;
    auto result = WaitForMessageBox();
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->text, c.message) << c.name;
    if (&c == &cases[0]) SaveScreenshotOfBox(result->window, L"update-discarded");
    ASSERT_TRUE(Press(result->window, IDOK));
    EXPECT_TRUE(FilesIn(UpdateFolder()).empty()) << c.name;  // no partial or unverified file
  }
  EXPECT_EQ(Requests("tls /truncate/Quillet-setup.exe"), 1);
  EXPECT_FALSE(ReadText(kTestsKey, L"InstallerRan"));

  // A verified file that the shell cannot start stays for the user to run by hand.
  const std::string not_a_program = "verified, but not a program";
  WriteFileBytes(root_ + L"\\Broken-setup.exe", not_a_program);
  ServeManifest(UpdateManifest(Address(tls_, "files", "Broken-setup.exe"), Sha256Hex(not_a_program)));
  auto prompt = CheckForUpdates();
  ASSERT_TRUE(prompt);
  ASSERT_TRUE(Press(prompt->window, IDYES));
  // The shell reports the bad program in a box of its own first (in Quillet's process).
  HWND shell_error = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (HWND window : FindWindowsOfClass(L"#32770", quillet_->pid())) {
      wchar_t caption[64] = {};
      GetWindowTextW(window, caption, 64);
      if (IsWindowVisible(window) && wcscmp(caption, L"Quillet") != 0) shell_error = window;
    }
    return shell_error != nullptr;
  }, 20000));
  // Until the start has ended the verified file is held: it can be read (and run), but
  // nobody can change, rename or delete what was verified.
  const std::wstring verified = UpdateFolder() + L"\\Broken-setup.exe";
  HANDLE reader = CreateFileW(verified.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  HANDLE writer = CreateFileW(verified.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_EQ(writer, INVALID_HANDLE_VALUE) << "opened for writing while the installer starts";
  if (writer != INVALID_HANDLE_VALUE) CloseHandle(writer);
  EXPECT_FALSE(MoveFileW(verified.c_str(), (UpdateFolder() + L"\\moved.exe").c_str()));
  EXPECT_FALSE(DeleteFileW(verified.c_str()));
  ASSERT_TRUE(Press(shell_error, IDOK));
  auto result = WaitForMessageBox();
  ASSERT_TRUE(result);
  EXPECT_EQ(result->text, L"Update installer failed to start; run the downloaded package manually.");
  EXPECT_EQ(FilesIn(UpdateFolder()), std::vector<std::wstring>{L"Broken-setup.exe"});
}

TEST_F(UpdateCheck, ServicesThatCannotBeTrustedOrReachedAreUnreachableInManualMode) {
  const std::string update = UpdateManifest(InstallerAddress(), InstallerSha());
  struct Case {
    const char* name;
    const char* how;
    int port;
    const char* scheme;
  } cases[] = {
      {"status 404", "status", 0, nullptr},
      {"server down", "files", EnvPort("QUILLET_UPDATE_DOWN_PORT"), nullptr},
      {"http address", "files", EnvPort("QUILLET_UPDATE_PLAIN_PORT"), "http"},
      {"self-signed certificate", "files", EnvPort("QUILLET_UPDATE_SELF_SIGNED_PORT"), nullptr},
      {"redirect to http", "redirect-http", 0, nullptr},
  };
  StartWithoutAutomaticCheck();
  const uint64_t last = *ReadLastUpdateCheck();
  for (const Case& c : cases) {
    ServeManifest(update, c.how, c.port, c.scheme);  // a fetch that got through would offer the update
    EXPECT_EQ(CheckManually(), kUnreachable) << c.name;
    Dismiss(kUnreachable);
  }
  EXPECT_EQ(ReadLastUpdateCheck(), last);  // never advances without a successful fetch
  EXPECT_EQ(Requests("plain "), 0);        // nothing is ever asked over plain http
}

TEST_F(UpdateCheck, AutomaticCheckIsSilentWhenUnreachable) {
  for (int port : {tls_, EnvPort("QUILLET_UPDATE_DOWN_PORT")}) {
    ServeManifest("version=2.0\n", "status", port);
    Start();
    if (port == tls_) {
      ASSERT_TRUE(WaitUntil([&] { return Requests("tls /status/quillet.txt") == 1; }));
    }
    // A manual check runs only once the automatic one has ended: its message is the only one.
    auto box = CheckForUpdates();
    ASSERT_TRUE(box) << port;
    EXPECT_EQ(box->text, kUnreachable);
    EXPECT_EQ(MessageBoxes(quillet_->pid()).size(), 1u);
    ASSERT_TRUE(Press(box->window, IDOK));
    EXPECT_FALSE(ReadLastUpdateCheck());
    quillet_->PostQuit();
    ASSERT_TRUE(quillet_->WaitForExit());
  }
}

TEST_F(UpdateCheck, TwoAutomaticStartsOnOneDayFetchOnceAndAClockSetBackChecksAgain) {
  ServeManifest("version=2.0\nurl=" + InstallerAddress() + "\n");  // no sha256: up to date
  Start();
  ASSERT_TRUE(WaitUntil([] { return ReadLastUpdateCheck().has_value(); }, 20000));
  quillet_->PostQuit();
  ASSERT_TRUE(quillet_->WaitForExit());

  Start();  // same day: no fetch; a manual check always fetches
  auto box = CheckForUpdates();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, kUpToDate);
  ASSERT_TRUE(Press(box->window, IDOK));
  EXPECT_EQ(Requests("tls /files/quillet.txt"), 2);
  quillet_->PostQuit();
  ASSERT_TRUE(quillet_->WaitForExit());

  const uint64_t future = Now() + 10ull * 864000000000ull;  // the clock was set back 10 days since
  SetQword(kQuilletKey, L"LastUpdateCheck", future);
  Start();
  EXPECT_TRUE(WaitUntil([&] { return Requests("tls /files/quillet.txt") == 3; }, 20000));
  EXPECT_TRUE(WaitUntil([&] { return ReadLastUpdateCheck().value_or(future) < future; }));
  EXPECT_TRUE(MessageBoxes(quillet_->pid()).empty());
}

TEST_F(UpdateCheck, CheckForUpdatesWhileACheckRunsDoesNothing) {
  ServeManifest("version=2.0\nurl=" + InstallerAddress() + "\n", "hold");
  Start();
  ASSERT_TRUE(WaitUntil([&] { return Requests("tls /hold/quillet.txt") == 1; }, 20000));
  ASSERT_TRUE(ChooseCheckForUpdates());  // the automatic check waits for the server
  EXPECT_FALSE(WaitUntil([&] { return Requests("tls /hold/quillet.txt") > 1; }, 1500));
  WriteFileBytes(root_ + L"\\release", "");
  ASSERT_TRUE(WaitUntil([] { return ReadLastUpdateCheck().has_value(); }, 20000));

  auto box = CheckForUpdates();
  ASSERT_TRUE(box);
  EXPECT_EQ(box->text, kUpToDate);
  EXPECT_EQ(MessageBoxes(quillet_->pid()).size(), 1u);
  EXPECT_EQ(Requests("tls /hold/quillet.txt"), 2);  // the automatic check and the last manual one
}

// The installer's address must be trusted, stay https, and bring a bounded body in bounded
// time; each way out is a failed download that starts nothing, leaves no file, and frees the
// check for the next one. The test hooks make the ceiling 1 MiB and the deadline 4 s, except
// for the first case, which meets the real 256 MiB ceiling by its Content-Length alone.
TEST_F(UpdateCheck, UntrustedOrEndlessInstallerDownloadsStartNothingAndLeaveNoFile) {
  struct Case {
    const char* name;
    std::string url;
    bool hooks;  // small ceiling and deadline
  } cases[] = {
      {"Content-Length over 256 MiB", InstallerAddress("oversize"), false},
      {"self-signed certificate",
       Address(EnvPort("QUILLET_UPDATE_SELF_SIGNED_PORT"), "files", "Quillet-setup.exe"), true},
      {"redirect to http", InstallerAddress("redirect-http"), true},
      {"endless body", InstallerAddress("endless"), true},
      {"body over the ceiling", InstallerAddress("oversize"), true},
      {"trickling body", InstallerAddress("trickle"), true},
  };
  for (const Case& c : cases) {
    if (&c == &cases[0] || c.hooks != cases[&c - cases - 1].hooks) {
      if (quillet_) {
        quillet_->PostQuit();
        ASSERT_TRUE(quillet_->WaitForExit());
      }
      SetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", c.hooks ? L"1" : nullptr);
      SetEnvironmentVariableW(L"QUILLET_TEST_DOWNLOAD_CEILING", c.hooks ? L"1048576" : nullptr);
      SetEnvironmentVariableW(L"QUILLET_TEST_DOWNLOAD_DEADLINE_MS", c.hooks ? L"4000" : nullptr);
      StartWithoutAutomaticCheck();
      SetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", nullptr);
      SetEnvironmentVariableW(L"QUILLET_TEST_DOWNLOAD_CEILING", nullptr);
      SetEnvironmentVariableW(L"QUILLET_TEST_DOWNLOAD_DEADLINE_MS", nullptr);
    }
    ServeManifest(UpdateManifest(c.url, InstallerSha()));
    auto result = AcceptOffer();
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(result->text, kDownloadFailed) << c.name;
    ASSERT_TRUE(Press(result->window, IDOK)) << c.name;
    EXPECT_TRUE(FilesIn(UpdateFolder()).empty()) << c.name << ": the partial file is gone";
  }
  // The busy flag is free again: the next check runs and says so.
  ServeManifest(UpdateManifest(InstallerAddress(), InstallerSha()));
  SetText(kQuilletKey, L"InstalledSha", WideAddress(InstallerSha()));
  EXPECT_EQ(CheckManually(), kUpToDate);
  EXPECT_FALSE(ReadText(kTestsKey, L"InstallerRan"));
  EXPECT_EQ(Requests("plain "), 0);
  // The server saw each endless body end once the client left; the announced 300 MiB were
  // refused before reading, and the others stopped near the 1 MiB ceiling.
  std::map<std::string, std::vector<long long>> bytes_sent;
  auto sent_for = [&](const char* how) { return bytes_sent["/" + std::string(how) + "/Quillet-setup.exe"]; };
  WaitUntil([&] {  // the server notices a client that left at its next write
    std::istringstream sent(ReadFileBytes(root_ + L"\\sent.log"));
    bytes_sent.clear();
    for (std::string port, path; sent >> port >> path;) sent >> bytes_sent[path].emplace_back();
    return sent_for("trickle").size() == 1;
  }, 10000);
  ASSERT_EQ(sent_for("oversize").size(), 2u);
  EXPECT_LT(sent_for("oversize")[0], 32ll << 20) << "read on past the Content-Length";
  ASSERT_EQ(sent_for("endless").size(), 1u);
  EXPECT_LT(sent_for("endless")[0], 32ll << 20);
  ASSERT_EQ(sent_for("trickle").size(), 1u);
}

// An earlier download still open under the installer's name is found before anything is
// fetched, and the message says so; once it is closed the update goes through.
TEST_F(UpdateCheck, InstallerNameHeldByAnEarlierDownloadIsReportedBeforeFetching) {
  StartWithoutAutomaticCheck();
  ServeManifest(UpdateManifest(InstallerAddress(), InstallerSha()));
  CreateDirectoryW(UpdateFolder().c_str(), nullptr);
  const std::wstring earlier = UpdateFolder() + L"\\Quillet-setup.exe";
  WriteFileBytes(earlier, "the earlier download");
  HANDLE held = CreateFileW(earlier.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  auto result = AcceptOffer();
  CloseHandle(held);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->text, L"The update installer downloaded earlier is still in use. Close it and try again.");
  SaveScreenshotOfBox(result->window, L"update-installer-in-use");
  ASSERT_TRUE(Press(result->window, IDOK));
  EXPECT_EQ(Requests("/files/Quillet-setup.exe"), 0) << "nothing is downloaded that could not be kept";

  auto prompt = CheckForUpdates();
  ASSERT_TRUE(prompt);
  ASSERT_TRUE(Press(prompt->window, IDYES));
  ASSERT_TRUE(WaitUntil([] { return ReadText(kTestsKey, L"InstallerRan").has_value(); }, 20000));
  EXPECT_EQ(ReadFileBytes(earlier), installer_);
}

// The whole hand-over with the real installer of this build: the check offers it, the download
// is verified and started, the installer's window installs (driven by its control ids) over
// the running Quillet, records the hash the manifest named, and the Quillet it started finds
// itself up to date.
TEST_F(UpdateCheck, RealInstallerIsVerifiedStartedInstallsFromItsWindowAndTheNextCheckIsUpToDate) {
  const std::wstring exe = QuilletExePath();
  const std::string setup = ReadFileBytes(exe.substr(0, exe.find_last_of(L'\\')) + L"\\Quillet-setup.exe");
  ASSERT_GT(setup.size(), 100000u);
  WriteFileBytes(root_ + L"\\Quillet-setup.exe", setup);
  const std::string sha = Sha256Hex(setup);
  std::string published;  // as a manifest may write it: lower case, in pairs
  for (size_t i = 0; i < sha.size(); i += 2)
    published += std::string(i ? ":" : "") + char(std::tolower(sha[i])) + char(std::tolower(sha[i + 1]));
  ServeManifest(UpdateManifest(InstallerAddress(), published, "0.2.0"));

  StartWithoutAutomaticCheck();
  auto prompt = CheckForUpdates();
  ASSERT_TRUE(prompt);
  EXPECT_EQ(prompt->text, L"New version 0.2.0 found. Download and install now?");
  ASSERT_TRUE(Press(prompt->window, IDYES));

  HWND window = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    window = VisibleWindowOfClass(L"QuilletSetupWnd");
    return window != nullptr && GetDlgItem(window, 204) != nullptr;
  }, 30000)) << "the installer's window";
  EXPECT_TRUE(SamePath(ImageOfWindow(window), UpdateFolder() + L"\\Quillet-setup.exe")) << ImageOfWindow(window);
  wchar_t folder[520] = {};
  GetDlgItemTextW(window, 201, folder, 520);
  installed_folder_ = folder;
  ASSERT_FALSE(installed_folder_.empty());
  DWORD setup_pid = 0;
  GetWindowThreadProcessId(window, &setup_pid);
  HANDLE setup_process = OpenProcess(SYNCHRONIZE, FALSE, setup_pid);
  ASSERT_NE(setup_process, nullptr);
  RECT edit{};
  GetWindowRect(GetDlgItem(window, 201), &edit);
  WaitUntil([&] {  // painted: the edit box shows its light background
    for (uint32_t pixel : GrabScreen(edit))
      if ((pixel & 0xFF) > 0xE0 && ((pixel >> 8) & 0xFF) > 0xE0) return true;
    return false;
  }, 10000);
  SaveScreenshot(L"update-handover-installer");
  PostMessageW(window, WM_COMMAND, MAKEWPARAM(204, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, 204)));
  EXPECT_EQ(WaitForSingleObject(setup_process, 60000), static_cast<DWORD>(WAIT_OBJECT_0));
  CloseHandle(setup_process);
  EXPECT_TRUE(quillet_->WaitForExit()) << "the installer ended the running Quillet";

  EXPECT_EQ(ReadText(kQuilletKey, L"InstalledSha"), Widen(sha.c_str()));
  EXPECT_EQ(FilesIn(UpdateFolder()), std::vector<std::wstring>{L"Quillet-setup.exe"});
  const std::wstring installed = installed_folder_ + L"\\Quillet.exe";
  HWND tray = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (HWND candidate : FindWindowsOfClass(L"QUILLET_TRAY"))
      if (SamePath(ImageOfWindow(candidate), installed)) tray = candidate;
    return tray != nullptr;
  }, 30000)) << "the installed Quillet was started";
  Attach(tray);
  EXPECT_EQ(CheckManually(), kUpToDate);
  Dismiss(kUpToDate);
  EXPECT_EQ(Requests("tls /files/Quillet-setup.exe"), 1);
}
