#include <algorithm>

#include "scroll/block_fingerprint.h"
#include "scroll/block_fingerprint_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#define QUILLET_AVX512 __attribute__((target("avx512f,avx512dq,avx512bw")))

bool Avx512FingerprintSupported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
         __builtin_cpu_supports("avx512bw");
}

namespace {

constexpr int kMaxBands = 4;

// The eight blocks that contain a row sit in the eight 64-bit lanes of one register and take
// the row's bytes as a broadcast. A band is one such register walking its own stretch of
// start rows; several bands run interleaved so one band's multiply hides another's latency.
template <int kBands>
QUILLET_AVX512 void RunBands(ConstPixelView frame, int compared_width, int first, int count,
                             uint64_t* out) {
  const int per_band = (count + kBands - 1) / kBands;
  const __m512i seed = _mm512_set1_epi64(static_cast<long long>(kFingerprintSeed));
  const __m512i prime = _mm512_set1_epi64(static_cast<long long>(kFingerprintPrime));
  const __m512i separator = _mm512_set1_epi64(kRowSeparator);
  const __mmask64 low_bytes = 0x0101010101010101ull;
  __m512i h[kBands];
  int band_first[kBands];
  int band_end[kBands];
  for (int b = 0; b < kBands; ++b) {
    band_first[b] = first + std::min(count, b * per_band);
    band_end[b] = first + std::min(count, (b + 1) * per_band);
    h[b] = seed;
  }
  const int last_readable = frame.height - 1;
  for (int t = 0; t < per_band + kBlockRows - 1; ++t) {
    const uint8_t* row[kBands];
    for (int b = 0; b < kBands; ++b) {
      const int y = band_first[b] + t;
      // A short last band reads a valid row that no block of it will report.
      row[b] = frame.Row(std::min(y, last_readable));
      if (y < band_end[b]) h[b] = _mm512_mask_mov_epi64(h[b], static_cast<__mmask8>(1u << (y % 8)), seed);
    }
    for (int x = 0; x < compared_width * 4; x += 4) {
      for (int channel = 0; channel < 3; ++channel) {
#pragma GCC unroll 4
        for (int b = 0; b < kBands; ++b) {
          const __m512i byte = _mm512_maskz_set1_epi8(low_bytes, static_cast<char>(row[b][x + channel]));
          h[b] = _mm512_mullo_epi64(_mm512_xor_si512(h[b], byte), prime);
        }
      }
    }
    for (int b = 0; b < kBands; ++b) {
      h[b] = _mm512_mullo_epi64(_mm512_xor_si512(h[b], separator), prime);
      const int finished = band_first[b] + t - (kBlockRows - 1);
      if (finished >= band_first[b] && finished < band_end[b]) {
        uint64_t lanes[8];
        _mm512_storeu_si512(lanes, h[b]);
        out[finished - first] = lanes[finished % 8];
      }
    }
  }
}

}  // namespace

QUILLET_AVX512 void FingerprintBlockRunAvx512(ConstPixelView frame, int compared_width, int first,
                                              int count, uint64_t* out) {
  // Each band re-reads seven rows it shares with the next, so short runs use fewer bands.
  const int bands = std::clamp(count / 16, 1, kMaxBands);
  switch (bands) {
    case 1: return RunBands<1>(frame, compared_width, first, count, out);
    case 2: return RunBands<2>(frame, compared_width, first, count, out);
    case 3: return RunBands<3>(frame, compared_width, first, count, out);
    default: return RunBands<4>(frame, compared_width, first, count, out);
  }
}

#else

bool Avx512FingerprintSupported() { return false; }
void FingerprintBlockRunAvx512(ConstPixelView, int, int, int, uint64_t*) {}

#endif
