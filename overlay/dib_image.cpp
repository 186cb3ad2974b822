#include "overlay/dib_image.h"

namespace {
BITMAPINFO TopDown32(int32_t width, int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}
}  // namespace

bool DibImage::Create(int32_t width, int32_t height) {
  Release();
  if (width <= 0 || height <= 0) return false;
  BITMAPINFO info = TopDown32(width, height);
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap_ == nullptr) return false;
  bits_ = static_cast<uint8_t*>(bits);
  width_ = width;
  height_ = height;
  return true;
}

void DibImage::Release() {
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  bitmap_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = 0;
}

bool CopyBitmapToDib(HBITMAP source, int32_t width, int32_t height, DibImage& target) {
  if (source == nullptr || !target.Create(width, height)) return false;
  BITMAPINFO info = TopDown32(width, height);
  HDC screen = GetDC(nullptr);
  int rows = GetDIBits(screen, source, 0, static_cast<UINT>(height), target.View().pixels, &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != height) {
    target.Release();
    return false;
  }
  return true;
}
