// The packed paths of the blitters onto 32-bit targets and of the primitives: taken when the processor
// description that start-up fills (SYS_DetectCpu) has its MMX flag set, with results of their own that
// differ from the byte-wise rules in the fourth byte and, for some blends, by one in a colour byte. Whether
// a vector level is in force does not change them; the byte-wise rules hold while the flag is clear (as it
// is before start-up has run).
//
// The per-pixel forms below work on all four bytes of a pixel (d the target, s the source or colour, L the
// level 1..255):
// - Add4, Sub4: the saturating byte sum and difference.
// - Mix4: (L * s + (256 - L) * d) >> 8, one rounding for both parts.
// - Blend4: (L * s >> 8) + ((256 - L) * d >> 8), each part rounded down on its own.
// - Over4: min(255, ((256 - L) * d >> 8) + s), s already scaled by the level (palette sources).
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/shell/services/cpu.h"

inline bool DRW_PackedPaths() {
    return g_CpuInfo.mmx != 0;
}

namespace packed {

inline void Add4(uint8_t* d, const uint8_t* s) {
    for (int k = 0; k < 4; k++) d[k] = uint8_t(std::min(d[k] + s[k], 255));
}
inline void Sub4(uint8_t* d, const uint8_t* s) {
    for (int k = 0; k < 4; k++) d[k] = uint8_t(std::max(d[k] - s[k], 0));
}
inline void Mix4(uint8_t* d, const uint8_t* s, int L) {
    for (int k = 0; k < 4; k++) d[k] = uint8_t((L * s[k] + (256 - L) * d[k]) >> 8);
}
inline void Blend4(uint8_t* d, const uint8_t* s, int L) {
    for (int k = 0; k < 4; k++) d[k] = uint8_t(((L * s[k]) >> 8) + (((256 - L) * d[k]) >> 8));
}
inline void Over4(uint8_t* d, const uint8_t* s, int L) {
    for (int k = 0; k < 4; k++) d[k] = uint8_t(std::min((((256 - L) * d[k]) >> 8) + s[k], 255));
}

// Columns 0..n-1 of a row handled in pairs from the left: all but the last of an odd count.
inline int32_t PairedColumns(int32_t n) {
    return n - (n & 1);
}

} // namespace packed
