// The plain 24-bit blitter against its reference model, byte for byte over the whole target, across modes,
// levels, keys, brightness, mirroring, interlace and placements, with the vector rows off and on; the effect
// modes over a random ripple field, a ring table and two wipe screens.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/blit/onto24/plain.h"
#include "engine/display/simd.h"
#include "engine/blit/ripple.h"
#include "engine/display/clip.h"
#include "engine/shell/services/eval.h"
#include "engine/shell/services/state.h"
#include "platform/system/crand.h"
#include "engine/display/interlace.h"
#include "testkit/draw/blit_ref_ff.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_reset.h"

using tk::RefBlitFF;
using tk::RefTone;

namespace {

// The source is smaller than the target in both directions, so a rectangle can run off one image
// while still lying inside the other.
constexpr int kTargetW = 17, kTargetH = 11, kSourceW = 13, kSourceH = 7;

// One row of the sweep. The name becomes part of the test's name, so it has to be unique and made
// of letters, digits and underscores only, as gtest requires.
struct ModeLevels {
    const char* name;
    int mode;
    // Each value multiplies the draws of its mode by 576: 6 keys, 6 tones, 4 flag sets and 4
    // interlace pairs.
    std::vector<int> levels;
};

// Most values sit in pairs around a step (7 and 8, 15 and 16, 255 and 256); 300 lies past 256, and
// 65535 is the most sixteen bits hold.
const std::vector<int> kLevels = {0, 1, 7, 8, 15, 16, 128, 255, 256, 300, 65535};
const std::vector<int> kWaveLevels = {0x0000, 0x0040, 0x8020, 0x00FF, 0x40C0, 0xC0FE};
// The same values as kLevels with 64 and 257 added, so the first value past 256 is drawn too.
const std::vector<int> kEffectLevels = {0, 1, 7, 8, 15, 16, 64, 128, 255, 256, 257, 300, 65535};
const std::vector<int> kPackedWords = {0x0000, 0x0040, 0x00FF, 0x8020, 0xFF01, 0x40FF};

// Built on the first call and the same object afterwards, so the size used by the instantiation
// and the indices used by the test body and by SweepName agree. Rows are found by position:
// reordering them changes which parameter stands for which mode, but not the test names.
const std::vector<ModeLevels>& Modes() {
    // Modes 17, 21 and 28 have no row. With the 18 appended below, the 27 rows here make 45.
    static const std::vector<ModeLevels> m = {
        {"Copy", 0, {0}},
        {"Add", 1, {0}},
        {"Dodge", 2, {0}},
        {"Sub", 3, {0}},
        {"DstMix", 4, {0}},
        {"HardLight", 5, {0}},
        {"Overlay", 6, {0}},
        {"Lighten", 7, {0}},
        {"Darken", 8, {0}},
        {"Nega", 9, {0}},
        {"Untagged10", 10, {0}},
        {"Blend", 11, kLevels},
        {"Mono", 12, kLevels},
        {"Mesh", 13, kLevels},
        {"WaveH", 26, kWaveLevels},
        {"WaveHBlend", 27, kWaveLevels},
        {"Beyond46", 47, {0}},
        {"Dissolve", 14, kEffectLevels},
        {"Mosaic", 15, kEffectLevels},
        {"Scatter", 16, kEffectLevels},
        {"Noise", 18, kEffectLevels},
        {"RingWave", 19, kEffectLevels},
        {"Ripple", 20, {0, 65535}},
        {"Wobble", 22, kPackedWords},
        {"WobbleBlend", 23, kPackedWords},
        {"WaveV", 24, kPackedWords},
        {"WaveVBlend", 25, kPackedWords},
    };
    // A second static, so that its initialiser runs once, after m is built; appending in the
    // function body would add the rows again on every call.
    static bool added = [] {
        const char* names[] = {"SoftWipeUp",  "SoftWipeDown", "SoftWipeLeft", "SoftWipeRight", "SoftWipeOut",
                               "SoftWipeIn",  "BlindsUp",     "BlindsDown",   "BlindsLeft",    "BlindsRight",
                               "BlindsOut",   "BlindsIn",     "TileWipe64",   "TileWipe32",    "TileWipe16",
                               "TileBlend64", "TileBlend32",  "TileBlend16"};
        // The name list has to hold one entry for each mode from 29 to 46 in this order: 29 takes
        // names[0], SoftWipeUp, and 46 takes names[17], TileBlend16.
        for (int mode = 29; mode <= 46; mode++)
            const_cast<std::vector<ModeLevels>&>(m).push_back({names[mode - 29], mode, kEffectLevels});
        return true;
    }();
    (void)added;
    return m;
}

// The first four tones have equal channels, the last two do not, so a mix-up of channels shows in
// the bytes.
const RefTone kTones[] = {{128, 128, 128}, {0, 0, 0},     {200, 200, 200},
                          {255, 255, 255}, {200, 90, 30}, {255, 0, 255}};
// No mirroring, each mirror bit alone, and both together.
const uint32_t kFlags[] = {0, 0x10, 0x20, 0x30};
// Interlace step and phase.
const int kInterlace[][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}};

// Source colour planted in the random source, and the colour of the flat source.
constexpr int32_t kPlanted = 0x123456, kFlat = 0x405060;
// The first five cases draw the random sources; kEveryPixel switches to a flat source, so that the
// key matches all of it. kKeyCases is the loop bound and has to stay last.
enum KeyCase { kNone, kMinus2, kMinus3, kMinus4, kPresent, kEveryPixel, kKeyCases };

// Colours run from 0 to 0xFFFFFF, so the negative keys can never equal a pixel. The default branch
// serves kEveryPixel, whose key is the colour of the flat images.
int32_t KeyOf(int k) {
    switch (k) {
    case kNone:
        return -1;
    case kMinus2:
        return -2;
    case kMinus3:
        return -3;
    case kMinus4:
        return -4;
    case kPresent:
        return kPlanted;
    default:
        return kFlat;
    }
}

struct Placement {
    const char* what;
    int dx, dy, w, h, sx, sy;
    // 0 clips to the screen box, 1 turns clipping off, 2 clips to the box that follows.
    int clipKind;
    ClipBox box;
    bool wideSource = false; // a source as wide as the target
};

// kWhole reaches past the target, so only the image edges cut. Right and bottom are exclusive:
// kBox covers columns 4 to 12 and rows 3 to 8.
constexpr ClipBox kWhole = {0, 0, 100, 100}, kBox = {4, 3, 13, 9};
constexpr ClipBox kSmallScreen = {3, 2, 14, 9};

// Rows without a clip have to stay inside both images: "no clip" reads source columns 2 to 11 of
// 13 and rows 1 to 6 of 7. "every edge" overhangs all four sides of both images at once. A new row
// changes the list size, which the rotation in the test depends on.
const Placement kPlacements[] = {
    {"inside", 2, 2, 9, 5, 1, 1, 2, kWhole},
    {"target left", -3, 2, 9, 5, 2, 1, 2, kWhole},
    {"target right", 12, 2, 9, 5, 1, 1, 2, kWhole},
    {"target top", 2, -2, 9, 5, 1, 1, 2, kWhole},
    {"target bottom", 2, 8, 9, 5, 1, 1, 2, kWhole},
    {"box left", 1, 4, 9, 4, 1, 1, 2, kBox},
    {"box right", 8, 4, 9, 4, 1, 1, 2, kBox},
    {"box top", 5, 1, 6, 5, 1, 1, 2, kBox},
    {"box bottom", 5, 6, 6, 5, 1, 1, 2, kBox},
    {"source left", 3, 2, 9, 5, -2, 1, 2, kWhole},
    {"source right", 3, 2, 9, 5, 6, 1, 2, kWhole},
    {"source top", 3, 2, 9, 5, 1, -2, 2, kWhole},
    {"source bottom", 3, 2, 9, 5, 1, 4, 2, kWhole},
    {"every edge", -2, -3, 22, 16, -1, -2, 2, kWhole},
    {"box every edge", 2, 1, 14, 10, 0, 0, 2, kBox},
    {"screen box", 1, 1, 12, 7, 0, 0, 0, {}},
    {"no clip", 3, 2, 10, 6, 2, 1, 1, {}},
    {"full width", 0, 1, 17, 8, 0, 0, 2, kWhole, true},
    {"full width no clip", 0, 2, 17, 9, 0, 0, 1, {}, true},
};

// The parameter is a pair: the index into Modes() and the fast path setting from 0 to 2.
class FFSweep : public ::testing::TestWithParam<std::tuple<int, int>> {
  protected:
    void SetUp() override {
        tk::ResetScene();
        // Set after the scene reset, which would otherwise put its own clip box back.
        ScreenClipBox = kSmallScreen;
        {
            // The generator state is saved and put back, so building the table leaves the random
            // sequence where it was.
            const uint32_t state = plat::CRandState();
            SYS_InitRandTable();
            plat::SetCRandState(state);
        }
        RandCursor = 12345;
        // A ripple field of random heights in -300..300 and a ring table around a point near the images.
        DRW_InitRipple(800, 600);
        // Two bytes make one height, low byte first: 0x59, 0x02 is 601, which leaves remainder 0
        // and becomes -300.
        const tk::ImageBytes heights = tk::RandomBytes(size_t(DRW_RIPPLE_W) * DRW_RIPPLE_H * 2, 21);
        int16_t* page = DRW_GetRippleBuf();
        for (size_t i = 0; i < size_t(DRW_RIPPLE_W) * DRW_RIPPLE_H; i++)
            page[i] = int16_t((heights[2 * i] | heights[2 * i + 1] << 8) % 601 - 300);
        DRW_InitRingWave(40, 24, 9, 5);
        tk::RandomF(&target_, kTargetW, kTargetH, 11);
        tk::RandomF(&source_, kSourceW, kSourceH, 12);
        tk::RandomF(&wide_, kTargetW, 9, 13);
        // The key colour at a few places of both random sources.
        for (BmpF* b : {&source_, &wide_})
            for (int at : {0, 5, 17, 40, 62})
                SetPixel(*b, at % b->width, at / b->width % b->height, kPlanted);
        // The flat images have the sizes of their random counterparts, so a placement fits either
        // one.
        for (BmpF* b : {&flat_, &flatWide_}) {
            IMG_CreateF(b, b == &flat_ ? kSourceW : kTargetW, b == &flat_ ? kSourceH : 9);
            for (int y = 0; y < b->height; y++)
                for (int x = 0; x < b->width; x++) SetPixel(*b, x, y, kFlat);
        }
    }
    // Low byte first, with no padding between rows: kPlanted is stored as 0x56, 0x34, 0x12.
    static void SetPixel(BmpF& b, int x, int y, int32_t v) {
        uint8_t* p = b.pixels + (size_t(y) * b.width + x) * 3;
        p[0] = uint8_t(v), p[1] = uint8_t(v >> 8), p[2] = uint8_t(v >> 16);
    }

    // As a member it is constructed before SetUp and destroyed after the test body, so it spans
    // all the draws.
    tk::ScopedBlitTables tables_;
    BmpF target_, source_, wide_, flat_, flatWide_;
};

TEST_P(FFSweep, MatchesTheReferenceOverTheWholeTarget) {
    const ModeLevels& m = Modes()[size_t(std::get<0>(GetParam()))];
    // 0: the plain loops; 1, 2: the fast paths with the vector rows up to that level.
    const int fast = std::get<1>(GetParam());
    if (fast > DRW_SimdDetected()) GTEST_SKIP() << "the processor has no vector level " << fast;
    // Both switches are set on each run, so the result does not depend on what an earlier test
    // left. Setting 0 turns the fast paths off and leaves the limit at its highest.
    DRW_SetFastPathsFF(fast > 0);
    DRW_SetSimdLimit(fast > 0 ? fast : DRW_SIMD_AVX512);
    // Every mode, level, key, brightness, mirror and interlace combination; the placement rotates through
    // the list (19 entries, prime to the other list sizes) so that the placements meet every other value.
    size_t counter = 0, draws = 0;
    // Soft wipes are timed by the wipe screen: a small one and the 800 x 600 screen.
    const int screens = m.mode >= 29 && m.mode <= 34 ? 2 : 1;
    for (int screen = 0; screen < screens; screen++)
        for (int level : m.levels)
            for (int k = 0; k < kKeyCases; k++)
                for (const RefTone& tone : kTones)
                    for (uint32_t flags : kFlags)
                        for (const auto& il : kInterlace) {
                            // The counter is not reset between levels. A single level makes 576
                            // draws, 30 rounds of the 19 placements and 6 more, so the next level
                            // starts 6 placements further on.
                            const Placement& pl = kPlacements[counter++ % std::size(kPlacements)];
                            // The full-width placements read 17 columns, which only the wide
                            // images have.
                            BmpF& src = k == kEveryPixel ? (pl.wideSource ? flatWide_ : flat_)
                                                         : (pl.wideSource ? wide_ : source_);
                            RefBlitFF b;
                            b.dx = pl.dx, b.dy = pl.dy, b.w = pl.w, b.h = pl.h, b.sx = pl.sx, b.sy = pl.sy;
                            b.tone = tone;
                            b.key = KeyOf(k);
                            b.clipKind = pl.clipKind;
                            b.box = pl.box;
                            b.mode = m.mode;
                            b.level = level;
                            b.flags = flags;
                            b.step = il[0];
                            b.phase = il[1];
                            // The blitter takes the step as an argument but the phase from this
                            // setting, so it has to match b.phase before the draw.
                            DRW_SetInterlacePhase(b.phase);
                            ScreenSpanWidth = screen ? 800 : 40;
                            ScreenSpanHeight = screen ? 600 : 24;

                            // Both start as copies of the same random target, so a byte written
                            // outside the clipped rectangle differs as well.
                            BmpF got, want;
                            IMG_CopyF(&got, &target_);
                            IMG_CopyF(&want, &target_);
                            ASSERT_TRUE(tk::RefDrawFFAll(want, src, b));
                            DRW_DrawBMP_FF(tk::RefParamFF(got, src, b), b.step);
                            draws++;
                            if (std::memcmp(got.pixels, want.pixels, IMG_SizeF(&got)) != 0) {
                                // The search needs no bound because memcmp has already found a
                                // difference. Byte 100 is reported as byte 1 of pixel 33, at (16,
                                // 1).
                                size_t at = 0;
                                while (got.pixels[at] == want.pixels[at]) at++;
                                FAIL()
                                    << m.name << " screen " << ScreenSpanWidth << " level " << level
                                    << " key " << b.key << " tone (" << tone.r << ", " << tone.g << ", "
                                    << tone.b << ") flags " << flags << " step " << b.step << " phase "
                                    << b.phase << " placement " << pl.what << ": first difference at pixel ("
                                    << at / 3 % kTargetW << ", " << at / 3 / kTargetW << ") byte " << at % 3
                                    << ", got " << int(got.pixels[at]) << ", want " << int(want.pixels[at]);
                            }
                        }
    // Keeps a mode with an empty level list from passing without a single draw.
    EXPECT_GT(draws, 0u);
}

// Gives names such as Copy_PlainLoops, which can be picked out with a gtest filter.
std::string SweepName(const ::testing::TestParamInfo<std::tuple<int, int>>& info) {
    return std::string(Modes()[size_t(std::get<0>(info.param))].name) +
           (std::get<1>(info.param) == 0   ? "_PlainLoops"
            : std::get<1>(info.param) == 1 ? "_FastPathsSsse3"
                                           : "_FastPathsAvx2");
}

INSTANTIATE_TEST_SUITE_P(AllModes, FFSweep,
                         ::testing::Combine(::testing::Range(0, int(Modes().size())), ::testing::Range(0, 3)),
                         SweepName);

} // namespace
