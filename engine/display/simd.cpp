#include "engine/display/simd.h"

#include "platform/system/vector_level.h"

// The levels are the layer's own, so one limit caps the engine's rows and the layer's alike.
static_assert(int32_t(DRW_SIMD_PLAIN) == int32_t(plat::kVectorPlain) &&
              int32_t(DRW_SIMD_SSSE3) == int32_t(plat::kVectorSsse3) &&
              int32_t(DRW_SIMD_AVX2) == int32_t(plat::kVectorAvx2) &&
              int32_t(DRW_SIMD_AVX512) == int32_t(plat::kVectorAvx512));

int32_t DRW_SimdDetected() {
    return plat::VectorLevelDetected();
}

void DRW_SetSimdLimit(int32_t level) {
    plat::SetVectorLevelLimit(level);
}

void DRW_ResetSimdLimitForTests() {
    DRW_SetSimdLimit(DRW_SIMD_AVX512);
}

int32_t DRW_SimdLimit() {
    return plat::VectorLevelLimit();
}

int32_t DRW_SimdLevel() {
    return plat::CurrentVectorLevel();
}
