// Reference models of the four-corner warps onto 24-bit targets.
#include "testkit/draw/blit_ref_quad.h"

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

#include "engine/display/clip.h"
#include "testkit/draw/blit_ref_zoom.h"

namespace tk {

namespace {

long long Clamp(long long v, long long lo, long long hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// One axis of a row: start, whole step, remainder and sign for a cut of g pixels of a row of m.
struct Axis {
    long long start, step, rem, sign;
    // k runs from 0 and rem is never negative, so k * rem / m rounds down, and sign is applied
    // only afterwards; falling and rising axes therefore round symmetrically.
    long long At(long long k, long long m) const { return start + k * step + sign * ((k * rem) / m); }
};
// Both ends are whole source positions and b is exclusive, so a falling axis starts one lower to
// stay inside it. With m = 4 and g = 0, 0 to 10 samples 0, 2, 5, 7, while 10 to 0 samples 9, 7, 4,
// 2, the exact mirror. m must be above zero, which Walk ensures by skipping empty rows.
Axis AxisOf(long long a, long long b, long long g, long long m) {
    const long long d = b - a;
    if (d >= 0) return {a + g * d / m, d / m, d % m, 1};
    return {a + g * d / m - 1, d / m, (-d) % m, -1};
}

// Calls pixel(x, y, u, v) for every pixel the warp reaches, (u, v) held to the W x H image.
void Walk(int dstW, int dstH, int W, int H, const RefQuadF& q,
          const std::function<void(int, int, int, int)>& pixel) {
    const ClipBox& s = ScreenClipBox;
    const ClipBox box = {std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, dstW),
                         std::min(s.bottom, dstH)};
    // The edge tables are sized by the screen span, not by the target, so the row loop below must
    // stop at both limits.
    const int rows = std::max(ScreenSpanHeight, 0);
    if (rows == 0 || box.left >= box.right || box.top >= box.bottom) return;
    std::vector<EdgeSpan> left(static_cast<size_t>(rows)), right(static_cast<size_t>(rows));
    for (int y = 0; y < rows; y++) {
        left[size_t(y)] = {};
        right[size_t(y)] = {};
        // An untouched row keeps left at the full width and right at 0, which the row loop
        // recognises as empty.
        left[size_t(y)].x = ScreenSpanWidth;
        right[size_t(y)].x = 0;
    }
    // Corners are stored in reading order, so 3 comes before 2 here to go round the outline
    // instead of crossing it.
    const int order[5] = {0, 1, 3, 2, 0};
    for (int e = 0; e < 4; e++) {
        const int a = order[e], b = order[e + 1];
        DRW_WalkEdgeUV(q.x[a], q.y[a], q.u[a], q.v[a], q.x[b], q.y[b], q.u[b], q.v[b], &box, left.data(),
                       right.data(), rows);
    }
    for (int y = box.top; y < box.bottom && y < rows; y++) {
        // Interlace counts absolute target rows: step 1 with phase 0 draws the even rows, and a
        // phase above step draws none.
        if (q.step > 0 && y % (q.step + 1) != q.phase) continue;
        const EdgeSpan &L = left[size_t(y)], &R = right[size_t(y)];
        if (L.x == ScreenSpanWidth || R.x <= L.x) continue;
        // The slope uses the unclipped row length; columns cut off at the left enter only through
        // the start, so clipping does not change the gradient.
        const long long m = (long long)R.x - L.x;
        const long long xs = std::max(L.x, box.left), xe = std::min(R.x, box.right);
        const Axis au = AxisOf(L.tex.u, R.tex.u, xs - L.x, m), av = AxisOf(L.tex.v, R.tex.v, xs - L.x, m);
        for (long long k = 0; k < xe - xs; k++)
            pixel(int(xs + k), y, int(Clamp(au.At(k, m), 0, W - 1)), int(Clamp(av.At(k, m), 0, H - 1)));
    }
}

// The pattern is tied to absolute target coordinates, not to the warp's corners, and takes the row
// before the column.
bool MeshDrawn(int level, int x, int y) {
    return RefMeshDrawn(level, y & 3, x & 3);
}

// Level filter: false when nothing is drawn; Blend and Mesh at 256 become Copy.
bool Filter(int* mode, int level) {
    if (*mode == 9 || *mode == 12) return false;
    if (*mode == 11 || *mode == 13) {
        const int L = std::min(level, 256);
        if (L == 0) return false;
        if (L == 256) *mode = 0;
    }
    return true;
}

// Mesh also lands in the default case, so callers must test MeshDrawn first. RefLight takes the
// source first, unlike RefAdd and RefSub.
int Rule(int mode, int level, int d, int s) {
    const int L = std::min(level, 256);
    switch (mode) {
    case 1:
        return RefAdd(d, s);
    case 3:
        return RefSub(d, s);
    case 5:
        return RefLight(s, d);
    case 11:
        return RefMul(256 - L, d) + RefMul(L, s);
    default:
        return s;
    }
}

} // namespace

void RefDrawQuadFF(BmpF& dst, const BmpF& src, const RefQuadF& q) {
    int mode = q.mode;
    // Modes 9 and 12 stay in the list so that Filter can reject them; folding them into 0 would
    // draw a Copy.
    if (mode != 1 && mode != 3 && mode != 5 && mode != 9 && mode != 11 && mode != 12 && mode != 13) mode = 0;
    if (!Filter(&mode, q.level)) return;
    Walk(dst.width, dst.height, src.width, src.height, q, [&](int x, int y, int u, int v) {
        const RefPixel raw = RefGet(src, u, v);
        // The key is compared with the untoned colour, blue lowest: b 1, g 2, r 3 gives 197121.
        if (q.key != -1 && raw.b + 256 * raw.g + 65536 * raw.r == q.key) return;
        if (mode == 13 && !MeshDrawn(q.level, x, y)) return;
        const RefPixel s = {uint8_t(RefLight(q.tone.b, raw.b)), uint8_t(RefLight(q.tone.g, raw.g)),
                            uint8_t(RefLight(q.tone.r, raw.r))};
        const RefPixel d = RefGet(dst, x, y);
        RefPut(dst, x, y,
               {uint8_t(Rule(mode, q.level, d.b, s.b)), uint8_t(Rule(mode, q.level, d.g, s.g)),
                uint8_t(Rule(mode, q.level, d.r, s.r))});
    });
}

void RefDrawQuadFB(BmpF& dst, const BmpB& src, const RefQuadF& q) {
    // The palette pre-pass sees the mode itself (WobbleBlend halves the colours of its Copy span).
    const int mode = q.mode;
    int span = mode;
    if (span != 1 && span != 3 && span != 5 && span != 9 && span != 11 && span != 12 && span != 13) span = 0;
    if (!Filter(&span, q.level)) return;
    uint8_t pal[1024];
    // Blend or Mesh turned into Copy at level 256 must also prepare its palette as Copy; other
    // modes pass through unchanged.
    RefZoomPalette(src.palette, span == 0 && (mode == 11 || mode == 13) ? 0 : mode, q.level, q.tone, pal);
    const int L = std::min(q.level, 256);
    Walk(dst.width, dst.height, src.width, src.height, q, [&](int x, int y, int u, int v) {
        if (u < 0 || v < 0 || u >= src.width || v >= src.height) throw std::out_of_range("palette image");
        const int index = src.pixels[size_t(v) * size_t(src.width) + size_t(u)];
        const uint8_t* c = pal + index * 4;
        const RefPixel d = RefGet(dst, x, y);
        // Only Copy reads the entry's fourth byte as alpha. In other modes key -2 matches no
        // index, so nothing is skipped.
        if (span == 0 && q.key == -2) {
            const int a = c[3];
            if (a == 0) return;
            if (a == 255) {
                RefPut(dst, x, y, {c[0], c[1], c[2]});
                return;
            }
            RefPut(dst, x, y,
                   {uint8_t(RefMul(255 - a, d.b) + RefMul(a, c[0])),
                    uint8_t(RefMul(255 - a, d.g) + RefMul(a, c[1])),
                    uint8_t(RefMul(255 - a, d.r) + RefMul(a, c[2]))});
            return;
        }
        if (q.key != -1 && index == q.key) return;
        if (span == 13 && !MeshDrawn(q.level, x, y)) return;
        auto rule = [&](int dd, int s) {
            // The palette colour is added without scaling by L, unlike in Rule, because it comes
            // from the level-aware pre-pass; the sum is capped at 255.
            if (span == 11) return std::min(RefMul(256 - L, dd) + s, 255);
            return Rule(span, q.level, dd, s);
        };
        RefPut(dst, x, y, {uint8_t(rule(d.b, c[0])), uint8_t(rule(d.g, c[1])), uint8_t(rule(d.r, c[2]))});
    });
}

} // namespace tk
