#pragma once
// Reading an image from the clipboard, and pinning whatever the clipboard holds. Windows only.
#include <optional>

#include "app/shared_types.h"
#include "pins/clipboard_image_rules.h"

namespace Gdiplus {
class Bitmap;
}

// The clipboard's image as 32-bit top-down BGRA pixels (alpha 255): CF_DIB, else CF_DIBV5,
// else (also when the DIB is malformed or too large) CF_BITMAP. Nothing when there is no
// usable image or the clipboard cannot be opened. The clipboard is closed again before return.
std::optional<ClipboardPixels> ReadClipboardPixels();

// The same as a 32-bit ARGB GDI+ bitmap with its own memory, owned (deleted) by the caller;
// null for no image.
Gdiplus::Bitmap* ReadClipboardImage();

// Pins the clipboard's image, else its text as an editable text annotation on a transparent
// pin, else tells the user there is nothing to pin. Does nothing while the capture overlay is
// open: the pin is built in the editor the overlay is using. The pin goes to `cursor` (where the
// pointer was when the user asked), else to where the pointer is now.
void PinClipboard(std::optional<Point> cursor = std::nullopt);
