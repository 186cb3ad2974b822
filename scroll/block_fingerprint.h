#pragma once
// Fingerprints of 8-row blocks of a scroll frame: a 64-bit FNV-1a style hash of the blue, green
// and red bytes of the first K pixels of each row, with a row separator after every row.
#include <cstddef>
#include <cstdint>

#include "app/shared_types.h"

constexpr int kBlockRows = 8;
constexpr uint64_t kFingerprintSeed = 0x14650FB0739D0383ull;
constexpr uint64_t kFingerprintPrime = 0x100000001B3ull;
constexpr uint8_t kRowSeparator = 0xA5;

// Pixels counted from the left that take part in matching and header/footer detection; the
// rightmost 26 columns (where scroll bars live) never do. Never more than the frame's width.
int ComparedWidth(int width);

// The fingerprint of rows row .. row + 7, byte at a time; rows at or below the frame's bottom
// contribute only their separator. This is the definition the faster forms must reproduce.
uint64_t BlockFingerprint(ConstPixelView frame, int row);

enum class FingerprintKernel {
  Portable,  // eight blocks advanced together in plain 64-bit arithmetic
  Avx512,    // the same eight blocks in the lanes of one AVX-512 register
  Avx2,      // the same eight blocks in two AVX2 registers, multiplied in 32-bit halves
};

// The fastest kernel this processor and system can run.
FingerprintKernel BestFingerprintKernel();
bool FingerprintKernelAvailable(FingerprintKernel kernel);

// The kernel used where none is named: the best one unless another was chosen here (to
// measure or test the portable path on a processor that has the faster one).
void UseFingerprintKernel(FingerprintKernel kernel);
FingerprintKernel ChosenFingerprintKernel();

// Fingerprints of the blocks starting at rows first .. first + count - 1 into out[0..count).
// Every one of those blocks must lie wholly inside the frame (first + count + 6 < height).
void FingerprintBlockRun(ConstPixelView frame, int first, int count, uint64_t* out,
                         FingerprintKernel kernel);
void FingerprintBlockRun(ConstPixelView frame, int first, int count, uint64_t* out);

// Fingerprints of blocks at arbitrary start rows (each wholly inside the frame), hashed side
// by side so the multiplications of different blocks overlap.
void FingerprintScatteredBlocks(ConstPixelView frame, const int* rows, int count, uint64_t* out);
