/*
 * Checks how stored wide-character buffers become text, how a program path becomes a quoted
 * autostart command, and when a stored value counts as that command.
 */
#include "app/settings_rules.h"

#include <gtest/gtest.h>

TEST(SettingsRules, TextBufferGivesTheTextUpToTheFirstNulAtMost1023Characters) {
  std::wstring buffer(1024, L'\0');
  buffer.replace(0, 5, L"Arial");
  EXPECT_EQ(TextFromValueBuffer(buffer.data(), buffer.size()), L"Arial");

  std::wstring full(1024, L'a');  // a value of 2048 bytes stored without its NUL
  EXPECT_EQ(TextFromValueBuffer(full.data(), full.size()), std::wstring(1023, L'a'));
}

TEST(SettingsRules, AutostartCommandQuotesPathsOfOneTo259Characters) {
  EXPECT_EQ(AutostartCommand(L"C:\\Apps\\Quillet.exe"), L"\"C:\\Apps\\Quillet.exe\"");
  EXPECT_EQ(AutostartCommand(std::wstring(259, L'p')), L"\"" + std::wstring(259, L'p') + L"\"");
  // One character past the limit, like an empty path, gives no command at all instead of a
  // shortened one.
  EXPECT_FALSE(AutostartCommand(std::wstring(260, L'p')));
  EXPECT_FALSE(AutostartCommand(L""));
}

TEST(SettingsRules, AutostartValueMustMatchExactly) {
  const std::wstring expected = L"\"C:\\Apps\\Quillet.exe\"";
  struct Case {
    std::wstring stored;
    bool matches;
  } cases[] = {
      {expected, true},
      {L"C:\\Apps\\Quillet.exe", false},
      {L"\"c:\\apps\\quillet.exe\"", false},
      {expected + L" ", false},
      {expected.substr(0, expected.size() - 1), false},
      {L"", false},
  };
  for (const Case& c : cases) {
    std::wstring buffer = c.stored;
    // Pads the text with NULs, so the match has to end at the first NUL and not at the buffer
    // size; the 21-character command fits easily.
    buffer.resize(268, L'\0');
    EXPECT_EQ(AutostartValueMatches(buffer.data(), buffer.size(), expected), c.matches) << c.stored.size();
  }
}
