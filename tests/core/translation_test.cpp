/*
 * Checks the lookup from Chinese source strings to English text, both directly and by Windows
 * language identifier. EXPECT_STREQ compares characters, while EXPECT_EQ on wchar_t pointers
 * compares addresses, which is how the tests prove that no copy was made.
 */
#include "app/translation_table.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

TEST(Translation, EnglishLanguagesGetTheTableText) {
  for (uint16_t language : {0x0409, 0x0407, 0x0411, 0x0809}) {
    EXPECT_STREQ(TranslateForLanguage(language, L"截图 (F1)"), L"Capture (F1)") << std::hex << language;
  }
  EXPECT_STREQ(LookupEnglish(L"图标风格："), L"Icon style: ");
  EXPECT_STREQ(LookupEnglish(L"透明度 %d%%"), L"Opacity %d%%");
}

TEST(Translation, ChineseLanguagesOfEveryRegionGetTheSourceText) {
  const wchar_t* source = L"截图 (F1)";
  // The low ten bits hold the primary language: 0x7C04 & 0x3FF and 0x0804 & 0x3FF both give 0x04,
  // while 0x0405 gives 0x05.
  for (uint16_t language : {0x0804, 0x0404, 0x0C04, 0x1004, 0x1404, 0x7C04}) {
    EXPECT_EQ(TranslateForLanguage(language, source), source) << std::hex << language;
  }
  // 0x0405 (Czech) only shares the sub-language bits with Chinese.
  EXPECT_NE(TranslateForLanguage(0x0405, source), source);
}

TEST(Translation, MissesComeBackAsTheSamePointer) {
  const wchar_t* misses[] = {L"截图 (F1) ", L"截图", L"", L"Capture (F1)", L"关于 quillet"};
  for (const wchar_t* miss : misses) EXPECT_EQ(LookupEnglish(miss), miss);
}

TEST(Translation, HitsAreTheSamePointerEveryTimeAndKeysAreWholeStrings) {
  std::wstring copy = L"退出";  // a key held in other memory
  const wchar_t* first = LookupEnglish(copy.c_str());
  EXPECT_STREQ(first, L"Exit");
  EXPECT_EQ(LookupEnglish(L"退出"), first);
}

TEST(Translation, ConcurrentFirstCallsAgree) {
  std::vector<const wchar_t*> seen(8);
  std::vector<std::thread> threads;
  // The vector is sized beforehand and each thread writes its own element, so the results need no
  // lock; they are read after the joins.
  for (size_t i = 0; i < seen.size(); ++i)
    threads.emplace_back([&seen, i] { seen[i] = LookupEnglish(L"打开保存目录"); });
  for (auto& t : threads) t.join();
  for (const wchar_t* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_STREQ(seen[0], L"Open Save Folder");
}
