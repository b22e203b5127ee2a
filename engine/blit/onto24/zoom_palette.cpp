// Scaled spans from 8-bit palette sources. Brightness and the mode's colour change are already in the
// palette of the source view, so every pixel is one palette lookup.
//
// Key -1 draws every pixel; -2 weights Copy and Blend by the alpha plane, or by the fourth byte of the
// palette colour when the image has none (the other spans draw every pixel); 0..255 leaves out the pixels of
// that index; any other key matches nothing.
#include <algorithm>

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/zoom.h"
#include "engine/blit/zoom_walk.h"
#include "engine/display/tables.h"

namespace {

using FBSpan = zoom::Indexed;

bool Prepare(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy,
             const PaletteSource& src, bool alphaKey, FBSpan* c) {
    return zoom::Prepare(p, W0, H0, S0, T0, fx, fy, src, p->dst.F(), alphaKey, c);
}

// mul(255 - a, d) + mul(a, s) on B, G and R.
inline void Over(uint8_t* d, const uint8_t* s, int a) {
    const uint8_t* keep = DrwTables->WeightTable[255 - a];
    const uint8_t* take = DrwTables->WeightTable[a];
    for (int k = 0; k < 3; k++) d[k] = uint8_t(keep[d[k]] + take[s[k]]);
}

} // namespace

int32_t DRW_DrawZOOM_FB_Copy(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy, const PaletteSource& src) {
    if (W0 <= 0 || H0 <= 0 || S0 <= 0 || T0 <= 0 || p->width <= 0 || p->height <= 0) return 1;
    const int32_t key = p->colourKey;
    if ((key == -1 || key == -3) && int64_t(p->width) == 2 * int64_t(p->srcWidth) &&
        int64_t(p->height) == 2 * int64_t(p->srcHeight)) {
        DRW_DrawZOOM_FB_Double(p->dst.F(), p->dstPt[0].x, p->dstPt[0].y, src, p->srcPt[0].x, p->srcPt[0].y,
                               p->srcWidth, p->srcHeight, key);
        return 1;
    }
    FBSpan c;
    if (!Prepare(p, W0, H0, S0, T0, fx, fy, src, true, &c)) return 1;
    zoom::Run<true>(
        c, [](uint8_t* d, const uint8_t* s, int32_t, int32_t) { d[0] = s[0], d[1] = s[1], d[2] = s[2]; },
        [](uint8_t* d, const uint8_t* s, int a, int32_t, int32_t) { Over(d, s, a); });
    return 1;
}

int32_t DRW_DrawZOOM_FB_Add(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy, const PaletteSource& src) {
    return zoom::ChannelSpan(p, W0, H0, S0, T0, fx, fy, src, p->dst.F(), true, DRW_AddRule());
}

int32_t DRW_DrawZOOM_FB_Sub(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                            int32_t fy, const PaletteSource& src) {
    return zoom::ChannelSpan(p, W0, H0, S0, T0, fx, fy, src, p->dst.F(), true, DRW_SubRule());
}

int32_t DRW_DrawZOOM_FB_HardLight(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0,
                                  int32_t fx, int32_t fy, const PaletteSource& src) {
    return zoom::ChannelSpan(p, W0, H0, S0, T0, fx, fy, src, p->dst.F(), false, DRW_HardLightRule());
}

int32_t DRW_DrawZOOM_FB_Blend(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                              int32_t fy, const PaletteSource& src) {
    FBSpan c;
    const int32_t L = zoom::PrepareLevel(p, W0, H0, S0, T0, fx, fy, src, p->dst.F(), true, &c);
    if (L == 0) return 1;
    const uint8_t* wd = DrwTables->WeightTable[256 - L];
    // The palette already holds the source share: d = mul(256 - L, d) + s.
    zoom::Run<false>(
        c,
        [wd](uint8_t* d, const uint8_t* s, int32_t, int32_t) {
            for (int k = 0; k < 3; k++) d[k] = uint8_t(wd[d[k]] + s[k]);
        },
        // a' = mul(L, a), applied to the toned-down colour itself.
        [L](uint8_t* d, const uint8_t* s, int a, int32_t, int32_t) {
            Over(d, s, DrwTables->WeightTable[L][a]);
        });
    return 1;
}

int32_t DRW_DrawZOOM_FB_Mesh(const DrawParam* p, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx,
                             int32_t fy, const PaletteSource& src) {
    FBSpan c;
    const int32_t L = zoom::PrepareLevel(p, W0, H0, S0, T0, fx, fy, src, p->dst.F(), false, &c);
    if (L == 0) return 1;
    zoom::Run<false>(
        c,
        [L](uint8_t* d, const uint8_t* s, int32_t i, int32_t j) {
            if (DRW_MeshBit(L, i, j)) d[0] = s[0], d[1] = s[1], d[2] = s[2];
        },
        zoom::NoBlend);
    return 1;
}

int32_t DRW_DrawZOOM_FB_Double(BmpF* dst, int32_t dx, int32_t dy, const PaletteSource& src, int32_t sx,
                               int32_t sy, int32_t sw, int32_t sh, int32_t colourKey) {
    if (!dst || !dst->pixels || !src.pixels || !src.palette || sw <= 0 || sh <= 0) return 1;
    if (src.width <= 0 || src.height <= 0) return 1;
    // The palette colour of a pixel.
    auto at = [&src](int64_t x, int64_t y) { return src.palette + src.pixels[y * src.width + x] * 4; };
    auto put = [](uint8_t* d, int b, int g, int r) {
        d[0] = uint8_t(b), d[1] = uint8_t(g), d[2] = uint8_t(r);
    };
    zoom::DoubleWalk(dst, dx, dy, sx, sy, sw, sh, src.width, src.height, colourKey == -3, at, put);
    return 1;
}
