// Triangles and quadrilaterals with a colour at every corner (gouraud shading) at three target depths.
//
// With the packed paths (engine/blit/packed.h) the fill and Blend rows at 24 and 32 bits and the Add and Sub
// rows at 32 bits step each channel in 8.8 fixed point: the integer step and, per pixel, a fraction of
// trunc(r * 256 / len) whose carry moves the value by one more, so a value can trail the exact stepping by
// one. Their Blend steps the end colours premultiplied (c * L >> 8) and adds them to (256 - L) * d >> 8, at
// 32 bits on the fourth byte too.
#include "engine/blit/prim/prim.h"

#include <algorithm>
#include <cstdlib>

#include "engine/blit/packed.h"
#include "engine/blit/prim/poly_frame.h"
#include "engine/blit/prim/pixel_rules.h"
#include "engine/shell/services/dbg.h"

namespace {

struct Corner {
    int32_t x, y, c[3]; // c: R, G, B
};

// A channel stepped across a row of len pixels: after each pixel the value moves by s, the error by r, and
// when the error reaches len the value moves by sigma more.
struct Step {
    int64_t v, s, r, err, len;
    int sigma;
    void Next() {
        v += s;
        err += r;
        if (err >= len) {
            v += sigma;
            err -= len;
        }
    }
};

// One visible row: pixels xs..xe-1 of a row from left x (colour lc) to right x (colour rc), len > 0.
struct Row {
    int32_t y, xs, xe;
    int64_t len;
    Step ch[3]; // B, G, R
    int32_t lx;
    int lc[3], rc[3]; // B, G, R
};

// The packed stepping of a channel from colour a at the row's left end to b at its right end: the value at
// pixel xs, then per pixel the integer step and a fraction in 256ths.
struct Step88 {
    int64_t v, s;
    int32_t f, frac = 0;
    int sigma;
    Step88(int a, int b, const Row& row) {
        const int64_t diff = b - a;
        v = a + (int64_t(row.xs) - row.lx) * diff / row.len;
        s = diff / row.len;
        f = int32_t(std::llabs(diff) % row.len * 256 / row.len);
        sigma = diff < 0 ? -1 : 1;
    }
    void Next() {
        v += s;
        frac += f;
        if (frac >= 256) {
            v += sigma;
            frac -= 256;
        }
    }
};

// Walks the outline (corners in outline order) and calls paint(op, level, row) for every row with pixels.
template <class Paint>
void DrawGouraud(int32_t w, int32_t h, const ClipBox* clip, const Corner* p, int n, uint32_t modeLevel,
                 Paint paint) {
    const PrmMode m = PRM_SplitMode(modeLevel);
    const PrmOp op = PRM_ShapeOp(m);
    if (op == PRM_OP_NONE) return;
    PrmPolyFrame f;
    const int32_t ys[4] = {p[0].y, p[1].y, p[2].y, n > 3 ? p[3].y : p[0].y};
    if (!f.Begin(w, h, clip, ys, n)) return;
    const ClipBox box = f.WalkBox();
    for (int i = 0; i < n; i++) {
        const Corner& a = p[i];
        const Corner& b = p[(i + 1) % n];
        DRW_WalkEdgeRGB(a.x, f.Rel(a.y), a.c[0], a.c[1], a.c[2], b.x, f.Rel(b.y), b.c[0], b.c[1], b.c[2],
                        &box, f.left.data(), f.right.data(), f.rows);
    }
    for (int32_t k = 0; k < f.rows; k++) {
        Row row;
        if (!f.Span(k, &row.xs, &row.xe)) continue;
        const EdgeSpan& l = f.left[size_t(k)];
        const EdgeSpan& r = f.right[size_t(k)];
        row.y = f.first + k;
        row.len = int64_t(r.x) - l.x;
        row.lx = l.x;
        const int lc[3] = {l.col.b, l.col.g, l.col.r}, rc[3] = {r.col.b, r.col.g, r.col.r};
        std::copy(lc, lc + 3, row.lc);
        std::copy(rc, rc + 3, row.rc);
        for (int c = 0; c < 3; c++) {
            const int64_t diff = rc[c] - lc[c];
            row.ch[c] = {lc[c] + (int64_t(row.xs) - l.x) * diff / row.len,
                         diff / row.len,
                         std::llabs(diff) % row.len,
                         0,
                         row.len,
                         diff < 0 ? -1 : 1};
        }
        paint(op, m.level, row);
    }
}

bool NoPixels(const void* pixels, int32_t w, int32_t h) {
    if (pixels && w > 0 && h > 0) return false;
    DBG_Print("描画領域がありません\n");
    return true;
}

// The premultiplied value P = c * L / 256 of a channel, stepped on its own across the row.
struct Premul {
    int64_t p, k, w, err, len;
    int sigma;
    Premul(const Step& c, int32_t L) : len(c.len), sigma(c.sigma) {
        p = c.v * L / 256;
        err = len * ((c.v * L) % 256) / 256;
        k = c.s * L / 256;
        w = c.r * L / 256 + len * std::llabs((c.s * L) % 256) / 256;
        if (w >= len) {
            k += sigma;
            w -= len;
        }
    }
    void Next() {
        p += k;
        err += w;
        if (err >= len) {
            p += sigma;
            err -= len;
        }
    }
};

// The packed rows: fill, Blend, and at 32 bits Add and Sub; false for the other operations.
template <int kBytes> bool PackedBytes(uint8_t* p, int32_t n, PrmOp op, int32_t L, const Row& row) {
    const bool blend = op == PRM_OP_BLEND;
    if (!(op == PRM_OP_FILL || blend || (kBytes == 4 && (op == PRM_OP_ADD || op == PRM_OP_SUB))))
        return false;
    int a[3], b[3];
    for (int c = 0; c < 3; c++) {
        a[c] = blend ? (row.lc[c] * L) >> 8 : row.lc[c];
        b[c] = blend ? (row.rc[c] * L) >> 8 : row.rc[c];
    }
    Step88 ch[3] = {Step88(a[0], b[0], row), Step88(a[1], b[1], row), Step88(a[2], b[2], row)};
    const int keep = 256 - L;
    for (int32_t k = 0; k < n; k++, p += kBytes) {
        for (int c = 0; c < 3; c++) {
            const int v = int(ch[c].v);
            switch (op) {
            case PRM_OP_BLEND:
                p[c] = uint8_t(std::min(v + ((keep * p[c]) >> 8), 255));
                break;
            case PRM_OP_ADD:
                p[c] = uint8_t(std::min(p[c] + v, 255));
                break;
            case PRM_OP_SUB:
                p[c] = uint8_t(std::max(p[c] - v, 0));
                break;
            default:
                p[c] = uint8_t(v);
                break;
            }
            ch[c].Next();
        }
        if constexpr (kBytes == 4) {
            if (op == PRM_OP_FILL) p[3] = 0;
            if (blend) p[3] = uint8_t((keep * p[3]) >> 8);
        }
    }
    return true;
}

template <int kBytes> void PaintBytes(uint8_t* pixels, int32_t width, PrmOp op, int32_t L, Row& row) {
    const DrawTables& t = *DrwTables;
    uint8_t* p = pixels + (int64_t(row.y) * width + row.xs) * kBytes;
    const int32_t n = row.xe - row.xs;
    if (DRW_PackedPaths() && PackedBytes<kBytes>(p, n, op, L, row)) return;
    if (op == PRM_OP_BLEND && kBytes == 3) {
        // 24 bits: P + (256 - L) * d >> 8, with P stepped as a premultiplied value of its own.
        Premul pm[3] = {Premul(row.ch[0], L), Premul(row.ch[1], L), Premul(row.ch[2], L)};
        const uint8_t* keep = t.WeightTable[256 - L];
        for (int32_t k = 0; k < n; k++, p += kBytes)
            for (int c = 0; c < 3; c++) {
                p[c] = uint8_t(std::clamp<int64_t>(pm[c].p + keep[p[c]], 0, 255));
                pm[c].Next();
            }
        return;
    }
    PRM_WithOp(op, [&]<PrmOp O>() {
        for (int32_t k = 0; k < n; k++, p += kBytes) {
            const uint8_t c[3] = {uint8_t(row.ch[0].v), uint8_t(row.ch[1].v), uint8_t(row.ch[2].v)};
            PRM_PixelBytes<O, kBytes>(p, c, L, t);
            row.ch[0].Next(), row.ch[1].Next(), row.ch[2].Next();
        }
    });
}

int32_t GouraudF(BmpF* dst, const Corner* p, int n, const ClipBox* clip, uint32_t modeLevel) {
    if (NoPixels(dst ? dst->pixels : nullptr, dst ? dst->width : 0, dst ? dst->height : 0)) return 0;
    DrawGouraud(dst->width, dst->height, clip, p, n, modeLevel,
                [&](PrmOp op, int32_t L, Row& row) { PaintBytes<3>(dst->pixels, dst->width, op, L, row); });
    return 1;
}

int32_t GouraudT(BmpT* dst, const Corner* p, int n, const ClipBox* clip, uint32_t modeLevel) {
    if (NoPixels(dst ? dst->pixels : nullptr, dst ? dst->width : 0, dst ? dst->height : 0)) return 0;
    DrawGouraud(dst->width, dst->height, clip, p, n, modeLevel,
                [&](PrmOp op, int32_t L, Row& row) { PaintBytes<4>(dst->pixels, dst->width, op, L, row); });
    return 1;
}

// 16 bits: each field holds the 24-bit stepping's channel without its dropped low bits; Blend's colour part
// is that field value * (L/8) >> 5.
int32_t GouraudH(BmpH* dst, const Corner* p, int n, const ClipBox* clip, uint32_t modeLevel) {
    if (NoPixels(dst ? dst->pixels : nullptr, dst ? dst->width : 0, dst ? dst->height : 0)) return 0;
    const DrawTables& t = *DrwTables;
    const FormatH& f = FmtH;
    DrawGouraud(dst->width, dst->height, clip, p, n, modeLevel, [&](PrmOp op, int32_t L, Row& row) {
        uint16_t* px = dst->pixels + int64_t(row.y) * dst->width + row.xs;
        const int32_t count = row.xe - row.xs;
        const uint32_t weight = uint32_t(L / 8);
        PRM_WithOp(op, [&]<PrmOp O>() {
            for (int32_t k = 0; k < count; k++) {
                const int32_t b = int32_t(row.ch[0].v), g = int32_t(row.ch[1].v), r = int32_t(row.ch[2].v);
                PrmColourH c = {PRM_PackH(r, g, b, t), r, g, b, 0, 32 - weight};
                if constexpr (O == PRM_OP_BLEND)
                    c.part = uint16_t((((uint32_t(r) >> f.lossR) * weight) >> 5) << f.posR |
                                      (((uint32_t(g) >> f.lossG) * weight) >> 5) << f.posG |
                                      (((uint32_t(b) >> f.lossB) * weight) >> 5) << f.posB);
                px[k] = PRM_PixelH<O>(px[k], c, t);
                row.ch[0].Next(), row.ch[1].Next(), row.ch[2].Next();
            }
        });
    });
    return 1;
}

Corner C(int32_t x, int32_t y, int32_t r, int32_t g, int32_t b) {
    return {x, y, {PRM_Channel(r), PRM_Channel(g), PRM_Channel(b)}};
}

} // namespace

#define PRM_GTRI_ARGS                                                                                        \
    int32_t x0, int32_t y0, int32_t r0, int32_t g0, int32_t b0, int32_t x1, int32_t y1, int32_t r1,          \
        int32_t g1, int32_t b1, int32_t x2, int32_t y2, int32_t r2, int32_t g2, int32_t b2
#define PRM_GTRI_CORNERS                                                                                     \
    { C(x0, y0, r0, g0, b0), C(x1, y1, r1, g1, b1), C(x2, y2, r2, g2, b2) }
// Quadrilateral corners kept in outline order p0, p1, p3, p2.
#define PRM_GQUAD_CORNERS                                                                                    \
    { C(x0, y0, r0, g0, b0), C(x1, y1, r1, g1, b1), C(x3, y3, r3, g3, b3), C(x2, y2, r2, g2, b2) }

int32_t PRM_DrawGTri_H(BmpH* dst, PRM_GTRI_ARGS, const ClipBox* clip, uint32_t modeLevel) {
    const Corner p[3] = PRM_GTRI_CORNERS;
    return GouraudH(dst, p, 3, clip, modeLevel);
}
int32_t PRM_DrawGTri_F(BmpF* dst, PRM_GTRI_ARGS, const ClipBox* clip, uint32_t modeLevel) {
    const Corner p[3] = PRM_GTRI_CORNERS;
    return GouraudF(dst, p, 3, clip, modeLevel);
}
int32_t PRM_DrawGTri_T(BmpT* dst, PRM_GTRI_ARGS, const ClipBox* clip, uint32_t modeLevel) {
    const Corner p[3] = PRM_GTRI_CORNERS;
    return GouraudT(dst, p, 3, clip, modeLevel);
}
int32_t PRM_DrawGQuad_H(BmpH* dst, PRM_GTRI_ARGS, int32_t x3, int32_t y3, int32_t r3, int32_t g3, int32_t b3,
                        const ClipBox* clip, uint32_t modeLevel) {
    const Corner p[4] = PRM_GQUAD_CORNERS;
    return GouraudH(dst, p, 4, clip, modeLevel);
}
int32_t PRM_DrawGQuad_F(BmpF* dst, PRM_GTRI_ARGS, int32_t x3, int32_t y3, int32_t r3, int32_t g3, int32_t b3,
                        const ClipBox* clip, uint32_t modeLevel) {
    const Corner p[4] = PRM_GQUAD_CORNERS;
    return GouraudF(dst, p, 4, clip, modeLevel);
}
int32_t PRM_DrawGQuad_T(BmpT* dst, PRM_GTRI_ARGS, int32_t x3, int32_t y3, int32_t r3, int32_t g3, int32_t b3,
                        const ClipBox* clip, uint32_t modeLevel) {
    const Corner p[4] = PRM_GQUAD_CORNERS;
    return GouraudT(dst, p, 4, clip, modeLevel);
}
