// The mode sheet's 32-bit page: the blitters onto 32-bit targets, drawn onto an opaque 800 x 1180 32-bit
// image over a gradient and written converted to 24 bits.
//
// Cells are 52 x 44 pixels, five items a row, three cells an item: neutral, toned (200, 90, 30) and keyed.
// Plain cells cover every mode of the 32-bit and palette sources (the opaque picture keyed on its pure
// green corner, the standing character drawn by its alpha and keyed with -4, which draws every pixel);
// zoomed cells enlarge a 23 x 19 picture exactly twice (the block copy, and the smoothed double under key
// -3); four-corner cells warp the picture turned, sheared and mirrored by the order of its corners. Below
// come the strips of the waves, the wobbles and the wipes, five cells each at rising levels.
#include "testkit/draw/sheet/blit_sheet_t32.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/blit/drawmode.h"
#include "engine/blit/onto32/quad.h"
#include "engine/blit/onto32/from32.h"
#include "engine/blit/onto32/zoom.h"
#include "engine/display/clip.h"
#include "engine/display/convert.h"
#include "engine/shell/images/imgsave.h"

namespace {

constexpr int kPageW = 800, kPageH = 1180;
constexpr int kCellW = 52, kCellH = 44, kPicW = 46, kPicH = 38, kLeft = 10, kTop = 14;
constexpr int kPerRow = 5;
constexpr int32_t kGreen = 0x00FF00, kGreenIndex = 30; // the key colour and its palette index

void PutT(uint8_t* p, int r, int g, int b, int a = 255) {
    p[0] = uint8_t(b * a / 255), p[1] = uint8_t(g * a / 255), p[2] = uint8_t(r * a / 255), p[3] = uint8_t(a);
}

// The picture of every cell: a diagonal colour ramp, a white bar along the top-left corner (a mirrored
// cell shows it on the right), a dark disc and the pure green key colour in the bottom right corner.
void Colour(int x, int y, int w, int h, int* rgb) {
    rgb[0] = 255 * x / (w - 1), rgb[1] = 255 * y / (h - 1), rgb[2] = 255 - 255 * (x + y) / (w + h - 2);
    const int cx = x - w / 2, cy = y - h / 2;
    if (cx * cx + cy * cy < (h * h) / 16) rgb[0] = 30, rgb[1] = 20, rgb[2] = 60;
    if (y < h / 6 && x < w / 2) rgb[0] = rgb[1] = rgb[2] = 255;
    if (x > 3 * w / 4 && y > 3 * h / 4) rgb[0] = 0, rgb[1] = 255, rgb[2] = 0;
}

// The alpha of a standing character: an opaque elliptic core, a soft edge, transparent outside.
int CharacterAlpha(int x, int y, int w, int h) {
    const double dx = (x + 0.5 - w / 2.0) / (w / 2.0), dy = (y + 0.5 - h / 2.0) / (h / 2.0);
    const double d = std::sqrt(dx * dx + dy * dy);
    if (d < 0.55) return 255;
    if (d >= 0.95) return 0;
    return int(255 * (0.95 - d) / (0.95 - 0.55));
}

void Picture(BmpT* t, int w, int h, bool character) {
    IMG_CreateT(t, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int c[3];
            Colour(x, y, w, h, c);
            PutT(t->pixels + (size_t(y) * w + x) * 4, c[0], c[1], c[2],
                 character ? CharacterAlpha(x, y, w, h) : 255);
        }
}

// The same picture as a 6 x 6 x 6 palette image (index 30 is the pure green).
void PictureB(BmpB* b, int w, int h) {
    IMG_CreateB(b, w, h, 0);
    for (int k = 0; k < 216; k++) {
        uint8_t* e = b->palette + k * 4;
        e[0] = uint8_t(k % 6 * 51), e[1] = uint8_t(k / 6 % 6 * 51), e[2] = uint8_t(k / 36 * 51), e[3] = 0;
    }
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            int c[3];
            Colour(x, y, w, h, c);
            b->pixels[size_t(y) * w + x] = uint8_t(c[0] / 43 * 36 + c[1] / 43 * 6 + c[2] / 43);
        }
}

// A checkerboard of 8-pixel teal and pale yellow squares: what the wipes reveal the picture over.
void Checkerboard(BmpT* t, int w, int h) {
    IMG_CreateT(t, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            uint8_t* p = t->pixels + (size_t(y) * w + x) * 4;
            if ((x / 8 + y / 8) % 2)
                PutT(p, 20, 110, 120);
            else
                PutT(p, 250, 240, 170);
        }
}

int LevelOf(int mode) {
    switch (mode) {
    case DRAW_BLEND:
    case DRAW_MESH:
    case DRAW_DISSOLVE:
        return 128;
    case DRAW_MONO:
        return 64;
    case DRAW_SCATTER:
        return 4;
    case DRAW_WOBBLE:
    case DRAW_WOBBLEBLEND:
        return 0x4010;
    default:
        return 0;
    }
}

enum Family { kTT, kTTCharacter, kTB, kZoomTT, kZoomTTSmooth, kZoomTB, kQuadTT, kQuadTB };
enum Geometry { kTurned, kSheared, kMirrored };

struct Item {
    int mode;
    Geometry geometry = kTurned;
};

const char* GeometryName(Geometry g) {
    return g == kTurned ? "turned 20 degrees" : g == kSheared ? "sheared" : "corners 1-2 and 3-4 swapped";
}

struct Page {
    BmpT page, picture, character, small, second;
    BmpB palette, smallB;
    int row = 0;

    // The keys of a family's three cells.
    static void Keys(Family f, int32_t* k) {
        const int32_t plain[3] = {-1, -1, kGreen}, character[3] = {-2, -2, -4},
                      index[3] = {-1, -1, kGreenIndex}, smooth[3] = {-3, -3, -3};
        const int32_t* from = f == kTTCharacter                          ? character
                              : f == kTB || f == kZoomTB || f == kQuadTB ? index
                              : f == kZoomTTSmooth                       ? smooth
                                                                         : plain;
        for (int i = 0; i < 3; i++) k[i] = from[i];
    }

    void Cell(Family f, const Item& it, int variant, int x, int y) {
        int32_t keys[3];
        Keys(f, keys);
        const int tone = variant == 1 ? 1 : 0;
        const int r = tone ? 200 : 128, g = tone ? 90 : 128, b = tone ? 30 : 128;
        const uint32_t word = uint32_t(it.mode) | uint32_t(LevelOf(it.mode)) << 16;
        // The smoothed double's third cell is mirrored, which draws it unsmoothed.
        const uint32_t flags = f == kZoomTTSmooth && variant == 2 ? DRW_FLIP_X : 0;
        const DrawClip clip = DrawClip::Of({0, 0, kPageW, kPageH});
        auto plain = [&](ImageRef src, int sw, int sh) {
            return DRW_MakeParamSimple(DRW_FMT_T, &page, x, y, kPicW, kPicH, src.type, src, 0, 0, sw, sh, r,
                                       g, b, keys[variant], clip, word, flags);
        };
        switch (f) {
        case kTT:
            DRW_DrawBMP_TT(plain(&picture, kPicW, kPicH));
            break;
        case kTTCharacter:
            DRW_DrawBMP_TT(plain(&character, kPicW, kPicH));
            break;
        case kTB:
            DRW_DrawBMP_TB(plain(&palette, kPicW, kPicH));
            break;
        case kZoomTT:
        case kZoomTTSmooth:
            DRW_DrawZOOM_TT(plain(&small, small.width, small.height));
            break;
        case kZoomTB:
            DRW_DrawZOOM_TB(plain(&smallB, smallB.width, smallB.height));
            break;
        case kQuadTT:
        case kQuadTB: {
            DrawParam p = f == kQuadTT ? plain(&picture, kPicW, kPicH) : plain(&palette, kPicW, kPicH);
            int cx[4], cy[4]; // corners 1 top left, 2 top right, 3 bottom left, 4 bottom right
            const int ux[4] = {0, kPicW - 1, 0, kPicW - 1}, uy[4] = {0, 0, kPicH - 1, kPicH - 1};
            for (int i = 0; i < 4; i++) {
                if (it.geometry == kTurned) {
                    const double a = 20 * 3.14159265358979323846 / 180, s = 0.8;
                    const double dx = (ux[i] - (kPicW - 1) / 2.0) * s, dy = (uy[i] - (kPicH - 1) / 2.0) * s;
                    cx[i] = x + int(std::lround((kPicW - 1) / 2.0 + dx * std::cos(a) - dy * std::sin(a)));
                    cy[i] = y + int(std::lround((kPicH - 1) / 2.0 + dx * std::sin(a) + dy * std::cos(a)));
                } else if (it.geometry == kSheared) {
                    cx[i] = x + (uy[i] == 0 ? ux[i] / 5 * 4 + 9 : ux[i] / 5 * 4);
                    cy[i] = y + uy[i];
                } else {
                    cx[i] = x + (kPicW - 1 - ux[i]);
                    cy[i] = y + uy[i];
                }
            }
            DRW_SetParamQuad(&p, cx[0], cy[0], cx[1], cy[1], cx[2], cy[2], cx[3], cy[3], 0, 0, kPicW - 1, 0,
                             0, kPicH - 1, kPicW - 1, kPicH - 1);
            if (f == kQuadTT)
                DRW_DrawQUAD_TT(p);
            else
                DRW_DrawQUAD_TB(p);
            break;
        }
        }
    }

    void Family(::Family f, const char* name, const std::vector<Item>& items) {
        int32_t keys[3];
        Keys(f, keys);
        std::printf(keys[2] == kGreen ? "%s (keys %d, %d, 0x%06X):\n" : "%s (keys %d, %d, %d):\n", name,
                    keys[0], keys[1], keys[2]);
        for (size_t k = 0; k < items.size(); k++) {
            const int r = row + int(k) / kPerRow, c0 = int(k) % kPerRow * 3;
            for (int v = 0; v < 3; v++) Cell(f, items[k], v, kLeft + (c0 + v) * kCellW, kTop + r * kCellH);
            const char* tag = DRW_ModeTag(items[k].mode);
            std::printf("  row %2d, columns %2d-%2d: mode %2d %-11s level 0x%04X", r, c0, c0 + 2,
                        items[k].mode, *tag ? tag : "(none)", LevelOf(items[k].mode));
            if (f == kQuadTT || f == kQuadTB) std::printf(" %s", GeometryName(items[k].geometry));
            std::printf("\n");
        }
        row += (int(items.size()) + kPerRow - 1) / kPerRow;
    }

    // A strip: one mode at five levels, the wipes over the checkerboard.
    void Strip(int mode, const int (&levels)[5], int c0, int r) {
        for (int i = 0; i < 5; i++) {
            const int x = kLeft + (c0 + i) * kCellW, y = kTop + r * kCellH;
            const DrawClip clip = DrawClip::Of({0, 0, kPageW, kPageH});
            if (mode >= DRAW_SOFTWIPE_UP)
                DRW_DrawBMP_TT(DRW_MakeParamSimple(DRW_FMT_T, &page, x, y, kPicW, kPicH, DRW_FMT_T, &second,
                                                   0, 0, kPicW, kPicH, 128, 128, 128, -1, clip, DRAW_COPY,
                                                   0));
            DRW_DrawBMP_TT(DRW_MakeParamSimple(DRW_FMT_T, &page, x, y, kPicW, kPicH, DRW_FMT_T, &picture, 0,
                                               0, kPicW, kPicH, 128, 128, 128, -1, clip,
                                               uint32_t(mode) | uint32_t(levels[i]) << 16, 0));
        }
    }

    void Strips() {
        // The wipes measure the screen: one cell stands for it.
        DSP_InitSprite(kPicW, kPicH);
        const int waves[5] = {0x4000, 0x4040, 0x4080, 0x40C0, 0x40FF}; // amplitude 0..255, phase 0x40
        const int wipes[5] = {0, 64, 128, 192, 256};
        std::printf(
            "strips (waves and wobbles at amplitude 0, 64, 128, 192, 255 with phase 0x40; the wipes at\n"
            "progress 0, 64, 128, 192, 256 over a checkerboard, left to right):\n");
        int k = 0;
        for (int mode = DRAW_WOBBLE; mode <= DRAW_TILEBLEND_16; mode++) {
            if (mode == DRAW_PERSPECTIVE) continue;
            const int r = row + k / 3, c0 = k % 3 * 5;
            Strip(mode, mode <= DRAW_WAVEHBLEND ? waves : wipes, c0, r);
            std::printf("  row %2d, columns %2d-%2d: mode %2d %s\n", r, c0, c0 + 4, mode, DRW_ModeTag(mode));
            k++;
        }
        row += (k + 2) / 3;
    }
};

} // namespace

bool ThirtyTwoBitPage(const std::string& out) {
    DSP_InitSprite(kPageW, kPageH);
    Page s;
    IMG_CreateT(&s.page, kPageW, kPageH);
    for (int y = 0; y < kPageH; y++)
        for (int x = 0; x < kPageW; x++)
            PutT(s.page.pixels + (size_t(y) * kPageW + x) * 4, 40 + 160 * x / kPageW, 40 + 160 * y / kPageH,
                 200 - 160 * x / kPageW);
    Picture(&s.picture, kPicW, kPicH, false);
    Picture(&s.character, kPicW, kPicH, true);
    Picture(&s.small, kPicW / 2, kPicH / 2, false);
    PictureB(&s.palette, kPicW, kPicH);
    PictureB(&s.smallB, kPicW / 2, kPicH / 2);
    Checkerboard(&s.second, kPicW, kPicH);

    std::printf(
        "32-bit page %s: cells of %d x %d from (%d, %d); each item neutral, toned (200, 90, 30), keyed.\n",
        out.c_str(), kCellW, kCellH, kLeft, kTop);
    const std::vector<Item> colourModes = {{0}, {1}, {2}, {3}, {5}, {9}, {11}, {12}, {13}, {14}, {16}};
    s.Family(kTT, "TT, opaque picture", colourModes);
    s.Family(kTTCharacter, "TT, standing character", colourModes);
    s.Family(kTB, "TB, palette picture", {{0}, {1}, {2}, {3}, {5}, {9}, {11}, {12}, {13}, {16}, {22}, {23}});
    s.Family(kZoomTT, "zoomed TT, 23 x 19 doubled (neutral: the block copy)",
             {{0}, {1}, {3}, {5}, {9}, {11}, {12}, {13}});
    s.Family(kZoomTTSmooth, "zoomed TT, the smoothed double (third cell mirrored: unsmoothed)", {{0}});
    s.Family(kZoomTB, "zoomed TB, 23 x 19 doubled", {{0}, {1}, {3}, {5}, {9}, {11}, {12}, {13}, {23}});
    const std::vector<Item> quads = {{0, kTurned},  {1, kTurned},  {3, kTurned},  {5, kTurned},
                                     {11, kTurned}, {13, kTurned}, {0, kSheared}, {0, kMirrored}};
    s.Family(kQuadTT, "four-corner TT", quads);
    s.Family(kQuadTB, "four-corner TB", quads);
    s.Strips();

    BmpF f;
    const bool ok = IMG_CreateF(&f, kPageW, kPageH) && DRW_ChangeBMP_T2F(&f, &s.page) &&
                    IMG_SaveBmpF(out.c_str(), &f) != 0;
    DSP_InitSprite(kPageW, kPageH);
    return ok;
}
