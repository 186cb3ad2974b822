/*
 * Builds the exported bitmap in one pixel buffer that three stages share: it is zeroed, the
 * overlapping part of the source image is copied in, and GDI+ then draws the visible annotations
 * straight onto those bytes. Making alpha opaque comes last, so the blending still sees the
 * source's own alpha. The DIB section stays in an owning handle until the end, so a failure on the
 * way frees it and yields nothing. The shorter overload only turns the editor's view into a
 * rectangle and calls the full one.
 */
#include "editor/editor_export.h"

#include <algorithm>
#include <cstring>

#include "editor/annotation_render.h"
#include "editor/draw_context.h"
#include "editor/editor_state.h"
#include "editor/gdiplus_objects.h"
#include "app/dib_section.h"

namespace {

UniqueHbitmap CreateTopDownDib(int32_t width, int32_t height, uint8_t** bits) {
  return UniqueHbitmap(CreateTopDown32Dib(width, height, bits));
}

// The part of the selection inside the source image, copied byte for byte (alpha included).
void CopySourceRegion(ConstPixelView source, const Rect& selection, PixelView out) {
  // Clipping to the source keeps both row pointers in range when the selection hangs over an edge.
  const Rect inside{std::max(selection.left, 0), std::max(selection.top, 0), std::min(selection.right, source.width),
                    std::min(selection.bottom, source.height)};
  if (inside.Empty()) return;
  const size_t row_bytes = static_cast<size_t>(inside.Width()) * 4;
  for (int32_t y = inside.top; y < inside.bottom; ++y) {
    // With selection.left -10, inside.left is 0: the copy starts 10 pixels (40 bytes) into the
    // output row and at byte 0 of the source row.
    std::memcpy(out.Row(y - selection.top) + static_cast<size_t>(inside.left - selection.left) * 4,
                source.Row(y) + static_cast<size_t>(inside.left) * 4, row_bytes);
  }
}

// Source-over drawing of the visible records, translated so they are drawn in source pixels,
// straight into the exported pixels. False when GDI+ gives no drawing surface; failures of single
// drawing calls do not stop the drawing.
bool DrawVisibleRecords(const AnnotationList& list, ConstPixelView source, const Rect& selection, PixelView out) {
  Gdiplus::GpBitmap* bitmap_raw = nullptr;
  // GDI+ draws into out.pixels itself, with no copy to write back, so that memory must outlive the
  // bitmap. The graphics object is declared after the bitmap and is therefore destroyed before it.
  if (gdip::GdipCreateBitmapFromScan0(out.width, out.height, static_cast<INT>(out.Stride()), PixelFormat32bppARGB,
                                      out.pixels, &bitmap_raw) != Gdiplus::Ok) {
    return false;
  }
  UniqueBitmap bitmap(bitmap_raw);
  Gdiplus::GpGraphics* graphics_raw = nullptr;
  if (gdip::GdipGetImageGraphicsContext(bitmap.get(), &graphics_raw) != Gdiplus::Ok) return false;
  UniqueGraphics graphics(graphics_raw);

  CanvasView canvas;
  canvas.origin = {selection.left, selection.top};
  canvas.selection_width = selection.Width();
  canvas.selection_height = selection.Height();
  canvas.source = source;
  DrawContext ctx(graphics.get(), &canvas);
  ctx.Check(gdip::GdipSetCompositingMode(graphics.get(), Gdiplus::CompositingModeSourceOver));
  ctx.Check(gdip::GdipSetSmoothingMode(graphics.get(), Gdiplus::SmoothingModeAntiAlias));
  // As on the canvas, whole source pixels cover whole exported pixels.
  ctx.Check(gdip::GdipSetPixelOffsetMode(graphics.get(), Gdiplus::PixelOffsetModeHalf));
  ctx.Check(gdip::GdipSetTextRenderingHint(graphics.get(), Gdiplus::TextRenderingHintAntiAliasGridFit));
  ctx.Check(gdip::GdipSetPageUnit(graphics.get(), Gdiplus::UnitPixel));
  // Moves the selection's corner to (0, 0): with selection.left 300, a shape at source x 320 lands
  // in column 20.
  ctx.Check(gdip::GdipTranslateWorldTransform(graphics.get(), static_cast<float>(-selection.left),
                                              static_cast<float>(-selection.top), Gdiplus::MatrixOrderPrepend));
  // Records past the visible count are skipped; the minimum guards against a count larger than the
  // list.
  const size_t visible = std::min(list.visible, list.records.size());
  for (size_t i = 0; i < visible; ++i) DrawAnnotation(ctx, list.records[i]);
  return true;
}

}  // namespace

std::optional<EditorExportImage> RenderEditorExport(const AnnotationList& list, ConstPixelView source,
                                                    const Rect& selection, bool with_annotations, bool keep_alpha) {
  if (!source.pixels || source.width <= 0 || source.height <= 0 || selection.Empty()) return std::nullopt;
  const int32_t width = selection.Width();
  const int32_t height = selection.Height();
  // The limit keeps the stride of width * 4 bytes within the signed INT that GDI+ takes.
  if (width <= 0 || height <= 0 || width > INT32_MAX / 4) return std::nullopt;

  uint8_t* bits = nullptr;
  UniqueHbitmap dib = CreateTopDownDib(width, height, &bits);
  if (!dib) return std::nullopt;
  const PixelView out{bits, width, height};
  std::memset(bits, 0, out.Stride() * static_cast<size_t>(height));

  CopySourceRegion(source, selection, out);
  // An export that silently lost its annotations would pass for a good one: fail instead.
  if (with_annotations && !DrawVisibleRecords(list, source, selection, out)) return std::nullopt;
  if (!keep_alpha) {
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    for (size_t i = 0; i < count; ++i) bits[i * 4 + 3] = 0xFF;
  }
  // Ownership passes to the caller here; the pixel view stays valid only as long as that handle.
  return EditorExportImage{dib.release(), out};
}

std::optional<EditorExportImage> RenderEditorExport(bool with_annotations, bool keep_alpha) {
  const CanvasView& view = g_editor.view;
  const Rect selection{view.origin.x, view.origin.y, view.origin.x + view.selection_width,
                       view.origin.y + view.selection_height};
  return RenderEditorExport(g_editor.list, view.source, selection, with_annotations, keep_alpha);
}
