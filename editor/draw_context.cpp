/*
 * Lends drawing calls a cached GDI+ bitmap over the canvas's source pixels, and brackets state
 * changes with a save and a restore.
 */
#include "editor/draw_context.h"

Gdiplus::GpBitmap* DrawContext::SourceBitmap() {
  if (!canvas_ || !canvas_->source.pixels) return nullptr;
  const ConstPixelView& source = canvas_->source;
  if (!source_bitmap_ || wrapped_.pixels != source.pixels || wrapped_.width != source.width ||
      wrapped_.height != source.height) {
    source_bitmap_ = WrapPixels(source);
    // A failed wrap clears the remembered view and leaves the bitmap null, so the next call tries
    // again.
    wrapped_ = source_bitmap_ ? source : ConstPixelView{};
    if (!source_bitmap_) Check(Gdiplus::OutOfMemory);
  }
  return source_bitmap_.get();
}

SavedGraphicsState::SavedGraphicsState(DrawContext& ctx) : ctx_(ctx) {
  saved_ = ctx_.Check(gdip::GdipSaveGraphics(ctx_.Graphics(), &state_));
}

SavedGraphicsState::~SavedGraphicsState() {
  if (saved_) ctx_.Check(gdip::GdipRestoreGraphics(ctx_.Graphics(), state_));
}
