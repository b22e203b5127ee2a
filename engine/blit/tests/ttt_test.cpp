// The two-image cross-fade onto 32-bit targets: fixed cases of the overlap and the bands, the refusals, and
// a sweep of transitions, weights, placements and clips against the reference model.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/blit/onto32/two_image.h"
#include "engine/display/clip.h"
#include "platform/system/debug.h"
#include "testkit/draw/blit_ref_ff.h"
#include "testkit/draw/blit_ref_ttt.h"
#include "testkit/engine/image_builder.h"
#include "testkit/draw/mmx_flag.h"
#include "testkit/engine/scene_reset.h"

namespace {

// The channels are kept as int, so an expected value that went past 255 would show up as a
// mismatch instead of wrapping. The defaulted comparison covers the fourth byte too, so one
// ASSERT_EQ checks a whole pixel.
struct P4 {
    int b, g, r, a;
    bool operator==(const P4&) const = default;
};
// Rows are read as packed, width * 4 bytes apart, and nothing checks the range, so x and y must
// lie inside the image.
P4 At(const BmpT& img, int x, int y) {
    const uint8_t* p = img.pixels + (size_t(y) * img.width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}
// Rounds down after the multiply: Mul(128, 255) is 32640 >> 8 = 127, and a weight of 256 gives v
// back. The cap only matters for weights above 256, such as 300 on 255, which would give 298.
int Mul(int i, int v) {
    return std::min(i * v >> 8, 255);
}

// The target rectangle takes its size from the first image's w1 and h1; w2 and h2 size only the
// second source.
DrawParam Param(BmpT* dst, BmpT* a, BmpT* b, const tk::RefTTT& p) {
    const DrawClip clip = p.clipKind == 0   ? DrawClip::OfScreen()
                          : p.clipKind == 1 ? DrawClip::Off()
                                            : DrawClip::Of(p.box);
    // Two values share each of these words, the mode or transition in the low half and the level
    // or progress in the high half: mode 11 at level 128 becomes 0x0080000B. The masks hold the
    // level and progress to 16 bits; the mode and transition are not masked and must fit by
    // themselves.
    return DRW_MakeParam(DRW_FMT_T, dst, p.dx, p.dy, p.w1, p.h1, DRW_FMT_T, a, p.sx1, p.sy1, p.w1, p.h1,
                         DRW_FMT_T, b, p.sx2, p.sy2, p.w2, p.h2, p.tone.r, p.tone.g, p.tone.b, p.key, clip,
                         uint32_t(p.mode) | uint32_t(p.level & 0xFFFF) << 16,
                         uint32_t(p.transition) | uint32_t(p.progress & 0xFFFF) << 16, 0, p.flags);
}

// The part records the dispatcher hands the one-image spans.
struct Recorded {
    char span;
    // A copy, so that a test can read the parameters after the draw call has returned.
    DrawParam p;
};
// One list serves every recorder and outlives each test, which is why the fixture empties it in
// SetUp. Entries stand in call order.
std::vector<Recorded>& Rec() {
    static std::vector<Recorded> r;
    return r;
}
// Each letter makes a separate function, so the letter in a record tells which of the three
// installed slots was called. Nothing is drawn; the record is the only effect.
template <char C> int32_t Record(const DrawParam* p) {
    Rec().push_back({C, *p});
    return 1;
}

class TTT : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        ScreenClipBox = {0, 0, 1000, 1000};
        Rec().clear();
    }
    static void InstallRecorder() { DRW_SetTttPartSpans({Record<'b'>, Record<'m'>, Record<'l'>}); }
    // Both images get one size and the target position (2, 3), with a box far larger than the
    // targets used here. Tests that compare pixels must add the same (2, 3) to find the target
    // pixel.
    static tk::RefTTT Same(int w, int h) {
        tk::RefTTT p;
        p.dx = 2, p.dy = 3, p.w1 = p.w2 = w, p.h1 = p.h2 = h;
        p.clipKind = 2;
        p.box = {0, 0, 1000, 1000};
        return p;
    }
    tk::ScopedBlitTables tables_;
};

// With equal rectangles no part of either image lies outside the overlap, so no one-image span has
// anything to draw and the list must stay empty for every transition.
TEST_F(TTT, ImagesOfOneSizeAndPlaceDrawOnlyTheOverlap) {
    BmpT a, b, dst;
    tk::RandomT(&a, 12, 8, 1);
    tk::RandomT(&b, 12, 8, 2);
    tk::RandomT(&dst, 20, 16, 3);
    InstallRecorder();
    for (int tr : {0, 13, 35}) {
        tk::RefTTT p = Same(12, 8);
        p.transition = tr;
        p.progress = 100;
        EXPECT_EQ(DRW_DrawBMP_TTT(Param(&dst, &a, &b, p)), 1);
    }
    EXPECT_TRUE(Rec().empty());
}

TEST_F(TTT, CrossFadeWeights) {
    BmpT a, b, dst, base;
    tk::RandomT(&a, 12, 8, 4);
    tk::RandomT(&b, 12, 8, 5);
    tk::RandomT(&base, 20, 16, 6);
    struct Row {
        int mode, level, progress;
        int32_t key;
    };
    // Progress is the first image's share out of 256: 0 shows only the second image, 256 only the
    // first, and 300 must look the same as 256.
    const Row rows[] = {{0, 0, 0, -1}, {0, 0, 256, -1}, {11, 128, 128, -1}, {0, 0, 300, -1}};
    for (const Row& r : rows) {
        IMG_CopyT(&dst, &base);
        tk::RefTTT p = Same(12, 8);
        p.mode = r.mode, p.level = r.level, p.progress = r.progress, p.key = r.key;
        DRW_DrawBMP_TTT(Param(&dst, &a, &b, p));
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 12; x++) {
                const P4 d = At(base, x + 2, y + 3), s1 = At(a, x, y), s2 = At(b, x, y);
                P4 want;
                if (r.mode == 11) {
                    // Level 128 leaves the target 256 - 128 = 128, and progress 128 halves the
                    // images' 128 into 64 each. Every term is rounded down before the sum: target
                    // 200 with sources 100 and 50 gives 100 + 25 + 12 = 137.
                    auto c = [](int dd, int v1, int v2) { return Mul(128, dd) + Mul(64, v1) + Mul(64, v2); };
                    want = {c(d.b, s1.b, s2.b), c(d.g, s1.g, s2.g), c(d.r, s1.r, s2.r), d.a};
                } else {
                    // Holds only for progress 0 or at least 256; a row of this mode with a value
                    // in between would need a mixed expectation.
                    const P4& s = r.progress == 0 ? s2 : s1;
                    want = {s.b, s.g, s.r, d.a}; // the fourth byte is never written by the cross-fade
                }
                ASSERT_EQ(At(dst, x + 2, y + 3), want)
                    << r.mode << " " << r.progress << " at " << x << ", " << y;
            }
    }
}

TEST_F(TTT, BothImagesTransparentUnderTheAlphaKeyKeepTheTarget) {
    BmpT a, b, dst, base;
    // Neither image is filled, so the test rests on fresh images counting as transparent under key
    // -2.
    IMG_CreateT(&a, 6, 6);
    IMG_CreateT(&b, 6, 6);
    tk::RandomT(&base, 10, 10, 7);
    for (int tr : {0, 13, 36}) {
        IMG_CopyT(&dst, &base);
        tk::RefTTT p = Same(6, 6);
        p.key = -2;
        p.transition = tr;
        p.progress = 100;
        DRW_DrawBMP_TTT(Param(&dst, &a, &b, p));
        EXPECT_EQ(std::memcmp(dst.pixels, base.pixels, IMG_SizeT(&dst)), 0) << tr;
    }
}

TEST_F(TTT, UnclippedDisplacementSplitsBandsOfEachImage) {
    // The second image 10 columns right of the first, both images 30 wide (the second's rectangle starts 10
    // columns before it): the first image's 10 left columns at P, the second's 10 right columns at 256 - P.
    BmpT a, b, dst;
    tk::RandomT(&a, 30, 8, 8);
    tk::RandomT(&b, 30, 8, 9);
    tk::RandomT(&dst, 60, 20, 10);
    InstallRecorder();
    tk::RefTTT p = Same(30, 8);
    p.clipKind = 1;
    // The second rectangle starts at target column 2 but its image column 0 falls on column 12.
    // The first image covers columns 2 to 31 and the second 12 to 41, leaving 2 to 11 and 32 to 41
    // as the bands.
    p.sx2 = -10;
    p.w2 = 40;
    p.progress = 96;
    EXPECT_EQ(DRW_DrawBMP_TTT(Param(&dst, &a, &b, p)), 1);
    // An assertion that stops the test, because the lines below index both records. They also fix
    // the order, left band first.
    ASSERT_EQ(Rec().size(), 2u);
    const DrawParam& left = Rec()[0].p;
    const DrawParam& right = Rec()[1].p;
    EXPECT_EQ(Rec()[0].span, 'b');
    EXPECT_EQ(left.src.T(), &a);
    EXPECT_EQ(left.dstPt[0].x, 2);
    EXPECT_EQ(left.width, 10);
    EXPECT_EQ(left.level, 96);
    EXPECT_EQ(right.src.T(), &b);
    EXPECT_EQ(right.dstPt[0].x, 32);
    // Target column 32 is 30 columns into the rectangle, and 30 - 10 = 20.
    EXPECT_EQ(right.srcPt[0].x, 20);
    EXPECT_EQ(right.width, 10);
    EXPECT_EQ(right.level, 160);
}

TEST_F(TTT, BlindsOverlapIsTheSameStaircaseForEveryDirection) {
    BmpT a, b, base, d35, d38;
    tk::RandomT(&a, 12, 40, 11);
    tk::RandomT(&b, 12, 40, 12);
    tk::RandomT(&base, 14, 44, 13);
    IMG_CopyT(&d35, &base);
    IMG_CopyT(&d38, &base);
    tk::RefTTT p = Same(12, 40);
    p.progress = 100;
    p.transition = 35;
    DRW_DrawBMP_TTT(Param(&d35, &a, &b, p));
    p.transition = 38;
    DRW_DrawBMP_TTT(Param(&d38, &a, &b, p));
    EXPECT_EQ(std::memcmp(d35.pixels, d38.pixels, IMG_SizeT(&d35)), 0);
}

TEST_F(TTT, ImagesWithoutPixelsAreRefusedWithADebugLine) {
    BmpT a, b, dst, none;
    tk::RandomT(&a, 6, 6, 14);
    tk::RandomT(&b, 6, 6, 15);
    tk::RandomT(&dst, 10, 10, 16);
    const tk::RefTTT p = Same(6, 6);
    struct Row {
        BmpT *d, *s1, *s2;
        const char* line;
    };
    const Row rows[] = {{&none, &a, &b, "描画領域がありません[DRW_DrawBMP_TTT]\n"},
                        {&dst, &none, &b, "画像領域1がありません[DRW_DrawBMP_TTT]\n"},
                        {&dst, &a, &none, "画像領域2がありません[DRW_DrawBMP_TTT]\n"}};
    for (const Row& r : rows) {
        // Made anew for each row, so that the text compared belongs to that one call.
        plat::ScopedDebugCapture cap;
        EXPECT_EQ(DRW_DrawBMP_TTT(Param(r.d, r.s1, r.s2, p)), 0);
        EXPECT_EQ(cap.Text(), r.line);
    }
}

// ---- the sweep ----------------------------------------------------------------------------------------

struct Placement {
    const char* what;
    int dx, dy, sx1, sy1, w1, h1, sx2, sy2, w2, h2;
    int clipKind;
    bool smallTarget;
};

// The sweep steps through this table by one counter, so its length matters. Eleven shares no
// factor with the loop counts; with 12 entries, the 3 keys times 4 flags would tie each placement
// to a single key and flag pair.
const Placement kPlacements[] = {
    {"same", 2, 2, 0, 0, 10, 6, 0, 0, 10, 6, 2, false},
    {"second offset", 2, 2, 0, 0, 10, 6, 3, 2, 10, 6, 2, false},
    {"second larger", 1, 1, 1, 1, 8, 5, 0, 0, 13, 9, 2, false},
    {"second smaller", 1, 1, 0, 0, 12, 8, 2, 1, 5, 3, 2, false},
    {"unclipped negative", 4, 3, -3, 0, 10, 6, 0, -2, 12, 8, 1, false},
    {"unclipped both negative", 4, 3, -2, -1, 10, 6, -4, 1, 9, 7, 1, false},
    {"clipped negative", 4, 3, -3, -1, 10, 6, 0, -2, 12, 8, 0, false},
    {"small target", -2, -1, 0, 0, 12, 8, 1, 1, 12, 8, 2, true},
    {"small unclipped", 1, 1, -2, 0, 12, 8, 0, -3, 12, 8, 1, true},
    {"box", 0, 0, 0, 0, 12, 8, 0, 0, 13, 9, 2, false},
    {"tall", 1, 1, 0, 0, 12, 40, 1, 2, 12, 38, 2, false},
};

class TTTSweep : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        tk::ResetScene();
        ScreenClipBox = {1, 1, 16, 42};
    }
    tk::ScopedBlitTables tables_;
};

TEST_P(TTTSweep, MatchesTheReferenceOverTheWholeTarget) {
    const int transition = GetParam();
    BmpT a, b, big, small;
    // Large enough for every placement's right and bottom ends: the furthest reach is 13 columns
    // and 40 rows.
    tk::RandomT(&a, 13, 41, 21);
    tk::RandomT(&b, 13, 41, 22);
    // Opaque, clear and key-coloured pixels among the random ones.
    for (BmpT* img : {&a, &b})
        for (int at : {0, 7, 20, 33, 50}) {
            uint8_t* q = img->pixels + size_t(at) * 4;
            // Blue, green and red in byte order spell 0x123456, the last of the keys below, so
            // both images hold pixels that this key matches.
            q[0] = 0x56, q[1] = 0x34, q[2] = 0x12, q[3] = at % 2 ? 255 : 0x80;
        }
    tk::RandomT(&big, 17, 44, 23);
    tk::RandomT(&small, 8, 6, 24);
    // 300 and 65535 lie beyond the full weight of 256, and 65535 also fills the 16-bit field.
    const int progresses[] = {0, 1, 8, 128, 255, 256, 300, 65535};
    const int intensities[] = {0, 128, 256, 300};
    const int32_t keys[] = {-1, -2, 0x123456};
    const uint32_t flags[] = {0, 0x10, 0x20, 0x30};
    size_t counter = 0;
    int failures = 0;
    for (int mode : {0, 11})
        for (int level : intensities)
            for (int progress : progresses)
                for (int32_t key : keys)
                    for (uint32_t f : flags) {
                        const Placement& pl = kPlacements[counter++ % std::size(kPlacements)];
                        tk::RefTTT p;
                        p.dx = pl.dx, p.dy = pl.dy;
                        p.sx1 = pl.sx1, p.sy1 = pl.sy1, p.w1 = pl.w1, p.h1 = pl.h1;
                        p.sx2 = pl.sx2, p.sy2 = pl.sy2, p.w2 = pl.w2, p.h2 = pl.h2;
                        p.clipKind = pl.clipKind;
                        p.box =
                            std::string(pl.what) == "box" ? ClipBox{3, 2, 11, 7} : ClipBox{0, 0, 100, 100};
                        p.mode = mode, p.level = level;
                        p.transition = transition, p.progress = progress;
                        p.key = key;
                        p.flags = f;
                        BmpT& base = pl.smallTarget ? small : big;
                        // The one-image bands take the packed Blend while the MMX flag is set.
                        for (bool mmx : {false, true}) {
                            const tk::ScopedMmx flag(mmx);
                            BmpT want, got;
                            // Both copies start from the same target and are compared whole, so a
                            // write outside the clip or the images also counts as a mismatch.
                            IMG_CopyT(&want, &base);
                            IMG_CopyT(&got, &base);
                            int expected = 0;
                            try {
                                expected = tk::RefDrawTTT(want, a, b, p);
                            } catch (const std::exception& e) {
                                ADD_FAILURE()
                                    << "reference left an image: " << e.what() << " (" << pl.what << ")";
                                failures++;
                                // Goes on to the next MMX setting. The failure counts towards the
                                // limit of five, but the limit is tested only after a mismatch.
                                continue;
                            }
                            const int result = DRW_DrawBMP_TTT(Param(&got, &a, &b, p));
                            if (result != expected ||
                                std::memcmp(got.pixels, want.pixels, IMG_SizeT(&got)) != 0) {
                                size_t at = 0;
                                while (at < IMG_SizeT(&got) && got.pixels[at] == want.pixels[at]) at++;
                                ADD_FAILURE()
                                    << (mmx ? "MMX flag set, " : "") << pl.what << " transition "
                                    << transition << " mode " << mode << " I " << level << " P " << progress
                                    << " key " << key << " flags " << f << ": result " << result << " vs "
                                    << expected << ", pixel (" << at / 4 % got.width << ", "
                                    << at / 4 / got.width << ") byte " << at % 4 << " got "
                                    << (at < IMG_SizeT(&got) ? int(got.pixels[at]) : -1) << " want "
                                    << (at < IMG_SizeT(&got) ? int(want.pixels[at]) : -1);
                                // Ends the sweep for this transition only; the other transitions
                                // run as tests of their own.
                                if (++failures >= 5) return;
                            }
                        }
                    }
}

INSTANTIATE_TEST_SUITE_P(Transitions, TTTSweep, ::testing::Values(0, 11, 13, 35, 36, 37, 38, 39, 40),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "Transition" + std::to_string(i.param);
                         });

} // namespace
