#include "setup/setup_rules.h"

#include <gtest/gtest.h>

namespace {

using setup::ParseSwitches;
using setup::SplitCommandLine;

TEST(SetupSwitches, OnlyWholeArgumentsCount) {
  struct Case {
    const wchar_t* command_line;
    bool uninstall, silent;
  } cases[] = {
      {L"", false, false},
      {L"/uninstall", true, false},
      {L"--uninstall", true, false},
      {L"-u", true, false},
      {L"/silent", false, true},
      {L"--silent", false, true},  // holds "-s" as text, but is its own switch
      {L"-s", false, true},
      {L" /uninstall", true, false},  // what the uninstall entry passes
      {L"/S", false, false},          // case-sensitive
      {L"/Uninstall -U", false, false},
      {L"C:\\my-utils", false, false},     // a folder with "-u" inside is not a switch
      {L"--silently -setup", false, false},
      {L"/silent /uninstall", true, true},
      {L"-u\t-s", true, true},
      {L"\"-u\" \"/silent\"", true, true},             // quoted switches are the same arguments
      {L"\"C:\\my dir -u\" /silent", false, true},     // a quoted folder stays one argument
      {L"\"/silent /uninstall\"", false, false},       // one argument holding both texts
  };
  for (const Case& c : cases) {
    auto switches = ParseSwitches(SplitCommandLine(c.command_line));
    EXPECT_EQ(switches.uninstall, c.uninstall) << testing::PrintToString(std::wstring(c.command_line));
    EXPECT_EQ(switches.silent, c.silent) << testing::PrintToString(std::wstring(c.command_line));
  }
}

TEST(SetupSwitches, SplitsLikeTheCRuntime) {
  struct Case {
    const wchar_t* command_line;
    std::vector<std::wstring> arguments;
  } cases[] = {
      {L"  a\t b  ", {L"a", L"b"}},
      {L"\"C:\\Program Files\\x\" y", {L"C:\\Program Files\\x", L"y"}},
      {L"a\\\\b", {L"a\\\\b"}},                  // backslashes not before a quote stay
      {L"\"a\\\\\" b", {L"a\\", L"b"}},          // 2n backslashes and a quote: n, quote groups
      {L"a\\\"b", {L"a\"b"}},                    // 2n+1: n and a literal quote
      {L"\"a \"\"b\"\" c\"", {L"a \"b\" c"}},    // "" inside quotes is a quote
      {L"\"\"", {L""}},                          // an empty quoted argument
  };
  for (const Case& c : cases)
    EXPECT_EQ(SplitCommandLine(c.command_line), c.arguments) << testing::PrintToString(std::wstring(c.command_line));
}

TEST(SetupFolderText, TrimsAndRefusesDriveRoots) {
  struct Case {
    const wchar_t* text;
    std::optional<std::wstring> folder;
  } cases[] = {
      {L"\"C:\\Tools\\Quillet\\\\\"", L"C:\\Tools\\Quillet"},
      {L" \t\"D:\\x\"\t ", L"D:\\x"},
      {L"D:\\x", L"D:\\x"},
      {L"D:\\", std::nullopt},
      {L"D:\\\\\\", std::nullopt},  // backslashes stop coming off at 3 characters: still too short
      {L"\"\"", std::nullopt},
      {L"", std::nullopt},
      {L"C:\\Program Files\\Tarvo\\Quillet", L"C:\\Program Files\\Tarvo\\Quillet"},
      {L"\\\\srv\\share\\", L"\\\\srv\\share"},
      {L"Quillet", std::nullopt},  // not fully qualified: the "invalid folder" refusal
  };
  for (const Case& c : cases)
    EXPECT_EQ(setup::TrimInstallFolderText(c.text), c.folder) << testing::PrintToString(std::wstring(c.text));
}

TEST(SetupFolderText, OnlyFullyQualifiedFoldersAreInstallFolders) {
  struct Case {
    const wchar_t* folder;
    bool qualified;
  } cases[] = {
      {L"C:\\Tools\\Quillet", true},
      {L"d:\\x", true},
      {L"D:\\Program Files\\Tarvo\\Quillet", true},
      {L"\\\\srv\\share", true},                  // UNC: a server and a share
      {L"\\\\srv\\share\\Tools\\Quillet", true},
      {L"Quillet", false},                        // relative to the current folder
      {L"..\\..\\x", false},
      {L".\\Quillet", false},
      {L"C:Quillet", false},                      // relative to drive C:'s current folder
      {L"C:..\\Quillet", false},
      {L"\\Quillet", false},                     // rooted on the current drive
      {L"\\\\srv", false},                        // a server without a share
      {L"\\\\srv\\", false},
      {L"\\\\\\share\\x", false},                  // no server
      {L"\\\\.\\C:\\Quillet", false},                // device namespace
      {L"\\\\?\\C:\\Quillet", false},
      {L"C:\\Tools\\..\\Quillet", false},          // dot names would be stored as typed
      {L"C:\\Tools\\.\\Quillet", false},
      {L"C:\\Tools.\\Quillet", false},               // Windows drops a trailing dot or blank
      {L"C:\\Tools \\Quillet", false},
      {L"C:\\Tools\\\\Quillet", false},             // an empty name
      {L"C:\\Tools/Quillet", false},
      {L"C:\\Tools\\Quil:let", false},              // a stream, not a folder
      {L"C:\\Tools\\Quil|let", false},
      {L"1:\\Tools", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(setup::IsFullyQualifiedFolder(c.folder), c.qualified) << testing::PrintToString(std::wstring(c.folder));
}

TEST(SetupFolderText, FolderChainListsEveryFolderBelowTheRoot) {
  using Chain = std::vector<std::wstring>;
  EXPECT_EQ(setup::FolderChain(L"D:\\Program Files\\Tarvo\\Quillet"),
            (Chain{L"D:\\Program Files", L"D:\\Program Files\\Tarvo", L"D:\\Program Files\\Tarvo\\Quillet"}));
  EXPECT_EQ(setup::FolderChain(L"C:\\x"), Chain{L"C:\\x"});
  EXPECT_EQ(setup::FolderChain(L"\\\\srv\\share\\Tools\\Quillet"),
            (Chain{L"\\\\srv\\share\\Tools", L"\\\\srv\\share\\Tools\\Quillet"}));
  EXPECT_EQ(setup::FolderChain(L"\\\\srv\\share"), Chain{});  // the share itself is not made
  EXPECT_EQ(setup::FolderChain(L"C:Quillet"), Chain{});
}

// A hash of the pieces before a failed read would name a file that does not exist.
TEST(SetupHash, AFailedReadPartWayIsNoWholeFile) {
  struct Case {
    std::vector<int> reads;  // bytes per read, -1 for a failed read
    bool whole;
    std::size_t bytes_added;
  } cases[] = {
      {{0}, true, 0},
      {{65536, 10, 0}, true, 65546},
      {{65536, -1}, false, 65536},
      {{-1}, false, 0},
  };
  for (const Case& c : cases) {
    std::size_t next = 0, added = 0;
    bool whole = setup::ReadWholeFile(
        [&](std::uint8_t*, std::size_t) -> std::optional<std::size_t> {
          int n = c.reads.at(next++);
          if (n < 0) return std::nullopt;
          return static_cast<std::size_t>(n);
        },
        [&](const std::uint8_t*, std::size_t n) {
          added += n;
          return true;
        });
    EXPECT_EQ(whole, c.whole) << c.reads.size();
    EXPECT_EQ(added, c.bytes_added) << c.reads.size();
  }
  EXPECT_FALSE(setup::ReadWholeFile([](std::uint8_t*, std::size_t) { return std::optional<std::size_t>(5); },
                                    [](const std::uint8_t*, std::size_t) { return false; }))
      << "a piece the hash refuses";
}

TEST(SetupDefaults, DefaultFolderFollowsTheDDrive) {
  EXPECT_EQ(setup::DefaultInstallFolder(true, L"C:\\Users\\ann\\AppData\\Local"), L"D:\\Program Files\\Tarvo\\Quillet");
  EXPECT_EQ(setup::DefaultInstallFolder(false, L"C:\\Users\\ann\\AppData\\Local"),
            L"C:\\Users\\ann\\AppData\\Local\\Programs\\Tarvo\\Quillet");
}

TEST(SetupTexts, UninstallStringQuotesTheProgramPath) {
  EXPECT_EQ(setup::UninstallStringFor(L"D:\\Program Files\\Tarvo\\Quillet"),
            L"\"D:\\Program Files\\Tarvo\\Quillet\\Quillet-Uninstall.exe\" /uninstall");
  // What the system's list runs comes back to the installer as exactly one uninstall switch.
  auto arguments = SplitCommandLine(L" /uninstall");
  EXPECT_TRUE(ParseSwitches(arguments).uninstall);
}

TEST(SetupTexts, SelfRemovalCommandDeletesThenRemovesTheFolder) {
  EXPECT_EQ(setup::SelfRemovalParameters(L"C:\\A B\\Quillet-Uninstall.exe", L"C:\\A B"),
            L"/d /v:off /c ping -n 2 127.0.0.1 > nul & del \"C:\\A B\\Quillet-Uninstall.exe\" & rmdir \"C:\\A B\"");
  // cmd expands %NAME% even inside quotes: such a path never reaches it.
  EXPECT_EQ(setup::SelfRemovalParameters(L"C:\\100%PATH%\\Quillet-Uninstall.exe", L"C:\\100%PATH%"), L"");
  EXPECT_EQ(setup::SelfRemovalParameters(L"C:\\x\\u.exe", L"C:\\x\r\n"), L"");
  // With /v:off a '!' stays literal, so such a path is removed as it stands.
  EXPECT_EQ(setup::SelfRemovalParameters(L"C:\\Hi!\\u.exe", L"C:\\Hi!"),
            L"/d /v:off /c ping -n 2 127.0.0.1 > nul & del \"C:\\Hi!\\u.exe\" & rmdir \"C:\\Hi!\"");
}

TEST(SetupTexts, PathInFolderNeedsTheWholeFolderName) {
  struct Case {
    const wchar_t* path;
    const wchar_t* folder;
    bool inside;
  } cases[] = {
      {L"C:\\Tools\\Quillet\\Quillet-Uninstall.exe", L"C:\\Tools\\Quillet", true},
      {L"c:\\tools\\QUILLET\\Quillet-Uninstall.exe", L"C:\\Tools\\Quillet", true},
      {L"C:\\Tools\\Quillet\\Quillet-Uninstall.exe", L"C:\\Tools\\Quillet\\", true},
      {L"C:\\Tools\\QuilletOld\\Quillet-Uninstall.exe", L"C:\\Tools\\Quillet", false},
      {L"C:\\Downloads\\Quillet-setup.exe", L"C:\\Tools\\Quillet", false},
      {L"C:\\Tools\\Quillet", L"C:\\Tools\\Quillet", false},
      {L"C:\\x.exe", L"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(setup::IsPathInFolder(c.path, c.folder), c.inside) << testing::PrintToString(std::wstring(c.path));
}

TEST(SetupTexts, HexIsUpperCaseTwoDigitsPerByte) {
  const std::uint8_t bytes[] = {0x00, 0x0F, 0xA5, 0xFF, 0x10};
  EXPECT_EQ(setup::HexUpper(bytes, sizeof bytes), L"000FA5FF10");
  EXPECT_EQ(setup::HexUpper(bytes, 0), L"");
}

}  // namespace
