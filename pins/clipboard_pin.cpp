/*
 * Turns clipboard content into a pin by way of the shared editor state. An image is looked for
 * first, then text, and the clipboard is closed again before anything is drawn. The image, or a
 * transparent canvas with the text added as an annotation, becomes the editor's source; the editor
 * renders a flattened and a clean picture, and the pin is made from both. The source is only a
 * view of a local buffer, so the editor is detached from it afterwards, also when memory runs out.
 */
#include "pins/clipboard_pin.h"

#include <windows.h>

#include <gdiplus.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "app/activity.h"
#include "app/app_state.h"
#include "app/notify.h"
#include "app/translation.h"
#include "editor/annotation_add.h"
#include "editor/annotation_snapshot.h"
#include "editor/canvas_view.h"
#include "editor/editor_export.h"
#include "editor/editor_state.h"
#include "editor/size_rules.h"
#include "editor/text_render.h"
#include "overlay/screen_metrics.h"
#include "pins/clipboard_pin_rules.h"
#include "pins/pin_window.h"

namespace {

// Needs the clipboard open. The data handle still belongs to the clipboard, so it is unlocked but
// not freed. GlobalSize gives the decoder the bound for its checks.
std::optional<ClipboardPixels> ReadDib() {
  UINT format = IsClipboardFormatAvailable(CF_DIB) ? CF_DIB : IsClipboardFormatAvailable(CF_DIBV5) ? CF_DIBV5 : 0;
  if (format == 0) return std::nullopt;
  HANDLE data = GetClipboardData(format);
  if (data == nullptr) return std::nullopt;
  const void* block = GlobalLock(data);
  if (block == nullptr) return std::nullopt;
  std::optional<ClipboardPixels> pixels = DecodeClipboardDib(static_cast<const uint8_t*>(block), GlobalSize(data));
  GlobalUnlock(data);
  return pixels;
}

// The fallback when no DIB could be used; it too needs the clipboard already open and does not
// delete the bitmap.
std::optional<ClipboardPixels> ReadDeviceBitmap() {
  if (!IsClipboardFormatAvailable(CF_BITMAP)) return std::nullopt;
  auto bitmap = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  BITMAP info{};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0) return std::nullopt;
  if (!ClipboardImageSizeAcceptable(info.bmWidth, info.bmHeight)) return std::nullopt;  // before allocating
  ClipboardPixels out;
  out.width = info.bmWidth;
  out.height = info.bmHeight;
  try {
    out.bgra.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height) * 4);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  BITMAPINFO header{};
  header.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  header.bmiHeader.biWidth = out.width;
  // A negative height asks for the top row first, the order ClipboardPixels promises.
  header.bmiHeader.biHeight = -out.height;
  header.bmiHeader.biPlanes = 1;
  header.bmiHeader.biBitCount = 32;
  header.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(out.height), out.bgra.data(), &header, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  // GetDIBits returns the number of rows it copied; a short count would leave part of the picture
  // unfilled.
  if (rows != out.height) return std::nullopt;
  // The fourth byte carries no alpha in a BI_RGB bitmap, so it is set to opaque.
  for (size_t i = 3; i < out.bgra.size(); i += 4) out.bgra[i] = 255;
  return out;
}

// Opens and closes the clipboard itself, so it must run after ReadClipboardPixels has closed it.
// Failure gives an empty string, which the caller treats as blank.
std::wstring ReadClipboardText() {
  std::wstring text;
  if (!IsClipboardFormatAvailable(CF_UNICODETEXT) || !OpenClipboard(nullptr)) return text;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (const auto* chars = static_cast<const wchar_t*>(GlobalLock(data))) {
      size_t limit = GlobalSize(data) / sizeof(wchar_t);
      size_t n = 0;
      while (n < limit && chars[n] != 0) ++n;  // never past the block, even without a terminator
      text.assign(chars, n);
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return text;
}

Rect VirtualScreen() { return VirtualScreenFromMetrics(CurrentScreenMetrics()); }

// The view's size is passed apart from the source's, which lets PinText pair a 1 x 1 source with a
// 4096 x 4096 view.
void UseSource(ConstPixelView source, int32_t width, int32_t height) {
  SetSourceImage(g_editor.view, source);
  SetView(g_editor.view, ViewRectF{0, 0, static_cast<float>(width), static_cast<float>(height)}, 1, 0, 0, width,
          height);
}

// Renders once with and once without annotations. No flattened picture means no pin, while a
// missing clean one is passed on as null. Both bitmaps are deleted here once CreatePin has
// returned.
void FinishEditorPin(bool has_alpha, std::optional<Point> cursor) {
  std::optional<EditorExportImage> flattened = RenderEditorExport(true, has_alpha);
  std::optional<EditorExportImage> clean = RenderEditorExport(false, has_alpha);
  if (flattened) {
    CreatePin(flattened->dib, flattened->pixels.width, flattened->pixels.height, clean ? clean->dib : nullptr,
              TakeSnapshot(g_editor), has_alpha, cursor);
  }
  if (flattened) DeleteObject(flattened->dib);
  if (clean) DeleteObject(clean->dib);
}

void EndEditorPin() {
  ResetEditor(g_editor);
  SetSourceImage(g_editor.view, ConstPixelView{});  // the pixels it pointed at are going away
}

void PinImage(const ClipboardPixels& image, std::optional<Point> cursor) {
  ResetEditor(g_editor);
  // The editor now points into `image`, which must stay alive until EndEditorPin.
  UseSource(ConstPixelView(image.bgra.data(), image.width, image.height), image.width, image.height);
  FinishEditorPin(false, cursor);
  EndEditorPin();
}

void PinText(const std::wstring& text, std::optional<Point> cursor) {
  const ToolStyle& style = g_tool_style;
  // The line measurer gets only the low two bits of the style; the final measurement and the
  // annotation get the whole value.
  const uint32_t shape = style.text_style & 3;
  const int32_t font_pixels = FontSizeForSizeIndex(style.size);
  const Rect screen = VirtualScreen();
  std::wstring wrapped;
  {
    const EditorTextMeasurer measurer = MakeEditorTextMeasurer(font_pixels, style.face, shape);
    const int32_t line_height = std::max(1, static_cast<int32_t>(measurer.line_height));
    // Breaks are put in as line feeds before measuring, so the measured size and the annotation
    // come from the same wrapped string.
    wrapped = WrapTextByCharacter(text, TextPinLineWidth(screen.Width()), TextPinMaxLines(screen.Height(), line_height),
                                  [&](std::wstring_view character) { return MeasureLineWidth(measurer, character); });
  }

  // The font size depends on the editor's view, so a provisional view has to be set before the
  // text can be measured and the real canvas sized.
  ResetEditor(g_editor);
  const uint8_t transparent[4] = {0, 0, 0, 0};
  UseSource(ConstPixelView(transparent, 1, 1), 4096, 4096);  // no size cap while measuring
  PixelSize measured =
      MeasureEditorText(wrapped, EditorFontPixels(style.size, g_editor.view), style.face, style.text_style);
  ImageSize size = TextPinSize(measured.width, measured.height, style.size, screen.Width(), screen.Height());

  // All zero bytes make a fully transparent canvas. It must outlive the rendering in
  // FinishEditorPin, as the editor only refers to it.
  std::vector<uint8_t> canvas(static_cast<size_t>(size.width) * static_cast<size_t>(size.height) * 4, 0);
  UseSource(ConstPixelView(canvas.data(), size.width, size.height), size.width, size.height);
  // Puts the style's alpha in the top byte: colour 0x112233 with alpha 128 becomes 0x80112233.
  ColourValue colour = (style.colour & 0x00FFFFFFu) | (static_cast<uint32_t>(style.alpha & 0xFF) << 24);
  // The offset of 16 leaves the left and top half of the 32 pixels TextPinSize adds to each
  // dimension.
  AddText(g_editor, wrapped, 16, 16, colour, style.size, style.face, style.text_style);
  FinishEditorPin(true, cursor);
  EndEditorPin();
}

}  // namespace

std::optional<ClipboardPixels> ReadClipboardPixels() {
  if (!OpenClipboard(nullptr)) return std::nullopt;
  std::optional<ClipboardPixels> pixels = ReadDib();
  if (!pixels) pixels = ReadDeviceBitmap();
  CloseClipboard();
  return pixels;
}

Gdiplus::Bitmap* ReadClipboardImage() {
  std::optional<ClipboardPixels> pixels = ReadClipboardPixels();
  if (!pixels) return nullptr;
  auto* bitmap = new Gdiplus::Bitmap(pixels->width, pixels->height, PixelFormat32bppARGB);  // null without memory
  if (bitmap == nullptr) return nullptr;
  Gdiplus::Rect all(0, 0, pixels->width, pixels->height);
  Gdiplus::BitmapData data{};
  // A GDI+ constructor reports failure only through the status, so it is checked before the pixels
  // are locked.
  if (bitmap->GetLastStatus() != Gdiplus::Ok ||
      bitmap->LockBits(&all, Gdiplus::ImageLockModeWrite, PixelFormat32bppARGB, &data) != Gdiplus::Ok) {
    delete bitmap;
    return nullptr;
  }
  const size_t row = static_cast<size_t>(pixels->width) * 4;
  // Copied row by row because GDI+ sets the stride, which need not equal width * 4.
  for (int32_t y = 0; y < pixels->height; ++y)
    std::memcpy(static_cast<uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                pixels->bgra.data() + row * static_cast<size_t>(y), row);
  bitmap->UnlockBits(&data);
  return bitmap;
}

namespace {

void PinClipboardContent(std::optional<Point> cursor) {
  // An image wins over text when the clipboard holds both.
  if (std::optional<ClipboardPixels> image = ReadClipboardPixels()) {
    PinImage(*image, cursor);
    return;
  }
  std::wstring text = ReadClipboardText();
  if (IsBlankClipboardText(text)) {
    ShowTrayMessageBox(Tr(L"剪贴板里没有可钉的文字或图片"), MB_OK | MB_ICONINFORMATION);
    return;
  }
  PinText(text, cursor);
}

}  // namespace

void PinClipboard(std::optional<Point> cursor) {
  // The text picture is drawn with the overlay's editor: never while an overlay uses it.
  if (AskActivity(Request::kPinClipboard) != Outcome::kStart) return;
  try {
    PinClipboardContent(cursor);
  } catch (const std::bad_alloc&) {
    // Unwinding has already freed the local pixel buffers, so the editor must let go of its view
    // of them before it is used again.
    EndEditorPin();  // a picture too large for the memory left makes no pin
  }
}
