// The palette-image blitter onto 24-bit targets: dispatcher, palette pre-pass and the per-pixel spans.
#include "engine/blit/onto24/palette.h"

#include <algorithm>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ORR_FB_VECTOR 1
#endif

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/kept_colours.h"
#include "engine/blit/onto24/kept_rows.h"
#include "engine/blit/onto24/over_rows.h"
#include "engine/blit/onto24/pair_tables.h"
#include "engine/blit/wobble.h"
#include "engine/blit/onto24/zoom.h"
#include "platform/simd/rgb_lanes.h"
#include "platform/simd/widths.h"
#include "engine/display/simd.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/eval.h"
#include "engine/shell/services/state.h"

namespace {

// How a span treats the colour key.
enum KeyKind { KEY_NONE, KEY_INDEX, KEY_ALPHA, KEY_ALPHA1 };

KeyKind KindOf(int32_t key) {
    if (key == -1) return KEY_NONE;
    if (key == -2) return KEY_ALPHA;
    if (key == -4) return KEY_ALPHA1;
    return KEY_INDEX;
}

// The index a key leaves out; 256 (no index) for keys outside 0..255.
int32_t KeyIndex(int32_t key) {
    return key >= 0 && key <= 255 ? key : 256;
}

// The rectangle walk shared by every span: the target pixel and the source index of each drawn pixel,
// mirrored and flipped by the flags.
struct Walk {
    uint8_t* dst;    // first target pixel
    int64_t dstSkip; // bytes from a row's end to the next row's start
    int32_t src;     // first source index
    int32_t xs;      // source step along a row
    int32_t srcSkip; // source step from a row's end to the next row's start
    int32_t w, h;
};

Walk MakeWalk(const DrawParam* p, const PaletteSource& s) {
    BmpF* t = p->dst.F();
    Walk wk;
    wk.w = p->width;
    wk.h = p->height;
    wk.dst = t->pixels + (int64_t(p->dstPt[0].y) * t->width + p->dstPt[0].x) * 3;
    wk.dstSkip = int64_t(t->width - p->width) * 3;
    wk.src = DRW_SrcStartIndex(p);
    wk.xs = (p->flags & DRW_FLIP_X) ? -1 : 1;
    wk.srcSkip = ((p->flags & DRW_FLIP_Y) ? -s.width : s.width) - p->width * wk.xs;
    return wk;
}

// Calls f(row, column, target pixel, source index) for every pixel of the rectangle.
template <class F> inline void ForEach(const Walk& wk, F&& f) {
    uint8_t* d = wk.dst;
    int32_t k = wk.src;
    for (int32_t i = 0; i < wk.h; i++) {
        for (int32_t j = 0; j < wk.w; j++, d += 3, k += wk.xs) f(i, j, d, k);
        d += wk.dstSkip;
        k += wk.srcSkip;
    }
}

inline void Put(uint8_t* d, const uint8_t* c) {
    d[0] = c[0];
    d[1] = c[1];
    d[2] = c[2];
}

// Copy of one pixel of alpha a: c itself at 255, the target left at 0, mul(255 - a, d) + mul(a, c) between.
inline void PutOver(uint8_t* d, const uint8_t* c, uint8_t a) {
    if (a == 255) return Put(d, c);
    if (a == 0) return;
    const uint8_t* keep = DrwTables->WeightTable[255 - a];
    const uint8_t* take = DrwTables->WeightTable[a];
    for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(keep[d[ch]] + take[c[ch]]);
}

// The alpha of a source pixel: the plane's byte, or the fourth byte of its palette colour.
inline uint8_t AlphaAt(const PaletteSource& s, int32_t k) {
    return s.alpha ? s.alpha[k] : s.palette[4 * s.pixels[k] + 3];
}

// The arithmetic modes: op(d, c) on every channel; under an alpha key a pixel of alpha 0 is left out, 255
// is opaque and the others combine mul(a, c).
template <class Op> int32_t ArithSpan(const DrawParam* p, const PaletteSource& s, bool alphaKeys, Op op) {
    const DrawTables& T = *DrwTables;
    const Walk wk = MakeWalk(p, s);
    const uint8_t* pal = s.palette;
    const uint8_t* px = s.pixels;
    KeyKind kind = KindOf(p->colourKey);
    if (!alphaKeys && (kind == KEY_ALPHA || kind == KEY_ALPHA1)) kind = KEY_INDEX;
    const int32_t key = KeyIndex(p->colourKey);
    auto opaque = [&](uint8_t* d, const uint8_t* c) {
        d[0] = op(d[0], c[0]);
        d[1] = op(d[1], c[1]);
        d[2] = op(d[2], c[2]);
    };
    switch (kind) {
    case KEY_NONE:
        ForEach(wk, [&](int32_t, int32_t, uint8_t* d, int32_t k) { opaque(d, pal + 4 * px[k]); });
        break;
    case KEY_INDEX:
        ForEach(wk, [&](int32_t, int32_t, uint8_t* d, int32_t k) {
            if (px[k] != key) opaque(d, pal + 4 * px[k]);
        });
        break;
    default:
        ForEach(wk, [&](int32_t, int32_t, uint8_t* d, int32_t k) {
            const uint8_t a = AlphaAt(s, k);
            const uint8_t* c = pal + 4 * px[k];
            if (a == 0) return;
            if (a == 255) return opaque(d, c);
            const uint8_t* m = T.WeightTable[a];
            d[0] = op(d[0], m[c[0]]);
            d[1] = op(d[1], m[c[1]]);
            d[2] = op(d[2], m[c[2]]);
        });
        break;
    }
    return 1;
}

// Keys that leave nothing out (-1) and the rest, for spans that honour only an index.
template <class Pix> int32_t IndexKeySpan(const DrawParam* p, const PaletteSource& s, Pix pix) {
    const Walk wk = MakeWalk(p, s);
    const uint8_t* px = s.pixels;
    if (p->colourKey == -1) {
        ForEach(wk, pix);
    } else {
        const int32_t key = KeyIndex(p->colourKey);
        ForEach(wk, [&](int32_t i, int32_t j, uint8_t* d, int32_t k) {
            if (px[k] != key) pix(i, j, d, k);
        });
    }
    return 1;
}

// The palette source of the Blend span's brightness-only colours.
PaletteSource WithPalette(const PaletteSource& s, const uint8_t* palette) {
    PaletteSource r = s;
    r.palette = palette;
    return r;
}

// 1 when the rectangle and its source walk lie inside the target and the image.
bool InsideImages(const DrawParam& p, const BmpF& t, const BmpB& b) {
    const int64_t w = p.width, h = p.height;
    if (w <= 0 || h <= 0) return false;
    const int64_t dx = p.dstPt[0].x, dy = p.dstPt[0].y;
    if (dx < 0 || dy < 0 || dx + w > t.width || dy + h > t.height) return false;
    auto axis = [](bool mirrored, int64_t s0, int64_t n, int64_t count, int64_t image) {
        const int64_t first = mirrored ? s0 + n - 1 : s0;
        const int64_t last = mirrored ? first - (count - 1) : first + count - 1;
        return std::min(first, last) >= 0 && std::max(first, last) < image;
    };
    return axis(p.flags & DRW_FLIP_X, p.srcPt[0].x, p.srcWidth, w, b.width) &&
           axis(p.flags & DRW_FLIP_Y, p.srcPt[0].y, p.srcHeight, h, b.height);
}

// 32-bit colours 0xAARRGGBB of the palette functions, from and to palette bytes B, G, R, fourth byte.
void ToColours(const uint8_t* bytes, uint32_t* colours) {
    for (int i = 0; i < 256; i++) {
        const uint8_t* e = bytes + 4 * i;
        colours[i] = uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
    }
}
void ToBytes(const uint32_t* colours, uint8_t* bytes) {
    for (int i = 0; i < 256; i++) {
        uint8_t* e = bytes + 4 * i;
        e[0] = uint8_t(colours[i]);
        e[1] = uint8_t(colours[i] >> 8);
        e[2] = uint8_t(colours[i] >> 16);
        e[3] = uint8_t(colours[i] >> 24);
    }
}

// The wobble tiles of the family: Copy, or Blend at 128 (half and half through the halved palette).
int32_t WobbleTiles(const DrawParam* p, const PaletteSource& s, bool blend) {
    const uint32_t modeLevel = blend ? uint32_t(DRAW_BLEND) | (128u << 16) : uint32_t(DRAW_COPY);
    DRW_ForEachWobbleTile(
        p, DRW_FMT_F, DRW_FMT_B, modeLevel,
        [&](const DrawParam* q, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy) {
            if (blend)
                DRW_DrawZOOM_FB_Blend(q, W0, H0, S0, T0, fx, fy, s);
            else
                DRW_DrawZOOM_FB_Copy(q, W0, H0, S0, T0, fx, fy, s);
        });
    return 1;
}

// ---- vector rows ----------------------------------------------------------------------------------------
//
// Below AVX-512 a palette lookup is one table load a pixel, and the rows are built around it: the colours of
// 16 pixels are looked up straight into their 48 packed target bytes (Pack16), into the target itself for
// Copy, or into a packed row that a second pass joins with the target a whole vector at a time for Blend and
// the partial alphas. Copy with its alpha from the palette gathers each row into 32-bit pixels whose fourth
// byte is the alpha, then takes mul(255 - a, d) + mul(a, c) on whole rows, c itself at 255 and the target
// at 0 (engine/blit/onto24/over_rows.h).

enum FbVecOp { FBV_COPY, FBV_BLEND };

#if defined(ORR_FB_VECTOR)
// ---- packed rows: 16 colours looked up into their 48 target bytes (engine/blit/onto24/pair_tables.h) ------

using pair_tables::BuildPairTables;
using pair_tables::Pack16;
using pair_tables::PairTables;

constexpr uint64_t kOnes = 0x0101010101010101ull;

// The 16 bytes of a row's step at column j in walk order (xs 1 or -1), as two words, first pixel lowest.
inline void StepWords(const uint8_t* row, int32_t j, int32_t xs, uint64_t* lo, uint64_t* hi) {
    if (xs > 0) {
        std::memcpy(lo, row + j, 8);
        std::memcpy(hi, row + j + 8, 8);
    } else {
        uint64_t a, b;
        std::memcpy(&a, row - j - 15, 8);
        std::memcpy(&b, row - j - 7, 8);
        *lo = __builtin_bswap64(b);
        *hi = __builtin_bswap64(a);
    }
}

inline uint8_t ByteOf(uint64_t lo, uint64_t hi, int n) {
    return uint8_t((n < 8 ? lo : hi) >> (8 * (n & 7)));
}

// The 16 bytes of a row's step at column j, in memory order whichever way the walk goes.
inline __m128i StepBytes(const uint8_t* row, int32_t j, int32_t xs) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(xs > 0 ? row + j : row - j - 15));
}

// One row of w indexes in walk order into packed colours at out: a step holding the key (256: none) calls
// keyed(j, 16) once when the whole step does; otherwise the step is packed whole and keyed(j, 1) called for
// each pixel j holding the key after it, or, when out is the target (IntoTarget), the key's pixels keep the
// bytes they had. The key is looked for in vector registers, 64 pixels at a time where none of them holds
// it, which leaves the step's words to the look-ups. Xs is the walk's step, 1 or -1.
template <bool IntoTarget, int Xs, class Keyed>
inline void PackRowAs(uint8_t* out, const uint8_t* row, int32_t w, int32_t key, const PairTables& t,
                      Keyed keyed) {
    const bool anyKey = key <= 255;
    const uint64_t keys = anyKey ? uint64_t(key) * kOnes : 0;
    const __m128i keyBytes = _mm_set1_epi8(char(key));
    auto step = [&](int32_t j, uint8_t* at) {
        uint64_t lo, hi;
        StepWords(row, j, Xs, &lo, &hi);
        const uint32_t hits =
            anyKey ? uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(StepBytes(row, j, Xs), keyBytes))) : 0;
        if (hits == 0) {
            Pack16(at, lo, hi, t);
        } else if (lo == keys && hi == keys) {
            keyed(j, 16);
        } else if constexpr (IntoTarget) {
            // The few pixels holding the key keep their bytes: saved before the step is packed, put back
            // after. Bit b of hits is the step's byte b in memory, pixel 15 - b of a mirrored walk.
            uint8_t kept[16][3];
            for (uint32_t m = hits; m; m &= m - 1) {
                const int n = Xs > 0 ? __builtin_ctz(m) : 15 - __builtin_ctz(m);
                std::memcpy(kept[n], at + 3 * n, 3);
            }
            Pack16(at, lo, hi, t);
            for (uint32_t m = hits; m; m &= m - 1) {
                const int n = Xs > 0 ? __builtin_ctz(m) : 15 - __builtin_ctz(m);
                std::memcpy(at + 3 * n, kept[n], 3);
            }
        } else {
            Pack16(at, lo, hi, t);
            for (int n = 0; n < 16; n++)
                if (ByteOf(lo, hi, n) == key) keyed(j + n, 1);
        }
    };
    int32_t j = 0;
    if (anyKey)
        for (; j + 64 <= w; j += 64, out += 192) {
            __m128i hit = _mm_setzero_si128();
            for (int q = 0; q < 4; q++)
                hit = _mm_or_si128(hit, _mm_cmpeq_epi8(StepBytes(row, j + 16 * q, Xs), keyBytes));
            if (_mm_movemask_epi8(hit) != 0) {
                for (int q = 0; q < 4; q++) step(j + 16 * q, out + 48 * q);
                continue;
            }
            for (int q = 0; q < 4; q++) {
                uint64_t lo, hi;
                StepWords(row, j + 16 * q, Xs, &lo, &hi);
                Pack16(out + 48 * q, lo, hi, t);
            }
        }
    for (; j + 16 <= w; j += 16, out += 48) step(j, out);
    for (; j < w; j++, out += 3) {
        const uint8_t index = row[j * Xs];
        if (index == key)
            keyed(j, 1);
        else
            std::memcpy(out, &t.at0[index], 3);
    }
}

template <bool IntoTarget, class Keyed>
inline void PackRow(uint8_t* out, const uint8_t* row, int32_t w, int32_t xs, int32_t key, const PairTables& t,
                    Keyed keyed) {
    if (xs > 0)
        PackRowAs<IntoTarget, 1>(out, row, w, key, t, keyed);
    else
        PackRowAs<IntoTarget, -1>(out, row, w, key, t, keyed);
}

// w16:: and w32::BlendBytes.
#define ORR_WIDTH_ROWS "engine/blit/onto24/palette_w.h"
#include "platform/simd/at_both_widths.h"

// Copy of 16 pixels of partial alphas (16 bytes at a) from their packed colours c: mul(255 - a, d) +
// mul(a, c), c itself at 255 and the target at 0.
__attribute__((target("ssse3"))) void AlphaStep16(uint8_t* d, const uint8_t* c, const uint8_t* a16) {
    using namespace rgb_lanes;
    const __m128i z = _mm_setzero_si128(), full = _mm_set1_epi8(-1);
    __m128i a[3], t[3], cc[3];
    Spread16(a16, a);
    Load48(d, t);
    Load48(c, cc);
    for (int r = 0; r < 3; r++) {
        const __m128i out = Select(_mm_cmpeq_epi8(a[r], full), cc[r], Mix8(t[r], cc[r], a[r]));
        t[r] = Select(_mm_cmpeq_epi8(a[r], z), t[r], out);
    }
    Store48(d, t);
}

// Copy under an index key (256: none) through packed rows straight into the target.
void PackedKeyedCopyRows(const Walk& wk, const PaletteSource& s, int32_t key) {
    PairTables t;
    BuildPairTables(s.palette, &t);
    uint8_t* d = wk.dst;
    int32_t k = wk.src;
    static const int kPf = getenv("PF") ? atoi(getenv("PF")) : 0;
    const int64_t rowBytes = int64_t(wk.w) * 3, pitch = rowBytes + wk.dstSkip;
    for (int32_t i = 0; i < wk.h; i++) {
        if (kPf && i + kPf < wk.h)
            for (int64_t b = 0; b < rowBytes; b += 64)
                asm volatile("prefetchw (%0)" ::"r"(d + kPf * pitch + b));
        PackRow<true>(d, s.pixels + k, wk.w, wk.xs, key, t, [](int32_t, int32_t) {});
        d += int64_t(wk.w) * 3 + wk.dstSkip;
        k += wk.w * wk.xs + wk.srcSkip;
    }
}

// Blend under no key or an index key: each row's colours packed into a row of their own, then mul(256 - L,
// d) + c over the row's bytes. A pixel holding the key gets c = d - mul(256 - L, d), which gives back d.
void PackedBlendRows(const Walk& wk, const PaletteSource& s, int32_t key, int L, int32_t level) {
    PairTables t;
    BuildPairTables(s.palette, &t);
    const int keep = 256 - L;
    const int32_t n = wk.w * 3;
    std::vector<uint8_t> packed(static_cast<size_t>(n));
    uint8_t* d = wk.dst;
    int32_t k = wk.src;
    for (int32_t i = 0; i < wk.h; i++) {
        PackRow<false>(packed.data(), s.pixels + k, wk.w, wk.xs, key, t, [&](int32_t j, int32_t count) {
            for (int32_t b = 3 * j; b < 3 * (j + count); b++)
                packed[size_t(b)] = uint8_t(d[b] - ((d[b] * keep) >> 8));
        });
        int32_t b = level >= DRW_SIMD_AVX2 ? w32::BlendBytes(d, packed.data(), n, keep) : 0;
        b += w16::BlendBytes(d + b, packed.data() + b, n - b, keep);
        for (; b < n; b++) d[b] = uint8_t(((d[b] * keep) >> 8) + packed[size_t(b)]);
        d += n + wk.dstSkip;
        k += wk.w * wk.xs + wk.srcSkip;
    }
}

// Copy with an alpha plane, 16 pixels a step: a step whose alphas are all 0 is left, one whose alphas are
// all 255 is packed straight into the target, and the others are packed into a row of their own and blended
// once the row's steps are looked up. The last pixels of a row short of a step take the plain rule.
template <int Xs> void PackedAlphaRowsAs(const Walk& wk, const PaletteSource& s) {
    PairTables t;
    BuildPairTables(s.palette, &t);
    const int32_t steps = wk.w / 16;
    std::vector<uint8_t> packed(size_t(steps) * 48), alphas(size_t(steps) * 16);
    std::vector<int32_t> partial(static_cast<size_t>(steps));
    uint8_t* d = wk.dst;
    int32_t k = wk.src;
    const int32_t xs = Xs;
    const __m128i full = _mm_set1_epi8(-1);
    for (int32_t i = 0; i < wk.h; i++) {
        const uint8_t* px = s.pixels + k;
        const uint8_t* al = s.alpha + k;
        int32_t parts = 0;
        auto step = [&](int32_t q) {
            const __m128i a = StepBytes(al, 16 * q, xs);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, _mm_setzero_si128())) == 0xFFFF) return;
            uint64_t lo, hi;
            StepWords(px, 16 * q, xs, &lo, &hi);
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, full)) == 0xFFFF) {
                Pack16(d + 48 * q, lo, hi, t);
                return;
            }
            uint64_t alo, ahi;
            StepWords(al, 16 * q, xs, &alo, &ahi);
            Pack16(packed.data() + 48 * parts, lo, hi, t);
            std::memcpy(alphas.data() + 16 * parts, &alo, 8);
            std::memcpy(alphas.data() + 16 * parts + 8, &ahi, 8);
            partial[size_t(parts++)] = q;
        };
        int32_t q = 0;
        // Four steps at a time: when all their pixels are opaque they are packed without a look at each
        // step's alphas.
        for (; q + 4 <= steps; q += 4) {
            __m128i all = full;
            for (int n = 0; n < 4; n++) all = _mm_and_si128(all, StepBytes(al, 16 * (q + n), xs));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(all, full)) != 0xFFFF) {
                for (int n = 0; n < 4; n++) step(q + n);
                continue;
            }
            for (int n = 0; n < 4; n++) {
                uint64_t lo, hi;
                StepWords(px, 16 * (q + n), xs, &lo, &hi);
                Pack16(d + 48 * (q + n), lo, hi, t);
            }
        }
        for (; q < steps; q++) step(q);
        for (int32_t j = 16 * steps; j < wk.w; j++)
            PutOver(d + 3 * j, s.palette + 4 * px[j * xs], al[j * xs]);
        for (int32_t m = 0; m < parts; m++)
            AlphaStep16(d + 48 * partial[size_t(m)], packed.data() + 48 * m, alphas.data() + 16 * m);
        d += int64_t(wk.w) * 3 + wk.dstSkip;
        k += wk.w * xs + wk.srcSkip;
    }
}

void PackedAlphaRows(const Walk& wk, const PaletteSource& s) {
    if (wk.xs > 0)
        PackedAlphaRowsAs<1>(wk, s);
    else
        PackedAlphaRowsAs<-1>(wk, s);
}

// Blend under an alpha key, eight pixels a step: s holds the halved colours with the alphas, s2 the full
// colours. 255: mul(256 - L, d) + c, wrapping; 1..254: mul(255 - m, d) + mul(m, c2) with m = mul(L, a);
// 0 leaves the target.
__attribute__((target("avx2"))) int32_t FbBlendAlphaRow8(uint8_t* d, const uint8_t* s, const uint8_t* s2,
                                                         int32_t w, int L) {
    const __m256i colours =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1));
    const __m256i alphas =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(3, 3, 3, 7, 7, 7, 11, 11, 11, 15, 15, 15, -1, -1, -1, -1));
    const __m256i z = _mm256_setzero_si256(), full = _mm256_set1_epi8(-1),
                  keep = _mm256_set1_epi16(int16_t(256 - L)), level = _mm256_set1_epi16(int16_t(L)),
                  c255 = _mm256_set1_epi16(255);
    int32_t j = 0;
    for (; j + 8 <= w; j += 8, d += 24, s += 32, s2 += 32) {
        const __m256i px = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s));
        const __m256i c = _mm256_shuffle_epi8(px, colours), a = _mm256_shuffle_epi8(px, alphas);
        const __m256i c2 =
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s2)), colours);
        const __m256i dc = rgb_lanes::Load8(d);
        const __m256i dlo = _mm256_unpacklo_epi8(z, dc), dhi = _mm256_unpackhi_epi8(z, dc);
        // Opaque cells.
        const __m256i olo = _mm256_mulhi_epu16(dlo, keep), ohi = _mm256_mulhi_epu16(dhi, keep);
        const __m256i opaque = _mm256_add_epi8(_mm256_packus_epi16(olo, ohi), c);
        // Partial cells.
        const __m256i mlo = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(a, z), level), 8);
        const __m256i mhi = _mm256_srli_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(a, z), level), 8);
        const __m256i plo = _mm256_add_epi16(_mm256_mulhi_epu16(dlo, _mm256_sub_epi16(c255, mlo)),
                                             _mm256_mulhi_epu16(_mm256_unpacklo_epi8(z, c2), mlo));
        const __m256i phi = _mm256_add_epi16(_mm256_mulhi_epu16(dhi, _mm256_sub_epi16(c255, mhi)),
                                             _mm256_mulhi_epu16(_mm256_unpackhi_epi8(z, c2), mhi));
        __m256i out = _mm256_blendv_epi8(_mm256_packus_epi16(plo, phi), opaque, _mm256_cmpeq_epi8(a, full));
        out = _mm256_blendv_epi8(out, dc, _mm256_cmpeq_epi8(a, z));
        rgb_lanes::Store8(d, out);
    }
    return j;
}

// Blend under an alpha key through the AVX2 rows: both palettes gathered, then the rows; false without
// AVX2.
bool FbBlendAlphaRows(const DrawParam* p, const PaletteSource& s, const uint8_t* p2, int L) {
    if (DRW_SimdLevel() < DRW_SIMD_AVX2) return false;
    const DrawTables& T = *DrwTables;
    const Walk wk = MakeWalk(p, s);
    uint32_t colour[256], colour2[256];
    for (int i = 0; i < 256; i++) {
        std::memcpy(&colour[i], s.palette + 4 * i, 4);
        std::memcpy(&colour2[i], p2 + 4 * i, 4);
    }
    std::vector<uint32_t> row(size_t(std::max(wk.w, 0))), row2(row.size());
    uint8_t* d = wk.dst;
    int32_t k = wk.src;
    for (int32_t i = 0; i < wk.h; i++) {
        const uint8_t* px = s.pixels + k;
        const int32_t xs = wk.xs;
        for (int32_t j = 0; j < wk.w; j++) {
            const uint8_t index = px[j * xs];
            const uint32_t a = s.alpha ? s.alpha[k + j * xs] : colour[index] >> 24;
            row[size_t(j)] = (colour[index] & 0xFFFFFFu) | a << 24;
            row2[size_t(j)] = colour2[index];
        }
        k += wk.w * xs;
        const auto* g = reinterpret_cast<const uint8_t*>(row.data());
        const auto* g2 = reinterpret_cast<const uint8_t*>(row2.data());
        int32_t j = FbBlendAlphaRow8(d, g, g2, wk.w, L);
        for (d += 3 * j, g += 4 * j, g2 += 4 * j; j < wk.w; j++, d += 3, g += 4, g2 += 4) {
            const uint8_t a = g[3];
            if (a == 0) continue;
            if (a == 255) {
                for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(T.WeightTable[256 - L][d[ch]] + g[ch]);
                continue;
            }
            const int m = T.WeightTable[L][a];
            for (int ch = 0; ch < 3; ch++)
                d[ch] = uint8_t(T.WeightTable[255 - m][d[ch]] + T.WeightTable[m][g2[ch]]);
        }
        d += wk.dstSkip;
        k += wk.srcSkip;
    }
    return true;
}
#endif

#if defined(ORR_FB_VECTOR)
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void
FbAlphaPlaneRows64(const Walk& wk, const PaletteSource& s);
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void
FbBlendRows64(const Walk& wk, const PaletteSource& s, int32_t key, int L);
#endif

// ---- kept colours (engine/blit/onto24/kept_colours.h): rows read left to right -------------------------

inline void Copy48(uint8_t* d, const uint8_t* c) {
    for (int b = 0; b < 48; b += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + b),
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + b)));
}

// Copy under an index key (256: none) from kept colours. A row's kept colours are brought up to date
// first and copied after: comparing and copying step by step, as the other rows do, ran about a tenth
// slower with the target coming from memory.
void KeptKeyedCopyRows(const Walk& wk, const PaletteSource& s, FbKeptPicture& kp, int32_t key) {
    KeptDraw draw(kp, wk.w, wk.h);
    const __m128i keyBytes = _mm_set1_epi8(char(key));
    const int64_t n = int64_t(wk.w) * 3;
    uint8_t* d = wk.dst;
    int32_t k = wk.src;
    for (int32_t i = 0; i < wk.h; i++) {
        const uint8_t* px = s.pixels + k;
        const uint8_t* c = draw.Row(k);
        if (key > 255) {
            std::memcpy(d, c, size_t(n));
        } else {
            int32_t j = 0;
            for (; j + 16 <= wk.w; j += 16) {
                const uint32_t hits = uint32_t(_mm_movemask_epi8(
                    _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(px + j)), keyBytes)));
                if (hits == 0xFFFF) continue;
                // The pixels holding the key keep their bytes: saved, the step written, put back.
                uint8_t* e = d + 3 * j;
                uint8_t saved[48];
                if (hits) std::memcpy(saved, e, 48);
                Copy48(e, c + 3 * j);
                for (uint32_t m = hits; m; m &= m - 1) {
                    const int b = 3 * __builtin_ctz(m);
                    std::memcpy(e + b, saved + b, 3);
                }
            }
            for (; j < wk.w; j++)
                if (px[j] != key) std::memcpy(d + 3 * j, c + 3 * j, 3);
        }
        d += n + wk.dstSkip;
        k += wk.w + wk.srcSkip;
    }
}

// Copy with an alpha plane from kept colours, 16 pixels a step: all 0 left, all 255 copied, the others
// mul(255 - a, d) + mul(a, c). A row's kept colours are brought up to date first, as in the keyed copy.
void KeptAlphaRows(const Walk& wk, const PaletteSource& s, FbKeptPicture& kp) {
    KeptDraw draw(kp, wk.w, wk.h);
    const __m128i z = _mm_setzero_si128(), full = _mm_set1_epi8(-1);
    uint8_t* d = wk.dst;
    int32_t k = wk.src;
    // The target's next row asked for while this one is drawn: its lines would otherwise wait for the kept
    // colours' pass at the start of each row.
    const int64_t next = int64_t(wk.w) * 3 + wk.dstSkip;
    for (int32_t i = 0; i < wk.h; i++) {
        const uint8_t* c = draw.Row(k);
        const uint8_t* al = s.alpha + k;
        const uint8_t* ahead = d + (i + 1 < wk.h ? next : 0);
        int32_t j = 0;
        for (; j + 16 <= wk.w; j += 16) {
            __builtin_prefetch(ahead + 3 * j, 1);
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(al + j));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, full)) == 0xFFFF)
                Copy48(d + 3 * j, c + 3 * j);
            else if (_mm_movemask_epi8(_mm_cmpeq_epi8(a, z)) != 0xFFFF)
                AlphaStep16(d + 3 * j, c + 3 * j, al + j);
        }
        for (; j < wk.w; j++)
            if (al[j] != 0) PutOver(d + 3 * j, c + 3 * j, al[j]);
        d += int64_t(wk.w) * 3 + wk.dstSkip;
        k += wk.w + wk.srcSkip;
    }
}

// Blend under no key or an index key from kept colours: mul(256 - L, d) + c over each row's bytes, the
// pixels holding the key put back afterwards.
void KeptBlendRows(const Walk& wk, const PaletteSource& s, FbKeptPicture& kp, int32_t key, int L,
                   int32_t level) {
    KeptDraw draw(kp, wk.w, wk.h);
    const int keep = 256 - L;
    const int32_t n = wk.w * 3;
    const __m128i keyBytes = _mm_set1_epi8(char(key));
    std::vector<int32_t> keyed;
    std::vector<uint8_t> kept;
    uint8_t* d = wk.dst;
    int32_t k = wk.src;
    for (int32_t i = 0; i < wk.h; i++) {
        const uint8_t* c = draw.Row(k);
        keyed.clear();
        kept.clear();
        if (key <= 255) {
            const uint8_t* px = s.pixels + k;
            int32_t j = 0;
            for (; j + 16 <= wk.w; j += 16)
                for (uint32_t m = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(
                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(px + j)), keyBytes)));
                     m; m &= m - 1)
                    keyed.push_back(j + __builtin_ctz(m));
            for (; j < wk.w; j++)
                if (px[j] == key) keyed.push_back(j);
            for (const int32_t at : keyed) kept.insert(kept.end(), d + 3 * at, d + 3 * at + 3);
        }
        int32_t b = level >= DRW_SIMD_AVX2 ? w32::BlendBytes(d, c, n, keep) : 0;
        b += w16::BlendBytes(d + b, c + b, n - b, keep);
        for (; b < n; b++) d[b] = uint8_t(((d[b] * keep) >> 8) + c[b]);
        for (size_t q = 0; q < keyed.size(); q++) std::memcpy(d + 3 * keyed[q], kept.data() + 3 * q, 3);
        d += n + wk.dstSkip;
        k += wk.w + wk.srcSkip;
    }
}

// Draws the rectangle through the vector rows; false when the level has none (nothing drawn then). Copy
// (alphaKey) reads each pixel's alpha from the plane or, without one, from its palette colour; Blend (not
// alphaKey) honours an index key.
template <int Op> bool FbVectorRows(const DrawParam* p, const PaletteSource& s, bool alphaKey, int L) {
#if defined(ORR_FB_VECTOR)
    const int32_t level = DRW_SimdLevel();
    if (level < DRW_SIMD_SSSE3) return false;
    const Walk wk = MakeWalk(p, s);
    const int32_t key = KeyIndex(p->colourKey);
    // At AVX-512 rows read left to right look their colours up 64 at a time in registers.
    if (level >= DRW_SIMD_AVX512 && wk.xs > 0) {
        if (Op == FBV_COPY && alphaKey && s.alpha) {
            FbAlphaPlaneRows64(wk, s);
            return true;
        }
        if (Op == FBV_BLEND && !alphaKey) {
            FbBlendRows64(wk, s, key, L);
            return true;
        }
    }
    FbKeptPicture* kp = wk.xs > 0 && (Op == FBV_BLEND || s.alpha) ? DRW_KeptPicture(s) : nullptr;
    if constexpr (Op == FBV_BLEND) {
        if (kp)
            KeptBlendRows(wk, s, *kp, key, L, level);
        else
            PackedBlendRows(wk, s, key, L, level);
        return true;
    } else {
        if (s.alpha) {
            if (kp)
                KeptAlphaRows(wk, s, *kp);
            else
                PackedAlphaRows(wk, s);
            return true;
        }
        // The alpha from the palette: each row gathered into its 32-bit colours, the fourth byte the alpha.
        uint32_t colour[256];
        for (int i = 0; i < 256; i++) std::memcpy(&colour[i], s.palette + 4 * i, 4);
        std::vector<uint32_t> row(size_t(std::max(wk.w, 0)));
        uint8_t* d = wk.dst;
        int32_t k = wk.src;
        for (int32_t i = 0; i < wk.h; i++) {
            const uint8_t* px = s.pixels + k;
            for (int32_t j = 0; j < wk.w; j++) row[size_t(j)] = colour[px[j * wk.xs]];
            const auto* g = reinterpret_cast<const uint8_t*>(row.data());
            int32_t j = over::Rows<false>(level, d, g, wk.w);
            for (d += 3 * j, g += 4 * j; j < wk.w; j++, d += 3, g += 4) PutOver(d, g, g[3]);
            k += wk.w * wk.xs;
            d += wk.dstSkip;
            k += wk.srcSkip;
        }
        return true;
    }
#else
    (void)p, (void)s, (void)alphaKey, (void)L;
    return false;
#endif
}

#if defined(ORR_FB_VECTOR)
// One row of Copy under an index key (key 256: none), 64 pixels a step; pixels holding the key are masked
// out of the stores, and the row's end is a shorter mask, so no byte beyond the row is touched.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void
FbKeyedCopyRow64(uint8_t* d, const uint8_t* px, int32_t w, int32_t key,
                 const rgb_lanes::PlaneTables& tables) {
    const __m512i keys = _mm512_set1_epi8(char(key));
    const bool anyKey = key <= 255;
    for (int32_t j = 0; j < w; j += 64, px += 64, d += 192) {
        const int32_t n = std::min<int32_t>(64, w - j);
        const __mmask64 valid = rgb_lanes::FirstBytes(n);
        const __m512i x = _mm512_maskz_loadu_epi8(valid, px);
        const __mmask64 keyed = anyKey ? _mm512_cmpeq_epi8_mask(x, keys) & valid : 0;
        if (keyed == valid) continue;
        __m512i out[3];
        rgb_lanes::LookUp64(x, tables, out);
        __mmask64 leave[3];
        rgb_lanes::PixelBytes(~valid | keyed, leave);
        for (int r = 0; r < 3; r++) {
            if (leave[r] == 0)
                _mm512_storeu_si512(d + 64 * r, out[r]);
            else
                _mm512_mask_storeu_epi8(d + 64 * r, ~leave[r], out[r]);
        }
    }
}

__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void
FbKeyedCopyRows64(const Walk& wk, const PaletteSource& s, int32_t key) {
    const rgb_lanes::PlaneTables tables = rgb_lanes::PlaneTablesOf(s.palette);
    uint8_t* d = wk.dst;
    int32_t k = wk.src;
    for (int32_t i = 0; i < wk.h; i++) {
        FbKeyedCopyRow64(d, s.pixels + k, wk.w, key, tables);
        d += int64_t(wk.w) * 3 + wk.dstSkip;
        k += wk.w + wk.srcSkip;
    }
}

// Copy with an alpha plane, rows read left to right, 64 pixels a step: a step whose alphas are all 0 is
// left, one whose alphas are all 255 takes its colours as they are, the others mul(255 - a, d) + mul(a, c)
// (wrapping as the byte sum does), c at 255 and the target at 0.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void
FbAlphaPlaneRows64(const Walk& wk, const PaletteSource& s) {
    using namespace rgb_lanes;
    const rgb_lanes::PlaneTables tables = rgb_lanes::PlaneTablesOf(s.palette);
    const __m512i full = _mm512_set1_epi8(-1);
    uint8_t* d = wk.dst;
    int32_t k = wk.src;
    for (int32_t i = 0; i < wk.h; i++) {
        const uint8_t* px = s.pixels + k;
        const uint8_t* al = s.alpha + k;
        uint8_t* row = d;
        for (int32_t j = 0; j < wk.w; j += 64, row += 192) {
            const int32_t n = std::min<int32_t>(64, wk.w - j);
            const __mmask64 valid = FirstBytes(n);
            const __m512i a64 = _mm512_maskz_loadu_epi8(valid, al + j);
            if (_mm512_test_epi8_mask(a64, a64) == 0) continue;
            __m512i c[3];
            rgb_lanes::LookUp64(_mm512_maskz_loadu_epi8(valid, px + j), tables, c);
            if (_mm512_cmpeq_epi8_mask(a64, full) == valid) {
                Store192(row, c, n);
                continue;
            }
            __m512i a[3], t[3];
            for (int r = 0; r < 3; r++)
                a[r] = _mm512_maskz_permutexvar_epi8(~__mmask64(0), Mask64(kWeave64.spread[r]), a64);
            Load192(row, t, n);
            for (int r = 0; r < 3; r++) {
                __m512i out = _mm512_add_epi8(MulHi8(t[r], _mm512_xor_si512(a[r], full)), MulHi8(c[r], a[r]));
                out = _mm512_mask_mov_epi8(out, _mm512_cmpeq_epi8_mask(a[r], full), c[r]);
                t[r] = _mm512_mask_mov_epi8(out, _mm512_cmpeq_epi8_mask(a[r], _mm512_setzero_si512()), t[r]);
            }
            Store192(row, t, n);
        }
        d += int64_t(wk.w) * 3 + wk.dstSkip;
        k += wk.w + wk.srcSkip;
    }
}

// Blend under no key or an index key, rows read left to right, 64 pixels a step: mul(256 - L, d) + c,
// wrapping as the byte sum does, the pixels holding the key left.
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi"))) void
FbBlendRows64(const Walk& wk, const PaletteSource& s, int32_t key, int L) {
    using namespace rgb_lanes;
    const rgb_lanes::PlaneTables tables = rgb_lanes::PlaneTablesOf(s.palette);
    const __m512i keys = _mm512_set1_epi8(char(key));
    const bool anyKey = key <= 255;
    uint8_t* d = wk.dst;
    int32_t k = wk.src;
    for (int32_t i = 0; i < wk.h; i++) {
        const uint8_t* px = s.pixels + k;
        uint8_t* row = d;
        for (int32_t j = 0; j < wk.w; j += 64, row += 192) {
            const int32_t n = std::min<int32_t>(64, wk.w - j);
            const __mmask64 valid = FirstBytes(n);
            const __m512i x = _mm512_maskz_loadu_epi8(valid, px + j);
            const __mmask64 keyed = anyKey ? _mm512_cmpeq_epi8_mask(x, keys) & valid : 0;
            if (keyed == valid) continue;
            __m512i c[3], t[3];
            rgb_lanes::LookUp64(x, tables, c);
            Load192(row, t, n);
            __mmask64 leave[3] = {0, 0, 0};
            if (keyed) rgb_lanes::PixelBytes(keyed, leave);
            for (int r = 0; r < 3; r++)
                t[r] = _mm512_mask_mov_epi8(_mm512_add_epi8(MulHi8(t[r], 256 - L), c[r]), leave[r], t[r]);
            Store192(row, t, n);
        }
        d += int64_t(wk.w) * 3 + wk.dstSkip;
        k += wk.w + wk.srcSkip;
    }
}
#endif

// Copy under an index key (or none, key 256): at AVX-512 rows read left to right look 64 colours up at a
// time in registers, otherwise the packed rows write them straight into the target. The source walks left
// to right with a step of 1 or -1.
bool FbKeyedCopyRows(const DrawParam* p, const PaletteSource& s, int32_t key) {
#if defined(ORR_FB_VECTOR)
    const int32_t level = DRW_SimdLevel();
    if (level < DRW_SIMD_SSSE3) return false;
    const Walk wk = MakeWalk(p, s);
    FbKeptPicture* kp = nullptr;
    if (level >= DRW_SIMD_AVX512 && wk.xs > 0)
        FbKeyedCopyRows64(wk, s, key);
    else if (wk.xs > 0 && (kp = DRW_KeptPicture(s)) != nullptr)
        KeptKeyedCopyRows(wk, s, *kp, key);
    else
        PackedKeyedCopyRows(wk, s, key);
    return true;
#else
    (void)p, (void)s, (void)key;
    return false;
#endif
}

constexpr FbSpanEntry CopyEntry = {"Copy", DRW_DrawBMP_FB_Copy, nullptr, false};

} // namespace

int32_t DRW_DrawBMP_FB_Copy(const DrawParam* p, const PaletteSource& s) {
    const Walk wk = MakeWalk(p, s);
    const uint8_t* pal = s.palette;
    const uint8_t* px = s.pixels;
    const int32_t key = KeyIndex(p->colourKey);
    const KeyKind kind = KindOf(p->colourKey);
    if ((kind == KEY_INDEX || kind == KEY_NONE) && FbKeyedCopyRows(p, s, key)) return 1;
    if (kind == KEY_ALPHA && FbVectorRows<FBV_COPY>(p, s, true, 0)) return 1;
    switch (kind) {
    case KEY_NONE:
        ForEach(wk, [&](int32_t, int32_t, uint8_t* d, int32_t k) { Put(d, pal + 4 * px[k]); });
        break;
    case KEY_INDEX:
        ForEach(wk, [&](int32_t, int32_t, uint8_t* d, int32_t k) {
            if (px[k] != key) Put(d, pal + 4 * px[k]);
        });
        break;
    case KEY_ALPHA:
        ForEach(wk,
                [&](int32_t, int32_t, uint8_t* d, int32_t k) { PutOver(d, pal + 4 * px[k], AlphaAt(s, k)); });
        break;
    case KEY_ALPHA1:
        ForEach(wk, [&](int32_t, int32_t, uint8_t* d, int32_t k) {
            if (AlphaAt(s, k) > 128) Put(d, pal + 4 * px[k]);
        });
        break;
    }
    return 1;
}

int32_t DRW_DrawBMP_FB_Add(const DrawParam* p, const PaletteSource& s) {
    return ArithSpan(p, s, true, DRW_AddRule());
}

int32_t DRW_DrawBMP_FB_Dodge(const DrawParam* p, const PaletteSource& s) {
    const DrawTables& T = *DrwTables;
    return ArithSpan(p, s, true, [&T](uint8_t d, uint8_t c) { return T.DodgeTable[d][c]; });
}

int32_t DRW_DrawBMP_FB_Sub(const DrawParam* p, const PaletteSource& s) {
    return ArithSpan(p, s, true, DRW_SubRule());
}

int32_t DRW_DrawBMP_FB_HardLight(const DrawParam* p, const PaletteSource& s) {
    const DrawTables& T = *DrwTables;
    const KeyKind kind = KindOf(p->colourKey);
    if (kind == KEY_NONE || kind == KEY_INDEX) return ArithSpan(p, s, false, DRW_HardLightRule());
    // Alpha: the colour lit by its alpha becomes the light; alpha from the palette also weights the target.
    const Walk wk = MakeWalk(p, s);
    const uint8_t* pal = s.palette;
    const uint8_t* px = s.pixels;
    const bool plane = s.alpha != nullptr;
    ForEach(wk, [&](int32_t, int32_t, uint8_t* d, int32_t k) {
        const uint8_t a = AlphaAt(s, k);
        const uint8_t* c = pal + 4 * px[k];
        if (a == 0) return;
        if (a == 255) {
            for (int ch = 0; ch < 3; ch++) d[ch] = T.LightTable[c[ch]][d[ch]];
            return;
        }
        const uint8_t* lit = T.LightTable[a];
        const uint8_t* m = T.WeightTable[a];
        for (int ch = 0; ch < 3; ch++) d[ch] = T.LightTable[lit[c[ch]]][plane ? d[ch] : m[d[ch]]];
    });
    return 1;
}

int32_t DRW_DrawBMP_FB_Overlay(const DrawParam* p, const PaletteSource& s) {
    const DrawTables& T = *DrwTables;
    return ArithSpan(p, s, false, [&T](uint8_t d, uint8_t c) { return T.LightTable[d][c]; });
}

int32_t DRW_DrawBMP_FB_Lighten(const DrawParam* p, const PaletteSource& s) {
    return ArithSpan(p, s, false, [](uint8_t d, uint8_t c) { return std::max(d, c); });
}

int32_t DRW_DrawBMP_FB_Darken(const DrawParam* p, const PaletteSource& s) {
    return ArithSpan(p, s, false, [](uint8_t d, uint8_t c) { return std::min(d, c); });
}

int32_t DRW_DrawBMP_FB_Blend(const DrawParam* p, const PaletteSource& s, const uint8_t* p2) {
    const int32_t L = p->level;
    if (!p2) p2 = s.palette;
    if (L <= 0) return 1;
    if (L >= 256) return DRW_DrawBMP_FB_Copy(p, WithPalette(s, p2));
    const DrawTables& T = *DrwTables;
    const uint8_t* keep = T.WeightTable[256 - L];
    const Walk wk = MakeWalk(p, s);
    const uint8_t* pal = s.palette;
    const uint8_t* px = s.pixels;
    const int32_t key = KeyIndex(p->colourKey);
    auto mix = [&](uint8_t* d, const uint8_t* c) {
        d[0] = uint8_t(keep[d[0]] + c[0]);
        d[1] = uint8_t(keep[d[1]] + c[1]);
        d[2] = uint8_t(keep[d[2]] + c[2]);
    };
    const KeyKind kind = KindOf(p->colourKey);
    if ((kind == KEY_NONE || kind == KEY_INDEX) && FbVectorRows<FBV_BLEND>(p, s, false, L)) return 1;
    switch (kind) {
    case KEY_NONE:
        ForEach(wk, [&](int32_t, int32_t, uint8_t* d, int32_t k) { mix(d, pal + 4 * px[k]); });
        break;
    case KEY_INDEX:
        ForEach(wk, [&](int32_t, int32_t, uint8_t* d, int32_t k) {
            if (px[k] != key) mix(d, pal + 4 * px[k]);
        });
        break;
    default:
#if defined(ORR_FB_VECTOR)
        if (FbBlendAlphaRows(p, s, p2, L)) break;
#endif
        ForEach(wk, [&](int32_t, int32_t, uint8_t* d, int32_t k) {
            const uint8_t a = AlphaAt(s, k);
            if (a == 0) return;
            if (a == 255) return mix(d, pal + 4 * px[k]);
            const int m = T.WeightTable[L][a];
            const uint8_t* kd = T.WeightTable[255 - m];
            const uint8_t* tc = T.WeightTable[m];
            const uint8_t* c2 = p2 + 4 * px[k];
            d[0] = uint8_t(kd[d[0]] + tc[c2[0]]);
            d[1] = uint8_t(kd[d[1]] + tc[c2[1]]);
            d[2] = uint8_t(kd[d[2]] + tc[c2[2]]);
        });
        break;
    }
    return 1;
}

int32_t DRW_DrawBMP_FB_Mesh(const DrawParam* p, const PaletteSource& s) {
    const int32_t L = p->level;
    if (L <= 0) return 1;
    if (L > 255) return DRW_DrawBMP_FB_Copy(p, s);
    const uint8_t* pal = s.palette;
    const uint8_t* px = s.pixels;
    return IndexKeySpan(p, s, [&](int32_t i, int32_t j, uint8_t* d, int32_t k) {
        if (DRW_MeshBit(L, i, j)) Put(d, pal + 4 * px[k]);
    });
}

int32_t DRW_DrawBMP_FB_Dissolve(const DrawParam* p, const PaletteSource& s) {
    if (p->colourKey != -1) return 1;
    const int32_t L = p->level;
    const uint8_t* pal = s.palette;
    const uint8_t* px = s.pixels;
    ForEach(MakeWalk(p, s), [&](int32_t, int32_t, uint8_t* d, int32_t k) {
        const int32_t r = RandTable[RandCursor % RAND_TABLE_SIZE];
        RandCursor++;
        if ((r & 255) < L) Put(d, pal + 4 * px[k]);
    });
    return 1;
}

int32_t DRW_DrawBMP_FB_Noise(const DrawParam* p, const PaletteSource& s) {
    if (p->colourKey != -1) return 1;
    const uint32_t A = uint32_t(std::min<int32_t>(p->level, 256)) >> 1;
    const DrawTables& T = *DrwTables;
    const uint8_t* pal = s.palette;
    const uint8_t* px = s.pixels;
    ForEach(MakeWalk(p, s), [&](int32_t, int32_t, uint8_t* d, int32_t k) {
        const uint32_t r = uint32_t(RandTable[RandCursor % RAND_TABLE_SIZE]);
        RandCursor++;
        const uint8_t* lit = T.LightTable[128 - A + r % (A + 1)];
        const uint8_t* c = pal + 4 * px[k];
        d[0] = lit[c[0]];
        d[1] = lit[c[1]];
        d[2] = lit[c[2]];
    });
    return 1;
}

int32_t DRW_DrawBMP_FB_Scatter(const DrawParam* p, const PaletteSource& s) {
    const int32_t L = p->level;
    if (L <= 0) return DRW_DrawBMP_FB_Copy(p, s);
    const int16_t* off = DrwTables->NoiseTable[std::min(L, 255)];
    BmpF* t = p->dst.F();
    const int32_t dx = p->dstPt[0].x, dy = p->dstPt[0].y;
    const uint8_t* pal = s.palette;
    const uint8_t* px = s.pixels;
    const int64_t count = int64_t(s.width) * s.height;
    const Walk wk = MakeWalk(p, s);
    // The index byte the walk reaches next; a step that leaves the image reads 0.
    auto next = [&](int32_t k) {
        return int64_t(k) + wk.xs >= 0 && int64_t(k) + wk.xs < count ? px[k + wk.xs] : 0;
    };
    auto place = [&](int32_t i, int32_t j, int32_t k, uint8_t& r) {
        const int64_t x = int64_t(dx) + j + off[r];
        r++;
        const int64_t y = int64_t(dy) + i + off[r];
        if (x >= 0 && y >= 0 && x < t->width && y < t->height)
            Put(t->pixels + (y * t->width + x) * 3, pal + 4 * px[k]);
    };
    uint8_t r = 0;
    if (p->colourKey == -1) {
        ForEach(wk, [&](int32_t i, int32_t j, uint8_t*, int32_t k) {
            place(i, j, k, r);
            r = uint8_t(r + i + j + 1 + next(k));
        });
    } else {
        const int32_t key = KeyIndex(p->colourKey);
        ForEach(wk, [&](int32_t i, int32_t j, uint8_t*, int32_t k) {
            if (px[k] != key) place(i, j, k, r);
            r = uint8_t(r + next(k));
        });
    }
    return 1;
}

int32_t DRW_DrawBMP_FB_HGlow(const DrawParam* p, const PaletteSource& s) {
    const int32_t len = p->level;
    if (len <= 0) return DRW_DrawBMP_FB_Add(p, s);
    if (len >= 256) return 1;
    const uint8_t* add = DrwTables->AddClampTable;
    const uint8_t* pal = s.palette;
    const uint8_t* px = s.pixels;
    const Walk wk = MakeWalk(p, s);
    auto g = [&](int32_t k) { return std::max(pal[4 * px[k]] - len, 0); };
    uint8_t* d = wk.dst;
    int32_t start = wk.src;
    for (int32_t i = 0; i < wk.h; i++) {
        int32_t sum = 0;
        for (int32_t j = 0; j < std::min(len, wk.w); j++) sum += g(start + j * wk.xs);
        for (int32_t j = 0; j < wk.w; j++, d += 3) {
            const int32_t v = sum / (2 * len);
            d[0] = add[d[0] + v];
            d[1] = add[d[1] + v];
            d[2] = add[d[2] + v];
            if (j - len >= 0) sum -= g(start + (j - len) * wk.xs);
            if (j + len < wk.w) sum += g(start + (j + len) * wk.xs);
        }
        d += wk.dstSkip;
        start += wk.w * wk.xs + wk.srcSkip;
    }
    return 1;
}

int32_t DRW_DrawBMP_FB_Wobble(const DrawParam* p, const PaletteSource& s) {
    if ((p->level & 0xFF) == 0) return DRW_DrawBMP_FB_Copy(p, s);
    return WobbleTiles(p, s, false);
}

int32_t DRW_DrawBMP_FB_WobbleBlend(const DrawParam* p, const PaletteSource& s) {
    return WobbleTiles(p, s, true);
}

FbSpanEntry DRW_FBSpanOf(int32_t mode) {
    switch (mode) {
    case DRAW_ADD:
        return {"Add", DRW_DrawBMP_FB_Add, nullptr, false};
    case DRAW_DODGE:
        return {"Dodge", DRW_DrawBMP_FB_Dodge, nullptr, false};
    case DRAW_SUB:
        return {"Sub", DRW_DrawBMP_FB_Sub, nullptr, false};
    case DRAW_HARDLIGHT:
        return {"HardLight", DRW_DrawBMP_FB_HardLight, nullptr, false};
    case DRAW_OVERLAY:
        return {"Overlay", DRW_DrawBMP_FB_Overlay, nullptr, false};
    case DRAW_LIGHTEN:
        return {"Lighten", DRW_DrawBMP_FB_Lighten, nullptr, false};
    case DRAW_DARKEN:
        return {"Darken", DRW_DrawBMP_FB_Darken, nullptr, false};
    case DRAW_BLEND:
        return {"Blend", nullptr, DRW_DrawBMP_FB_Blend, false};
    case DRAW_MESH:
        return {"Mesh", DRW_DrawBMP_FB_Mesh, nullptr, false};
    case DRAW_DISSOLVE:
        return {"Dissolve", DRW_DrawBMP_FB_Dissolve, nullptr, false};
    case DRAW_SCATTER:
        return {"Scatter", DRW_DrawBMP_FB_Scatter, nullptr, false};
    case DRAW_HGLOW:
        return {"HGlow", DRW_DrawBMP_FB_HGlow, nullptr, false};
    case DRAW_NOISE:
        return {"Noise", DRW_DrawBMP_FB_Noise, nullptr, false};
    case DRAW_RIPPLE:
        return {"Ripple", DRW_DrawBMP_FB_Ripple, nullptr, false};
    case DRAW_WOBBLE:
        return {"Wobble", DRW_DrawBMP_FB_Wobble, nullptr, false};
    case DRAW_WOBBLEBLEND:
        return {"WobbleBlend", DRW_DrawBMP_FB_WobbleBlend, nullptr, false};
    default:
        return CopyEntry;
    }
}

int32_t DRW_DrawBMP_FB(DrawParam p, int32_t /*interlace*/) {
    BmpF* dst = p.dstFormat == DRW_FMT_F ? p.dst.F() : nullptr;
    if (!dst || !DRW_ImageHasPixels(DRW_FMT_F, p.dst)) {
        DBG_Print("描画領域がありません[DRW_DrawBMP_FB]\n");
        return 0;
    }
    BmpB* img = p.srcFormat == DRW_FMT_B ? p.src.B() : nullptr;
    if (!img || !DRW_ImageHasPixels(DRW_FMT_B, p.src) || !img->palette) {
        DBG_Print("画像領域がありません[DRW_DrawBMP_FB]\n");
        return 0;
    }
    // The ripple places its own cells from the rectangle's top-left: it takes the plain clip result.
    const uint32_t flags = p.flags;
    if (p.mode == DRAW_RIPPLE) p.flags &= ~(DRW_FLIP_X | DRW_FLIP_Y);
    if (p.clip.kind == DrawClip::None && !InsideImages(p, *dst, *img)) {
        // An unclipped rectangle that leaves an image is bounded by the target and the image.
        p.clip = DrawClip::Of({0, 0, dst->width, dst->height});
    }
    if (p.clip.kind != DrawClip::None && !DRW_ClipParam(&p)) return 0;
    p.flags = flags;
    if (p.width <= 0 || p.height <= 0) return 0;

    int32_t mode = p.mode;
    if (mode == DRAW_BLEND || mode == DRAW_MESH) {
        const int32_t L = DRW_LevelIndex(p.level);
        if (L == 0) return 1;
        p.level = uint16_t(L);
        if (L == 256) mode = p.mode = DRAW_COPY;
    }

    PaletteSource src = DRW_PaletteSourceOf(*img);
    uint8_t P1[1024], P2[1024];
    const ColourTriple& c = p.colour[0];
    const bool toned = c.r != 128 || c.g != 128 || c.b != 128;
    if (toned || mode == DRAW_NEGA || mode == DRAW_BLEND || mode == DRAW_MONO || mode == DRAW_WOBBLEBLEND) {
        uint32_t own[256], w1[256], w2[256];
        ToColours(img->palette, own);
        std::copy(own, own + 256, w1);
        std::copy(own, own + 256, w2);
        if (mode == DRAW_MONO) {
            DRW_GreyPalette(w1, 256 - DRW_LevelIndex(p.level));
            DRW_TonePalette(w1, c.r, c.g, c.b);
        } else {
            DRW_TonePalette(w1, c.r, c.g, c.b);
            DRW_TonePalette(w2, c.r, c.g, c.b);
            if (mode == DRAW_NEGA) {
                // The colour is negated; the fourth byte stays the pixel's alpha.
                DRW_NegatePalette(w1);
                for (int i = 0; i < 256; i++) w1[i] = (w1[i] & 0x00FFFFFFu) | (own[i] & 0xFF000000u);
            } else if (mode == DRAW_BLEND) {
                const int32_t half = p.level >> 1;
                DRW_TonePalette(w1, half, half, half);
            } else if (mode == DRAW_WOBBLEBLEND) {
                DRW_TonePalette(w1, 64, 64, 64);
            }
        }
        ToBytes(w1, P1);
        ToBytes(w2, P2);
        src.palette = P1;
    }

    const FbSpanEntry e = DRW_FBSpanOf(mode);
    if (e.blend)
        e.blend(&p, src, src.palette == P1 ? P2 : img->palette);
    else
        e.span(&p, src);
    return 1;
}
