/*
 * Pins down the text rules behind saving: timestamped file names, the dialog's filter list, and
 * when the folder of a chosen path is worth remembering.
 */
#include "output/save_dialog_rules.h"

#include <gtest/gtest.h>

TEST(SaveDialogRules, DefaultNameIsTheZeroPaddedLocalTime) {
  EXPECT_EQ(DefaultSaveFileName({2024, 3, 7, 9, 15, 2}), L"Quillet_20240307_091502.png");
  EXPECT_EQ(DefaultSaveFileName({2025, 12, 31, 23, 59, 59}), L"Quillet_20251231_235959.png");
  EXPECT_EQ(TimestampedFileName({2024, 1, 2, 0, 0, 0}, L".gif"), L"Quillet_20240102_000000.gif");
  // Oversized fields widen the name instead of being cut; staying strictly below the limit leaves
  // room for a terminator.
  EXPECT_LT(DefaultSaveFileName({99999, 99, 99, 99, 99, 99}).size(), kSaveFileNameChars);
}

TEST(SaveDialogRules, FilterListIsTwoPairsEndedByADoubleNul) {
  const std::wstring list = SaveFilterList(L"PNG Image", L"All Files");
  // The explicit length is needed because a plain literal would end at its first NUL: 10 + 6 + 10
  // + 4 characters with their terminators, plus the closing NUL, make 31.
  EXPECT_EQ(list, std::wstring(L"PNG Image\0*.png\0All Files\0*.*\0\0", 31));
}

TEST(SaveDialogRules, RemembersTheChosenFolderOnlyWhenItDiffersExactly) {
  // Folders are compared as plain text, so a trailing backslash or other letter case counts as a
  // new folder; nullopt means there is nothing to store.
  struct Case {
    const wchar_t* chosen;
    const wchar_t* start;
    std::optional<std::wstring> remembered;
  } cases[] = {
      {L"C:\\Users\\u\\Pictures\\Quillet_20240307_091502.png", L"C:\\Users\\u\\Pictures", std::nullopt},
      {L"D:\\Shots\\a.png", L"C:\\Users\\u\\Pictures", L"D:\\Shots"},
      {L"D:\\Shots\\a.png", L"D:\\Shots", std::nullopt},
      {L"D:\\Shots\\a.png", L"d:\\shots", L"D:\\Shots"},  // case-sensitive
      {L"D:\\Shots\\a.png", L"D:\\Shots\\", L"D:\\Shots"},
      {L"D:\\Shots\\Sub\\a.png", L"D:\\Shots", L"D:\\Shots\\Sub"},
      {L"D:/Shots/a.png", L"C:\\x", L"D:/Shots"},
      {L"D:\\Shots/a.png", L"C:\\x", L"D:\\Shots"},  // the last separator of either kind
      {L"D:\\a.png", L"C:\\x", L"D:"},
      {L"\\a.png", L"C:\\x", std::nullopt},  // separator at the very start names no folder
      {L"a.png", L"C:\\x", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(SaveDirToRemember(c.chosen, c.start), c.remembered) << c.chosen;
}
