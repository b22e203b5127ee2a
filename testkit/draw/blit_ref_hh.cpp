// Reference models of the blitters onto 16-bit targets, written from the rules as plain arithmetic.
#include "testkit/draw/blit_ref_hh.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/display/clip.h"
#include "engine/display/tables.h"
#include "testkit/draw/blit_ref_two.h"

namespace tk {

namespace {

// ---- channels -----------------------------------------------------------------------------------------

// Channel k (0 blue, 1 green, 2 red) of a packed pixel, and its width in bits.
int Ch(uint16_t p, int k) {
    // Both 5-5-5 and 5-6-5 layouts work because nothing here fixes a width. An index other than 0
    // or 1 reads red, so loops over k must stay within 0..2.
    switch (k) {
    case 0:
        return (p & FmtH.maskB) >> FmtH.posB;
    case 1:
        return (p & FmtH.maskG) >> FmtH.posG;
    default:
        return (p & FmtH.maskR) >> FmtH.posR;
    }
}
int Pos(int k) {
    return k == 0 ? FmtH.posB : k == 1 ? FmtH.posG : FmtH.posR;
}
int Loss(int k) {
    return k == 0 ? FmtH.lossB : k == 1 ? FmtH.lossG : FmtH.lossR;
}
uint16_t Mask(int k) {
    return k == 0 ? FmtH.maskB : k == 1 ? FmtH.maskG : FmtH.maskR;
}
// The mask cuts a value that is too large instead of saturating it: 33 put into a 5-bit blue comes
// out as 1. Callers that need a ceiling or floor must apply it first.
uint16_t Put(int k, int v) {
    return uint16_t((v << Pos(k)) & Mask(k));
}

// The weights are in 32nds and normally sum to 32, which keeps each result within its channel.
// Both products are added before the one truncating division: 10 and 5 at 16 each give 240 / 32 =
// 7.
uint16_t Mix(uint16_t d, int a, uint16_t s, int b) {
    uint16_t out = 0;
    for (int k = 0; k < 3; k++) out |= Put(k, (Ch(d, k) * a + Ch(s, k) * b) / 32);
    return out;
}
// Mixing with black at weight 0 leaves t / 32 of each channel, rounded down. A t of 32 returns the
// channel bits unchanged.
uint16_t Scale(uint16_t p, int t) {
    return Mix(p, t, 0, 0);
}

// A channel widened to 8 bits: the packed value moved up, with its top bits repeated below.
int Expand(uint16_t p, int k) {
    // With a loss of 3 bits, 31 becomes 248 + 248 * 8 / 256 = 255 and 16 becomes 128 + 4 = 132, so
    // full intensity reaches 255 rather than stopping at 248.
    const int up = Loss(k), v = Ch(p, k) << up;
    return v + v * (1 << up) / 256;
}
// The result is already shifted to its place in the pixel, not a bare channel number, so callers
// only OR the three together.
int Narrow(int v8, int k) {
    return Put(k, v8 >> Loss(k));
}
// A light of 128 returns the base unchanged, lower values scale it toward 0 and higher ones lift
// it toward 255. For base 100, light 64 gives 50 and light 192 gives 100 + 155 * 64 / 128 = 177.
int Light(int light, int base) {
    return light < 128 ? base * light / 128 : base + (255 - base) * (light - 128) / 128;
}

// Each channel stops at 0 by itself, so a darker target channel never borrows from its neighbour
// as a whole-word subtraction would.
uint16_t Sub(uint16_t d, uint16_t s) {
    uint16_t out = 0;
    for (int k = 0; k < 3; k++) out |= Put(k, std::max(Ch(d, k) - Ch(s, k), 0));
    return out;
}

// HardLight with the source given as 8-bit channels.
uint16_t HardLight(uint16_t d, const int (&x)[3]) {
    // The source acts as the light and the target as the base; swapping them would give a
    // different picture. The work is done in 8 bits and narrowed only at the end.
    uint16_t out = 0;
    for (int k = 0; k < 3; k++) out |= uint16_t(Narrow(Light(x[k], Expand(d, k)), k));
    return out;
}

// ---- images -------------------------------------------------------------------------------------------

void Check(bool inside, const char* what, int x, int y) {
    // Throwing turns a wrong coordinate in a model into a failed test with its position, instead
    // of a silent read or write elsewhere in memory.
    if (!inside)
        throw std::out_of_range(std::string(what) + " access at (" + std::to_string(x) + ", " +
                                std::to_string(y) + ")");
}
// Rows are taken as packed, with width pixels from one to the next. The returned reference lets
// drawing code read and write the same cell after a single check.
uint16_t& PixH(BmpH& b, int x, int y) {
    Check(b.pixels && x >= 0 && y >= 0 && x < b.width && y < b.height, "16-bit image", x, y);
    return b.pixels[size_t(y) * b.width + x];
}
uint16_t GetH(const BmpH& b, int x, int y) {
    // The cast only lets reads share the bounds check of PixH; the pixel is returned by value, so
    // the const image is not changed.
    return PixH(const_cast<BmpH&>(b), x, y);
}
int AlphaH(const BmpH& b, int x, int y) {
    // The pixel read is there for its bounds check, which guards the alpha index computed from the
    // same x and y. An image without an alpha plane counts as fully opaque, 255.
    GetH(b, x, y);
    return b.alpha ? b.alpha[size_t(y) * b.width + x] : 255;
}
int IndexB(const BmpB& b, int x, int y) {
    Check(b.pixels && x >= 0 && y >= 0 && x < b.width && y < b.height, "palette image", x, y);
    return b.pixels[size_t(y) * b.width + x];
}

struct Tone {
    int r, g, b;
    // 128 in all three channels means no toning. Callers test this and use the source pixel as it
    // is, bypassing the tone arithmetic.
    bool neutral() const { return r == 128 && g == 128 && b == 128; }
};
Tone ToneOf(const DrawParam& q) {
    return {std::clamp(q.colour[0].r, 0, 255), std::clamp(q.colour[0].g, 0, 255),
            std::clamp(q.colour[0].b, 0, 255)};
}
uint16_t T(uint16_t s, Tone t) {
    return RefToneH(s, {t.r, t.g, t.b});
}
uint16_t Unpremul(uint16_t s, int a5) {
    return RefUnpremulH(s, uint32_t(a5));
}
bool Keyed(int32_t key, int v) {
    // -1 switches the key off. Pixels and indices are never negative, so -2 matches nothing here
    // and only has meaning where a caller tests for it together with an alpha plane.
    return key != -1 && v == key;
}
int LevelOf(int level) {
    return std::clamp(level, 0, 256);
}
bool MeshSet(int level, int r, int c) {
    // Level / 16 selects one of the patterns 0..16, and the 4 x 4 cell is read row by row from bit
    // 15 down: row 1, column 2 is bit 15 - 6 = 9. Rows and columns count from the clipped
    // rectangle's corner.
    return (MeshPattern[LevelOf(level) >> 4] >> (15 - (4 * (r % 4) + c % 4))) & 1;
}

// The source column and row of rectangle cell (i, j), mirrored within the rectangle.
struct Map {
    const DrawParam& q;
    // With a source x of 10 and a width of 8, mirrored cell 0 reads column 17 and cell 7 reads
    // column 10. The mirror uses the source size, which must therefore already be the clipped one.
    int c(int j) const { return (q.flags & 0x10) ? q.srcPt[0].x + q.srcWidth - 1 - j : q.srcPt[0].x + j; }
    int r(int i) const { return (q.flags & 0x20) ? q.srcPt[0].y + q.srcHeight - 1 - i : q.srcPt[0].y + i; }
};

// f(d, s, a, i, j) over every cell of the clipped record.
template <class F> void Cells(BmpH& dst, const BmpH& src, const DrawParam& q, F f) {
    const Map m{q};
    for (int i = 0; i < q.height; i++)
        for (int j = 0; j < q.width; j++)
            f(PixH(dst, q.dstPt[0].x + j, q.dstPt[0].y + i), GetH(src, m.c(j), m.r(i)),
              AlphaH(src, m.c(j), m.r(i)), i, j);
}

// ---- plain modes --------------------------------------------------------------------------------------

// Add, Sub and HardLight: op on whole pixels; under key -2 with a plane, 0 skipped, 255 whole and the
// partial source otherwise (the tone applied to the straight colour, premultiplied again).
template <class Op, class Partial>
void Arith(BmpH& dst, const BmpH& src, const DrawParam& q, Op op, Partial partial) {
    const Tone t = ToneOf(q);
    // Without an alpha plane, key -2 takes the ordinary key path, where it matches no pixel, so
    // the whole rectangle is drawn.
    const bool alphaKey = q.colourKey == -2 && src.alpha;
    Cells(dst, src, q, [&](uint16_t& d, uint16_t s, int a, int, int) {
        if (!alphaKey) {
            if (Keyed(q.colourKey, s)) return;
            d = op(d, t.neutral() ? s : T(s, t));
            return;
        }
        if (a == 0) return;
        if (a == 255) {
            d = op(d, t.neutral() ? s : T(s, t));
            return;
        }
        // Alpha is reduced to 0..31 before use; 128 becomes 16, a scale of 16 / 32. The colour is
        // made straight before toning because toning a premultiplied value would mix the alpha
        // into the result. A neutral tone keeps the stored premultiplied pixel.
        const uint16_t x = t.neutral() ? s : Scale(T(Unpremul(s, a / 8), t), a / 8);
        d = partial(d, x, a);
    });
}

uint16_t HardLightPx(uint16_t d, uint16_t s) {
    const int x[3] = {Expand(s, 0), Expand(s, 1), Expand(s, 2)};
    return HardLight(d, x);
}
uint16_t HardLightAlpha(uint16_t d, uint16_t s, int a) {
    int x[3];
    // Falling alpha pulls the light toward 128, the value at which Light leaves the target alone.
    // For a source channel of 200 at alpha 128 the light is 100 + 64 = 164.
    for (int k = 0; k < 3; k++) x[k] = std::min(255, a * Expand(s, k) / 256) + (256 - a) / 2;
    return HardLight(d, x);
}

// Copy's single-pixel alpha rule.
void Through(uint16_t& d, uint16_t s, int a) {
    if (a == 0) return;
    // The source is added whole, so its channels must already be scaled by alpha; a brighter one
    // would carry into the next channel. At alpha 128 the target keeps 15 / 32 of itself before
    // the addition.
    d = a == 255 ? s : uint16_t(Scale(d, 31 - a / 8) + s);
}

void Mesh(BmpH& dst, const BmpH& src, const DrawParam& q) {
    const Tone t = ToneOf(q);
    // Alpha is honoured only under a neutral tone. With any other tone, key -2 matches nothing and
    // each pixel the pattern selects is drawn toned and opaque.
    const bool alphaKey = t.neutral() && q.colourKey == -2 && src.alpha;
    Cells(dst, src, q, [&](uint16_t& d, uint16_t s, int a, int i, int j) {
        if (!MeshSet(q.level, i, j)) return;
        if (alphaKey) {
            Through(d, s, a);
            return;
        }
        if (Keyed(q.colourKey, s)) return;
        d = t.neutral() ? s : T(s, t);
    });
}

void Nega(BmpH& dst, const BmpH& src, const DrawParam& q) {
    const Tone t = ToneOf(q);
    Cells(dst, src, q, [&](uint16_t& d, uint16_t s, int, int, int) {
        // The key is compared with the source before toning, and the inversion flips all 16 bits,
        // including any bit that belongs to no channel.
        if (!Keyed(q.colourKey, s)) d = uint16_t(~(t.neutral() ? s : T(s, t)));
    });
}

// ---- wipes --------------------------------------------------------------------------------------------

uint16_t EdgeMix(uint16_t d, uint16_t s, int e) {
    // The edge weight runs to 256 and is cut to 32nds: 100 gives the source 12 and the target 20.
    // Weights below 8 leave the target's channels as they were.
    return Mix(d, 32 - e / 8, s, e / 8);
}

// Weight of column j in a soft wipe, -1 untouched, 256 copied.
void SoftWipe(BmpH& dst, const BmpH& src, const DrawParam& q) {
    const int P = LevelOf(q.level), w = q.width, h = q.height, mode = q.mode;
    // The travel of modes 29 to 32 is measured by the screen span and not by the rectangle, so at
    // the same level rectangles of different sizes have their front at the same distance from
    // their edge.
    const int W = ScreenSpanWidth, H = ScreenSpanHeight;
    auto weight = [&](int i, int j) -> int {
        switch (mode) {
        case 29:
        case 30: {
            // The front travels the span plus the 255 rows of the ramp, so that the ramp can leave
            // completely. With a span of 480 and P 128, qq is 735 * 128 / 256 = 367: mode 29
            // leaves rows 0..111, ramps over 112..366 and copies from 367 on.
            const int qq = int(int64_t(H + 255) * (mode == 29 ? 256 - P : P) / 256);
            // e0 is the part of the ramp that lies before row 0. With qq 100 it is 155, so mode 29
            // starts at weight 155 and mode 30 at 256 - 155 = 101.
            const int e0 = std::clamp(255 - qq, 0, 255);
            const int r0 = std::clamp(qq - 255, 0, h), r1 = std::clamp(qq, 0, h);
            if (i < r0) return mode == 29 ? -1 : 256;
            if (i < r1) return mode == 29 ? e0 + (i - r0) : 256 - e0 - (i - r0);
            return mode == 29 ? 256 : -1;
        }
        case 31:
        case 32: {
            // The same front as in modes 29 and 30, applied to columns and the screen's width.
            const int qq = int(int64_t(W + 255) * (mode == 31 ? 256 - P : P) / 256);
            const int e0 = std::clamp(255 - qq, 0, 255);
            const int c0 = std::clamp(qq - 255, 0, w), c1 = std::clamp(qq, 0, w);
            if (j < c0) return mode == 31 ? -1 : 256;
            if (j < c1) return mode == 31 ? e0 + (j - c0) : 256 - e0 - (j - c0);
            return mode == 31 ? 256 : -1;
        }
        default: { // 33: the left half rising from its outer edge, the right half its mirror
            const int half = w / 2;
            // At P 0 qq is 447 and c0 becomes min(320, half), so halves of up to 320 columns start
            // untouched. At P 256 qq is 0 and both halves are copied. The ramp is 127 columns long
            // in steps of 2.
            const int qq = 447 * (256 - P) / 256;
            const int e0 = 2 * std::clamp(127 - qq, 0, 127);
            const int c0 = std::clamp(qq - 127, 0, half), c1 = std::clamp(qq, 0, half);
            // For an odd width the last column belongs to neither half and is left as it was.
            if (j >= 2 * half) return -1;
            if (j < half) {
                if (j < c0) return -1;
                if (j < c1) return e0 + 2 * (j - c0);
                return 256;
            }
            const int k = j - half; // position in the right half
            if (k < half - c1) return 256;
            // The falling ramp is not an exact mirror: with e0 0 and 127 columns the left half
            // climbs from 0 to 252, while this one falls from 254 to 2.
            if (k < half - c0) return e0 + 2 * (c1 - c0) - 2 * (k - (half - c1));
            return -1;
        }
        }
    };
    const Map m{q};
    if (mode == 34) {
        // Sequential runs along each row; the second run may go back over the first.
        const int half = w / 2;
        // Here the limits are clamped to both halves together, so past the middle the two ramps
        // overlap. That makes the result depend on the order of the four runs below, which a
        // single weight per cell could not express.
        const int qq = 447 * P / 256;
        const int e0 = 2 * std::clamp(127 - qq, 0, 127);
        const int c0 = std::clamp(qq - 127, 0, 2 * half), c1 = std::clamp(qq, 0, 2 * half), n = c1 - c0;
        for (int i = 0; i < h; i++) {
            auto at = [&](int j) -> uint16_t& { return PixH(dst, q.dstPt[0].x + j, q.dstPt[0].y + i); };
            auto s = [&](int j) { return GetH(src, m.c(j), m.r(i)); };
            for (int j = 0; j < c0; j++) at(j) = s(j);
            for (int k = 0; k < n; k++) at(c0 + k) = EdgeMix(at(c0 + k), s(c0 + k), 256 - e0 - 2 * k);
            // The right run starts c1 columns from the right end. For width 640 and P 256, c0 is
            // 320 and c1 is 447, so it covers 193..319, already copied, where mixing the source
            // with itself changes nothing; the last loop then copies 320..639.
            const int b = 2 * half - c1;
            for (int k = 0; k < n; k++) at(b + k) = EdgeMix(at(b + k), s(b + k), 256 - e0 - 2 * n + 2 * k);
            for (int j = 2 * half - c0; j < 2 * half; j++) at(j) = s(j);
        }
        return;
    }
    Cells(dst, src, q, [&](uint16_t& d, uint16_t s, int, int i, int j) {
        const int e = weight(i, j);
        if (e < 0) return;
        d = e == 256 ? s : EdgeMix(d, s, e);
    });
}

void Blinds(BmpH& dst, const BmpH& src, const DrawParam& q) {
    const int P = LevelOf(q.level), w = q.width, h = q.height, mode = q.mode;
    const bool alphaKey = q.colourKey == -2 && src.alpha;
    // Mode 35 draws nothing for a plain colour key. The other blinds ignore both key and alpha and
    // copy the pixels their pattern selects.
    if (mode == 35 && q.colourKey != -1 && !alphaKey) return;
    auto stair = [](int s, int n, int y, bool fromFar) {
        const int b0 = std::clamp(16 * s - 240, 0, n), b1 = std::clamp(16 * s, 0, n);
        if (y < b0) return !fromFar;
        if (y < b1) return fromFar ? (y % 16) >= s - y / 16 : (y % 16) < s - y / 16;
        return fromFar;
    };
    Cells(dst, src, q, [&](uint16_t& d, uint16_t s, int a, int i, int j) {
        bool drawn;
        switch (mode) {
        case 35:
            // Counting down with 256 - P and inverting lets the picture enter from the far side. P
            // 256 gives s 0 and draws every line; P 0 gives 46, which hides lines up to 16 * 46 -
            // 240 = 496.
            drawn = stair(46 * (256 - P) / 256, h, i, true);
            break;
        case 36:
            drawn = stair(46 * P / 256, h, i, false);
            break;
        case 37:
            drawn = stair(56 * (256 - P) / 256, w, j, true);
            break;
        case 38:
            drawn = stair(56 * P / 256, w, j, false);
            break;
        default: {
            const int half = w / 2;
            if (j >= 2 * half) return;
            // x is the distance from the nearer outer edge, so one staircase over half the width
            // serves both sides symmetrically.
            const int x = j < half ? j : 2 * half - 1 - j;
            drawn =
                mode == 39 ? stair(36 * (256 - P) / 256, half, x, true) : stair(36 * P / 256, half, x, false);
        }
        }
        if (!drawn) return;
        if (mode == 35 && alphaKey)
            Through(d, s, a);
        else
            d = s;
    });
}

void TileWipe(BmpH& dst, const BmpH& src, const DrawParam& q) {
    const int P = LevelOf(q.level), mode = q.mode;
    // k separates copying (41 to 43) from blending (44 to 46), and z halves the tile size from 64
    // to 32 to 16 pixels.
    const int k = (mode - 41) / 3, z = (mode - 41) % 3;
    const int m = 63 >> z, c = 32 >> z, t = (96 >> z) * P / 256;
    // The source weight grows with the square of the level, from 2 through 7 + 2 = 9 at P 128 to
    // 31 at P 256. A finished blend therefore still holds 1 / 32 of the target.
    const int b = 29 * P * P / 65536 + 2;
    Cells(dst, src, q, [&](uint16_t& d, uint16_t s, int, int y, int x) {
        // Coordinates are taken within the tile and measured from its centre. In mode 41 at P 128,
        // t is 48: the centre row draws columns less than 16 from the centre, while row 0 draws
        // all of them. At P 0 nothing passes, at P 256 everything does.
        if (std::abs((x & m) - c) >= std::abs((y & m) - c) + t - c) return;
        d = k ? Mix(d, 32 - b, s, b) : s;
    });
}

void Wave(BmpH& dst, const BmpH& src, const DrawParam& q, bool blend) {
    // The level packs two values, amplitude in the low byte and phase above it, so it must not go
    // through LevelOf. The mirror flags are not read in this mode.
    const int A = q.level & 255, phase = q.level >> 8, w = q.width, h = q.height;
    const Tone t = ToneOf(q);
    const int64_t Ws = src.width;
    const int amp = A * w / 640;
    for (int i = 0; i < h; i++) {
        // Rows are rescaled to 480 per rectangle height, so the number of waves does not depend on
        // h. The added 64 is a quarter of the 256-step table.
        const int idx = (i * 480 / h + 64 + phase) % 256;
        const int off = SineTable[idx] * amp / 4096;
        // The image is treated as one long run of pixels: a shift beyond a row's end continues in
        // the neighbouring row instead of being cut off.
        const int64_t at = int64_t(i) * Ws + off;
        // Rows shifted outside the first h image rows are dropped. The comparison also drops a row
        // that ends exactly on the limit, such as the last one at full image width with no shift.
        if (at < 0 || at + w >= Ws * h) continue;
        const int64_t start = int64_t(q.srcPt[0].y) * Ws + q.srcPt[0].x + at;
        if (start < 0 || start + w > Ws * src.height) continue;
        for (int j = 0; j < w; j++) {
            const int64_t n = start + j;
            // The linear position is split back into column and row, so GetH still checks each
            // read.
            const uint16_t s = GetH(src, int(n % Ws), int(n / Ws));
            if (Keyed(q.colourKey, s)) continue;
            uint16_t& d = PixH(dst, q.dstPt[0].x + j, q.dstPt[0].y + i);
            const uint16_t v = t.neutral() ? s : T(s, t);
            // A stronger wave is fainter: amplitude 0 writes the source alone, 255 leaves it 1 /
            // 32 against 31 / 32 of the target.
            d = blend ? Mix(d, A / 8, v, 32 - A / 8) : v;
        }
    }
}

// ---- scaled -------------------------------------------------------------------------------------------

struct Zoom {
    // W0, H0, S0 and T0 are the target and source sizes before clipping, and fx and fy the
    // starting numerators after it. Keeping the old sizes as the ratio stops clipping from
    // changing the scale.
    int W0, H0, S0, T0, fx, fy;
};

// f(d, u, v, i, j) for every cell of the clipped record whose target pixel and sample lie inside.
template <class F> void ZoomCells(BmpH& dst, int srcW, int srcH, const DrawParam& q, const Zoom& z, F f) {
    if (z.W0 <= 0 || z.H0 <= 0 || z.S0 <= 0 || z.T0 <= 0 || q.width <= 0 || q.height <= 0 ||
        q.srcWidth <= 0 || q.srcHeight <= 0)
        return;
    // The start is held below one whole divisor, so the first cell always takes offset 0 from the
    // clipped source point.
    const int fx = std::clamp(z.fx, 0, z.W0 - 1), fy = std::clamp(z.fy, 0, z.H0 - 1);
    for (int i = 0; i < q.height; i++) {
        const int y = q.dstPt[0].y + i;
        // Each row is computed directly from the start, so rounding does not build up: 100 source
        // rows over 40 target rows put row 3 at 300 / 40 = 7. The 64-bit product avoids overflow
        // for large sizes.
        const int oy = int((int64_t(fy) + int64_t(i) * z.T0) / z.H0);
        // The mirror counts back from the far edge of the clipped source, while the ratio still
        // comes from the sizes before clipping.
        const int v = (q.flags & 0x20) ? q.srcPt[0].y + q.srcHeight - 1 - oy : q.srcPt[0].y + oy;
        if (y < 0 || y >= dst.height || v < 0 || v >= srcH) continue;
        for (int j = 0; j < q.width; j++) {
            const int x = q.dstPt[0].x + j;
            const int ox = int((int64_t(fx) + int64_t(j) * z.S0) / z.W0);
            const int u = (q.flags & 0x10) ? q.srcPt[0].x + q.srcWidth - 1 - ox : q.srcPt[0].x + ox;
            if (x < 0 || x >= dst.width || u < 0 || u >= srcW) continue;
            f(PixH(dst, x, y), u, v, i, j);
        }
    }
}

// mode 0 Copy, 11 Blend, 13 Mesh of a 16-bit source.
void ZoomSpanHH(BmpH& dst, const BmpH& src, const DrawParam& q, const Zoom& z, int mode) {
    const Tone t = ToneOf(q);
    const int L = LevelOf(q.level);
    // Level 0 draws nothing in Blend and Mesh, and 256 turns either into Copy. Copy itself must
    // not look at the level.
    if (mode != 0 && L == 0) return;
    if (L == 256) mode = 0;
    ZoomCells(dst, src.width, src.height, q, z, [&](uint16_t& d, int u, int v, int i, int j) {
        const uint16_t s = GetH(src, u, v);
        if (Keyed(q.colourKey, s)) return;
        const uint16_t x = t.neutral() ? s : T(s, t);
        if (mode == 11)
            d = Mix(d, 32 - L / 8, x, L / 8);
        else if (mode == 13) {
            if (MeshSet(L, i, j)) d = x;
        } else
            d = x;
    });
}

// ---- wobble -------------------------------------------------------------------------------------------

// Modes 22 and 23 over the clipped record q: its w x h is cut into 8 x 8 tiles of tw = w / 8 by th = h / 8
// pixels. Tile (i, j) covers the target pixels from (i tw, j th), tw x th of them, and shows, scaled, the
// source rectangle at (i tw + left, j th + top) of (tw + right - left) x (th + bottom - top) pixels; both
// are counted from point (0, 0) of the target and of the image, the record's points play no part. With A
// the amplitude byte, phi the phase byte, ax = A 40 >> 8, ay = A 30 >> 8 and S(k, a) = sine[k mod 256] a /
// 4096 truncated toward zero: left = S(32 i + phi, ax) - S(phi, ax), right the same for i + 1, top =
// S(phi + 64 + 32 j, ay) - S(phi + 64, ay), bottom the same for j + 1. Column x of a tile sw source pixels
// wide shows the source column x sw / tw (rounded down) from the rectangle's left, or that many from its
// right under flag 0x10 (each tile mirrored in itself), and rows alike under 0x20. A tile of a source size
// 0 or less draws nothing; samples outside the image are left out. f(d, u, v) for every pixel drawn.
template <class F> void Wobble(BmpH& dst, int srcW, int srcH, const DrawParam& q, F f) {
    // The division drops the remainder: a width of 100 gives tiles of 12, and columns 96..99 are
    // not touched. Under 8 pixels in either direction nothing is drawn.
    const int tw = q.width / 8, th = q.height / 8;
    if (tw <= 0 || th <= 0) return;
    const int A = q.level & 255, phi = (q.level >> 8) & 255;
    const int ax = (A * 40) >> 8, ay = (A * 30) >> 8;
    auto S = [](int k, int a) { return SineTable[k % 256] * a / 4096; };
    auto left = [&](int i) { return S(32 * i + phi, ax) - S(phi, ax); };
    auto top = [&](int j) { return S(phi + 64 + 32 * j, ay) - S(phi + 64, ay); };
    for (int j = 0; j < 8; j++)
        for (int i = 0; i < 8; i++) {
            // A tile ends in the source where the next begins, at (i + 1) tw + left(i + 1).
            // Neighbours share their grid lines, which keeps the picture joined.
            const int sx = i * tw + left(i), sw = tw + left(i + 1) - left(i);
            const int sy = j * th + top(j), sh = th + top(j + 1) - top(j);
            // Strong waves can make neighbouring grid lines meet or cross, leaving a tile no
            // source pixels to show.
            if (sw <= 0 || sh <= 0) continue;
            for (int y = 0; y < th; y++) {
                const int v = (q.flags & 0x20) ? sy + sh - 1 - y * sh / th : sy + y * sh / th;
                for (int x = 0; x < tw; x++) {
                    const int u = (q.flags & 0x10) ? sx + sw - 1 - x * sw / tw : sx + x * sw / tw;
                    if (u < 0 || u >= srcW || v < 0 || v >= srcH) continue;
                    f(PixH(dst, i * tw + x, j * th + y), u, v);
                }
            }
        }
}

// ---- four-corner --------------------------------------------------------------------------------------

// f(d, u, v) for every pixel of the warp, u and v held inside the image.
template <class F> void QuadCells(BmpH& dst, int srcW, int srcH, const DrawParam& p, F f) {
    const ClipBox& s = ScreenClipBox;
    // Drawing is limited to the overlap of the screen clip and the target. The record's own clip
    // is not consulted.
    const ClipBox box = {std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, dst.width),
                         std::min(s.bottom, dst.height)};
    const int rows = ScreenSpanHeight;
    if (rows <= 0 || box.left >= box.right || box.top >= box.bottom) return;
    std::vector<EdgeSpan> left(static_cast<size_t>(rows)), right(static_cast<size_t>(rows));
    for (int y = 0; y < rows; y++) {
        left[y] = {};
        right[y] = {};
        // The span width marks a row no edge has reached. The drawing loop tests for exactly this
        // value and skips such rows.
        left[y].x = ScreenSpanWidth;
        right[y].x = 0;
    }
    // The corners are stored as two rows of two, so the outline runs 0, 1, 3, 2 and back to 0.
    // Going in plain index order would cross the figure.
    const int order[5] = {0, 1, 3, 2, 0};
    for (int e = 0; e < 4; e++) {
        const DrawPoint &a = p.dstPt[order[e]], &b = p.dstPt[order[e + 1]];
        const DrawPoint &ua = p.srcPt[order[e]], &ub = p.srcPt[order[e + 1]];
        DRW_WalkEdgeUV(a.x, a.y, ua.x, ua.y, b.x, b.y, ub.x, ub.y, &box, left.data(), right.data(), rows);
    }
    for (int y = box.top; y < box.bottom && y < rows; y++) {
        const EdgeSpan &l = left[y], &r = right[y];
        const int64_t m = int64_t(r.x) - l.x;
        if (l.x == ScreenSpanWidth || m <= 0) continue;
        const int xs = std::max(l.x, box.left), xe = std::min(r.x, box.right);
        // The columns cut off at the left still count for the texture, so the first visible sample
        // starts k0 steps into the span rather than at its left end.
        const int64_t k0 = xs - l.x;
        // Sample n of the row: the start from one multiplication, then n steps of the quotient and the
        // carries of the accumulated remainder.
        auto sample = [&](int64_t a, int64_t b, int64_t n) {
            // Falling coordinates start one lower. From 0 to 10 over 4 columns the samples are 0,
            // 2, 5, 7; from 10 to 0 they are 9, 7, 4, 2. Replacing this by a single division would
            // change the rounding.
            const int64_t d = b - a;
            const int64_t start = a + d * k0 / m - (d < 0 ? 1 : 0);
            const int64_t rest = (d < 0 ? -d : d) % m;
            return start + n * (d / m) + (d < 0 ? -1 : 1) * (n * rest / m);
        };
        for (int x = xs; x < xe; x++) {
            const int64_t n = x - xs;
            // The clamp catches a span end equal to the image size and the extra step down of
            // falling runs, both of which could leave the image by one.
            const int64_t u = std::clamp<int64_t>(sample(l.tex.u, r.tex.u, n), 0, srcW - 1);
            const int64_t v = std::clamp<int64_t>(sample(l.tex.v, r.tex.v, n), 0, srcH - 1);
            f(PixH(dst, x, y), int(u), int(v));
        }
    }
}

bool HasPixels(const BmpH& dst) {
    return dst.pixels != nullptr;
}

} // namespace

uint16_t RefAddH(uint16_t d, uint16_t s) {
    // Drop the lowest green and red bits, add the channels and let an overflow fill its channel: blue's and
    // green's carries show in the lowest bit above them, red's in bit 15 (5-5-5) or past the pixel.
    const int K[3] = {FmtH.posG, FmtH.posR, FmtH.posR + 5};
    uint32_t a = d, b = s;
    // With these bits cleared in both operands, a set bit K in the sum can only come from a carry.
    // Two blues of 20 give 40, which has bit 5 set.
    for (int k = 0; k < 3; k++) a &= ~(1u << K[k]), b &= ~(1u << K[k]);
    const uint32_t sum = a + b;
    uint32_t out = sum;
    for (int k = 0; k < 3; k++)
        if (sum & (1u << K[k])) out |= ((1u << K[k]) - 1) & ~((1u << (K[k] - 5)) - 1);
    return uint16_t(out);
}

uint16_t RefColourH(const uint8_t* palette, int i, int mode, int level, int r, int g, int b) {
    r = std::clamp(r, 0, 255), g = std::clamp(g, 0, 255), b = std::clamp(b, 0, 255);
    const int L = LevelOf(level);
    // Entries are four bytes: blue, green, red and a fourth that only mode 12 uses. The index is
    // not checked here, so the caller must keep it inside the palette.
    const uint8_t* e = palette + 4 * i;
    const uint32_t colour = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    const bool neutral = r == 128 && g == 128 && b == 128;
    // The listed modes change the colour even without a tone, so they cannot take this direct
    // path.
    if (neutral && mode != 9 && mode != 11 && mode != 12 && mode != 23)
        return uint16_t(Narrow(e[2], 2) | Narrow(e[1], 1) | Narrow(e[0], 0));
    auto pack = [&](uint32_t c) {
        return neutral ? uint16_t(Narrow(int(c >> 16) & 255, 2) | Narrow(int(c >> 8) & 255, 1) |
                                  Narrow(int(c) & 255, 0))
                       : DRW_ToneColT2H(c, r, g, b);
    };
    // Greying works on the 8-bit colour before it is packed, while the changes below act on the
    // packed pixel. Its weight runs backwards: level 256 passes 0.
    if (mode == 12) return pack(DRW_GreyColT(colour | uint32_t(e[3]) << 24, 256 - L));
    uint16_t c = pack(colour);
    if (mode == 9) c = uint16_t(~c);
    // Tones are neutral at 128, so L / 2 leaves L / 256 of the colour: level 128 tones with 64 and
    // halves it. This is the source's share of the blend, which callers add to the scaled target.
    if (mode == 11) c = DRW_ToneColH(c, L / 2, L / 2, L / 2);
    if (mode == 23) c = DRW_ToneColH(c, 64, 64, 64);
    return c;
}

void RefDrawHH(BmpH& dst, const BmpH& src, const DrawParam& p0) {
    if (!HasPixels(dst) || !src.pixels) return;
    // Clipping and the mode changes below are made on a copy, so the caller's record can be reused
    // for the next draw.
    DrawParam q = p0;
    q.dstFormat = q.srcFormat = DRW_FMT_H;
    if (q.width <= 0 || q.height <= 0) return;
    if (q.clip.kind == DrawClip::None) {
        // The sums are 64-bit so that a large coordinate plus a size cannot wrap around and pass
        // as inside.
        auto in = [](int64_t a, int64_t n, int64_t size) { return a >= 0 && n >= 0 && a + n <= size; };
        const bool inside = in(q.dstPt[0].x, q.width, dst.width) && in(q.dstPt[0].y, q.height, dst.height) &&
                            in(q.srcPt[0].x, q.srcWidth, src.width) &&
                            in(q.srcPt[0].y, q.srcHeight, src.height) && q.srcWidth >= q.width &&
                            q.srcHeight >= q.height;
        // An unclipped record that fits is left alone; one that reaches outside either image, or
        // whose source is smaller than its target, gets the whole target as its clip.
        if (!inside) q.clip = DrawClip::Of({0, 0, dst.width, dst.height});
    }
    // From here on the points and sizes are the clipped ones, and the models above rely on that:
    // their cell numbers start at the clipped corner.
    if (!DRW_ClipParam(&q)) return;
    int mode = q.mode;
    if (mode == 11 || mode == 13) {
        const int L = LevelOf(q.level);
        if (L == 0) return;
        if (L == 256) mode = 0;
    }
    // The mode is written back because the wipes and RefDrawHHBlend read it from the record, not
    // from the local variable.
    q.mode = uint16_t(mode);
    switch (mode) {
    case 1:
        Arith(dst, src, q, RefAddH, [](uint16_t d, uint16_t x, int) { return RefAddH(d, x); });
        return;
    case 3:
        Arith(dst, src, q, Sub, [](uint16_t d, uint16_t x, int) { return Sub(d, x); });
        return;
    case 5:
        Arith(dst, src, q, HardLightPx, HardLightAlpha);
        return;
    case 9:
        Nega(dst, src, q);
        return;
    case 11:
        RefDrawHHBlend(dst, src, q);
        return;
    case 13:
        Mesh(dst, src, q);
        return;
    case 22:
    case 23:
        // The whole level must be 0 to fall back to Copy. With only the phase set, the tiles are
        // still walked at amplitude 0.
        if (q.level == 0) break;
        Wobble(dst, src.width, src.height, q, [&, t = ToneOf(q)](uint16_t& d, int u, int v) {
            const uint16_t s = GetH(src, u, v);
            if (Keyed(q.colourKey, s)) return;
            const uint16_t x = t.neutral() ? s : T(s, t);
            d = mode == 23 ? Mix(d, 28, x, 4) : x; // the blended tiles at level 32
        });
        return;
    case 26:
    case 27:
        Wave(dst, src, q, mode == 27);
        return;
    default:
        if (mode >= 29 && mode <= 34) {
            SoftWipe(dst, src, q);
            return;
        }
        if (mode >= 35 && mode <= 40) {
            Blinds(dst, src, q);
            return;
        }
        if (mode >= 41 && mode <= 46) {
            TileWipe(dst, src, q);
            return;
        }
        // Modes without a branch of their own, such as 12, also end up as Copy.
        break;
    }
    // Copy is the full-weight Blend.
    q.level = 256;
    RefDrawHHBlend(dst, src, q);
}

void RefDrawHB(BmpH& dst, const BmpB& src, const DrawParam& p0) {
    if (!HasPixels(dst) || !src.pixels || !src.palette) return;
    DrawParam q = p0;
    q.dstFormat = DRW_FMT_H;
    q.srcFormat = DRW_FMT_B;
    if (q.width <= 0 || q.height <= 0) return;
    if (q.clip.kind == DrawClip::None) {
        auto in = [](int64_t a, int64_t n, int64_t size) { return a >= 0 && n >= 0 && a + n <= size; };
        const bool inside = in(q.dstPt[0].x, q.width, dst.width) && in(q.dstPt[0].y, q.height, dst.height) &&
                            in(q.srcPt[0].x, q.srcWidth, src.width) &&
                            in(q.srcPt[0].y, q.srcHeight, src.height) && q.srcWidth >= q.width &&
                            q.srcHeight >= q.height;
        if (!inside) q.clip = DrawClip::Of({0, 0, dst.width, dst.height});
    }
    if (!DRW_ClipParam(&q)) return;
    // The local mode is the valid one from here on: at level 256 it becomes 0 while the record
    // keeps 11 or 13.
    int mode = q.mode;
    const int L = LevelOf(q.level);
    if (mode == 11 || mode == 13) {
        if (L == 0) return;
        if (L == 256) mode = 0;
    }
    const Tone t = ToneOf(q);
    // The palette colour already carries the tone and the change the mode makes to the source, so
    // the branches below only combine it with the target.
    auto C = [&](int i) { return RefColourH(src.palette, i, mode, q.level, t.r, t.g, t.b); };
    const Map m{q};
    // f(d, index, alpha, i, j) over every cell of the clipped record.
    auto cells = [&](auto f) {
        for (int i = 0; i < q.height; i++)
            for (int j = 0; j < q.width; j++) {
                const int s = IndexB(src, m.c(j), m.r(i));
                // The index read comes first and checks the position, which also covers this
                // unchecked access to the alpha plane.
                const int a = src.alpha ? src.alpha[size_t(m.r(i)) * src.width + m.c(j)] : 255;
                f(PixH(dst, q.dstPt[0].x + j, q.dstPt[0].y + i), s, a, i, j);
            }
    };
    // Keys compare the index; -2 and values outside 0..255 never match.
    auto op = [&](auto f) {
        cells([&](uint16_t& d, int s, int, int, int) {
            if (!Keyed(q.colourKey, s)) d = f(d, C(s));
        });
    };
    auto perChannel = [](uint16_t a, uint16_t b) {
        uint16_t out = 0;
        // Channels are summed separately, and an excess is cut off by Put instead of carrying into
        // the neighbour.
        for (int k = 0; k < 3; k++) out |= Put(k, Ch(a, k) + Ch(b, k));
        return out;
    };
    auto copy = [&] {
        const bool alphaKey = q.colourKey == -2 && src.alpha;
        cells([&](uint16_t& d, int s, int a, int, int) {
            if (!alphaKey) {
                if (!Keyed(q.colourKey, s)) d = C(s);
                return;
            }
            if (a == 0) return;
            // Palette colours are not premultiplied, so the source is weighted here, unlike in
            // Through. Alpha 128 gives 16 parts of each.
            d = a == 255 ? C(s) : Mix(d, 32 - a / 8, C(s), a / 8);
        });
    };
    switch (mode) {
    case 1:
        op([](uint16_t d, uint16_t c) { return RefAddH(d, c); });
        return;
    case 3:
        op([](uint16_t d, uint16_t c) { return Sub(d, c); });
        return;
    case 5:
        op([](uint16_t d, uint16_t c) { return HardLightPx(d, c); });
        return;
    case 11:
        // At level 128 both sides are halved and added per channel. Other levels add whole words,
        // so the two paths can differ in the lowest bits and must stay separate.
        if (L == 128)
            op([&](uint16_t d, uint16_t c) {
                uint16_t half = 0;
                for (int k = 0; k < 3; k++) half |= Put(k, Ch(d, k) / 2);
                return perChannel(half, c);
            });
        else // a plain 16-bit addition: a channel that passes its top carries into the next one
            op([&](uint16_t d, uint16_t c) { return uint16_t(Scale(d, 32 - L / 8) + c); });
        return;
    case 13:
        cells([&](uint16_t& d, int s, int, int i, int j) {
            if (MeshSet(L, i, j) && !Keyed(q.colourKey, s)) d = C(s);
        });
        return;
    case 22:
    case 23:
        // An amplitude byte of 0 copies (WobbleBlend through its halved colours).
        if ((q.level & 255) == 0) break;
        Wobble(dst, src.width, src.height, q, [&](uint16_t& d, int u, int v) {
            const int s = IndexB(src, u, v);
            if (Keyed(q.colourKey, s)) return;
            // The blended tiles at level 128 over the halved colours.
            d = mode == 23 ? uint16_t(Scale(d, 16) + C(s)) : C(s);
        });
        return;
    default:
        break;
    }
    // Modes 9 and 12 arrive here too and need no branch, because C has already inverted or greyed
    // the colour. The wipe modes have no palette version and copy the full rectangle.
    copy();
}

namespace {

// The scaled dispatchers' clipping and level rules: false when nothing is drawn.
bool EnterZoom(const BmpH& dst, DrawParam* q, Zoom* z) {
    *z = {q->width, q->height, q->srcWidth, q->srcHeight, 0, 0};
    // The sizes stored just before must be taken ahead of clipping, since they set the scale. They
    // are also divisors in ZoomCells, so zero or negative ones end the draw here.
    if (z->W0 <= 0 || z->H0 <= 0 || z->S0 <= 0 || z->T0 <= 0) return false;
    // Unlike the unscaled path, a record without a clip always gets the target's bounds, whether
    // or not it already fits.
    if (q->clip.kind == DrawClip::None) q->clip = DrawClip::Of({0, 0, dst.width, dst.height});
    if (!DRW_ClipParamZ(q, &z->fx, &z->fy)) return false;
    if (q->mode == 11 || q->mode == 13) {
        const int L = LevelOf(q->level);
        if (L == 0) return false;
        // The change is made in the caller's working record, so both scaled entry points must read
        // the mode only after this function returns.
        if (L == 256) q->mode = 0;
    }
    return true;
}

} // namespace

void RefDrawZoomHH(BmpH& dst, const BmpH& src, const DrawParam& p) {
    if (!HasPixels(dst) || !src.pixels) return;
    DrawParam q = p;
    q.dstFormat = q.srcFormat = DRW_FMT_H;
    Zoom z;
    if (!EnterZoom(dst, &q, &z)) return;
    // Only Blend and Mesh exist for scaled 16-bit sources; every other mode is drawn as Copy.
    ZoomSpanHH(dst, src, q, z, q.mode == 11 || q.mode == 13 ? q.mode : 0);
}

void RefDrawZoomHB(BmpH& dst, const BmpB& src, const DrawParam& p) {
    if (!HasPixels(dst) || !src.pixels || !src.palette) return;
    DrawParam q = p;
    q.dstFormat = DRW_FMT_H;
    q.srcFormat = DRW_FMT_B;
    Zoom z;
    if (!EnterZoom(dst, &q, &z)) return;
    const Tone t = ToneOf(q);
    const int mode = q.mode, L = LevelOf(q.level);
    ZoomCells(dst, src.width, src.height, q, z, [&](uint16_t& d, int u, int v, int, int) {
        const int i = IndexB(src, u, v);
        if (Keyed(q.colourKey, i)) return;
        const uint16_t c = RefColourH(src.palette, i, mode, q.level, t.r, t.g, t.b);
        // The colour was already weakened by RefColourH, so only the target is scaled here: level
        // 64 keeps 24 / 32 of it. The sum is a plain 16-bit addition.
        if (mode == 11)
            d = uint16_t(Scale(d, 32 - L / 8) + c);
        else if (mode == 1)
            d = RefAddH(d, c);
        else
            d = c;
    });
}

void RefDrawQuadHH(BmpH& dst, const BmpH& src, const DrawParam& p) {
    if (!HasPixels(dst) || !src.pixels) return;
    // The level only decides whether anything is drawn. Any level above 0 writes the pixels at
    // full strength, without mixing or a mesh.
    if ((p.mode == 11 || p.mode == 13) && LevelOf(p.level) == 0) return;
    if (p.mode == 9 || p.mode == 12) return;
    const Tone t = ToneOf(p);
    QuadCells(dst, src.width, src.height, p, [&](uint16_t& d, int u, int v) {
        const uint16_t s = GetH(src, u, v);
        if (!Keyed(p.colourKey, s)) d = t.neutral() ? s : T(s, t);
    });
}

void RefDrawQuadHB(BmpH& dst, const BmpB& src, const DrawParam& p) {
    if (!HasPixels(dst) || !src.pixels || !src.palette) return;
    int mode = p.mode;
    if (mode == 11 || mode == 13) {
        if (LevelOf(p.level) == 0) return;
        // Without this, mode 11 would still send its colours through the level toning in
        // RefColourH. As mode 0 they are used directly.
        if (LevelOf(p.level) == 256) mode = 0;
    }
    const Tone t = ToneOf(p);
    QuadCells(dst, src.width, src.height, p, [&](uint16_t& d, int u, int v) {
        const int i = IndexB(src, u, v);
        // The target is overwritten, not blended: at lower levels mode 11 writes the darkened
        // palette colour itself.
        if (!Keyed(p.colourKey, i)) d = RefColourH(src.palette, i, mode, p.level, t.r, t.g, t.b);
    });
}

} // namespace tk
