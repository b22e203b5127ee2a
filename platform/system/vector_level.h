// The vector level that fast pixel rows choose at run time, shared by every family of the layer and the
// programs above it: the processor's own (read once), capped by a limit that tests set to sweep each level
// against the plain loops and that benchmarks set to measure a lower one.
#pragma once

#include <cstdint>

namespace plat {

enum VectorLevel : int32_t {
    kVectorPlain = 0,  // the plain loops only
    kVectorSsse3 = 1,  // 16-byte rows
    kVectorAvx2 = 2,   // 32-byte rows
    kVectorAvx512 = 3, // 64-byte rows (AVX-512 F, BW, VL and VBMI)
};

// The highest level this processor runs.
int32_t VectorLevelDetected();
// Caps the level rows use; kVectorAvx512 (the start value) leaves the processor's own.
void SetVectorLevelLimit(int32_t level);
int32_t VectorLevelLimit();
// The level in force: the lower of the processor's and the limit.
int32_t CurrentVectorLevel();

// Clears the upper halves of the vector registers on processors that have 32-byte registers (nothing
// elsewhere). Code in the 16-byte encoding that predates them runs two to three times slower on some of
// those processors while the upper halves hold what earlier code left there, so rows in that encoding
// call this first, as compilers do where their own code changes encoding.
void ClearVectorUpperHalves();

} // namespace plat
