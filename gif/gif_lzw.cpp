// GIF's variable-length-code LZW with a minimum code size of 8.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "gif/gif_encoder.h"

namespace {

constexpr uint32_t kClearCode = 256;
constexpr uint32_t kEndCode = 257;
constexpr uint32_t kFirstFreeCode = 258;
constexpr uint32_t kLastCode = 4095;
constexpr int kStartWidth = 9;
constexpr int kMaxWidth = 12;
constexpr uint32_t kSlots = 8192;
static_assert(kLastCode < kSlots && (255u << 5) < kSlots, "home slots stay inside the table");

// Packs codes least significant bit first into `out`, which must have room for all
// of them; the sub-blocks are cut afterwards.
class CodePacker {
 public:
  explicit CodePacker(uint8_t* out) : out_(out) {}

  void Put(uint32_t code, int width) {
    bits_ |= static_cast<uint64_t>(code) << count_;
    count_ += width;
    if (count_ >= 32) {
      for (int i = 0; i < 4; ++i) *out_++ = static_cast<uint8_t>(bits_ >> (8 * i));
      bits_ >>= 32;
      count_ -= 32;
    }
  }

  // Writes the last partial bytes (high bits 0); returns the end of the stream.
  uint8_t* Finish() {
    for (; count_ > 0; count_ -= 8, bits_ >>= 8) *out_++ = static_cast<uint8_t>(bits_);
    count_ = 0;
    return out_;
  }

 private:
  uint8_t* out_;
  uint64_t bits_ = 0;
  int count_ = 0;
};

// Cuts the code stream at out[stream, stream + size) into length-prefixed sub-blocks of
// at most 255 bytes from out[at] on, then the terminator; returns the end. Needs
// at + blocks + 1 < stream, so every block moves towards the front.
size_t CutSubBlocks(std::vector<uint8_t>& out, size_t at, size_t stream, size_t size) {
  uint8_t* data = out.data();
  while (size > 0) {
    const size_t block = size < 255 ? size : 255;
    data[at++] = static_cast<uint8_t>(block);
    std::memmove(data + at, data + stream, block);
    at += block;
    stream += block;
    size -= block;
  }
  data[at++] = 0;
  return at;
}

// Keys (prefix << 8 | byte) and their codes side by side; an empty slot holds a key
// no pair has. A pair's home slot is prefix ^ byte << 5, which spreads both over all
// 8192 slots (prefix * 256 + byte would keep only the prefix's low 5 bits and pile
// screen content into long probe runs); probing goes forward one slot at a time.
class Dictionary {
 public:
  static constexpr uint32_t kEmpty = 0xFFFFFFFF;
  Dictionary() { Clear(); }
  void Clear() { keys_.fill(kEmpty); }

  // The slot that holds (prefix, byte), or the empty slot where it belongs.
  uint32_t Find(uint32_t prefix, uint32_t byte_shifted, uint32_t key) const {
    uint32_t slot = prefix ^ byte_shifted;
    while (keys_[slot] != key && keys_[slot] != kEmpty) slot = (slot + 1) & (kSlots - 1);
    return slot;
  }
  bool Holds(uint32_t slot, uint32_t key) const { return keys_[slot] == key; }
  uint32_t CodeAt(uint32_t slot) const { return codes_[slot]; }
  void Store(uint32_t slot, uint32_t key, uint32_t code) {
    keys_[slot] = key;
    codes_[slot] = static_cast<uint16_t>(code);
  }

 private:
  std::array<uint32_t, kSlots> keys_;
  std::array<uint16_t, kSlots> codes_;
};

}  // namespace

void LzwEncode(std::span<const uint8_t> indices, std::vector<uint8_t>& out) {
  out.push_back(8);
  // The codes go behind room for the block lengths, then move forward into blocks. At
  // most one code of 12 bits per input byte, plus the clears (one per 3838 codes), the
  // first clear and the end code.
  const size_t at = out.size();
  const size_t most = indices.size() * 3 / 2 + indices.size() / 2048 + 16;
  const size_t stream = at + most / 255 + 3;
  out.resize(stream + most);
  CodePacker packer(out.data() + stream);
  int width = kStartWidth;
  packer.Put(kClearCode, width);
  if (!indices.empty()) {
    Dictionary dictionary;
    uint32_t next_code = kFirstFreeCode;
    uint32_t current = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
      const uint32_t byte = indices[i];
      const uint32_t key = current << 8 | byte;
      const uint32_t slot = dictionary.Find(current, byte << 5, key);
      if (dictionary.Holds(slot, key)) {
        current = dictionary.CodeAt(slot);
        continue;
      }
      packer.Put(current, width);
      if (next_code > kLastCode) {
        packer.Put(kClearCode, width);
        dictionary.Clear();
        width = kStartWidth;
        next_code = kFirstFreeCode;
      } else {
        dictionary.Store(slot, key, next_code);
        if (next_code == (1u << width) && width < kMaxWidth) ++width;
        ++next_code;
      }
      current = byte;
    }
    packer.Put(current, width);
    // Reading that last code, a decoder defines one more entry and widens when it reaches
    // 2^width; the end code is read at the new width, so it is written there.
    if (next_code == (1u << width) && width < kMaxWidth) ++width;
  }
  packer.Put(kEndCode, width);
  const size_t size = static_cast<size_t>(packer.Finish() - (out.data() + stream));
  out.resize(CutSubBlocks(out, at, stream, size));
}

std::vector<uint8_t> LzwEncode(std::span<const uint8_t> indices) {
  std::vector<uint8_t> out;
  LzwEncode(indices, out);
  return out;
}
