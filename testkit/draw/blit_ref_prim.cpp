// Reference models of the shape and line primitives, written from the rules as plain arithmetic.
#include "testkit/draw/blit_ref_prim.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "engine/shell/images/img.h"
#include "engine/shell/services/cpu.h"

namespace tk {

namespace {

enum Op { kNone, kFill, kAdd, kSub, kLight, kBlend };

// The operation of a mode word; *L gets the level, above 256 counting as 256.
Op OpOf(uint32_t word, int* L) {
    const int mode = int(word & 0xFFFF);
    const int level = std::min(int(word >> 16), 256);
    *L = level;
    switch (mode) {
    case 1:
        return kAdd;
    case 3:
        return kSub;
    case 5:
        return kLight;
    case 9:
    case 12:
        return kNone;
    case 11:
        return level == 0 ? kNone : level == 256 ? kFill : kBlend;
    case 13:
        return level == 256 ? kFill : kNone;
    default:
        return kFill;
    }
}

int Clamp8(int v) {
    return std::clamp(v, 0, 255);
}

uint8_t* At(RefPrimTarget t, int64_t x, int64_t y) {
    if (x < 0 || y < 0 || x >= t.w || y >= t.h) throw std::out_of_range("primitive reference pixel");
    const size_t off = (size_t(y) * size_t(t.w) + size_t(x)) * size_t(t.bpp);
    if (off + size_t(t.bpp) > t.bytes->size()) throw std::out_of_range("primitive reference buffer");
    return t.bytes->data() + off;
}

// 16-bit fields, lowest first: B, G, R.
struct Field {
    int pos, bits, loss;
    int Max() const { return (1 << bits) - 1; }
};
void Fields(Field f[3]) {
    const uint16_t masks[3] = {FmtH.maskB, FmtH.maskG, FmtH.maskR};
    const int pos[3] = {FmtH.posB, FmtH.posG, FmtH.posR}, loss[3] = {FmtH.lossB, FmtH.lossG, FmtH.lossR};
    for (int i = 0; i < 3; i++) f[i] = {pos[i], __builtin_popcount(masks[i]), loss[i]};
}

// Packed saturating add as fields: B adds whole; G and R lose their lowest bit, which becomes the carry of
// the field below; an overflowing field saturates its top bits (as many as red has); red's carry lands one
// bit above red.
uint32_t AddH(const int v[3], const int c[3], const Field f[3]) {
    int out[3];
    int carry = 0;
    for (int i = 0; i < 3; i++) {
        const int max = f[i].Max();
        if (i == 0) {
            const int s = v[0] + c[0];
            out[0] = std::min(s, max);
            carry = s > max;
        } else {
            const int s = (v[i] >> 1) + (c[i] >> 1);
            const bool over = s > (max >> 1);
            const int spare = f[i].bits - f[2].bits;
            out[i] = over ? ((max >> spare) << spare) | (spare ? carry : 0) : ((s << 1) | carry);
            carry = over;
        }
    }
    uint32_t w = 0;
    for (int i = 0; i < 3; i++) w |= uint32_t(out[i]) << f[i].pos;
    if (carry) w |= 1u << (f[2].pos + f[2].bits);
    return w;
}

// Applies the operation with colour c (B, G, R, 8 bits) to one pixel. 16-bit Blend adds the field values
// part (B, G, R); 24-bit Blend adds the premultiplied values premul when given, else L * c >> 8.
void Apply(RefPrimTarget t, int64_t x, int64_t y, Op op, int L, const int c[3], const int* part,
           const int* premul) {
    uint8_t* p = At(t, x, y);
    if (t.bpp == 2) {
        Field f[3];
        Fields(f);
        uint16_t px;
        std::memcpy(&px, p, 2);
        int v[3], cf[3], out[3];
        for (int i = 0; i < 3; i++) {
            v[i] = (px >> f[i].pos) & f[i].Max();
            cf[i] = c[i] >> f[i].loss;
        }
        uint32_t w = 0;
        if (op == kAdd) {
            w = AddH(v, cf, f);
        } else {
            for (int i = 0; i < 3; i++) {
                const int max = f[i].Max();
                switch (op) {
                case kSub:
                    out[i] = std::max(v[i] - cf[i], 0);
                    break;
                case kLight:
                    out[i] = c[i] < 128 ? (v[i] * c[i]) >> 7 : v[i] + (((max - v[i]) * (c[i] - 128)) >> 7);
                    break;
                case kBlend:
                    out[i] = std::min(((v[i] * (32 - L / 8)) >> 5) + part[i], max);
                    break;
                default:
                    out[i] = cf[i];
                    break;
                }
                w |= uint32_t(out[i]) << f[i].pos;
            }
        }
        px = uint16_t(w);
        std::memcpy(p, &px, 2);
        return;
    }
    for (int i = 0; i < 3; i++) {
        const int d = p[i];
        switch (op) {
        case kAdd:
            p[i] = uint8_t(std::min(d + c[i], 255));
            break;
        case kSub:
            p[i] = uint8_t(std::max(d - c[i], 0));
            break;
        case kLight:
            p[i] = uint8_t(c[i] < 128 ? (d * c[i]) >> 7 : d + (((255 - d) * (c[i] - 128)) >> 7));
            break;
        case kBlend:
            if (premul && t.bpp == 3)
                p[i] = uint8_t(Clamp8(premul[i] + (((256 - L) * d) >> 8)));
            else
                p[i] = uint8_t((((256 - L) * d) >> 8) + ((L * c[i]) >> 8));
            break;
        default:
            p[i] = uint8_t(c[i]);
            break;
        }
    }
    if (t.bpp == 4 && op == kFill) p[3] = 0;
}

// Visible rows of a shape: max(smallest y, clip top, 0) .. min(largest y, clip bottom - 1, height - 1).
bool Rows(const int32_t* y, int n, const ClipBox& box, int h, int64_t* first, int64_t* last) {
    const int64_t lo = *std::min_element(y, y + n), hi = *std::max_element(y, y + n);
    *first = std::max<int64_t>({lo, box.top, 0});
    *last = std::min<int64_t>({hi, int64_t(box.bottom) - 1, int64_t(h) - 1});
    return *first <= *last;
}

// Tables over every row of the target, left at the largest x, right at the smallest.
struct Tables {
    std::vector<EdgeSpan> left, right;
    explicit Tables(int h) {
        EdgeSpan e{};
        e.x = INT32_MAX;
        left.assign(size_t(h), e);
        e.x = INT32_MIN;
        right.assign(size_t(h), e);
    }
};

const int kTri[3] = {0, 1, 2};
const int kQuad[4] = {0, 1, 3, 2};

int64_t Trunc(int64_t a, int64_t b) {
    return a / b; // C++ division truncates toward zero
}

// The processor's MMX flag, which selects the packed rows.
bool Mmx() {
    return g_CpuInfo.mmx != 0;
}

// The packed Blend of a shape's row x = xs..xe-1 with colour c (B, G, R): each target byte becomes
// (L c + (256 - L) d) >> 8. At 24 bits the row's bytes go in groups of 8 (byte i of the row taking channel
// i mod 3) and the bytes after the last whole group take the byte-wise rule; at 32 bits the pixels go in
// pairs from the left, the colour's fourth byte being 0, and an odd last pixel takes the byte-wise rule.
void PackedBlendRow(RefPrimTarget t, int64_t y, int64_t xs, int64_t xe, int L, const int c[3]) {
    if (xs >= xe) return;
    const int64_t bpp = t.bpp, n = (xe - xs) * bpp;
    const int64_t joint = bpp == 3 ? n / 8 * 8 : (xe - xs) / 2 * 2 * 4;
    for (int64_t i = 0; i < n; i++) {
        uint8_t* p = At(t, xs + i / bpp, y) + i % bpp;
        const int k = int(i % bpp), colour = k < 3 ? c[k] : 0;
        if (i < joint)
            *p = uint8_t((L * colour + (256 - L) * *p) >> 8);
        else if (k < 3)
            *p = uint8_t((((256 - L) * *p) >> 8) + ((L * colour) >> 8));
    }
}

} // namespace

void RefDrawShape(RefPrimTarget t, const RefShape& s, const ClipBox* clip, uint32_t modeLevel) {
    int L;
    const Op op = OpOf(modeLevel, &L);
    if (op == kNone) return;
    const ClipBox box = clip ? *clip : ScreenClipBox;
    int64_t first, last;
    if (!Rows(s.y, s.n, box, t.h, &first, &last)) return;
    Tables tb(t.h);
    const ClipBox all = {INT32_MIN, 0, INT32_MAX, t.h};
    const int* order = s.n == 3 ? kTri : kQuad;
    for (int i = 0; i < s.n; i++) {
        const int a = order[i], b = order[(i + 1) % s.n];
        DRW_WalkEdge(s.x[a], s.y[a], s.x[b], s.y[b], &all, tb.left.data(), tb.right.data(), t.h);
    }
    const int A[3] = {Clamp8(s.a.b), Clamp8(s.a.g), Clamp8(s.a.r)};
    const int B[3] = {Clamp8(s.b.b), Clamp8(s.b.g), Clamp8(s.b.r)};
    const bool flat = !s.vertical || s.yA == s.yB || (A[0] == B[0] && A[1] == B[1] && A[2] == B[2]);
    Field f[3];
    Fields(f);
    for (int64_t y = first; y <= last; y++) {
        int c[3], part[3];
        for (int i = 0; i < 3; i++) {
            if (flat) {
                c[i] = A[i];
            } else {
                const int64_t v = A[i] + Trunc((int64_t(B[i]) - A[i]) * (y - s.yA), int64_t(s.yB) - s.yA);
                c[i] = int(std::clamp<int64_t>(v, std::min(A[i], B[i]), std::max(A[i], B[i])));
            }
            part[i] = ((c[i] * L) >> 8) >> f[i].loss;
        }
        const int64_t xs = std::max<int64_t>({tb.left[size_t(y)].x, box.left, 0});
        const int64_t xe = std::min<int64_t>({tb.right[size_t(y)].x, box.right, t.w});
        if (op == kBlend && t.bpp > 2 && Mmx()) {
            PackedBlendRow(t, y, xs, xe, L, c);
            continue;
        }
        for (int64_t x = xs; x < xe; x++) Apply(t, x, y, op, L, c, part, nullptr);
    }
}

void RefDrawGouraud(RefPrimTarget t, const RefGouraud& s, const ClipBox* clip, uint32_t modeLevel) {
    int L;
    const Op op = OpOf(modeLevel, &L);
    if (op == kNone) return;
    const ClipBox box = clip ? *clip : ScreenClipBox;
    int64_t first, last;
    if (!Rows(s.y, s.n, box, t.h, &first, &last)) return;
    Tables tb(t.h);
    const ClipBox all = {INT32_MIN, 0, INT32_MAX, t.h};
    const int* order = s.n == 3 ? kTri : kQuad;
    for (int i = 0; i < s.n; i++) {
        const int a = order[i], b = order[(i + 1) % s.n];
        DRW_WalkEdgeRGB(s.x[a], s.y[a], Clamp8(s.c[a].r), Clamp8(s.c[a].g), Clamp8(s.c[a].b), s.x[b], s.y[b],
                        Clamp8(s.c[b].r), Clamp8(s.c[b].g), Clamp8(s.c[b].b), &all, tb.left.data(),
                        tb.right.data(), t.h);
    }
    Field f[3];
    Fields(f);
    for (int64_t y = first; y <= last; y++) {
        const EdgeSpan& l = tb.left[size_t(y)];
        const EdgeSpan& r = tb.right[size_t(y)];
        if (l.x >= r.x) continue;
        const int64_t len = int64_t(r.x) - l.x;
        const int lc[3] = {l.col.b, l.col.g, l.col.r}, rc[3] = {r.col.b, r.col.g, r.col.r};
        const int64_t xs = std::max<int64_t>({l.x, box.left, 0});
        const int64_t xe = std::min<int64_t>({r.x, box.right, t.w});
        int64_t start[3], diff[3];
        for (int i = 0; i < 3; i++) {
            diff[i] = rc[i] - lc[i];
            start[i] = lc[i] + Trunc((xs - l.x) * diff[i], len);
        }
        // The packed rows (fill and Blend at 24 and 32 bits, Add and Sub at 32): each channel in 8.8 fixed
        // point, so pixel k has start + k s + sigma floor(k f / 256) with f = trunc(r 256 / len); Blend steps
        // the end colours premultiplied by L and adds (256 - L) d >> 8, at 32 bits to the fourth byte too.
        const bool packedRow =
            Mmx() && ((t.bpp == 3 && (op == kFill || op == kBlend)) || (t.bpp == 4 && op != kLight));
        if (packedRow) {
            int64_t v0[3], s[3], f[3];
            int sigma[3];
            for (int i = 0; i < 3; i++) {
                const int a = op == kBlend ? (lc[i] * L) >> 8 : lc[i],
                          b = op == kBlend ? (rc[i] * L) >> 8 : rc[i];
                const int64_t d = b - a;
                v0[i] = a + Trunc((xs - l.x) * d, len);
                s[i] = Trunc(d, len);
                f[i] = (std::llabs(d) % len) * 256 / len;
                sigma[i] = d < 0 ? -1 : 1;
            }
            for (int64_t x = xs; x < xe; x++) {
                const int64_t k = x - xs;
                uint8_t* p = At(t, x, y);
                for (int i = 0; i < 3; i++) {
                    const int v = int(v0[i] + k * s[i] + sigma[i] * (k * f[i] / 256));
                    switch (op) {
                    case kBlend:
                        p[i] = uint8_t(std::min(255, v + (((256 - L) * p[i]) >> 8)));
                        break;
                    case kAdd:
                        p[i] = uint8_t(std::min(255, p[i] + v));
                        break;
                    case kSub:
                        p[i] = uint8_t(std::max(0, p[i] - v));
                        break;
                    default:
                        p[i] = uint8_t(v);
                        break;
                    }
                }
                if (t.bpp == 4 && op == kFill) p[3] = 0;
                if (t.bpp == 4 && op == kBlend) p[3] = uint8_t(((256 - L) * p[3]) >> 8);
            }
            continue;
        }
        for (int64_t x = xs; x < xe; x++) {
            const int64_t k = x - xs;
            int c[3], part[3], premul[3];
            for (int i = 0; i < 3; i++) {
                c[i] = int(start[i] + Trunc(k * diff[i], len));
                part[i] = ((c[i] >> f[i].loss) * (L / 8)) >> 5;
                // The premultiplied stepping in closed form: P0 + k K + sigma floor((e0 + k w) / len).
                const int64_t s = Trunc(diff[i], len), rem = std::llabs(diff[i]) % len;
                const int sigma = diff[i] < 0 ? -1 : 1;
                int64_t K = Trunc(s * L, 256);
                int64_t w = Trunc(rem * L, 256) + len * std::llabs((s * L) % 256) / 256;
                if (w >= len) K += sigma, w -= len;
                const int64_t p0 = start[i] * L / 256, e0 = len * ((start[i] * L) % 256) / 256;
                premul[i] = int(p0 + k * K + sigma * ((e0 + k * w) / len));
            }
            Apply(t, x, y, op, L, c, part, premul);
        }
    }
}

std::vector<std::pair<int, int>> RefLinePixels(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    const int64_t nx = std::llabs(int64_t(x1) - x0) + 1, ny = std::llabs(int64_t(y1) - y0) + 1;
    const int sx = x1 < x0 ? -1 : 1, sy = y1 < y0 ? -1 : 1;
    std::vector<std::pair<int, int>> out;
    const int64_t n = std::max(nx, ny);
    for (int64_t t = 0; t < n; t++) {
        if (nx >= ny)
            out.emplace_back(int(x0 + sx * t), int(y0 + sy * (t * ny / nx)));
        else
            out.emplace_back(int(x0 + sx * (t * nx / ny)), int(y0 + sy * t));
    }
    return out;
}

void RefDrawLine(RefPrimTarget t, const RefLine& l, const ClipBox* clip, uint32_t modeLevel) {
    int32_t x0 = l.x0, y0 = l.y0, x1 = l.x1, y1 = l.y1;
    int32_t c0[3] = {Clamp8(l.c0.r), Clamp8(l.c0.g), Clamp8(l.c0.b)};
    int32_t c1[3] = {Clamp8(l.c1.r), Clamp8(l.c1.g), Clamp8(l.c1.b)};
    if (l.gradient) {
        if (!DRW_ClipLineRGB(&x0, &y0, &c0[0], &c0[1], &c0[2], &x1, &y1, &c1[0], &c1[1], &c1[2], t.w, t.h,
                             clip))
            return;
    } else if (!DRW_ClipLine(&x0, &y0, &x1, &y1, t.w, t.h, clip)) {
        return;
    }
    int L;
    const Op op = OpOf(modeLevel, &L);
    if (op == kNone) return;
    Field f[3];
    Fields(f);
    // 16-bit Blend of a shaded line steps end colours already scaled by L.
    if (l.gradient && t.bpp == 2 && op == kBlend)
        for (int i = 0; i < 3; i++) c0[i] = (c0[i] * L) >> 8, c1[i] = (c1[i] * L) >> 8;
    const auto pixels = RefLinePixels(x0, y0, x1, y1);
    const int64_t n = int64_t(pixels.size());
    for (int64_t k = 0; k < n; k++) {
        int rgb[3];
        for (int i = 0; i < 3; i++) {
            if (!l.gradient) {
                rgb[i] = c0[i];
                continue;
            }
            const int64_t d = int64_t(c1[i]) - c0[i], s = Trunc(d, n), r = std::llabs(d) % n;
            const int sigma = d < 0 ? -1 : 1;
            rgb[i] = int(c0[i] + k * s + sigma * std::max<int64_t>(0, (k * r - 1 + n * 2) / n - 2));
        }
        const int c[3] = {rgb[2], rgb[1], rgb[0]};
        int part[3];
        for (int i = 0; i < 3; i++)
            part[i] = l.gradient ? c[i] >> f[i].loss : ((c[i] * (L / 8)) >> 5) >> f[i].loss;
        Apply(t, pixels[size_t(k)].first, pixels[size_t(k)].second, op, L, c, part, nullptr);
    }
}

} // namespace tk
