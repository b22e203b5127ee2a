// Fixed cases of the blitters onto 32-bit targets, with the bytes each must give.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/blit/onto32/quad.h"
#include "engine/blit/onto32/from32.h"
#include "engine/blit/onto32/zoom.h"
#include "engine/display/clip.h"
#include "engine/display/drawparam.h"
#include "testkit/draw/blit_ref_fb.h"
#include "testkit/draw/blit_ref_ft.h"
#include "testkit/draw/blit_ref_tt.h"
#include "testkit/engine/image_builder.h"
#include "testkit/draw/mmx_flag.h"
#include "testkit/engine/scene_reset.h"

namespace {

// Draws tiny images, some of one colour and some whose colour tells the position, onto 32-bit
// targets and checks the bytes against hand-worked values, a plain copy or a reference drawer.
// Small builders pack the rectangles, key, mode and level into a DrawParam for plain, palette,
// scaled and four-corner draws, and the draw functions write the result into the target image.
// Some draws run over the result of the one before, so their order matters. Wipes and warps also
// depend on the global screen size, and warps on the global clip box, so their tests set these
// before drawing.
struct Px {
    uint8_t b, g, r, a;
    bool operator==(const Px&) const = default;
};
// Lets a failed check print the channels as numbers; without the casts a uint8_t would be streamed
// as a character.
std::ostream& operator<<(std::ostream& o, const Px& p) {
    return o << "(" << int(p.b) << "," << int(p.g) << "," << int(p.r) << "," << int(p.a) << ")";
}

Px At(const BmpT& t, int x, int y) {
    const uint8_t* q = t.pixels + (size_t(y) * t.width + x) * 4;
    return {q[0], q[1], q[2], q[3]};
}
void Set(BmpT& t, int x, int y, Px p) {
    uint8_t* q = t.pixels + (size_t(y) * t.width + x) * 4;
    q[0] = p.b, q[1] = p.g, q[2] = p.r, q[3] = p.a;
}
// Creates the image again on each call, so a test can reuse one variable for targets of different
// sizes. An empty Px gives four zero bytes.
void Fill(BmpT& t, int w, int h, Px p) {
    IMG_CreateT(&t, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) Set(t, x, y, p);
}
// Pixel (x, y) of a pattern image: distinct colours with alpha 255.
Px Pattern(int x, int y) {
    // The casts wrap, so blue alone repeats every 16 columns: x = 0 and x = 16 both give 1. Red
    // tells them apart with 3 and 19 in row 0, and the whole row repeats only after 256 columns.
    return {uint8_t(x * 16 + 1), uint8_t(y * 16 + 2), uint8_t(x + y * 3 + 3), 255};
}
void Patterned(BmpT& t, int w, int h) {
    IMG_CreateT(&t, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) Set(t, x, y, Pattern(x, y));
}

// Draws at the source's own size. The level sits above the mode, so mode 13 at level 16 is packed
// as 0x0010000D. Tone 128 in all three channels leaves colours as they are.
DrawParam PT(BmpT* dst, int dx, int dy, int w, int h, BmpT* src, int sx, int sy, int key, int mode, int level,
             ColourTriple tone = {128, 128, 128}, uint32_t flags = 0, DrawClip clip = DrawClip::Off()) {
    return DRW_MakeParamSimple(DRW_FMT_T, dst, dx, dy, w, h, DRW_FMT_T, src, sx, sy, w, h, tone.r, tone.g,
                               tone.b, key, clip, uint32_t(mode) | uint32_t(level) << 16, flags);
}

class T32Cases : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        tk::InstallPaletteBlitData();
    }
};

TEST_F(T32Cases, CopyKeepsOrDropsTheFourthByteByKeyAndBrightness) {
    BmpT src, dst;
    Fill(src, 2, 1, {10, 20, 30, 77});
    Fill(dst, 2, 1, {1, 1, 1, 1});
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 2, 1, &src, 0, 0, -1, 0, 0));
    EXPECT_EQ(At(dst, 0, 0), (Px{10, 20, 30, 77}));
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 2, 1, &src, 0, 0, -1, 0, 0, {128, 128, 129}));
    EXPECT_EQ(At(dst, 0, 0).a, 77);
    // The target is not refilled, so the 77 from the draw before would remain if the fourth byte
    // were left alone. A colour key together with a changed tone writes 0 there.
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 2, 1, &src, 0, 0, 0x123456, 0, 0, {128, 128, 129}));
    EXPECT_EQ(At(dst, 0, 0).a, 0);
    // A level above 128 adds a share of the distance to white: 245 * 1 / 128 is 1, so blue goes
    // from 10 to 11.
    EXPECT_EQ(At(dst, 0, 0).b, 10 + (245 * 1) / 128); // blue level 129 lifts toward white
}

TEST_F(T32Cases, AlphaZeroUnderKeyMinusTwoLeavesTheTargetInEveryMode) {
    BmpT src, dst;
    Fill(src, 4, 4, {0, 0, 0, 0});
    for (int mode = 0; mode <= 47; mode++) {
        // What remains is modes 0 to 23, 26 to 28 and 35.
        if (mode == 24 || mode == 25 || (mode >= 29 && mode <= 34) || mode >= 36) continue; // key not read
        Fill(dst, 4, 4, {5, 6, 7, 8});
        DRW_DrawBMP_TT(PT(&dst, 0, 0, 4, 4, &src, 0, 0, -2, mode, 128 | (mode == 22 ? 0x4000 : 0)));
        for (int k = 0; k < 16; k++) EXPECT_EQ(At(dst, k % 4, k / 4), (Px{5, 6, 7, 8})) << "mode " << mode;
    }
}

TEST_F(T32Cases, ColourKeysCompareTheLow24BitsAndMinusFourDrawsAll) {
    BmpT src, dst;
    // Both pixels have the key's colour and differ only in the fourth byte, 0x12 against 0xFF. A
    // key that compared all four bytes would let at least one of them through.
    Fill(src, 2, 1, {0xFF, 0x00, 0xFF, 0x12});
    Set(src, 1, 0, {0xFF, 0x00, 0xFF, 0xFF});
    Fill(dst, 2, 1, {1, 2, 3, 4});
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 2, 1, &src, 0, 0, 0xFF00FF, 0, 0));
    EXPECT_EQ(At(dst, 0, 0), (Px{1, 2, 3, 4}));
    EXPECT_EQ(At(dst, 1, 0), (Px{1, 2, 3, 4}));
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 2, 1, &src, 0, 0, -4, 0, 0));
    EXPECT_EQ(At(dst, 1, 0), (Px{0xFF, 0, 0xFF, 0xFF}));
}

TEST_F(T32Cases, AddDodgeSubDrawNothingAtBrightnessZero) {
    BmpT src, dst;
    Fill(src, 1, 1, {255, 255, 255, 255});
    for (int mode : {1, 2, 3}) {
        Fill(dst, 1, 1, {50, 50, 50, 9});
        // White scaled by tone 0 is black, and the three modes then leave the target, including
        // its fourth byte.
        DRW_DrawBMP_TT(PT(&dst, 0, 0, 1, 1, &src, 0, 0, -1, mode, 0, {0, 0, 0}));
        EXPECT_EQ(At(dst, 0, 0), (Px{50, 50, 50, 9})) << mode;
    }
    // Blue at level 1 turns 255 into 1: Add and Sub draw it.
    Fill(dst, 1, 1, {50, 50, 50, 9});
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 1, 1, &src, 0, 0, -1, 1, 0, {0, 0, 1}));
    EXPECT_EQ(At(dst, 0, 0), (Px{51, 50, 50, 9}));
    // Works on the result of the Add above: blue 255 * 1 / 128 is 1, so 50 became 51 and now
    // returns to 50.
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 1, 1, &src, 0, 0, -1, 3, 0, {0, 0, 1}));
    EXPECT_EQ(At(dst, 0, 0), (Px{50, 50, 50, 9}));
}

TEST_F(T32Cases, MirroredRowReadsItsColumnsBackward) {
    BmpT src, dst;
    Patterned(src, 9, 1);
    Fill(dst, 3, 1, {});
    // Flag 0x10 mirrors the row. The source run is still columns 5 to 7, and the first target
    // pixel takes its far end, 5 + 3 - 1 = 7.
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 3, 1, &src, 5, 0, -1, 0, 0, {128, 128, 128}, 0x10));
    EXPECT_EQ(At(dst, 0, 0), Pattern(7, 0));
    EXPECT_EQ(At(dst, 1, 0), Pattern(6, 0));
    EXPECT_EQ(At(dst, 2, 0), Pattern(5, 0));
}

TEST_F(T32Cases, MeshAndDissolvePatterns) {
    BmpT src, dst;
    Fill(src, 4, 4, {9, 9, 9, 255});
    // Returns one flag per target pixel in row order, so index 3 is row 0, column 3 and index 15
    // is the last pixel. The target is cleared first, which makes a blue of 9 proof that the pixel
    // was drawn.
    auto drawn = [&](int mode, int level) {
        Fill(dst, 4, 4, {});
        DRW_DrawBMP_TT(PT(&dst, 0, 0, 4, 4, &src, 0, 0, -1, mode, level));
        std::vector<int> v;
        for (int k = 0; k < 16; k++) v.push_back(At(dst, k % 4, k / 4).b == 9);
        return v;
    };
    std::vector<int> one(16, 0);
    one[3] = 1; // row 0, column 3
    // Sixteen levels add one pixel of the 4 x 4 cell: 16 draws one, 255 still leaves one out, and
    // 256 draws all sixteen.
    EXPECT_EQ(drawn(13, 16), one);
    std::vector<int> most(16, 1);
    most[15] = 0;
    EXPECT_EQ(drawn(13, 255), most);
    for (int level : {1, 2, 3}) EXPECT_EQ(drawn(14, level), std::vector<int>(16, 0)) << level;
    // Level 0 draws nothing and 256 draws everything, for the blend of mode 11 as for the mesh of
    // mode 13.
    EXPECT_EQ(drawn(11, 0), std::vector<int>(16, 0));
    EXPECT_EQ(drawn(13, 0), std::vector<int>(16, 0));
    EXPECT_EQ(drawn(11, 256), std::vector<int>(16, 1));
    EXPECT_EQ(drawn(13, 256), std::vector<int>(16, 1));
}

TEST_F(T32Cases, ScatterStaysInsideTheTarget) {
    BmpT src, dst;
    tk::RandomT(&src, 30, 20, 4);
    Fill(dst, 30, 20, {});
    // Levels run past 256 up to the field's largest. Only the return value is compared, so a read
    // or write out of bounds is left to the sanitizer to report.
    for (int level : {1, 128, 254, 255, 256, 300, 65535})
        for (int32_t key : {-1, -2, 0x55})
            EXPECT_EQ(DRW_DrawBMP_TT(PT(&dst, 0, 0, 30, 20, &src, 0, 0, key, 16, level)), 1); // ASan
}

// ---- palette sources ----------------------------------------------------------------------------------

struct PalImage {
    BmpB b;
    PalImage(bool alpha) {
        IMG_CreateB(&b, 4, 1, alpha);
        // Each entry can be told from its index: entry 5 is (5, 250, 100, 54), as 5 ^ 0x33 is 54.
        // The four pixels use indices 0, 5, 10 and 15.
        for (int i = 0; i < 256; i++) {
            b.palette[i * 4] = uint8_t(i), b.palette[i * 4 + 1] = uint8_t(255 - i),
                          b.palette[i * 4 + 2] = 100;
            b.palette[i * 4 + 3] = uint8_t(i ^ 0x33);
        }
        for (int x = 0; x < 4; x++) b.pixels[x] = uint8_t(x * 5);
        // Only an image created with alpha has a plane to fill. The values 128 and 129 stand on
        // either side of the limit that key -4 applies.
        if (alpha) {
            const uint8_t a[4] = {0, 128, 129, 255};
            std::memcpy(b.alpha, a, 4);
        }
    }
};
Px Word(const BmpB& b, int index) {
    const uint8_t* e = b.palette + index * 4;
    return {e[0], e[1], e[2], e[3]};
}
DrawParam PB(BmpT* dst, BmpB* src, int key, int mode, int level, ColourTriple tone = {128, 128, 128}) {
    return DRW_MakeParamSimple(DRW_FMT_T, dst, 0, 0, 4, 1, DRW_FMT_B, src, 0, 0, 4, 1, tone.r, tone.g, tone.b,
                               key, DrawClip::Off(), uint32_t(mode) | uint32_t(level) << 16, 0);
}

TEST_F(T32Cases, PaletteCopyWritesTheWordsAndNegaTheirComplement) {
    PalImage im(false);
    // Kept to show at the end that the draws, mode 9 among them, did not alter the source's
    // palette.
    std::vector<uint8_t> own(im.b.palette, im.b.palette + 1024);
    BmpT dst;
    Fill(dst, 4, 1, {});
    DRW_DrawBMP_TB(PB(&dst, &im.b, -1, 0, 0));
    for (int x = 0; x < 4; x++) EXPECT_EQ(At(dst, x, 0), Word(im.b, x * 5));
    DRW_DrawBMP_TB(PB(&dst, &im.b, -1, 9, 0));
    const Px w = Word(im.b, 5);
    // The fourth byte is complemented with the rest: entry 5, (5, 250, 100, 54), becomes (250, 5,
    // 155, 201).
    EXPECT_EQ(At(dst, 1, 0), (Px{uint8_t(~w.b), uint8_t(~w.g), uint8_t(~w.r), uint8_t(~w.a)}));
    EXPECT_EQ(std::vector<uint8_t>(im.b.palette, im.b.palette + 1024), own);
}

TEST_F(T32Cases, PaletteMonoByLevel) {
    PalImage im(false);
    BmpT dst;
    Fill(dst, 4, 1, {});
    const Px c = Word(im.b, 5);
    // The weights add up to 256. For entry 5 the sum is 77 * 100 + 28 * 250 + 151 * 5 = 15455,
    // which shifts down to a grey of 60.
    const int grey = (77 * c.r + 28 * c.g + 151 * c.b) >> 8;
    DRW_DrawBMP_TB(PB(&dst, &im.b, -1, 12, 256));
    EXPECT_EQ(At(dst, 1, 0), c);
    DRW_DrawBMP_TB(PB(&dst, &im.b, -1, 12, 0));
    EXPECT_EQ(At(dst, 1, 0).g, (255 * grey + 0 * c.g) / 255);
    DRW_DrawBMP_TB(PB(&dst, &im.b, -1, 12, 128));
    // Grey and colour are weighted 255 - level and level, or 127 and 128 the other way at this
    // level: (128 * 60 + 127 * 250) / 255 = 154. Level 256 above is full colour and 0 full grey.
    EXPECT_EQ(At(dst, 1, 0).g, (128 * grey + 127 * c.g) / 255);
}

TEST_F(T32Cases, PaletteBlendAndKeys) {
    PalImage im(true);
    BmpT dst;
    Fill(dst, 4, 1, {200, 200, 200, 40});
    DRW_DrawBMP_TB(PB(&dst, &im.b, -1, 11, 128));
    const Px c = Word(im.b, 5);
    // Source and target are scaled and rounded down separately: 5 * 64 >> 7 is 2 and 128 * 200 >>
    // 8 is 100, so blue is 102. Adding before rounding could give one more.
    EXPECT_EQ(At(dst, 1, 0).b, (c.b * 64 >> 7) + (128 * 200 >> 8));
    EXPECT_EQ(At(dst, 1, 0).a, 40);
    // Key 300 matches nothing; key 0 leaves out index 0 only; -4 draws alphas above 128.
    Fill(dst, 4, 1, {});
    // An index is one byte, so no pixel can equal 300 and even index 0 is drawn.
    DRW_DrawBMP_TB(PB(&dst, &im.b, 300, 0, 0));
    EXPECT_EQ(At(dst, 0, 0), Word(im.b, 0));
    Fill(dst, 4, 1, {});
    DRW_DrawBMP_TB(PB(&dst, &im.b, 0, 0, 0));
    EXPECT_EQ(At(dst, 0, 0), (Px{}));
    EXPECT_EQ(At(dst, 1, 0), Word(im.b, 5));
    Fill(dst, 4, 1, {});
    DRW_DrawBMP_TB(PB(&dst, &im.b, -4, 0, 0));
    // Alpha 128 at column 1 is left out and 129 at column 2 is drawn, so the limit itself does not
    // count as opaque.
    EXPECT_EQ(At(dst, 1, 0), (Px{}));
    EXPECT_EQ(At(dst, 2, 0), Word(im.b, 10));
    EXPECT_EQ(At(dst, 3, 0), Word(im.b, 15));
}

// ---- waves, wobble and wipes --------------------------------------------------------------------------

TEST_F(T32Cases, WavesAtTheirEdges) {
    BmpT src, dst, copy;
    Patterned(src, 12, 10);
    Fill(copy, 12, 10, {});
    DRW_DrawBMP_TT(PT(&copy, 0, 0, 12, 10, &src, 0, 0, -1, 0, 0));
    Fill(dst, 12, 10, {});
    // The low byte of the level is the amplitude, 0 here, so the high byte 0x40 has no effect on
    // the picture.
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 12, 10, &src, 0, 0, -1, 24, 0x4000));
    // 480 is the whole target: 12 * 10 pixels of four bytes.
    EXPECT_EQ(std::memcmp(dst.pixels, copy.pixels, 480), 0); // amplitude 0 copies
    Fill(dst, 12, 10, {});
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 12, 10, &src, 0, 0, -1, 24, 0x30FF)); // offsets beyond n wrap
    Fill(dst, 12, 10, {3, 3, 3, 3});
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 12, 10, &src, 0, 0, -1, 27, 255));
    // The source has alpha 255 everywhere, so a fourth byte of 3 shows that this pixel was not
    // drawn.
    EXPECT_EQ(At(dst, 5, 5), (Px{3, 3, 3, 3}));
    Fill(dst, 12, 10, {});
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 12, 10, &src, 0, 0, -1, 27, 0x2000));
    EXPECT_EQ(std::memcmp(dst.pixels, copy.pixels, 480), 0);
    // WaveH: a row whose shifted run starts before the first source pixel stays (row 0, shift < 0).
    BmpT wide;
    Patterned(wide, 640, 2);
    BmpT t2;
    Fill(t2, 640, 2, {7, 7, 7, 7});
    // 0x80FF is phase 0x80 in the high byte and the largest amplitude, 0xFF, in the low one.
    DRW_DrawBMP_TT(PT(&t2, 0, 0, 640, 2, &wide, 0, 0, -1, 26, 0x80FF)); // phase 128: sine of row 0 < 0
    EXPECT_EQ(At(t2, 0, 0), (Px{7, 7, 7, 7}));
}

TEST_F(T32Cases, WobbleAtAmplitudeZeroDrawsUndisplacedTiles) {
    BmpT src, dst, copy;
    Patterned(src, 60, 40);
    // Drawn in the target's corner and away from it, since the tiles must come out undisplaced at
    // either place. The whole target is compared, so a pixel outside the 16 x 8 rectangle would
    // show too.
    for (auto at : {std::pair{0, 0}, std::pair{40, 30}}) {
        Fill(copy, 100, 80, {});
        Fill(dst, 100, 80, {});
        DRW_DrawBMP_TT(PT(&copy, at.first, at.second, 16, 8, &src, 0, 0, -1, 0, 0));
        DRW_DrawBMP_TT(PT(&dst, at.first, at.second, 16, 8, &src, 0, 0, -1, 22, 0x4000));
        EXPECT_EQ(std::memcmp(dst.pixels, copy.pixels, 100 * 80 * 4), 0);
    }
}

TEST_F(T32Cases, WobbleBlendDrawsEveryTileAtThirtyTwo) {
    BmpT src, dst;
    Fill(src, 16, 8, {200, 200, 200, 255});
    Fill(dst, 16, 8, {0, 0, 0, 9});
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 16, 8, &src, 0, 0, -1, 23, 0x4000));
    // A weight of 32 out of 256 gives 200 * 32 / 256 = 25 over black, and the target's fourth byte
    // stays 9.
    for (int k = 0; k < 16 * 8; k++) ASSERT_EQ(At(dst, k % 16, k / 16), (Px{25, 25, 25, 9})) << k;
}

TEST_F(T32Cases, SoftWipesBlindsAndTileWipes) {
    // The soft band is placed by the screen's size, so the row numbers below hold only for a
    // height of 600.
    ScreenSpanWidth = 640, ScreenSpanHeight = 600;
    BmpT src, dst;
    Fill(src, 2, 600, {200, 200, 200, 255});
    auto wipe = [&](int mode, int level) {
        Fill(dst, 2, 600, {0, 0, 0, 9});
        DRW_DrawBMP_TT(PT(&dst, 0, 0, 2, 600, &src, 0, 0, -1, mode, level));
    };
    // At half way the soft band covers rows 172 to 426, and the weight is the row less 172. Above
    // it the target is untouched and below it the source is whole. Row 426 has weight 254, giving
    // 254 * 200 / 256 = 198.
    wipe(29, 128);
    EXPECT_EQ(At(dst, 0, 171), (Px{0, 0, 0, 9}));
    EXPECT_EQ(At(dst, 0, 172).b, 0);               // weight 0
    EXPECT_EQ(At(dst, 0, 426).b, 254 * 200 / 256); // weight 254
    EXPECT_EQ(At(dst, 0, 427), (Px{200, 200, 200, 255}));
    // The wipe rises from the bottom, so the two ends are checked at the row that would be wrong
    // first: the last row at level 0, and row 0 at level 256.
    wipe(29, 0);
    EXPECT_EQ(At(dst, 0, 599), (Px{0, 0, 0, 9}));
    wipe(29, 256);
    EXPECT_EQ(At(dst, 0, 0), (Px{200, 200, 200, 255}));
    BmpT wide;
    Fill(wide, 640, 1, {200, 200, 200, 255});
    for (int mode : {33, 34}) {
        Fill(dst, 640, 1, {});
        DRW_DrawBMP_TT(PT(&dst, 0, 0, 640, 1, &wide, 0, 0, -1, mode, 256));
        for (int x = 0; x < 640; x++) ASSERT_EQ(At(dst, x, 0), (Px{200, 200, 200, 255})) << mode << " " << x;
    }
    // TileWipe 41 at 128: t = 16; on a cell's centre row columns 32 +- 15 draw.
    BmpT tile;
    Fill(tile, 64, 64, {200, 200, 200, 255});
    Fill(dst, 64, 64, {});
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 64, 64, &tile, 0, 0, -1, 41, 128));
    EXPECT_EQ(At(dst, 16, 32), (Px{}));
    EXPECT_EQ(At(dst, 17, 32).b, 200);
    EXPECT_EQ(At(dst, 47, 32).b, 200);
    EXPECT_EQ(At(dst, 48, 32), (Px{}));
    // Blinds 35 under a colour key leaves that colour out.
    Fill(dst, 64, 64, {});
    // The key has blue in its low byte, so the colour (1, 2, 3) is written 0x030201.
    Set(tile, 5, 63, {1, 2, 3, 255});
    DRW_DrawBMP_TT(PT(&dst, 0, 0, 64, 64, &tile, 0, 0, 0x030201, 35, 256));
    EXPECT_EQ(At(dst, 5, 63), (Px{}));
    EXPECT_EQ(At(dst, 6, 63).b, 200);
}

// The wipes over a rectangle that holds several blinds bands and tiles and a stretch of a soft-wipe band
// (a small wipe screen brings the soft edges into it), every mode at every fifth level and at 256, with an
// even and an odd width, against the reference written from the rules.
TEST_F(T32Cases, WipesMatchTheReferenceOverSeveralBandsAndTiles) {
    // With a screen this small the soft edges fall inside a rectangle of 80 x 50.
    ScreenSpanWidth = 70, ScreenSpanHeight = 40;
    BmpT src;
    tk::MixedAlphaT(&src, 90, 60, 7);
    for (int w : {80, 77})
        for (int mode = 29; mode <= 46; mode++)
            for (int level = 0; level <= 256; level += level == 255 ? 1 : 5) {
                BmpT dst, ref;
                tk::MixedAlphaT(&dst, 90, 60, 3);
                // The same seed as dst, so both start from equal pixels and any difference comes
                // from the drawing.
                tk::MixedAlphaT(&ref, 90, 60, 3);
                DRW_DrawBMP_TT(PT(&dst, 2, 3, w, 50, &src, 4, 1, -1, mode, level));
                tk::RefBlitT r;
                r.dx = 2, r.dy = 3, r.w = w, r.h = 50, r.sx = 4, r.sy = 1;
                r.clipKind = 1, r.mode = mode, r.level = level;
                tk::RefDrawTT(ref, src, r);
                // Compares all 90 x 60 pixels, so the margins around the rectangle, which starts
                // at (2, 3), must be unchanged as well.
                ASSERT_EQ(std::memcmp(dst.pixels, ref.pixels, size_t(90) * 60 * 4), 0)
                    << "mode " << mode << " level " << level << " width " << w;
            }
}

// ---- scaled -------------------------------------------------------------------------------------------

DrawParam PZ(BmpT* dst, int dx, int dy, int w, int h, BmpT* src, int sx, int sy, int sw, int sh, int key,
             int mode, int level, uint32_t flags = 0, DrawClip clip = DrawClip::Off()) {
    // Unlike PT, it takes the source size apart from the target size, and their ratio sets the
    // scale. The tone is fixed at 128.
    return DRW_MakeParamSimple(DRW_FMT_T, dst, dx, dy, w, h, DRW_FMT_T, src, sx, sy, sw, sh, 128, 128, 128,
                               key, clip, uint32_t(mode) | uint32_t(level) << 16, flags);
}

TEST_F(T32Cases, ZoomedDoublingAndSampling) {
    BmpT src, dst;
    Patterned(src, 10, 10);
    Fill(dst, 21, 20, {});
    DRW_DrawZOOM_TT(PZ(&dst, 0, 0, 20, 20, &src, 0, 0, 10, 10, -1, 0, 0));
    for (int y = 0; y < 20; y++)
        for (int x = 0; x < 20; x++) ASSERT_EQ(At(dst, x, y), Pattern(x / 2, y / 2));
    DRW_DrawZOOM_TT(PZ(&dst, 0, 0, 21, 20, &src, 0, 0, 10, 10, -1, 0, 0));
    // An uneven scale rounds the source column down: column 3 reads 30 / 21 = 1 and column 20
    // reads 200 / 21 = 9, the last one.
    for (int x = 0; x < 21; x++) ASSERT_EQ(At(dst, x, 3), Pattern(x * 10 / 21, 1));
    // Smoothing keeps the top and bottom two rows; a flat source stays flat.
    BmpT flat;
    Fill(flat, 10, 10, {40, 50, 60, 255});
    Fill(dst, 20, 20, {1, 1, 1, 1});
    // Key -3 asks for smoothing. Of the 20 target rows only 2 to 17 are written, so rows 0, 1, 18
    // and 19 keep what the target held.
    DRW_DrawZOOM_TT(PZ(&dst, 0, 0, 20, 20, &flat, 0, 0, 10, 10, -3, 0, 0));
    EXPECT_EQ(At(dst, 5, 1), (Px{1, 1, 1, 1}));
    EXPECT_EQ(At(dst, 5, 18), (Px{1, 1, 1, 1}));
    EXPECT_EQ(At(dst, 5, 2), (Px{40, 50, 60, 255}));
    EXPECT_EQ(At(dst, 19, 17), (Px{40, 50, 60, 255}));
    // Mirrored: not smoothed, -3 skips 0xFFFFFFFD only.
    Set(flat, 0, 0, {0xFD, 0xFF, 0xFF, 0xFF});
    Fill(dst, 20, 20, {1, 1, 1, 1});
    // Mirroring brings source column 0 to the right edge. The changed pixel's bytes FD FF FF FF
    // form the word 0xFFFFFFFD, which is -3, so it is left out at column 19, while row 0 is
    // otherwise drawn.
    DRW_DrawZOOM_TT(PZ(&dst, 0, 0, 20, 20, &flat, 0, 0, 10, 10, -3, 0, 0, 0x10));
    EXPECT_EQ(At(dst, 19, 0), (Px{1, 1, 1, 1}));
    EXPECT_EQ(At(dst, 0, 0), (Px{40, 50, 60, 255}));
}

TEST_F(T32Cases, ZoomedKeysAndModes) {
    BmpT src, dst;
    Fill(src, 2, 2, {0xFF, 0x00, 0xFF, 0xFF});
    Fill(dst, 4, 4, {9, 9, 9, 9});
    // The scaled draw compares the whole word: the pixel is 0xFFFF00FF and the key 0x00FF00FF, so
    // they differ. The unscaled draw compares 24 bits and would leave it out.
    DRW_DrawZOOM_TT(PZ(&dst, 0, 0, 3, 3, &src, 0, 0, 2, 2, 0x00FF00FF, 0, 0));
    EXPECT_EQ(At(dst, 0, 0), (Px{0xFF, 0, 0xFF, 0xFF})); // the fourth byte takes part
    Fill(src, 2, 2, {10, 10, 10, 0});
    Fill(dst, 4, 4, {50, 50, 50, 9});
    DRW_DrawZOOM_TT(PZ(&dst, 0, 0, 3, 3, &src, 0, 0, 2, 2, -2, 3, 0));
    EXPECT_EQ(At(dst, 1, 1), (Px{40, 40, 40, 9})); // -2 is a value: every pixel subtracted
    Fill(src, 2, 2, {10, 50, 90, 255});
    DRW_DrawZOOM_TT(PZ(&dst, 0, 0, 3, 3, &src, 0, 0, 2, 2, -1, 12, 0));
    // The scaled mono counts green twice and divides by four: 200 / 4 = 50. The palette draw uses
    // other weights.
    EXPECT_EQ(At(dst, 1, 1).b, (10 + 100 + 90) / 4);
    DRW_DrawZOOM_TT(PZ(&dst, 0, 0, 3, 3, &src, 0, 0, 2, 2, -1, 12, 256));
    EXPECT_EQ(At(dst, 1, 1), (Px{10, 50, 90, 255}));
    // Mesh 16: the rightmost pixel of each cell's top row.
    Fill(dst, 8, 8, {});
    BmpT big;
    Fill(big, 8, 8, {7, 7, 7, 7});
    DRW_DrawZOOM_TT(PZ(&dst, 0, 0, 8, 4, &big, 0, 0, 4, 4, -1, 13, 16));
    // The pattern follows target pixels, not source pixels: although each source column is
    // doubled, single columns 3 and 7 are drawn.
    for (int x = 0; x < 8; x++) EXPECT_EQ(At(dst, x, 0).b, x % 4 == 3 ? 7 : 0);
}

TEST_F(T32Cases, ZoomedPaletteBlendHalvesTheFourthByteAndIgnoresThePlane) {
    PalImage im(true);
    BmpT dst;
    Fill(dst, 4, 1, {200, 200, 200, 40});
    // With the palette's fourth bytes at 0, what the check finds there can come only from the
    // target: 40 halved to 20.
    for (int i = 0; i < 256; i++) im.b.palette[i * 4 + 3] = 0;
    DRW_DrawZOOM_TB(DRW_MakeParamSimple(DRW_FMT_T, &dst, 0, 0, 4, 1, DRW_FMT_B, &im.b, 0, 0, 4, 1, 128, 128,
                                        128, -1, DrawClip::Off(), 11u | 128u << 16, 0));
    EXPECT_EQ(At(dst, 1, 0).a, 20);
    Fill(dst, 4, 1, {});
    // Pixel 0 has alpha 0 in the plane, yet key -2 does not leave it out in a scaled draw.
    DRW_DrawZOOM_TB(DRW_MakeParamSimple(DRW_FMT_T, &dst, 0, 0, 4, 1, DRW_FMT_B, &im.b, 0, 0, 4, 1, 128, 128,
                                        128, -2, DrawClip::Off(), 0, 0));
    EXPECT_EQ(At(dst, 0, 0), Word(im.b, 0)); // alpha 0 drawn opaque
}

// ---- four-corner warps --------------------------------------------------------------------------------

DrawParam PQ(BmpT* dst, BmpT* src, std::initializer_list<int> d, std::initializer_list<int> s, int key = -1,
             int mode = 0, int level = 0) {
    // The rectangle sizes are left at zero because the shape comes from the corners set below.
    DrawParam p =
        DRW_MakeParamSimple(DRW_FMT_T, dst, 0, 0, 0, 0, DRW_FMT_T, src, 0, 0, 0, 0, 128, 128, 128, key,
                            DrawClip::Of({0, 0, 1, 1}), uint32_t(mode) | uint32_t(level) << 16, 0);
    // Each list must hold eight numbers, x and y in turn for top left, top right, bottom left and
    // bottom right. A shorter list would be read past its end.
    const int* a = d.begin();
    const int* b = s.begin();
    DRW_SetParamQuad(&p, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], b[0], b[1], b[2], b[3], b[4], b[5],
                     b[6], b[7]);
    return p;
}

TEST_F(T32Cases, QuadsMapAsTheirCornersSay) {
    // Warps are bounded by the global screen and clip box, which are set here to the size of the
    // target.
    ScreenSpanWidth = 40, ScreenSpanHeight = 30;
    ScreenClipBox = {0, 0, 40, 30};
    BmpT src, dst;
    Patterned(src, 20, 10);
    // Axis-aligned copies pixel for pixel (the record's clip of 1 x 1 has no effect).
    Fill(dst, 40, 30, {});
    // Corners are inclusive: columns 3 to 10 and rows 2 to 6 make 8 x 5 pixels, the same as the
    // source's 1 to 8 and 1 to 5.
    DRW_DrawQUAD_TT(PQ(&dst, &src, {3, 2, 10, 2, 3, 6, 10, 6}, {1, 1, 8, 1, 1, 5, 8, 5}));
    for (int y = 0; y < 5; y++)
        for (int x = 0; x < 8; x++) ASSERT_EQ(At(dst, 3 + x, 2 + y), Pattern(1 + x, 1 + y));
    // Doubled: rows top + floor(k (h - 1) / (2h - 1)).
    Fill(dst, 40, 30, {});
    DRW_DrawQUAD_TT(PQ(&dst, &src, {0, 0, 15, 0, 0, 9, 15, 9}, {0, 0, 7, 0, 0, 4, 7, 4}));
    // Ten target rows share source rows 0 to 4: k = 2 reads 8 / 9 = 0, k = 3 reads 12 / 9 = 1 and
    // k = 9 reads row 4.
    for (int k = 0; k < 10; k++) EXPECT_EQ(At(dst, 0, k), Pattern(0, k * 4 / 9)) << k;
    // Reversed columns 10..17.
    Fill(dst, 40, 30, {});
    DRW_DrawQUAD_TT(PQ(&dst, &src, {0, 0, 7, 0, 0, 3, 7, 3}, {17, 0, 10, 0, 17, 3, 10, 3}));
    // Reversing is not an exact mirror of the forward copy: column 0 reads 16 and not the corner's
    // 17, columns 16 and 13 are read twice, and 17 and 10 are not read.
    const int cols[] = {16, 16, 15, 14, 13, 13, 12, 11};
    for (int x = 0; x < 8; x++) EXPECT_EQ(At(dst, x, 1), Pattern(cols[x], 1)) << x;
    // Equal corners draw nothing; a vertical line one pixel a row, both ends included.
    Fill(dst, 40, 30, {});
    DRW_DrawQUAD_TT(PQ(&dst, &src, {5, 5, 5, 5, 5, 5, 5, 5}, {0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(At(dst, 5, 5), (Px{}));
    DRW_DrawQUAD_TT(PQ(&dst, &src, {5, 2, 5, 2, 5, 8, 5, 8}, {0, 0, 0, 0, 0, 6, 0, 6}));
    for (int y = 0; y < 30; y++) EXPECT_EQ(At(dst, 5, y).a, y >= 2 && y <= 8 ? 255 : 0) << y;
    EXPECT_EQ(At(dst, 4, 5), (Px{}));
    EXPECT_EQ(At(dst, 6, 5), (Px{}));
}

TEST_F(T32Cases, QuadModesKeysAndBounds) {
    ScreenSpanWidth = 40, ScreenSpanHeight = 30;
    ScreenClipBox = {0, 0, 40, 30};
    BmpT src, dst;
    Fill(src, 8, 8, {0xFE, 0xFF, 0xFF, 0xFF});
    Set(src, 1, 0, {0xFE, 0xFF, 0xFF, 0x7F});
    // In a warp these modes leave the target at level 0, whereas the palette draws above do change
    // it with modes 9 and 12 at that level.
    for (auto [mode, level] : {std::pair{9, 0}, std::pair{12, 0}, std::pair{11, 0}}) {
        Fill(dst, 40, 30, {3, 3, 3, 3});
        DRW_DrawQUAD_TT(PQ(&dst, &src, {0, 0, 7, 0, 0, 7, 7, 7}, {0, 0, 7, 0, 0, 7, 7, 7}, -1, mode, level));
        EXPECT_EQ(At(dst, 2, 2), (Px{3, 3, 3, 3})) << mode;
    }
    Fill(dst, 40, 30, {3, 3, 3, 3});
    // Key -2 is compared as the whole word 0xFFFFFFFE. Pixel (0, 0) matches and is left out; (1,
    // 0) differs only in its fourth byte, 0x7F, and is drawn.
    DRW_DrawQUAD_TT(PQ(&dst, &src, {0, 0, 7, 0, 0, 7, 7, 7}, {0, 0, 7, 0, 0, 7, 7, 7}, -2));
    EXPECT_EQ(At(dst, 0, 0), (Px{3, 3, 3, 3}));
    EXPECT_EQ(At(dst, 1, 0), (Px{0xFE, 0xFF, 0xFF, 0x7F}));
    // Mesh is fixed to the screen: a move by one pixel changes which of the quad's pixels draw.
    BmpT pat;
    Patterned(pat, 8, 8);
    // Draws the quad at column x and returns what lies at screen column 3, which is drawn for
    // either position. The source column there is 3 - x, so moving the quad by one shows column 2
    // in place of 3.
    auto mesh = [&](int x) {
        Fill(dst, 40, 30, {});
        DRW_DrawQUAD_TT(
            PQ(&dst, &pat, {x, 0, x + 7, 0, x, 7, x + 7, 7}, {0, 0, 7, 0, 0, 7, 7, 7}, -1, 13, 16));
        EXPECT_EQ(At(dst, 2, 0), (Px{}));
        EXPECT_EQ(At(dst, 4, 0), (Px{}));
        return At(dst, 3, 0);
    };
    EXPECT_EQ(mesh(0), Pattern(3, 0));
    EXPECT_EQ(mesh(1), Pattern(2, 0));
    // A target smaller than the screen and corners one past a trimmed image stay in bounds (ASan).
    ScreenSpanWidth = 800, ScreenSpanHeight = 600;
    ScreenClipBox = {0, 0, 800, 600};
    BmpT small;
    Fill(small, 100, 100, {});
    // The corners lie outside both the 100 x 100 target and the 8 x 8 source, so the draw has to
    // bound itself by the images and not by the 800 x 600 screen.
    EXPECT_EQ(
        DRW_DrawQUAD_TT(PQ(&small, &src, {-50, -20, 700, 10, 30, 500, 650, 580}, {0, 0, 8, 0, 0, 8, 8, 8})),
        1);
    PalImage im(false);
    DrawParam tb = PQ(&small, nullptr, {0, 0, 3, 0, 0, 0, 3, 0}, {0, 0, 4, 0, 0, 0, 4, 0}, 5);
    // PQ builds a 32-bit source, so both the format and the image have to be replaced before the
    // palette draw.
    tb.srcFormat = DRW_FMT_B, tb.src = ImageRef(&im.b);
    Fill(small, 100, 100, {});
    DRW_DrawQUAD_TB(tb);
    EXPECT_EQ(At(small, 0, 0), Word(im.b, 0));
    EXPECT_EQ(At(small, 1, 0), (Px{})); // index 5 left out
}

// ---- packed paths -------------------------------------------------------------------------------------

// Three target pixels (1, 100, 250, 40) under a source of three (1, 50, 10, 100) or of palette index 0,
// (2, 100, 20, 100): each draw without and with the MMX flag.
TEST_F(T32Cases, PackedPathsFollowTheMmxFlag) {
    ScreenSpanWidth = 40, ScreenSpanHeight = 30;
    ScreenClipBox = {0, 0, 40, 30};
    const Px D = {1, 100, 250, 40};
    BmpT src;
    Fill(src, 3, 1, {1, 50, 10, 100});
    BmpB pal;
    IMG_CreateB(&pal, 3, 1, false);
    // All three pixels use index 0, so only the first palette entry matters.
    std::memset(pal.pixels, 0, 3);
    const uint8_t entry[4] = {2, 100, 20, 100};
    std::memcpy(pal.palette, entry, 4);
    // The draw runs after this lambda has returned, so its arguments are captured by value. The
    // source is captured by reference and outlives the cases.
    auto tt = [&](int key, int mode, int level, uint32_t flags = 0) {
        return [=, &src](BmpT* d) {
            DRW_DrawBMP_TT(PT(d, 0, 0, 3, 1, &src, 0, 0, key, mode, level, {128, 128, 128}, flags));
        };
    };
    auto tb = [&](int mode, int level) {
        return [=, &pal](BmpT* d) {
            DRW_DrawBMP_TB(DRW_MakeParamSimple(DRW_FMT_T, d, 0, 0, 3, 1, DRW_FMT_B, &pal, 0, 0, 3, 1, 128,
                                               128, 128, -1, DrawClip::Off(),
                                               uint32_t(mode) | uint32_t(level) << 16, 0));
        };
    };
    // Traces for Blend at 128, blue: plain rounds each side, 1 * 64 >> 7 and 128 * 1 >> 8, to 0; a
    // pair adds first, (1 + 1) / 2 = 1, and its fourth byte becomes (100 + 40) / 2 = 70. Add caps
    // red 250 + 10 at 255 and, in a pair, makes the fourth byte 140; Sub stops 40 - 100 at 0. The
    // palette Blend adds the entry's fourth byte whole: 100 + 40 / 2 = 120.
    const struct {
        const char* what;
        std::function<void(BmpT*)> draw;
        Px plain, pair, last; // without the flag every pixel is plain; with it two pairs and the last
    } cases[] = {
        {"TT Blend rounds once and blends the fourth byte",
         tt(-1, 11, 128),
         {0, 75, 130, 40},
         {1, 75, 130, 70},
         {0, 75, 130, 40}},
        {"TT Blend under a colour key that matches nothing",
         tt(0x123456, 11, 128),
         {0, 75, 130, 40},
         {1, 75, 130, 70},
         {0, 75, 130, 40}},
        {"TT Blend with another bit in the flags word",
         tt(-1, 11, 128, 0x100),
         {0, 75, 130, 40},
         {0, 75, 130, 40},
         {0, 75, 130, 40}},
        {"TT Add adds the fourth byte",
         tt(-1, 1, 0),
         {2, 150, 255, 40},
         {2, 150, 255, 140},
         {2, 150, 255, 40}},
        {"TT Add under a colour key",
         tt(0x123456, 1, 0),
         {2, 150, 255, 40},
         {2, 150, 255, 40},
         {2, 150, 255, 40}},
        {"TT Sub subtracts the fourth byte",
         tt(-1, 3, 0),
         {0, 50, 240, 40},
         {0, 50, 240, 0},
         {0, 50, 240, 40}},
        {"scaled TT Blend blends the fourth byte",
         [&](BmpT* d) {
             DRW_DrawZOOM_TT(DRW_MakeParamSimple(DRW_FMT_T, d, 0, 0, 3, 1, DRW_FMT_T, &src, 0, 0, 3, 1, 128,
                                                 128, 128, -1, DrawClip::Off(), uint32_t(11) | 128u << 16,
                                                 0));
         },
         {0, 75, 130, 40},
         {0, 75, 130, 70},
         {0, 75, 130, 40}},
        {"TB Blend adds the palette entry's fourth byte",
         tb(11, 128),
         {1, 100, 135, 40},
         {1, 100, 135, 120},
         {1, 100, 135, 40}},
        {"TB Add adds the palette entry's fourth byte",
         tb(1, 0),
         {3, 200, 255, 40},
         {3, 200, 255, 140},
         {3, 200, 255, 40}},
        {"warped TT Add takes every pixel whole",
         [&](BmpT* d) {
             DRW_DrawQUAD_TT(PQ(d, &src, {0, 0, 2, 0, 0, 0, 2, 0}, {0, 0, 2, 0, 0, 0, 2, 0}, -1, 1));
         },
         {2, 150, 255, 40},
         {2, 150, 255, 140},
         {2, 150, 255, 140}},
    };
    for (const auto& c : cases)
        for (bool mmx : {false, true}) {
            // Holds the flag for one draw only, so each case is run in both settings from a
            // freshly filled target.
            const tk::ScopedMmx flag(mmx);
            BmpT dst;
            Fill(dst, 3, 1, D);
            c.draw(&dst);
            EXPECT_EQ(At(dst, 0, 0), mmx ? c.pair : c.plain) << c.what << (mmx ? ", MMX" : "");
            EXPECT_EQ(At(dst, 1, 0), mmx ? c.pair : c.plain) << c.what << (mmx ? ", MMX" : "");
            // Three pixels make one pair and an odd one. The odd pixel usually takes the plain
            // path even with the flag, but in the warp it follows the pair, which is why it has
            // its own column.
            EXPECT_EQ(At(dst, 2, 0), mmx ? c.last : c.plain) << c.what << (mmx ? ", MMX" : "");
        }
}

} // namespace
