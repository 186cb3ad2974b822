#pragma once
// The processor-specific fingerprint kernels, each kept in its own file so that only it is
// built for its instruction set.
#include <cstdint>

#include "app/shared_types.h"

// True when the processor has AVX-512 F, DQ and BW and the system saves their registers.
bool Avx512FingerprintSupported();

// As FingerprintBlockRun; only to be called when Avx512FingerprintSupported() is true.
void FingerprintBlockRunAvx512(ConstPixelView frame, int compared_width, int first, int count,
                               uint64_t* out);

// True when the processor has AVX2 and the system saves its registers.
bool Avx2FingerprintSupported();

// As FingerprintBlockRun; only to be called when Avx2FingerprintSupported() is true.
void FingerprintBlockRunAvx2(ConstPixelView frame, int compared_width, int first, int count, uint64_t* out);
