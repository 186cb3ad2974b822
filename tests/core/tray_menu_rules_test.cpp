/*
 * Pins down the text rules for hotkey captions and menu labels, and the toggle between the two
 * icon styles.
 */
#include "app/tray_menu_rules.h"

#include <gtest/gtest.h>

TEST(TrayMenuRules, HotkeyTextNamesModifiersInFixedOrder) {
  struct Case {
    // Modifiers are bit flags: 1 Alt, 2 Ctrl, 4 Shift, 8 Windows. So 7 is 1+2+4, and the text
    // order differs from the bit order. Virtual keys count up from F1 at 0x70, making 0x7B F12.
    uint32_t modifiers, vk;
    const wchar_t* text;
  } cases[] = {
      {1, 0x70, L"Alt+F1"},
      {3, 0x70, L"Ctrl+Alt+F1"},
      {6, 0x70, L"Ctrl+Shift+F1"},
      {7, 0x7B, L"Ctrl+Alt+Shift+F12"},
      {0, 0x71, L"F2"},
      {8, 0x70, L"F1"},  // the Windows key is not named
      {1, 0, L""},
  };
  for (const Case& c : cases) EXPECT_EQ(HotkeyText(c.modifiers, c.vk), c.text) << c.modifiers << " " << c.vk;
}

TEST(TrayMenuRules, LabelsAreFilledAndCutTo95Characters) {
  EXPECT_EQ(FormatLabel(L"Pin clipboard (%ls)", L"Ctrl+Alt+F1"), L"Pin clipboard (Ctrl+Alt+F1)");
  EXPECT_EQ(FormatLabel(L"钉剪贴板 (%ls)", L"Alt+F1"), L"钉剪贴板 (Alt+F1)");
  EXPECT_EQ(FormatLabel(L"no placeholder", L"x"), L"no placeholder");
  EXPECT_EQ(FormatLabel(L"%ls", std::wstring(200, L'a')).size(), 95u);
}

TEST(TrayMenuRules, IconStylesCycleThroughBoth) {
  EXPECT_EQ(NextIconStyle(0), 1);
  EXPECT_EQ(NextIconStyle(1), 0);
}
