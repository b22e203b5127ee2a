// The reference rasteriser: every pixel of the viewport is tested against the three edge functions and its
// attributes are evaluated directly from the plane equations; sampling, the stage and the blend are written
// out plainly, one channel at a time. The fast rasteriser must give the same frame.
#include "platform/d3d/raster_setup.h"

namespace plat::d3d {

namespace {
using namespace detail;

int ChannelOf(uint32_t c, int ch) {
    return int((c >> (8 * ch)) & 0xFF);
}

// Takes a 16.16 value to the nearest whole number: 127.5 is 8355840, and adding 32768 then
// shifting gives 128. The clamp is needed because rounded gradients can carry a pixel slightly
// past the vertex colours.
int RoundColour(int64_t v) {
    int64_t c = (v + 32768) >> 16;
    if (c < 0) c = 0;
    if (c > 255) c = 255;
    return int(c);
}

// Each axis has its own addressing mode, applied before the read, so callers may pass coordinates
// that are negative or past the edge.
uint32_t FetchTexel(const Texture* tex, int64_t tx, int64_t ty, uint32_t au, uint32_t av) {
    const int x = AddressTexel(tx, int(tex->Width()), au);
    const int y = AddressTexel(ty, int(tex->Height()), av);
    return ReadTexel(tex->Bits() + int64_t(y) * tex->Pitch(), x, tex->FormatOf());
}

// u and v are in texels as 16.16, and the shifts floor, so -0.5 falls in texel -1 rather than 0.
uint32_t Sample(const Texture* tex, int64_t u, int64_t v, bool linear, uint32_t au, uint32_t av) {
    if (!linear) return FetchTexel(tex, u >> 16, v >> 16, au, av);
    // Texel centres sit half a texel in; the fractions keep 8 bits.
    const int64_t su = u - 32768, sv = v - 32768;
    // For u = 0.25 (16384), su is -16384, so x is -1 and fu is 192: texel 0 gets 192/256 of the
    // weight and texel -1, once addressed, the other 64/256.
    const int64_t x = su >> 16, y = sv >> 16;
    const int fu = int((su >> 8) & 0xFF), fv = int((sv >> 8) & 0xFF);
    const uint32_t t[4] = {FetchTexel(tex, x, y, au, av), FetchTexel(tex, x + 1, y, au, av),
                           FetchTexel(tex, x, y + 1, au, av), FetchTexel(tex, x + 1, y + 1, au, av)};
    // The four weights always sum to 65536, so a channel's sum is at most 255 * 65536, which fits
    // an int and cannot round above 255.
    const int w[4] = {(256 - fu) * (256 - fv), fu * (256 - fv), (256 - fu) * fv, fu * fv};
    uint32_t out = 0;
    for (int ch = 0; ch < 4; ++ch) {
        int sum = 0;
        for (int k = 0; k < 4; ++k) sum += ChannelOf(t[k], ch) * w[k];
        out |= uint32_t((sum + 32768) / 65536) << (8 * ch);
    }
    return out;
}

int Argument(uint32_t arg, int texel, int diffuse) {
    if (arg == kTaTexture) return texel;
    return diffuse; // DIFFUSE, and CURRENT at the first stage
}

// Any other operation passes the diffuse value through.
int Operation(uint32_t op, int a1, int a2, int diffuse) {
    if (op == kTopSelectArg1) return a1;
    if (op == kTopSelectArg2) return a2;
    if (op == kTopModulate) return (a1 * a2 + 127) / 255;
    if (op == kTopAdd) return a1 + a2 > 255 ? 255 : a1 + a2;
    return diffuse;
}

int BlendFactor(uint32_t f, int alpha) {
    if (f == kBlendZero) return 0;
    if (f == kBlendOne) return 255;
    if (f == kBlendSrcAlpha) return alpha;
    return 255 - alpha;
}

} // namespace

// count is the number of triangles, so the strip must hold count + 2 vertices. False is returned
// before any pixel is touched; true also covers strips whose triangles were all skipped.
bool DrawStripReference(const Frame& frame, const DrawState& st, const Texture* tex, const void* vertices,
                        uint32_t count, uint32_t stride) {
    if (!StateSupported(st, tex, nullptr)) return false;
    // ReadVertex takes the colour from bytes 16 to 19 and, when textured, the coordinates from
    // bytes 20 to 27.
    if (stride < (st.fvf == kFvfTextured ? 28u : 20u) || !vertices) return false;
    const bool textured = tex && st.stage[0][kTssColorOp] != kTopDisable;
    const uint32_t* s0 = st.stage[0];
    const uint8_t* p = static_cast<const uint8_t*>(vertices);
    for (uint32_t i = 0; i < count; ++i) {
        Vertex v[3];
        bool finite = true;
        for (int k = 0; k < 3; ++k)
            finite =
                ReadVertex(p + size_t(i + k) * stride, st.fvf, textured ? tex : nullptr, &v[k]) && finite;
        // Only the triangles that use the bad vertex are dropped; i still advances, so the winding
        // of later ones is unaffected.
        if (!finite) continue;
        // Odd triangles of a strip wind the other way. Triangle 1 becomes vertices 2, 1, 3, so one
        // cull mode suits the whole strip.
        if (i % 2 == 1) std::swap(v[0], v[1]);
        Triangle t;
        if (!SetupTriangle(v[0], v[1], v[2], st.render[kRsCullMode], st.viewport, &t)) continue;
        const bool linear = (t.minified ? s0[kTssMinFilter] : s0[kTssMagFilter]) == kFilterLinear;
        for (uint32_t py = st.viewport.y; py < st.viewport.y + st.viewport.height; ++py) {
            for (uint32_t px = st.viewport.x; px < st.viewport.x + st.viewport.width; ++px) {
                bool inside = true;
                for (int e = 0; e < 3; ++e) {
                    const int64_t value = t.ea[e] * 16 * int64_t(px) + t.eb[e] * 16 * int64_t(py) + t.ec[e];
                    // A bias of 1 rejects a pixel centre exactly on an edge that is neither top
                    // nor left. Two triangles on either side of an edge thus don't both blend that
                    // pixel.
                    if (value - t.bias[e] < 0) inside = false;
                }
                if (!inside) continue;
                int64_t attr[kAttrCount];
                for (int a = 0; a < kAttrCount; ++a)
                    attr[a] = t.base[a] + t.gx[a] * (int64_t(px) - t.ox) + t.gy[a] * (int64_t(py) - t.oy);
                int diffuse[4];
                // Channels 0 to 3 match both kB to kA and the byte order of a pixel. U and V stay
                // in 16.16 for Sample.
                for (int ch = 0; ch < 4; ++ch) diffuse[ch] = RoundColour(attr[ch]);
                int src[4] = {diffuse[0], diffuse[1], diffuse[2], diffuse[3]};
                if (textured) {
                    const uint32_t texel =
                        Sample(tex, attr[kU], attr[kV], linear, s0[kTssAddressU], s0[kTssAddressV]);
                    for (int ch = 0; ch < 3; ++ch)
                        src[ch] = Operation(
                            s0[kTssColorOp], Argument(s0[kTssColorArg1], ChannelOf(texel, ch), diffuse[ch]),
                            Argument(s0[kTssColorArg2], ChannelOf(texel, ch), diffuse[ch]), diffuse[ch]);
                    src[3] = Operation(
                        s0[kTssAlphaOp], Argument(s0[kTssAlphaArg1], ChannelOf(texel, 3), diffuse[3]),
                        Argument(s0[kTssAlphaArg2], ChannelOf(texel, 3), diffuse[3]), diffuse[3]);
                }
                uint32_t& dst = frame.pixels[int64_t(py) * frame.pitch + px];
                // The frame stays opaque; the source alpha only feeds the blend factors.
                uint32_t out = 0xFF000000u;
                for (int ch = 0; ch < 3; ++ch) {
                    int c = src[ch];
                    if (st.render[kRsAlphaBlendEnable]) {
                        // Both products are summed before the single rounding. Source 200 at alpha
                        // 128 over 100, with SRCALPHA and INVSRCALPHA, gives (25600 + 12700 + 127)
                        // / 255 = 150.
                        c = (src[ch] * BlendFactor(st.render[kRsSrcBlend], src[3]) +
                             ChannelOf(dst, ch) * BlendFactor(st.render[kRsDestBlend], src[3]) + 127) /
                            255;
                        // Factors such as ONE and ONE can take the sum to 510, which would spill
                        // into the next channel.
                        if (c > 255) c = 255;
                    }
                    out |= uint32_t(c) << (8 * ch);
                }
                dst = out;
            }
        }
    }
    return true;
}

} // namespace plat::d3d
