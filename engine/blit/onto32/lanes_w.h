// The vector rules and rows of engine/blit/onto32/lanes.h written over one register width W, compiled at
// both by platform/simd/at_both_widths.h.

// The rule on W::kPixels target pixels d and source pixels s; key holds the colour key in each 32-bit lane,
// level the Blend level in each 16-bit lane.
template <int R, int K> ORR_WIDTH_TARGET inline W::V Apply(W::V d, W::V s, W::V key, W::V level) {
    const W::V z = W::Zero();
    const W::V amask = W::Set32(int32_t(0xFF000000u));
    W::V out;
    if constexpr (R == RULE_COPY) {
        if constexpr (K == KIND_ALPHA) {
            const W::V bcast =
                W::Halves(_mm_setr_epi8(3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15));
            const W::V na = W::Xor(W::Shuffle8(s, bcast), W::Ones());
            // ((255 - a) d) >> 8 is the high half of (255 - a) times d << 8.
            const W::V lo = W::MulHiU16(W::UnpackLo8(z, d), W::UnpackLo8(na, z));
            const W::V hi = W::MulHiU16(W::UnpackHi8(z, d), W::UnpackHi8(na, z));
            const W::V mix = W::Select(amask, d, W::AddSat8(W::PackUS16(lo, hi), s));
            out = W::Select(W::CmpEq32(W::And(s, amask), amask), s, mix);
        } else {
            out = s;
        }
    } else if constexpr (R == RULE_ADD || R == RULE_SUB) {
        out = W::Select(amask, d, R == RULE_ADD ? W::AddSat8(d, s) : W::SubSat8(d, s));
    } else if constexpr (R == RULE_ADD4) {
        out = W::AddSat8(d, s);
    } else if constexpr (R == RULE_SUB4) {
        out = W::SubSat8(d, s);
    } else if constexpr (R == RULE_OVER4) {
        const W::V keep = W::Sub16(W::Set16(256), level);
        const W::V lo = W::ShiftRight16<8>(W::MulLo16(keep, W::UnpackLo8(d, z)));
        const W::V hi = W::ShiftRight16<8>(W::MulLo16(keep, W::UnpackHi8(d, z)));
        out = W::AddSat8(W::PackUS16(lo, hi), s);
    } else if constexpr (R == RULE_MIX4 || R == RULE_BLEND4) {
        // Both products stay below 2^16, and so does their sum.
        const W::V keep = W::Sub16(W::Set16(256), level);
        const W::V alo = W::MulLo16(keep, W::UnpackLo8(d, z));
        const W::V ahi = W::MulLo16(keep, W::UnpackHi8(d, z));
        const W::V blo = W::MulLo16(level, W::UnpackLo8(s, z));
        const W::V bhi = W::MulLo16(level, W::UnpackHi8(s, z));
        if constexpr (R == RULE_MIX4)
            out = W::PackUS16(W::ShiftRight16<8>(W::Add16(alo, blo)), W::ShiftRight16<8>(W::Add16(ahi, bhi)));
        else
            out = W::PackUS16(W::Add16(W::ShiftRight16<8>(alo), W::ShiftRight16<8>(blo)),
                              W::Add16(W::ShiftRight16<8>(ahi), W::ShiftRight16<8>(bhi)));
    } else {
        const W::V c255 = W::Set16(255);
        const W::V opaque = W::Sub16(W::Set16(256), level);
        W::V wlo = opaque, whi = opaque;
        if constexpr (K == KIND_ALPHA) {
            const W::V bcast =
                W::Halves(_mm_setr_epi8(3, -1, 3, -1, 3, -1, 3, -1, 7, -1, 7, -1, 7, -1, 7, -1));
            const W::V bcastHi =
                W::Halves(_mm_setr_epi8(11, -1, 11, -1, 11, -1, 11, -1, 15, -1, 15, -1, 15, -1, 15, -1));
            const W::V alo = W::Shuffle8(s, bcast), ahi = W::Shuffle8(s, bcastHi);
            const W::V plo = W::Sub16(c255, W::ShiftRight16<8>(W::MulLo16(level, alo)));
            const W::V phi = W::Sub16(c255, W::ShiftRight16<8>(W::MulLo16(level, ahi)));
            wlo = W::Select(W::CmpEq16(alo, c255), opaque, plo);
            whi = W::Select(W::CmpEq16(ahi, c255), opaque, phi);
        }
        const W::V lo = W::Add16(W::ShiftRight16<8>(W::MulLo16(wlo, W::UnpackLo8(d, z))),
                                 W::ShiftRight16<8>(W::MulLo16(level, W::UnpackLo8(s, z))));
        const W::V hi = W::Add16(W::ShiftRight16<8>(W::MulLo16(whi, W::UnpackHi8(d, z))),
                                 W::ShiftRight16<8>(W::MulLo16(level, W::UnpackHi8(s, z))));
        out = W::Select(amask, d, W::PackUS16(lo, hi));
    }
    if constexpr (K == KIND_ALPHA) {
        out = W::Select(W::CmpEq32(W::And(s, amask), z), d, out);
    } else if constexpr (K == KIND_COLOUR) {
        out = W::Select(W::CmpEq32(W::And(s, W::Set32(0xFFFFFF)), key), d, out);
    }
    return out;
}

// The rule over the first pixels of a row whose source runs forward; returns how many were done (a
// multiple of W::kPixels, the rest is left to the plain loop).
template <int R, int K>
ORR_WIDTH_TARGET inline int32_t Row(uint8_t* d, const uint8_t* s, int32_t w, uint32_t key, int L) {
    const W::V kv = W::Set32(int32_t(key & 0xFFFFFF)), lv = W::Set16(L);
    int32_t j = 0;
    for (; j + W::kPixels <= w; j += W::kPixels, d += W::kBytes, s += W::kBytes)
        W::Store(d, Apply<R, K>(W::Load(d), W::Load(s), kv, lv));
    return j;
}

// The rule over the first pixels of a row with every source pixel px (shapes of one colour); returns how many
// were done. Copy is a fill (SolidFill, lanes.h).
template <int R> ORR_WIDTH_TARGET inline int32_t SolidRow(uint8_t* d, uint32_t px, int32_t w, int L) {
    const W::V sv = W::Set32(int32_t(px)), lv = W::Set16(L), z = W::Zero();
    if constexpr (R == RULE_COPY) return SolidFill(d, sv, w);
    int32_t j = 0;
    for (; j + W::kPixels <= w; j += W::kPixels, d += W::kBytes)
        W::Store(d, Apply<R, KIND_OPAQUE>(W::Load(d), sv, z, lv));
    return j;
}

// The same over sampled source pixels: pixel k of the row reads base[off[k]] (offsets in pixels). key is
// compared over all 32 bits when whole is set (the scaled family's rule), else over the low 24.
template <int R, int K>
ORR_WIDTH_TARGET inline int32_t GatherRow(uint8_t* d, const uint8_t* base, const int32_t* off, int32_t w,
                                          uint32_t key, int L) {
    const W::V lv = W::Set16(L);
    int32_t j = 0;
    for (; j + W::kPixels <= w; j += W::kPixels, d += W::kBytes) {
        // Plain loads: faster than the gather instruction on some processors, and never slower.
        uint32_t v[W::kPixels];
        for (int k = 0; k < W::kPixels; k++) std::memcpy(&v[k], base + int64_t(off[j + k]) * 4, 4);
        const W::V sv = W::FromWords(v);
        const W::V dv = W::Load(d);
        if constexpr (K == KIND_COLOUR) {
            // A whole-value key: the rule as opaque, then the matching pixels kept.
            const W::V out = Apply<R, KIND_OPAQUE>(dv, sv, W::Zero(), lv);
            W::Store(d, W::Select(W::CmpEq32(sv, W::Set32(int32_t(key))), dv, out));
        } else {
            W::Store(d, Apply<R, K>(dv, sv, W::Zero(), lv));
        }
    }
    return j;
}

// The rule over the first pixels of a row of palette indices px (read forward) through the 256-entry palette
// pal; an index equal to key (0..255; 256 for none) leaves its pixel. Returns the pixels done.
template <int R>
ORR_WIDTH_TARGET inline int32_t PaletteRow(uint8_t* d, const uint8_t* px, const uint8_t* pal, int32_t w,
                                           int32_t key, int L) {
    const W::V lv = W::Set16(L), z = W::Zero();
    const W::V kv = W::Set32(key);
    int32_t j = 0;
    for (; j + W::kPixels <= w; j += W::kPixels, d += W::kBytes, px += W::kPixels) {
        uint32_t v[W::kPixels];
        for (int k = 0; k < W::kPixels; k++) std::memcpy(&v[k], pal + 4 * px[k], 4);
        const W::V sv = W::Load(reinterpret_cast<const uint8_t*>(v));
        const W::V dv = W::Load(d);
        const W::V out = Apply<R, KIND_OPAQUE>(dv, sv, z, lv);
        W::Store(d, W::Select(W::CmpEq32(W::WidenBytes32(px), kv), dv, out));
    }
    return j;
}
