#pragma once
// The clipboard image: a packed 32-bit DIB (CF_DIB) made from a top-down pixel block.
// No platform header.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "app/shared_types.h"

constexpr size_t kClipboardDibHeaderBytes = 40;

// Another program may hold the clipboard open for a moment (clipboard managers read every
// change): the copy tries this many times, pausing between tries, about 100 ms in all.
constexpr int kClipboardOpenAttempts = 6;
constexpr int kClipboardOpenPauseMs = 20;

// Bytes of the packed DIB (header and pixels) for an image of this size; none for an
// empty size or one whose block would not fit the 32-bit sizes that DIB readers use.
std::optional<size_t> ClipboardDibBytes(int32_t width, int32_t height);

// Turns a block of ClipboardDibBytes(width, height) bytes that holds 40 spare bytes and then
// the image's rows top to bottom into the packed DIB: the 40-byte header (positive height,
// 1 plane, 32 bits, BI_RGB, all other fields 0) and the rows bottom row first. Every pixel's
// four bytes stay as they are, the fourth included. Works in place, so a tall image needs no
// second copy.
void FinishClipboardDib(uint8_t* block, int32_t width, int32_t height);

// Calls `attempt` up to `attempts` times, calling `pause(pause_ms)` between two tries;
// true as soon as one try succeeds.
bool RetryWithPauses(const std::function<bool()>& attempt, const std::function<void(int)>& pause, int attempts,
                     int pause_ms);
