// Small helpers shared by the scene modules.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/display/manager/dsp_records.h"
#include "engine/shell/services/saturate.h"

constexpr int32_t SCN_W = DSP_SCREEN_W;
constexpr int32_t SCN_H = DSP_SCREEN_H;

// Draw modes used by the scenes (mode number in the low 16 bits, level in the high 16 bits).
constexpr int32_t SCN_MODE_COPY = 0;
constexpr int32_t SCN_MODE_ADD = 1;
constexpr int32_t SCN_MODE_SUB = 3;
constexpr int32_t SCN_MODE_BLEND = 11;
constexpr int32_t SCN_MODE_MESH = 13;
constexpr int32_t SCN_MODE_DISSOLVE = 14;
constexpr int32_t SCN_MODE_NOISE = 18;
constexpr int32_t SCN_MODE_RINGWAVE = 19;
constexpr int32_t SCN_MODE_WAVEH = 26;
constexpr int32_t SCN_MODE_SOFTWIPE = 29;
constexpr int32_t SCN_MODE_BLINDS = 35;

inline int32_t SCN_ModeWord(int32_t mode, int32_t level) {
    return int32_t(uint32_t(mode & 0xFFFF) | uint32_t(level) << 16);
}
inline int32_t SCN_Clamp256(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, 0, 256));
}
// Mode words of a level: the blend takes 0-256, the others any level the int32 range holds.
inline int32_t SCN_BlendWord(int64_t level) {
    return SCN_ModeWord(SCN_MODE_BLEND, SCN_Clamp256(level));
}
inline int32_t SCN_MeshWord(int64_t level) {
    return SCN_ModeWord(SCN_MODE_MESH, SYS_Sat32(level));
}
inline int32_t SCN_ModeAt(int32_t mode, int64_t level) {
    return SCN_ModeWord(mode, SYS_Sat32(level));
}
