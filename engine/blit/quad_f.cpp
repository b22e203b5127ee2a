// Four-corner warps onto 24-bit targets: the dispatchers, the row fillers and the row spans.
#include "engine/blit/quad_f.h"

#include <algorithm>

#include "engine/blit/drawmode.h"
#include "engine/blit/quad_walk.h"
#include "engine/display/interlace.h"
#include "engine/shell/services/dbg.h"

using namespace quad;

namespace {

// Whether every sample of a span lies inside the image: u and v move one way only, so both ends tell.
bool SpanInside(const Sampler& s, int32_t count) {
    const int64_t k = count - 1;
    const int64_t u1 = s.u + k * s.ustep + s.udir * (k * s.urem / s.len);
    const int64_t v1 = s.v + k * s.vstep + s.vdir * (k * s.vrem / s.len);
    return s.u >= 0 && s.u < s.W && s.v >= 0 && s.v < s.H && u1 >= 0 && u1 < s.W && v1 >= 0 && v1 < s.H;
}

// Calls f(d, source pixel index, k) for the count pixels of a span the key lets through.
template <class Key, class F> void Span(uint8_t* dst, Sampler s, int32_t count, Key keyed, F f) {
    if (s.W <= 0 || s.H <= 0 || s.len <= 0 || count <= 0) return;
    if (SpanInside(s, count)) {
        for (int32_t k = 0; k < count; k++, dst += 3, s.Step()) {
            const int64_t i = int64_t(s.v) * s.W + s.u;
            if (!keyed(i)) f(dst, i, k);
        }
        return;
    }
    for (int32_t k = 0; k < count; k++, dst += 3, s.Step()) {
        const int64_t i = s.Index();
        if (!keyed(i)) f(dst, i, k);
    }
}

#define QUAD_SAMPLER(W, H)                                                                                   \
    Sampler {                                                                                                \
        u, v, ustep, vstep, urem, vrem, udir, vdir, len, (W), (H)                                            \
    }

inline int Clamp255(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : int(v);
}

// A 24-bit source with the call's brightness and key.
struct FFLook {
    const BmpF* src;
    const uint8_t* light[3];
    bool neutral;
    int32_t key;
    FFLook(const BmpF* s, int32_t key_, int32_t r, int32_t g, int32_t b) : src(s), key(key_) {
        light[0] = DrwTables->LightTable[Clamp255(b)];
        light[1] = DrwTables->LightTable[Clamp255(g)];
        light[2] = DrwTables->LightTable[Clamp255(r)];
        neutral = r == 128 && g == 128 && b == 128;
    }
    const uint8_t* At(int64_t i) const { return src->pixels + i * 3; }
    bool Skips(int64_t i) const {
        if (key == -1) return false;
        const uint8_t* q = At(i);
        return (int32_t(q[0]) | int32_t(q[1]) << 8 | int32_t(q[2]) << 16) == key;
    }
    int Tone(const uint8_t* s, int ch) const { return neutral ? s[ch] : light[ch][s[ch]]; }
    void Whole(uint8_t* d, const uint8_t* s) const {
        for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(Tone(s, ch));
    }
};

template <class F> void FFChannels(uint8_t* dst, const FFLook& t, const Sampler& s, int32_t count, F f) {
    Span(
        dst, s, count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) {
            const uint8_t* q = t.At(i);
            for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(f(d[ch], t.Tone(q, ch)));
        });
}

// A palette source: the key compares the index (-2 and other values outside 0..255 match nothing).
struct FBLook {
    const PaletteSource* src;
    int32_t key;
    bool Skips(int64_t i) const { return key != -1 && src->pixels[i] == key; }
    const uint8_t* Colour(int64_t i) const { return src->palette + src->pixels[i] * 4; }
};

template <class F> void FBChannels(uint8_t* dst, const FBLook& t, const Sampler& s, int32_t count, F f) {
    Span(
        dst, s, count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) {
            const uint8_t* c = t.Colour(i);
            for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(f(d[ch], c[ch]));
        });
}

// Blend and Mesh: level 0 draws nothing and 256 (or more) is Copy. 0 when nothing is to be drawn.
bool LevelRule(int32_t* mode, int32_t level) {
    if (*mode == DRAW_BLEND || *mode == DRAW_MESH) {
        const int32_t L = DRW_LevelIndex(level);
        if (L == 0) return false;
        if (L == 256) *mode = DRAW_COPY;
    }
    return true;
}

} // namespace

// ---- 24-bit sources -----------------------------------------------------------------------------------

#define ORR_QUAD_PARAMS                                                                                      \
    int32_t u, int32_t v, int32_t ustep, int32_t vstep, int32_t urem, int32_t vrem, int32_t udir,            \
        int32_t vdir, int32_t count, int32_t len, int32_t colourKey

int32_t DRW_DrawQUAD_FF_Copy(uint8_t* dst, const BmpF* src, ORR_QUAD_PARAMS, int32_t r, int32_t g,
                             int32_t b) {
    const FFLook t(src, colourKey, r, g, b);
    if (t.neutral && colourKey == -1) {
        Span(
            dst, QUAD_SAMPLER(src->width, src->height), count, [](int64_t) { return false; },
            [&](uint8_t* d, int64_t i, int32_t) {
                const uint8_t* q = src->pixels + i * 3;
                d[0] = q[0], d[1] = q[1], d[2] = q[2];
            });
        return 1;
    }
    Span(
        dst, QUAD_SAMPLER(src->width, src->height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) { t.Whole(d, t.At(i)); });
    return 1;
}

int32_t DRW_DrawQUAD_FF_Blend(uint8_t* dst, const BmpF* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b,
                              int32_t level) {
    const int32_t L = DRW_LevelIndex(level);
    const FFLook t(src, colourKey, r, g, b);
    const uint8_t* wd = DrwTables->WeightTable[256 - L];
    const uint8_t* ws = DrwTables->WeightTable[L];
    FFChannels(dst, t, QUAD_SAMPLER(src->width, src->height), count,
               [&](int d, int s) { return wd[d] + ws[s]; });
    return 1;
}

int32_t DRW_DrawQUAD_FF_Add(uint8_t* dst, const BmpF* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b) {
    const FFLook t(src, colourKey, r, g, b);
    const uint8_t* add = DrwTables->AddClampTable;
    FFChannels(dst, t, QUAD_SAMPLER(src->width, src->height), count,
               [&](int d, int s) { return add[d + s]; });
    return 1;
}

int32_t DRW_DrawQUAD_FF_Sub(uint8_t* dst, const BmpF* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b) {
    const FFLook t(src, colourKey, r, g, b);
    const uint8_t* sub = DrwTables->SubClampTable;
    FFChannels(dst, t, QUAD_SAMPLER(src->width, src->height), count,
               [&](int d, int s) { return sub[d - s + 255]; });
    return 1;
}

int32_t DRW_DrawQUAD_FF_HardLight(uint8_t* dst, const BmpF* src, ORR_QUAD_PARAMS, int32_t r, int32_t g,
                                  int32_t b) {
    const FFLook t(src, colourKey, r, g, b);
    const auto& light = DrwTables->LightTable;
    FFChannels(dst, t, QUAD_SAMPLER(src->width, src->height), count,
               [&](int d, int s) { return light[s][d]; });
    return 1;
}

int32_t DRW_DrawQUAD_FF_Mesh(uint8_t* dst, const BmpF* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b,
                             int32_t level, int32_t x, int32_t y) {
    const FFLook t(src, colourKey, r, g, b);
    Span(
        dst, QUAD_SAMPLER(src->width, src->height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t k) {
            if (MeshDrawn(level, x + k, y)) t.Whole(d, t.At(i));
        });
    return 1;
}

int32_t DRW_DrawQUAD_FF_Row(uint8_t* row, int32_t y, const BmpF* src, const QuadEdge& left,
                            const QuadEdge& right, int32_t colourKey, const ClipBox& box, int32_t r,
                            int32_t g, int32_t b, int32_t mode, int32_t level) {
    RowSetup s;
    if (!SetupRow(left, right, box, &s)) return 1;
    if (mode == DRAW_NEGA || mode == DRAW_MONO) return 0;
    uint8_t* d = row + int64_t(s.x0) * 3;
#define ORR_QUAD_ROW                                                                                         \
    d, src, s.u, s.v, s.ustep, s.vstep, s.urem, s.vrem, s.udir, s.vdir, s.count, s.len, colourKey, r, g, b
    switch (mode) {
    case DRAW_ADD:
        DRW_DrawQUAD_FF_Add(ORR_QUAD_ROW);
        break;
    case DRAW_SUB:
        DRW_DrawQUAD_FF_Sub(ORR_QUAD_ROW);
        break;
    case DRAW_HARDLIGHT:
        DRW_DrawQUAD_FF_HardLight(ORR_QUAD_ROW);
        break;
    case DRAW_BLEND:
        DRW_DrawQUAD_FF_Blend(ORR_QUAD_ROW, level);
        break;
    case DRAW_MESH:
        DRW_DrawQUAD_FF_Mesh(ORR_QUAD_ROW, level, s.x0, y);
        break;
    default:
        DRW_DrawQUAD_FF_Copy(ORR_QUAD_ROW);
        break;
    }
#undef ORR_QUAD_ROW
    return 0;
}

int32_t DRW_DrawQUAD_FF(DrawParam p, int32_t interlace) {
    BmpF* dst = p.dstFormat == DRW_FMT_F ? p.dst.F() : nullptr;
    if (!dst || !DRW_ImageHasPixels(DRW_FMT_F, p.dst)) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    const BmpF* src = p.srcFormat == DRW_FMT_F ? p.src.F() : nullptr;
    if (!src || !DRW_ImageHasPixels(DRW_FMT_F, p.src)) {
        DBG_Print("画像領域がありません\n");
        return 0;
    }
    ClipBox box;
    QuadEdgeTables t;
    if (!WalkOutline(p, dst->width, dst->height, &box, &t)) return 1;
    int32_t mode = p.mode;
    if (!LevelRule(&mode, p.level)) return 1;
    const int32_t step = std::max(interlace, 0);
    const ColourTriple& c = p.colour[0];
    for (int32_t y = box.top; y < box.bottom && y < t.rows; y++) {
        if (DRW_InterlaceSkipsRow(step, y)) continue;
        DRW_DrawQUAD_FF_Row(dst->pixels + int64_t(y) * dst->width * 3, y, src, t.left[y], t.right[y],
                            p.colourKey, box, c.r, c.g, c.b, mode, p.level);
    }
    return 1;
}

// ---- palette sources ----------------------------------------------------------------------------------

int32_t DRW_DrawQUAD_FB_Copy(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const auto& W = DrwTables->WeightTable;
    if (colourKey == -2) {
        // The fourth byte of each palette entry weights the pixel.
        Span(
            dst, QUAD_SAMPLER(src.width, src.height), count, [](int64_t) { return false; },
            [&](uint8_t* d, int64_t i, int32_t) {
                const uint8_t* c = src.palette + src.pixels[i] * 4;
                const int a = c[3];
                if (a == 0) return;
                if (a == 255) {
                    d[0] = c[0], d[1] = c[1], d[2] = c[2];
                    return;
                }
                for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(W[255 - a][d[ch]] + W[a][c[ch]]);
            });
        return 1;
    }
    const FBLook t{&src, colourKey};
    Span(
        dst, QUAD_SAMPLER(src.width, src.height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) {
            const uint8_t* c = t.Colour(i);
            d[0] = c[0], d[1] = c[1], d[2] = c[2];
        });
    return 1;
}

int32_t DRW_DrawQUAD_FB_Blend(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS, int32_t level) {
    const FBLook t{&src, colourKey};
    const uint8_t* wd = DrwTables->WeightTable[256 - DRW_LevelIndex(level)];
    const uint8_t* add = DrwTables->AddClampTable;
    FBChannels(dst, t, QUAD_SAMPLER(src.width, src.height), count,
               [&](int d, int s) { return add[wd[d] + s]; });
    return 1;
}

int32_t DRW_DrawQUAD_FB_Add(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const FBLook t{&src, colourKey};
    const uint8_t* add = DrwTables->AddClampTable;
    FBChannels(dst, t, QUAD_SAMPLER(src.width, src.height), count, [&](int d, int s) { return add[d + s]; });
    return 1;
}

int32_t DRW_DrawQUAD_FB_Sub(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const FBLook t{&src, colourKey};
    const uint8_t* sub = DrwTables->SubClampTable;
    FBChannels(dst, t, QUAD_SAMPLER(src.width, src.height), count,
               [&](int d, int s) { return sub[d - s + 255]; });
    return 1;
}

int32_t DRW_DrawQUAD_FB_HardLight(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const FBLook t{&src, colourKey};
    const auto& light = DrwTables->LightTable;
    FBChannels(dst, t, QUAD_SAMPLER(src.width, src.height), count, [&](int d, int s) { return light[s][d]; });
    return 1;
}

int32_t DRW_DrawQUAD_FB_Mesh(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS, int32_t level,
                             int32_t x, int32_t y) {
    const FBLook t{&src, colourKey};
    Span(
        dst, QUAD_SAMPLER(src.width, src.height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t k) {
            if (!MeshDrawn(level, x + k, y)) return;
            const uint8_t* c = t.Colour(i);
            d[0] = c[0], d[1] = c[1], d[2] = c[2];
        });
    return 1;
}

int32_t DRW_DrawQUAD_FB_Row(uint8_t* row, int32_t y, const PaletteSource& src, const QuadEdge& left,
                            const QuadEdge& right, int32_t colourKey, const ClipBox& box, int32_t mode,
                            int32_t level) {
    RowSetup s;
    if (!SetupRow(left, right, box, &s)) return 1;
    if (mode == DRAW_NEGA || mode == DRAW_MONO) return 0;
    uint8_t* d = row + int64_t(s.x0) * 3;
#define ORR_QUAD_ROW                                                                                         \
    d, src, s.u, s.v, s.ustep, s.vstep, s.urem, s.vrem, s.udir, s.vdir, s.count, s.len, colourKey
    switch (mode) {
    case DRAW_ADD:
        DRW_DrawQUAD_FB_Add(ORR_QUAD_ROW);
        break;
    case DRAW_SUB:
        DRW_DrawQUAD_FB_Sub(ORR_QUAD_ROW);
        break;
    case DRAW_HARDLIGHT:
        DRW_DrawQUAD_FB_HardLight(ORR_QUAD_ROW);
        break;
    case DRAW_BLEND:
        DRW_DrawQUAD_FB_Blend(ORR_QUAD_ROW, level);
        break;
    case DRAW_MESH:
        DRW_DrawQUAD_FB_Mesh(ORR_QUAD_ROW, level, s.x0, y);
        break;
    default:
        DRW_DrawQUAD_FB_Copy(ORR_QUAD_ROW);
        break;
    }
#undef ORR_QUAD_ROW
    return 0;
}

int32_t DRW_DrawQUAD_FB(DrawParam p, int32_t interlace) {
    BmpF* dst = p.dstFormat == DRW_FMT_F ? p.dst.F() : nullptr;
    if (!dst || !DRW_ImageHasPixels(DRW_FMT_F, p.dst)) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    const BmpB* img = p.srcFormat == DRW_FMT_B ? p.src.B() : nullptr;
    if (!img || !DRW_ImageHasPixels(DRW_FMT_B, p.src) || !img->palette) {
        DBG_Print("画像領域がありません\n");
        return 0;
    }
    ClipBox box;
    QuadEdgeTables t;
    if (!WalkOutline(p, dst->width, dst->height, &box, &t)) return 1;
    int32_t mode = p.mode;
    if (!LevelRule(&mode, p.level)) return 1;
    PaletteSource src = DRW_PaletteSourceOf(*img);
    uint8_t work[1024];
    DRW_PreparePalette(&src, mode, p.level, p.colour[0], true, work);
    const int32_t step = std::max(interlace, 0);
    for (int32_t y = box.top; y < box.bottom && y < t.rows; y++) {
        if (DRW_InterlaceSkipsRow(step, y)) continue;
        DRW_DrawQUAD_FB_Row(dst->pixels + int64_t(y) * dst->width * 3, y, src, t.left[y], t.right[y],
                            p.colourKey, box, mode, p.level);
    }
    return 1;
}
#undef ORR_QUAD_PARAMS
