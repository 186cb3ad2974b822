#pragma once
// A GIF LZW decoder of the tests' own that accepts nothing a careful decoder would question:
// the code width grows as soon as the next code to be defined reaches 2^width, every code is
// already defined (or the one being defined), the stream ends with the end code at the width
// in force, and nothing but zero padding follows it. giflib stops at the pixel count and so
// never reads a misplaced end code.
#include <cstdint>
#include <optional>
#include <vector>

inline std::optional<std::vector<uint8_t>> StrictLzwDecode(const std::vector<uint8_t>& data) {
  if (data.empty() || data[0] != 8) return std::nullopt;
  std::vector<uint8_t> bytes;
  size_t at = 1;
  while (true) {
    if (at >= data.size()) return std::nullopt;  // no terminator
    size_t length = data[at++];
    if (length == 0) break;
    if (at + length > data.size()) return std::nullopt;
    bytes.insert(bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                 data.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  if (at != data.size()) return std::nullopt;

  std::vector<std::vector<uint8_t>> table;
  auto reset = [&] {
    table.assign(258, {});
    for (int i = 0; i < 256; ++i) table[i] = {static_cast<uint8_t>(i)};
  };
  reset();
  std::vector<uint8_t> out;
  size_t bit = 0;
  int width = 9;
  std::optional<uint32_t> previous;
  while (true) {
    if (bit + static_cast<size_t>(width) > bytes.size() * 8) return std::nullopt;  // no end code
    uint32_t code = 0;
    for (int i = 0; i < width; ++i, ++bit) code |= ((bytes[bit / 8] >> (bit % 8)) & 1u) << i;
    if (code == 256) {
      reset();
      width = 9;
      previous.reset();
      continue;
    }
    if (code == 257) break;
    std::vector<uint8_t> entry;
    if (code < table.size() && (code < 256 || code >= 258)) {
      entry = table[code];
    } else if (code == table.size() && previous) {
      entry = table[*previous];
      entry.push_back(table[*previous][0]);
    } else {
      return std::nullopt;  // not defined
    }
    if (previous && table.size() < 4096) {
      std::vector<uint8_t> added = table[*previous];
      added.push_back(entry[0]);
      table.push_back(added);
      if (table.size() == (1u << width) && width < 12) ++width;
    }
    out.insert(out.end(), entry.begin(), entry.end());
    previous = code;
  }
  // Only the zero bits of the last byte may follow the end code.
  if ((bit + 7) / 8 != bytes.size()) return std::nullopt;
  for (; bit < bytes.size() * 8; ++bit)
    if ((bytes[bit / 8] >> (bit % 8)) & 1u) return std::nullopt;
  return out;
}
