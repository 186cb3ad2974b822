#pragma once
// Putting an image on the clipboard, as CF_DIB only; the system derives the other bitmap
// formats on demand.
#include <windows.h>

// Copies `bitmap` (its size as the caller knows it) to the clipboard. False when nothing
// reached it: an empty size, unreadable pixels, no memory, or a clipboard that another
// program kept open through every retry. The clipboard's previous contents are then kept.
// A null bitmap copies a transparent black image of that size.
bool CopyBitmapToClipboard(HBITMAP bitmap, int width, int height);
