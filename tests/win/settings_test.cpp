/*
 * Tests the settings and autostart functions against the real HKEY_CURRENT_USER registry. Tests
 * write either through the functions under test or, for types and contents those would not
 * produce, through SetRaw. The fixture deletes the settings key before and after each test, so
 * every default can be seen.
 */
#include "app/settings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test starts from a user with no Quillet key at all.
class Settings : public ::testing::Test {
 protected:
  void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath); }
  void TearDown() override {
    RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath);
    // The Run key is shared with other programs, so only the one autostart value is deleted and
    // the key stays.
    HKEY run;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKeyPath, 0, KEY_SET_VALUE, &run) == ERROR_SUCCESS) {
      RegDeleteValueW(run, kAutostartValueName);
      RegCloseKey(run);
    }
  }

  static bool KeyExists() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kSettingsKeyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  // A failed ASSERT here returns from this helper only; the calling test records the failure and
  // goes on.
  static void SetRaw(const wchar_t* key_path, const wchar_t* name, DWORD type, const void* data, DWORD bytes) {
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, key_path, name, type, data, bytes), ERROR_SUCCESS);
  }
  static void SetRunValue(const std::wstring& text) {
    // The byte count covers the terminator, at two bytes a character.
    SetRaw(kRunKeyPath, kAutostartValueName, REG_SZ, text.c_str(), DWORD((text.size() + 1) * 2));
  }
};

}  // namespace

TEST_F(Settings, NoKeyGivesEveryDefaultAndTheFirstWriteCreatesIt) {
  ASSERT_FALSE(KeyExists());
  EXPECT_EQ(ReadSettingInt(L"IconStyle", 0), 0);
  EXPECT_EQ(ReadSettingInt(L"HotkeyVk", 0x70), 0x70);
  EXPECT_EQ(ReadSettingInt(L"HotkeyMod", 0), 0);
  EXPECT_EQ(ReadSettingText(L"TextFace"), L"");
  EXPECT_EQ(ReadSettingText(L"SaveDir"), L"");
  EXPECT_FALSE(KeyExists());  // reading creates nothing

  EXPECT_EQ(WriteSettingInt(L"ShowedTrayHint", 1), ERROR_SUCCESS);
  EXPECT_TRUE(KeyExists());
  EXPECT_EQ(ReadSettingInt(L"ShowedTrayHint", 0), 1);
}

TEST_F(Settings, NumbersRoundTripAndWiderValuesReadAsTheDefault) {
  WriteSettingInt(L"HotkeyMod", -7);
  EXPECT_EQ(ReadSettingInt(L"HotkeyMod", 0), -7);

  DWORD type = 0, bytes = 0;
  ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, kSettingsKeyPath, L"HotkeyMod", RRF_RT_ANY, &type, nullptr, &bytes),
            ERROR_SUCCESS);
  EXPECT_EQ(type, DWORD(REG_DWORD));

  // 0x71 would fit in a DWORD, so getting 0x70 back shows that the wider type is refused, whatever
  // number it holds.
  unsigned long long wide = 0x71;
  SetRaw(kSettingsKeyPath, L"HotkeyVk", REG_QWORD, &wide, sizeof wide);
  EXPECT_EQ(ReadSettingInt(L"HotkeyVk", 0x70), 0x70);
}

TEST_F(Settings, TextsUpTo1023CharactersReadInFull) {
  std::wstring longest(1023, L'字');
  WriteSettingText(L"TextFace", longest);
  EXPECT_EQ(ReadSettingText(L"TextFace"), longest);

  DWORD type = 0, bytes = 0;
  RegGetValueW(HKEY_CURRENT_USER, kSettingsKeyPath, L"TextFace", RRF_RT_ANY, &type, nullptr, &bytes);
  EXPECT_EQ(type, DWORD(REG_SZ));
  // 1023 characters and a terminator make 2048 bytes.
  EXPECT_EQ(bytes, DWORD(2 * 1023 + 2));

  // One character past the limit reads as empty rather than as a cut-off text.
  WriteSettingText(L"TextFace", std::wstring(1024, L'a'));
  EXPECT_EQ(ReadSettingText(L"TextFace"), L"");
  WriteSettingText(L"TextFace", std::wstring(5000, L'a'));
  EXPECT_EQ(ReadSettingText(L"TextFace"), L"");

  WriteSettingText(L"TextFace", L"Noto Sans CJK SC");
  EXPECT_EQ(ReadSettingText(L"TextFace"), L"Noto Sans CJK SC");
}

TEST_F(Settings, TextReadStopsAtTheFirstNul) {
  const wchar_t embedded[] = L"Arial\0Bold";
  // sizeof counts all 11 characters, both terminators included, so "Bold" really is stored behind
  // the first NUL.
  SetRaw(kSettingsKeyPath, L"TextFace", REG_SZ, embedded, sizeof embedded);
  EXPECT_EQ(ReadSettingText(L"TextFace"), L"Arial");
}

TEST_F(Settings, AutostartIsOnOnlyForThisExactQuotedPath) {
  const std::wstring path = ExecutablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_FALSE(IsAutostartEnabled());

  SetRunValue(L"\"" + path + L"\"");
  EXPECT_TRUE(IsAutostartEnabled());

  std::wstring other_case = path;
  // Swaps the case of ASCII letters only, so C:\App becomes c:\aPP; other characters stay as they
  // are.
  for (wchar_t& c : other_case) c = (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : (c >= L'A' && c <= L'Z') ? wchar_t(c + 32) : c;
  struct Case {
    const char* name;
    std::wstring value;
  } cases[] = {
      {"no quotes", path},
      {"other letter case", L"\"" + other_case + L"\""},
      {"with an argument", L"\"" + path + L"\" /tray"},
      {"one quote", L"\"" + path},
      {"empty", L""},
  };
  for (const Case& c : cases) {
    SetRunValue(c.value);
    EXPECT_FALSE(IsAutostartEnabled()) << c.name;
  }

  // The text is the one accepted above, so only the value's type can make the difference.
  std::wstring expandable = L"\"" + path + L"\"";
  SetRaw(kRunKeyPath, kAutostartValueName, REG_EXPAND_SZ, expandable.c_str(), DWORD((expandable.size() + 1) * 2));
  EXPECT_FALSE(IsAutostartEnabled()) << "only REG_SZ counts";
}
