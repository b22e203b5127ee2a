// Per-pixel rules the primitives share (rectangles, polygons, gouraud rows, lines), at 16, 24 and 32 bits.
//
// A primitive first settles its mode word into one of the operations below; every mode without a rule of
// its own is a plain fill. 24- and 32-bit rules work byte by byte through the drawing core's tables; 16-bit
// rules work on the packed pixel of the current layout.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "engine/display/tables.h"
#include "engine/shell/images/img.h"

enum PrmOp : int32_t {
    PRM_OP_NONE, // draws nothing
    PRM_OP_FILL,
    PRM_OP_ADD,
    PRM_OP_SUB,
    PRM_OP_LIGHT, // HardLight: the colour lights the pixel, 128 neutral
    PRM_OP_BLEND,
};

// A split mode word: the mode number and the level, levels above 256 counting as 256.
struct PrmMode {
    int32_t mode;
    int32_t level;
};
inline PrmMode PRM_SplitMode(uint32_t modeLevel) {
    return {int32_t(modeLevel & 0xFFFF), std::min<int32_t>(int32_t(modeLevel >> 16), 256)};
}

// The operation of a shape or line mode after the level rule of Blend and Mesh: Blend and Mesh at level 0
// draw nothing and at 256 fill; shapes and lines have no mesh pattern, so Mesh below 256 draws nothing, as
// do Nega and Mono.
inline PrmOp PRM_ShapeOp(PrmMode m) {
    switch (m.mode) {
    case 1:
        return PRM_OP_ADD;
    case 3:
        return PRM_OP_SUB;
    case 5:
        return PRM_OP_LIGHT;
    case 9:
    case 12:
        return PRM_OP_NONE;
    case 11:
        return m.level <= 0 ? PRM_OP_NONE : m.level >= 256 ? PRM_OP_FILL : PRM_OP_BLEND;
    case 13:
        return m.level >= 256 ? PRM_OP_FILL : PRM_OP_NONE;
    default:
        return PRM_OP_FILL;
    }
}

inline int32_t PRM_Channel(int32_t v) {
    return std::clamp<int32_t>(v, 0, 255);
}

// ---- 24 and 32 bits: the three colour bytes B, G, R of a pixel ------------------------------------------

// Applies the operation to the pixel's bytes B, G, R with colour c (B, G, R); Blend at level L. A 32-bit
// fill also sets the fourth byte to 0; every other rule leaves it.
template <PrmOp O, int kBytes>
inline void PRM_PixelBytes(uint8_t* d, const uint8_t* c, int32_t L, const DrawTables& t) {
    if constexpr (O == PRM_OP_FILL) {
        d[0] = c[0], d[1] = c[1], d[2] = c[2];
        if constexpr (kBytes == 4) d[3] = 0;
    } else {
        for (int k = 0; k < 3; k++) {
            if constexpr (O == PRM_OP_ADD) d[k] = t.AddClampTable[d[k] + c[k]];
            if constexpr (O == PRM_OP_SUB) d[k] = t.SubClampTable[d[k] - c[k] + 255];
            if constexpr (O == PRM_OP_LIGHT) d[k] = t.LightTable[c[k]][d[k]];
            if constexpr (O == PRM_OP_BLEND)
                d[k] = uint8_t(t.WeightTable[256 - L][d[k]] + t.WeightTable[L][c[k]]);
        }
    }
}

// ---- 16 bits ---------------------------------------------------------------------------------------

// Packed saturating add: the bit above each field (above red, the lowest red bit, the lowest green bit) is
// cleared in both words and catches that field's carry; a caught carry fills the bits below it. So the lowest
// green and red bits of the inputs are lost, and red's carry stays in 5-5-5's spare bit 15.
inline uint16_t PRM_AddH(uint16_t px, uint16_t colour) {
    const FormatH& f = FmtH;
    const int redBits = std::popcount(unsigned(f.maskR));
    const int carries[3] = {f.posR + redBits, f.posR, f.posG};
    uint32_t keep = 0xFFFFFFFFu;
    for (int k : carries) keep &= ~(1u << k);
    const uint32_t sum = (px & keep) + (colour & keep);
    uint32_t out = sum;
    for (int k : carries)
        if (sum & (1u << k)) out |= (1u << k) - (1u << std::max(0, k - redBits));
    return uint16_t(out);
}

// Per field: pixel minus colour, negative giving 0.
inline uint16_t PRM_SubH(uint16_t px, uint16_t colour) {
    uint32_t out = 0;
    for (uint32_t m : {uint32_t(FmtH.maskR), uint32_t(FmtH.maskG), uint32_t(FmtH.maskB)}) {
        const int32_t d = int32_t(px & m) - int32_t(colour & m);
        if (d > 0) out |= uint32_t(d);
    }
    return uint16_t(out);
}

// Blend: each field of the pixel scaled by keep/32 plus the packed colour part. A field stops at its
// largest value: a 6-bit green field can pass it (61 + 3 at level 15) and would otherwise carry into red.
inline uint16_t PRM_BlendH(uint16_t px, uint16_t part, uint32_t keep) {
    uint32_t out = 0;
    for (uint32_t m : {uint32_t(FmtH.maskR), uint32_t(FmtH.maskG), uint32_t(FmtH.maskB)})
        out |= std::min(((((px & m) * keep) >> 5) & m) + (part & m), m);
    return uint16_t(out);
}

// HardLight per field through the 16-bit brightness tables, lights r, g, b (0..255).
inline uint16_t PRM_LightH(uint16_t px, int32_t r, int32_t g, int32_t b, const DrawTables& t) {
    const FormatH& f = FmtH;
    const BrightTables& bt = t.BrightTablesH;
    return uint16_t(bt.r[r][(px & f.maskR) >> f.posR] | bt.g[g][(px & f.maskG) >> f.posG] |
                    bt.b[b][(px & f.maskB) >> f.posB]);
}

// The colour of a 16-bit pixel rule: the packed colour, its 8-bit channels (HardLight), and for Blend the
// packed colour part with the weight 32 - L/8 the pixel keeps.
struct PrmColourH {
    uint16_t packed;
    int32_t r, g, b;
    uint16_t part;
    uint32_t keep;
};

// Packs 8-bit channels through the channel tables of the current layout.
inline uint16_t PRM_PackH(int32_t r, int32_t g, int32_t b, const DrawTables& t) {
    const ChannelTables& ct = t.ChannelTablesH;
    return uint16_t(ct.r[r] | ct.g[g] | ct.b[b]);
}

template <PrmOp O> inline uint16_t PRM_PixelH(uint16_t d, const PrmColourH& c, const DrawTables& t) {
    if constexpr (O == PRM_OP_FILL) return c.packed;
    if constexpr (O == PRM_OP_ADD) return PRM_AddH(d, c.packed);
    if constexpr (O == PRM_OP_SUB) return PRM_SubH(d, c.packed);
    if constexpr (O == PRM_OP_LIGHT) return PRM_LightH(d, c.r, c.g, c.b, t);
    if constexpr (O == PRM_OP_BLEND) return PRM_BlendH(d, c.part, c.keep);
    return d;
}

// Calls f.template operator()<V>() for the one of the values Vs that v equals; nothing when none does.
template <auto... Vs, class T, class F> inline void PRM_WithValue(T v, F&& f) {
    (void)((v == Vs && (f.template operator()<Vs>(), true)) || ...);
}

// Calls f.template operator()<O>() for the operation (not for PRM_OP_NONE).
template <class F> inline void PRM_WithOp(PrmOp op, F&& f) {
    PRM_WithValue<PRM_OP_FILL, PRM_OP_ADD, PRM_OP_SUB, PRM_OP_LIGHT, PRM_OP_BLEND>(op, f);
}
