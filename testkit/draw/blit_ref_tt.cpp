// Reference models of the blitters onto 32-bit targets, written from the rules as plain arithmetic.
#include "testkit/draw/blit_ref_tt.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/display/drawparam.h"
#include "engine/display/tables.h"
#include "engine/shell/services/cpu.h"

namespace tk {

namespace {

struct Px {
    int c[4]; // B, G, R, fourth byte
};

void Check(bool inside, const char* what, int64_t x, int64_t y) {
    if (!inside)
        throw std::out_of_range(std::string(what) + " access at (" + std::to_string(x) + ", " +
                                std::to_string(y) + ")");
}

Px GetT(const BmpT& img, int64_t x, int64_t y) {
    Check(img.pixels && x >= 0 && y >= 0 && x < img.width && y < img.height, "32-bit image", x, y);
    const uint8_t* q = img.pixels + (y * img.width + x) * 4;
    return {{q[0], q[1], q[2], q[3]}};
}
Px GetTIndex(const BmpT& img, int64_t k) {
    Check(img.width > 0 && k >= 0, "32-bit image index", k, 0);
    return GetT(img, k % img.width, k / img.width);
}
void PutT(BmpT& img, int64_t x, int64_t y, const Px& p) {
    Check(img.pixels && x >= 0 && y >= 0 && x < img.width && y < img.height, "32-bit target", x, y);
    uint8_t* q = img.pixels + (y * img.width + x) * 4;
    for (int k = 0; k < 4; k++) q[k] = uint8_t(p.c[k]);
}
int IndexB(const BmpB& img, int64_t x, int64_t y) {
    Check(img.pixels && x >= 0 && y >= 0 && x < img.width && y < img.height, "palette image", x, y);
    return img.pixels[y * img.width + x];
}
int AlphaB(const BmpB& img, int64_t x, int64_t y) {
    Check(img.alpha && x >= 0 && y >= 0 && x < img.width && y < img.height, "alpha plane", x, y);
    return img.alpha[y * img.width + x];
}
Px Entry(const uint8_t* pal, int i) {
    Check(i >= 0 && i < 256, "palette", i, 0);
    return {{pal[i * 4], pal[i * 4 + 1], pal[i * 4 + 2], pal[i * 4 + 3]}};
}
uint32_t Value32(const Px& p) {
    return uint32_t(p.c[0]) | uint32_t(p.c[1]) << 8 | uint32_t(p.c[2]) << 16 | uint32_t(p.c[3]) << 24;
}
uint32_t Value24(const Px& p) {
    return Value32(p) & 0xFFFFFFu;
}

bool Neutral(RefTone t) {
    return t.r == 128 && t.g == 128 && t.b == 128;
}
bool Black(RefTone t) {
    return t.r == 0 && t.g == 0 && t.b == 0;
}
int Lv(RefTone t, int ch) {
    return std::clamp(ch == 0 ? t.b : ch == 1 ? t.g : t.r, 0, 255);
}
int Sat(int v) {
    return std::min(v, 255);
}
int LevelIndex(int level) {
    return std::clamp(level, 0, 256);
}
// The toned whole pixel: B, G, R through the brightness, fourth byte 0.
Px Toned(RefTone t, const Px& s) {
    return {{RefLight(Lv(t, 0), s.c[0]), RefLight(Lv(t, 1), s.c[1]), RefLight(Lv(t, 2), s.c[2]), 0}};
}

// The processor's MMX flag, which selects the packed results.
bool Mmx() {
    return g_CpuInfo.mmx != 0;
}
// Whether column j of a row w pixels wide is one of a pair counted from the left.
bool Paired(int j, int w) {
    return j < w / 2 * 2;
}

// Blend and Mesh draw nothing at level 0 and as Copy at 256; false when nothing is drawn.
bool BlendMeshLevel(int* mode, int L) {
    if (*mode != 11 && *mode != 13) return true;
    if (L == 0) return false;
    if (L == 256) *mode = 0;
    return true;
}

// Add (1), Sub (3) and HardLight (5) of the colour v(ch) over B, G and R of d; false for any other mode.
template <class V> bool AddSubLight(int mode, Px* d, V v) {
    if (mode != 1 && mode != 3 && mode != 5) return false;
    for (int ch = 0; ch < 3; ch++)
        d->c[ch] = mode == 1   ? RefAdd(d->c[ch], v(ch))
                   : mode == 3 ? RefSub(d->c[ch], v(ch))
                               : RefLight(v(ch), d->c[ch]);
    return true;
}

// A palette entry p over d in the palette modes but Blend: Mesh where its pattern draws, Add, Sub, HardLight,
// else Copy; false when the Mesh leaves the pixel.
bool PaletteRule(int mode, bool meshDrawn, Px* d, const Px& p) {
    if (mode == 13 && !meshDrawn) return false;
    if (!AddSubLight(mode, d, [&](int ch) { return p.c[ch]; })) *d = p;
    return true;
}

// Blend at L of the source s, toned by lt(ch, value), over d; a partly transparent pixel (alpha a) weighs
// the target by its share of the level and the unpremultiplied colour toned.
template <class Lt> void BlendPx(Px* d, const Px& s, int L, int a, bool partial, bool neutral, Lt lt) {
    for (int ch = 0; ch < 3; ch++) {
        if (!partial) {
            d->c[ch] = RefMul(256 - L, d->c[ch]) + RefMul(L, lt(ch, s.c[ch]));
        } else {
            const int a1 = RefMul(L, a);
            d->c[ch] = Sat(RefMul(255 - a1, d->c[ch]) +
                           (neutral ? RefMul(L, s.c[ch]) : RefMul(a1, lt(ch, RefDiv(a, s.c[ch])))));
        }
    }
}

// ---- the scaled families ------------------------------------------------------------------------------

template <class F> void EachZoom(const BmpT& dst, int srcW, int srcH, const RefZoom& z, F f) {
    if (z.W0 <= 0 || z.H0 <= 0 || z.S0 <= 0 || z.T0 <= 0 || z.w <= 0 || z.h <= 0 || z.sw <= 0 || z.sh <= 0)
        return;
    for (int i = 0; i < z.h; i++) {
        const int y = z.dy + i, v = RefZoomRow(z, i);
        if (y < 0 || y >= dst.height || v < 0 || v >= srcH) continue;
        for (int j = 0; j < z.w; j++) {
            const int x = z.dx + j, u = RefZoomCol(z, j);
            if (x < 0 || x >= dst.width || u < 0 || u >= srcW) continue;
            f(x, y, u, v, i, j);
        }
    }
}

void DoubleTT(BmpT& dst, const BmpT& src, const RefZoom& z) {
    const bool smooth = z.key == -3, neutral = Neutral(z.tone);
    const int64_t W = src.width, total = W * src.height;
    auto at = [&](int64_t k) { return GetTIndex(src, std::clamp<int64_t>(k, 0, total - 1)); };
    auto put = [&](int64_t x, int64_t y, const Px& v) {
        if (x >= 0 && y >= 0 && x < dst.width && y < dst.height)
            PutT(dst, x, y, neutral ? v : Toned(z.tone, v));
    };
    for (int i = smooth ? 1 : 0; i < (smooth ? z.sh - 1 : z.sh); i++)
        for (int j = 0; j < z.sw; j++) {
            const int64_t x = z.sx + j, y = z.sy + i;
            if (x < 0 || y < 0 || x >= src.width || y >= src.height) continue;
            const int64_t k = y * W + x, tx = z.dx + 2 * j, ty = z.dy + 2 * i;
            const Px c = at(k);
            if (!smooth) {
                for (int q = 0; q < 4; q++) put(tx + (q & 1), ty + (q >> 1), c);
                continue;
            }
            const Px n[4][2] = {{at(k - W), at(k - 1)},
                                {at(k - W), at(k + 1)},
                                {at(k + W), at(k - 1)},
                                {at(k + W), at(k + 1)}};
            for (int q = 0; q < 4; q++) {
                Px o;
                for (int b = 0; b < 4; b++) o.c[b] = (2 * c.c[b] + n[q][0].c[b] + n[q][1].c[b]) / 4;
                put(tx + (q & 1), ty + (q >> 1), o);
            }
        }
}

// mode: the routine (after the dispatcher's level filter and choice).
void ZoomTT(BmpT& dst, const BmpT& src, const RefZoom& z, int mode) {
    const int L = LevelIndex(z.level);
    if ((mode == 11 || mode == 13) && L == 0) return;
    if ((mode == 11 || mode == 12 || mode == 13) && L == 256) mode = 0;
    if ((mode == 1 || mode == 3) && Black(z.tone)) return;
    if (mode == 0 && (z.key == -1 || z.key == -3) && !(z.flags & 0x30) && z.w == 2 * z.sw &&
        z.h == 2 * z.sh) {
        DoubleTT(dst, src, z);
        return;
    }
    const bool neutral = Neutral(z.tone);
    const bool alphaKey = z.key == -2 && (mode == 0 || mode == 1 || mode == 11);
    // The packed Blend: pairs of target pixels from the left of each row, each of the four bytes the sum of
    // (s L) >> 8 and (d (256 - L)) >> 8, saturated.
    const bool packedBlend = mode == 11 && Mmx() && z.key == -1 && neutral && z.flags == 0;
    EachZoom(dst, src.width, src.height, z, [&](int x, int y, int u, int v, int i, int j) {
        const Px s = GetT(src, u, v);
        if (packedBlend && Paired(j, z.w)) {
            Px d = GetT(dst, x, y);
            for (int ch = 0; ch < 4; ch++) d.c[ch] = Sat((s.c[ch] * L >> 8) + (d.c[ch] * (256 - L) >> 8));
            PutT(dst, x, y, d);
            return;
        }
        if (z.key != -1 && !alphaKey && Value32(s) == uint32_t(z.key)) return;
        const int a = s.c[3];
        if (alphaKey && a == 0) return;
        const bool partial = alphaKey && a != 255;
        Px d = GetT(dst, x, y);
        auto lt = [&](int ch, int val) { return neutral ? val : RefLight(Lv(z.tone, ch), val); };
        switch (mode) {
        case 11:
            BlendPx(&d, s, L, a, partial, neutral, lt);
            break;
        case 1:
            for (int ch = 0; ch < 3; ch++)
                d.c[ch] = RefAdd(d.c[ch], partial && !neutral ? RefMul(a, lt(ch, s.c[ch])) : lt(ch, s.c[ch]));
            break;
        case 3:
            for (int ch = 0; ch < 3; ch++) d.c[ch] = RefSub(d.c[ch], lt(ch, s.c[ch]));
            break;
        case 5:
            for (int ch = 0; ch < 3; ch++) d.c[ch] = RefLight(lt(ch, s.c[ch]), d.c[ch]);
            break;
        case 9:
            if (neutral)
                for (int ch = 0; ch < 4; ch++) d.c[ch] = 255 - s.c[ch];
            else
                for (int ch = 0; ch < 3; ch++) d.c[ch] = 255 - lt(ch, s.c[ch]);
            break;
        case 12: {
            const int g = (s.c[0] + 2 * s.c[1] + s.c[2]) / 4;
            for (int ch = 0; ch < 3; ch++)
                d.c[ch] = lt(ch, L == 0 ? g : RefMul(256 - L, g) + RefMul(L, s.c[ch]));
            break;
        }
        case 13:
            if (!RefMeshDrawn(L, i, j)) return;
            d = neutral ? s : Toned(z.tone, s);
            break;
        default:
            if (!partial) {
                d = neutral ? s : Toned(z.tone, s);
            } else {
                for (int ch = 0; ch < 3; ch++)
                    d.c[ch] = Sat(RefMul(255 - a, d.c[ch]) +
                                  (neutral ? s.c[ch] : RefMul(a, lt(ch, RefDiv(a, s.c[ch])))));
            }
            break;
        }
        PutT(dst, x, y, d);
    });
}

void ZoomTB(BmpT& dst, const BmpB& src, const uint8_t* pal, const RefZoom& z, int mode) {
    const int L = LevelIndex(z.level);
    if ((mode == 11 || mode == 13) && L == 0) return;
    if ((mode == 11 || mode == 13) && L == 256) mode = 0;
    if ((mode == 1 || mode == 3) && Black(z.tone)) return;
    EachZoom(dst, src.width, src.height, z, [&](int x, int y, int u, int v, int i, int j) {
        const int index = IndexB(src, u, v);
        if (index == z.key) return;
        const Px p = Entry(pal, index);
        Px d = GetT(dst, x, y);
        if (mode != 11) {
            if (!PaletteRule(mode, RefMeshDrawn(L, i, j), &d, p)) return;
        } else if (L == 128) {
            const uint32_t half = (Value32(d) >> 1) & 0x7F7F7F7Fu, sum = half + Value32(p);
            for (int ch = 0; ch < 4; ch++) d.c[ch] = int((sum >> (8 * ch)) & 255);
        } else {
            for (int ch = 0; ch < 3; ch++) d.c[ch] = RefMul(256 - L, d.c[ch]) + p.c[ch];
        }
        PutT(dst, x, y, d);
    });
}

// ---- the plain families -------------------------------------------------------------------------------

// The clipped rectangle of a plain draw: rows i0..i1-1 and columns j0..j1-1 of the unclipped one.
struct Rect {
    int i0, i1, j0, j1;
    bool empty() const { return i0 >= i1 || j0 >= j1; }
};

Rect ClipOf(const BmpT& dst, int imgW, int imgH, const RefBlitT& p, bool mirrored) {
    ClipBox b = {0, 0, dst.width, dst.height};
    if (p.clipKind != 1) {
        const ClipBox& c = p.clipKind == 0 ? ScreenClipBox : p.box;
        b = {std::max(b.left, c.left), std::max(b.top, c.top), std::min(b.right, c.right),
             std::min(b.bottom, c.bottom)};
    }
    const bool fx = mirrored && (p.flags & 0x10), fy = mirrored && (p.flags & 0x20);
    auto colIn = [&](int j) {
        const int x = p.dx + j, c = fx ? p.sx + p.w - 1 - j : p.sx + j;
        return x >= b.left && x < b.right && c >= 0 && c < imgW;
    };
    auto rowIn = [&](int i) {
        const int y = p.dy + i, r = fy ? p.sy + p.h - 1 - i : p.sy + i;
        return y >= b.top && y < b.bottom && r >= 0 && r < imgH;
    };
    Rect r = {0, 0, 0, 0};
    if (p.w <= 0 || p.h <= 0) return r;
    while (r.j0 < p.w && !colIn(r.j0)) r.j0++;
    while (r.i0 < p.h && !rowIn(r.i0)) r.i0++;
    r.j1 = r.j0;
    r.i1 = r.i0;
    while (r.j1 < p.w && colIn(r.j1)) r.j1++;
    while (r.i1 < p.h && rowIn(r.i1)) r.i1++;
    return r;
}

// The clipped record as the spans receive it (the mirror keeps the unclipped mapping).
DrawParam ClippedRecord(ImageRef dst, int32_t dstFormat, ImageRef src, int32_t srcFormat, const RefBlitT& p,
                        const Rect& r) {
    const int w = r.j1 - r.j0, h = r.i1 - r.i0;
    const int sx = (p.flags & 0x10) ? p.sx + p.w - r.j0 - w : p.sx + r.j0;
    const int sy = (p.flags & 0x20) ? p.sy + p.h - r.i0 - h : p.sy + r.i0;
    DrawClip clip = p.clipKind == 0   ? DrawClip::OfScreen()
                    : p.clipKind == 1 ? DrawClip::Off()
                                      : DrawClip::Of(p.box);
    return DRW_MakeParam(dstFormat, dst, p.dx + r.j0, p.dy + r.i0, w, h, srcFormat, src, sx, sy, w, h, 0,
                         ImageRef(), 0, 0, 0, 0, p.tone.r, p.tone.g, p.tone.b, p.key, clip,
                         uint32_t(p.mode) | uint32_t(p.level) << 16, 0, 0, p.flags);
}

// The wobble tiles of the clipped record q: rect and scale per tile, bounded by the scaled clipper.
template <class F> void WobbleTiles(const DrawParam& q, const BmpT& dst, int32_t srcFormat, F draw) {
    const int tw = q.width / 8, th = q.height / 8;
    if (tw <= 0 || th <= 0) return;
    const int A = q.level & 255, P = q.level >> 8;
    const int ax = A * 40 / 256, ay = A * 30 / 256;
    auto X = [&](int k) { return SineTable[(32 * k + P) % 256] * ax / 4096; };
    auto Y = [&](int k) { return SineTable[(32 * k + P + 64) % 256] * ay / 4096; };
    const DrawClip clip =
        q.clip.kind == DrawClip::None ? DrawClip::Of({0, 0, dst.width, dst.height}) : q.clip;
    for (int ty = 0; ty < 8; ty++)
        for (int tx = 0; tx < 8; tx++) {
            DrawParam t = q;
            t.clip = clip;
            t.dstPt[0] = {q.dstPt[0].x + tx * tw, q.dstPt[0].y + ty * th};
            t.width = tw;
            t.height = th;
            t.srcFormat = srcFormat;
            t.srcPt[0] = {q.srcPt[0].x + tx * tw + X(tx) - X(0), q.srcPt[0].y + ty * th + Y(ty) - Y(0)};
            t.srcWidth = tw + X(tx + 1) - X(tx);
            t.srcHeight = th + Y(ty + 1) - Y(ty);
            const int S0 = t.srcWidth, T0 = t.srcHeight;
            int32_t fx, fy;
            if (S0 <= 0 || T0 <= 0 || !DRW_ClipParamZ(&t, &fx, &fy)) continue;
            RefZoom z;
            z.dx = t.dstPt[0].x, z.dy = t.dstPt[0].y, z.w = t.width, z.h = t.height;
            z.sx = t.srcPt[0].x, z.sy = t.srcPt[0].y, z.sw = t.srcWidth, z.sh = t.srcHeight;
            z.W0 = tw, z.H0 = th, z.S0 = S0, z.T0 = T0, z.fx = fx, z.fy = fy;
            z.tone = {q.colour[0].r, q.colour[0].g, q.colour[0].b};
            z.key = q.colourKey;
            z.flags = q.flags;
            draw(z);
        }
}

// Where column j of a w-wide rectangle lies for the centre modes: two halves of w / 2 columns that mirror
// each other, each counted from its outer edge; an odd width's last column belongs to neither.
struct HalfPlace {
    bool inside = false;
    bool right = false;
    int p = 0; // columns from the half's outer edge
};
HalfPlace HalfPlaceOf(int j, int w) {
    const int half = w / 2;
    HalfPlace h;
    if (j >= 2 * half) return h;
    h.inside = true;
    h.right = j >= half;
    h.p = h.right ? (2 * half - 1) - j : j;
    return h;
}

// The remainder of v by n taken into 0..n-1 whatever the sign of v.
int Wrap(int v, int n) {
    return ((v % n) + n) % n;
}

// The vertical waves move row i of the rectangle by this many rows: a sine of the row advanced by the phase,
// scaled by a tenth of the amplitude and cut toward zero. The phase step is the rule's own number, given to
// the last digit (a little under 2 pi / 256), and the arithmetic is the rule's, in doubles.
int WaveVRows(int i, int amplitude, int phase) {
    constexpr double kRadiansPerStep = 0.02454369260546875;
    const double wave = std::sin(double(phase + i) * kRadiansPerStep) * amplitude / 10.0;
    return int(std::trunc(wave));
}

// The horizontal waves move row i by this many pixels: the amplitude is A 640ths of the width, and the row's
// place in a cycle of 480 steps (of a 256-step turn) over the rectangle's height, advanced by the phase,
// reads the table a quarter turn on (its cosine, 4096 for 1); the product is cut toward zero.
int WaveHPixels(int i, int h, int w, int A, int phase) {
    const int amplitude = A * w / 640;
    const int place = i * 480 / h + phase;
    return int(SineTable[(place + 64) % 256]) * amplitude / 4096;
}

// What a wipe cell shows: the target unchanged, a blend with the source weight 0..256, or the whole pixel.
constexpr int kCellUnchanged = -1;
constexpr int kCellWhole = 1000;

// Where a cell lies along a wipe: the position it is counted by (row, column or place in its half) and
// whether it is in the right half of a centre mode; an odd width's last column lies on no line.
struct WipePlace {
    bool onLine = true;
    bool right = false;
    int p = 0;
};
WipePlace PlaceAlong(bool rows, bool halves, int i, int j, int w) {
    if (!halves) return {true, false, rows ? i : j};
    const HalfPlace h = HalfPlaceOf(j, w);
    return {h.inside, h.right, h.p};
}

// The soft wipes, told from the edge: at progress L the edge stands at a share of the travel (the wipe
// screen's height or width plus the band for rows and columns, a fixed 447 for half positions). The image
// shows whole from the edge on in the opening modes (29, 31, 33) and before the band in the closing ones
// (30, 32, 34); across the band, the positions just before the edge, its weight changes by a step a position
// away from the edge: it falls to nothing in the opening modes and rises to full in the closing ones. The
// weight next to the edge is one step under full (opening) or one step (closing); in the centre modes,
// whose steps are two, the right half's weights lie one step higher (opening) or lower (closing) than the
// left half's, so that the two halves meet.
int SoftWipeCell(int mode, int L, int i, int j, int w) {
    const bool opening = mode % 2 == 1, halves = mode >= 33;
    const WipePlace at = PlaceAlong(mode <= 30, halves, i, j, w);
    if (!at.onLine) return kCellUnchanged;
    const int travel = halves ? 447 : mode <= 30 ? ScreenSpanHeight + 255 : ScreenSpanWidth + 255;
    const int band = halves ? 127 : 255, step = halves ? 2 : 1;
    const int edge = travel * (opening ? 256 - L : L) / 256;
    if (at.p >= edge) return opening ? kCellWhole : kCellUnchanged;
    const int back = edge - 1 - at.p; // positions between the cell and the edge
    if (back >= band) return opening ? kCellUnchanged : kCellWhole;
    if (opening) {
        const int nextToEdge = step * band - step + (at.right ? step : 0);
        return nextToEdge - step * back;
    }
    const int nextToEdge = at.right ? step : 2 * step;
    return nextToEdge + step * back;
}

// The blinds, told by bands: a line's positions fall into bands of 16, and at progress L the wipe has taken
// g steps (a share of 46 for rows, 56 for columns, 36 for half positions). The staircase spans the 15 bands
// below position 16 g; band k of it shows k - g + 16 of its places, its last ones, in the opening modes
// (35, 37, 39) and g - k, its first ones, in the closing modes (36, 38, 40), so each band is one place ahead
// of its neighbour. Past the staircase the opening modes show the image and the closing ones the target;
// before it the other way round. Both halves of the centre modes count their bands alike: the rule's band of
// a right half's last place in a band, the next one, never changes what the place shows.
int BlindsCell(int mode, int L, int i, int j, int w) {
    static const int kReach[3] = {46, 56, 36};
    const bool opening = mode % 2 == 1;
    const WipePlace at = PlaceAlong(mode <= 36, mode >= 39, i, j, w);
    if (!at.onLine) return kCellUnchanged;
    const int g = (opening ? 256 - L : L) * kReach[(mode - 35) / 2] / 256;
    const bool shown = [&] {
        if (at.p >= 16 * g) return opening;
        if (at.p < 16 * (g - 15)) return !opening;
        const int place = at.p % 16, band = at.p / 16;
        const int count = opening ? band - g + 16 : g - band; // the places the band shows
        return opening ? place >= 16 - count : place < count;
    }();
    return shown ? kCellWhole : kCellUnchanged;
}

// The tile wipes: square tiles of 64, 32 or 16 pixels (modes 41 and 44, 42 and 45, 43 and 46), in each an
// hourglass standing on the tile's centre (the pixel half a side in from its corner). A pixel shows when it
// lies less far across from the centre than its distance along from it plus the hourglass's reach, which
// grows with L from minus half a side to a side. Modes 41-43 show the whole pixel, 44-46 a blend whose
// weight grows from 16 with the square of L, to 144.
int TileWipeCell(int mode, int L, int i, int j) {
    const int side = 64 >> ((mode - 41) % 3), half = side / 2;
    const int reach = (side + half) * L / 256 - half;
    const int across = std::abs(j % side - half), along = std::abs(i % side - half);
    if (across - along >= reach) return kCellUnchanged;
    return mode >= 44 ? 16 + L * L / 512 : kCellWhole;
}

int WipeCell(int mode, int L, int i, int j, int w) {
    if (mode <= 34) return SoftWipeCell(mode, L, i, j, w);
    if (mode <= 40) return BlindsCell(mode, L, i, j, w);
    return TileWipeCell(mode, L, i, j);
}

} // namespace

void RefPaletteT(const uint8_t* palette, int mode, int level, RefTone tone, uint8_t* out) {
    RefZoomPalette(palette, mode, level, tone, out);
    const int L = LevelIndex(level);
    const bool nega = mode == 9 && !((mode == 11 || mode == 13) && (L == 0 || L == 256));
    if (nega)
        for (int e = 0; e < 256; e++) out[e * 4 + 3] = uint8_t(255 - palette[e * 4 + 3]);
}

void RefDrawZoomTT(BmpT& dst, const BmpT& src, const RefZoom& z) {
    int mode = z.mode;
    const int L = LevelIndex(z.level);
    if (!BlendMeshLevel(&mode, L)) return;
    const bool own =
        mode == 1 || mode == 3 || mode == 5 || mode == 9 || mode == 11 || mode == 12 || mode == 13;
    ZoomTT(dst, src, z, own ? mode : 0);
}

void RefDrawZoomTB(BmpT& dst, const BmpB& src, const RefZoom& z) {
    int mode = z.mode;
    const int L = LevelIndex(z.level);
    if (!BlendMeshLevel(&mode, L)) return;
    uint8_t pal[1024];
    RefPaletteT(src.palette, mode, z.level, z.tone, pal);
    const bool own = mode == 1 || mode == 3 || mode == 5 || mode == 11 || mode == 13;
    ZoomTB(dst, src, pal, z, own ? mode : 0);
}

void RefDrawTT(BmpT& dst, const BmpT& src, const RefBlitT& p) {
    int mode = p.mode;
    int L = LevelIndex(p.level);
    if (!BlendMeshLevel(&mode, L)) return;
    const bool listed = (mode >= 1 && mode <= 3) || mode == 5 || (mode >= 9 && mode <= 14 && mode != 10) ||
                        mode == 16 || (mode >= 22 && mode <= 27) || (mode >= 29 && mode <= 46);
    if (!listed) mode = 0;
    const bool waveV = mode == 24;
    const Rect r = ClipOf(dst, src.width, src.height, p, !waveV);
    if (r.empty()) return;
    const int w = r.j1 - r.j0, h = r.i1 - r.i0;
    const bool fx = p.flags & 0x10, fy = p.flags & 0x20;
    const RefTone t = p.tone;
    const bool neutral = Neutral(t);
    const int A = p.level & 255, P = p.level >> 8;
    // The span's own level rules.
    if (mode == 22 && p.level == 0) mode = 0;
    if (mode == 27 && A == 0) mode = 0;
    if (mode == 27 && A == 255) return;
    if ((mode == 11 || mode == 13 || mode == 14) && L == 0) return;
    if ((mode == 11 || mode == 12 || mode == 13 || mode == 14) && L == 256) mode = 0;
    if (mode == 16 && L == 0) mode = 0;
    if ((mode == 1 || mode == 2 || mode == 3) && Black(t)) return;

    auto srcCol = [&](int j) { return fx ? p.sx + p.w - 1 - (r.j0 + j) : p.sx + r.j0 + j; };
    auto srcRow = [&](int i) { return fy ? p.sy + p.h - 1 - (r.i0 + i) : p.sy + r.i0 + i; };
    auto lt = [&](int ch, int v) { return neutral ? v : RefLight(Lv(t, ch), v); };
    const int64_t W = src.width;

    if (mode == 22 || mode == 23) {
        const DrawParam q = ClippedRecord(&dst, DRW_FMT_T, const_cast<BmpT*>(&src), DRW_FMT_T, p, r);
        WobbleTiles(q, dst, DRW_FMT_T, [&](RefZoom z) {
            z.mode = mode == 22 ? 0 : 11;
            z.level = mode == 22 ? 0 : 32;
            ZoomTT(dst, src, z, z.mode);
        });
        return;
    }
    if (mode == 24 || mode == 25) {
        for (int i = 0; i < h; i++) {
            const int q = Wrap(i + WaveVRows(i, A, P), h); // the source row shown in row i
            for (int j = 0; j < w; j++) {
                Px s;
                if (mode == 24) {
                    const int x = p.sx + r.j0 + j, y = p.sy + r.i0 + q;
                    s = GetT(src, fx ? src.width - 1 - x : x, fy ? src.height - 1 - y : y);
                } else {
                    s = GetT(src, srcCol(j), srcRow(q));
                }
                const int X = p.dx + r.j0 + j, Y = p.dy + r.i0 + i;
                Px d = GetT(dst, X, Y);
                if (!neutral)
                    d = Toned(t, s);
                else if (mode == 24)
                    d = s;
                else
                    for (int ch = 0; ch < 3; ch++) d.c[ch] = RefMul(224, d.c[ch]) + RefMul(32, s.c[ch]);
                PutT(dst, X, Y, d);
            }
        }
        return;
    }
    if (mode == 26 || mode == 27) {
        for (int i = 0; i < h; i++) {
            // WaveH's shift turns with the left-right mirror, WaveHBlend's does not.
            const int shift = WaveHPixels(i, h, w, A, P) * (mode == 26 && fx ? -1 : 1);
            // The row stays when its shifted run would leave the rectangle's rows counted from the first
            // source pixel, or when any pixel it reads lies outside the image.
            const int64_t runStart = int64_t(i) * W + shift;
            if (runStart < 0 || runStart + w >= int64_t(h) * W) continue;
            // Pixel j of the row reads the pixel the plain stepping reads, moved by the shift in memory.
            auto at = [&](int j) { return int64_t(srcRow(i)) * W + srcCol(j) + shift; };
            bool readable = true;
            for (int j = 0; j < w; j++) readable = readable && at(j) >= 0 && at(j) < W * src.height;
            if (!readable) continue;
            for (int j = 0; j < w; j++) {
                const Px s = GetTIndex(src, at(j));
                const int X = p.dx + r.j0 + j, Y = p.dy + r.i0 + i;
                Px d = GetT(dst, X, Y);
                if (!neutral) {
                    if (p.key != -1 && Value32(s) == uint32_t(p.key)) continue;
                    if (mode == 26)
                        d = Toned(t, s);
                    else
                        for (int ch = 0; ch < 3; ch++)
                            d.c[ch] = RefMul(A, d.c[ch]) + RefMul(256 - A, lt(ch, s.c[ch]));
                } else if (p.key == -2) {
                    const int a = s.c[3];
                    if (a == 0) continue;
                    if (mode == 26) {
                        if (a == 255)
                            d = s;
                        else
                            for (int ch = 0; ch < 3; ch++) d.c[ch] = Sat(RefMul(255 - a, d.c[ch]) + s.c[ch]);
                    } else {
                        const int a1 = a == 255 ? 0 : RefMul(256 - A, a);
                        for (int ch = 0; ch < 3; ch++)
                            d.c[ch] = a == 255 ? RefMul(A, d.c[ch]) + RefMul(256 - A, s.c[ch])
                                               : Sat(RefMul(255 - a1, d.c[ch]) + RefMul(256 - A, s.c[ch]));
                    }
                } else {
                    if (p.key != -1 && Value24(s) == uint32_t(p.key)) continue;
                    if (mode == 26)
                        d = s;
                    else
                        for (int ch = 0; ch < 3; ch++)
                            d.c[ch] = RefMul(A, d.c[ch]) + RefMul(256 - A, s.c[ch]);
                }
                PutT(dst, X, Y, d);
            }
        }
        return;
    }

    // The packed rules of Add and Sub under key -1 and of Blend under any key but -2, with a flags word of 0
    // and neutral brightness, on all four bytes of the pixels taken in pairs from the left of each row.
    const bool packedMode = Mmx() && p.flags == 0 && neutral &&
                            (((mode == 1 || mode == 3) && p.key == -1) || (mode == 11 && p.key != -2));
    int k = 0; // Scatter's counter
    for (int i = 0; i < h; i++)
        for (int j = 0; j < w; j++) {
            const int X = p.dx + r.j0 + j, Y = p.dy + r.i0 + i;
            const int sc = srcCol(j), sr = srcRow(i);
            const Px s = GetT(src, sc, sr);
            const int a = s.c[3];
            if (mode >= 29) {
                const int g = WipeCell(mode, L, i, j, w);
                if (g < 0) continue;
                Px d = GetT(dst, X, Y);
                if (g <= 256) {
                    for (int ch = 0; ch < 3; ch++) d.c[ch] = RefMul(256 - g, d.c[ch]) + RefMul(g, s.c[ch]);
                } else if (mode == 35 && p.key == -2) {
                    if (a == 0) continue;
                    if (a == 255)
                        d = s;
                    else
                        for (int ch = 0; ch < 3; ch++) d.c[ch] = Sat(RefMul(255 - a, d.c[ch]) + s.c[ch]);
                } else {
                    if (mode == 35 && p.key != -1 && Value24(s) == uint32_t(p.key)) continue;
                    d = s;
                }
                PutT(dst, X, Y, d);
                continue;
            }
            const bool skip = p.key == -2 ? a == 0 : p.key != -1 && Value24(s) == uint32_t(p.key);
            const bool partial = p.key == -2 && a != 255;
            if (packedMode && Paired(j, w)) {
                if (skip) continue;
                Px d = GetT(dst, X, Y);
                for (int ch = 0; ch < 4; ch++)
                    d.c[ch] = mode == 1   ? std::min(255, d.c[ch] + s.c[ch])
                              : mode == 3 ? std::max(0, d.c[ch] - s.c[ch])
                                          : (L * s.c[ch] + (256 - L) * d.c[ch]) >> 8;
                PutT(dst, X, Y, d);
                continue;
            }
            if (mode == 16) {
                const int row = std::min(L, 255);
                const int64_t idx = int64_t(sr) * W + sc, next = idx + (fx ? -1 : 1);
                const int red = next >= 0 && next < W * src.height ? GetTIndex(src, next).c[2] : 0;
                if (!skip) {
                    const int64_t DX = X + DrwTables->NoiseTable[row][k % 256];
                    const int64_t DY = Y + DrwTables->NoiseTable[row][(k + 1) % 256];
                    if (DX >= 0 && DY >= 0 && DX < dst.width && DY < dst.height) {
                        Px d = GetT(dst, DX, DY);
                        if (p.key == -2)
                            for (int ch = 0; ch < 3; ch++)
                                d.c[ch] = Sat(RefMul(255 - a, d.c[ch]) +
                                              (neutral ? s.c[ch] : RefMul(a, lt(ch, RefDiv(a, s.c[ch])))));
                        else
                            d = neutral ? s : Toned(t, s);
                        PutT(dst, DX, DY, d);
                    }
                }
                if (p.key == -1 || p.key == -2)
                    k += (skip ? 0 : 1) + i + (j + 1) + red;
                else if (!skip)
                    k += neutral ? 2 : 1;
                k %= 256;
                continue;
            }
            if (skip) continue;
            if (mode == 13 && !RefMeshDrawn(L, i, j)) continue;
            if (mode == 14 && !DrwTables->DitherCube[L / 4][i % 64][j % 64]) continue;
            Px d = GetT(dst, X, Y);
            auto partialOf = [&](int ch, int v) {
                return Sat(RefMul(255 - a, d.c[ch]) + (neutral ? v : RefMul(a, lt(ch, RefDiv(a, v)))));
            };
            switch (mode) {
            case 1:
            case 2:
            case 3:
                for (int ch = 0; ch < 3; ch++) {
                    const int x = partial && !neutral ? RefMul(a, lt(ch, s.c[ch])) : lt(ch, s.c[ch]);
                    d.c[ch] = mode == 1   ? RefAdd(d.c[ch], x)
                              : mode == 2 ? RefDodge(d.c[ch], x)
                                          : RefSub(d.c[ch], x);
                }
                break;
            case 5:
                for (int ch = 0; ch < 3; ch++) {
                    int v = lt(ch, s.c[ch]);
                    if (partial)
                        v = std::min(255,
                                     (neutral ? RefMul(a, s.c[ch]) : RefMul(a, lt(ch, RefDiv(a, s.c[ch])))) +
                                         (256 - a) / 2);
                    d.c[ch] = RefLight(v, d.c[ch]);
                }
                break;
            case 9:
                if (partial) {
                    for (int ch = 0; ch < 3; ch++)
                        d.c[ch] = Sat(RefMul(255 - a, d.c[ch]) + RefMul(a, 255 - lt(ch, RefDiv(a, s.c[ch]))));
                } else if (neutral) {
                    for (int ch = 0; ch < 4; ch++) d.c[ch] = 255 - s.c[ch];
                } else {
                    for (int ch = 0; ch < 3; ch++) d.c[ch] = 255 - lt(ch, s.c[ch]);
                    d.c[3] = 255;
                }
                break;
            case 11:
                BlendPx(&d, s, L, a, partial, neutral, lt);
                break;
            case 12: {
                const int g = (s.c[0] + 2 * s.c[1] + s.c[2]) / 4;
                for (int ch = 0; ch < 3; ch++) {
                    const int x = L == 0 ? g : RefMul(256 - L, g) + RefMul(L, s.c[ch]);
                    d.c[ch] = partial ? partialOf(ch, x) : lt(ch, x);
                }
                break;
            }
            default: // Copy, and the cells of Mesh and Dissolve
                if (partial) {
                    for (int ch = 0; ch < 3; ch++) d.c[ch] = partialOf(ch, s.c[ch]);
                } else if (neutral) {
                    d = s;
                } else {
                    d = Toned(t, s);
                    if (mode == 0 && p.key == -1) d.c[3] = a;
                }
                break;
            }
            PutT(dst, X, Y, d);
        }
}

void RefDrawTB(BmpT& dst, const BmpB& src, const RefBlitT& p) {
    int mode = p.mode;
    const int L = LevelIndex(p.level);
    if (!BlendMeshLevel(&mode, L)) return;
    uint8_t pal[1024];
    RefPaletteT(src.palette, mode, p.level, p.tone, pal);
    const bool listed = mode == 1 || mode == 2 || mode == 3 || mode == 5 || mode == 11 || mode == 13 ||
                        mode == 16 || mode == 22 || mode == 23;
    if (!listed) mode = 0;
    const Rect r = ClipOf(dst, src.width, src.height, p, true);
    if (r.empty()) return;
    const int w = r.j1 - r.j0, h = r.i1 - r.i0;
    const bool fx = p.flags & 0x10, fy = p.flags & 0x20;
    if (mode == 22 && (p.level & 255) == 0) mode = 0;
    if (mode == 16 && L == 0) mode = 0;
    if (mode == 13 && L == 256) mode = 0;
    if (mode == 22 || mode == 23) {
        DrawParam q = ClippedRecord(&dst, DRW_FMT_T, const_cast<BmpB*>(&src), DRW_FMT_B, p, r);
        WobbleTiles(q, dst, DRW_FMT_B, [&](RefZoom z) {
            z.mode = mode == 22 ? 0 : 11;
            z.level = mode == 22 ? 0 : 128;
            ZoomTB(dst, src, pal, z, z.mode);
        });
        return;
    }
    const bool plane = src.alpha != nullptr;
    // The packed rules of Add and Sub under key -1 and of Blend under any key but -2, with a flags word of 0,
    // on all four bytes of the pixels taken in pairs from the left of each row.
    const bool packedMode =
        Mmx() && p.flags == 0 && (((mode == 1 || mode == 3) && p.key == -1) || (mode == 11 && p.key != -2));
    int k = 0;
    for (int i = 0; i < h; i++)
        for (int j = 0; j < w; j++) {
            const int X = p.dx + r.j0 + j, Y = p.dy + r.i0 + i;
            const int sc = fx ? p.sx + p.w - 1 - (r.j0 + j) : p.sx + r.j0 + j;
            const int sr = fy ? p.sy + p.h - 1 - (r.i0 + i) : p.sy + r.i0 + i;
            const int index = IndexB(src, sc, sr);
            const Px c = Entry(pal, index);
            const bool alphaKey =
                plane && (p.key == -2 || (p.key == -4 && mode == 0)) && (mode == 0 || mode == 11);
            const int a = alphaKey ? AlphaB(src, sc, sr) : 255;
            if (mode == 16) {
                const bool drawn = p.key == -1 || index != p.key;
                if (drawn) {
                    const int16_t* o = DrwTables->NoiseTable[std::min(L, 255)];
                    const int64_t DX = X + o[k % 256], DY = Y + o[(k + 1) % 256];
                    if (DX >= 0 && DY >= 0 && DX < dst.width && DY < dst.height) PutT(dst, DX, DY, c);
                    k += 1;
                }
                if (p.key == -1) {
                    const int64_t idx = int64_t(sr) * src.width + sc, next = idx + (fx ? -1 : 1);
                    const int64_t total = int64_t(src.width) * src.height;
                    k += i + (j + 1) +
                         (next >= 0 && next < total ? IndexB(src, next % src.width, next / src.width) : 0);
                }
                k %= 256;
                continue;
            }
            if (alphaKey) {
                if (p.key == -4) {
                    if (a <= 128) continue;
                } else if (a == 0) {
                    continue;
                }
            } else if (p.key != -1 && index == p.key) {
                continue;
            }
            Px d = GetT(dst, X, Y);
            const bool partial = alphaKey && p.key == -2 && a != 255;
            if (packedMode && Paired(j, w)) {
                for (int ch = 0; ch < 4; ch++)
                    d.c[ch] = mode == 1   ? std::min(255, d.c[ch] + c.c[ch])
                              : mode == 3 ? std::max(0, d.c[ch] - c.c[ch])
                                          : std::min(255, (d.c[ch] * (256 - L) >> 8) + c.c[ch]);
                PutT(dst, X, Y, d);
                continue;
            }
            switch (mode) {
            case 2:
                for (int ch = 0; ch < 3; ch++) d.c[ch] = RefDodge(d.c[ch], c.c[ch]);
                break;
            case 11:
                if (partial) {
                    const int a1 = RefMul(L, a);
                    const Px o = Entry(src.palette, index);
                    for (int ch = 0; ch < 3; ch++) d.c[ch] = RefMul(255 - a1, d.c[ch]) + RefMul(a1, o.c[ch]);
                } else {
                    for (int ch = 0; ch < 3; ch++) d.c[ch] = RefMul(256 - L, d.c[ch]) + c.c[ch];
                }
                break;
            case 13:
                if (!RefMeshDrawn(L, i, j)) continue;
                d = c;
                break;
            default:
                if (AddSubLight(mode, &d, [&](int ch) { return c.c[ch]; })) break;
                if (partial)
                    for (int ch = 0; ch < 3; ch++) d.c[ch] = RefMul(255 - a, d.c[ch]) + RefMul(a, c.c[ch]);
                else
                    d = c;
                break;
            }
            PutT(dst, X, Y, d);
        }
}

} // namespace tk

namespace tk {

namespace {

// Calls f(x, y, source u, v) for every pixel the warp's rows cover.
template <class F> void QuadPixels(const BmpT& dst, const RefQuad& q, F f) {
    const ClipBox& s = ScreenClipBox;
    const ClipBox box = {std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, dst.width),
                         std::min(s.bottom, dst.height)};
    const int rows = ScreenSpanHeight;
    if (rows <= 0 || box.left >= box.right || box.top >= box.bottom) return;
    std::vector<EdgeSpan> left(static_cast<size_t>(rows)), right(static_cast<size_t>(rows));
    for (int y = 0; y < rows; y++) left[size_t(y)].x = ScreenSpanWidth, right[size_t(y)].x = 0;
    const int order[5] = {0, 1, 3, 2, 0};
    for (int e = 0; e < 4; e++) {
        const int a = order[e], b = order[e + 1];
        DRW_WalkEdgeUV(q.x[a], q.y[a], q.u[a], q.v[a], q.x[b], q.y[b], q.u[b], q.v[b], &box, left.data(),
                       right.data(), rows);
    }
    for (int y = box.top; y < box.bottom && y < rows; y++) {
        const EdgeSpan& l = left[size_t(y)];
        const EdgeSpan& r = right[size_t(y)];
        const int64_t len = int64_t(r.x) - l.x;
        if (l.x == ScreenSpanWidth || len <= 0) continue;
        const int64_t x0 = std::max<int64_t>(l.x, box.left), x1 = std::min<int64_t>(r.x, box.right);
        const int64_t skip = x0 - l.x;
        auto sample = [&](int64_t a, int64_t b, int64_t k) {
            const int64_t d = b - a;
            if (d >= 0) return a + d * skip / len + k * d / len;
            return a + d * skip / len - 1 - k * (-d) / len;
        };
        for (int64_t x = x0; x < x1; x++) {
            const int64_t k = x - x0;
            f(int(x), y, sample(l.tex.u, r.tex.u, k), sample(l.tex.v, r.tex.v, k));
        }
    }
}

int QuadMode(const RefQuad& q, bool* nothing) {
    int mode = q.mode;
    const int L = LevelIndex(q.level);
    *nothing = false;
    if (mode == 11 || mode == 13) {
        if (L == 0) *nothing = true;
        if (L == 256) mode = 0;
    }
    if (mode == 9 || mode == 12) *nothing = true;
    return mode == 1 || mode == 3 || mode == 5 || mode == 11 || mode == 13 ? mode : 0;
}

} // namespace

void RefDrawQuadTT(BmpT& dst, const BmpT& src, const RefQuad& q) {
    bool nothing;
    const int mode = QuadMode(q, &nothing);
    if (nothing || src.width <= 0 || src.height <= 0) return;
    const int L = LevelIndex(q.level);
    const bool neutral = Neutral(q.tone);
    QuadPixels(dst, q, [&](int x, int y, int64_t u, int64_t v) {
        const Px s =
            GetT(src, std::clamp<int64_t>(u, 0, src.width - 1), std::clamp<int64_t>(v, 0, src.height - 1));
        if (q.key != -1 && Value32(s) == uint32_t(q.key)) return;
        Px d = GetT(dst, x, y);
        auto lt = [&](int ch) { return neutral ? s.c[ch] : RefLight(Lv(q.tone, ch), s.c[ch]); };
        if ((mode == 1 || mode == 3) && neutral && Mmx()) {
            // Packed: all four bytes with saturation.
            for (int ch = 0; ch < 4; ch++)
                d.c[ch] = mode == 1 ? std::min(255, d.c[ch] + s.c[ch]) : std::max(0, d.c[ch] - s.c[ch]);
            PutT(dst, x, y, d);
            return;
        }
        switch (mode) {
        case 11:
            for (int ch = 0; ch < 3; ch++) d.c[ch] = RefMul(256 - L, d.c[ch]) + RefMul(L, lt(ch));
            break;
        case 13:
            if (!RefMeshDrawn(L, y, x)) return;
            d = neutral ? s : Toned(q.tone, s);
            break;
        default:
            if (!AddSubLight(mode, &d, lt)) d = neutral ? s : Toned(q.tone, s);
            break;
        }
        PutT(dst, x, y, d);
    });
}

void RefDrawQuadTB(BmpT& dst, const BmpB& src, const RefQuad& q) {
    bool nothing;
    const int mode = QuadMode(q, &nothing);
    if (nothing || src.width <= 0 || src.height <= 0) return;
    int m = q.mode;
    if ((m == 11 || m == 13) && LevelIndex(q.level) == 256) m = 0;
    uint8_t pal[1024];
    RefPaletteT(src.palette, m, q.level, q.tone, pal);
    const int L = LevelIndex(q.level);
    QuadPixels(dst, q, [&](int x, int y, int64_t u, int64_t v) {
        const int index =
            IndexB(src, std::clamp<int64_t>(u, 0, src.width - 1), std::clamp<int64_t>(v, 0, src.height - 1));
        if (q.key != -1 && index == q.key) return;
        const Px p = Entry(pal, index);
        Px d = GetT(dst, x, y);
        if ((mode == 1 || mode == 3) && Mmx()) {
            // Packed: all four bytes with saturation, the palette entry's fourth byte included.
            for (int ch = 0; ch < 4; ch++)
                d.c[ch] = mode == 1 ? std::min(255, d.c[ch] + p.c[ch]) : std::max(0, d.c[ch] - p.c[ch]);
            PutT(dst, x, y, d);
            return;
        }
        if (mode != 11) {
            if (!PaletteRule(mode, RefMeshDrawn(L, y, x), &d, p)) return;
        } else {
            for (int ch = 0; ch < 3; ch++) d.c[ch] = RefMul(256 - L, d.c[ch]) + p.c[ch];
        }
        PutT(dst, x, y, d);
    });
}

} // namespace tk
