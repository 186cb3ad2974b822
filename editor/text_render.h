#pragma once
// How editor text is measured and drawn with GDI+: finished Text annotations, the text being
// typed in the inline box, the emoji fallback and the badge numbers all go through here, so what
// the user types looks exactly like the finished annotation. Windows only.
//
// Text style bits: 1 bold, 2 italic (both shape the font), 4 white outline, 8 drop shadow.
#include <cstdint>
#include <string>
#include <string_view>

#include "editor/annotation_types.h"
#include "editor/draw_context.h"
#include "editor/gdiplus_objects.h"

// The requested face when GDI+ can create that family, else the fallback UI face, else GDI+'s
// generic sans-serif; style & 3 picks bold and italic; the size is in pixels. Empty when no
// family can be created at all.
UniqueFont CreateEditorFont(const std::wstring& face, uint32_t text_style, float pixels);

// Carriage returns are ignored. Width is the typographic width rounded up to a whole pixel;
// height is one line per line feed plus one, each max(font size, font height rounded up).
// (0, 0) for an empty text or when GDI+ fails.
PixelSize MeasureEditorText(const std::wstring& text, int32_t font_pixels, const std::wstring& face,
                            uint32_t text_style);

// One font, string format and 1 x 1 measuring surface for measuring many short texts at one
// font (a clipboard text's characters): what MeasureEditorText makes on every call, made once.
// The members are released with the record. Empty members when GDI+ fails.
struct EditorTextMeasurer {
  UniqueFont font;
  UniqueStringFormat format;
  UniqueBitmap bitmap;
  UniqueGraphics graphics;
  float line_height = 0;  // max(font size, font height rounded up)
};
EditorTextMeasurer MakeEditorTextMeasurer(int32_t font_pixels, const std::wstring& face, uint32_t text_style);
// The typographic width of one line rounded up to a whole pixel; 0 for an empty line or when
// measuring fails.
int32_t MeasureLineWidth(const EditorTextMeasurer& measurer, std::wstring_view line);

// Font size of the text box and of text drawn in view: the size clamped to 1 .. MaxSizeIndex of
// the view's selection, 3 * size + 12 pixels, 15 below size 2.
int32_t EditorFontPixels(int32_t size, const CanvasView& view);
// Height of one line: the measured height of "A" at that font size, or the font size when
// measuring fails.
int32_t EditorTextLineHeight(int32_t size, const std::wstring& face, uint32_t text_style, const CanvasView& view);

// Draws the lines of the text (split at line feeds; an empty line keeps its row) with their
// top-left at (x, y): drop shadow first, then the white outline, then the text in its colour.
void DrawEditorText(DrawContext& ctx, const std::wstring& text, float x, float y, float font_pixels,
                    const std::wstring& face, uint32_t text_style, ColourValue colour);

// Draws at a source-pixel position under the canvas transform, at the clamped font size.
void DrawEditorTextInView(DrawContext& ctx, const CanvasView& view, const std::wstring& text, int32_t source_x,
                          int32_t source_y, int32_t size, const std::wstring& face, uint32_t text_style,
                          ColourValue colour);
