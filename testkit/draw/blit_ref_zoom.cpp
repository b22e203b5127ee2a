// Reference models of the scaled blitters, written from the rules as plain arithmetic.
#include "testkit/draw/blit_ref_zoom.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tk {

namespace {

// A level of 128 changes no byte, since (200 * 128) >> 7 = 200, so such a tone counts as no tone.
bool Neutral(RefTone t) {
    return t.r == 128 && t.g == 128 && t.b == 128;
}

int Clamp(int v, int lo, int hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// The pixel readers call this before they form a pointer, so a bad coordinate or a null buffer
// throws instead of being read.
void Check(bool inside, const char* what, int x, int y) {
    if (!inside)
        throw std::out_of_range(std::string(what) + " access at (" + std::to_string(x) + ", " +
                                std::to_string(y) + ")");
}

const uint8_t* PixelT(const BmpT& img, int x, int y) {
    Check(img.pixels && x >= 0 && y >= 0 && x < img.width && y < img.height, "32-bit image", x, y);
    return img.pixels + (size_t(y) * img.width + x) * 4;
}

int IndexB(const BmpB& img, int x, int y) {
    Check(img.pixels && x >= 0 && y >= 0 && x < img.width && y < img.height, "palette image", x, y);
    return img.pixels[size_t(y) * img.width + x];
}

int AlphaB(const BmpB& img, int x, int y) {
    Check(img.alpha && x >= 0 && y >= 0 && x < img.width && y < img.height, "alpha plane", x, y);
    return img.alpha[size_t(y) * img.width + x];
}

// Mode 11 and 13 at level 0 draw nothing (false); at 256 and above they are Copy.
bool FilterLevel(int* mode, int level) {
    // Clamping first makes level -5 act as 0 and 300 as 256. The mode is rewritten through the
    // pointer, so callers pass a local copy.
    const int L = Clamp(level, 0, 256);
    if (*mode == 11 || *mode == 13) {
        if (L == 0) return false;
        if (L == 256) *mode = 0;
    }
    return true;
}

// Draws one row in step + 1, counted from the target's row 0, so the pattern stays put when the
// draw moves. With step 1 and phase 1, row 5 is drawn and row 4 is not. The second modulo folds a
// negative remainder back into range.
bool RowDrawn(const RefZoom& z, int y) {
    if (z.step <= 0) return true;
    const int d = z.step + 1;
    return ((y % d) + d) % d == z.phase;
}

// Walks the destination pixels whose target position and sample lie inside both images.
template <class F> void Each(const BmpF& dst, int srcW, int srcH, const RefZoom& z, F f) {
    // W0 and H0 are divisors in RefZoomCol and RefZoomRow, so empty sizes must leave before either
    // is called.
    if (z.W0 <= 0 || z.H0 <= 0 || z.S0 <= 0 || z.T0 <= 0 || z.w <= 0 || z.h <= 0 || z.sw <= 0 || z.sh <= 0)
        return;
    for (int i = 0; i < z.h; i++) {
        const int y = z.dy + i, v = RefZoomRow(z, i);
        if (y < 0 || y >= dst.height || v < 0 || v >= srcH) continue;
        for (int j = 0; j < z.w; j++) {
            const int x = z.dx + j, u = RefZoomCol(z, j);
            if (x < 0 || x >= dst.width || u < 0 || u >= srcW) continue;
            // i and j count from the corner of the clipped rectangle, which is where the Mesh
            // pattern is anchored.
            f(x, y, u, v, i, j);
        }
    }
}

// Up to 128 scales towards black, above it lifts towards white. Using b - 127 makes 255 reach full
// white. For c = 100 and b = 192 it gives 100 + ((155 * 65) >> 7) = 178, where RefLight gives 177,
// so the two can't be swapped.
int ToneByte(int c, int b) {
    return b <= 128 ? (c * b) >> 7 : c + (((255 - c) * (b - 127)) >> 7);
}

} // namespace

// The product is taken in 64 bits so that large sizes don't overflow; W0 must not be 0. With S0 =
// 2, W0 = 4, fx = 0, sx = 10 and sw = 2, columns 0 to 3 sample 10, 10, 11, 11, or 11, 11, 10, 10
// when mirrored.
int RefZoomCol(const RefZoom& z, int j) {
    const int o = int((int64_t(z.fx) + int64_t(j) * z.S0) / z.W0);
    return (z.flags & 0x10) ? z.sx + z.sw - 1 - o : z.sx + o;
}

int RefZoomRow(const RefZoom& z, int i) {
    const int o = int((int64_t(z.fy) + int64_t(i) * z.T0) / z.H0);
    return (z.flags & 0x20) ? z.sy + z.sh - 1 - o : z.sy + o;
}

void RefDrawZoomFF(BmpF& dst, const BmpF& src, const RefZoom& z) {
    int mode = z.mode;
    if (!FilterLevel(&mode, z.level)) return;
    // Modes outside this list, such as 2, 6, 7 and 8, are drawn as Copy here even though RefRuleFF
    // has rules for them.
    const bool own = mode == 1 || mode == 3 || mode == 4 || mode == 5 || mode == 9 || mode == 11 ||
                     mode == 12 || mode == 13;
    if (!own) mode = 0;
    // Tested after the fallback to Copy, so unlisted modes and a full-level Blend or Mesh also
    // take the reduction.
    if (mode == 0 && z.key == -3) {
        RefZoomReduce(dst, z.dx, z.dy, z.w, z.h, src, z.sx, z.sy, z.sw, z.sh, z.tone);
        return;
    }
    // Rows follow the interlace rule in Copy and DstMix, and in Blend when neutral and unkeyed.
    const bool rows = mode == 0 || mode == 4 || (mode == 11 && Neutral(z.tone) && z.key == -1);
    Each(dst, src.width, src.height, z, [&](int x, int y, int u, int v, int i, int j) {
        if (rows && !RowDrawn(z, y)) return;
        const RefPixel raw = RefGet(src, u, v);
        // The key is compared with the stored colour, before any toning. Blue 1, green 2, red 3
        // makes 197121. Negative keys skip nothing here.
        if (z.key >= 0 && raw.b + 256 * raw.g + 65536 * raw.r == z.key) return;
        RefPixel out;
        // The raw pixel is passed because the rule applies the tone itself. The result can be
        // ignored: each mode left at this point has a rule.
        RefRuleFF(mode, Clamp(z.level, 0, 256), z.tone, RefGet(dst, x, y), raw, i, j, &out);
        RefPut(dst, x, y, out);
    });
}

// Unlike the 24-bit family, this one doesn't consult the interlace step. Key -2 turns on the
// per-pixel alpha, and -1 means no key.
void RefDrawZoomFT(BmpF& dst, const BmpT& src, const RefZoom& z) {
    int mode = z.mode;
    if (!FilterLevel(&mode, z.level)) return;
    const int L = Clamp(z.level, 0, 256);
    const bool alphaKey = z.key == -2;
    Each(dst, src.width, src.height, z, [&](int x, int y, int u, int v, int i, int j) {
        const uint8_t* q = PixelT(src, u, v);
        const uint32_t value = q[0] | q[1] << 8 | q[2] << 16 | uint32_t(q[3]) << 24;
        // The whole 32-bit value must match, alpha included: key 0 skips an all-zero pixel but not
        // black with alpha 255.
        if (z.key != -1 && !alphaKey && value == uint32_t(z.key)) return;
        const RefPixel d = RefGet(dst, x, y), p = {q[0], q[1], q[2]};
        const int a = q[3];
        RefPixel out;
        // False comes back only for mode 12 under the alpha key with alpha 1 to 254, which is
        // worked out below.
        if (RefRuleZoomFT(mode, L, z.tone, d, p, a, alphaKey, i, j, &out)) {
            RefPut(dst, x, y, out);
            return;
        }
        // Mono under a partial alpha: v = div(a, mul(256 - L, g)) + mul(L, p), at most 255;
        // d = mul(255 - a, d) + mul(a, v), v toned by the channel's level.
        const int g = RefDiv(a, RefMul(256 - L, (p.b + 2 * p.g + p.r) >> 2));
        // With p = 100 in all channels, a = 127 and L = 128, g is 100 and m is 100 + 50 = 150.
        // Over a target byte of 40 with a neutral tone, the result is 20 + 74 = 94.
        auto mono = [&](int dd, int pp, int b) {
            const int m = std::min(255, g + RefMul(L, pp));
            return uint8_t(RefMul(255 - a, dd) + RefMul(a, RefLight(b, m)));
        };
        RefPut(dst, x, y, {mono(d.b, p.b, z.tone.b), mono(d.g, p.g, z.tone.g), mono(d.r, p.r, z.tone.r)});
    });
}

void RefZoomPalette(const uint8_t* palette, int mode, int level, RefTone tone, uint8_t* out) {
    int m = mode;
    // The result is ignored because RefDrawZoomFB has already left at level 0. Called directly
    // with mode 11 and level 0, this function builds a black palette.
    FilterLevel(&m, level);
    const int L = Clamp(level, 0, 256);
    for (int e = 0; e < 256; e++) {
        int b = palette[e * 4], g = palette[e * 4 + 1], r = palette[e * 4 + 2];
        auto toneAll = [&](int lr, int lg, int lb) {
            r = ToneByte(r, lr), g = ToneByte(g, lg), b = ToneByte(b, lb);
        };
        // k is the weight of grey: 255 at level 0 and 0 at level 256. At level 128, grey 100 and
        // red 200 give (128 * 100 + 127 * 200) / 255 = 149. The tone comes after this mix.
        if (m == 12) {
            const int k = Clamp(256 - L, 0, 255);
            const int grey = (77 * r + 28 * g + 151 * b) >> 8;
            r = (k * grey + (255 - k) * r) / 255;
            g = (k * grey + (255 - k) * g) / 255;
            b = (k * grey + (255 - k) * b) / 255;
            toneAll(tone.r, tone.g, tone.b);
        } else {
            // The tone must come before the negation: a black tone in mode 9 ends up white, not
            // black.
            toneAll(tone.r, tone.g, tone.b);
            if (m == 9) r = 255 - r, g = 255 - g, b = 255 - b;
            // Weights the colour by the level in advance, so that Blend need only add it to the
            // weakened target. At level 128 an entry of 200 becomes 100.
            if (m == 11) toneAll(L >> 1, L >> 1, L >> 1);
            if (m == 23) toneAll(64, 64, 64);
        }
        out[e * 4] = uint8_t(b), out[e * 4 + 1] = uint8_t(g), out[e * 4 + 2] = uint8_t(r);
        // The fourth byte passes through untouched, since RefDrawZoomFB reads it as alpha when the
        // image has no alpha plane.
        out[e * 4 + 3] = palette[e * 4 + 3];
    }
}

void RefDrawZoomFB(BmpF& dst, const BmpB& src, const RefZoom& z) {
    int mode = z.mode;
    if (!FilterLevel(&mode, z.level)) return;
    uint8_t pal[1024];
    // Takes the filtered mode, so a Blend at full level is a Copy here too and its colours aren't
    // scaled by the level.
    RefZoomPalette(src.palette, mode, z.level, z.tone, pal);
    // Modes 9, 12 and 23 are missing because the palette already holds their result; what remains
    // of them is a Copy.
    const bool own = mode == 1 || mode == 3 || mode == 5 || mode == 11 || mode == 13;
    if (!own) mode = 0;
    // Compares the clipped sizes, and comes after the mode fallback so that the modes finished in
    // the palette can be doubled as well. A palette index as key rules the doubler out.
    if (mode == 0 && (z.key == -1 || z.key == -3) && z.w == 2 * z.sw && z.h == 2 * z.sh) {
        RefZoomDoubleFB(dst, z.dx, z.dy, src, pal, z.sx, z.sy, z.sw, z.sh, z.key);
        return;
    }
    const int L = Clamp(z.level, 0, 256);
    const bool black = z.tone.r == 0 && z.tone.g == 0 && z.tone.b == 0;
    // A black tone makes the palette colours zero, and adding or subtracting zero would leave the
    // target as it is.
    if ((mode == 1 || mode == 3) && black) return;
    // In the remaining modes key -2 has no effect and pixels are opaque.
    const bool alphaKey = z.key == -2 && (mode == 0 || mode == 11);
    Each(dst, src.width, src.height, z, [&](int x, int y, int u, int v, int i, int j) {
        const int index = IndexB(src, u, v);
        if (z.key >= 0 && z.key <= 255 && index == z.key) return;
        const uint8_t* c = pal + index * 4;
        int a = 255;
        if (alphaKey) {
            // A separate alpha plane, one byte per pixel, takes precedence over the alpha of the
            // palette entry.
            a = src.alpha ? AlphaB(src, u, v) : c[3];
            if (a == 0) return;
        }
        const RefPixel d = RefGet(dst, x, y);
        const int s[3] = {c[0], c[1], c[2]};
        const int dd[3] = {d.b, d.g, d.r};
        int o[3];
        for (int k = 0; k < 3; k++) {
            switch (mode) {
            case 1:
                o[k] = RefAdd(dd[k], s[k]);
                break;
            case 3:
                o[k] = RefSub(dd[k], s[k]);
                break;
            case 5:
                o[k] = RefLight(s[k], dd[k]);
                break;
            case 11:
                // An opaque pixel's colour was already weighted in the palette: at level 128, a
                // stored 200 is now 100, and over a target of 40 gives 20 + 100 = 120.
                if (a == 255)
                    o[k] = RefMul(256 - L, dd[k]) + s[k];
                else
                    o[k] = RefMul(255 - RefMul(L, a), dd[k]) + RefMul(RefMul(L, a), s[k]);
                break;
            case 13:
                o[k] = RefMeshDrawn(L, i, j) ? s[k] : dd[k];
                break;
            default:
                o[k] = a == 255 ? s[k] : RefMul(255 - a, dd[k]) + RefMul(a, s[k]);
                break;
            }
        }
        RefPut(dst, x, y, {uint8_t(o[0]), uint8_t(o[1]), uint8_t(o[2])});
    });
}

void RefZoomReduce(BmpF& dst, int dx, int dy, int w, int h, const BmpF& src, int sx, int sy, int sw, int sh,
                   RefTone tone) {
    if (w <= 0 || sw / w == 0 || !Neutral(tone)) return;
    // The whole-number factor comes from the width alone and serves both directions. For sw = 100
    // and w = 30 it is 3, so 90 source columns fill 30 target columns and the last 10 are not
    // used.
    const int f = sw / w;
    for (int i = 0; i < std::min(sh / f, h); i++) {
        for (int j = 0; j < std::min(sw / f, w); j++) {
            const int x = dx + j, y = dy + i, u = sx + j * f, v = sy + i * f;
            if (x < 0 || y < 0 || x >= dst.width || y >= dst.height) continue;
            // A box that sticks out of the source is skipped whole, so the divisor f * f always
            // matches the number of pixels summed.
            if (u < 0 || v < 0 || u + f > src.width || v + f > src.height) continue;
            int sum[3] = {0, 0, 0};
            for (int yy = 0; yy < f; yy++)
                for (int xx = 0; xx < f; xx++) {
                    const RefPixel q = RefGet(src, u + xx, v + yy);
                    sum[0] += q.b, sum[1] += q.g, sum[2] += q.r;
                }
            RefPut(dst, x, y,
                   {uint8_t(sum[0] / (f * f)), uint8_t(sum[1] / (f * f)), uint8_t(sum[2] / (f * f))});
        }
    }
}

namespace {
// The exact doubler on colours looked up by col(x, y) (neighbours outside the image are the edge pixel).
template <class Col, class Put>
void Double(int dx, int dy, int imgW, int imgH, int sx, int sy, int sw, int sh, int32_t key, Col col,
            Put put) {
    // Smoothing leaves out the first and last source rows, so fewer than three rows draw nothing.
    // Any other key gives plain doubling, and no colour is skipped.
    const bool smooth = key == -3;
    for (int i = smooth ? 1 : 0; i < (smooth ? sh - 1 : sh); i++) {
        for (int j = 0; j < sw; j++) {
            const int x = sx + j, y = sy + i;
            // Only the centre pixel must lie inside the image; the clamp in at() serves its
            // neighbours.
            if (x < 0 || y < 0 || x >= imgW || y >= imgH) continue;
            auto at = [&](int u, int v) { return col(Clamp(u, 0, imgW - 1), Clamp(v, 0, imgH - 1)); };
            const RefPixel c = at(x, y);
            if (!smooth) {
                for (int k = 0; k < 4; k++) put(dx + 2 * j + (k & 1), dy + 2 * i + (k >> 1), c);
                continue;
            }
            const RefPixel u = at(x, y - 1), dn = at(x, y + 1), lf = at(x - 1, y), rt = at(x + 1, y);
            // The centre counts half and the two neighbours nearest to the target quarter count a
            // quarter each: 100 with 200 and 40 gives 440 >> 2 = 110.
            auto mix = [&](RefPixel a, RefPixel b) {
                return RefPixel{uint8_t((2 * c.b + a.b + b.b) >> 2), uint8_t((2 * c.g + a.g + b.g) >> 2),
                                uint8_t((2 * c.r + a.r + b.r) >> 2)};
            };
            put(dx + 2 * j, dy + 2 * i, mix(u, lf));
            put(dx + 2 * j + 1, dy + 2 * i, mix(u, rt));
            put(dx + 2 * j, dy + 2 * i + 1, mix(dn, lf));
            put(dx + 2 * j + 1, dy + 2 * i + 1, mix(dn, rt));
        }
    }
}
} // namespace

void RefZoomDoubleFB(BmpF& dst, int dx, int dy, const BmpB& src, const uint8_t* palette, int sx, int sy,
                     int sw, int sh, int32_t key) {
    // The palette is a parameter so that RefDrawZoomFB can pass its toned copy; toning therefore
    // comes before smoothing.
    Double(
        dx, dy, src.width, src.height, sx, sy, sw, sh, key,
        [&](int u, int v) {
            const uint8_t* c = palette + IndexB(src, u, v) * 4;
            return RefPixel{c[0], c[1], c[2]};
        },
        [&](int x, int y, RefPixel c) {
            if (x >= 0 && y >= 0 && x < dst.width && y < dst.height) RefPut(dst, x, y, c);
        });
}

void RefZoomDoubleFF(BmpF& dst, int dx, int dy, const BmpF& src, int sx, int sy, int sw, int sh, int32_t key,
                     RefTone tone) {
    Double(
        dx, dy, src.width, src.height, sx, sy, sw, sh, key, [&](int u, int v) { return RefGet(src, u, v); },
        [&](int x, int y, RefPixel c) {
            // Double checks only the source, so the target is clipped here. The tone is applied
            // after smoothing, unlike in the palette version.
            if (x >= 0 && y >= 0 && x < dst.width && y < dst.height)
                RefPut(dst, x, y,
                       {uint8_t(RefLight(tone.b, c.b)), uint8_t(RefLight(tone.g, c.g)),
                        uint8_t(RefLight(tone.r, c.r))});
        });
}

} // namespace tk
