/*
 * Checks the order in which a save folder is chosen: a non-empty setting wins as it stands, then
 * the pictures folder if known, then Pictures appended to the profile path.
 */
#include "output/save_folder_rules.h"

#include <gtest/gtest.h>

TEST(SaveFolderRules, SettingThenPicturesThenProfilePictures) {
  const std::optional<std::wstring> pictures = L"C:\\Users\\u\\My Pictures";
  EXPECT_EQ(ChooseSaveDir(L"D:\\Shots", pictures, L"C:\\Users\\u"), L"D:\\Shots");
  EXPECT_EQ(ChooseSaveDir(L"Z:\\gone\\long ago", std::nullopt, L""), L"Z:\\gone\\long ago");
  EXPECT_EQ(ChooseSaveDir(L"", pictures, L"C:\\Users\\u"), L"C:\\Users\\u\\My Pictures");
  EXPECT_EQ(ChooseSaveDir(L"", std::nullopt, L"C:\\Users\\u"), L"C:\\Users\\u\\Pictures");
  EXPECT_EQ(ChooseSaveDir(L"", std::nullopt, L""), L"\\Pictures");
}
