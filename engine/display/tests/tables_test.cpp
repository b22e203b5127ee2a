/*
 * Pins down the lookup tables and the colour functions with known values. The dither and noise
 * tables are drawn from the shared random generator, so their contents depend on its seed and on
 * the order of the draws; the fixture therefore resets the generator before it builds a set.
 * Separate tests replay that sequence with a model generator and check that the start-up code goes
 * on drawing from where the tables stopped. The colour tests cover 32-bit, palette and 16-bit
 * colours, including the cached tone table.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/display/drw.h"
#include "engine/display/tables.h"
#include "engine/shell/services/eval.h"
#include "engine/shell/images/img.h"
#include "platform/system/crand.h"
#include "testkit/engine/scene_reset.h"

namespace {

// Builds a fresh table set from a fresh generator and makes it current for the test.
class Tables : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene(); // the generator at seed 1
        IMG_SetFormatH(0);
        saved_ = DrwTables;
        DRW_BuildTables(t.get());
        DrwTables = t.get();
    }
    // Runs before t is freed, so the global pointer never refers to destroyed tables.
    void TearDown() override { DrwTables = saved_; }
    std::unique_ptr<DrawTables> t = std::make_unique<DrawTables>();
    DrawTables* saved_ = nullptr;
};

// The golden hashes below hold only for this start value, multiplier and order of xor and
// multiply.
uint64_t Fnv(const void* data, size_t n) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = 0; i < n; i++) h = (h ^ static_cast<const uint8_t*>(data)[i]) * 1099511628211ull;
    return h;
}

TEST_F(Tables, GoldenValues) {
    for (int v = 0; v < 256; v++) {
        // Level 128 is neutral and level 0 gives black; above 128 values move towards white, so
        // that level 255 lifts 0 to 253.
        EXPECT_EQ(t->LightTable[128][v], v);
        EXPECT_EQ(t->LightTable[0][v], 0);
        EXPECT_EQ(t->WeightTable[0][v], 0);
        // The values checked fit 256 * v / (a + 1) capped at 255, so row 0 divides by 1, and row
        // 127 turns 64 into 128.
        EXPECT_EQ(t->DivideTable[0][v], std::min(255, 256 * v));
    }
    EXPECT_EQ(t->LightTable[255][0], 253);
    EXPECT_EQ(t->LightTable[255][255], 255);
    EXPECT_EQ(t->LightTable8[255][0], 253 << 8);
    EXPECT_EQ(t->LightTable16[200][77], uint32_t(t->LightTable[200][77]) << 16);
    EXPECT_EQ(t->LightTable24[255][255], 255u << 24);
    EXPECT_EQ(t->WeightTable[256][255], 255);
    EXPECT_EQ(t->WeightTable[256][256], 255);
    // A weight is a fraction of 256: 128 * 200 / 256 = 100.
    EXPECT_EQ(t->WeightTable[128][200], 100);
    EXPECT_EQ(t->DivideTable[255][255], 255);
    EXPECT_EQ(t->DivideTable[127][64], 128);
    // Matches 100 * 256 / (256 - 128) = 200; the next line would exceed a byte and is capped.
    EXPECT_EQ(t->DodgeTable[100][128], 200);
    EXPECT_EQ(t->DodgeTable[200][255], 255);
    EXPECT_EQ(t->DodgeTable[10][0], 10);
    EXPECT_EQ(t->DstMixTable[255][0], 254);             // a = 254: (255 * 254) / 255
    EXPECT_EQ(t->DstMixTable[100][50], 69);             // (100 * 100 + 155 * 50) / 255
    EXPECT_EQ(t->GlyphAlphaTable[15][256], 256 & 0xFF); // 256 does not fit a byte
    EXPECT_EQ(t->GlyphAlphaTable[15][255], 255);
    EXPECT_EQ(t->GlyphAlphaTable[7][200], 93);
    EXPECT_EQ(t->AddClampTable[300], 255);
    EXPECT_EQ(t->AddClampTable[100], 100);
    // The index is a difference plus 255, so 255 stands for 0 and 510 for the largest difference,
    // 255.
    EXPECT_EQ(t->SubClampTable[255], 0);
    EXPECT_EQ(t->SubClampTable[510], 255);
    EXPECT_EQ(t->SubClampTable[511], 0);
    // A full turn has 256 steps and an amplitude of 4096; step 1 is about 100.5, cut to 100.
    EXPECT_EQ(SineTable[1], 100);
    EXPECT_EQ(SineTable[64], 4096);
    EXPECT_EQ(SineTable[128], 0);
    EXPECT_EQ(SineTable[192], -4096);
    EXPECT_EQ(SineTable[255], -100);
    const struct {
        uint16_t value;
        // Five bits expand as 8 * v + v / 4, so 31 gives 255 and 1 gives 8. The entries with bit
        // 15 set match those without it.
        uint8_t b, g, r;
    } expand[] = {{0x7FFF, 255, 255, 255}, {0x0421, 8, 8, 8},   {0x0000, 0, 0, 0},
                  {0x7C00, 0, 0, 255},     {0xFC00, 0, 0, 255}, {0x801F, 255, 0, 0}};
    for (const auto& e : expand) {
        SCOPED_TRACE(e.value);
        EXPECT_EQ(t->ColorExpandH[e.value][0], e.b);
        EXPECT_EQ(t->ColorExpandH[e.value][1], e.g);
        EXPECT_EQ(t->ColorExpandH[e.value][2], e.r);
    }
    // From 256 on, the ramp climbs by 2 per step: 300 gives 44 * 2 = 88, and 384 would give 256,
    // so it stops at 255.
    const int ramp[][2] = {{0, 0}, {256, 0}, {300, 88}, {383, 254}, {384, 255}, {767, 255}};
    for (const auto& r : ramp) EXPECT_EQ(t->RuleRampTable[r[0]], r[1]) << r[0];
    EXPECT_EQ(t->ChannelTablesH.r[255], 0x7C00);
    EXPECT_EQ(t->ChannelTablesH.g32[255], 0x03E0u << 16);
    EXPECT_EQ(t->BrightTablesH.r[128][17], 17 << 10);
    EXPECT_EQ(t->BrightTablesH.b[255][0], 31 * 127 >> 7);
}

TEST(MeshPatterns, BitOrderAndCounts) {
    auto pixel = [](int k, int row, int col) {
        // Row 0 sits in the top four bits and column 0 in the highest bit of its row, so pattern
        // 1, with only row 0, column 3 set, is 0x1000.
        return ((MeshPattern[k] >> (12 - 4 * row)) >> (3 - col)) & 1;
    };
    for (int k = 0; k <= 16; k++) {
        int set = 0;
        for (int r = 0; r < 4; r++)
            for (int c = 0; c < 4; c++) set += pixel(k, r, c);
        EXPECT_EQ(set, k);
    }
    for (int r = 0; r < 4; r++)
        for (int c = 0; c < 4; c++) {
            EXPECT_EQ(pixel(1, r, c), r == 0 && c == 3);
            EXPECT_EQ(pixel(15, r, c), !(r == 3 && c == 3));
        }
    for (int n = 0; n < 16; n++)
        for (int k = 0; k < 4; k++) EXPECT_EQ(MeshRowBytes[n][k], (n >> (3 - k)) & 1);
}

TEST_F(Tables, RandomTablesFollowTheSharedSequence) {
    plat::CRandGenerator g(1);
    const int first[] = {41, 18467, 6334, 26500, 19169};
    // Checks the model generator by itself first, so a mismatch further down points at the tables.
    for (int v : first) EXPECT_EQ(g.Next(), v);

    plat::CRandGenerator model(1);
    // The loop order is the draw order, and swapping two loops would pair the numbers with other
    // cells. Level 0 sets nothing; level 63 leaves a cell clear only when the low six bits are 63.
    for (int level = 0; level < 64; level++)
        for (int j = 0; j < 64; j++)
            for (int k = 0; k < 64; k++)
                ASSERT_EQ(t->DitherCube[level][j][k], (model.Next() & 63) < level ? 1 : 0);
    // The cube used 64 * 64 * 64 = 262144 numbers, so this is the next one. The offset made from
    // it lies between -640 and 639.
    const int result262145 = model.Next();
    EXPECT_EQ(DRW_NoiseOffsets()[0], result262145 % 1280 - 640);
    for (int i = 0; i < 256; i++) {
        EXPECT_EQ(t->NoiseTable[254][i], 254 * t->NoiseTable[255][i] / 255);
        EXPECT_EQ(t->NoiseTable[0][i], 0);
    }
    EXPECT_EQ(Fnv(t->DitherCube, sizeof t->DitherCube), 0xff1ccac0474d6990ull);
    EXPECT_EQ(Fnv(t->NoiseTable, sizeof t->NoiseTable), 0x860be9867e1fe8b6ull);
}

TEST(StartUp, RandomTableContinuesAfterTheDrawingTables) {
    plat::SetCRandState(1);
    DRW_Init(800, 600);
    SYS_InitRandTable();
    plat::CRandGenerator model(1);
    // 262144 draws for the dither cube and 256 for the noise come before the first entry of
    // RandTable.
    for (int i = 0; i < 262400; i++) model.Next();
    EXPECT_EQ(RandTable[0], model.Next());
    EXPECT_EQ(RandTable[1], model.Next());
    EXPECT_EQ(ScreenSizes[0].bytes, 800 * 600);
    EXPECT_EQ(ScreenSizes[3].bytes, 2 * 800 * 600);
    EXPECT_EQ(ScreenSizes[5].bytes, 4 * 800 * 600);
    EXPECT_EQ(ScreenSizes[4].width, 800);
    EXPECT_EQ(ScreenSizes[4].height, 600);
}

TEST_F(Tables, ColourFunctions) {
    uint32_t palette[256];
    // The top byte is 0x80 to show that toning leaves it alone.
    for (int i = 0; i < 256; i++) palette[i] = 0x80000000u | (uint32_t(i * 0x010203) & 0xFFFFFF);
    uint32_t same[256];
    std::copy(palette, palette + 256, same);
    DRW_TonePalette(same, 128, 128, 128);
    EXPECT_TRUE(std::equal(palette, palette + 256, same));
    DRW_TonePalette(same, 255, 255, 255);
    // Level 255 gives full white here even for black, while LightTable[255][0] is 253 and the
    // 16-bit tone stops at 30.
    for (uint32_t c : same) EXPECT_EQ(c, 0x80FFFFFFu);
    EXPECT_EQ(DRW_ToneColT(0x12345678u, 128, 128, 128), 0x12345678u);
    EXPECT_EQ(DRW_ToneColT(0x00204060u, 0, 64, 128), 0x00002060u);

    // Grey weights 77 R, 28 G, 151 B; 256 (the mono pre-pass) gives the grey itself.
    const uint32_t colours[] = {0xFF0000FFu, 0x0000FF00u, 0x00FF0000u, 0x00FFFFFFu};
    // Pure blue gives 255 * 151 / 256 = 150 = 0x96. The weights add up to 256, so white stays
    // white, and the top byte is kept.
    const uint32_t greys[] = {0xFF969696u, 0x001B1B1Bu, 0x004C4C4Cu, 0x00FFFFFFu};
    uint32_t pal[256] = {};
    for (int i = 0; i < 4; i++) pal[i] = colours[i];
    DRW_GreyPalette(pal, 256);
    for (int i = 0; i < 4; i++) EXPECT_EQ(pal[i], greys[i]) << i;
    EXPECT_EQ(DRW_GreyColT(0x00FF0000u, 255), greys[2]);
    EXPECT_EQ(DRW_GreyColT(0x00FF0000u, 0), 0x00FF0000u);
    // Negation flips all 32 bits, the top byte included.
    EXPECT_EQ(DRW_NegateColT(0x00FF00FFu), 0xFF00FF00u);
    uint32_t neg[256] = {0x12345678u};
    DRW_NegatePalette(neg);
    EXPECT_EQ(neg[0], ~0x12345678u);
    EXPECT_EQ(neg[1], 0xFFFFFFFFu);
}

TEST_F(Tables, SixteenBitColourFunctions) {
    EXPECT_EQ(DRW_NegateColH(0x7C00), 0x83FF);
    EXPECT_EQ(DRW_ToneColH(0x7FFF, 128, 128, 128), 0x7FFF);
    EXPECT_EQ(DRW_ToneColH(0x7FFF, 0, 64, 128), 0x01FF & 0x03FF); // red 0, green halved to 15, blue kept
    EXPECT_EQ(DRW_ToneColH(0x0000, 255, 255, 255), (30 << 10) | (30 << 5) | 30);
    // 10 is a third of 31; the red weight of 77 / 256 used for 32-bit colours would give 9.
    EXPECT_EQ(DRW_GreyColH(0x7C00, 255), (10 << 10) | (10 << 5) | 10);
    EXPECT_EQ(DRW_ToneColT2H(0x00FFFFFFu, 128, 128, 128), 0x7FFF);
    EXPECT_EQ(DRW_ToneColT2H(0x00FF0000u, 128, 0, 0), 0x7C00);

    uint8_t palette[1024] = {};
    palette[4] = 255;  // entry 1: blue
    palette[10] = 255; // entry 2: red
    uint16_t table[256];
    DRW_PaletteToTableH(table, palette);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 0x001F);
    EXPECT_EQ(table[2], 0x7C00);
    DRW_PaletteToTableHTone(table, palette, 0, 128, 128);
    EXPECT_EQ(table[2], 0);
    EXPECT_EQ(table[1], 0x001F);
}

// The table is kept for the last three levels, and toneBuilds counts the rebuilds, so repeating
// the same levels must not raise it.
TEST_F(Tables, ToneTableIsBuiltOncePerChangeOfLevels) {
    EXPECT_EQ(t->toneBuilds, 0u);
    const uint16_t* tone = DRW_GetToneTableH(128, 128, 128);
    EXPECT_EQ(t->toneBuilds, 1u);
    for (int n = 0; n < 0x8000; n += 97) EXPECT_EQ(tone[n], n);
    // The index covers all 16 bits, but bit 15 does not reach the result.
    EXPECT_EQ(tone[0x8000 | 0x1234], 0x1234);
    DRW_GetToneTableH(128, 128, 128);
    EXPECT_EQ(t->toneBuilds, 1u);
    tone = DRW_GetToneTableH(0, 255, 128);
    EXPECT_EQ(t->toneBuilds, 2u);
    // Red goes to 0, green is already full and blue is neutral, leaving the low ten bits.
    EXPECT_EQ(tone[0x7FFF], 0x03FF);
    // Black gains green alone: 31 * 127 >> 7 = 30.
    EXPECT_EQ(tone[0x0000], ((31 * 127) >> 7) << 5);
    DRW_GetToneTableH(0, 255, 128);
    EXPECT_EQ(t->toneBuilds, 2u);
}

} // namespace
