/*
 * Creates 32-bit bitmaps, reads their pixels and copies screen areas into them. Both the creating
 * and the reading function take their header from TopDown32BitInfo, so the row order and pixel
 * size agree. CopyScreenArea wraps CopyScreenToDc in a temporary device context.
 */
#include "app/dib_section.h"

#include "app/shared_types.h"

BITMAPINFO TopDown32BitInfo(int32_t width, int32_t height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // rows top to bottom
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  return info;
}

HBITMAP CreateTopDown32Dib(int32_t width, int32_t height, uint8_t** bits) {
  // Also keeps a negative height from being negated into a bottom-up header.
  if (width <= 0 || height <= 0) return nullptr;
  BITMAPINFO info = TopDown32BitInfo(width, height);
  void* memory = nullptr;
  HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
  if (dib != nullptr && memory == nullptr) {
    DeleteObject(dib);
    return nullptr;
  }
  // Reached only on success; after a failure *bits keeps its old value.
  if (bits != nullptr) *bits = static_cast<uint8_t*>(memory);
  return dib;
}

bool ReadTopDown32Pixels(HBITMAP bitmap, int32_t width, int32_t height, void* pixels) {
  if (bitmap == nullptr || width <= 0 || height <= 0) return false;
  BITMAPINFO info = TopDown32BitInfo(width, height);
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return false;
  int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), pixels, &info, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  return rows == height;
}

bool CopyScreenToDc(HDC target, const Rect& area) {
  HDC screen = GetDC(nullptr);
  if (screen == nullptr) return false;
  const int w = area.Width(), h = area.Height();
  // The second BitBlt runs only if the first fails.
  bool copied = BitBlt(target, 0, 0, w, h, screen, area.left, area.top, SRCCOPY | CAPTUREBLT) ||
                BitBlt(target, 0, 0, w, h, screen, area.left, area.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  return copied;
}

bool CopyScreenArea(HBITMAP target, const Rect& area) {
  HDC memory = CreateCompatibleDC(nullptr);
  if (memory == nullptr) return false;
  HGDIOBJ old = SelectObject(memory, target);
  bool copied = CopyScreenToDc(memory, area);
  // GDI may batch calls; flushing completes the copy before the caller reads the bitmap's bits
  // directly.
  GdiFlush();
  // The bitmap must leave the context before it can be selected elsewhere or read with GetDIBits.
  SelectObject(memory, old);
  DeleteDC(memory);
  return copied;
}
