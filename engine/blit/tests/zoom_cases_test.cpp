// Fixed cases of the scaled blitters with their expected bytes: sampling, clipping remainders, keys and
// alpha, the box reduction and the exact doublers, palette colour changes, interlace, direct span calls, and
// the dispatchers' "no pixels" lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/blit/onto24/zoom.h"
#include "engine/display/simd.h"
#include "engine/display/interlace.h"
#include "platform/system/debug.h"
#include "testkit/draw/blit_ref_ft.h"
#include "testkit/draw/blit_reference.h"
#include "testkit/engine/image_builder.h"

namespace {

using tk::RefPixel;

// Builds a draw that changes nothing but size: brightness at the neutral 128 per channel, key -1
// and no clip box. Mode, level and flags keep DrawParam's own defaults, so a test sets just the
// fields it is about. The source format comes from the ImageRef, which lets one helper serve the
// F, T and B images.
DrawParam Scaled(BmpF* dst, ImageRef src, int dx, int dy, int w, int h, int sx, int sy, int sw, int sh) {
    DrawParam p;
    p.dstFormat = DRW_FMT_F;
    p.dst = ImageRef(dst);
    p.dstPt[0] = {dx, dy};
    p.width = w, p.height = h;
    p.srcFormat = src.type;
    p.src = src;
    p.srcPt[0] = {sx, sy};
    p.srcWidth = sw, p.srcHeight = sh;
    p.colour[0] = {128, 128, 128};
    p.colourKey = -1;
    p.clip = DrawClip::Off();
    return p;
}

RefPixel At(const BmpF& b, int x, int y) {
    return tk::RefGet(b, x, y);
}

// Creates the image at w x h before writing c to each pixel, so a call on an image already in use
// also resets it between two draws.
void Fill(BmpF* b, int w, int h, RefPixel c) {
    IMG_CreateF(b, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) tk::RefPut(*b, x, y, c);
}

// A palette image of w x h pixels, all index `index`, with palette entry `index` = (b, g, r, fourth).
void FlatB(BmpB* b, int w, int h, int index, RefPixel c, uint8_t fourth, bool withAlpha) {
    // Only palette entry `index` is written here, in four bytes per entry. With withAlpha set, the
    // alpha plane keeps whatever IMG_CreateB gave it.
    IMG_CreateB(b, w, h, withAlpha);
    std::memset(b->pixels, index, size_t(w) * h);
    b->palette[index * 4] = c.b, b->palette[index * 4 + 1] = c.g, b->palette[index * 4 + 2] = c.r;
    b->palette[index * 4 + 3] = fourth;
}

TEST(ZoomSampling, EnlargesByThreeInBlocksAndShrinksByTheLeftEdgeOfEachPixel) {
    tk::BlitTablesScope tables;
    {
        BmpF src, dst;
        tk::RandomF(&src, 100, 100, 5);
        IMG_CreateF(&dst, 300, 300);
        // The scale is exactly 3, so each source pixel must cover a 3 x 3 block: target column 299
        // reads source column 299 / 3 = 99, the last one.
        EXPECT_EQ(DRW_DrawZOOM_FF(Scaled(&dst, &src, 0, 0, 300, 300, 0, 0, 100, 100), 0), 1);
        int wrong = 0;
        for (int y = 0; y < 300; y++)
            for (int x = 0; x < 300; x++) wrong += !(At(dst, x, y) == At(src, x / 3, y / 3));
        EXPECT_EQ(wrong, 0);
    }
    {
        // Column c of the source holds (c & 255, c >> 8, 7).
        BmpF src, dst;
        IMG_CreateF(&src, 300, 1);
        // The column number is split over two bytes because 300 columns do not fit in one: column
        // 298 is stored as blue 42 and green 1, and 42 + 256 * 1 gives it back.
        for (int c = 0; c < 300; c++) tk::RefPut(src, c, 0, {uint8_t(c & 255), uint8_t(c >> 8), 7});
        IMG_CreateF(&dst, 200, 1);
        DRW_DrawZOOM_FF(Scaled(&dst, &src, 0, 0, 200, 1, 0, 0, 300, 1), 0);
        // The step is 300 / 200 = 1.5 source columns per target column, rounded down: 0, 1.5, 3,
        // 4.5, 6, 7.5 and 9 give these values. The last column checks that no error builds up
        // along the row: 199 * 1.5 = 298.5, so 298.
        const int expected[] = {0, 1, 3, 4, 6, 7, 9};
        for (int j = 0; j < 7; j++) EXPECT_EQ(At(dst, j, 0).b, expected[j]) << "column " << j;
        EXPECT_EQ(At(dst, 199, 0).b + 256 * At(dst, 199, 0).g, 298);
    }
}

TEST(ZoomSampling, ALeftClipKeepsThePixelsOfTheUnclippedDraw) {
    tk::BlitTablesScope tables;
    BmpF src, whole, clipped;
    tk::RandomF(&src, 13, 7, 21);
    // Both targets are filled from seed 22 and start out identical, so the pixels the draw does
    // not reach also compare equal.
    tk::RandomF(&whole, 40, 12, 22);
    tk::RandomF(&clipped, 40, 12, 22);
    DrawParam p = Scaled(&whole, &src, 0, 1, 31, 9, 0, 0, 13, 7);
    DRW_DrawZOOM_FF(p, 0);
    p.dst = ImageRef(&clipped);
    // Cutting 7 target columns skips 7 * 13 / 31 = 2.93 source columns. The clipper has to carry
    // the fraction on as a remainder; starting at a whole source column instead would shift the
    // sampling of the columns that are left.
    p.clip = DrawClip::Of({7, 0, 40, 12});
    DRW_DrawZOOM_FF(p, 0);
    // A third image from the same seed shows what the columns left of the clip edge held before
    // the draw.
    BmpF untouched;
    tk::RandomF(&untouched, 40, 12, 22);
    for (int y = 0; y < 12; y++)
        for (int x = 0; x < 40; x++)
            ASSERT_EQ(At(clipped, x, y), x < 7 ? At(untouched, x, y) : At(whole, x, y)) << x << ", " << y;
}

// With key -2 the alpha byte decides: 0 keeps the target, 255 copies, and values between blend.
// Any other colour key is compared with all four bytes of the pixel.
TEST(ZoomKeys, ThirtyTwoBitAlphaLeavesBlendsOrCopiesAndTheKeyIncludesTheAlphaByte) {
    tk::BlitTablesScope tables;
    const RefPixel d = {100, 150, 200};
    const struct {
        uint8_t b, g, r, a;
        int32_t key;
        RefPixel expected;
    } cases[] = {
        {40, 50, 60, 0, -2, d},
        {40, 50, 60, 255, -2, {40, 50, 60}},
        // mul(127, d) + p.
        {40,
         50,
         60,
         128,
         -2,
         {uint8_t(100 * 127 / 256 + 40), uint8_t(150 * 127 / 256 + 50), uint8_t(200 * 127 / 256 + 60)}},
        // A key of blue, green and red alone does not match the opaque pixel.
        {40, 50, 60, 255, 40 | 50 << 8 | 60 << 16, {40, 50, 60}},
        {40, 50, 60, 255, int32_t(40u | 50u << 8 | 60u << 16 | 255u << 24), d},
    };
    // For alpha 128 the target keeps 127 / 256 of itself and the stored colour is added unscaled,
    // as it is premultiplied: 100 * 127 / 256 = 49, plus 40 gives 89 for blue; green comes to 74 +
    // 50 = 124 and red to 99 + 60 = 159.
    for (const auto& c : cases) {
        BmpT src;
        BmpF dst;
        IMG_CreateT(&src, 1, 1);
        src.pixels[0] = c.b, src.pixels[1] = c.g, src.pixels[2] = c.r, src.pixels[3] = c.a;
        Fill(&dst, 3, 3, d);
        DrawParam p = Scaled(&dst, &src, 0, 0, 3, 3, 0, 0, 1, 1);
        // A key with alpha 255 in its top byte is a negative int32_t, so the sign of a key alone
        // does not tell a colour from the special values -1, -2 and -3.
        p.colourKey = c.key;
        EXPECT_EQ(DRW_DrawZOOM_FT(p, 0), 1);
        // The single source pixel covers the whole 3 x 3 target, and the centre stands for it.
        EXPECT_EQ(At(dst, 1, 1), c.expected) << "alpha " << int(c.a) << " key " << c.key;
    }
}

// The neutral alpha copy enlarged and reduced in rows that meet every step width of the vector rows (95 =
// 2 x 32 + 16 + 8 + 4 + 3), keys -1 and -2, premultiplied or not, mirrored or not: every level gives the
// plain loops' bytes.
TEST(ZoomKeys, WideAlphaCopyRowsGiveThePlainBytesAtEveryLevel) {
    // The target is 100 x 14 and the draw covers columns 2 to 96 and rows 1 to 12. The border left
    // around it lies inside the comparison, so a vector row that writes past either end is caught
    // as well.
    tk::BlitTablesScope tables;
    for (bool premult : {true, false}) {
        BmpT src;
        tk::MixedAlphaT(&src, 64, 8, 17, premult);
        BmpF base;
        tk::RandomF(&base, 100, 14, 18);
        for (int32_t key : {-1, -2})
            for (uint32_t flags : {0u, 0x30u})
                for (const int sw : {64, 63, 150}) {
                    // 150 is a marker and not a width: std::min keeps the call within the 64
                    // columns of the source, and the next line replaces the size with 40 x 5,
                    // which makes the enlargement 95 / 40 = 2.375 across and 12 / 5 = 2.4 down.
                    DrawParam p = Scaled(nullptr, &src, 2, 1, 95, 12, 0, 0, std::min(sw, 64), 8);
                    if (sw == 150) p.srcWidth = 40, p.srcHeight = 5; // enlarged by more than two
                    p.colourKey = key, p.flags = flags;
                    BmpF want;
                    IMG_CopyF(&want, &base);
                    p.dst = ImageRef(&want);
                    // The plain loops give the reference bytes, so the limit must be lowered
                    // before this draw.
                    DRW_SetSimdLimit(DRW_SIMD_PLAIN);
                    DRW_DrawZOOM_FT(p, 0);
                    // Only levels the processor has are tried. On one below SSSE3 the loop body
                    // does not run.
                    for (int lv = DRW_SIMD_SSSE3; lv <= DRW_SimdDetected(); lv++) {
                        BmpF got;
                        IMG_CopyF(&got, &base);
                        p.dst = ImageRef(&got);
                        DRW_SetSimdLimit(lv);
                        DRW_DrawZOOM_FT(p, 0);
                        // The limit outlives this draw, and ASSERT_EQ leaves the test at once on a
                        // mismatch. Raising it again before the comparison keeps a failure here
                        // from slowing or changing the tests that follow.
                        DRW_SetSimdLimit(DRW_SIMD_AVX512);
                        ASSERT_EQ(0, std::memcmp(got.pixels, want.pixels, IMG_SizeF(&got)))
                            << "premult " << premult << " key " << key << " flags " << flags << " source "
                            << sw << " level " << lv;
                    }
                }
    }
}

TEST(ZoomKeys, MonoOfAColourBrighterThanItsAlphaStaysInRange) {
    // A stored colour above its alpha (not premultiplied) makes the un-premultiplied sum exceed 255; it is
    // held there: d = mul(245, d) + mul(10, light(200, 255)).
    tk::BlitTablesScope tables;
    BmpT src;
    BmpF dst;
    IMG_CreateT(&src, 1, 1);
    src.pixels[0] = src.pixels[1] = src.pixels[2] = 255, src.pixels[3] = 10;
    Fill(&dst, 2, 2, {100, 100, 100});
    DrawParam p = Scaled(&dst, &src, 0, 0, 2, 2, 0, 0, 1, 1);
    // Mode 12 is Mono; level 128 is halfway between grey and the source colour, and brightness 200
    // lies above the neutral 128.
    p.colourKey = -2, p.mode = 12, p.level = 128, p.colour[0] = {200, 200, 200};
    DRW_DrawZOOM_FT(p, 0);
    // 100 * 245 / 256 = 95 and 10 * 255 / 256 = 9, so 104 is expected in each channel. Each
    // product is rounded down on its own before the sum.
    const uint8_t v = uint8_t(100 * 245 / 256 + 10 * 255 / 256);
    EXPECT_EQ(At(dst, 1, 1), (RefPixel{v, v, v}));
}

// The factor is the source size over the target size in whole numbers: 640 / 320 = 2, 640 / 640 =
// 1, and 640 / 1280 = 0, which draws nothing. The last case has a good factor but moves one
// channel to 129, and that alone stops the draw.
TEST(ZoomReduce, KeyMinusThreeAveragesWholeBlocksOnlyWhenShrinkingAtNeutralBrightness) {
    tk::BlitTablesScope tables;
    BmpF src;
    tk::RandomF(&src, 640, 480, 31);
    const struct {
        int w, h;
        int tone;
        int factor; // 0: nothing drawn
    } cases[] = {{320, 240, 128, 2}, {640, 480, 128, 1}, {1280, 960, 128, 0}, {320, 240, 129, 0}};
    for (const auto& c : cases) {
        BmpF dst;
        // (1, 2, 3) marks pixels that were not drawn; the cases with factor 0 expect it to survive
        // everywhere.
        Fill(&dst, c.w, c.h, {1, 2, 3});
        DrawParam p = Scaled(&dst, &src, 0, 0, c.w, c.h, 0, 0, 640, 480);
        p.colourKey = -3;
        p.colour[0] = {c.tone, 128, 128};
        // The dispatcher reports 1 even where nothing is drawn, so the return value cannot tell
        // the cases apart and the pixels have to.
        EXPECT_EQ(DRW_DrawZOOM_FF(p, 0), 1);
        int wrong = 0;
        // Steps of 7 and 5 check a spread of pixels and keep the largest case cheap.
        for (int y = 0; y < c.h; y += 7)
            for (int x = 0; x < c.w; x += 5) {
                RefPixel e = {1, 2, 3};
                if (c.factor) {
                    int s[3] = {0, 0, 0};
                    // k walks the block row by row: k % factor is the column and k / factor the
                    // row. At factor 2, target pixel (5, 7) averages source pixels (10, 14), (11,
                    // 14), (10, 15) and (11, 15), and the sum over 4 is rounded down.
                    for (int k = 0; k < c.factor * c.factor; k++) {
                        const RefPixel q = At(src, x * c.factor + k % c.factor, y * c.factor + k / c.factor);
                        s[0] += q.b, s[1] += q.g, s[2] += q.r;
                    }
                    const int n = c.factor * c.factor;
                    e = {uint8_t(s[0] / n), uint8_t(s[1] / n), uint8_t(s[2] / n)};
                }
                wrong += !(At(dst, x, y) == e);
            }
        EXPECT_EQ(wrong, 0) << c.w << " x " << c.h << " at " << c.tone;
    }
}

// Calls the reduction directly with a rectangle of unequal scales. The factor follows the width,
// and the height has to limit the rows: without that limit, rows 4 to 6 of the target would be
// overwritten.
TEST(ZoomReduce, TheBlockGridStaysInsideTheDestinationRectangle) {
    tk::BlitTablesScope tables;
    BmpF src, dst;
    tk::RandomF(&src, 12, 12, 41);
    Fill(&dst, 8, 8, {9, 9, 9});
    // Factor 12 / 6 = 2 gives six block rows; the rectangle is three high.
    EXPECT_EQ(DRW_DrawZOOM_FF_Reduce(&dst, 1, 1, 6, 3, &src, 0, 0, 12, 12, -3, 128, 128, 128), 1);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            const bool inside = x >= 1 && x < 7 && y >= 1 && y < 4;
            if (!inside) {
                EXPECT_EQ(At(dst, x, y), (RefPixel{9, 9, 9})) << x << ", " << y;
            }
        }
    // Called directly, the function returns 0 for a scale it refuses, unlike the dispatcher: here
    // a width of 0, and on the next line a width of 13, which is wider than the 12 source columns
    // and gives factor 0.
    EXPECT_EQ(DRW_DrawZOOM_FF_Reduce(&dst, 0, 0, 0, 3, &src, 0, 0, 12, 12, -3, 128, 128, 128), 0);
    EXPECT_EQ(DRW_DrawZOOM_FF_Reduce(&dst, 0, 0, 13, 3, &src, 0, 0, 12, 12, -3, 128, 128, 128), 0);
}

TEST(ZoomDouble, PaletteImagesAtTwiceTheSizeSmoothOrFillBlocksAndIgnoreTheMirror) {
    tk::BlitTablesScope tables;
    // Indices 0..11 in a 4 x 3 image; entry i = (10 i, 20 + i, 200 - i).
    BmpB src;
    IMG_CreateB(&src, 4, 3, false);
    for (int i = 0; i < 12; i++) {
        src.pixels[i] = uint8_t(i);
        src.palette[i * 4] = uint8_t(10 * i), src.palette[i * 4 + 1] = uint8_t(20 + i);
        src.palette[i * 4 + 2] = uint8_t(200 - i);
    }
    // Reads the expected colour through the palette; the row length of 4 is the image width.
    auto colour = [&](int x, int y) {
        const uint8_t* c = src.palette + src.pixels[y * 4 + x] * 4;
        return RefPixel{c[0], c[1], c[2]};
    };
    {
        BmpF dst;
        Fill(&dst, 8, 6, {1, 1, 1});
        DrawParam p = Scaled(&dst, &src, 0, 0, 8, 6, 0, 0, 4, 3);
        // The flag is set and the expected colours are still unmirrored: at exactly twice the size
        // the palette draw goes its own way and takes no notice of it.
        p.flags = DRW_FLIP_X;
        DRW_DrawZOOM_FB(p, 0);
        for (int y = 0; y < 6; y++)
            for (int x = 0; x < 8; x++) ASSERT_EQ(At(dst, x, y), colour(x / 2, y / 2)) << x << ", " << y;
    }
    {
        BmpF dst;
        Fill(&dst, 8, 6, {1, 1, 1});
        DrawParam p = Scaled(&dst, &src, 0, 0, 8, 6, 0, 0, 4, 3);
        // Key -3 picks smoothing in place of block filling. It needs a source row above and below,
        // so source rows 0 and 2 are skipped and target rows 0, 1, 4 and 5 keep their fill.
        p.colourKey = -3;
        DRW_DrawZOOM_FB(p, 0);
        for (int x = 0; x < 8; x++)
            for (int y : {0, 1, 4, 5}) EXPECT_EQ(At(dst, x, y), (RefPixel{1, 1, 1})) << x << ", " << y;
        // Source row 1: the left neighbour of column 0 is the edge pixel itself.
        auto mix = [](RefPixel c, RefPixel v, RefPixel h) {
            // The pixel counts twice and its vertical and horizontal neighbours once each, so the
            // weights add up to 4 and the shift divides by them.
            return RefPixel{uint8_t((2 * c.b + v.b + h.b) >> 2), uint8_t((2 * c.g + v.g + h.g) >> 2),
                            uint8_t((2 * c.r + v.r + h.r) >> 2)};
        };
        // Each of the four target pixels of a source pixel looks towards its own corner: upper
        // ones use the row above, lower ones the row below, left ones the column before, right
        // ones the column after. Blue at (0, 2) is (2 * 40 + 0 + 40) >> 2 = 30; at (6, 3) it is (2
        // * 70 + 110 + 60) >> 2 = 77.
        EXPECT_EQ(At(dst, 0, 2), mix(colour(0, 1), colour(0, 0), colour(0, 1)));
        EXPECT_EQ(At(dst, 1, 2), mix(colour(0, 1), colour(0, 0), colour(1, 1)));
        EXPECT_EQ(At(dst, 6, 3), mix(colour(3, 1), colour(3, 2), colour(2, 1)));
        // On the right edge the missing neighbour is again the pixel itself.
        EXPECT_EQ(At(dst, 7, 3), mix(colour(3, 1), colour(3, 2), colour(3, 1)));
    }
    {
        // A flat area stays flat.
        BmpB flat;
        BmpF dst;
        FlatB(&flat, 5, 5, 3, {40, 80, 120}, 255, false);
        Fill(&dst, 10, 10, {1, 1, 1});
        DrawParam p = Scaled(&dst, &flat, 0, 0, 10, 10, 0, 0, 5, 5);
        p.colourKey = -3;
        DRW_DrawZOOM_FB(p, 0);
        // Rows 2 to 7 come from source rows 1 to 3, the ones with a neighbour on both sides. With
        // equal colours the sum is 4c and the shift gives c back exactly.
        for (int y = 2; y < 8; y++)
            for (int x = 0; x < 10; x++) EXPECT_EQ(At(dst, x, y), (RefPixel{40, 80, 120}));
    }
}

TEST(ZoomDouble, TheUncalledTwentyFourBitDoublerTonesTheSmoothedResult) {
    tk::BlitTablesScope tables;
    BmpF src, dst;
    Fill(&src, 3, 3, {100, 50, 0});
    tk::RefPut(src, 1, 1, {200, 50, 0});
    Fill(&dst, 6, 6, {1, 1, 1});
    // This doubler takes no target size, as it follows from the 3 x 3 source. The last of the
    // three brightness levels belongs to blue.
    EXPECT_EQ(DRW_DrawZOOM_FF_Double(&dst, 0, 0, &src, 0, 0, 3, 3, -3, 128, 128, 64), 1);
    // Source row 0 has no row above it, so with key -3 its target rows stay as they were.
    EXPECT_EQ(At(dst, 0, 0), (RefPixel{1, 1, 1}));
    // (2 * 200 + 100 + 100) >> 2 = 150, then blue at level 64 halves it.
    EXPECT_EQ(At(dst, 2, 2), (RefPixel{75, 50, 0}));
    // With key -1 the blocks are filled without smoothing, and the border rows are drawn too: (3,
    // 3) comes from source (1, 1) and (5, 5) from source (2, 2).
    EXPECT_EQ(DRW_DrawZOOM_FF_Double(&dst, 0, 0, &src, 0, 0, 3, 3, -1, 128, 128, 128), 1);
    EXPECT_EQ(At(dst, 3, 3), (RefPixel{200, 50, 0}));
    EXPECT_EQ(At(dst, 5, 5), (RefPixel{100, 50, 0}));
}

TEST(ZoomPalette, ColourChangesGoThroughTheWorkingPalette) {
    tk::BlitTablesScope tables;
    // Grey of (B 10, G 20, R 30): (77 * 30 + 28 * 20 + 151 * 10) >> 8 = 17.
    const struct {
        int mode, level;
        int tone;
        RefPixel expected;
    } cases[] = {
        {9, 0, 128, {245, 235, 225}},
        {12, 0, 128, {17, 17, 17}},
        {12, 256, 128, {10, 20, 30}},
        // Mono at 256 is Copy with brightness: the palette rule (c * 64) >> 7.
        {12, 256, 64, {5, 10, 15}},
        {9, 0, 64, {250, 245, 240}},
    };
    // Brightness is applied before negation, as the last case shows: blue 10 at level 64 becomes
    // 5, and 255 - 5 = 250. The other order would give (245 * 64) >> 7 = 122.
    for (const auto& c : cases) {
        BmpB src;
        BmpF dst;
        FlatB(&src, 2, 2, 7, {10, 20, 30}, 0, false);
        // The colour change must happen in a copy. The 256 entries of 4 bytes are saved here and
        // compared after the draw, because a changed source palette would spoil each later draw of
        // the same image.
        const std::vector<uint8_t> palette(src.palette, src.palette + 1024);
        Fill(&dst, 4, 4, {0, 0, 0});
        // Two to three is not an exact doubling, so the draw stays clear of the doublers and
        // reaches the spans of the mode.
        DrawParam p = Scaled(&dst, &src, 0, 0, 3, 3, 0, 0, 2, 2);
        p.mode = uint16_t(c.mode), p.level = uint16_t(c.level), p.colour[0] = {c.tone, c.tone, c.tone};
        EXPECT_EQ(DRW_DrawZOOM_FB(p, 0), 1);
        EXPECT_EQ(At(dst, 1, 1), c.expected) << "mode " << c.mode << " level " << c.level;
        EXPECT_EQ(std::vector<uint8_t>(src.palette, src.palette + 1024), palette);
    }
}

// Without an alpha plane, key -2 takes the palette entry's fourth byte as alpha. The colour is
// scaled by it here, unlike in a 32-bit image: at 128, blue is 100 * 127 / 256 + 10 * 128 / 256 =
// 49 + 5 = 54.
TEST(ZoomPalette, KeyMinusTwoWithoutAnAlphaPlaneReadsThePaletteColoursFourthByte) {
    tk::BlitTablesScope tables;
    const struct {
        int mode;
        uint8_t fourth;
        RefPixel expected;
    } cases[] = {
        {0, 0, {100, 100, 100}},
        {0, 255, {10, 20, 30}},
        {0,
         128,
         {uint8_t(100 * 127 / 256 + 10 * 128 / 256), uint8_t(100 * 127 / 256 + 20 * 128 / 256),
          uint8_t(100 * 127 / 256 + 30 * 128 / 256)}},
        // Negation keeps the colour's own fourth byte.
        {9, 0, {100, 100, 100}},
        {9, 255, {245, 235, 225}},
    };
    // The two negated cases show that the fourth byte is left out of the negation: were it
    // inverted with the colour, 0 would draw and 255 would not.
    for (const auto& c : cases) {
        BmpB src;
        BmpF dst;
        FlatB(&src, 2, 2, 7, {10, 20, 30}, c.fourth, false);
        Fill(&dst, 4, 4, {100, 100, 100});
        DrawParam p = Scaled(&dst, &src, 0, 0, 3, 3, 0, 0, 2, 2);
        p.colourKey = -2, p.mode = uint16_t(c.mode);
        DRW_DrawZOOM_FB(p, 0);
        EXPECT_EQ(At(dst, 1, 1), c.expected) << "mode " << c.mode << " fourth byte " << int(c.fourth);
    }
}

// Rows are counted in the target and not from the top of the rectangle: it starts at row 1, and
// with phase 0 the copy draws rows 2 and 4.
TEST(ZoomInterlace, CopySkipsRowsWhileAddDrawsEveryRow) {
    tk::BlitTablesScope tables;
    BmpF src;
    Fill(&src, 2, 2, {50, 50, 50});
    for (int mode : {0, 1}) {
        BmpF dst;
        Fill(&dst, 4, 6, {10, 10, 10});
        DrawParam p = Scaled(&dst, &src, 0, 1, 4, 5, 0, 0, 2, 2);
        p.mode = uint16_t(mode);
        // The phase is not part of DrawParam but shared state of the display, so it has to be set
        // before the draw that depends on it.
        DRW_SetInterlacePhase(0);
        DRW_DrawZOOM_FF(p, 1);
        // Mode 1 adds: 10 + 50 = 60.
        const RefPixel drawn = mode == 0 ? RefPixel{50, 50, 50} : RefPixel{60, 60, 60};
        for (int y = 1; y < 6; y++) {
            const bool even = y % 2 == 0;
            EXPECT_EQ(At(dst, 2, y), (mode == 1 || even ? drawn : RefPixel{10, 10, 10}))
                << "mode " << mode << " row " << y;
        }
        Fill(&dst, 4, 6, {10, 10, 10});
        // The same draw with interlace 0 must fill every row of the rectangle in both modes.
        DRW_DrawZOOM_FF(p, 0);
        for (int y = 1; y < 6; y++) EXPECT_EQ(At(dst, 2, y), drawn);
    }
}

TEST(ZoomDirectSpans, NothingIsDrawnForAnEmptyScaleOrRectangle) {
    tk::BlitTablesScope tables;
    BmpF src, dst;
    BmpB pal;
    tk::RandomF(&src, 8, 8, 3);
    tk::RandomB(&pal, 8, 8, false, 4);
    tk::RandomF(&dst, 8, 8, 5);
    const std::vector<uint8_t> before(dst.pixels, dst.pixels + 8 * 8 * 3);
    const PaletteSource view = DRW_PaletteSourceOf(pal);
    // W0 x H0 and S0 x T0 are the full target and source sizes that give the scale, apart from the
    // rectangle w x h to be drawn. The cases put a zero or negative value in the scale, the
    // rectangle or both; a span has to stop before it divides by such a size.
    const struct {
        int w, h, W0, H0, S0, T0;
    } cases[] = {
        {0, 4, 0, 4, 8, 8}, {4, 4, 4, 0, 8, 8}, {4, 4, 4, 4, 0, 8}, {4, 4, 4, 4, 8, -1}, {4, -2, 4, 4, 8, 8}};
    for (const auto& c : cases) {
        DrawParam p = Scaled(&dst, &src, 0, 0, c.w, c.h, 0, 0, 8, 8);
        // A level above 0 makes sure Blend stays idle because of the rectangle or scale, not
        // because of its level.
        p.level = 64;
        EXPECT_EQ(DRW_DrawZOOM_FF_Copy(&p, c.W0, c.H0, c.S0, c.T0, 0, 0, 0), 1);
        EXPECT_EQ(DRW_DrawZOOM_FF_Blend(&p, c.W0, c.H0, c.S0, c.T0, 0, 0, 0), 1);
        p.colourKey = -3;
        EXPECT_EQ(DRW_DrawZOOM_FF_Copy(&p, c.W0, c.H0, c.S0, c.T0, 0, 0, 0), 1);
        // The palette spans get their pixels and colours as a separate view, so the same
        // parameters can be passed on.
        EXPECT_EQ(DRW_DrawZOOM_FB_Copy(&p, c.W0, c.H0, c.S0, c.T0, 0, 0, view), 1);
        EXPECT_EQ(DRW_DrawZOOM_FB_Blend(&p, c.W0, c.H0, c.S0, c.T0, 0, 0, view), 1);
    }
    EXPECT_EQ(std::vector<uint8_t>(dst.pixels, dst.pixels + 8 * 8 * 3), before);
}

// The level spans called directly, without a dispatcher's level rule in front: level 0 leaves the target
// as it was, a level between draws into it.
TEST(ZoomDirectSpans, TheLevelSpansDrawNothingAtLevelZero) {
    tk::BlitTablesScope tables;
    BmpF srcF, base;
    BmpT srcT;
    tk::RandomF(&srcF, 8, 8, 3);
    tk::RandomT(&srcT, 8, 8, 4);
    tk::RandomF(&base, 8, 8, 5);
    using Span = int32_t (*)(const DrawParam*);
    // The lambdas bring the spans to one signature: the FF spans take an interlace step as last
    // argument, which the FT spans do not have.
    const struct {
        const char* name;
        ImageRef src;
        Span draw;
    } spans[] = {
        {"FF Blend", &srcF, [](const DrawParam* p) { return DRW_DrawZOOM_FF_Blend(p, 8, 8, 8, 8, 0, 0, 0); }},
        {"FF Mesh", &srcF, [](const DrawParam* p) { return DRW_DrawZOOM_FF_Mesh(p, 8, 8, 8, 8, 0, 0, 0); }},
        {"FT Blend", &srcT, [](const DrawParam* p) { return DRW_DrawZOOM_FT_Blend(p, 8, 8, 8, 8, 0, 0); }},
        {"FT Mesh", &srcT, [](const DrawParam* p) { return DRW_DrawZOOM_FT_Mesh(p, 8, 8, 8, 8, 0, 0); }},
    };
    const std::vector<uint8_t> before(base.pixels, base.pixels + 8 * 8 * 3);
    for (const auto& s : spans)
        for (const uint16_t level : {0, 64}) {
            BmpF dst;
            IMG_CopyF(&dst, &base);
            // A scale of one to one over the whole target, so any drawing at all shows in the
            // comparison.
            DrawParam p = Scaled(&dst, s.src, 0, 0, 8, 8, 0, 0, 8, 8);
            p.level = level;
            EXPECT_EQ(s.draw(&p), 1) << s.name;
            const bool same = std::vector<uint8_t>(dst.pixels, dst.pixels + 8 * 8 * 3) == before;
            // Level 64 is the counterpart that proves the span does draw with these arguments;
            // without it, a span that never draws would pass.
            EXPECT_EQ(same, level == 0) << s.name << " level " << level;
        }
}

TEST(ZoomDirectSpans, ARectangleOutsideItsImagesDrawsOnlyThePixelsInside) {
    // A direct caller that breaks its promise: the destination crosses the target's right edge and the
    // source rectangle runs past the image. Only pixels with both ends inside are drawn, as mapped.
    tk::BlitTablesScope tables;
    BmpF src, dst;
    tk::RandomF(&src, 6, 6, 8);
    Fill(&dst, 8, 8, {1, 2, 3});
    // Target columns 4 to 7 map to source columns 2 to 5. Rows 0 and 1 map to source rows 4 and 5,
    // and row 2 would need row 6, which a 6 x 6 image does not have. So 4 x 2 pixels are drawn.
    DrawParam p = Scaled(&dst, &src, 4, -2, 8, 8, 2, 2, 8, 8);
    EXPECT_EQ(DRW_DrawZOOM_FF_Copy(&p, 8, 8, 8, 8, 0, 0, 0), 1);
    for (int y = 0; y < 8; y++)
        for (int x = 0; x < 8; x++) {
            // The mapping keeps the rectangle's own origin at (4, -2); moving the origin to the
            // first visible pixel would shift the source.
            const int u = 2 + x - 4, v = 2 + y + 2;
            const bool drawn = x >= 4 && u < 6 && v < 6;
            EXPECT_EQ(At(dst, x, y), (drawn ? At(src, u, v) : RefPixel{1, 2, 3})) << x << ", " << y;
        }
}

TEST(ZoomDirectSpans, HostileRectanglesScalesAndRemaindersStayInsideBothImages) {
    // Seeded calls of every span and dispatcher with extreme positions, sizes and remainders; the memory
    // checkers of the test build catch any access outside the images.
    tk::BlitTablesScope tables;
    BmpF dst, srcF;
    BmpT srcT;
    BmpB srcB;
    tk::RandomF(&dst, 9, 7, 1);
    tk::RandomF(&srcF, 5, 4, 2);
    tk::RandomT(&srcT, 5, 4, 3);
    tk::RandomB(&srcB, 5, 4, true, 4);
    const PaletteSource view = DRW_PaletteSourceOf(srcB);
    // Sizes around those of the small images meet the edges, while the extreme values make sums
    // and products that do not fit in 32 bits if computed carelessly.
    const int32_t values[] = {INT32_MIN, -100000, -9, -3, -1, 0, 1, 2, 3, 4, 5, 8, 11, 100000, INT32_MAX};
    // The seed is fixed and numbers are reduced with %, since std::mt19937 gives the same sequence
    // on every standard library and the standard distributions do not.
    std::mt19937 rng(77);
    auto any = [&] { return values[rng() % std::size(values)]; };
    for (int n = 0; n < 4000; n++) {
        const int32_t dx = any(), dy = any(), w = any(), h = any(), sx = any(), sy = any(), sw = any(),
                      sh = any();
        DrawParam p = Scaled(&dst, &srcF, dx, dy, w, h, sx, sy, sw, sh);
        p.flags = uint32_t(rng() % 4) << 4;
        // The ranges reach past the normal ones on purpose: levels up to 299, brightness from -20
        // to 279, keys from -3 to 1.
        p.level = uint16_t(rng() % 300);
        p.colourKey = int32_t(rng() % 5) - 3;
        p.colour[0] = {int32_t(rng() % 300) - 20, 128, int32_t(rng() % 256)};
        p.mode = uint16_t(rng() % 14);
        p.clip = rng() % 2 ? DrawClip::Off() : DrawClip::Of({any(), any(), any(), any()});
        const int32_t W0 = any(), H0 = any(), S0 = any(), T0 = any(), fx = any(), fy = any();
        EXPECT_EQ(DRW_DrawZOOM_FF(p, int32_t(rng() % 3)), 1);
        // The lookup gives either an interlaced span with one more argument or a plain one, so the
        // right member has to be chosen before the call.
        EXPECT_EQ(DRW_ZoomSpanFF(p.mode).interlaced
                      ? DRW_ZoomSpanFF(p.mode).interlaced(&p, W0, H0, S0, T0, fx, fy, 1)
                      : DRW_ZoomSpanFF(p.mode).plain(&p, W0, H0, S0, T0, fx, fy),
                  1);
        // Format and image must change together. The other fields stay, so the three families meet
        // the same rectangles.
        p.srcFormat = DRW_FMT_T, p.src = ImageRef(&srcT);
        EXPECT_EQ(DRW_DrawZOOM_FT(p, 0), 1);
        EXPECT_EQ(DRW_ZoomSpanFT(p.mode)(&p, W0, H0, S0, T0, fx, fy), 1);
        p.srcFormat = DRW_FMT_B, p.src = ImageRef(&srcB);
        EXPECT_EQ(DRW_DrawZOOM_FB(p, 0), 1);
        EXPECT_EQ(DRW_ZoomSpanFB(p.mode)(&p, W0, H0, S0, T0, fx, fy, view), 1);
        DRW_DrawZOOM_FB_Double(&dst, dx, dy, view, sx, sy, sw, sh, p.colourKey);
        DRW_DrawZOOM_FF_Double(&dst, dx, dy, &srcF, sx, sy, sw, sh, p.colourKey, 128, 128, 128);
        // The remainder keeps the sign of w and h, so sizes here run from negative through 0 to
        // small positive ones. The result is not checked, because the function may refuse a scale.
        DRW_DrawZOOM_FF_Reduce(&dst, dx, dy, w % 50, h % 50, &srcF, sx, sy, sw, sh, -3, 128, 128, 128);
    }
}

// A missing target and a missing source each return 0 and write one line with the dispatcher's
// name. A draw that merely has nothing to show returns 1 and writes nothing.
TEST(ZoomDispatch, TargetsOrSourcesWithoutPixelsAreReportedByName) {
    tk::BlitTablesScope tables;
    BmpF dst, emptyF, srcF;
    BmpT emptyT, srcT;
    BmpB emptyB, srcB;
    IMG_CreateF(&dst, 4, 4);
    IMG_CreateF(&srcF, 2, 2);
    IMG_CreateT(&srcT, 2, 2);
    IMG_CreateB(&srcB, 2, 2, false);
    const struct {
        const char* name;
        int32_t (*draw)(DrawParam, int32_t);
        ImageRef src, empty;
    } cases[] = {
        {"DRW_DrawZOOM_FT", DRW_DrawZOOM_FT, ImageRef(&srcT), ImageRef(&emptyT)},
        {"DRW_DrawZOOM_FF", DRW_DrawZOOM_FF, ImageRef(&srcF), ImageRef(&emptyF)},
        {"DRW_DrawZOOM_FB", DRW_DrawZOOM_FB, ImageRef(&srcB), ImageRef(&emptyB)},
    };
    for (const auto& c : cases) {
        plat::ScopedDebugCapture capture;
        // emptyF was never created, so it has no pixels. The expected line says that there is no
        // drawing area; the one for an empty source says that there is no image area.
        EXPECT_EQ(c.draw(Scaled(&emptyF, c.src, 0, 0, 4, 4, 0, 0, 2, 2), 0), 0);
        EXPECT_EQ(capture.Text(), std::string("描画領域がありません[") + c.name + "]\n");
        // Clearing between the draws lets each comparison see the text of one draw alone.
        capture.Clear();
        EXPECT_EQ(c.draw(Scaled(&dst, c.empty, 0, 0, 4, 4, 0, 0, 2, 2), 0), 0);
        EXPECT_EQ(capture.Text(), std::string("画像領域がありません[") + c.name + "]\n");
        capture.Clear();
        // Clipped to nothing, or Blend at level 0: handled, silently.
        EXPECT_EQ(c.draw(Scaled(&dst, c.src, 9, 0, 4, 4, 0, 0, 2, 2), 0), 1);
        DrawParam blend = Scaled(&dst, c.src, 0, 0, 4, 4, 0, 0, 2, 2);
        blend.mode = 11;
        EXPECT_EQ(c.draw(blend, 0), 1);
        EXPECT_EQ(capture.Text(), "");
    }
}

} // namespace
