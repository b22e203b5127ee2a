/*
 * Finds the processor's vector level once, on first use, and reports the lower of that and an
 * adjustable limit. The limit is a lone atomic that guards no other data, so relaxed order is
 * enough.
 */
#include "platform/system/vector_level.h"

#include <algorithm>
#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace plat {
namespace {

int32_t Detect() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init();
    // All four features are needed; a processor with only some of them falls through to the AVX2
    // check.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi"))
        return kVectorAvx512;
    if (__builtin_cpu_supports("avx2")) return kVectorAvx2;
    if (__builtin_cpu_supports("ssse3")) return kVectorSsse3;
#endif
    return kVectorPlain;
}

std::atomic<int32_t> g_limit{kVectorAvx512};

#if defined(__x86_64__) || defined(__i386__)
bool HasAvx() {
    static const bool avx = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return avx;
}

// The target attribute allows an AVX instruction in a build without AVX, so call this only after
// HasAvx.
__attribute__((target("avx"))) void ZeroUpper() {
    _mm256_zeroupper();
}
#endif

} // namespace

void ClearVectorUpperHalves() {
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx()) ZeroUpper();
#endif
}

int32_t VectorLevelDetected() {
    static const int32_t level = Detect();
    return level;
}

void SetVectorLevelLimit(int32_t level) {
    // Out-of-range levels are pulled in: 7 becomes 3, -1 becomes 0.
    g_limit.store(std::clamp<int32_t>(level, kVectorPlain, kVectorAvx512), std::memory_order_relaxed);
}

int32_t VectorLevelLimit() {
    return g_limit.load(std::memory_order_relaxed);
}

int32_t CurrentVectorLevel() {
    return std::min(VectorLevelDetected(), g_limit.load(std::memory_order_relaxed));
}

} // namespace plat
