#include "editor/gdiplus_objects.h"

UniqueBitmap WrapPixels(ConstPixelView pixels) {
  if (!pixels.pixels || pixels.width <= 0 || pixels.height <= 0) return {};
  Gdiplus::GpBitmap* bitmap = nullptr;
  // GDI+ only reads the block: it is the source of draws, never a drawing surface.
  if (gdip::GdipCreateBitmapFromScan0(pixels.width, pixels.height, static_cast<INT>(pixels.Stride()),
                                      PixelFormat32bppARGB, const_cast<BYTE*>(pixels.pixels),
                                      &bitmap) != Gdiplus::Ok) {
    return {};
  }
  return UniqueBitmap(bitmap);
}
