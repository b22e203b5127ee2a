// The drawing rules shared by the fast rasteriser and the reference one: vertex snapping, culling, edge
// functions with the top-left rule, the per-triangle plane equations of the attributes, texel decoding and
// the states a triangle is drawn with.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/d3d/d3d.h"

namespace plat::d3d::detail {

// Positions beyond this many pixels from the origin are clamped before snapping.
constexpr double kGuardBand = 8192.0;
// Texture coordinates (in texels) and gradients are held within this, so fixed point cannot overflow.
constexpr double kAttrLimit = 1048576.0;

enum Attr { kB, kG, kR, kA, kU, kV, kAttrCount };

struct Vertex {
    double x, y; // position
    double a[kAttrCount];
};

struct Triangle {
    int64_t fx[3], fy[3]; // positions in 1/16 pixel
    // Edge i runs from vertex i to vertex i + 1: E(px, py) = ea * 16px + eb * 16py + ec at pixel centre
    // (px, py); a pixel is inside when E - bias >= 0 for all three.
    int64_t ea[3], eb[3], ec[3], bias[3];
    int minX, minY, maxX, maxY; // covered pixel bounds, inside the viewport (inclusive)
    int ox, oy;                 // origin of the plane equations
    int64_t base[kAttrCount], gx[kAttrCount], gy[kAttrCount]; // 16.16 fixed point
    bool minified;
};

// fmax(lo, fmin(hi, v)) written out so it compiles inline: NaN gives hi, and -0.0 stays -0.0.
inline double ClampTo(double v, double lo, double hi) {
    return v >= lo ? (v <= hi ? v : hi) : (v < lo ? lo : hi);
}

// std::llround (nearest, ties away from zero) for |v| < 2^62, inline: v less its truncation is exact.
inline int64_t RoundAway(double v) {
    const int64_t i = static_cast<int64_t>(v);
    const double f = v - static_cast<double>(i);
    return i + (f >= 0.5 ? 1 : 0) - (f <= -0.5 ? 1 : 0);
}

// Reads vertex n of a strip of either format. False when a position is not finite.
inline bool ReadVertex(const uint8_t* p, uint32_t fvf, const Texture* tex, Vertex* v) {
    float x, y;
    uint32_t c;
    std::memcpy(&x, p, 4);
    std::memcpy(&y, p + 4, 4);
    std::memcpy(&c, p + 16, 4);
    if (!std::isfinite(x) || !std::isfinite(y)) return false;
    v->x = x;
    v->y = y;
    v->a[kB] = c & 0xFF;
    v->a[kG] = (c >> 8) & 0xFF;
    v->a[kR] = (c >> 16) & 0xFF;
    v->a[kA] = c >> 24;
    double u = 0, w = 0;
    if (fvf == kFvfTextured && tex) {
        float fu, fv;
        std::memcpy(&fu, p + 20, 4);
        std::memcpy(&fv, p + 24, 4);
        u = std::isfinite(fu) ? double(fu) * tex->Width() : 0.0;
        w = std::isfinite(fv) ? double(fv) * tex->Height() : 0.0;
    }
    v->a[kU] = ClampTo(u, -kAttrLimit, kAttrLimit);
    v->a[kV] = ClampTo(w, -kAttrLimit, kAttrLimit);
    return true;
}

inline int64_t Snap(double c) {
    c = ClampTo(c, -kGuardBand, kGuardBand);
    return static_cast<int64_t>(std::nearbyint(c * 16.0)); // default rounding: nearest, ties to even
}

inline int64_t FloorDiv16(int64_t v) {
    return v >= 0 ? v / 16 : -((-v + 15) / 16);
}

// Sets up one triangle; false when it is culled, degenerate or entirely outside the viewport.
inline bool SetupTriangle(const Vertex& v0, const Vertex& v1, const Vertex& v2, uint32_t cull,
                          const Viewport& vp, Triangle* t) {
    const Vertex* v[3] = {&v0, &v1, &v2};
    int64_t x[3], y[3];
    for (int i = 0; i < 3; ++i) {
        x[i] = Snap(v[i]->x);
        y[i] = Snap(v[i]->y);
    }
    int64_t area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (area == 0) return false;
    // Positive area is clockwise on the screen (y grows downwards).
    if (area < 0 && cull == kCullCcw) return false;
    if (area > 0 && cull == kCullCw) return false;
    if (area < 0) {
        std::swap(v[1], v[2]);
        std::swap(x[1], x[2]);
        std::swap(y[1], y[2]);
        area = -area;
    }
    for (int i = 0; i < 3; ++i) {
        t->fx[i] = x[i];
        t->fy[i] = y[i];
        const int j = (i + 1) % 3;
        const int64_t dx = x[j] - x[i], dy = y[j] - y[i];
        t->ea[i] = -dy;
        t->eb[i] = dx;
        t->ec[i] = dy * x[i] - dx * y[i];
        // Top edges (horizontal, interior below) and left edges keep the pixels on them.
        const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
        t->bias[i] = topLeft ? 0 : 1;
    }
    // Pixel centres inside the bounding box, then the viewport.
    int64_t lx = std::min({x[0], x[1], x[2]}), hx = std::max({x[0], x[1], x[2]});
    int64_t ly = std::min({y[0], y[1], y[2]}), hy = std::max({y[0], y[1], y[2]});
    int64_t minX = -FloorDiv16(-lx), maxX = FloorDiv16(hx);
    int64_t minY = -FloorDiv16(-ly), maxY = FloorDiv16(hy);
    minX = std::max<int64_t>(minX, vp.x);
    minY = std::max<int64_t>(minY, vp.y);
    maxX = std::min<int64_t>(maxX, int64_t(vp.x) + vp.width - 1);
    maxY = std::min<int64_t>(maxY, int64_t(vp.y) + vp.height - 1);
    if (minX > maxX || minY > maxY) return false;
    t->minX = int(minX);
    t->maxX = int(maxX);
    t->minY = int(minY);
    t->maxY = int(maxY);

    // Plane equations over the snapped positions, each gradient rounded once.
    const double X0 = x[0] / 16.0, Y0 = y[0] / 16.0;
    const double X1 = x[1] / 16.0 - X0, Y1 = y[1] / 16.0 - Y0;
    const double X2 = x[2] / 16.0 - X0, Y2 = y[2] / 16.0 - Y0;
    const double a2 = X1 * Y2 - X2 * Y1;
    t->ox = int(std::floor(X0));
    t->oy = int(std::floor(Y0));
    for (int k = 0; k < kAttrCount; ++k) {
        const double A0 = v[0]->a[k], A1 = v[1]->a[k] - A0, A2 = v[2]->a[k] - A0;
        double dx = (A1 * Y2 - A2 * Y1) / a2;
        double dy = (A2 * X1 - A1 * X2) / a2;
        dx = ClampTo(dx, -kAttrLimit, kAttrLimit);
        dy = ClampTo(dy, -kAttrLimit, kAttrLimit);
        const double b = A0 + dx * (t->ox - X0) + dy * (t->oy - Y0);
        t->gx[k] = RoundAway(dx * 65536.0);
        t->gy[k] = RoundAway(dy * 65536.0);
        t->base[k] = RoundAway(ClampTo(b, -4 * kAttrLimit, 4 * kAttrLimit) * 65536.0);
    }
    const double ux = double(t->gx[kU]), vx = double(t->gx[kV]);
    const double uy = double(t->gy[kU]), vy = double(t->gy[kV]);
    t->minified = std::max(ux * ux + vx * vx, uy * uy + vy * vy) > 65536.0 * 65536.0;
    return true;
}

inline uint32_t Expand5(uint32_t v) {
    return (v << 3) | (v >> 2);
}
inline uint32_t Expand6(uint32_t v) {
    return (v << 2) | (v >> 4);
}

// A texel as B, G, R, A in the bytes of a 32-bit value (A in the top byte).
inline uint32_t ReadTexel(const uint8_t* row, int x, int format) {
    switch (format) {
    case kFmtA8R8G8B8: {
        uint32_t c;
        std::memcpy(&c, row + 4 * x, 4);
        return c;
    }
    case kFmtX8R8G8B8: {
        uint32_t c;
        std::memcpy(&c, row + 4 * x, 4);
        return c | 0xFF000000u;
    }
    default:
        break;
    }
    const uint32_t p = row[2 * x] | (uint32_t(row[2 * x + 1]) << 8);
    uint32_t r, g, b, a;
    switch (format) {
    case kFmtR5G6B5:
        r = Expand5(p >> 11), g = Expand6((p >> 5) & 0x3F), b = Expand5(p & 0x1F), a = 255;
        break;
    case kFmtX1R5G5B5:
    case kFmtA1R5G5B5:
        r = Expand5((p >> 10) & 0x1F), g = Expand5((p >> 5) & 0x1F), b = Expand5(p & 0x1F);
        a = format == kFmtX1R5G5B5 ? 255 : ((p >> 15) ? 255 : 0);
        break;
    default: // A4R4G4B4
        a = ((p >> 12) & 0xF) * 17, r = ((p >> 8) & 0xF) * 17, g = ((p >> 4) & 0xF) * 17, b = (p & 0xF) * 17;
        break;
    }
    return b | (g << 8) | (r << 16) | (a << 24);
}

inline int AddressTexel(int64_t t, int size, uint32_t mode) {
    if (mode == kAddressClamp) return int(t < 0 ? 0 : (t >= size ? size - 1 : t));
    int64_t m = t % size;
    return int(m < 0 ? m + size : m);
}

inline uint32_t Mul255(uint32_t a, uint32_t b) {
    return (a * b + 127) / 255;
}

} // namespace plat::d3d::detail
