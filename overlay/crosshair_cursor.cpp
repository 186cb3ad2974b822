#include "overlay/crosshair_cursor.h"

#include <cstring>

#include "overlay/crosshair.h"

namespace {

HCURSOR BuildCrosshairCursor() {
  CrosshairShape shape = CrosshairForCursorSize(GetSystemMetrics(SM_CXCURSOR));
  std::vector<uint32_t> argb = PaintCrosshair(shape);
  const int a = shape.size;

  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = a;
  info.bmiHeader.biHeight = -a;  // top-down
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (colour == nullptr) return nullptr;
  std::memcpy(bits, argb.data(), argb.size() * sizeof(uint32_t));
  HBITMAP mask = CreateBitmap(a, a, 1, 1, nullptr);
  HCURSOR cursor = nullptr;
  if (mask != nullptr) {
    std::vector<uint8_t> zero(static_cast<size_t>((a + 15) / 16 * 2) * a, 0);
    SetBitmapBits(mask, static_cast<LONG>(zero.size()), zero.data());
    ICONINFO icon{};
    icon.fIcon = FALSE;  // a cursor
    icon.xHotspot = static_cast<DWORD>(shape.hot_spot);
    icon.yHotspot = static_cast<DWORD>(shape.hot_spot);
    icon.hbmMask = mask;
    icon.hbmColor = colour;
    cursor = reinterpret_cast<HCURSOR>(CreateIconIndirect(&icon));
    DeleteObject(mask);
  }
  DeleteObject(colour);
  return cursor;
}

}  // namespace

HCURSOR CrosshairCursor() {
  static HCURSOR cursor = nullptr;
  if (cursor == nullptr) {
    cursor = BuildCrosshairCursor();
    if (cursor == nullptr) return LoadCursorW(nullptr, IDC_CROSS);
  }
  return cursor;
}
