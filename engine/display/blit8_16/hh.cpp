// The 16-bit two-image blitter and the Copy and Blend spans of the 16-bit blitter.
#include "engine/display/blit8_16/hh.h"
#include "engine/display/blit8_16/hh_walk.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/blit/drawmode.h"
#include "engine/blit/prim/rect.h"
#include "engine/display/split.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"

namespace {
bool g_fastPathsH = true;
} // namespace

void DRW_SetFastPathsH(bool on) {
    g_fastPathsH = on;
}

void DRW_ResetFastPathsHForTests() {
    g_fastPathsH = true;
}

bool DRW_FastPathsH() {
    return g_fastPathsH;
}

// Red and blue are mixed in one multiplication because the green gap between them takes the extra
// bits of the product. The weights are 32nds and may add up to at most 32, or a channel carries
// into its neighbour. Channel values 31 and 10 at weights 16 and 16 give 656 >> 5 = 20.
uint16_t DRW_MixH(uint16_t d, uint32_t a, uint16_t s, uint32_t b) {
    const uint32_t rb = FmtH.maskRB, g = FmtH.maskG;
    return uint16_t(((((d & rb) * a + (s & rb) * b) >> 5) & rb) | ((((d & g) * a + (s & g) * b) >> 5) & g));
}

// t runs from 0 to 32; 32 keeps the colour channels, and a channel of 20 at t = 8 becomes 160 >> 5
// = 5.
uint16_t DRW_ScaleH(uint16_t p, uint32_t t) {
    return DRW_MixH(p, t, 0, 0);
}

// Turns a premultiplied pixel back towards its straight colour by the factor 32 / (a5 + 1). The +
// 1 rules out a division by zero and makes a5 = 31 return the colour unchanged; a lone channel
// value of 8 at a5 = 15 becomes 16.
uint16_t DRW_UnpremulH(uint16_t s, uint32_t a5) {
    const uint32_t rb = FmtH.maskRB, g = FmtH.maskG;
    return uint16_t(((((s & rb) << 5) / (a5 + 1)) & rb) | ((((s & g) << 5) / (a5 + 1)) & g));
}

namespace {

using hh::Neutral;
using hh::ToneOf;

// Runs f(d, s, a, step) over every row; a is null without a plane.
template <class F> void Rows(const DrawParam* p, F&& f) {
    hh::Rows(
        p, [&](uint16_t* d, const uint16_t* s, const uint8_t* a, ptrdiff_t st, int32_t) { f(d, s, a, st); });
}

} // namespace

void DRW_DrawBMP_HH_Copy(DrawParam* p) {
    const BmpH* src = p->src.H();
    // The key is compared with whole 16-bit pixels here, so -2 without an alpha plane matches none
    // and every pixel is drawn.
    const int32_t w = p->width, key = p->colourKey;
    const bool alphaKey = key == -2 && src->alpha;
    const ColourTriple& c = p->colour[0];
    if (Neutral(c)) {
        if (key == -1) {
            // A mirrored line needs a backward walk, which memcpy cannot give, so flipped draws go
            // to the loop below.
            if (DRW_FastPathsH() && !(p->flags & (DRW_FLIP_X | DRW_FLIP_Y))) {
                // Whole rows, or one block when the rectangle spans both images' rows.
                const hh::WalkH g = hh::WalkOf(p);
                const size_t row = size_t(w) * sizeof(uint16_t);
                if (g.dstRow == w && g.row == w)
                    std::memcpy(g.dst, g.src, row * size_t(p->height));
                else
                    for (int32_t i = 0; i < p->height; i++)
                        std::memcpy(g.dst + i * g.dstRow, g.src + i * g.row, row);
                return;
            }
            Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st) {
                for (int32_t j = 0; j < w; j++) d[j] = s[j * st];
            });
        } else if (alphaKey) {
            Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t* a, ptrdiff_t st) {
                auto blendOne = [&](int32_t j) {
                    // The source is premultiplied, so it is added without a weight. At alpha 128
                    // the target keeps 15/32 and the source holds about 16/32 at most, which
                    // leaves the plain sum room within each channel.
                    d[j] = uint16_t(DRW_ScaleH(d[j], 31 - (a[j * st] >> 3)) + s[j * st]);
                };
                int32_t j = 0;
                for (; j + 4 <= w; j += 4) {
                    const int a0 = a[j * st], a1 = a[(j + 1) * st], a2 = a[(j + 2) * st],
                              a3 = a[(j + 3) * st];
                    if ((a0 | a1 | a2 | a3) == 0) continue;
                    if ((a0 & a1 & a2 & a3) == 255) {
                        for (int k = 0; k < 4; k++) d[j + k] = s[(j + k) * st];
                        continue;
                    }
                    for (int k = 0; k < 4; k++) blendOne(j + k);
                }
                for (; j < w; j++) {
                    const int av = a[j * st];
                    if (av == 0) continue;
                    if (av == 255)
                        d[j] = s[j * st];
                    else
                        blendOne(j);
                }
            });
        } else {
            Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st) {
                for (int32_t j = 0; j < w; j++)
                    if (int32_t(s[j * st]) != key) d[j] = s[j * st];
            });
        }
        return;
    }
    // At these two extremes every pixel takes the same colour, so a filled rectangle replaces the
    // walk. A key still needs the source pixels, so keyed draws go on to the table.
    if (key == -1 && ((c.r == 255 && c.g == 255 && c.b == 255) || (c.r == 0 && c.g == 0 && c.b == 0))) {
        PRM_DrawRect_H(p->dst.H(), p->dstPt[0].x, p->dstPt[0].y, w, p->height, nullptr, c.r, c.g, c.b, 0);
        return;
    }
    const uint16_t* T = ToneOf(p);
    if (alphaKey) {
        Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t* a, ptrdiff_t st) {
            auto blendOne = [&](int32_t j) {
                const uint32_t a5 = a[j * st] >> 3;
                // The tone table expects straight colours, so the pixel is divided by its alpha,
                // toned, then weighted again. Alpha 128 gives a5 = 16 and the weights 15 and 16.
                d[j] = DRW_MixH(d[j], 31 - a5, T[DRW_UnpremulH(s[j * st], a5)], a5);
            };
            int32_t j = 0;
            for (; j + 2 <= w; j += 2) {
                const int a0 = a[j * st], a1 = a[(j + 1) * st];
                if ((a0 | a1) == 0) continue;
                if ((a0 & a1) == 255) {
                    d[j] = T[s[j * st]], d[j + 1] = T[s[(j + 1) * st]];
                    continue;
                }
                blendOne(j);
                blendOne(j + 1);
            }
            if (j < w) {
                if (a[j * st] == 255)
                    d[j] = T[s[j * st]];
                else
                    blendOne(j);
            }
        });
        return;
    }
    Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st) {
        for (int32_t j = 0; j < w; j++)
            if (key == -1 || int32_t(s[j * st]) != key) d[j] = T[s[j * st]];
    });
}

void DRW_DrawBMP_HH_Blend(DrawParam* p) {
    const int32_t level = DRW_LevelIndex(p->level);
    // Levels below 8 shift down to a weight of 0, so the source would add nothing.
    if (level < 8) return;
    const uint32_t g = uint32_t(level) >> 3;
    if (g == 32) {
        DRW_DrawBMP_HH_Copy(p);
        return;
    }
    const BmpH* src = p->src.H();
    const int32_t w = p->width, key = p->colourKey;
    const bool alphaKey = key == -2 && src->alpha;
    const bool neutral = Neutral(p->colour[0]);
    const uint16_t* T = neutral ? nullptr : ToneOf(p);
    if (!alphaKey) {
        Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t*, ptrdiff_t st) {
            for (int32_t j = 0; j < w; j++) {
                const uint16_t v = s[j * st];
                if (key != -1 && int32_t(v) == key) continue;
                d[j] = DRW_MixH(d[j], 32 - g, neutral ? v : T[v], g);
            }
        });
        return;
    }
    if (neutral) {
        Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t* a, ptrdiff_t st) {
            auto partial = [&](int32_t j) {
                // The source already carries its alpha, so it takes only g, while the target gives
                // up alpha times g. At alpha 128 and g = 16 the weights are 31 - 8 = 23 and 16.
                d[j] = DRW_MixH(d[j], 31 - ((uint32_t(a[j * st]) * g) >> 8), s[j * st], g);
            };
            int32_t j = 0;
            for (; j + 2 <= w; j += 2) {
                const int a0 = a[j * st], a1 = a[(j + 1) * st];
                if ((a0 | a1) == 0) continue;
                if ((a0 & a1) == 255) {
                    d[j] = DRW_MixH(d[j], 32 - g, s[j * st], g);
                    d[j + 1] = DRW_MixH(d[j + 1], 32 - g, s[(j + 1) * st], g);
                    continue;
                }
                partial(j);
                partial(j + 1);
            }
            if (j < w) {
                const int av = a[j * st];
                if (av == 255)
                    d[j] = DRW_MixH(d[j], 32 - g, s[j * st], g);
                else if (av != 0)
                    partial(j);
            }
        });
        return;
    }
    Rows(p, [&](uint16_t* d, const uint16_t* s, const uint8_t* a, ptrdiff_t st) {
        for (int32_t j = 0; j < w; j++) {
            const int av = a[j * st];
            if (av == 0) continue;
            if (av == 255) {
                d[j] = DRW_MixH(d[j], 32 - g, T[s[j * st]], g);
                continue;
            }
            // The toned colour is straight again, so alpha and level both go into its weight:
            // alpha 128 at level 128 gives a5 = 16, wt = 8 and a target weight of 24.
            const uint32_t a5 = uint32_t(av) >> 3, wt = (a5 * uint32_t(level)) >> 8;
            d[j] = DRW_MixH(d[j], 32 - wt, T[DRW_UnpremulH(s[j * st], a5)], wt);
        }
    });
}

namespace {

// The target and both images over an overlap record.
struct Walk2H {
    uint16_t* dst;
    ptrdiff_t dstRow;
    const uint16_t *s1, *s2;
    const uint8_t *a1, *a2;
    // One step serves both images because the mirror flags apply to both; the row offsets differ
    // as each image has its own width.
    ptrdiff_t step, row1, row2;
};

Walk2H Walk2Of(const DrawParam* p) {
    const BmpH *i1 = p->src.H(), *i2 = p->src2.H();
    const int32_t st1 = DRW_SrcStartIndex(p), st2 = DRW_Src2StartIndex(p);
    BmpH* d = p->dst.H();
    Walk2H g;
    g.dst = d->pixels + ptrdiff_t(p->dstPt[0].y) * d->width + p->dstPt[0].x;
    g.dstRow = d->width;
    g.s1 = i1->pixels + st1;
    g.s2 = i2->pixels + st2;
    g.a1 = i1->alpha ? i1->alpha + st1 : nullptr;
    g.a2 = i2->alpha ? i2->alpha + st2 : nullptr;
    g.step = (p->flags & DRW_FLIP_X) ? -1 : 1;
    const bool fy = p->flags & DRW_FLIP_Y;
    g.row1 = fy ? -ptrdiff_t(i1->width) : i1->width;
    g.row2 = fy ? -ptrdiff_t(i2->width) : i2->width;
    return g;
}

// One chosen pixel through its alpha (255 without a plane).
inline void Through(uint16_t* d, uint16_t s, int a) {
    // Needed before the scaling below, which would take 1/32 from the target even at alpha 0.
    if (a == 0) return;
    *d = a == 255 ? s : uint16_t(DRW_ScaleH(*d, 31 - (uint32_t(a) >> 3)) + s);
}

// pick(i, j) gets coordinates counted from the overlap's corner; true takes the first image, false
// the second. Only the chosen image touches the pixel, so where that one is transparent the target
// shows.
template <class Pick> void Choose(const DrawParam* p, const Pick& pick) {
    const Walk2H g = Walk2Of(p);
    for (int32_t i = 0; i < p->height; i++) {
        uint16_t* d = g.dst + i * g.dstRow;
        for (int32_t j = 0; j < p->width; j++) {
            const ptrdiff_t o1 = i * g.row1 + j * g.step, o2 = i * g.row2 + j * g.step;
            if (pick(i, j))
                Through(d + j, g.s1[o1], g.a1 ? g.a1[o1] : 255);
            else
                Through(d + j, g.s2[o2], g.a2 ? g.a2[o2] : 255);
        }
    }
}

bool BothPlanes(const DrawParam* p) {
    return p->src.H()->alpha && p->src2.H()->alpha;
}

int32_t ProgressOf(const DrawParam* p) {
    // The cap keeps the blend weights within 32 and the MeshPattern index at 16 or below.
    return std::min<int32_t>(p->progress, 256);
}

} // namespace

void DRW_DrawBMP_HHH_Blend(DrawParam* p) {
    // Without key -2 and two planes the overlap is left untouched, as the loop reads both planes
    // at each pixel.
    if (p->colourKey != -2 || !BothPlanes(p)) return;
    const uint32_t t = uint32_t(ProgressOf(p)) >> 3;
    const bool blend = p->mode == 11;
    const uint32_t L0 = uint32_t(DRW_LevelIndex(p->level));
    const uint32_t a1 = blend ? (t * L0) >> 8 : t;
    // a1 and a2 share out 32, or level / 8 under mode 11. Progress 128 gives 16 and 16; with level
    // 128 in mode 11 it gives 8 and 8.
    const uint32_t a2 = blend ? (L0 >> 3) - a1 : 32 - t;
    const uint32_t c = blend ? 31 : 32;
    const uint32_t rb = FmtH.maskRB, gm = FmtH.maskG;
    const Walk2H g = Walk2Of(p);
    for (int32_t i = 0; i < p->height; i++) {
        uint16_t* d = g.dst + i * g.dstRow;
        for (int32_t j = 0; j < p->width; j++) {
            const ptrdiff_t o1 = i * g.row1 + j * g.step, o2 = i * g.row2 + j * g.step;
            const uint32_t al1 = g.a1[o1], al2 = g.a2[o2];
            if (al1 == 0 && al2 == 0) continue;
            const uint32_t e1 = (al1 * a1) >> 8, e2 = (al2 * a2) >> 8;
            // The sources are premultiplied, so alpha lowers only what the target gives up,
            // through wd. w1 and w2 stay at the progress weights unless one image is opaque and
            // the other fully transparent.
            uint32_t wd, w1 = a1, w2 = a2;
            if (al1 == 0) {
                wd = al2 == 255 ? 32 - a2 : 31 - e2;
                if (al2 == 255) w1 = 0;
            } else if (al2 == 0) {
                wd = al1 == 255 ? 32 - a1 : 31 - e1;
                if (al1 == 255) w2 = 0;
            } else if (al1 == 255 && al2 == 255) {
                wd = 32 - a1 - a2;
            } else if (al1 == 255) {
                wd = c - a1 - e2;
            } else if (al2 == 255) {
                wd = c - a2 - e1;
            } else {
                wd = 31 - e2 - e1;
            }
            const uint32_t dv = d[j], s1 = g.s1[o1], s2 = g.s2[o2];
            d[j] = uint16_t(((((dv & rb) * wd + (s2 & rb) * w2 + (s1 & rb) * w1) >> 5) & rb) |
                            ((((dv & gm) * wd + (s2 & gm) * w2 + (s1 & gm) * w1) >> 5) & gm));
        }
    }
}

void DRW_DrawBMP_HHH_Mesh(DrawParam* p) {
    const uint16_t pattern = MeshPattern[ProgressOf(p) >> 4];
    // Bit 15 is the top-left pixel of a 4 by 4 cell that repeats over the overlap; i = 1, j = 2
    // reads bit 9.
    Choose(p, [pattern](int32_t i, int32_t j) { return (pattern >> (15 - 4 * (i & 3) - (j & 3))) & 1; });
}

void DRW_DrawBMP_HHH_Blinds(DrawParam* p) {
    if (p->colourKey != -2 || !BothPlanes(p)) return;
    const int32_t h = p->height;
    // s falls from h / 16 + 16 at progress 0 to 0 at 256. With h = 160 and progress 128 it is 26 *
    // 128 / 256 = 13: the first 16-row strip shows 13 rows of the second image, the strip at row
    // 144 only 4, so the change runs from the bottom up.
    const int32_t s = int32_t((int64_t(h / 16 + 16) * (256 - ProgressOf(p))) / 256);
    // Strips above r0 are still wholly the second image and those from r1 down wholly the first,
    // so only the strips between need the row test.
    const int32_t r0 = std::clamp(16 * s - 240, 0, h), r1 = std::clamp(16 * s, 0, h);
    Choose(p, [=](int32_t y, int32_t) {
        if (y < r0) return false;
        if (y < r1) return !((y & 15) < s - (y >> 4));
        return true;
    });
}

namespace {

bool PartInside(const DrawParam& q, const BmpH* d) {
    const BmpH* s = q.src.H();
    auto walk = [](int64_t s0, int64_t n, int64_t sn, bool m, int64_t image) {
        // A mirrored part reads from the far end of its source rectangle: s0 = 10, sn = 50 and n =
        // 20 start at column 40.
        const int64_t first = m ? s0 + sn - n : s0;
        return first >= 0 && first + n <= image;
    };
    return s && q.dstPt[0].x >= 0 && q.dstPt[0].y >= 0 && int64_t(q.dstPt[0].x) + q.width <= d->width &&
           int64_t(q.dstPt[0].y) + q.height <= d->height &&
           walk(q.srcPt[0].x, q.width, q.srcWidth, q.flags & DRW_FLIP_X, s->width) &&
           walk(q.srcPt[0].y, q.height, q.srcHeight, q.flags & DRW_FLIP_Y, s->height);
}

} // namespace

int32_t DRW_DrawBMP_HHH(DrawParam p) {
    BmpH* dst = p.dst.H();
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    BmpH *i1 = p.src.H(), *i2 = p.src2.H();
    if (!i1 || !i1->pixels) {
        DBG_Print("画像領域1がありません\n");
        return 0;
    }
    if (!i2 || !i2->pixels) {
        DBG_Print("画像領域2がありません\n");
        return 0;
    }
    p.dstFormat = p.srcFormat = p.src2Format = DRW_FMT_H;
    p.progress = uint16_t(ProgressOf(&p));
    if (p.clip.kind == DrawClip::None) {
        // Unclipped draws are taken as they stand only when both rectangles lie inside the target.
        const int64_t x = p.dstPt[0].x, y = p.dstPt[0].y;
        // Both rectangles share the target point, so the larger width and the larger height
        // decide.
        const bool inside = x >= 0 && y >= 0 && x + std::max(p.srcWidth, p.src2Width) <= dst->width &&
                            y + std::max(p.srcHeight, p.src2Height) <= dst->height;
        if (!inside) p.clip = DrawClip::Of({0, 0, dst->width, dst->height});
    }
    if (p.clip.kind != DrawClip::None &&
        !ClipRectS2(&p.dstPt[0].x, &p.dstPt[0].y, dst->width, dst->height, &p.srcPt[0].x, &p.srcPt[0].y,
                    i1->width, i1->height, &p.srcWidth, &p.srcHeight, &p.src2Pt[0].x, &p.src2Pt[0].y,
                    i2->width, i2->height, &p.src2Width, &p.src2Height, p.clip.Ptr()))
        return 0;
    DrawParam top, bottom, left, right;
    DRW_SplitTwoSourceRect(&p, &top, &bottom, &left, &right);
    // Tested after the split, which leaves in p the area that both images cover.
    const bool overlap = p.width > 0 && p.height > 0;
    if (p.mode2 == 13) {
        if (overlap) DRW_DrawBMP_HHH_Mesh(&p);
    } else if (p.mode2 >= 35 && p.mode2 <= 40) {
        if (overlap) DRW_DrawBMP_HHH_Blinds(&p);
    } else {
        for (DrawParam* q : {&top, &bottom}) {
            if (q->width <= 0 || q->height <= 0) continue;
            // A part may still reach outside its image or the target; it is then clipped to the
            // target and dropped when nothing is left.
            if (!PartInside(*q, dst)) {
                q->clip = DrawClip::Of({0, 0, dst->width, dst->height});
                if (!DRW_ClipParam(q)) continue;
            }
            DRW_DrawBMP_HH_Blend(q);
        }
        if (overlap) DRW_DrawBMP_HHH_Blend(&p);
    }
    return 1;
}
