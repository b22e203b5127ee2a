// Filled rectangles at three target depths.
#include "engine/blit/prim/rect.h"

#include "engine/blit/drawmode.h"
#include "engine/blit/packed.h"
#include "engine/blit/prim/pixel_rules.h"
#include "engine/blit/onto32/from32.h"
#include "engine/blit/onto32/lanes.h"
#include "platform/simd/widths.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORR_RECT_VECTOR 1
#endif

#include "engine/display/drw.h"
#include "engine/display/simd.h"
#include "engine/shell/services/dbg.h"
#include "platform/system/crand.h"

namespace {

constexpr int kCopy = 0, kAdd = 1, kSub = 3, kHardLight = 5, kNega = 9, kBlend = 11, kMono = 12, kMesh = 13,
              kDissolve = 14;

// What a call draws after clipping and splitting its mode word.
struct RectJob {
    int32_t x, y, w, h;
    int mode;
    int level; // raw level of the mode word (0..65535)
};

// Steps 2 and 3 shared by every depth: clip, split the mode word, settle the level-driven modes. Returns
// false when nothing is to be drawn. A level above 256 counts as 256 for Blend and Mesh, whose tables and
// patterns stop there.
bool PrepareRect(RectJob* job, int32_t x, int32_t y, int32_t w, int32_t h, int32_t targetW, int32_t targetH,
                 const ClipBox* clip, uint32_t modeLevel) {
    if (!ClipRect2(&x, &y, &w, &h, targetW, targetH, clip)) return false;
    job->x = x, job->y = y, job->w = w, job->h = h;
    job->mode = int(modeLevel & 0xFFFF);
    job->level = int(modeLevel >> 16);
    if (job->mode == kBlend || job->mode == kMesh) {
        if (job->level == 0) return false;
        if (job->level >= 256) job->mode = kCopy;
    }
    return job->mode != kNega && job->mode != kMono;
}

int Channel(int32_t v) {
    return std::clamp<int32_t>(v, 0, 255);
}

// False, after the debug line missing, when the target has no pixels.
template <class Bmp> bool HasTarget(const Bmp* dst, const char* missing) {
    if (dst && dst->pixels && dst->width > 0 && dst->height > 0) return true;
    DBG_Print("%s", missing);
    return false;
}

// The entry every depth shares: 0 when the target has no pixels; else 1, after draw(job, the rectangle's
// first pixel, the row stride in pixel units) when something is to be drawn.
template <int kUnits, class Bmp, class Draw>
int32_t WithRect(Bmp* dst, const char* missing, int32_t x, int32_t y, int32_t w, int32_t h,
                 const ClipBox* clip, uint32_t modeLevel, Draw&& draw) {
    if (!HasTarget(dst, missing)) return 0;
    RectJob j;
    if (!PrepareRect(&j, x, y, w, h, dst->width, dst->height, clip, modeLevel)) return 1;
    const int64_t stride = int64_t(dst->width) * kUnits;
    draw(j, dst->pixels + int64_t(j.y) * stride + int64_t(j.x) * kUnits, stride);
    return 1;
}

// Applies op(target byte, colour byte) to the three colour bytes of every pixel of the rectangle; a pixel
// is kBytes bytes wide (a fourth byte is left alone).
template <int kBytes, class Op>
void ForEachColourByte(uint8_t* top, int64_t stride, const RectJob& j, const uint8_t c[3], Op op) {
    for (int32_t row = 0; row < j.h; row++) {
        uint8_t* p = top + row * stride;
        for (int32_t k = 0; k < j.w; k++, p += kBytes)
            for (int ch = 0; ch < 3; ch++) p[ch] = op(p[ch], c[ch]);
    }
}

// The arithmetic modes that 24- and 32-bit targets share; false when the mode is not one of them.
template <int kBytes>
bool ArithmeticRect(uint8_t* top, int64_t stride, const RectJob& j, const uint8_t c[3], const DrawTables& t) {
    switch (j.mode) {
    case kAdd:
        ForEachColourByte<kBytes>(top, stride, j, c, [&](int d, int s) { return t.AddClampTable[d + s]; });
        return true;
    case kSub:
        ForEachColourByte<kBytes>(top, stride, j, c,
                                  [&](int d, int s) { return t.SubClampTable[d - s + 255]; });
        return true;
    case kHardLight:
        ForEachColourByte<kBytes>(top, stride, j, c, [&](int d, int s) { return t.LightTable[s][d]; });
        return true;
    default:
        return false;
    }
}

// Mesh: the pattern's pixels take px (kBytes bytes), the others keep the target.
template <int kBytes> void MeshRect(uint8_t* top, int64_t stride, const RectJob& j, const uint8_t* px) {
    for (int32_t row = 0; row < j.h; row++) {
        const uint32_t mask = DRW_MeshRow(j.level, row);
        if (!mask) continue;
        uint8_t* p = top + row * stride;
        for (int32_t k = 0; k < j.w; k++, p += kBytes)
            if (DRW_MeshRowBit(mask, k)) std::memcpy(p, px, kBytes);
    }
}

// ---- vector rows of the 24-bit Add, Sub and Blend rectangles -------------------------------------------
//
// A row is 3w contiguous bytes over the colour repeated every three; the rows take 48 (or 96) bytes a step
// with the colour laid out at the step's three phases, and the rest byte by byte through the tables.

enum RectVecOp { RECT_ADD, RECT_SUB, RECT_BLEND };

#define ORR_WIDTH_ROWS "engine/blit/prim/rect_w.h"
#include "platform/simd/at_both_widths.h"

// The rows of an Add, Sub or Blend rectangle through the vector steps; false when the level has none.
// c: the colour as the rule adds it (for Blend, the colour part of each channel).
template <int Op> bool RectRows(uint8_t* top, int64_t stride, const RectJob& j, const uint8_t c[3]) {
#if defined(ORR_RECT_VECTOR)
    const int32_t level = DRW_SimdLevel();
    if (level < DRW_SIMD_SSSE3) return false;
    const DrawTables& t = *DrwTables;
    const int L = Op == RECT_BLEND ? j.level : 0;
    // The colour over 96 bytes from channel 0: three 32-byte steps, or the first 48 as three 16-byte ones.
    uint8_t wide[96];
    for (int i = 0; i < 96; i++) wide[i] = c[i % 3];
    const int64_t n = int64_t(j.w) * 3;
    auto bytes = [&](uint8_t* d, int64_t i) {
        for (; i < n; i++) {
            const int ch = int(i % 3);
            if constexpr (Op == RECT_ADD) d[i] = t.AddClampTable[d[i] + c[ch]];
            if constexpr (Op == RECT_SUB) d[i] = t.SubClampTable[d[i] - c[ch] + 255];
            if constexpr (Op == RECT_BLEND) d[i] = uint8_t(t.WeightTable[256 - L][d[i]] + c[ch]);
        }
    };
    if (level >= DRW_SIMD_AVX2)
        w32::RectBlock<Op>(top, stride, j.h, n, wide, L, [&](uint8_t* d, int64_t i) {
            // At most one 48-byte step is left; the call is made only where it is.
            if (n - i >= 48) i += w16::RectRow<Op>(d + i, n - i, wide, L);
            bytes(d, i);
        });
    else
        w16::RectBlock<Op>(top, stride, j.h, n, wide, L, bytes);
    return true;
#else
    (void)top, (void)stride, (void)j, (void)c;
    return false;
#endif
}

// The packed 32-bit Blend: the pairs of each row blend all four bytes with the colour (fourth byte 0), so
// B, G and R come out as the byte-wise rule and the fourth byte is scaled by (256 - L) / 256; an odd last
// pixel takes the byte-wise rule.
void PackedBlendRectT(uint8_t* top, int64_t stride, const RectJob& j, const uint8_t c[3],
                      const DrawTables& t) {
    const int L = j.level;
    const uint8_t px[4] = {c[0], c[1], c[2], 0};
    uint32_t word;
    std::memcpy(&word, px, 4);
    const int32_t pairs = packed::PairedColumns(j.w);
    const int32_t simd = DRW_FastPathsTT() ? DRW_SimdLevel() : DRW_SIMD_PLAIN;
    for (int32_t row = 0; row < j.h; row++) {
        uint8_t* p = top + row * stride;
        int32_t k = 0;
#if defined(ORR_TT_LANES)
        if (simd > DRW_SIMD_PLAIN) k = tt_lanes::SolidRow<tt_lanes::RULE_BLEND4>(simd, p, word, pairs, L);
#endif
        for (; k < pairs; k++) packed::Blend4(p + 4 * k, px, L);
        if (pairs < j.w) PRM_PixelBytes<PRM_OP_BLEND, 4>(p + 4 * pairs, c, L, t);
    }
    (void)simd;
}

// The 24- and 32-bit entries: the colour as bytes B, G, R; the arithmetic modes drawn here (the 24-bit Add
// and Sub through the vector rows where the level has them), draw(job, top, stride, colour) for the others.
template <int kBytes, class Bmp, class Draw>
int32_t WithRectBytes(Bmp* dst, const char* missing, int32_t x, int32_t y, int32_t w, int32_t h,
                      const ClipBox* clip, int32_t r, int32_t g, int32_t b, uint32_t modeLevel, Draw&& draw) {
    return WithRect<kBytes>(
        dst, missing, x, y, w, h, clip, modeLevel, [&](const RectJob& j, uint8_t* top, int64_t stride) {
            const uint8_t c[3] = {uint8_t(Channel(b)), uint8_t(Channel(g)), uint8_t(Channel(r))};
            if constexpr (kBytes == 3) {
                if (j.mode == kAdd && RectRows<RECT_ADD>(top, stride, j, c)) return;
                if (j.mode == kSub && RectRows<RECT_SUB>(top, stride, j, c)) return;
            }
            if (!ArithmeticRect<kBytes>(top, stride, j, c, *DrwTables)) draw(j, top, stride, c);
        });
}

// The other modes of a 24-bit rectangle: Blend, Mesh, Dissolve and the fill (the job a copy of its own, so
// that the rows' byte stores need not reload it).
void ModesF(RectJob j, uint8_t* top, int64_t stride, const uint8_t* c) {
    const DrawTables& t = *DrwTables;
    switch (j.mode) {
    case kBlend: {
        const uint8_t* keep = t.WeightTable[256 - j.level];
        const uint8_t* give = t.WeightTable[j.level];
        const uint8_t part[3] = {give[c[0]], give[c[1]], give[c[2]]};
        if (RectRows<RECT_BLEND>(top, stride, j, part)) break;
        ForEachColourByte<3>(top, stride, j, c, [&](int d, int s) { return uint8_t(keep[d] + give[s]); });
        break;
    }
    case kMesh:
        MeshRect<3>(top, stride, j, c);
        break;
    case kDissolve:
        for (int32_t row = 0; row < j.h; row++) {
            uint8_t* p = top + row * stride;
            for (int32_t k = 0; k < j.w; k++, p += 3)
                if ((plat::CRand() & 255) <= j.level) p[0] = p[1] = p[2] = 0;
        }
        break;
    default: {
        uint8_t pattern[24];
        for (int i = 0; i < 8; i++) std::memcpy(pattern + 3 * i, c, 3);
        if (3 * int64_t(j.w) == stride) { // the rectangle spans whole target rows
            PRM_FillRun_F(top, int64_t(j.w) * j.h, pattern);
        } else {
            for (int32_t row = 0; row < j.h; row++) PRM_FillRun_F(top + row * stride, j.w, pattern);
        }
        break;
    }
    }
}

// The other modes of a 32-bit rectangle: Blend, Mesh and the fill.
void ModesT(RectJob j, uint8_t* top, int64_t stride, const uint8_t* c) {
    const DrawTables& t = *DrwTables;
    switch (j.mode) {
    case kBlend: {
        if (DRW_PackedPaths()) {
            PackedBlendRectT(top, stride, j, c, t);
            break;
        }
        // One table per channel, entry d = the blended value over target value d.
        uint8_t tbl[3][256];
        for (int ch = 0; ch < 3; ch++)
            for (int d = 0; d < 256; d++)
                tbl[ch][d] = uint8_t(t.WeightTable[256 - j.level][d] + t.WeightTable[j.level][c[ch]]);
        for (int32_t row = 0; row < j.h; row++) {
            uint8_t* p = top + row * stride;
            for (int32_t k = 0; k < j.w; k++, p += 4)
                for (int ch = 0; ch < 3; ch++) p[ch] = tbl[ch][p[ch]];
        }
        break;
    }
    case kMesh: {
        const uint8_t px[4] = {c[0], c[1], c[2], 0};
        MeshRect<4>(top, stride, j, px);
        break;
    }
    default: {
        // A grey fill sets every byte, the fourth included; any other colour leaves 0 there.
        const bool grey = c[0] == c[1] && c[1] == c[2];
        const uint8_t px[4] = {c[0], c[1], c[2], grey ? c[0] : uint8_t(0)};
        for (int32_t row = 0; row < j.h; row++) {
            uint8_t* p = top + row * stride;
            for (int32_t k = 0; k < j.w; k++, p += 4) std::memcpy(p, px, 4);
        }
        break;
    }
    }
}

// The debug lines of a target without pixels; the 24-bit ones name the rectangle, the others nothing.
constexpr const char* kNoTargetF = "描画領域がありません[PRM_DrawRect_F]\n";
constexpr const char* kNoTarget = "描画領域がありません\n";

} // namespace

void PRM_FillRun_F(uint8_t* dst, int64_t pixels, const uint8_t* pattern24) {
    int64_t n = 0;
    for (; n + 8 <= pixels; n += 8) std::memcpy(dst + 3 * n, pattern24, 24);
    for (; n < pixels; n++) std::memcpy(dst + 3 * n, pattern24, 3);
}

int32_t PRM_DrawRect_F(BmpF* dst, int32_t x, int32_t y, int32_t w, int32_t h, const ClipBox* clip, int32_t r,
                       int32_t g, int32_t b, uint32_t modeLevel) {
    return WithRectBytes<3>(dst, kNoTargetF, x, y, w, h, clip, r, g, b, modeLevel, ModesF);
}

int32_t PRM_DrawNop_F(BmpF* dst, int32_t, int32_t, const ClipBox*, int32_t, int32_t, int32_t, uint32_t) {
    return HasTarget(dst, kNoTargetF) ? 1 : 0;
}

int32_t PRM_DrawRect_T(BmpT* dst, int32_t x, int32_t y, int32_t w, int32_t h, const ClipBox* clip, int32_t r,
                       int32_t g, int32_t b, uint32_t modeLevel) {
    return WithRectBytes<4>(dst, kNoTarget, x, y, w, h, clip, r, g, b, modeLevel, ModesT);
}

int32_t PRM_DrawRect_H(BmpH* dst, int32_t x, int32_t y, int32_t w, int32_t h, const ClipBox* clip, int32_t r,
                       int32_t g, int32_t b, uint32_t modeLevel) {
    return WithRect<1>(
        dst, kNoTarget, x, y, w, h, clip, modeLevel, [&](const RectJob& j, uint16_t* top, int64_t stride) {
            r = Channel(r), g = Channel(g), b = Channel(b);
            const DrawTables& t = *DrwTables;
            const ChannelTables& ct = t.ChannelTablesH;
            const uint16_t colour = uint16_t(ct.r[r] | ct.g[g] | ct.b[b]);
            const FormatH& f = FmtH;
            auto perPixel = [&](auto op) {
                for (int32_t row = 0; row < j.h; row++) {
                    uint16_t* p = top + row * stride;
                    for (int32_t k = 0; k < j.w; k++) p[k] = op(p[k]);
                }
            };
            switch (j.mode) {
            case kAdd:
                perPixel([&](uint16_t px) { return PRM_AddH(px, colour); });
                break;
            case kSub:
                perPixel([&](uint16_t px) { return PRM_SubH(px, colour); });
                break;
            case kHardLight:
                if (int64_t(j.w) * j.h > PRM_HARDLIGHT_TABLE_MIN) {
                    const uint16_t* tone = DRW_GetToneTableH(r, g, b);
                    perPixel([&](uint16_t px) { return tone[px]; });
                } else {
                    const BrightTables& bt = t.BrightTablesH;
                    perPixel([&](uint16_t px) {
                        return uint16_t(bt.r[r][(px & f.maskR) >> f.posR] |
                                        bt.g[g][(px & f.maskG) >> f.posG] |
                                        bt.b[b][(px & f.maskB) >> f.posB]);
                    });
                }
                break;
            case kBlend: {
                // Colour part at level L, plus each field of the pixel scaled by 32 - L/8 (in 32nds). Only a
                // 6-bit green field can pass its largest value (e.g. 61 + 3 at level 15); it stays at the
                // largest value rather than carrying into red.
                const int L = j.level;
                const uint16_t part = uint16_t(ct.r[(r * L) >> 8] | ct.g[(g * L) >> 8] | ct.b[(b * L) >> 8]);
                const uint32_t keep = uint32_t(32 - L / 8);
                perPixel([&](uint16_t px) { return PRM_BlendH(px, part, keep); });
                break;
            }
            case kMesh:
                for (int32_t row = 0; row < j.h; row++) {
                    const uint32_t mask = DRW_MeshRow(j.level, row);
                    if (!mask) continue;
                    uint16_t* p = top + row * stride;
                    for (int32_t k = 0; k < j.w; k++)
                        if (DRW_MeshRowBit(mask, k)) p[k] = colour;
                }
                break;
            default:
                perPixel([&](uint16_t) { return colour; });
                break;
            }
        });
}
