#include "output/reveal.h"

#include <windows.h>
#include <gtest/gtest.h>
#include <tlhelp32.h>

#include <optional>
#include <string>

namespace {

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

std::wstring ModuleFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring text = path;
  return text.substr(0, text.find_last_of(L'\\'));
}

std::wstring TempFolder() {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  std::wstring text = temp;
  if (!text.empty() && text.back() == L'\\') text.pop_back();
  return text;
}

constexpr wchar_t kTemplateKey[] = L"Software\\Palvisto";

// A folder handler for the tests, registered where the association lookup finds it. Only
// keys that did not exist before are made, and they are removed again.
class FolderHandler {
 public:
  FolderHandler() {
    for (const wchar_t* key : {L"Directory", L"Directory\\shell", L"Directory\\shell\\open"}) {
      HKEY opened;
      if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &opened) == ERROR_SUCCESS) {
        RegCloseKey(opened);
        continue;
      }
      created_ = key;
      break;
    }
  }
  ~FolderHandler() {
    if (!created_.empty()) RegDeleteTreeW(HKEY_CLASSES_ROOT, created_.c_str());
    if (created_ == L"Directory") RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Directory");
  }
  bool Installable() const { return !created_.empty(); }
  void Set(const std::wstring& command) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CLASSES_ROOT, L"Directory\\shell\\open\\command", nullptr, REG_SZ, command.c_str(),
                              DWORD((command.size() + 1) * 2)),
              ERROR_SUCCESS);
  }

 private:
  std::wstring created_;
};

// Ends the explorer.exe processes that this test process started, waiting up to `wait_ms`
// for one to appear; true when there was one. (A file manager left running would also keep
// the test runner's output pipe open.)
bool EndFileManagersWeStarted(DWORD wait_ms = 10000) {
  bool ended = false;
  for (DWORD waited = 0; waited <= wait_ms && !ended; waited += 50) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
      if (entry.th32ParentProcessID != GetCurrentProcessId() || lstrcmpiW(entry.szExeFile, L"explorer.exe") != 0)
        continue;
      if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 5000);
        CloseHandle(process);
        ended = true;
      }
    }
    CloseHandle(snapshot);
    if (!ended) Sleep(50);
  }
  return ended;
}

// The recorder stands in for a file manager: every start writes its command line to one
// file, which the tests read back.
class Reveal : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder_ = ModuleFolder() + L"\\reveal_recorder.exe";
    ASSERT_NE(GetFileAttributesW(recorder_.c_str()), INVALID_FILE_ATTRIBUTES) << "reveal_recorder.exe is built";
    record_ = TempFolder() + L"\\quillet_reveal_record.txt";
    SetEnvironmentVariableW(L"QUILLET_RECORD_FILE", record_.c_str());
    DeleteFileW(record_.c_str());
    RemoveTemplate();
  }
  void TearDown() override {
    RemoveTemplate();
    DeleteFileW(record_.c_str());
    SetEnvironmentVariableW(L"QUILLET_RECORD_FILE", nullptr);
  }

  static void RemoveTemplate() {
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kTemplateKey, L"RevealTemplate");
  }
  static void SetText(const wchar_t* key, const wchar_t* name, const std::wstring& text) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key, name, REG_SZ, text.c_str(), DWORD((text.size() + 1) * 2)),
              ERROR_SUCCESS);
  }
  static void SetTemplate(const std::wstring& text) { SetText(kTemplateKey, L"RevealTemplate", text); }

  // The command line of the recorder's last start, waiting for it to appear.
  std::optional<std::wstring> Recorded(DWORD wait_ms = 10000) {
    for (DWORD waited = 0; waited <= wait_ms; waited += 20) {
      HANDLE file = CreateFileW(record_.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
      if (file != INVALID_HANDLE_VALUE) {
        std::wstring text(GetFileSize(file, nullptr) / sizeof(wchar_t), L'\0');
        DWORD read = 0;
        ReadFile(file, text.data(), DWORD(text.size() * sizeof(wchar_t)), &read, nullptr);
        CloseHandle(file);
        DeleteFileW(record_.c_str());
        return text;
      }
      Sleep(20);
    }
    return std::nullopt;
  }

  std::wstring recorder_;
  std::wstring record_;
};

}  // namespace

TEST_F(Reveal, TemplateIsStartedWithThePathAndFolderFilledIn) {
  struct Case {
    std::wstring command_template, file, expected;
  } cases[] = {
      {recorder_ + L" --select " + Quoted(L"{file}"), L"D:\\Shots\\a.gif",
       recorder_ + L" --select " + Quoted(L"D:\\Shots\\a.gif")},
      {recorder_ + L" " + Quoted(L"{dir}") + L" /select," + Quoted(L"{file}") + L" {dir}", L"D:\\Shots\\a.gif",
       recorder_ + L" " + Quoted(L"D:\\Shots") + L" /select," + Quoted(L"D:\\Shots\\a.gif") + L" D:\\Shots"},
      {recorder_ + L" {dir} {file}", L"a.gif", recorder_ + L" . a.gif"},
  };
  for (const Case& c : cases) {
    SetTemplate(c.command_template);
    RevealFileInFileManager(c.file);
    EXPECT_EQ(Recorded(), c.expected) << c.command_template;
  }
}

TEST_F(Reveal, OpenFolderUsesOnlyTheTemplatesProgramKeptInQuotes) {
  // A program folder with a blank, as under C:\Program Files.
  const std::wstring folder = TempFolder() + L"\\Quillet FM";
  const std::wstring program = folder + L"\\fm.exe";
  CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(recorder_.c_str(), program.c_str(), FALSE));

  SetTemplate(Quoted(program) + L" /open " + Quoted(L"{dir}"));
  OpenFolderInFileManager(L"D:\\Shots");
  EXPECT_EQ(Recorded(), Quoted(program) + L" " + Quoted(L"D:\\Shots"));

  SetTemplate(L"  " + recorder_ + L"\t--select \"{file}\"");
  OpenFolderInFileManager(L"D:\\Shots");
  EXPECT_EQ(Recorded(), recorder_ + L" " + Quoted(L"D:\\Shots"));

  DeleteFileW(program.c_str());
  RemoveDirectoryW(folder.c_str());
}

TEST_F(Reveal, EmptyPathsStartNothing) {
  SetTemplate(recorder_ + L" {file}");
  RevealFileInFileManager(L"");
  OpenFolderInFileManager(L"");
  EXPECT_EQ(Recorded(1000), std::nullopt);
}

TEST_F(Reveal, FolderHandlerTakesOverFromATemplateThatCannotStart) {
  FolderHandler handler;
  if (!handler.Installable()) GTEST_SKIP() << "this system already has a handler for folders";
  struct Case {
    std::wstring command;
    bool reveal;
    std::wstring target, expected;
  } cases[] = {
      {Quoted(recorder_) + L" " + Quoted(L"%1"), false, L"D:\\Shots", Quoted(recorder_) + L" " + Quoted(L"D:\\Shots")},
      {recorder_ + L" %1 /x", false, L"D:\\Shots", recorder_ + L" " + Quoted(L"D:\\Shots") + L" /x"},
      {recorder_ + L" /n", false, L"D:\\Shots", recorder_ + L" /n " + Quoted(L"D:\\Shots")},
      {recorder_ + L" %*", true, L"D:\\Shots\\a.gif", recorder_ + L"  " + Quoted(L"D:\\Shots\\a.gif")},
      {Quoted(recorder_) + L" \"%1\"", true, L"a.gif", Quoted(recorder_) + L" " + Quoted(L"a.gif")},
  };
  SetTemplate(L"C:\\No Such Folder\\fm.exe {file}");
  for (const Case& c : cases) {
    handler.Set(c.command);
    if (c.reveal)
      RevealFileInFileManager(c.target);
    else
      OpenFolderInFileManager(c.target);
    EXPECT_EQ(Recorded(), c.expected) << c.command;
  }

  // A handler naming the shell's own file manager, in any letter case, is passed over.
  handler.Set(Quoted(recorder_) + L" /root,C:\\Windows\\Explorer.EXE %1");
  RemoveTemplate();
  RevealFileInFileManager(L"no-separator.gif");
  OpenFolderInFileManager(recorder_);  // a file, which the "open" verb would run
  EXPECT_EQ(Recorded(1500), std::nullopt);
}

// Wine's shell opens a folder in a new explorer.exe of ours; its selection call for a file is
// not supported there, so revealing a file through the shell shows nothing under Wine.
TEST_F(Reveal, WithoutTemplateOrHandlerTheShellOpensTheFolder) {
  const std::wstring folder = TempFolder() + L"\\QuilletRevealShell";
  const std::wstring file = folder + L"\\Quillet_20240307_091502.gif";
  CreateDirectoryW(folder.c_str(), nullptr);
  HANDLE made = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(made, INVALID_HANDLE_VALUE);
  CloseHandle(made);

  RevealFileInFileManager(file);
  RevealFileInFileManager(L"no-separator.gif");
  OpenFolderInFileManager(folder);
  EXPECT_TRUE(EndFileManagersWeStarted()) << "the folder was opened with the shell's open verb";
  EXPECT_EQ(Recorded(200), std::nullopt);

  // A file where the folder should be is not run by the "open" verb.
  OpenFolderInFileManager(recorder_);
  EXPECT_EQ(Recorded(1500), std::nullopt);
  EndFileManagersWeStarted(500);

  DeleteFileW(file.c_str());
  RemoveDirectoryW(folder.c_str());
}
