#pragma once
// The pictures of the animated test window of the GIF recording scenarios, shared by the
// scenario (which shows them) and the decoder check (which finds them in the recorded file).
// Every colour's channels are 5-bit steps (v << 3 | v >> 2), so a GIF palette holds them
// exactly. No platform header.
#include <cstdint>

namespace gif_animation {

constexpr int kPictureMs = 250;
constexpr uint32_t kColours[] = {0x2163A5, 0xE7A521, 0x63E721, 0xA521E7, 0x21A563, 0xE76321};
// Picture k carries k in eight 16 x 16 cells at (kBitsX, kBitsY) of the window: cell i shows
// kColours[4] for a set bit i and kColours[5] for a clear one.
constexpr int kBitsX = 20, kBitsY = 20, kBitCell = 16, kBits = 8;

inline uint32_t Colour(int x, int y, int k) {
  if (y >= kBitsY && y < kBitsY + kBitCell && x >= kBitsX && x < kBitsX + kBits * kBitCell)
    return (k >> ((x - kBitsX) / kBitCell) & 1) ? kColours[4] : kColours[5];
  const int bx = 20 + (k * 37) % 300, by = 60 + (k * 23) % 400;
  if (x >= bx && x < bx + 48 && y >= by && y < by + 48) return kColours[3];
  if ((x + y + k * 8) / 24 % 3 == 0) return kColours[0];
  return (x / 24 + k) % 2 ? kColours[1] : kColours[2];
}

}  // namespace gif_animation
