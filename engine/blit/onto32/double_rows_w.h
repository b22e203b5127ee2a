// The doubled rows of engine/blit/onto32/zoom.cpp written over one register width W, compiled at both by
// platform/simd/at_both_widths.h.

// n source pixels each written twice side by side into the target row d and, when d2 is set, into d2 too,
// W::kPixels a step; returns the pixels done.
ORR_WIDTH_TARGET int64_t DoubleRow(uint8_t* d, uint8_t* d2, const uint8_t* s, int64_t n) {
    int64_t k = 0;
    for (; k + W::kPixels <= n; k += W::kPixels, s += W::kBytes, d += 2 * W::kBytes) {
        W::V first, second;
        Doubled(W::Load(s), &first, &second);
        W::Store(d, first);
        W::Store(d + W::kBytes, second);
        if (d2) {
            W::Store(d2, first);
            W::Store(d2 + W::kBytes, second);
            d2 += 2 * W::kBytes;
        }
    }
    return k;
}
