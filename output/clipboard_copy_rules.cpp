/*
 * Sizes a packed 32-bit DIB, completes one whose top-down pixels already follow the header space,
 * and repeats a failing action with pauses. FinishClipboardDib checks no sizes, so the block must
 * have the length ClipboardDibBytes gave for the same width and height. No state is kept between
 * calls.
 */
#include "output/clipboard_copy_rules.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

void PutU32(uint8_t* at, uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutU16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
}

}  // namespace

std::optional<size_t> ClipboardDibBytes(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return std::nullopt;
  const uint64_t pixels = static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  const uint64_t limit = std::numeric_limits<uint32_t>::max();
  // Dividing the limit keeps header plus pixels * 4 within 32 bits.
  if (pixels > (limit - kClipboardDibHeaderBytes) / 4) return std::nullopt;
  const uint64_t bytes = kClipboardDibHeaderBytes + pixels * 4;
  if (bytes > std::numeric_limits<size_t>::max()) return std::nullopt;
  return static_cast<size_t>(bytes);
}

void FinishClipboardDib(uint8_t* block, int32_t width, int32_t height) {
  std::memset(block, 0, kClipboardDibHeaderBytes);
  PutU32(block + 0, kClipboardDibHeaderBytes);
  PutU32(block + 4, static_cast<uint32_t>(width));
  // A positive height declares bottom-up rows, hence the reversal below.
  PutU32(block + 8, static_cast<uint32_t>(height));
  PutU16(block + 12, 1);
  PutU16(block + 14, 32);
  const PixelView rows{block + kClipboardDibHeaderBytes, width, height};
  // Swaps in place; with height 3, rows 0 and 2 trade and row 1 stays.
  for (int32_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(rows.Row(top), rows.Row(top) + rows.Stride(), rows.Row(bottom));
}

bool RetryWithPauses(const std::function<bool()>& attempt, const std::function<void(int)>& pause, int attempts,
                     int pause_ms) {
  for (int i = 0; i < attempts; ++i) {
    // Pauses fall only between tries: 3 failures pause twice.
    if (i > 0) pause(pause_ms);
    if (attempt()) return true;
  }
  return false;
}
