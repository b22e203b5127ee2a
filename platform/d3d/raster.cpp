// The fast rasteriser: spans found per row from the edge functions, attributes stepped along them, and one
// pixel loop per kind of draw (textured or not, point or linear, blended or not, flat or shaded colour).
#include <algorithm>
#include <cstring>

#include "platform/d3d/raster_setup.h"

namespace plat::d3d {

namespace {
using namespace detail;

struct Ops {
    uint32_t cop, ca1, ca2, aop, aa1, aa2;
    uint32_t addrU, addrV;
    uint32_t src, dst;
};

inline uint32_t Factor(uint32_t f, uint32_t a) {
    switch (f) {
    case kBlendZero:
        return 0;
    case kBlendOne:
        return 255;
    case kBlendSrcAlpha:
        return a;
    default: // kBlendInvSrcAlpha
        return 255 - a;
    }
}

inline uint32_t Pick(uint32_t arg, uint32_t tex, uint32_t dif) {
    return arg == kTaTexture ? tex : dif; // CURRENT is the diffuse colour at the first stage
}

inline uint32_t Op(uint32_t op, uint32_t x, uint32_t y, uint32_t dif) {
    switch (op) {
    case kTopSelectArg1:
        return x;
    case kTopSelectArg2:
        return y;
    case kTopModulate:
        return Mul255(x, y);
    case kTopAdd:
        return std::min<uint32_t>(255, x + y);
    default: // kTopDisable
        return dif;
    }
}

inline uint32_t Colour(int64_t v) {
    const int64_t c = (v + 32768) >> 16;
    return uint32_t(c < 0 ? 0 : (c > 255 ? 255 : c));
}

struct Sampler {
    const uint8_t* bits;
    int pitch, w, h, format;
    uint32_t au, av;
    // Wrapping on a power-of-two size is a mask (-1 otherwise); 32-bit texels with alpha are read directly.
    int64_t maskU = -1, maskV = -1;
    bool argb32 = false;

    void Prepare() {
        if (au == kAddressWrap && (w & (w - 1)) == 0) maskU = w - 1;
        if (av == kAddressWrap && (h & (h - 1)) == 0) maskV = h - 1;
        argb32 = format == kFmtA8R8G8B8;
    }
    int X(int64_t t) const { return maskU >= 0 ? int(t & maskU) : AddressTexel(t, w, au); }
    int Y(int64_t t) const { return maskV >= 0 ? int(t & maskV) : AddressTexel(t, h, av); }
    uint32_t Texel(const uint8_t* row, int x) const {
        if (argb32) {
            uint32_t c;
            std::memcpy(&c, row + 4 * x, 4);
            return c;
        }
        return ReadTexel(row, x, format);
    }
    uint32_t Point(int64_t u, int64_t v) const {
        return Texel(bits + int64_t(Y(v >> 16)) * pitch, X(u >> 16));
    }
    uint32_t Linear(int64_t u, int64_t v) const {
        const int64_t tu = u - 32768, tv = v - 32768;
        const int64_t iu = tu >> 16, iv = tv >> 16;
        const uint32_t fu = uint32_t(tu >> 8) & 0xFF, fv = uint32_t(tv >> 8) & 0xFF;
        const int x0 = X(iu), x1 = X(iu + 1);
        const uint8_t* r0 = bits + int64_t(Y(iv)) * pitch;
        const uint8_t* r1 = bits + int64_t(Y(iv + 1)) * pitch;
        const uint32_t c00 = Texel(r0, x0), c10 = Texel(r0, x1);
        const uint32_t c01 = Texel(r1, x0), c11 = Texel(r1, x1);
        const uint32_t w00 = (256 - fu) * (256 - fv), w10 = fu * (256 - fv), w01 = (256 - fu) * fv,
                       w11 = fu * fv;
        uint32_t out = 0;
        for (int s = 0; s < 32; s += 8) {
            const uint32_t sum = ((c00 >> s) & 0xFF) * w00 + ((c10 >> s) & 0xFF) * w10 +
                                 ((c01 >> s) & 0xFF) * w01 + ((c11 >> s) & 0xFF) * w11;
            out |= ((sum + 32768) >> 16) << s;
        }
        return out;
    }
};

template <bool kTex, bool kLinear, bool kBlend, bool kFlat>
void Span(uint32_t* dst, int n, int64_t* at, const int64_t* gx, const Ops& o, const Sampler& smp) {
    int64_t b = at[kB], g = at[kG], r = at[kR], a = at[kA], u = at[kU], v = at[kV];
    uint32_t db = Colour(b), dg = Colour(g), dr = Colour(r), da = Colour(a);
    for (int i = 0; i < n; ++i) {
        if (!kFlat) db = Colour(b), dg = Colour(g), dr = Colour(r), da = Colour(a);
        uint32_t sb = db, sg = dg, sr = dr, sa = da;
        if (kTex) {
            const uint32_t t = kLinear ? smp.Linear(u, v) : smp.Point(u, v);
            const uint32_t tb = t & 0xFF, tg = (t >> 8) & 0xFF, tr = (t >> 16) & 0xFF, ta = t >> 24;
            sb = Op(o.cop, Pick(o.ca1, tb, db), Pick(o.ca2, tb, db), db);
            sg = Op(o.cop, Pick(o.ca1, tg, dg), Pick(o.ca2, tg, dg), dg);
            sr = Op(o.cop, Pick(o.ca1, tr, dr), Pick(o.ca2, tr, dr), dr);
            sa = Op(o.aop, Pick(o.aa1, ta, da), Pick(o.aa2, ta, da), da);
        }
        uint32_t out;
        if (kBlend) {
            const uint32_t d = dst[i];
            const uint32_t fs = Factor(o.src, sa), fd = Factor(o.dst, sa);
            const uint32_t ob = std::min<uint32_t>(255, (sb * fs + (d & 0xFF) * fd + 127) / 255);
            const uint32_t og = std::min<uint32_t>(255, (sg * fs + ((d >> 8) & 0xFF) * fd + 127) / 255);
            const uint32_t orr = std::min<uint32_t>(255, (sr * fs + ((d >> 16) & 0xFF) * fd + 127) / 255);
            out = ob | (og << 8) | (orr << 16);
        } else {
            out = sb | (sg << 8) | (sr << 16);
        }
        dst[i] = out | 0xFF000000u;
        if (!kFlat) b += gx[kB], g += gx[kG], r += gx[kR], a += gx[kA];
        if (kTex) u += gx[kU], v += gx[kV];
    }
}

using SpanFn = void (*)(uint32_t*, int, int64_t*, const int64_t*, const Ops&, const Sampler&);

template <bool kTex, bool kLinear, bool kBlend> SpanFn PickFlat(bool flat) {
    return flat ? Span<kTex, kLinear, kBlend, true> : Span<kTex, kLinear, kBlend, false>;
}
SpanFn PickSpan(bool tex, bool linear, bool blend, bool flat) {
    if (!tex) return blend ? PickFlat<false, false, true>(flat) : PickFlat<false, false, false>(flat);
    if (linear) return blend ? PickFlat<true, true, true>(flat) : PickFlat<true, true, false>(flat);
    return blend ? PickFlat<true, false, true>(flat) : PickFlat<true, false, false>(flat);
}

// The first offset k >= 0 at which e0 + s * k >= 0, and the last (lo > hi when none).
inline void EdgeRange(int64_t e0, int64_t s, int64_t n, int64_t* lo, int64_t* hi) {
    if (s == 0) {
        if (e0 < 0) *lo = 1, *hi = 0;
        return;
    }
    if (s > 0) {
        if (e0 < 0) *lo = std::max(*lo, (-e0 + s - 1) / s);
    } else {
        if (e0 < 0) {
            *lo = 1, *hi = 0;
            return;
        }
        *hi = std::min(*hi, e0 / -s);
    }
    (void)n;
}

} // namespace

bool StateSupported(const DrawState& st, const Texture* tex, std::string* why) {
    auto fail = [&](const char* text) {
        if (why) *why = text;
        return false;
    };
    if (st.fvf != kFvfColoured && st.fvf != kFvfTextured) return fail("vertex format");
    if (st.render[kRsAlphaTestEnable]) return fail("alpha test");
    if (st.render[kRsStencilEnable]) return fail("stencil");
    const uint32_t cull = st.render[kRsCullMode];
    if (cull < kCullNone || cull > kCullCcw) return fail("cull mode");
    if (st.render[kRsAlphaBlendEnable]) {
        for (uint32_t f : {st.render[kRsSrcBlend], st.render[kRsDestBlend]})
            if (f != kBlendZero && f != kBlendOne && f != kBlendSrcAlpha && f != kBlendInvSrcAlpha)
                return fail("blend factor");
    }
    const uint32_t* s0 = st.stage[0];
    for (int t : {kTssColorOp, kTssAlphaOp})
        if (s0[t] < kTopDisable || s0[t] > kTopAdd) return fail("texture operation");
    for (int t : {kTssColorArg1, kTssColorArg2, kTssAlphaArg1, kTssAlphaArg2})
        if (s0[t] > kTaTexture) return fail("texture argument");
    for (int t : {kTssMagFilter, kTssMinFilter})
        if (s0[t] > kFilterLinear) return fail("texture filter");
    for (int t : {kTssAddressU, kTssAddressV})
        if (s0[t] != kAddressWrap && s0[t] != kAddressClamp) return fail("texture addressing");
    for (int s = 1; s < kStageCount; ++s)
        if (st.stage[s][kTssColorOp] != kTopDisable) return fail("second texture stage");
    if (tex && TexelBytes(tex->FormatOf()) == 0) return fail("texture format");
    return true;
}

bool DrawStrip(const Frame& frame, const DrawState& st, const Texture* tex, const void* vertices,
               uint32_t count, uint32_t stride) {
    if (!StateSupported(st, tex, nullptr)) return false;
    const uint32_t need = st.fvf == kFvfTextured ? 28 : 20;
    if (stride < need || !vertices) return false;
    // A stage whose colour operation is off, or that has no texture, passes the diffuse colour on.
    const bool textured = tex && st.stage[0][kTssColorOp] != kTopDisable;
    Ops o{st.stage[0][kTssColorOp],  st.stage[0][kTssColorArg1], st.stage[0][kTssColorArg2],
          st.stage[0][kTssAlphaOp],  st.stage[0][kTssAlphaArg1], st.stage[0][kTssAlphaArg2],
          st.stage[0][kTssAddressU], st.stage[0][kTssAddressV],  st.render[kRsSrcBlend],
          st.render[kRsDestBlend]};
    Sampler smp{};
    if (textured) {
        smp.bits = tex->Bits();
        smp.pitch = tex->Pitch();
        smp.w = int(tex->Width());
        smp.h = int(tex->Height());
        smp.format = tex->FormatOf();
        smp.au = o.addrU;
        smp.av = o.addrV;
        smp.Prepare();
    }
    const bool blend = st.render[kRsAlphaBlendEnable] != 0;
    const uint8_t* p = static_cast<const uint8_t*>(vertices);
    Vertex v[3];
    bool ok[3];
    for (uint32_t k = 0; k < count + 2; ++k) {
        const int slot = int(k % 3);
        ok[slot] = ReadVertex(p + size_t(k) * stride, st.fvf, textured ? tex : nullptr, &v[slot]);
        if (k < 2) continue;
        const int i0 = int((k - 2) % 3), i1 = int((k - 1) % 3), i2 = slot;
        if (!ok[i0] || !ok[i1] || !ok[i2]) continue;
        // Odd triangles of a strip swap their first two vertices, so every triangle keeps the strip's
        // winding.
        const bool odd = ((k - 2) & 1) != 0;
        Triangle t;
        if (!SetupTriangle(odd ? v[i1] : v[i0], odd ? v[i0] : v[i1], v[i2], st.render[kRsCullMode],
                           st.viewport, &t))
            continue;
        const bool linear = textured && (t.minified ? st.stage[0][kTssMinFilter]
                                                    : st.stage[0][kTssMagFilter]) == kFilterLinear;
        const bool flat = t.gx[kB] == 0 && t.gy[kB] == 0 && t.gx[kG] == 0 && t.gy[kG] == 0 && t.gx[kR] == 0 &&
                          t.gy[kR] == 0 && t.gx[kA] == 0 && t.gy[kA] == 0;
        const SpanFn span = PickSpan(textured, linear, blend, flat);
        const int64_t n = int64_t(t.maxX) - t.minX + 1;
        for (int y = t.minY; y <= t.maxY; ++y) {
            int64_t lo = 0, hi = n - 1;
            for (int e = 0; e < 3 && lo <= hi; ++e) {
                const int64_t e0 = t.ea[e] * 16 * t.minX + t.eb[e] * 16 * y + t.ec[e] - t.bias[e];
                EdgeRange(e0, t.ea[e] * 16, n, &lo, &hi);
            }
            if (lo > hi) continue;
            const int x0 = t.minX + int(lo);
            int64_t at[kAttrCount];
            for (int a = 0; a < kAttrCount; ++a)
                at[a] = t.base[a] + t.gx[a] * (x0 - t.ox) + t.gy[a] * (y - t.oy);
            span(frame.pixels + int64_t(y) * frame.pitch + x0, int(hi - lo + 1), at, t.gx, o, smp);
        }
    }
    return true;
}

} // namespace plat::d3d
