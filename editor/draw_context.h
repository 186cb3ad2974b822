#pragma once
// The drawing context every editor drawing call takes: a GDI+ graphics, the status of its last
// failed call, and the canvas whose source image mosaics, magnifiers and the canvas itself read.
// A failing call records its status and the next call goes on, so no drawing call ever aborts a
// paint. Windows only.
#include "editor/annotation_types.h"
#include "editor/gdiplus_objects.h"

class DrawContext {
 public:
  // canvas may be null: mosaics and magnifiers then draw nothing.
  explicit DrawContext(Gdiplus::GpGraphics* graphics, const CanvasView* canvas = nullptr)
      : graphics_(graphics), canvas_(canvas) {}
  DrawContext(const DrawContext&) = delete;
  DrawContext& operator=(const DrawContext&) = delete;

  Gdiplus::GpGraphics* Graphics() const { return graphics_; }
  const CanvasView* Canvas() const { return canvas_; }
  void SetCanvas(const CanvasView* canvas) { canvas_ = canvas; }

  // Records a failure; true when the call succeeded.
  bool Check(Gdiplus::GpStatus status) {
    if (status == Gdiplus::Ok) return true;
    last_failure_ = status;
    return false;
  }
  Gdiplus::GpStatus LastFailure() const { return last_failure_; }

  // A GDI+ bitmap over the canvas's source pixels, made on first use and released with the
  // context; null without a source image.
  Gdiplus::GpBitmap* SourceBitmap();

 private:
  Gdiplus::GpGraphics* graphics_;
  const CanvasView* canvas_;
  Gdiplus::GpStatus last_failure_ = Gdiplus::Ok;
  UniqueBitmap source_bitmap_;
  ConstPixelView wrapped_;
};

// Saves the graphics state on construction and restores it on destruction.
class SavedGraphicsState {
 public:
  explicit SavedGraphicsState(DrawContext& ctx);
  ~SavedGraphicsState();
  SavedGraphicsState(const SavedGraphicsState&) = delete;
  SavedGraphicsState& operator=(const SavedGraphicsState&) = delete;

 private:
  DrawContext& ctx_;
  Gdiplus::GraphicsState state_ = 0;
  bool saved_ = false;
};
