// The water ripple and ring-wave state, their builders and step, and the spans that draw through them.
#include "engine/blit/ripple.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine/blit/onto24/plain_walk.h"
#include "engine/display/interlace.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/trace.h"
#include "platform/system/clock.h"

namespace {

constexpr int32_t kHeightMin = -256, kHeightMax = 257;
constexpr int32_t kClampSpan = 1536, kLightSpan = 258;

struct RippleModule {
    int32_t fw = 0, fh = 0;
    int32_t current = 0;
    int16_t pages[2][DRW_RIPPLE_H * DRW_RIPPLE_W];
    int16_t column[DRW_RIPPLE_W + 256];
    int16_t row[DRW_RIPPLE_H + 256];
    int16_t clamp[kClampSpan];
    int8_t light[kLightSpan][kLightSpan];
    uint8_t parity = 0;
    int8_t ring[DRW_RING_PHASES][DRW_RING_ROWS][DRW_RING_COLS];
    int32_t ringKey[4] = {0, 0, 0, 0};   // the screen the table is asked for
    int32_t ringBuilt[4] = {0, 0, 0, 0}; // the screen the table holds
    int32_t ringBuilds = 0;
};

void BuildField(RippleModule& m, int32_t width, int32_t height);

// The module as the process starts it (the field as DRW_InitRipple (800, 600) leaves it), built on first
// use rather than before main(); the ring-wave table starts zeroed in static storage.
RippleModule& M() {
    static RippleModule m;
    static const bool built = (BuildField(m, 800, 600), true);
    (void)built;
    return m;
}

void BuildField(RippleModule& m, int32_t width, int32_t height) {
    m.fw = std::clamp(width / 2, 2, DRW_RIPPLE_W);
    m.fh = std::clamp(height / 2, 2, DRW_RIPPLE_H);
    m.current = 0;
    std::memset(m.pages, 0, sizeof m.pages);
    for (int32_t k = 0; k < m.fw + 256; k++) m.column[k] = int16_t(2 * std::clamp(k - 128, 0, m.fw - 1));
    for (int32_t k = 0; k < m.fh + 256; k++) m.row[k] = int16_t(2 * std::clamp(k - 128, 0, m.fh - 1));
    for (int32_t i = 0; i < kClampSpan; i++) m.clamp[i] = int16_t(std::clamp(i - 768, -128, 128));
    // The light table depends on nothing: built once.
    static const bool lit = [&m] {
        for (int32_t i = 0; i < kLightSpan; i++)
            for (int32_t j = 0; j < kLightSpan; j++)
                m.light[i][j] = int8_t(std::min(std::abs(i + j - 256), 127));
        return true;
    }();
    (void)lit;
}

// The slope of two heights: clamp(trunc((a - b) / 4), -128, 127), heights held to -256..257. Computed in
// place: a 514 x 514 table of it would leave the cache on every cell.
inline int32_t Slope(int32_t a, int32_t b) {
    const int32_t d = (std::clamp(a, kHeightMin, kHeightMax) - std::clamp(b, kHeightMin, kHeightMax)) / 4;
    return std::clamp(d, -128, 127);
}

// The ripple grid of a clipped rectangle: cell rows 1..rows, columns 1..cols, bounded by the field.
struct Grid {
    int32_t rows, cols;
};
Grid GridOf(const RippleModule& m, const DrawParam* p) {
    return {std::min(p->height / 2, m.fh) - 2, std::min(p->width / 2, m.fw) - 2};
}

// Shared walk of the ripple spans: put(target pixel, source column, source row) for each 2 x 2 block of the
// cell rows of this call's parity, the source point displaced by the slopes and held inside the image.
template <class Put> void RippleBlocks(const DrawParam* p, int32_t srcW, int32_t srcH, Put&& put) {
    RippleModule& m = M();
    m.parity ^= 1;
    const Grid g = GridOf(m, p);
    if (g.rows < 1 || g.cols < 1 || srcW < 2 || srcH < 2) return;
    BmpF* dst = p->dst.F();
    const int16_t* page = m.pages[m.current];
    const int64_t sx = p->srcPt[0].x, sy = p->srcPt[0].y;
    for (int32_t r = 1; r <= g.rows; r++) {
        if (((m.parity + r) & 1) == 0) continue;
        const int16_t* up = page + (r - 1) * DRW_RIPPLE_W;
        const int16_t* mid = page + r * DRW_RIPPLE_W;
        const int16_t* down = page + (r + 1) * DRW_RIPPLE_W;
        uint8_t* drow = dst->pixels + (int64_t(p->dstPt[0].y) + 2 * r) * dst->width * 3;
        for (int32_t c = 1; c <= g.cols; c++) {
            const int32_t slopeY = Slope(up[c], down[c]);
            const int32_t slopeX = Slope(mid[c - 1], mid[c + 1]);
            const int64_t v = std::clamp<int64_t>(sy + m.row[128 + r + slopeY], 0, srcH - 2);
            const int64_t u = std::clamp<int64_t>(sx + m.column[128 + c + slopeX], 0, srcW - 2);
            put(drow + (int64_t(p->dstPt[0].x) + 2 * c) * 3, int64_t(dst->width) * 3, u, v);
        }
    }
}

} // namespace

void DRW_ResetRippleForTests() {
    RippleModule& m = M();
    BuildField(m, 800, 600);
    m.parity = 0;
    // Only a build writes the ring-wave table (3.8 MB): with none since the last reset it is still zero.
    if (m.ringBuilds != 0) std::memset(m.ring, 0, sizeof m.ring);
    std::fill(std::begin(m.ringKey), std::end(m.ringKey), 0);
    std::fill(std::begin(m.ringBuilt), std::end(m.ringBuilt), 0);
    m.ringBuilds = 0;
}

void DRW_InitRipple(int32_t width, int32_t height) {
    APP_Trace("DRW_InitRipple");
    BuildField(M(), width, height);
}

int16_t* DRW_GetRippleBuf() {
    RippleModule& m = M();
    return m.pages[m.current];
}

bool DRW_RippleRowStill(const int16_t* row) {
    static const int16_t kStill[DRW_RIPPLE_W] = {};
    return std::memcmp(row, kStill, sizeof kStill) == 0;
}

int32_t DRW_GetRipplePage() {
    return 1 - M().current;
}

int32_t DRW_RippleFrameParity() {
    return M().parity;
}
void DRW_SetRippleFrameParity(int32_t parity) {
    M().parity = uint8_t(parity & 1);
}
int32_t DRW_RippleFieldWidth() {
    return M().fw;
}
int32_t DRW_RippleFieldHeight() {
    return M().fh;
}

DRW_CELL_LOOPS void DRW_MoveRipple(int32_t edges) {
    const uint32_t start = plat::NowMs();
    RippleModule& m = M();
    const int32_t FW = m.fw, FH = m.fh, W = DRW_RIPPLE_W;
    int16_t* cur = m.pages[m.current];
    int16_t* oth = m.pages[1 - m.current];
    if (edges) {
        for (int32_t r = 0; r < FH; r++) {
            cur[r * W] = cur[r * W + 1];
            cur[r * W + FW - 1] = cur[r * W + FW - 2];
        }
        for (int32_t c = 0; c < FW; c++) {
            cur[c] = cur[W + c];
            cur[(FH - 1) * W + c] = cur[(FH - 2) * W + c];
        }
    }
    for (int32_t r = 1; r <= FH - 2; r++) {
        int16_t* o = oth + r * W;
        const int16_t* c0 = cur + r * W;
        if (((m.current + r) & 1) == 0) {
            std::memcpy(o + 1, c0 + 1, size_t(FW - 2) * sizeof(int16_t));
            continue;
        }
        const int16_t* up = c0 - W;
        const int16_t* down = c0 + W;
        // Still water stays still: a row whose neighbours and own old heights are all 0 steps to 0.
        if (DRW_RippleRowStill(up) && DRW_RippleRowStill(down) && DRW_RippleRowStill(o)) continue;
        for (int32_t c = 1; c <= FW - 2; c++) {
            const int32_t sum = up[c - 1] + up[c + 1] + down[c - 1] + down[c + 1] - 2 * o[c];
            o[c] = m.clamp[std::clamp(768 + (sum >> 1), 0, kClampSpan - 1)];
        }
    }
    m.current = (m.current + 1) & 1;
    DBG_Print("%d %d %d\n", int32_t(plat::NowMs() - start), -128, 128);
}

namespace {

// Builds the table for the screen last asked for, unless it holds that screen already. Start-up only names
// the screen; the table (tens of milliseconds) is built when a ring wave first reads it.
void BuildRingWave(RippleModule& m) {
    if (std::equal(std::begin(m.ringKey), std::end(m.ringKey), std::begin(m.ringBuilt))) return;
    std::copy(std::begin(m.ringKey), std::end(m.ringKey), std::begin(m.ringBuilt));
    const int32_t width = m.ringKey[0], height = m.ringKey[1], cx = m.ringKey[2], cy = m.ringKey[3];
    m.ringBuilds++;
    std::memset(m.ring, 0, sizeof m.ring);
    // An entry depends only on its phase and on k: the 128 x 128 values once, then one root per cell.
    static int8_t value[DRW_RING_PHASES][128];
    for (int32_t k = 0; k < DRW_RING_PHASES; k++)
        for (int32_t ph = 0; ph < 128; ph++)
            value[k][ph] =
                int8_t(std::trunc((std::sin(ph * 6.283185307 / 128) * 127 + 127 - 128) * (k + 1) / 512));
    const int32_t rows = std::clamp(height / 4, 0, DRW_RING_ROWS),
                  cols = std::clamp(width / 4, 0, DRW_RING_COLS);
    const int64_t ccx = cx / 4, ccy = cy / 4;
    // The ring phase of each cell (twice its truncated distance from the centre, mod 128), then each phase's
    // slice written in cell order.
    static uint8_t phase[DRW_RING_ROWS][DRW_RING_COLS];
    for (int32_t i = 0; i < rows; i++)
        for (int32_t j = 0; j < cols; j++) {
            const double ex = double((j - ccx) * 4), ey = double((i - ccy) * 4);
            phase[i][j] = uint8_t((2 * int64_t(std::trunc(std::sqrt(ex * ex + ey * ey)))) & 127);
        }
    for (int32_t k = 0; k < DRW_RING_PHASES; k++) {
        const int8_t* v = value[k];
        for (int32_t i = 0; i < rows; i++) {
            int8_t* out = m.ring[k][i];
            for (int32_t j = 0; j < cols; j++) out[j] = v[(phase[i][j] - 4 * k) & 127];
        }
    }
}

} // namespace

void DRW_InitRingWave(int32_t width, int32_t height, int32_t cx, int32_t cy) {
    RippleModule& m = M();
    m.ringKey[0] = width, m.ringKey[1] = height, m.ringKey[2] = cx, m.ringKey[3] = cy;
}

int32_t DRW_RingWaveAt(int32_t k, int32_t i, int32_t j) {
    if (k < 0 || k >= DRW_RING_PHASES || i < 0 || i >= DRW_RING_ROWS || j < 0 || j >= DRW_RING_COLS) return 0;
    BuildRingWave(M());
    return M().ring[k][i][j];
}

void DRW_RingWaveKey(int32_t out[4]) {
    std::copy(std::begin(M().ringKey), std::end(M().ringKey), out);
}

int32_t DRW_RingWaveBuilds() {
    return M().ringBuilds;
}

int32_t DRW_DrawBMP_FF_Ripple(const DrawParam* p) {
    const BmpF* src = p->src.F();
    const ffw::Tone t(p);
    const int64_t sRow = int64_t(src->width) * 3;
    if (t.neutral) {
        RippleBlocks(p, src->width, src->height, [&](uint8_t* d, int64_t dRow, int64_t u, int64_t v) {
            const uint8_t* s = src->pixels + (v * src->width + u) * 3;
            std::memmove(d, s, 6);
            std::memmove(d + dRow, s + sRow, 6);
        });
        return 1;
    }
    RippleBlocks(p, src->width, src->height, [&](uint8_t* d, int64_t dRow, int64_t u, int64_t v) {
        const uint8_t* s = src->pixels + (v * src->width + u) * 3;
        t.Put(d, s);
        t.Put(d + 3, s + 3);
        t.Put(d + dRow, s + sRow);
        t.Put(d + dRow + 3, s + sRow + 3);
    });
    return 1;
}

int32_t DRW_DrawBMP_FB_Ripple(const DrawParam* p, const PaletteSource& src) {
    RippleBlocks(p, src.width, src.height, [&](uint8_t* d, int64_t dRow, int64_t u, int64_t v) {
        const uint8_t* s = src.pixels + v * src.width + u;
        auto put = [&](uint8_t* q, uint8_t index) { std::memcpy(q, src.palette + 4 * index, 3); };
        put(d, s[0]);
        put(d + 3, s[1]);
        put(d + dRow, s[src.width]);
        put(d + dRow + 3, s[src.width + 1]);
    });
    return 1;
}

int32_t DRW_DrawBMP_FF_RippleLight(const DrawParam* p) {
    RippleModule& m = M();
    m.parity ^= 1;
    const Grid g = GridOf(m, p);
    BmpF* dst = p->dst.F();
    const int16_t* page = m.pages[m.current];
    auto at = [](int32_t v) { return std::clamp(v, 0, kLightSpan - 1); };
    for (int32_t r = 1; r <= g.rows; r++)
        for (int32_t c = 1; c <= g.cols; c++) {
            const int16_t* mid = page + r * DRW_RIPPLE_W + c;
            const int32_t v = m.light[at((mid[-DRW_RIPPLE_W] - mid[DRW_RIPPLE_W] + 512) >> 2)]
                                     [at((mid[-1] - mid[1] + 512) >> 2)];
            if (v == 0) continue;
            for (int32_t y = 0; y < 2; y++) {
                uint8_t* d =
                    dst->pixels +
                    ((int64_t(p->dstPt[0].y) + 2 * r - 1 + y) * dst->width + p->dstPt[0].x + 2 * c - 1) * 3;
                for (int32_t x = 0; x < 2; x++, d += 3)
                    d[0] = uint8_t(2 * v), d[1] = uint8_t(v), d[2] = uint8_t(v);
            }
        }
    return 1;
}

int32_t DRW_DrawBMP_FF_RingWave(const DrawParam* p, int32_t interlace) {
    if (p->colourKey != -1) return 1;
    RippleModule& m = M();
    BuildRingWave(m);
    const int32_t k = std::min(p->level / 2, DRW_RING_PHASES - 1);
    const ffw::Tone t(p);
    BmpF* dst = p->dst.F();
    const BmpF* src = p->src.F();
    const int64_t W = src->width, H = src->height, pixels = W * H;
    const int64_t start = int64_t(p->srcPt[0].y) * W + p->srcPt[0].x;
    const int32_t step = std::max(interlace, 0), w = p->width, h = p->height, dy = p->dstPt[0].y;
    static const int8_t kStill[DRW_RING_COLS] = {};
    for (int32_t i = 0; i < h; i++) {
        if (DRW_InterlaceSkipsRow(step, dy + i)) continue;
        // The cell row of this rectangle row; rows and columns past the table read 0.
        const int8_t* T = i / 4 < DRW_RING_ROWS ? m.ring[k][i / 4] : kStill;
        auto at = [T](int32_t j) -> int32_t { return j / 4 < DRW_RING_COLS ? T[j / 4] : 0; };
        int64_t v = i;
        if (t.neutral) v = std::max<int64_t>(std::min<int64_t>(i + at(i), H - 2), 1);
        const int64_t base = start + v * W;
        uint8_t* d = dst->pixels + (int64_t(dy + i) * dst->width + p->dstPt[0].x) * 3;
        for (int32_t j = 0; j < w; j++, d += 3) {
            const int64_t idx = std::clamp<int64_t>(base + j + at(j), 0, pixels - 1);
            t.Put(d, src->pixels + idx * 3);
        }
    }
    return 1;
}
