// Span routines of the plain 24-bit blitter for the wipes: soft wipes timed by the wipe screen, blinds of
// 16-pixel bands and tile wipes. They use neither brightness nor the colour key; every pixel moves the walk
// by one, so rows stay aligned however they split into runs.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/plain.h"
#include "engine/blit/onto24/plain_walk.h"
#include "engine/display/clip.h"
#include "engine/display/interlace.h"
#include "engine/display/tables.h"

using namespace ffw;

namespace {

// Weight the image takes at a pixel: kSkip leaves the target, kCopy copies, 1..255 mixes.
constexpr int16_t kSkip = -1, kCopy = 256;

// The drawn runs of a row of column weights: copies, or mixes with each column's own weight.
struct Run {
    int32_t start, end;
    bool copy;
};
std::vector<Run> RunsOf(const std::vector<int16_t>& wt) {
    std::vector<Run> runs;
    const int32_t w = int32_t(wt.size());
    for (int32_t j = 0; j < w;) {
        if (wt[size_t(j)] == kSkip) {
            j++;
            continue;
        }
        const bool copy = wt[size_t(j)] >= kCopy;
        int32_t e = j + 1;
        while (e < w && wt[size_t(e)] != kSkip && (wt[size_t(e)] >= kCopy) == copy) e++;
        runs.push_back({j, e, copy});
        j = e;
    }
    return runs;
}

// One row by its runs: copies as block copies when the walk runs forward.
void WeightedRow(uint8_t* d, const uint8_t* s, int32_t sPix, const int16_t* wt,
                 const std::vector<Run>& runs) {
    const auto& W = DrwTables->WeightTable;
    for (const Run& r : runs) {
        uint8_t* dd = d + ptrdiff_t(r.start) * 3;
        const uint8_t* ss = s + ptrdiff_t(r.start) * sPix;
        if (r.copy && sPix == 3) {
            std::memmove(dd, ss, size_t(r.end - r.start) * 3);
        } else if (r.copy) {
            for (int32_t n = r.start; n < r.end; n++, dd += 3, ss += sPix)
                dd[0] = ss[0], dd[1] = ss[1], dd[2] = ss[2];
        } else {
            for (int32_t n = r.start; n < r.end; n++, dd += 3, ss += sPix) {
                const uint8_t* wd = W[256 - wt[n]];
                const uint8_t* ws = W[wt[n]];
                for (int ch = 0; ch < 3; ch++) dd[ch] = uint8_t(wd[dd[ch]] + ws[ss[ch]]);
            }
        }
    }
}

// The same weight for the whole row.
void UniformRow(uint8_t* d, const uint8_t* s, int32_t sPix, int32_t g, int32_t w) {
    if (g == kSkip) return;
    if (g >= kCopy) {
        if (sPix == 3) {
            std::memmove(d, s, size_t(w) * 3);
        } else {
            for (int32_t j = 0; j < w; j++, d += 3, s += sPix) d[0] = s[0], d[1] = s[1], d[2] = s[2];
        }
        return;
    }
    const uint8_t* wd = DrwTables->WeightTable[256 - g];
    const uint8_t* ws = DrwTables->WeightTable[g];
    for (int32_t j = 0; j < w; j++, d += 3, s += sPix)
        for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(wd[d[ch]] + ws[s[ch]]);
}

// Draws row by row: rowWeight(i) for rows of one weight, or kColumns to use the column weights (and their
// runs), which rowWeight may change between rows.
constexpr int32_t kColumns = -2;
template <class RowWeight>
void Draw(const DrawParam* p, int32_t interlace, const std::vector<int16_t>& cols,
          const std::vector<Run>& runs, RowWeight&& rowWeight) {
    const Walk k = MakeWalk(p, interlace);
    for (int32_t i = 0; i < k.h; i++) {
        if (DRW_InterlaceSkipsRow(k.step, k.dy + i)) continue;
        const int32_t g = rowWeight(i);
        if (g == kColumns)
            WeightedRow(k.Dst(i), k.Src(i), k.sPix, cols.data(), runs);
        else
            UniformRow(k.Dst(i), k.Src(i), k.sPix, g, k.w);
    }
}
template <class RowWeight> void Draw(const DrawParam* p, int32_t interlace, RowWeight&& rowWeight) {
    const std::vector<int16_t> cols;
    const std::vector<Run> runs;
    Draw(p, interlace, cols, runs, rowWeight);
}
// Every row by the same column weights.
void DrawColumns(const DrawParam* p, int32_t interlace, const std::vector<int16_t>& cols) {
    const std::vector<Run> runs = RunsOf(cols);
    Draw(p, interlace, cols, runs, [](int32_t) { return kColumns; });
}

int64_t Clamp(int64_t v, int64_t lo, int64_t hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

// Fills the right half of a centre mode, left to right from column o: o - last columns of inner, then the
// band columns from band(n) for n = last .. first + 1, then first columns of outer.
template <class Band>
void RightHalf(std::vector<int16_t>& c, int32_t o, int32_t first, int32_t last, int16_t inner, int16_t outer,
               Band&& band) {
    int32_t j = o;
    for (int32_t n = 0; n < o - last; n++) c[size_t(j++)] = inner;
    for (int32_t n = last; n > first; n--) c[size_t(j++)] = band(n);
    for (int32_t n = 0; n < first; n++) c[size_t(j++)] = outer;
}

} // namespace

int32_t DRW_DrawBMP_FF_SoftWipe(const DrawParam* p, int32_t interlace) {
    const int64_t L = DRW_LevelIndex(p->level);
    const int32_t mode = p->mode, w = p->width, h = p->height, o = w / 2;
    const int64_t H = ScreenSpanHeight, W = ScreenSpanWidth;
    std::vector<int16_t> cols;
    switch (mode) {
    case DRAW_SOFTWIPE_UP:
    case DRAW_SOFTWIPE_DOWN: {
        const int64_t e = (H + 255) * (mode == DRAW_SOFTWIPE_UP ? 256 - L : L) / 256;
        const int64_t a = Clamp(255 - e, 0, 255), first = Clamp(e - 255, 0, h), last = Clamp(e, 0, h);
        const bool up = mode == DRAW_SOFTWIPE_UP;
        Draw(p, interlace, [&](int32_t i) -> int32_t {
            if (i < first) return up ? kSkip : kCopy;
            if (i < last) return up ? int32_t(a + (i - first)) : int32_t(256 - (a + (i - first)));
            return up ? kCopy : kSkip;
        });
        return 1;
    }
    case DRAW_SOFTWIPE_LEFT:
    case DRAW_SOFTWIPE_RIGHT: {
        const bool left = mode == DRAW_SOFTWIPE_LEFT;
        const int64_t e = (W + 255) * (left ? 256 - L : L) / 256;
        const int64_t a = Clamp(255 - e, 0, 255), first = Clamp(e - 255, 0, w), last = Clamp(e, 0, w);
        cols.resize(size_t(w));
        for (int32_t x = 0; x < w; x++) {
            if (x < first)
                cols[size_t(x)] = left ? kSkip : kCopy;
            else if (x < last)
                cols[size_t(x)] = int16_t(left ? a + (x - first) : 256 - (a + (x - first)));
            else
                cols[size_t(x)] = left ? kCopy : kSkip;
        }
        break;
    }
    case DRAW_SOFTWIPE_OUT:
    case DRAW_SOFTWIPE_IN: {
        const bool out = mode == DRAW_SOFTWIPE_OUT;
        const int64_t e = (W / 2 + 127) * (out ? 256 - L : L) / 256;
        const int64_t a = 2 * Clamp(127 - e, 0, 127);
        const int32_t first = int32_t(Clamp(e - 127, 0, o)), last = int32_t(Clamp(e, 0, o));
        const int16_t outer = out ? kSkip : kCopy, inner = out ? kCopy : kSkip;
        // Image weight from the mixing term: ws for the opening wipe, 256 - wd for the closing one.
        auto mixed = [&](int64_t t) { return int16_t(out ? t : 256 - t); };
        cols.assign(size_t(w), kSkip);
        for (int32_t x = 0; x < o; x++)
            cols[size_t(x)] = x < first ? outer : x < last ? mixed(a + 2 * (x - first)) : inner;
        int32_t kk = 0;
        RightHalf(cols, o, first, last, inner, outer,
                  [&](int32_t) { return mixed(a + 2 * (last - first) - 2 * kk++); });
        break;
    }
    default:
        return 1;
    }
    DrawColumns(p, interlace, cols);
    return 1;
}

int32_t DRW_DrawBMP_FF_Blinds(const DrawParam* p, int32_t interlace) {
    const int32_t L = DRW_LevelIndex(p->level);
    const int32_t mode = p->mode, w = p->width, h = p->height, o = w / 2;
    std::vector<int16_t> cols;
    // The staircase of an opening (drawn from the far end) or closing (drawn from the near end) band test.
    auto opening = [](int32_t n, int32_t g, int32_t lo, int32_t hi) -> int16_t {
        if (n < lo) return kSkip;
        if (n < hi) return (n & 15) >= g - (n >> 4) ? kCopy : kSkip;
        return kCopy;
    };
    auto closing = [](int32_t n, int32_t g, int32_t lo, int32_t hi) -> int16_t {
        if (n < lo) return kCopy;
        if (n < hi) return (n & 15) < g - (n >> 4) ? kCopy : kSkip;
        return kSkip;
    };
    switch (mode) {
    case DRAW_BLINDS_UP: {
        const int32_t g = (256 - L) * 46 / 256;
        const int32_t lo = std::clamp(16 * g - 240, 0, h), hi = std::clamp(16 * g, 0, h);
        Draw(p, interlace, [&](int32_t i) -> int32_t { return opening(i, g, lo, hi); });
        return 1;
    }
    case DRAW_BLINDS_DOWN: {
        const int32_t g = (L * 46) >> 8;
        const int32_t lo = std::min(h, 16 * g - 240), hi = std::min(h, 16 * g);
        Draw(p, interlace, [&](int32_t i) -> int32_t { return closing(i, g, lo, hi); });
        return 1;
    }
    case DRAW_BLINDS_LEFT: {
        const int32_t g = (256 - L) * 56 / 256;
        const int32_t lo = std::clamp(16 * g - 240, 0, w), hi = std::clamp(16 * g, 0, w);
        cols.resize(size_t(w));
        for (int32_t j = 0; j < w; j++) cols[size_t(j)] = opening(j, g, lo, hi);
        break;
    }
    case DRAW_BLINDS_RIGHT: {
        const int32_t g = (L * 56) >> 8;
        const int32_t lo = std::min(w, 16 * g - 240), hi = std::min(w, 16 * g);
        cols.resize(size_t(w));
        for (int32_t j = 0; j < w; j++) cols[size_t(j)] = closing(j, g, lo, hi);
        break;
    }
    case DRAW_BLINDS_OUT:
    case DRAW_BLINDS_IN: {
        const bool out = mode == DRAW_BLINDS_OUT;
        const int32_t g = out ? (9216 - 36 * L) / 256 : (L * 36) >> 8;
        const int32_t first = std::clamp(16 * g - 240, 0, o), last = std::clamp(16 * g, 0, o);
        cols.assign(size_t(w), kSkip);
        for (int32_t j = 0; j < o; j++)
            cols[size_t(j)] = out ? opening(j, g, first, last) : closing(j, g, first, last);
        const int16_t outer = out ? kSkip : kCopy, inner = out ? kCopy : kSkip;
        RightHalf(cols, o, first, last, inner, outer, [&](int32_t n) -> int16_t {
            const bool in = ((n - 1) & 15) >= g - (n >> 4);
            return (out ? in : !in) ? kCopy : kSkip;
        });
        break;
    }
    default:
        return 1;
    }
    DrawColumns(p, interlace, cols);
    return 1;
}

int32_t DRW_DrawBMP_FF_TileWipe(const DrawParam* p, int32_t interlace) {
    const int32_t mode = p->mode;
    if (mode < DRAW_TILEWIPE_64 || mode > DRAW_TILEBLEND_16) return 1;
    const int32_t L = DRW_LevelIndex(p->level);
    const int32_t s = (mode - DRAW_TILEWIPE_64) % 3, mask = (64 >> s) - 1, c = 32 >> s;
    const int32_t o = ((96 >> s) * L) / 256 - c;
    const int16_t drawn = mode >= DRAW_TILEBLEND_64 ? int16_t((L * L / 256) / 2 + 16) : kCopy;
    const int32_t w = p->width;
    std::vector<int16_t> cols(static_cast<size_t>(w));
    // Distance of each column from its cell's centre line, the same on every row.
    std::vector<int16_t> dist(static_cast<size_t>(w));
    for (int32_t j = 0; j < w; j++) dist[size_t(j)] = int16_t(std::abs((j & mask) - c));
    for (int32_t j = 0; j < w; j++) cols[size_t(j)] = drawn;
    // A row's pattern depends on its width o + |(i & mask) - c| alone: the runs of each width once.
    std::vector<std::vector<Run>> byWidth(static_cast<size_t>(c + 1));
    std::vector<bool> built(static_cast<size_t>(c + 1), false);
    std::vector<int16_t> pattern(static_cast<size_t>(w));
    const Walk k = MakeWalk(p, interlace);
    for (int32_t i = 0; i < k.h; i++) {
        if (DRW_InterlaceSkipsRow(k.step, k.dy + i)) continue;
        const int32_t extra = std::abs((i & mask) - c), width = o + extra;
        if (!built[size_t(extra)]) {
            for (int32_t j = 0; j < w; j++) pattern[size_t(j)] = dist[size_t(j)] < width ? drawn : kSkip;
            byWidth[size_t(extra)] = RunsOf(pattern);
            built[size_t(extra)] = true;
        }
        WeightedRow(k.Dst(i), k.Src(i), k.sPix, cols.data(), byWidth[size_t(extra)]);
    }
    return 1;
}
