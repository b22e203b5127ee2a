// The vector rows of platform/media/yuv_rows.cpp written over one register width W, compiled at both by
// platform/simd/at_both_widths.h. Each 16-byte half of a register works on 16 pixels of its own (the half h
// of a step on pixels 16h to 16h + 15); the width's LoadHalves, StoreHalves and HalfSamples (beside the
// include) gather and scatter the halves' bytes.

// The 16 bytes of a table of byte picks in every half.
ORR_WIDTH_TARGET inline W::V Picks(const int8_t* p) {
    return W::Halves(_mm_load_si128(reinterpret_cast<const __m128i*>(p)));
}

// Blue, green and red bytes of a step's pixels written in a form: in pixel order, or (EO, the 24-bit form
// only) each half's even pixels' bytes then its odd ones'.
template <RgbForm F, bool EO = false>
ORR_WIDTH_TARGET inline void StoreRgb(uint8_t* d, W::V b, W::V g, W::V r) {
    const W::V zero = W::Zero();
    if constexpr (F == RgbForm::kBgr24) {
        const Interleave24& t = EO ? kInterleave24EvenOdd : kInterleave24;
        W::V o[3];
        for (int blk = 0; blk < 3; ++blk) {
            const int8_t(*p)[16] = t.pick[blk];
            o[blk] = W::Or(W::Or(W::Shuffle8(b, Picks(p[0])), W::Shuffle8(g, Picks(p[1]))),
                           W::Shuffle8(r, Picks(p[2])));
        }
        StoreHalves(d, o);
    } else if constexpr (F == RgbForm::kBgr32) {
        static_assert(!EO);
        const W::V bgLo = W::UnpackLo8(b, g), bgHi = W::UnpackHi8(b, g);
        const W::V rxLo = W::UnpackLo8(r, zero), rxHi = W::UnpackHi8(r, zero);
        const W::V px[4] = {W::UnpackLo16(bgLo, rxLo), W::UnpackHi16(bgLo, rxLo), W::UnpackLo16(bgHi, rxHi),
                            W::UnpackHi16(bgHi, rxHi)};
        StoreHalves(d, px);
    } else {
        static_assert(!EO);
        // Words of red in the high byte and green in the low, and of blue alone.
        const W::V rg[2] = {W::UnpackLo8(g, r), W::UnpackHi8(g, r)};
        const W::V bw[2] = {W::UnpackLo8(b, zero), W::UnpackHi8(b, zero)};
        W::V px[2];
        for (int h = 0; h < 2; ++h) {
            const W::V blue = W::ShiftRight16<3>(bw[h]);
            W::V v;
            if constexpr (F == RgbForm::kRgb565)
                v = W::Or(W::And(rg[h], W::Set16(0xF800)), W::ShiftLeft16<3>(W::And(rg[h], W::Set16(0xFC))));
            else
                v = W::Or(W::ShiftRight16<1>(W::And(rg[h], W::Set16(0xF800))),
                          W::ShiftLeft16<2>(W::And(rg[h], W::Set16(0xF8))));
            px[h] = W::Or(v, blue);
        }
        StoreHalves(d, px);
    }
}

// One channel's bytes of a step: the luma words plus the channel's chroma words (less them, Minus), scaled
// down and clamped.
template <bool Minus = false> ORR_WIDTH_TARGET inline W::V Channel(const W::V* l, const W::V* c) {
    if constexpr (Minus)
        return W::PackUS16(W::ShiftRightS16<kFraction>(W::Sub16(l[0], c[0])),
                           W::ShiftRightS16<kFraction>(W::Sub16(l[1], c[1])));
    else
        return W::PackUS16(W::ShiftRightS16<kFraction>(W::Add16(l[0], c[0])),
                           W::ShiftRightS16<kFraction>(W::Add16(l[1], c[1])));
}

// The 16-bit pixels of a step's words from their luma words and the biased chroma words (kClampBias).
template <RgbForm F> ORR_WIDTH_TARGET inline W::V Words(W::V l, W::V bu, W::V guv, W::V rv) {
    const W::V bias = W::Set16(kClampBias);
    const W::V b = W::SubSatU16(W::AddSatS16(l, bu), bias);
    const W::V g = W::SubSatU16(W::AddSatS16(l, guv), bias);
    const W::V r = W::SubSatU16(W::AddSatS16(l, rv), bias);
    if constexpr (F == RgbForm::kRgb565)
        return W::Or(W::Or(W::And(W::ShiftLeft16<3>(r), W::Set16(0xF800)),
                           W::And(W::ShiftRight16<2>(g), W::Set16(0x07E0))),
                     W::ShiftRight16<8>(b));
    else
        return W::Or(W::Or(W::And(W::ShiftLeft16<2>(r), W::Set16(0x7C00)),
                           W::And(W::ShiftRight16<3>(g), W::Set16(0x03E0))),
                     W::ShiftRight16<8>(b));
}

// The chroma words of a step of the even-odd forms, for both pixels of each pair: blue, green and red (each
// with the luma offset); a 16-byte step takes the green ones with their sign turned (Minus), so that its
// 24-bit rows take them off the luma words. At 16 bytes the samples are spread by one byte pick and flipped
// after it, which spares the register copies that the two-operand instructions need for an unpack.
template <bool Minus, int16_t Offset>
ORR_WIDTH_TARGET inline void PairChroma(const uint8_t* u, const uint8_t* v, W::V& bu, W::V& guv, W::V& rv) {
    const W::V kOff = W::Set16(Offset);
    W::V su, sv;
    if constexpr (W::kBytes == 16) {
        const W::V spread = Picks(kSpread), flip = W::Set16(0x8000);
        su = W::Xor(W::Shuffle8(HalfSamples(u), spread), flip);
        sv = W::Xor(W::Shuffle8(HalfSamples(v), spread), flip);
    } else {
        const W::V flip = W::Set8(0x80), zero = W::Zero();
        su = W::UnpackLo8(zero, W::Xor(HalfSamples(u), flip));
        sv = W::UnpackLo8(zero, W::Xor(HalfSamples(v), flip));
    }
    bu = W::Sub16(W::MulHiS16(su, W::Set16(kBlueU)), kOff);
    rv = W::Sub16(W::MulHiS16(sv, W::Set16(kRedV)), kOff);
    const W::V gu = W::MulHiS16(su, W::Set16(kGreenU)), gv = W::MulHiS16(sv, W::Set16(kGreenV));
    if constexpr (Minus)
        guv = W::Add16(W::Add16(gu, gv), kOff);
    else
        guv = W::Sub16(W::Sub16(W::Set16(-Offset), gu), gv);
}

// Pixels 0..(width rounded down to whole steps of W::kBytes) of Rows rows (one or two); returns the pixels
// done. Except for the 32-bit form, the luma is taken as the even pixels and the odd ones apart (each in the
// high byte of a word, by a shift and a mask), so the chroma sample of a pixel pair is the same word in both
// and is never spread; the stores put the pixels back in order. (The 32-bit form's store gains nothing from
// the split: it spreads the chroma instead.)
template <RgbForm F, int Rows>
ORR_WIDTH_TARGET int32_t Pair(const uint8_t* const* yRows, const uint8_t* u, const uint8_t* v,
                              uint8_t* const* outRows, int32_t width) {
    constexpr bool kEO = F != RgbForm::kBgr32;
    constexpr bool kWords = F == RgbForm::kRgb565 || F == RgbForm::kRgb555;
    constexpr bool kMinus = kEO && !kWords && W::kBytes == 16;
    constexpr int16_t kOffset = int16_t(kWords ? kLumaOffset - kClampBias : kLumaOffset);
    // The rows' pointers held apart from the stores, which could otherwise change them for all the compiler
    // knows.
    const uint8_t* const y[2] = {yRows[0], yRows[1]};
    uint8_t* const out[2] = {outRows[0], outRows[1]};
    const W::V kL = W::Set16(kLuma);
    int32_t x = 0;
    for (; x + W::kBytes <= width; x += W::kBytes) {
        // The chroma words of the step's halves: for samples 0-7 (kEO), or samples 0-3 and 4-7 each for
        // both pixels of its pair.
        W::V bu[2], guv[2], rv[2];
        if constexpr (kEO) {
            PairChroma<kMinus, kOffset>(u + x / 2, v + x / 2, bu[0], guv[0], rv[0]);
            bu[1] = bu[0], guv[1] = guv[0], rv[1] = rv[0];
        } else {
            // Each half's eight samples, each (its top bit flipped, so signed it is U - 128) in the high
            // byte of a word.
            const W::V flip = W::Set8(0x80);
            const W::V cu = W::Xor(HalfSamples(u + x / 2), flip), cv = W::Xor(HalfSamples(v + x / 2), flip);
            const W::V lo = Picks(kChromaLo), hi = Picks(kChromaHi);
            const W::V su[2] = {W::Shuffle8(cu, lo), W::Shuffle8(cu, hi)};
            const W::V sv[2] = {W::Shuffle8(cv, lo), W::Shuffle8(cv, hi)};
            const W::V kOff = W::Set16(kOffset);
            for (int h = 0; h < 2; ++h) {
                bu[h] = W::Sub16(W::MulHiS16(su[h], W::Set16(kBlueU)), kOff);
                guv[h] = W::Sub16(W::Sub16(W::Set16(-kOffset), W::MulHiS16(su[h], W::Set16(kGreenU))),
                                  W::MulHiS16(sv[h], W::Set16(kGreenV)));
                rv[h] = W::Sub16(W::MulHiS16(sv[h], W::Set16(kRedV)), kOff);
            }
        }
        for (int r = 0; r < Rows; ++r) {
            const W::V luma = W::Load(y[r] + x);
            W::V l[2];
            if constexpr (kEO) {
                l[0] = W::MulHiU16(W::ShiftLeft16<8>(luma), kL);
                l[1] = W::MulHiU16(W::And(luma, W::Set16(0xFF00)), kL);
            } else {
                const W::V zero = W::Zero();
                l[0] = W::MulHiU16(W::UnpackLo8(zero, luma), kL);
                l[1] = W::MulHiU16(W::UnpackHi8(zero, luma), kL);
            }
            uint8_t* d = out[r] + size_t(x) * Bytes(F);
            if constexpr (kWords) {
                const W::V even = Words<F>(l[0], bu[0], guv[0], rv[0]);
                const W::V odd = Words<F>(l[1], bu[0], guv[0], rv[0]);
                const W::V px[2] = {W::UnpackLo16(even, odd), W::UnpackHi16(even, odd)};
                StoreHalves(d, px);
            } else {
                StoreRgb<F, kEO>(d, Channel(l, bu), Channel<kMinus>(l, guv), Channel(l, rv));
            }
        }
    }
    return x;
}

// Pixels 0..(n rounded down to whole steps) of B, G, R, x into a form; returns the pixels done.
template <RgbForm F> ORR_WIDTH_TARGET int32_t FromBgr32(const uint8_t* s, uint8_t* d, int32_t n) {
    // Each block of four pixels becomes its blue, green and red bytes in columns 0, 1 and 2.
    const W::V split =
        W::Halves(_mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, -128, -128, -128, -128));
    int32_t i = 0;
    for (; i + W::kBytes <= n; i += W::kBytes) {
        W::V in[4];
        LoadHalves(s + 4 * i, in);
        const W::V a = W::Shuffle8(in[0], split), b = W::Shuffle8(in[1], split);
        const W::V c = W::Shuffle8(in[2], split), e = W::Shuffle8(in[3], split);
        const W::V abLo = W::UnpackLo32(a, b), abHi = W::UnpackHi32(a, b);
        const W::V ceLo = W::UnpackLo32(c, e), ceHi = W::UnpackHi32(c, e);
        StoreRgb<F>(d + size_t(i) * Bytes(F), W::UnpackLo64(abLo, ceLo), W::UnpackHi64(abLo, ceLo),
                    W::UnpackLo64(abHi, ceHi));
    }
    return i;
}

// Pixels 0..(n rounded down to whole steps) of B, G, R into a form; returns the pixels done.
template <RgbForm F> ORR_WIDTH_TARGET int32_t FromBgr24(const uint8_t* s, uint8_t* d, int32_t n) {
    int32_t i = 0;
    for (; i + W::kBytes <= n; i += W::kBytes) {
        W::V in[3];
        LoadHalves(s + 3 * i, in);
        W::V ch[3];
        for (int c = 0; c < 3; ++c) {
            const int8_t(*p)[16] = kDeinterleave24.pick[c];
            ch[c] = W::Or(W::Or(W::Shuffle8(in[0], Picks(p[0])), W::Shuffle8(in[1], Picks(p[1]))),
                          W::Shuffle8(in[2], Picks(p[2])));
        }
        StoreRgb<F>(d + size_t(i) * Bytes(F), ch[0], ch[1], ch[2]);
    }
    return i;
}
