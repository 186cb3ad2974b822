/*
 * Checks the passes that work directly on 32-bit pixel blocks: the dimmed screen with a bright
 * rectangle, forcing alpha, clearing, and the rounded, faded pin. Small in-memory images stand for
 * the screen copy and the back buffer, and the results are compared byte by byte. Destinations are
 * often filled with a known value first, so that skipped or stray writes show up. The partial
 * compose is checked against the full one, which makes the full compose's own tests the base for
 * it.
 */
#include "overlay/overlay_pixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Owns the bytes of a block with rows packed end to end, four bytes per pixel. View hands out a
// pointer into the vector, so it is valid only while the image lives and its bytes are not
// resized. Copying an image copies its pixels, which the tests use for before-and-after
// comparisons.
struct Image {
  std::vector<uint8_t> bytes;
  int32_t width, height;
  Image(int32_t w, int32_t h, uint8_t fill = 0) : bytes(static_cast<size_t>(w) * h * 4, fill), width(w), height(h) {}
  PixelView View() { return PixelView{bytes.data(), width, height}; }
  uint8_t* At(int32_t x, int32_t y) { return bytes.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// Distinct, patterned bytes: every value 0 .. 255 appears in every channel.
Image Pattern(int32_t w, int32_t h, int salt) {
  Image img(w, h);
  // From one pixel to the next a channel grows by 4 * 7 + 13 = 41. That is odd, so it shares no
  // factor with 256, and a channel runs through all 256 values in 256 pixels.
  for (size_t i = 0; i < img.bytes.size(); ++i) img.bytes[i] = static_cast<uint8_t>((i * 7 + i / 4 * 13 + salt) & 0xFF);
  return img;
}

}  // namespace

TEST(OverlayPixels, DimmingIsExactlyTimes55Over100ForEveryByte) {
  // 1030 x 3: every chunk length the pass uses (whole chunks and a short tail) and odd row ends.
  Image screen = Pattern(1030, 3, 0);
  // 0xAB is 171, which no correct result can equal: dimmed colours reach 255 * 55 / 100 = 140 at
  // most, and alpha is 255. A byte the pass skipped would therefore fail.
  Image dimmed(1030, 3, 0xAB);
  ASSERT_TRUE(ComposeCaptureBackground(dimmed.View(), screen.View(), Rect{}));
  std::vector<bool> seen(256, false);
  for (size_t i = 0; i < screen.bytes.size(); ++i) {
    const uint8_t v = screen.bytes[i];
    if (i % 4 == 3) {
      ASSERT_EQ(dimmed.bytes[i], 255) << "alpha at " << i;
      continue;
    }
    seen[v] = true;
    ASSERT_EQ(dimmed.bytes[i], v * 55 / 100) << "value " << int{v} << " at " << i;
  }
  // Guards the test itself: if the pattern missed a value, the loop above would have proved
  // nothing about it.
  for (int v = 0; v < 256; ++v) {
    EXPECT_TRUE(seen[v]) << v;
    EXPECT_EQ(DimByte(static_cast<uint8_t>(v)), v * 55 / 100);
  }
}

TEST(OverlayPixels, PassesRefuseMismatchedBlocks) {
  // Only the height of b differs from a. The distinct fills, 7 and 9, let the checks below show
  // that a refused call leaves its destination as it was.
  Image a(4, 4, 7), b(4, 5, 9), c(4, 4, 9);
  EXPECT_FALSE(ComposeCaptureBackground(b.View(), a.View(), Rect{0, 0, 2, 2}));
  EXPECT_FALSE(ComposeCaptureBackground(c.View(), PixelView{}, Rect{0, 0, 2, 2}));
  EXPECT_FALSE(ComposeCaptureBackgroundIn(b.View(), a.View(), Rect{0, 0, 2, 2}, Rect{0, 0, 4, 4}));
  EXPECT_EQ(b.bytes, std::vector<uint8_t>(b.bytes.size(), 9));  // nothing written
  EXPECT_EQ(c.bytes, std::vector<uint8_t>(c.bytes.size(), 9));
  ForceOpaque(PixelView{});  // no block: nothing happens
  ClearPixels(PixelView{});
}

TEST(OverlayPixels, ComposeShowsTheScreenOnlyInsideTheRectangle) {
  struct Case {
    const char* name;
    int32_t w, h;
    Rect bright;
    Rect expected;  // after clipping
  } cases[] = {
      {"inner rectangle", 7, 5, {2, 1, 5, 4}, {2, 1, 5, 4}},
      {"empty rectangle", 7, 5, {3, 3, 3, 4}, {}},
      {"whole block", 7, 5, {0, 0, 7, 5}, {0, 0, 7, 5}},
      {"reaching past every edge", 7, 5, {-3, -2, 20, 9}, {0, 0, 7, 5}},
      {"entirely outside", 7, 5, {8, 0, 12, 5}, {}},
      {"inverted", 7, 5, {5, 4, 2, 1}, {}},
      {"bright run longer than a chunk", 2100, 3, {13, 1, 2090, 2}, {13, 1, 2090, 2}},
  };
  for (const auto& c : cases) {
    Image screen = Pattern(c.w, c.h, 1);
    for (size_t i = 3; i < screen.bytes.size(); i += 4) screen.bytes[i] = 0;  // as the screen copy leaves it
    Image back(c.w, c.h, 0x5A);
    ASSERT_TRUE(ComposeCaptureBackground(back.View(), screen.View(), c.bright)) << c.name;
    for (int32_t y = 0; y < c.h; ++y) {
      for (int32_t x = 0; x < c.w; ++x) {
        // The right and bottom edges are exclusive, so the inner row's bright part covers columns
        // 2 .. 4 and rows 1 .. 3.
        const bool inside = x >= c.expected.left && x < c.expected.right && y >= c.expected.top && y < c.expected.bottom;
        const uint8_t* in = screen.At(x, y);
        const uint8_t* got = back.At(x, y);
        for (int k = 0; k < 3; ++k)
          ASSERT_EQ(got[k], inside ? in[k] : DimByte(in[k])) << c.name << " at " << x << "," << y;
        // The source alpha was set to 0, so 255 here shows that alpha is written in the bright
        // part as well and not copied along with the colours.
        ASSERT_EQ(got[3], 255) << c.name << " at " << x << "," << y;
      }
    }
  }
}

TEST(OverlayPixels, OpaqueAndClear) {
  Image img = Pattern(1500, 1, 3);
  const Image before = img;
  ForceOpaque(img.View());
  for (size_t i = 0; i < img.bytes.size(); ++i) {
    ASSERT_EQ(img.bytes[i], i % 4 == 3 ? 255 : before.bytes[i]) << i;
  }
  ClearPixels(img.View());
  EXPECT_EQ(img.bytes, std::vector<uint8_t>(img.bytes.size(), 0));
}

TEST(OverlayPixels, PinShapeRoundsTheCornersAndFades) {
  // A 40 x 30 pin at (2, 2) of a 50 x 40 buffer, radius 3 at scale 1.
  const Rect pin{2, 2, 42, 32};
  auto run = [&](int opacity) {
    // The uniform 200 in all four bytes lets a result be read as a factor: a colour byte and the
    // alpha byte are scaled alike.
    Image img(50, 40, 200);
    ApplyPinShapeMask(img.View(), pin, 1.0, opacity);
    return img;
  };
  Image opaque = run(255);
  EXPECT_EQ(opaque.At(2, 2)[0], 0) << "corner pixel is outside the rounding";
  EXPECT_EQ(opaque.At(2, 2)[3], 0);
  EXPECT_EQ(opaque.At(41, 31)[2], 0);
  EXPECT_EQ(opaque.At(2, 17)[0], 200) << "edge middle is fully covered";
  EXPECT_EQ(opaque.At(20, 15)[3], 200);
  EXPECT_EQ(opaque.At(1, 1)[0], 200) << "outside the pin untouched";
  EXPECT_EQ(opaque.At(42, 15)[0], 200);
  // On the corner arc a pixel is partly covered (0.585): scaled, not cut.
  EXPECT_EQ(opaque.At(2, 3)[0], 117);
  EXPECT_EQ(opaque.At(3, 2)[3], 117);
  EXPECT_EQ(opaque.At(3, 3)[0], 200);

  Image faded = run(128);  // 128 / 255 of 200 = 100.39 -> 100
  EXPECT_EQ(faded.At(20, 15)[0], 100);
  EXPECT_EQ(faded.At(20, 15)[3], 100);
  EXPECT_EQ(faded.At(2, 2)[0], 0);
  // Both factors apply before rounding: 200 * 0.585 * 128 / 255 is about 58.7, which rounds to 59.
  EXPECT_EQ(faded.At(2, 3)[0], 59);  // coverage times opacity

  // A pin hanging over the buffer's edges is clipped, and its corners lie outside.
  Image img(20, 20, 200);
  ApplyPinShapeMask(img.View(), Rect{-10, -10, 15, 15}, 1.0, 255);
  EXPECT_EQ(img.At(0, 0)[0], 200);
  // The pin's last pixel is (14, 14), so its bottom-right corner is the one inside the buffer and
  // is cut away there.
  EXPECT_EQ(img.At(14, 14)[0], 0);
  EXPECT_EQ(img.At(15, 15)[0], 200);
}

// Recomposing any area over a stale frame gives the full compose's pixels there and leaves the
// rest of the frame as it was.
TEST(OverlayPixels, ComposeInAnAreaMatchesTheFullComposeThereOnly) {
  Image screen = Pattern(40, 30, 3);
  // The two rectangles overlap without matching, so an area can hold pixels that turn bright, turn
  // dim or stay the same.
  const Rect old_bright{2, 2, 20, 20}, new_bright{5, 4, 36, 25};
  struct Case {
    const char* name;
    Rect area;
  } cases[] = {{"inside the new bright part", {10, 10, 15, 15}},
               {"across its edges", {0, 0, 40, 6}},
               {"beyond the block", {-5, 20, 50, 40}},
               {"empty", {8, 8, 8, 12}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Image full(40, 30), stale(40, 30);
    ASSERT_TRUE(ComposeCaptureBackground(full.View(), screen.View(), new_bright));
    ASSERT_TRUE(ComposeCaptureBackground(stale.View(), screen.View(), old_bright));
    // This is a deep copy taken before the partial compose, and it serves as the expected result
    // outside the area. For the empty area it is expected everywhere.
    Image before = stale;
    ASSERT_TRUE(ComposeCaptureBackgroundIn(stale.View(), screen.View(), new_bright, c.area));
    for (int32_t y = 0; y < 30; ++y) {
      for (int32_t x = 0; x < 40; ++x) {
        bool inside = x >= c.area.left && x < c.area.right && y >= c.area.top && y < c.area.bottom;
        const uint8_t* expected = inside ? full.At(x, y) : before.At(x, y);
        ASSERT_EQ(0, std::memcmp(stale.At(x, y), expected, 4)) << x << "," << y;
      }
    }
  }
}
