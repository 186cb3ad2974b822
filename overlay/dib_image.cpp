/*
 * Creates, fills and frees a 32-bit top-down bitmap.
 */
#include "overlay/dib_image.h"

#include "app/dib_section.h"

bool DibImage::Create(int32_t width, int32_t height) {
  // The old bitmap goes first, so a failed Create leaves the image empty, not holding its former
  // pixels.
  Release();
  if (width <= 0 || height <= 0) return false;
  bitmap_ = CreateTopDown32Dib(width, height, &bits_);
  if (bitmap_ == nullptr) return false;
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
  // A failed read empties the target, so Valid() cannot report a half-filled image.
  if (!ReadTopDown32Pixels(source, width, height, target.View().pixels)) {
    target.Release();
    return false;
  }
  return true;
}
