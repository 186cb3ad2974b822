#pragma once
// Helpers shared by the PNG encoder tests: a scratch folder, reading files back,
// walking PNG chunks and decoding with libpng (a decoder we did not write).
#include <png.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace png_test {

namespace fs = std::filesystem;

class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "quillet_png_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const fs::path& path() const { return path_; }
  std::vector<fs::path> Entries() const {
    std::vector<fs::path> names;
    for (const auto& entry : fs::recursive_directory_iterator(path_)) names.push_back(entry.path());
    return names;
  }

 private:
  fs::path path_;
};

inline std::vector<uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const fs::path& path) {
  std::vector<uint8_t> bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

inline uint32_t BigEndian32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

struct Chunk {
  std::string type;
  size_t data_offset = 0;  // offset of the data in the file
  uint32_t length = 0;
};

// The chunks of a PNG file in order, or none when the signature is wrong or the
// chunks do not fill the file exactly.
inline std::optional<std::vector<Chunk>> ReadChunks(const std::vector<uint8_t>& file) {
  static const uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (file.size() < 8 || !std::equal(kSignature, kSignature + 8, file.begin())) return std::nullopt;
  std::vector<Chunk> chunks;
  size_t at = 8;
  while (at < file.size()) {
    if (file.size() - at < 12) return std::nullopt;
    Chunk chunk;
    chunk.length = BigEndian32(&file[at]);
    chunk.type.assign(reinterpret_cast<const char*>(&file[at + 4]), 4);
    chunk.data_offset = at + 8;
    if (file.size() - at - 12 < chunk.length) return std::nullopt;
    chunks.push_back(chunk);
    at += 12 + size_t{chunk.length};
  }
  return chunks;
}

struct Decoded {
  bool ok = false;
  uint32_t width = 0;
  uint32_t height = 0;
  bool has_alpha = false;
  bool clean = false;       // no libpng warning either
  std::vector<uint8_t> bgra;  // alpha 255 where the file has none
};

inline Decoded DecodeWithLibpng(const std::vector<uint8_t>& file) {
  Decoded out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) return out;
  out.width = image.width;
  out.height = image.height;
  out.has_alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  image.format = PNG_FORMAT_BGRA;
  out.bgra.resize(PNG_IMAGE_SIZE(image));
  out.ok = png_image_finish_read(&image, nullptr, out.bgra.data(), 0, nullptr) != 0;
  out.clean = image.warning_or_error == 0;
  png_image_free(&image);
  return out;
}

// The same pixels with every alpha byte 255: what a decoder of an RGB file gives back.
inline std::vector<uint8_t> Opaque(std::vector<uint8_t> bgra) {
  for (size_t i = 3; i < bgra.size(); i += 4) bgra[i] = 255;
  return bgra;
}

// Pixel blocks with the kinds of content a screenshot holds, reproducible from a seed.
enum class Content { kNoise, kFlat, kGradient, kMixed };

inline std::vector<uint8_t> MakePixels(uint32_t width, uint32_t height, uint32_t seed,
                                       Content content = Content::kMixed) {
  std::mt19937 random(seed);
  std::vector<uint8_t> pixels(size_t{width} * height * 4);
  const uint8_t flat[4] = {static_cast<uint8_t>(random()), static_cast<uint8_t>(random()),
                           static_cast<uint8_t>(random()), static_cast<uint8_t>(random())};
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      uint8_t* p = &pixels[(size_t{y} * width + x) * 4];
      Content here = content;
      if (content == Content::kMixed) here = static_cast<Content>(((x / 37) + (y / 23)) % 3);
      for (int c = 0; c < 4; ++c) {
        switch (here) {
          case Content::kNoise: p[c] = static_cast<uint8_t>(random()); break;
          case Content::kFlat: p[c] = flat[c]; break;
          default: p[c] = static_cast<uint8_t>(x * (c + 1) + y * (3 - c)); break;
        }
      }
    }
  }
  return pixels;
}

// What the compressor must be fed: per row a 0 filter byte then red, green, blue.
inline std::vector<uint8_t> FilteredRows(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t height) {
  std::vector<uint8_t> rows;
  rows.reserve(size_t{height} * (1 + 3 * size_t{width}));
  for (uint32_t y = 0; y < height; ++y) {
    rows.push_back(0);
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* p = &bgra[(size_t{y} * width + x) * 4];
      rows.insert(rows.end(), {p[2], p[1], p[0]});
    }
  }
  return rows;
}

}  // namespace png_test
