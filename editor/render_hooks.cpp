/*
 * Fills two callbacks in the given hooks; both capture nothing, so they stay valid after the call
 * returns.
 */
#include "editor/render_hooks.h"

#include "editor/emoji_render.h"
#include "editor/text_render.h"

void InstallEditorRenderHooks(EditorHooks& hooks) {
  hooks.measure_text = [](const std::wstring& text, int32_t font_pixels, const std::wstring& face,
                          uint32_t text_style) { return MeasureEditorText(text, font_pixels, face, text_style); };
  // The size comes from the rendered bitmap itself, not from the requested pixels. A failed query
  // gives nullopt, never 0 x 0.
  hooks.measure_emoji = [](const std::wstring& emoji, int32_t pixels) -> std::optional<PixelSize> {
    Gdiplus::GpBitmap* bitmap = RenderEmoji(emoji, pixels);
    if (!bitmap) return std::nullopt;
    UINT width = 0;
    UINT height = 0;
    if (gdip::GdipGetImageWidth(bitmap, &width) != Gdiplus::Ok ||
        gdip::GdipGetImageHeight(bitmap, &height) != Gdiplus::Ok) {
      return std::nullopt;
    }
    return PixelSize{static_cast<int32_t>(width), static_cast<int32_t>(height)};
  };
}
