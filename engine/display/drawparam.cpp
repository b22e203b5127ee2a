// Draw-parameter builders, the source index functions and the mirror-aware plain-blit clip.
#include "engine/display/drawparam.h"

#include <algorithm>

// Builds draw parameters, finds where a draw starts reading its source, and clips unscaled and
// scaled blits with or without mirroring. The builders return a DrawParam by value, and
// DRW_SetParamQuad can then replace its corner points. The clip functions change the parameter in
// place, and the index functions turn its source point into a pixel index counted in rows of the
// image's width. Clip before calling DRW_SrcStartIndex, because a mirrored start depends on the
// clipped source size.
DrawParam DRW_MakeParam(int32_t dstFormat, ImageRef dst, int32_t dx, int32_t dy, int32_t w, int32_t h,
                        int32_t srcFormat, ImageRef src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                        int32_t src2Format, ImageRef src2, int32_t x2, int32_t y2, int32_t w2, int32_t h2,
                        int32_t r, int32_t g, int32_t b, int32_t colourKey, DrawClip clip, uint32_t modeLevel,
                        uint32_t mode2Progress, uint32_t softness, uint32_t flags) {
    DrawParam p;
    p.dstFormat = dstFormat;
    p.dst = dst;
    p.dstPt[0] = {dx, dy};
    p.width = w;
    p.height = h;
    p.srcFormat = srcFormat;
    p.src = src;
    p.srcPt[0] = {sx, sy};
    p.srcWidth = sw;
    p.srcHeight = sh;
    p.src2Format = src2Format;
    p.src2 = src2;
    p.src2Pt[0] = {x2, y2};
    p.src2Width = w2;
    p.src2Height = h2;
    p.colour[0] = {r, g, b};
    // The first two colours are made equal; this builder does not set the other two.
    p.colour[1] = p.colour[0];
    p.colourKey = colourKey;
    p.clip = clip;
    // Two 16-bit values share one argument, the mode in the low half and the level in the high
    // half: 0x00800003 gives mode 3 and level 128. The mode2 and progress pair below is packed the
    // same way.
    p.mode = uint16_t(modeLevel & 0xFFFF);
    p.level = uint16_t(modeLevel >> 16);
    p.mode2 = uint16_t(mode2Progress & 0xFFFF);
    p.progress = uint16_t(mode2Progress >> 16);
    p.softness = uint16_t(softness & 0xFFFF);
    p.flags = flags;
    return p;
}

// Forwards to DRW_MakeParam with an empty second source and with mode2, progress and softness all
// 0.
DrawParam DRW_MakeParamSimple(int32_t dstFormat, ImageRef dst, int32_t dx, int32_t dy, int32_t w, int32_t h,
                              int32_t srcFormat, ImageRef src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                              int32_t r, int32_t g, int32_t b, int32_t colourKey, DrawClip clip,
                              uint32_t modeLevel, uint32_t flags) {
    return DRW_MakeParam(dstFormat, dst, dx, dy, w, h, srcFormat, src, sx, sy, sw, sh, 0, ImageRef(), 0, 0, 0,
                         0, r, g, b, colourKey, clip, modeLevel, 0, 0, flags);
}

// Takes a position and a colour for each of four corners. Formats, sources and flags keep the
// values a default DrawParam has.
DrawParam DRW_MakeParam2(ImageRef dst, const ColouredPoint (&pts)[4], int32_t w, int32_t h, DrawClip clip,
                         uint32_t modeLevel) {
    DrawParam p;
    p.dst = dst;
    for (int i = 0; i < 4; i++) {
        p.dstPt[i] = {pts[i].x, pts[i].y};
        p.colour[i] = {pts[i].r, pts[i].g, pts[i].b};
    }
    p.width = w;
    p.height = h;
    p.clip = clip;
    p.mode = uint16_t(modeLevel & 0xFFFF);
    p.level = uint16_t(modeLevel >> 16);
    return p;
}

// Writes just the corner points; sizes, flags and clip stay as the builder left them.
void DRW_SetParamQuad(DrawParam* p, int32_t dx0, int32_t dy0, int32_t dx1, int32_t dy1, int32_t dx2,
                      int32_t dy2, int32_t dx3, int32_t dy3, int32_t sx0, int32_t sy0, int32_t sx1,
                      int32_t sy1, int32_t sx2, int32_t sy2, int32_t sx3, int32_t sy3) {
    p->dstPt[0] = {dx0, dy0};
    p->dstPt[1] = {dx1, dy1};
    p->dstPt[2] = {dx2, dy2};
    p->dstPt[3] = {dx3, dy3};
    p->srcPt[0] = {sx0, sy0};
    p->srcPt[1] = {sx1, sy1};
    p->srcPt[2] = {sx2, sy2};
    p->srcPt[3] = {sx3, sy3};
}

int32_t DRW_ImageSize(int32_t format, const ImageRef& img, int32_t* w, int32_t* h) {
    *w = *h = 0;
    const void* pixels = nullptr;
    // An unknown format or a null record leaves the size at 0 x 0. A record without pixels still
    // reports its size, but the result is 0.
    switch (format) {
    case DRW_FMT_B:
        if (const BmpB* b = img.B()) *w = b->width, *h = b->height, pixels = b->pixels;
        break;
    case DRW_FMT_H:
        if (const BmpH* b = img.H()) *w = b->width, *h = b->height, pixels = b->pixels;
        break;
    case DRW_FMT_F:
        if (const BmpF* b = img.F()) *w = b->width, *h = b->height, pixels = b->pixels;
        break;
    case DRW_FMT_T:
        if (const BmpT* b = img.T()) *w = b->width, *h = b->height, pixels = b->pixels;
        break;
    default:
        break;
    }
    return pixels != nullptr ? 1 : 0;
}

int32_t DRW_ImageHasPixels(int32_t format, const ImageRef& img) {
    int32_t w, h;
    return DRW_ImageSize(format, img, &w, &h);
}

int32_t DRW_SrcStartIndex(const DrawParam* p) {
    int32_t W, H;
    DRW_ImageSize(p->srcFormat, p->src, &W, &H);
    // Mirroring starts at the far edge of the source rectangle and walks back. With an image 100
    // wide, point (10, 5), size 20 x 8 and both flips, row is 12, column is 29 and the index is
    // 1229.
    const int32_t row = (p->flags & DRW_FLIP_Y) ? p->srcPt[0].y + p->srcHeight - 1 : p->srcPt[0].y;
    const int32_t col = (p->flags & DRW_FLIP_X) ? p->srcPt[0].x + p->srcWidth - 1 : p->srcPt[0].x;
    return row * W + col;
}

int32_t DRW_SrcPixelIndex(const DrawParam* p, int32_t x, int32_t y) {
    int32_t W, H;
    DRW_ImageSize(p->srcFormat, p->src, &W, &H);
    // Here the mirror spans the whole image, not the source rectangle, so srcWidth and srcHeight
    // play no part. With W 100 and a source x of 10, pixel x 0 reads column 89 when flipped.
    const int32_t row = (p->flags & DRW_FLIP_Y) ? H - p->srcPt[0].y - y - 1 : p->srcPt[0].y + y;
    const int32_t col = (p->flags & DRW_FLIP_X) ? W - p->srcPt[0].x - x - 1 : p->srcPt[0].x + x;
    return row * W + col;
}

// Mirrors across the whole second image as DRW_SrcPixelIndex does for the first, at offset 0, 0.
// The same flip flags govern both sources.
int32_t DRW_Src2StartIndex(const DrawParam* p) {
    int32_t W, H;
    DRW_ImageSize(p->src2Format, p->src2, &W, &H);
    const int32_t row = (p->flags & DRW_FLIP_Y) ? H - p->src2Pt[0].y - 1 : p->src2Pt[0].y;
    const int32_t col = (p->flags & DRW_FLIP_X) ? W - p->src2Pt[0].x - 1 : p->src2Pt[0].x;
    return row * W + col;
}

namespace {

// One mirrored axis: destination d0 + j (j in 0..n0-1) shows source s0 + n0 - 1 - j. Keeps the j whose
// destination lies in [lo, hi) and whose source lies in [0, image); writes the destination start, the size
// and the source start whose backward walk from s + n - 1 reads those pixels.
bool MirrorAxis(int64_t d0, int64_t s0, int64_t n0, int64_t lo, int64_t hi, int64_t image, int32_t* d,
                int32_t* s, int32_t* n) {
    // The source bounds follow from 0 <= s0 + n0 - 1 - j < image. For d0 -3, s0 0, n0 10, lo 0, hi
    // 100 and image 10, j runs from 3 to 9, giving d 0, n 7, s 0. The first pixel then reads
    // source 6, which is what j = 3 showed before clipping. The 64-bit parameters keep these sums
    // of 32-bit values from overflowing.
    int64_t ja = std::max<int64_t>({0, lo - d0, s0 + n0 - image});
    int64_t jb = std::min<int64_t>({n0, hi - d0, s0 + n0});
    // An empty range returns before any output is written.
    if (jb <= ja) return false;
    *d = int32_t(d0 + ja);
    *n = int32_t(jb - ja);
    *s = int32_t(s0 + n0 - jb);
    return true;
}

} // namespace

int32_t DRW_ClipParam(DrawParam* p) {
    // Without a clip nothing is checked, so the caller must already keep both rectangles inside
    // their images.
    if (p->clip.kind == DrawClip::None) return 1;
    int32_t tw, th, iw, ih;
    DRW_ImageSize(p->dstFormat, p->dst, &tw, &th);
    DRW_ImageSize(p->srcFormat, p->src, &iw, &ih);
    const DrawParam before = *p;
    if (!(p->flags & (DRW_FLIP_X | DRW_FLIP_Y))) {
        if (!ClipRect(&p->dstPt[0].x, &p->dstPt[0].y, tw, th, &p->srcPt[0].x, &p->srcPt[0].y, iw, ih,
                      &p->width, &p->height, p->clip.Ptr()))
            return 0;
        // An unscaled blit has one size for both sides, so the source size must follow the clipped
        // width and height.
        p->srcWidth = p->width;
        p->srcHeight = p->height;
        return 1;
    }

    const ClipBox& c = p->clip.kind == DrawClip::Box ? p->clip.box : ScreenClipBox;
    // An empty or fully outside box gives a low bound at or above the high one, and the axis step
    // then returns false.
    const int64_t L = std::max(c.left, 0), T = std::max(c.top, 0), R = std::min(c.right, tw),
                  B = std::min(c.bottom, th);
    // An unmirrored axis keeps the pixels ClipRect keeps on it (destination d0 + j shows s0 + j).
    auto axis = [](bool mirrored, int64_t d0, int64_t s0, int64_t n0, int64_t lo, int64_t hi, int64_t image,
                   int32_t* d, int32_t* s, int32_t* n) {
        if (mirrored) return MirrorAxis(d0, s0, n0, lo, hi, image, d, s, n);
        // For d0 5, s0 -2, n0 10, lo 0, hi 640 and image 20, j runs from 2 to 9, giving d 7, s 0,
        // n 8.
        const int64_t ja = std::max<int64_t>({0, lo - d0, -s0});
        const int64_t jb = std::min<int64_t>({n0, hi - d0, image - s0});
        if (jb <= ja) return false;
        *d = int32_t(d0 + ja);
        *s = int32_t(s0 + ja);
        *n = int32_t(jb - ja);
        return true;
    };
    if (!axis(p->flags & DRW_FLIP_X, before.dstPt[0].x, before.srcPt[0].x, before.width, L, R, iw,
              &p->dstPt[0].x, &p->srcPt[0].x, &p->width))
        return 0;
    // The x results are already stored by now, so a 0 from this axis leaves the parameter partly
    // changed.
    if (!axis(p->flags & DRW_FLIP_Y, before.dstPt[0].y, before.srcPt[0].y, before.height, T, B, ih,
              &p->dstPt[0].y, &p->srcPt[0].y, &p->height))
        return 0;
    p->srcWidth = p->width;
    p->srcHeight = p->height;
    return 1;
}

int32_t DRW_ClipParamZ(DrawParam* p, int32_t* remX, int32_t* remY) {
    *remX = *remY = 0;
    // The remainders are already 0 here, so an unclipped scaled walk starts without an error term.
    if (p->clip.kind == DrawClip::None) return 1;
    int32_t tw, th, iw, ih;
    DRW_ImageSize(p->dstFormat, p->dst, &tw, &th);
    DRW_ImageSize(p->srcFormat, p->src, &iw, &ih);
    const bool mx = p->flags & DRW_FLIP_X, my = p->flags & DRW_FLIP_Y;
    // In the reflected image, source column u stands for column W - 1 - u.
    int64_t sx = p->srcPt[0].x, sy = p->srcPt[0].y;
    // The source rectangle is reflected so that ClipRectZ can treat the blit as unmirrored. With
    // iw 100, x 10 and width 20 it becomes 70.
    if (mx) sx = int64_t(iw) - sx - p->srcWidth;
    if (my) sy = int64_t(ih) - sy - p->srcHeight;
    // The reflected start is computed in 64 bits and may not fit the 32-bit values ClipRectZ
    // takes; such a draw is rejected.
    if (sx < INT32_MIN || sx > INT32_MAX || sy < INT32_MIN || sy > INT32_MAX) return 0;
    int32_t x = int32_t(sx), y = int32_t(sy), sw = p->srcWidth, sh = p->srcHeight;
    // Clipping works on local copies, so a 0 from ClipRectZ leaves the parameter itself unchanged.
    int32_t dx = p->dstPt[0].x, dy = p->dstPt[0].y, dw = p->width, dh = p->height;
    if (!ClipRectZ(&x, &y, &sw, &sh, &dx, &dy, &dw, &dh, remX, remY, tw, th, iw, ih, p->clip.Ptr())) return 0;
    // Reflects the clipped rectangle back. If 70 and width 20 were cut to 75 and width 15, the
    // result is 100 - 75 - 15 = 10: cutting the left of the destination removes the right end of
    // the source.
    p->srcPt[0].x = mx ? iw - x - sw : x;
    p->srcPt[0].y = my ? ih - y - sh : y;
    p->srcWidth = sw;
    p->srcHeight = sh;
    p->dstPt[0] = {dx, dy};
    p->width = dw;
    p->height = dh;
    return 1;
}
