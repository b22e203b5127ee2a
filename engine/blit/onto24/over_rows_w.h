// The rows of engine/blit/onto24/over_rows.h written over one register width W, compiled at both by
// platform/simd/at_both_widths.h.

// W::kPixels pixels a step, four to each 16-byte half, reading and writing the step's own target bytes.
template <bool Premul> ORR_WIDTH_TARGET int32_t Row(uint8_t* d, const uint8_t* s, int32_t w) {
    const W::V colours = W::Halves(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const W::V alphas = W::Halves(_mm_setr_epi8(3, 3, 3, 7, 7, 7, 11, 11, 11, 15, 15, 15, -1, -1, -1, -1));
    const W::V z = W::Zero(), full = W::Ones();
    int32_t j = 0;
    for (; j + W::kPixels <= w; j += W::kPixels, d += 3 * W::kPixels, s += 4 * W::kPixels) {
        const W::V px = W::Load(s);
        const W::V c = W::Shuffle8(px, colours), a = W::Shuffle8(px, alphas);
        const W::V dc = W::LoadRgb(d);
        const W::V na = W::Xor(a, full);
        W::V lo = W::MulHiU16(W::UnpackLo8(z, dc), W::UnpackLo8(na, z));
        W::V hi = W::MulHiU16(W::UnpackHi8(z, dc), W::UnpackHi8(na, z));
        W::V out;
        if constexpr (Premul) {
            out = W::Add8(W::PackUS16(lo, hi), c);
        } else {
            lo = W::Add16(lo, W::MulHiU16(W::UnpackLo8(z, c), W::UnpackLo8(a, z)));
            hi = W::Add16(hi, W::MulHiU16(W::UnpackHi8(z, c), W::UnpackHi8(a, z)));
            out = W::PackUS16(lo, hi);
        }
        out = W::Select(W::CmpEq8(a, full), c, out);
        out = W::Select(W::CmpEq8(a, z), dc, out);
        W::StoreRgb(d, out);
    }
    return j;
}

// One woven step of W::kWoven pixels (platform/simd/rgb_lanes.h), colours c and alphas a in the target's
// byte order, laid over the target at d. A premultiplied colour at alpha 255 meets a target weight of 0, so
// it comes out as it is.
template <bool Premul> ORR_WIDTH_TARGET inline void Step(uint8_t* d, const W::V (&c)[3], const W::V (&a)[3]) {
    const W::V z = W::Zero(), full = W::Ones();
    W::V t[3];
    W::Load3(d, t);
    for (int r = 0; r < 3; r++) {
        W::V out;
        if constexpr (Premul)
            out = W::Add8(W::MulHi8(t[r], W::Xor(a[r], full)), c[r]);
        else
            out = W::Select(W::CmpEq8(a[r], full), c[r], W::Mix8(t[r], c[r], a[r]));
        t[r] = W::Select(W::CmpEq8(a[r], z), t[r], out);
    }
    W::Store3(d, t);
}

// Rows of W::kWoven pixels a step, woven from the gathered pixels at s.
template <bool Premul> ORR_WIDTH_TARGET int32_t WovenRow(uint8_t* d, const uint8_t* s, int32_t w) {
    int32_t j = 0;
    for (; j + W::kWoven <= w; j += W::kWoven, d += 3 * W::kWoven, s += 4 * W::kWoven) {
        const W::Woven px = W::Weave(s);
        Step<Premul>(d, px.colour, px.fourth);
    }
    return j;
}
