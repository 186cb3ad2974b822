/*
 * Reads an image file through GDI+, copies it into a PictureBitmap and passes that to
 * InsertPicture; an empty PictureBitmap is how each failure travels from the loader to the caller.
 */
#include "editor/picture_file.h"

#include <windows.h>
#include <gdiplus.h>

#include <cstring>

#include "editor/annotation_add.h"

PictureBitmap LoadPictureFile(const wchar_t* path) {
  if (path == nullptr || *path == 0) return {};
  Gdiplus::Bitmap file(path);
  if (file.GetLastStatus() != Gdiplus::Ok) return {};
  const int32_t width = static_cast<int32_t>(file.GetWidth()), height = static_cast<int32_t>(file.GetHeight());
  if (width <= 0 || height <= 0) return {};
  PictureBitmap picture = PictureBitmap::Create(width, height);
  if (picture.Empty()) return {};
  Gdiplus::Rect all(0, 0, width, height);
  Gdiplus::BitmapData data{};
  if (file.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok) return {};
  PixelView target = picture.View();
  // Rows are copied one by one because the locked block has its own stride. The signed offset also
  // works for a negative stride, where later rows lie at lower addresses.
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(target.Row(y), static_cast<const uint8_t*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride,
                target.Stride());
  file.UnlockBits(&data);
  return picture;
}

bool InsertPictureFromFile(EditorState& editor, const wchar_t* path, ColourValue colour) {
  PictureBitmap picture = LoadPictureFile(path);
  if (picture.Empty()) return false;
  return InsertPicture(editor, std::move(picture), colour);
}
