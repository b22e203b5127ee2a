// The rectangle walk and the pixel helpers shared by the spans onto 32-bit targets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/display/drawparam.h"
#include "engine/display/tables.h"

namespace tt {

enum KeyKind { KEY_OPAQUE, KEY_ALPHA, KEY_COLOUR };

inline KeyKind KindOf(int32_t key) {
    return key == -1 ? KEY_OPAQUE : key == -2 ? KEY_ALPHA : KEY_COLOUR;
}

inline int Clamp255(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : int(v);
}

inline bool Neutral(const ColourTriple& c) {
    return c.r == 128 && c.g == 128 && c.b == 128;
}
inline bool AllZero(const ColourTriple& c) {
    return c.r == 0 && c.g == 0 && c.b == 0;
}

// Low 24 bits and the whole value of a pixel.
inline uint32_t Value24(const uint8_t* s) {
    return uint32_t(s[0]) | uint32_t(s[1]) << 8 | uint32_t(s[2]) << 16;
}
inline uint32_t Value32(const uint8_t* s) {
    return Value24(s) | uint32_t(s[3]) << 24;
}
inline void Put4(uint8_t* d, const uint8_t* s) {
    std::memcpy(d, s, 4);
}

// The per-call table view: brightness rows of B, G, R and the level.
struct Ctx {
    const DrawTables* t;
    const uint8_t* light[3];
    int L;
    int Mul(int i, int v) const { return t->WeightTable[i][v]; }
    int Div(int a, int v) const { return t->DivideTable[a][v]; }
    int Sat(int v) const { return t->AddClampTable[v]; }
};

inline Ctx CtxOf(const DrawParam* p) {
    Ctx c;
    c.t = DrwTables;
    c.light[0] = c.t->LightTable[Clamp255(p->colour[0].b)];
    c.light[1] = c.t->LightTable[Clamp255(p->colour[0].g)];
    c.light[2] = c.t->LightTable[Clamp255(p->colour[0].r)];
    c.L = p->level > 256 ? 256 : p->level;
    return c;
}

// A neutral pixel under a key kind: copied whole when opaque or not the key colour; under the alpha plane a
// partial pixel is composed over the target (premultiplied, saturating) and a clear one left out.
inline void CopyKeyed(const Ctx& c, KeyKind kind, uint32_t key, uint8_t* d, const uint8_t* s) {
    if (kind == KEY_ALPHA) {
        const int a = s[3];
        if (a == 255) {
            Put4(d, s);
        } else if (a != 0) {
            for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(c.Sat(c.Mul(255 - a, d[ch]) + s[ch]));
        }
    } else if (kind == KEY_OPAQUE || Value24(s) != key) {
        Put4(d, s);
    }
}

// Where a span starts in both images and how it steps (the shared mechanics: the source from
// DRW_SrcStartIndex, mirrored inside the source rectangle).
struct Walk {
    uint8_t* dst;
    ptrdiff_t dstRow; // bytes a target row
    const uint8_t* src;
    ptrdiff_t srcStep, srcRow; // bytes a source pixel and a source row, signed by the flags
    int32_t w, h;
    int64_t srcIndex;        // index of the first source pixel
    int64_t idxStep, idxRow; // the same steps in pixels
    int64_t srcPixels;       // pixels of the source image
};

inline Walk WalkOf(const DrawParam* p, int bpp) {
    BmpT* d = p->dst.T();
    int32_t W, H;
    DRW_ImageSize(p->srcFormat, p->src, &W, &H);
    Walk g;
    g.dst = d->pixels + (ptrdiff_t(p->dstPt[0].y) * d->width + p->dstPt[0].x) * 4;
    g.dstRow = ptrdiff_t(d->width) * 4;
    g.srcIndex = DRW_SrcStartIndex(p);
    g.idxStep = (p->flags & DRW_FLIP_X) ? -1 : 1;
    g.idxRow = (p->flags & DRW_FLIP_Y) ? -int64_t(W) : int64_t(W);
    g.srcStep = ptrdiff_t(g.idxStep) * bpp;
    g.srcRow = ptrdiff_t(g.idxRow) * bpp;
    const uint8_t* base = p->srcFormat == DRW_FMT_T ? p->src.T()->pixels : p->src.B()->pixels;
    g.src = base + g.srcIndex * bpp;
    g.w = p->width;
    g.h = p->height;
    g.srcPixels = int64_t(W) * H;
    return g;
}

// The record's rectangle and its source walk lie inside the target and the image.
inline bool WalkInside(int32_t s, int32_t n, int32_t sn, bool mirrored, int32_t image) {
    const int64_t first = mirrored ? int64_t(s) + sn - n : s;
    return first >= 0 && first + n <= image;
}
inline bool RecordInside(const DrawParam& p, int32_t tw, int32_t th, int32_t iw, int32_t ih) {
    return p.dstPt[0].x >= 0 && p.dstPt[0].y >= 0 && int64_t(p.dstPt[0].x) + p.width <= tw &&
           int64_t(p.dstPt[0].y) + p.height <= th &&
           WalkInside(p.srcPt[0].x, p.width, p.srcWidth, p.flags & DRW_FLIP_X, iw) &&
           WalkInside(p.srcPt[0].y, p.height, p.srcHeight, p.flags & DRW_FLIP_Y, ih);
}

} // namespace tt
