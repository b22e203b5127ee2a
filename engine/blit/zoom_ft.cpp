// Scaled spans from 32-bit sources (colour premultiplied by alpha).
//
// Key -1 draws every pixel, -2 reads each pixel's alpha (0 leaves the pixel, 255 takes the opaque rule,
// others the mode's alpha rule), and any other key leaves out the pixels whose whole 32-bit value equals it.
// Sums that index a table are held at 255, so a colour brighter than its alpha cannot read past a row.
#include <algorithm>

#include "engine/blit/drawmode.h"
#include "engine/blit/zoom.h"
#include "engine/blit/zoom_walk.h"
#include "engine/display/tables.h"

namespace {

enum KeyKind { KEY_NONE, KEY_ALPHA, KEY_VALUE };

struct FTSpan {
    const uint8_t* sp = nullptr;
    zoom::Walk g;
    const uint8_t* light[3] = {}; // B, G, R rows of the brightness levels
    bool neutral = true;
    bool black = false;
    int kind = KEY_NONE;
    uint32_t key = 0;
};

int32_t Level255(int32_t v) {
    return v < 0 ? 0 : v > 255 ? 255 : v;
}

bool Prepare(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy,
             FTSpan* c) {
    const BmpT* src = p->src.T();
    if (!src || !src->pixels) return false;
    if (!zoom::Setup(p, W0, H0, S0, T0, fx, fy, p->dst.F(), src->width, src->height, &c->g)) return false;
    c->sp = src->pixels;
    const ColourTriple& t = p->colour[0];
    c->light[0] = DrwTables->LightTable[Level255(t.b)];
    c->light[1] = DrwTables->LightTable[Level255(t.g)];
    c->light[2] = DrwTables->LightTable[Level255(t.r)];
    c->neutral = t.r == 128 && t.g == 128 && t.b == 128;
    c->black = t.r == 0 && t.g == 0 && t.b == 0;
    c->kind = p->colourKey == -1 ? KEY_NONE : p->colourKey == -2 ? KEY_ALPHA : KEY_VALUE;
    c->key = uint32_t(p->colourKey);
    return true;
}

inline uint32_t Value(const uint8_t* q) {
    return uint32_t(q[0]) | uint32_t(q[1]) << 8 | uint32_t(q[2]) << 16 | uint32_t(q[3]) << 24;
}

// Runs the span: opaque<N>(d, q, i, j) for pixels drawn opaque, blended<N>(d, q, a, i, j) for alpha 1..254
// under key -2. One loop per brightness and key kind. Pure opaque rules read only the source.
template <bool Pure, class Opaque, class Blended> void Run(const FTSpan& c, Opaque opaque, Blended blended) {
    auto loop = [&]<bool N, int K>() {
        zoom::Rows<Pure && K == KEY_NONE>(c.g, 0, [&](uint8_t* d, int64_t s, int32_t i, int32_t j) {
            const uint8_t* q = c.sp + s * 4;
            if constexpr (K == KEY_VALUE) {
                if (Value(q) == c.key) return;
            }
            if constexpr (K == KEY_ALPHA) {
                const uint8_t a = q[3];
                if (a == 0) return;
                if (a != 255) {
                    blended.template operator()<N>(d, q, a, i, j);
                    return;
                }
            }
            opaque.template operator()<N>(d, q, i, j);
        });
    };
    if (c.neutral) {
        if (c.kind == KEY_NONE)
            loop.template operator()<true, KEY_NONE>();
        else if (c.kind == KEY_ALPHA)
            loop.template operator()<true, KEY_ALPHA>();
        else
            loop.template operator()<true, KEY_VALUE>();
    } else {
        if (c.kind == KEY_NONE)
            loop.template operator()<false, KEY_NONE>();
        else if (c.kind == KEY_ALPHA)
            loop.template operator()<false, KEY_ALPHA>();
        else
            loop.template operator()<false, KEY_VALUE>();
    }
}

// Toned source byte s of channel k.
template <bool N> inline uint8_t Tone(const FTSpan& c, const uint8_t* q, int k) {
    if constexpr (N)
        return q[k];
    else
        return c.light[k][q[k]];
}

// The source colour un-premultiplied and toned, light(b, div(a, p)).
inline uint8_t Straight(const FTSpan& c, const uint8_t* q, int a, int k) {
    return c.light[k][DrwTables->DivideTable[a][q[k]]];
}

inline uint8_t Mul(int i, int v) {
    return DrwTables->WeightTable[i][v];
}

// Copy: opaque d = s; alpha d = mul(255 - a, d) + p (neutral) or + mul(a, light(b, div(a, p))).
struct CopyOpaque {
    const FTSpan& c;
    template <bool N> void operator()(uint8_t* d, const uint8_t* q, int32_t, int32_t) const {
        for (int k = 0; k < 3; k++) d[k] = Tone<N>(c, q, k);
    }
};
struct CopyBlended {
    const FTSpan& c;
    template <bool N> void operator()(uint8_t* d, const uint8_t* q, int a, int32_t, int32_t) const {
        const uint8_t* keep = DrwTables->WeightTable[255 - a];
        for (int k = 0; k < 3; k++) {
            if constexpr (N)
                d[k] = uint8_t(keep[d[k]] + q[k]);
            else
                d[k] = uint8_t(keep[d[k]] + Mul(a, Straight(c, q, a, k)));
        }
    }
};

} // namespace

int32_t DRW_DrawZOOM_FT_Copy(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) {
    FTSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    Run<true>(c, CopyOpaque{c}, CopyBlended{c});
    return 1;
}

namespace {
// Add and Sub: alpha is only tested against 0; every drawn pixel takes the opaque rule.
template <class F> void RunArith(const FTSpan& c, F f) {
    auto opaque = [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) {
        for (int k = 0; k < 3; k++) d[k] = f(d[k], Tone<N>(c, q, k));
    };
    auto blended = [&]<bool N>(uint8_t* d, const uint8_t* q, int, int32_t i, int32_t j) {
        opaque.template operator()<N>(d, q, i, j);
    };
    Run<false>(c, opaque, blended);
}
} // namespace

int32_t DRW_DrawZOOM_FT_Add(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy) {
    FTSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c) || c.black) return 1;
    const uint8_t* add = DrwTables->AddClampTable;
    RunArith(c, [add](uint8_t d, uint8_t s) { return add[d + s]; });
    return 1;
}

int32_t DRW_DrawZOOM_FT_Sub(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy) {
    FTSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c) || c.black) return 1;
    const uint8_t* sub = DrwTables->SubClampTable;
    RunArith(c, [sub](uint8_t d, uint8_t s) { return sub[d - s + 255]; });
    return 1;
}

int32_t DRW_DrawZOOM_FT_HardLight(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0,
                                  int32_t fx, int32_t fy) {
    FTSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    const auto& light = DrwTables->LightTable;
    auto opaque = [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) {
        for (int k = 0; k < 3; k++) d[k] = light[Tone<N>(c, q, k)][d[k]];
    };
    // light(mul(a, p) + ((256 - a) >> 1), d), with p un-premultiplied and toned off neutral.
    auto blended = [&]<bool N>(uint8_t* d, const uint8_t* q, int a, int32_t, int32_t) {
        const int half = (256 - a) >> 1;
        for (int k = 0; k < 3; k++) {
            const int v = N ? q[k] : Straight(c, q, a, k);
            d[k] = light[std::min(255, Mul(a, v) + half)][d[k]];
        }
    };
    Run<false>(c, opaque, blended);
    return 1;
}

int32_t DRW_DrawZOOM_FT_Nega(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) {
    FTSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    auto opaque = [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) {
        for (int k = 0; k < 3; k++) d[k] = uint8_t(255 - Tone<N>(c, q, k));
    };
    auto blended = [&]<bool N>(uint8_t* d, const uint8_t* q, int a, int32_t, int32_t) {
        const uint8_t* keep = DrwTables->WeightTable[255 - a];
        for (int k = 0; k < 3; k++) {
            const int v = N ? DrwTables->DivideTable[a][q[k]] : Straight(c, q, a, k);
            d[k] = uint8_t(keep[d[k]] + Mul(a, 255 - v));
        }
    };
    Run<true>(c, opaque, blended);
    return 1;
}

int32_t DRW_DrawZOOM_FT_Blend(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                              int32_t fy) {
    const int32_t L = DRW_LevelIndex(p->level);
    if (L == 0) return 1;
    FTSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    const uint8_t* wd = DrwTables->WeightTable[256 - L];
    const uint8_t* ws = DrwTables->WeightTable[L];
    auto opaque = [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) {
        for (int k = 0; k < 3; k++) d[k] = uint8_t(wd[d[k]] + ws[Tone<N>(c, q, k)]);
    };
    // a' = mul(L, a): d = mul(255 - a', d) + mul(L, p) (neutral) or + mul(a', light(b, div(a, p))).
    auto blended = [&]<bool N>(uint8_t* d, const uint8_t* q, int a, int32_t, int32_t) {
        const int a2 = Mul(L, a);
        const uint8_t* keep = DrwTables->WeightTable[255 - a2];
        for (int k = 0; k < 3; k++) {
            if constexpr (N)
                d[k] = uint8_t(keep[d[k]] + ws[q[k]]);
            else
                d[k] = uint8_t(keep[d[k]] + Mul(a2, Straight(c, q, a, k)));
        }
    };
    Run<false>(c, opaque, blended);
    return 1;
}

int32_t DRW_DrawZOOM_FT_Mono(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) {
    FTSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    const int32_t L = DRW_LevelIndex(p->level);
    const uint8_t* wg = DrwTables->WeightTable[256 - L];
    const uint8_t* wc = DrwTables->WeightTable[L];
    // g = (p_blue + 2 p_green + p_red) >> 2 of the stored colour; opaque d = light(b, mul(256 - L, g) +
    // mul(L, p)).
    auto opaque = [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t, int32_t) {
        const uint8_t g = wg[(q[0] + 2 * q[1] + q[2]) >> 2];
        for (int k = 0; k < 3; k++) {
            if constexpr (N)
                d[k] = uint8_t(g + wc[q[k]]);
            else
                d[k] = c.light[k][g + wc[q[k]]];
        }
    };
    // v = div(a, mul(256 - L, g)) + mul(L, p); d = mul(255 - a, d) + mul(a, v), v toned off neutral.
    auto blended = [&]<bool N>(uint8_t* d, const uint8_t* q, int a, int32_t, int32_t) {
        const int g = DrwTables->DivideTable[a][wg[(q[0] + 2 * q[1] + q[2]) >> 2]];
        const uint8_t* keep = DrwTables->WeightTable[255 - a];
        for (int k = 0; k < 3; k++) {
            const int v = std::min(255, g + wc[q[k]]);
            d[k] = uint8_t(keep[d[k]] + Mul(a, N ? v : c.light[k][v]));
        }
    };
    Run<true>(c, opaque, blended);
    return 1;
}

int32_t DRW_DrawZOOM_FT_Mesh(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy) {
    const int32_t L = DRW_LevelIndex(p->level);
    if (L == 0) return 1;
    FTSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, &c)) return 1;
    const CopyOpaque copy{c};
    const CopyBlended copyBlended{c};
    auto opaque = [&]<bool N>(uint8_t* d, const uint8_t* q, int32_t i, int32_t j) {
        if (DRW_MeshBit(L, i, j)) copy.template operator()<N>(d, q, i, j);
    };
    auto blended = [&]<bool N>(uint8_t* d, const uint8_t* q, int a, int32_t i, int32_t j) {
        if (DRW_MeshBit(L, i, j)) copyBlended.template operator()<N>(d, q, a, i, j);
    };
    Run<false>(c, opaque, blended);
    return 1;
}
