// Four-corner warps onto 32-bit targets: the entries, the row steps and the row spans.
#include "engine/blit/quad_t.h"

#include <algorithm>

#include "engine/blit/drawmode.h"
#include "engine/blit/quad_walk.h"
#include "engine/blit/tt_walk.h"
#include "engine/shell/services/dbg.h"

using namespace quad;

namespace {

// Calls f(d, source pixel index, k) for the count pixels of a span the key lets through.
template <class Key, class F> void Span(uint8_t* dst, Sampler s, int32_t count, Key keyed, F f) {
    if (s.W <= 0 || s.H <= 0 || s.len <= 0) return;
    for (int32_t k = 0; k < count; k++, dst += 4, s.Step()) {
        const int64_t i = s.Index();
        if (!keyed(i)) f(dst, i, k);
    }
}

#define QUAD_SAMPLER(W, H)                                                                                   \
    Sampler {                                                                                                \
        u, v, ustep, vstep, urem, vrem, udir, vdir, len, (W), (H)                                            \
    }

struct TTLook {
    const BmpT* src;
    const uint8_t* light[3];
    bool neutral;
    uint32_t key;
    bool keyed;
    TTLook(const BmpT* s, int32_t key_, int32_t r, int32_t g, int32_t b) : src(s) {
        light[0] = DrwTables->LightTable[tt::Clamp255(b)];
        light[1] = DrwTables->LightTable[tt::Clamp255(g)];
        light[2] = DrwTables->LightTable[tt::Clamp255(r)];
        neutral = r == 128 && g == 128 && b == 128;
        key = uint32_t(key_);
        keyed = key_ != -1;
    }
    const uint8_t* At(int64_t i) const { return src->pixels + i * 4; }
    bool Skips(int64_t i) const { return keyed && tt::Value32(At(i)) == key; }
    int Tone(const uint8_t* s, int ch) const { return neutral ? s[ch] : light[ch][s[ch]]; }
    void Whole(uint8_t* d, const uint8_t* s) const {
        if (neutral) {
            tt::Put4(d, s);
        } else {
            for (int ch = 0; ch < 3; ch++) d[ch] = light[ch][s[ch]];
            d[3] = 0;
        }
    }
};

template <class F> void TTChannels(uint8_t* dst, const TTLook& t, const Sampler& s, int32_t count, F f) {
    Span(
        dst, s, count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) {
            const uint8_t* q = t.At(i);
            for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(f(d[ch], t.Tone(q, ch)));
        });
}

struct TBLook {
    const PaletteSource* src;
    int32_t key;
    bool Skips(int64_t i) const { return key != -1 && src->pixels[i] == key; }
    const uint8_t* Colour(int64_t i) const { return src->palette + src->pixels[i] * 4; }
};

template <class F> void TBChannels(uint8_t* dst, const TBLook& t, const Sampler& s, int32_t count, F f) {
    Span(
        dst, s, count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) {
            const uint8_t* c = t.Colour(i);
            for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(f(d[ch], c[ch]));
        });
}

} // namespace

// ---- 32-bit sources -----------------------------------------------------------------------------------

#define ORR_QUAD_PARAMS                                                                                      \
    int32_t u, int32_t v, int32_t ustep, int32_t vstep, int32_t urem, int32_t vrem, int32_t udir,            \
        int32_t vdir, int32_t count, int32_t len, int32_t colourKey

int32_t DRW_DrawQUAD_TT_Copy(uint8_t* dst, const BmpT* src, ORR_QUAD_PARAMS, int32_t r, int32_t g,
                             int32_t b) {
    const TTLook t(src, colourKey, r, g, b);
    Span(
        dst, QUAD_SAMPLER(src->width, src->height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) { t.Whole(d, t.At(i)); });
    return 1;
}

int32_t DRW_DrawQUAD_TT_Blend(uint8_t* dst, const BmpT* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b,
                              int32_t level) {
    const int32_t L = DRW_LevelIndex(level);
    const TTLook t(src, colourKey, r, g, b);
    const uint8_t* wd = DrwTables->WeightTable[256 - L];
    const uint8_t* ws = DrwTables->WeightTable[L];
    TTChannels(dst, t, QUAD_SAMPLER(src->width, src->height), count,
               [&](int d, int s) { return wd[d] + ws[s]; });
    return 1;
}

int32_t DRW_DrawQUAD_TT_Add(uint8_t* dst, const BmpT* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b) {
    const TTLook t(src, colourKey, r, g, b);
    const uint8_t* add = DrwTables->AddClampTable;
    TTChannels(dst, t, QUAD_SAMPLER(src->width, src->height), count,
               [&](int d, int s) { return add[d + s]; });
    return 1;
}

int32_t DRW_DrawQUAD_TT_Sub(uint8_t* dst, const BmpT* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b) {
    const TTLook t(src, colourKey, r, g, b);
    const uint8_t* sub = DrwTables->SubClampTable;
    TTChannels(dst, t, QUAD_SAMPLER(src->width, src->height), count,
               [&](int d, int s) { return sub[d - s + 255]; });
    return 1;
}

int32_t DRW_DrawQUAD_TT_HardLight(uint8_t* dst, const BmpT* src, ORR_QUAD_PARAMS, int32_t r, int32_t g,
                                  int32_t b) {
    const TTLook t(src, colourKey, r, g, b);
    const auto& light = DrwTables->LightTable;
    TTChannels(dst, t, QUAD_SAMPLER(src->width, src->height), count,
               [&](int d, int s) { return light[s][d]; });
    return 1;
}

int32_t DRW_DrawQUAD_TT_Mesh(uint8_t* dst, const BmpT* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b,
                             int32_t level, int32_t x, int32_t y) {
    const TTLook t(src, colourKey, r, g, b);
    Span(
        dst, QUAD_SAMPLER(src->width, src->height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t k) {
            if (MeshDrawn(level, x + k, y)) t.Whole(d, t.At(i));
        });
    return 1;
}

int32_t DRW_DrawQUAD_TT_Row(uint8_t* row, int32_t y, const BmpT* src, const QuadEdge& left,
                            const QuadEdge& right, int32_t colourKey, const ClipBox& box, int32_t r,
                            int32_t g, int32_t b, int32_t mode, int32_t level) {
    RowSetup s;
    if (mode == DRAW_NEGA || mode == DRAW_MONO || !SetupRow(left, right, box, &s)) return 1;
    uint8_t* d = row + int64_t(s.x0) * 4;
#define ORR_QUAD_ROW                                                                                         \
    d, src, s.u, s.v, s.ustep, s.vstep, s.urem, s.vrem, s.udir, s.vdir, s.count, s.len, colourKey, r, g, b
    switch (mode) {
    case DRAW_ADD:
        return DRW_DrawQUAD_TT_Add(ORR_QUAD_ROW);
    case DRAW_SUB:
        return DRW_DrawQUAD_TT_Sub(ORR_QUAD_ROW);
    case DRAW_HARDLIGHT:
        return DRW_DrawQUAD_TT_HardLight(ORR_QUAD_ROW);
    case DRAW_BLEND:
        return DRW_DrawQUAD_TT_Blend(ORR_QUAD_ROW, level);
    case DRAW_MESH:
        return DRW_DrawQUAD_TT_Mesh(ORR_QUAD_ROW, level, s.x0, y);
    default:
        return DRW_DrawQUAD_TT_Copy(ORR_QUAD_ROW);
    }
#undef ORR_QUAD_ROW
}

int32_t DRW_DrawQUAD_TT(DrawParam p) {
    BmpT* dst = p.dst.T();
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    const BmpT* src = p.src.T();
    if (!src || !src->pixels) {
        DBG_Print("画像領域がありません\n");
        return 0;
    }
    ClipBox box;
    QuadEdgeTables t;
    if (!WalkOutline(p, dst->width, dst->height, &box, &t)) return 1;
    int32_t mode = p.mode;
    if (mode == DRAW_BLEND || mode == DRAW_MESH) {
        const int32_t L = DRW_LevelIndex(p.level);
        if (L == 0) return 1;
        if (L == 256) mode = DRAW_COPY;
    }
    const ColourTriple& c = p.colour[0];
    for (int32_t y = box.top; y < box.bottom && y < t.rows; y++)
        DRW_DrawQUAD_TT_Row(dst->pixels + int64_t(y) * dst->width * 4, y, src, t.left[y], t.right[y],
                            p.colourKey, box, c.r, c.g, c.b, mode, p.level);
    return 1;
}

// ---- palette sources ----------------------------------------------------------------------------------

int32_t DRW_DrawQUAD_TB_Copy(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const TBLook t{&src, colourKey};
    Span(
        dst, QUAD_SAMPLER(src.width, src.height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) { tt::Put4(d, t.Colour(i)); });
    return 1;
}

int32_t DRW_DrawQUAD_TB_Blend(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS, int32_t level) {
    const TBLook t{&src, colourKey};
    const uint8_t* wd = DrwTables->WeightTable[256 - DRW_LevelIndex(level)];
    TBChannels(dst, t, QUAD_SAMPLER(src.width, src.height), count, [&](int d, int s) { return wd[d] + s; });
    return 1;
}

int32_t DRW_DrawQUAD_TB_Add(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const TBLook t{&src, colourKey};
    const uint8_t* add = DrwTables->AddClampTable;
    TBChannels(dst, t, QUAD_SAMPLER(src.width, src.height), count, [&](int d, int s) { return add[d + s]; });
    return 1;
}

int32_t DRW_DrawQUAD_TB_Sub(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const TBLook t{&src, colourKey};
    const uint8_t* sub = DrwTables->SubClampTable;
    TBChannels(dst, t, QUAD_SAMPLER(src.width, src.height), count,
               [&](int d, int s) { return sub[d - s + 255]; });
    return 1;
}

int32_t DRW_DrawQUAD_TB_HardLight(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const TBLook t{&src, colourKey};
    const auto& light = DrwTables->LightTable;
    TBChannels(dst, t, QUAD_SAMPLER(src.width, src.height), count, [&](int d, int s) { return light[s][d]; });
    return 1;
}

int32_t DRW_DrawQUAD_TB_Mesh(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS, int32_t level,
                             int32_t x, int32_t y) {
    const TBLook t{&src, colourKey};
    Span(
        dst, QUAD_SAMPLER(src.width, src.height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t k) {
            if (MeshDrawn(level, x + k, y)) tt::Put4(d, t.Colour(i));
        });
    return 1;
}

int32_t DRW_DrawQUAD_TB_Row(uint8_t* row, int32_t y, const PaletteSource& src, const QuadEdge& left,
                            const QuadEdge& right, int32_t colourKey, const ClipBox& box, int32_t mode,
                            int32_t level) {
    RowSetup s;
    if (mode == DRAW_NEGA || mode == DRAW_MONO || !SetupRow(left, right, box, &s)) return 1;
    uint8_t* d = row + int64_t(s.x0) * 4;
#define ORR_QUAD_ROW                                                                                         \
    d, src, s.u, s.v, s.ustep, s.vstep, s.urem, s.vrem, s.udir, s.vdir, s.count, s.len, colourKey
    switch (mode) {
    case DRAW_ADD:
        return DRW_DrawQUAD_TB_Add(ORR_QUAD_ROW);
    case DRAW_SUB:
        return DRW_DrawQUAD_TB_Sub(ORR_QUAD_ROW);
    case DRAW_HARDLIGHT:
        return DRW_DrawQUAD_TB_HardLight(ORR_QUAD_ROW);
    case DRAW_BLEND:
        return DRW_DrawQUAD_TB_Blend(ORR_QUAD_ROW, level);
    case DRAW_MESH:
        return DRW_DrawQUAD_TB_Mesh(ORR_QUAD_ROW, level, s.x0, y);
    default:
        return DRW_DrawQUAD_TB_Copy(ORR_QUAD_ROW);
    }
#undef ORR_QUAD_ROW
}

int32_t DRW_DrawQUAD_TB(DrawParam p) {
    BmpT* dst = p.dst.T();
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    const BmpB* img = p.src.B();
    if (!img || !img->pixels || !img->palette) {
        DBG_Print("画像領域がありません\n");
        return 0;
    }
    ClipBox box;
    QuadEdgeTables t;
    if (!WalkOutline(p, dst->width, dst->height, &box, &t)) return 1;
    int32_t mode = p.mode;
    if (mode == DRAW_BLEND || mode == DRAW_MESH) {
        const int32_t L = DRW_LevelIndex(p.level);
        if (L == 0) return 1;
        if (L == 256) mode = DRAW_COPY;
    }
    PaletteSource src = DRW_PaletteSourceOf(*img);
    uint8_t work[1024];
    DRW_PreparePalette(&src, mode, p.level, p.colour[0], false, work);
    for (int32_t y = box.top; y < box.bottom && y < t.rows; y++)
        DRW_DrawQUAD_TB_Row(dst->pixels + int64_t(y) * dst->width * 4, y, src, t.left[y], t.right[y],
                            p.colourKey, box, mode, p.level);
    return 1;
}
#undef ORR_QUAD_PARAMS
