/*
 * Computes 64-bit fingerprints for blocks of kBlockRows consecutive rows, named by their first
 * row. Each hash takes the first three bytes of every compared pixel and then a separator per row.
 * BlockFingerprint does this plainly and accepts rows outside the frame; the other paths run
 * several chains at once over rows that must lie inside it. The byte order must stay the same in
 * all of them, or fingerprints from different paths could not be compared. Runs of neighbouring
 * blocks go through a selectable kernel, scattered blocks through interleaved groups.
 */
#include "scroll/block_fingerprint.h"

#include <algorithm>

#include "scroll/block_fingerprint_kernels.h"

namespace {

// Xor first, then multiply modulo 2^64, so the result depends on the order of the bytes. Each step
// waits for the previous product, which is why the fast paths interleave chains.
inline uint64_t Mix(uint64_t h, uint8_t byte) { return (h ^ byte) * kFingerprintPrime; }

// One row pass for eight blocks at once: every block that contains this row consumes the
// same bytes, so the bytes are read once and the eight multiplication chains overlap.
void MixRowIntoLanes(const uint8_t* row, int compared_width, uint64_t lanes[8]) {
  // Locals spare a store for each byte, which writing through lanes could force, as a byte pointer
  // may alias anything.
  uint64_t a0 = lanes[0], a1 = lanes[1], a2 = lanes[2], a3 = lanes[3];
  uint64_t a4 = lanes[4], a5 = lanes[5], a6 = lanes[6], a7 = lanes[7];
  const uint8_t* end = row + static_cast<size_t>(compared_width) * 4;
  for (const uint8_t* p = row; p != end; p += 4) {
    // The fourth byte of a pixel is left out, so a difference there does not change the
    // fingerprint.
    for (int channel = 0; channel < 3; ++channel) {
      const uint64_t b = p[channel];
      a0 = (a0 ^ b) * kFingerprintPrime;
      a1 = (a1 ^ b) * kFingerprintPrime;
      a2 = (a2 ^ b) * kFingerprintPrime;
      a3 = (a3 ^ b) * kFingerprintPrime;
      a4 = (a4 ^ b) * kFingerprintPrime;
      a5 = (a5 ^ b) * kFingerprintPrime;
      a6 = (a6 ^ b) * kFingerprintPrime;
      a7 = (a7 ^ b) * kFingerprintPrime;
    }
  }
  lanes[0] = Mix(a0, kRowSeparator);
  lanes[1] = Mix(a1, kRowSeparator);
  lanes[2] = Mix(a2, kRowSeparator);
  lanes[3] = Mix(a3, kRowSeparator);
  lanes[4] = Mix(a4, kRowSeparator);
  lanes[5] = Mix(a5, kRowSeparator);
  lanes[6] = Mix(a6, kRowSeparator);
  lanes[7] = Mix(a7, kRowSeparator);
}

// Rows are streamed top to bottom; the block starting at row y lives in lane y % 8 from
// row y to row y + 7 and is read out after that row.
void FingerprintBlockRunPortable(ConstPixelView frame, int compared_width, int first, int count,
                                 uint64_t* out) {
  uint64_t lanes[8];
  std::fill(lanes, lanes + 8, kFingerprintSeed);
  const int last_row = first + count - 1 + (kBlockRows - 1);
  for (int y = first; y <= last_row; ++y) {
    // A lane restarts only where a block begins. Lanes without a running block are mixed as well,
    // but their values are never read.
    if (y < first + count) lanes[y % 8] = kFingerprintSeed;
    MixRowIntoLanes(frame.Row(y), compared_width, lanes);
    const int finished = y - (kBlockRows - 1);
    // With first 0 and count 3, rows 0 to 9 are read; row 7 completes block 0 and row 9 completes
    // block 2. Each result is taken just before row y + 8 would reuse its lane.
    if (finished >= first) out[finished - first] = lanes[finished % 8];
  }
}

// Up to eight blocks with their own rows; their chains are independent, so interleaving
// them keeps the multiplier busy where one block alone would wait on each product.
template <int kLanes>
void FingerprintSideBySide(ConstPixelView frame, int compared_width, const int* rows,
                           uint64_t* out) {
  uint64_t h[kLanes];
  std::fill(h, h + kLanes, kFingerprintSeed);
  for (int j = 0; j < kBlockRows; ++j) {
    const uint8_t* p[kLanes];
    for (int k = 0; k < kLanes; ++k) p[k] = frame.Row(rows[k] + j);
    for (int x = 0; x < compared_width * 4; x += 4) {
      for (int channel = 0; channel < 3; ++channel) {
        for (int k = 0; k < kLanes; ++k) h[k] = Mix(h[k], p[k][x + channel]);
      }
    }
    for (int k = 0; k < kLanes; ++k) h[k] = Mix(h[k], kRowSeparator);
  }
  std::copy(h, h + kLanes, out);
}

// Turns the count into a template argument so the inner loops have a fixed length. It must be 1 to
// 8: any other value lands in the default, which reads eight rows entries.
void FingerprintGroup(ConstPixelView frame, int compared_width, const int* rows, int count,
                      uint64_t* out) {
  switch (count) {
    case 1: return FingerprintSideBySide<1>(frame, compared_width, rows, out);
    case 2: return FingerprintSideBySide<2>(frame, compared_width, rows, out);
    case 3: return FingerprintSideBySide<3>(frame, compared_width, rows, out);
    case 4: return FingerprintSideBySide<4>(frame, compared_width, rows, out);
    case 5: return FingerprintSideBySide<5>(frame, compared_width, rows, out);
    case 6: return FingerprintSideBySide<6>(frame, compared_width, rows, out);
    case 7: return FingerprintSideBySide<7>(frame, compared_width, rows, out);
    default: return FingerprintSideBySide<8>(frame, compared_width, rows, out);
  }
}

}  // namespace

// Drops 26 columns at the right but keeps at least 24, and never exceeds the frame: 1000 gives
// 974, 40 gives 24, 10 gives 10, a negative width gives 0.
int ComparedWidth(int width) { return std::min(std::max(width - 26, 24), std::max(width, 0)); }

uint64_t BlockFingerprint(ConstPixelView frame, int row) {
  const int compared_width = ComparedWidth(frame.width);
  uint64_t h = kFingerprintSeed;
  for (int y = row; y < row + kBlockRows; ++y) {
    // A row outside the frame adds only its separator, so blocks that overhang an edge still get a
    // defined value.
    if (y >= 0 && y < frame.height) {
      const uint8_t* p = frame.Row(y);
      for (int x = 0; x < compared_width; ++x, p += 4) {
        h = Mix(h, p[0]);
        h = Mix(h, p[1]);
        h = Mix(h, p[2]);
      }
    }
    h = Mix(h, kRowSeparator);
  }
  return h;
}

bool FingerprintKernelAvailable(FingerprintKernel kernel) {
  switch (kernel) {
    case FingerprintKernel::Portable:
      return true;
    case FingerprintKernel::Avx512: {
      // The processor is asked once and the answer kept for later calls.
      static const bool supported = Avx512FingerprintSupported();
      return supported;
    }
    case FingerprintKernel::Avx2: {
      static const bool supported = Avx2FingerprintSupported();
      return supported;
    }
  }
  return false;
}

FingerprintKernel BestFingerprintKernel() {
  for (FingerprintKernel kernel : {FingerprintKernel::Avx512, FingerprintKernel::Avx2}) {
    if (FingerprintKernelAvailable(kernel)) return kernel;
  }
  return FingerprintKernel::Portable;
}

void FingerprintBlockRun(ConstPixelView frame, int first, int count, uint64_t* out,
                         FingerprintKernel kernel) {
  if (count <= 0) return;
  const int compared_width = ComparedWidth(frame.width);
  // Availability is checked again here, so asking for an unsupported kernel ends in the portable
  // one instead of running instructions the processor lacks.
  if (kernel == FingerprintKernel::Avx512 && FingerprintKernelAvailable(kernel)) {
    FingerprintBlockRunAvx512(frame, compared_width, first, count, out);
  } else if (kernel == FingerprintKernel::Avx2 && FingerprintKernelAvailable(kernel)) {
    FingerprintBlockRunAvx2(frame, compared_width, first, count, out);
  } else {
    FingerprintBlockRunPortable(frame, compared_width, first, count, out);
  }
}

namespace {
FingerprintKernel& ChosenKernelSlot() {
  // Chosen on first use; the reference returned lets UseFingerprintKernel replace it.
  static FingerprintKernel chosen = BestFingerprintKernel();
  return chosen;
}
}  // namespace

void UseFingerprintKernel(FingerprintKernel kernel) {
  ChosenKernelSlot() = FingerprintKernelAvailable(kernel) ? kernel : FingerprintKernel::Portable;
}

FingerprintKernel ChosenFingerprintKernel() { return ChosenKernelSlot(); }

void FingerprintBlockRun(ConstPixelView frame, int first, int count, uint64_t* out) {
  FingerprintBlockRun(frame, first, count, out, ChosenFingerprintKernel());
}

void FingerprintScatteredBlocks(ConstPixelView frame, const int* rows, int count, uint64_t* out) {
  const int compared_width = ComparedWidth(frame.width);
  const int groups = (count + 7) / 8;
  for (int done = 0, g = 0; g < groups; ++g) {
    // Nine blocks give two groups, (9 + 2 - 1) / 2 = 5 and then 4, rather than 8 and a lone block
    // whose chain would have nothing to overlap with.
    const int size = (count - done + (groups - g) - 1) / (groups - g);  // even split, at most 8
    FingerprintGroup(frame, compared_width, rows + done, size, out + done);
    done += size;
  }
}
