/*
 * Sends small files in the temp directory through both ways in: LoadPictureFile, for the decoded
 * pixels, and InsertPictureFromFile, for the record added to a local EditorState. One test writes
 * a PNG and compares what is loaded byte by byte; the other gives paths that cannot load and
 * expects no record. Each test deletes the file it made as its last step.
 */
#include "editor/picture_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "editor/canvas_view.h"
#include "output/png_encoder.h"

namespace fs = std::filesystem;

TEST(EditorPictureFile, AnImageFileBecomesAPictureWithItsPixels) {
  const int32_t w = 5, h = 3;
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4);
  // The values wrap at 256 and differ between neighbouring bytes, so swapped channels or rows show
  // up. The alpha bytes vary too (122 for the first pixel), so a loaded 255 is not copied from
  // them.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 37 + 11);
  const fs::path file = fs::temp_directory_path() / L"quillet-picture-图.png";
  ASSERT_TRUE(WritePngFile(file.wstring().c_str(), pixels.data(), w, h));

  PictureBitmap picture = LoadPictureFile(file.wstring().c_str());
  ASSERT_FALSE(picture.Empty());
  ASSERT_EQ(picture.Width(), w);
  ASSERT_EQ(picture.Height(), h);
  const uint8_t* loaded = picture.Pixels();
  for (size_t i = 0; i < pixels.size(); i += 4) {
    EXPECT_EQ(loaded[i], pixels[i]);
    EXPECT_EQ(loaded[i + 1], pixels[i + 1]);
    EXPECT_EQ(loaded[i + 2], pixels[i + 2]);
    EXPECT_EQ(loaded[i + 3], 255) << "the file is opaque RGB";
  }

  EditorState editor;
  SetView(editor.view, ViewRectF{0, 0, 200, 100}, 1, 0, 0, 200, 100);
  EXPECT_TRUE(InsertPictureFromFile(editor, file.wstring().c_str(), 0xFF0000FF));
  ASSERT_EQ(editor.list.records.size(), 1u);
  EXPECT_EQ(editor.list.records[0].kind, AnnotationKind::Picture);
  fs::remove(file);
}

TEST(EditorPictureFile, AFileThatDoesNotLoadAddsNothing) {
  const fs::path not_an_image = fs::temp_directory_path() / L"quillet-not-an-image.png";
  { FILE* f = _wfopen(not_an_image.wstring().c_str(), L"wb"); fputs("plain text", f); fclose(f); }
  EditorState editor;
  SetView(editor.view, ViewRectF{0, 0, 200, 100}, 1, 0, 0, 200, 100);
  // One path exists but holds no image, the other does not exist.
  for (const fs::path& path : {not_an_image, fs::temp_directory_path() / L"quillet-missing.png"}) {
    EXPECT_TRUE(LoadPictureFile(path.wstring().c_str()).Empty());
    EXPECT_FALSE(InsertPictureFromFile(editor, path.wstring().c_str(), 0xFF0000FF));
  }
  EXPECT_FALSE(InsertPictureFromFile(editor, L"", 0xFF0000FF));
  EXPECT_TRUE(editor.list.records.empty());
  fs::remove(not_an_image);
}
