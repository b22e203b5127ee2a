/*
 * Builds the cosine and arctangent tables for 16-bit angles and produces the random draws. Atan2
 * turns a lower-half vector by half a turn, HalfPlaneWide splits the upper half into 45-degree
 * wedges, and RatioWide looks up the angle within one. Next renews all 624 state words once they
 * are used up, then scrambles one per call.
 */
#include "minigame/framework/angle.h"

#include <cmath>

namespace {
// Built before main, so every reader finds the tables filled.
const CAtanTable& g_table = CAtanTable::Instance();
} // namespace

CAtanTable& CAtanTable::Instance() {
    static CAtanTable table;
    return table;
}

CAtanTable::CAtanTable() {
    (void)g_table;
    const double pi = std::acos(-1.0);
    for (int i = 0; i < 512; ++i) cosine[i] = std::cos(i * pi / 256.0);
    // std::cos leaves a tiny remainder at a quarter and three quarters of a turn; exact zeros keep
    // straight flight from drifting.
    cosine[128] = 0.0;
    cosine[384] = 0.0;
    // The factor is 32768 / pi, radians to 16-bit units: entry 128 is atan(0.5), stored as 4836.
    for (int i = 0; i < 256; ++i)
        arctangent[i] = static_cast<int32_t>(std::atan(i / 256.0) * 10430.378350470453);
}

namespace {

// The table lookups in 64 bits, so that negating INT_MIN neither overflows nor leaves the table.
int RatioWide(const int32_t* atan, int64_t den, int64_t num) {
    if (den == 0) return 0;
    int64_t index = num * 256 / den;
    if (index < 0) index = 0;
    if (index > 255) index = 255;
    return atan[index];
}

int HalfPlaneWide(const int32_t* atan, int64_t x, int64_t y) {
    if (x >= 0) {
        if (y == x) return 0x2000;
        if (y < x) return RatioWide(atan, x, y);
        // Above the diagonal the angle is measured back from +y, which keeps the quotient below 1:
        // (1, 2) gives 16384 - 4836 = 11548.
        return 0x4000 - RatioWide(atan, y, x);
    }
    if (-x == y) return 0x6000;
    if (-x < y) return 0x4000 + RatioWide(atan, y, -x);
    return 0x8000 - RatioWide(atan, -x, y);
}

int Atan2Wide(const int32_t* atan, int64_t x, int64_t y) {
    if (x == 0 && y == 0) return 0;
    if (y < 0) return HalfPlaneWide(atan, -x, -y) + 0x8000;
    return HalfPlaneWide(atan, x, y);
}

} // namespace

int CAtanTable::Ratio(int den, int num) const {
    return RatioWide(arctangent, den, num);
}

int CAtanTable::HalfPlaneAngle(int x, int y) const {
    if (y < 0) return Atan2Wide(arctangent, x, y);
    return HalfPlaneWide(arctangent, x, y);
}

int CAtanTable::Atan2(int x, int y) const {
    return Atan2Wide(arctangent, x, y);
}

void CMersenneTwister::Seed(uint32_t s) {
    state[0] = s;
    for (uint32_t i = 1; i < 624; ++i) state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + i;
    index = 624;
}

uint32_t CMersenneTwister::Next() {
    constexpr uint32_t upper = 0x80000000u, lower = 0x7FFFFFFFu;
    if (index >= 624) {
        // 625 marks a generator that was never seeded; Seed leaves 624, which goes straight to the
        // renewal.
        if (index == 625) Seed(5489);
        int k = 0;
        for (; k < 624 - 397; ++k) {
            const uint32_t y = (state[k] & upper) | (state[k + 1] & lower);
            state[k] = state[k + 397] ^ (y >> 1) ^ mag01[y & 1];
        }
        // Split from the loop above so that the word 397 places on wraps round without a modulo.
        for (; k < 623; ++k) {
            const uint32_t y = (state[k] & upper) | (state[k + 1] & lower);
            state[k] = state[k + (397 - 624)] ^ (y >> 1) ^ mag01[y & 1];
        }
        const uint32_t y = (state[623] & upper) | (state[0] & lower);
        state[623] = state[396] ^ (y >> 1) ^ mag01[y & 1];
        index = 0;
    }
    uint32_t y = state[index++];
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}
