/*
 * Checks that ResolveSaveDir gives the stored SaveDir as it stands and otherwise the user's
 * pictures folder, with the settings key deleted around each test.
 */
#include "output/save_folder.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include "app/settings.h"

namespace {

class SaveFolder : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath); }
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath); }
};

}  // namespace

TEST_F(SaveFolder, IsThePicturesFolderUntilSaveDirIsSet) {
  wchar_t pictures[MAX_PATH] = {};
  ASSERT_EQ(SHGetFolderPathW(nullptr, CSIDL_MYPICTURES, nullptr, SHGFP_TYPE_CURRENT, pictures), S_OK);
  EXPECT_EQ(ResolveSaveDir(), pictures);

  // A stored folder comes back unchanged, even one that does not exist.
  WriteSettingText(L"SaveDir", L"Q:\\No Such\\Shots");
  EXPECT_EQ(ResolveSaveDir(), L"Q:\\No Such\\Shots");

  // An empty stored text counts as not set, so the pictures folder comes back.
  WriteSettingText(L"SaveDir", L"");
  EXPECT_EQ(ResolveSaveDir(), pictures);
}
