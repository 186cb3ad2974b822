// Start-up, single instance, hotkeys, first-run balloon and quit, against the real program.
#include <gtest/gtest.h>

#include "tests/e2e/driver.h"

using namespace driver;

namespace {

// These tests start the real program through QuilletProcess and judge it from outside, by its
// windows, its exit code, the registry and which hotkeys are still free. Settings are written
// before a start, then StartAndWait and WaitForHotkeysRegistered bring the program to a known
// state before the checks. Hotkeys, registry values and the tray window belong to the whole
// desktop session, so these tests cannot run side by side.
constexpr UINT kF1 = VK_F1, kF2 = VK_F2;

class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes GoogleTest skip the test body.
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty()) << "a Quillet from an earlier test still runs";
    DeleteQuilletSettings();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);  // the balloon would take mouse input
  }
  void TearDown() override { DeleteQuilletSettings(); }

  // ASSERT macros need a function returning void, so the caller owns the process object and passes
  // it by reference.
  static void StartAndWait(QuilletProcess& quillet) {
    ASSERT_TRUE(quillet.Start());
    ASSERT_NE(quillet.WaitForTrayWindow(), nullptr);
  }
  // Hotkeys are registered last in the start-up; the last one taken is the pin hotkey.
  static void WaitForHotkeysRegistered() {
    // The result is dropped, so a timeout surfaces only in the checks that follow.
    WaitUntil([] { return !HotkeyIsFree(0, kF2); });
  }
};

// Searches without a process id, because the shell draws tray balloons. The width test passes over
// tooltips of 100 pixels or less.
HWND VisibleBalloon() {
  for (HWND tip : FindWindowsOfClass(L"tooltips_class32")) {
    RECT r;
    if (IsWindowVisible(tip) && GetWindowRect(tip, &r) && r.right - r.left > 100) return tip;
  }
  return nullptr;
}

}  // namespace

TEST_F(Shell, SecondStartEndsAtOnceWithCodeZeroAndTheFirstKeepsRunning) {
  QuilletProcess first;
  StartAndWait(first);
  // The first instance must own its hotkeys before the second starts, or the last check would
  // prove nothing.
  WaitForHotkeysRegistered();

  QuilletProcess second;
  ASSERT_TRUE(second.Start());
  EXPECT_EQ(second.WaitForExit(10000), std::optional<DWORD>(0));
  EXPECT_TRUE(first.Running());
  EXPECT_EQ(FindWindowsOfClass(L"QUILLET_TRAY").size(), 1u);
  EXPECT_TRUE(IsWindow(first.tray()));
  EXPECT_FALSE(HotkeyIsFree(0, kF1)) << "the first instance still holds its hotkeys";
}

TEST_F(Shell, QuitEndsWithCodeZeroAndReleasesEveryHotkey) {
  QuilletProcess quillet;
  StartAndWait(quillet);
  WaitForHotkeysRegistered();
  // Seen as taken here first, so that finding them free after the exit shows a release.
  EXPECT_FALSE(HotkeyIsFree(0, kF1));
  EXPECT_FALSE(HotkeyIsFree(0, kF2));
  EXPECT_FALSE(HotkeyIsFree(MOD_ALT, kF1));

  ASSERT_TRUE(quillet.PostQuit());
  EXPECT_EQ(quillet.WaitForExit(), std::optional<DWORD>(0));
  EXPECT_TRUE(HotkeyIsFree(0, kF1));
  EXPECT_TRUE(HotkeyIsFree(0, kF2));
  EXPECT_TRUE(HotkeyIsFree(MOD_ALT, kF1));
  EXPECT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
}

TEST_F(Shell, CaptureHotkeyComesFromTheSettingsAndFallsBackToPlainF1) {
  // An empty modifiers or vk leaves that value unwritten. Of modifiers 0x12 only the low four bits
  // count: 0x12 & 0xF is 2, MOD_CONTROL. The QWORD case stores 0x7B, which is F12, so ending on F1
  // shows the value was ignored.
  struct Case {
    const char* name;
    std::optional<DWORD> modifiers;
    std::optional<DWORD> vk;
    bool vk_as_qword;
    std::optional<std::pair<UINT, UINT>> held_by_other;
    std::pair<UINT, UINT> expected;  // the combination Quillet then holds
  } cases[] = {
      {"defaults", {}, {}, false, {}, {0, kF1}},
      {"Ctrl+F1 from the settings", 2, 0x70, false, {}, {MOD_CONTROL, kF1}},
      {"only the four modifier bits count", 0x12, 0x70, false, {}, {MOD_CONTROL, kF1}},
      {"Shift+F12", 4, VK_F12, false, {}, {MOD_SHIFT, VK_F12}},
      {"Ctrl+F1 held elsewhere: plain F1", 2, 0x70, false, std::pair<UINT, UINT>{MOD_CONTROL, kF1}, {0, kF1}},
      {"a QWORD key reads as F1", {}, 0x7B, true, {}, {0, kF1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // SetUp runs once per test, not per case, so the previous case's values are cleared here.
    DeleteQuilletSettings();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
    if (c.modifiers) SetDword(kQuilletKey, L"HotkeyMod", *c.modifiers);
    if (c.vk && c.vk_as_qword) SetQword(kQuilletKey, L"HotkeyVk", *c.vk);
    if (c.vk && !c.vk_as_qword) SetDword(kQuilletKey, L"HotkeyVk", *c.vk);
    // Declared before the process, so the combination is taken before Quillet tries to register
    // it.
    std::optional<HeldHotkey> other;
    if (c.held_by_other) {
      other.emplace(c.held_by_other->first, c.held_by_other->second);
      ASSERT_TRUE(other->held());
    }

    QuilletProcess quillet;
    StartAndWait(quillet);
    WaitForHotkeysRegistered();
    EXPECT_FALSE(HotkeyIsFree(c.expected.first, c.expected.second));
    // With a combination of its own, Quillet must leave plain F1 alone.
    if (c.expected != std::pair<UINT, UINT>{0, kF1}) {
      EXPECT_TRUE(HotkeyIsFree(0, kF1));
    }
    ASSERT_TRUE(quillet.PostQuit());
    // The next case needs this instance gone, since a second start would end at once.
    ASSERT_EQ(quillet.WaitForExit(), std::optional<DWORD>(0));
    EXPECT_TRUE(HotkeyIsFree(c.expected.first, c.expected.second));
  }
}

TEST_F(Shell, PinClipboardHotkeyTakesTheFirstFreeCombination) {
  const std::pair<UINT, UINT> alt{MOD_ALT, kF1}, ctrl_alt{MOD_CONTROL | MOD_ALT, kF1},
      ctrl_shift{MOD_CONTROL | MOD_SHIFT, kF1};
  struct Case {
    std::vector<std::pair<UINT, UINT>> held_by_other;
    // Empty when all three candidates are held elsewhere.
    std::optional<std::pair<UINT, UINT>> expected;
  } cases[] = {
      {{}, alt},
      {{alt}, ctrl_alt},
      {{alt, ctrl_alt}, ctrl_shift},
      {{alt, ctrl_alt, ctrl_shift}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.held_by_other.size() << " combinations held elsewhere");
    std::vector<std::unique_ptr<HeldHotkey>> held;
    for (auto [modifiers, vk] : c.held_by_other) {
      held.push_back(std::make_unique<HeldHotkey>(modifiers, vk));
      ASSERT_TRUE(held.back()->held());
    }
    QuilletProcess quillet;
    StartAndWait(quillet);
    WaitForHotkeysRegistered();
    if (c.expected) {
      // F2 is taken before the pin hotkey, so this one may need a little longer.
      EXPECT_TRUE(WaitUntil([&] { return !HotkeyIsFree(c.expected->first, c.expected->second); }, 3000));
    }
    for (const auto& later : {alt, ctrl_alt, ctrl_shift}) {
      bool held_by_someone = std::find(c.held_by_other.begin(), c.held_by_other.end(), later) != c.held_by_other.end();
      // With alt held elsewhere, ctrl_alt is expected and only ctrl_shift is checked to be free.
      if (!held_by_someone && later != c.expected) {
        EXPECT_TRUE(HotkeyIsFree(later.first, later.second));
      }
    }
    EXPECT_FALSE(HotkeyIsFree(0, kF1)) << "the other hotkeys are unaffected";
    EXPECT_TRUE(quillet.Running());
    ASSERT_TRUE(quillet.PostQuit());
    ASSERT_EQ(quillet.WaitForExit(), std::optional<DWORD>(0));
  }
}

TEST_F(Shell, FirstRunBalloonIsShownOncePerUser) {
  ASSERT_TRUE(WaitUntil([] { return VisibleBalloon() == nullptr; }, 40000)) << "an earlier balloon still shows";
  // Removes the ShowedTrayHint that SetUp wrote, making this a first run.
  DeleteQuilletSettings();
  {
    QuilletProcess quillet;
    StartAndWait(quillet);
    EXPECT_TRUE(WaitUntil([] { return VisibleBalloon() != nullptr; })) << "first start shows the balloon";
    // Read while Quillet still runs, so the value must be stored before quitting.
    EXPECT_EQ(ReadDword(kQuilletKey, L"ShowedTrayHint"), std::optional<DWORD>(1));
    SaveScreenshot(L"first-run-balloon");
    ASSERT_TRUE(quillet.PostQuit());
    ASSERT_EQ(quillet.WaitForExit(), std::optional<DWORD>(0));
  }
  // A balloon left from the first start would be mistaken for one from the second.
  ASSERT_TRUE(WaitUntil([] { return VisibleBalloon() == nullptr; }, 40000));
  {
    QuilletProcess quillet;
    StartAndWait(quillet);
    WaitForHotkeysRegistered();  // hotkeys come after the balloon step
    // Passing takes the full two seconds, as absence can only be seen by waiting.
    EXPECT_FALSE(WaitUntil([] { return VisibleBalloon() != nullptr; }, 2000)) << "second start shows none";
    ASSERT_TRUE(quillet.PostQuit());
    ASSERT_EQ(quillet.WaitForExit(), std::optional<DWORD>(0));
  }
  // Deletes this value alone, showing that the balloon depends on it and not on the whole key
  // being absent.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, kQuilletKey, L"ShowedTrayHint");
  {
    QuilletProcess quillet;
    StartAndWait(quillet);
    EXPECT_TRUE(WaitUntil([] { return VisibleBalloon() != nullptr; })) << "deleting the value brings it back";
  }
}
