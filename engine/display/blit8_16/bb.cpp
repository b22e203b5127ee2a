// The palette-image blitter onto 8-bit targets: dispatcher, spans and the uncalled scaled copy.
#include "engine/display/blit8_16/bb.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "engine/display/clip.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/services/test_reset.h"

// Draws 8-bit palette images onto 8-bit targets, at their own size or scaled. DRW_DrawBMP_BB clips
// the record, hands the source palette to the target and picks a span from the mode; the table
// modes end in TableSpan, which replaces each target index with one looked up from the target and
// source indices. The shared state is the table set defined here: until it is filled, the table
// modes log a line and copy plain indices instead. The unscaled spans do no clipping of their own,
// so their rectangles must already lie inside both images, while the scaled copy tests each row
// and column itself.
PaletteTablesB DrwPaletteTablesB;

SYS_TEST_RESET(SYS_RESET_BLIT + 50, DRW_ResetPaletteTablesBForTests);
void DRW_ResetPaletteTablesBForTests() {
    DrwPaletteTablesB = PaletteTablesB{};
}

namespace {

constexpr const char* kMismatch = "画像と画面モードが合いません。";

// The target is tested before the source, so at most one line is logged per call, and callers must
// leave on false before touching either image.
bool Checked(const BmpB* dst, const BmpB* src) {
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません\n");
        return false;
    }
    if (!src || !src->pixels) {
        DBG_Print("画像領域がありません\n");
        return false;
    }
    return true;
}

bool Neutral(int32_t r, int32_t g, int32_t b) {
    return r == 128 && g == 128 && b == 128;
}

// A key outside 0..255, such as -1, matches no index, so nothing is left out.
bool Keyed(int32_t key, uint8_t s) {
    return key >= 0 && key <= 255 && s == key;
}

// Rows of the rectangle in the unmirrored direction: f(d, s, n) with the row's first target and source
// pixel.
template <class F>
void Rows(BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy, int32_t h, F&& f) {
    // Rows are packed with no padding, so the image width is also the stride: at width 640, dy 2
    // and dx 5 the first target pixel is 2 * 640 + 5 = 1285. The widening to ptrdiff_t comes
    // before the multiplication, and nothing here checks bounds.
    for (int32_t i = 0; i < h; i++)
        f(dst->pixels + ptrdiff_t(dy + i) * dst->width + dx,
          src->pixels + ptrdiff_t(sy + i) * src->width + sx);
}

// t = lut(t, s) for every source index the key does not leave out.
template <class Lut>
void TableSpan(BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy, int32_t w,
               int32_t h, int32_t key, Lut lut) {
    // The key is judged once per call, so the unkeyed loop carries no test per pixel. It goes in
    // groups of four and finishes the rest singly: a width of 10 takes two groups and then 2
    // pixels.
    if (key < 0 || key > 255) {
        Rows(dst, dx, dy, src, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
            int32_t j = 0;
            for (; j + 4 <= w; j += 4) {
                d[j] = lut(d[j], s[j]);
                d[j + 1] = lut(d[j + 1], s[j + 1]);
                d[j + 2] = lut(d[j + 2], s[j + 2]);
                d[j + 3] = lut(d[j + 3], s[j + 3]);
            }
            for (; j < w; j++) d[j] = lut(d[j], s[j]);
        });
        return;
    }
    Rows(dst, dx, dy, src, sx, sy, h, [&](uint8_t* d, const uint8_t* s) {
        for (int32_t j = 0; j < w; j++)
            if (s[j] != key) d[j] = lut(d[j], s[j]);
    });
}

// A table mode without its table: the indices are copied (keyed) after the mismatch line.
bool MissingTable(const uint8_t* table, BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx,
                  int32_t sy, int32_t w, int32_t h, int32_t key) {
    // Having the mode's own table is not enough, the whole set must be complete. True means that
    // the rectangle has already been drawn by the fallback, so the caller must return without
    // drawing again.
    if (table && DrwPaletteTablesB.Complete()) return false;
    DBG_Print("%s", kMismatch);
    TableSpan(dst, dx, dy, src, sx, sy, w, h, key, [](uint8_t, uint8_t s) { return s; });
    return true;
}

// The channel of 8-bit value c at brightness v as a 5-bit value.
int32_t Tone5(int32_t c, int32_t v) {
    // 128 keeps the colour, lower values scale it towards 0 and higher ones move it towards 255;
    // the shift by 10 joins the division by 128 with the drop to 5 bits. For c = 200, v = 64 gives
    // 12800 >> 10 = 12, v = 128 gives 200 >> 3 = 25, and v = 192 gives (200 + 27) >> 3 = 28. The
    // clamp keeps the result within 0..31, as the cube index needs.
    v = std::clamp(v, 0, 255);
    return v < 128 ? (c * v) >> 10 : (c + ((255 - c) * (v - 128) >> 7)) >> 3;
}

} // namespace

// A mirrored axis starts at its last row or column, and the caller then steps backwards from
// there. With sx 4, sy 2, w 3, h 5, an image width of 10 and both flips, row 6 and column 6 give
// index 66.
int32_t DRW_SrcStartIndexB(int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t imageWidth, uint32_t flags) {
    const int32_t row = (flags & DRW_FLIP_Y) ? sy + h - 1 : sy;
    const int32_t col = (flags & DRW_FLIP_X) ? sx + w - 1 : sx;
    return row * imageWidth + col;
}

void DRW_DrawBMP_BB_Copy(BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy,
                         int32_t w, int32_t h, int32_t key, int32_t r, int32_t g, int32_t b, uint32_t flags) {
    if (!Checked(dst, src)) return;
    const bool neutral = Neutral(r, g, b);
    uint8_t remap[256];
    const uint8_t* map = nullptr;
    if (!neutral) {
        const PaletteTablesB& t = DrwPaletteTablesB;
        if (t.palette && t.cube) {
            // Brightness is worked out once per palette entry rather than per pixel. Entries are
            // four bytes in the order B, G, R with the fourth unused, and the cube is indexed by 5
            // bits each of R, G and B, at most 31 * 1024 + 31 * 32 + 31 = 32767.
            for (int i = 0; i < 256; i++) {
                const uint8_t* e = t.palette + 4 * i;
                remap[i] = t.cube[Tone5(e[2], r) * 1024 + Tone5(e[1], g) * 32 + Tone5(e[0], b)];
            }
            map = remap;
        } else if (dst->palette) {
            // No game-palette tables: the target's new palette takes the brightness instead.
            const auto& L = DrwTables->LightTable;
            // The order B, G, R matches the palette bytes, and the clamp keeps the row number
            // inside the light table. The palette is changed in place, so the indices below are
            // copied as they stand and every target pixel using an entry changes with it.
            const int32_t v[3] = {std::clamp(b, 0, 255), std::clamp(g, 0, 255), std::clamp(r, 0, 255)};
            for (int i = 0; i < 256; i++)
                for (int k = 0; k < 3; k++) dst->palette[4 * i + k] = L[v[k]][dst->palette[4 * i + k]];
        }
    }
    const bool keyed = key >= 0 && key <= 255;
    if (!map && !keyed && !(flags & (DRW_FLIP_X | DRW_FLIP_Y))) {
        // When the rectangle spans the full width of both images its rows are contiguous, so one
        // move covers them all; any offset or narrower width has to go row by row.
        if (w == dst->width && w == src->width && dx == 0 && sx == 0) {
            std::memmove(dst->pixels + ptrdiff_t(dy) * w, src->pixels + ptrdiff_t(sy) * w, size_t(w) * h);
            return;
        }
        Rows(dst, dx, dy, src, sx, sy, h,
             [&](uint8_t* d, const uint8_t* s) { std::memmove(d, s, size_t(w)); });
        return;
    }
    // The start index already accounts for the flips, so the loops only need signed steps: s[j *
    // step] reads s[0], s[-1], s[-2] when mirrored in x, and a negative row step climbs the image
    // when mirrored in y.
    const int32_t start = DRW_SrcStartIndexB(sx, sy, w, h, src->width, flags);
    const ptrdiff_t step = (flags & DRW_FLIP_X) ? -1 : 1;
    const ptrdiff_t row = (flags & DRW_FLIP_Y) ? -ptrdiff_t(src->width) : src->width;
    for (int32_t i = 0; i < h; i++) {
        uint8_t* d = dst->pixels + ptrdiff_t(dy + i) * dst->width + dx;
        const uint8_t* s = src->pixels + start + i * row;
        for (int32_t j = 0; j < w; j++) {
            const uint8_t v = s[j * step];
            // The key is compared with the raw source index, before the brightness map, so a
            // remapped index that happens to equal the key is still drawn.
            if (Keyed(key, v)) continue;
            d[j] = map ? map[v] : v;
        }
    }
}

void DRW_DrawBMP_BB_Remap(BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy,
                          int32_t w, int32_t h, int32_t r, int32_t g, int32_t b) {
    // Any brightness other than 128 for all three channels draws nothing here.
    if (!Checked(dst, src) || !Neutral(r, g, b)) return;
    const uint8_t* cube = DrwPaletteTablesB.cube;
    if (MissingTable(cube, dst, dx, dy, src, sx, sy, w, h, -1)) return;
    uint8_t map[256];
    for (int i = 0; i < 256; i++) {
        // Without a source palette there are no colours to match, so the indices pass through
        // unchanged.
        if (!src->palette) {
            map[i] = uint8_t(i);
            continue;
        }
        const uint8_t* e = src->palette + 4 * i;
        // Each channel drops to 5 bits before the cube lookup: R 64, G 128, B 255 give 8 * 1024 +
        // 16 * 32 + 31 = 8735.
        map[i] = cube[(e[2] >> 3) * 1024 + (e[1] >> 3) * 32 + (e[0] >> 3)];
    }
    TableSpan(dst, dx, dy, src, sx, sy, w, h, -1, [&](uint8_t, uint8_t s) { return map[s]; });
}

void DRW_DrawBMP_BB_Blend(BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy,
                          int32_t w, int32_t h, int32_t key, int32_t r, int32_t g, int32_t b, int32_t level) {
    level = std::clamp(level, 0, 256);
    if (level == 0) return;
    // Full level needs no table. Only this path uses the brightness, and it passes flags 0, so it
    // never mirrors.
    if (level == 256) {
        DRW_DrawBMP_BB_Copy(dst, dx, dy, src, sx, sy, w, h, key, r, g, b, 0);
        return;
    }
    if (!Checked(dst, src)) return;
    const uint8_t* T = DrwPaletteTablesB.blend;
    if (MissingTable(T, dst, dx, dy, src, sx, sy, w, h, key)) return;
    // There is one 256 x 256 table per step of 8 levels, so level 100 uses table 12 and levels 1
    // to 7 share table 0; 255 reaches table 31, the last. The offset is added only after the null
    // test above, which a shifted pointer would defeat.
    T += (level >> 3) * 65536;
    TableSpan(dst, dx, dy, src, sx, sy, w, h, key, [T](uint8_t t, uint8_t s) { return T[t * 256 + s]; });
}

namespace {

// The target index picks the table row and the source index the column, so target 3 and source 10
// read entry 778. The images are checked first because the missing-table fallback already writes
// to the target.
void Lookup(const uint8_t* T, BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy,
            int32_t w, int32_t h, int32_t key) {
    if (!Checked(dst, src)) return;
    if (MissingTable(T, dst, dx, dy, src, sx, sy, w, h, key)) return;
    TableSpan(dst, dx, dy, src, sx, sy, w, h, key, [T](uint8_t t, uint8_t s) { return T[t * 256 + s]; });
}

} // namespace

void DRW_DrawBMP_BB_Add(BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy, int32_t w,
                        int32_t h, int32_t key) {
    Lookup(DrwPaletteTablesB.add, dst, dx, dy, src, sx, sy, w, h, key);
}

void DRW_DrawBMP_BB_Sub(BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy, int32_t w,
                        int32_t h, int32_t key) {
    Lookup(DrwPaletteTablesB.sub, dst, dx, dy, src, sx, sy, w, h, key);
}

void DRW_DrawBMP_BB_HardLight(BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy,
                              int32_t w, int32_t h, int32_t key) {
    Lookup(DrwPaletteTablesB.light, dst, dx, dy, src, sx, sy, w, h, key);
}

namespace {

bool InsideBoth(const DrawParamB& p) {
    // The sum is taken in 64 bits so that a huge offset or size cannot wrap round and pass. An
    // edge that just touches counts as inside: 600 + 40 fits a size of 640.
    auto in = [](int64_t a, int64_t n, int64_t size) { return a >= 0 && n >= 0 && a + n <= size; };
    return in(p.dx, p.width, p.dst->width) && in(p.dy, p.height, p.dst->height) &&
           in(p.sx, p.width, p.src->width) && in(p.sy, p.height, p.src->height);
}

} // namespace

// The record is taken by value, so clipping does not alter the caller's copy. The result is 0 when
// there is no rectangle left to draw and 1 once a span has been called, even if that span returned
// early.
int32_t DRW_DrawBMP_BB(DrawParamB p) {
    if (!p.dst || !p.src || p.width <= 0 || p.height <= 0) return 0;
    // An unclipped record is taken as it stands only as far as it lies inside both images.
    if (p.clip.kind == DrawClip::None && !InsideBoth(p))
        p.clip = DrawClip::Of({0, 0, p.dst->width, p.dst->height});
    if (p.clip.kind != DrawClip::None &&
        !ClipRect(&p.dx, &p.dy, p.dst->width, p.dst->height, &p.sx, &p.sy, p.src->width, p.src->height,
                  &p.width, &p.height, p.clip.Ptr()))
        return 0;
    // This comes before the span because Copy may brighten the target palette in place and must
    // start from the source's colours. A shared palette is skipped, as memcpy may not copy a block
    // onto itself; 1024 bytes are 256 entries of four.
    if (p.dst->palette && p.src->palette && p.dst->palette != p.src->palette)
        std::memcpy(p.dst->palette, p.src->palette, 1024);
    // The low 16 bits hold the mode and the high 16 the level: 0x0080000B is mode 11 at level 128.
    const int32_t mode = int32_t(p.modeWord & 0xFFFF), level = int32_t(p.modeWord >> 16);
    switch (mode) {
    case 5:
        DRW_DrawBMP_BB_HardLight(p.dst, p.dx, p.dy, p.src, p.sx, p.sy, p.width, p.height, p.colourKey);
        break;
    case 1:
        DRW_DrawBMP_BB_Add(p.dst, p.dx, p.dy, p.src, p.sx, p.sy, p.width, p.height, p.colourKey);
        break;
    case 3:
        DRW_DrawBMP_BB_Sub(p.dst, p.dx, p.dy, p.src, p.sx, p.sy, p.width, p.height, p.colourKey);
        break;
    case 11:
        DRW_DrawBMP_BB_Blend(p.dst, p.dx, p.dy, p.src, p.sx, p.sy, p.width, p.height, p.colourKey, p.r, p.g,
                             p.b, level);
        break;
    case 256:
        DRW_DrawBMP_BB_Remap(p.dst, p.dx, p.dy, p.src, p.sx, p.sy, p.width, p.height, p.r, p.g, p.b);
        break;
    // Every mode not listed is drawn as a copy, and this is the only span that receives the flip
    // flags.
    default:
        DRW_DrawBMP_BB_Copy(p.dst, p.dx, p.dy, p.src, p.sx, p.sy, p.width, p.height, p.colourKey, p.r, p.g,
                            p.b, p.flags);
        break;
    }
    return 1;
}

void DRW_DrawZOOM_BB_Copy(BmpB* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const BmpB* src,
                          int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t key, int32_t r, int32_t g,
                          int32_t b, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy) {
    if (!Checked(dst, src) || !Neutral(r, g, b)) return;
    if (W0 <= 0 || H0 <= 0 || S0 <= 0 || T0 <= 0 || dw <= 0 || dh <= 0 || sw <= 0 || sh <= 0) return;
    for (int32_t i = 0; i < dh; i++) {
        // Samples are placed by the sizes before clipping plus the remainder, so a clipped draw
        // picks the same source pixels as the whole one would. Stretching S0 = 2 onto W0 = 5 with
        // fx = 0 samples columns 0, 0, 0, 1, 1. The products are 64-bit to avoid overflow.
        const int64_t y = int64_t(dy) + i, v = sy + (int64_t(fy) + int64_t(i) * T0) / H0;
        if (y < 0 || y >= dst->height || v < 0 || v >= src->height || v >= int64_t(sy) + sh) continue;
        for (int32_t j = 0; j < dw; j++) {
            const int64_t x = int64_t(dx) + j, u = sx + (int64_t(fx) + int64_t(j) * S0) / W0;
            if (x < 0 || x >= dst->width || u < 0 || u >= src->width || u >= int64_t(sx) + sw) continue;
            const uint8_t s = src->pixels[v * src->width + u];
            if (!Keyed(key, s)) dst->pixels[y * dst->width + x] = s;
        }
    }
}

int32_t DRW_DrawZOOM_BB(BmpB* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const BmpB* src,
                        int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t key, DrawClip clip, int32_t r,
                        int32_t g, int32_t b, uint32_t modeWord) {
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    if (!src || !src->pixels) {
        DBG_Print("画像領域がありません\n");
        return 0;
    }
    // The sizes are saved before ClipRectZ, which gets pointers to the originals and may shrink
    // them; the scale must stay that of the unclipped rectangles.
    const int32_t W0 = dw, H0 = dh, S0 = sw, T0 = sh;
    int32_t fx = 0, fy = 0;
    if (clip.kind == DrawClip::None) clip = DrawClip::Of({0, 0, dst->width, dst->height});
    // Nothing left after clipping counts as done and gives 1, unlike the unscaled dispatcher,
    // which gives 0.
    if (!ClipRectZ(&sx, &sy, &sw, &sh, &dx, &dy, &dw, &dh, &fx, &fy, dst->width, dst->height, src->width,
                   src->height, clip.Ptr()))
        return 1;
    const int32_t mode = int32_t(modeWord & 0xFFFF), level = std::min<int32_t>(int32_t(modeWord >> 16), 256);
    // Modes 11 and 13 draw nothing at level 0; otherwise the mode word has no effect and the
    // indices are copied.
    if ((mode == 11 || mode == 13) && level == 0) return 1;
    DRW_DrawZOOM_BB_Copy(dst, dx, dy, dw, dh, src, sx, sy, sw, sh, key, r, g, b, W0, H0, S0, T0, fx, fy);
    return 1;
}
