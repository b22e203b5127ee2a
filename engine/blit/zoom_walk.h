// The sampling walk shared by the scaled spans: the integer error accumulator that steps the source by the
// quotient and remainder of the unclipped sizes, bounded so that no read leaves the source image and no
// write leaves the target.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

#include "engine/blit/drawmode.h"
#include "engine/blit/palsrc.h"
#include "engine/blit/onto32/walk.h"
#include "engine/blit/onto24/zoom.h"
#include "engine/display/drawparam.h"
#include "engine/display/interlace.h"

namespace zoom {

struct Walk {
    uint8_t* dst = nullptr; // target pixel of rectangle row iLo, column jLo
    int64_t dstStride = 0;  // bytes a target row
    int32_t bpp = 3;        // bytes a target pixel
    int32_t dy = 0;         // target y of rectangle row 0
    int32_t jLo = 0, jHi = 0, iLo = 0, iHi = 0;
    int64_t rowStart = 0; // source pixel index (row * image width + column) sampled at (iLo, jLo)
    int64_t colStep = 0;  // q pixels in the column direction
    int64_t colDir = 0;   // one pixel in the column direction
    int64_t rowStep = 0;  // Q rows in the row direction, in pixels
    int64_t rowDir = 0;   // one row in the row direction, in pixels
    int64_t r = 0, W0 = 1, R = 0, H0 = 1; // remainders and their limits
    int64_t ex0 = 0, ey0 = 0;             // accumulators at column jLo and row iLo
};

// Floor of a / b for b > 0.
inline int64_t FloorDiv(__int128 a, int64_t b) {
    __int128 q = a / b;
    if (a % b != 0 && a < 0) q--;
    if (q > INT64_MAX) return INT64_MAX;
    if (q < -INT64_MAX) return -INT64_MAX;
    return int64_t(q);
}

// Columns j (0 <= j < n) of one axis that land inside [0, targetSize) from the rectangle's origin d and
// whose sample c0 + dir * floor((f + j*S)/Z) lies inside [0, imageSize). Sets [lo, hi); false when empty.
inline bool AxisRange(int64_t d, int64_t n, int64_t targetSize, int64_t c0, int64_t dir, int64_t imageSize,
                      int64_t f, int64_t S, int64_t Z, int32_t* lo, int32_t* hi) {
    int64_t a = d < 0 ? -d : 0;
    int64_t b = n < targetSize - d ? n : targetSize - d;
    // Sample offsets allowed: c0 + dir * o inside the image.
    int64_t oMin, oMax;
    if (dir > 0) {
        oMin = -c0;
        oMax = imageSize - 1 - c0;
    } else {
        oMin = c0 - imageSize + 1;
        oMax = c0;
    }
    if (oMax < oMin) return false;
    // Smallest j with floor((f + j*S)/Z) >= oMin, largest with floor(...) <= oMax.
    const int64_t jMin = -FloorDiv(-(__int128(oMin) * Z - f), S);
    const int64_t jMax = FloorDiv((__int128(oMax) + 1) * Z - f - 1, S);
    if (jMin > a) a = jMin;
    if (jMax + 1 < b) b = jMax + 1;
    if (a >= b) return false;
    *lo = int32_t(a);
    *hi = int32_t(b);
    return true;
}

// Sets up the walk of the clipped rectangle of p over a source image of imgW x imgH pixels; false when no
// pixel is left (a size <= 0, an empty rectangle, or a rectangle wholly outside either image).
// The target is tw x th pixels of bpp bytes each.
inline bool SetupAt(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                    int32_t fy, uint8_t* pixels, int32_t tw, int32_t th, int32_t bpp, int32_t imgW,
                    int32_t imgH, Walk* g) {
    if (W0 <= 0 || H0 <= 0 || S0 <= 0 || T0 <= 0) return false;
    if (!pixels || tw <= 0 || th <= 0 || imgW <= 0 || imgH <= 0) return false;
    // The remainders are below the sizes; a direct caller's stray value is held to that range.
    fx = fx < 0 ? 0 : fx >= W0 ? W0 - 1 : fx;
    fy = fy < 0 ? 0 : fy >= H0 ? H0 - 1 : fy;
    const int64_t w = p->width, h = p->height, sw = p->srcWidth, sh = p->srcHeight;
    if (w <= 0 || h <= 0 || sw <= 0 || sh <= 0) return false;
    const bool mx = p->flags & DRW_FLIP_X, my = p->flags & DRW_FLIP_Y;
    const int64_t c0 = mx ? int64_t(p->srcPt[0].x) + sw - 1 : p->srcPt[0].x;
    const int64_t r0 = my ? int64_t(p->srcPt[0].y) + sh - 1 : p->srcPt[0].y;
    const int64_t cd = mx ? -1 : 1, rd = my ? -1 : 1;
    const int64_t dx = p->dstPt[0].x, dy = p->dstPt[0].y;
    if (!AxisRange(dx, w, tw, c0, cd, imgW, fx, S0, W0, &g->jLo, &g->jHi)) return false;
    if (!AxisRange(dy, h, th, r0, rd, imgH, fy, T0, H0, &g->iLo, &g->iHi)) return false;

    const int64_t ax = int64_t(fx) + int64_t(g->jLo) * S0, ay = int64_t(fy) + int64_t(g->iLo) * T0;
    const int64_t oj = FloorDiv(ax, W0), oi = FloorDiv(ay, H0);
    g->ex0 = ax - oj * W0;
    g->ey0 = ay - oi * H0;
    g->W0 = W0;
    g->H0 = H0;
    g->r = S0 % W0;
    g->R = T0 % H0;
    g->colDir = cd;
    g->colStep = cd * (S0 / W0);
    g->rowDir = rd * imgW;
    g->rowStep = rd * (T0 / H0) * imgW;
    g->rowStart = (r0 + rd * oi) * imgW + c0 + cd * oj;
    g->bpp = bpp;
    g->dstStride = int64_t(tw) * bpp;
    g->dy = p->dstPt[0].y;
    g->dst = pixels + ((dy + g->iLo) * tw + dx + g->jLo) * bpp;
    return true;
}

inline bool Setup(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy,
                  BmpF* target, int32_t imgW, int32_t imgH, Walk* g) {
    if (!target) return false;
    return SetupAt(p, W0, H0, S0, T0, fx, fy, target->pixels, target->width, target->height, 3, imgW, imgH,
                   g);
}
inline bool Setup(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy,
                  BmpT* target, int32_t imgW, int32_t imgH, Walk* g) {
    if (!target) return false;
    return SetupAt(p, W0, H0, S0, T0, fx, fy, target->pixels, target->width, target->height, 4, imgW, imgH,
                   g);
}

// True when the interlace step leaves target row y out (a step of 0 or below draws every row).
inline bool RowSkipped(int32_t step, int32_t y) {
    return step > 0 && DRW_InterlaceSkipsRow(step, y);
}

// The source offset of every column of the clipped rectangle from its row's start, in pixels: the column
// walk stepped once per column.
template <class T> inline void ColumnOffsets(const Walk& g, T* off) {
    int64_t s = 0, ex = g.ex0;
    for (int32_t k = 0; k < g.jHi - g.jLo; k++) {
        off[k] = T(s);
        s += g.colStep;
        ex += g.r;
        if (ex >= g.W0) {
            ex -= g.W0;
            s += g.colDir;
        }
    }
}

// The column offsets of a walk, held on the stack up to 1024 columns.
template <class T> struct Columns {
    T local[1024];
    std::vector<T> heap;
    T* off = local;
    explicit Columns(const Walk& g) {
        const int32_t n = g.jHi - g.jLo;
        if (n > 1024) {
            heap.resize(size_t(n));
            off = heap.data();
        }
        ColumnOffsets(g, off);
    }
};

// Walks the rows of the rectangle: row(d, srow, i) draws rectangle row i into d from the source row whose
// sample at column jLo is pixel srow. Rows the interlace step leaves out are passed over; with reuse, a row
// that samples the source row of the last drawn one is copied from it.
template <class Row> inline void RowWalk(const Walk& g, int32_t step, bool reuse, Row row) {
    uint8_t* drow = g.dst;
    int64_t srow = g.rowStart, ey = g.ey0;
    const uint8_t* last = nullptr;
    int64_t lastRow = 0;
    const size_t rowBytes = size_t(g.jHi - g.jLo) * size_t(g.bpp);
    for (int32_t i = g.iLo; i < g.iHi; i++) {
        if (!RowSkipped(step, g.dy + i)) {
            if (reuse && last && lastRow == srow) {
                std::memcpy(drow, last, rowBytes);
            } else {
                row(drow, srow, i);
                last = drow;
                lastRow = srow;
            }
        }
        drow += g.dstStride;
        srow += g.rowStep;
        ey += g.R;
        if (ey >= g.H0) {
            ey -= g.H0;
            srow += g.rowDir;
        }
    }
}

// Walks the rectangle: px(d, s, i, j) draws target pixel d (bpp bytes) from source pixel index s, at row i
// and column j of the clipped rectangle. The column walk is stepped once per call into a table of offsets
// from the row's start. Pure spans (whose pixels depend on the source only) copy the previous drawn row when
// the next row samples the same source row.
template <bool Pure, class Px> inline void Rows(const Walk& g, int32_t step, Px px) {
    const int32_t n = g.jHi - g.jLo;
    // Every sampled column lies inside the source image, so the offsets fit.
    const Columns<int32_t> cols(g);
    const int32_t* off = cols.off;
    RowWalk(g, step, Pure && DRW_FastPathsZOOM(), [&](uint8_t* d, int64_t srow, int32_t i) {
        for (int32_t k = 0; k < n; k++, d += g.bpp) px(d, srow + off[k], i, g.jLo + k);
    });
}

// Calls f.template operator()<A, B>() for the pair of flags, so that each span picks one loop per call.
template <class F> inline void Choose(bool a, bool b, F&& f) {
    if (a) {
        if (b)
            f.template operator()<true, true>();
        else
            f.template operator()<true, false>();
    } else {
        if (b)
            f.template operator()<false, true>();
        else
            f.template operator()<false, false>();
    }
}

// ---- the spans' shared steps --------------------------------------------------------------------------

// How a span treats the colour key: every pixel drawn, the alpha of each pixel, or a key value left out.
enum KeyKind { KEY_NONE, KEY_ALPHA, KEY_VALUE };

// Calls f.template operator()<N, K>() for the brightness flag (neutral) and the key kind, so that each span
// picks one loop per call.
template <class F> inline void ChooseKey(bool neutral, int kind, F&& f) {
    auto byKey = [&]<bool N>() {
        if (kind == KEY_NONE)
            f.template operator()<N, KEY_NONE>();
        else if (kind == KEY_ALPHA)
            f.template operator()<N, KEY_ALPHA>();
        else
            f.template operator()<N, KEY_VALUE>();
    };
    if (neutral)
        byKey.template operator()<true>();
    else
        byKey.template operator()<false>();
}

// A span over a 24- or 32-bit source: its pixels, the walk, the brightness rows and the key.
struct Sampled {
    const uint8_t* sp = nullptr;
    Walk g;
    tt::Ctx c{};
    bool neutral = true, black = false;
    int kind = KEY_NONE;
    uint32_t key = 0;
    int64_t count = 0; // the source image's pixels
};

// Sets up the span of p from src into target under the key kind; false when nothing is drawn.
template <class Src, class Target>
inline bool Prepare(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                    int32_t fy, const Src* src, Target* target, int kind, Sampled* c) {
    if (!src || !src->pixels) return false;
    if (!Setup(p, W0, H0, S0, T0, fx, fy, target, src->width, src->height, &c->g)) return false;
    c->sp = src->pixels;
    c->count = int64_t(src->width) * src->height;
    c->c = tt::CtxOf(p);
    c->neutral = tt::Neutral(p->colour[0]);
    c->black = tt::AllZero(p->colour[0]);
    c->kind = kind;
    c->key = uint32_t(p->colourKey);
    return true;
}

// The key kind of a 32-bit source: -1 none, -2 the alpha where the span has an alpha rule, else the value.
inline int KindOf32(int32_t key, bool alphaKey) {
    return key == -1 ? KEY_NONE : key == -2 && alphaKey ? KEY_ALPHA : KEY_VALUE;
}

// Toned source byte k of pixel q.
template <bool N> inline uint8_t Tone(const Sampled& c, const uint8_t* q, int k) {
    if constexpr (N)
        return q[k];
    else
        return c.c.light[k][q[k]];
}

// The pixel step of a source of Bpp bytes under key kind K: opaque<N>(d, q, i, j) for the pixels drawn
// opaque, blended<N>(d, q, a, i, j) for alpha 1..254 under the alpha key; a pixel whose value is the key, or
// whose alpha is 0, is left.
template <int Bpp, bool N, int K, class Opaque, class Blended>
inline auto PixelOf(const Sampled& c, const Opaque& opaque, const Blended& blended) {
    // Captured as used: a step without the alpha key never calls blended.
    return [&](uint8_t* d, int64_t s, int32_t i, int32_t j) {
        const uint8_t* q = c.sp + s * Bpp;
        if constexpr (K == KEY_VALUE) {
            if ((Bpp == 4 ? tt::Value32(q) : tt::Value24(q)) == c.key) return;
        }
        if constexpr (K == KEY_ALPHA && Bpp == 4) {
            const uint8_t a = q[3];
            if (a == 0) return;
            if (a != 255) {
                blended.template operator()<N>(d, q, a, i, j);
                return;
            }
        }
        opaque.template operator()<N>(d, q, i, j);
    };
}

// Runs the span through PixelOf, one loop per brightness and key kind. Pure opaque rules read only the
// source; under PureToned their toned pixels do too.
template <int Bpp, bool Pure, bool PureToned = Pure, class Opaque, class Blended>
inline void Run(const Sampled& c, int32_t step, const Opaque& opaque, const Blended& blended) {
    ChooseKey(c.neutral, c.kind, [&]<bool N, int K>() {
        Rows<Pure && K == KEY_NONE && (N || PureToned)>(c.g, step, PixelOf<Bpp, N, K>(c, opaque, blended));
    });
}

// The opaque rule d = f(d, s) on B, G and R, s the toned source byte.
template <class F> inline auto Channels(const Sampled& c, F f) {
    return [&c, f]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) {
        for (int k = 0; k < 3; k++) d[k] = uint8_t(f(d[k], Tone<N>(c, q, k)));
    };
}

// The rule on the pixels the mesh pattern of level L draws.
template <class Rule> inline auto Meshed(int32_t L, const Rule& rule) {
    return [L, &rule]<bool N>(uint8_t* d, const uint8_t* q, int32_t i, int32_t j) {
        if (DRW_MeshBit(L, i, j)) rule.template operator()<N>(d, q, i, j);
    };
}

// The level rule of the spans that direct callers reach too: level 0 draws nothing and, where the span has
// copy, 256 draws by it. True when the span is done; *L holds the level index.
inline bool Leveled(const DrawParam* p, int32_t* L) {
    *L = DRW_LevelIndex(p->level);
    return *L == 0;
}
template <class Copy> inline bool Leveled(const DrawParam* p, int32_t* L, Copy copy) {
    if (Leveled(p, L)) return true;
    if (*L != 256) return false;
    copy();
    return true;
}

// The set-up of the Blend and Mesh spans: Leveled (with copy drawing level 256 where the span has one),
// then prepare(). The level index, or 0 when nothing is left to draw.
template <class Prepare, class Copy = std::nullptr_t>
inline int32_t PrepareLevel(const DrawParam* p, Prepare prepare, Copy copy = nullptr) {
    int32_t L;
    if constexpr (std::is_null_pointer_v<Copy>) {
        if (Leveled(p, &L)) return 0;
    } else {
        if (Leveled(p, &L, copy)) return 0;
    }
    return prepare() ? L : 0;
}

// The two weight rows of level index L: mul(256 - L, .) and mul(L, .).
struct Weights {
    const uint8_t* inverse;
    const uint8_t* level;
};
inline Weights WeightsOf(int32_t L) {
    return {DrwTables->WeightTable[256 - L], DrwTables->WeightTable[L]};
}

inline constexpr auto NoBlend = []<bool N = true>(uint8_t*, const uint8_t*, int, int32_t, int32_t){};

// A span over a palette source: its view (palette already toned), the walk and the key.
struct Indexed {
    const PaletteSource* src = nullptr;
    Walk g;
    bool black = false;
    int kind = KEY_NONE;
    int key = 0;
};

// Sets up the span of p from src into target: an index 0..255 is a key, -2 the alpha where the span has an
// alpha rule, and any other key matches nothing. False when nothing is drawn.
template <class Target>
inline bool Prepare(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                    int32_t fy, const PaletteSource& src, Target* target, bool alphaKey, Indexed* c) {
    if (!src.pixels || !src.palette) return false;
    if (!Setup(p, W0, H0, S0, T0, fx, fy, target, src.width, src.height, &c->g)) return false;
    c->src = &src;
    c->black = tt::AllZero(p->colour[0]);
    const int32_t key = p->colourKey;
    c->kind = key >= 0 && key <= 255 ? KEY_VALUE : key == -2 && alphaKey ? KEY_ALPHA : KEY_NONE;
    c->key = key;
    return true;
}

// Runs opaque(d, colour, i, j) and blended(d, colour, a, i, j) over the walk, one loop per key kind; the
// alpha is the plane's byte, or the fourth byte of the colour when the image has none.
template <bool Pure, class Opaque, class Blended>
inline void Run(const Indexed& c, const Opaque& opaque, const Blended& blended) {
    const uint8_t* pix = c.src->pixels;
    const uint8_t* alpha = c.src->alpha;
    const uint8_t* pal = c.src->palette;
    ChooseKey(true, c.kind, [&]<bool, int K>() {
        Rows<Pure && K == KEY_NONE>(c.g, 0, [&](uint8_t* d, int64_t s, int32_t i, int32_t j) {
            const int index = pix[s];
            const uint8_t* colour = pal + index * 4;
            if constexpr (K == KEY_VALUE) {
                if (index == c.key) return;
            }
            if constexpr (K == KEY_ALPHA) {
                const uint8_t a = alpha ? alpha[s] : colour[3];
                if (a == 0) return;
                if (a != 255) {
                    blended(d, colour, a, i, j);
                    return;
                }
            }
            opaque(d, colour, i, j);
        });
    });
}

// d = f(d, s) on B, G and R of every pixel the key lets through, s the palette colour.
template <class F> inline void RunChannels(const Indexed& c, F f) {
    Run<false>(
        c,
        [&](uint8_t* d, const uint8_t* s, int32_t, int32_t) {
            for (int k = 0; k < 3; k++) d[k] = uint8_t(f(d[k], s[k]));
        },
        NoBlend);
}

// The walk of the 2x doublers onto a 24-bit target: each source pixel (x, y) of the rectangle's rows and
// columns inside the image (imgW x imgH) gives the 2 x 2 target block at (dx + 2 j, dy + 2 i). Smoothing
// mixes each pixel of the block from the source pixel and its neighbours above or below and beside, (2 c + v
// + h)
// >> 2, over the rows 1..sh-2 only. at(x, y) is the colour (B, G, R) of a pixel inside the image, a neighbour
// outside it taking the edge pixel itself; put(d, b, g, r) writes the target pixel d, those outside the
// target left.
template <class At, class Put>
inline void DoubleWalk(BmpF* dst, int64_t dx, int64_t dy, int64_t sx, int64_t sy, int64_t sw, int64_t sh,
                       int64_t imgW, int64_t imgH, bool smooth, At at, Put put) {
    auto pixel = [&](int64_t x, int64_t y) {
        return at(std::clamp<int64_t>(x, 0, imgW - 1), std::clamp<int64_t>(y, 0, imgH - 1));
    };
    auto to = [&](int64_t x, int64_t y, int b, int g, int r) {
        if (x < 0 || y < 0 || x >= dst->width || y >= dst->height) return;
        put(dst->pixels + (y * dst->width + x) * 3, b, g, r);
    };
    const int64_t j0 = std::max<int64_t>(0, -sx), j1 = std::min<int64_t>(sw, imgW - sx);
    const int64_t i0 = std::max<int64_t>(smooth ? 1 : 0, -sy);
    const int64_t i1 = std::min<int64_t>(smooth ? sh - 1 : sh, imgH - sy);
    for (int64_t i = i0; i < i1; i++) {
        const int64_t y = sy + i, ty = dy + 2 * i;
        if (ty + 1 < 0 || ty >= dst->height) continue;
        for (int64_t j = j0; j < j1; j++) {
            const int64_t x = sx + j, tx = dx + 2 * j;
            const uint8_t* c = pixel(x, y);
            if (!smooth) {
                for (int k = 0; k < 4; k++) to(tx + (k & 1), ty + (k >> 1), c[0], c[1], c[2]);
                continue;
            }
            const uint8_t *u = pixel(x, y - 1), *dn = pixel(x, y + 1), *lf = pixel(x - 1, y),
                          *rt = pixel(x + 1, y);
            auto mix = [c](const uint8_t* v, const uint8_t* hz, int k) {
                return (2 * c[k] + v[k] + hz[k]) >> 2;
            };
            to(tx, ty, mix(u, lf, 0), mix(u, lf, 1), mix(u, lf, 2));
            to(tx + 1, ty, mix(u, rt, 0), mix(u, rt, 1), mix(u, rt, 2));
            to(tx, ty + 1, mix(dn, lf, 0), mix(dn, lf, 1), mix(dn, lf, 2));
            to(tx + 1, ty + 1, mix(dn, rt, 0), mix(dn, rt, 1), mix(dn, rt, 2));
        }
    }
}

// The per-channel spans over a palette source: d = f(d, s) with s the palette colour; with skipBlack (Add
// and Sub) nothing is drawn at black.
template <class Target, class F>
inline int32_t ChannelSpan(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                           int32_t fy, const PaletteSource& src, Target* target, bool skipBlack, F f) {
    Indexed c;
    if (Prepare(p, W0, H0, S0, T0, fx, fy, src, target, false, &c) && !(skipBlack && c.black))
        RunChannels(c, f);
    return 1;
}

// PrepareLevel over a palette source.
template <class Target, class Copy = std::nullptr_t>
inline int32_t PrepareLevel(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy, const PaletteSource& src, Target* target, bool alphaKey, Indexed* c,
                            Copy copy = nullptr) {
    return PrepareLevel(
        p, [&] { return Prepare(p, W0, H0, S0, T0, fx, fy, src, target, alphaKey, c); }, copy);
}

// ---- the dispatchers' shared steps --------------------------------------------------------------------

// The scale of a draw: the sizes before clipping and the remainders the clipper returns.
struct Scale {
    int32_t W0, H0, S0, T0, fx, fy;
};

// Checks, clipping with the remainders and the level rule of Blend and Mesh. 1 when the span is to run (p
// clipped, s filled, the mode turned to Copy at level 256); otherwise *result holds the dispatcher's result.
// With setFormats the record takes the formats, else they must be its own.
int32_t Enter(DrawParam* p, int32_t dstFormat, int32_t srcFormat, bool setFormats, const char* name, Scale* s,
              int32_t* result);

// A dispatcher: the entry step, then draw(s) with the scale of the clipped record.
template <class Draw>
inline int32_t Dispatch(DrawParam* p, int32_t dstFormat, int32_t srcFormat, bool setFormats, const char* name,
                        Draw draw) {
    Scale s;
    int32_t result;
    if (!Enter(p, dstFormat, srcFormat, setFormats, name, &s, &result)) return result;
    draw(s);
    return 1;
}

// The palette pre-pass of the palette families (keepFourthOnNega as DRW_PreparePalette takes it), then the
// span through the prepared palette.
template <class Span>
inline void Paletted(const DrawParam* p, const Scale& s, bool keepFourthOnNega, Span span) {
    PaletteSource src = DRW_PaletteSourceOf(*p->src.B());
    if (!src.palette) return;
    uint8_t work[1024];
    DRW_PreparePalette(&src, p->mode, p->level, p->colour[0], keepFourthOnNega, work);
    span(p, s.W0, s.H0, s.S0, s.T0, s.fx, s.fy, src);
}

// The spans of a family by mode; an entry left empty is drawn by copy.
template <class S> struct SpanSet {
    S copy{}, add{}, sub{}, dstMix{}, hardLight{}, nega{}, blend{}, mono{}, mesh{};
};
template <class S> inline S SpanFor(const SpanSet<S>& set, int32_t mode) {
    const S none{};
    const S s = mode == DRAW_ADD         ? set.add
                : mode == DRAW_SUB       ? set.sub
                : mode == DRAW_DSTMIX    ? set.dstMix
                : mode == DRAW_HARDLIGHT ? set.hardLight
                : mode == DRAW_NEGA      ? set.nega
                : mode == DRAW_BLEND     ? set.blend
                : mode == DRAW_MONO      ? set.mono
                : mode == DRAW_MESH      ? set.mesh
                                         : none;
    return s == none ? set.copy : s;
}

} // namespace zoom
