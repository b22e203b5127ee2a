// The scaled blitters against their reference models, byte for byte over the whole target: for each family
// and mode a seeded sweep over keys, brightness, mirror flags, interlace, levels, scales and placements.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/blit/onto24/zoom.h"
#include "engine/display/simd.h"
#include "engine/display/interlace.h"
#include "testkit/draw/blit_ref_ft.h"
#include "testkit/draw/blit_ref_zoom.h"
#include "testkit/engine/image_builder.h"

namespace {

// Small odd sizes for target (T) and source (S) keep thousands of whole-target comparisons quick
// and leave incomplete vector steps at the row ends.
constexpr int kTW = 17, kTH = 11, kSW = 13, kSH = 7;

enum Family { FAMILY_FF, FAMILY_FT, FAMILY_FB };

const tk::RefTone kTones[] = {{128, 128, 128}, {0, 0, 0},     {200, 200, 200},
                              {255, 255, 255}, {200, 90, 30}, {255, 0, 255}};
const uint32_t kFlags[] = {0, 0x10, 0x20, 0x30};
// Values on both sides of 8, 16 and 256, plus levels above 256 up to the largest a uint16_t can
// hold.
const int kLevels[] = {0, 1, 7, 8, 15, 16, 128, 255, 256, 300, 65535};
const struct { int step, phase; } kInterlace[] = {{0, 0}, {1, 0}, {1, 1}, {2, 1}};

// Source rectangle and destination size of a scale: up, down, whole factors, mixed, one to one, exact 2x.
const struct {
    int sx, sy, sw, sh, w, h;
} kScales[] = {
    {1, 1, 6, 4, 12, 8}, {2, 1, 4, 3, 12, 9},  {0, 0, 13, 7, 6, 3},  {1, 0, 12, 6, 6, 3},
    {0, 0, 12, 6, 4, 2}, {0, 0, 13, 7, 9, 14}, {0, 0, 13, 7, 13, 7}, {3, 2, 7, 5, 17, 4},
    {4, 2, 5, 3, 10, 6}, {0, 1, 6, 5, 12, 10}, {2, 0, 9, 7, 5, 11},  {0, 0, 13, 7, 40, 3},
};

// Keys: the special values, a colour present in the image, one every pixel of a flat image matches, and for
// palette sources index 0 and an index no pixel can have.
enum KeyClass { K_NONE, K_ALPHA, K_THREE, K_FOUR, K_PRESENT, K_ALL, K_INDEX0, K_INDEX300 };

// Each source format has a random image and one of a single colour, which lets a key match every
// pixel. The palette format also has an image without an alpha plane.
struct Images {
    BmpF f, flatF;
    BmpT t, flatT;
    BmpB b, flatB, bNoAlpha;
    BmpF target;
};

void Build(Images* im) {
    tk::RandomF(&im->f, kSW, kSH, 11);
    tk::RandomF(&im->flatF, kSW, kSH, 1);
    tk::MixedAlphaT(&im->t, kSW, kSH, 12);
    tk::RandomT(&im->flatT, kSW, kSH, 2);
    tk::RandomB(&im->b, kSW, kSH, true, 13);
    tk::RandomB(&im->bNoAlpha, kSW, kSH, false, 14);
    tk::RandomB(&im->flatB, kSW, kSH, true, 3);
    // Plant the key colour of (3, 2) at a few more places, and alpha 0 and 255 in the palette sources.
    for (int k : {0, 9, 40, 77}) {
        // Pixel (3, 2) is number 2 * 13 + 3 = 29. Copies of it at (0, 0), (9, 0), (1, 3) and (12,
        // 5) let a key hit in several places, including the first column and the last.
        std::memcpy(im->f.pixels + k * 3, im->f.pixels + (2 * kSW + 3) * 3, 3);
        std::memcpy(im->t.pixels + k * 4, im->t.pixels + (2 * kSW + 3) * 4, 4);
        // Both palette images get the same index, so a key read from b also occurs in bNoAlpha.
        im->b.pixels[k] = im->bNoAlpha.pixels[k] = im->b.pixels[2 * kSW + 3];
    }
    // Every third pixel gets an extreme alpha, in turn 255 and 0: pixel 0 has 255, pixel 3 has 0,
    // pixel 6 has 255. The next line does the same to the fourth bytes of the palette.
    for (int k = 0; k < kSW * kSH; k += 3) im->b.alpha[k] = k % 2 ? 0 : 255;
    for (int e = 0; e < 256; e += 3) im->bNoAlpha.palette[e * 4 + 3] = e % 2 ? 0 : 255;
    for (int k = 0; k < kSW * kSH; k++) {
        std::memcpy(im->flatF.pixels + k * 3, im->flatF.pixels, 3);
        std::memcpy(im->flatT.pixels + k * 4, im->flatT.pixels, 4);
        im->flatB.pixels[k] = 5;
    }
    tk::RandomF(&im->target, kTW, kTH, 99);
}

// Packs a pixel in the layout of a colour key: blue in the low byte, then green, then red.
uint32_t ValueF(const BmpF& b, int k) {
    return b.pixels[k * 3] | b.pixels[k * 3 + 1] << 8 | b.pixels[k * 3 + 2] << 16;
}
uint32_t ValueT(const BmpT& b, int k) {
    // The alpha byte is widened to unsigned before the shift, since 128 or more shifted by 24 does
    // not fit in a signed int.
    return b.pixels[k * 4] | b.pixels[k * 4 + 1] << 8 | b.pixels[k * 4 + 2] << 16 |
           uint32_t(b.pixels[k * 4 + 3]) << 24;
}

// Modes for which the sweep varies the level; the others run at level 0 alone, as repeating them
// would test nothing new.
bool ReadsLevel(int mode) {
    return mode == 11 || mode == 12 || mode == 13;
}

// Run goes through the combinations and One makes a single draw, compares it with the model and
// puts the target back. Failures are only counted, so one run reports the total together with the
// first few.
struct Sweep {
    Family family = FAMILY_FF;
    int mode = 0;
    Images im;
    int draws = 0, failures = 0, changed = 0;
    std::string firstFailures;

    void Run() {
        tk::BlitTablesScope tables;
        Build(&im);
        std::vector<int> keys = {K_NONE, K_ALPHA, K_THREE, K_FOUR, K_PRESENT, K_ALL};
        if (family == FAMILY_FB) keys.insert(keys.end(), {K_INDEX0, K_INDEX300});
        std::vector<int> levels = {0};
        if (ReadsLevel(mode)) levels.assign(std::begin(kLevels), std::end(kLevels));
        // The seed depends on family and mode alone, so a failing parameter can be run by itself
        // and meets the same draws.
        std::mt19937 rng(uint32_t(family * 1000 + mode));
        // Without levels this makes 6 * 6 * 4 * 2 = 288 draws, and 11 times as many with them; the
        // two extra keys raise the palette family to 384. Scale, interlace and placement are
        // picked at random in each.
        for (int key : keys)
            for (const tk::RefTone& tone : kTones)
                for (uint32_t flags : kFlags)
                    for (int level : levels)
                        for (int rep = 0; rep < 2; rep++) One(rng, key, tone, flags, level);
    }

    void One(std::mt19937& rng, int keyClass, tk::RefTone tone, uint32_t flags, int level) {
        const auto& sc = kScales[rng() % std::size(kScales)];
        const auto& il = kInterlace[rng() % std::size(kInterlace)];
        const bool flat = keyClass == K_ALL;
        // The short circuit means only the palette family uses up a random number here.
        const bool noAlpha = family == FAMILY_FB && rng() % 2;
        int32_t key = -1;
        switch (keyClass) {
        case K_NONE:
            key = -1;
            break;
        case K_ALPHA:
            key = -2;
            break;
        case K_THREE:
            key = -3;
            break;
        case K_FOUR:
            key = -4;
            break;
        case K_PRESENT:
        case K_ALL: {
            // The flat image is the same everywhere, so its first pixel serves as key; the others
            // use the planted pixel 29. For palette sources the key is an index and not a colour.
            const int k = flat ? 0 : 2 * kSW + 3;
            key = family == FAMILY_FF   ? int32_t(ValueF(flat ? im.flatF : im.f, k))
                  : family == FAMILY_FT ? int32_t(ValueT(flat ? im.flatT : im.t, k))
                                        : (flat ? im.flatB : im.b).pixels[k];
            break;
        }
        case K_INDEX0:
            key = 0;
            break;
        case K_INDEX300:
            key = 300;
            break;
        }

        // Placement: inside, crossing the target, the source image or a clip box, the screen box, or none.
        int dx = int(rng() % 8), dy = int(rng() % 5), sx = sc.sx, sy = sc.sy;
        DrawClip clip = DrawClip::OfScreen();
        // The screen box is a global that case 4 below narrows, so it is set again for each draw.
        ScreenClipBox = {0, 0, 640, 480};
        switch (rng() % 6) {
        case 0:
            break;
        case 1:
            // From -10 to 13 across and -8 to 9 down, so the rectangle may cross any edge of the
            // target.
            dx = int(rng() % 24) - 10, dy = int(rng() % 18) - 8;
            break;
        case 2:
            sx += int(rng() % 9) - 4, sy += int(rng() % 7) - 3;
            break;
        case 3: {
            const int l = int(rng() % 9) - 1, t = int(rng() % 7) - 1;
            // The box can begin one pixel outside the target and end beyond it, so it has to be
            // cut to the target as well.
            clip = DrawClip::Of({l, t, l + 3 + int(rng() % 12), t + 2 + int(rng() % 9)});
            dx = int(rng() % 16) - 4, dy = int(rng() % 12) - 4;
            break;
        }
        case 4:
            ScreenClipBox = {2, 1, 12, 9};
            dx = int(rng() % 12) - 2, dy = int(rng() % 8) - 2;
            break;
        case 5:
            // Clipping is turned off only if the rectangle fits; dx and dy are not negative here,
            // so the right and lower edges are enough to check. Otherwise the screen box stays in
            // force.
            if (dx + sc.w <= kTW && dy + sc.h <= kTH) clip = DrawClip::Off();
            break;
        }

        DrawParam p;
        p.dstFormat = DRW_FMT_F;
        p.dst = ImageRef(&im.target);
        p.dstPt[0] = {dx, dy};
        p.width = sc.w, p.height = sc.h;
        p.srcPt[0] = {sx, sy};
        p.srcWidth = sc.sw, p.srcHeight = sc.sh;
        p.colour[0] = {tone.r, tone.g, tone.b};
        p.colourKey = key;
        p.clip = clip;
        p.mode = uint16_t(mode);
        p.level = uint16_t(level);
        p.flags = flags;
        // The flat image goes first, because K_ALL needs its key to match every pixel whatever
        // noAlpha says.
        BmpB& pal = flat ? im.flatB : noAlpha ? im.bNoAlpha : im.b;
        switch (family) {
        case FAMILY_FF:
            p.srcFormat = DRW_FMT_F, p.src = ImageRef(flat ? &im.flatF : &im.f);
            break;
        case FAMILY_FT:
            p.srcFormat = DRW_FMT_T, p.src = ImageRef(flat ? &im.flatT : &im.t);
            break;
        case FAMILY_FB:
            p.srcFormat = DRW_FMT_B, p.src = ImageRef(&pal);
            break;
        }

        // The model: the rectangles and remainders of the scaled clipper (no clipping: the target's box).
        const size_t bytes = size_t(kTW) * kTH * 3;
        std::vector<uint8_t> before(im.target.pixels, im.target.pixels + bytes);
        // The model gets its rectangle from the engine's own clipper, so a change to
        // DRW_ClipParamZ moves both sides alike and this sweep judges the drawing that follows it.
        DrawParam q = p;
        if (q.clip.kind == DrawClip::None) q.clip = DrawClip::Of({0, 0, kTW, kTH});
        int32_t fx = 0, fy = 0;
        BmpF expected;
        IMG_CreateF(&expected, kTW, kTH);
        std::memcpy(expected.pixels, before.data(), bytes);
        // If nothing is left after clipping, the expected image stays equal to the target before
        // the draw.
        if (DRW_ClipParamZ(&q, &fx, &fy)) {
            tk::RefZoom z;
            z.dx = q.dstPt[0].x, z.dy = q.dstPt[0].y, z.w = q.width, z.h = q.height;
            z.sx = q.srcPt[0].x, z.sy = q.srcPt[0].y, z.sw = q.srcWidth, z.sh = q.srcHeight;
            // The scale comes from the sizes before clipping in p, while the rectangle comes from
            // q. Taking both from q would change the ratio whenever an edge is cut off.
            z.W0 = p.width, z.H0 = p.height, z.S0 = p.srcWidth, z.T0 = p.srcHeight, z.fx = fx, z.fy = fy;
            z.tone = tone, z.key = key, z.mode = mode, z.level = level, z.flags = flags;
            // Only the FF model knows interlace. The other families are still called with a step
            // below and have to draw every row regardless.
            z.step = family == FAMILY_FF ? il.step : 0, z.phase = il.phase;
            switch (family) {
            case FAMILY_FF:
                tk::RefDrawZoomFF(expected, *p.src.F(), z);
                break;
            case FAMILY_FT:
                tk::RefDrawZoomFT(expected, *p.src.T(), z);
                break;
            case FAMILY_FB:
                tk::RefDrawZoomFB(expected, pal, z);
                break;
            }
        }

        DRW_SetInterlacePhase(il.phase);
        // The draws take turns: the fast paths off, the vector rows at SSSE3, everything on.
        DRW_SetFastPathsZOOM(draws % 3 != 0);
        DRW_SetSimdLimit(draws % 3 == 0 ? DRW_SIMD_PLAIN : draws % 3 == 1 ? DRW_SIMD_SSSE3 : DRW_SIMD_AVX512);
        const int32_t r = family == FAMILY_FF   ? DRW_DrawZOOM_FF(p, il.step)
                          : family == FAMILY_FT ? DRW_DrawZOOM_FT(p, il.step)
                                                : DRW_DrawZOOM_FB(p, il.step);
        DRW_SetSimdLimit(DRW_SIMD_AVX512);
        draws++;
        // Counts the draws in which the model changes something, whatever the blitter did;
        // RunSweep uses it to see that the sweep is worth its result.
        if (std::memcmp(expected.pixels, before.data(), bytes) != 0) changed++;
        // The whole target is compared, so a write outside the rectangle fails too.
        const bool same = r == 1 && std::memcmp(expected.pixels, im.target.pixels, bytes) == 0;
        // Only the first five failures are described, to keep the message readable; the counter
        // goes on.
        if (!same && ++failures <= 5) {
            std::ostringstream o;
            o << "mode " << mode << " level " << level << " key " << key << " tone " << tone.r << ","
              << tone.g << "," << tone.b << " flags " << flags << " interlace " << il.step << "/" << il.phase
              << " dst " << dx << "," << dy << " " << sc.w << "x" << sc.h << " src " << sx << "," << sy << " "
              << sc.sw << "x" << sc.sh << " clip " << int(clip.kind) << " noAlpha " << noAlpha << " result "
              << r << "\n";
            for (int k = 0; k < kTW * kTH; k++)
                if (std::memcmp(expected.pixels + k * 3, im.target.pixels + k * 3, 3) != 0) {
                    o << "  first difference at (" << k % kTW << ", " << k / kTW << "): expected "
                      << int(expected.pixels[k * 3]) << "," << int(expected.pixels[k * 3 + 1]) << ","
                      << int(expected.pixels[k * 3 + 2]) << " got " << int(im.target.pixels[k * 3]) << ","
                      << int(im.target.pixels[k * 3 + 1]) << "," << int(im.target.pixels[k * 3 + 2]) << "\n";
                    break;
                }
            firstFailures += o.str();
        }
        // Each draw starts from the same target.
        std::memcpy(im.target.pixels, before.data(), bytes);
    }
};

// Names each test after its mode number, such as Mode11, so one mode can be picked with a filter.
std::string ModeName(const testing::TestParamInfo<int>& info) {
    return "Mode" + std::to_string(info.param);
}

// Three empty fixtures, because each family is instantiated with its own list of modes.
class ZoomFFMatchesModel : public testing::TestWithParam<int> {};
class ZoomFTMatchesModel : public testing::TestWithParam<int> {};
class ZoomFBMatchesModel : public testing::TestWithParam<int> {};

void RunSweep(Family family, int mode) {
    Sweep s;
    s.family = family;
    s.mode = mode;
    s.Run();
    // The last draw of a sweep may have left the fast paths off, so they are turned on again for
    // the tests that follow.
    DRW_SetFastPathsZOOM(true);
    // Most draws of the sweep change the target; the rest are the cases that draw nothing.
    EXPECT_GT(s.changed, s.draws / 3) << s.changed << " of " << s.draws;
    // The descriptions gathered by One are printed here, once for the whole sweep.
    EXPECT_EQ(s.failures, 0) << s.firstFailures;
}

TEST_P(ZoomFFMatchesModel, OverTheSweep) {
    RunSweep(FAMILY_FF, GetParam());
}
TEST_P(ZoomFTMatchesModel, OverTheSweep) {
    RunSweep(FAMILY_FT, GetParam());
}
TEST_P(ZoomFBMatchesModel, OverTheSweep) {
    RunSweep(FAMILY_FB, GetParam());
}

// Each family's spans, plus modes that draw as Copy (DstMix outside FF, Dodge, WobbleBlend, 47).
INSTANTIATE_TEST_SUITE_P(Modes, ZoomFFMatchesModel, testing::Values(0, 1, 2, 3, 4, 5, 9, 11, 12, 13, 23, 47),
                         ModeName);
// Mode 2 is left to the FF list above.
INSTANTIATE_TEST_SUITE_P(Modes, ZoomFTMatchesModel, testing::Values(0, 1, 3, 4, 5, 9, 11, 12, 13, 23),
                         ModeName);
INSTANTIATE_TEST_SUITE_P(Modes, ZoomFBMatchesModel, testing::Values(0, 1, 3, 4, 5, 9, 11, 12, 13, 23),
                         ModeName);

} // namespace
