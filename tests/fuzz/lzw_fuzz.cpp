// The GIF LZW encoder on any index stream, checked by a strict decoder of the tests' own.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "gif/gif_encoder.h"
#include "tests/core/lzw_strict_decoder.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte narrows the alphabet so that long strings and full tables come up often.
  FuzzInput in(data, size);
  const uint8_t alphabet = static_cast<uint8_t>(in.Byte() | 1);
  size_t n = 0;
  const uint8_t* rest = in.Rest(&n);
  std::vector<uint8_t> indices(rest, rest + n);
  for (uint8_t& v : indices) v = static_cast<uint8_t>(v % alphabet);
  std::optional<std::vector<uint8_t>> decoded = StrictLzwDecode(LzwEncode(indices));
  FUZZ_CHECK(decoded.has_value());
  FUZZ_CHECK(*decoded == indices);
  return 0;
}
