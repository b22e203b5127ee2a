// Rows drawn from a palette picture's kept colours (engine/blit/onto24/kept_colours.h): the colours of a row
// brought up to date with the picture's indexes, 16 pixels a step, read left to right.
#pragma once

#if defined(__x86_64__) || defined(__i386__)

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <immintrin.h>

#include "engine/blit/onto24/kept_colours.h"
#include "engine/blit/onto24/pair_tables.h"

// A draw from a kept picture's colours, row by row. Steps whose indexes changed are looked up again into the
// kept colours while the draw's budget lasts (an eighth of its steps); past it they are looked up for this
// draw alone, so that a picture changing all over at every draw costs little more than a draw from nothing
// kept. The colours come from the palette kept with the picture, which is the draw's.
class KeptDraw {
  public:
    // A draw of h rows of w pixels.
    KeptDraw(FbKeptPicture& picture, int32_t w, int32_t h)
        : kp_(picture), w_(w), budget_(std::max<int64_t>(16, int64_t(w / 16) * h / 8)),
          scratch_(size_t(3 * int64_t(std::max(w, 0)))) {
        pair_tables::BuildPairTables(kp_.palette, &t_);
    }

    // The colours (three bytes a pixel) of the row of the draw's w pixels at offset k of the picture: the
    // kept ones brought up to date, or, when the budget runs out in the row, the row's own in a scratch row.
    const uint8_t* Row(int32_t k) {
        const Place at{kp_.pixels + k, kp_.index.data() + k, kp_.colour.data() + 3 * int64_t(k)};
        uint8_t* scratch = scratch_.data();
        int32_t j = 0;
        for (; j + 16 <= w_; j += 16)
            if (Step(at, j, scratch + 3 * j) != at.colour + 3 * j) break;
        if (j + 16 <= w_) {
            std::memcpy(scratch, at.colour, size_t(3 * j));
            for (j += 16; j + 16 <= w_; j += 16) {
                const uint8_t* c = Step(at, j, scratch + 3 * j);
                if (c != scratch + 3 * j) std::memcpy(scratch + 3 * j, c, 48);
            }
            for (; j < w_; j++) std::memcpy(scratch + 3 * j, Pixel(at, j), 3);
            return scratch;
        }
        for (; j < w_; j++) Pixel(at, j);
        return at.colour;
    }

  private:
    // A row's indexes now, those its colours were looked up from, and those colours.
    struct Place {
        const uint8_t* now;
        uint8_t* then;
        uint8_t* colour;
    };

    // The 48 colour bytes of the step at j: the kept ones, brought up to date, or, past the budget, those of
    // this draw alone looked up into out.
    const uint8_t* Step(const Place& at, int32_t j, uint8_t* out) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at.now + j));
        const __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at.then + j));
        uint8_t* kept = at.colour + 3 * j;
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, w)) == 0xFFFF) return kept;
        uint64_t lo, hi;
        std::memcpy(&lo, at.now + j, 8);
        std::memcpy(&hi, at.now + j + 8, 8);
        if (budget_ <= 0) {
            pair_tables::Pack16(out, lo, hi, t_);
            return out;
        }
        budget_--;
        pair_tables::Pack16(kept, lo, hi, t_);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at.then + j), v);
        return kept;
    }
    // The colour of one pixel, kept up to date.
    const uint8_t* Pixel(const Place& at, int32_t j) {
        if (at.then[j] != at.now[j]) {
            at.then[j] = at.now[j];
            std::memcpy(at.colour + 3 * j, &t_.at0[at.now[j]], 3);
        }
        return at.colour + 3 * j;
    }

    FbKeptPicture& kp_;
    pair_tables::PairTables t_;
    int32_t w_;
    int64_t budget_;
    std::vector<uint8_t> scratch_;
};

#endif
