// The 24-bit Add, Sub and Blend rectangles' rows of engine/blit/prim/rect.cpp written over one register
// width W, compiled at both by platform/simd/at_both_widths.h.

// keep: 256 - L; the Blend's colour part is already in the pattern.
template <int Op> ORR_WIDTH_TARGET inline W::V RectOp(W::V d, W::V pattern, W::V keep) {
    if constexpr (Op == RECT_ADD) return W::AddSat8(d, pattern);
    if constexpr (Op == RECT_SUB) return W::SubSat8(d, pattern);
    const W::V z = W::Zero();
    const W::V lo = W::ShiftRight16<8>(W::MulLo16(W::UnpackLo8(d, z), keep));
    const W::V hi = W::ShiftRight16<8>(W::MulLo16(W::UnpackHi8(d, z), keep));
    return W::AddSat8(W::PackUS16(lo, hi), pattern);
}

// Three registers a step over the n bytes at d; patterns: the colour from channel 0 over three registers.
template <int Op> ORR_WIDTH_TARGET int64_t RectRow(uint8_t* d, int64_t n, const uint8_t* patterns, int L) {
    W::V p[3];
    for (int k = 0; k < 3; k++) p[k] = W::Load(patterns + W::kBytes * k);
    const W::V keep = W::Set16(256 - L);
    int64_t i = 0;
    for (; i + 3 * W::kBytes <= n; i += 3 * W::kBytes)
        for (int k = 0; k < 3; k++) {
            uint8_t* at = d + i + W::kBytes * k;
            W::Store(at, RectOp<Op>(W::Load(at), p[k], keep));
        }
    return i;
}

// Every row of a rectangle of h rows of n bytes from top: the row's steps, then rest(row, bytes done) for
// the rest of it, all in one call rather than one a row.
template <int Op, class Rest>
ORR_WIDTH_TARGET void RectBlock(uint8_t* top, int64_t stride, int32_t h, int64_t n, const uint8_t* patterns,
                                int L, const Rest& rest) {
    for (int32_t row = 0; row < h; row++) {
        uint8_t* d = top + row * stride;
        rest(d, RectRow<Op>(d, n, patterns, L));
    }
}
