// Span routines of the plain 24-bit blitter that move or thin out the image's pixels: dissolve, mosaic,
// scatter, noise, the vertical waves and the wobbling tiles.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/plain.h"
#include "engine/blit/onto24/plain_walk.h"
#include "engine/blit/wobble.h"
#include "engine/blit/onto24/zoom.h"
#include "engine/display/interlace.h"
#include "engine/display/tables.h"
#include "engine/shell/services/eval.h"
#include "engine/shell/services/state.h"

using namespace ffw;

namespace {

// The next value of the shared random sequence.
inline int32_t NextRandom() {
    // The cursor is shared and moves on by one with each call, so adding or dropping a single call
    // changes the pattern of everything drawn afterwards.
    const int32_t r = RandTable[RandCursor % RAND_TABLE_SIZE];
    RandCursor++;
    return r;
}

// Vertical displacement of the vertical waves for rectangle row i.
inline int32_t WaveVRow(int32_t i, int32_t amp, int32_t phase) {
    // The factor is 2 pi / 256, so the wave repeats every 256 rows and a phase of 0 to 255 covers
    // one turn. The amplitude counts tenths of a row and the shift is cut towards zero: row 10,
    // phase 54 and amplitude 105 give sin = 1, 10.5, and so row 20. The result may lie outside the
    // rectangle, which callers must test.
    return i + int32_t(std::sin(double(i + phase) * 0.02454369260546875) * amp / 10.0);
}

} // namespace

int32_t DRW_DrawBMP_FF_Dissolve(const DrawParam* p, int32_t interlace) {
    const int32_t L = p->level;
    if (L == 0) return 1;
    if (L >= 256) return DRW_DrawBMP_FF_Copy(p, interlace);
    const Tone t(p);
    const Walk k = MakeWalk(p, interlace);
    const int32_t key = p->colourKey;
    for (int32_t i = 0; i < k.h; i++) {
        if (DRW_InterlaceSkipsRow(k.step, k.dy + i)) continue;
        uint8_t* d = k.Dst(i);
        const uint8_t* s = k.Src(i);
        for (int32_t j = 0; j < k.w; j++, d += 3, s += k.sPix) {
            // Drawn before either test, so the sequence advances by the row's width whatever the
            // level or the key rejects. At level 64, 64 of the 256 low bytes pass, about a quarter
            // of the pixels.
            const int32_t r = NextRandom();
            if ((r & 0xFF) >= L || (key != -1 && Value(s) == key)) continue;
            t.Put(d, s);
        }
    }
    return 1;
}

int32_t DRW_DrawBMP_FF_Mosaic(const DrawParam* p, int32_t interlace) {
    const BmpF* src = p->src.F();
    BmpF* dst = p->dst.F();
    const int64_t g = int64_t(p->level) + 1;
    const int32_t w = p->width, h = p->height, dy = p->dstPt[0].y;
    const int64_t sx = p->srcPt[0].x, sy = p->srcPt[0].y;
    const int32_t step = std::max(interlace, 0);
    // The remainder of the height is shared between both ends, so the first block has (h % g) / 2
    // rows, but at least one. With h 10 and g 4 the phase starts at 3: row 0 reads offset 0, rows
    // 1 to 4 offset 4, rows 5 to 8 offset 8 and row 9 offset 12. With h 8 the phase starts at 4
    // and the first block is again a single row.
    int64_t rowPhase = g - (h % g) / 2;
    int64_t rowOff = std::max<int64_t>(g / 2 - rowPhase, 0);
    for (int32_t i = 0; i < h; i++) {
        if (!DRW_InterlaceSkipsRow(step, dy + i)) {
            // The offset of the last block can pass the rectangle and even the image, as 12 does
            // for a height of 10, so the read is held to the image's last row.
            const int64_t v = std::clamp<int64_t>(sy + rowOff, 0, src->height - 1);
            const uint8_t* srow = src->pixels + v * src->width * 3;
            uint8_t* d = dst->pixels + (int64_t(dy + i) * dst->width + p->dstPt[0].x) * 3;
            // Columns are cut by the same rule as rows, and their phase starts afresh on each
            // drawn row.
            int64_t colPhase = g - (w % g) / 2;
            int64_t colOff = std::max<int64_t>(g / 2 - colPhase, 0);
            for (int32_t j = 0; j < w; j++, d += 3) {
                const uint8_t* s = srow + std::clamp<int64_t>(sx + colOff, 0, src->width - 1) * 3;
                d[0] = s[0];
                d[1] = s[1];
                d[2] = s[2];
                if (++colPhase >= g) colOff += g, colPhase = 0;
            }
        }
        // Stepped for skipped rows too; otherwise the block grid would change with the interlace
        // step.
        if (++rowPhase >= g) rowOff += g, rowPhase = 0;
    }
    return 1;
}

namespace {

// Scatter's walk for one brightness and key case (kKey: 0 none, 1 a key): each source pixel blended at its
// displaced place, the 8-bit counter advanced by the key class's rule.
template <bool kNeutral, bool kKey>
void ScatterRows(const DrawParam* p, const Walk& k, const Tone& t, int32_t L) {
    // The two tables are capped differently: the displacement row at 255, the weight at 256, where
    // the source's share becomes 0.
    const int16_t* off = DrwTables->NoiseTable[std::min(L, 255)];
    const int32_t Lw = std::min(L, 256);
    const uint8_t* keep = DrwTables->WeightTable[Lw];
    const uint8_t* take = DrwTables->WeightTable[256 - Lw];
    BmpF* dst = p->dst.F();
    const BmpF* src = p->src.F();
    // Unsigned on purpose: a negative coordinate wraps to a huge value, so a single "less than"
    // test rejects places off either side.
    const uint64_t TW = uint64_t(dst->width), TH = uint64_t(dst->height);
    const int64_t pixels = int64_t(src->width) * src->height;
    const int32_t key = p->colourKey, dx = p->dstPt[0].x;
    const int64_t start = DRW_SrcStartIndex(p);
    const int64_t pixStep = k.flipX ? -1 : 1, rowStep = k.flipY ? -int64_t(src->width) : src->width;
    // The places depend on the source alone, so each row's in-image places are listed first, in walk order
    // and without a branch on whether they fall inside, then blended with the list fetched ahead.
    constexpr size_t kAhead = 32;
    // The extra entries keep at[m + kAhead] inside the vector for the last pixels of a row.
    std::vector<int64_t> at(size_t(k.w) + kAhead, 0);
    std::vector<const uint8_t*> from(size_t(k.w));
    // Set to 0 once per call and carried from row to row, so each pixel's place depends on the
    // drawn pixels before it. Rows skipped by the interlace step do not advance it.
    uint8_t c = 0;
    for (int32_t i = 0; i < k.h; i++) {
        if (DRW_InterlaceSkipsRow(k.step, k.dy + i)) continue;
        const uint8_t* s = k.Src(i);
        const int64_t y0 = int64_t(k.dy) + i;
        size_t n = 0;
        for (int32_t j = 0; j < k.w; j++, s += k.sPix) {
            const uint8_t t0 = c;
            if constexpr (kKey) {
                // A key pixel leaves the counter as it was, so the next pixel starts from the same
                // value.
                if (Value(s) == key) continue;
            }
            const uint64_t x = uint64_t(int64_t(dx) + j + off[t0]);
            // The vertical shift uses the entry after the horizontal one; the cast wraps 255 round
            // to entry 0.
            const uint64_t y = uint64_t(y0 + off[uint8_t(t0 + 1)]);
            // Stored even when the place is off the target. The count then stays put and the next
            // pixel overwrites the entry, which avoids a branch.
            at[n] = int64_t((y * TW + x) * 3);
            from[n] = s;
            n += size_t(x < TW && y < TH);
            if constexpr (!kKey) {
                // The R byte of the pixel the walk reaches next; past the image it reads 0.
                int32_t R;
                if (j + 1 < k.w) {
                    R = s[k.sPix + 2];
                } else {
                    // At the end of a row this is the next pixel in memory, not the start of the
                    // rectangle's next row: in an image 10 wide, a rectangle over columns 5 to 9
                    // of row 0 looks at index 10, column 0 of row 1. The range test matters at the
                    // image's first and last pixels.
                    const int64_t next = start + i * rowStep + (j + 1) * pixStep;
                    R = next >= 0 && next < pixels ? src->pixels[next * 3 + 2] : 0;
                }
                // Wraps at 256 by design: t0 250, i 0, j 3 and R 10 add up to 265, which leaves 9.
                c = uint8_t(t0 + i + j + 2 + R);
            } else if constexpr (kNeutral) {
                // With a key, the rule depends on brightness: the pixel's own R byte counts only
                // when the levels are neutral. Changing the brightness of a keyed image therefore
                // also moves its pixels.
                c = uint8_t(t0 + s[2] + 2);
            } else {
                c = uint8_t(t0 + 1);
            }
        }
        // Entries past the list point at the first pixel, so the fetch ahead needs no test.
        std::fill(at.begin() + ptrdiff_t(n), at.begin() + ptrdiff_t(std::min(n + kAhead, at.size())), 0);
        for (size_t m = 0; m < kAhead; m++) __builtin_prefetch(dst->pixels + at[m], 1);
        // Blended in walk order, reading the target afresh each time, so pixels that land on the
        // same place build up on one another.
        for (size_t m = 0; m < n; m++) {
            __builtin_prefetch(dst->pixels + at[m + kAhead], 1);
            uint8_t* d = dst->pixels + at[m];
            const uint8_t* q = from[m];
            if constexpr (kNeutral) {
                for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(keep[d[ch]] + take[q[ch]]);
            } else {
                d[0] = uint8_t(keep[d[0]] + take[t.lb[q[0]]]);
                d[1] = uint8_t(keep[d[1]] + take[t.lg[q[1]]]);
                d[2] = uint8_t(keep[d[2]] + take[t.lr[q[2]]]);
            }
        }
    }
}

} // namespace

int32_t DRW_DrawBMP_FF_Scatter(const DrawParam* p, int32_t interlace) {
    const int32_t L = p->level;
    // The level is the target's weight, so 0 means the source alone, undisplaced; in Dissolve the
    // same level draws nothing.
    if (L == 0) return DRW_DrawBMP_FF_Copy(p, interlace);
    const Tone t(p);
    const Walk k = MakeWalk(p, interlace);
    // Any value but -1 counts as a key. A key of -2 matches no pixel, yet it still selects the
    // keyed counter rule and so a different scatter.
    const bool keyed = p->colourKey != -1;
    if (t.neutral)
        keyed ? ScatterRows<true, true>(p, k, t, L) : ScatterRows<true, false>(p, k, t, L);
    else
        keyed ? ScatterRows<false, true>(p, k, t, L) : ScatterRows<false, false>(p, k, t, L);
    return 1;
}

int32_t DRW_DrawBMP_FF_Noise(const DrawParam* p, int32_t interlace) {
    const uint32_t A = uint32_t(DRW_LevelIndex(p->level)) >> 1;
    const Tone t(p);
    const Walk k = MakeWalk(p, interlace);
    const auto& light = DrwTables->LightTable;
    for (int32_t i = 0; i < k.h; i++) {
        if (DRW_InterlaceSkipsRow(k.step, k.dy + i)) continue;
        uint8_t* d = k.Dst(i);
        const uint8_t* s = k.Src(i);
        for (int32_t j = 0; j < k.w; j++, d += 3, s += k.sPix) {
            const uint32_t r = uint32_t(NextRandom());
            // Level 100 gives A 50 and n from 78 to 128. At level 0 the remainder by 1 is 0, so n
            // stays 128, though a random value is still used up for each pixel.
            const uint32_t n = 128 - A + r % (A + 1);
            if (t.neutral) {
                const uint8_t* lit = light[n];
                d[0] = lit[s[0]];
                d[1] = lit[s[1]];
                d[2] = lit[s[2]];
            } else {
                // The random level is itself passed through the channel's brightness row, and the
                // result picks the row for the source byte, so both effects are applied with one
                // lookup of the pixel.
                d[0] = light[light[t.b][n]][s[0]];
                d[1] = light[light[t.g][n]][s[1]];
                d[2] = light[light[t.r][n]][s[2]];
            }
        }
    }
    return 1;
}

int32_t DRW_DrawBMP_FF_WaveV(const DrawParam* p, int32_t interlace) {
    const int32_t amp = p->level & 0xFF, phase = p->level >> 8;
    const Tone t(p);
    BmpF* dst = p->dst.F();
    const BmpF* src = p->src.F();
    const int64_t pixels = int64_t(src->width) * src->height;
    const int32_t w = p->width, h = p->height, dy = p->dstPt[0].y, step = std::max(interlace, 0);
    const bool flipX = p->flags & DRW_FLIP_X;
    uint8_t fill[3] = {0, 0, 0};
    if (!t.neutral) {
        // Rows from beyond the rectangle take black unless the level is above 128: 200 gives 144,
        // 255 gives 254, and 128 or less gives 0.
        fill[0] = uint8_t(std::clamp(2 * t.b - 256, 0, 255));
        fill[1] = uint8_t(std::clamp(2 * t.g - 256, 0, 255));
        fill[2] = uint8_t(std::clamp(2 * t.r - 256, 0, 255));
    }
    for (int32_t i = 0; i < h; i++) {
        if (DRW_InterlaceSkipsRow(step, dy + i)) continue;
        uint8_t* d = dst->pixels + (int64_t(dy + i) * dst->width + p->dstPt[0].x) * 3;
        const int32_t v = WaveVRow(i, amp, phase);
        if (v < 0 || v >= h) {
            for (int32_t j = 0; j < w; j++, d += 3) std::memcpy(d, fill, 3);
            continue;
        }
        const int64_t first = DRW_SrcPixelIndex(p, 0, v);
        // A mirrored row runs down in memory, so its last pixel has the lower index; the test
        // below therefore takes the smaller and larger of the two ends.
        const int64_t last = flipX ? first - (w - 1) : first + (w - 1);
        // A row that would read outside the image's pixels leaves the target as it was, unlike a
        // row beyond the rectangle, which is filled.
        if (std::min(first, last) < 0 || std::max(first, last) >= pixels) continue;
        const uint8_t* s = src->pixels + first * 3;
        if (t.neutral && !flipX) {
            // memmove, because source and target rows may overlap when an image is drawn onto
            // itself.
            std::memmove(d, s, size_t(w) * 3);
            continue;
        }
        const int32_t sPix = flipX ? -3 : 3;
        for (int32_t j = 0; j < w; j++, d += 3, s += sPix) t.Put(d, s);
    }
    return 1;
}

int32_t DRW_DrawBMP_FF_WaveVBlend(const DrawParam* p, int32_t interlace) {
    const int32_t amp = p->level & 0xFF, phase = p->level >> 8;
    const Tone t(p);
    const Walk k = MakeWalk(p, interlace);
    const BmpF* src = p->src.F();
    const auto& mix = DrwTables->DstMixTable;
    const int64_t col = k.flipX ? int64_t(p->srcPt[0].x) + p->srcWidth - 1 : p->srcPt[0].x;
    for (int32_t i = 0; i < k.h; i++) {
        if (DRW_InterlaceSkipsRow(k.step, k.dy + i)) continue;
        uint8_t* d = k.Dst(i);
        const int32_t v = WaveVRow(i, amp, phase);
        if (v < 0 || v >= k.h) {
            // Rows from beyond the rectangle become plain black here, neither blended nor tinted
            // by brightness as in WaveV.
            std::memset(d, 0, size_t(k.w) * 3);
            continue;
        }
        // Mirrored rows count back from the bottom of the source rectangle: srcPt.y 10, srcHeight
        // 50 and v 3 read row 56.
        const int64_t row =
            k.flipY ? int64_t(p->srcPt[0].y) + (p->srcHeight - 1) - v : int64_t(p->srcPt[0].y) + v;
        const uint8_t* s = src->pixels + (row * src->width + col) * 3;
        for (int32_t j = 0; j < k.w; j++, d += 3, s += k.sPix) {
            // Brightness goes into a scratch pixel first, since the mix needs the toned source
            // byte together with the target's old one.
            uint8_t q[3];
            t.Get(q, s);
            for (int ch = 0; ch < 3; ch++) d[ch] = mix[d[ch]][q[ch]];
        }
    }
    return 1;
}

int32_t DRW_DrawBMP_FF_Wobble(const DrawParam* p, int32_t interlace) {
    // The whole level is tested, not just one byte of it: 0x4000 still goes through the tiles.
    if (p->level == 0) return DRW_DrawBMP_FF_Copy(p, interlace);
    DRW_ForEachWobbleTile(
        p, DRW_FMT_F, DRW_FMT_F, uint32_t(DRAW_COPY),
        [interlace](const DrawParam* q, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                    int32_t fy) { DRW_DrawZOOM_FF_Copy(q, W0, H0, S0, T0, fx, fy, interlace); });
    return 1;
}

int32_t DRW_DrawBMP_FF_WobbleBlend(const DrawParam* p, int32_t interlace) {
    // The mode sits in the low 16 bits and the level, 64, in the high 16. There is no shortcut for
    // level 0, so the tiles are blended even then.
    DRW_ForEachWobbleTile(
        p, DRW_FMT_F, DRW_FMT_F, uint32_t(DRAW_BLEND) | (64u << 16),
        [interlace](const DrawParam* q, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                    int32_t fy) { DRW_DrawZOOM_FF_Blend(q, W0, H0, S0, T0, fx, fy, interlace); });
    return 1;
}
