// What the four-corner warps of every target depth share: the edge walk of the outline, the course of the
// entries, the quotient-and-remainder stepping of a row, the source walk held inside the image, and the
// rules of the modes over a span, written once for 24- and 32-bit targets.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/blit/drawmode.h"
#include "engine/blit/packed.h"
#include "engine/blit/palsrc.h"
#include "engine/blit/quad_edges.h"
#include "engine/blit/onto32/walk.h"
#include "engine/display/drawparam.h"
#include "engine/display/interlace.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"

namespace quad {

// The source walk of one row span: u and v stepped by quotient and remainder, each sample held inside the
// image (W x H).
struct Sampler {
    int32_t u, v, ustep, vstep, urem, vrem, udir, vdir, len, W, H;
    int32_t ua = 0, va = 0;
    int64_t Index() const { return int64_t(std::clamp(v, 0, H - 1)) * W + std::clamp(u, 0, W - 1); }
    void Step() {
        u += ustep;
        v += vstep;
        ua += urem;
        if (ua >= len) ua -= len, u += udir;
        va += vrem;
        if (va >= len) va -= len, v += vdir;
    }
};

inline bool MeshDrawn(int32_t level, int32_t x, int32_t y) {
    const int32_t L = DRW_LevelIndex(level);
    return (MeshPattern[L >> 4] >> (15 - 4 * (y & 3) - (x & 3))) & 1;
}

// The span set-up of a row: 0 when the row draws nothing.
struct RowSetup {
    int32_t x0, count, len, u, v, ustep, vstep, urem, vrem, udir, vdir;
};
inline bool SetupRow(const QuadEdge& left, const QuadEdge& right, const ClipBox& box, RowSetup* r) {
    const int32_t len = right.x - left.x;
    if (left.x == ScreenSpanWidth || len <= 0) return false;
    const int32_t x0 = std::max(left.x, box.left), x1 = std::min(right.x, box.right);
    if (x1 - x0 <= 0) return false;
    const int64_t skip = int64_t(x0) - left.x;
    auto axis = [&](int32_t a, int32_t b, int32_t* start, int32_t* step, int32_t* rem, int32_t* dir) {
        const int64_t d = int64_t(b) - a;
        *step = int32_t(d / len);
        if (d < 0) {
            *dir = -1;
            *rem = int32_t((-d) % len);
            *start = int32_t(a + d * skip / len - 1);
        } else {
            *dir = 1;
            *rem = int32_t(d % len);
            *start = int32_t(a + d * skip / len);
        }
    };
    axis(left.tex.u, right.tex.u, &r->u, &r->ustep, &r->urem, &r->udir);
    axis(left.tex.v, right.tex.v, &r->v, &r->vstep, &r->vrem, &r->vdir);
    r->x0 = x0;
    r->count = x1 - x0;
    r->len = len;
    return true;
}

// The sampler the span arguments (ORR_QUAD_PARAMS) make for an image of W x H, and the arguments passed on.
#define QUAD_SAMPLER(W, H)                                                                                   \
    quad::Sampler {                                                                                          \
        u, v, ustep, vstep, urem, vrem, udir, vdir, len, (W), (H)                                            \
    }
#define ORR_QUAD_PASS u, v, ustep, vstep, urem, vrem, udir, vdir, count, len, colourKey
#define ORR_QUAD_ROW_PASS(s) s.u, s.v, s.ustep, s.vstep, s.urem, s.vrem, s.udir, s.vdir, s.count, s.len
#define ORR_QUAD_RGB_PASS , r, g, b

// The row's outcome before its span: DRW_QUAD_ROW_EMPTY when it draws nothing, DRW_QUAD_ROW_BLANK_MODE for
// the modes that draw nothing, else DRW_QUAD_ROW_DRAWN with *r set up.
inline int32_t StartRow(const QuadEdge& left, const QuadEdge& right, const ClipBox& box, int32_t mode,
                        RowSetup* r) {
    if (!SetupRow(left, right, box, r)) return DRW_QUAD_ROW_EMPTY;
    if (mode == DRAW_NEGA || mode == DRAW_MONO) return DRW_QUAD_ROW_BLANK_MODE;
    return DRW_QUAD_ROW_DRAWN;
}

// Blend and Mesh: level 0 draws nothing and 256 (or more) is Copy. False when nothing is to be drawn;
// otherwise *out is the mode to draw.
inline bool LevelMode(int32_t mode, int32_t level, int32_t* out) {
    *out = mode;
    if (mode == DRAW_BLEND || mode == DRAW_MESH) {
        const int32_t L = DRW_LevelIndex(level);
        if (L == 0) return false;
        if (L == 256) *out = DRAW_COPY;
    }
    return true;
}

// Whether every sample of a span lies inside the image: u and v move one way only, so both ends tell.
inline bool SpanInside(const Sampler& s, int32_t count) {
    const int64_t k = count - 1;
    const int64_t u1 = s.u + k * s.ustep + s.udir * (k * s.urem / s.len);
    const int64_t v1 = s.v + k * s.vstep + s.vdir * (k * s.vrem / s.len);
    return s.u >= 0 && s.u < s.W && s.v >= 0 && s.v < s.H && u1 >= 0 && u1 < s.W && v1 >= 0 && v1 < s.H;
}

// Calls f(d, source pixel index, k) for the count pixels (Bpp bytes each) of a span the key lets through;
// a span wholly inside the image skips the per-sample clamp.
template <int Bpp, class Key, class F> void Span(uint8_t* dst, Sampler s, int32_t count, Key keyed, F f) {
    if (s.W <= 0 || s.H <= 0 || s.len <= 0 || count <= 0) return;
    if (SpanInside(s, count)) {
        for (int32_t k = 0; k < count; k++, dst += Bpp, s.Step()) {
            const int64_t i = int64_t(s.v) * s.W + s.u;
            if (!keyed(i)) f(dst, i, k);
        }
        return;
    }
    for (int32_t k = 0; k < count; k++, dst += Bpp, s.Step()) {
        const int64_t i = s.Index();
        if (!keyed(i)) f(dst, i, k);
    }
}

// Calls f(i) for the first n source indexes of a span wholly inside the image and returns the index after
// them: the quotients of u and v in one step, each remainder carry one pixel or one row, with no clamp.
template <class F> int64_t WalkInside(const Sampler& s, int32_t n, F f) {
    const int64_t W = s.W;
    const int64_t step = s.ustep + int64_t(s.vstep) * W, rowCarry = int64_t(s.vdir) * W;
    int64_t i = int64_t(s.v) * W + s.u;
    int32_t ua = 0, va = 0;
    const int32_t len = s.len, urem = s.urem, vrem = s.vrem, udir = s.udir;
    for (int32_t k = 0; k < n; k++) {
        f(i);
        i += step;
        ua += urem;
        if (ua >= len) ua -= len, i += udir;
        va += vrem;
        if (va >= len) va -= len, i += rowCarry;
    }
    return i;
}

// A 24-bit (Bpp 3) or 32-bit (Bpp 4) source with the call's brightness and key: the key compares the whole
// pixel (-2 is an ordinary key no pixel has).
template <int Bpp> struct ToneLook {
    static constexpr int kBpp = Bpp;
    const uint8_t* px;
    const uint8_t* light[3];
    bool neutral, keyed;
    uint32_t key;
    ToneLook(const uint8_t* pixels, int32_t key_, int32_t r, int32_t g, int32_t b)
        : px(pixels), neutral(r == 128 && g == 128 && b == 128), keyed(key_ != -1), key(uint32_t(key_)) {
        light[0] = DrwTables->LightTable[std::clamp(b, 0, 255)];
        light[1] = DrwTables->LightTable[std::clamp(g, 0, 255)];
        light[2] = DrwTables->LightTable[std::clamp(r, 0, 255)];
    }
    const uint8_t* At(int64_t i) const { return px + i * Bpp; }
    bool Skips(int64_t i) const {
        if constexpr (Bpp == 4)
            return keyed && tt::Value32(At(i)) == key;
        else
            return keyed && tt::Value24(At(i)) == key;
    }
    int Tone(const uint8_t* s, int ch) const { return neutral ? s[ch] : light[ch][s[ch]]; }
    // Blend: d = mul(256 - L, d) + mul(L, toned s).
    auto Fade(int32_t level) const {
        const int32_t L = DRW_LevelIndex(level);
        const uint8_t* wd = DrwTables->WeightTable[256 - L];
        const uint8_t* ws = DrwTables->WeightTable[L];
        return [=](int d, int q) { return wd[d] + ws[q]; };
    }
};

// A palette source onto a target of Bpp bytes a pixel: the key compares the index (-2 and other values
// outside 0..255 match nothing); the palette is the dispatcher's, already toned for the mode.
template <int Bpp> struct PaletteLook {
    static constexpr int kBpp = Bpp;
    static constexpr bool neutral = true;
    const PaletteSource* src;
    int32_t key;
    bool Skips(int64_t i) const { return key != -1 && src->pixels[i] == key; }
    const uint8_t* At(int64_t i) const { return src->palette + src->pixels[i] * 4; }
    static int Tone(const uint8_t* s, int ch) { return s[ch]; }
    // Blend: d = mul(256 - L, d) + s; the 24-bit target's sum goes through the add clamp, the 32-bit one's
    // does not (both kept as they draw).
    auto Fade(int32_t level) const {
        const uint8_t* wd = DrwTables->WeightTable[256 - DRW_LevelIndex(level)];
        if constexpr (Bpp == 3) {
            const uint8_t* add = DrwTables->AddClampTable;
            return [=](int d, int q) { return add[wd[d] + q]; };
        } else {
            return [=](int d, int q) { return wd[d] + q; };
        }
    }
};

// The whole source pixel q onto d: the three toned channels, and on a 32-bit target a fourth byte of 0, or
// the four bytes as they are at neutral brightness.
template <class Look> void Whole(uint8_t* d, const Look& t, const uint8_t* q) {
    if constexpr (Look::kBpp == 4) {
        if (t.neutral) {
            tt::Put4(d, q);
            return;
        }
    }
    for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(t.Tone(q, ch));
    if constexpr (Look::kBpp == 4) d[3] = 0;
}

// Each channel of the span's drawn pixels becomes f(target, toned source).
template <class Look, class F>
void Channels(uint8_t* dst, const Look& t, const Sampler& s, int32_t count, F f) {
    Span<Look::kBpp>(
        dst, s, count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) {
            const uint8_t* q = t.At(i);
            for (int ch = 0; ch < 3; ch++) d[ch] = uint8_t(f(d[ch], t.Tone(q, ch)));
        });
}

// The rule of one mode over a span: Copy, Add, Sub, HardLight, Blend (at level) and Mesh (at level, the
// pattern fixed to the screen: x and y are the first pixel's). With the packed paths a 32-bit target's Add
// and Sub at neutral brightness work on all four bytes of every pixel drawn.
template <int32_t Mode, class Look>
void DrawSpan(uint8_t* dst, const Look& t, const Sampler& s, int32_t count, int32_t level, int32_t x,
              int32_t y) {
    constexpr int Bpp = Look::kBpp;
    const auto skips = [&](int64_t i) { return t.Skips(i); };
    if constexpr (Mode == DRAW_COPY) {
        Span<Bpp>(dst, s, count, skips, [&](uint8_t* d, int64_t i, int32_t) { Whole(d, t, t.At(i)); });
    } else if constexpr (Mode == DRAW_MESH) {
        Span<Bpp>(dst, s, count, skips, [&](uint8_t* d, int64_t i, int32_t k) {
            if (MeshDrawn(level, x + k, y)) Whole(d, t, t.At(i));
        });
    } else if constexpr (Mode == DRAW_BLEND) {
        Channels(dst, t, s, count, t.Fade(level));
    } else if constexpr (Mode == DRAW_HARDLIGHT) {
        Channels(dst, t, s, count, DRW_HardLightRule());
    } else {
        static_assert(Mode == DRAW_ADD || Mode == DRAW_SUB);
        if constexpr (Bpp == 4) {
            if (t.neutral && DRW_PackedPaths()) {
                Span<4>(dst, s, count, skips, [&](uint8_t* d, int64_t i, int32_t) {
                    if constexpr (Mode == DRAW_ADD)
                        packed::Add4(d, t.At(i));
                    else
                        packed::Sub4(d, t.At(i));
                });
                return;
            }
        }
        if constexpr (Mode == DRAW_ADD)
            Channels(dst, t, s, count, DRW_AddRule());
        else
            Channels(dst, t, s, count, DRW_SubRule());
    }
}

// The spans of a 24-bit (Bpp 3) or 32-bit (Bpp 4) source. Inside gives the family's own Copy of a span wholly
// inside the image at neutral brightness without a key: Inside::On() whether it is taken, Inside::Copy(dst,
// src, sampler, count).
template <int Bpp, class Inside> struct ToneSpans {
    static constexpr int kBpp = Bpp;
    template <int32_t Mode, class Image>
    static int32_t Draw(uint8_t* dst, const Image* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b,
                        int32_t level, int32_t x, int32_t y) {
        const ToneLook<Bpp> t(src->pixels, colourKey, r, g, b);
        const Sampler s = QUAD_SAMPLER(src->width, src->height);
        if constexpr (Mode == DRAW_COPY) {
            if (t.neutral && !t.keyed && Inside::On() && s.W > 0 && s.H > 0 && s.len > 0 && count > 0 &&
                SpanInside(s, count)) {
                Inside::Copy(dst, src, s, count);
                return 1;
            }
        }
        DrawSpan<Mode>(dst, t, s, count, level, x, y);
        return 1;
    }
};

// The spans of a palette source onto a target of Bpp bytes a pixel. The 24-bit target's Copy under key -2
// weights each pixel by the fourth byte a of its palette entry: 0 leaves the target, 255 copies.
template <int Bpp> struct PaletteSpans {
    static constexpr int kBpp = Bpp;
    template <int32_t Mode>
    static int32_t Draw(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS, int32_t level, int32_t x,
                        int32_t y) {
        const Sampler s = QUAD_SAMPLER(src.width, src.height);
        if constexpr (Mode == DRAW_COPY && Bpp == 3) {
            if (colourKey == -2) {
                const auto& W = DrwTables->WeightTable;
                Span<3>(
                    dst, s, count, [](int64_t) { return false; },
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
        }
        DrawSpan<Mode>(dst, PaletteLook<Bpp>{&src, colourKey}, s, count, level, x, y);
        return 1;
    }
};

// The entries' shared steps: the box of the screen and target, and the edge walk of the outline 1, 2, 4, 3.
inline bool WalkOutline(const DrawParam& p, int32_t tw, int32_t th, ClipBox* box, QuadEdgeTables* t) {
    const ClipBox& s = ScreenClipBox;
    *box = {std::max(s.left, 0), std::max(s.top, 0), std::min(s.right, tw), std::min(s.bottom, th)};
    *t = DRW_QuadEdgeTables();
    if (t->rows <= 0 || box->left >= box->right || box->top >= box->bottom) return false;
    DRW_ClearQuadEdges(*t);
    const int order[5] = {0, 1, 3, 2, 0};
    for (int e = 0; e < 4; e++) {
        const DrawPoint& a = p.dstPt[order[e]];
        const DrawPoint& b = p.dstPt[order[e + 1]];
        const DrawPoint& ua = p.srcPt[order[e]];
        const DrawPoint& ub = p.srcPt[order[e + 1]];
        // From the pair's second point toward its first, which is left out.
        DRW_WalkEdgeUV(a.x, a.y, ua.x, ua.y, b.x, b.y, ub.x, ub.y, box, t->left, t->right, t->rows);
    }
    return true;
}

// The target row y of a 24-, 32- or 16-bit image.
inline uint8_t* RowOf(const BmpF* img, int32_t y) {
    return img->pixels + int64_t(y) * img->width * 3;
}
inline uint8_t* RowOf(const BmpT* img, int32_t y) {
    return img->pixels + int64_t(y) * img->width * 4;
}
inline uint16_t* RowOf(const BmpH* img, int32_t y) {
    return img->pixels + int64_t(y) * img->width;
}

// The course of every entry: 0 after a debug line when the target (dst null) or the source has no pixels;
// else the box and the outline walk, the level rule (nothing drawn at level 0), prepare(mode) once, then
// row(target row, y, left entry, right entry, box, mode) for each row of the box the interlace step lets
// through. 1 once the warp is handled.
template <class Target, class Prepare, class Row>
int32_t Warp(const DrawParam& p, const Target* dst, bool hasSource, int32_t interlace, Prepare prepare,
             Row row) {
    if (!dst) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    if (!hasSource) {
        DBG_Print("画像領域がありません\n");
        return 0;
    }
    ClipBox box;
    QuadEdgeTables t;
    int32_t mode;
    if (!WalkOutline(p, dst->width, dst->height, &box, &t) || !LevelMode(p.mode, p.level, &mode)) return 1;
    prepare(mode);
    const int32_t step = std::max(interlace, 0);
    for (int32_t y = box.top; y < box.bottom && y < t.rows; y++)
        if (!DRW_InterlaceSkipsRow(step, y)) row(RowOf(dst, y), y, t.left[y], t.right[y], box, mode);
    return 1;
}

// The course of a palette entry (img null when it has no pixels or no palette) onto a 24-bit (target24) or
// 32-bit target: the palette goes through the pre-pass of the scaled palette blitters for the mode, then
// row(target row, y, palette source, left, right, box, mode) draws each row.
template <class Target, class Row>
int32_t PaletteWarp(const DrawParam& p, const Target* dst, const BmpB* img, bool target24, int32_t interlace,
                    Row row) {
    PaletteSource src;
    uint8_t work[1024];
    const auto prepare = [&](int32_t mode) {
        src = DRW_PaletteSourceOf(*img);
        DRW_PreparePalette(&src, mode, p.level, p.colour[0], target24, work);
    };
    return Warp(p, dst, img != nullptr, interlace, prepare,
                [&](auto* d, int32_t y, const QuadEdge& l, const QuadEdge& r, const ClipBox& box,
                    int32_t mode) { row(d, y, src, l, r, box, mode); });
}

} // namespace quad

// Defines the six row spans of the family NAME over SOURCE (declared by ORR_QUAD_DECLARE_FAMILY), each
// drawing its mode through SPANS::Draw<mode>, and its row step NAME_Row, which hands the row's span to the
// span of its mode (Copy for every mode without one). TONE as declared; TONED its arguments passed on
// (ORR_QUAD_RGB_PASS or nothing).
#define ORR_QUAD_DEFINE_FAMILY(NAME, SOURCE, SPANS, TONE, TONED)                                             \
    int32_t NAME##_Copy(uint8_t* dst, SOURCE src, ORR_QUAD_PARAMS TONE) {                                    \
        return SPANS::Draw<DRAW_COPY>(dst, src, ORR_QUAD_PASS TONED, 0, 0, 0);                               \
    }                                                                                                        \
    int32_t NAME##_Blend(uint8_t* dst, SOURCE src, ORR_QUAD_PARAMS TONE, int32_t level) {                    \
        return SPANS::Draw<DRAW_BLEND>(dst, src, ORR_QUAD_PASS TONED, level, 0, 0);                          \
    }                                                                                                        \
    int32_t NAME##_Add(uint8_t* dst, SOURCE src, ORR_QUAD_PARAMS TONE) {                                     \
        return SPANS::Draw<DRAW_ADD>(dst, src, ORR_QUAD_PASS TONED, 0, 0, 0);                                \
    }                                                                                                        \
    int32_t NAME##_Sub(uint8_t* dst, SOURCE src, ORR_QUAD_PARAMS TONE) {                                     \
        return SPANS::Draw<DRAW_SUB>(dst, src, ORR_QUAD_PASS TONED, 0, 0, 0);                                \
    }                                                                                                        \
    int32_t NAME##_HardLight(uint8_t* dst, SOURCE src, ORR_QUAD_PARAMS TONE) {                               \
        return SPANS::Draw<DRAW_HARDLIGHT>(dst, src, ORR_QUAD_PASS TONED, 0, 0, 0);                          \
    }                                                                                                        \
    int32_t NAME##_Mesh(uint8_t* dst, SOURCE src, ORR_QUAD_PARAMS TONE, int32_t level, int32_t x,            \
                        int32_t y) {                                                                         \
        return SPANS::Draw<DRAW_MESH>(dst, src, ORR_QUAD_PASS TONED, level, x, y);                           \
    }                                                                                                        \
    int32_t NAME##_Row(uint8_t* row, int32_t y, SOURCE src, const QuadEdge& left, const QuadEdge& right,     \
                       int32_t colourKey, const ClipBox& box TONE, int32_t mode, int32_t level) {            \
        quad::RowSetup s;                                                                                    \
        const int32_t outcome = quad::StartRow(left, right, box, mode, &s);                                  \
        if (outcome != DRW_QUAD_ROW_DRAWN) return outcome;                                                   \
        uint8_t* d = row + int64_t(s.x0) * SPANS::kBpp;                                                      \
        switch (mode) {                                                                                      \
        case DRAW_ADD:                                                                                       \
            NAME##_Add(d, src, ORR_QUAD_ROW_PASS(s), colourKey TONED);                                       \
            break;                                                                                           \
        case DRAW_SUB:                                                                                       \
            NAME##_Sub(d, src, ORR_QUAD_ROW_PASS(s), colourKey TONED);                                       \
            break;                                                                                           \
        case DRAW_HARDLIGHT:                                                                                 \
            NAME##_HardLight(d, src, ORR_QUAD_ROW_PASS(s), colourKey TONED);                                 \
            break;                                                                                           \
        case DRAW_BLEND:                                                                                     \
            NAME##_Blend(d, src, ORR_QUAD_ROW_PASS(s), colourKey TONED, level);                              \
            break;                                                                                           \
        case DRAW_MESH:                                                                                      \
            NAME##_Mesh(d, src, ORR_QUAD_ROW_PASS(s), colourKey TONED, level, s.x0, y);                      \
            break;                                                                                           \
        default:                                                                                             \
            NAME##_Copy(d, src, ORR_QUAD_ROW_PASS(s), colourKey TONED);                                      \
            break;                                                                                           \
        }                                                                                                    \
        return DRW_QUAD_ROW_DRAWN;                                                                           \
    }                                                                                                        \
    static_assert(SPANS::kBpp == 3 || SPANS::kBpp == 4)
