#pragma once
// Saving a rendered capture or pin image as PNG: the program's own encoder first,
// the GDI+ PNG encoder only when that fails (GDI+ must then have been started).
#include <windows.h>

#include <cstdint>

// Reads the bitmap's pixels (it must not be selected into a device context), makes
// them opaque and writes them to `path`. True on success; shows nothing on failure.
[[nodiscard]] bool SaveBitmapAsPng(HBITMAP bitmap, const wchar_t* path);

// The fallback on its own: a 32-bit BGRA block (stride width * 4) saved through the
// first installed encoder whose MIME type is "image/png". The alpha bytes are kept.
[[nodiscard]] bool SavePngWithGdiplus(uint8_t* pixels, int width, int height, const wchar_t* path);
