#include "engine/display/simd.h"

#include <algorithm>
#include <atomic>

namespace {

int32_t Detect() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
        return DRW_SIMD_AVX512;
    if (__builtin_cpu_supports("avx2")) return DRW_SIMD_AVX2;
    if (__builtin_cpu_supports("ssse3")) return DRW_SIMD_SSSE3;
#endif
    return DRW_SIMD_PLAIN;
}

std::atomic<int32_t> g_limit{DRW_SIMD_AVX512};

} // namespace

int32_t DRW_SimdDetected() {
    static const int32_t level = Detect();
    return level;
}

void DRW_SetSimdLimit(int32_t level) {
    g_limit.store(std::clamp<int32_t>(level, DRW_SIMD_PLAIN, DRW_SIMD_AVX512), std::memory_order_relaxed);
}

int32_t DRW_SimdLimit() {
    return g_limit.load(std::memory_order_relaxed);
}

int32_t DRW_SimdLevel() {
    return std::min(DRW_SimdDetected(), g_limit.load(std::memory_order_relaxed));
}
