// The pixel rows of platform/d3d/raster.cpp written over one register width W, compiled at both by
// platform/simd/at_both_widths.h. A step is W::kPixels pixels, two to each 16-byte half in the 16-bit
// lanes B, G, R, A of each.

// The program's lane masks (Program) in every 64-bit lane.
struct Lanes {
    W::V m1, m2, mx, my, mmul, madd, mdif, sand, sxor, dand, dxor;
};

ORR_WIDTH_TARGET inline Lanes MakeLanes(const Program& p) {
    return {W::Set64(p.arg1Tex), W::Set64(p.arg2Tex), W::Set64(p.opX),   W::Set64(p.opY),
            W::Set64(p.opMul),   W::Set64(p.opAdd),   W::Set64(p.opDif), W::Set64(p.srcAnd),
            W::Set64(p.srcXor),  W::Set64(p.dstAnd),  W::Set64(p.dstXor)};
}

// x * y / 255 rounded to nearest for 16-bit lanes whose product is at most 255 * 255: with t = p + 128,
// (t + (t >> 8)) >> 8 equals (p + 127) / 255 over that whole range.
ORR_WIDTH_TARGET inline W::V Div255(W::V p) {
    const W::V t = W::Add16(p, W::Set16(128));
    return W::ShiftRight16<8>(W::Add16(t, W::ShiftRight16<8>(t)));
}

// Each pixel's alpha lane in all four of its lanes.
ORR_WIDTH_TARGET inline W::V Alphas(W::V s) {
    return W::Shuffle8(s, W::Halves(_mm_setr_epi8(6, 7, 6, 7, 6, 7, 6, 7, 14, 15, 14, 15, 14, 15, 14, 15)));
}

// Source s and frame f blended by the program's factors of the source alphas sa.
ORR_WIDTH_TARGET inline W::V Blend(W::V s, W::V f, W::V sa, const Lanes& L) {
    const W::V fs = W::Xor(W::And(sa, L.sand), L.sxor);
    const W::V fd = W::Xor(W::And(sa, L.dand), L.dxor);
    // Sums of 255 * 255 and more all give 255.
    const W::V p = W::AddSatU16(W::MulLo16(s, fs), W::MulLo16(f, fd));
    return Div255(W::MinU16(p, W::Set16(65025)));
}

// Texels x, diffuse colours d and frame pixels f in 16-bit lanes.
template <bool kTex, bool kMul, bool kAdd, bool kBlend>
ORR_WIDTH_TARGET inline W::V Combine(W::V x, W::V d, W::V f, const Lanes& L) {
    W::V s = d;
    if constexpr (kTex) {
        const W::V a1 = W::Or(W::And(L.m1, x), W::AndNot(L.m1, d));
        const W::V a2 = W::Or(W::And(L.m2, x), W::AndNot(L.m2, d));
        s = W::Or(W::Or(W::And(a1, L.mx), W::And(a2, L.my)), W::And(d, L.mdif));
        if constexpr (kMul) s = W::Or(s, W::And(Div255(W::MulLo16(a1, a2)), L.mmul));
        if constexpr (kAdd) s = W::Or(s, W::And(W::Min16(W::Add16(a1, a2), W::Set16(255)), L.madd));
    }
    if constexpr (kBlend) s = Blend(s, f, Alphas(s), L);
    return s;
}

// Textured pixels with a flat diffuse colour: the stage is one multiply and add per lane (none for the texel
// itself), and blending is either SRCALPHA / INVSRCALPHA (kBlend 1) or any factors (kBlend 2).
template <bool kIdentity, int kBlend>
ORR_WIDTH_TARGET inline W::V FlatCombine(W::V t, W::V f, W::V k, W::V c, const Lanes& L) {
    W::V s = t;
    if constexpr (!kIdentity) s = W::Min16(W::Add16(Div255(W::MulLo16(t, k)), c), W::Set16(255));
    if constexpr (kBlend == 0) return s;
    const W::V sa = Alphas(s);
    // s * a + d * (255 - a) is at most 255 * 255.
    if constexpr (kBlend == 1)
        return Div255(W::Add16(W::MulLo16(s, sa), W::MulLo16(f, W::Xor(sa, W::Set16(255)))));
    return Blend(s, f, sa, L);
}

ORR_WIDTH_TARGET inline W::V LoadWords(const uint32_t* p) {
    return W::Load(reinterpret_cast<const uint8_t*>(p));
}

// Packed pixels stored at dst, opaque.
ORR_WIDTH_TARGET inline void StoreOpaque(uint32_t* dst, W::V packed) {
    W::Store(reinterpret_cast<uint8_t*>(dst), W::Or(packed, W::Set32(int32_t(0xFF000000u))));
}

// One step of the general rows: dst from the texels at tex and the diffuse colours at dif (or flat).
template <bool kTex, bool kFlat, bool kMul, bool kAdd, bool kBlend> struct ShadedStep {
    Lanes L;
    W::V flat;
    ORR_WIDTH_TARGET void operator()(uint32_t* dst, const uint8_t* tex, const uint32_t* dif) const {
        const W::V z = W::Zero();
        const W::V t = kTex ? W::Load(tex) : z;
        const W::V f = LoadWords(dst);
        W::V dl = flat, dh = flat;
        if constexpr (!kFlat) {
            const W::V dv = LoadWords(dif);
            dl = W::UnpackLo8(dv, z);
            dh = W::UnpackHi8(dv, z);
        }
        const W::V lo = Combine<kTex, kMul, kAdd, kBlend>(W::UnpackLo8(t, z), dl, W::UnpackLo8(f, z), L);
        const W::V hi = Combine<kTex, kMul, kAdd, kBlend>(W::UnpackHi8(t, z), dh, W::UnpackHi8(f, z), L);
        StoreOpaque(dst, W::PackUS16(lo, hi));
    }
};

// One step of the rows of textured pixels with a flat diffuse colour k * t / 255 + c. Blended over the frame
// by their alpha, a step of texels all of alpha 0 leaves the frame as it is when c's alpha is 0 (clear),
// and the texels themselves all of alpha 255 replace it.
template <bool kIdentity, int kBlend> struct FlatStep {
    Lanes L;
    W::V k, c;
    bool clear;
    ORR_WIDTH_TARGET void operator()(uint32_t* dst, const uint8_t* tex, const uint32_t*) const {
        const W::V z = W::Zero();
        const W::V t = W::Load(tex);
        if constexpr (kIdentity && kBlend == 0) {
            StoreOpaque(dst, t);
            return;
        }
        if constexpr (kBlend == 1) {
            const W::V alphas = W::Set32(int32_t(0xFF000000u)), a = W::And(t, alphas);
            if (clear && W::AllZero(a)) {
                StoreOpaque(dst, LoadWords(dst));
                return;
            }
            if (kIdentity && W::AllZero(W::Xor(a, alphas))) {
                StoreOpaque(dst, t);
                return;
            }
        }
        const W::V f = kBlend != 0 ? LoadWords(dst) : z;
        const W::V lo = FlatCombine<kIdentity, kBlend>(W::UnpackLo8(t, z), W::UnpackLo8(f, z), k, c, L);
        const W::V hi = FlatCombine<kIdentity, kBlend>(W::UnpackHi8(t, z), W::UnpackHi8(f, z), k, c, L);
        StoreOpaque(dst, W::PackUS16(lo, hi));
    }
};

// n pixels a step at a time, the last few through the same step from copies; kTex and kDif say whether the
// step reads tex and dif.
template <bool kTex, bool kDif, class Step>
ORR_WIDTH_TARGET inline void Steps(const Step& step, uint32_t* dst, const uint8_t* tex, const uint32_t* dif,
                                   int n) {
    int i = 0;
    for (; i + W::kPixels <= n; i += W::kPixels)
        step(dst + i, kTex ? tex + 4 * i : nullptr, kDif ? dif + i : nullptr);
    if (i == n) return;
    const int m = n - i;
    uint32_t d[W::kPixels] = {}, t[W::kPixels] = {}, c[W::kPixels] = {};
    std::memcpy(d, dst + i, 4 * size_t(m));
    if (kTex) std::memcpy(t, tex + 4 * i, 4 * size_t(m));
    if (kDif) std::memcpy(c, dif + i, 4 * size_t(m));
    step(d, reinterpret_cast<const uint8_t*>(t), c);
    std::memcpy(dst + i, d, 4 * size_t(m));
}

template <bool kTex, bool kFlat, bool kMul, bool kAdd, bool kBlend>
ORR_WIDTH_TARGET void Row(uint32_t* dst, const uint8_t* tex, const uint32_t* dif, uint32_t flat, int n,
                          const Program& p) {
    const ShadedStep<kTex, kFlat, kMul, kAdd, kBlend> step{MakeLanes(p),
                                                           W::UnpackLo8(W::Set32(int32_t(flat)), W::Zero())};
    Steps<kTex, !kFlat>(step, dst, tex, dif, n);
}

template <bool kIdentity, int kBlend>
ORR_WIDTH_TARGET void FlatRow(uint32_t* dst, const uint8_t* tex, const uint32_t*, uint32_t, int n,
                              const Program& p) {
    const FlatStep<kIdentity, kBlend> step{MakeLanes(p), W::Set64(p.flatK), W::Set64(p.flatC),
                                           p.flatC >> 48 == 0};
    Steps<true, false>(step, dst, tex, nullptr, n);
}

// Bilinear texels of W::kPixels pixels from their upper left and right texels c00 and c10 and their lower
// ones c01 and c11, with each pixel's horizontal and vertical fractions fu and fv (0 to 255) in its 32-bit
// lane.
ORR_WIDTH_TARGET inline W::V Bilinear(W::V c00, W::V c10, W::V c01, W::V c11, W::V fu, W::V fv) {
    const W::V z = W::Zero(), half32 = W::Set32(32768), full = W::Set32(256);
    // Each pixel's weights (256 - fraction, fraction) in the four lanes of its channels.
    const W::V fu0 = W::Sub32(full, fu), fv0 = W::Sub32(full, fv);
    const W::V wu0 = W::Or(fu0, W::ShiftLeft32<16>(fu0)), wu1 = W::Or(fu, W::ShiftLeft32<16>(fu));
    const W::V wv0 = W::Or(fv0, W::ShiftLeft32<16>(fv0)), wv1 = W::Or(fv, W::ShiftLeft32<16>(fv));
    W::V res[2];
    for (int half = 0; half < 2; ++half) {
        const W::V a0 = half ? W::UnpackHi32(wu0, wu0) : W::UnpackLo32(wu0, wu0);
        const W::V a1 = half ? W::UnpackHi32(wu1, wu1) : W::UnpackLo32(wu1, wu1);
        const W::V b0 = half ? W::UnpackHi32(wv0, wv0) : W::UnpackLo32(wv0, wv0);
        const W::V b1 = half ? W::UnpackHi32(wv1, wv1) : W::UnpackLo32(wv1, wv1);
        const W::V t00 = half ? W::UnpackHi8(c00, z) : W::UnpackLo8(c00, z);
        const W::V t10 = half ? W::UnpackHi8(c10, z) : W::UnpackLo8(c10, z);
        const W::V t01 = half ? W::UnpackHi8(c01, z) : W::UnpackLo8(c01, z);
        const W::V t11 = half ? W::UnpackHi8(c11, z) : W::UnpackLo8(c11, z);
        // Row sums of at most 255 * 256 fit 16 bits; the column sum needs 32.
        const W::V h0 = W::Add16(W::MulLo16(t00, a0), W::MulLo16(t10, a1));
        const W::V h1 = W::Add16(W::MulLo16(t01, a0), W::MulLo16(t11, a1));
        const W::V l0 = W::MulLo16(h0, b0), g0 = W::MulHiU16(h0, b0);
        const W::V l1 = W::MulLo16(h1, b1), g1 = W::MulHiU16(h1, b1);
        const W::V slo =
            W::ShiftRight32<16>(W::Add32(W::Add32(W::UnpackLo16(l0, g0), W::UnpackLo16(l1, g1)), half32));
        const W::V shi =
            W::ShiftRight32<16>(W::Add32(W::Add32(W::UnpackHi16(l0, g0), W::UnpackHi16(l1, g1)), half32));
        res[half] = W::PackS32(slo, shi);
    }
    return W::PackUS16(res[0], res[1]);
}
