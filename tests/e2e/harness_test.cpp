// The driver's own tools, checked against the X screen before anything relies on them.
#include <gtest/gtest.h>

#include "tests/e2e/driver.h"

using namespace driver;

TEST(Harness, TestPatternShowsExactPixelsOnScreen) {
  TestPatternWindow pattern(200, 150, 321, 203);
  ASSERT_TRUE(pattern.WaitShown());
  RECT r = pattern.ScreenRect();
  EXPECT_EQ(r.left, 200);
  EXPECT_EQ(r.top, 150);
  EXPECT_EQ(r.right - r.left, 321);
  // The pixels are read row by row, so (x, y) is at y * width + x: in this 321-wide window (2, 1)
  // is entry 323.
  std::vector<uint32_t> seen = GrabScreen(r);
  int width = r.right - r.left, height = r.bottom - r.top;
  // Each unequal pixel adds 1, so a bad grab fails once with a total rather than once per pixel.
  int mismatches = 0;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      mismatches += seen[static_cast<size_t>(y) * width + x] != TestPatternWindow::ExpectedColour(x, y);
  EXPECT_EQ(mismatches, 0);
  EXPECT_TRUE(SaveScreenshot(L"harness-test-pattern"));
}

TEST(Harness, SendInputMovesTheCursorAndClipboardTextRoundTrips) {
  MoveMouse(640, 360);
  POINT p;
  ASSERT_TRUE(GetCursorPos(&p));
  EXPECT_EQ(p.x, 640);
  EXPECT_EQ(p.y, 360);

  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const wchar_t text[] = L"#1A2B3C";
  // sizeof counts the terminating null that CF_UNICODETEXT requires: 8 wide characters, 16 bytes.
  // The clipboard takes only movable memory.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, sizeof text);
  memcpy(GlobalLock(memory), text, sizeof text);
  GlobalUnlock(memory);
  // Once this succeeds the system owns the memory, so it is not freed here.
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
  EXPECT_EQ(ClipboardText(), std::optional<std::wstring>(L"#1A2B3C"));
  EXPECT_TRUE(EmptyClipboardNow());
  EXPECT_FALSE(ClipboardText());
}
