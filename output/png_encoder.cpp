#include "output/png_encoder.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

namespace {

// zlib's level 8 with lazy matching and the default strategy; its header reads 78 DA.
constexpr int kDeflateLevel = 8;
constexpr int kWindowBits = 15;
constexpr int kMemLevel = 8;
constexpr size_t kMaxChunkLength = 0x7FFFFFFF;
constexpr uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};

struct Block {
  std::unique_ptr<uint8_t, FreeDeleter> bytes;
  size_t size = 0;
  size_t capacity = 0;
};

// The compressed stream as a few blocks: the first sized up front, each later one as
// large as all before it. Blocks never move, so growing copies nothing and no part of
// the stream is ever held twice.
struct CompressedStream {
  static constexpr size_t kMaxBlocks = 48;  // sizes double: far beyond any address space
  Block blocks[kMaxBlocks];
  size_t count = 0;
  size_t total = 0;

  bool AddBlock(size_t capacity) {
    if (count == kMaxBlocks) return false;
    Block& block = blocks[count];
    block.bytes.reset(static_cast<uint8_t*>(std::malloc(capacity)));
    if (block.bytes == nullptr) return false;
    block.capacity = capacity;
    ++count;
    return true;
  }
  Block& Last() { return blocks[count - 1]; }
};

// Frees zlib's compressor state (about a quarter of a megabyte, on the heap) on every path.
struct DeflateStream {
  z_stream z{};
  bool ready = false;
  ~DeflateStream() {
    if (ready) deflateEnd(&z);
  }
};

// Points zlib's output at the free end of the last block, adding a block when it is full.
bool PointOutputAt(z_stream& z, CompressedStream& out) {
  if (out.Last().size == out.Last().capacity && !out.AddBlock(std::max<size_t>(out.total, 64 * 1024))) {
    return false;
  }
  Block& block = out.Last();
  z.next_out = block.bytes.get() + block.size;
  z.avail_out = static_cast<uInt>(std::min<size_t>(block.capacity - block.size, UINT32_MAX));
  return true;
}

void CollectOutput(const z_stream& z, CompressedStream& out) {
  Block& block = out.Last();
  size_t now = static_cast<size_t>(z.next_out - block.bytes.get());
  out.total += now - block.size;
  block.size = now;
}

bool CompressAll(z_stream& z, CompressedStream& out, const uint8_t* data, size_t length) {
  z.next_in = const_cast<Bytef*>(data);
  z.avail_in = static_cast<uInt>(length);
  while (z.avail_in > 0) {
    if (!PointOutputAt(z, out)) return false;
    int status = deflate(&z, Z_NO_FLUSH);
    CollectOutput(z, out);
    if (status != Z_OK) return false;
  }
  return true;
}

bool FinishStream(z_stream& z, CompressedStream& out) {
  for (;;) {
    if (!PointOutputAt(z, out)) return false;
    int status = deflate(&z, Z_FINISH);
    CollectOutput(z, out);
    if (status == Z_STREAM_END) return true;
    if (status != Z_OK) return false;
  }
}

void FillRow(uint8_t* rgb, const uint8_t* bgra, uint32_t width) {
  for (uint32_t x = 0; x < width; ++x, rgb += 3, bgra += 4) {
    rgb[0] = bgra[2];
    rgb[1] = bgra[1];
    rgb[2] = bgra[0];
  }
}

// Rows go to the compressor one at a time through one reused row buffer, so the
// uncompressed image never exists as a whole; only the compressed stream is kept.
bool CompressImageData(const uint8_t* pixels, uint32_t width, int32_t height, CompressedStream& out) {
  DeflateStream stream;
  if (deflateInit2(&stream.z, kDeflateLevel, Z_DEFLATED, kWindowBits, kMemLevel, Z_DEFAULT_STRATEGY) != Z_OK) {
    return false;
  }
  stream.ready = true;
  if (!out.AddBlock(static_cast<size_t>(width) * static_cast<size_t>(height) / 2 + 1024)) return false;

  const size_t row_length = 3 * static_cast<size_t>(width) + 1;
  std::unique_ptr<uint8_t, FreeDeleter> row(static_cast<uint8_t*>(std::malloc(row_length)));
  if (row == nullptr) return false;
  row.get()[0] = 0;  // filter type None, the same for every row

  const size_t stride = static_cast<size_t>(width) * 4;
  for (int32_t y = 0; y < height; ++y) {
    FillRow(row.get() + 1, pixels + stride * static_cast<size_t>(y), width);
    if (!CompressAll(stream.z, out, row.get(), row_length)) return false;
  }
  return FinishStream(stream.z, out) && out.total > 0;
}

void PutBigEndian(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

FILE* OpenForWriting(const std::filesystem::path& path) {
#ifdef _WIN32
  return _wfopen(path.c_str(), L"wb");
#else
  return std::fopen(path.c_str(), "wb");
#endif
}

struct Bytes {
  const uint8_t* data;
  size_t size;
};

// One write of length and type, one per piece of data (none when empty), one of the CRC.
bool WriteChunk(FILE* file, const char* type, const Bytes* pieces, size_t count) {
  size_t length = 0;
  for (size_t i = 0; i < count; ++i) length += pieces[i].size;
  uint8_t head[8];
  PutBigEndian(head, static_cast<uint32_t>(length));
  std::memcpy(head + 4, type, 4);
  uLong crc = crc32_z(0, head + 4, 4);
  for (size_t i = 0; i < count; ++i) crc = crc32_z(crc, pieces[i].data, pieces[i].size);
  uint8_t tail[4];
  PutBigEndian(tail, static_cast<uint32_t>(crc));

  if (std::fwrite(head, 1, sizeof head, file) != sizeof head) return false;
  for (size_t i = 0; i < count; ++i) {
    if (pieces[i].size > 0 && std::fwrite(pieces[i].data, 1, pieces[i].size, file) != pieces[i].size) return false;
  }
  return std::fwrite(tail, 1, sizeof tail, file) == sizeof tail;
}

bool WriteFileParts(FILE* file, uint32_t width, int32_t height, const CompressedStream& idat) {
  uint8_t header[13];
  PutBigEndian(header, width);
  PutBigEndian(header + 4, static_cast<uint32_t>(height));
  header[8] = 8;   // bit depth
  header[9] = 2;   // truecolour RGB
  header[10] = 0;  // deflate
  header[11] = 0;  // adaptive filtering method (only None is used)
  header[12] = 0;  // no interlace
  const Bytes ihdr[] = {{header, sizeof header}};
  Bytes data[CompressedStream::kMaxBlocks];
  for (size_t i = 0; i < idat.count; ++i) data[i] = {idat.blocks[i].bytes.get(), idat.blocks[i].size};
  return std::fwrite(kSignature, 1, sizeof kSignature, file) == sizeof kSignature &&
         WriteChunk(file, "IHDR", ihdr, 1) && WriteChunk(file, "IDAT", data, idat.count) &&
         WriteChunk(file, "IEND", nullptr, 0);
}

std::optional<std::filesystem::path> ToFilePath(const wchar_t* path) {
  if (path == nullptr || path[0] == 0) return std::nullopt;
  try {
#ifdef _WIN32
    return std::filesystem::path(path);
#else
    // wchar_t holds UTF-32 here; going through char32_t makes the name UTF-8 whatever
    // the C locale says.
    std::u32string text(path, path + std::wcslen(path));
    return std::filesystem::path(text);
#endif
  } catch (...) {
    return std::nullopt;  // not representable as a file name here
  }
}

}  // namespace

bool WritePngFile(const wchar_t* path, const uint8_t* pixels, uint32_t width, int32_t height) {
  if (width == 0 || width > kPngMaxWidth || pixels == nullptr || height <= 0) return false;
  std::optional<std::filesystem::path> file_path = ToFilePath(path);
  if (!file_path) return false;

  CompressedStream idat;
  if (!CompressImageData(pixels, width, height, idat)) return false;
  // A chunk longer than PNG allows can never be written; finding out before the open
  // keeps whatever file the path names today.
  if (idat.total > kMaxChunkLength) return false;

  FILE* file = OpenForWriting(*file_path);
  if (file == nullptr) return false;
  bool written = WriteFileParts(file, width, height, idat);
  bool closed = std::fclose(file) == 0;
  if (written && closed) return true;
  std::error_code ignored;
  std::filesystem::remove(*file_path, ignored);
  return false;
}
