// The 16-bit blitter's wipe, wave and wobble spans.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "engine/blit/drawmode.h"
#include "engine/display/blit8_16/hh.h"
#include "engine/display/blit8_16/hh_walk.h"
#include "engine/display/blit8_16/wobble_h.h"
#include "engine/display/blit8_16/zoom_h.h"
#include "engine/display/clip.h"
#include "engine/display/tables.h"

using hh::Keyed;
using hh::Neutral;
using hh::Rows;
using hh::ToneOf;

namespace {

int32_t Progress(const DrawParam* p) {
    return DRW_LevelIndex(p->level);
}

// d blended toward s by the edge weight e (0..255).
inline uint16_t Edge(uint16_t d, uint16_t s, int32_t e) {
    // Reduces the weight to 32 steps, the two shares adding up to 32. The falling ramps can start
    // at 256, which gives b = 32 and leaves nothing of d; 255 gives 31 and keeps one part of it.
    const uint32_t b = uint32_t(e) >> 3;
    return DRW_MixH(d, 32 - b, s, b);
}

// Columns [a, b) of a row copied, or blended with weight e0 + slope * k at the k-th of them.
inline void CopyRun(uint16_t* d, const uint16_t* s, ptrdiff_t st, int32_t a, int32_t b) {
    // Bounds that meet give an empty run, so callers can clamp them without testing for it.
    for (int32_t j = a; j < b; j++) d[j] = s[j * st];
}
inline void EdgeRun(uint16_t* d, const uint16_t* s, ptrdiff_t st, int32_t a, int32_t b, int32_t e0,
                    int32_t slope) {
    for (int32_t j = a; j < b; j++) d[j] = Edge(d[j], s[j * st], e0 + slope * (j - a));
}

} // namespace

// Each mode turns the progress into a position q, clamps the 255 or 127 pixels before it into a
// blended edge, and copies what lies on the finished side. Rows and columns count from the clipped
// rectangle. Colour key, alpha and tone are not consulted.
void DRW_DrawBMP_HH_SoftWipe(DrawParam* p) {
    const int32_t P = Progress(p), w = p->width, h = p->height, mode = p->mode;
    const int32_t W = ScreenSpanWidth, H = ScreenSpanHeight;
    if (mode == 29 || mode == 30) {
        // The travel is the screen height plus the 255 rows of the edge, so the edge can leave
        // completely. With H 480, mode 30 at P 128 has q = 367: rows 0 to 111 are copied and rows
        // 112 to 366 fade from weight 256 to 2. Mode 29 runs q backwards and fills from the
        // bottom.
        const int32_t q = int32_t(int64_t(H + 255) * (mode == 29 ? 256 - P : P) / 256);
        // Nonzero only while the edge is cut off at the top. At q = 100 it is 155, so the 100
        // visible rows carry weights 155 to 254 and the ramp keeps its slope.
        const int32_t e0 = std::clamp(255 - q, 0, 255);
        const int32_t r0 = std::clamp(q - 255, 0, h), r1 = std::clamp(q, 0, h);
        Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st, int32_t i) {
            if (mode == 29) {
                if (i < r0) return;
                if (i < r1)
                    EdgeRun(d, s, st, 0, w, e0 + (i - r0), 0);
                else
                    CopyRun(d, s, st, 0, w);
            } else {
                if (i < r0)
                    CopyRun(d, s, st, 0, w);
                else if (i < r1)
                    EdgeRun(d, s, st, 0, w, 256 - e0 - (i - r0), 0);
            }
        });
        return;
    }
    if (mode == 31 || mode == 32) {
        // The same arithmetic on columns: 31 fills from the right, 32 from the left.
        const int32_t q = int32_t(int64_t(W + 255) * (mode == 31 ? 256 - P : P) / 256);
        const int32_t e0 = std::clamp(255 - q, 0, 255);
        const int32_t c0 = std::clamp(q - 255, 0, w), c1 = std::clamp(q, 0, w);
        Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st, int32_t) {
            if (mode == 31) {
                EdgeRun(d, s, st, c0, c1, e0, 1);
                CopyRun(d, s, st, c1, w);
            } else {
                CopyRun(d, s, st, 0, c0);
                EdgeRun(d, s, st, c0, c1, 256 - e0, -1);
            }
        });
        return;
    }
    const int32_t half = w / 2;
    // q spans 0 to 447 whatever the screen size, and the edge is 127 columns at slope 2, which is
    // why e0 is doubled below.
    const int32_t q = 447 * (mode == 33 ? 256 - P : P) / 256;
    const int32_t e0 = 2 * std::clamp(127 - q, 0, 127);
    if (mode == 33) {
        // Opens from the middle outward. With half 320 and q 200, columns 73 to 199 rise from 0 to
        // 252, 200 to 439 are copied, and 440 to 566 fall from 254 to 2. An odd width's last
        // column is not touched.
        const int32_t c0 = std::clamp(q - 127, 0, half), c1 = std::clamp(q, 0, half), n = c1 - c0;
        Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st, int32_t) {
            EdgeRun(d, s, st, c0, c1, e0, 2);
            CopyRun(d, s, st, c1, half + half - c1);
            EdgeRun(d, s, st, 2 * half - c1, 2 * half - c0, e0 + 2 * n, -2);
        });
        return;
    }
    // 34: from the sides inward; the second run starts 2 * (half - c1) after the first one's end, so with
    // c1 above half the two runs overlap.
    const int32_t c0 = std::clamp(q - 127, 0, 2 * half), c1 = std::clamp(q, 0, 2 * half), n = c1 - c0;
    Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st, int32_t) {
        CopyRun(d, s, st, 0, c0);
        EdgeRun(d, s, st, c0, c1, 256 - e0, -2);
        EdgeRun(d, s, st, 2 * half - c1, 2 * half - c0, 256 - e0 - 2 * n, 2);
        CopyRun(d, s, st, 2 * half - c0, 2 * half);
    });
}

void DRW_DrawBMP_HH_Blinds(DrawParam* p) {
    const int32_t P = Progress(p), w = p->width, h = p->height, mode = p->mode;
    const int32_t key = p->colourKey;
    const bool alphaKey = key == -2 && p->src.H()->alpha;
    if (mode == 35 && key != -1 && !alphaKey) return;
    // Only mode 35 reads the alpha plane; the other modes overwrite the target with the raw pixel
    // whatever the key.
    auto put = [&](uint16_t* d, const uint16_t* s, const uint8_t* a, ptrdiff_t st, int32_t j) {
        if (mode == 35 && alphaKey) {
            const int av = a[j * st];
            if (av == 0) return;
            d[j] = av == 255 ? s[j * st] : uint16_t(DRW_ScaleH(d[j], 31 - (uint32_t(av) >> 3)) + s[j * st]);
            return;
        }
        d[j] = s[j * st];
    };
    if (mode == 35 || mode == 36) {
        const int32_t s = mode == 35 ? 46 * (256 - P) / 256 : (46 * P) >> 8;
        // Bands of 16 rows fill one after another, each a step behind the one above: a row is
        // drawn in mode 36 when its place in the band is below s minus the band number. That holds
        // for all rows above 16 * s - 240 and for none from 16 * s on, so only the rows between
        // need the test. At P 128, s is 23: row 200 (band 12, place 8) passes 8 < 11, row 204 does
        // not.
        const int32_t r0 = std::clamp(16 * s - 240, 0, h), r1 = std::clamp(16 * s, 0, h);
        Rows(p, [&](uint16_t* d, const uint16_t* src, const uint8_t* a, ptrdiff_t st, int32_t y) {
            bool drawn;
            if (y < r0)
                drawn = mode == 36;
            else if (y < r1)
                drawn = mode == 35 ? (y & 15) >= s - (y >> 4) : (y & 15) < s - (y >> 4);
            else
                drawn = mode == 35;
            if (drawn)
                for (int32_t j = 0; j < w; j++) put(d, src, a, st, j);
        });
        return;
    }
    // Columns: 37 and 38 over the whole width, 39 and 40 over the left half with the right half mirroring
    // it (column half + j as column half - 1 - j); an odd width's last column stays.
    const bool halves = mode == 39 || mode == 40;
    const bool fromRight = mode == 37 || mode == 39;
    const int32_t n = halves ? w / 2 : w;
    // The full step counts cover 16 * 56 - 240 = 656 columns, or 336 for a half.
    const int32_t f = halves ? 36 : 56;
    const int32_t s = fromRight ? f * (256 - P) / 256 : (f * P) >> 8;
    const int32_t c0 = std::clamp(16 * s - 240, 0, n), c1 = std::clamp(16 * s, 0, n);
    auto drawn = [&](int32_t x) {
        if (x < c0) return !fromRight;
        if (x < c1) return fromRight ? (x & 15) >= s - (x >> 4) : (x & 15) < s - (x >> 4);
        return fromRight;
    };
    Rows(p, [&](uint16_t* d, const uint16_t* src, const uint8_t* a, ptrdiff_t st, int32_t) {
        for (int32_t x = 0; x < n; x++) {
            if (!drawn(x)) continue;
            put(d, src, a, st, x);
            if (halves) put(d, src, a, st, 2 * n - 1 - x);
        }
    });
}

void DRW_DrawBMP_HH_TileWipe(DrawParam* p) {
    const int32_t P = Progress(p), w = p->width, mode = p->mode;
    // k selects copy (41 to 43) or blend (44 to 46), z the tile size: 64, 32 or 16 pixels.
    const int32_t k = (mode - 41) / 3, z = (mode - 41) % 3;
    const int32_t m = 63 >> z, c = 32 >> z;
    const int32_t t = (96 >> z) * P / 256;
    // The blend weight grows with the square of the progress: 2 at P 0, 9 at 128, 31 at 256, so it
    // stays within the 32 parts.
    const uint32_t b = uint32_t((29 * P * P) >> 16) + 2;
    Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st, int32_t y) {
        // lim is how far from the tile's centre column this row is drawn, largest at the tile's
        // top edge. In mode 41 at P 128, t is 48: row 32 has lim 16 and draws columns 17 to 47,
        // row 0 has lim 48 and draws all. At P 0 lim is never above 0, so nothing shows.
        const int32_t lim = std::abs((y & m) - c) + t - c;
        for (int32_t x = 0; x < w; x++) {
            if (std::abs((x & m) - c) >= lim) continue;
            d[x] = k ? DRW_MixH(d[x], 32 - b, s[x * st], b) : s[x * st];
        }
    });
}

namespace {

// The wave's rows: f(d, s, i) for each row i whose shifted run lies inside the source image, s reading the
// run in memory order from the rectangle's unmirrored first pixel.
template <class F> void WaveRows(const DrawParam* p, F&& f) {
    const BmpH* src = p->src.H();
    BmpH* dst = p->dst.H();
    const int32_t A = p->level & 0xFF, phase = p->level >> 8, w = p->width, h = p->height;
    const int64_t Ws = src->width, size = int64_t(src->width) * src->height;
    const int64_t first = int64_t(p->srcPt[0].y) * Ws + p->srcPt[0].x;
    // The swing scales with the width drawn: amplitude 64 at width 320 gives 32.
    const int32_t amp = A * w / 640;
    for (int32_t i = 0; i < h; i++) {
        // The rectangle's height spans 480 table steps whatever its size; the mask wraps them
        // round the 256 entries.
        const int32_t idx = (i * 480 / h + 64 + phase) & 255;
        const int64_t off = SineTable[idx] * amp / 4096;
        const int64_t at = int64_t(i) * Ws + off;
        // The shift works on memory offsets, so a run pushed past the image's side continues in
        // the neighbouring row. Only runs leaving the block of h image rows are skipped, and their
        // target rows stay as they were. With offset -5, row 0 is skipped and row 1 starts 5
        // pixels early.
        if (at < 0 || at + w >= Ws * h) continue;
        const int64_t start = first + at;
        if (start < 0 || start + w > size) continue;
        f(dst->pixels + (int64_t(p->dstPt[0].y) + i) * dst->width + p->dstPt[0].x, src->pixels + start, i);
    }
}

} // namespace

void DRW_DrawBMP_HH_WaveH(DrawParam* p) {
    const int32_t w = p->width, key = p->colourKey;
    const bool neutral = Neutral(p->colour[0]);
    const uint16_t* T = neutral ? nullptr : ToneOf(p);
    if (neutral && key == -1) {
        WaveRows(p, [&](uint16_t* d, const uint16_t* s, int32_t) {
            // memmove allows the source and target runs to overlap, as they may when both lie in
            // one buffer.
            std::memmove(d, s, size_t(w) * sizeof(uint16_t));
        });
        return;
    }
    WaveRows(p, [&](uint16_t* d, const uint16_t* s, int32_t) {
        for (int32_t j = 0; j < w; j++)
            if (!Keyed(key, s[j])) d[j] = neutral ? s[j] : T[s[j]];
    });
}

void DRW_DrawBMP_HH_WaveHBlend(DrawParam* p) {
    const int32_t w = p->width, key = p->colourKey;
    const bool neutral = Neutral(p->colour[0]);
    const uint16_t* T = neutral ? nullptr : ToneOf(p);
    // The low byte is both amplitude and the target's share, so a wider swing shows less of the
    // source: 64 gives 8 parts target and 24 source.
    const uint32_t a = uint32_t(p->level & 0xFF) >> 3;
    WaveRows(p, [&](uint16_t* d, const uint16_t* s, int32_t) {
        for (int32_t j = 0; j < w; j++)
            if (!Keyed(key, s[j])) d[j] = DRW_MixH(d[j], a, neutral ? s[j] : T[s[j]], 32 - a);
    });
}

namespace {

// Both wobbles share the tile walk and differ in the zoom span run on each tile. That span is
// chosen by blend, separately from modeLevel, so the two arguments must agree.
void Wobble(DrawParam* p, uint32_t modeLevel, bool blend) {
    if (p->level == 0) {
        DRW_DrawBMP_HH_Copy(p);
        return;
    }
    DRW_WobbleTilesH(p, DRW_FMT_H, modeLevel,
                     [&](DrawParam* q, int32_t tw, int32_t th, int32_t sw, int32_t sh) {
                         if (blend)
                             DRW_DrawZOOM_HH_Blend(q, tw, th, sw, sh, 0, 0);
                         else
                             DRW_DrawZOOM_HH_Copy(q, tw, th, sw, sh, 0, 0);
                     });
}

} // namespace

void DRW_DrawBMP_HH_Wobble(DrawParam* p) {
    Wobble(p, DRAW_COPY, false);
}

void DRW_DrawBMP_HH_WobbleBlend(DrawParam* p) {
    // The mode sits in the low half of the word and the level 32 in the high half.
    Wobble(p, uint32_t(DRAW_BLEND) | (32u << 16), true);
}
