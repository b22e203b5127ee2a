// The fast rasteriser. Triangles are set up by the shared rules. The rows of a triangle come from its edge
// functions; the two triangles of an axis-aligned quad whose planes agree are filled as one rectangle, row
// by row, with no edge work, and when their planes differ each row is split once at their diagonal. Every row
// runs in two steps: its texels are fetched (read in place when the row maps texels one to one, gathered or
// filtered in vector lanes otherwise), then one loop combines them with the diffuse colour and blends them
// into the frame. The combining loops work on 16-bit lanes, with the stage's operations and the blend
// factors as lane masks, or for a flat diffuse colour one multiply and add per lane. The vector loops are
// written once over a register width (platform/d3d/raster_w.h), compiled for 16-byte (SSSE3) and 32-byte
// (AVX2) registers and chosen at run time; what differs between the widths is how the texels are fetched.
// A plain loop serves other processors, and the tests hold every level to the reference rasteriser.
#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <utility>

#include "platform/d3d/raster_setup.h"

#if defined(__x86_64__)
#include <immintrin.h>

#include "platform/simd/widths.h"
#define ORR_RASTER_X86 1
#define ORR_SSSE3 __attribute__((target("ssse3")))
#define ORR_AVX2 __attribute__((target("avx2")))
#endif

namespace plat::d3d {

namespace {
using namespace detail;

int DetectSimd() {
#if ORR_RASTER_X86
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return kSimdAvx2;
    if (__builtin_cpu_supports("ssse3")) return kSimdSsse3;
    return kSimdPlain;
#else
    return kSimdPlain;
#endif
}

std::atomic<int> g_simdLimit{kSimdAvx2};

// Pixels handled per step of a row (the size of the texel and colour buffers).
constexpr int kChunk = 256;
// The vector texel rows fill their last step whole, up to 7 texels past a run's end: the texel buffers have
// room for them, and their few extra texels cost less than the plain loop would.
constexpr int kTexelRoom = kChunk + 7;

inline int Whole(int n, int step) {
    return (n + step - 1) / step * step;
}

struct Ops {
    uint32_t cop, ca1, ca2, aop, aa1, aa2;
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

inline uint32_t Load32(const uint8_t* p) {
    uint32_t c;
    std::memcpy(&c, p, 4);
    return c;
}

// What a triangle's pixels do, for the plain loop (the operations) and the vector loops (lane masks over the
// four 16-bit lanes B, G, R, A of a pixel).
struct Program {
    Ops o;
    // Lanes whose first (second) argument is the texel, and lanes whose operation is SELECTARG1, SELECTARG2,
    // MODULATE, ADD or passes the diffuse value on.
    uint64_t arg1Tex = 0, arg2Tex = 0, opX = 0, opY = 0, opMul = 0, opAdd = 0, opDif = 0;
    // A blend factor is (source alpha & and) ^ xor in every lane.
    uint64_t srcAnd = 0, srcXor = 0, dstAnd = 0, dstXor = 0;
    bool textured = false, blend = false;
    // With a flat diffuse colour d, every lane of a textured pixel is min(t * k / 255 + c, 255) for its
    // texel value t, unless an operation takes the texel twice (flatStage false). All k 255 and all c 0 is
    // the texel itself. The alpha lane counts only when blending.
    bool flatStage = false, flatIdentity = false;
    uint64_t flatK = 0, flatC = 0;
};

constexpr uint64_t kColourLanes = 0x0000FFFFFFFFFFFFull, kAlphaLane = 0xFFFF000000000000ull;
constexpr uint64_t kEveryLane = 0x0001000100010001ull;

uint64_t LaneMask(bool colour, bool alpha) {
    return (colour ? kColourLanes : 0) | (alpha ? kAlphaLane : 0);
}

void FactorLanes(uint32_t f, uint64_t* andMask, uint64_t* xorMask) {
    const bool alpha = f == kBlendSrcAlpha || f == kBlendInvSrcAlpha;
    const bool invert = f == kBlendOne || f == kBlendInvSrcAlpha;
    *andMask = alpha ? ~0ull : 0;
    *xorMask = invert ? 255 * kEveryLane : 0;
}

// The lane's k and c for the operation op of arguments a1 and a2 on a flat diffuse value d; false when both
// arguments are the texel and the operation combines them.
bool FlatLane(uint32_t op, uint32_t a1, uint32_t a2, uint32_t d, uint32_t* k, uint32_t* c) {
    const bool t1 = a1 == kTaTexture, t2 = a2 == kTaTexture;
    switch (op) {
    case kTopSelectArg1:
        *k = t1 ? 255 : 0, *c = t1 ? 0 : d;
        return true;
    case kTopSelectArg2:
        *k = t2 ? 255 : 0, *c = t2 ? 0 : d;
        return true;
    case kTopModulate:
        if (t1 && t2) return false;
        *k = t1 || t2 ? d : 0, *c = t1 || t2 ? 0 : Mul255(d, d);
        return true;
    case kTopAdd:
        if (t1 && t2) return false;
        *k = t1 || t2 ? 255 : 0, *c = t1 || t2 ? d : std::min<uint32_t>(255, 2 * d);
        return true;
    default: // kTopDisable
        *k = 0, *c = d;
        return true;
    }
}

// Fills the flat-diffuse form of a textured program for the diffuse colour dif (B, G, R, A).
void MakeFlatStage(Program* p, uint32_t dif) {
    p->flatStage = false;
    if (!p->textured) return;
    uint64_t k = 0, c = 0;
    bool identity = true;
    for (int lane = 0; lane < 4; ++lane) {
        const uint32_t d = (dif >> (8 * lane)) & 0xFF;
        uint32_t lk, lc;
        const bool ok = lane < 3 ? FlatLane(p->o.cop, p->o.ca1, p->o.ca2, d, &lk, &lc)
                                 : FlatLane(p->o.aop, p->o.aa1, p->o.aa2, d, &lk, &lc);
        if (!ok) {
            if (lane < 3 || p->blend) return;
            lk = 255, lc = 0; // an alpha that is never used
        }
        if (lane == 3 && !p->blend) lk = 255, lc = 0;
        identity = identity && lk == 255 && lc == 0;
        k |= uint64_t(lk) << (16 * lane);
        c |= uint64_t(lc) << (16 * lane);
    }
    p->flatStage = true;
    p->flatIdentity = identity;
    p->flatK = k;
    p->flatC = c;
}

Program MakeProgram(const Ops& o, bool textured, bool blend) {
    Program p;
    p.o = o;
    p.textured = textured;
    p.blend = blend;
    if (textured) {
        p.arg1Tex = LaneMask(o.ca1 == kTaTexture, o.aa1 == kTaTexture);
        p.arg2Tex = LaneMask(o.ca2 == kTaTexture, o.aa2 == kTaTexture);
        p.opX = LaneMask(o.cop == kTopSelectArg1, o.aop == kTopSelectArg1);
        p.opY = LaneMask(o.cop == kTopSelectArg2, o.aop == kTopSelectArg2);
        p.opMul = LaneMask(o.cop == kTopModulate, o.aop == kTopModulate);
        p.opAdd = LaneMask(o.cop == kTopAdd, o.aop == kTopAdd);
        p.opDif = LaneMask(o.cop == kTopDisable, o.aop == kTopDisable);
    } else {
        p.opDif = ~0ull;
    }
    FactorLanes(o.src, &p.srcAnd, &p.srcXor);
    FactorLanes(o.dst, &p.dstAnd, &p.dstXor);
    return p;
}

// One row step: n pixels of dst from packed texels (null when untextured) and diffuse colours (null when
// every pixel has the colour flat).
using RowFn = void (*)(uint32_t* dst, const uint8_t* tex, const uint32_t* dif, uint32_t flat, int n,
                       const Program& p);

template <bool kTex, bool kFlat, bool kMul, bool kAdd, bool kBlend>
void RowPlain(uint32_t* dst, const uint8_t* tex, const uint32_t* dif, uint32_t flat, int n,
              const Program& p) {
    const Ops& o = p.o;
    for (int i = 0; i < n; ++i) {
        const uint32_t dc = kFlat ? flat : dif[i];
        const uint32_t db = dc & 0xFF, dg = (dc >> 8) & 0xFF, dr = (dc >> 16) & 0xFF, da = dc >> 24;
        uint32_t sb = db, sg = dg, sr = dr, sa = da;
        if (kTex) {
            const uint32_t t = Load32(tex + 4 * i);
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
    }
}

#if ORR_RASTER_X86
#define ORR_WIDTH_ROWS "platform/d3d/raster_w.h"
#include "platform/simd/at_both_widths.h"

// Eight 32-bit texels of a row from texel x.
ORR_AVX2 inline __m256i Load8(const uint8_t* row, int64_t x) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + 4 * x));
}
#endif

template <size_t... I> constexpr std::array<RowFn, 32> PlainRows(std::index_sequence<I...>) {
    return {&RowPlain<(I & 1) != 0, (I & 2) != 0, (I & 4) != 0, (I & 8) != 0, (I & 16) != 0>...};
}
#if ORR_RASTER_X86
template <size_t... I> constexpr std::array<RowFn, 32> Rows16(std::index_sequence<I...>) {
    return {&w16::Row<(I & 1) != 0, (I & 2) != 0, (I & 4) != 0, (I & 8) != 0, (I & 16) != 0>...};
}
template <size_t... I> constexpr std::array<RowFn, 32> Rows32(std::index_sequence<I...>) {
    return {&w32::Row<(I & 1) != 0, (I & 2) != 0, (I & 4) != 0, (I & 8) != 0, (I & 16) != 0>...};
}
#endif

RowFn PickRow(int level, const Program& p, bool flat) {
    const bool mul = p.textured && p.opMul != 0, add = p.textured && p.opAdd != 0;
    const size_t i =
        size_t(p.textured) | size_t(flat) << 1 | size_t(mul) << 2 | size_t(add) << 3 | size_t(p.blend) << 4;
    static constexpr auto plain = PlainRows(std::make_index_sequence<32>());
#if ORR_RASTER_X86
    static constexpr auto rows16 = Rows16(std::make_index_sequence<32>());
    static constexpr auto rows32 = Rows32(std::make_index_sequence<32>());
    if (level >= kSimdSsse3 && flat && p.flatStage) {
        static constexpr RowFn rows[2][2][3] = {
            {{&w16::FlatRow<false, 0>, &w16::FlatRow<false, 1>, &w16::FlatRow<false, 2>},
             {&w16::FlatRow<true, 0>, &w16::FlatRow<true, 1>, &w16::FlatRow<true, 2>}},
            {{&w32::FlatRow<false, 0>, &w32::FlatRow<false, 1>, &w32::FlatRow<false, 2>},
             {&w32::FlatRow<true, 0>, &w32::FlatRow<true, 1>, &w32::FlatRow<true, 2>}}};
        const int blend = !p.blend ? 0 : (p.o.src == kBlendSrcAlpha && p.o.dst == kBlendInvSrcAlpha ? 1 : 2);
        return rows[level >= kSimdAvx2][p.flatIdentity][blend];
    }
    if (level >= kSimdAvx2) return rows32[i];
    if (level >= kSimdSsse3) return rows16[i];
#else
    (void)level;
#endif
    return plain[i];
}

struct Sampler {
    const uint8_t* bits;
    int pitch, w, h, format;
    uint32_t au, av;
    // Wrapping on a power-of-two size is a mask (-1 otherwise); 32-bit texels with alpha are read directly.
    int64_t maskU = -1, maskV = -1;
    bool argb32 = false, xrgb32 = false;

    void Prepare() {
        if (au == kAddressWrap && (w & (w - 1)) == 0) maskU = w - 1;
        if (av == kAddressWrap && (h & (h - 1)) == 0) maskV = h - 1;
        argb32 = format == kFmtA8R8G8B8;
        xrgb32 = format == kFmtX8R8G8B8;
    }
    int X(int64_t t) const { return maskU >= 0 ? int(t & maskU) : AddressTexel(t, w, au); }
    int Y(int64_t t) const { return maskV >= 0 ? int(t & maskV) : AddressTexel(t, h, av); }
    const uint8_t* Row(int64_t t) const { return bits + int64_t(Y(t)) * pitch; }
    uint32_t Texel(const uint8_t* row, int x) const {
        if (argb32) return Load32(row + 4 * x);
        return ReadTexel(row, x, format);
    }
    uint32_t Linear(int64_t u, int64_t v) const {
        const int64_t tu = u - 32768, tv = v - 32768;
        const int64_t iu = tu >> 16, iv = tv >> 16;
        return Bilinear(Row(iv), Row(iv + 1), X(iu), X(iu + 1), uint32_t(tu >> 8) & 0xFF,
                        uint32_t(tv >> 8) & 0xFF);
    }
    uint32_t Bilinear(const uint8_t* r0, const uint8_t* r1, int x0, int x1, uint32_t fu, uint32_t fv) const {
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

    // The point-sampled texels of n pixels from (u, v) stepping (gu, gv), packed B, G, R, A: in place in the
    // texture when the run reads one row one to one without wrapping, in buf (kTexelRoom texels) otherwise.
    const uint8_t* PointRun(int64_t u, int64_t v, int64_t gu, int64_t gv, int n, uint32_t* buf,
                            int level) const {
        if (gv == 0 && gu == 65536 && argb32) {
            const uint8_t* row = Row(v >> 16);
            const int64_t ix = u >> 16;
            if (au == kAddressClamp) {
                if (ix >= 0 && ix + n <= w) return row + 4 * ix;
            } else if (const int x = X(ix); x + n <= w) {
                return row + 4 * x;
            }
        }
        int i = 0;
#if ORR_RASTER_X86
        if (level >= kSimdAvx2) i = std::min(n, PointRowAvx2(u, v, gu, gv, Whole(n, 8), buf));
#else
        (void)level;
#endif
        u += gu * i;
        v += gv * i;
        if (gv == 0) {
            const uint8_t* row = Row(v >> 16);
            for (; i < n; ++i, u += gu) buf[i] = Texel(row, X(u >> 16));
        } else {
            for (; i < n; ++i, u += gu, v += gv) buf[i] = Texel(Row(v >> 16), X(u >> 16));
        }
        return reinterpret_cast<const uint8_t*>(buf);
    }

#if ORR_RASTER_X86
    // Whether n pixels from (u, v) stepping (gu, gv) can gather their texels eight at a time: 32-bit texels
    // addressed by masks or clamps, and u and v well inside 32 bits.
    bool Gathers(int64_t u, int64_t v, int64_t gu, int64_t gv, int n) const {
        constexpr int64_t kLimit = int64_t(1) << 30;
        if (!(argb32 || xrgb32) || n < 8) return false;
        if ((maskU < 0 && au != kAddressClamp) || (maskV < 0 && av != kAddressClamp)) return false;
        for (int64_t g : {gu, gv})
            if (g <= -(kLimit >> 3) || g >= (kLimit >> 3)) return false;
        for (int64_t c : {u, v, u + gu * (n - 1), v + gv * (n - 1)})
            if (c <= -kLimit || c >= kLimit) return false;
        return true;
    }

    // Point-sampled 32-bit texels gathered eight at a time while u and v stay well inside 32 bits and both
    // are addressed by a mask or a clamp. The number of pixels done.
    ORR_AVX2 int PointRowAvx2(int64_t u, int64_t v, int64_t gu, int64_t gv, int n, uint32_t* buf) const {
        if (!Gathers(u, v, gu, gv, n)) return 0;
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(int32_t(u)),
                                      _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(gu))));
        __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(int32_t(v)),
                                      _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(gv))));
        const __m256i su = _mm256_set1_epi32(int32_t(gu * 8)), sv = _mm256_set1_epi32(int32_t(gv * 8));
        const __m256i z = _mm256_setzero_si256();
        const __m256i mu = _mm256_set1_epi32(int32_t(maskU)), mv = _mm256_set1_epi32(int32_t(maskV));
        const __m256i tu = _mm256_set1_epi32(w - 1), tv = _mm256_set1_epi32(h - 1);
        const __m256i stride = _mm256_set1_epi32(pitch / 4);
        const __m256i alpha = _mm256_set1_epi32(xrgb32 ? int32_t(0xFF000000u) : 0);
        const int* base = reinterpret_cast<const int*>(bits);
        int i = 0;
        for (; i + 8 <= n; i += 8, uu = _mm256_add_epi32(uu, su), vv = _mm256_add_epi32(vv, sv)) {
            const __m256i iu = _mm256_srai_epi32(uu, 16), iv = _mm256_srai_epi32(vv, 16);
            const __m256i x =
                maskU >= 0 ? _mm256_and_si256(iu, mu) : _mm256_min_epi32(_mm256_max_epi32(iu, z), tu);
            const __m256i y =
                maskV >= 0 ? _mm256_and_si256(iv, mv) : _mm256_min_epi32(_mm256_max_epi32(iv, z), tv);
            const __m256i at = _mm256_add_epi32(_mm256_mullo_epi32(y, stride), x);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(buf + i),
                                _mm256_or_si256(_mm256_i32gather_epi32(base, at, 4), alpha));
        }
        return i;
    }
#endif

    const uint8_t* LinearRun(int64_t u, int64_t v, int64_t gu, int64_t gv, int n, uint32_t* buf,
                             int level) const {
        // With whole-texel steps and zero fractions every pixel reads its top-left texel at full weight.
        if ((gu & 0xFFFF) == 0 && (gv & 0xFFFF) == 0 && ((u - 32768) & 0xFF00) == 0 &&
            ((v - 32768) & 0xFF00) == 0)
            return PointRun(u - 32768, v - 32768, gu, gv, n, buf, level);
        if (gv == 0) {
            const int64_t tv = v - 32768, iv = tv >> 16;
            const uint8_t* r0 = Row(iv);
            const uint8_t* r1 = Row(iv + 1);
            const uint32_t fv = uint32_t(tv >> 8) & 0xFF;
            int i = 0;
#if ORR_RASTER_X86
            if (level >= kSimdAvx2) i = std::min(n, LinearRowAvx2(r0, r1, u, gu, fv, Whole(n, 8), buf));
            if (level >= kSimdSsse3 && i < n)
                i = std::min(
                    n, i + LinearRow16<false>(r0, r1, u + gu * i, 0, gu, 0, fv, Whole(n - i, 4), buf + i));
#else
            (void)level;
#endif
            for (u += gu * i; i < n; ++i, u += gu) {
                const int64_t tu = u - 32768, iu = tu >> 16;
                buf[i] = Bilinear(r0, r1, X(iu), X(iu + 1), uint32_t(tu >> 8) & 0xFF, fv);
            }
        } else {
            int i = 0;
#if ORR_RASTER_X86
            if (level >= kSimdAvx2) i = std::min(n, LinearTurnedAvx2(u, v, gu, gv, Whole(n, 8), buf));
            if (level >= kSimdSsse3 && i < n)
                i = std::min(n, i + LinearRow16<true>(nullptr, nullptr, u + gu * i, v + gv * i, gu, gv, 0,
                                                      Whole(n - i, 4), buf + i));
#endif
            for (u += gu * i, v += gv * i; i < n; ++i, u += gu, v += gv) buf[i] = Linear(u, v);
        }
        return reinterpret_cast<const uint8_t*>(buf);
    }

#if ORR_RASTER_X86
    // Bilinear texels of any format, four pixels at a time: the texels are read one by one and filtered as
    // the 32-byte rows filter them. The pixels read the row pair r0, r1 at the vertical fraction fv, or with
    // kTurned the rows and fractions v steps through. The number of pixels done.
    template <bool kTurned>
    ORR_SSSE3 int LinearRow16(const uint8_t* r0, const uint8_t* r1, int64_t u, int64_t v, int64_t gu,
                              int64_t gv, uint32_t fv, int n, uint32_t* buf) const {
        const bool wide = argb32 || xrgb32;
        const __m128i alpha = _mm_set1_epi32(xrgb32 ? int32_t(0xFF000000u) : 0);
        // Steps of at most one texel either way keep the four pixels' left texels within three of the
        // lowest one: when those five texels lie in the row unwrapped, four loads and byte shuffles replace
        // the texel reads. Within a step u's offsets from the lowest texel fit 32 bits.
        const bool near =
            !kTurned && wide && gu >= -65536 && gu <= 65536 && (maskU >= 0 || au == kAddressClamp);
        const __m128i steps = _mm_setr_epi32(0, int32_t(gu), int32_t(2 * gu), int32_t(3 * gu));
        const __m128i spread = _mm_setr_epi8(0, 0, 0, 0, 4, 4, 4, 4, 8, 8, 8, 8, 12, 12, 12, 12);
        const __m128i bytes = _mm_set1_epi32(0x03020100), low = _mm_set1_epi32(0xFF);
        int i = 0;
        for (; i + 4 <= n; i += 4) {
            if (near) {
                const int64_t tu = u - 32768, first = std::min(tu, tu + 3 * gu) >> 16;
                const int64_t xb = maskU >= 0 ? (first & maskU) : first;
                if (xb >= 0 && xb + 4 < w) {
                    const __m128i off = _mm_add_epi32(_mm_set1_epi32(int32_t(tu - first * 65536)), steps);
                    const __m128i pick = _mm_add_epi8(
                        _mm_shuffle_epi8(_mm_slli_epi32(_mm_srli_epi32(off, 16), 2), spread), bytes);
                    const __m128i out = w16::Bilinear(
                        Pick4(r0, xb, pick, alpha), Pick4(r0, xb + 1, pick, alpha),
                        Pick4(r1, xb, pick, alpha), Pick4(r1, xb + 1, pick, alpha),
                        _mm_and_si128(_mm_srli_epi32(off, 8), low), _mm_set1_epi32(int32_t(fv)));
                    _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i), out);
                    u += 4 * gu;
                    continue;
                }
            }
            // Per pixel its left and right texels of both rows as two 64-bit halves: one load each when
            // the two are neighbours in a 32-bit row, two texel reads otherwise.
            __m128i q0[4], q1[4];
            int32_t f[4], g[4];
            for (int k = 0; k < 4; ++k, u += gu) {
                const int64_t tu = u - 32768, iu = tu >> 16;
                const int x0 = X(iu);
                f[k] = int32_t((tu >> 8) & 0xFF);
                const uint8_t *a = r0, *b = r1;
                if constexpr (kTurned) {
                    const int64_t tv = v - 32768, iv = tv >> 16;
                    a = Row(iv);
                    b = Row(iv + 1);
                    g[k] = int32_t((tv >> 8) & 0xFF);
                    v += gv;
                }
                const bool pair = wide && x0 < w - 1 && (au != kAddressClamp || x0 == iu);
                if (pair) {
                    q0[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a + 4 * x0));
                    q1[k] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(b + 4 * x0));
                } else {
                    const int x1 = X(iu + 1);
                    q0[k] = _mm_setr_epi32(int32_t(Texel(a, x0)), int32_t(Texel(a, x1)), 0, 0);
                    q1[k] = _mm_setr_epi32(int32_t(Texel(b, x0)), int32_t(Texel(b, x1)), 0, 0);
                }
            }
            // The four pixels' left (first) or right (second) texels of a row.
            const auto side = [&](const __m128i* q, bool right) {
                const __m128 lo = _mm_castsi128_ps(_mm_unpacklo_epi64(q[0], q[1]));
                const __m128 hi = _mm_castsi128_ps(_mm_unpacklo_epi64(q[2], q[3]));
                const __m128 s = right ? _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(3, 1, 3, 1))
                                       : _mm_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
                return _mm_or_si128(_mm_castps_si128(s), alpha);
            };
            const __m128i fv4 =
                kTurned ? _mm_setr_epi32(g[0], g[1], g[2], g[3]) : _mm_set1_epi32(int32_t(fv));
            const __m128i out = w16::Bilinear(side(q0, false), side(q0, true), side(q1, false),
                                              side(q1, true), _mm_setr_epi32(f[0], f[1], f[2], f[3]), fv4);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(buf + i), out);
        }
        return i;
    }

    // Four 32-bit texels of row from texel x, the pixels' bytes picked from them, with the alpha.
    ORR_SSSE3 static __m128i Pick4(const uint8_t* row, int64_t x, __m128i pick, __m128i alpha) {
        return _mm_or_si128(
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + 4 * x)), pick), alpha);
    }

    // Eight texel columns or rows t addressed by the mask (when masked) or clamped to 0..top.
    ORR_AVX2 static __m256i Address8(__m256i t, bool masked, __m256i mask, __m256i top) {
        return masked ? _mm256_and_si256(t, mask)
                      : _mm256_min_epi32(_mm256_max_epi32(t, _mm256_setzero_si256()), top);
    }

    // Bilinear texels of pixels whose rows and columns both move (turned or slanted quads), eight at a time
    // by gathers while u and v stay well inside 32 bits and the 32-bit texels are addressed by masks or
    // clamps. The number of pixels done.
    ORR_AVX2 int LinearTurnedAvx2(int64_t u, int64_t v, int64_t gu, int64_t gv, int n, uint32_t* buf) const {
        if (!Gathers(u, v, gu, gv, n)) return 0;
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(int32_t(u - 32768)),
                                      _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(gu))));
        __m256i vv = _mm256_add_epi32(_mm256_set1_epi32(int32_t(v - 32768)),
                                      _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(gv))));
        const __m256i su = _mm256_set1_epi32(int32_t(gu * 8)), sv = _mm256_set1_epi32(int32_t(gv * 8));
        const __m256i one = _mm256_set1_epi32(1), bytes = _mm256_set1_epi32(0xFF);
        const __m256i mu = _mm256_set1_epi32(int32_t(maskU)), mv = _mm256_set1_epi32(int32_t(maskV));
        const __m256i tu = _mm256_set1_epi32(w - 1), tv = _mm256_set1_epi32(h - 1);
        const __m256i stride = _mm256_set1_epi32(pitch / 4);
        const __m256i alpha = _mm256_set1_epi32(xrgb32 ? int32_t(0xFF000000u) : 0);
        const int* base = reinterpret_cast<const int*>(bits);
        const bool wu = maskU >= 0, wv = maskV >= 0;
        int i = 0;
        for (; i + 8 <= n; i += 8, uu = _mm256_add_epi32(uu, su), vv = _mm256_add_epi32(vv, sv)) {
            const __m256i iu = _mm256_srai_epi32(uu, 16), iv = _mm256_srai_epi32(vv, 16);
            const __m256i x0 = Address8(iu, wu, mu, tu), x1 = Address8(_mm256_add_epi32(iu, one), wu, mu, tu);
            const __m256i y0 = _mm256_mullo_epi32(Address8(iv, wv, mv, tv), stride);
            const __m256i y1 = _mm256_mullo_epi32(Address8(_mm256_add_epi32(iv, one), wv, mv, tv), stride);
            const __m256i c00 = _mm256_i32gather_epi32(base, _mm256_add_epi32(y0, x0), 4);
            const __m256i c10 = _mm256_i32gather_epi32(base, _mm256_add_epi32(y0, x1), 4);
            const __m256i c01 = _mm256_i32gather_epi32(base, _mm256_add_epi32(y1, x0), 4);
            const __m256i c11 = _mm256_i32gather_epi32(base, _mm256_add_epi32(y1, x1), 4);
            const __m256i out = w32::Bilinear(_mm256_or_si256(c00, alpha), _mm256_or_si256(c10, alpha),
                                              _mm256_or_si256(c01, alpha), _mm256_or_si256(c11, alpha),
                                              _mm256_and_si256(_mm256_srli_epi32(uu, 8), bytes),
                                              _mm256_and_si256(_mm256_srli_epi32(vv, 8), bytes));
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(buf + i), out);
        }
        return i;
    }

    // Bilinear texels of one row pair, eight pixels at a time while u stays well inside 32 bits and the
    // texels are 32-bit and addressed by a mask or a clamp. The number of pixels done.
    ORR_AVX2 int LinearRowAvx2(const uint8_t* r0, const uint8_t* r1, int64_t u, int64_t gu, uint32_t fv,
                               int n, uint32_t* buf) const {
        constexpr int64_t kLimit = int64_t(1) << 30;
        if (!(argb32 || xrgb32) || (maskU < 0 && au != kAddressClamp) || n < 8) return 0;
        if (gu <= -(kLimit >> 3) || gu >= (kLimit >> 3)) return 0;
        const int64_t last = u + gu * (n - 1);
        if (u <= -kLimit || u >= kLimit || last <= -kLimit || last >= kLimit) return 0;
        const __m256i z = _mm256_setzero_si256();
        const __m256i lanes = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
        __m256i uu = _mm256_add_epi32(_mm256_set1_epi32(int32_t(u - 32768)),
                                      _mm256_mullo_epi32(lanes, _mm256_set1_epi32(int32_t(gu))));
        const __m256i step = _mm256_set1_epi32(int32_t(gu * 8));
        const __m256i mask = _mm256_set1_epi32(int32_t(maskU));
        const __m256i top = _mm256_set1_epi32(w - 1);
        const __m256i alpha = _mm256_set1_epi32(xrgb32 ? int32_t(0xFF000000u) : 0);
        const __m256i fv8 = _mm256_set1_epi32(int32_t(fv));
        const int* p0 = reinterpret_cast<const int*>(r0);
        const int* p1 = reinterpret_cast<const int*>(r1);
        const bool clamp = maskU < 0;
        // Steps of at most one texel either way keep the eight pixels' left texels within eight of the
        // lowest one: when those nine texels lie in the row unwrapped, two loads and a permute per row
        // replace the gathers.
        const bool near = gu >= -65536 && gu <= 65536;
        int64_t ub = u - 32768;
        int i = 0;
        for (; i + 8 <= n; i += 8, uu = _mm256_add_epi32(uu, step), ub += 8 * gu) {
            const __m256i iu = _mm256_srai_epi32(uu, 16);
            const __m256i fu = _mm256_and_si256(_mm256_srli_epi32(uu, 8), _mm256_set1_epi32(0xFF));
            __m256i c00, c10, c01, c11;
            const int64_t first = std::min(ub, ub + 7 * gu) >> 16;
            const int64_t xb = clamp ? first : (first & maskU);
            if (near && xb >= 0 && xb + 8 < w) {
                const __m256i idx = _mm256_sub_epi32(iu, _mm256_set1_epi32(int32_t(first)));
                c00 = _mm256_permutevar8x32_epi32(Load8(r0, xb), idx);
                c10 = _mm256_permutevar8x32_epi32(Load8(r0, xb + 1), idx);
                c01 = _mm256_permutevar8x32_epi32(Load8(r1, xb), idx);
                c11 = _mm256_permutevar8x32_epi32(Load8(r1, xb + 1), idx);
            } else {
                __m256i x0, x1;
                if (clamp) {
                    x0 = _mm256_min_epi32(_mm256_max_epi32(iu, z), top);
                    x1 = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(iu, _mm256_set1_epi32(1)), z),
                                          top);
                } else {
                    x0 = _mm256_and_si256(iu, mask);
                    x1 = _mm256_and_si256(_mm256_add_epi32(iu, _mm256_set1_epi32(1)), mask);
                }
                c00 = _mm256_i32gather_epi32(p0, x0, 4);
                c10 = _mm256_i32gather_epi32(p0, x1, 4);
                c01 = _mm256_i32gather_epi32(p1, x0, 4);
                c11 = _mm256_i32gather_epi32(p1, x1, 4);
            }
            const __m256i out =
                w32::Bilinear(_mm256_or_si256(c00, alpha), _mm256_or_si256(c10, alpha),
                              _mm256_or_si256(c01, alpha), _mm256_or_si256(c11, alpha), fu, fv8);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(buf + i), out);
        }
        return i;
    }
#endif
};

// The first offset k >= 0 at which e0 + s * k >= 0, and the last (lo > hi when none).
inline void EdgeRange(int64_t e0, int64_t s, int64_t* lo, int64_t* hi) {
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
}

// Everything the rows of one draw share.
struct Drawer {
    Frame frame;
    Program prog;
    Sampler smp{};
    int level = kSimdPlain;
    uint32_t minFilter = kFilterPoint, magFilter = kFilterPoint;

    // How one triangle's pixels are drawn: its filter, whether its colour is flat, its program (with the
    // flat colour's form) and its row.
    struct Part {
        bool linear, flat;
        Program prog;
        RowFn row;
    };
    Part Prepare(const Triangle& t) const {
        Part q{Linear(t), Flat(t), prog, nullptr};
        if (q.flat)
            MakeFlatStage(&q.prog, Colour(t.base[kB]) | Colour(t.base[kG]) << 8 | Colour(t.base[kR]) << 16 |
                                       Colour(t.base[kA]) << 24);
        q.row = PickRow(level, q.prog, q.flat);
        return q;
    }

    // n pixels (at most kChunk) at dst with the attributes at and their x gradients gx: the texels fetched
    // into texels and the diffuse colours into colours where they are not read in place or flat.
    void Step(const Part& q, const int64_t* at, const int64_t* gx, uint32_t flatColour, uint32_t* dst, int n,
              uint32_t* texels, uint32_t* colours) const {
        const bool flat = q.flat;
        const uint8_t* tex = nullptr;
        if (q.prog.textured)
            tex = q.linear ? smp.LinearRun(at[kU], at[kV], gx[kU], gx[kV], n, texels, level)
                           : smp.PointRun(at[kU], at[kV], gx[kU], gx[kV], n, texels, level);
        if (!flat) {
            int64_t b = at[kB], g = at[kG], r = at[kR], a = at[kA];
            for (int i = 0; i < n; ++i) {
                colours[i] = Colour(b) | Colour(g) << 8 | Colour(r) << 16 | Colour(a) << 24;
                b += gx[kB], g += gx[kG], r += gx[kR], a += gx[kA];
            }
        }
        q.row(dst, tex, flat ? nullptr : colours, flatColour, n, q.prog);
    }

    // n pixels of row y from x0, with the attributes of triangle t.
    void Run(const Triangle& t, const Part& q, int y, int x0, int n) const {
        int64_t at[kAttrCount];
        for (int a = 0; a < kAttrCount; ++a) at[a] = t.base[a] + t.gx[a] * (x0 - t.ox) + t.gy[a] * (y - t.oy);
        const int64_t* gx = t.gx;
        const uint32_t flatColour =
            Colour(at[kB]) | Colour(at[kG]) << 8 | Colour(at[kR]) << 16 | Colour(at[kA]) << 24;
        uint32_t* dst = frame.pixels + int64_t(y) * frame.pitch + x0;
        uint32_t texels[kTexelRoom], colours[kChunk];
        while (n > 0) {
            const int m = std::min(n, kChunk);
            Step(q, at, gx, flatColour, dst, m, texels, colours);
            for (int a = 0; a < kAttrCount; ++a) at[a] += gx[a] * m;
            dst += m;
            n -= m;
        }
    }

    bool Linear(const Triangle& t) const {
        return prog.textured && (t.minified ? minFilter : magFilter) == kFilterLinear;
    }
    static bool Flat(const Triangle& t) {
        for (int a : {kB, kG, kR, kA})
            if (t.gx[a] != 0 || t.gy[a] != 0) return false;
        return true;
    }

    void DrawTriangle(const Triangle& t) const {
        const Part q = Prepare(t);
        const int64_t n = int64_t(t.maxX) - t.minX + 1;
        for (int y = t.minY; y <= t.maxY; ++y) {
            int64_t lo = 0, hi = n - 1;
            for (int e = 0; e < 3 && lo <= hi; ++e) {
                const int64_t e0 = t.ea[e] * 16 * t.minX + t.eb[e] * 16 * y + t.ec[e] - t.bias[e];
                EdgeRange(e0, t.ea[e] * 16, &lo, &hi);
            }
            if (lo > hi) continue;
            Run(t, q, y, t.minX + int(lo), int(hi - lo + 1));
        }
    }

    // The two triangles of an axis-aligned rectangle whose planes give every pixel the same attributes
    // cover, by the top-left rule, exactly the pixel centres c with left <= 16c < right and top <= 16c <
    // bottom: each inner point of the shared diagonal goes to one of them, and the outer edges and corners
    // follow the rectangle's own edges. Drawn as one rectangle with the first triangle's planes.
    // The two triangles of an axis-aligned rectangle with planes of their own. Inside the rectangle's bounds
    // the first triangle's two sides along the rectangle hold for every pixel, so its share of a row is the
    // side of its diagonal the row's pixels pass, and the second triangle has the rest of the row.
    void DrawSplitRectangle(const Triangle& a, const Triangle& b, const Triangle& both,
                            const int64_t* box) const {
        int e = -1;
        for (int k = 0; k < 3; ++k)
            if (a.ea[k] != 0 && a.eb[k] != 0) e = k;
        int64_t x0 = -FloorDiv16(-box[0]), x1 = -FloorDiv16(-box[2]) - 1;
        int64_t y0 = -FloorDiv16(-box[1]), y1 = -FloorDiv16(-box[3]) - 1;
        x0 = std::max<int64_t>(x0, both.minX);
        x1 = std::min<int64_t>(x1, both.maxX);
        y0 = std::max<int64_t>(y0, both.minY);
        y1 = std::min<int64_t>(y1, both.maxY);
        if (e < 0 || x0 > x1 || y0 > y1) {
            DrawTriangle(a);
            DrawTriangle(b);
            return;
        }
        const Part parts[2] = {Prepare(a), Prepare(b)};
        const Triangle* tri[2] = {&a, &b};
        const int64_t n = x1 - x0 + 1;
        const int64_t step = a.ea[e] * 16;
        int64_t e0 = a.ea[e] * 16 * x0 + a.eb[e] * 16 * y0 + a.ec[e] - a.bias[e];
        for (int64_t y = y0; y <= y1; ++y, e0 += a.eb[e] * 16) {
            int64_t lo = 0, hi = n - 1;
            EdgeRange(e0, step, &lo, &hi);
            auto run = [&](int k, int64_t from, int64_t to) {
                if (from <= to) Run(*tri[k], parts[k], int(y), int(x0 + from), int(to - from + 1));
            };
            if (lo > hi) {
                run(1, 0, n - 1);
                continue;
            }
            run(1, 0, lo - 1);
            run(0, lo, hi);
            run(1, hi + 1, n - 1);
        }
    }

    void DrawRectangle(const Triangle& t, int64_t left, int64_t top, int64_t right, int64_t bottom) const {
        int64_t x0 = -FloorDiv16(-left), x1 = -FloorDiv16(-right) - 1;
        int64_t y0 = -FloorDiv16(-top), y1 = -FloorDiv16(-bottom) - 1;
        x0 = std::max<int64_t>(x0, t.minX);
        x1 = std::min<int64_t>(x1, t.maxX);
        y0 = std::max<int64_t>(y0, t.minY);
        y1 = std::min<int64_t>(y1, t.maxY);
        if (x0 > x1 || y0 > y1) return;
        const Part q = Prepare(t);
        const int n = int(x1 - x0 + 1);
        if (n > kChunk) {
            for (int64_t y = y0; y <= y1; ++y) Run(t, q, int(y), int(x0), n);
            return;
        }
        // One step per row: the attributes move down by their y gradients.
        int64_t at[kAttrCount];
        for (int a = 0; a < kAttrCount; ++a)
            at[a] = t.base[a] + t.gx[a] * (x0 - t.ox) + t.gy[a] * (y0 - t.oy);
        const uint32_t flatColour =
            Colour(at[kB]) | Colour(at[kG]) << 8 | Colour(at[kR]) << 16 | Colour(at[kA]) << 24;
        const int64_t* gx = t.gx;
        const int texelBytes = prog.textured ? TexelBytes(smp.format) : 0;
        const int64_t texSize = prog.textured ? int64_t(smp.pitch) * smp.h : 0;
        uint32_t* dst = frame.pixels + y0 * frame.pitch + x0;
        uint32_t texels[kTexelRoom], colours[kChunk];
        for (int64_t y = y0; y <= y1; ++y, dst += frame.pitch) {
            // Rows two below are asked into the cache: the frame's pixels and the texels the row starts
            // with. Long rows keep the hardware's own prefetching going.
            if (y + 2 <= y1 && n <= 64) {
                const uint8_t* d = reinterpret_cast<const uint8_t*>(dst + 2 * frame.pitch);
                for (int b = 0; b < 4 * n + 63; b += 64) __builtin_prefetch(d + std::min(b, 4 * n - 1), 1);
                if (prog.textured) {
                    const int64_t u = at[kU] + 2 * t.gy[kU], v = at[kV] + 2 * t.gy[kV];
                    const int64_t first =
                        int64_t(smp.Y(v >> 16)) * smp.pitch + int64_t(smp.X(u >> 16)) * texelBytes;
                    for (int64_t b = first; b < first + 4 * n + 63 && b < texSize; b += 64)
                        __builtin_prefetch(smp.bits + b);
                }
            }
            Step(q, at, gx, flatColour, dst, n, texels, colours);
            for (int a = 0; a < kAttrCount; ++a) at[a] += t.gy[a];
        }
    }
};

} // namespace

int RasterSimdDetected() {
    static const int level = DetectSimd();
    return level;
}

void SetRasterSimdLimit(int level) {
    g_simdLimit.store(std::clamp<int>(level, kSimdPlain, kSimdAvx2), std::memory_order_relaxed);
}

int RasterSimdLevel() {
    return std::min(RasterSimdDetected(), g_simdLimit.load(std::memory_order_relaxed));
}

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
    const uint32_t* s0 = st.stage[0];
    const bool textured = tex && s0[kTssColorOp] != kTopDisable;
    const Ops o{s0[kTssColorOp],   s0[kTssColorArg1], s0[kTssColorArg2],      s0[kTssAlphaOp],
                s0[kTssAlphaArg1], s0[kTssAlphaArg2], st.render[kRsSrcBlend], st.render[kRsDestBlend]};
    Drawer d;
    d.frame = frame;
    d.prog = MakeProgram(o, textured, st.render[kRsAlphaBlendEnable] != 0);
    d.level = RasterSimdLevel();
    d.minFilter = s0[kTssMinFilter];
    d.magFilter = s0[kTssMagFilter];
    if (textured) {
        d.smp.bits = tex->Bits();
        d.smp.pitch = tex->Pitch();
        d.smp.w = int(tex->Width());
        d.smp.h = int(tex->Height());
        d.smp.format = tex->FormatOf();
        d.smp.au = s0[kTssAddressU];
        d.smp.av = s0[kTssAddressV];
        d.smp.Prepare();
    }
    const uint8_t* p = static_cast<const uint8_t*>(vertices);
    const Texture* scale = textured ? tex : nullptr;
    // Triangle j of the strip is vertices j, j + 1 and j + 2; odd triangles swap their first two, so every
    // triangle keeps the strip's winding.
    auto setup = [&](uint32_t j, Triangle* t) {
        Vertex v[3];
        for (int k = 0; k < 3; ++k)
            if (!ReadVertex(p + size_t(j + uint32_t(k)) * stride, st.fvf, scale, &v[k])) return false;
        if (j & 1) std::swap(v[0], v[1]);
        return SetupTriangle(v[0], v[1], v[2], st.render[kRsCullMode], st.viewport, t);
    };
    // The snapped corners of triangles j and j + 1 when they make an axis-aligned rectangle split along
    // their shared edge (vertices j + 1 and j + 2 opposite).
    auto rectangle = [&](uint32_t j, int64_t* box) {
        int64_t x[4], y[4];
        for (int k = 0; k < 4; ++k) {
            float fx, fy;
            std::memcpy(&fx, p + size_t(j + uint32_t(k)) * stride, 4);
            std::memcpy(&fy, p + size_t(j + uint32_t(k)) * stride + 4, 4);
            x[k] = Snap(fx);
            y[k] = Snap(fy);
        }
        if (x[1] == x[2] || y[1] == y[2]) return false;
        const bool a = x[0] == x[1] && y[0] == y[2] && x[3] == x[2] && y[3] == y[1];
        const bool b = x[0] == x[2] && y[0] == y[1] && x[3] == x[1] && y[3] == y[2];
        if (!a && !b) return false;
        box[0] = std::min(x[1], x[2]);
        box[1] = std::min(y[1], y[2]);
        box[2] = std::max(x[1], x[2]);
        box[3] = std::max(y[1], y[2]);
        return true;
    };
    auto samePlanes = [](const Triangle& a, const Triangle& b) {
        for (int k = 0; k < kAttrCount; ++k)
            if (a.gx[k] != b.gx[k] || a.gy[k] != b.gy[k] ||
                a.base[k] + a.gx[k] * (b.ox - a.ox) + a.gy[k] * (b.oy - a.oy) != b.base[k])
                return false;
        return true;
    };
    Triangle cur, next;
    bool curOk = count > 0 && setup(0, &cur);
    for (uint32_t j = 0; j < count;) {
        const bool hasNext = j + 1 < count;
        const bool nextOk = hasNext && setup(j + 1, &next);
        int64_t box[4];
        if (curOk && nextOk && rectangle(j, box)) {
            // Both triangles' bounds lie inside the viewport; their union bounds the rectangle.
            Triangle both = cur;
            both.minX = std::min(cur.minX, next.minX);
            both.minY = std::min(cur.minY, next.minY);
            both.maxX = std::max(cur.maxX, next.maxX);
            both.maxY = std::max(cur.maxY, next.maxY);
            if (samePlanes(cur, next))
                d.DrawRectangle(both, box[0], box[1], box[2], box[3]);
            else
                d.DrawSplitRectangle(cur, next, both, box);
            j += 2;
            curOk = j < count && setup(j, &cur);
            continue;
        }
        if (curOk) d.DrawTriangle(cur);
        cur = next;
        curOk = nextOk;
        ++j;
    }
    return true;
}

} // namespace plat::d3d
