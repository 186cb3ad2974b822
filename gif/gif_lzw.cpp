// GIF's variable-length-code LZW with a minimum code size of 8.
#include <array>
#include <cstdint>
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

// Packs codes least significant bit first and cuts the bytes into length-prefixed
// sub-blocks of at most 255 bytes.
class CodeWriter {
 public:
  explicit CodeWriter(std::vector<uint8_t>& out) : out_(out) {}

  void Put(uint32_t code, int width) {
    bits_ |= static_cast<uint64_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      PutByte(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }

  // The last partial byte (high bits 0), the open block's length and the terminator.
  void Finish() {
    if (count_ > 0) PutByte(static_cast<uint8_t>(bits_));
    bits_ = 0;
    count_ = 0;
    if (block_filled_ > 0) out_[block_start_] = static_cast<uint8_t>(block_filled_);
    out_.push_back(0);
  }

 private:
  void PutByte(uint8_t byte) {
    if (block_filled_ == 0 || block_filled_ == 255) {
      if (block_filled_ == 255) out_[block_start_] = 255;
      block_start_ = out_.size();
      out_.push_back(0);
      block_filled_ = 0;
    }
    out_.push_back(byte);
    ++block_filled_;
  }

  std::vector<uint8_t>& out_;
  uint64_t bits_ = 0;
  int count_ = 0;
  size_t block_start_ = 0;
  int block_filled_ = 0;
};

// Slots hold code << 20 | prefix << 8 | byte; 0 is empty (no stored code is below 258).
class Dictionary {
 public:
  Dictionary() { Clear(); }
  void Clear() { slots_.fill(0); }

  // The slot that holds (prefix, byte), or the empty slot where it belongs.
  uint32_t Find(uint32_t key) const {
    uint32_t slot = key % kSlots;  // (prefix * 256 + byte) mod 8192
    while (slots_[slot] != 0 && (slots_[slot] & 0xFFFFF) != key) slot = (slot + 1) % kSlots;
    return slot;
  }
  uint32_t CodeAt(uint32_t slot) const { return slots_[slot] >> 20; }
  void Store(uint32_t slot, uint32_t key, uint32_t code) { slots_[slot] = code << 20 | key; }

 private:
  std::array<uint32_t, kSlots> slots_;
};

}  // namespace

void LzwEncode(std::span<const uint8_t> indices, std::vector<uint8_t>& out) {
  out.push_back(8);
  CodeWriter writer(out);
  int width = kStartWidth;
  writer.Put(kClearCode, width);
  if (indices.empty()) {
    writer.Put(kEndCode, width);
    writer.Finish();
    return;
  }

  Dictionary dictionary;
  uint32_t next_code = kFirstFreeCode;
  uint32_t current = indices[0];
  for (size_t i = 1; i < indices.size(); ++i) {
    const uint32_t byte = indices[i];
    const uint32_t key = current << 8 | byte;
    const uint32_t slot = dictionary.Find(key);
    if (dictionary.CodeAt(slot) != 0) {
      current = dictionary.CodeAt(slot);
      continue;
    }
    writer.Put(current, width);
    if (next_code > kLastCode) {
      writer.Put(kClearCode, width);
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
  writer.Put(current, width);
  writer.Put(kEndCode, width);
  writer.Finish();
}

std::vector<uint8_t> LzwEncode(std::span<const uint8_t> indices) {
  std::vector<uint8_t> out;
  LzwEncode(indices, out);
  return out;
}
