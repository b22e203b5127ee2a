// The vector rows of the neutral Copy, Add and Blend of 32-bit images onto 24-bit targets
// (engine/blit/onto24/from32.cpp), written over one register width W and compiled at both by
// platform/simd/at_both_widths.h. Op is the file's VecOp; AlphaKey leaves the cells of alpha 0 as they are.

// The rule on woven registers: target d, source colours c, alphas a (255 throughout without the alpha
// key). Copy's ((255 - a) d) >> 8 stays below 255, so the source is added with the bytes' own saturation;
// Blend is mul(255 - mul(L, a), d) + mul(L, s), saturated.
template <int Op, bool AlphaKey> ORR_WIDTH_TARGET inline W::V Woven(W::V d, W::V c, W::V a, int L) {
    if constexpr (Op == VEC_ADD) {
        // Adding nothing keeps the target: the colours of alpha 0 are cleared.
        if constexpr (AlphaKey) return W::AddSat8(d, W::AndNot(W::CmpEq8(a, W::Zero()), c));
        return W::AddSat8(d, c);
    } else if constexpr (Op == VEC_COPY && !AlphaKey) {
        return c;
    } else {
        W::V out;
        if constexpr (Op == VEC_COPY)
            out = W::AddSat8(W::MulHiNot8(d, a), c);
        else if constexpr (AlphaKey)
            out = W::AddSat8(W::MulHiNot8(d, W::MulHi8(a, L)), W::MulHi8(c, L));
        else
            out = W::AddSat8(W::MulHi8(d, W::Set8(255 - ((L * 255) >> 8))), W::MulHi8(c, L));
        if constexpr (AlphaKey) out = W::SelectXor(W::CmpEq8(a, W::Zero()), d, out);
        return out;
    }
}

// W::kWoven pixels a step, the source woven into the target's three registers. Add under the alpha key
// clears the pixels of alpha 0 before the weave, which then needs no alphas of its own.
template <int Op, bool AlphaKey>
ORR_WIDTH_TARGET int32_t WovenRow(uint8_t* d, const uint8_t* s, int32_t w, int L) {
    int32_t j = 0;
    for (; j + W::kWoven <= w; j += W::kWoven, d += 3 * W::kWoven, s += 4 * W::kWoven) {
        if constexpr (Op == VEC_ADD && AlphaKey) {
            W::V px[4];
            for (int k = 0; k < 4; k++) px[k] = W::ClearWhereFourthZero32(W::Load(s + k * W::kBytes));
            const W::Woven c = W::WeaveRegs(px);
            W::V t[3];
            W::Load3(d, t);
            for (int r = 0; r < 3; r++) t[r] = W::AddSat8(t[r], c.colour[r]);
            W::Store3(d, t);
            continue;
        }
        const W::Woven px = W::Weave(s);
        W::V t[3] = {};
        if (Op != VEC_COPY || AlphaKey) W::Load3(d, t);
        for (int r = 0; r < 3; r++) t[r] = Woven<Op, AlphaKey>(t[r], px.colour[r], px.fourth[r], L);
        W::Store3(d, t);
    }
    return j;
}

// The Blend rule on 16-bit lanes of target, source and alpha.
ORR_WIDTH_TARGET inline W::V BlendLanes(W::V dv, W::V sv, W::V av, W::V level) {
    const W::V wd = W::Sub16(W::Set16(255), W::ShiftRight16<8>(W::MulLo16(level, av)));
    return W::Add16(W::ShiftRight16<8>(W::MulLo16(wd, dv)), W::ShiftRight16<8>(W::MulLo16(level, sv)));
}

// W::kPixels pixels a step, four to each 16-byte half: the source's B, G, R and its alpha spread over the
// target's bytes, the rule worked in 16-bit lanes. Cells with alpha 0 under the alpha key, and with sel
// given the cells whose byte in sel is 0, are left as they were; the step reads and writes only its own
// target bytes.
template <int Op, bool AlphaKey>
ORR_WIDTH_TARGET int32_t LaneRow(uint8_t* d, const uint8_t* s, int32_t w, int L, const uint8_t* sel) {
    const W::V colours = W::Halves(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const W::V alphas = W::Halves(_mm_setr_epi8(3, 3, 3, 7, 7, 7, 11, 11, 11, 15, 15, 15, -1, -1, -1, -1));
    const W::V z = W::Zero(), level = W::Set16(L);
    int32_t j = 0;
    for (; j + W::kPixels <= w; j += W::kPixels, d += 3 * W::kPixels, s += 4 * W::kPixels) {
        const W::V px = W::Load(s);
        const W::V sc = W::Shuffle8(px, colours);
        const W::V dc = W::LoadRgb(d);
        W::V out;
        if constexpr (Op == VEC_ADD) {
            out = W::AddSat8(dc, sc);
        } else if constexpr (Op == VEC_COPY && !AlphaKey) {
            out = sc;
        } else if constexpr (Op == VEC_COPY) {
            // ((255 - a) d) >> 8 is the high half of (255 - a) times d << 8.
            const W::V na = W::Xor(W::Shuffle8(px, alphas), W::Ones());
            const W::V lo = W::MulHiU16(W::UnpackLo8(z, dc), W::UnpackLo8(na, z));
            const W::V hi = W::MulHiU16(W::UnpackHi8(z, dc), W::UnpackHi8(na, z));
            out = W::AddSat8(W::PackUS16(lo, hi), sc);
        } else {
            const W::V a = AlphaKey ? W::Shuffle8(px, alphas) : W::Ones();
            const W::V lo = BlendLanes(W::UnpackLo8(dc, z), W::UnpackLo8(sc, z), W::UnpackLo8(a, z), level);
            const W::V hi = BlendLanes(W::UnpackHi8(dc, z), W::UnpackHi8(sc, z), W::UnpackHi8(a, z), level);
            out = W::PackUS16(lo, hi);
        }
        if (AlphaKey || sel) {
            W::V keep = AlphaKey ? W::CmpEq8(W::Shuffle8(px, alphas), z) : z;
            if (sel) {
                uint64_t bits = 0;
                std::memcpy(&bits, sel + j, W::kPixels);
                keep = W::Or(keep, W::CmpEq8(W::SpreadRgb(bits), z));
            }
            out = W::Select(keep, dc, out);
        }
        W::StoreRgb(d, out);
    }
    return j;
}
