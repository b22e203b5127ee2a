// Two-image draws: the edge cases with their expected bytes, the messages, and hostile records.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <functional>
#include <string>
#include <vector>

#include "engine/blit/onto24/from32.h"
#include "engine/blit/onto24/two_image.h"
#include "engine/display/simd.h"
#include "engine/display/blit8_16/hh.h"
#include "platform/system/debug.h"
#include "testkit/draw/blit_ref_two.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_reset.h"

namespace {

using tk::RefTwo;

// Sets every byte of the image's buffer to v, so all three colour bytes of a pixel are equal and a
// test can compare any byte with one expected number.
void FillF(BmpF* b, uint8_t v) {
    std::memset(b->pixels, v, IMG_SizeF(b));
}

// Gives each four-byte pixel the colour c in its first three bytes and the alpha a in the fourth.
// The colour is stored as passed and is not scaled by a, which the cross-fade cases with alpha 128
// depend on.
void FillT(BmpT* b, uint8_t c, uint8_t a) {
    for (size_t i = 0; i < IMG_SizeT(b); i += 4)
        b->pixels[i] = b->pixels[i + 1] = b->pixels[i + 2] = c, b->pixels[i + 3] = a;
}

// A record drawing both images whole at (dx, dy).
RefTwo Whole(int w1, int h1, int w2, int h2, int mode2, int progress, int dx = 0, int dy = 0) {
    // Fields not set here keep the defaults of RefTwo; tests that need a key, a blend level, flags
    // or a clip box set them on the returned record.
    RefTwo r;
    // The source extent sw x sh follows image 1, so the record is drawn unscaled. w2 and h2 may
    // differ from w and h, and then parts covered by one image alone form bands beside the
    // overlap.
    r.dx = dx, r.dy = dy, r.w = r.sw = w1, r.h = r.sh = h1, r.w2 = w2, r.h2 = h2;
    r.mode2 = mode2, r.progress = progress;
    return r;
}

// Common fixture of the two-image tests. GoogleTest builds a new object for each test, so the
// tables member is constructed before SetUp and destroyed after the test, which matters because
// several tests write to DrwTables->RuleRampTable.
class TwoImageCases : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        // The box is larger than any target used in these tests, so the scene's clip box does not
        // cut a draw short; tests about clipping put their own box or clipKind in the record.
        ScreenClipBox = {0, 0, 1024, 1024};
    }
    // A member rather than a local in SetUp, so that it lives for the whole test body.
    tk::BlitTablesScope tables;
};

// The first vector level at which the rule wipe r of first through rule onto a copy of base differs from
// the reference's bytes, or -1.
int RuleWipeMismatch(const BmpF& base, BmpF& first, BmpB& rule, const RefTwo& r) {
    // The reference gets a ramp of its own because a rule wipe rewrites the ramp it is given; the
    // engine's table in DrwTables is left to the engine's draws.
    uint8_t ramp[768];
    tk::RefStartRamp(ramp);
    BmpF want;
    // The reference draws onto a copy because base must stay unchanged: it is also the starting
    // picture for the draw at each vector level.
    IMG_CopyF(&want, &base);
    tk::RefDrawFFB(want, first, rule, r, ramp);
    return tk::LevelDiffering(base, want,
                              [&](BmpF* got) { DRW_DrawBMP_FFB(tk::RefTwoParam(r, got, &first, &rule), 0); });
}

// ---- FTT ----------------------------------------------------------------------------------------------

// Wide opaque cross-fades, the graphic itself blended or not, mirrored in y or not, at every vector level:
// the reference's bytes over the whole target.
TEST_F(TwoImageCases, WideOpaqueCrossFadesGiveTheReferenceBytesAtEveryLevel) {
    BmpT a, b;
    tk::RandomT(&a, 95, 6, 31);
    tk::RandomT(&b, 95, 6, 32);
    // The target is larger than the draw: 95 x 6 at (2, 1) leaves two columns on the left, three
    // on the right and a row above and below, so a write past the drawn area shows up as a
    // difference.
    BmpF base;
    tk::RandomF(&base, 100, 8, 33);
    for (int drawMode : {0, 11})
        for (int progress : {0, 1, 77, 128, 255, 256})
            for (int level : {1, 128, 200, 256})
                for (uint32_t flags : {0u, 0x20u})
                    for (int w : {95, 45, 39, 8}) {
                        // Only the first w columns of the 95-pixel images are drawn. The widths
                        // 95, 45, 39 and 8 leave different remainders after the vector steps, so
                        // both the wide loops and the row tails are compared.
                        RefTwo r = Whole(w, 6, w, 6, 0, progress, 2, 1);
                        r.mode = drawMode, r.level = level, r.flags = flags;
                        BmpF want;
                        IMG_CopyF(&want, &base);
                        tk::RefDrawFTT(want, a, b, r);
                        // The lambda draws the same record onto whatever copy it is handed; -1
                        // means that no level differed from the reference. On failure the message
                        // lists the loop values in loop order.
                        ASSERT_EQ(tk::LevelDiffering(base, want,
                                                     [&](BmpF* got) {
                                                         DRW_DrawBMP_FTT(tk::RefTwoParam(r, got, &a, &b), 0);
                                                     }),
                                  -1)
                            << drawMode << " " << progress << " " << level << " " << flags << " " << w;
                    }
}

// Wide neutral rule wipes, mirrored in y or not, at every vector level: the reference's bytes.
TEST_F(TwoImageCases, WideRuleWipesGiveTheReferenceBytesAtEveryLevel) {
    BmpF first, base;
    BmpB rule;
    tk::RandomF(&first, 95, 6, 41);
    tk::RandomB(&rule, 95, 6, false, 42);
    tk::RandomF(&base, 100, 8, 43);
    for (int progress : {0, 1, 77, 128, 200, 256})
        for (int softness : {1, 64, 256})
            for (uint32_t flags : {0u, 0x10u, 0x20u})
                for (int w : {95, 45, 39, 8}) {
                    // The last four arguments are mode2 0, the progress and the position (2, 1),
                    // which keeps a border of untouched target around the draw.
                    RefTwo r = Whole(w, 6, w, 6, 0, progress, 2, 1);
                    r.softness = softness, r.flags = flags;
                    ASSERT_EQ(RuleWipeMismatch(base, first, rule, r), -1)
                        << progress << " " << softness << " " << flags << " " << w;
                }
}

// A rule wipe over a large area looks its weights up two pixels at a time: the reference's bytes at every
// level, a row's tail and a mirrored draw too.
TEST_F(TwoImageCases, LargeRuleWipesGiveTheReferenceBytesAtEveryLevel) {
    // The odd width leaves one pixel over in each row after the pairs, which is how the row tail
    // gets tested here.
    constexpr int W = 301, H = 220; // past the draws that look their weights up a pixel at a time
    BmpF first, base;
    BmpB rule;
    tk::RandomF(&first, W, H, 44);
    tk::RandomB(&rule, W, H, false, 45);
    // Four extra columns and two extra rows around a draw at (2, 1) leave a border on all sides
    // that must keep its bytes.
    tk::RandomF(&base, W + 4, H + 2, 46);
    for (int progress : {77, 200})
        for (uint32_t flags : {0u, 0x10u}) {
            RefTwo r = Whole(W, H, W, H, 0, progress, 2, 1);
            r.softness = 64, r.flags = flags;
            ASSERT_EQ(RuleWipeMismatch(base, first, rule, r), -1) << progress << " " << flags;
        }
}

// Wide full-size mask transitions, mirrored in y or not, at every vector level: the reference's bytes.
TEST_F(TwoImageCases, WideMaskTransitionsGiveTheReferenceBytesAtEveryLevel) {
    BmpF first, base;
    BmpB second, mask;
    tk::RandomF(&first, 95, 6, 51);
    tk::RandomB(&second, 95, 6, false, 52);
    tk::RandomB(&mask, 95, 6, false, 53);
    tk::RandomF(&base, 100, 8, 54);
    // Mask values that meet the ramp's special weights: 0, 128 and 255 after the offset.
    for (int k = 0; k < 95 * 6; k += 7) mask.pixels[k] = uint8_t(k % 3 == 0 ? 0 : k % 3 == 1 ? 128 : 255);
    // The start-up ramp, the ramps that rule wipes of several softnesses leave behind, and one that gives
    // every value (odd ones too) somewhere.
    const int softnesses[] = {1, 64, 100, 200, 256};
    // Slot 0 holds the start-up ramp, slots 1 to 5 the ramps after the five softnesses, and slot 6
    // the synthetic one. A failure message prints this slot number.
    std::vector<std::array<uint8_t, 768>> ramps(7);
    tk::RefStartRamp(ramps[0].data());
    for (int k = 0; k < 5; k++) {
        // Each wipe starts from the start-up ramp and not from the previous wipe's result, so slot
        // k + 1 depends on softnesses[k] alone.
        ramps[size_t(k) + 1] = ramps[0];
        RefTwo wipe = Whole(95, 6, 95, 6, 0, 128);
        wipe.softness = softnesses[k];
        // The picture is thrown away; the reference wipe is run only for the ramp it leaves in its
        // last argument. The image named second serves as the rule here.
        BmpF scratch;
        IMG_CopyF(&scratch, &base);
        tk::RefDrawFFB(scratch, first, second, wipe, ramps[size_t(k) + 1].data());
    }
    // Since 7 is odd, e * 7 modulo 256 takes each byte value once in every block of 256 entries,
    // and e / 256 shifts each block by one against the one before. Entry 1 gives 7, entry 257
    // gives 8.
    for (int e = 0; e < 768; e++) ramps[6][size_t(e)] = uint8_t(e * 7 + e / 256);
    for (const auto& table : ramps)
        for (int progress : {0, 1, 77, 128, 200, 256})
            for (uint32_t flags : {0u, 0x10u, 0x20u})
                for (int w : {95, 45, 39, 8}) {
                    const uint8_t* ramp = table.data();
                    // A mask transition reads the ramp as it finds it, so the engine's table must
                    // hold the same 768 bytes as the reference's argument; otherwise the two would
                    // be drawing different transitions.
                    std::memcpy(DrwTables->RuleRampTable, ramp, 768);
                    RefTwo r = Whole(w, 6, w, 6, 0, progress, 2, 1);
                    r.flags = flags;
                    BmpF want;
                    IMG_CopyF(&want, &base);
                    tk::RefDrawFFBM(want, first, second, mask, r, ramp);
                    // The mask goes in as the fifth argument of RefTwoParam, after the two images.
                    // The position of table within ramps is recovered from its address, which
                    // works because the loop binds it by reference.
                    ASSERT_EQ(tk::LevelDiffering(base, want,
                                                 [&](BmpF* got) {
                                                     DRW_DrawBMP_FFBM(
                                                         tk::RefTwoParam(r, got, &first, &second, &mask), 0);
                                                 }),
                              -1)
                        << "ramp " << (&table - ramps.data()) << " " << progress << " " << flags << " " << w;
                }
}

// A transition draws image 2 again at every step, from the colours kept of its last draw: whatever changed
// in image 2 since (an index in a step or in a row's tail, a palette entry, every index), each step gives
// the reference's bytes.
TEST_F(TwoImageCases, MaskTransitionStepsFollowChangesToImage2) {
    BmpF first, base;
    BmpB second, mask;
    tk::RandomF(&first, 95, 6, 61);
    tk::RandomB(&second, 95, 6, false, 62);
    tk::RandomB(&mask, 95, 6, false, 63);
    tk::RandomF(&base, 100, 8, 64);
    // Mask values and progresses at which every pixel shows some of image 2.
    for (int i = 0; i < 95 * 6; i++) mask.pixels[i] = uint8_t(100 + i % 56);
    uint8_t ramp[768];
    tk::RefStartRamp(ramp);
    // Set once for the whole test: the mask transitions below use the ramp without rewriting it,
    // so the engine and the reference keep working from the same weights.
    std::memcpy(DrwTables->RuleRampTable, ramp, 768);
    // The changes are applied to the same image one after another and are not undone, so each
    // level starts from what the previous level left. The second one hits column 90 of 95, in the
    // row's tail, and the third alters the palette entry that pixel (50, 1) uses at that moment.
    const std::function<void(BmpB*)> changes[] = {
        [](BmpB* b) { b->pixels[2 * 95 + 20] ^= 0x5A; },
        [](BmpB* b) { b->pixels[4 * 95 + 90] ^= 0x33; },
        [](BmpB* b) { b->palette[4 * b->pixels[95 + 50] + 1] ^= 0xFF; },
        [](BmpB* b) {
            // Changes every index: v * 5 + 1 equals v modulo 256 only if 4v + 1 is a multiple of
            // 256, which an odd number cannot be. Colours kept from an earlier draw are therefore
            // stale for the whole image.
            for (int i = 0; i < 95 * 6; i++) b->pixels[i] = uint8_t(b->pixels[i] * 5 + 1);
        },
    };
    // Steps of the transition at the progresses 110, 118, 126: the reference's bytes each.
    auto steps = [&](int lv, const std::string& after) {
        for (int progress = 110; progress < 130; progress += 8) {
            const RefTwo r = Whole(95, 6, 95, 6, 0, progress, 2, 1);
            // Both targets are fresh copies for each step, so the one thing carried from step to
            // step is what the engine keeps of image 2.
            BmpF got, want;
            IMG_CopyF(&got, &base);
            IMG_CopyF(&want, &base);
            DRW_DrawBMP_FFBM(tk::RefTwoParam(r, &got, &first, &second, &mask), 0);
            tk::RefDrawFFBM(want, first, second, mask, r, ramp);
            // ASSERT_EQ returns from the lambda only. After a mismatch the remaining changes and
            // levels still run, and so does the line that resets the limit at the end.
            ASSERT_EQ(0, std::memcmp(got.pixels, want.pixels, IMG_SizeF(&got)))
                << "level " << lv << ", after " << after << ", progress " << progress;
        }
    };
    for (int lv = DRW_SIMD_SSSE3; lv <= DRW_SimdDetected(); lv++) {
        DRW_SetSimdLimit(lv);
        // At the second and later levels this draws from whatever was kept at the level before, so
        // it also tests the change of level itself.
        steps(lv, "no change");
        for (size_t c = 0; c < std::size(changes); c++) {
            // The engine is not told of the change: it gets the same image object again and has to
            // notice by itself that pixels or palette differ.
            changes[c](&second);
            steps(lv, "change " + std::to_string(c));
        }
    }
    // Puts the limit back to the highest level, so the tests that run afterwards in this process
    // are not held to a lower one.
    DRW_SetSimdLimit(DRW_SIMD_AVX512);
}

// Both images and the target are single colours, so each case needs just one expected byte. At
// progress 128 the fade gives about half of 200 plus half of 60, that is 100 + 30 = 130.
TEST_F(TwoImageCases, CrossFadeAndItsOverlapSpans) {
    struct Case {
        const char* what;
        int mode2, drawMode, level, progress, key;
        // Colour and alpha of image 1, colour and alpha of image 2, then the target's byte. In the
        // key -2 case image 2 has colour 60 and alpha 128: its colour is added in full and the
        // target's 100 is halved, giving 50 + 60 = 110.
        uint8_t s1, a1, s2, a2, d;
        uint8_t want;
    } cases[] = {
        {"P 256 writes image 1", 0, 0, 0, 256, -1, 200, 255, 60, 255, 9, 200},
        {"P 0 writes image 2", 0, 0, 0, 0, -1, 200, 255, 60, 255, 9, 60},
        {"P 128 mixes both", 0, 0, 0, 128, -1, 200, 255, 60, 255, 9, 100 + 30},
        {"a blended graphic at 128 with P 256 mixes image 1 over the target", 0, 11, 128, 256, -1, 200, 255,
         60, 255, 90, 45 + 100},
        {"mesh at P 8 shows image 2 only", 13, 0, 0, 8, -1, 200, 255, 60, 255, 9, 60},
        {"mesh at P 256 shows image 1 only", 13, 0, 0, 256, -1, 200, 255, 60, 255, 9, 200},
        {"mesh under key -2 composes with 256", 13, 0, 0, 0, -2, 200, 255, 60, 128, 100, 50 + 60},
        {"blinds at P 0 show image 2", 37, 0, 0, 0, -1, 200, 255, 60, 255, 9, 60},
        {"progress 65535 counts as 256", 0, 0, 0, 65535, -1, 200, 255, 60, 255, 9, 200},
    };
    for (const Case& c : cases) {
        BmpF dst;
        // A new target for each case, because the expected byte depends on the starting value d.
        IMG_CreateF(&dst, 8, 8);
        FillF(&dst, c.d);
        BmpT a, b;
        IMG_CreateT(&a, 8, 8);
        IMG_CreateT(&b, 8, 8);
        FillT(&a, c.s1, c.a1);
        FillT(&b, c.s2, c.a2);
        RefTwo r = Whole(8, 8, 8, 8, c.mode2, c.progress);
        r.mode = c.drawMode, r.level = c.level, r.key = c.key;
        EXPECT_EQ(DRW_DrawBMP_FTT(tk::RefTwoParam(r, &dst, &a, &b), 0), 1) << c.what;
        for (size_t i = 0; i < IMG_SizeF(&dst); i++)
            ASSERT_EQ(dst.pixels[i], c.want) << c.what << " byte " << i;
    }
}

// Image 1 is 12 wide and image 2 is 8, so columns 8 to 11 belong to image 1 alone. There the
// progress weighs image 1 against the target: at 0 the target's 9 stays, at 256 image 1's 200
// replaces it.
TEST_F(TwoImageCases, LargerFirstImageDrawsItsBandAtTheProgress) {
    for (int progress : {0, 256}) {
        BmpF dst;
        IMG_CreateF(&dst, 12, 4);
        FillF(&dst, 9);
        BmpT a, b;
        IMG_CreateT(&a, 12, 4);
        IMG_CreateT(&b, 8, 4);
        FillT(&a, 200, 255);
        FillT(&b, 60, 255);
        DRW_DrawBMP_FTT(tk::RefTwoParam(Whole(12, 4, 8, 4, 0, progress), &dst, &a, &b), 0);
        // The factor 3 turns a pixel number into a byte offset: this is column 10 of row 2, beyond
        // image 2's width. The next check reads column 3 of the same row, where both images lie.
        EXPECT_EQ(dst.pixels[(12 * 2 + 10) * 3], progress ? 200 : 9); // band of image 1
        EXPECT_EQ(dst.pixels[(12 * 2 + 3) * 3], progress ? 200 : 60); // overlap
    }
}

// Draws the same pair under modes 37 and 35 and expects identical pictures, then checks through
// the dispatcher that a tall target shows image 2 in every row at progress 0.
TEST_F(TwoImageCases, BlindsOverlapOpensFromTheBottomWhateverTheMode) {
    BmpT a, b;
    tk::MixedAlphaT(&a, 6, 40, 1);
    tk::MixedAlphaT(&b, 6, 40, 2);
    std::vector<uint8_t> pictures[2];
    for (int k = 0; k < 2; k++) {
        BmpF dst;
        IMG_CreateF(&dst, 6, 40);
        RefTwo r = Whole(6, 40, 6, 40, k ? 35 : 37, 100);
        r.key = -2;
        DrawParam p = tk::RefTwoParam(r, &dst, &a, &b);
        // The blinds routine is called directly instead of through DRW_DrawBMP_FTT, so the
        // dispatcher's choice by mode2 plays no part in this comparison. It takes a pointer, hence
        // the named DrawParam.
        DRW_DrawBMP_FTT_Blinds(&p, 0);
        pictures[k].assign(dst.pixels, dst.pixels + IMG_SizeF(&dst));
    }
    EXPECT_EQ(pictures[0], pictures[1]);
    // At height 600 and P 0, K is (37 + 16): every row shows image 2.
    BmpF dst;
    IMG_CreateF(&dst, 1, 600);
    BmpT one, two;
    IMG_CreateT(&one, 1, 600);
    IMG_CreateT(&two, 1, 600);
    FillT(&one, 200, 255);
    FillT(&two, 60, 255);
    DRW_DrawBMP_FTT(tk::RefTwoParam(Whole(1, 600, 1, 600, 35, 0), &dst, &one, &two), 0);
    for (int y = 0; y < 600; y++) ASSERT_EQ(dst.pixels[y * 3], 60) << y;
}

// An image counts as missing if it was not created, like none, or if it has the wrong pixel format
// for its place, like a 24-bit image where a 32-bit one is expected. The message text must match
// exactly, including the dispatcher name that some dispatchers share.
TEST_F(TwoImageCases, MissingImagesNameTheirDispatcher) {
    BmpF dst, f1, none;
    IMG_CreateF(&dst, 4, 4);
    IMG_CreateF(&f1, 4, 4);
    BmpT t1, t2;
    IMG_CreateT(&t1, 4, 4);
    IMG_CreateT(&t2, 4, 4);
    // The mask is left uncreated on purpose: in the case with a wrong image 2 both are unusable,
    // and the expected line shows that image 2 is reported before the mask.
    BmpB b2, mask;
    IMG_CreateB(&b2, 4, 4, 0);
    const RefTwo r = Whole(4, 4, 4, 4, 0, 128);
    // The draw is stored as a function so that it runs inside the loop, while the messages are
    // being captured, and not while the table is built.
    struct Case {
        std::function<int32_t()> draw;
        const char* line;
    } cases[] = {
        {[&] { return DRW_DrawBMP_FTT(tk::RefTwoParam(r, &none, &t1, &t2), 0); },
         "描画領域がありません[DRW_DrawBMP_FTT]\n"},
        {[&] { return DRW_DrawBMP_FTT(tk::RefTwoParam(r, &dst, &f1, &t2), 0); },
         "画像領域1がありません[DRW_DrawBMP_FTT]\n"},
        {[&] { return DRW_DrawBMP_FTT(tk::RefTwoParam(r, &dst, &t1, &b2), 0); },
         "画像領域2がありません[DRW_DrawBMP_FTT]\n"},
        {[&] { return DRW_DrawBMP_FFB(tk::RefTwoParam(r, &dst, &f1, &t2), 0); },
         "画像領域2がありません[DRW_DrawBMP_FTT]\n"},
        {[&] { return DRW_DrawBMP_FFBM(tk::RefTwoParam(r, &dst, &f1, &t2, &mask), 0); },
         "画像領域2がありません[DRW_DrawBMP_FFBM]\n"},
        {[&] { return DRW_DrawBMP_FFBM(tk::RefTwoParam(r, &dst, &f1, &b2, &t1), 0); },
         "マスク領域がありません[DRW_DrawBMP_FFBM]\n"},
        {[&] { return DRW_DrawBMP_FFF(tk::RefTwoParam(r, &dst, &f1, &none), 0); },
         "画像領域2がありません[DRW_DrawBMP_FTT]\n"},
        {[&] { return DRW_DrawBMP_HHH(tk::RefTwoParam(r, &dst, &t1, &t2)); }, "描画領域がありません\n"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so that Text() holds this draw's message alone.
        plat::ScopedDebugCapture cap;
        EXPECT_EQ(c.draw(), 0) << c.line;
        EXPECT_EQ(cap.Text(), c.line);
    }
}

// ---- FFB, FFBM, FFF -----------------------------------------------------------------------------------

class RuleCases : public TwoImageCases {
  protected:
    // Builds a 16 x 16 scene in which pixel number v has the rule value v, so one draw shows the
    // result for all 256 rule values at once. The target is 40 and image 1 is white, which makes
    // the two easy to tell apart.
    void SetUp() override {
        TwoImageCases::SetUp();
        IMG_CreateF(&dst, 16, 16);
        FillF(&dst, 40);
        IMG_CreateF(&img, 16, 16);
        FillF(&img, 255);
        IMG_CreateB(&rule, 16, 16, 0);
        for (int i = 0; i < 256; i++) {
            rule.pixels[i] = uint8_t(i);
            rule.palette[i * 4] = uint8_t(i); // rule value = B byte of the palette
            // The other two colour bytes get a constant 7, so a draw that read one of them instead
            // of the first byte would give the same result for every pixel and fail.
            rule.palette[i * 4 + 1] = rule.palette[i * 4 + 2] = 7;
        }
    }
    BmpF dst, img;
    BmpB rule;
};

TEST_F(RuleCases, SoftnessZeroSwitchesAtOffsetPlusRule257) {
    RefTwo r = Whole(16, 16, 16, 16, 0, 128);
    r.softness = 0;
    EXPECT_EQ(DRW_DrawBMP_FFB(tk::RefTwoParam(r, &dst, &img, &rule), 0), 1);
    // In integers 128 * 257 / 256 is 128, so the switch lies between v = 128, where 128 + 128 =
    // 256 keeps the target's 40, and v = 129, where the sum reaches 257 and image 1 is written.
    const int offset = 128 * 257 / 256;
    for (int v = 0; v < 256; v++) EXPECT_EQ(dst.pixels[v * 3], offset + v >= 257 ? 254 : 40) << v;
}

TEST_F(RuleCases, FullProgressWrites254) {
    RefTwo r = Whole(16, 16, 16, 16, 0, 256);
    r.softness = 40;
    DRW_DrawBMP_FFB(tk::RefTwoParam(r, &dst, &img, &rule), 0);
    // White image 1 comes out as 254 and not 255: even at full progress the colour passes through
    // the weighting, which loses one here.
    for (size_t i = 0; i < IMG_SizeF(&dst); i++) ASSERT_EQ(dst.pixels[i], 254);
}

TEST_F(RuleCases, BlendModeAndKeysDrawNothingButRewriteTheRamp) {
    for (int variant = 0; variant < 2; variant++) {
        // Reset for each variant; otherwise the second one could pass the ramp check below with
        // the ramp that the first one left.
        tk::RefStartRamp(DrwTables->RuleRampTable);
        RefTwo r = Whole(16, 16, 16, 16, 0, 200);
        r.softness = 10;
        if (variant == 0)
            r.mode = 11, r.level = 128;
        else
            r.key = -2;
        // The return value is 1 although no pixel changes: the draw counts as done, and its
        // lasting effect is the new ramp.
        EXPECT_EQ(DRW_DrawBMP_FFB(tk::RefTwoParam(r, &dst, &img, &rule), 0), 1);
        EXPECT_EQ(std::vector<uint8_t>(dst.pixels, dst.pixels + IMG_SizeF(&dst)),
                  std::vector<uint8_t>(IMG_SizeF(&dst), 40));
        // With softness 10 the ramp climbs from entry 256 in steps of 256 / 10, so five entries
        // further it holds 5 * 256 / 10 = 128.
        EXPECT_EQ(DrwTables->RuleRampTable[256 + 5], 5 * 256 / 10);
    }
}

// Draws the same two mask values before and after a rule wipe. The results differ for mask 64
// because the transition uses the ramp left in the shared table, so the order of the draws in this
// test matters.
TEST_F(RuleCases, MaskFollowsTheRampAsItStands) {
    BmpB second, mask;
    IMG_CreateB(&second, 16, 16, 0);
    // All 256 palette entries become the colour 100, so image 2 is the same everywhere, whatever
    // its indices are.
    for (int i = 0; i < 1024; i++) second.palette[i] = 100;
    IMG_CreateB(&mask, 16, 16, 0);
    tk::RefStartRamp(DrwTables->RuleRampTable);
    // Repaints the target and fills the whole mask with one value before each draw, so the first
    // byte of the target stands for the whole picture.
    auto draw = [&](uint8_t m, int progress) {
        FillF(&dst, 40);
        std::memset(mask.pixels, m, 256);
        DRW_DrawBMP_FFBM(tk::RefTwoParam(Whole(16, 16, 16, 16, 0, progress), &dst, &img, &second, &mask), 0);
        return dst.pixels[0];
    };
    EXPECT_EQ(draw(64, 256), 255); // start-up ramp: v 255, image 1
    EXPECT_EQ(draw(0, 128), 40);   // v 0, untouched
    // After a rule wipe of softness 256 the ramp is ((e - 256) * 256) / 256.
    RefTwo r = Whole(16, 16, 16, 16, 0, 0);
    r.softness = 256;
    // This wipe is run for its effect on the ramp; the pixels it leaves do not matter, since the
    // helper repaints the target before the next draw.
    DRW_DrawBMP_FFB(tk::RefTwoParam(r, &dst, &img, &rule), 0);
    EXPECT_EQ(draw(64, 256), 176); // v = 64 + 384 - 256 = 192: e = 128, mul(127, 100) + mul(128, 255)
    EXPECT_EQ(draw(0, 128), 40);
}

// A mask of half the draw's size covers 2 x 2 target pixels with each of its own, while one of
// full size is used pixel by pixel. Both masks here alternate 0 and 255 by column.
TEST_F(RuleCases, HalfAndFullSizeMasks) {
    BmpB second, half, full;
    IMG_CreateB(&second, 16, 16, 0);
    IMG_CreateB(&half, 8, 8, 0);
    IMG_CreateB(&full, 16, 16, 0);
    tk::RefStartRamp(DrwTables->RuleRampTable);
    for (int i = 0; i < 64; i++) half.pixels[i] = uint8_t(i % 2 ? 255 : 0);
    for (int i = 0; i < 256; i++) full.pixels[i] = uint8_t(i % 2 ? 255 : 0);
    FillF(&dst, 40);
    DRW_DrawBMP_FFBM(tk::RefTwoParam(Whole(16, 16, 16, 16, 0, 128), &dst, &img, &second, &half), 0);
    // Mask byte 255 at P 128: v = 255 + 192 -> image 1 on 2 x 2 blocks.
    EXPECT_EQ(dst.pixels[0], 40);
    EXPECT_EQ(dst.pixels[3], 40);
    // Pixel 2 of the first row falls on column 1 of the half-size mask, which is 255. The next
    // check, pixel (3, 1), falls on the same mask pixel and covers the opposite corner of the
    // block.
    EXPECT_EQ(dst.pixels[6], 255);
    EXPECT_EQ(dst.pixels[(16 + 3) * 3], 255);
    FillF(&dst, 40);
    DRW_DrawBMP_FFBM(tk::RefTwoParam(Whole(16, 16, 16, 16, 0, 128), &dst, &img, &second, &full), 0);
    EXPECT_EQ(dst.pixels[0], 40);
    EXPECT_EQ(dst.pixels[3], 255);
    // A mask too small for the draw counts as missing.
    BmpB small;
    // A 16 x 16 draw needs at least 8 x 8 mask pixels even at half size, so 5 x 5 cannot cover it
    // and the draw returns 0 with a message.
    IMG_CreateB(&small, 5, 5, 0);
    plat::ScopedDebugCapture cap;
    EXPECT_EQ(
        DRW_DrawBMP_FFBM(tk::RefTwoParam(Whole(16, 16, 16, 16, 0, 128), &dst, &img, &second, &small), 0), 0);
    EXPECT_EQ(cap.Text(), "マスク領域がありません[DRW_DrawBMP_FFBM]\n");
}

// With two 24-bit images the dispatcher reports success with 1 but leaves the target as it was,
// unlike a missing image, which gives 0 and a message.
TEST_F(RuleCases, TwentyFourBitPairDrawsNothing) {
    BmpF second;
    IMG_CreateF(&second, 16, 16);
    EXPECT_EQ(DRW_DrawBMP_FFF(tk::RefTwoParam(Whole(16, 16, 16, 16, 0, 128), &dst, &img, &second), 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(dst.pixels, dst.pixels + IMG_SizeF(&dst)),
              std::vector<uint8_t>(IMG_SizeF(&dst), 40));
}

// ---- the 16-bit pair ----------------------------------------------------------------------------------

class SixteenBitCases : public TwoImageCases {
  protected:
    // Image 2 is four rows taller than image 1, 96 pixels against 64; tests that want equal sizes
    // pass 8 x 8 in the record and so use just its upper part. Both images are fully opaque.
    void SetUp() override {
        TwoImageCases::SetUp();
        IMG_CreateH(&dst, 8, 8, 0);
        IMG_CreateH(&a, 8, 8, 1);
        IMG_CreateH(&b, 8, 12, 1);
        for (int i = 0; i < 64; i++) a.pixels[i] = red, a.alpha[i] = 255;
        for (int i = 0; i < 96; i++) b.pixels[i] = blue, b.alpha[i] = 255;
    }
    // Assumes a row of 8 pixels, so it fits the target made in SetUp but not one recreated with
    // another width.
    uint16_t At(int x, int y) const { return dst.pixels[y * 8 + x]; }
    const uint16_t red = 0x7c00, blue = 0x001f;
    BmpH dst, a, b;
};

TEST_F(SixteenBitCases, ProgressExtremesShowOneImage) {
    for (int mode2 : {0, 13, 35})
        for (int progress : {0, 256}) {
            // 64 pixels of two bytes each; clearing them before each draw keeps the result of the
            // previous mode from satisfying the check.
            std::memset(dst.pixels, 0, 128);
            RefTwo r = Whole(8, 8, 8, 8, mode2, progress);
            r.key = -2;
            EXPECT_EQ(DRW_DrawBMP_HHH(tk::RefTwoParam(r, &dst, &a, &b)), 1);
            for (int i = 0; i < 64; i++)
                ASSERT_EQ(dst.pixels[i], progress ? red : blue) << mode2 << " " << progress;
        }
}

TEST_F(SixteenBitCases, KeyMinusOneDrawsTheBandsOnly) {
    RefTwo r = Whole(8, 8, 8, 12, 0, 0);
    r.key = -1; // the overlap needs key -2; the second image's four extra rows are a band of their own
    // Replaces the 8 x 8 target with a taller one, so that rows 12 to 15, below both images, can
    // be checked to stay 0.
    IMG_CreateH(&dst, 8, 16, 0);
    EXPECT_EQ(DRW_DrawBMP_HHH(tk::RefTwoParam(r, &dst, &a, &b)), 1);
    // At progress 0 the band of image 2 shows in full, so rows 8 to 11 are blue. Rows 0 to 7 are
    // the overlap, which this key leaves undrawn.
    for (int y = 0; y < 16; y++) EXPECT_EQ(dst.pixels[y * 8], y >= 8 && y < 12 ? blue : 0) << y;
}

TEST_F(SixteenBitCases, BlindsModesGiveOnePicture) {
    BmpH x, y;
    tk::RandomH(&x, 8, 40, true, 3);
    tk::RandomH(&y, 8, 40, true, 4);
    std::vector<uint16_t> pictures[2];
    for (int k = 0; k < 2; k++) {
        BmpH out;
        IMG_CreateH(&out, 8, 40, 0);
        RefTwo r = Whole(8, 40, 8, 40, k ? 38 : 35, 90);
        r.key = -2;
        DRW_DrawBMP_HHH(tk::RefTwoParam(r, &out, &x, &y));
        pictures[k].assign(out.pixels, out.pixels + 320);
    }
    EXPECT_EQ(pictures[0], pictures[1]);
}

TEST_F(SixteenBitCases, BlendSpanLevelsAndCopyGroups) {
    // Blend at 7 draws nothing, at 8 weighs the source 1/32.
    for (int level : {7, 8}) {
        for (int i = 0; i < 64; i++) dst.pixels[i] = 0x7fff;
        RefTwo r = Whole(8, 8, 8, 8, 0, 0);
        // The images are passed in reverse order, so the blue one is image 1, the source of this
        // single-image span.
        DrawParam q = tk::RefTwoParam(r, &dst, &b, &a);
        q.level = uint16_t(level);
        DRW_DrawBMP_HH_Blend(&q);
        // The level counts in steps of 8: 7 / 8 gives weight 0 and the target stays, 8 / 8 gives
        // weight 1 for blue against 31 for the target.
        EXPECT_EQ(At(0, 0), level == 7 ? 0x7fff : DRW_MixH(0x7fff, 31, blue, 1));
    }
    // Copy through alphas 0, 0, 0, 255: as a group of four the transparent targets darken to 31/32; as the
    // single pixels at a row's end they stay.
    BmpH src;
    IMG_CreateH(&src, 7, 1, 1);
    const uint8_t alphas[7] = {0, 0, 0, 255, 0, 0, 255};
    // Transparent pixels have the colour 0, so they add nothing and a changed target pixel shows
    // the darkening alone.
    for (int i = 0; i < 7; i++) src.alpha[i] = alphas[i], src.pixels[i] = alphas[i] ? red : 0;
    BmpH out;
    IMG_CreateH(&out, 7, 1, 0);
    for (int i = 0; i < 7; i++) out.pixels[i] = 0x7fff;
    RefTwo r = Whole(7, 1, 7, 1, 0, 0);
    r.key = -2;
    DrawParam q = tk::RefTwoParam(r, &out, &src, &src);
    DRW_DrawBMP_HH_Copy(&q);
    const uint16_t dim = DRW_ScaleH(0x7fff, 31);
    // Pixels 0 to 3 form the one whole group of four, and its three transparent pixels are dimmed.
    // Pixels 4 to 6 are handled singly, so the two transparent ones keep 0x7fff.
    const uint16_t want[7] = {dim, dim, dim, red, 0x7fff, 0x7fff, red};
    for (int i = 0; i < 7; i++) EXPECT_EQ(out.pixels[i], want[i]) << i;
}

// ---- hostile records ----------------------------------------------------------------------------------

TEST_F(TwoImageCases, DrawsCrossingEachBoxEdgeStayInsideIt) {
    BmpT t1, t2;
    tk::MixedAlphaT(&t1, 10, 10, 1);
    tk::MixedAlphaT(&t2, 12, 8, 2);
    BmpF f1;
    tk::RandomF(&f1, 10, 10, 3);
    BmpB b2, mask;
    tk::RandomB(&b2, 10, 10, false, 4);
    tk::RandomB(&mask, 10, 10, false, 5);
    BmpH h1, h2;
    tk::RandomH(&h1, 10, 10, true, 6);
    tk::RandomH(&h2, 12, 8, true, 7);
    const ClipBox box = {6, 5, 16, 13};
    // These positions make the draws cross the left, right, top and bottom edge of the box in
    // turn. At x = 1, for instance, ten columns cover 1 to 10 and pass the left edge at 6.
    const int places[4][2] = {{1, 7}, {12, 7}, {8, 1}, {8, 10}};
    for (const auto& at : places)
        for (uint32_t flags : {0u, 0x30u})
            for (int mode2 : {0, 13, 35}) {
                RefTwo r = Whole(10, 10, 12, 8, mode2, 100, at[0], at[1]);
                r.key = -2, r.flags = flags, r.clipKind = 2, r.box = box;
                BmpF dst;
                IMG_CreateF(&dst, 24, 20);
                FillF(&dst, 77);
                DRW_DrawBMP_FTT(tk::RefTwoParam(r, &dst, &t1, &t2), 0);
                RefTwo q = r;
                // The rule and mask draws use 10 x 10 images, so the size of image 2 is brought
                // back to that. The key becomes -1 because a rule wipe under key -2 leaves the
                // target alone and would test nothing.
                q.w2 = q.sw = 10, q.h2 = q.sh = 10, q.key = -1;
                DRW_DrawBMP_FFB(tk::RefTwoParam(q, &dst, &f1, &b2), 0);
                DRW_DrawBMP_FFBM(tk::RefTwoParam(q, &dst, &f1, &b2, &mask), 0);
                BmpH hd;
                IMG_CreateH(&hd, 24, 20, 0);
                for (int i = 0; i < 24 * 20; i++) hd.pixels[i] = 77;
                DRW_DrawBMP_HHH(tk::RefTwoParam(r, &hd, &h1, &h2));
                for (int y = 0; y < 20; y++)
                    for (int x = 0; x < 24; x++) {
                        // Right and bottom are exclusive. Pixels inside the box may hold anything;
                        // outside it the 77 must have survived all the draws made on that target.
                        if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) continue;
                        ASSERT_EQ(dst.pixels[(y * 24 + x) * 3], 77) << x << "," << y;
                        ASSERT_EQ(hd.pixels[y * 24 + x], 77) << x << "," << y;
                    }
            }
}

TEST_F(TwoImageCases, UnclippedRecordsReachingOutsideAreClippedToTheTarget) {
    BmpT t1, t2;
    tk::MixedAlphaT(&t1, 10, 10, 1);
    tk::MixedAlphaT(&t2, 10, 10, 2);
    BmpF f1;
    tk::RandomF(&f1, 10, 10, 3);
    BmpB b2;
    tk::RandomB(&b2, 10, 10, false, 4);
    BmpH h1, h2;
    tk::RandomH(&h1, 10, 10, true, 6);
    tk::RandomH(&h2, 10, 10, true, 7);
    // At (-4, 3) the 10 x 10 draw covers columns -4 to 5 and rows 3 to 12 of an 8 x 8 target, so
    // it sticks out on the left and at the bottom, with a mirror flag set as well.
    RefTwo r = Whole(10, 10, 10, 10, 0, 100, -4, 3);
    r.clipKind = 1, r.key = -1, r.flags = 0x10;
    BmpF dst;
    IMG_CreateF(&dst, 8, 8);
    EXPECT_EQ(DRW_DrawBMP_FTT(tk::RefTwoParam(r, &dst, &t1, &t2), 0), 1);
    EXPECT_EQ(DRW_DrawBMP_FFB(tk::RefTwoParam(r, &dst, &f1, &b2), 0), 1);
    BmpH hd;
    IMG_CreateH(&hd, 8, 8, 0);
    EXPECT_EQ(DRW_DrawBMP_HHH(tk::RefTwoParam(r, &hd, &h1, &h2)), 1);
}

} // namespace

namespace {

// Records with extreme and inconsistent fields, unclipped ones included: every dispatcher must keep its
// writes in the target and its reads in the images (the sanitizers watch the buffers).
TEST_F(TwoImageCases, HostileRecordsStayInsideTheirImages) {
    BmpF dst, f1, f2;
    tk::RandomF(&dst, 13, 11, 1);
    tk::RandomF(&f1, 9, 7, 2);
    tk::RandomF(&f2, 9, 7, 3);
    BmpT t1, t2;
    tk::MixedAlphaT(&t1, 9, 7, 4);
    tk::MixedAlphaT(&t2, 6, 10, 5);
    BmpB b2, mask;
    tk::RandomB(&b2, 9, 7, false, 6);
    tk::RandomB(&mask, 4, 3, false, 7);
    BmpH hd, h1, h2;
    tk::RandomH(&hd, 13, 11, false, 8);
    tk::RandomH(&h1, 9, 7, true, 9);
    tk::RandomH(&h2, 6, 10, true, 10);
    // The extremes are halved so that the sum of two such fields still fits in an int.
    const int values[] = {INT32_MIN / 2, -100000, -7, -1, 0, 1, 3, 6, 9, 12, 100000, INT32_MAX / 2};
    // The fixed seed gives the same records on each run. Adding, removing or reordering a call of
    // g or pick changes all the records after it.
    std::mt19937 g(99);
    // Mostly small values near the images, sometimes extreme ones.
    auto pick = [&] {
        // Three times out of four a value from -3 to 12, close to the sizes of the images, so that
        // many records still draw something; otherwise one of the listed values.
        return g() % 4 ? int(g() % 16) - 3 : values[g() % (sizeof values / sizeof values[0])];
    };
    int drawn = 0;
    // Draws with an unusable image or mask write messages; the capture keeps thousands of them out
    // of the test's output.
    plat::ScopedDebugCapture quiet;
    for (int n = 0; n < 4000; n++) {
        RefTwo r;
        r.dx = pick(), r.dy = pick(), r.w = pick(), r.h = pick();
        r.sx = pick(), r.sy = pick(), r.sw = pick(), r.sh = pick();
        r.x2 = pick(), r.y2 = pick(), r.w2 = pick(), r.h2 = pick();
        r.clipKind = int(g() % 3);
        r.box = {pick(), pick(), pick(), pick()};
        r.key = std::array<int32_t, 4>{-1, -2, -4, 300}[g() % 4];
        r.tone0 = {int(g() % 300) - 20, 128, int(g() % 256)};
        // The modulo of 65536 keeps the level within 16 bits; the mode runs over all numbers from
        // 0 to 47, whether or not a draw knows them.
        r.mode = int(g() % 48), r.level = int(g() % 70000) % 65536;
        r.mode2 = std::array<int, 4>{0, 13, 35, 40}[g() % 4];
        r.progress = int(g() % 65536), r.softness = int(g() % 65536);
        r.flags = uint32_t(g() % 4) << 4;
        drawn += DRW_DrawBMP_FTT(tk::RefTwoParam(r, &dst, &t1, &t2), int(g() % 3));
        drawn += DRW_DrawBMP_FFB(tk::RefTwoParam(r, &dst, &f1, &b2), 0);
        // The mask is just 4 x 3, so larger draws are refused for lack of a mask and small ones go
        // ahead, which exercises both paths.
        drawn += DRW_DrawBMP_FFBM(tk::RefTwoParam(r, &dst, &f1, &b2, &mask), 1);
        drawn += DRW_DrawBMP_FFF(tk::RefTwoParam(r, &dst, &f1, &f2), 0);
        drawn += DRW_DrawBMP_HHH(tk::RefTwoParam(r, &hd, &h1, &h2));
        // A single-image draw fed with the same record; it has no second image, so an empty
        // ImageRef takes that place.
        drawn += DRW_DrawBMP_FT(tk::RefTwoParam(r, &dst, &t1, ImageRef()), int(g() % 3));
    }
    // Guards against a loop that proves nothing: of the 24000 calls more than 1000 must report a
    // draw, so the records cannot all have been turned away at the start.
    EXPECT_GT(drawn, 1000);
}

} // namespace
