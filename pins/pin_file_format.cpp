#include "pins/pin_file_format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "pins/pin_geometry.h"

namespace {

// Shifting byte by byte gives little-endian output on any processor: 0x01020304 is stored as 04 03
// 02 01.
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// Copies the bits instead of converting the value, so a scale comes back from the file exactly as
// it was.
uint32_t FloatBits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}
float BitsFloat(uint32_t v) {
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Reads fields in order while the prefix lasts; a field that does not fit keeps its default.
class FieldReader {
 public:
  FieldReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool U32(uint32_t& out) {
    // A failed read moves nothing: the offset and the caller's value stay as they were.
    if (offset_ + 4 > size_) return false;
    out = GetU32(data_ + offset_);
    offset_ += 4;
    return true;
  }
  bool U8(uint8_t& out) {
    if (offset_ + 1 > size_) return false;
    out = data_[offset_++];
    return true;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t offset_ = 0;
};

}  // namespace

PinHeaderBytes EncodePinHeader(const PinFileHeader& h) {
  PinHeaderBytes b{};
  PutU32(&b[0], kPinFileMagic);
  PutU32(&b[4], kPinFileVersion);
  PutU32(&b[8], h.width);
  PutU32(&b[12], h.height);
  PutU32(&b[16], static_cast<uint32_t>(h.x));
  PutU32(&b[20], static_cast<uint32_t>(h.y));
  PutU32(&b[24], FloatBits(h.scale));
  // One byte only, so the fields after it are not aligned to four: focus_x starts at 29. Byte-wise
  // writing makes that harmless.
  b[28] = h.tile ? 1 : 0;
  PutU32(&b[29], static_cast<uint32_t>(h.focus_x));
  PutU32(&b[33], static_cast<uint32_t>(h.focus_y));
  PutU32(&b[37], h.border_colour);
  b[41] = h.opacity;
  b[42] = h.has_alpha ? 1 : 0;
  return b;
}

// Version 0 counts as 1, and versions above 3 are read with the layout of 3.
size_t PinPixelOffset(uint32_t version) { return version <= 1 ? 41 : version == 2 ? 42 : kPinHeaderSize; }

// For the largest accepted sides this is 16384 * 16384 * 4 = 1,073,741,824, which still fits a
// 32-bit size_t. ParsePinHeader refuses larger sides before it calls this.
size_t PinPixelBytes(uint32_t width, uint32_t height) {
  return static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
}

ParsedPinHeader ParsePinHeader(const uint8_t* prefix, size_t prefix_size, uint64_t file_size) {
  ParsedPinHeader out;
  FieldReader r(prefix, prefix_size);
  uint32_t magic = 0;
  if (!r.U32(magic)) {
    out.problem = PinFileProblem::kShort;
    return out;
  }
  if (magic != kPinFileMagic) {
    out.problem = PinFileProblem::kWrongMagic;
    return out;
  }
  PinFileHeader& h = out.header;
  uint32_t v = 0;
  h.version = 0;
  r.U32(h.version);
  r.U32(h.width);
  r.U32(h.height);
  if (r.U32(v)) h.x = static_cast<int32_t>(v);
  if (r.U32(v)) h.y = static_cast<int32_t>(v);
  if (r.U32(v)) h.scale = BitsFloat(v);
  uint8_t byte = 0;
  if (r.U8(byte)) h.tile = byte != 0;
  if (r.U32(v)) h.focus_x = static_cast<int32_t>(v);
  if (r.U32(v)) h.focus_y = static_cast<int32_t>(v);
  r.U32(h.border_colour);
  if (h.version > 1) r.U8(h.opacity);
  if (h.version >= 3 && r.U8(byte)) h.has_alpha = byte != 0;
  if (h.version > kPinFileVersion) {
    out.problem = PinFileProblem::kLaterVersion;
    return out;
  }

  if (h.width < 1 || h.width > kPinMaxSide || h.height < 1 || h.height > kPinMaxSide) {
    out.problem = PinFileProblem::kBadSize;
    return out;
  }
  out.pixel_offset = PinPixelOffset(h.version);
  // The length is known before anything is allocated: a damaged header costs nothing.
  if (file_size < out.pixel_offset || file_size - out.pixel_offset < PinPixelBytes(h.width, h.height)) {
    out.problem = PinFileProblem::kTruncatedPixels;
    return out;
  }
  if (!std::isfinite(h.scale)) h.scale = 1.0f;
  if (h.scale < kPinMinScale) h.scale = kPinMinScale;
  if (h.scale > kPinMaxScale) h.scale = kPinMaxScale;
  if (h.opacity < kPinMinOpacity) h.opacity = kPinMinOpacity;
  h.x = std::clamp(h.x, -kPinMaxCoordinate, kPinMaxCoordinate);
  h.y = std::clamp(h.y, -kPinMaxCoordinate, kPinMaxCoordinate);
  h.focus_x = std::clamp(h.focus_x, 0, static_cast<int32_t>(h.width));
  h.focus_y = std::clamp(h.focus_y, 0, static_cast<int32_t>(h.height));
  return out;
}

PinFileContents ReadPinFileBytes(const uint8_t* data, size_t size) {
  PinFileContents out;
  ParsedPinHeader parsed = ParsePinHeader(data, size < kPinHeaderSize ? size : kPinHeaderSize, size);
  out.problem = parsed.problem;
  out.header = parsed.header;
  // The header is handed back even with a problem; the pixels stay empty.
  if (parsed.problem != PinFileProblem::kNone) return out;
  const uint8_t* pixels = data + parsed.pixel_offset;
  out.pixels.assign(pixels, pixels + PinPixelBytes(parsed.header.width, parsed.header.height));
  return out;
}

std::string PinFileName(size_t index) { return "pin_" + std::to_string(index) + ".bin"; }

std::optional<size_t> PinFileIndexFromName(const std::string& name) {
  const std::string prefix = "pin_", suffix = ".bin";
  if (name.size() <= prefix.size() + suffix.size()) return std::nullopt;
  if (name.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  if (name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) return std::nullopt;
  std::string digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  // Nine digits give at most 999,999,999, which cannot overflow. Refusing leading zeros leaves one
  // name per index: "pin_7.bin" gives 7, "pin_07.bin" nothing.
  if (digits.size() > 9 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  size_t index = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    index = index * 10 + static_cast<size_t>(c - '0');
  }
  return index;
}

std::string PinTempFileName(size_t index) { return "~pin_" + std::to_string(index) + ".tmp"; }

bool IsPinTempFileName(const std::string& name) {
  // More than 9 characters means at least one between "~pin_" and ".tmp". That part need not be
  // digits.
  return name.size() > 9 && name.compare(0, 5, "~pin_") == 0 && name.compare(name.size() - 4, 4, ".tmp") == 0;
}
