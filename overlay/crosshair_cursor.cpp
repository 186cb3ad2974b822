/*
 * Builds a colour cursor from the painted crosshair and keeps the handle for later calls. The
 * pixels pass through a 32-bit bitmap and a monochrome mask into an icon; a failure on the way
 * yields null, and the accessor then answers with the system cross.
 */
#include "overlay/crosshair_cursor.h"

#include <cstring>

#include "app/dib_section.h"
#include "overlay/crosshair.h"

namespace {

HCURSOR BuildCrosshairCursor() {
  CrosshairShape shape = CrosshairForCursorSize(GetSystemMetrics(SM_CXCURSOR));
  std::vector<uint32_t> argb = PaintCrosshair(shape);
  const int a = shape.size;

  uint8_t* bits = nullptr;
  HBITMAP colour = CreateTopDown32Dib(a, a, &bits);
  if (colour == nullptr) return nullptr;
  std::memcpy(bits, argb.data(), argb.size() * sizeof(uint32_t));
  HBITMAP mask = CreateBitmap(a, a, 1, 1, nullptr);
  HCURSOR cursor = nullptr;
  if (mask != nullptr) {
    // Mask rows are padded to 16 bits: width 32 gives (32 + 15) / 16 * 2 = 4 bytes a row.
    std::vector<uint8_t> zero(static_cast<size_t>((a + 15) / 16 * 2) * a, 0);
    SetBitmapBits(mask, static_cast<LONG>(zero.size()), zero.data());
    ICONINFO icon{};
    icon.fIcon = FALSE;  // a cursor
    icon.xHotspot = static_cast<DWORD>(shape.hot_spot);
    icon.yHotspot = static_cast<DWORD>(shape.hot_spot);
    icon.hbmMask = mask;
    icon.hbmColor = colour;
    cursor = reinterpret_cast<HCURSOR>(CreateIconIndirect(&icon));
    // CreateIconIndirect copies both bitmaps, so they are deleted here whether or not it
    // succeeded.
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
    // The static stays null here, so the next call tries to build the cursor again.
    if (cursor == nullptr) return LoadCursorW(nullptr, IDC_CROSS);
  }
  return cursor;
}
