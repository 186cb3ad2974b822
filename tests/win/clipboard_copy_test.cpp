/*
 * Tests CopyBitmapToClipboard against the real system clipboard. OddWidthImage supplies a bitmap
 * together with the CF_DIB bytes expected from it, PutText plants known contents first, and the
 * readers show what is there afterwards. A successful copy must replace the old contents, while a
 * refused one must leave them alone. ClipboardHolder keeps the clipboard open on a second thread
 * to test how long the copy waits. The clipboard is shared by the whole session, so other programs
 * using it can disturb these tests.
 */
#include "output/clipboard_copy.h"

#include "app/dib_section.h"
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// A top-down 32-bit DIB section of 3 x 2 pixels whose bytes are all different, the fourth
// byte of each pixel included (none of them 255).
struct OddWidthImage {
  static constexpr int kWidth = 3;
  static constexpr int kHeight = 2;
  HBITMAP bitmap = nullptr;
  std::vector<uint8_t> pixels;

  OddWidthImage() {
    uint8_t* bits = nullptr;
    bitmap = CreateTopDown32Dib(kWidth, kHeight, &bits);
    pixels.resize(kWidth * kHeight * 4);
    // The 24 values run from 17 to 17 + 23 * 9 = 224, so none wraps round, repeats or reaches 255.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(0x11 + i * 9);
    if (bits != nullptr) std::memcpy(bits, pixels.data(), pixels.size());
  }
  ~OddWidthImage() { DeleteObject(bitmap); }

  // The CF_DIB block a reader must find: the header, then the bottom row first.
  std::vector<uint8_t> ExpectedDib() const {
    std::vector<uint8_t> dib(40, 0);
    // Size, width and height fill the first 12 bytes in little-endian order. The positive height
    // marks the rows as bottom-up.
    const uint32_t fields[] = {40, kWidth, kHeight};
    std::memcpy(dib.data(), fields, sizeof fields);
    dib[12] = 1;   // planes
    dib[14] = 32;  // bits per pixel
    // Copies bytes 12 to 23 (y = 1) and then 0 to 11 (y = 0). Rows of 32-bit pixels need no
    // padding, so the block is 40 + 24 = 64 bytes.
    for (int y = kHeight - 1; y >= 0; --y)
      dib.insert(dib.end(), pixels.begin() + y * kWidth * 4, pixels.begin() + (y + 1) * kWidth * 4);
    return dib;
  }
};

std::optional<std::vector<uint8_t>> ClipboardDibBlock() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<std::vector<uint8_t>> block;
  if (HANDLE data = GetClipboardData(CF_DIB)) {
    const auto* bytes = static_cast<const uint8_t*>(GlobalLock(data));
    // GlobalSize may be larger than the size asked for, so the tests compare only the leading
    // bytes.
    if (bytes != nullptr) block.emplace(bytes, bytes + GlobalSize(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return block;
}

void PutText(const std::wstring& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  std::memcpy(GlobalLock(block), text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  GlobalUnlock(block);
  // On success the system owns the block, so it is not freed here.
  SetClipboardData(CF_UNICODETEXT, block);
  CloseClipboard();
}

std::wstring ClipboardText() {
  std::wstring text;
  // The marker separates a clipboard that could not be opened from one without text, which gives
  // an empty string.
  if (!OpenClipboard(nullptr)) return L"<not opened>";
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const wchar_t*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  return text;
}

bool DibAvailable() { return IsClipboardFormatAvailable(CF_DIB) != FALSE; }

// Another program's grip on the clipboard: a thread that keeps it open for a while.
class ClipboardHolder {
 public:
  explicit ClipboardHolder(DWORD hold_ms)
      : thread_([this, hold_ms] {
          opened_ = OpenClipboard(nullptr) != FALSE;
          // Set even when opening failed, so the constructor's loop ends. It comes after opened_,
          // so Opened() is already final once the constructor returns.
          holding_ = true;
          if (!opened_) return;
          Sleep(hold_ms);
          // The clipboard must be closed by the thread that opened it.
          CloseClipboard();
        }) {
    while (!holding_) Sleep(1);
  }
  ~ClipboardHolder() { thread_.join(); }
  bool Opened() const { return opened_; }

 private:
  std::atomic<bool> holding_{false};
  std::atomic<bool> opened_{false};
  // Declared last so that both flags are initialised before the thread starts using them.
  std::thread thread_;
};

}  // namespace

TEST(ClipboardCopy, PutsTheHeaderAndBottomUpRowsWithTheFourthBytePassedOn) {
  OddWidthImage image;
  ASSERT_NE(image.bitmap, nullptr);
  PutText(L"before");
  ASSERT_TRUE(CopyBitmapToClipboard(image.bitmap, image.kWidth, image.kHeight));

  const std::optional<std::vector<uint8_t>> block = ClipboardDibBlock();
  ASSERT_TRUE(block);
  const std::vector<uint8_t> expected = image.ExpectedDib();
  ASSERT_GE(block->size(), expected.size());
  EXPECT_EQ(std::vector<uint8_t>(block->begin(), block->begin() + expected.size()), expected);
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT)) << "the old contents are emptied";
}

TEST(ClipboardCopy, NullBitmapCopiesTransparentBlack) {
  ASSERT_TRUE(CopyBitmapToClipboard(nullptr, 2, 1));
  const std::optional<std::vector<uint8_t>> block = ClipboardDibBlock();
  ASSERT_TRUE(block);
  // A 40-byte header plus 2 x 1 pixels of 4 bytes gives 48.
  ASSERT_GE(block->size(), size_t(48));
  EXPECT_EQ(std::vector<uint8_t>(block->begin() + 40, block->begin() + 48), std::vector<uint8_t>(8, 0));
}

TEST(ClipboardCopy, NothingToCopyLeavesTheClipboardAsItWas) {
  OddWidthImage image;
  HBITMAP gone = nullptr;
  {
    // Leaving this scope deletes the bitmap, so gone keeps a non-null handle that no longer names
    // one. Its 3 x 2 size is valid, leaving the handle as the only reason for refusal.
    OddWidthImage deleted;
    gone = deleted.bitmap;
  }
  struct Case {
    HBITMAP bitmap;
    int width, height;
  } cases[] = {{image.bitmap, 0, 0}, {image.bitmap, 0, 2}, {image.bitmap, 3, 0}, {image.bitmap, -3, 2}, {gone, 3, 2}};
  for (const Case& c : cases) {
    PutText(L"kept");
    EXPECT_FALSE(CopyBitmapToClipboard(c.bitmap, c.width, c.height)) << c.width << " x " << c.height;
    EXPECT_EQ(ClipboardText(), L"kept");
    EXPECT_FALSE(DibAvailable());
  }
}

TEST(ClipboardCopy, WaitsForAClipboardHeldOnlyBriefly) {
  OddWidthImage image;
  PutText(L"before");
  // Held for 30 ms, so a copy that tried only once would fail.
  ClipboardHolder holder(30);
  ASSERT_TRUE(holder.Opened());
  EXPECT_TRUE(CopyBitmapToClipboard(image.bitmap, image.kWidth, image.kHeight));
  EXPECT_TRUE(DibAvailable());
}

TEST(ClipboardCopy, GivesUpOnAClipboardHeldLongAndClaimsNothing) {
  OddWidthImage image;
  PutText(L"theirs");
  const HWND owner_before = GetClipboardOwner();
  {
    // The holder's destructor joins its thread at the end of this scope, so the clipboard is free
    // again when the checks below open it.
    ClipboardHolder holder(800);
    ASSERT_TRUE(holder.Opened());
    const ULONGLONG started = GetTickCount64();
    EXPECT_FALSE(CopyBitmapToClipboard(image.bitmap, image.kWidth, image.kHeight));
    const ULONGLONG waited = GetTickCount64() - started;
    // The lower bound proves that the copy retried for a while; the upper one, below the 800 ms
    // hold, that it gave up by itself.
    EXPECT_GE(waited, 80u);
    EXPECT_LT(waited, 700u) << "the copy does not wait for the holder";
  }
  EXPECT_EQ(ClipboardText(), L"theirs");
  EXPECT_FALSE(DibAvailable());
  // Emptying the clipboard would have changed its owner, so an equal owner shows it was not taken
  // over.
  EXPECT_EQ(GetClipboardOwner(), owner_before);
}
