#pragma once
// 32-bit top-down device-independent bitmaps (B, G, R, A per pixel, stride width * 4): the form
// every image of the program takes in memory.
#include <windows.h>

#include <cstdint>

BITMAPINFO TopDown32BitInfo(int32_t width, int32_t height);

// A DIB section of that form with its bits in *bits; nullptr when it cannot be made.
HBITMAP CreateTopDown32Dib(int32_t width, int32_t height, uint8_t** bits);

// Reads any bitmap's pixels in that form into `pixels` (width * height * 4 bytes); false unless
// every row was read. The bitmap must not be selected into a device context.
bool ReadTopDown32Pixels(HBITMAP bitmap, int32_t width, int32_t height, void* pixels);

struct Rect;
// Copies a screen rectangle (virtual-screen coordinates) into the top-left of a bitmap with
// SRCCOPY | CAPTUREBLT, or plain SRCCOPY when that fails; false when both fail.
bool CopyScreenArea(HBITMAP target, const Rect& area);
// The same into a device context that already holds the bitmap.
bool CopyScreenToDc(HDC target, const Rect& area);
