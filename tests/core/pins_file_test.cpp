/*
 * Checks the byte form of a saved pin in both directions: headers are encoded to bytes, and bytes,
 * often altered by hand, are read back. The tests build a file in memory from an encoded header
 * plus filler pixels, then cut it or overwrite fields at fixed offsets before handing it to the
 * reader. Damage to size, magic, version or length must give a specific problem, while odd field
 * values are brought into range and the file still loads.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "pins/pin_file_format.h"
#include "pins/pin_geometry.h"

namespace {

// The pixel count is independent of the size in the header, so a test can build a file whose
// header promises more than follows.
std::vector<uint8_t> FileOf(const PinFileHeader& h, size_t pixel_bytes, uint8_t fill = 0x5A) {
  PinHeaderBytes header = EncodePinHeader(h);
  std::vector<uint8_t> file(header.begin(), header.end());
  file.resize(file.size() + pixel_bytes, fill);
  return file;
}

// Writes little-endian, so 4 becomes 4, 0, 0, 0. There is no bounds check: at + 4 must not pass
// the end of the file.
void PutU32(std::vector<uint8_t>& f, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

TEST(PinFile, Version3ByteLayout) {
  PinFileHeader h;
  h.width = 2;
  h.height = 1;
  h.x = -5;
  h.y = 300;
  h.scale = 1.5f;
  h.tile = true;
  h.focus_x = 2;
  h.focus_y = 1;
  h.border_colour = 0x8236E8;
  h.opacity = 128;
  h.has_alpha = true;
  PinHeaderBytes b = EncodePinHeader(h);
  // Negative numbers are two's complement: -5 is FB FF FF FF. The tile flag at 28 takes a single
  // byte, so the fields after it sit unaligned, focus_x at 29 and focus_y at 33.
  const uint8_t expected[43] = {0x4E, 0x50, 0x4C, 0x51, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0,
                                0xFB, 0xFF, 0xFF, 0xFF, 0x2C, 0x01, 0, 0, 0x00, 0x00, 0xC0, 0x3F, 1,
                                2, 0, 0, 0, 1, 0, 0, 0, 0xE8, 0x36, 0x82, 0x00, 128, 1};
  EXPECT_EQ(0, std::memcmp(b.data(), expected, 43));
  // 1920 * 1080 * 4 = 8294400 pixel bytes plus the 43 of the header.
  EXPECT_EQ(kPinHeaderSize + PinPixelBytes(1920, 1080), 8294443u);

  std::vector<uint8_t> file = FileOf(h, 8);
  PinFileContents read = ReadPinFileBytes(file.data(), file.size());
  ASSERT_EQ(read.problem, PinFileProblem::kNone);
  h.version = 3;
  EXPECT_EQ(read.header, h);
  EXPECT_EQ(read.pixels, std::vector<uint8_t>(8, 0x5A));
}

TEST(PinFile, OlderVersionsStartPixelsEarlierWithDefaults) {
  PinFileHeader h;
  h.width = 1;
  h.height = 1;
  h.opacity = 90;
  h.has_alpha = true;
  // The newer fields sit at the end, so cutting the header's tail and changing the version gives
  // an older file. A reader that kept the version 3 offsets would take the first pixel byte for a
  // header field.
  std::vector<uint8_t> file = FileOf(h, 0);
  // Version 2: no has-alpha byte, pixels at 42.
  std::vector<uint8_t> v2(file.begin(), file.begin() + 42);
  PutU32(v2, 4, 2);
  v2.insert(v2.end(), {1, 2, 3, 4});
  PinFileContents r2 = ReadPinFileBytes(v2.data(), v2.size());
  ASSERT_EQ(r2.problem, PinFileProblem::kNone);
  EXPECT_EQ(r2.header.opacity, 90);
  EXPECT_FALSE(r2.header.has_alpha);
  EXPECT_EQ(r2.pixels, (std::vector<uint8_t>{1, 2, 3, 4}));
  // Version 1: no opacity byte either, pixels at 41, opacity 255.
  std::vector<uint8_t> v1(file.begin(), file.begin() + 41);
  PutU32(v1, 4, 1);
  v1.insert(v1.end(), {5, 6, 7, 8});
  PinFileContents r1 = ReadPinFileBytes(v1.data(), v1.size());
  ASSERT_EQ(r1.problem, PinFileProblem::kNone);
  EXPECT_EQ(r1.header.opacity, 255);
  EXPECT_EQ(r1.pixels, (std::vector<uint8_t>{5, 6, 7, 8}));
}

TEST(PinFile, DamagedFilesAreRefused) {
  PinFileHeader ok;
  ok.width = kPinMaxSide;
  ok.height = 1;
  std::vector<uint8_t> wide = FileOf(ok, PinPixelBytes(kPinMaxSide, 1));
  EXPECT_EQ(ReadPinFileBytes(wide.data(), wide.size()).problem, PinFileProblem::kNone);

  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    PinFileProblem problem;
  };
  std::vector<Case> cases;
  {
    PinFileHeader h = ok;
    h.width = kPinMaxSide + 1;
    // All the pixels the header asks for are present, so only the width can be the reason.
    cases.push_back({"one column too wide", FileOf(h, PinPixelBytes(kPinMaxSide + 1, 1)), PinFileProblem::kBadSize});
  }
  {
    PinFileHeader h = ok;
    h.width = 4;
    h.height = 0;
    cases.push_back({"height 0", FileOf(h, 64), PinFileProblem::kBadSize});
  }
  {
    // Also too short for its width, so this pins the order: the magic is judged before the length.
    std::vector<uint8_t> f = FileOf(ok, 16);
    f[0] = 'X';
    cases.push_back({"wrong magic", f, PinFileProblem::kWrongMagic});
  }
  {
    PinFileHeader h = ok;
    h.width = 3;
    h.height = 2;
    // 3 * 2 * 4 = 24 bytes are needed; one is missing.
    cases.push_back({"truncated pixels", FileOf(h, 23), PinFileProblem::kTruncatedPixels});
  }
  {
    PinFileHeader h = ok;
    h.width = kPinMaxSide;
    h.height = kPinMaxSide;  // a damaged header on a short file: refused before 4 GiB is allocated
    cases.push_back({"huge header, short file", FileOf(h, 100), PinFileProblem::kTruncatedPixels});
  }
  {
    std::vector<uint8_t> f = FileOf(ok, PinPixelBytes(kPinMaxSide, 1));
    PutU32(f, 4, 4);
    cases.push_back({"later version", f, PinFileProblem::kLaterVersion});
  }
  cases.push_back({"three bytes", {0x4E, 0x50, 0x4C}, PinFileProblem::kShort});
  {
    std::vector<uint8_t> f = FileOf(ok, 0);
    f.resize(20);  // header ends inside the size fields' successors: the pixels cannot follow
    cases.push_back({"header cut short", f, PinFileProblem::kTruncatedPixels});
  }
  for (const Case& c : cases) {
    PinFileContents r = ReadPinFileBytes(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(r.problem, c.problem) << c.name;
    EXPECT_TRUE(r.pixels.empty()) << c.name;
  }
}

TEST(PinFile, TileFlagAndOutOfRangeValues) {
  PinFileHeader h;
  h.width = 1;
  h.height = 1;
  std::vector<uint8_t> f = FileOf(h, 4);
  f[28] = 2;     // any non-zero tile byte is a tile
  f[41] = 3;     // opacity below the program's floor
  // NaN compares false with everything, so it is tried apart from the scales that are merely too
  // large or too small.
  PutU32(f, 24, 0x7FC00000);  // scale NaN
  PinFileContents r = ReadPinFileBytes(f.data(), f.size());
  ASSERT_EQ(r.problem, PinFileProblem::kNone);
  EXPECT_TRUE(r.header.tile);
  EXPECT_EQ(r.header.opacity, 26);
  EXPECT_FLOAT_EQ(r.header.scale, 1.0f);
  // A damaged position or focus is brought into range: far off-screen at most, focus inside.
  PutU32(f, 16, 0x7FFFFFF0);
  PutU32(f, 20, 0x80000005);
  // focus_x is far past the 1-pixel width and ends at 1; focus_y reads as -256 and ends at 0.
  PutU32(f, 29, 0x7FFFFFFF);
  PutU32(f, 33, 0xFFFFFF00);
  r = ReadPinFileBytes(f.data(), f.size());
  EXPECT_EQ(r.header.x, kPinMaxCoordinate);
  EXPECT_EQ(r.header.y, -kPinMaxCoordinate);
  EXPECT_EQ(r.header.focus_x, 1);
  EXPECT_EQ(r.header.focus_y, 0);
  h.scale = 50.0f;
  f = FileOf(h, 4);
  EXPECT_FLOAT_EQ(ReadPinFileBytes(f.data(), f.size()).header.scale, 6.0f);
  h.scale = 0.0f;
  f = FileOf(h, 4);
  EXPECT_FLOAT_EQ(ReadPinFileBytes(f.data(), f.size()).header.scale, 0.1f);
}

TEST(PinFile, Names) {
  EXPECT_EQ(PinFileName(12), "pin_12.bin");
  EXPECT_EQ(PinFileIndexFromName("pin_0.bin"), 0u);
  EXPECT_EQ(PinFileIndexFromName("pin_63.bin"), 63u);
  // A leading zero is refused, since pin_01 would be a second name for index 1.
  for (const char* bad : {"pin_.bin", "pin_01.bin", "pin_x.bin", "pin_1.bin.tmp", "pin_1.bi", "~pin_1.tmp"})
    EXPECT_FALSE(PinFileIndexFromName(bad)) << bad;
  EXPECT_TRUE(IsPinTempFileName(PinTempFileName(4)));
}

}  // namespace
