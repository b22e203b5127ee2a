// Palette images onto 32-bit targets: the dispatcher with its palette pre-pass and the spans.
//
// With the packed paths (engine/blit/packed.h) and a flags word of 0, Add and Sub under key -1 and Blend
// under any key but -2 combine all four bytes of the pixels they handle in pairs from the left of each row
// with the palette entry; the last pixel of an odd width keeps the byte-wise rule.
#include <algorithm>

#include "engine/blit/drawmode.h"
#include "engine/blit/packed.h"
#include "engine/blit/onto32/from32.h"
#include "engine/blit/onto32/lanes.h"
#include "engine/blit/onto32/walk.h"
#include "engine/blit/wobble.h"
#include "engine/blit/onto32/zoom.h"
#include "engine/shell/services/dbg.h"

using namespace tt;

namespace {

// The index a key leaves out; 256 (no index) for keys outside 0..255.
int32_t KeyIndex(int32_t key) {
    return key >= 0 && key <= 255 ? key : 256;
}

// Calls f(i, j, target pixel, source index k) for every cell of the rectangle.
template <class F> void ForCells(const DrawParam* p, F&& f) {
    const Walk g = WalkOf(p, 1);
    for (int32_t i = 0; i < g.h; i++) {
        uint8_t* d = g.dst + i * g.dstRow;
        int64_t k = g.srcIndex + i * g.idxRow;
        for (int32_t j = 0; j < g.w; j++, d += 4, k += g.idxStep) f(i, j, d, k);
    }
}

// f(i, j, d, colour) for the cells whose index the key does not leave out.
template <class F> void IndexCells(const DrawParam* p, const PaletteSource& s, F&& f) {
    const uint8_t* px = s.pixels;
    const uint8_t* pal = s.palette;
    if (p->colourKey == -1) {
        ForCells(p, [&](int32_t i, int32_t j, uint8_t* d, int64_t k) { f(i, j, d, pal + 4 * px[k]); });
        return;
    }
    const int32_t key = KeyIndex(p->colourKey);
    ForCells(p, [&](int32_t i, int32_t j, uint8_t* d, int64_t k) {
        if (px[k] != key) f(i, j, d, pal + 4 * px[k]);
    });
}

template <class Op> int32_t Channels(const DrawParam* p, const PaletteSource& s, Op op) {
    IndexCells(p, s, [&](int32_t, int32_t, uint8_t* d, const uint8_t* c) {
        for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(op(d[ch], c[ch]));
    });
    return 1;
}

// Whether a span of this key takes its packed rows.
bool PackedRows(const DrawParam* p, bool keyAllowed) {
    return keyAllowed && p->flags == 0 && DRW_PackedPaths();
}

enum PackedOp { PACKED_ADD, PACKED_SUB, PACKED_OVER };

// The packed rows: all four bytes of the pairs of each row, B, G and R of an odd last pixel, each byte
// combined with the palette entry's (Over at level L: min(255, ((256 - L) d >> 8) + c)); the pixels whose
// index the key leaves out stay. The pairs go through the vector rows first. Everything the loop reads lives
// in locals, so that the target stores are not taken to change them.
template <int Op, bool Keyed> void PackedRowsOf(const DrawParam* p, const PaletteSource& s, int L) {
    constexpr int kRule = Op == PACKED_ADD   ? tt_lanes::RULE_ADD4
                          : Op == PACKED_SUB ? tt_lanes::RULE_SUB4
                                             : tt_lanes::RULE_OVER4;
    const Walk g = WalkOf(p, 1);
    const int32_t pairs = packed::PairedColumns(g.w), key = KeyIndex(p->colourKey);
    const int32_t simd = DRW_FastPathsTT() ? DRW_SimdLevel() : DRW_SIMD_PLAIN;
    const uint8_t* const px = s.pixels;
    const uint8_t* const pal = s.palette;
    const uint8_t* const add = DrwTables->AddClampTable;
    const uint8_t* const sub = DrwTables->SubClampTable;
    const uint8_t* const wd = DrwTables->WeightTable[256 - L];
    // Captured as used: each rule reads one or two of the tables.
    auto one = [=](uint8_t* d, const uint8_t* c, int ch) {
        if constexpr (Op == PACKED_ADD) d[ch] = add[d[ch] + c[ch]];
        if constexpr (Op == PACKED_SUB) d[ch] = sub[d[ch] - c[ch] + 255];
        if constexpr (Op == PACKED_OVER) d[ch] = add[wd[d[ch]] + c[ch]];
    };
    for (int32_t i = 0; i < g.h; i++) {
        uint8_t* d = g.dst + i * g.dstRow;
        int64_t k = g.srcIndex + i * g.idxRow;
        int32_t j = 0;
#if defined(ORR_TT_LANES)
        // A flags word of 0: the row reads its indices forward.
        if (simd > DRW_SIMD_PLAIN) {
            j = tt_lanes::PaletteRow<kRule>(simd, d, px + k, pal, pairs, key, L);
            d += 4 * j;
            k += j;
        }
#endif
        for (; j < pairs; j++, d += 4, k += g.idxStep) {
            const int index = px[k];
            if (Keyed && index == key) continue;
            const uint8_t* c = pal + 4 * index;
            one(d, c, 0), one(d, c, 1), one(d, c, 2), one(d, c, 3);
        }
        if (j < g.w && !(Keyed && px[k] == key)) {
            const uint8_t* c = pal + 4 * px[k];
            one(d, c, 0), one(d, c, 1), one(d, c, 2);
        }
    }
    (void)simd, (void)kRule;
}

template <int Op> int32_t PackedChannels(const DrawParam* p, const PaletteSource& s, int L = 0) {
    if (p->colourKey == -1)
        PackedRowsOf<Op, false>(p, s, L);
    else
        PackedRowsOf<Op, true>(p, s, L);
    return 1;
}

} // namespace

int32_t DRW_DrawBMP_TB_Copy(const DrawParam* p, const PaletteSource& s) {
    const DrawTables& T = *DrwTables;
    const int32_t key = p->colourKey;
    if (s.alpha && (key == -2 || key == -4)) {
        const uint8_t* px = s.pixels;
        const uint8_t* pal = s.palette;
        ForCells(p, [&](int32_t, int32_t, uint8_t* d, int64_t k) {
            const int a = s.alpha[k];
            const uint8_t* c = pal + 4 * px[k];
            if (key == -4) {
                if (a > 128) Put4(d, c);
            } else if (a == 255) {
                Put4(d, c);
            } else if (a != 0) {
                for (int ch = 0; ch < 3; ch++)
                    d[ch] = uint8_t(T.WeightTable[255 - a][d[ch]] + T.WeightTable[a][c[ch]]);
            }
        });
        return 1;
    }
    IndexCells(p, s, [](int32_t, int32_t, uint8_t* d, const uint8_t* c) { Put4(d, c); });
    return 1;
}

int32_t DRW_DrawBMP_TB_Add(const DrawParam* p, const PaletteSource& s) {
    if (PackedRows(p, p->colourKey == -1)) return PackedChannels<PACKED_ADD>(p, s);
    return Channels(p, s, DRW_AddRule());
}

int32_t DRW_DrawBMP_TB_Dodge(const DrawParam* p, const PaletteSource& s) {
    const auto& dodge = DrwTables->DodgeTable;
    return Channels(p, s, [&dodge](int d, int c) { return dodge[d][c]; });
}

int32_t DRW_DrawBMP_TB_Sub(const DrawParam* p, const PaletteSource& s) {
    if (PackedRows(p, p->colourKey == -1)) return PackedChannels<PACKED_SUB>(p, s);
    return Channels(p, s, DRW_SubRule());
}

int32_t DRW_DrawBMP_TB_HardLight(const DrawParam* p, const PaletteSource& s) {
    return Channels(p, s, DRW_HardLightRule());
}

int32_t DRW_DrawBMP_TB_Blend(const DrawParam* p, const PaletteSource& s, const uint8_t* own) {
    const int L = DRW_LevelIndex(p->level);
    if (L == 0) return 1;
    if (L == 256) return DRW_DrawBMP_TB_Copy(p, s);
    const DrawTables& T = *DrwTables;
    const uint8_t* wd = T.WeightTable[256 - L];
    auto opaque = [wd](uint8_t* d, const uint8_t* c) {
        for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(wd[d[ch]] + c[ch]);
    };
    if (s.alpha && p->colourKey == -2) {
        // Semi-transparent pixels take the image's own colours, without brightness or level.
        const uint8_t* O = own ? own : s.palette;
        ForCells(p, [&](int32_t, int32_t, uint8_t* d, int64_t k) {
            const int a = s.alpha[k];
            if (a == 0) return;
            if (a == 255) return opaque(d, s.palette + 4 * s.pixels[k]);
            const int a1 = T.WeightTable[L][a];
            const uint8_t* o = O + 4 * s.pixels[k];
            for (int ch = 0; ch < 3; ch++)
                d[ch] = uint8_t(T.WeightTable[255 - a1][d[ch]] + T.WeightTable[a1][o[ch]]);
        });
        return 1;
    }
    if (PackedRows(p, p->colourKey != -2)) return PackedChannels<PACKED_OVER>(p, s, L);
    IndexCells(p, s, [&](int32_t, int32_t, uint8_t* d, const uint8_t* c) { opaque(d, c); });
    return 1;
}

int32_t DRW_DrawBMP_TB_Mesh(const DrawParam* p, const PaletteSource& s) {
    const int L = DRW_LevelIndex(p->level);
    if (L == 0) return 1;
    if (L == 256) return DRW_DrawBMP_TB_Copy(p, s);
    IndexCells(p, s, [L](int32_t i, int32_t j, uint8_t* d, const uint8_t* c) {
        if (DRW_MeshBit(L, i, j)) Put4(d, c);
    });
    return 1;
}

int32_t DRW_DrawBMP_TB_Scatter(const DrawParam* p, const PaletteSource& s) {
    const int L = DRW_LevelIndex(p->level);
    if (L == 0) return DRW_DrawBMP_TB_Copy(p, s);
    BmpT* D = p->dst.T();
    const int16_t* o = DrwTables->NoiseTable[std::min(L, 255)];
    const Walk g = WalkOf(p, 1);
    const int32_t x0 = p->dstPt[0].x, y0 = p->dstPt[0].y;
    const bool all = p->colourKey == -1;
    const int32_t key = KeyIndex(p->colourKey);
    uint8_t k = 0;
    for (int32_t i = 0; i < g.h; i++) {
        int64_t idx = g.srcIndex + i * g.idxRow;
        for (int32_t j = 0; j < g.w; j++, idx += g.idxStep) {
            const int index = s.pixels[idx];
            const bool drawn = all || index != key;
            if (drawn) {
                const int64_t X = int64_t(x0) + j + o[k], Y = int64_t(y0) + i + o[uint8_t(k + 1)];
                if (X >= 0 && Y >= 0 && X < D->width && Y < D->height)
                    Put4(D->pixels + (Y * D->width + X) * 4, s.palette + 4 * index);
                k = uint8_t(k + 1);
            }
            if (all) {
                // The next source index in stepping order; 0 past the image.
                const int64_t next = idx + g.idxStep;
                k = uint8_t(k + i + (j + 1) + (next >= 0 && next < g.srcPixels ? s.pixels[next] : 0));
            }
        }
    }
    return 1;
}

int32_t DRW_DrawBMP_TB_Wobble(const DrawParam* p, const PaletteSource& s) {
    if ((p->level & 0xFF) == 0) return DRW_DrawBMP_TB_Copy(p, s);
    DRW_ForEachWobbleTile(p, DRW_FMT_T, DRW_FMT_B, uint32_t(DRAW_COPY),
                          [&s](const DrawParam* q, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                               int32_t fy) { DRW_DrawZOOM_TB_Copy(q, W0, H0, S0, T0, fx, fy, s); });
    return 1;
}

int32_t DRW_DrawBMP_TB_WobbleBlend(const DrawParam* p, const PaletteSource& s) {
    DRW_ForEachWobbleTile(p, DRW_FMT_T, DRW_FMT_B, uint32_t(DRAW_BLEND) | (128u << 16),
                          [&s](const DrawParam* q, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                               int32_t fy) { DRW_DrawZOOM_TB_Blend(q, W0, H0, S0, T0, fx, fy, s); });
    return 1;
}

int32_t DRW_DrawBMP_TB(DrawParam p) {
    BmpT* dst = p.dst.T();
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません[DRW_DrawBMP_TB]\n");
        return 0;
    }
    BmpB* img = p.src.B();
    if (!img || !img->pixels) {
        DBG_Print("画像領域がありません[DRW_DrawBMP_TB]\n");
        return 0;
    }
    PaletteSource src = DRW_PaletteSourceOf(*img);
    if (!src.palette) return 0;
    p.dstFormat = DRW_FMT_T;
    p.srcFormat = DRW_FMT_B;
    if (p.clip.kind == DrawClip::None && !RecordInside(p, dst->width, dst->height, img->width, img->height))
        p.clip = DrawClip::Of({0, 0, dst->width, dst->height});
    if (p.width <= 0 || p.height <= 0 || !DRW_ClipParam(&p)) return 0;
    if (p.mode == DRAW_BLEND || p.mode == DRAW_MESH) {
        const int L = DRW_LevelIndex(p.level);
        if (L == 0) return 1;
        if (L == 256) p.mode = DRAW_COPY;
    }
    uint8_t work[1024];
    DRW_PreparePalette(&src, p.mode, p.level, p.colour[0], false, work);
    switch (p.mode) {
    case DRAW_ADD:
        DRW_DrawBMP_TB_Add(&p, src);
        break;
    case DRAW_DODGE:
        DRW_DrawBMP_TB_Dodge(&p, src);
        break;
    case DRAW_SUB:
        DRW_DrawBMP_TB_Sub(&p, src);
        break;
    case DRAW_HARDLIGHT:
        DRW_DrawBMP_TB_HardLight(&p, src);
        break;
    case DRAW_BLEND:
        DRW_DrawBMP_TB_Blend(&p, src, img->palette);
        break;
    case DRAW_MESH:
        DRW_DrawBMP_TB_Mesh(&p, src);
        break;
    case DRAW_SCATTER:
        DRW_DrawBMP_TB_Scatter(&p, src);
        break;
    case DRAW_WOBBLE:
        DRW_DrawBMP_TB_Wobble(&p, src);
        break;
    case DRAW_WOBBLEBLEND:
        DRW_DrawBMP_TB_WobbleBlend(&p, src);
        break;
    default:
        DRW_DrawBMP_TB_Copy(&p, src); // Nega and Mono through the palette; the rest as Copy
        break;
    }
    return 1;
}
