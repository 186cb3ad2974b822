/*
 * Holds the process-wide editor and tool style, decides which records the canvas draws, and sizes
 * text and emoji records by asking a hook first and falling back to the size index.
 */
#include "editor/editor_state.h"

#include <algorithm>
#include <cstdint>

#include "editor/size_rules.h"

EditorState g_editor;
ToolStyle g_tool_style;

void ResetEditor(EditorState& editor) {
  editor.list.records.clear();
  editor.list.visible = 0;
  ResetPending(editor.pending);
  editor.drag = EditingDrag{};
  editor.edited_text = -1;
  if (editor.hooks.on_reset) editor.hooks.on_reset();
}

bool DrawnOnCanvas(const EditorState& editor, size_t i) {
  return i < std::min(editor.list.visible, editor.list.records.size()) &&
         static_cast<int64_t>(i) != editor.edited_text;
}

PixelSize MeasureTextRecord(const EditorHooks& hooks, const std::wstring& text, int32_t size,
                            const std::wstring& face, uint32_t text_style) {
  const int32_t font = FontSizeForSizeIndex(size);
  if (hooks.measure_text) {
    const PixelSize measured = hooks.measure_text(text, font, face, text_style);
    if (measured.width > 0 && measured.height > 0) return measured;
  }
  // Without a usable measurement, 3 characters at font size 15 give 45 x 15. The product is made
  // in 64 bits, so a very long text is clamped instead of overflowing.
  return {ClampToInt32(static_cast<int64_t>(text.size()) * font), font};
}

PixelSize MeasureEmojiRecord(const EditorHooks& hooks, const std::wstring& emoji, int32_t size) {
  const int32_t pixels = EmojiPixelSize(size);
  if (hooks.measure_emoji) {
    const std::optional<PixelSize> box = hooks.measure_emoji(emoji, pixels);
    if (box && box->width > 0 && box->height > 0) return *box;
  }
  return {pixels, pixels};
}
