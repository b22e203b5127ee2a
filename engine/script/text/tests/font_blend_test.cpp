// The glyph blenders one pixel at a time: every family against the blend rules, at three coverages and
// three alphas, colour and darkening.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/display/simd.h"
#include "engine/display/tables.h"
#include "engine/script/text/fnt.h"
#include "engine/shell/images/img.h"
#include "testkit/engine/image_builder.h"
#include "platform/system/gcc_restrict.h"
#include "testkit/engine/scene_reset.h"

namespace {

// A 2 x 2 glyph with coverage c at its top-left pixel only.
std::array<uint8_t, 2> OnePixel(int c) {
    // The low nibble of a row byte is its left pixel, so c lands at the left of row 0. A 2-pixel
    // row takes (2 + 1) / 2 = 1 byte, and the second byte is the empty row 1.
    return {uint8_t(c), 0};
}

constexpr uint8_t kP[3] = {100, 150, 200}; // target B, G, R
constexpr int kR = 40, kG = 80, kB = 120;
// Kept in B, G, R order like kP and the image bytes, so one channel index serves target, colour
// and result.
constexpr int kK[3] = {kB, kG, kR};

struct Case {
    int c;
    int alpha;
    bool dark;
};

// Gives 18 cases: lowest, middle and full coverage, each opaque (256), half translucent and nearly
// invisible, once in colour and once darkening.
std::vector<Case> Cases() {
    std::vector<Case> v;
    for (bool dark : {false, true})
        for (int c : {1, 8, 15})
            for (int a : {256, 128, 1}) v.push_back({c, a, dark});
    return v;
}

std::string Name(const Case& k) {
    // GCC 12 reads this inlined join as an overlapping copy (see gcc_restrict.h).
    ORR_GCC_RESTRICT_OFF
    return "c" + std::to_string(k.c) + " alpha " + std::to_string(k.alpha) + (k.dark ? " dark" : "");
    ORR_GCC_RESTRICT_ON
}

// 24-bit reference.
int Ref24(int p, int k, const Case& t) {
    // Target and colour are divided by 15 separately and each truncates. Target 100, colour 120, c
    // 8: 700 / 15 = 46 plus 960 / 15 = 64 gives 110.
    if (t.alpha >= 256) return p * (15 - t.c) / 15 + (t.dark ? 0 : k * t.c / 15);
    const int a = t.alpha * t.c / 15;
    // The weights add up to 255 but the divisor is 256, so the result can fall slightly below both
    // inputs. Alpha 128, c 8: a = 68, and target 100 with colour 120 gives 73 + 31 = 104.
    return (255 - a) * p / 256 + (t.dark ? 0 : a * k / 256);
}

class Blenders : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        IMG_SetFormatH(0);
        DRW_InitBlendTables();
        DRW_InitChannelTablesH();
    }
    // A failed ASSERT leaves a test body early, possibly with the 5-6-5 layout still set, so the
    // layout and its channel tables are put back here.
    void TearDown() override {
        IMG_SetFormatH(0);
        DRW_InitChannelTablesH();
    }
};

TEST_F(Blenders, TwentyFourBitPlainEnlargedAndOutline) {
    for (const Case& t : Cases()) {
        SCOPED_TRACE(Name(t));
        const auto g = OnePixel(t.c);
        // Draws on a fresh 4 x 4 image, compares every altered pixel with Ref24 and then counts
        // them. A failed ASSERT leaves only this lambda, so the remaining blenders still run.
        auto check = [&](const char* what, auto draw, int pixelsSet) {
            SCOPED_TRACE(what);
            BmpF f;
            ASSERT_EQ(IMG_CreateF(&f, 4, 4), 1);
            for (int i = 0; i < 16; ++i) std::copy(kP, kP + 3, f.pixels + 3 * i);
            draw(f);
            int changed = 0;
            for (int i = 0; i < 16; ++i) {
                // A drawn pixel is recognised by its change, so every case has to alter at least
                // one channel. Even c 1 at alpha 1 does: a = 0, yet 255 * 100 / 256 = 99.
                if (std::equal(kP, kP + 3, f.pixels + 3 * i)) continue;
                ++changed;
                for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(f.pixels[3 * i + ch], Ref24(kP[ch], kK[ch], t)) << i;
            }
            EXPECT_EQ(changed, pixelsSet);
        };
        check(
            "plain",
            [&](BmpF& f) {
                FNT_DrawGlyphPlain_F(&f, 0, 0, g.data(), 2, kR, kG, kB, t.alpha, t.dark, 0, nullptr);
            },
            1);
        // The enlarged 2 x 2 glyph fills the whole 4 x 4 image, and its one covered pixel becomes
        // a 2 x 2 block, hence four changes.
        check(
            "enlarged",
            [&](BmpF& f) { FNT_DrawGlyph_F(&f, 0, 0, g.data(), 2, kR, kG, kB, t.alpha, t.dark, 0, nullptr); },
            4);
        // The outline blender takes no colour, so its result can only match the reference in the
        // darkening cases.
        if (t.dark) {
            // Outline width 0 over the same 2 x 2 cell: always darkening.
            check(
                "outline",
                [&](BmpF& f) { FNT_DrawGlyphOutline_F(&f, 0, 0, g.data(), 2, 0, t.alpha, 0, nullptr); }, 1);
        }
    }
}

TEST_F(Blenders, ThirtyTwoBitKeepsTheFourthByte) {
    for (const Case& t : Cases()) {
        SCOPED_TRACE(Name(t));
        BmpT img;
        ASSERT_EQ(IMG_CreateT(&img, 2, 2), 1);
        for (int i = 0; i < 4; ++i) {
            std::copy(kP, kP + 3, img.pixels + 4 * i);
            // A marker value that differs from the three colour bytes, to show that the blend
            // leaves the fourth byte alone.
            img.pixels[4 * i + 3] = 77;
        }
        const auto g = OnePixel(t.c);
        FNT_DrawGlyph_T(&img, 0, 0, g.data(), 2, kR, kG, kB, t.alpha, t.dark, 0, nullptr);
        // The 32-bit blend works with coverage in steps of 16, so full coverage is 240, not 255.
        // An opaque c 15 still keeps 15 / 256 of the target: target 100 and colour 120 give 5 +
        // 112 = 117.
        const int e = 16 * t.c;
        for (int ch = 0; ch < 3; ++ch) {
            int want;
            if (t.alpha >= 256) {
                want = (255 - e) * kP[ch] / 256 + (t.dark ? 0 : kK[ch] * t.c / 16);
            } else {
                // The target weight uses the already truncated e2, while the colour term divides
                // its whole product once by 4096 (16 * 256). Alpha 128, c 8: e2 = 64, and target
                // 100 with colour 120 gives 74 + 30 = 104.
                const int e2 = t.alpha * e / 256;
                want = (255 - e2) * kP[ch] / 256 + (t.dark ? 0 : kK[ch] * t.c * t.alpha / 4096);
            }
            EXPECT_EQ(img.pixels[ch], want) << ch;
        }
        EXPECT_EQ(img.pixels[3], 77);
        // Zero coverage must be skipped, not blended: the formula with e = 0 would turn 100 into
        // 99.
        EXPECT_TRUE(std::equal(kP, kP + 3, img.pixels + 4)); // the glyph's transparent pixel
    }
}

TEST_F(Blenders, SixteenBitInBothLayouts) {
    for (int kind : {1, 0}) {
        SCOPED_TRACE(kind == 1 ? "5-6-5" : "5-5-5");
        IMG_SetFormatH(uint8_t(kind));
        // The channel tables have to follow each layout change, or the blender would work with
        // those of the previous layout.
        DRW_InitChannelTablesH();
        // Packed anew for each layout; IMG_PackH takes red first, so the B, G, R bytes of kP are
        // passed in reverse.
        const uint16_t base = IMG_PackH(kP[2], kP[1], kP[0]);
        for (const Case& t : Cases()) {
            SCOPED_TRACE(Name(t));
            BmpH img;
            ASSERT_EQ(IMG_CreateH(&img, 2, 2, 0), 1);
            for (int i = 0; i < 4; ++i) img.pixels[i] = base;
            const auto g = OnePixel(t.c);
            FNT_DrawGlyph_H(&img, 0, 0, g.data(), 2, kR, kG, kB, t.alpha, t.dark, 0, nullptr);
            // Weights in sixteenths; wt and wc add up to 16 in both forms. For c 8 they are 7 and
            // 9 when opaque, 12 and 4 at alpha 128. For c 1 at alpha 1 they are 16 and 0, which
            // leaves the pixel as it was.
            const int wt = t.alpha >= 256 ? 15 - t.c : 16 - (t.c + 1) * t.alpha / 256;
            const int wc = t.alpha >= 256 ? t.c + 1 : (t.c + 1) * t.alpha / 256;
            const int pos[3] = {FmtH.posB, FmtH.posG, FmtH.posR};
            const int loss[3] = {FmtH.lossB, FmtH.lossG, FmtH.lossR};
            const int max[3] = {FmtH.maxB, FmtH.maxG, FmtH.maxR};
            uint16_t want = 0;
            for (int ch = 0; ch < 3; ++ch) {
                const int packed = (base >> pos[ch]) & max[ch];
                // The target is scaled in its packed units, the colour in 8 bits before it loses
                // its low bits. Packed 12, colour 120, loss 3, weights 7 and 9: 84 >> 4 = 5 plus
                // 67 >> 3 = 8 gives 13.
                const int v = (packed * wt >> 4) + (t.dark ? 0 : (kK[ch] * wc / 16) >> loss[ch]);
                want = uint16_t(want | v << pos[ch]);
            }
            EXPECT_EQ(img.pixels[0], want);
            EXPECT_EQ(img.pixels[1], base);
        }
        // Full coverage, opaque: exactly the colour.
        BmpH img;
        ASSERT_EQ(IMG_CreateH(&img, 2, 2, 0), 1);
        // Every channel starts at its maximum, so any target share left over at weight 0 would
        // show in the result.
        img.pixels[0] = 0xFFFF & (FmtH.maskR | FmtH.maskG | FmtH.maskB);
        const auto g = OnePixel(15);
        FNT_DrawGlyph_H(&img, 0, 0, g.data(), 2, kR, kG, kB, 256, 0, 0, nullptr);
        EXPECT_EQ(img.pixels[0], IMG_PackH(kR, kG, kB));
    }
}

// Whole glyphs at every vector level against the plain loops, byte for byte over the target, and the plain
// loops against the blend rule where the cell lies wholly inside: sizes odd and even (one wider than two
// 32-pixel steps), full and half width, outlines, placements crossing every edge and the clip box, alphas at
// and between the table's ends.
TEST_F(Blenders, TwentyFourBitRowsAtEveryLevelGiveThePlainBytes) {
    // The fixed seed makes each run draw the same glyphs and placements, so a reported case number
    // can be reproduced.
    std::mt19937 rng(41);
    constexpr int kW = 110, kH = 90;
    BmpF base;
    tk::RandomF(&base, kW, kH, 7);
    const ClipBox box{3, 2, 55, 36};
    // Counts every case, skipped ones included; its low three bits choose half, dark and grey.
    int n = 0;
    // An o of -1 selects the plain blender; 0 and above select the outline blender with that
    // width.
    for (int d : {5, 16, 24, 25, 40, 72})
        for (int o : {-1, 0, 2, 3})
            for (int alpha : {1, 77, 128, 255, 256, 300})
                for (int rep = 0; rep < 6; ++rep, ++n) {
                    // Colours of one level a channel and of three.
                    const int half = n % 2, dark = (n / 2) % 2, grey = (n / 4) % 2;
                    const int gw = (half ? d / 2 : d) + (o >= 0 ? 2 * o : 0), gh = d + (o >= 0 ? 2 * o : 0);
                    if (gw <= 0) continue;
                    std::vector<uint8_t> glyph(size_t((gw + 1) / 2) * gh);
                    // About a quarter of the bytes are forced to zero, so fully transparent pixel
                    // pairs turn up among the covered ones.
                    for (uint8_t& b : glyph) b = uint8_t(rng() % 4 == 0 ? 0 : rng());
                    // The first two repetitions stay inside: the largest cell is 72 + 2 * 3 = 78,
                    // and 22 + 78 = 100 fits in 110 columns, 6 + 78 = 84 in 90 rows. The others
                    // start anywhere from -30 on, to cross the edges.
                    const bool inside = rep < 2;
                    const int x = inside ? 3 + int(rng() % 20) : int(rng() % (kW + 20)) - 30;
                    const int y = inside ? 2 + int(rng() % 5) : int(rng() % (kH + 20)) - 30;
                    const ClipBox* clip = rep % 3 == 2 ? &box : nullptr;
                    auto draw = [&](BmpF& f) {
                        if (o >= 0)
                            FNT_DrawGlyphOutline_F(&f, x, y, glyph.data(), d, o, alpha, half, clip);
                        else
                            FNT_DrawGlyphPlain_F(&f, x, y, glyph.data(), d, grey ? 180 : 200, grey ? 180 : 30,
                                                 grey ? 180 : 129, alpha, dark, half, clip);
                    };
                    BmpF plain;
                    IMG_CopyF(&plain, &base);
                    DRW_SetSimdLimit(DRW_SIMD_PLAIN);
                    draw(plain);
                    for (int lv = DRW_SIMD_SSSE3; lv <= DRW_SimdDetected(); ++lv) {
                        BmpF got;
                        IMG_CopyF(&got, &base);
                        DRW_SetSimdLimit(lv);
                        draw(got);
                        // Compares the whole image, not just the cell, so a vector step that
                        // writes past the cell or clip box is caught too.
                        ASSERT_EQ(0, std::memcmp(got.pixels, plain.pixels, IMG_SizeF(&got)))
                            << "d " << d << " o " << o << " alpha " << alpha << " case " << n << " level "
                            << lv;
                    }
                    DRW_SetSimdLimit(DRW_SIMD_AVX512);
                    // The blend rule is checked only where the full cell is drawn. A plain glyph
                    // of odd width, such as d 5 or 25 at full width, leaves out its last column
                    // and would not match.
                    if (!inside || clip || (o < 0 && gw % 2)) continue;
                    const Case t{0, alpha, o >= 0 || dark};
                    const int k[3] = {t.dark ? 0
                                      : grey ? 180
                                             : 129,
                                      t.dark ? 0
                                      : grey ? 180
                                             : 30,
                                      t.dark ? 0
                                      : grey ? 180
                                             : 200};
                    for (int gy = 0; gy < gh; ++gy)
                        for (int gx = 0; gx < gw; ++gx) {
                            Case c = t;
                            // Even columns come from the low nibble, odd ones from the high
                            // nibble.
                            c.c = (glyph[size_t(gy) * ((gw + 1) / 2) + gx / 2] >> (4 * (gx & 1))) & 15;
                            const size_t at = (size_t(y + gy) * kW + size_t(x + gx)) * 3;
                            for (int ch = 0; ch < 3; ++ch) {
                                const int want =
                                    c.c ? Ref24(base.pixels[at + ch], k[ch], c) : base.pixels[at + ch];
                                ASSERT_EQ(plain.pixels[at + ch], std::min(255, want))
                                    << "case " << n << " at " << gx << "," << gy;
                            }
                        }
                }
}

// The opaque blend divides each product of a target byte and a coverage weight by 15: every target byte
// under every coverage, colour and darkening, at every vector level against the blend rule.
TEST_F(Blenders, OpaqueRowsDivideEveryProductExactly) {
    constexpr int kSide = 256; // a column for each target byte, a row for each coverage (16 times over)
    BmpF base;
    IMG_CreateF(&base, kSide, kSide);
    // Column x holds the value x in all three channels, so the expected result can be worked out
    // from the column alone.
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) std::memset(base.pixels + (size_t(y) * kSide + x) * 3, x, 3);
    std::vector<uint8_t> glyph(size_t(kSide / 2) * kSide);
    // Multiplying by 0x11 puts the same coverage in both nibbles: row 5 is filled with 0x55.
    for (int y = 0; y < kSide; ++y)
        std::memset(glyph.data() + size_t(y) * (kSide / 2), (y % 16) * 0x11, kSide / 2);
    for (const bool dark : {false, true})
        for (int lv = DRW_SIMD_PLAIN; lv <= DRW_SimdDetected(); ++lv) {
            BmpF got;
            IMG_CopyF(&got, &base);
            DRW_SetSimdLimit(lv);
            FNT_DrawGlyphPlain_F(&got, 0, 0, glyph.data(), kSide, kR, kG, kB, 256, dark, 0, nullptr);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x)
                    for (int ch = 0; ch < 3; ++ch) {
                        const Case t{y % 16, 256, dark};
                        // Truncation matters here: target 16 under c 1 gives 16 * 14 = 224, and
                        // 224 / 15 must be 14, where rounding to nearest would give 15.
                        const int want = t.c ? std::min(255, Ref24(x, kK[ch], t)) : x;
                        ASSERT_EQ(got.pixels[(size_t(y) * kSide + x) * 3 + ch], want)
                            << "target " << x << " c" << t.c << (dark ? " dark" : "") << " level " << lv;
                    }
        }
    // The limit outlasts the test, so it is raised again for whatever runs next.
    DRW_SetSimdLimit(DRW_SIMD_AVX512);
}

} // namespace
