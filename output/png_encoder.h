#pragma once
// The program's own PNG writer: a 32-bit BGRA pixel block (top row first, stride
// width * 4, alpha ignored) becomes an 8-bit RGB PNG with one IDAT chunk and no
// ancillary chunk. Portable: no platform header.
#include <cstdint>

// Largest width accepted: a filtered row (1 + 3 * width bytes) must stay below 2 GiB.
inline constexpr uint32_t kPngMaxWidth = 0x7FFFFFF;

// Compresses the whole image in memory first and only then creates (or truncates)
// the file at `path`. True when the complete file was written and closed. Refuses,
// touching nothing, a null or empty path, width 0 or above kPngMaxWidth, null
// pixels, or height 0 or negative. A write or close failure deletes the file.
[[nodiscard]] bool WritePngFile(const wchar_t* path, const uint8_t* pixels, uint32_t width, int32_t height);
