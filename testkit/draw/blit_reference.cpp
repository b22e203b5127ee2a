// Reference models of the draw modes, written from the rules as plain arithmetic.
#include "testkit/draw/blit_reference.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/display/tables.h"

namespace tk {

// b is the light level: 128 leaves v unchanged, lower darkens, higher lifts towards 255. For v =
// 100, level 64 gives 50 and 192 gives 177. Level 255 lifts black only to 253.
int RefLight(int b, int v) {
    if (b < 128) return (v * b) / 128;
    return v + ((255 - v) * (b - 128)) / 128;
}

// Weights are out of 256, so 256 is exact but 255 turns 255 into 254. This is why the alpha rules
// handle alpha 255 as a separate, opaque case.
int RefMul(int i, int v) {
    return std::min(i * v / 256, 255);
}

int RefAdd(int d, int s) {
    return std::min(d + s, 255);
}

int RefSub(int d, int s) {
    return std::max(d - s, 0);
}

// A byte s keeps the divisor at 1 or more. For d = 100 and s = 128 the result is 200; d = 0 stays
// 0.
int RefDodge(int d, int s) {
    return std::min(d * 256 / (256 - s), 255);
}

// The target byte is its own weight, so dark targets take more of the source. For d = 100 and s =
// 200 it gives (10000 + 31000) / 255 = 160.
int RefDstMix(int d, int s) {
    const int a = std::min(d, 254);
    return (d * a + (255 - a) * s) / 255;
}

// Undoes a premultiplied alpha: v = 50 at a = 127 gives 100. The + 1 avoids dividing by zero and
// makes a = 255 return v; the cap catches colours larger than their alpha.
int RefDiv(int a, int v) {
    return std::min(v * 256 / (a + 1), 255);
}

int RefMeshDrawn(int level, int row, int col) {
    // The pattern is the shared 4x4 set chosen by level / 16; row 0 is the top nibble, column 0 the
    // nibble's highest bit.
    const int index = std::min(std::max(level, 0), 256) / 16;
    // Row 1, column 2 reads bit 9, as does row 5, column 6. Row and column must not be negative.
    // Levels 96 to 111 share index 6, and 256 reaches index 16.
    const int bit = 15 - 4 * (row % 4) - (col % 4);
    return (MeshPattern[index] >> bit) & 1;
}

namespace {

bool AllZero(RefTone t) {
    return t.r == 0 && t.g == 0 && t.b == 0;
}

// Negative modes and the gaps between these numbers are not copies; RefDrawFF refuses those that
// have no rule of their own.
bool IsCopyMode(int mode) {
    return mode == 0 || mode == 10 || mode == 17 || mode == 21 || mode >= 47;
}

// Applies one byte rule to the three channels.
template <class F> RefPixel EachByte(RefPixel d, RefPixel s, F f) {
    // The casts wrap, so f must return 0 to 255.
    return {uint8_t(f(d.b, s.b)), uint8_t(f(d.g, s.g)), uint8_t(f(d.r, s.r))};
}

} // namespace

bool RefRuleFF(int mode, int level, RefTone tone, RefPixel d, RefPixel raw, int row, int col, RefPixel* out) {
    const int L = std::min(std::max(level, 0), 256);
    const RefPixel s = {uint8_t(RefLight(tone.b, raw.b)), uint8_t(RefLight(tone.g, raw.g)),
                        uint8_t(RefLight(tone.r, raw.r))};
    *out = d;
    if (IsCopyMode(mode)) {
        *out = s;
        return true;
    }
    switch (mode) {
    case 1:
        // A black tone makes s zero, which leaves d unchanged under each of the modes 1 to 3, so
        // the skip gives the same result as the rule.
        if (!AllZero(tone)) *out = EachByte(d, s, RefAdd);
        return true;
    case 2:
        if (!AllZero(tone)) *out = EachByte(d, s, RefDodge);
        return true;
    case 3:
        if (!AllZero(tone)) *out = EachByte(d, s, RefSub);
        return true;
    case 4:
        *out = EachByte(d, s, RefDstMix);
        return true;
    // Here the source is the light level and the target is lit; mode 6 swaps them. For d = 100 and
    // s = 192, mode 5 gives 177 and mode 6 gives 150.
    case 5:
        *out = EachByte(d, s, [](int dd, int ss) { return RefLight(ss, dd); });
        return true;
    case 6:
        *out = EachByte(d, s, [](int dd, int ss) { return RefLight(dd, ss); });
        return true;
    case 7:
        *out = EachByte(d, s, [](int dd, int ss) { return std::max(dd, ss); });
        return true;
    case 8:
        *out = EachByte(d, s, [](int dd, int ss) { return std::min(dd, ss); });
        return true;
    case 9:
        *out = EachByte(d, s, [](int, int ss) { return 255 - ss; });
        return true;
    case 11:
        // The weights add up to 256, so the sum can't pass 255.
        if (L > 0) *out = EachByte(d, s, [L](int dd, int ss) { return RefMul(256 - L, dd) + RefMul(L, ss); });
        return true;
    case 12: {
        // Grey is taken from the raw pixel and the tone comes last, so it isn't applied twice.
        // Blue 40, green 100, red 200 gives 110; at level 128 red becomes 55 + 100 = 155 before
        // toning.
        const int g = (raw.b + 2 * raw.g + raw.r) / 4;
        auto mono = [&](int lvl, int c) { return uint8_t(RefLight(lvl, RefMul(256 - L, g) + RefMul(L, c))); };
        *out = {mono(tone.b, raw.b), mono(tone.g, raw.g), mono(tone.r, raw.r)};
        return true;
    }
    case 13:
        if (L > 0 && RefMeshDrawn(L, row, col)) *out = s;
        return true;
    default:
        // The output still holds the target pixel, so a caller that ignores the result writes back
        // what was there.
        return false;
    }
}

bool RefRuleZoomFT(int mode, int level, RefTone tone, RefPixel d, RefPixel p, int a, bool alphaKey, int row,
                   int col, RefPixel* out) {
    *out = d;
    const int L = std::min(std::max(level, 0), 256);
    if (mode == 11 || mode == 13) {
        if (L == 0) return true;
        if (mode == 11 && L == 256) mode = 0;
    }
    const bool known =
        mode == 1 || mode == 3 || mode == 5 || mode == 9 || mode == 11 || mode == 12 || mode == 13;
    if (!known) mode = 0;
    // Must come before the Mesh test and the colour rules: a fully clear pixel leaves the target
    // alone in every mode.
    if (alphaKey && a == 0) return true;
    if (mode == 13) {
        // The pattern only decides whether the pixel is drawn; a drawn one then follows Copy,
        // partial alpha included.
        if (!RefMeshDrawn(L, row, col)) return true;
        mode = 0;
    }
    // Modes 1 and 3 use the stored colour as it is, whatever its alpha between 1 and 254.
    if (!alphaKey || a == 255 || mode == 1 || mode == 3) {
        // The opaque rules are the plain 24-bit ones.
        return RefRuleFF(mode, L, tone, d, p, row, col, out);
    }
    if (mode == 12) return false;
    const bool neutral = tone.r == 128 && tone.g == 128 && tone.b == 128;
    auto channel = [&](int dd, int pp, int b) {
        // The source colour un-premultiplied and toned (neutral: the stored value itself where the rule says
        // p).
        const int toned = RefLight(b, RefDiv(a, pp));
        switch (mode) {
        case 5:
            // The added half pulls the light level towards 128, which means no change, as alpha
            // falls. At a = 128, a toned colour of 128 gives 64 + 64 = 128.
            return RefLight(RefMul(a, neutral ? pp : toned) + ((256 - a) >> 1), dd);
        case 9:
            // The colour must be un-premultiplied before it is negated, then weighted again. For a
            // = 127 and a neutral p = 50: 100, then 155, then 76 added to the weakened target.
            return RefMul(255 - a, dd) + RefMul(a, 255 - (neutral ? RefDiv(a, pp) : toned));
        case 11: {
            // a2 joins level and alpha: L = 128 with a = 200 gives 100. A neutral stored colour
            // already carries its alpha, so it needs only the level.
            const int a2 = RefMul(L, a);
            return RefMul(255 - a2, dd) + (neutral ? RefMul(L, pp) : RefMul(a2, toned));
        }
        default:
            // A neutral source is added directly because it is premultiplied; the sum fits a byte
            // as long as p is no larger than a.
            return RefMul(255 - a, dd) + (neutral ? pp : RefMul(a, toned));
        }
    };
    *out = {uint8_t(channel(d.b, p.b, tone.b)), uint8_t(channel(d.g, p.g, tone.g)),
            uint8_t(channel(d.r, p.r, tone.r))};
    return true;
}

namespace {
size_t Offset(const BmpF& img, int x, int y) {
    if (!img.pixels || x < 0 || y < 0 || x >= img.width || y >= img.height)
        throw std::out_of_range("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") outside a " +
                                std::to_string(img.width) + " x " + std::to_string(img.height) + " image");
    // Rows are packed at three bytes per pixel with no padding.
    return (size_t(y) * size_t(img.width) + size_t(x)) * 3;
}
} // namespace

RefPixel RefGet(const BmpF& img, int x, int y) {
    const uint8_t* p = img.pixels + Offset(img, x, y);
    return {p[0], p[1], p[2]};
}

void RefPut(BmpF& img, int x, int y, RefPixel v) {
    uint8_t* p = img.pixels + Offset(img, x, y);
    p[0] = v.b;
    p[1] = v.g;
    p[2] = v.r;
}

bool RefDrawFF(BmpF& dst, const BmpF& src, const RefBlitFF& p) {
    int mode = p.mode;
    if ((mode == 11 || mode == 13) && p.level == 0) return true;
    if ((mode == 11 || mode == 13) && p.level == 256) mode = 0;
    // False means the mode has no rule and nothing was drawn. An empty rectangle or a level of 0
    // returns true.
    if (!IsCopyMode(mode) && !(mode >= 1 && mode <= 13)) return false;
    if (p.w <= 0 || p.h <= 0) return true;

    // Destination box every drawn pixel lies in.
    ClipBox b = {0, 0, dst.width, dst.height};
    if (p.clipKind != 1) {
        const ClipBox& c = p.clipKind == 0 ? ScreenClipBox : p.box;
        b = {std::max(b.left, c.left), std::max(b.top, c.top), std::min(b.right, c.right),
             std::min(b.bottom, c.bottom)};
    }
    const bool flipX = p.flags & 0x10, flipY = p.flags & 0x20;
    // A mirror counts back from the end of the unclipped rectangle: sx = 10 and w = 4 read 13, 12,
    // 11, 10.
    auto srcCol = [&](int j) { return flipX ? p.sx + p.w - 1 - j : p.sx + j; };
    auto srcRow = [&](int i) { return flipY ? p.sy + p.h - 1 - i : p.sy + i; };
    auto colIn = [&](int j) {
        const int x = p.dx + j, c = srcCol(j);
        return x >= b.left && x < b.right && c >= 0 && c < src.width;
    };
    auto rowIn = [&](int i) {
        const int y = p.dy + i, r = srcRow(i);
        return y >= b.top && y < b.bottom && r >= 0 && r < src.height;
    };
    // The clipped rectangle's first row and column anchor the Mesh pattern.
    int j0 = 0, i0 = 0;
    while (j0 < p.w && !colIn(j0)) j0++;
    while (i0 < p.h && !rowIn(i0)) i0++;
    if (j0 == p.w || i0 == p.h) return true;

    const RefTone t = p.tone;
    const bool neutral = t.r == 128 && t.g == 128 && t.b == 128;
    const bool equal = t.r == t.g && t.g == t.b;
    auto extreme = [](int v) { return v == 0 || v == 255; };
    if (mode == 0 || IsCopyMode(mode)) {
        // Only tones such as 255, 0, 0 pass: each channel is 0 or 255, but they aren't all alike.
        // The fill writes the tone bytes themselves and reads no source pixel.
        if (!neutral && !equal && p.key == -1 && extreme(t.r) && extreme(t.g) && extreme(t.b)) {
            // A flat fill of the clipped rectangle, also clipped to the screen box, on every row.
            const ClipBox& s = ScreenClipBox;
            const RefPixel colour = {uint8_t(t.b), uint8_t(t.g), uint8_t(t.r)};
            for (int i = i0; i < p.h && rowIn(i); i++)
                for (int j = j0; j < p.w && colIn(j); j++) {
                    const int x = p.dx + j, y = p.dy + i;
                    if (x >= s.left && x < s.right && y >= s.top && y < s.bottom && x < dst.width &&
                        y < dst.height)
                        RefPut(dst, x, y, colour);
                }
            return true;
        }
    }
    // Target and source rows both move by one, so the visible rows form one unbroken run and the
    // loop can stop at the first one outside.
    for (int i = i0; i < p.h && rowIn(i); i++) {
        const int y = p.dy + i;
        // Interlace counts from the target's row 0, while Mesh counts from the first visible
        // pixel. Clipping thus shifts the Mesh pattern but not the interlace.
        if (p.step > 0 && y % (p.step + 1) != p.phase) continue;
        for (int j = j0; j < p.w && colIn(j); j++) {
            const RefPixel raw = RefGet(src, srcCol(j), srcRow(i));
            const int32_t value = raw.b + 256 * raw.g + 65536 * raw.r;
            if (p.key != -1 && value == p.key) continue;
            RefPixel out;
            RefRuleFF(mode, p.level, t, RefGet(dst, p.dx + j, y), raw, i - i0, j - j0, &out);
            RefPut(dst, p.dx + j, y, out);
        }
    }
    return true;
}

// Returns the first level from "from" upwards whose bytes differ from want, or -1 if none does.
// want must be as large as base, since the comparison uses the size of the copy.
int LevelDiffering(const BmpF& base, const BmpF& want, const std::function<void(BmpF*)>& draw, int from) {
    for (int lv = from; lv <= DRW_SimdDetected(); lv++) {
        BmpF got;
        // Each level starts from a fresh copy, so one level's output can't carry over into the
        // next.
        IMG_CopyF(&got, &base);
        DRW_SetSimdLimit(lv);
        draw(&got);
        // The limit is raised again before the comparison, so the early return doesn't leave later
        // draws at a reduced level.
        DRW_SetSimdLimit(DRW_SIMD_AVX512);
        if (std::memcmp(got.pixels, want.pixels, IMG_SizeF(&got)) != 0) return lv;
    }
    return -1;
}

} // namespace tk
