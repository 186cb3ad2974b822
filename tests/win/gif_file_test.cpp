// Saving a recording on Windows: the save folder and file name may hold any characters.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <vector>

#include "gif/gif_encoder.h"

namespace {

GifFrame Frame(int width, int height, uint8_t shade) {
  // The shade goes into all four bytes of a pixel, then the loop sets the fourth one, alpha, back
  // to 255.
  GifFrame frame(static_cast<size_t>(width) * height * 4, shade);
  for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;
  return frame;
}

std::vector<uint8_t> ReadAll(const std::filesystem::path& path) {
  std::vector<uint8_t> bytes;
  std::FILE* file = _wfopen(path.c_str(), L"rb");
  // A file that can't be opened gives an empty vector, the same result as an empty file.
  if (file == nullptr) return bytes;
  for (int c; (c = std::fgetc(file)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
  std::fclose(file);
  return bytes;
}

}  // namespace

TEST(GifFile, WritesIntoAFolderAndNameOutsideTheAnsiCodePage) {
  const std::filesystem::path dir = std::filesystem::temp_directory_path() / L"Quillet 图片 \u00fc\u0101";
  // A folder left by an earlier run has to go first: create_directories returns false for one that
  // already exists, and the assertion would fail.
  std::filesystem::remove_all(dir);
  ASSERT_TRUE(std::filesystem::create_directories(dir));
  const std::filesystem::path path = dir / L"录屏_\U0001F600.gif";

  std::vector<GifFrame> frames = {Frame(24, 16, 0x40), Frame(24, 16, 0x40), Frame(24, 16, 0xC0)};
  std::vector<uint32_t> palette = BuildGifPalette(frames, 24, 16);
  ASSERT_TRUE(WriteGifFile(path, frames, 24, 16, palette));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(ReadAll(path), EncodeGif(frames, 24, 16, palette));

  // The parent folder doesn't exist, so the call has to report failure.
  EXPECT_FALSE(WriteGifFile(dir / L"无此目录" / L"a.gif", frames, 24, 16, palette));
  std::filesystem::remove_all(dir);
}
