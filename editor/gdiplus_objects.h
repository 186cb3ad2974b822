#pragma once
// Owners for the GDI+ flat-API objects and GDI handles the editor's drawing makes, so each is
// released exactly once, by the operation that made it. Windows only.
//
// GDI+ types stay qualified (Gdiplus::GpPen ...): the portable Point and Rect would clash with
// Gdiplus::Point and Gdiplus::Rect under a using-directive.
#include <windows.h>
#include <gdiplus.h>

#include <cstdint>
#include <memory>
#include <type_traits>

#include "app/shared_types.h"

namespace gdip = Gdiplus::DllExports;

template <auto Release>
struct CallRelease {
  template <typename T>
  void operator()(T* object) const {
    if (object) Release(object);
  }
};

using UniqueGraphics = std::unique_ptr<Gdiplus::GpGraphics, CallRelease<&gdip::GdipDeleteGraphics>>;
using UniquePen = std::unique_ptr<Gdiplus::GpPen, CallRelease<&gdip::GdipDeletePen>>;
using UniqueBrush = std::unique_ptr<Gdiplus::GpSolidFill, CallRelease<&gdip::GdipDeleteBrush>>;
using UniquePath = std::unique_ptr<Gdiplus::GpPath, CallRelease<&gdip::GdipDeletePath>>;
using UniqueRegion = std::unique_ptr<Gdiplus::GpRegion, CallRelease<&gdip::GdipDeleteRegion>>;
using UniqueFontFamily = std::unique_ptr<Gdiplus::GpFontFamily, CallRelease<&gdip::GdipDeleteFontFamily>>;
using UniqueFont = std::unique_ptr<Gdiplus::GpFont, CallRelease<&gdip::GdipDeleteFont>>;
using UniqueStringFormat = std::unique_ptr<Gdiplus::GpStringFormat, CallRelease<&gdip::GdipDeleteStringFormat>>;
using UniqueBitmap = std::unique_ptr<Gdiplus::GpBitmap, CallRelease<&gdip::GdipDisposeImage>>;

struct DeleteGdiObject {
  void operator()(HBITMAP bitmap) const {
    if (bitmap) DeleteObject(bitmap);
  }
};
using UniqueHbitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, DeleteGdiObject>;

// A GDI+ bitmap over a 32-bit pixel block (B, G, R, A, straight alpha), without a copy; the
// pixels must outlive it. Empty when the block is empty or GDI+ refuses it.
UniqueBitmap WrapPixels(ConstPixelView pixels);
