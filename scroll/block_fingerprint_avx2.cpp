#include <algorithm>

#include "scroll/block_fingerprint.h"
#include "scroll/block_fingerprint_kernels.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>

#define QUILLET_AVX2 __attribute__((target("avx2")))

bool Avx2FingerprintSupported() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2");
}

namespace {

constexpr int kMaxBands = 4;
static_assert(kFingerprintPrime == (1ull << 40) + 0x1B3, "the product below is written for this prime");

// h * prime without a 64-bit vector multiply: the prime is 2^40 + 0x1B3, so the product is
// h * 0x1B3 (two 32-bit halves) plus h shifted up by 40.
QUILLET_AVX2 inline __m256i TimesPrime(__m256i h, __m256i low_factor) {
  const __m256i low = _mm256_mul_epu32(h, low_factor);
  const __m256i high = _mm256_blend_epi32(_mm256_setzero_si256(), _mm256_mullo_epi32(h, low_factor), 0xAA);
  return _mm256_add_epi64(_mm256_add_epi64(low, high), _mm256_slli_epi64(h, 40));
}

// The eight blocks that contain a row sit in the 64-bit lanes of two registers (blocks
// y % 8 = 0..3 and 4..7) and take the row's bytes as a broadcast. A band walks its own
// stretch of start rows; several bands run interleaved so their multiplies overlap.
template <int kBands>
QUILLET_AVX2 void RunBands(ConstPixelView frame, int compared_width, int first, int count, uint64_t* out) {
  const int per_band = (count + kBands - 1) / kBands;
  const __m256i low_factor = _mm256_set1_epi32(0x1B3);
  const __m256i separator = _mm256_set1_epi64x(kRowSeparator);
  uint64_t lanes[kBands][8];
  __m256i h[kBands][2];
  int band_first[kBands];
  int band_end[kBands];
  for (int b = 0; b < kBands; ++b) {
    band_first[b] = first + std::min(count, b * per_band);
    band_end[b] = first + std::min(count, (b + 1) * per_band);
    std::fill(lanes[b], lanes[b] + 8, kFingerprintSeed);
  }
  const int last_readable = frame.height - 1;
  for (int t = 0; t < per_band + kBlockRows - 1; ++t) {
    const uint8_t* row[kBands];
    for (int b = 0; b < kBands; ++b) {
      const int y = band_first[b] + t;
      // A short last band reads a valid row that no block of it will report.
      row[b] = frame.Row(std::min(y, last_readable));
      if (y < band_end[b]) lanes[b][y % 8] = kFingerprintSeed;
      h[b][0] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes[b]));
      h[b][1] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes[b] + 4));
    }
    for (int x = 0; x < compared_width * 4; x += 4) {
      for (int channel = 0; channel < 3; ++channel) {
#pragma GCC unroll 4
        for (int b = 0; b < kBands; ++b) {
          const __m256i byte = _mm256_set1_epi64x(row[b][x + channel]);
          h[b][0] = TimesPrime(_mm256_xor_si256(h[b][0], byte), low_factor);
          h[b][1] = TimesPrime(_mm256_xor_si256(h[b][1], byte), low_factor);
        }
      }
    }
    for (int b = 0; b < kBands; ++b) {
      h[b][0] = TimesPrime(_mm256_xor_si256(h[b][0], separator), low_factor);
      h[b][1] = TimesPrime(_mm256_xor_si256(h[b][1], separator), low_factor);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[b]), h[b][0]);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes[b] + 4), h[b][1]);
      const int finished = band_first[b] + t - (kBlockRows - 1);
      if (finished >= band_first[b] && finished < band_end[b]) out[finished - first] = lanes[b][finished % 8];
    }
  }
}

}  // namespace

QUILLET_AVX2 void FingerprintBlockRunAvx2(ConstPixelView frame, int compared_width, int first, int count,
                                          uint64_t* out) {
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

bool Avx2FingerprintSupported() { return false; }
void FingerprintBlockRunAvx2(ConstPixelView, int, int, int, uint64_t*) {}

#endif
