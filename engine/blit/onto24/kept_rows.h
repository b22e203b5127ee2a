// Rows drawn from a palette picture's kept colours (engine/blit/onto24/kept_colours.h): the colours of a row
// brought up to date with the picture's indexes, 16 pixels a step, read left to right.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "engine/blit/onto24/kept_colours.h"
#include "engine/blit/onto24/pair_tables.h"

// A draw from kept colours. Steps whose indexes changed are looked up again into the kept colours while the
// draw's budget lasts (an eighth of its steps); past it they are looked up for this draw alone, so that a
// picture changing all over at every draw costs little more than a draw from nothing kept.
struct KeptDraw {
    FbKeptPicture& kp;
    const pair_tables::PairTables& t;
    int64_t budget;
    // A draw of h rows of w pixels.
    KeptDraw(FbKeptPicture& picture, const pair_tables::PairTables& tables, int32_t w, int32_t h)
        : kp(picture), t(tables), budget(std::max<int64_t>(16, int64_t(w / 16) * h / 8)) {}
};

// The colours of one row of a kept draw: pixels at source offset k.
struct KeptRowAt {
    KeptDraw& draw;
    const uint8_t* now;
    uint8_t* then;
    uint8_t* colour;
    KeptRowAt(KeptDraw& d, const uint8_t* pixels, int32_t k)
        : draw(d), now(pixels + k), then(d.kp.index.data() + k), colour(d.kp.colour.data() + 3 * int64_t(k)) {
    }

    // The indexes of the step at j.
    __m128i Indexes(int32_t j) const { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(now + j)); }
    // The 48 colour bytes of the step at j, whose indexes are v: the kept ones, brought up to date, or, past
    // the budget, those of this draw alone looked up into out.
    const uint8_t* Step(int32_t j, __m128i v, uint8_t* out) const {
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(then + j));
        uint8_t* kept = colour + 3 * j;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, w)) == 0xFFFF) return kept;
        uint64_t lo, hi;
        std::memcpy(&lo, now + j, 8);
        std::memcpy(&hi, now + j + 8, 8);
        if (draw.budget <= 0) {
            pair_tables::Pack16(out, lo, hi, draw.t);
            return out;
        }
        draw.budget--;
        pair_tables::Pack16(kept, lo, hi, draw.t);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(then + j), v);
        return kept;
    }
    // The colour of one pixel, kept up to date.
    const uint8_t* Pixel(int32_t j) const {
        if (then[j] != now[j]) {
            then[j] = now[j];
            std::memcpy(colour + 3 * j, &draw.t.at0[now[j]], 3);
        }
        return colour + 3 * j;
    }
    // The colours of the whole row of n pixels: the kept ones, or, when the budget runs out in the row, the
    // row's in scratch (3n bytes).
    const uint8_t* Whole(int32_t n, uint8_t* scratch) const {
        int32_t j = 0;
        for (; j + 16 <= n; j += 16)
            if (Step(j, Indexes(j), scratch + 3 * j) != colour + 3 * j) break;
        if (j + 16 <= n) {
            std::memcpy(scratch, colour, size_t(3 * j));
            for (j += 16; j + 16 <= n; j += 16) {
                const uint8_t* c = Step(j, Indexes(j), scratch + 3 * j);
                if (c != scratch + 3 * j) std::memcpy(scratch + 3 * j, c, 48);
            }
            for (; j < n; j++) std::memcpy(scratch + 3 * j, Pixel(j), 3);
            return scratch;
        }
        for (; j < n; j++) Pixel(j);
        return colour;
    }
};

#endif
