/*
 * Checks WritePngFile from the exact bytes of a one-pixel file up to large images, and then its
 * behaviour when it must refuse or when writing fails. Most content tests go through
 * EncodeToBytes, which writes a file and reads it back, and ExpectValidPngOf, which walks the
 * chunks and compares libpng's pixels with the input. Every test works in its own ScratchDir, so
 * no files are shared. The last test also lowers the file-size limit, which applies to the whole
 * process, so nothing else should be writing files alongside it.
 */
#include "output/png_encoder.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/core/png_test_support.h"

namespace {

using namespace png_test;

// Takes ints so that hex values, characters and decimals can stand in one list without narrowing
// errors; each is cut to its low byte.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
  std::vector<uint8_t> out;
  for (int v : values) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// Does no range check. Callers first assert the file size, which keeps every slice inside the
// file.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& file, size_t offset, size_t length) {
  return std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + length);
}

uint32_t ChunkCrc(const std::vector<uint8_t>& file, const Chunk& chunk) {
  return static_cast<uint32_t>(crc32_z(0, &file[chunk.data_offset - 4], 4 + size_t{chunk.length}));
}

std::vector<uint8_t> Inflate(const uint8_t* data, size_t length, size_t expected_length) {
  // The spare byte exposes a stream that is too long: one extra byte gives a longer result, and
  // more than that makes uncompress fail and the result empty. Either way the comparison with the
  // expected rows fails.
  std::vector<uint8_t> out(expected_length + 1);
  uLongf out_length = out.size();
  if (uncompress(out.data(), &out_length, data, length) != Z_OK) return {};
  out.resize(out_length);
  return out;
}

// Encodes into the scratch folder and reads the file back; empty when the encoder failed.
std::vector<uint8_t> EncodeToBytes(const ScratchDir& dir, const std::vector<uint8_t>& pixels, uint32_t width,
                                   uint32_t height, const char* name = "image.png") {
  fs::path path = dir.path() / name;
  if (!WritePngFile(path.wstring().c_str(), pixels.data(), width, static_cast<int32_t>(height))) return {};
  return ReadBytes(path);
}

// Exactly IHDR, IDAT, IEND, the file 57 + N bytes long, and libpng reads back the pixels.
void ExpectValidPngOf(const std::vector<uint8_t>& file, const std::vector<uint8_t>& pixels, uint32_t width,
                      uint32_t height) {
  std::optional<std::vector<Chunk>> chunks = ReadChunks(file);
  // A failed ASSERT leaves only this helper, not the test that called it, so a loop over sizes
  // goes on to its next case.
  ASSERT_TRUE(chunks.has_value());
  ASSERT_EQ(chunks->size(), 3u);
  EXPECT_EQ((*chunks)[0].type, "IHDR");
  EXPECT_EQ((*chunks)[1].type, "IDAT");
  EXPECT_EQ((*chunks)[2].type, "IEND");
  // The 57 bytes are the signature (8), the whole IHDR chunk (12 + 13), the framing of IDAT (12)
  // and the empty IEND (12).
  EXPECT_EQ(file.size(), 57 + size_t{(*chunks)[1].length});

  Decoded decoded = DecodeWithLibpng(file);
  ASSERT_TRUE(decoded.ok);
  EXPECT_TRUE(decoded.clean);
  EXPECT_FALSE(decoded.has_alpha);
  EXPECT_EQ(decoded.width, width);
  EXPECT_EQ(decoded.height, height);
  // Compared inside EXPECT_TRUE so that a mismatch prints the short message and not two whole
  // images. Alpha is set to 255 first because the file stores none.
  EXPECT_TRUE(decoded.bgra == Opaque(pixels)) << "decoded pixels differ from the input";
}

}  // namespace

TEST(PngFile, OnePixelIsLaidOutByteForByte) {
  ScratchDir dir;
  std::vector<uint8_t> pixel = Bytes({0x10, 0x20, 0x30, 0x40});
  std::vector<uint8_t> file = EncodeToBytes(dir, pixel, 1, 1);
  ASSERT_GE(file.size(), 57u);
  // IDAT starts at 8 + 25 = 33 with its length. Its type is then at 37, its data at 41, its CRC at
  // 41 + n and IEND at 45 + n.
  const size_t n = BigEndian32(&file[33]);
  ASSERT_EQ(file.size(), 57 + n);

  EXPECT_EQ(Slice(file, 0, 8), Bytes({0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}));
  EXPECT_EQ(Slice(file, 8, 21), Bytes({0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 2, 0, 0, 0}));
  // A chunk's CRC covers its type and data but not its length: here 4 + 13 = 17 bytes from offset
  // 12.
  EXPECT_EQ(BigEndian32(&file[29]), crc32_z(0, &file[12], 17));
  EXPECT_EQ(Slice(file, 37, 4), Bytes({'I', 'D', 'A', 'T'}));
  EXPECT_EQ(BigEndian32(&file[41 + n]), crc32_z(0, &file[37], 4 + n));
  EXPECT_EQ(Slice(file, 45 + n, 12), Bytes({0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82}));

  // The zlib stream: level-8 header, the one filtered row, Adler-32 of 00 30 20 10.
  EXPECT_EQ(Slice(file, 41, 2), Bytes({0x78, 0xDA}));
  // The input is blue, green, red, alpha. The row is a 0 filter byte, then 30 20 10 as red, green,
  // blue, with the alpha 40 dropped.
  EXPECT_EQ(Inflate(&file[41], n, 4), Bytes({0x00, 0x30, 0x20, 0x10}));
  // The low sum starts at 1 and goes 01, 31, 51, 61; the high sum adds up those values as 01, 32,
  // 83, E4. The high half is stored first, giving 00 E4 00 61.
  EXPECT_EQ(Slice(file, 41 + n - 4, 4), Bytes({0x00, 0xE4, 0x00, 0x61}));

  ExpectValidPngOf(file, pixel, 1, 1);
}

TEST(PngFile, FullHdHeaderAndZlibStreamCarryTheFilteredRows) {
  ScratchDir dir;
  const uint32_t width = 1920, height = 1080;
  std::vector<uint8_t> pixels = MakePixels(width, height, 7);
  std::vector<uint8_t> file = EncodeToBytes(dir, pixels, width, height);
  ASSERT_GE(file.size(), 57u);
  const size_t n = BigEndian32(&file[33]);
  ASSERT_EQ(file.size(), 57 + n);

  EXPECT_EQ(Slice(file, 16, 13), Bytes({0x00, 0x00, 0x07, 0x80, 0x00, 0x00, 0x04, 0x38, 0x08, 0x02, 0x00, 0x00, 0x00}));
  EXPECT_EQ(Slice(file, 41, 2), Bytes({0x78, 0xDA}));
  std::vector<uint8_t> rows = FilteredRows(pixels, width, height);
  // Adler-32 starts from 1, not 0, and is taken over the uncompressed rows, filter bytes included.
  uint32_t adler = static_cast<uint32_t>(adler32_z(1, rows.data(), rows.size()));
  EXPECT_EQ(BigEndian32(&file[41 + n - 4]), adler);
  EXPECT_TRUE(Inflate(&file[41], n, rows.size()) == rows) << "the stream does not inflate to the filtered rows";
}

TEST(PngFile, DecodesToTheInputPixelsAtEverySize) {
  struct Case {
    uint32_t width, height;
    Content content;
  };
  const Case cases[] = {
      {1, 1, Content::kNoise},      {2, 1, Content::kNoise},   {1, 2, Content::kNoise},
      {3, 3, Content::kGradient},   {7, 5, Content::kNoise},   {255, 3, Content::kMixed},
      {1001, 17, Content::kMixed},  {4099, 1, Content::kNoise}, {1, 700, Content::kGradient},
      {640, 480, Content::kFlat},   {3840, 2160, Content::kMixed},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    // The seed comes from the size, so a failing case repeats exactly: 7 x 5 uses 7 * 31 + 5 =
    // 222.
    std::vector<uint8_t> pixels = MakePixels(c.width, c.height, c.width * 31 + c.height, c.content);
    std::vector<uint8_t> file = EncodeToBytes(dir, pixels, c.width, c.height);
    ExpectValidPngOf(file, pixels, c.width, c.height);
  }
}

TEST(PngFile, ImagesDifferingOnlyInAlphaGiveIdenticalFiles) {
  ScratchDir dir;
  std::vector<uint8_t> pixels = MakePixels(61, 29, 3);
  std::vector<uint8_t> other = pixels;
  // Changes every alpha byte. For i = 3, 7, 11 and so on, i * 7 ends in the bits 01, so the XOR
  // leaves bit 1 as the complement inverted it, and no byte can come out equal to the old one.
  for (size_t i = 3; i < other.size(); i += 4) other[i] = static_cast<uint8_t>(~other[i] ^ (i * 7));
  std::vector<uint8_t> a = EncodeToBytes(dir, pixels, 61, 29, "a.png");
  std::vector<uint8_t> b = EncodeToBytes(dir, other, 61, 29, "b.png");
  // Two failed encodes would both be empty and compare equal, so success is checked first.
  ASSERT_FALSE(a.empty());
  EXPECT_TRUE(a == b);
}

TEST(PngFile, ReplacesAnExistingLongerFileWhole) {
  ScratchDir dir;
  fs::path path = dir.path() / "same.png";
  // Far longer than the new file. Leftover bytes after IEND would stop the chunks from filling the
  // file exactly, and ReadChunks would return none.
  WriteText(path, std::string(100000, 'x'));
  std::vector<uint8_t> pixel = Bytes({1, 2, 3, 4});
  ASSERT_TRUE(WritePngFile(path.wstring().c_str(), pixel.data(), 1, 1));
  ExpectValidPngOf(ReadBytes(path), pixel, 1, 1);
}

TEST(PngFile, WideNamesReachTheFileSystemAsUtf8) {
  ScratchDir dir;
  std::wstring path = dir.path().wstring() + L"/截图 ü.png";
  std::vector<uint8_t> pixel = Bytes({1, 2, 3, 4});
  ASSERT_TRUE(WritePngFile(path.c_str(), pixel.data(), 1, 1));
  // The expected name is spelled in raw UTF-8 bytes, so this check does not depend on the wide
  // conversion being tested.
  EXPECT_TRUE(fs::exists(dir.path() / std::string("\xE6\x88\xAA\xE5\x9B\xBE \xC3\xBC.png")));
}

// Nothing is touched before the image is compressed: a refusal leaves the file the
// path names as it was and creates nothing.
TEST(PngFile, RefusalsTouchNothing) {
  ScratchDir dir;
  const fs::path kept = dir.path() / "kept.png";
  // Must outlive the cases, which hold only its c_str() pointer.
  const std::wstring kept_path = kept.wstring();
  // Sixteen bytes hold four pixels, so 1 x 4 would fit and only the sign can be the reason to
  // refuse height -4. The huge widths must be refused before any pixel is read, since the buffer
  // is far too small for them.
  std::vector<uint8_t> pixels(16, 0x55);
  struct Case {
    const char* what;
    const wchar_t* path;
    const uint8_t* pixels;
    uint32_t width;
    int32_t height;
  };
  const Case cases[] = {
      {"null path", nullptr, pixels.data(), 1, 1},
      {"empty path", L"", pixels.data(), 1, 1},
      {"width 0", kept_path.c_str(), pixels.data(), 0, 1},
      {"width 134217728", kept_path.c_str(), pixels.data(), kPngMaxWidth + 1, 1},
      {"width 0xFFFFFFFF", kept_path.c_str(), pixels.data(), 0xFFFFFFFFu, 1},
      {"null pixels", kept_path.c_str(), nullptr, 1, 1},
      {"height 0", kept_path.c_str(), pixels.data(), 1, 0},
      {"negative height", kept_path.c_str(), pixels.data(), 1, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Written afresh for each case, so a file damaged by one case cannot affect the next.
    WriteText(kept, "kept");
    EXPECT_FALSE(WritePngFile(c.path, c.pixels, c.width, c.height));
    EXPECT_EQ(ReadText(kept), "kept");
    // The one entry is kept.png; a leftover temporary file would raise the count.
    EXPECT_EQ(dir.Entries().size(), 1u);
  }
}

// A path that cannot be opened: false, nothing created and nothing deleted.
TEST(PngFile, UnopenablePathsLeaveTheFileSystemAsItWas) {
  ScratchDir dir;
  WriteText(dir.path() / "plain.txt", "plain");
  fs::create_directory(dir.path() / "folder.png");
  struct Case {
    const char* what;
    fs::path path;
  };
  const Case cases[] = {
      {"folder does not exist", dir.path() / "missing" / "a.png"},
      {"parent is a file", dir.path() / "plain.txt" / "a.png"},
      {"path is a folder", dir.path() / "folder.png"},
  };
  // The image itself is valid, so the path is the only reason for these calls to fail.
  std::vector<uint8_t> pixels = MakePixels(9, 4, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(WritePngFile(c.path.wstring().c_str(), pixels.data(), 9, 4));
    EXPECT_EQ(dir.Entries().size(), 2u);
    EXPECT_EQ(ReadText(dir.path() / "plain.txt"), "plain");
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder.png"));
  }
}

// A file-size limit makes the disk refuse bytes part-way: a small file fails only when
// the close flushes it, a large one already on the IDAT write. Either way the file,
// and the older file that the path named, are gone.
TEST(PngFile, FailedWriteOrCloseDeletesTheFile) {
  struct Case {
    const char* what;
    uint32_t width, height;
  };
  const Case cases[] = {{"close fails", 1, 1}, {"IDAT write comes back short", 200, 100}};
  ScratchDir dir;
  const fs::path path = dir.path() / "short.png";

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default, passing the limit raises SIGXFSZ, which ends the process. With the signal ignored
  // the write just fails and the encoder gets to handle the error.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(path, "an older file");
    // Noise hardly compresses. The large case has 100 rows of 601 bytes, about 60 KB, too much to
    // sit in a stream buffer until the close, whereas the one-pixel file fits.
    std::vector<uint8_t> pixels = MakePixels(c.width, c.height, 11, Content::kNoise);
    rlimit tight = saved;
    // Lowers only the soft limit. The hard limit stays as it was, which is what allows the old
    // value to be put back without privileges.
    tight.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    bool written = WritePngFile(path.wstring().c_str(), pixels.data(), c.width, static_cast<int32_t>(c.height));
    // Restored before any check runs, because the limit would also cut off test output that goes
    // to a file.
    setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_FALSE(written);
    EXPECT_FALSE(fs::exists(path));
  }
  signal(SIGXFSZ, old_handler);
}
