// Reference model of the plain 24-bit blitter's moving, thinning and wipe modes: each rule as its formula,
// one pixel at a time, reads and writes bounds-checked.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/blit/ripple.h"
#include "engine/display/clip.h"
#include "engine/display/tables.h"
#include "engine/shell/services/eval.h"
#include "engine/shell/services/state.h"
#include "testkit/draw/blit_ref_ff.h"
#include "testkit/draw/blit_ref_quad.h"
#include "testkit/draw/blit_ref_zoom.h"

namespace tk {

namespace {

// The arguments are long long so products and sums are formed wide and narrowed only after
// clamping. The lower bound is tested first; callers must keep lo <= hi, or the result can fall
// below lo.
int Clamp(long long v, long long lo, long long hi) {
    return int(v < lo ? lo : v > hi ? hi : v);
}

RefPixel Toned(RefTone t, RefPixel raw) {
    return {uint8_t(RefLight(t.b, raw.b)), uint8_t(RefLight(t.g, raw.g)), uint8_t(RefLight(t.r, raw.r))};
}

// Blue is the low byte, so the result lies in 0..0xFFFFFF. A negative key such as -1 therefore
// equals no pixel.
int32_t ValueOf(RefPixel p) {
    return p.b + 256 * p.g + 65536 * p.r;
}

// 128 in each channel counts as no toning. Several modes take a different path for it, not just a
// shortcut: Scatter steps its walk differently and RingWave also shifts rows.
bool Neutral(RefTone t) {
    return t.r == 128 && t.g == 128 && t.b == 128;
}

// The rectangle the dispatcher hands a span. Under the mirror rewrite a destination pixel keeps the source
// pixel of the unclipped mapping; under the plain clip the flags are ignored while clipping and the span
// mirrors inside what is left.
struct Clipped {
    // The integer fields stay unset while ok is false, so each caller tests ok before reading
    // them.
    bool ok = false;
    int dx, dy, w, h; // clipped destination rectangle
    // Col and Row do not use this point; they start from p and add j0 or i0, because a mirrored
    // column has to be counted back from the far edge of the unclipped source rectangle.
    int sx, sy;       // its plain source point (the unmirrored source of its top-left pixel)
    int j0, i0;       // offset from the unclipped rectangle
    bool flipX, flipY;
    const RefBlitFF* p;
    // Source column and row of rectangle column jj and row ii under the mirror rewrite.
    int Col(int jj) const { return flipX ? p->sx + p->w - 1 - (j0 + jj) : p->sx + j0 + jj; }
    // Rows mirror like columns: with p->sy = 10, p->h = 8 and i0 = 2, row 0 of the clipped
    // rectangle reads 10 + 8 - 1 - 2 = 15.
    int Row(int ii) const { return flipY ? p->sy + p->h - 1 - (i0 + ii) : p->sy + i0 + ii; }
    // The test uses the target row, not the rectangle row, so the line pattern stays fixed to the
    // image when the rectangle moves. With step 1 and phase 0 the even target rows are drawn.
    bool Drawn(int ii) const { return p->step <= 0 || (dy + ii) % (p->step + 1) == p->phase; }
};

// Finds the clipped rectangle by testing columns and rows one by one instead of by edge
// arithmetic. A column survives only if its target column is inside the box and the source column
// it maps to is inside the image, so mirrorAware can change which end is cut.
Clipped ClipOf(const BmpF& dst, const BmpF& src, const RefBlitFF& p, bool mirrorAware) {
    Clipped c;
    c.p = &p;
    c.flipX = p.flags & 0x10;
    c.flipY = p.flags & 0x20;
    // The box starts as the whole target and is only ever narrowed, so writes inside the clipped
    // rectangle stay inside the image even when the screen box or p.box is larger. Clip kind 1
    // adds no further limit.
    ClipBox b = {0, 0, dst.width, dst.height};
    if (p.clipKind != 1) {
        const ClipBox& k = p.clipKind == 0 ? ScreenClipBox : p.box;
        b = {std::max(b.left, k.left), std::max(b.top, k.top), std::min(b.right, k.right),
             std::min(b.bottom, k.bottom)};
    }
    const bool mx = mirrorAware && c.flipX, my = mirrorAware && c.flipY;
    // Example: sx = 0, w = 10 and a source 8 wide. Unmirrored, columns 0..7 pass and the right end
    // is cut; mirrored, column 0 maps to 9 and column 2 to 7, so the left end is cut and j0
    // becomes 2.
    auto colIn = [&](int j) {
        const int x = p.dx + j, s = mx ? p.sx + p.w - 1 - j : p.sx + j;
        return x >= b.left && x < b.right && s >= 0 && s < src.width;
    };
    auto rowIn = [&](int i) {
        const int y = p.dy + i, s = my ? p.sy + p.h - 1 - i : p.sy + i;
        return y >= b.top && y < b.bottom && s >= 0 && s < src.height;
    };
    // Skip the rejected columns and rows at the start, then take the run that passes. Both
    // conditions are intervals, so the accepted positions form one unbroken run.
    int j0 = 0, i0 = 0;
    while (j0 < p.w && !colIn(j0)) j0++;
    while (i0 < p.h && !rowIn(i0)) i0++;
    int j1 = j0, i1 = i0;
    while (j1 < p.w && colIn(j1)) j1++;
    while (i1 < p.h && rowIn(i1)) i1++;
    // An empty run, which includes a zero or negative width or height, leaves ok false.
    if (j1 <= j0 || i1 <= i0) return c;
    c.ok = true;
    c.j0 = j0, c.i0 = i0;
    c.dx = p.dx + j0, c.dy = p.dy + i0, c.w = j1 - j0, c.h = i1 - i0;
    c.sx = p.sx + j0, c.sy = p.sy + i0;
    if (!mirrorAware) {
        // The span sees a record without a cut on the mirrored side: its mapping mirrors the clipped part.
        c.flipX = c.flipY = false;
    }
    return c;
}

// Copy of a plainly clipped record, mirrored inside what is left.
bool CopyPlain(BmpF& dst, const BmpF& src, const RefBlitFF& p, const Clipped& c) {
    // The clipped rectangle replaces the original one and clip kind 1 keeps the box from being
    // applied again. Flags, key and tone stay as in p, so the mirroring happens within the clipped
    // part.
    RefBlitFF q = p;
    q.dx = c.dx, q.dy = c.dy, q.w = c.w, q.h = c.h, q.sx = c.sx, q.sy = c.sy;
    q.mode = 0;
    q.clipKind = 1;
    return RefDrawFFAll(dst, src, q);
}

// Unlike CopyPlain this keeps the rectangle and the clip kind, because its callers use it before
// they clip anything.
RefBlitFF AsCopy(const RefBlitFF& p) {
    RefBlitFF q = p;
    q.mode = 0;
    return q;
}

// Advances the caller's own cursor and wraps at the table size. The callers start from a copy of
// RandCursor, so the model leaves the global cursor where it was.
uint32_t NextRandom(uint32_t* cursor) {
    const uint32_t r = uint32_t(RandTable[*cursor % RAND_TABLE_SIZE]);
    (*cursor)++;
    return r;
}

// Each product goes through RefMul on its own before the sum, so both round separately. The
// callers pass weights that add up to 256, the target's weight first.
RefPixel Mix(int wd, RefPixel d, int ws, RefPixel s) {
    return {uint8_t(RefMul(wd, d.b) + RefMul(ws, s.b)), uint8_t(RefMul(wd, d.g) + RefMul(ws, s.g)),
            uint8_t(RefMul(wd, d.r) + RefMul(ws, s.r))};
}

// ---- thinning and moving modes ------------------------------------------------------------------------

bool Dissolve(BmpF& dst, const BmpF& src, const RefBlitFF& p) {
    // The two ends consume no random values: level 0 leaves the target alone and 256 or more
    // becomes a plain copy.
    if (p.level == 0) return true;
    if (p.level >= 256) return RefDrawFFAll(dst, src, AsCopy(p));
    const Clipped c = ClipOf(dst, src, p, true);
    if (!c.ok) return true;
    uint32_t cursor = RandCursor;
    for (int i = 0; i < c.h; i++) {
        if (!c.Drawn(i)) continue;
        for (int j = 0; j < c.w; j++) {
            // The value is drawn before the key is tested, so a keyed pixel uses one up too, while
            // a row rejected by Drawn uses none. Moving this line would shift the pattern for the
            // pixels that follow.
            const uint32_t r = NextRandom(&cursor);
            const RefPixel raw = RefGet(src, c.Col(j), c.Row(i));
            // The low byte takes 256 values, so level 64 lets a quarter of them through. The key
            // is compared with the raw colour, before toning.
            if (int(r & 0xFF) < p.level && (p.key == -1 || ValueOf(raw) != p.key))
                RefPut(dst, c.dx + j, c.dy + i, Toned(p.tone, raw));
        }
    }
    return true;
}

// The block offset of position n in a row (column) of n0 pixels for blocks of g: the first block is
// max((n0 mod g) / 2, 1) wide, then blocks of g.
long long MosaicOffset(long long n, long long n0, long long g) {
    // Example for n0 = 10, g = 4: phase is 4 - 2 / 2 = 3 and first is 0, so position 0 gives
    // offset 0, positions 1..4 give 4, 5..8 give 8 and 9 gives 12. An offset can thus exceed the
    // row, and Mosaic has to clamp it.
    const long long phase = g - (n0 % g) / 2;
    const long long off0 = std::max(g / 2 - phase, 0LL);
    const long long first = std::max(g - 1 - phase, 0LL); // last position of the first block
    return n <= first ? off0 : off0 + g * (1 + (n - first - 1) / g);
}

// Each pixel copies the sample its block offset points at; key and tone take no part. The plain
// clip is used, so nothing is mirrored here.
bool Mosaic(BmpF& dst, const BmpF& src, const RefBlitFF& p) {
    const Clipped c = ClipOf(dst, src, p, false);
    if (!c.ok) return true;
    // Level 0 gives blocks of one pixel, for which MosaicOffset returns n itself and the result is
    // a copy.
    const long long g = (long long)p.level + 1;
    for (int i = 0; i < c.h; i++) {
        if (!c.Drawn(i)) continue;
        // The clamp is to the whole source image, not to the clipped rectangle, so the last block
        // may sample image pixels beyond the rectangle.
        const int row = Clamp(c.sy + MosaicOffset(i, c.h, g), 0, src.height - 1);
        for (int j = 0; j < c.w; j++) {
            const int col = Clamp(c.sx + MosaicOffset(j, c.w, g), 0, src.width - 1);
            RefPut(dst, c.dx + j, c.dy + i, RefGet(src, col, row));
        }
    }
    return true;
}

// Throws each source pixel to a displaced target position and blends it there. Later pixels may
// land on earlier ones and read them back, so the row-major order is part of the result, as is the
// walk index t, which carries over from row to row.
bool Scatter(BmpF& dst, const BmpF& src, const RefBlitFF& p) {
    if (p.level == 0) return RefDrawFFAll(dst, src, AsCopy(p));
    const Clipped c = ClipOf(dst, src, p, true);
    if (!c.ok) return true;
    // The table row stops at 255 while the weight below goes up to 256, hence two separate limits.
    // At 256 the source weight is 0.
    const int16_t* off = DrwTables->NoiseTable[std::min(p.level, 255)];
    const int L = std::min(p.level, 256);
    const bool neutral = Neutral(p.tone);
    unsigned t = 0;
    for (int i = 0; i < c.h; i++) {
        if (!c.Drawn(i)) continue;
        for (int j = 0; j < c.w; j++) {
            const RefPixel raw = RefGet(src, c.Col(j), c.Row(i));
            const bool keyed = p.key != -1 && ValueOf(raw) == p.key;
            if (!keyed) {
                // Two neighbouring entries give the x and y displacement; the mask wraps both at
                // 256 entries.
                const long long x = (long long)c.dx + j + off[t & 255];
                const long long y = (long long)c.dy + i + off[(t + 1) & 255];
                // The displaced point is tested against the target image, not the clip rectangle,
                // so pixels may land outside the rectangle.
                if (x >= 0 && y >= 0 && x < dst.width && y < dst.height)
                    RefPut(dst, int(x), int(y),
                           Mix(L, RefGet(dst, int(x), int(y)), 256 - L, Toned(p.tone, raw)));
            }
            // Without a key the step depends on the position in the clipped rectangle and on the
            // red of the following pixel: t = 0 at i = j = 0 with R = 10 moves to 12. When
            // mirrored, the following pixel is the one to the left in the image.
            if (p.key == -1) {
                // The next pixel of the walk in row-major order of the whole image; beyond it reads 0.
                const long long at = (long long)c.Row(i) * src.width + c.Col(j) + (c.flipX ? -1 : 1);
                const int R = at >= 0 && at < (long long)src.width * src.height
                                  ? RefGet(src, int(at % src.width), int(at / src.width)).r
                                  : 0;
                t = (t + i + j + 2 + R) & 255;
            } else if (!keyed) {
                // With a key the step depends on the pixel itself if the tone is neutral and is 1
                // otherwise. A keyed pixel leaves t unchanged.
                t = (t + (neutral ? raw.r + 2 : 1)) & 255;
            }
        }
    }
    return true;
}

bool Noise(BmpF& dst, const BmpF& src, const RefBlitFF& p) {
    const Clipped c = ClipOf(dst, src, p, true);
    if (!c.ok) return true;
    // A is at most 128, so 128 - A cannot wrap in unsigned arithmetic. Level 64 gives A = 32 and
    // brightness factors from 96 to 128; level 0 gives 128 throughout.
    const unsigned A = unsigned(std::min(p.level, 256)) >> 1;
    uint32_t cursor = RandCursor;
    for (int i = 0; i < c.h; i++) {
        if (!c.Drawn(i)) continue;
        for (int j = 0; j < c.w; j++) {
            // One random value serves all three channels, so the noise changes brightness and not
            // hue. No key is tested in this mode.
            const int n = int(128 - A + NextRandom(&cursor) % (A + 1));
            const RefPixel s = RefGet(src, c.Col(j), c.Row(i));
            RefPixel out;
            if (Neutral(p.tone)) {
                out = {uint8_t(RefLight(n, s.b)), uint8_t(RefLight(n, s.g)), uint8_t(RefLight(n, s.r))};
            } else {
                // The tone is scaled by the noise first and the result is applied to the pixel.
                // RefLight yields integers, so lighting the pixel twice instead could round
                // differently.
                out = {uint8_t(RefLight(RefLight(p.tone.b, n), s.b)),
                       uint8_t(RefLight(RefLight(p.tone.g, n), s.g)),
                       uint8_t(RefLight(RefLight(p.tone.r, n), s.r))};
            }
            RefPut(dst, c.dx + j, c.dy + i, out);
        }
    }
    return true;
}

// The factor times 256 is one full turn, so the wave repeats every 256 rows. Row 64 with amp 55
// and phase 0 moves by 5.5, truncated to 5, and reads row 69. Truncation is toward zero, so shifts
// below one row vanish in both directions.
int WaveVRow(int i, int amp, int phase) {
    return i + int(std::trunc(std::sin((i + phase) * 0.02454369260546875) * amp / 10.0));
}

// Redraws each row from the row WaveVRow names. The blended form clips with the mirror in mind and
// reads through Col and Row; the other clips plainly and mirrors about the whole image.
bool WaveV(BmpF& dst, const BmpF& src, const RefBlitFF& p, bool blend) {
    const Clipped c = ClipOf(dst, src, p, blend);
    if (!c.ok) return true;
    // The level is packed: the low byte is the amplitude, the bits above it the phase.
    const int amp = p.level & 0xFF, phase = p.level >> 8;
    const bool neutral = Neutral(p.tone);
    // Taken from p because the plain clip clears the flags in c.
    const bool flipX = p.flags & 0x10, flipY = p.flags & 0x20;
    for (int i = 0; i < c.h; i++) {
        if (!c.Drawn(i)) continue;
        const int v = WaveVRow(i, amp, phase);
        // The test is against the clipped height, so clipping changes which rows are filled. The
        // fill is black except in the unblended form with a tone: 192 gives 2 * 192 - 256 = 128,
        // and 128 or less gives 0.
        if (v < 0 || v >= c.h) {
            RefPixel fill = {0, 0, 0};
            if (!blend && !neutral)
                fill = {uint8_t(Clamp(2 * p.tone.b - 256, 0, 255)),
                        uint8_t(Clamp(2 * p.tone.g - 256, 0, 255)),
                        uint8_t(Clamp(2 * p.tone.r - 256, 0, 255))};
            for (int j = 0; j < c.w; j++) RefPut(dst, c.dx + j, c.dy + i, fill);
            continue;
        }
        for (int j = 0; j < c.w; j++) {
            const int x = c.dx + j, y = c.dy + i;
            if (blend) {
                const RefPixel s = Toned(p.tone, RefGet(src, c.Col(j), c.Row(v)));
                const RefPixel d = RefGet(dst, x, y);
                RefPut(dst, x, y,
                       {uint8_t(RefDstMix(d.b, s.b)), uint8_t(RefDstMix(d.g, s.g)),
                        uint8_t(RefDstMix(d.r, s.r))});
            } else {
                // Mirrored about the whole image.
                const int col = flipX ? src.width - c.sx - 1 - j : c.sx + j;
                const int row = flipY ? src.height - c.sy - v - 1 : c.sy + v;
                RefPut(dst, x, y, Toned(p.tone, RefGet(src, col, row)));
            }
        }
    }
    return true;
}

// Integer division truncates toward zero: a sine value of 2048 with a = 10 gives 5, and -2048
// gives -5.
int Sway(int k, int a) {
    return RefSine(k) * a / 4096;
}

// Splits the clipped rectangle into 8 x 8 target cells of fixed size and fills each from a source
// cell whose edges sway, scaled to fit by RefDrawZoomFF.
bool Wobble(BmpF& dst, const BmpF& src, const RefBlitFF& p, bool blend) {
    const Clipped c = ClipOf(dst, src, p, false);
    if (!c.ok) return true;
    if (!blend && p.level == 0) return CopyPlain(dst, src, p, c);
    // Cells take whole pixels, so the remainder is not covered: a width of 100 gives cells of 12
    // and leaves the last 4 columns alone. A side below 8 draws nothing.
    const int tw = c.w / 8, th = c.h / 8;
    if (tw <= 0 || th <= 0) return true;
    const int A = p.level & 0xFF, P = p.level >> 8, ax = A * 40 / 256, ay = A * 30 / 256;
    // The sway of the first grid line, subtracted from all lines so that the top left corner of
    // the source grid stays still.
    const int x0 = Sway(P, ax), y0 = Sway(P + 64, ay);
    const DrawClip clip = p.clipKind == 0   ? DrawClip::OfScreen()
                          : p.clipKind == 2 ? DrawClip::Of(p.box)
                                            : DrawClip::Of({0, 0, dst.width, dst.height});
    for (int i = 0; i < 8; i++)
        for (int j = 0; j < 8; j++) {
            // Target and source position both use tx and ty, so the reversal changes only the
            // order in which the cells are visited.
            const int ty = (p.flags & 0x20) ? 7 - i : i, tx = (p.flags & 0x10) ? 7 - j : j;
            // The bottom edge of one cell uses the same sine index as the top edge of the next (32
            // further on), and likewise for left and right, so the source cells join without gaps.
            const int top = Sway(P + 32 * ty + 64, ay) - y0, bottom = Sway(P + 32 * ty + 96, ay) - y0;
            const int left = Sway(P + 32 * tx, ax) - x0, right = Sway(P + 32 * tx + 32, ax) - x0;
            const int sw = tw + right - left, sh = th + bottom - top;
            if (sw <= 0 || sh <= 0) continue;
            BmpF& d = dst;
            DrawParam q =
                DRW_MakeParamSimple(DRW_FMT_F, &d, c.dx + tx * tw, c.dy + ty * th, tw, th, DRW_FMT_F,
                                    const_cast<BmpF*>(&src), c.sx + tx * tw + left, c.sy + ty * th + top, sw,
                                    sh, p.tone.r, p.tone.g, p.tone.b, p.key, clip, 0, p.flags);
            int fx, fy;
            if (!DRW_ClipParamZ(&q, &fx, &fy)) continue;
            RefZoom z;
            // The record carries the rectangle left after clipping and, in W0, H0, S0 and T0, the
            // sizes of the whole cell, along with the two values the clipper returned.
            z.dx = q.dstPt[0].x, z.dy = q.dstPt[0].y, z.w = q.width, z.h = q.height;
            z.sx = q.srcPt[0].x, z.sy = q.srcPt[0].y, z.sw = q.srcWidth, z.sh = q.srcHeight;
            z.W0 = tw, z.H0 = th, z.S0 = sw, z.T0 = sh, z.fx = fx, z.fy = fy;
            z.tone = p.tone;
            z.key = p.key;
            z.mode = blend ? 11 : 0;
            // The blend level is fixed because p.level already holds amplitude and phase.
            z.level = blend ? 64 : 0;
            z.flags = p.flags;
            z.step = p.step;
            z.phase = p.phase;
            RefDrawZoomFF(dst, src, z);
        }
    return true;
}

// ---- ripple and ring wave -----------------------------------------------------------------------------

bool Ripple(BmpF& dst, const BmpF& src, const RefBlitFF& p) {
    const Clipped c = ClipOf(dst, src, p, false);
    if (!c.ok) return true;
    // This relies on the parity from before the span runs; calling the model after the flip would
    // select the other set of rows.
    const int parity = 1 - DRW_RippleFrameParity(); // the value the span flips to
    const int FW = DRW_RippleFieldWidth(), FH = DRW_RippleFieldHeight();
    const int16_t* page = DRW_GetRippleBuf();
    auto at = [&](int r, int col) { return Clamp(page[r * DRW_RIPPLE_W + col], -256, 257); };
    // The height difference becomes a shift in cells: 100 against 60 gives 10 cells, which is 20
    // source pixels. The at() limits allow 513 / 4 = 128, so the upper clamp does take effect.
    auto slope = [](int a, int b) { return Clamp((a - b) / 4, -128, 127); };
    // Cells are 2 x 2 pixels, and the border cells are left out because the slope needs a
    // neighbour on each side. A height of 20 gives cell rows 1..8, which are pixel rows 2..17.
    const int rows = std::min(c.h / 2, FH) - 2, cols = std::min(c.w / 2, FW) - 2;
    // Below two pixels the upper clamp bound further down would be negative; this test must come
    // first.
    if (src.width < 2 || src.height < 2) return true;
    for (int r = 1; r <= rows; r++) {
        if ((parity + r) % 2 == 0) continue;
        for (int col = 1; col <= cols; col++) {
            const int sy = slope(at(r - 1, col), at(r + 1, col)), sx = slope(at(r, col - 1), at(r, col + 1));
            // The limit is height - 2, not height - 1, because the 2 x 2 block also reads row v +
            // 1. The same holds for u.
            const int v = Clamp(c.sy + 2LL * Clamp(r + sy, 0, FH - 1), 0, src.height - 2);
            const int u = Clamp(c.sx + 2LL * Clamp(col + sx, 0, FW - 1), 0, src.width - 2);
            for (int y = 0; y < 2; y++)
                for (int x = 0; x < 2; x++)
                    RefPut(dst, c.dx + 2 * col + x, c.dy + 2 * r + y,
                           Toned(p.tone, RefGet(src, u + x, v + y)));
        }
    }
    return true;
}

// Displacement of the 4 x 4 pixel cell (i, j), from its distance to the centre in key[2] and
// key[3]. Cells beyond the size in key[0] and key[1], capped at 200 x 150, do not move.
int RingValue(int k, int i, int j) {
    int32_t key[4];
    DRW_RingWaveKey(key);
    if (i >= std::min(key[1] / 4, 150) || j >= std::min(key[0] / 4, 200) || i < 0 || j < 0) return 0;
    const double ex = double((j - (long long)(key[2] / 4)) * 4),
                 ey = double((i - (long long)(key[3] / 4)) * 4);
    const long long r2 = 2 * (long long)std::trunc(std::sqrt(ex * ex + ey * ey));
    // The mask also wraps negative values, so rings repeat every 64 pixels of distance and move
    // outward by two pixels per step of k.
    const long long phase = (r2 - 4 * k) & 127;
    // At k = 127 and phase 32 this is 126 * 128 / 512 = 31.5, truncated to 31. At k = 0 the value
    // stays under one pixel and becomes 0.
    return int(std::trunc((std::sin(phase * 6.283185307 / 128) * 127 + 127 - 128) * (k + 1) / 512));
}

bool RingWave(BmpF& dst, const BmpF& src, const RefBlitFF& p) {
    if (p.key != -1) return true;
    const Clipped c = ClipOf(dst, src, p, false);
    if (!c.ok) return true;
    const int k = std::min(p.level / 2, 127);
    // Pixels are addressed by one running index, so a sideways shift past the image edge continues
    // in the neighbouring row; only the two ends of the image are clamped.
    const long long W = src.width, H = src.height, start = (long long)c.sy * W + c.sx;
    for (int i = 0; i < c.h; i++) {
        if (!c.Drawn(i)) continue;
        long long v = i;
        // With a neutral tone the whole row moves too, by the value of the diagonal cell (i / 4, i
        // / 4). With any other tone v stays i.
        if (Neutral(p.tone))
            v = std::max<long long>(std::min<long long>(i + RingValue(k, i / 4, i / 4), H - 2), 1);
        for (int j = 0; j < c.w; j++) {
            const long long idx =
                std::clamp<long long>(start + v * W + j + RingValue(k, i / 4, j / 4), 0, W * H - 1);
            RefPut(dst, c.dx + j, c.dy + i, Toned(p.tone, RefGet(src, int(idx % W), int(idx / W))));
        }
    }
    return true;
}

// ---- wipes --------------------------------------------------------------------------------------------

constexpr int kSkip = -1, kCopy = 256;

// Image weight of pixel (i, j) of a w x h rectangle: kSkip, kCopy or 1..255 (0 for the target only).
int SoftWipeWeight(int mode, int L, int i, int j, int w, int h) {
    // The edge travels over the screen span, not the rectangle, so its position at a given level
    // does not depend on the rectangle's size.
    const long long H = ScreenSpanHeight, W = ScreenSpanWidth;
    const int o = w / 2;
    if (mode == 29 || mode == 30) {
        // Example with H = 600, L = 128, mode 29: e = 855 * 128 / 256 = 427, so for a tall enough
        // rectangle rows below 172 are skipped, row 300 has weight 128 and rows from 427 on are
        // copied. Mode 30 turns the ramp round.
        const long long e = (H + 255) * (mode == 29 ? 256 - L : L) / 256;
        // Once e drops below 255 the ramp starts above the rectangle; a is the weight it has
        // reached at row 0. For e = 100 that is 155.
        const long long a = Clamp(255 - e, 0, 255), first = Clamp(e - 255, 0, h), last = Clamp(e, 0, h);
        if (mode == 29) return i < first ? kSkip : i < last ? int(a + (i - first)) : kCopy;
        return i < first ? kCopy : i < last ? int(256 - (a + (i - first))) : kSkip;
    }
    if (mode == 31 || mode == 32) {
        const long long e = (W + 255) * (mode == 31 ? 256 - L : L) / 256;
        const long long a = Clamp(255 - e, 0, 255), first = Clamp(e - 255, 0, w), last = Clamp(e, 0, w);
        if (mode == 31) return j < first ? kSkip : j < last ? int(a + (j - first)) : kCopy;
        return j < first ? kCopy : j < last ? int(256 - (a + (j - first))) : kSkip;
    }
    // 33 and 34: by the distance q from the nearer edge; the right half's soft edge sits one step further.
    const long long e = (W / 2 + 127) * (mode == 33 ? 256 - L : L) / 256;
    // Only half the width is available, so the ramp climbs by 2 over 127 columns instead of by 1
    // over 255.
    const long long a = 2LL * Clamp(127 - e, 0, 127), first = Clamp(e - 127, 0, o), last = Clamp(e, 0, o);
    // For an odd width the last column belongs to neither half and is not drawn.
    if (j >= 2 * o) return kSkip;
    const bool right = j >= o;
    const long long q = right ? 2 * o - 1 - j : j;
    const long long t = a + 2 * (q - first) + (right ? 2 : 0);
    if (mode == 33) return q < first ? kSkip : q < last ? int(t) : kCopy;
    return q < first ? kCopy : q < last ? int(256 - t) : kSkip;
}

bool BlindsDrawn(int mode, int L, int i, int j, int w, int h) {
    auto opening = [](long long n, long long g, long long lo, long long hi) {
        return n >= hi || (n >= lo && (n & 15) >= g - (n >> 4));
    };
    auto closing = [](long long n, long long g, long long lo, long long hi) {
        return n < lo || (n < hi && (n & 15) < g - (n >> 4));
    };
    switch (mode) {
    case 35: {
        const int g = (256 - L) * 46 / 256;
        return opening(i, g, Clamp(16 * g - 240, 0, h), Clamp(16 * g, 0, h));
    }
    case 36: {
        const int g = (L * 46) >> 8;
        // The limits may be negative here. That needs no clamp: no line is then below lo, or none
        // below hi.
        return closing(i, g, std::min(h, 16 * g - 240), std::min(h, 16 * g));
    }
    case 37: {
        const int g = (256 - L) * 56 / 256;
        return opening(j, g, Clamp(16 * g - 240, 0, w), Clamp(16 * g, 0, w));
    }
    case 38: {
        const int g = (L * 56) >> 8;
        return closing(j, g, std::min(w, 16 * g - 240), std::min(w, 16 * g));
    }
    default: {
        const int o = w / 2;
        const int g = mode == 39 ? (9216 - 36 * L) / 256 : (L * 36) >> 8;
        const int first = Clamp(16 * g - 240, 0, o), last = Clamp(16 * g, 0, o);
        if (j >= 2 * o) return false;
        if (j < o) return mode == 39 ? opening(j, g, first, last) : closing(j, g, first, last);
        // The right half by the distance q from the right edge; its band test reads ((q) & 15) against the
        // band of q + 1.
        const int q = 2 * o - 1 - j;
        if (q >= last) return mode == 39;
        if (q < first) return mode != 39;
        const bool in = (q & 15) >= g - ((q + 1) >> 4);
        return mode == 39 ? in : !in;
    }
    }
}

// The wipe position is measured in the clipped rectangle, so clipping moves the pattern. Key and
// tone are not used by these modes.
bool Wipe(BmpF& dst, const BmpF& src, const RefBlitFF& p) {
    const Clipped c = ClipOf(dst, src, p, true);
    if (!c.ok) return true;
    const int L = std::min(p.level, 256), mode = p.mode;
    for (int i = 0; i < c.h; i++) {
        if (!c.Drawn(i)) continue;
        for (int j = 0; j < c.w; j++) {
            int ws;
            if (mode <= 34) {
                ws = SoftWipeWeight(mode, L, i, j, c.w, c.h);
            } else if (mode <= 40) {
                ws = BlindsDrawn(mode, L, i, j, c.w, c.h) ? kCopy : kSkip;
            } else {
                // Three tile sizes, 64, 32 and 16, each in a copying and a blending form.
                const int s = (mode - 41) % 3, mask = (64 >> s) - 1, half = 32 >> s;
                // Mode 41 at L = 128: on the middle row of a tile width is 48 - 32 + 0 = 16, so
                // columns 17..47 are drawn; on its first row width is 48 and the whole row is
                // drawn. At L = 0 nothing is, at 256 everything.
                const int width = ((96 >> s) * L) / 256 - half + std::abs((i & mask) - half);
                const bool drawn = std::abs((j & mask) - half) < width;
                // The blending form never reaches a full copy: its weight runs from 16 at L = 0 to
                // 144 at 256.
                ws = !drawn ? kSkip : mode >= 44 ? (L * L / 256) / 2 + 16 : kCopy;
            }
            if (ws == kSkip) continue;
            const RefPixel s = RefGet(src, c.Col(j), c.Row(i));
            const int x = c.dx + j, y = c.dy + i;
            RefPut(dst, x, y, ws >= kCopy ? s : Mix(256 - ws, RefGet(dst, x, y), ws, s));
        }
    }
    return true;
}

// ---- the lens pulse -----------------------------------------------------------------------------------

int TruncF(float v) {
    // Converting a float outside the int range is undefined in C++, so the value is limited first.
    return int(std::trunc(std::clamp(v, -2.0e9f, 2.0e9f)));
}

bool Perspective(BmpF& dst, const BmpF& src, const RefBlitFF& p) {
    const Clipped c = ClipOf(dst, src, p, false);
    if (!c.ok) return true;
    // K is 0..255, which keeps the divisor K + 64 between 64 and 319.
    const int K = 255 - (p.level & 0xFF), s = RefSine(p.level >> 8), sx = c.sx, sy = c.sy;
    // B is three quarters of A, and A / C comes down to s / 4096. With K = 0 and s = 2048, A is
    // 32, B is 24, C is 64 and SX is half of sx.
    const float A = float(s) / float(K + 64), B = float(3 * s) / float((K + 64) * 4),
                C = 4096.0f / float(K + 64);
    const float SX = float(sx) * A / C, SY = float(sy) * A / C;
    const long long fx = p.fx, fy = p.fy;
    // Grid lines lie at one and four fifths of the way on either side of fx. For fx = 400 the
    // inner lines are 80, 320, 480 and 720.
    const int xx[6] = {
        -sx, int(fx / 5), int(4 * fx / 5), int(fx + (800 - fx) / 5), int(fx + 4 * (800 - fx) / 5), sx + 800};
    const int yy[6] = {
        -sy, int(fy / 5), int(4 * fy / 5), int(fy + (600 - fy) / 5), int(fy + 4 * (600 - fy) / 5), sy + 600};
    // The blend level comes from progress, since p.level already holds the depth and the sine
    // index.
    const int level = std::min(p.progress, 256);
    const DrawClip clip = p.clipKind == 0   ? DrawClip::OfScreen()
                          : p.clipKind == 2 ? DrawClip::Of(p.box)
                                            : DrawClip::Off();
    if (p.variant != 1) {
        auto shift = [](int n, float a, float edge) { return n == 0 ? edge : (n == 2 || n == 4) ? -a : a; };
        // Each width change equals the shift of the next line minus the shift of this one, so
        // neighbours meet: cell 1 moves by a and shrinks by 2a, ending at -a, where cell 2 starts.
        // Change shift and grow together.
        auto grow = [](int n, float a, float edge) {
            return (n == 0 || n == 4) ? a - edge : n == 2 ? a + a : -(a + a);
        };
        for (int r = 0; r < 5; r++)
            for (int k = 0; k < 5; k++) {
                const int cw = xx[k + 1] - xx[k], ch = yy[r + 1] - yy[r];
                const int dx = TruncF(float(xx[k]) + shift(k, A, SX)),
                          dy = TruncF(float(yy[r]) + shift(r, B, SY));
                const int w = TruncF(float(cw) + grow(k, A, SX)), h = TruncF(float(ch) + grow(r, B, SY));
                if (level == 0) continue;
                DrawParam q = DRW_MakeParamSimple(DRW_FMT_F, &dst, dx, dy, w, h, DRW_FMT_F,
                                                  const_cast<BmpF*>(&src), xx[k] + sx, yy[r] + sy, cw, ch,
                                                  p.tone.r, p.tone.g, p.tone.b, p.key, clip, 0, p.flags);
                // A record without a clip gets the target's bounds before clipping, so the zoom
                // never receives a rectangle that reaches outside the image.
                if (q.clip.kind == DrawClip::None) q.clip = DrawClip::Of({0, 0, dst.width, dst.height});
                int rx, ry;
                if (!DRW_ClipParamZ(&q, &rx, &ry)) continue;
                RefZoom z;
                z.dx = q.dstPt[0].x, z.dy = q.dstPt[0].y, z.w = q.width, z.h = q.height;
                z.sx = q.srcPt[0].x, z.sy = q.srcPt[0].y, z.sw = q.srcWidth, z.sh = q.srcHeight;
                z.W0 = w, z.H0 = h, z.S0 = cw, z.T0 = ch, z.fx = rx, z.fy = ry;
                z.tone = p.tone;
                z.key = p.key;
                z.mode = level >= 256 ? 0 : 11;
                z.level = level;
                z.flags = p.flags;
                z.step = p.step;
                z.phase = p.phase;
                RefDrawZoomFF(dst, src, z);
            }
        return true;
    }
    // Warped cells: the grid points displaced, each displacement truncated before its grid line is added.
    auto part = [&](int a, int v, int b) { return (float((long long)a * v) * A / C) / float(b); };
    const float A2 = A / 2, AA = A + A;
    // Displacement of the left border points by grid row: full at the corners, two thirds and one
    // third in between. X negates it for the right border.
    const float xs[6] = {SX, part(2, sx, 3), part(1, sx, 3), part(1, sx, 3), part(2, sx, 3), SX};
    const float ys[6] = {SY, part(2, sy, 3), part(1, sy, 3), part(1, sy, 3), part(2, sy, 3), SY};
    const float inner[6][6] = {{AA, A, -A, -AA}, {A, A2, -A2, -A}, {A2, -A, A, -A2},
                               {A2, -A, A, -A2}, {A, A2, -A2, -A}, {AA, A, -A, -AA}};
    const float ycol[6][4] = {{0, 0, 0, 0},    {AA, A, A2, A2},     {A, A2, -A, -A},
                              {-A, -A2, A, A}, {-AA, -A, -A2, -A2}, {0, 0, 0, 0}};
    auto X = [&](int r, int k) { return k == 0 ? xs[r] : k == 5 ? -xs[r] : inner[r][k - 1]; };
    // The columns right of the middle reuse the entries of the left ones, and the bottom border is
    // the negated top border.
    auto Y = [&](int r, int k) {
        if (r == 0) return k < 3 ? ys[k] : ys[5 - k];
        if (r == 5) return -(k < 3 ? ys[k] : ys[5 - k]);
        return k < 4 ? ycol[r][k] : ycol[r][5 - k];
    };
    for (int r = 0; r < 5; r++)
        for (int k = 0; k < 5; k++) {
            RefQuadF q;
            // Corner order is top left, top right, bottom left, bottom right.
            const int cx[4] = {k, k + 1, k, k + 1}, cy[4] = {r, r, r + 1, r + 1};
            for (int n = 0; n < 4; n++) {
                // A displacement depends only on the grid point, so cells that share a corner
                // compute the same position and leave no seam. The texture corners u and v stay on
                // the undisturbed grid.
                q.x[n] = TruncF(X(cy[n], cx[n])) + xx[cx[n]];
                q.y[n] = TruncF(Y(cy[n], cx[n])) + yy[cy[n]];
                q.u[n] = xx[cx[n]] + sx;
                q.v[n] = yy[cy[n]] + sy;
            }
            q.tone = p.tone;
            q.key = p.key;
            q.mode = 11;
            q.level = level;
            RefDrawQuadFF(dst, src, q);
        }
    return true;
}

} // namespace

// True means the mode belongs to this model, even if clipping or the level left nothing to draw.
// False means it was not handled and the target is untouched.
bool RefDrawFFEffect(BmpF& dst, const BmpF& src, const RefBlitFF& p) {
    switch (p.mode) {
    case 14:
        return Dissolve(dst, src, p);
    case 15:
        return Mosaic(dst, src, p);
    case 16:
        return Scatter(dst, src, p);
    case 18:
        return Noise(dst, src, p);
    case 19:
        return RingWave(dst, src, p);
    case 20:
        return Ripple(dst, src, p);
    case 22:
        return Wobble(dst, src, p, false);
    case 23:
        return Wobble(dst, src, p, true);
    case 24:
        return WaveV(dst, src, p, false);
    case 25:
        return WaveV(dst, src, p, true);
    case 28:
        return Perspective(dst, src, p);
    default:
        if (p.mode >= 29 && p.mode <= 46) return Wipe(dst, src, p);
        return false;
    }
}

} // namespace tk
