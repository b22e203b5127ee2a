// The cross-fade's and the neutral rule wipe's rows of engine/blit/onto24/two_image.cpp written over one
// register width W, compiled at both by platform/simd/at_both_widths.h.

// ---- the opaque cross-fade: min(255, mul(dw, d) + mul(w1, s1) + mul(w2, s2)) ----------------------------

// mul(k, x) with k <= 256 is (k x) >> 8, in 16-bit lanes.
ORR_WIDTH_TARGET inline W::V FadeTerm(W::V v, W::V k) {
    return W::ShiftRight16<8>(W::MulLo16(v, k));
}

// W::kPixels pixels a step, four to each 16-byte half, reading and writing the step's own target bytes.
ORR_WIDTH_TARGET int32_t FadeRow(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t w, int dw, int w1,
                                 int w2) {
    const W::V colours = W::Halves(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const W::V z = W::Zero(), kd = W::Set16(dw), k1 = W::Set16(w1), k2 = W::Set16(w2);
    int32_t j = 0;
    for (; j + W::kPixels <= w;
         j += W::kPixels, d += 3 * W::kPixels, a += 4 * W::kPixels, b += 4 * W::kPixels) {
        const W::V x = W::Shuffle8(W::Load(a), colours);
        const W::V y = W::Shuffle8(W::Load(b), colours);
        const W::V dc = W::LoadRgb(d);
        const W::V lo =
            W::Add16(W::Add16(FadeTerm(W::UnpackLo8(dc, z), kd), FadeTerm(W::UnpackLo8(x, z), k1)),
                     FadeTerm(W::UnpackLo8(y, z), k2));
        const W::V hi =
            W::Add16(W::Add16(FadeTerm(W::UnpackHi8(dc, z), kd), FadeTerm(W::UnpackHi8(x, z), k1)),
                     FadeTerm(W::UnpackHi8(y, z), k2));
        W::StoreRgb(d, W::PackUS16(lo, hi));
    }
    return j;
}

// (x * k) >> 8 of every byte for a weight k of 0..256: the even bytes as (x << 8) * k >> 16, the odd ones
// as ((x & 0xFF00) * k >> 16) << 8.
ORR_WIDTH_TARGET inline W::V Weigh(W::V x, W::V k) {
    const W::V high = W::Set16(0xFF00);
    return W::Or(W::MulHiU16(W::ShiftLeft16<8>(x), k), W::ShiftLeft16<8>(W::MulHiU16(W::And(x, high), k)));
}

// W::kWoven pixels a step: both images woven into the target's byte order.
ORR_WIDTH_TARGET int32_t WovenFadeRow(uint8_t* d, const uint8_t* a, const uint8_t* b, int32_t w, int dw,
                                      int w1, int w2) {
    const W::V kd = W::Set16(dw), k1 = W::Set16(w1), k2 = W::Set16(w2);
    int32_t j = 0;
    for (; j + W::kWoven <= w; j += W::kWoven, d += 3 * W::kWoven, a += 4 * W::kWoven, b += 4 * W::kWoven) {
        const W::Woven x = W::Weave(a), y = W::Weave(b);
        W::V t[3];
        W::Load3(d, t);
        for (int r = 0; r < 3; r++)
            t[r] = W::AddSat8(W::AddSat8(Weigh(t[r], kd), Weigh(x.colour[r], k1)), Weigh(y.colour[r], k2));
        W::Store3(d, t);
    }
    return j;
}

// ---- the neutral rule wipe: ((255 - D) d >> 8) + (D s >> 8), D = 0 leaving the pixel ---------------------

// W::kPixels pixels a step, four to each 16-byte half; steps whose weights D are all 0 are left.
ORR_WIDTH_TARGET int32_t RuleRow(uint8_t* d, const uint8_t* s, const uint8_t* D, int32_t w) {
    const W::V z = W::Zero(), full = W::Ones();
    int32_t j = 0;
    for (; j + W::kPixels <= w; j += W::kPixels, d += 3 * W::kPixels, s += 3 * W::kPixels) {
        uint64_t weights = 0;
        std::memcpy(&weights, D + j, W::kPixels);
        if (weights == 0) continue;
        const W::V wv = W::SpreadRgb(weights), nw = W::Xor(wv, full);
        const W::V dc = W::LoadRgb(d), sc = W::LoadRgb(s);
        const W::V lo = W::Add16(W::MulHiU16(W::UnpackLo8(z, dc), W::UnpackLo8(nw, z)),
                                 W::MulHiU16(W::UnpackLo8(z, sc), W::UnpackLo8(wv, z)));
        const W::V hi = W::Add16(W::MulHiU16(W::UnpackHi8(z, dc), W::UnpackHi8(nw, z)),
                                 W::MulHiU16(W::UnpackHi8(z, sc), W::UnpackHi8(wv, z)));
        W::StoreRgb(d, W::Select(W::CmpEq8(wv, z), dc, W::PackUS16(lo, hi)));
    }
    return j;
}

// W::kWoven pixels a step in the target's byte order; steps whose weights are all 0 are left.
ORR_WIDTH_TARGET int32_t WovenRuleRow(uint8_t* d, const uint8_t* s, const uint8_t* D, int32_t w) {
    const W::V z = W::Zero();
    int32_t j = 0;
    for (; j + W::kWoven <= w; j += W::kWoven, d += 3 * W::kWoven, s += 3 * W::kWoven) {
        if (W::AllZero(W::Load(D + j))) continue;
        W::V wv[3], t[3], sc[3];
        W::Spread3(D + j, wv);
        W::Load3(d, t);
        W::Load3(s, sc);
        for (int r = 0; r < 3; r++) {
            t[r] = W::Select(W::CmpEq8(wv[r], z), t[r], W::Mix8(t[r], sc[r], wv[r]));
        }
        W::Store3(d, t);
    }
    return j;
}
