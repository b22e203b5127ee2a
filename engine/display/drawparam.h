// The draw-parameter record every blit is described by, its builders, and the index functions that say
// where in a source image a span routine reads.
#pragma once

#include <cstdint>

#include "engine/display/clip.h"
#include "engine/shell/images/img.h"

// Pixel-format codes of the record (bits per pixel / 8 - 1).
constexpr int32_t DRW_FMT_B = 0;
constexpr int32_t DRW_FMT_H = 1;
constexpr int32_t DRW_FMT_F = 2;
constexpr int32_t DRW_FMT_T = 3;

// Mirror flags.
constexpr uint32_t DRW_FLIP_X = 0x10;
constexpr uint32_t DRW_FLIP_Y = 0x20;

// An image record together with its type; empty for none.
struct ImageRef {
    int32_t type = -1; // a DRW_FMT_* code, -1 for none
    void* rec = nullptr;

    ImageRef() = default;
    ImageRef(BmpB* p) : type(p ? DRW_FMT_B : -1), rec(p) {}
    ImageRef(BmpH* p) : type(p ? DRW_FMT_H : -1), rec(p) {}
    ImageRef(BmpF* p) : type(p ? DRW_FMT_F : -1), rec(p) {}
    ImageRef(BmpT* p) : type(p ? DRW_FMT_T : -1), rec(p) {}

    BmpB* B() const { return type == DRW_FMT_B ? static_cast<BmpB*>(rec) : nullptr; }
    BmpH* H() const { return type == DRW_FMT_H ? static_cast<BmpH*>(rec) : nullptr; }
    BmpF* F() const { return type == DRW_FMT_F ? static_cast<BmpF*>(rec) : nullptr; }
    BmpT* T() const { return type == DRW_FMT_T ? static_cast<BmpT*>(rec) : nullptr; }
    bool operator==(const ImageRef&) const = default;
};

// The clip of a draw: the screen clip box, no clipping at all, or a box of its own.
struct DrawClip {
    enum Kind : int32_t { Screen, None, Box } kind = Screen;
    ClipBox box = {0, 0, 0, 0};

    static DrawClip OfScreen() { return {}; }
    static DrawClip Off() { return {None, {0, 0, 0, 0}}; }
    static DrawClip Of(const ClipBox& b) { return {Box, b}; }
    // The box to hand a clipper (NULL: the screen clip box). Not meaningful for None.
    const ClipBox* Ptr() const { return kind == Box ? &box : nullptr; }
    bool operator==(const DrawClip&) const = default;
};

struct DrawPoint {
    int32_t x, y;
    bool operator==(const DrawPoint&) const = default;
};

struct ColourTriple {
    int32_t r, g, b;
    bool operator==(const ColourTriple&) const = default;
};

struct DrawParam {
    int32_t dstFormat = 0;
    ImageRef dst;
    DrawPoint dstPt[4] = {};
    int32_t width = 0;
    int32_t height = 0;
    int32_t srcFormat = 0;
    ImageRef src;
    DrawPoint srcPt[4] = {};
    int32_t srcWidth = 0;
    int32_t srcHeight = 0;
    int32_t src2Format = 0;
    ImageRef src2;
    DrawPoint src2Pt[4] = {};
    int32_t src2Width = 0;
    int32_t src2Height = 0;
    ColourTriple colour[4] = {};
    ImageRef mask; // third image: the 8-bit mask of the masked two-image blit; stored by the caller
    int32_t colourKey = 0;
    DrawClip clip;
    uint16_t mode = 0;
    uint16_t level = 0;
    uint16_t mode2 = 0;
    uint16_t progress = 0;
    uint16_t softness = 0;
    uint32_t flags = 0;
};

// Builds a record from the 27 values; unwritten fields are zero, the mask is none and colour triple 1 is a
// copy of triple 0 (so a dimmed two-image transition dims both images).
DrawParam DRW_MakeParam(int32_t dstFormat, ImageRef dst, int32_t dx, int32_t dy, int32_t w, int32_t h,
                        int32_t srcFormat, ImageRef src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                        int32_t src2Format, ImageRef src2, int32_t x2, int32_t y2, int32_t w2, int32_t h2,
                        int32_t r, int32_t g, int32_t b, int32_t colourKey, DrawClip clip, uint32_t modeLevel,
                        uint32_t mode2Progress, uint32_t softness, uint32_t flags);
DrawParam DRW_MakeParamSimple(int32_t dstFormat, ImageRef dst, int32_t dx, int32_t dy, int32_t w, int32_t h,
                              int32_t srcFormat, ImageRef src, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                              int32_t r, int32_t g, int32_t b, int32_t colourKey, DrawClip clip,
                              uint32_t modeLevel, uint32_t flags);
// Coloured polygon: point i with colour triple i.
struct ColouredPoint {
    int32_t x, y, r, g, b;
};
DrawParam DRW_MakeParam2(ImageRef dst, const ColouredPoint (&pts)[4], int32_t w, int32_t h, DrawClip clip,
                         uint32_t modeLevel);
// Stores the four destination and four source corners of a four-corner warp.
void DRW_SetParamQuad(DrawParam* p, int32_t dx0, int32_t dy0, int32_t dx1, int32_t dy1, int32_t dx2,
                      int32_t dy2, int32_t dx3, int32_t dy3, int32_t sx0, int32_t sy0, int32_t sx1,
                      int32_t sy1, int32_t sx2, int32_t sy2, int32_t sx3, int32_t sy3);

// Width, height and whether pixels exist for an image under a format code. A code that disagrees with the
// record's type, or lies outside 0..3, is an image without pixels (sizes 0).
int32_t DRW_ImageSize(int32_t format, const ImageRef& img, int32_t* w, int32_t* h);
int32_t DRW_ImageHasPixels(int32_t format, const ImageRef& img);

// Index of the first source pixel a span routine reads; mirroring is inside the source rectangle.
int32_t DRW_SrcStartIndex(const DrawParam* p);
// Index of pixel (x, y) of the source rectangle, mirrored about the whole image.
int32_t DRW_SrcPixelIndex(const DrawParam* p, int32_t x, int32_t y);
// Start index into the second image, mirrored about the whole second image.
int32_t DRW_Src2StartIndex(const DrawParam* p);

// Clips a one-image plain blit in place against its clip (none: untouched), the target and the source.
// Unmirrored axes get exactly the ClipRect result. A mirrored axis keeps the unclipped mapping (destination
// column j shows source column sx + w - 1 - j): only destination pixels outside the box or target, or whose
// source pixel lies outside the image, are removed, and the source position is set so that the
// DRW_SrcStartIndex walk reads exactly those pixels. The source size is set to the clipped size. 1 when
// something is left to draw.
int32_t DRW_ClipParam(DrawParam* p);

// Clips a scaled blit in place (destination: point 0, width, height; source: point 0, source width and
// height) with ClipRectZ; remX and remY receive the starting error terms. A mirrored axis is clipped as the
// unmirrored blit of the image reflected about the source rectangle, so the mapping is kept: at a cut of the
// destination the far end of the source rectangle loses the columns, and the remainder keeps its phase.
// Clip none: untouched, remainders 0. 1 when something is left to draw.
int32_t DRW_ClipParamZ(DrawParam* p, int32_t* remX, int32_t* remY);
