#pragma once
// Colour emoji for the editor and the toolbar: GDI+ cannot draw colour glyphs, so the sequence
// is drawn with Direct2D and DirectWrite in "Segoe UI Emoji" with colour fonts enabled, cropped
// to the drawn pixels and kept as a premultiplied GDI+ bitmap. Windows only, GUI thread only.
#include <cstddef>
#include <cstdint>
#include <string>

#include "editor/gdiplus_objects.h"

// The bitmap of the text at the pixel size (clamped to 8 .. 512), rendered once per (text,
// size) and cached: callers borrow it for the paint that asked, draw it at once and never free
// it. A text keeps its eight most recently used sizes; an older one is dropped when a ninth is
// rendered. Null for an empty text, for a text that draws no pixel (nothing is cached then), and
// when any step of the rendering fails; the factories are created at the first call and never
// retried.
Gdiplus::GpBitmap* RenderEmoji(const std::wstring& text, int32_t pixels);

// How many sizes of the text the cache holds.
size_t EmojiCacheItemCount(const std::wstring& text);
