// The overlay's formatted texts through the Windows C runtime, whose wide printf differs from
// glibc's in how it reads %s and %ls.
#include <gtest/gtest.h>

#include <string>

#include "overlay/paint_geometry.h"

TEST(OverlayTexts, FormatsMatchOnTheWindowsRuntime) {
  EXPECT_EQ(SizeLabelText(120, 32, L"Button"), L"120 \u00D7 32 \u00B7 Button");
  EXPECT_EQ(SizeLabelText(-5, 0, L""), L"-5 \u00D7 0");
  EXPECT_EQ(SizeLabelText(1920, 1080, std::wstring(120, L'L').c_str()).size(), 95u);
  EXPECT_EQ(PixelReadoutText(0xFF0000, 12, 34), L"#FF0000   12, 34");
  const uint8_t red[] = {0, 0, 255, 0};
  EXPECT_EQ(ColourPickText(OverlayMode::kCapture, ConstPixelView(red, 1, 1), {0, 0}), L"#FF0000");
}
