// The clipboard DIB decoder on any block.
#include <cstddef>
#include <cstdint>

#include "pins/clipboard_image_rules.h"
#include "tests/fuzz/fuzz_input.h"

// Feeds the raw input to the decoder, which may refuse it; an accepted image must keep both sides
// within the limit and hold exactly four bytes per pixel.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::optional<ClipboardPixels> pixels = DecodeClipboardDib(data, size);
  if (!pixels) return 0;
  FUZZ_CHECK(pixels->width >= 1 && pixels->width <= kClipboardImageMaxSide);
  FUZZ_CHECK(pixels->height >= 1 && pixels->height <= kClipboardImageMaxSide);
  FUZZ_CHECK(pixels->bgra.size() == static_cast<size_t>(pixels->width) * static_cast<size_t>(pixels->height) * 4);
  // Offset 3 is each pixel's alpha, which must be opaque.
  for (size_t i = 3; i < pixels->bgra.size(); i += 4) FUZZ_CHECK(pixels->bgra[i] == 255);
  return 0;
}
