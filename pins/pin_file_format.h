#pragma once
// The pin file: a 43-byte little-endian header (version 3) and the BGRA pixels, top row first.
// Versions 1 and 2 are read too (no opacity byte / no has-alpha byte); a later version is not
// read at all (a newer program's file is neither shown garbled nor rewritten). Files are outside
// input: the size fields are checked against the file's length before a pixel block is
// allocated, and a stored scale, opacity, position or tile focus outside the program's ranges is
// clamped. Portable.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr uint32_t kPinFileMagic = 0x514C504E;  // 'QLPN', bytes 4E 50 4C 51
constexpr uint32_t kPinFileVersion = 3;
constexpr size_t kPinHeaderSize = 43;
// Every side the program can pin: a long page (30000 rows), a clipboard image (19999) or a
// capture of the virtual screen, whose coordinates Windows keeps within 16 bits.
constexpr uint32_t kPinMaxSide = 32768;
constexpr size_t kPinFilesRestored = 64;

struct PinFileHeader {
  uint32_t version = kPinFileVersion;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t x = 0;
  int32_t y = 0;
  float scale = 1.0f;
  bool tile = false;
  int32_t focus_x = 0;
  int32_t focus_y = 0;
  uint32_t border_colour = 0;
  uint8_t opacity = 255;
  bool has_alpha = false;
  friend bool operator==(const PinFileHeader&, const PinFileHeader&) = default;
};

using PinHeaderBytes = std::array<uint8_t, kPinHeaderSize>;

// Version 3 header bytes (the header's version field is ignored).
PinHeaderBytes EncodePinHeader(const PinFileHeader& header);

// Where the pixels start for a file version: 41 up to version 1, 42 for 2, 43 from 3.
size_t PinPixelOffset(uint32_t version);
size_t PinPixelBytes(uint32_t width, uint32_t height);

enum class PinFileProblem { kNone, kShort, kWrongMagic, kLaterVersion, kBadSize, kTruncatedPixels };

struct ParsedPinHeader {
  PinFileProblem problem = PinFileProblem::kNone;
  PinFileHeader header;
  size_t pixel_offset = 0;
};

// Reads the header from the first bytes of a file of `file_size` bytes (`prefix` holds
// min(file_size, 43) of them). Missing fields keep their defaults. Succeeds only when the magic
// is right, the version at most 3, both sides are 1 .. kPinMaxSide and the file holds the whole
// pixel block; the stored scale is clamped to 0.1 .. 6.0 (1.0 when not a number), the opacity
// raised to 26, the position kept within +-kPinMaxCoordinate and the tile focus inside the image.
ParsedPinHeader ParsePinHeader(const uint8_t* prefix, size_t prefix_size, uint64_t file_size);

// A whole file in memory: header and pixels, or the problem.
struct PinFileContents {
  PinFileProblem problem = PinFileProblem::kNone;
  PinFileHeader header;
  std::vector<uint8_t> pixels;
};
PinFileContents ReadPinFileBytes(const uint8_t* data, size_t size);

// "pin_%zu.bin" and the index of a name in exactly that form (no leading zeros).
std::string PinFileName(size_t index);
std::optional<size_t> PinFileIndexFromName(const std::string& name);
// The file a process holds open, unshared, while it owns the folder.
constexpr const char* kPinsLockFileName = "pins.lock";
// The temporary name a file is written under before it replaces pin_<index>.bin.
std::string PinTempFileName(size_t index);
bool IsPinTempFileName(const std::string& name);
