/*
 * Checks how an image becomes a clipboard bitmap block and how opening the clipboard is retried.
 * ClipboardDibBytes gives the block's size, the caller places the pixels top row first behind 40
 * header bytes, and FinishClipboardDib writes the header and reverses the rows in place. The retry
 * test replaces the open call and the pause with lambdas, so no real clipboard or waiting is
 * involved.
 */
#include "output/clipboard_copy_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
  // Reads a little-endian value. The top byte is widened before its shift because a byte of 128 or
  // more would otherwise reach the sign bit of an int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

}  // namespace

// Odd width, and a fourth byte that differs per pixel and is never 255; heights 1 to 3 cover
// the middle row of an odd height staying where it is.
TEST(ClipboardDib, HeaderAndBottomUpRowsKeepEveryByte) {
  for (int32_t height = 1; height <= 3; ++height) {
    std::vector<uint8_t> image(3 * height * 4);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7 + 1);
    const ConstPixelView view(image.data(), 3, height);

    ASSERT_EQ(ClipboardDibBytes(3, height), size_t(40) + image.size());
    // The header starts as 0xCD bytes, so the fields expected to be zero pass only if they are
    // really written.
    std::vector<uint8_t> dib(40, 0xCD);
    dib.insert(dib.end(), image.begin(), image.end());
    FinishClipboardDib(dib.data(), 3, height);

    // The fourth value packs two 16-bit fields: 1 plane in the low half and 32 bits per pixel in
    // the high half.
    const uint32_t expected_header[] = {40, 3, uint32_t(height), 1 | 32 << 16, 0, 0, 0, 0, 0, 0};
    for (size_t field = 0; field < std::size(expected_header); ++field)
      EXPECT_EQ(U32(dib, field * 4), expected_header[field]) << "header offset " << field * 4;
    for (int32_t row = 0; row < height; ++row)
      EXPECT_EQ(0, std::memcmp(dib.data() + 40 + row * 12, view.Row(height - 1 - row), 12))
          << "height " << height << ", stored row " << row;
  }
}

TEST(ClipboardDib, SizesThatMakeNoBlock) {
  struct Case {
    int32_t width, height;
  } none[] = {{0, 0}, {0, 5}, {5, 0}, {-1, 3}, {3, -1}, {65536, 65536}, {INT32_MAX, INT32_MAX}};
  for (const Case& c : none) EXPECT_FALSE(ClipboardDibBytes(c.width, c.height)) << c.width << " x " << c.height;
  EXPECT_EQ(ClipboardDibBytes(1, 1), size_t(44));
  // The block is 4294705196 bytes, just under 2^32, while 65536 x 65536 above would need 2^34
  // bytes of pixels.
  EXPECT_EQ(ClipboardDibBytes(32767, 32767), size_t(40) + size_t(32767) * 32767 * 4);
}

TEST(ClipboardOpenRetry, TriesUpToTheLimitWithAPauseBetweenTries) {
  struct Case {
    int succeeds_on;  // 0: never
    bool result;
    int tries;
    int pauses;
  } cases[] = {{1, true, 1, 0}, {3, true, 3, 2}, {6, true, 6, 5}, {7, false, 6, 5}, {0, false, 6, 5}};
  // A success on try 7 comes too late, as the limit is 6 tries. There is no pause after the last
  // try, so n tries make n - 1 pauses.
  for (const Case& c : cases) {
    int tries = 0;
    std::vector<int> pauses;
    const bool result = RetryWithPauses([&] { return ++tries == c.succeeds_on; },
                                        [&](int ms) { pauses.push_back(ms); }, kClipboardOpenAttempts,
                                        kClipboardOpenPauseMs);
    EXPECT_EQ(result, c.result) << c.succeeds_on;
    EXPECT_EQ(tries, c.tries) << c.succeeds_on;
    EXPECT_EQ(pauses, std::vector<int>(c.pauses, kClipboardOpenPauseMs)) << c.succeeds_on;
  }
  EXPECT_GE(kClipboardOpenPauseMs * (kClipboardOpenAttempts - 1), 90) << "about 100 ms of waiting in all";
  EXPECT_LE(kClipboardOpenPauseMs * (kClipboardOpenAttempts - 1), 150);
}
