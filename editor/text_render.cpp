/*
 * Measures and draws annotation text through GDI+. Both paths share CreateEditorFont, formats
 * cloned from the typographic one and LineHeight, so measured heights match the spacing of the
 * drawn lines. A measurer bundles font, format and a small graphics, so that many widths can be
 * taken without rebuilding them. When GDI+ fails, measuring yields zeros, while drawing reports to
 * the context's Check. GDI+ must be started before the first call.
 */
#include "editor/text_render.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "editor/annotation_render.h"
#include "editor/fallback_face.h"
#include "editor/size_rules.h"
#include "editor/text_box_rules.h"

namespace {

// GDI+ owns the generic typographic format; it is fetched once and never deleted.
Gdiplus::GpStringFormat* GenericTypographic() {
  // The first call's result is kept for the whole process, null included, so GDI+ has to be
  // running by then.
  static Gdiplus::GpStringFormat* format = [] {
    Gdiplus::GpStringFormat* f = nullptr;
    return gdip::GdipStringFormatGetGenericTypographic(&f) == Gdiplus::Ok ? f : nullptr;
  }();
  return format;
}

// Works on a clone because the generic format is shared, and adds the extra flags to those it
// already has. Empty when there is nothing to clone.
UniqueStringFormat TypographicFormatWith(INT extra_flags) {
  Gdiplus::GpStringFormat* generic = GenericTypographic();
  Gdiplus::GpStringFormat* copy = nullptr;
  if (!generic || gdip::GdipCloneStringFormat(generic, &copy) != Gdiplus::Ok) return {};
  UniqueStringFormat format(copy);
  INT flags = 0;
  gdip::GdipGetStringFormatFlags(copy, &flags);
  gdip::GdipSetStringFormatFlags(copy, flags | extra_flags);
  return format;
}

// An empty name and an unknown one both give an empty result, which lets CreateEditorFont move on
// to its next choice.
UniqueFontFamily CreateFamily(const std::wstring& name) {
  if (name.empty()) return {};
  Gdiplus::GpFontFamily* family = nullptr;
  if (gdip::GdipCreateFontFamilyFromName(name.c_str(), nullptr, &family) != Gdiplus::Ok) return {};
  return UniqueFontFamily(family);
}


std::vector<std::wstring> SplitLines(const std::wstring& text) {
  // Starting with one line makes "a\n" give "a" and an empty line, the same count as the line
  // feeds plus one in MeasureEditorText.
  std::vector<std::wstring> lines(1);
  for (wchar_t c : text) {
    if (c == L'\n') {
      lines.emplace_back();
    } else if (c != L'\r') {
      lines.back().push_back(c);
    }
  }
  return lines;
}

float FontHeight(Gdiplus::GpFont* font, Gdiplus::GpGraphics* graphics) {
  Gdiplus::REAL height = 0;
  // A height of 0 makes LineHeight fall back to the font size.
  if (gdip::GdipGetFontHeight(font, graphics, &height) != Gdiplus::Ok) return 0;
  return height;
}

// max(font size, font height rounded up).
float LineHeight(Gdiplus::GpFont* font, Gdiplus::GpGraphics* graphics, float font_pixels) {
  return std::max(font_pixels, std::ceil(FontHeight(font, graphics)));
}

}  // namespace

// Tries the requested face, then the fallback face, then GDI+'s generic sans serif; the result is
// empty only if no family is found or the font itself cannot be made.
UniqueFont CreateEditorFont(const std::wstring& face, uint32_t text_style, float pixels) {
  UniqueFontFamily family = CreateFamily(face);
  if (!family) family = CreateFamily(FallbackUiFace());
  if (!family) {
    Gdiplus::GpFontFamily* generic = nullptr;
    if (gdip::GdipGetGenericFontFamilySansSerif(&generic) == Gdiplus::Ok) family.reset(generic);
  }
  if (!family) return {};
  Gdiplus::GpFont* font = nullptr;
  // Outline and shadow are masked off because DrawEditorText paints them itself. The remaining
  // bits reach GDI+ unconverted, so both constants must equal its FontStyle values.
  const INT style = static_cast<INT>(text_style & (kTextBold | kTextItalic));
  if (gdip::GdipCreateFont(family.get(), pixels, style, Gdiplus::UnitPixel, &font) != Gdiplus::Ok) return {};
  return UniqueFont(font);
}

// May return a partly filled measurer, so users must test font, format and graphics before
// measuring, as the functions below do.
EditorTextMeasurer MakeEditorTextMeasurer(int32_t font_pixels, const std::wstring& face, uint32_t text_style) {
  EditorTextMeasurer m;
  if (font_pixels <= 0) return m;
  m.font = CreateEditorFont(face, text_style, static_cast<float>(font_pixels));
  // Without the trailing-spaces flag "ab " would measure no wider than "ab".
  m.format = TypographicFormatWith(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip |
                                   Gdiplus::StringFormatFlagsMeasureTrailingSpaces);
  Gdiplus::GpBitmap* bitmap = nullptr;
  // Nothing is drawn on this single pixel; it exists because GDI+ needs a graphics to measure
  // with. The measurer holds the bitmap as long as the graphics made from it.
  if (gdip::GdipCreateBitmapFromScan0(1, 1, 0, PixelFormat32bppARGB, nullptr, &bitmap) != Gdiplus::Ok) return m;
  m.bitmap.reset(bitmap);
  Gdiplus::GpGraphics* graphics = nullptr;
  if (gdip::GdipGetImageGraphicsContext(m.bitmap.get(), &graphics) != Gdiplus::Ok) return m;
  m.graphics.reset(graphics);
  if (m.font) m.line_height = LineHeight(m.font.get(), m.graphics.get(), static_cast<float>(font_pixels));
  return m;
}

int32_t MeasureLineWidth(const EditorTextMeasurer& m, std::wstring_view line) {
  if (line.empty() || !m.font || !m.format || !m.graphics) return 0;
  // A layout of zero width and height sets no limit, so the line is measured at its full length.
  const Gdiplus::RectF layout(0, 0, 0, 0);
  Gdiplus::RectF bounds;
  if (gdip::GdipMeasureString(m.graphics.get(), line.data(), static_cast<INT>(line.size()), m.font.get(), &layout,
                              m.format.get(), &bounds, nullptr, nullptr) != Gdiplus::Ok) {
    return 0;
  }
  // Rounded up so a partly covered pixel counts: 41.2 becomes 42.
  return ClampToInt32(static_cast<int64_t>(std::ceil(bounds.Width)));
}

PixelSize MeasureEditorText(const std::wstring& raw_text, int32_t font_pixels, const std::wstring& face,
                            uint32_t text_style) {
  const std::wstring text = WithoutCarriageReturns(raw_text);
  if (text.empty() || font_pixels <= 0) return {};
  const EditorTextMeasurer m = MakeEditorTextMeasurer(font_pixels, face, text_style);
  if (!m.font || !m.format || !m.graphics) return {};
  const Gdiplus::RectF layout(0, 0, 0, 0);
  Gdiplus::RectF bounds;
  if (gdip::GdipMeasureString(m.graphics.get(), text.c_str(), static_cast<INT>(text.size()), m.font.get(), &layout,
                              m.format.get(), &bounds, nullptr, nullptr) != Gdiplus::Ok) {
    return {};
  }
  // Height comes from the line count, not from GDI+'s bounds, to match the drawn spacing: two line
  // feeds at line height 32 give 96. Outline and shadow are not included.
  const int64_t lines = 1 + std::count(text.begin(), text.end(), L'\n');
  return {ClampToInt32(static_cast<int64_t>(std::ceil(bounds.Width))),
          ClampToInt32(lines * static_cast<int64_t>(m.line_height))};
}

int32_t EditorFontPixels(int32_t size, const CanvasView& view) {
  return FontSizeForSizeIndex(ClampSizeIndex(size, view));
}

int32_t EditorTextLineHeight(int32_t size, const std::wstring& face, uint32_t text_style, const CanvasView& view) {
  const int32_t font_pixels = EditorFontPixels(size, view);
  const PixelSize measured = MeasureEditorText(L"A", font_pixels, face, text_style);
  // When measuring fails, the font size stands in, so the line height does not drop to 0.
  return measured.height > 0 ? measured.height : font_pixels;
}

// Paints back to front: shadow, outline, then the text. All passes share one brush, which
// draw_lines recolours each time.
void DrawEditorText(DrawContext& ctx, const std::wstring& text, float x, float y, float font_pixels,
                    const std::wstring& face, uint32_t text_style, ColourValue colour) {
  // Written as a negated comparison so that a NaN size is rejected too.
  if (text.empty() || !(font_pixels > 0)) return;
  UniqueFont font = CreateEditorFont(face, text_style, font_pixels);
  if (!font) {
    ctx.Check(Gdiplus::FontFamilyNotFound);
    return;
  }
  UniqueStringFormat format = TypographicFormatWith(Gdiplus::StringFormatFlagsNoWrap | Gdiplus::StringFormatFlagsNoClip);
  if (!format) {
    ctx.Check(Gdiplus::GenericError);
    return;
  }
  // Near alignment makes y the top of the line.
  ctx.Check(gdip::GdipSetStringFormatLineAlign(format.get(), Gdiplus::StringAlignmentNear));

  Gdiplus::GpSolidFill* brush_raw = nullptr;
  if (!ctx.Check(gdip::GdipCreateSolidFill(ColourToArgb(colour), &brush_raw))) return;
  UniqueBrush brush(brush_raw);

  const float line_height = LineHeight(font.get(), ctx.Graphics(), font_pixels);
  const std::vector<std::wstring> lines = SplitLines(text);
  auto draw_lines = [&](uint32_t argb, float dx, float dy) {
    ctx.Check(gdip::GdipSetSolidFillColor(brush.get(), argb));
    for (size_t i = 0; i < lines.size(); ++i) {
      // An empty line draws nothing but keeps its row, since y is computed from the index.
      if (lines[i].empty()) continue;
      const Gdiplus::RectF at(x + dx, y + static_cast<float>(i) * line_height + dy, 0, 0);
      ctx.Check(gdip::GdipDrawString(ctx.Graphics(), lines[i].c_str(), static_cast<INT>(lines[i].size()), font.get(),
                                     &at, format.get(), brush.get()));
    }
  };

  if (text_style & kTextShadow) {
    // The shadow offset follows the font size within limits: 10 pixels gives 0.85, raised to 1; 24
    // gives 2.04; 40 gives 3.4, cut to 3.
    const float k = std::clamp(0.085f * font_pixels, 1.0f, 3.0f);
    draw_lines(0x96121821, k, k);
  }
  if (text_style & kTextOutline) {
    constexpr float d = 1.4f;
    // Eight shifted copies, four diagonal and four straight, form the outline. The shift is the
    // same at every font size.
    constexpr float offsets[8][2] = {{-d, -d}, {d, -d}, {-d, d}, {d, d}, {0, -d}, {0, d}, {-d, 0}, {d, 0}};
    for (const auto& o : offsets) draw_lines(0xF0FFFFFF, o[0], o[1]);
  }
  draw_lines(ColourToArgb(colour), 0, 0);
}

void DrawEditorTextInView(DrawContext& ctx, const CanvasView& view, const std::wstring& text, int32_t source_x,
                          int32_t source_y, int32_t size, const std::wstring& face, uint32_t text_style,
                          ColourValue colour) {
  // The scope must stay alive until the drawing is done; position and font size are passed in
  // source pixels and the view's transform places them.
  CanvasTransformScope in_source_pixels(ctx, view);
  DrawEditorText(ctx, text, static_cast<float>(source_x), static_cast<float>(source_y),
                 static_cast<float>(EditorFontPixels(size, view)), face, text_style, colour);
}
