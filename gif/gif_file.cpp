// Opening the GIF file by a path of any characters.
#include <cstdio>
#include <filesystem>

#include "gif/gif_encoder.h"

std::FILE* OpenGifFile(const std::filesystem::path& path) {
#ifdef _WIN32
  // The narrow C runtime names only the ANSI code page; the wide one names every file.
  return _wfopen(path.c_str(), L"wb");
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

namespace {

template <typename Frames>
bool WriteWholeFile(const std::filesystem::path& path, const Frames& frames, int width, int height,
                    const std::vector<uint32_t>& palette, const GifEncodeOptions& options) {
  std::FILE* file = OpenGifFile(path);
  if (file == nullptr) return false;
  bool written = WriteGif(file, frames, width, height, palette, options);
  return std::fclose(file) == 0 && written;
}

}  // namespace

bool WriteGifFile(const std::filesystem::path& path, const std::vector<GifFrame>& frames, int width,
                  int height, const std::vector<uint32_t>& palette) {
  return WriteWholeFile(path, frames, width, height, palette, GifEncodeOptions{});
}

bool WriteGifFile(const std::filesystem::path& path, const GifFrameRefs& frames, int width, int height,
                  const std::vector<uint32_t>& palette, const GifEncodeOptions& options) {
  return WriteWholeFile(path, frames, width, height, palette, options);
}
