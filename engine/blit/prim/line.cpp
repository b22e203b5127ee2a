// One-pixel lines, one colour or shaded end to end, at three target depths.
#include "engine/blit/prim/prim.h"

#include <cstdlib>
#include <cstring>

#include "engine/blit/prim/pixel_rules.h"
#include "engine/shell/services/dbg.h"

namespace {

// Calls visit(x, y) for the max(nx, ny) pixels from (x0, y0) to (x1, y1) in run slices: a shallow line
// draws along each of its ny rows while the running sum is below nx (adding ny per pixel), then takes nx
// from the sum; a steep line the same with the axes swapped. The first slice is never shorter than the rest.
template <class Visit> void Slices(int32_t x0, int32_t y0, int32_t x1, int32_t y1, Visit visit) {
    const int64_t nx = std::llabs(int64_t(x1) - x0) + 1, ny = std::llabs(int64_t(y1) - y0) + 1;
    const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    int64_t x = x0, y = y0, sum = 0;
    if (nx < ny) {
        for (int64_t col = 0; col < nx; col++, x += sx) {
            for (; sum < ny; sum += nx, y += sy) visit(x, y);
            sum -= ny;
        }
    } else {
        for (int64_t row = 0; row < ny; row++, y += sy) {
            for (; sum < nx; sum += ny, x += sx) visit(x, y);
            sum -= nx;
        }
    }
}

// A colour channel stepped over the n pixels of a line: after each pixel the value moves by s, the error
// by r, and when the error exceeds n the value moves by sigma more.
struct ColourStep {
    int64_t v, s, r, err, n;
    int sigma;
    ColourStep(int64_t c0, int64_t c1, int64_t pixels)
        : v(c0), s((c1 - c0) / pixels), r(std::llabs(c1 - c0) % pixels), err(0), n(pixels),
          sigma(c1 < c0 ? -1 : 1) {}
    void Next() {
        v += s;
        err += r;
        if (err > n) {
            v += sigma;
            err -= n;
        }
    }
};

int64_t Pixels(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    return std::max(std::llabs(int64_t(x1) - x0), std::llabs(int64_t(y1) - y0)) + 1;
}

bool NoPixels(const void* pixels, int32_t w, int32_t h, const char* message) {
    if (pixels && w > 0 && h > 0) return false;
    DBG_Print("%s", message);
    return true;
}

constexpr const char* kNoPixels = "描画領域がありません\n";

// The shaded line's ends after clipping: positions and colours R, G, B.
struct GradEnds {
    int32_t x0, y0, x1, y1;
    int32_t c0[3], c1[3];
};

bool ClipGrad(GradEnds* e, int32_t w, int32_t h, const ClipBox* clip) {
    return DRW_ClipLineRGB(&e->x0, &e->y0, &e->c0[0], &e->c0[1], &e->c0[2], &e->x1, &e->y1, &e->c1[0],
                           &e->c1[1], &e->c1[2], w, h, clip) != 0;
}

GradEnds Ends(int32_t x0, int32_t y0, int32_t r0, int32_t g0, int32_t b0, int32_t x1, int32_t y1, int32_t r1,
              int32_t g1, int32_t b1) {
    return {x0,
            y0,
            x1,
            y1,
            {PRM_Channel(r0), PRM_Channel(g0), PRM_Channel(b0)},
            {PRM_Channel(r1), PRM_Channel(g1), PRM_Channel(b1)}};
}

// The entry of a one-colour line: 0 after the debug line when the target has no pixels; else 1, after
// draw(x0, y0, x1, y1) with the clipped ends when any of the line is left.
template <class Bmp, class Draw>
int32_t FlatLine(Bmp* dst, const char* missing, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                 const ClipBox* clip, Draw&& draw) {
    if (NoPixels(dst ? dst->pixels : nullptr, dst ? dst->width : 0, dst ? dst->height : 0, missing)) return 0;
    if (DRW_ClipLine(&x0, &y0, &x1, &y1, dst->width, dst->height, clip)) draw(x0, y0, x1, y1);
    return 1;
}

// The same for a shaded line: draw(ends) with the clipped ends and colours.
template <class Bmp, class Draw>
int32_t GradLine(Bmp* dst, const char* missing, const GradEnds& ends, const ClipBox* clip, Draw&& draw) {
    if (NoPixels(dst ? dst->pixels : nullptr, dst ? dst->width : 0, dst ? dst->height : 0, missing)) return 0;
    GradEnds e = ends;
    if (ClipGrad(&e, dst->width, dst->height, clip)) draw(e);
    return 1;
}

template <int kBytes>
void FlatBytes(uint8_t* pixels, int32_t width, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r,
               int32_t g, int32_t b, uint32_t modeLevel) {
    const PrmMode m = PRM_SplitMode(modeLevel);
    const PrmOp op = PRM_ShapeOp(m);
    const DrawTables& t = *DrwTables;
    const uint8_t c[3] = {uint8_t(PRM_Channel(b)), uint8_t(PRM_Channel(g)), uint8_t(PRM_Channel(r))};
    auto at = [&](int64_t x, int64_t y) { return pixels + (y * width + x) * kBytes; };
    if (kBytes == 4 && op == PRM_OP_FILL && (x0 == x1 || y0 == y1)) {
        // A straight 32-bit line is a plain run of the same pixels.
        const uint32_t px = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16;
        if (y0 == y1) {
            uint8_t* p = at(std::min(x0, x1), y0);
            for (int32_t k = 0; k <= std::abs(x1 - x0); k++) std::memcpy(p + 4 * k, &px, 4);
        } else {
            for (int32_t y = std::min(y0, y1); y <= std::max(y0, y1); y++) std::memcpy(at(x0, y), &px, 4);
        }
        return;
    }
    PRM_WithOp(op, [&]<PrmOp O>() {
        Slices(x0, y0, x1, y1,
               [&](int64_t x, int64_t y) { PRM_PixelBytes<O, kBytes>(at(x, y), c, m.level, t); });
    });
}

template <int kBytes> void GradBytes(uint8_t* pixels, int32_t width, const GradEnds& e, uint32_t modeLevel) {
    const PrmMode m = PRM_SplitMode(modeLevel);
    const PrmOp op = PRM_ShapeOp(m);
    const DrawTables& t = *DrwTables;
    const int64_t n = Pixels(e.x0, e.y0, e.x1, e.y1);
    ColourStep r(e.c0[0], e.c1[0], n), g(e.c0[1], e.c1[1], n), b(e.c0[2], e.c1[2], n);
    PRM_WithOp(op, [&]<PrmOp O>() {
        Slices(e.x0, e.y0, e.x1, e.y1, [&](int64_t x, int64_t y) {
            const uint8_t c[3] = {uint8_t(b.v), uint8_t(g.v), uint8_t(r.v)};
            PRM_PixelBytes<O, kBytes>(pixels + (y * width + x) * kBytes, c, m.level, t);
            r.Next(), g.Next(), b.Next();
        });
    });
}

void FlatPixelsH(uint16_t* px, int64_t width, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t r,
                 int32_t g, int32_t b, uint32_t modeLevel) {
    const PrmMode m = PRM_SplitMode(modeLevel);
    const DrawTables& t = *DrwTables;
    r = PRM_Channel(r), g = PRM_Channel(g), b = PRM_Channel(b);
    // Blend's colour part is c * (L/8) >> 5, with L/8 the weight the pixel loses.
    const int32_t w8 = m.level / 8;
    const PrmColourH c = {
        PRM_PackH(r, g, b, t), r, g, b, PRM_PackH((r * w8) >> 5, (g * w8) >> 5, (b * w8) >> 5, t),
        uint32_t(32 - w8)};
    PRM_WithOp(PRM_ShapeOp(m), [&]<PrmOp O>() {
        Slices(x0, y0, x1, y1, [&](int64_t x, int64_t y) {
            uint16_t& d = px[y * width + x];
            d = PRM_PixelH<O>(d, c, t);
        });
    });
}

} // namespace

int32_t PRM_DrawFLine_F(BmpF* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const ClipBox* clip,
                        int32_t r, int32_t g, int32_t b, uint32_t modeLevel) {
    return FlatLine(dst, "描画領域がありません[PRM_DrawFLine_F]\n", x0, y0, x1, y1, clip,
                    [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
                        FlatBytes<3>(dst->pixels, dst->width, ax, ay, bx, by, r, g, b, modeLevel);
                    });
}

int32_t PRM_DrawFLine_T(BmpT* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const ClipBox* clip,
                        int32_t r, int32_t g, int32_t b, uint32_t modeLevel) {
    return FlatLine(dst, kNoPixels, x0, y0, x1, y1, clip,
                    [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
                        FlatBytes<4>(dst->pixels, dst->width, ax, ay, bx, by, r, g, b, modeLevel);
                    });
}

int32_t PRM_DrawFLine_H(BmpH* dst, int32_t x0, int32_t y0, int32_t x1, int32_t y1, const ClipBox* clip,
                        int32_t r, int32_t g, int32_t b, uint32_t modeLevel) {
    return FlatLine(dst, kNoPixels, x0, y0, x1, y1, clip,
                    [&](int32_t ax, int32_t ay, int32_t bx, int32_t by) {
                        FlatPixelsH(dst->pixels, dst->width, ax, ay, bx, by, r, g, b, modeLevel);
                    });
}

int32_t PRM_DrawGLine_F(BmpF* dst, int32_t x0, int32_t y0, int32_t r0, int32_t g0, int32_t b0, int32_t x1,
                        int32_t y1, int32_t r1, int32_t g1, int32_t b1, const ClipBox* clip,
                        uint32_t modeLevel) {
    return GradLine(dst, "描画領域がありません[PRM_DrawGLine_F]\n",
                    Ends(x0, y0, r0, g0, b0, x1, y1, r1, g1, b1), clip,
                    [&](const GradEnds& e) { GradBytes<3>(dst->pixels, dst->width, e, modeLevel); });
}

int32_t PRM_DrawGLine_T(BmpT* dst, int32_t x0, int32_t y0, int32_t r0, int32_t g0, int32_t b0, int32_t x1,
                        int32_t y1, int32_t r1, int32_t g1, int32_t b1, const ClipBox* clip,
                        uint32_t modeLevel) {
    return GradLine(dst, kNoPixels, Ends(x0, y0, r0, g0, b0, x1, y1, r1, g1, b1), clip,
                    [&](const GradEnds& e) { GradBytes<4>(dst->pixels, dst->width, e, modeLevel); });
}

int32_t PRM_DrawGLine_H(BmpH* dst, int32_t x0, int32_t y0, int32_t r0, int32_t g0, int32_t b0, int32_t x1,
                        int32_t y1, int32_t r1, int32_t g1, int32_t b1, const ClipBox* clip,
                        uint32_t modeLevel) {
    return GradLine(dst, kNoPixels, Ends(x0, y0, r0, g0, b0, x1, y1, r1, g1, b1), clip, [&](GradEnds e) {
        const PrmMode m = PRM_SplitMode(modeLevel);
        const PrmOp op = PRM_ShapeOp(m);
        const DrawTables& t = *DrwTables;
        // Blend steps the end colours scaled by L and adds them to the pixel's fields scaled by 32 - L/8.
        if (op == PRM_OP_BLEND)
            for (int ch = 0; ch < 3; ch++) {
                e.c0[ch] = (e.c0[ch] * m.level) >> 8;
                e.c1[ch] = (e.c1[ch] * m.level) >> 8;
            }
        const int64_t n = Pixels(e.x0, e.y0, e.x1, e.y1);
        ColourStep r(e.c0[0], e.c1[0], n), g(e.c0[1], e.c1[1], n), b(e.c0[2], e.c1[2], n);
        const uint32_t keep = uint32_t(32 - m.level / 8);
        uint16_t* const px = dst->pixels;
        const int64_t width = dst->width;
        PRM_WithOp(op, [&]<PrmOp O>() {
            Slices(e.x0, e.y0, e.x1, e.y1, [&](int64_t x, int64_t y) {
                const int32_t cr = int32_t(r.v), cg = int32_t(g.v), cb = int32_t(b.v);
                const uint16_t packed = PRM_PackH(cr, cg, cb, t);
                const PrmColourH c = {packed, cr, cg, cb, packed, keep};
                uint16_t& d = px[y * width + x];
                d = PRM_PixelH<O>(d, c, t);
                r.Next(), g.Next(), b.Next();
            });
        });
    });
}
