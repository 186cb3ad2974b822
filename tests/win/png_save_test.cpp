/*
 * Saves a small known image through the bitmap saver and through the GDI+ fallback, then checks
 * the files against the encoder's direct output or by decoding them with GDI+. The same generated
 * pixels fill the bitmap and produce the expected values, so a difference points at the saving
 * path. The fixture starts GDI+ before a test body runs and gives it an empty folder named after
 * the process, which lets the failure test count leftovers.
 */
#include "output/png_save_win.h"

#include <gdiplus.h>
#include "app/dib_section.h"
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "output/png_encoder.h"

namespace {

namespace fs = std::filesystem;
using Gdiplus::DllExports::GdipBitmapGetPixel;
using Gdiplus::DllExports::GdipCreateBitmapFromFile;
using Gdiplus::DllExports::GdipDisposeImage;
using Gdiplus::DllExports::GdipGetImageHeight;
using Gdiplus::DllExports::GdipGetImageWidth;

// With this size no channel wraps around: x * 11 reaches 242, y * 37 reaches 222, and the third
// byte goes no lower than 200 - 66 - 30 = 104. A larger image could overflow a byte and repeat
// colours.
constexpr int kWidth = 23;
constexpr int kHeight = 7;

// Every pixel different and the image asymmetric, so a flipped or mirrored copy shows;
// the fourth byte is 0, as in a screen grab.
std::vector<uint8_t> TestPixels(uint8_t alpha) {
  std::vector<uint8_t> pixels(size_t{kWidth} * kHeight * 4);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
      p[0] = uint8_t(x * 11);
      p[1] = uint8_t(y * 37);
      p[2] = uint8_t(200 - x * 3 - y * 5);
      p[3] = alpha;
    }
  }
  return pixels;
}

HBITMAP MakeTopDownDib(const std::vector<uint8_t>& pixels) {
  uint8_t* bits = nullptr;
  HBITMAP bitmap = CreateTopDown32Dib(kWidth, kHeight, &bits);
  // One copy is enough because 32-bit rows have no padding and a top-down bitmap stores row 0
  // first, as the vector does.
  if (bitmap != nullptr) std::memcpy(bits, pixels.data(), pixels.size());
  return bitmap;
}

std::vector<uint8_t> ReadBytes(const fs::path& path) {
  // Without binary mode the Windows runtime would turn CR LF into LF, and a PNG signature contains
  // that pair.
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// GDI+'s own decoder reads the file back as 0xAARRGGBB per pixel.
std::vector<uint32_t> DecodeWithGdiplus(const fs::path& path, UINT* width, UINT* height) {
  std::vector<uint32_t> argb;
  Gdiplus::GpBitmap* image = nullptr;
  // On failure the result is empty and width and height are not written, so callers set them to 0
  // beforehand.
  if (GdipCreateBitmapFromFile(path.c_str(), &image) != Gdiplus::Ok) return argb;
  GdipGetImageWidth(image, width);
  GdipGetImageHeight(image, height);
  // Row by row from the top, the order ExpectedOpaqueArgb also produces, so the two vectors
  // compare directly.
  for (UINT y = 0; y < *height; ++y) {
    for (UINT x = 0; x < *width; ++x) {
      Gdiplus::ARGB colour = 0;
      GdipBitmapGetPixel(image, INT(x), INT(y), &colour);
      argb.push_back(colour);
    }
  }
  // GDI+ keeps the file open as long as the image lives, which would stop TearDown from deleting
  // it.
  GdipDisposeImage(image);
  return argb;
}

std::vector<uint32_t> ExpectedOpaqueArgb(const std::vector<uint8_t>& bgra) {
  std::vector<uint32_t> argb;
  for (size_t i = 0; i < bgra.size(); i += 4) {
    // Bytes 0x10, 0x20, 0x30 in memory become 0xFF302010. The source alpha is dropped, so pixels
    // with alpha 0 can be passed in.
    argb.push_back(0xFF000000u | uint32_t(bgra[i + 2]) << 16 | uint32_t(bgra[i + 1]) << 8 | bgra[i]);
  }
  return argb;
}

class PngSave : public ::testing::Test {
 protected:
  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    dir_ = fs::path(temp) / (L"quillet_png_" + std::to_wstring(GetCurrentProcessId()));
    // Process ids are reused, and create_directory returns false if the folder is still there.
    fs::remove_all(dir_);
    ASSERT_TRUE(fs::create_directory(dir_));
  }
  void TearDown() override {
    std::error_code ignored;
    // With an error code the call doesn't throw, so GDI+ is still shut down when the folder can't
    // be removed.
    fs::remove_all(dir_, ignored);
    if (token_ != 0) Gdiplus::GdiplusShutdown(token_);
  }
  // Counts files and folders at any depth, so a "missing" folder created by a failed save would
  // show up too.
  size_t EntriesInDir() const {
    return size_t(std::distance(fs::recursive_directory_iterator(dir_), fs::recursive_directory_iterator()));
  }

  // Stays 0 if startup failed, which tells TearDown that there is nothing to shut down.
  ULONG_PTR token_ = 0;
  fs::path dir_;
};

}  // namespace

// The own encoder writes the file (byte-identical to encoding the opaque pixels
// directly), the wide non-ASCII name reaches the file system, and GDI+ reads back
// every pixel opaque and in place.
TEST_F(PngSave, BitmapIsWrittenByTheOwnEncoderUnderAWideName) {
  std::vector<uint8_t> pixels = TestPixels(0);
  HBITMAP bitmap = MakeTopDownDib(pixels);
  ASSERT_NE(bitmap, nullptr);
  const fs::path path = dir_ / L"截图 ü 保存.png";
  bool saved = SaveBitmapAsPng(bitmap, path.c_str());
  DeleteObject(bitmap);
  ASSERT_TRUE(saved);

  // Same colours as the bitmap but alpha 255: the two files can match only if the saver made the
  // pixels opaque before encoding.
  std::vector<uint8_t> opaque = TestPixels(255);
  const fs::path direct = dir_ / L"direct.png";
  ASSERT_TRUE(WritePngFile(direct.c_str(), opaque.data(), kWidth, kHeight));
  EXPECT_TRUE(ReadBytes(path) == ReadBytes(direct)) << "the file did not come from the own encoder";

  UINT width = 0, height = 0;
  std::vector<uint32_t> decoded = DecodeWithGdiplus(path, &width, &height);
  EXPECT_EQ(width, UINT(kWidth));
  EXPECT_EQ(height, UINT(kHeight));
  EXPECT_TRUE(decoded == ExpectedOpaqueArgb(pixels)) << "pixels differ";
}

TEST_F(PngSave, GdiplusFallbackWritesAReadablePng) {
  std::vector<uint8_t> pixels = TestPixels(255);
  const fs::path path = dir_ / L"回退.png";
  // Called directly, because a successful SaveBitmapAsPng would not show whether the fallback
  // works.
  ASSERT_TRUE(SavePngWithGdiplus(pixels.data(), kWidth, kHeight, path.c_str()));
  UINT width = 0, height = 0;
  std::vector<uint32_t> decoded = DecodeWithGdiplus(path, &width, &height);
  EXPECT_EQ(width, UINT(kWidth));
  EXPECT_EQ(height, UINT(kHeight));
  EXPECT_TRUE(decoded == ExpectedOpaqueArgb(pixels)) << "pixels differ";
}

// Both encoders fail and nothing is left anywhere in the folder.
TEST_F(PngSave, FailuresReturnFalseAndLeaveNoFile) {
  std::vector<uint8_t> pixels = TestPixels(0);
  HBITMAP bitmap = MakeTopDownDib(pixels);
  ASSERT_NE(bitmap, nullptr);
  const fs::path in_missing = dir_ / L"missing" / L"a.png";
  const fs::path plain = dir_ / L"a.png";
  struct Case {
    const char* what;
    HBITMAP bitmap;
    const wchar_t* path;
  };
  // The cases hold raw pointers into in_missing and plain, so both paths have to outlive the loop.
  const Case cases[] = {
      {"folder does not exist", bitmap, in_missing.c_str()},
      {"no bitmap", nullptr, plain.c_str()},
      {"not a bitmap", HBITMAP(GetStockObject(WHITE_BRUSH)), plain.c_str()},
      {"empty path", bitmap, L""},
      {"null path", bitmap, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(SaveBitmapAsPng(c.bitmap, c.path));
    // Checked after each case, so a leftover is reported together with the case that made it.
    EXPECT_EQ(EntriesInDir(), 0u);
  }
  DeleteObject(bitmap);
}
