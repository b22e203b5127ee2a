// Scaled spans from 8-bit palette sources. Brightness and the mode's colour change are already in the
// palette of the source view, so every pixel is one palette lookup.
//
// Key -1 draws every pixel; -2 weights Copy and Blend by the alpha plane, or by the fourth byte of the
// palette colour when the image has none (the other spans draw every pixel); 0..255 leaves out the pixels of
// that index; any other key matches nothing.
#include <algorithm>

#include "engine/blit/drawmode.h"
#include "engine/blit/zoom.h"
#include "engine/blit/zoom_walk.h"
#include "engine/display/tables.h"

namespace {

using FBSpan = zoom::Indexed;
using zoom::NoBlend;
using zoom::Run;
using zoom::RunChannels;

// Adds the target image of p and passes the rest on; false means there is nothing to draw.
// alphaKey is true for Copy and Blend, the two spans that have a rule for partial alpha under key
// -2.
bool Prepare(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy,
             const PaletteSource& src, bool alphaKey, FBSpan* c) {
    return zoom::Prepare(p, W0, H0, S0, T0, fx, fy, src, p->dst.F(), alphaKey, c);
}

} // namespace

int32_t DRW_DrawZOOM_FB_Copy(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy, const PaletteSource& src) {
    if (W0 <= 0 || H0 <= 0 || S0 <= 0 || T0 <= 0 || p->width <= 0 || p->height <= 0) return 1;
    const int32_t key = p->colourKey;
    // An exact doubling of the clipped rectangle, such as 16 x 16 to 32 x 32, goes to the routine
    // without remainders. Only keys -1 and -3 qualify, because it tests neither an index nor
    // alpha. The products are 64-bit so that doubling a large size cannot overflow.
    if ((key == -1 || key == -3) && int64_t(p->width) == 2 * int64_t(p->srcWidth) &&
        int64_t(p->height) == 2 * int64_t(p->srcHeight)) {
        DRW_DrawZOOM_FB_Double(p->dst.F(), p->dstPt[0].x, p->dstPt[0].y, src, p->srcPt[0].x, p->srcPt[0].y,
                               p->srcWidth, p->srcHeight, key);
        return 1;
    }
    FBSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, src, true, &c)) return 1;
    Run<true>(
        c, [](uint8_t* d, const uint8_t* s, int32_t, int32_t) { d[0] = s[0], d[1] = s[1], d[2] = s[2]; },
        [](uint8_t* d, const uint8_t* s, int a, int32_t, int32_t) {
            // The two rows share out 255: a = 64 weights the target with row 191 and the source
            // with row 64.
            const uint8_t* keep = DrwTables->WeightTable[255 - a];
            const uint8_t* take = DrwTables->WeightTable[a];
            for (int k = 0; k < 3; k++) d[k] = uint8_t(keep[d[k]] + take[s[k]]);
        });
    return 1;
}

int32_t DRW_DrawZOOM_FB_Add(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy, const PaletteSource& src) {
    FBSpan c;
    // A black source would add 0 to each channel, so the walk is skipped.
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, src, false, &c) || c.black) return 1;
    RunChannels(c, zoom::AddRule());
    return 1;
}

int32_t DRW_DrawZOOM_FB_Sub(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy, const PaletteSource& src) {
    FBSpan c;
    // As in Add, subtracting black changes nothing.
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, src, false, &c) || c.black) return 1;
    RunChannels(c, zoom::SubRule());
    return 1;
}

int32_t DRW_DrawZOOM_FB_HardLight(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0,
                                  int32_t fx, int32_t fy, const PaletteSource& src) {
    FBSpan c;
    // Unlike Add and Sub, there is no early exit for black here.
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, src, false, &c)) return 1;
    RunChannels(c, zoom::HardLightRule());
    return 1;
}

int32_t DRW_DrawZOOM_FB_Blend(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                              int32_t fy, const PaletteSource& src) {
    // The dispatcher filters level 0 too, but the span can also be fetched from DRW_ZoomSpanFB and
    // called directly.
    const int32_t L = DRW_LevelIndex(p->level);
    if (L == 0) return 1;
    FBSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, src, true, &c)) return 1;
    // The palette must have been prepared for Blend with this same level. At L = 64 the target
    // takes row 192 and the palette colours already carry the other 64 parts; raw colours could
    // push the unclamped sum past 255 and wrap it.
    const uint8_t* wd = DrwTables->WeightTable[256 - L];
    // The palette already holds the source share: d = mul(256 - L, d) + s.
    Run<false>(
        c,
        [wd](uint8_t* d, const uint8_t* s, int32_t, int32_t) {
            for (int k = 0; k < 3; k++) d[k] = uint8_t(wd[d[k]] + s[k]);
        },
        [L](uint8_t* d, const uint8_t* s, int a, int32_t, int32_t) {
            // a' = mul(L, a), applied to the toned-down colour itself.
            const int a2 = DrwTables->WeightTable[L][a];
            // With L = 128 and a = 128, a2 is about 64, so the target keeps row 191.
            const uint8_t* keep = DrwTables->WeightTable[255 - a2];
            const uint8_t* take = DrwTables->WeightTable[a2];
            for (int k = 0; k < 3; k++) d[k] = uint8_t(keep[d[k]] + take[s[k]]);
        });
    return 1;
}

int32_t DRW_DrawZOOM_FB_Mesh(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy, const PaletteSource& src) {
    const int32_t L = DRW_LevelIndex(p->level);
    if (L == 0) return 1;
    FBSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, src, false, &c)) return 1;
    Run<false>(
        c,
        [L](uint8_t* d, const uint8_t* s, int32_t i, int32_t j) {
            // The level decides how many positions are drawn, not how strongly: a pixel is either
            // replaced whole or left as it was.
            if (DRW_MeshBit(L, i, j)) d[0] = s[0], d[1] = s[1], d[2] = s[2];
        },
        NoBlend);
    return 1;
}

// Draws each source pixel as a 2 x 2 block, flat under key -1 and smoothed under -3. It bounds
// itself against both images, so the rectangle may hang over their edges.
int32_t DRW_DrawZOOM_FB_Double(BmpF* dst, int32_t dx, int32_t dy, const PaletteSource& src, int32_t sx,
                               int32_t sy, int32_t sw, int32_t sh, int32_t colourKey) {
    if (!dst || !dst->pixels || !src.pixels || !src.palette || sw <= 0 || sh <= 0) return 1;
    // The clamp below needs an upper bound of at least 0, which an empty image would not give.
    if (src.width <= 0 || src.height <= 0) return 1;
    // Palette colour of a pixel, a neighbour outside the image taking the edge pixel itself.
    auto at = [&](int64_t x, int64_t y) {
        x = std::clamp<int64_t>(x, 0, src.width - 1);
        y = std::clamp<int64_t>(y, 0, src.height - 1);
        return src.palette + src.pixels[y * src.width + x] * 4;
    };
    auto put = [&](int64_t x, int64_t y, int b, int g, int r) {
        // Checked per pixel because a block can straddle an edge: at x = -1 only its right column
        // lands in the target.
        if (x < 0 || y < 0 || x >= dst->width || y >= dst->height) return;
        uint8_t* d = dst->pixels + (y * dst->width + x) * 3;
        d[0] = uint8_t(b), d[1] = uint8_t(g), d[2] = uint8_t(r);
    };
    // Source columns and rows inside the image.
    const int64_t j0 = std::max<int64_t>(0, -int64_t(sx)),
                  j1 = std::min<int64_t>(sw, int64_t(src.width) - sx);
    const bool smooth = colourKey == -3;
    // Smoothing leaves out the first and last row of the source rectangle: with sh = 16, rows 1 to
    // 14 fill target rows 2 to 29, and a height of 2 or less draws nothing.
    const int64_t i0 = std::max<int64_t>(smooth ? 1 : 0, -int64_t(sy));
    const int64_t i1 = std::min<int64_t>(smooth ? int64_t(sh) - 1 : sh, int64_t(src.height) - sy);
    for (int64_t i = i0; i < i1; i++) {
        const int64_t y = int64_t(sy) + i, ty = int64_t(dy) + 2 * i;
        // At ty = -1 the lower row of the block is still visible, so the row is skipped only from
        // -2 down.
        if (ty + 1 < 0 || ty >= dst->height) continue;
        for (int64_t j = j0; j < j1; j++) {
            const int64_t x = int64_t(sx) + j, tx = int64_t(dx) + 2 * j;
            const uint8_t* c = at(x, y);
            if (!smooth) {
                // Bit 0 of k picks the column and bit 1 the row of the block.
                for (int k = 0; k < 4; k++) put(tx + (k & 1), ty + (k >> 1), c[0], c[1], c[2]);
                continue;
            }
            // Neighbours are bounded by the image, not by the source rectangle, so colours just
            // outside the rectangle blend into its border.
            const uint8_t *u = at(x, y - 1), *dn = at(x, y + 1), *lf = at(x - 1, y), *rt = at(x + 1, y);
            auto mix = [c](const uint8_t* v, const uint8_t* hz, int k) {
                // Half the pixel itself and a quarter of each neighbour: 100 with 200 and 40 gives
                // 440 >> 2 = 110. The weights add up to 4, so the result stays within a byte.
                return (2 * c[k] + v[k] + hz[k]) >> 2;
            };
            // Each quarter of the block mixes in the two neighbours on its own side, here the
            // upper and the left one.
            put(tx, ty, mix(u, lf, 0), mix(u, lf, 1), mix(u, lf, 2));
            put(tx + 1, ty, mix(u, rt, 0), mix(u, rt, 1), mix(u, rt, 2));
            put(tx, ty + 1, mix(dn, lf, 0), mix(dn, lf, 1), mix(dn, lf, 2));
            put(tx + 1, ty + 1, mix(dn, rt, 0), mix(dn, rt, 1), mix(dn, rt, 2));
        }
    }
    return 1;
}
