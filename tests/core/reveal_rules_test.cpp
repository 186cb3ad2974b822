#include "output/reveal_rules.h"

#include <gtest/gtest.h>

namespace {

std::wstring Quoted(const std::wstring& text) { return L"\"" + text + L"\""; }

}  // namespace

TEST(RevealRules, ReplaceAllNeverSearchesWhatItInserted) {
  struct Case {
    std::wstring text, from, to, result;
  } cases[] = {
      {L"a {x} b {x}", L"{x}", L"1", L"a 1 b 1"},
      {L"aaa", L"a", L"aa", L"aaaaaa"},  // would never end if inserted text were searched
      {L"{x}", L"{x}", L"{x}{x}", L"{x}{x}"},
      {L"%1%1", L"%1", L"", L""},
      {L"abc", L"", L"z", L"abc"},
      {L"", L"a", L"b", L""},
      {L"abab", L"ab", L"b", L"bb"},  // the 'b' inserted first plus the next "ab" is not rescanned
  };
  for (Case& c : cases) {
    std::wstring text = c.text;
    ReplaceAll(text, c.from, c.to);
    EXPECT_EQ(text, c.result) << c.text << " / " << c.from;
  }
}

TEST(RevealRules, FolderOfAPath) {
  EXPECT_EQ(RevealFolderOf(L"D:\\Shots\\a.gif"), L"D:\\Shots");
  EXPECT_EQ(RevealFolderOf(L"D:/Shots/sub\\a.gif"), L"D:/Shots/sub");
  EXPECT_EQ(RevealFolderOf(L"D:\\a.gif"), L"D:");
  EXPECT_EQ(RevealFolderOf(L"a.gif"), L".");
}

TEST(RevealRules, FileTemplatePutsPathAndFolderWhereThePlaceholdersStand) {
  struct Case {
    std::wstring command_template, file, result;
  } cases[] = {
      {L"C:\\Tools\\fm.exe --select " + Quoted(L"{file}"), L"D:\\Shots\\a.gif",
       L"C:\\Tools\\fm.exe --select " + Quoted(L"D:\\Shots\\a.gif")},
      {Quoted(L"C:\\Program Files\\FM\\fm.exe") + L" /open " + Quoted(L"{dir}"), L"D:\\Shots\\a.gif",
       Quoted(L"C:\\Program Files\\FM\\fm.exe") + L" /open " + Quoted(L"D:\\Shots")},
      {L"fm {file} {dir} {file} {dir}", L"D:\\S\\a.gif", L"fm D:\\S\\a.gif D:\\S D:\\S\\a.gif D:\\S"},
      {L"fm {dir}", L"a.gif", L"fm ."},
      {L"fm {File} {DIR} {fil {dir", L"D:\\S\\a.gif", L"fm {File} {DIR} {fil {dir"},
      // Inserted paths are never searched: a folder named {dir} or {file} stays as it is.
      {L"fm {file} {dir}", L"D:\\{dir}\\a.gif", L"fm D:\\{dir}\\a.gif D:\\{dir}"},
      {L"fm {dir} {file}", L"D:\\{file}\\a.gif", L"fm D:\\{file} D:\\{file}\\a.gif"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ExpandRevealTemplate(c.command_template, c.file, RevealFolderOf(c.file)), c.result) << c.command_template;
}

TEST(RevealRules, FolderCommandTakesOnlyTheTemplatesProgram) {
  struct Case {
    std::wstring command_template;
    std::optional<std::wstring> result;
  } cases[] = {
      // A program path with a blank keeps its quotes, so it cannot be taken for C:\Program.
      {Quoted(L"C:\\Program Files\\FM\\fm.exe") + L" /open " + Quoted(L"{dir}"),
       Quoted(L"C:\\Program Files\\FM\\fm.exe") + L" " + Quoted(L"D:\\Shots")},
      {L"C:\\Tools\\fm.exe --select " + Quoted(L"{file}"), L"C:\\Tools\\fm.exe " + Quoted(L"D:\\Shots")},
      {L" \t C:\\Tools\\fm.exe\t/x", L"C:\\Tools\\fm.exe " + Quoted(L"D:\\Shots")},
      {L"fm.exe", L"fm.exe " + Quoted(L"D:\\Shots")},
      {L"\"C:\\Tools\\fm.exe", L"C:\\Tools\\fm.exe " + Quoted(L"D:\\Shots")},  // no closing quote
      {L"\"C:\\My Tools\\fm.exe", Quoted(L"C:\\My Tools\\fm.exe") + L" " + Quoted(L"D:\\Shots")},
      {L"\"C:\\Tools\\fm.exe\"/x", L"C:\\Tools\\fm.exe " + Quoted(L"D:\\Shots")},
      {L"   ", std::nullopt},
      {L"\"\" /x", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(FolderCommandFromTemplate(c.command_template, L"D:\\Shots"), c.result) << c.command_template;
}

TEST(RevealRules, ExplorerIsNotAnotherFileManager) {
  EXPECT_TRUE(IsUsableFolderHandler(L"\"C:\\FM\\fm.exe\" \"%1\""));
  EXPECT_FALSE(IsUsableFolderHandler(L""));
  EXPECT_FALSE(IsUsableFolderHandler(L"C:\\Windows\\Explorer.exe /idlist,%I,%L"));
  EXPECT_FALSE(IsUsableFolderHandler(L"%SystemRoot%\\EXPLORER.EXE"));
  EXPECT_FALSE(IsUsableFolderHandler(L"C:\\FM\\fm.exe --not-explorer.exe-either"));
  EXPECT_TRUE(IsUsableFolderHandler(L"C:\\FM\\explorer.ex"));
}

TEST(RevealRules, HandlerCommandFillsInTheTarget) {
  const std::wstring target = L"D:\\Shots";
  struct Case {
    std::wstring handler, result;
  } cases[] = {
      {Quoted(L"C:\\FM\\fm.exe") + L" " + Quoted(L"%1"), Quoted(L"C:\\FM\\fm.exe") + L" " + Quoted(target)},
      {L"C:\\FM\\fm.exe %1 /x", L"C:\\FM\\fm.exe " + Quoted(target) + L" /x"},
      {L"C:\\FM\\fm.exe /n", L"C:\\FM\\fm.exe /n " + Quoted(target)},
      {L"C:\\FM\\fm.exe %*", L"C:\\FM\\fm.exe  " + Quoted(target)},
      {L"C:\\FM\\fm.exe %1 %*", L"C:\\FM\\fm.exe " + Quoted(target) + L" "},
      {L"C:\\FM\\fm.exe %1 %1", L"C:\\FM\\fm.exe " + Quoted(target) + L" " + Quoted(target)},
      {L"C:\\FM\\fm.exe \"%1", L"C:\\FM\\fm.exe \"" + Quoted(target)},  // no closing quote after it
      {L"C:\\FM\\fm.exe %1\"", L"C:\\FM\\fm.exe " + Quoted(target) + L"\""},
      {L"\"%1\"", Quoted(target)},
      // Each %1 is judged where it stands, so a later bare %1 cannot split a path with blanks.
      {L"fm \"%1\" %1", L"fm " + Quoted(target) + L" " + Quoted(target)},
      {L"fm %1 \"%1\"", L"fm " + Quoted(target) + L" " + Quoted(target)},
      {L"fm %%1", L"fm %" + Quoted(target)},
      {L"fm %2", L"fm %2 " + Quoted(target)},
  };
  for (const Case& c : cases) EXPECT_EQ(HandlerCommandLine(c.handler, target), c.result) << c.handler;
}

TEST(RevealRules, TargetsGoInSoThatTheyComeOutAsOneArgument) {
  // Windows paths hold no quotes, but a root folder ends in a backslash, which would
  // otherwise escape the closing quote and swallow the rest of the line.
  EXPECT_EQ(QuoteCommandArgument(L"D:\\Shots"), L"\"D:\\Shots\"");
  EXPECT_EQ(QuoteCommandArgument(L"D:\\"), L"\"D:\\\\\"");
  EXPECT_EQ(QuoteCommandArgument(L"a\\\\b"), L"\"a\\\\b\"");
  EXPECT_EQ(QuoteCommandArgument(L"a\"b"), L"\"a\\\"b\"");
  EXPECT_EQ(QuoteCommandArgument(L"a\\\"b"), L"\"a\\\\\\\"b\"");
  EXPECT_EQ(QuoteCommandArgument(L""), L"\"\"");

  EXPECT_EQ(HandlerCommandLine(L"fm \"%1\"", L"D:\\"), L"fm \"D:\\\\\"");
  EXPECT_EQ(HandlerCommandLine(L"fm %1 %*", L"x%*y"), L"fm \"x%*y\" ");  // the target is not searched
  EXPECT_EQ(FolderCommandFromTemplate(L"fm {dir}", L"D:\\"), L"fm \"D:\\\\\"");
}
