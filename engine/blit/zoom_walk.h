// The sampling walk shared by the scaled spans: the integer error accumulator that steps the source by the
// quotient and remainder of the unclipped sizes, bounded so that no read leaves the source image and no
// write leaves the target.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/blit/zoom.h"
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

// Walks the rectangle: px(d, s, i, j) draws target pixel d (bpp bytes) from source pixel index s, at row i
// and column j of the clipped rectangle. The column walk is stepped once per call into a table of offsets
// from the row's start. Pure spans (whose pixels depend on the source only) copy the previous drawn row when
// the next row samples the same source row.
template <bool Pure, class Px> inline void Rows(const Walk& g, int32_t step, Px px) {
    const int32_t n = g.jHi - g.jLo;
    int32_t local[1024];
    std::vector<int32_t> heap;
    int32_t* off = local;
    if (n > 1024) {
        heap.resize(size_t(n));
        off = heap.data();
    }
    // Every sampled column lies inside the source image, so the offsets fit.
    ColumnOffsets(g, off);
    uint8_t* drow = g.dst;
    int64_t srow = g.rowStart, ey = g.ey0;
    const bool reuse = Pure && DRW_FastPathsZOOM();
    const uint8_t* last = nullptr;
    int64_t lastRow = 0;
    const size_t rowBytes = size_t(n) * size_t(g.bpp);
    for (int32_t i = g.iLo; i < g.iHi; i++) {
        if (!RowSkipped(step, g.dy + i)) {
            if (reuse && last && lastRow == srow) {
                std::memcpy(drow, last, rowBytes);
            } else {
                uint8_t* d = drow;
                for (int32_t k = 0; k < n; k++, d += g.bpp) px(d, srow + off[k], i, g.jLo + k);
                if (reuse) {
                    last = drow;
                    lastRow = srow;
                }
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

} // namespace zoom
