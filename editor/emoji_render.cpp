/*
 * Turns an emoji string into a cropped GDI+ bitmap and keeps it. A request is clamped and looked
 * up first; on a miss the text is drawn with Direct2D onto a square WIC bitmap, the drawn pixels
 * are cut out into a buffer of their own, and a GDI+ bitmap is laid over that buffer. One renderer
 * holds the factories, the cache and a use counter that decides which size goes when a text has
 * too many. Nothing here locks, so the calls must stay on one thread.
 */
#include "editor/emoji_render.h"

#include <d2d1.h>
#include <dwrite.h>
#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// A corner drag or the wheel passes through many sizes of one emoji: a text keeps the sizes it
// was last asked for, up to this many (about 8 MB at the largest size).
constexpr size_t kSizesPerText = 8;

// When the vector moves an item, the pixel block stays where it is on the heap, so the bitmap over
// it remains valid. The item does not dispose its bitmap itself: whoever drops one does that
// first.
struct EmojiItem {
  int32_t pixels = 0;
  Gdiplus::GpBitmap* bitmap = nullptr;  // over `buffer`; both live until the item is dropped
  std::unique_ptr<uint8_t[]> buffer;
  uint64_t last_use = 0;
};

struct EmojiEntry {
  std::wstring text;
  std::vector<EmojiItem> items;
};

// Kept for the whole process and never released: the bitmaps are lent to every paint, and the
// factories would otherwise be released after COM and GDI+ have gone at exit.
struct EmojiRenderer {
  bool initialised = false;
  ID2D1Factory* d2d = nullptr;
  IDWriteFactory* dwrite = nullptr;
  IWICImagingFactory* wic = nullptr;
  std::vector<EmojiEntry> cache;
  uint64_t uses = 0;
};

EmojiRenderer& Renderer() {
  static EmojiRenderer renderer;
  return renderer;
}

bool EnsureFactories(EmojiRenderer& r) {
  if (!r.initialised) {
    // Set before the attempts, so a factory that fails stays null and later calls go straight to
    // the check at the end.
    r.initialised = true;
    // S_FALSE or RPC_E_CHANGED_MODE leave COM usable on this thread.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    if (FAILED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                 reinterpret_cast<void**>(&r.d2d)))) {
      r.d2d = nullptr;
    }
    if (FAILED(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                   reinterpret_cast<IUnknown**>(&r.dwrite)))) {
      r.dwrite = nullptr;
    }
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(&r.wic)))) {
      r.wic = nullptr;
    }
  }
  return r.d2d && r.dwrite && r.wic;
}

// A hit counts as a use and gets a fresh stamp, which protects it from being dropped next. The
// search ends at the first entry with this text because RenderEmoji keeps one entry per text. The
// pointer holds only until that entry's items change.
EmojiItem* FindItem(const std::wstring& text, int32_t pixels) {
  for (EmojiEntry& entry : Renderer().cache) {
    if (entry.text != text) continue;
    for (EmojiItem& item : entry.items) {
      if (item.pixels != pixels) continue;
      item.last_use = ++Renderer().uses;
      return &item;
    }
    return nullptr;
  }
  return nullptr;
}

bool DrawIntoWicBitmap(EmojiRenderer& r, IWICBitmap* target, const std::wstring& text, int32_t pixels,
                       UINT side) {
  // At 96 dpi one Direct2D unit is one pixel, so the font size and the layout rectangle can be
  // given in pixels.
  const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
      D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
      96.0f, 96.0f);
  ComPtr<ID2D1RenderTarget> rt;
  if (FAILED(r.d2d->CreateWicBitmapRenderTarget(target, props, &rt))) return false;

  ComPtr<IDWriteTextFormat> format;
  if (FAILED(r.dwrite->CreateTextFormat(L"Segoe UI Emoji", nullptr, DWRITE_FONT_WEIGHT_NORMAL,
                                        DWRITE_FONT_STYLE_NORMAL, DWRITE_FONT_STRETCH_NORMAL,
                                        static_cast<FLOAT>(pixels), L"", &format))) {
    return false;
  }
  format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_LEADING);
  format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_NEAR);
  format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);

  ComPtr<ID2D1SolidColorBrush> brush;
  if (FAILED(rt->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &brush))) return false;

  const FLOAT n = static_cast<FLOAT>(side);
  rt->BeginDraw();
  rt->Clear(D2D1::ColorF(0, 0, 0, 0));
  // ClearType needs an opaque background; grayscale smoothing writes its coverage into the alpha
  // of this transparent one, which the crop then reads.
  rt->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
  rt->DrawText(text.c_str(), static_cast<UINT32>(text.size()), format.Get(), D2D1::RectF(0, 0, n, n), brush.Get(),
               D2D1_DRAW_TEXT_OPTIONS_ENABLE_COLOR_FONT, DWRITE_MEASURING_MODE_NATURAL);
  // The drawing calls return no result of their own; an error in one of them shows up here.
  return SUCCEEDED(rt->EndDraw());
}

// Crops the drawn pixels into a new cache item; false when no pixel was drawn or on failure.
bool CropDrawnPixels(IWICBitmap* drawn, UINT side, int32_t pixels, EmojiItem& item) {
  const WICRect all{0, 0, static_cast<INT>(side), static_cast<INT>(side)};
  ComPtr<IWICBitmapLock> lock;
  if (FAILED(drawn->Lock(&all, WICBitmapLockRead, &lock))) return false;
  UINT stride = 0;
  UINT bytes = 0;
  BYTE* data = nullptr;
  if (FAILED(lock->GetStride(&stride)) || FAILED(lock->GetDataPointer(&bytes, &data)) || !data) return false;

  // The box starts inside out, so the first pixel with any alpha sets all four edges. If none has,
  // right is still -1 and the drawing counts as empty.
  int32_t left = static_cast<int32_t>(side), top = left, right = -1, bottom = -1;
  for (UINT y = 0; y < side; ++y) {
    const BYTE* row = data + static_cast<size_t>(y) * stride;
    for (UINT x = 0; x < side; ++x) {
      if (row[x * 4 + 3] == 0) continue;
      left = std::min(left, static_cast<int32_t>(x));
      right = std::max(right, static_cast<int32_t>(x));
      top = std::min(top, static_cast<int32_t>(y));
      bottom = std::max(bottom, static_cast<int32_t>(y));
    }
  }
  if (right < 0) return false;

  // Both edges are drawn pixels, hence the + 1: left 5 and right 24 make a width of 20.
  const int32_t width = right - left + 1;
  const int32_t height = bottom - top + 1;
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[row_bytes * height]);
  if (!buffer) return false;
  // The rows are packed into memory of the item's own, because the GDI+ bitmap reads it long after
  // the lock and the WIC bitmap are gone.
  for (int32_t y = 0; y < height; ++y) {
    std::memcpy(buffer.get() + row_bytes * y, data + static_cast<size_t>(top + y) * stride + static_cast<size_t>(left) * 4,
                row_bytes);
  }
  Gdiplus::GpBitmap* bitmap = nullptr;
  if (gdip::GdipCreateBitmapFromScan0(width, height, static_cast<INT>(row_bytes), PixelFormat32bppPARGB, buffer.get(),
                                      &bitmap) != Gdiplus::Ok) {
    return false;
  }
  item.pixels = pixels;
  item.bitmap = bitmap;
  item.buffer = std::move(buffer);
  return true;
}

}  // namespace

Gdiplus::GpBitmap* RenderEmoji(const std::wstring& text, int32_t requested_pixels) {
  if (text.empty()) return nullptr;
  const int32_t pixels = std::clamp(requested_pixels, 8, 512);
  if (EmojiItem* cached = FindItem(text, pixels)) return cached->bitmap;

  EmojiRenderer& r = Renderer();
  if (!EnsureFactories(r)) return nullptr;

  // Leaves room for glyphs that reach past the font size: 32 pixels give ceil(51.2) + 8 = 60.
  const UINT side = static_cast<UINT>(std::ceil(1.6 * pixels)) + 8;
  ComPtr<IWICBitmap> canvas;
  if (FAILED(r.wic->CreateBitmap(side, side, GUID_WICPixelFormat32bppPBGRA, WICBitmapCacheOnLoad, &canvas))) {
    return nullptr;
  }
  if (!DrawIntoWicBitmap(r, canvas.Get(), text, pixels, side)) return nullptr;

  EmojiItem item;
  if (!CropDrawnPixels(canvas.Get(), side, pixels, item)) return nullptr;

  Gdiplus::GpBitmap* bitmap = item.bitmap;
  // The entry is looked up or made only after the rendering succeeded, so a failed text leaves no
  // trace in the cache.
  auto entry = std::find_if(r.cache.begin(), r.cache.end(), [&](const EmojiEntry& e) { return e.text == text; });
  if (entry == r.cache.end()) {
    r.cache.push_back({text, {}});
    entry = r.cache.end() - 1;
  }
  // The smallest stamp is the least recently used size. Its bitmap is disposed before the erase,
  // since the erase frees the pixels under it.
  if (entry->items.size() >= kSizesPerText) {
    auto oldest = std::min_element(entry->items.begin(), entry->items.end(),
                                   [](const EmojiItem& a, const EmojiItem& b) { return a.last_use < b.last_use; });
    gdip::GdipDisposeImage(oldest->bitmap);
    entry->items.erase(oldest);
  }
  item.last_use = ++r.uses;
  entry->items.push_back(std::move(item));
  return bitmap;
}

// Does not stamp anything, so asking for the count leaves the order of dropping as it was.
size_t EmojiCacheItemCount(const std::wstring& text) {
  for (const EmojiEntry& entry : Renderer().cache) {
    if (entry.text == text) return entry.items.size();
  }
  return 0;
}
