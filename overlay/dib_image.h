#pragma once
// A 32-bit top-down DIB section that owns its bitmap: the overlay's screen image, back buffer
// and edit image.
#include <windows.h>

#include <cstdint>

#include "app/shared_types.h"

class DibImage {
 public:
  DibImage() = default;
  DibImage(const DibImage&) = delete;
  DibImage& operator=(const DibImage&) = delete;
  ~DibImage() { Release(); }

  bool Create(int32_t width, int32_t height);
  void Release();
  bool Valid() const { return bitmap_ != nullptr; }
  bool HasSize(int32_t width, int32_t height) const { return Valid() && width_ == width && height_ == height; }
  HBITMAP Handle() const { return bitmap_; }
  int32_t Width() const { return width_; }
  int32_t Height() const { return height_; }
  PixelView View() const { return PixelView{bits_, width_, height_}; }

 private:
  HBITMAP bitmap_ = nullptr;
  uint8_t* bits_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
};

// Reads any bitmap's pixels as a 32-bit top-down block into a new DIB of the same size.
bool CopyBitmapToDib(HBITMAP source, int32_t width, int32_t height, DibImage& target);
