// The windowed rows of engine/blit/onto24/zoom_from32.cpp written over one register width W, compiled at
// both by platform/simd/at_both_widths.h.

// One row's whole steps of W::kWoven columns, four groups of W::kPixels a step; returns the columns done.
ORR_WIDTH_TARGET int32_t WindowRow(uint8_t* d, const uint8_t* base, const Windows& w, int32_t n, bool opaque,
                                   int64_t ahead) {
    const W::V fill = W::Set32(int32_t(0xFF000000u));
    const int64_t* first = w.first.data();
    const uint8_t* pattern = Patterns(w, W::kBytes);
    int32_t j = 0;
    for (; j + W::kWoven <= n; j += W::kWoven, d += 3 * W::kWoven, first += 4, pattern += 4 * W::kBytes) {
        Ahead(d, 3 * W::kWoven, ahead);
        W::V px[4];
        for (int q = 0; q < 4; q++) {
            px[q] = Permuted(W::Load(base + 4 * first[q]), pattern + W::kBytes * q);
            if (opaque) px[q] = W::Or(px[q], fill);
        }
        const W::Woven c = W::WeaveRegs(px);
        if (opaque)
            W::Store3(d, c.colour);
        else
            Step<true>(d, c.colour, c.fourth);
    }
    return j;
}
