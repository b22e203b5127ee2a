// Draws every draw mode of the 24-bit plain, scaled, 32-bit, palette and rectangle drawers, and the two-image
// transitions, onto one 800 x 1100 sheet over a gradient, writes it as a 24-bit BMP file and prints a legend
// of the cells.
//
// Usage: blit_sheet [output.bmp]   (default blit_sheet.bmp)
//
// Cells are 52 x 44 pixels, five modes a row, three cells a mode: neutral, toned (200, 90, 30) and mirrored
// left-right. Rectangle cells have no source, so their three cells are a grey, an orange and a blue colour.
// Below the modes come the transition strips, three a row, each five cells at progress 0, 64, 128, 192 and
// 256: read left to right, each strip runs from the second picture (a checkerboard) to the first.
//
// A fourth page (<output>_effects.bmp) holds the plain blitter's effect modes 14-46 at three levels each (the
// soft wipes timed by a cell-sized wipe screen, the ripple over a few drops, the ring wave around each
// cell's middle), a strip of four-corner warps, the lens pulse at four phases (drawn on an 800 x 600 screen
// and shown shrunk), and the 32-bit cross-fade, mesh and blinds at three progress values, drawn into a
// 32-bit slot and converted.
//
// A second page (<output>_prims.bmp) holds the shapes and lines: per depth (24, then 16 and 32 bits
// converted to 24) and per mode 0, 1, 3, 5 and 11 at 128, a triangle, a quad, a frame, a gradient rectangle,
// a corner-colour rectangle and lines in every octant; below them the firework at progress 1, 64, 128, 200.
//
// A third page (<output>_32.bmp) holds the drawers onto 32-bit targets (see blit_sheet_t32.cpp).
//
// A fifth page (<output>_h16.bmp) is drawn at 16 bits and converted to 24 for writing: every mode of the
// plain 16-bit blitter (neutral, toned, mirrored), the alpha-plane modes of a 16-bit character, scaled and
// four-corner cells from 16-bit and palette pictures, the plain palette blitter's modes, and strips of the
// wipes, wave and wobble.
//
// A sixth page (<output>_8.bmp) is drawn at 8 bits through a 6 x 6 x 6 colour-cube palette and its
// game-palette tables, and written through that palette: the 8-bit blitter's Copy, Add, Sub, HardLight,
// Blend at 8, 128 and 248 and Remap (neutral, toned, mirrored; the toned Remap draws nothing), then the
// scaled 8-bit copy.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/palette.h"
#include "engine/blit/prim/prim.h"
#include "engine/blit/onto24/plain.h"
#include "engine/blit/onto24/from32.h"
#include "engine/blit/onto24/quad.h"
#include "engine/blit/ripple.h"
#include "engine/blit/onto32/two_image.h"
#include "engine/blit/prim/rect.h"
#include "engine/blit/onto24/two_image.h"
#include "engine/blit/onto24/zoom.h"
#include "engine/display/blit8_16/bb.h"
#include "engine/display/blit8_16/hb.h"
#include "engine/display/blit8_16/hh.h"
#include "engine/display/blit8_16/zoom_h.h"
#include "engine/display/clip.h"
#include "engine/display/convert.h"
#include "engine/display/tables.h"
#include "engine/shell/images/imgsave.h"
#include "testkit/draw/blit_ref_bb.h"
#include "testkit/draw/sheet/blit_sheet_t32.h"
#include "engine/shell/services/eval.h"

namespace {

constexpr int kSheetW = 800, kSheetH = 1100;
constexpr int kCellW = 52, kCellH = 44, kPicW = 46, kPicH = 38, kLeft = 10, kTop = 14;
constexpr int kModesPerRow = 5;

void Put(uint8_t* p, int r, int g, int b) {
    p[0] = uint8_t(b), p[1] = uint8_t(g), p[2] = uint8_t(r);
}

// The picture every plain cell draws: a diagonal colour ramp, a white bar along the top-left corner (so a
// mirrored cell shows it on the right), a dark disc, and the key colour (pure green) in the bottom right.
constexpr int32_t kKey = 0x00FF00;
void Picture(BmpF* b, int w, int h) {
    IMG_CreateF(b, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = b->pixels + (size_t(y) * w + x) * 3;
            Put(p, 255 * x / (w - 1), 255 * y / (h - 1), 255 - 255 * (x + y) / (w + h - 2));
            const int cx = x - w / 2, cy = y - h / 2;
            if (cx * cx + cy * cy < (h * h) / 16) Put(p, 30, 20, 60);
            if (y < h / 6 && x < w / 2) Put(p, 255, 255, 255);
            if (x > 3 * w / 4 && y > 3 * h / 4) Put(p, 0, 255, 0);
        }
}

// The scaled cells' sources: the same picture at a smaller size in 24 bits, in 32 bits with an alpha ramp
// (premultiplied, transparent at the left), and as a 6 x 6 x 6 palette image.
void PictureT(BmpT* t, const BmpF& f) {
    IMG_CreateT(t, f.width, f.height);
    for (int i = 0; i < f.width * f.height; i++) {
        const int a = 255 * (i % f.width) / (f.width - 1);
        for (int c = 0; c < 3; c++) t->pixels[i * 4 + c] = uint8_t(f.pixels[i * 3 + c] * a / 255);
        t->pixels[i * 4 + 3] = uint8_t(a);
    }
}
void PictureB(BmpB* b, const BmpF& f) {
    IMG_CreateB(b, f.width, f.height, 0);
    for (int k = 0; k < 216; k++) Put(b->palette + k * 4, (k / 36) * 51, (k / 6 % 6) * 51, (k % 6) * 51);
    for (int i = 0; i < f.width * f.height; i++) {
        const uint8_t* p = f.pixels + i * 3;
        b->pixels[i] = uint8_t((p[2] / 43) * 36 + (p[1] / 43) * 6 + p[0] / 43);
    }
}

// The alpha of a standing character: an opaque elliptic core, a soft edge, transparent outside.
int CharacterAlpha(int x, int y, int w, int h) {
    const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
    const double d = dx * dx + dy * dy;
    if (d < 0.55 * 0.55) return 255;
    if (d >= 0.95 * 0.95) return 0;
    const double r = (0.95 - std::sqrt(d)) / (0.95 - 0.55);
    return r <= 0 ? 0 : r >= 1 ? 255 : int(255 * r);
}

// The FT cells' source: the full-size picture with the character alpha (premultiplied) and a white mark on
// the core's left, so mirrored cells show it on the right.
void CharacterT(BmpT* t, const BmpF& f) {
    IMG_CreateT(t, f.width, f.height);
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++) {
            const int i = y * f.width + x, a = CharacterAlpha(x, y, f.width, f.height);
            const bool mark =
                x >= f.width / 4 && x < f.width * 2 / 5 && y >= f.height * 2 / 5 && y < f.height * 3 / 5;
            for (int c = 0; c < 3; c++)
                t->pixels[i * 4 + c] = uint8_t((mark ? 255 : f.pixels[i * 3 + c]) * a / 255);
            t->pixels[i * 4 + 3] = uint8_t(a);
        }
}

// The FB cells' source: the full-size palette picture with the character alpha in its alpha plane and the
// same white mark (palette colour 215 is white).
void CharacterB(BmpB* b, const BmpF& f) {
    BmpB plain;
    PictureB(&plain, f);
    IMG_CreateB(b, f.width, f.height, 1);
    std::copy(plain.palette, plain.palette + 1024, b->palette);
    for (int y = 0; y < f.height; y++)
        for (int x = 0; x < f.width; x++) {
            const int i = y * f.width + x;
            const bool mark =
                x >= f.width / 4 && x < f.width * 2 / 5 && y >= f.height * 2 / 5 && y < f.height * 3 / 5;
            b->pixels[i] = mark ? uint8_t(215) : plain.pixels[i];
            b->alpha[i] = uint8_t(CharacterAlpha(x, y, f.width, f.height));
        }
}

// The transitions' second picture: a checkerboard of 8-pixel teal and pale yellow squares.
void Checkerboard(BmpF* b, int w, int h) {
    IMG_CreateF(b, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = b->pixels + (size_t(y) * w + x) * 3;
            if ((x / 8 + y / 8) % 2)
                Put(p, 20, 110, 120);
            else
                Put(p, 250, 240, 170);
        }
}

// An opaque 32-bit copy of a 24-bit picture.
void OpaqueT(BmpT* t, const BmpF& f) {
    IMG_CreateT(t, f.width, f.height);
    for (int i = 0; i < f.width * f.height; i++) {
        for (int c = 0; c < 3; c++) t->pixels[i * 4 + c] = f.pixels[i * 3 + c];
        t->pixels[i * 4 + 3] = 255;
    }
}

void Gradient(BmpF* b) {
    IMG_CreateF(b, kSheetW, kSheetH);
    for (int y = 0; y < kSheetH; y++)
        for (int x = 0; x < kSheetW; x++)
            Put(b->pixels + (size_t(y) * kSheetW + x) * 3, 40 + 160 * x / kSheetW, 40 + 160 * y / kSheetH,
                200 - 160 * x / kSheetW);
}

// The level each mode is shown at.
int LevelOf(int mode) {
    switch (mode) {
    case DRAW_BLEND:
        return 128;
    case DRAW_MONO:
        return 64;
    case DRAW_MESH:
        return 128;
    case DRAW_DISSOLVE:
        return 128;
    case DRAW_WAVEH:
        return 0x40FF;
    case DRAW_WAVEHBLEND:
        return 0x4080;
    case DRAW_SCATTER:
        return 4;
    case DRAW_HGLOW:
        return 8;
    case DRAW_NOISE:
        return 128;
    case DRAW_WOBBLE:
    case DRAW_WOBBLEBLEND:
        return 0x0010;
    // Blinds levels that put the band edge inside a cell (the bands are laid out for full-screen
    // pictures, so a middle level shows all or nothing at this size).
    case DRAW_BLINDS_UP:
        return 0xD0;
    case DRAW_BLINDS_DOWN:
        return 0x30;
    case DRAW_BLINDS_LEFT:
        return 0xDC;
    case DRAW_BLINDS_RIGHT:
        return 0x25;
    case DRAW_BLINDS_OUT:
        return 0xC8;
    case DRAW_BLINDS_IN:
        return 0x39;
    default:
        return 0;
    }
}

enum Family { kPlain, kZoomFF, kZoomFT, kZoomFB, kRect, kFT, kFB };
const char* FamilyName(Family f) {
    switch (f) {
    case kPlain:
        return "plain FF";
    case kZoomFF:
        return "zoomed FF";
    case kZoomFT:
        return "zoomed FT (key -2)";
    case kZoomFB:
        return "zoomed FB";
    case kFT:
        return "FT (standing-character alpha)";
    case kFB:
        return "FB (palette with alpha plane)";
    default:
        return "rectangle F";
    }
}

// The colour key of a cell: the alpha for FT and FB, except FB Dissolve and Noise, which draw under -1 only.
int32_t KeyOf(Family fam, int mode) {
    if (fam == kFT) return -2;
    if (fam == kFB) return mode == DRAW_DISSOLVE || mode == DRAW_NOISE ? -1 : -2;
    return fam == kPlain || fam == kZoomFF ? kKey : -1;
}

// The transitions: FTT with its two-image mode, the mask transition (full-size or half-size mask) and the
// rule wipe.
enum StripKind { kFTT, kMaskFull, kMaskHalf, kRule };
struct Strip {
    StripKind kind;
    int mode2;
    const char* name;
};

struct Sheet {
    BmpF sheet, picture, small, second;
    BmpT smallT, character, pictureT, secondT;
    BmpB smallB, characterB, middle, rule, mask, maskHalf;
    int row = 0;

    void Cell(Family fam, int mode, int variant, int x, int y) {
        const int level = LevelOf(mode);
        const uint32_t word = uint32_t(mode) | uint32_t(level) << 16;
        const int tone[3][3] = {{128, 128, 128}, {200, 90, 30}, {128, 128, 128}};
        const int* t = tone[variant];
        const uint32_t flags = variant == 2 ? DRW_FLIP_X : 0;
        const DrawClip clip = DrawClip::Of({0, 0, kSheetW, kSheetH});
        switch (fam) {
        case kPlain:
            DRW_DrawBMP_FF(DRW_MakeParamSimple(DRW_FMT_F, &sheet, x, y, kPicW, kPicH, DRW_FMT_F, &picture, 0,
                                               0, kPicW, kPicH, t[0], t[1], t[2], kKey, clip, word, flags),
                           0);
            break;
        case kZoomFF:
            DRW_DrawZOOM_FF(DRW_MakeParamSimple(DRW_FMT_F, &sheet, x, y, kPicW, kPicH, DRW_FMT_F, &small, 0,
                                                0, small.width, small.height, t[0], t[1], t[2], kKey, clip,
                                                word, flags),
                            0);
            break;
        case kZoomFT:
            DRW_DrawZOOM_FT(DRW_MakeParamSimple(DRW_FMT_F, &sheet, x, y, kPicW, kPicH, DRW_FMT_T, &smallT, 0,
                                                0, smallT.width, smallT.height, t[0], t[1], t[2], -2, clip,
                                                word, flags),
                            0);
            break;
        case kZoomFB:
            DRW_DrawZOOM_FB(DRW_MakeParamSimple(DRW_FMT_F, &sheet, x, y, kPicW, kPicH, DRW_FMT_B, &smallB, 0,
                                                0, smallB.width, smallB.height, t[0], t[1], t[2], -1, clip,
                                                word, flags),
                            0);
            break;
        case kFT:
            DRW_DrawBMP_FT(DRW_MakeParamSimple(DRW_FMT_F, &sheet, x, y, kPicW, kPicH, DRW_FMT_T, &character,
                                               0, 0, kPicW, kPicH, t[0], t[1], t[2], KeyOf(fam, mode), clip,
                                               word, flags),
                           0);
            break;
        case kFB:
            DRW_DrawBMP_FB(DRW_MakeParamSimple(DRW_FMT_F, &sheet, x, y, kPicW, kPicH, DRW_FMT_B, &characterB,
                                               0, 0, kPicW, kPicH, t[0], t[1], t[2], KeyOf(fam, mode), clip,
                                               word, flags),
                           0);
            break;
        case kRect: {
            const int colour[3][3] = {{128, 128, 128}, {255, 160, 40}, {40, 90, 230}};
            PRM_DrawRect_F(&sheet, x, y, kPicW, kPicH, nullptr, colour[variant][0], colour[variant][1],
                           colour[variant][2], word);
            break;
        }
        }
    }

    // Draws one family's modes, five a row, and prints where each landed.
    void Family(::Family fam, const std::vector<int>& modes) {
        std::printf("%s:\n", FamilyName(fam));
        for (size_t k = 0; k < modes.size(); k++) {
            const int r = row + int(k) / kModesPerRow, c0 = int(k) % kModesPerRow * 3;
            for (int v = 0; v < 3; v++) Cell(fam, modes[k], v, kLeft + (c0 + v) * kCellW, kTop + r * kCellH);
            const char* tag = DRW_ModeTag(modes[k]);
            std::printf("  row %2d, columns %2d-%2d: mode %2d %-11s level 0x%04X", r, c0, c0 + 2, modes[k],
                        *tag ? tag : "(none)", LevelOf(modes[k]));
            if (fam == kFT || fam == kFB) std::printf(" key %d", KeyOf(fam, modes[k]));
            std::printf("\n");
        }
        row += (int(modes.size()) + kModesPerRow - 1) / kModesPerRow;
    }

    // One transition cell at a progress. The wipe and the mask transition draw the first picture over the
    // target, so the cell gets the second picture first.
    void StripCell(const Strip& s, int progress, int x, int y) {
        const DrawClip clip = DrawClip::Of({0, 0, kSheetW, kSheetH});
        const uint32_t mode2 = uint32_t(s.kind == kFTT ? s.mode2 : 0) | uint32_t(progress) << 16;
        if (s.kind == kFTT) {
            DRW_DrawBMP_FTT(DRW_MakeParam(DRW_FMT_F, &sheet, x, y, kPicW, kPicH, DRW_FMT_T, &pictureT, 0, 0,
                                          kPicW, kPicH, DRW_FMT_T, &secondT, 0, 0, kPicW, kPicH, 128, 128,
                                          128, -1, clip, DRAW_COPY, mode2, 0, 0),
                            0);
            return;
        }
        DRW_DrawBMP_FF(DRW_MakeParamSimple(DRW_FMT_F, &sheet, x, y, kPicW, kPicH, DRW_FMT_F, &second, 0, 0,
                                           kPicW, kPicH, 128, 128, 128, -1, clip, DRAW_COPY, 0),
                       0);
        if (s.kind == kRule) {
            DRW_DrawBMP_FFB(DRW_MakeParam(DRW_FMT_F, &sheet, x, y, kPicW, kPicH, DRW_FMT_F, &picture, 0, 0,
                                          kPicW, kPicH, DRW_FMT_B, &rule, 0, 0, kPicW, kPicH, 128, 128, 128,
                                          -1, clip, DRAW_COPY, mode2, kSoftness, 0),
                            0);
            return;
        }
        DrawParam p = DRW_MakeParam(DRW_FMT_F, &sheet, x, y, kPicW, kPicH, DRW_FMT_F, &picture, 0, 0, kPicW,
                                    kPicH, DRW_FMT_B, &middle, 0, 0, kPicW, kPicH, 128, 128, 128, -1, clip,
                                    DRAW_COPY, mode2, 0, 0);
        p.mask = s.kind == kMaskFull ? &mask : &maskHalf;
        DRW_DrawBMP_FFBM(p, 0);
    }

    // Draws the strips, three a row, and prints where each landed.
    void Strips(const std::vector<Strip>& strips) {
        std::printf("transitions (progress 0, 64, 128, 192, 256 left to right):\n");
        for (size_t k = 0; k < strips.size(); k++) {
            const int r = row + int(k) / 3, c0 = int(k) % 3 * 5;
            for (int i = 0; i < 5; i++)
                StripCell(strips[k], i * 64, kLeft + (c0 + i) * kCellW, kTop + r * kCellH);
            std::printf("  row %2d, columns %2d-%2d: %s\n", r, c0, c0 + 4, strips[k].name);
        }
        row += (int(strips.size()) + 2) / 3;
    }

    static constexpr int kSoftness = 64;
};

// ---- the primitives page ----------------------------------------------------------------------------

constexpr int kPrimW = 800, kPrimH = 1000, kPrimCell = 52;

// The shapes of one cell at (x, y) in one mode onto a target of any depth, through the routines of that
// depth.
template <class Bmp, class Api> void PrimCell(Bmp* t, const Api& api, int kind, int x, int y, uint32_t word) {
    const ClipBox clip = {x, y, x + kPrimCell - 4, y + kCellH - 4};
    switch (kind) {
    case 0:
        api.tri(t, x + 4, y + 3, x + 44, y + 10, x + 12, y + 38, &clip, 200, 90, 30, word);
        break;
    case 1:
        api.quad(t, x + 6, y + 4, x + 40, y + 2, x + 2, y + 36, x + 46, y + 38, &clip, 30, 160, 220, word);
        break;
    case 2:
        api.rect(t, x + 4, y + 4, 40, 5, &clip, 240, 240, 240, word);
        api.rect(t, x + 4, y + 33, 40, 5, &clip, 240, 240, 240, word);
        api.rect(t, x + 4, y + 4, 5, 34, &clip, 240, 240, 240, word);
        api.rect(t, x + 39, y + 4, 5, 34, &clip, 240, 240, 240, word);
        break;
    case 3:
        api.vquad(t, x + 4, y + 4, x + 44, y + 4, x + 4, y + 37, x + 44, y + 37, &clip, y + 4, 250, 20, 20,
                  y + 37, 20, 20, 250, word);
        break;
    case 4:
        api.gquad(t, x + 4, y + 4, 250, 0, 0, x + 44, y + 4, 0, 250, 0, x + 4, y + 37, 0, 0, 250, x + 44,
                  y + 37, 250, 250, 250, &clip, word);
        break;
    default: {
        const int cx = x + 24, cy = y + 20;
        const int ends[8][2] = {{20, 6},   {6, 18},   {-6, 18}, {-20, 6},
                                {-20, -6}, {-6, -18}, {6, -18}, {20, -6}};
        for (int i = 0; i < 8; i++) {
            if (i % 2)
                api.gline(t, cx, cy, 255, 255, 0, cx + ends[i][0], cy + ends[i][1], 0, 60, 255, &clip, word);
            else
                api.fline(t, cx, cy, cx + ends[i][0], cy + ends[i][1], &clip, 255, 255, 255, word);
        }
    }
    }
}

struct ApiF {
    decltype(&PRM_DrawFTri_F) tri = &PRM_DrawFTri_F;
    decltype(&PRM_DrawFQuad_F) quad = &PRM_DrawFQuad_F;
    decltype(&PRM_DrawRect_F) rect = &PRM_DrawRect_F;
    decltype(&PRM_DrawVQuad_F) vquad = &PRM_DrawVQuad_F;
    decltype(&PRM_DrawGQuad_F) gquad = &PRM_DrawGQuad_F;
    decltype(&PRM_DrawFLine_F) fline = &PRM_DrawFLine_F;
    decltype(&PRM_DrawGLine_F) gline = &PRM_DrawGLine_F;
};
struct ApiH {
    decltype(&PRM_DrawFTri_H) tri = &PRM_DrawFTri_H;
    decltype(&PRM_DrawFQuad_H) quad = &PRM_DrawFQuad_H;
    decltype(&PRM_DrawRect_H) rect = &PRM_DrawRect_H;
    decltype(&PRM_DrawVQuad_H) vquad = &PRM_DrawVQuad_H;
    decltype(&PRM_DrawGQuad_H) gquad = &PRM_DrawGQuad_H;
    decltype(&PRM_DrawFLine_H) fline = &PRM_DrawFLine_H;
    decltype(&PRM_DrawGLine_H) gline = &PRM_DrawGLine_H;
};
struct ApiT {
    decltype(&PRM_DrawFTri_T) tri = &PRM_DrawFTri_T;
    decltype(&PRM_DrawFQuad_T) quad = &PRM_DrawFQuad_T;
    decltype(&PRM_DrawRect_T) rect = &PRM_DrawRect_T;
    decltype(&PRM_DrawVQuad_T) vquad = &PRM_DrawVQuad_T;
    decltype(&PRM_DrawGQuad_T) gquad = &PRM_DrawGQuad_T;
    decltype(&PRM_DrawFLine_T) fline = &PRM_DrawFLine_T;
    decltype(&PRM_DrawGLine_T) gline = &PRM_DrawGLine_T;
};

const char* const kPrimKinds[6] = {"triangle", "quad", "frame", "gradient rect", "corner rect", "lines"};

// Draws the page; the 16- and 32-bit bands are drawn on their own images and converted to 24 bits.
bool PrimitivesPage(const std::string& out) {
    BmpF page;
    IMG_CreateF(&page, kPrimW, kPrimH);
    for (int y = 0; y < kPrimH; y++)
        for (int x = 0; x < kPrimW; x++)
            Put(page.pixels + (size_t(y) * kPrimW + x) * 3, 40 + 160 * x / kPrimW, 40 + 160 * y / kPrimH,
                200 - 160 * x / kPrimW);
    BmpH h;
    BmpT t;
    IMG_CreateH(&h, kPrimW, kPrimH, 0);
    IMG_CreateT(&t, kPrimW, kPrimH);
    for (int i = 0; i < kPrimW * kPrimH; i++) {
        const uint8_t* p = page.pixels + size_t(i) * 3;
        h.pixels[i] = IMG_PackH(p[2], p[1], p[0]);
        std::copy(p, p + 3, t.pixels + size_t(i) * 4);
        t.pixels[size_t(i) * 4 + 3] = 255;
    }
    const int modes[5] = {0, 1, 3, 5, 11};
    const char* const depths[3] = {"24-bit", "16-bit", "32-bit"};
    std::printf("primitives page %s: cells of %d x %d from (%d, %d), one row a depth and mode\n", out.c_str(),
                kPrimCell, kCellH, kLeft, kTop);
    for (int d = 0; d < 3; d++)
        for (int m = 0; m < 5; m++) {
            const uint32_t word = uint32_t(modes[m]) | (modes[m] == 11 ? 128u << 16 : 0u);
            for (int k = 0; k < 6; k++) {
                const int row = d * 5 + m, col = k;
                const int x = kLeft + col * kPrimCell, y = kTop + row * kCellH;
                if (d == 0) PrimCell(&page, ApiF{}, k, x, y, word);
                if (d == 1) PrimCell(&h, ApiH{}, k, x, y, word);
                if (d == 2) PrimCell(&t, ApiT{}, k, x, y, word);
                if (k == 0)
                    std::printf("  %s mode %2d: row %d, columns %2d-%2d (%s, %s, %s, %s, %s, %s)\n",
                                depths[d], modes[m], row, col, col + 5, kPrimKinds[0], kPrimKinds[1],
                                kPrimKinds[2], kPrimKinds[3], kPrimKinds[4], kPrimKinds[5]);
            }
        }
    // The 16- and 32-bit bands into the page.
    for (int y = kTop + 5 * kCellH; y < kTop + 15 * kCellH; y++)
        for (int x = 0; x < kPrimW; x++) {
            uint8_t* p = page.pixels + (size_t(y) * kPrimW + x) * 3;
            const size_t i = size_t(y) * kPrimW + x;
            if (y < kTop + 10 * kCellH) {
                Put(p, IMG_UnpackR(h.pixels[i]), IMG_UnpackG(h.pixels[i]), IMG_UnpackB(h.pixels[i]));
            } else {
                std::copy(t.pixels + i * 4, t.pixels + i * 4 + 3, p);
            }
        }
    const int progress[4] = {1, 64, 128, 200};
    for (int i = 0; i < 4; i++) {
        const int x = 30 + i * 195, y = kTop + 15 * kCellH + 150;
        PRM_DrawHanabi_F(&page, x, y, progress[i]);
        std::printf("  firework at progress %d: around (%d, %d)\n", progress[i], x + 16, y + 16);
    }
    const bool ok = IMG_SaveBmpF(out.c_str(), &page) != 0;
    IMG_FreeF(&page);
    IMG_FreeH(&h);
    IMG_FreeT(&t);
    return ok;
}

// ---- the effects page ---------------------------------------------------------------------------------

constexpr int kFxW = 800, kFxH = 760;

// The three levels an effect mode is shown at.
std::vector<int> EffectLevels(int mode) {
    switch (mode) {
    case DRAW_MOSAIC:
        return {1, 3, 7};
    case DRAW_SCATTER:
        return {2, 8, 32};
    case DRAW_NOISE:
        return {64, 160, 256};
    case DRAW_RINGWAVE:
        return {60, 160, 254};
    case DRAW_RIPPLE:
    case DRAW_HGLOW:
    case DRAW_NONE21:
        return {0, 0, 0};
    case DRAW_WOBBLE:
    case DRAW_WOBBLEBLEND:
        // Small amplitudes: the sway is measured for full-screen tiles, and these tiles are 5 pixels wide.
        return {0x0008, 0x4010, 0x8018};
    case DRAW_WAVEV:
    case DRAW_WAVEVBLEND:
    case DRAW_WAVEH:
    case DRAW_WAVEHBLEND:
        return {0x0040, 0x40FF, 0x80C0};
    default:
        return {64, 128, 192};
    }
}

bool EffectsPage(const std::string& out, const BmpF& picture, const BmpF& second) {
    BmpF page;
    IMG_CreateF(&page, kFxW, kFxH);
    for (int y = 0; y < kFxH; y++)
        for (int x = 0; x < kFxW; x++)
            Put(page.pixels + (size_t(y) * kFxW + x) * 3, 40 + 160 * x / kFxW, 40 + 160 * y / kFxH,
                200 - 160 * x / kFxW);
    const DrawClip clip = DrawClip::Of({0, 0, kFxW, kFxH});
    std::printf("effects page %s: cells of %d x %d from (%d, %d), three levels a mode\n", out.c_str(), kCellW,
                kCellH, kLeft, kTop);
    // The wipes are timed by a wipe screen of one cell; the ring wave centred on a cell; a few drops spread.
    DSP_InitSprite(kPicW, kPicH);
    ScreenClipBox = {0, 0, kFxW, kFxH};
    DRW_InitRingWave(kPicW, kPicH, kPicW / 2, kPicH / 2);
    DRW_InitRipple(800, 600);
    for (int n = 0; n < 12; n++) {
        int16_t* field = DRW_GetRippleBuf();
        const int other = DRW_GetRipplePage();
        for (int r : {6, 7, 12, 13})
            if ((r + other) % 2) field[r * DRW_RIPPLE_W + (r < 10 ? 8 : 14)] = -256;
        DRW_MoveRipple(0);
    }
    int k = 0;
    for (int mode = DRAW_DISSOLVE; mode <= DRAW_TILEBLEND_16; mode++) {
        if (mode == DRAW_PERSPECTIVE) continue;
        const int r = k / kModesPerRow, c0 = k % kModesPerRow * 3;
        const std::vector<int> levels = EffectLevels(mode);
        for (int v = 0; v < 3; v++) {
            const int x = kLeft + (c0 + v) * kCellW, y = kTop + r * kCellH;
            // The ripple draws alternate cell rows a call: two calls show the whole cell.
            for (int n = mode == DRAW_RIPPLE ? 2 : 1; n > 0; n--)
                DRW_DrawBMP_FF(DRW_MakeParamSimple(DRW_FMT_F, &page, x, y, kPicW, kPicH, DRW_FMT_F,
                                                   const_cast<BmpF*>(&picture), 0, 0, kPicW, kPicH, 128, 128,
                                                   128, -1, clip, uint32_t(mode) | uint32_t(levels[v]) << 16,
                                                   0),
                               0);
        }
        const char* tag = DRW_ModeTag(mode);
        std::printf("  row %2d, columns %2d-%2d: mode %2d %-11s levels 0x%04X 0x%04X 0x%04X\n", r, c0, c0 + 2,
                    mode, *tag ? tag : "(none)", levels[0], levels[1], levels[2]);
        k++;
    }
    DSP_InitSprite(800, 600);
    ScreenClipBox = {0, 0, kFxW, kFxH};
    int row = (k + kModesPerRow - 1) / kModesPerRow;

    // Four-corner warps, each in a cell twice as wide.
    struct Warp {
        const char* name;
        int x[4], y[4];
    };
    auto rotated = [](const char* name, double deg) {
        Warp w{name, {}, {}};
        const double a = deg * 3.14159265358979 / 180, cx = 46, cy = 20;
        const double px[4] = {-20, 20, -20, 20}, py[4] = {-16, -16, 16, 16};
        for (int n = 0; n < 4; n++) {
            w.x[n] = int(std::lround(cx + px[n] * std::cos(a) - py[n] * std::sin(a)));
            w.y[n] = int(std::lround(cy + px[n] * std::sin(a) + py[n] * std::cos(a)));
        }
        return w;
    };
    const Warp warps[] = {rotated("0 degrees", 0),
                          rotated("30 degrees", 30),
                          rotated("90 degrees", 90),
                          {"mirrored", {66, 26, 66, 26}, {4, 4, 36, 36}},
                          {"trapezoid", {36, 56, 16, 76}, {4, 4, 36, 36}}};
    for (int n = 0; n < 5; n++) {
        const int x0 = kLeft + n * 2 * kCellW + n * 4, y0 = kTop + row * kCellH;
        DrawParam p =
            DRW_MakeParamSimple(DRW_FMT_F, &page, 0, 0, 1, 1, DRW_FMT_F, const_cast<BmpF*>(&picture), 0, 0, 1,
                                1, 128, 128, 128, -1, DrawClip::OfScreen(), 0, 0);
        const Warp& w = warps[n];
        DRW_SetParamQuad(&p, x0 + w.x[0], y0 + w.y[0], x0 + w.x[1], y0 + w.y[1], x0 + w.x[2], y0 + w.y[2],
                         x0 + w.x[3], y0 + w.y[3], 0, 0, kPicW - 1, 0, 0, kPicH - 1, kPicW - 1, kPicH - 1);
        DRW_DrawQUAD_FF(p, 0);
        std::printf("  row %2d, double cell %d: four-corner warp, %s\n", row, n, w.name);
    }
    row++;

    // The lens pulse at four phases, drawn on a screen of its own and shown at a fifth of its size.
    BmpF screen, scene;
    IMG_CreateF(&scene, 1000, 700);
    for (int y = 0; y < 700; y++)
        for (int x = 0; x < 1000; x++)
            Put(scene.pixels + (size_t(y) * 1000 + x) * 3, (x / 50 + y / 50) % 2 ? 230 : 40, 255 * y / 700,
                255 * x / 1000);
    for (int n = 0; n < 4; n++) {
        IMG_CreateF(&screen, 800, 600);
        ScreenClipBox = {0, 0, 800, 600};
        DrawParam p = DRW_MakeParamSimple(
            DRW_FMT_F, &screen, 0, 0, 800, 600, DRW_FMT_F, &scene, 100, 50, 800, 600, 128, 128, 128, -1,
            DrawClip::OfScreen(), uint32_t(DRAW_PERSPECTIVE) | uint32_t(0x00FF | n * 64 << 8) << 16, 0);
        p.dstPt[1] = {400, 300};
        p.progress = 256;
        DRW_DrawBMP_FF(p, 0);
        ScreenClipBox = {0, 0, kFxW, kFxH};
        const int x0 = kLeft + n * 180, y0 = kTop + row * kCellH;
        DRW_DrawZOOM_FF(DRW_MakeParamSimple(DRW_FMT_F, &page, x0, y0, 160, 120, DRW_FMT_F, &screen, 0, 0, 800,
                                            600, 128, 128, 128, -1, clip, 0, 0),
                        0);
        std::printf("  rows %2d-%2d, columns at x %d: lens pulse, phase %d (level 0x%04X)\n", row, row + 2,
                    x0, n * 64, 0x00FF | n * 64 << 8);
        IMG_FreeF(&screen);
    }
    row += 3;

    // The 32-bit cross-fade, mesh and blinds at progress 64, 128 and 192 into a 32-bit slot.
    BmpT slot, a, b;
    IMG_CreateT(&slot, kFxW, kCellH * 3);
    auto opaque = [](BmpT* t, const BmpF& f) {
        IMG_CreateT(t, f.width, f.height);
        for (int i = 0; i < f.width * f.height; i++) {
            for (int c = 0; c < 3; c++) t->pixels[i * 4 + c] = f.pixels[i * 3 + c];
            t->pixels[i * 4 + 3] = 255;
        }
    };
    opaque(&a, picture);
    opaque(&b, second);
    const int transitions[3] = {0, 13, 35};
    const char* const names[3] = {"cross-fade", "mesh", "blinds"};
    for (int t = 0; t < 3; t++) {
        for (int v = 0; v < 3; v++) {
            const int x = kLeft + (t * 3 + v) * kCellW;
            DRW_DrawBMP_TTT(DRW_MakeParam(DRW_FMT_T, &slot, x, 2, kPicW, kPicH, DRW_FMT_T, &a, 0, 0, kPicW,
                                          kPicH, DRW_FMT_T, &b, 0, 0, kPicW, kPicH, 128, 128, 128, -1,
                                          DrawClip::Of({0, 0, kFxW, kCellH * 3}), DRAW_COPY,
                                          uint32_t(transitions[t]) | uint32_t(64 * (v + 1)) << 16, 0, 0));
        }
        std::printf("  row %2d, columns %2d-%2d: 32-bit %s, progress 64, 128, 192\n", row, t * 3, t * 3 + 2,
                    names[t]);
    }
    for (int y = 0; y < kCellH; y++)
        for (int x = 0; x < kFxW; x++) {
            const uint8_t* q = slot.pixels + (size_t(y) * kFxW + x) * 4;
            if (q[3]) std::copy(q, q + 3, page.pixels + (size_t(kTop + row * kCellH + y) * kFxW + x) * 3);
        }
    const bool ok = IMG_SaveBmpF(out.c_str(), &page) != 0;
    IMG_FreeF(&page);
    IMG_FreeF(&scene);
    IMG_FreeT(&slot);
    IMG_FreeT(&a);
    IMG_FreeT(&b);
    return ok;
}

// ---- the 16-bit page ------------------------------------------------------------------------------------

constexpr int kH16W = 800, kH16H = 1100;

struct Page16 {
    BmpH page, picture, small, character;
    BmpB smallB, pictureB;
    int row = 0;

    DrawParam Param(ImageRef src, int x, int y, int w, int h, int sw, int sh, int variant, int32_t key,
                    uint32_t word) const {
        const int tone[3][3] = {{128, 128, 128}, {200, 90, 30}, {128, 128, 128}};
        const int* t = tone[variant];
        return DRW_MakeParamSimple(DRW_FMT_H, const_cast<BmpH*>(&page), x, y, w, h, src.type, src, 0, 0, sw,
                                   sh, t[0], t[1], t[2], key, DrawClip::Of({0, 0, kH16W, kH16H}), word,
                                   variant == 2 ? DRW_FLIP_X : 0);
    }

    // kind 0 plain picture, 1 plain character (key -2), 2 scaled 16-bit, 3 scaled palette, 4 and 5 turned
    // 16-bit and palette, 6 plain palette picture.
    void Cell(int kind, int mode, int level, int variant, int x, int y) {
        const uint32_t word = uint32_t(mode) | uint32_t(level) << 16;
        switch (kind) {
        case 0:
            DRW_DrawBMP_HH(Param(&picture, x, y, kPicW, kPicH, kPicW, kPicH, variant, -1, word));
            break;
        case 1:
            DRW_DrawBMP_HH(Param(&character, x, y, kPicW, kPicH, kPicW, kPicH, variant, -2, word));
            break;
        case 2:
            DRW_DrawZOOM_HH(Param(&small, x, y, kPicW, kPicH, small.width, small.height, variant, -1, word));
            break;
        case 6:
            DRW_DrawBMP_HB(Param(&pictureB, x, y, kPicW, kPicH, kPicW, kPicH, variant, -1, word));
            break;
        case 3:
            DRW_DrawZOOM_HB(
                Param(&smallB, x, y, kPicW, kPicH, smallB.width, smallB.height, variant, -1, word));
            break;
        default: {
            DrawParam p =
                Param(kind == 4 ? ImageRef(&small) : ImageRef(&smallB), 0, 0, 0, 0, 0, 0, variant, -1, word);
            const int w = small.width - 1, h = small.height - 1;
            // Turned by about 20 degrees; the mirrored variant swaps the source corners.
            const int m = variant == 2;
            DRW_SetParamQuad(&p, x + 8, y + 2, x + 44, y + 10, x + 2, y + 28, x + 38, y + 36, m ? w : 0, 0,
                             m ? 0 : w, 0, m ? w : 0, h, m ? 0 : w, h);
            if (kind == 4)
                DRW_DrawQUAD_HH(p);
            else
                DRW_DrawQUAD_HB(p);
        }
        }
    }

    void Modes(int kind, const char* name, const std::vector<int>& modes) {
        std::printf("%s:\n", name);
        for (size_t k = 0; k < modes.size(); k++) {
            const int r = row + int(k) / kModesPerRow, c0 = int(k) % kModesPerRow * 3;
            const int level = LevelOf(modes[k]) ? LevelOf(modes[k]) : modes[k] >= 29 ? 160 : 0;
            for (int v = 0; v < 3; v++)
                Cell(kind, modes[k], level, v, kLeft + (c0 + v) * kCellW, kTop + r * kCellH);
            const char* tag = DRW_ModeTag(modes[k]);
            std::printf("  row %2d, columns %2d-%2d: mode %2d %-11s level 0x%04X\n", r, c0, c0 + 2, modes[k],
                        *tag ? tag : "(none)", level);
        }
        row += (int(modes.size()) + kModesPerRow - 1) / kModesPerRow;
    }

    // Strips of five cells at the given levels, three strips a row.
    void Strips(const std::vector<int>& modes, const int (&levels)[5], const char* what) {
        std::printf("%s (levels 0x%X, 0x%X, 0x%X, 0x%X, 0x%X left to right):\n", what, levels[0], levels[1],
                    levels[2], levels[3], levels[4]);
        for (size_t k = 0; k < modes.size(); k++) {
            const int r = row + int(k) / 3, c0 = int(k) % 3 * 5;
            for (int i = 0; i < 5; i++)
                Cell(0, modes[k], levels[i], 0, kLeft + (c0 + i) * kCellW, kTop + r * kCellH);
            std::printf("  row %2d, columns %2d-%2d: mode %2d %s\n", r, c0, c0 + 4, modes[k],
                        DRW_ModeTag(modes[k]));
        }
        row += (int(modes.size()) + 2) / 3;
    }
};

bool SixteenBitPage(const std::string& out) {
    // The wipes and warps read the registered screen: the page.
    DSP_InitSprite(kH16W, kH16H);
    Page16 s;
    BmpF f, pic, small;
    IMG_CreateF(&f, kH16W, kH16H);
    for (int y = 0; y < kH16H; y++)
        for (int x = 0; x < kH16W; x++)
            Put(f.pixels + (size_t(y) * kH16W + x) * 3, 40 + 160 * x / kH16W, 40 + 160 * y / kH16H, 120);
    IMG_CreateH(&s.page, kH16W, kH16H, 0);
    DRW_ChangeBMP_F2H(&s.page, &f);
    Picture(&pic, kPicW, kPicH);
    IMG_CreateH(&s.picture, kPicW, kPicH, 0);
    DRW_ChangeBMP_F2H(&s.picture, &pic);
    Picture(&small, 23, 19);
    IMG_CreateH(&s.small, 23, 19, 0);
    DRW_ChangeBMP_F2H(&s.small, &small);
    PictureB(&s.smallB, small);
    PictureB(&s.pictureB, pic);
    BmpT character;
    CharacterT(&character, pic);
    IMG_CreateH(&s.character, kPicW, kPicH, 1);
    DRW_ChangeBMP_T2H(&s.character, &character, 1);
    std::printf("16-bit page %s: cells of %d x %d from (%d, %d); each mode: neutral, toned (200, 90, 30), "
                "mirrored 0x10.\n",
                out.c_str(), kCellW, kCellH, kLeft, kTop);
    std::vector<int> all;
    for (int m = 0; m <= 28; m++) all.push_back(m);
    s.Modes(0, "plain HH", all);
    s.Modes(1, "plain HH, character through its alpha plane (key -2)", {0, 1, 3, 5, 9, 11, 13, 35});
    s.Modes(2, "scaled HH", {0, 11, 13});
    s.Modes(3, "scaled HB", {0, 1, 9, 11, 12, 13, 23});
    s.Modes(4, "four-corner HH (9 and 12 draw nothing)", {0, 9, 12, 11});
    s.Modes(5, "four-corner HB", {0, 9, 12, 11, 23});
    s.Modes(6, "plain HB", {0, 1, 3, 5, 9, 11, 12, 13, 22, 23});
    std::vector<int> wipes;
    for (int m = 29; m <= 46; m++) wipes.push_back(m);
    s.Strips(wipes, {0, 64, 128, 192, 256}, "wipes, blinds and tile wipes");
    s.Strips({26, 27, 22, 23}, {0x0000, 0x0040, 0x40A0, 0x80FF, 0xC0FF}, "waves and wobbles");
    BmpF outF;
    IMG_CreateF(&outF, kH16W, kH16H);
    DRW_ChangeBMP_H2F(&outF, &s.page);
    const bool ok = IMG_SaveBmpF(out.c_str(), &outF) != 0;
    IMG_FreeF(&outF);
    IMG_FreeF(&f);
    return ok;
}

// ---- the 8-bit page -------------------------------------------------------------------------------------

constexpr int kB8W = 800, kB8H = 260;

bool EightBitPage(const std::string& out) {
    BmpF pic, small, f;
    Picture(&pic, kPicW, kPicH);
    Picture(&small, 23, 19);
    BmpB picB, smallB, page;
    PictureB(&picB, pic);
    PictureB(&smallB, small);
    IMG_CreateF(&f, kB8W, kB8H);
    for (int y = 0; y < kB8H; y++)
        for (int x = 0; x < kB8W; x++)
            Put(f.pixels + (size_t(y) * kB8W + x) * 3, 40 + 160 * x / kB8W, 40 + 160 * y / kB8H, 120);
    PictureB(&page, f);
    const tk::PaletteTablesBStore tables = tk::BuildPaletteTablesB(picB.palette);
    const PaletteTablesB saved = DrwPaletteTablesB;
    DrwPaletteTablesB = tables.View();
    std::printf("8-bit page %s: cells of %d x %d from (%d, %d); each mode: neutral, toned (200, 90, 30), "
                "mirrored 0x10.\n",
                out.c_str(), kCellW, kCellH, kLeft, kTop);
    struct Mode {
        uint32_t mode, level;
    };
    const Mode modes[] = {{0, 0}, {1, 0}, {3, 0}, {5, 0}, {11, 8}, {11, 128}, {11, 248}, {256, 0}};
    for (size_t k = 0; k < std::size(modes); k++) {
        const int r = int(k) / kModesPerRow, c0 = int(k) % kModesPerRow * 3;
        for (int v = 0; v < 3; v++) {
            DrawParamB p;
            p.dst = &page;
            p.src = &picB;
            p.dx = kLeft + (c0 + v) * kCellW;
            p.dy = kTop + r * kCellH;
            p.width = kPicW;
            p.height = kPicH;
            p.colourKey = 0xF1 % 216; // one index of the cube left out
            if (v == 1) p.r = 200, p.g = 90, p.b = 30;
            p.modeWord = modes[k].mode | modes[k].level << 16;
            p.flags = v == 2 ? DRW_FLIP_X : 0;
            DRW_DrawBMP_BB(p);
        }
        std::printf("  row %2d, columns %2d-%2d: mode %3u level %u\n", r, c0, c0 + 2, modes[k].mode,
                    modes[k].level);
    }
    const int zr = (int(std::size(modes)) + kModesPerRow - 1) / kModesPerRow;
    DRW_DrawZOOM_BB(&page, kLeft, kTop + zr * kCellH, kPicW, kPicH, &smallB, 0, 0, smallB.width,
                    smallB.height, -1, DrawClip::OfScreen(), 128, 128, 128, 0);
    std::printf("  row %2d, column 0: the scaled 8-bit copy of a 23 x 19 picture\n", zr);
    DrwPaletteTablesB = saved;
    BmpF outF;
    IMG_CreateF(&outF, kB8W, kB8H);
    for (size_t i = 0; i < IMG_PixelsB(&page); i++)
        std::memcpy(outF.pixels + 3 * i, page.palette + 4 * page.pixels[i], 3);
    const bool ok = IMG_SaveBmpF(out.c_str(), &outF) != 0;
    IMG_FreeF(&outF);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    const std::string out = argc > 1 ? argv[1] : "blit_sheet.bmp";
    DRW_BuildTables(DrwTables);
    SYS_InitRandTable(); // the random sequence of the dissolve and noise cells
    ScreenClipBox = {0, 0, kSheetW, kSheetH};

    Sheet s;
    Gradient(&s.sheet);
    Picture(&s.picture, kPicW, kPicH);
    Picture(&s.small, 23, 19);
    PictureT(&s.smallT, s.small);
    PictureB(&s.smallB, s.small);
    CharacterT(&s.character, s.picture);
    CharacterB(&s.characterB, s.picture);
    OpaqueT(&s.pictureT, s.picture);
    Checkerboard(&s.second, kPicW, kPicH);
    OpaqueT(&s.secondT, s.second);
    // The mask transition's middle picture: a pale grey with darker horizontal lines; its mask a diagonal
    // ramp (high at the top left, which turns first), full size and at half the width and height.
    IMG_CreateB(&s.middle, kPicW, kPicH, 0);
    Put(s.middle.palette, 215, 215, 215);
    Put(s.middle.palette + 4, 120, 120, 120);
    for (int i = 0; i < kPicW * kPicH; i++) s.middle.pixels[i] = uint8_t(i / kPicW % 4 == 0);
    IMG_CreateB(&s.mask, kPicW, kPicH, 0);
    for (int y = 0; y < kPicH; y++)
        for (int x = 0; x < kPicW; x++)
            s.mask.pixels[y * kPicW + x] = uint8_t(255 - 255 * (x + y) / (kPicW + kPicH - 2));
    IMG_CreateB(&s.maskHalf, kPicW / 2, kPicH / 2, 0);
    for (int y = 0; y < kPicH / 2; y++)
        for (int x = 0; x < kPicW / 2; x++)
            s.maskHalf.pixels[y * (kPicW / 2) + x] = s.mask.pixels[2 * y * kPicW + 2 * x];
    // The rule image: distance from the centre, grey palette (the rule value is the index). High values
    // switch first, so the wipe closes in from the corners to the middle.
    IMG_CreateB(&s.rule, kPicW, kPicH, 0);
    for (int k = 0; k < 256; k++) Put(s.rule.palette + k * 4, k, k, k);
    for (int y = 0; y < kPicH; y++)
        for (int x = 0; x < kPicW; x++) {
            const double dx = x + 0.5 - kPicW / 2.0, dy = y + 0.5 - kPicH / 2.0;
            const double far = std::sqrt(kPicW * kPicW / 4.0 + kPicH * kPicH / 4.0);
            s.rule.pixels[y * kPicW + x] = uint8_t(255 * std::sqrt(dx * dx + dy * dy) / far);
        }

    std::printf("Cells of %d x %d from (%d, %d); each mode: neutral, toned (200, 90, 30), mirrored 0x10.\n"
                "Plain and zoomed FF cells key out pure green; rectangle cells are grey, orange and blue.\n"
                "FT and FB cells draw a standing character: opaque core, soft edge, transparent outside.\n",
                kCellW, kCellH, kLeft, kTop);
    s.Family(kPlain, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 26, 27});
    s.Family(kZoomFF, {0, 1, 3, 4, 5, 9, 11, 12, 13});
    s.Family(kZoomFT, {0, 1, 3, 5, 9, 11, 12, 13});
    s.Family(kZoomFB, {0, 1, 3, 5, 9, 11, 12, 13});
    s.Family(kRect, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14});
    s.Family(kFT, {0, 1, 2, 3, 5, 9, 11, 12, 13, 14, 16, 35, 36, 37, 38, 39, 40});
    s.Family(kFB, {0, 1, 2, 3, 5, 6, 7, 8, 9, 11, 12, 13, 14, 16, 17, 18, 20, 22, 23});
    // The mask strips come before the rule wipe: the wipe rewrites the ramp the mask transition follows,
    // and these strips show it as start-up leaves it.
    s.Strips({{kFTT, 0, "FTT cross-fade, two-image mode 0"},
              {kFTT, 11, "FTT cross-fade, two-image mode 11"},
              {kFTT, 13, "FTT mesh, two-image mode 13"},
              {kFTT, 35, "FTT blinds, two-image mode 35 (the overlap opens from the bottom in every mode)"},
              {kFTT, 36, "FTT blinds, two-image mode 36"},
              {kFTT, 37, "FTT blinds, two-image mode 37"},
              {kFTT, 38, "FTT blinds, two-image mode 38"},
              {kFTT, 39, "FTT blinds, two-image mode 39"},
              {kFTT, 40, "FTT blinds, two-image mode 40"},
              {kMaskFull, 0, "FFBM mask through a grey middle picture, full-size diagonal mask"},
              {kMaskHalf, 0, "FFBM mask through a grey middle picture, half-size diagonal mask"},
              {kRule, 0, "FFB rule wipe, closing in from the corners, softness 64"}});
    if (!IMG_SaveBmpF(out.c_str(), &s.sheet)) {
        std::fprintf(stderr, "cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("written %s\n", out.c_str());
    const std::string stem =
        out.size() > 4 && out.substr(out.size() - 4) == ".bmp" ? out.substr(0, out.size() - 4) : out;
    ScreenClipBox = {0, 0, kPrimW, kPrimH};
    if (!PrimitivesPage(stem + "_prims.bmp")) {
        std::fprintf(stderr, "cannot write %s_prims.bmp\n", stem.c_str());
        return 1;
    }
    std::printf("written %s_prims.bmp\n", stem.c_str());
    if (!ThirtyTwoBitPage(stem + "_32.bmp")) {
        std::fprintf(stderr, "cannot write %s_32.bmp\n", stem.c_str());
        return 1;
    }
    std::printf("written %s_32.bmp\n", stem.c_str());
    if (!EffectsPage(stem + "_effects.bmp", s.picture, s.second)) {
        std::fprintf(stderr, "cannot write %s_effects.bmp\n", stem.c_str());
        return 1;
    }
    std::printf("written %s_effects.bmp\n", stem.c_str());
    if (!SixteenBitPage(stem + "_h16.bmp")) {
        std::fprintf(stderr, "cannot write %s_h16.bmp\n", stem.c_str());
        return 1;
    }
    std::printf("written %s_h16.bmp\n", stem.c_str());
    if (!EightBitPage(stem + "_8.bmp")) {
        std::fprintf(stderr, "cannot write %s_8.bmp\n", stem.c_str());
        return 1;
    }
    std::printf("written %s_8.bmp\n", stem.c_str());
    return 0;
}
