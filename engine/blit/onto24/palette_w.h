// The rows of engine/blit/onto24/palette.cpp written over one register width W, compiled at both by
// platform/simd/at_both_widths.h.

// Blend's join of the target with a row of packed colours: mul(keep, d) + c over n bytes, wrapping as the
// byte sum does; returns the bytes done. mul(keep, d) is the high half of keep times d << 8.
ORR_WIDTH_TARGET int32_t BlendBytes(uint8_t* d, const uint8_t* c, int32_t n, int keep) {
    const W::V k = W::Set16(keep), z = W::Zero();
    int32_t b = 0;
    for (; b + W::kBytes <= n; b += W::kBytes) {
        const W::V t = W::Load(d + b);
        const W::V lo = W::MulHiU16(W::UnpackLo8(z, t), k), hi = W::MulHiU16(W::UnpackHi8(z, t), k);
        W::Store(d + b, W::Add8(W::PackUS16(lo, hi), W::Load(c + b)));
    }
    return b;
}
