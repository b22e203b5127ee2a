// Angles on the 16-bit circle (0x10000 = one turn, from +x towards +y) and the game's random numbers.
#pragma once

#include <cstdint>

class CAtanTable {
  public:
    // Fills both tables; the program's one object is built during static initialisation.
    CAtanTable();

    // atan(num / den) for 0 <= num < den: 0 when den is 0. The index is taken in 64 bits and kept to
    // 0..255, so any argument pair stays inside the table.
    int Ratio(int den, int num) const;
    // The angle of (x, y) for y >= 0 (0..0x8000); (0, 0) gives 0x2000. For y < 0 it answers Atan2(x, y).
    int HalfPlaneAngle(int x, int y) const;
    // The angle of (x, y), 0..0x10000: 0 for (0, 0).
    int Atan2(int x, int y) const;

    static CAtanTable& Instance();

    double cosine[512];
    int32_t arctangent[256];
};

// cos and sin of a 16-bit angle through the cosine table (the shift is arithmetic on the signed angle).
inline double AngleCos(int angle) {
    return CAtanTable::Instance().cosine[(angle >> 7) & 511];
}
inline double AngleSin(int angle) {
    return CAtanTable::Instance().cosine[((angle - 0x4000) >> 7) & 511];
}

// MT19937 as an object: unseeded (index 625) until its first use, which seeds it with 5489.
class CMersenneTwister {
  public:
    CMersenneTwister() = default;
    virtual ~CMersenneTwister() = default;

    void Seed(uint32_t s);
    uint32_t Next();

    uint32_t state[624];
    int32_t index = 625;
    uint32_t mag01[2] = {0, 0x9908B0DFu};
};
