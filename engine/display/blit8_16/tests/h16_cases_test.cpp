// The 16-bit blitters' edge cases with their expected pixels, and their span tables against the support
// matrix.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/blit/drawmode.h"
#include "engine/display/blit8_16/hb.h"
#include "engine/display/blit8_16/hh.h"
#include "engine/display/blit8_16/zoom_h.h"
#include "engine/display/clip.h"
#include "engine/display/tables.h"
#include "testkit/draw/blit_ref_ft.h"
#include "testkit/engine/image_builder.h"

namespace {

// Rows are width pixels apart and nothing checks the range: an x past the width reads from the
// next row.
uint16_t Px(const BmpH& b, int x, int y) {
    return b.pixels[size_t(y) * b.width + x];
}

// Sets every pixel of the buffer, so a later check on an untouched pixel has a known value to
// compare with.
void Fill(BmpH* b, uint16_t v) {
    for (size_t i = 0; i < IMG_PixelsH(b); i++) b->pixels[i] = v;
}

// Builds an unscaled record, with the source and target rectangles the same size. The source
// format comes from the image reference, so one helper serves 16-bit and palette sources. Tests
// then overwrite single fields, such as srcWidth for a scaled draw, before drawing.
DrawParam Plain(BmpH* dst, ImageRef src, int dx, int dy, int w, int h, int mode, int level,
                int32_t key = -1) {
    // The clip, flags and source point keep the record's defaults, so a test that needs them sets
    // them afterwards.
    DrawParam p;
    p.dstFormat = DRW_FMT_H;
    p.dst = dst;
    p.srcFormat = src.type;
    p.src = src;
    p.dstPt[0] = {dx, dy};
    p.width = p.srcWidth = w;
    p.height = p.srcHeight = h;
    // 128 in each channel is the neutral brightness, at which the copies below return source
    // pixels unchanged.
    p.colour[0] = {128, 128, 128};
    p.colourKey = key;
    p.mode = uint16_t(mode);
    p.level = uint16_t(level);
    return p;
}

// A named check. The name is attached to each failure inside it, and the check builds its own
// images, so cases share only the globals set by the test.
struct Case {
    const char* name;
    std::function<void()> check;
};

constexpr uint16_t kGrey = 0x4210; // 16, 16, 16 in 5-5-5
constexpr uint16_t kRed = 0x7C00;

// Runs a table of small hand-worked draws. The screen box, the span sizes and the blit tables are
// set up once around them and put back at the end.
TEST(H16Cases, EdgeCasesDrawTheirPixels) {
    tk::BlitTablesScope tables;
    const int32_t spanW = ScreenSpanWidth, spanH = ScreenSpanHeight;
    // Wider than the widest target used here, 800 columns, so the screen box cuts none of the
    // cases short.
    ScreenClipBox = {0, 0, 900, 400};
    const std::vector<Case> cases = {
        {"blend at 7 draws nothing, at 8 weighs the source 1/32, at 256 copies",
         [] {
             BmpH d, s;
             IMG_CreateH(&d, 3, 1, false);
             IMG_CreateH(&s, 1, 1, false);
             Fill(&d, 0);
             s.pixels[0] = 0x7FFF;
             // The weight is the level shifted right by 3, out of 32: level 7 gives 0, level 8
             // gives 1 and level 256 gives 32, a full copy. Each draw goes to its own column.
             DRW_DrawBMP_HH(Plain(&d, &s, 0, 0, 1, 1, 11, 7));
             DRW_DrawBMP_HH(Plain(&d, &s, 1, 0, 1, 1, 11, 8));
             DRW_DrawBMP_HH(Plain(&d, &s, 2, 0, 1, 1, 11, 256));
             EXPECT_EQ(Px(d, 0, 0), 0);
             EXPECT_EQ(Px(d, 1, 0), 0); // 31/32 of 0 plus 1/32 of 31 is below one step
             EXPECT_EQ(Px(d, 2, 0), 0x7FFF);
             // Over black, the 1/32 step rounds away, so the draw is repeated with black over
             // white, where 31 * 31 / 32 comes to 30 and the change shows.
             Fill(&d, 0x7FFF);
             s.pixels[0] = 0;
             DRW_DrawBMP_HH(Plain(&d, &s, 1, 0, 1, 1, 11, 8));
             EXPECT_EQ(Px(d, 1, 0), DRW_MixH(0x7FFF, 31, 0, 1)); // 30 in each channel
             EXPECT_EQ(Px(d, 1, 0), (30 << 10) | (30 << 5) | 30);
         }},
        {"mesh 1-15 draws nothing and 16 draws row 0 column 3 of each cell; a left clip shifts the cells",
         [] {
             BmpH d, s;
             IMG_CreateH(&d, 8, 8, false);
             IMG_CreateH(&s, 9, 8, false);
             // Every source pixel is non-zero and different, so a drawn pixel stands out from the
             // cleared target and tells which source pixel it came from.
             for (size_t i = 0; i < IMG_PixelsH(&s); i++) s.pixels[i] = uint16_t(i + 1);
             Fill(&d, 0);
             DRW_DrawBMP_HH(Plain(&d, &s, 0, 0, 8, 8, 13, 15));
             for (size_t i = 0; i < IMG_PixelsH(&d); i++) ASSERT_EQ(d.pixels[i], 0);
             DRW_DrawBMP_HH(Plain(&d, &s, 0, 0, 8, 8, 13, 16));
             // Level 16 opens one pixel of each 4 x 4 cell. The source rows are 9 pixels apart and
             // the target's 8, hence y * 9 + x for the expected value.
             for (int y = 0; y < 8; y++)
                 for (int x = 0; x < 8; x++)
                     EXPECT_EQ(Px(d, x, y), (y % 4 == 0 && x % 4 == 3) ? s.pixels[y * 9 + x] : 0)
                         << x << "," << y;
             Fill(&d, 0);
             // The rectangle starts one column left of the target, so the clip drops source column
             // 0 and the first drawn column shows source column 1.
             DrawParam p = Plain(&d, &s, -1, 0, 9, 8, 13, 16);
             p.clip = DrawClip::Of({0, 0, 8, 8});
             DRW_DrawBMP_HH(p);
             // Counted from the first drawn column, which shows source column 1.
             EXPECT_EQ(Px(d, 3, 0), s.pixels[4]);
             // If the cells were counted from the unclipped rectangle, its column 3 would land
             // here, on target column 2.
             EXPECT_EQ(Px(d, 2, 0), 0);
         }},
        {"alphas 0, 0, 0, 255 as a group darken three targets, as single pixels leave them",
         [] {
             BmpH d, s;
             IMG_CreateH(&d, 4, 2, false);
             IMG_CreateH(&s, 4, 2, true);
             Fill(&d, kGrey);
             // The transparent pixels are black, so blending one in with even a small weight
             // darkens the grey target below it.
             const uint8_t a[4] = {0, 0, 0, 255};
             for (int i = 0; i < 8; i++) {
                 s.alpha[i] = a[i % 4];
                 s.pixels[i] = a[i % 4] ? kRed : 0;
             }
             // Four pixels wide, the row is handled as one group, and the three zero-alpha targets
             // drop from 16 to 15 in each channel. The opaque pixel replaces its target.
             DRW_DrawBMP_HH(Plain(&d, &s, 0, 0, 4, 1, 0, 0, -2));
             for (int x = 0; x < 3; x++) EXPECT_EQ(Px(d, x, 0), (15 << 10) | (15 << 5) | 15);
             EXPECT_EQ(Px(d, 3, 0), kRed);
             // Three pixels do not make a group. They are drawn singly, and zero alpha leaves the
             // target exactly as it was.
             DRW_DrawBMP_HH(Plain(&d, &s, 0, 1, 3, 1, 0, 0, -2));
             for (int x = 0; x < 3; x++) EXPECT_EQ(Px(d, x, 1), kGrey);
         }},
        {"white brightness fills without a key and tones the pixels with one",
         [] {
             BmpH d, s;
             IMG_CreateH(&d, 3, 1, false);
             IMG_CreateH(&s, 3, 1, false);
             Fill(&d, 0);
             // Black, grey and the value later used as the key: the fill must ignore all three,
             // while the keyed draw must tell them apart.
             s.pixels[0] = 0, s.pixels[1] = kGrey, s.pixels[2] = 5;
             DrawParam p = Plain(&d, &s, 0, 0, 3, 1, 0, 0);
             p.colour[0] = {255, 255, 255};
             DRW_DrawBMP_HH(p);
             for (int x = 0; x < 3; x++) EXPECT_EQ(Px(d, x, 0), 0x7FFF);
             Fill(&d, 0);
             // With a key set, the draw has to look at each pixel, so the flat fill no longer
             // applies: pixel 2 equals the key and stays 0, and the other two are toned.
             p.colourKey = 5;
             DRW_DrawBMP_HH(p);
             EXPECT_EQ(Px(d, 0, 0), DRW_ToneColH(0, 255, 255, 255));
             EXPECT_EQ(Px(d, 1, 0), DRW_ToneColH(kGrey, 255, 255, 255));
             EXPECT_EQ(Px(d, 2, 0), 0);
         }},
        {"full red plus full red keeps red full and sets bit 15",
         [] {
             // The red sum 31 + 31 is held at 31, which gives 0x7C00, and bit 15 is set on top of
             // it. The draw in mode 1 must give the same value as the function.
             EXPECT_EQ(DRW_AddH(kRed, kRed), 0xFC00);
             BmpH d, s;
             IMG_CreateH(&d, 1, 1, false);
             IMG_CreateH(&s, 1, 1, false);
             d.pixels[0] = s.pixels[0] = kRed;
             DRW_DrawBMP_HH(Plain(&d, &s, 0, 0, 1, 1, 1, 0));
             EXPECT_EQ(d.pixels[0], 0xFC00);
         }},
        {"100 columns onto 300 repeat each three times and 300 onto 100 take every third",
         [] {
             BmpH d, s;
             IMG_CreateH(&d, 300, 1, false);
             IMG_CreateH(&s, 300, 1, false);
             // Each pixel holds its own column number, so the result directly shows which source
             // column was sampled.
             for (int x = 0; x < 300; x++) s.pixels[x] = uint16_t(x);
             DrawParam p = Plain(&d, &s, 0, 0, 300, 1, 0, 0);
             // Only the first 100 source columns are spread over 300, a step of one third, so
             // target column x shows x / 3.
             p.srcWidth = 100;
             DRW_DrawZOOM_HH(p);
             for (int x = 0; x < 300; x++) ASSERT_EQ(Px(d, x, 0), x / 3);
             // 0xFFFF is not among the source values 0 to 299, so column 100 still holding it
             // shows that the reduced draw stopped at its width.
             Fill(&d, 0xFFFF);
             p.width = 100;
             p.srcWidth = 300;
             DRW_DrawZOOM_HH(p);
             for (int x = 0; x < 100; x++) ASSERT_EQ(Px(d, x, 0), 3 * x);
             EXPECT_EQ(Px(d, 100, 0), 0xFFFF);
         }},
        {"a scaled draw clipped on the left keeps the unclipped pixels",
         [] {
             BmpH a, b, s;
             IMG_CreateH(&a, 40, 4, false);
             IMG_CreateH(&b, 40, 4, false);
             tk::RandomH(&s, 13, 4, false, 3);
             // 13 columns onto 31 gives a fractional step, so a draw that restarted its sampling
             // at the clipped edge would pick other columns.
             DrawParam p = Plain(&a, &s, 0, 0, 31, 4, 0, 0);
             p.srcWidth = 13;
             DRW_DrawZOOM_HH(p);
             p.dst = &b;
             // Seven columns fall off the left. The remaining 24 must equal columns 7 to 30 of the
             // unclipped draw, compared here on row 2.
             p.dstPt[0].x = -7;
             DRW_DrawZOOM_HH(p);
             for (int x = 0; x + 7 < 31; x++) ASSERT_EQ(Px(b, x, 2), Px(a, x + 7, 2)) << x;
         }},
        {"scaled palette mode 13 is a scaled copy and mode 1 adds with saturation",
         [] {
             BmpH d, ref;
             IMG_CreateH(&d, 8, 2, false);
             IMG_CreateH(&ref, 8, 2, false);
             BmpB s;
             IMG_CreateB(&s, 4, 1, false);
             for (int i = 0; i < 4; i++) s.pixels[i] = uint8_t(i);
             std::memset(s.palette, 0, 1024);
             // The third byte of an entry is red, so the four entries have reds 63, 127, 191 and
             // 255 and nothing else.
             for (int i = 0; i < 4; i++) s.palette[i * 4 + 2] = uint8_t(64 * i + 63); // red
             // Mode 13 at level 100 would leave mesh holes in an unscaled draw. Here every column
             // is filled, and each source pixel covers two columns, hence x / 2 below.
             DrawParam p = Plain(&d, &s, 0, 0, 8, 1, 13, 100);
             p.srcWidth = 4;
             Fill(&d, 0);
             DRW_DrawZOOM_HB(p);
             for (int x = 0; x < 8; x++) EXPECT_EQ(Px(d, x, 0), IMG_PackH(64 * (x / 2) + 63, 0, 0)) << x;
             // The target starts with red 24 and blue 31. Column 7 shows entry 3, red 31 with no
             // blue, so red has to be held at 31 and blue has to stay as it is.
             Fill(&d, 0x6000 | 0x1F);
             p.mode = 1;
             DRW_DrawZOOM_HB(p);
             EXPECT_EQ(Px(d, 7, 0) & 0x7C00, 0x7C00); // red 24 + 31 saturates
             EXPECT_EQ(Px(d, 7, 0) & 0x1F, 0x1F);
         }},
        {"a quad is clipped by the screen box only; a row no edge crosses stays; two equal corners fill a "
         "triangle",
         [] {
             BmpH d, s;
             IMG_CreateH(&d, 100, 100, false);
             IMG_CreateH(&s, 10, 10, false);
             Fill(&s, kRed);
             Fill(&d, 0);
             DrawParam p = Plain(&d, &s, 0, 0, 0, 0, 0, 0);
             // A 2 x 2 clip that would hide the whole quad if the record's clip counted. The red
             // pixel at 20, 20 shows that it does not.
             p.clip = DrawClip::Of({0, 0, 2, 2});
             // The corners go upper left, upper right, lower left, lower right, first for the
             // target and then for the source in the same order.
             DRW_SetParamQuad(&p, 10, 10, 30, 10, 10, 30, 30, 30, 0, 0, 9, 0, 0, 9, 9, 9);
             DRW_DrawQUAD_HH(p);
             EXPECT_EQ(Px(d, 20, 20), kRed);
             EXPECT_EQ(Px(d, 20, 5), 0);
             Fill(&d, 0);
             // Corners 2 and 3 equal: the triangle (10,10), (40,10), (10,40).
             DRW_SetParamQuad(&p, 10, 10, 40, 10, 10, 40, 10, 40, 0, 0, 9, 0, 0, 9, 9, 9);
             // The long side runs along x + y = 50: the point 15, 15 sums to 30 and is filled,
             // while 35, 35 sums to 70 and lies outside.
             DRW_DrawQUAD_HH(p);
             EXPECT_EQ(Px(d, 15, 15), kRed);
             EXPECT_EQ(Px(d, 35, 35), 0);
         }},
        {"a 16-bit quad in mode 9 or 12 draws nothing; a palette quad draws the negative and the grey",
         [] {
             BmpH d, s;
             IMG_CreateH(&d, 100, 100, false);
             IMG_CreateH(&s, 10, 10, false);
             Fill(&s, kRed);
             BmpB b;
             IMG_CreateB(&b, 10, 10, false);
             std::memset(b.pixels, 1, 100);
             std::memset(b.palette, 0, 1024);
             // Byte 6 is entry 1 * 4 plus 2, the red byte. All the image's pixels are index 1, so
             // this one entry colours the whole quad.
             b.palette[6] = 255; // entry 1 red
             for (const int mode : {9, 12}) {
                 // The 16-bit draw comes first and must leave the target black, so whatever shows
                 // after the second draw comes from the palette source.
                 Fill(&d, 0);
                 DrawParam p = Plain(&d, &s, 0, 0, 0, 0, mode, 0);
                 DRW_SetParamQuad(&p, 10, 10, 30, 10, 10, 30, 30, 30, 0, 0, 9, 0, 0, 9, 9, 9);
                 DRW_DrawQUAD_HH(p);
                 EXPECT_EQ(Px(d, 20, 20), 0) << mode;
                 p.src = &b;
                 p.srcFormat = DRW_FMT_B;
                 DRW_DrawQUAD_HB(p);
                 uint16_t table[256];
                 // The expected colour is taken from the mode's colour table, so this compares the
                 // quad with the table. The checks below then test the table itself.
                 DRW_ColourTableH(b.palette, mode, 0, {128, 128, 128}, table);
                 EXPECT_EQ(Px(d, 20, 20), table[1]) << mode;
                 if (mode == 9) {
                     // Inverting all 16 bits of 0x7C00 gives 0x83FF, so bit 15 is set in the
                     // negative too.
                     EXPECT_EQ(table[1], uint16_t(~kRed));
                 } else {
                     // Red is shifted down without a mask, so a set bit 15 would make it differ
                     // from the other two channels and fail the check.
                     const int r = table[1] >> 10, g = (table[1] >> 5) & 31, bl = table[1] & 31;
                     EXPECT_TRUE(r == g && g == bl && r > 0) << table[1];
                 }
             }
         }},
        {"blinds 35 under a colour key changes nothing, 36-40 ignore the key",
         [] {
             BmpH d, s;
             IMG_CreateH(&d, 20, 20, false);
             IMG_CreateH(&s, 20, 20, false);
             Fill(&s, kRed);
             for (int mode = 35; mode <= 40; mode++) {
                 Fill(&d, 0);
                 // The source is all red and holds no pixel equal to the key 5. Mode 35 still
                 // draws nothing at full level, so it is the presence of a key that stops it.
                 DRW_DrawBMP_HH(Plain(&d, &s, 0, 0, 20, 20, mode, 256, 5));
                 EXPECT_EQ(Px(d, 0, 0), mode == 35 ? 0 : kRed) << mode;
             }
         }},
        {"soft wipe 33 at 0 over 800 columns blends 320-479, up to 160 at the centre",
         [] {
             BmpH d, s;
             IMG_CreateH(&d, 800, 1, false);
             IMG_CreateH(&s, 800, 1, false);
             Fill(&d, 0);
             Fill(&s, 0x7FFF);
             // The weight rises by two a column from 320: column 400 gets 2 * 80 = 160 and column
             // 399 gets 158. Shifted right by 3 they become 20 and 19 parts of 32, and the target
             // keeps the rest. Columns 319 and 480 lie just outside the band.
             DRW_DrawBMP_HH(Plain(&d, &s, 0, 0, 800, 1, 33, 0));
             EXPECT_EQ(Px(d, 319, 0), 0);
             EXPECT_EQ(Px(d, 480, 0), 0);
             EXPECT_EQ(Px(d, 400, 0), DRW_MixH(0, 12, 0x7FFF, 20)); // 160 >> 3
             EXPECT_EQ(Px(d, 399, 0), DRW_MixH(0, 13, 0x7FFF, 19)); // 158 >> 3
             EXPECT_EQ(Px(d, 336, 0), DRW_MixH(0, 28, 0x7FFF, 4));  // 32 >> 3
             EXPECT_EQ(Px(d, 463, 0), DRW_MixH(0, 28, 0x7FFF, 4));
         }},
        {"soft wipe 34 at width 7 writes nothing outside its row",
         [] {
             // The target is one pixel larger than the source on every side, so a write before or
             // after the drawn row lands on a pixel that is checked.
             BmpH d, s;
             IMG_CreateH(&d, 9, 3, false);
             IMG_CreateH(&s, 7, 1, false);
             Fill(&d, 0);
             Fill(&s, 0x7FFF);
             DRW_DrawBMP_HH(Plain(&d, &s, 1, 1, 7, 1, 34, 5)); // q = 8: c1 would be 7
             for (int x = 0; x < 9; x++) {
                 EXPECT_EQ(Px(d, x, 0), 0);
                 EXPECT_EQ(Px(d, x, 2), 0);
             }
             EXPECT_EQ(Px(d, 0, 1), 0);
             EXPECT_EQ(Px(d, 7, 1), 0); // the odd width's last column
             EXPECT_EQ(Px(d, 8, 1), 0);
             // Without this check, a draw that did nothing would satisfy all the zero checks
             // above.
             EXPECT_NE(Px(d, 1, 1), 0);
         }},
        {"wave rows whose run leaves the rectangle's rows stay",
         [] {
             BmpH d, s;
             IMG_CreateH(&d, 8, 4, false);
             IMG_CreateH(&s, 10, 4, false);
             // Pixel i holds i + 1, so a value names its place in the 10-column source, and 0 can
             // only mean not drawn.
             for (int i = 0; i < 40; i++) s.pixels[i] = uint16_t(i + 1);
             Fill(&d, 0);
             // The level's low byte, 255, sets the amplitude and its high byte, 128, the phase.
             DrawParam p = Plain(&d, &s, 0, 0, 8, 4, 26, 255 | (128 << 8));
             p.srcPt[0] = {2, 0};
             DRW_DrawBMP_HH(p);
             // amp 3: row 0 shifts by -3 (before the first pixel), row 3 by 2 (past the last row).
             for (int x = 0; x < 8; x++) {
                 // With source column 2, row 0 would start at pixel 2 - 3 = -1, and row 3 would
                 // run from 30 + 2 + 2 = 34 to 41, past the last pixel 39. Such a row is dropped
                 // whole and not cut to the part that fits.
                 EXPECT_EQ(Px(d, x, 0), 0);
                 EXPECT_EQ(Px(d, x, 3), 0);
             }
             // The sine index is 120 + 64 + 128 = 312, which wraps to 56. Scaling by 3 / 4096
             // turns the entry into a shift of whole columns for row 1.
             const int off = SineTable[(480 / 4 + 64 + 128) & 255] * 3 / 4096;
             // Row 1 starts at pixel 10. The source point adds 2, then come the shift and the
             // column, and the last 1 is there because the values count from 1.
             for (int x = 0; x < 8; x++) EXPECT_EQ(Px(d, x, 1), 2 + 10 + off + x + 1) << x;
         }},
        {"wobbles at level 0 copy; at amplitude 0 they draw undisplaced tiles, the blend at 32",
         [] {
             BmpH d, s, want;
             IMG_CreateH(&d, 120, 90, false);
             IMG_CreateH(&want, 120, 90, false);
             tk::RandomH(&s, 64, 48, false, 4);
             for (const DrawPoint at : {DrawPoint{0, 0}, DrawPoint{40, 30}})
                 for (const int mode : {22, 23})
                     for (const int level : {0, 0x5A00}) {
                         Fill(&d, kGrey);
                         Fill(&want, kGrey);
                         DRW_DrawBMP_HH(Plain(&d, &s, at.x, at.y, 64, 48, mode, level));
                         // Tiles sit at the target's origin; the copy at level 0 at the record's place.
                         const bool blend = mode == 23 && level != 0;
                         // The second place, 40, 30, tells the two apart: a 64 x 48 copy lands
                         // there whole within the 120 x 90 target, while the tiles ignore it and
                         // start at 0, 0.
                         const DrawPoint to = level == 0 ? at : DrawPoint{0, 0};
                         for (int y = 0; y < 48; y++)
                             for (int x = 0; x < 64; x++)
                                 want.pixels[(to.y + y) * 120 + to.x + x] =
                                     blend ? DRW_MixH(kGrey, 28, s.pixels[y * 64 + x], 4)
                                           : s.pixels[y * 64 + x];
                         // The whole target is compared, so pixels drawn at the wrong one of the
                         // two places fail as well as missing ones.
                         ASSERT_EQ(std::memcmp(d.pixels, want.pixels, IMG_PixelsH(&d) * 2), 0)
                             << "mode " << mode << " level " << level << " at " << at.x;
                     }
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The span sizes are set again before each case, so no case depends on what an earlier one
        // left in them.
        ScreenSpanWidth = 640, ScreenSpanHeight = 448;
        c.check();
    }
    // A failed ASSERT inside a check returns only from that check's lambda, so the loop goes on
    // and this line still puts the span sizes back.
    ScreenSpanWidth = spanW, ScreenSpanHeight = spanH;
}

// A 16 x 16 wobble drawn at (5, 3) from source point (2, 1): its 2 x 2-pixel tiles sit at point (0, 0) of
// the target and of the image. Amplitude 13 sways columns by sine * 2 / 4096 and rows by sine / 4096, which
// at phase 0 moves the inner column edges to 3, 6, 7, 8, 9, 10, 13 and the row edges to 1, 3, 5, 6, 9, 11,
// 13; at phase 64 the column edges to 1, 2, 3, 4, 7, 10, 13 and the row edges to 2, 3, 6, 8, 10, 13, 14.
// Target column x shows source column col[x] and target row y source row row[y]; under a mirror flag each
// tile is read from its far side.
TEST(H16Cases, WobbleTilesSitAtTheOriginWhereTheSineMovesTheirEdges) {
    tk::BlitTablesScope tables; // 5-5-5
    ScreenClipBox = {0, 0, 900, 400};
    // One level and flag setting with the source column for each target column and the source row
    // for each target row. The two axes are independent, so 32 numbers describe all 256 pixels.
    struct Geometry {
        int level, flags;
        int col[16], row[16];
    };
    // The level's low byte is the amplitude and its high byte the phase: 64 << 8 | 13 is amplitude
    // 13 at phase 64.
    const Geometry kGeometry[] = {
        {13,
         0,
         {0, 1, 3, 4, 6, 6, 7, 7, 8, 8, 9, 9, 10, 11, 13, 14},
         {0, 0, 1, 2, 3, 4, 5, 5, 6, 7, 9, 10, 11, 12, 13, 14}},
        {13,
         0x10,
         {2, 1, 5, 4, 6, 6, 7, 7, 8, 8, 9, 9, 12, 11, 15, 14},
         {0, 0, 1, 2, 3, 4, 5, 5, 6, 7, 9, 10, 11, 12, 13, 14}},
        {13,
         0x20,
         {0, 1, 3, 4, 6, 6, 7, 7, 8, 8, 9, 9, 10, 11, 13, 14},
         {0, 0, 2, 1, 4, 3, 5, 5, 8, 7, 10, 9, 12, 11, 15, 14}},
        {13,
         0x30,
         {2, 1, 5, 4, 6, 6, 7, 7, 8, 8, 9, 9, 12, 11, 15, 14},
         {0, 0, 2, 1, 4, 3, 5, 5, 8, 7, 10, 9, 12, 11, 15, 14}},
        {64 << 8 | 13,
         0,
         {0, 0, 1, 1, 2, 2, 3, 3, 4, 5, 7, 8, 10, 11, 13, 14},
         {0, 1, 2, 2, 3, 4, 6, 7, 8, 9, 10, 11, 13, 13, 14, 15}},
    };
    BmpH d, s;
    BmpB b;
    IMG_CreateH(&d, 24, 20, false);
    // 18 x 17 is just enough to hold 16 x 16 pixels from the source point 2, 1, so the rectangle
    // itself lies inside the image.
    IMG_CreateH(&s, 18, 17, false);
    IMG_CreateB(&b, 18, 17, 0);
    for (int v = 0; v < 17; v++)
        for (int u = 0; u < 18; u++) {
            // The column stays below 32, so row and column do not overlap in the value and each
            // pixel is unique. Adding 1 keeps the first one from being 0.
            s.pixels[v * 18 + u] = uint16_t(v << 5 | u) + 1;
            // An index steps by 16 a row over 18 columns, so the last two columns repeat the first
            // two of the next row, and row 16 wraps to start again at 0.
            b.pixels[v * 18 + u] = uint8_t(v * 16 + u);
        }
    // Palette entry i packs to blue i >> 3, green (255 - i) >> 3 and red 4 (i AND 7): one pixel per entry.
    for (int i = 0; i < 256; i++) {
        b.palette[4 * i] = uint8_t(i);
        b.palette[4 * i + 1] = uint8_t(255 - i);
        b.palette[4 * i + 2] = uint8_t((i & 7) << 5);
    }
    // The mask 0x3DEF keeps four bits a channel, clearing the bit that a right shift moves in from
    // the channel above. The target's 20, 10, 6 halves to 10, 5, 3 without loss.
    const uint16_t under = 20 << 10 | 10 << 5 | 6, half = 15 << 10 | 15 << 5 | 15;
    for (const Geometry& g : kGeometry)
        for (const bool palette : {false, true})
            for (const int mode : {22, 23}) {
                Fill(&d, under);
                // Images of both kinds go through the same record; only the source reference, and
                // with it the source format, differs.
                DrawParam p = Plain(&d, palette ? ImageRef(&b) : ImageRef(&s), 5, 3, 16, 16, mode, g.level);
                p.srcPt[0] = {2, 1};
                p.flags = uint32_t(g.flags);
                ASSERT_EQ(palette ? DRW_DrawBMP_HB(p) : DRW_DrawBMP_HH(p), 1);
                for (int y = 0; y < 20; y++)
                    for (int x = 0; x < 24; x++) {
                        uint16_t want = under;
                        // The tiles cover columns and rows 0 to 15 although the record asks for 5,
                        // 3. The rest of the 24 x 20 target must keep its old colour.
                        if (x < 16 && y < 16) {
                            // In the first geometry, target 4, 2 takes column 6 of row 1, so the
                            // 16-bit source gives (1 << 5 | 6) + 1 = 39.
                            const int u = g.col[x], v = g.row[y];
                            if (!palette)
                                want = mode == 22 ? s.pixels[v * 18 + u]
                                                  : DRW_MixH(under, 28, s.pixels[v * 18 + u], 4);
                            else {
                                // The palette source needs one more lookup, from index to entry.
                                // Its blend is an even half and half, unlike the 28 to 4 parts of
                                // the 16-bit one.
                                const int i = b.pixels[v * 18 + u];
                                const uint16_t c =
                                    IMG_PackH(b.palette[4 * i + 2], b.palette[4 * i + 1], b.palette[4 * i]);
                                // The blended palette tiles: half the target and half the colour.
                                want = mode == 22 ? c : uint16_t(((under >> 1) & half) + ((c >> 1) & half));
                            }
                        }
                        ASSERT_EQ(Px(d, x, y), want)
                            << "level " << g.level << " flags " << g.flags << (palette ? " palette" : "")
                            << " mode " << mode << " at " << x << "," << y;
                    }
            }
}

// Level 0xFFFF (amplitude 255, phase 255) over a whole 19 x 13 image: tiles 2 x 1 pixels, the sway up to 39
// columns and 29 rows, so most tiles read outside the image. A tile keeps its mapping where it crosses the
// image's edge and draws only the pixels whose samples fall inside: tile row 7 reads source rows -2..7 (row
// 7 from its far side under 0x20, every other row outside); tile column 0 reads columns 0..27, column 7
// columns -14..15, the others nothing inside. Under 0x20 target row 7 shows source row 7 at columns 0, 1
// and 15 from columns 0, 14 and 1, under 0x30 at columns 1, 14 and 15 from 13, 15 and 0; without 0x20
// nothing is drawn.
TEST(H16Cases, WobbleTilesCrossingTheImageEdgeKeepTheirMapping) {
    tk::BlitTablesScope tables; // 5-5-5
    ScreenClipBox = {0, 0, 900, 400};
    // The first n pairs of at and from count. The empty rows are filled with zeros, so without n
    // they would wrongly expect a pixel at column 0.
    struct Drawn {
        int flags, n;
        int at[3], from[3]; // target columns of row 7 and their source columns
    };
    const Drawn kDrawn[] = {{0, 0, {}, {}},
                            {0x10, 0, {}, {}},
                            {0x20, 3, {0, 1, 15}, {0, 14, 1}},
                            {0x30, 3, {1, 14, 15}, {13, 15, 0}}};
    BmpH d, s;
    BmpB b;
    IMG_CreateH(&d, 19, 13, false);
    IMG_CreateH(&s, 19, 13, false);
    IMG_CreateB(&b, 19, 13, 0);
    for (int v = 0; v < 13; v++)
        for (int u = 0; u < 19; u++) {
            s.pixels[v * 19 + u] = uint16_t(v << 5 | u) + 1;
            // The largest index is 12 * 19 + 18 = 246, so the indices fit a byte without
            // repeating.
            b.pixels[v * 19 + u] = uint8_t(v * 19 + u);
        }
    for (int i = 0; i < 256; i++) b.palette[4 * i + 1] = uint8_t(i); // entry i: green i
    // No source pixel has red in it: the 16-bit values end at 403 and the palette holds only
    // green, so an undrawn pixel cannot be taken for a drawn one.
    const uint16_t under = kRed;
    for (const Drawn& g : kDrawn)
        for (const bool palette : {false, true}) {
            Fill(&d, under);
            // The record covers the whole image from its origin, so pixels are missing only
            // because their samples fall outside and not because of the rectangle.
            DrawParam p = Plain(&d, palette ? ImageRef(&b) : ImageRef(&s), 0, 0, 19, 13, 22, 0xFFFF);
            p.flags = uint32_t(g.flags);
            ASSERT_EQ(palette ? DRW_DrawBMP_HB(p) : DRW_DrawBMP_HH(p), 1);
            for (int y = 0; y < 13; y++)
                for (int x = 0; x < 19; x++) {
                    uint16_t want = under;
                    for (int k = 0; k < g.n; k++)
                        if (y == 7 && x == g.at[k]) {
                            // Under flag 0x20, column 15 reads source column 1, so n = 7 * 19 + 1
                            // = 134. The palette image then gives green 134, since an entry's
                            // green equals its index, and the 16-bit one gives 226.
                            const int n = 7 * 19 + g.from[k];
                            want = palette ? IMG_PackH(0, b.pixels[n], 0) : s.pixels[n];
                        }
                    ASSERT_EQ(Px(d, x, y), want)
                        << "flags " << g.flags << (palette ? " palette" : "") << " at " << x << "," << y;
                }
        }
}

// Fixes the return values callers see: 0 when an image has no pixels, and for an empty draw a
// result that depends on the blitter and on why nothing was drawn.
TEST(H16Cases, MissingPixelsFailAndEmptyDrawsSucceed) {
    tk::BlitTablesScope tables;
    // The image none is left as constructed, without pixels. It stands in for the source in the
    // first two calls and for the target in the third.
    BmpH d, s, none;
    IMG_CreateH(&d, 4, 4, false);
    IMG_CreateH(&s, 4, 4, false);
    EXPECT_EQ(DRW_DrawBMP_HH(Plain(&d, &none, 0, 0, 2, 2, 0, 0)), 0);
    EXPECT_EQ(DRW_DrawZOOM_HH(Plain(&d, &none, 0, 0, 2, 2, 0, 0)), 0);
    EXPECT_EQ(DRW_DrawQUAD_HH(Plain(&none, &s, 0, 0, 2, 2, 0, 0)), 0);
    // Clipped to nothing: the plain blitter says 0, the scaled and four-corner ones 1.
    EXPECT_EQ(DRW_DrawBMP_HH(Plain(&d, &s, 10, 10, 2, 2, 0, 0)), 0);
    EXPECT_EQ(DRW_DrawZOOM_HH(Plain(&d, &s, 10, 10, 2, 2, 0, 0)), 1);
    // Blend at level 0 changes no pixel but still counts as drawn, unlike the rectangle clipped
    // away above.
    EXPECT_EQ(DRW_DrawBMP_HH(Plain(&d, &s, 0, 0, 2, 2, 11, 0)), 1);
}

// Whether a span draws a mode exactly as Copy on a small random fixture.
template <class Draw> bool DrawsAsCopy(Draw draw) {
    // Both targets are filled from seed 21 and so start equal; a difference at the end can only
    // come from the two draws.
    BmpH a, b, src;
    tk::RandomH(&a, 12, 9, false, 21);
    tk::RandomH(&b, 12, 9, false, 21);
    tk::RandomH(&src, 10, 7, false, 22);
    // The flag tells the callback whether to draw with Copy or with the mode under test;
    // everything else it sets should be the same in both calls.
    draw(&a, &src, true);
    draw(&b, &src, false);
    return std::memcmp(a.pixels, b.pixels, IMG_PixelsH(&a) * 2) == 0;
}

// Ties two descriptions of the same thing together: which modes the support matrix says a family
// draws in its own way, and which span function its table returns.
TEST(H16DispatchMatrix, TheSpanTablesFollowTheSupportMatrix) {
    tk::BlitTablesScope tables;
    for (int mode = 0; mode < DRAW_MODE_COUNT; mode++) {
        // Copy itself is left out because its span is the Copy span whatever the matrix says. The
        // check works both ways, so a missing span fails as well as one the matrix does not list.
        const bool own = DRW_ModeSupport(FAM_HH, mode) != SUP_COPY && mode != DRAW_COPY;
        EXPECT_EQ(DRW_HHSpanOf(mode) != DRW_DrawBMP_HH_Copy, own) << "HH mode " << mode;
        const bool zoomOwn = DRW_ModeSupport(FAM_ZOOM_HH, mode) != SUP_COPY && mode != DRAW_COPY;
        EXPECT_EQ(DRW_ZoomSpanHHOf(mode) != DRW_DrawZOOM_HH_Copy, zoomOwn) << "ZOOM_HH mode " << mode;
        // The scaled palette family has its own row in the matrix, so a mode may be supported here
        // and not in the two 16-bit families.
        const bool hbOwn = DRW_ModeSupport(FAM_ZOOM_HB, mode) != SUP_COPY && mode != DRAW_COPY;
        EXPECT_EQ(DRW_ZoomSpanHBOf(mode) != DRW_DrawZOOM_HB_Copy, hbOwn) << "ZOOM_HB mode " << mode;
    }
    // Modes outside the table draw as Copy.
    EXPECT_EQ(DRW_HHSpanOf(47), DRW_DrawBMP_HH_Copy);
    // A negative mode must be caught as well as one past the end, or the lookup would read before
    // the table.
    EXPECT_EQ(DRW_HHSpanOf(-1), DRW_DrawBMP_HH_Copy);
    // A mode the family has no span for draws exactly as Copy.
    EXPECT_TRUE(DrawsAsCopy([](BmpH* d, BmpH* s, bool copy) {
        // The rectangle fits both images without clipping, and mode 12 gets a non-zero level, so a
        // draw that wrongly used the level would show.
        DrawParam p = Plain(d, s, 1, 1, 9, 6, copy ? 0 : 12, 0x4080);
        // An uneven tone makes both draws go through the brightness step, so the fallback has to
        // match Copy there too.
        p.colour[0] = {200, 90, 30};
        DRW_DrawBMP_HH(p);
    }));
}

} // namespace
