// Reading the clipboard's image: the DIB formats first, the device-dependent bitmap when the
// DIB is of a kind the decoder refuses, and the GDI+ bitmap the overlay's paste takes.
#include <windows.h>

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pins/clipboard_pin.h"

namespace {

bool PutOnClipboard(UINT format, HANDLE data) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    if (OpenClipboard(nullptr)) {
      EmptyClipboard();
      bool ok = SetClipboardData(format, data) != nullptr;
      CloseClipboard();
      return ok;
    }
    Sleep(25);
  }
  return false;
}

HGLOBAL Block(const std::vector<uint8_t>& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  return block;
}

// A 2 x 2 DIB, bottom-up: the top row red then green, the bottom row blue then white.
std::vector<uint8_t> Dib(uint16_t bits) {
  BITMAPINFOHEADER h{};
  h.biSize = 40;
  h.biWidth = 2;
  h.biHeight = 2;
  h.biPlanes = 1;
  h.biBitCount = bits;
  h.biCompression = BI_RGB;
  std::vector<uint8_t> dib(40);
  std::memcpy(dib.data(), &h, 40);
  if (bits == 24) {
    const uint8_t rows[] = {255, 0, 0, 255, 255, 255, 0, 0,   // bottom: blue, white, pad
                            0, 0, 255, 0, 255, 0, 0, 0};      // top: red, green, pad
    dib.insert(dib.end(), rows, rows + sizeof rows);
  } else {  // 16 bpp, 5-5-5: bottom blue, white; top red, green
    const uint16_t px[] = {0x001F, 0x7FFF, 0x7C00, 0x03E0};
    const uint8_t* p = reinterpret_cast<const uint8_t*>(px);
    dib.insert(dib.end(), p, p + sizeof px);
  }
  return dib;
}

const uint8_t kUpright[16] = {0, 0, 255, 255, 0, 255, 0, 255, 255, 0, 0, 255, 255, 255, 255, 255};

TEST(ClipboardImage, ReadsTheDibUpright) {
  ASSERT_TRUE(PutOnClipboard(CF_DIB, Block(Dib(24))));
  std::optional<ClipboardPixels> pixels = ReadClipboardPixels();
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->width, 2);
  EXPECT_EQ(pixels->height, 2);
  EXPECT_EQ(0, std::memcmp(pixels->bgra.data(), kUpright, 16));
}

TEST(ClipboardImage, A16BitDibIsReadThroughTheDeviceBitmap) {
  // The decoder refuses 16 bits per pixel; the system's CF_BITMAP made from it is read instead.
  ASSERT_TRUE(PutOnClipboard(CF_DIB, Block(Dib(16))));
  std::optional<ClipboardPixels> pixels = ReadClipboardPixels();
  ASSERT_TRUE(pixels);
  ASSERT_EQ(pixels->width, 2);
  ASSERT_EQ(pixels->height, 2);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(pixels->bgra[i], kUpright[i], 8) << i;
}

TEST(ClipboardImage, ADeviceBitmapAloneAndTheGdiplusImage) {
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 3, 2);
  HDC memory = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(memory, bitmap);
  RECT all{0, 0, 3, 2};
  HBRUSH brush = CreateSolidBrush(RGB(10, 200, 30));
  FillRect(memory, &all, brush);
  DeleteObject(brush);
  SelectObject(memory, old);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  ASSERT_TRUE(PutOnClipboard(CF_BITMAP, bitmap));
  std::optional<ClipboardPixels> pixels = ReadClipboardPixels();
  ASSERT_TRUE(pixels);
  EXPECT_EQ(pixels->width, 3);
  EXPECT_EQ(pixels->height, 2);
  EXPECT_EQ(pixels->bgra[0], 30);
  EXPECT_EQ(pixels->bgra[1], 200);
  EXPECT_EQ(pixels->bgra[2], 10);
  EXPECT_EQ(pixels->bgra[3], 255);

  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  {
    Gdiplus::Bitmap* image = ReadClipboardImage();
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetWidth(), 3u);
    Gdiplus::Color c;
    image->GetPixel(2, 1, &c);
    EXPECT_EQ(c.GetValue(), 0xFF0AC81Eu);
    delete image;
  }
  Gdiplus::GdiplusShutdown(token);
}

TEST(ClipboardImage, NothingWithoutAnImage) {
  std::wstring text = L"just text";
  std::vector<uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.c_str()),
                             reinterpret_cast<const uint8_t*>(text.c_str() + text.size() + 1));
  ASSERT_TRUE(PutOnClipboard(CF_UNICODETEXT, Block(bytes)));
  EXPECT_FALSE(ReadClipboardPixels());
  EXPECT_EQ(ReadClipboardImage(), nullptr);
}

}  // namespace
