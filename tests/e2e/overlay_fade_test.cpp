// The overlay fades in by the clock: each step's alpha is the one for the time its frame reaches
// the screen (+26 per 16 ms, full at 160 ms), also where every step takes longer than its 16 ms,
// as each does under Wine, so the fade ends at about 160 ms instead of after ten slow steps.
#include <gtest/gtest.h>

#include <iterator>
#include <map>

#include "tests/e2e/driver.h"

using namespace driver;

namespace {

struct FadeSample {
  unsigned elapsed_ms, step_ms, alpha;
};

// "QLB_FADE": the elapsed milliseconds from bit 28 up, the step's milliseconds in bits 8..27,
// the alpha in bits 0..7.
std::optional<FadeSample> ReadFade(HWND overlay) {
  std::optional<HANDLE> value = WindowProperty(overlay, L"QLB_FADE");
  if (!value || *value == nullptr) return std::nullopt;
  const auto bits = reinterpret_cast<uintptr_t>(*value);
  return FadeSample{static_cast<unsigned>(bits >> 28), static_cast<unsigned>((bits >> 8) & 0xFFFFF),
                    static_cast<unsigned>(bits & 0xFF)};
}

unsigned AlphaAt(unsigned ms) { return ms / 16 * 26 > 254 ? 255 : ms / 16 * 26; }

class OverlayFade : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FindWindowsOfClass(L"QUILLET_TRAY").empty());
    DeleteQuilletSettings();
    SetDword(kQuilletKey, L"ShowedTrayHint", 1);
    SetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", L"1");  // the fade reports its steps
  }
  void TearDown() override {
    SetEnvironmentVariableW(L"QUILLET_TEST_HOOKS", nullptr);
    DeleteQuilletSettings();
  }
  QuilletProcess quillet_;
};

TEST_F(OverlayFade, EachStepsAlphaIsTheOneForTheTimeItsFrameIsShown) {
  ASSERT_TRUE(quillet_.Start());
  ASSERT_NE(quillet_.WaitForTrayWindow(), nullptr);
  quillet_.PostHotkey(1001);
  HWND overlay = nullptr;
  ASSERT_TRUE(WaitUntil([&] {
    for (HWND w : FindWindowsOfClass(L"QUILLET_OVERLAY", quillet_.pid()))
      if (IsWindowVisible(w)) overlay = w;
    return overlay != nullptr;
  }));
  // Every step seen until the fade is full, by its time.
  std::map<unsigned, FadeSample> steps;
  ASSERT_TRUE(WaitUntil([&] {
    std::optional<FadeSample> s = ReadFade(overlay);
    if (s) steps[s->elapsed_ms] = *s;
    return s && s->alpha == 255;
  }));
  ASSERT_FALSE(steps.empty());
  unsigned last_alpha = 0;
  for (const auto& [elapsed, s] : steps) {
    EXPECT_EQ(s.alpha, AlphaAt(s.elapsed_ms + s.step_ms)) << "at " << s.elapsed_ms << " ms, step " << s.step_ms << " ms";
    EXPECT_GE(s.alpha, last_alpha) << "at " << s.elapsed_ms << " ms";
    last_alpha = s.alpha;
  }
  // The fade ended with the first step whose frame lands at 160 ms or later.
  const FadeSample& full = steps.rbegin()->second;
  EXPECT_GE(full.elapsed_ms + full.step_ms, 160u);
  if (steps.size() > 1) {
    const FadeSample& before = std::next(steps.rbegin())->second;
    EXPECT_LT(before.elapsed_ms + before.step_ms, 160u);
  }
  quillet_.PostQuit();
  EXPECT_TRUE(quillet_.WaitForExit().has_value());
}

}  // namespace
