#pragma once
// Putting an image (as CF_DIB only; the system derives the other bitmap formats on demand) or a
// text on the clipboard, waiting briefly while another program holds it open.
#include <windows.h>

#include <string>

// Copies `bitmap` (its size as the caller knows it) to the clipboard. False when nothing
// reached it: an empty size, unreadable pixels, no memory, or a clipboard that another
// program kept open through every retry. The clipboard's previous contents are then kept.
// A null bitmap copies a transparent black image of that size.
bool CopyBitmapToClipboard(HBITMAP bitmap, int width, int height);

// Puts a text on the clipboard as CF_UNICODETEXT, with the same retries; false when nothing
// reached it.
bool CopyTextToClipboard(const std::wstring& text);
