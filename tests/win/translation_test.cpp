#include "app/translation.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// The language runs start this binary with LANG set to a Wine locale and say what a user
// of that locale must see in QUILLET_EXPECT_UI ("en" or "zh").
TEST(TrUnderWine, FollowsTheUserInterfaceLanguage) {
  const char* expect = std::getenv("QUILLET_EXPECT_UI");
  if (expect == nullptr) GTEST_SKIP() << "run by the language runs only";
  const wchar_t* source = L"截图 (F1)";
  if (std::string(expect) == "zh") {
    EXPECT_EQ(PRIMARYLANGID(GetUserDefaultUILanguage()), LANG_CHINESE);
    EXPECT_EQ(Tr(source), source);
    EXPECT_EQ(Tr(L"图标风格："), std::wstring(L"图标风格："));
  } else {
    EXPECT_NE(PRIMARYLANGID(GetUserDefaultUILanguage()), LANG_CHINESE);
    EXPECT_STREQ(Tr(source), L"Capture (F1)");
    EXPECT_STREQ(Tr(L"图标风格："), L"Icon style: ");
    EXPECT_EQ(Tr(source), Tr(source)) << "a hit is the same pointer every time";
  }
  const wchar_t* miss = L"截图 (F1) ";
  EXPECT_EQ(Tr(miss), miss);
}
