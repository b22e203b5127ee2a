// Four-corner warps onto 24-bit targets: the dispatchers, the row fillers and the row spans.
#include "engine/blit/quad_f.h"

#include <algorithm>
#include <cstring>

#include "engine/blit/drawmode.h"
#include "engine/blit/ff.h"
#include "engine/blit/quad_walk.h"
#include "engine/display/interlace.h"
#include "engine/shell/services/dbg.h"

using namespace quad;

namespace {

// Draws four-corner warps onto 24-bit images from 24-bit or palette sources. An entry checks both
// images, gets the clip box and edge tables from WalkOutline and the mode from LevelMode, then
// walks the rows. A row step turns the row's two edge entries into a span setup and passes it to
// the span function of the mode. Spans from 24-bit sources apply the brightness pixel by pixel;
// for palette sources the palette is prepared once before the rows, so those spans take no
// brightness. Tone and mixing results come from DrwTables, which must be set up before a draw.
inline int Clamp255(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : int(v);
}

// A 24-bit source with the call's brightness and key.
struct FFLook {
    const BmpF* src;
    // One brightness row per channel in the pixel's byte order B, G, R, so the same ch indexes the
    // row and the pixel byte.
    const uint8_t* light[3];
    bool neutral;
    int32_t key;
    FFLook(const BmpF* s, int32_t key_, int32_t r, int32_t g, int32_t b) : src(s), key(key_) {
        light[0] = DrwTables->LightTable[Clamp255(b)];
        light[1] = DrwTables->LightTable[Clamp255(g)];
        light[2] = DrwTables->LightTable[Clamp255(r)];
        // Tested on the values as passed, before clamping. With 128 in all three the source bytes
        // are used as they are; 128, 128, 129 sends every channel through its table.
        neutral = r == 128 && g == 128 && b == 128;
    }
    const uint8_t* At(int64_t i) const { return src->pixels + i * 3; }
    // Key -1 turns the test off. Otherwise the three bytes are joined with B lowest, so the bytes
    // 10, 20, 30 hex match key 302010 hex, and a key with a bit set above the low 24 matches no
    // pixel.
    bool Skips(int64_t i) const {
        if (key == -1) return false;
        const uint8_t* q = At(i);
        return (int32_t(q[0]) | int32_t(q[1]) << 8 | int32_t(q[2]) << 16) == key;
    }
    int Tone(const uint8_t* s, int ch) const { return neutral ? s[ch] : light[ch][s[ch]]; }
    void Whole(uint8_t* d, const uint8_t* s) const {
        for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(Tone(s, ch));
    }
};

// A span wholly inside the image copied pixel for pixel: the sample's index is stepped itself (the
// quotients of u and v in one step, each remainder carry one pixel or one row), with no clamp. Each pixel
// but the last is written as four bytes, the fourth overwritten by the next pixel; the four bytes read stay
// inside the image unless the span reaches its last pixel, which the span's ends tell (u and v move one way
// only).
template <bool kMayReachLast>
void InsideCopyRun(uint8_t* d, const uint8_t* px, int64_t i, int64_t last, const Sampler& s, int32_t count) {
    const int64_t W = s.W;
    // Both are counted in pixels: in an image 100 wide, ustep 2 and vstep 1 give a step of 102,
    // and vdir -1 a row carry of -100.
    const int64_t step = s.ustep + int64_t(s.vstep) * W, rowCarry = int64_t(s.vdir) * W;
    int32_t ua = 0, va = 0;
    const int32_t len = s.len, urem = s.urem, vrem = s.vrem, udir = s.udir;
    // Stops one short because the last pixel is written after the loop as three bytes, which keeps
    // the byte behind the span untouched. That write is unconditional, so count must be at least
    // 1.
    for (int32_t k = 0; k + 1 < count; k++, d += 3) {
        // For spans that cannot meet the image's last pixel the template constant settles this at
        // compile time; the others compare the index at each pixel.
        if (!kMayReachLast || i < last)
            std::memcpy(d, px + i * 3, 4);
        else
            std::memcpy(d, px + i * 3, 3);
        i += step;
        // With len 4 and urem 3, ua runs 3, 2, 1, 0, and the second, third and fourth steps each
        // add udir. A single subtraction is enough as long as urem is below len.
        ua += urem;
        if (ua >= len) ua -= len, i += udir;
        va += vrem;
        if (va >= len) va -= len, i += rowCarry;
    }
    std::memcpy(d, px + i * 3, 3);
}

void InsideCopy(uint8_t* d, const BmpF* src, const Sampler& s, int32_t count) {
    const int64_t k = count - 1;
    // Finds the last sample without walking the span. After k steps the remainder has carried k *
    // urem / len times, rounded down, as in the loop: k 3, urem 3, len 4 give 9 / 4 = 2.
    const int64_t u1 = s.u + k * s.ustep + s.udir * (k * s.urem / s.len);
    const int64_t v1 = s.v + k * s.vstep + s.vdir * (k * s.vrem / s.len);
    // The largest u and the largest v may belong to different pixels, so true only means that the
    // last pixel may be met. False rules it out, since that pixel needs both at their limit.
    const bool reachesLast = std::max<int64_t>(s.u, u1) == s.W - 1 && std::max<int64_t>(s.v, v1) == s.H - 1;
    const int64_t i = int64_t(s.v) * s.W + s.u, last = int64_t(s.W) * s.H - 1;
    if (reachesLast)
        InsideCopyRun<true>(d, src->pixels, i, last, s, count);
    else
        InsideCopyRun<false>(d, src->pixels, i, last, s, count);
}

} // namespace

// ---- 24-bit sources -----------------------------------------------------------------------------------

int32_t DRW_DrawQUAD_FF_Copy(uint8_t* dst, const BmpF* src, ORR_QUAD_PARAMS, int32_t r, int32_t g,
                             int32_t b) {
    const FFLook t(src, colourKey, r, g, b);
    if (t.neutral && colourKey == -1) {
        const Sampler s = QUAD_SAMPLER(src->width, src->height);
        // InsideCopy divides by len and writes its last pixel without looking at count, so both
        // must be positive here. SpanInside must hold too, because the direct copy does not clamp
        // its samples.
        if (DRW_FastPathsFF() && s.W > 0 && s.H > 0 && s.len > 0 && count > 0 && SpanInside(s, count)) {
            InsideCopy(dst, src, s, count);
            return 1;
        }
        // The same plain copy for spans that the direct path does not take; no key is set, so no
        // pixel is skipped.
        Span<3>(
            dst, s, count, [](int64_t) { return false; },
            [&](uint8_t* d, int64_t i, int32_t) {
                const uint8_t* q = src->pixels + i * 3;
                d[0] = q[0], d[1] = q[1], d[2] = q[2];
            });
        return 1;
    }
    Span<3>(
        dst, QUAD_SAMPLER(src->width, src->height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) { t.Whole(d, t.At(i)); });
    return 1;
}

int32_t DRW_DrawQUAD_FF_Blend(uint8_t* dst, const BmpF* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b,
                              int32_t level) {
    const int32_t L = DRW_LevelIndex(level);
    const FFLook t(src, colourKey, r, g, b);
    // The two weights add up to 256: with L 64 the target goes through row 192 and the toned
    // source through row 64.
    const uint8_t* wd = DrwTables->WeightTable[256 - L];
    const uint8_t* ws = DrwTables->WeightTable[L];
    ToneChannels<3>(dst, t, QUAD_SAMPLER(src->width, src->height), count,
                    [&](int d, int s) { return wd[d] + ws[s]; });
    return 1;
}

int32_t DRW_DrawQUAD_FF_Add(uint8_t* dst, const BmpF* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b) {
    const FFLook t(src, colourKey, r, g, b);
    const uint8_t* add = DrwTables->AddClampTable;
    // Two bytes add up to at most 510, which bounds the index: target 200 and source 100 read
    // entry 300.
    ToneChannels<3>(dst, t, QUAD_SAMPLER(src->width, src->height), count,
                    [&](int d, int s) { return add[d + s]; });
    return 1;
}

int32_t DRW_DrawQUAD_FF_Sub(uint8_t* dst, const BmpF* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b) {
    const FFLook t(src, colourKey, r, g, b);
    const uint8_t* sub = DrwTables->SubClampTable;
    // The offset of 255 keeps the index within 0 to 510: target 10 and source 30 read entry 235,
    // target 30 and source 10 read entry 275.
    ToneChannels<3>(dst, t, QUAD_SAMPLER(src->width, src->height), count,
                    [&](int d, int s) { return sub[d - s + 255]; });
    return 1;
}

int32_t DRW_DrawQUAD_FF_HardLight(uint8_t* dst, const BmpF* src, ORR_QUAD_PARAMS, int32_t r, int32_t g,
                                  int32_t b) {
    const FFLook t(src, colourKey, r, g, b);
    const auto& light = DrwTables->LightTable;
    // The source byte picks the table row and the target byte the entry in it, so the source acts
    // as a brightness on the target. In Tone the source byte is the entry instead.
    ToneChannels<3>(dst, t, QUAD_SAMPLER(src->width, src->height), count,
                    [&](int d, int s) { return light[s][d]; });
    return 1;
}

int32_t DRW_DrawQUAD_FF_Mesh(uint8_t* dst, const BmpF* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b,
                             int32_t level, int32_t x, int32_t y) {
    const FFLook t(src, colourKey, r, g, b);
    Span<3>(
        dst, QUAD_SAMPLER(src->width, src->height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t k) {
            // k counts from the span's first pixel, so x + k is the screen column. The pattern
            // depends on the screen position and not on the source, so it stays in place when the
            // warp moves.
            if (MeshDrawn(level, x + k, y)) t.Whole(d, t.At(i));
        });
    return 1;
}

int32_t DRW_DrawQUAD_FF_Row(uint8_t* row, int32_t y, const BmpF* src, const QuadEdge& left,
                            const QuadEdge& right, int32_t colourKey, const ClipBox& box, int32_t r,
                            int32_t g, int32_t b, int32_t mode, int32_t level) {
    RowSetup s;
    if (!SetupRow(left, right, box, &s)) return 1;
    // Must leave before the switch, whose default case would draw these two modes as a plain copy.
    if (mode == DRAW_NEGA || mode == DRAW_MONO) return 0;
    // row is column 0 of the target row, while the span starts at screen column x0.
    uint8_t* d = row + int64_t(s.x0) * 3;
// The order must follow ORR_QUAD_PARAMS. Nearly all of these are int32_t, so two swapped ones
// would still compile and only show as a wrong picture.
#define ORR_QUAD_ROW                                                                                         \
    d, src, s.u, s.v, s.ustep, s.vstep, s.urem, s.vrem, s.udir, s.vdir, s.count, s.len, colourKey, r, g, b
    switch (mode) {
    case DRAW_ADD:
        DRW_DrawQUAD_FF_Add(ORR_QUAD_ROW);
        break;
    case DRAW_SUB:
        DRW_DrawQUAD_FF_Sub(ORR_QUAD_ROW);
        break;
    case DRAW_HARDLIGHT:
        DRW_DrawQUAD_FF_HardLight(ORR_QUAD_ROW);
        break;
    case DRAW_BLEND:
        DRW_DrawQUAD_FF_Blend(ORR_QUAD_ROW, level);
        break;
    case DRAW_MESH:
        DRW_DrawQUAD_FF_Mesh(ORR_QUAD_ROW, level, s.x0, y);
        break;
    default:
        DRW_DrawQUAD_FF_Copy(ORR_QUAD_ROW);
        break;
    }
#undef ORR_QUAD_ROW
    return 0;
}

// Returns 0 only when the target or the source has no usable pixels. An outline that leaves
// nothing to draw, or a mode that LevelMode turns down, returns 1. A negative interlace counts as
// 0.
int32_t DRW_DrawQUAD_FF(DrawParam p, int32_t interlace) {
    // The format is checked before the image is taken as 24-bit; a mismatch becomes null and ends
    // with the same message as an image without pixels.
    BmpF* dst = p.dstFormat == DRW_FMT_F ? p.dst.F() : nullptr;
    if (!dst || !DRW_ImageHasPixels(DRW_FMT_F, p.dst)) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    const BmpF* src = p.srcFormat == DRW_FMT_F ? p.src.F() : nullptr;
    if (!src || !DRW_ImageHasPixels(DRW_FMT_F, p.src)) {
        DBG_Print("画像領域がありません\n");
        return 0;
    }
    ClipBox box;
    QuadEdgeTables t;
    if (!WalkOutline(p, dst->width, dst->height, &box, &t)) return 1;
    int32_t mode;
    if (!LevelMode(p.mode, p.level, &mode)) return 1;
    const int32_t step = std::max(interlace, 0);
    // One brightness serves the whole warp: only the first colour entry is read.
    const ColourTriple& c = p.colour[0];
    // The tables have ScreenSpanHeight rows, whatever the target's height, so y has to stay below
    // t.rows as well as inside the box.
    for (int32_t y = box.top; y < box.bottom && y < t.rows; y++) {
        if (DRW_InterlaceSkipsRow(step, y)) continue;
        DRW_DrawQUAD_FF_Row(dst->pixels + int64_t(y) * dst->width * 3, y, src, t.left[y], t.right[y],
                            p.colourKey, box, c.r, c.g, c.b, mode, p.level);
    }
    return 1;
}

// ---- palette sources ----------------------------------------------------------------------------------

int32_t DRW_DrawQUAD_FB_Copy(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const auto& W = DrwTables->WeightTable;
    // Key -2 selects mixing by the palette entry itself and replaces the key test. Among this
    // family's spans only Copy gives it this meaning.
    if (colourKey == -2) {
        // The fourth byte of each palette entry weights the pixel.
        Span<3>(
            dst, QUAD_SAMPLER(src.width, src.height), count, [](int64_t) { return false; },
            [&](uint8_t* d, int64_t i, int32_t) {
                const uint8_t* c = src.palette + src.pixels[i] * 4;
                const int a = c[3];
                // The two ends need no table: 0 leaves the target pixel untouched and 255 replaces
                // it whole.
                if (a == 0) return;
                if (a == 255) {
                    d[0] = c[0], d[1] = c[1], d[2] = c[2];
                    return;
                }
                // These weights add up to 255, not to 256 as in the 24-bit Blend: an entry with
                // 100 pairs row 155 for the target with row 100 for its colour.
                for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(W[255 - a][d[ch]] + W[a][c[ch]]);
            });
        return 1;
    }
    const PaletteLook t{&src, colourKey};
    Span<3>(
        dst, QUAD_SAMPLER(src.width, src.height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) {
            const uint8_t* c = t.Colour(i);
            d[0] = c[0], d[1] = c[1], d[2] = c[2];
        });
    return 1;
}

int32_t DRW_DrawQUAD_FB_Blend(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS, int32_t level) {
    const PaletteLook t{&src, colourKey};
    const uint8_t* wd = DrwTables->WeightTable[256 - DRW_LevelIndex(level)];
    const uint8_t* add = DrwTables->AddClampTable;
    // Only the target is weighted here. The source byte is added as it stands, so the palette must
    // already hold colours scaled by the level.
    PaletteChannels<3>(dst, t, QUAD_SAMPLER(src.width, src.height), count,
                       [&](int d, int s) { return add[wd[d] + s]; });
    return 1;
}

int32_t DRW_DrawQUAD_FB_Add(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const PaletteLook t{&src, colourKey};
    const uint8_t* add = DrwTables->AddClampTable;
    // The palette byte already includes the brightness, so the sum needs no toning step; the index
    // again ends at 510.
    PaletteChannels<3>(dst, t, QUAD_SAMPLER(src.width, src.height), count,
                       [&](int d, int s) { return add[d + s]; });
    return 1;
}

int32_t DRW_DrawQUAD_FB_Sub(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const PaletteLook t{&src, colourKey};
    const uint8_t* sub = DrwTables->SubClampTable;
    PaletteChannels<3>(dst, t, QUAD_SAMPLER(src.width, src.height), count,
                       [&](int d, int s) { return sub[d - s + 255]; });
    return 1;
}

int32_t DRW_DrawQUAD_FB_HardLight(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const PaletteLook t{&src, colourKey};
    const auto& light = DrwTables->LightTable;
    // The row is chosen by the prepared palette byte, the entry by the target byte, as in the
    // 24-bit family.
    PaletteChannels<3>(dst, t, QUAD_SAMPLER(src.width, src.height), count,
                       [&](int d, int s) { return light[s][d]; });
    return 1;
}

int32_t DRW_DrawQUAD_FB_Mesh(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS, int32_t level,
                             int32_t x, int32_t y) {
    const PaletteLook t{&src, colourKey};
    Span<3>(
        dst, QUAD_SAMPLER(src.width, src.height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t k) {
            // The mesh does no mixing: a pixel is either replaced by its palette colour or left as
            // it is.
            if (!MeshDrawn(level, x + k, y)) return;
            const uint8_t* c = t.Colour(i);
            d[0] = c[0], d[1] = c[1], d[2] = c[2];
        });
    return 1;
}

int32_t DRW_DrawQUAD_FB_Row(uint8_t* row, int32_t y, const PaletteSource& src, const QuadEdge& left,
                            const QuadEdge& right, int32_t colourKey, const ClipBox& box, int32_t mode,
                            int32_t level) {
    RowSetup s;
    if (!SetupRow(left, right, box, &s)) return 1;
    if (mode == DRAW_NEGA || mode == DRAW_MONO) return 0;
    uint8_t* d = row + int64_t(s.x0) * 3;
// The argument list of the 24-bit family without r, g, b, since the palette carries the
// brightness. The macro is undefined after each row step so that both can use the name.
#define ORR_QUAD_ROW                                                                                         \
    d, src, s.u, s.v, s.ustep, s.vstep, s.urem, s.vrem, s.udir, s.vdir, s.count, s.len, colourKey
    switch (mode) {
    case DRAW_ADD:
        DRW_DrawQUAD_FB_Add(ORR_QUAD_ROW);
        break;
    case DRAW_SUB:
        DRW_DrawQUAD_FB_Sub(ORR_QUAD_ROW);
        break;
    case DRAW_HARDLIGHT:
        DRW_DrawQUAD_FB_HardLight(ORR_QUAD_ROW);
        break;
    case DRAW_BLEND:
        DRW_DrawQUAD_FB_Blend(ORR_QUAD_ROW, level);
        break;
    case DRAW_MESH:
        DRW_DrawQUAD_FB_Mesh(ORR_QUAD_ROW, level, s.x0, y);
        break;
    default:
        DRW_DrawQUAD_FB_Copy(ORR_QUAD_ROW);
        break;
    }
#undef ORR_QUAD_ROW
    return 0;
}

int32_t DRW_DrawQUAD_FB(DrawParam p, int32_t interlace) {
    BmpF* dst = p.dstFormat == DRW_FMT_F ? p.dst.F() : nullptr;
    if (!dst || !DRW_ImageHasPixels(DRW_FMT_F, p.dst)) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    const BmpB* img = p.srcFormat == DRW_FMT_B ? p.src.B() : nullptr;
    // The palette is required along with the pixels, because the spans read every colour through
    // it.
    if (!img || !DRW_ImageHasPixels(DRW_FMT_B, p.src) || !img->palette) {
        DBG_Print("画像領域がありません\n");
        return 0;
    }
    ClipBox box;
    QuadEdgeTables t;
    if (!WalkOutline(p, dst->width, dst->height, &box, &t)) return 1;
    int32_t mode;
    if (!LevelMode(p.mode, p.level, &mode)) return 1;
    PaletteSource src = DRW_PaletteSourceOf(*img);
    // Room for 256 entries of four bytes, the entry size that the Copy span steps by. It lives
    // until the last row is drawn.
    uint8_t work[1024];
    // Has to run after the mode is settled and before the first row: the spans get no brightness,
    // and Blend does not weight its source, so both must be in the palette by then.
    DRW_PreparePalette(&src, mode, p.level, p.colour[0], true, work);
    const int32_t step = std::max(interlace, 0);
    for (int32_t y = box.top; y < box.bottom && y < t.rows; y++) {
        if (DRW_InterlaceSkipsRow(step, y)) continue;
        DRW_DrawQUAD_FB_Row(dst->pixels + int64_t(y) * dst->width * 3, y, src, t.left[y], t.right[y],
                            p.colourKey, box, mode, p.level);
    }
    return 1;
}
