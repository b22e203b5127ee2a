// The draw-mode numbers, the family support matrix, the Mesh bit rule, and the reference models of the
// mode rules checked against the drawing core's tables.
#include "engine/blit/drawmode.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/display/clip.h"
#include "engine/display/tables.h"
#include "engine/shell/images/img.h"
#include "testkit/draw/blit_reference.h"
#include "testkit/engine/scene_reset.h"

using tk::RefPixel;
using tk::RefTone;

namespace {

// Checks the drawing core's mode tags, family support matrix and Mesh rule against fixed
// expectations, then sets the tk reference models against the core's blend tables and against
// pixels worked by hand. The table comparison shares one DrawTables, filled once for its suite.
// The image tests build small Gradient and Flat pictures, draw them with tk::RefDrawFF after a
// scene reset, and read the result back through tk::RefGet or as the text rows of Changed.
TEST(DrawModeTags, NamesEveryTaggedModeAndLeavesTheUntaggedOnesEmpty) {
    const struct {
        int mode;
        const char* tag;
    } cases[] = {{0, "Copy"},         {4, "DstMix"},    {9, "Nega"},      {10, ""},
                 {13, "Mesh"},        {17, "HGlow"},    {21, ""},         {27, "WaveHBlend"},
                 {28, "Perspective"}, {29, "SoftWipe"}, {34, "SoftWipe"}, {35, "Blinds"},
                 {40, "Blinds"},      {41, "TileWipe"}, {46, "TileWipe"}, {47, ""},
                 {65535, ""},         {-1, ""}};
    // EXPECT_STREQ treats a null pointer as different from an empty string, so an untagged or
    // out-of-range mode such as 47 or -1 must give "" and not null.
    for (const auto& c : cases) EXPECT_STREQ(DRW_ModeTag(c.mode), c.tag) << "mode " << c.mode;
    EXPECT_EQ(DRAW_WAVEHBLEND, 27);
    EXPECT_EQ(DRAW_TILEBLEND_16, 46);
}

// Each family's support of modes 0..46, one character a mode: y the shared rule, p the palette pre-pass,
// o the family's own rule, - drawn as Copy.
TEST(DrawModeSupport, MatchesTheMatrixOfEveryFamily) {
    const struct {
        DrawFamily family;
        const char* modes;
    } cases[] = {
        {FAM_FF, "yyyyyyyyyy-yyyyyy-yyy-yyyyyyyyyyyyyyyyyyyyyyyyy"},
        {FAM_FB, "yyyy-yyyyp-ypyy-yyy-y-yy-----------------------"},
        {FAM_FT, "yyyy-y---y-yyyy-y------------------yyyyyy------"},
        {FAM_ZOOM_FF, "yy-yyy---y-yyy---------------------------------"},
        {FAM_ZOOM_FT, "yy-y-y---y-yyy---------------------------------"},
        {FAM_ZOOM_FB, "yy-y-y---p-ypy---------------------------------"},
        {FAM_QUAD_FF, "yy-y-y---o-yoy---------------------------------"},
        {FAM_QUAD_FB, "yy-y-y---o-yoy---------------------------------"},
        {FAM_TT, "yyyy-y---y-yyyy-y-----yyyyyy-yyyyyyyyyyyyyyyyyy"},
        {FAM_TB, "yyyy-y---p-ypy--y-----yy-----------------------"},
        {FAM_ZOOM_TT, "yy-y-y---y-yyy---------------------------------"},
        {FAM_ZOOM_TB, "yy-y-y---p-ypy---------------------------------"},
        {FAM_HH, "yy-y-y---y-y-y--------yy--yy-yyyyyyyyyyyyyyyyyy"},
        {FAM_HB, "yy-y-y---p-ypy--------yy-----------------------"},
        {FAM_BB, "yy-y-y-----y-----------------------------------"},
        {FAM_ZOOM_HH, "y----------y-y---------------------------------"},
        {FAM_ZOOM_HB, "yy---------y-----------------------------------"},
    };
    ASSERT_EQ(std::size(cases), size_t(FAM_COUNT));
    for (const auto& c : cases) {
        std::string got;
        // The support value itself picks the letter, 0 to 3 for '-', 'y', 'p' and 'o', so
        // renumbering the SUP_ values breaks this line even where the matrix is unchanged.
        for (int mode = 0; mode < DRAW_MODE_COUNT; mode++) got += "-ypo"[DRW_ModeSupport(c.family, mode)];
        EXPECT_EQ(got, c.modes) << "family " << int(c.family);
        for (int mode : {47, 100, 65535}) EXPECT_EQ(DRW_ModeSupport(c.family, mode), SUP_COPY);
    }
    EXPECT_EQ(DRW_ModeSupport(FAM_COUNT, 0), SUP_COPY);
}

TEST(MeshRule, AgreesWithTheReferenceAtEveryLevelAndPlace) {
    for (int level = 0; level <= 300; level++)
        for (int row = 0; row < 8; row++)
            for (int col = 0; col < 8; col++)
                ASSERT_EQ(DRW_MeshBit(level, row, col), tk::RefMeshDrawn(level, row, col))
                    << level << " " << row << " " << col;
}

TEST(MeshRule, PinsThePatternsAtTheEdgeLevels) {
    auto drawn = [](int level) {
        std::string s;
        for (int row = 0; row < 4; row++)
            for (int col = 0; col < 4; col++) s += DRW_MeshBit(level, row, col) ? '#' : '.';
        return s;
    };
    EXPECT_EQ(drawn(0), "................");
    // At these edges one cell is added for each full 16 levels: 15 / 16 gives 0 cells, 16 / 16
    // gives 1, 255 / 16 gives 15 and 256 / 16 gives all 16.
    EXPECT_EQ(drawn(15), "................");
    EXPECT_EQ(drawn(16), "...#............");  // row 0, column 3 only
    EXPECT_EQ(drawn(255), "###############."); // all but row 3, column 3
    EXPECT_EQ(drawn(256), "################");
    EXPECT_EQ(drawn(65535), drawn(256));
    EXPECT_EQ(DRW_MeshRow(16, 4), DRW_MeshRow(16, 0)); // the pattern repeats every four rows
}

class ReferenceVsTables : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // Only the blend tables, which draw no random numbers.
        tables = new DrawTables();
        // DRW_InitBlendTables takes no argument and fills what DrwTables points to, so the pointer
        // is turned to this suite's tables for the call. It must be put back, or later code would
        // go on using tables that TearDownTestSuite deletes.
        DrawTables* const saved = DrwTables;
        DrwTables = tables;
        DRW_InitBlendTables();
        DrwTables = saved;
    }
    static void TearDownTestSuite() {
        delete tables;
        tables = nullptr;
    }
    static DrawTables* tables;
};
DrawTables* ReferenceVsTables::tables = nullptr;

TEST_F(ReferenceVsTables, ByteRulesGiveTheTableEntries) {
    const DrawTables& t = *tables;
    for (int a = 0; a < 256; a++)
        for (int b = 0; b < 256; b++) {
            ASSERT_EQ(t.LightTable[a][b], tk::RefLight(a, b)) << a << " " << b;
            ASSERT_EQ(t.AddClampTable[a + b], tk::RefAdd(a, b));
            // The difference runs from -255 to 255, so 255 is added to make an index: a = 0, b =
            // 255 reads entry 0 and a = 255, b = 0 reads entry 510.
            ASSERT_EQ(t.SubClampTable[a - b + 255], tk::RefSub(a, b));
            ASSERT_EQ(t.DodgeTable[a][b], tk::RefDodge(a, b)) << a << " " << b;
            ASSERT_EQ(t.DstMixTable[a][b], tk::RefDstMix(a, b)) << a << " " << b;
        }
    for (int i = 0; i <= 256; i++)
        for (int v = 0; v < 256; v++) {
            ASSERT_EQ(t.WeightTable[i][v], tk::RefMul(i, v)) << i << " " << v;
            ASSERT_EQ(t.DivideTable[i][v], tk::RefDiv(i, v)) << i << " " << v;
        }
}

TEST(ReferenceRules, GiveTheDocumentedPixels) {
    const RefTone neutral = {128, 128, 128}, black = {0, 0, 0}, white = {255, 255, 255};
    const RefPixel d = {40, 50, 60}, s = {10, 20, 30};
    const struct {
        const char* what;
        int mode, level;
        RefTone tone;
        RefPixel d, raw;
        // The place matters to the Mesh cases. Row 4, column 7 falls on row 0, column 3 of the
        // pattern (4 % 4 and 7 % 4), the one cell drawn at level 16.
        int row, col;
        // Products are cut to whole numbers before they are added: for Blend 128 a target and a
        // source byte of 255 each give 128 * 255 / 256 = 127, so the sum is 254, and two bytes of
        // 1 give 0.
        RefPixel want;
    } cases[] = {
        {"Copy", 0, 0, neutral, d, s, 0, 0, s},
        {"Copy lifts black to 253 at full light", 0, 0, white, d, {0, 0, 0}, 0, 0, {253, 253, 253}},
        {"Copy at darkness 0 is black", 0, 0, black, d, s, 0, 0, {0, 0, 0}},
        {"Add", 1, 0, neutral, {250, 10, 0}, {10, 10, 0}, 0, 0, {255, 20, 0}},
        {"Add at levels 0 draws nothing", 1, 0, black, d, s, 0, 0, d},
        {"Dodge at levels 0 draws nothing", 2, 0, black, d, s, 0, 0, d},
        {"Sub", 3, 0, neutral, d, {50, 20, 30}, 0, 0, {0, 30, 30}},
        {"Sub at levels 0 draws nothing", 3, 0, black, d, s, 0, 0, d},
        {"Nega", 9, 0, neutral, d, s, 0, 0, {245, 235, 225}},
        {"Blend 0 draws nothing", 11, 0, neutral, d, s, 0, 0, d},
        {"Blend 128 halves each term", 11, 128, neutral, {255, 255, 1}, {0, 255, 1}, 0, 0, {127, 254, 0}},
        {"Blend 256 is Copy", 11, 256, neutral, d, s, 0, 0, s},
        {"Blend above 256 counts as 256", 11, 65535, neutral, d, s, 0, 0, s},
        {"Mono 0 is full grey", 12, 0, neutral, d, s, 0, 0, {20, 20, 20}},
        {"Mono 256 is Copy", 12, 256, neutral, d, s, 0, 0, s},
        {"Mono tones after greying", 12, 0, black, d, s, 0, 0, {0, 0, 0}},
        {"Mesh 16 draws row 0 column 3", 13, 16, neutral, d, s, 4, 7, s},
        {"Mesh 16 leaves row 0 column 2", 13, 16, neutral, d, s, 0, 2, d},
        {"Mesh 15 draws nothing", 13, 15, neutral, d, s, 0, 3, d},
        {"mode 17 is Copy", 17, 0, neutral, d, s, 0, 0, s},
        {"mode 47 is Copy", 47, 0, neutral, d, s, 0, 0, s},
    };
    for (const auto& c : cases) {
        RefPixel out;
        ASSERT_TRUE(tk::RefRuleFF(c.mode, c.level, c.tone, c.d, c.raw, c.row, c.col, &out)) << c.what;
        EXPECT_EQ(out, c.want) << c.what << ": " << int(out.b) << " " << int(out.g) << " " << int(out.r);
    }
    RefPixel out;
    // The model refuses mode 14 by returning false, whereas modes 17 and 47 above are answered as
    // Copy.
    EXPECT_FALSE(tk::RefRuleFF(14, 128, neutral, d, s, 0, 0, &out));
}

TEST(ReferenceRules, ScaledAlphaSourcesFollowTheirAlpha) {
    const RefTone neutral = {128, 128, 128}, dim = {64, 64, 64};
    // p is the colour as stored, already multiplied by its alpha, so a partly transparent untoned
    // pixel adds it unchanged to the weakened target.
    const RefPixel d = {200, 100, 50}, p = {60, 30, 0};
    const struct {
        const char* what;
        int mode, level;
        RefTone tone;
        int a;
        bool alphaKey;
        // Alpha 128 keeps 127/256 of the target: 127 * 200 / 256 = 99, plus 60 makes 159. A tone
        // needs the full colour first: 60 * 256 / 129 = 119, halved by tone 64 to 59, weighted by
        // 128 to 29, giving 99 + 29 = 128. Blend at level 128 scales alpha 128 to 64, so 191 * 200
        // / 256 = 149 plus 30 makes 179.
        RefPixel want;
    } cases[] = {
        {"alpha 0 leaves the target", 0, 0, neutral, 0, true, d},
        {"alpha 128 adds the stored colour",
         0,
         0,
         neutral,
         128,
         true,
         {uint8_t(127 * 200 / 256 + 60), uint8_t(127 * 100 / 256 + 30), uint8_t(127 * 50 / 256)}},
        {"alpha 255 is opaque", 0, 0, neutral, 255, true, p},
        {"without the alpha key alpha 0 is drawn", 0, 0, neutral, 0, false, p},
        {"toned alpha un-premultiplies first",
         0,
         0,
         dim,
         128,
         true,
         {uint8_t(127 * 200 / 256 + 128 * (60 * 256 / 129 / 2) / 256),
          uint8_t(127 * 100 / 256 + 128 * (30 * 256 / 129 / 2) / 256), uint8_t(127 * 50 / 256)}},
        {"Add tests alpha only against 0", 1, 0, neutral, 128, true, {255, 130, 50}},
        {"Blend 0 draws nothing", 11, 0, neutral, 255, true, d},
        {"Blend scales the alpha by the level",
         11,
         128,
         neutral,
         128,
         true,
         {uint8_t((255 - 64) * 200 / 256 + 30), uint8_t((255 - 64) * 100 / 256 + 15),
          uint8_t((255 - 64) * 50 / 256)}},
        {"Mesh 15 draws nothing", 13, 15, neutral, 255, true, d},
        {"DstMix is Copy on this family", 4, 0, neutral, 255, true, p},
    };
    for (const auto& c : cases) {
        RefPixel out;
        ASSERT_TRUE(tk::RefRuleZoomFT(c.mode, c.level, c.tone, d, p, c.a, c.alphaKey, 0, 0, &out)) << c.what;
        EXPECT_EQ(out, c.want) << c.what << ": " << int(out.b) << " " << int(out.g) << " " << int(out.r);
    }
    // Opaque pixels take the plain rules.
    for (int mode : {1, 3, 5, 9, 11, 12, 13}) {
        RefPixel a, b;
        // These seven modes are the ones besides Copy that the matrix gives FAM_ZOOM_FT. At alpha
        // 255 the alpha has no say, so both models must agree.
        ASSERT_TRUE(tk::RefRuleZoomFT(mode, 200, dim, d, p, 255, true, 1, 2, &a));
        ASSERT_TRUE(tk::RefRuleFF(mode, 200, dim, d, p, 1, 2, &b));
        EXPECT_EQ(a, b) << mode;
    }
    RefPixel out;
    EXPECT_FALSE(tk::RefRuleZoomFT(12, 100, neutral, d, p, 100, true, 0, 0, &out));
}

// A w x h image whose pixel (x, y) is (x, y, 100).
BmpF Gradient(int w, int h) {
    BmpF b;
    IMG_CreateF(&b, w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) tk::RefPut(b, x, y, {uint8_t(x), uint8_t(y), 100});
    return b;
}

BmpF Flat(int w, int h, RefPixel p) {
    BmpF b = Gradient(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) tk::RefPut(b, x, y, p);
    return b;
}

// '#' where the target pixel differs from the colour it was filled with.
std::vector<std::string> Changed(const BmpF& b, RefPixel fill) {
    std::vector<std::string> rows;
    for (int y = 0; y < b.height; y++) {
        std::string r;
        // A pixel drawn in the fill colour itself shows as '.', so the fill must be a colour the
        // drawing cannot produce.
        for (int x = 0; x < b.width; x++) r += tk::RefGet(b, x, y) == fill ? '.' : '#';
        rows.push_back(r);
    }
    return rows;
}

class ReferenceDraw : public ::testing::Test {
  protected:
    void SetUp() override { tk::ResetScene(); } // the screen clip box 640 x 480
};

TEST_F(ReferenceDraw, MirrorReadsTheLastSourcePixelFirst) {
    const BmpF src = Gradient(5, 2);
    BmpF dst = Flat(5, 2, {0, 0, 0});
    tk::RefBlitFF p;
    // 0x30 mirrors both ways, as the corners show: target (0, 0) takes source (4, 1) and target
    // (4, 1) takes source (0, 0).
    p.w = 5, p.h = 2, p.flags = 0x30;
    ASSERT_TRUE(tk::RefDrawFF(dst, src, p));
    EXPECT_EQ(tk::RefGet(dst, 0, 0), (RefPixel{4, 1, 100}));
    EXPECT_EQ(tk::RefGet(dst, 4, 1), (RefPixel{0, 0, 100}));
}

TEST_F(ReferenceDraw, InterlaceDrawsRowsOfThePhase) {
    const BmpF src = Gradient(4, 8);
    BmpF dst = Flat(4, 12, {0, 0, 0});
    tk::RefBlitFF p;
    // The rectangle covers target rows 3 to 10, and phase 0 picks the even rows of the target: 4,
    // 6, 8 and 10. Counted from the rectangle's own top they would be 3, 5, 7 and 9.
    p.dy = 3, p.w = 4, p.h = 8, p.step = 1, p.phase = 0;
    ASSERT_TRUE(tk::RefDrawFF(dst, src, p));
    const std::vector<std::string> want = {"....", "....", "....", "....", "####", "....",
                                           "####", "....", "####", "....", "####", "...."};
    EXPECT_EQ(Changed(dst, {0, 0, 0}), want);
}

TEST_F(ReferenceDraw, FillClassFillsEveryRowWithoutReadingTheSource) {
    const BmpF src = Gradient(3, 3);
    BmpF dst = Flat(4, 4, {0, 0, 0});
    tk::RefBlitFF p;
    // Each level is 0 or 255, so without a key the result does not depend on the source, and the
    // rectangle is filled whatever the interlace step and phase say.
    p.dx = 1, p.dy = 1, p.w = 3, p.h = 3, p.tone = {255, 0, 255}, p.step = 1, p.phase = 1;
    ASSERT_TRUE(tk::RefDrawFF(dst, src, p));
    for (int y = 1; y < 4; y++)
        for (int x = 1; x < 4; x++) EXPECT_EQ(tk::RefGet(dst, x, y), (RefPixel{255, 0, 255}));
    EXPECT_EQ(tk::RefGet(dst, 0, 0), (RefPixel{0, 0, 0}));
    // With a key the same levels go through the light rule pixel by pixel.
    p.key = 0x7FFFFFFF;
    ASSERT_TRUE(tk::RefDrawFF(dst, src, p));
    EXPECT_EQ(tk::RefGet(dst, 1, 1), (RefPixel{253, 0, 253}));
    EXPECT_EQ(tk::RefGet(dst, 1, 2), (RefPixel{255, 0, 255})); // a row of the other phase keeps the fill
}

TEST_F(ReferenceDraw, MeshStaysAnchoredAtTheClippedRectangle) {
    const BmpF src = Flat(11, 4, {9, 9, 9});
    BmpF dst = Flat(8, 4, {0, 0, 0});
    tk::RefBlitFF p;
    // Three columns are cut off at the left, leaving target columns 0 to 7. The pattern starts at
    // the cut edge and draws columns 3 and 7; counted from the uncut edge at -3 it would draw 0
    // and 4.
    p.dx = -3, p.w = 11, p.h = 4, p.mode = 13, p.level = 16;
    ASSERT_TRUE(tk::RefDrawFF(dst, src, p));
    EXPECT_EQ(Changed(dst, {0, 0, 0})[0], "...#...#");
}

TEST_F(ReferenceDraw, ClipsToBoxTargetAndSourceWithoutReadingOutside) {
    const BmpF src = Gradient(6, 6);
    BmpF dst = Flat(6, 6, {0, 0, 0});
    tk::RefBlitFF p;
    // Source columns 3 to 5 fall on target columns 2 to 4, and the box ends before column 4, so 2
    // and 3 remain. The source has no row -1, so target row 0 stays as it was and row 1 reads
    // source row 0, the (3, 0, 100) checked below.
    p.dx = 2, p.dy = 0, p.sx = 3, p.sy = -1, p.w = 6, p.h = 6, p.clipKind = 2, p.box = {0, 0, 4, 6};
    ASSERT_TRUE(tk::RefDrawFF(dst, src, p));
    const std::vector<std::string> want = {"......", "..##..", "..##..", "..##..", "..##..", "..##.."};
    EXPECT_EQ(Changed(dst, {0, 0, 0}), want);
    EXPECT_EQ(tk::RefGet(dst, 2, 1), (RefPixel{3, 0, 100}));
    EXPECT_THROW(tk::RefGet(dst, 6, 0), std::out_of_range);
    EXPECT_THROW(tk::RefGet(dst, 0, -1), std::out_of_range);
}

TEST_F(ReferenceDraw, KeyMatchingEveryPixelLeavesTheTarget) {
    const BmpF src = Flat(4, 4, {1, 2, 3});
    BmpF dst = Flat(4, 4, {7, 7, 7});
    for (int mode = 0; mode <= 13; mode++) {
        tk::RefBlitFF p;
        // The key packs the colour with its first byte lowest: 1 + 512 + 196608 = 197121 for (1,
        // 2, 3).
        p.w = 4, p.h = 4, p.mode = mode, p.level = 200, p.key = 1 + 256 * 2 + 65536 * 3;
        ASSERT_TRUE(tk::RefDrawFF(dst, src, p));
        EXPECT_EQ(Changed(dst, {7, 7, 7})[0], "....") << mode;
    }
}

} // namespace
