#pragma once
// Shared pieces of the editor's Windows-side rendering tests: GDI+ for the whole test program,
// source images with known pixels, an export that hands its pixels back and frees its DIB, and
// a drawing surface for the canvas and selection paints.
#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor/annotation_types.h"
#include "editor/gdiplus_objects.h"

// 0xAARRGGBB of one pixel of a 32-bit pixel block.
uint32_t PixelAt(ConstPixelView view, int32_t x, int32_t y);

// An owned 32-bit pixel block (B, G, R, A).
struct TestImage {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint8_t> bytes;
  TestImage(int32_t w, int32_t h, uint32_t argb = 0xFFFFFFFF);
  void Set(int32_t x, int32_t y, uint32_t argb);
  void Fill(const Rect& r, uint32_t argb);
  uint32_t At(int32_t x, int32_t y) const { return PixelAt(View(), x, y); }
  ConstPixelView View() const { return {bytes.data(), width, height}; }
  PixelView MutableView() { return {bytes.data(), width, height}; }
};

// A filled rectangle annotation.
Annotation FilledRect(Rect r, ColourValue colour = 0xFF0000FF);

// Every pixel different: blue from x, green from y, red from both.
TestImage GradientImage(int32_t w, int32_t h);

// RenderEditorExport's pixels, copied out; the DIB is deleted at once.
struct ExportedPixels {
  bool ok = false;
  TestImage image{0, 0};
  uint32_t At(int32_t x, int32_t y) const { return image.At(x, y); }
};
ExportedPixels ExportPixels(const AnnotationList& list, const TestImage& source, const Rect& selection,
                            bool with_annotations = true, bool keep_alpha = false);

// A list whose records are all visible.
AnnotationList ListOf(std::vector<Annotation> records);

// A GDI+ graphics over a test image, for drawing calls that take a context.
struct TestSurface {
  TestImage image;
  UniqueBitmap bitmap;
  UniqueGraphics graphics;
  TestSurface(int32_t w, int32_t h, uint32_t argb);
  // Ends the graphics so every drawing call has reached the pixels.
  void Finish();
};

// Channel-wise closeness of two 0xAARRGGBB colours (alpha included).
bool Near(uint32_t a, uint32_t b, int tolerance);
// ARGB of `argb` blended over an opaque background.
uint32_t Over(uint32_t argb, uint32_t background);
std::string Hex(uint32_t argb);

// Fonts the tests install into the prefix (see editor_fonts.cmake).
bool ColourEmojiFontInstalled();
