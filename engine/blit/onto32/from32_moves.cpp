// The moving and transition modes onto 32-bit targets from 32-bit images: waves, wobbles, soft wipes,
// blinds and tile wipes.
#include <cmath>
#include <cstdlib>

#include "engine/blit/drawmode.h"
#include "engine/blit/prim/pixel_rules.h"
#include "engine/blit/onto32/from32.h"
#include "engine/blit/onto32/walk.h"
#include "engine/blit/wobble.h"
#include "engine/blit/onto32/zoom.h"
#include "engine/display/clip.h"

using namespace tt;

namespace {

// Calls f(i, j, target pixel, source pixel) for every cell of the rectangle, the source stepped by the
// shared mechanics.
template <class F> void ForCells(const DrawParam* p, F&& f) {
    const Walk g = WalkOf(p, 4);
    for (int32_t i = 0; i < g.h; i++) {
        uint8_t* d = g.dst + i * g.dstRow;
        const uint8_t* s = g.src + i * g.srcRow;
        for (int32_t j = 0; j < g.w; j++, d += 4, s += g.srcStep) f(i, j, d, s);
    }
}

inline void Toned(const Ctx& c, uint8_t* d, const uint8_t* s) {
    for (int ch = 0; ch < 3; ch++) d[ch] = c.light[ch][s[ch]];
    d[3] = 0;
}

inline void Mix(const Ctx& c, uint8_t* d, const uint8_t* s, int g) {
    for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(c.Mul(256 - g, d[ch]) + c.Mul(g, s[ch]));
}

// The vertical offset of WaveV and WaveVBlend: source row of rectangle row r, wrapped into 0..n-1.
int32_t WaveRow(int32_t r, int32_t n, int32_t A, int32_t P) {
    const int32_t off = int32_t(std::sin((P + r) * 0.02454369260546875) * A / 10.0);
    int32_t q = (r + off) % n;
    return q < 0 ? q + n : q;
}

// The horizontal shift of WaveH and WaveHBlend for row r.
int32_t WaveShift(int32_t r, int32_t n, int32_t w, int32_t A, int32_t P) {
    const int32_t B = w * A / 640;
    return SineTable[(r * 480 / n + P + 64) & 255] * B / 4096;
}

// First source index of WaveH row r moved by shift, or -1 when the row is left unchanged: the row's skip
// test, and any read of its w pixels that would leave the image.
int64_t WaveHRowStart(const DrawParam* p, const Walk& g, int32_t r, int32_t shift) {
    int32_t W, H;
    DRW_ImageSize(DRW_FMT_T, p->src, &W, &H);
    const int64_t rw = int64_t(r) * W;
    if (shift + rw < 0 || g.w + shift + rw >= int64_t(g.h) * W) return -1;
    const int64_t first = g.srcIndex + r * g.idxRow + shift, last = first + g.idxStep * (g.w - 1);
    if (std::min(first, last) < 0 || std::max(first, last) >= g.srcPixels) return -1;
    return first;
}

// What every wave span starts from: the call's tables, the walk, the source's pixels, the level word's
// amplitude A and phase P, and whether the brightness is neutral.
struct Wave {
    Ctx c;
    Walk g;
    const uint8_t* pixels;
    int32_t A, P;
    bool neutral;
};
Wave WaveOf(const DrawParam* p) {
    return {CtxOf(p),        WalkOf(p, 4),  p->src.T()->pixels,
            p->level & 0xFF, p->level >> 8, Neutral(p->colour[0])};
}

// Whether a row's run of pixels from index first, stepped as the walk steps, stays within 0..n-1.
inline bool InsideRun(const Walk& g, int64_t first, int64_t n) {
    const int64_t last = first + g.idxStep * (g.w - 1);
    return std::min(first, last) >= 0 && std::max(first, last) < n;
}

// Calls row(target row, its first source pixel) for every row r of the rectangle whose first source index
// first(r) is not -1 (-1: the row is left unchanged).
template <class First, class Row> void ForShiftedRows(const Wave& w, First&& first, Row&& row) {
    for (int32_t r = 0; r < w.g.h; r++) {
        const int64_t k = first(r);
        if (k >= 0) row(w.g.dst + r * w.g.dstRow, w.pixels + k * 4);
    }
}

// A row of the vertical waves: plain(target pixel, source pixel) under neutral brightness, else the toned
// whole pixel; the colour key is not read.
template <class Plain> inline void VerticalRow(const Wave& w, uint8_t* d, const uint8_t* s, Plain&& plain) {
    for (int32_t j = 0; j < w.g.w; j++, d += 4, s += w.g.srcStep) {
        if (w.neutral)
            plain(d, s);
        else
            Toned(w.c, d, s);
    }
}

} // namespace

int32_t DRW_DrawBMP_TT_WaveV(const DrawParam* p) {
    const Wave w = WaveOf(p);
    const Walk& g = w.g;
    ForShiftedRows(
        w,
        [&](int32_t r) {
            const int64_t first = DRW_SrcPixelIndex(p, 0, WaveRow(r, g.h, w.A, w.P));
            return InsideRun(g, first, g.srcPixels) ? first : -1;
        },
        [&](uint8_t* d, const uint8_t* s) {
            if (w.neutral && g.idxStep > 0) {
                std::memcpy(d, s, size_t(g.w) * 4);
                return;
            }
            VerticalRow(w, d, s, [](uint8_t* e, const uint8_t* t) { Put4(e, t); });
        });
    return 1;
}

int32_t DRW_DrawBMP_TT_WaveVBlend(const DrawParam* p) {
    const Wave w = WaveOf(p);
    const Walk& g = w.g;
    const BmpT* S = p->src.T();
    const bool mx = p->flags & DRW_FLIP_X, my = p->flags & DRW_FLIP_Y;
    const int64_t col = mx ? int64_t(p->srcPt[0].x) + p->srcWidth - 1 : p->srcPt[0].x;
    ForShiftedRows(
        w,
        [&](int32_t r) -> int64_t {
            const int32_t q = WaveRow(r, g.h, w.A, w.P);
            const int64_t row =
                my ? int64_t(p->srcPt[0].y) + p->srcHeight - 1 - q : int64_t(p->srcPt[0].y) + q;
            if (row < 0 || row >= S->height || !InsideRun(g, col, S->width)) return -1;
            return row * S->width + col;
        },
        [&](uint8_t* d, const uint8_t* s) {
            VerticalRow(w, d, s, [&](uint8_t* e, const uint8_t* t) {
                for (int ch = 0; ch < 3; ch++) e[ch] = uint8_t(w.c.Mul(224, e[ch]) + w.c.Mul(32, t[ch]));
            });
        });
    return 1;
}

int32_t DRW_DrawBMP_TT_WaveH(const DrawParam* p) {
    const Wave w = WaveOf(p);
    const Walk& g = w.g;
    const int32_t key = p->colourKey;
    const KeyKind kind = KindOf(key);
    ForShiftedRows(
        w,
        [&](int32_t r) {
            const int32_t shift = WaveShift(r, g.h, g.w, w.A, w.P);
            return WaveHRowStart(p, g, r, (p->flags & DRW_FLIP_X) ? -shift : shift);
        },
        [&](uint8_t* d, const uint8_t* s) {
            for (int32_t j = 0; j < g.w; j++, d += 4, s += g.srcStep) {
                if (w.neutral)
                    CopyKeyed(w.c, kind, uint32_t(key), d, s);
                else if (key == -1 || Value32(s) != uint32_t(key))
                    Toned(w.c, d, s);
            }
        });
    return 1;
}

int32_t DRW_DrawBMP_TT_WaveHBlend(const DrawParam* p) {
    const int32_t A = p->level & 0xFF;
    if (A == 0) return DRW_DrawBMP_TT_Copy(p);
    if (A == 255) return 1;
    const Wave w = WaveOf(p);
    const Walk& g = w.g;
    const Ctx& c = w.c;
    const int32_t key = p->colourKey;
    const KeyKind kind = KindOf(key);
    const uint8_t* keep = c.t->WeightTable[A];
    const uint8_t* take = c.t->WeightTable[256 - A];
    ForShiftedRows(
        w, [&](int32_t r) { return WaveHRowStart(p, g, r, WaveShift(r, g.h, g.w, A, w.P)); },
        [&](uint8_t* d, const uint8_t* s) {
            for (int32_t j = 0; j < g.w; j++, d += 4, s += g.srcStep) {
                if (!w.neutral) {
                    if (key != -1 && Value32(s) == uint32_t(key)) continue;
                    for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(keep[d[ch]] + take[c.light[ch][s[ch]]]);
                    continue;
                }
                if (kind == KEY_ALPHA) {
                    const int a = s[3];
                    if (a == 0) continue;
                    if (a != 255) {
                        const int a1 = take[a];
                        for (int ch = 0; ch < 3; ch++)
                            d[ch] = uint8_t(c.Sat(c.Mul(255 - a1, d[ch]) + take[s[ch]]));
                        continue;
                    }
                } else if (kind == KEY_COLOUR && Value24(s) == uint32_t(key)) {
                    continue;
                }
                for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(keep[d[ch]] + take[s[ch]]);
            }
        });
    return 1;
}

int32_t DRW_DrawBMP_TT_Wobble(const DrawParam* p) {
    if (p->level == 0) return DRW_DrawBMP_TT_Copy(p);
    DRW_ForEachWobbleTile(p, DRW_FMT_T, DRW_FMT_T, uint32_t(DRAW_COPY),
                          [](const DrawParam* q, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) { DRW_DrawZOOM_TT_Copy(q, W0, H0, S0, T0, fx, fy); });
    return 1;
}

int32_t DRW_DrawBMP_TT_WobbleBlend(const DrawParam* p) {
    DRW_ForEachWobbleTile(p, DRW_FMT_T, DRW_FMT_T, uint32_t(DRAW_BLEND) | (32u << 16),
                          [](const DrawParam* q, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) { DRW_DrawZOOM_TT_Blend(q, W0, H0, S0, T0, fx, fy); });
    return 1;
}

namespace {

// Half positions of the centre modes: column j of a w-wide rectangle as the distance from its own edge;
// -1 for the last column of an odd width. right tells the right half.
inline int32_t HalfPos(int32_t j, int32_t w, bool* right) {
    const int32_t half = w / 2;
    *right = j >= half;
    if (j < half) return j;
    if (j < 2 * half) return 2 * half - 1 - j;
    return -1;
}

} // namespace

int32_t DRW_DrawBMP_TT_SoftWipe(const DrawParam* p) {
    const Ctx c = CtxOf(p);
    const int32_t L = DRW_LevelIndex(p->level), mode = p->mode;
    if (mode < 29 || mode > 34) return DRW_DrawBMP_TT_Copy(p);
    // The edge runs over the wipe screen's rows or columns and the band, or 447 half positions; in the
    // opening modes (odd) it comes back from the far end.
    const int32_t travel = mode <= 30 ? ScreenSpanHeight + 255 : mode <= 32 ? ScreenSpanWidth + 255 : 447;
    const int32_t E = travel * (mode % 2 ? 256 - L : L) / 256;
    // Source weight of a cell: -1 unchanged, 256 or above a whole-pixel copy, else a blend. One walk for each
    // mode, so that no cell tests it.
    PRM_WithValue<29, 30, 31, 32, 33, 34>(mode, [&]<int M>() {
        auto weight = [&](int32_t i, int32_t j) -> int32_t {
            if constexpr (M == 29 || M == 31) {
                const int32_t v = M == 29 ? i : j;
                return v < E - 255 ? -1 : v < E ? v - E + 255 : 1000;
            } else if constexpr (M == 30 || M == 32) {
                const int32_t v = M == 30 ? i : j;
                return v >= E ? -1 : v >= E - 255 ? E + 1 - v : 1000;
            } else {
                bool right;
                const int32_t v = HalfPos(j, p->width, &right);
                if (v < 0) return -1;
                const int32_t g = 2 * (v - E + (right ? 128 : 127));
                if constexpr (M == 33) return v < E - 127 ? -1 : v < E ? g : 1000;
                return v >= E ? -1 : v >= E - 127 ? 256 - g : 1000;
            }
        };
        ForCells(p, [&](int32_t i, int32_t j, uint8_t* d, const uint8_t* s) {
            const int32_t g = weight(i, j);
            if (g < 0) return;
            if (g > 256)
                Put4(d, s);
            else
                Mix(c, d, s, g);
        });
    });
    return 1;
}

int32_t DRW_DrawBMP_TT_Blinds(const DrawParam* p) {
    const Ctx c = CtxOf(p);
    const int32_t L = DRW_LevelIndex(p->level), mode = p->mode;
    if (mode < 35 || mode > 40) return DRW_DrawBMP_TT_Copy(p);
    const bool opening = mode % 2 == 1; // drawn from 16g on
    // The steps the staircase takes over the progress: rows, columns, half positions.
    const int32_t steps[3] = {46, 56, 36};
    const int32_t g = (opening ? 256 - L : L) * steps[(mode - 35) / 2] / 256;
    auto drawn = [&](int32_t v, bool right) {
        const int32_t k = right ? (v + 1) >> 4 : v >> 4, inner = v & 15;
        if (opening) return v >= 16 * g || (v >= 16 * g - 240 && inner >= g - k);
        return v < 16 * g - 240 || (v < 16 * g && inner < g - k);
    };
    const int32_t key = p->colourKey;
    const KeyKind kind = mode == 35 ? KindOf(key) : KEY_OPAQUE;
    ForCells(p, [&](int32_t i, int32_t j, uint8_t* d, const uint8_t* s) {
        bool right = false;
        int32_t v = mode <= 36 ? i : mode <= 38 ? j : HalfPos(j, p->width, &right);
        if (v < 0 || !drawn(v, right)) return;
        CopyKeyed(c, kind, uint32_t(key), d, s);
    });
    return 1;
}

int32_t DRW_DrawBMP_TT_TileWipe(const DrawParam* p) {
    const Ctx c = CtxOf(p);
    const int32_t L = DRW_LevelIndex(p->level), mode = p->mode;
    if (mode < 41 || mode > 46) return DRW_DrawBMP_TT_Copy(p);
    const int32_t k = (mode - 41) % 3, cell = 64 >> k, half = 32 >> k;
    const int32_t t = (96 >> k) * L / 256 - half;
    const int32_t b = (L * L / 256) / 2 + 16;
    const bool blend = mode >= 44;
    ForCells(p, [&](int32_t i, int32_t j, uint8_t* d, const uint8_t* s) {
        const int32_t dx = (j & (cell - 1)) - half, dy = (i & (cell - 1)) - half;
        if (std::abs(dx) >= t + std::abs(dy)) return;
        if (blend)
            Mix(c, d, s, b);
        else
            Put4(d, s);
    });
    return 1;
}
