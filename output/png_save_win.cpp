/*
 * Turns a GDI bitmap into a PNG on disk by copying its pixels into one heap block and offering
 * that block to two encoders in turn. SaveBitmapAsPng checks the handle and size, has
 * ReadOpaquePixels fill the block, then tries WritePngFile and, when that returns false,
 * SavePngWithGdiplus with the same path. A Buffer in SaveBitmapAsPng owns the block, so the
 * encoders only borrow it and each return frees it.
 */
#include "output/png_save_win.h"

#include <gdiplus.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

#include "app/dib_section.h"
#include "output/png_encoder.h"

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// The bitmap's pixels as a top-down 32-bit BGRA block, every alpha byte 255.
Buffer ReadOpaquePixels(HBITMAP bitmap, int width, int height) {
  size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // calloc gets the two factors separately, so it can refuse a product that overflows instead of
  // returning a short block.
  Buffer pixels(static_cast<uint8_t*>(std::calloc(count, 4)));
  if (pixels == nullptr) return nullptr;

  if (!ReadTopDown32Pixels(bitmap, width, height, pixels.get())) return nullptr;

  // Screen grabs carry 0 in the fourth byte; the GDI+ fallback would read that as transparent.
  uint8_t* p = pixels.get();
  // Pixel i starts at byte i * 4 in B, G, R, A order: pixel 2 has its alpha at byte 11.
  for (size_t i = 0; i < count; ++i) p[i * 4 + 3] = 255;
  return pixels;
}

std::optional<CLSID> FindPngEncoder() {
  UINT count = 0;
  UINT bytes = 0;
  if (Gdiplus::DllExports::GdipGetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || count == 0 || bytes == 0) {
    return std::nullopt;
  }
  // GDI+ puts the strings the entries point to behind the array, so the block needs the reported
  // byte count, not count entries, and must outlive the loop.
  Buffer list(static_cast<uint8_t*>(std::malloc(bytes)));
  if (list == nullptr) return std::nullopt;
  auto* codecs = reinterpret_cast<Gdiplus::ImageCodecInfo*>(list.get());
  if (Gdiplus::DllExports::GdipGetImageEncoders(count, bytes, codecs) != Gdiplus::Ok) return std::nullopt;
  for (UINT i = 0; i < count; ++i) {
    if (codecs[i].MimeType != nullptr && std::wcscmp(codecs[i].MimeType, L"image/png") == 0) return codecs[i].Clsid;
  }
  return std::nullopt;
}

}  // namespace

bool SavePngWithGdiplus(uint8_t* pixels, int width, int height, const wchar_t* path) {
  if (pixels == nullptr || width <= 0 || height <= 0 || path == nullptr || path[0] == 0) return false;
  std::optional<CLSID> encoder = FindPngEncoder();
  if (!encoder) return false;
  Gdiplus::GpBitmap* image = nullptr;
  // GDI+ does not copy a caller's block: `pixels` must stay valid until the image is disposed of.
  if (Gdiplus::DllExports::GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB, pixels,
                                                     &image) != Gdiplus::Ok) {
    return false;
  }
  bool saved = Gdiplus::DllExports::GdipSaveImageToFile(image, path, &*encoder, nullptr) == Gdiplus::Ok;
  Gdiplus::DllExports::GdipDisposeImage(image);
  return saved;
}

bool SaveBitmapAsPng(HBITMAP bitmap, const wchar_t* path) {
  if (path == nullptr || path[0] == 0) return false;
  BITMAP header{};
  // GetObject of another kind of object (a brush, a font) would fill the header with its own record.
  if (bitmap == nullptr || GetObjectType(bitmap) != OBJ_BITMAP) return false;
  if (GetObjectW(bitmap, sizeof header, &header) == 0) return false;
  if (header.bmWidth <= 0 || header.bmHeight <= 0) return false;

  Buffer pixels = ReadOpaquePixels(bitmap, header.bmWidth, header.bmHeight);
  if (pixels == nullptr) return false;
  if (WritePngFile(path, pixels.get(), static_cast<uint32_t>(header.bmWidth), header.bmHeight)) return true;
  return SavePngWithGdiplus(pixels.get(), header.bmWidth, header.bmHeight, path);
}
