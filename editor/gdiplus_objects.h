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

#include "app/live_objects.h"
#include "app/shared_types.h"

namespace gdip = Gdiplus::DllExports;

template <auto Release>
struct CallRelease {
  template <typename T>
  void operator()(T* object) const {
    if (object) Release(object);
  }
};

template <typename T, auto Release, LiveObjectKind Kind>
using GdiplusOwner = CountedOwner<T*, CallRelease<Release>, Kind>;

using UniqueGraphics = GdiplusOwner<Gdiplus::GpGraphics, &gdip::GdipDeleteGraphics, LiveObjectKind::kGdiplusGraphics>;
using UniquePen = GdiplusOwner<Gdiplus::GpPen, &gdip::GdipDeletePen, LiveObjectKind::kGdiplusPen>;
using UniqueBrush = GdiplusOwner<Gdiplus::GpSolidFill, &gdip::GdipDeleteBrush, LiveObjectKind::kGdiplusBrush>;
using UniquePath = GdiplusOwner<Gdiplus::GpPath, &gdip::GdipDeletePath, LiveObjectKind::kGdiplusPath>;
using UniqueRegion = GdiplusOwner<Gdiplus::GpRegion, &gdip::GdipDeleteRegion, LiveObjectKind::kGdiplusRegion>;
using UniqueFontFamily =
    GdiplusOwner<Gdiplus::GpFontFamily, &gdip::GdipDeleteFontFamily, LiveObjectKind::kGdiplusFontFamily>;
using UniqueFont = GdiplusOwner<Gdiplus::GpFont, &gdip::GdipDeleteFont, LiveObjectKind::kGdiplusFont>;
using UniqueStringFormat =
    GdiplusOwner<Gdiplus::GpStringFormat, &gdip::GdipDeleteStringFormat, LiveObjectKind::kGdiplusStringFormat>;
using UniqueBitmap = GdiplusOwner<Gdiplus::GpBitmap, &gdip::GdipDisposeImage, LiveObjectKind::kGdiplusBitmap>;

struct DeleteGdiObject {
  void operator()(HBITMAP bitmap) const {
    if (bitmap) DeleteObject(bitmap);
  }
};
using UniqueHbitmap = CountedOwner<HBITMAP, DeleteGdiObject, LiveObjectKind::kGdiBitmap>;

// A GDI+ bitmap over a 32-bit pixel block (B, G, R, A, straight alpha), without a copy; the
// pixels must outlive it. Empty when the block is empty or GDI+ refuses it.
UniqueBitmap WrapPixels(ConstPixelView pixels);
