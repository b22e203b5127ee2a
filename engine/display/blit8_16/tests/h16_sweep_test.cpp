// The blitters onto 16-bit targets against their reference models, byte for byte over the whole target,
// under 5-5-5 and 5-6-5 and with the fast paths off and on: the plain 16-bit and palette blitters over every
// mode, the scaled 16-bit and palette blitters and the four-corner warps.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/blit/onto24/zoom.h"
#include "engine/display/blit8_16/hb.h"
#include "engine/display/blit8_16/hh.h"
#include "engine/display/blit8_16/zoom_h.h"
#include "engine/display/clip.h"
#include "engine/display/tables.h"
#include "testkit/draw/blit_ref_ft.h"
#include "testkit/draw/blit_ref_hh.h"
#include "testkit/engine/image_builder.h"

namespace {

// Draws the same random parameters with a blitter under test and with its reference model, then
// compares the two targets pixel by pixel. One parameterised test serves six dispatchers and two
// 16-bit layouts: a SweepCase picks the pair, and Layout installs the matching tables and sets the
// shared globals back on exit. For each mode the test walks a systematic list of keys, tones,
// flags, levels and widths and draws the rest from a seeded generator. Both targets are refilled
// from one base image before each draw, so a pixel written outside the intended area shows up as
// well as a wrong colour.
enum Kind { HH, ZOOM_HH, ZOOM_HB, QUAD_HH, QUAD_HB, HB };

struct SweepCase {
    Kind kind;
    int layout; // 0 5-5-5, 1 5-6-5
};

std::string CaseName(const ::testing::TestParamInfo<SweepCase>& i) {
    // Indexed by the Kind value, so the strings must stay in the order of the enum. {ZOOM_HB, 1}
    // becomes "ZoomHB_565"; gtest needs these names to be unique.
    static const char* const kinds[] = {"HH", "ZoomHH", "ZoomHB", "QuadHH", "QuadHB", "HB"};
    return std::string(kinds[i.param.kind]) + (i.param.layout ? "_565" : "_555");
}

// The tables and sizes of one layout, restored afterwards.
class Layout {
  public:
    // The members are initialised before this body runs, so scope_ and the two saved spans are in
    // place before any global changes. The layout is set before DRW_BuildTables so that the tables
    // belong to it. DrwTables then points into tables_, which ties its use to the life of this
    // object.
    explicit Layout(int kind) : spanW_(ScreenSpanWidth), spanH_(ScreenSpanHeight) {
        IMG_SetFormatH(kind);
        tables_ = std::make_unique<DrawTables>();
        DRW_BuildTables(tables_.get());
        DrwTables = tables_.get();
    }
    // The fast paths are switched on rather than put back to an earlier state, since the sweep
    // leaves them at whichever setting it reached when an assertion ends it. scope_ is declared
    // first and so is destroyed last, after this body.
    ~Layout() {
        ScreenSpanWidth = spanW_;
        ScreenSpanHeight = spanH_;
        DRW_SetFastPathsH(true);
        DRW_SetFastPathsZOOM(true);
    }

  private:
    tk::BlitTablesScope scope_; // restores the tables, the layout and the clip box
    std::unique_ptr<DrawTables> tables_;
    int32_t spanW_, spanH_;
};

// A 16-bit image whose alphas are mostly 0 or 255, with partial ones between; colours premultiplied or not.
void AlphaH(BmpH* b, int w, int h, uint32_t seed, bool premultiplied) {
    tk::RandomH(b, w, h, true, seed);
    // The generator's sequence is fixed by its seed, so a given seed yields the same image on
    // every run.
    std::mt19937 g(seed);
    for (size_t i = 0; i < IMG_PixelsH(b); i++) {
        const uint32_t r = g() % 4;
        // A quarter of the pixels get 0, a quarter get 255 and the remaining half a random byte,
        // which may itself be 0 or 255.
        const uint8_t a = r == 0 ? 0 : r == 1 ? 255 : uint8_t(g() % 256);
        b->alpha[i] = a;
        // The shift brings the 8-bit alpha to a weight of 0 to 31: 255 gives 31, 128 gives 16, and
        // alphas below 8 give 0.
        if (premultiplied) b->pixels[i] = DRW_ScaleH(b->pixels[i], a >> 3);
    }
}

// The plain blitters use the place, its height and its clip; the scaled ones take their size from
// a Scale instead, and the warps use only the clip.
struct Place {
    int dx, dy, sx, sy, w, h;
    int clip; // 0 screen box, 1 none, 2 a box of its own
};

// Most of a combination is drawn at random, so this text is what identifies a failing draw.
// snprintf cuts the text at the buffer's size instead of overrunning it.
std::string Describe(const DrawParam& p, int image) {
    char buf[400];
    std::snprintf(
        buf, sizeof buf,
        "image %d mode %d level %d key %d tone %d,%d,%d flags 0x%x clip %d dst %d,%d %dx%d src %d,%d "
        "%dx%d corners 1-3 (%d,%d) (%d,%d) (%d,%d)",
        image, p.mode, p.level, p.colourKey, p.colour[0].r, p.colour[0].g, p.colour[0].b, p.flags,
        int(p.clip.kind), p.dstPt[0].x, p.dstPt[0].y, p.width, p.height, p.srcPt[0].x, p.srcPt[0].y,
        p.srcWidth, p.srcHeight, p.dstPt[1].x, p.dstPt[1].y, p.dstPt[2].x, p.dstPt[2].y, p.dstPt[3].x,
        p.dstPt[3].y);
    return buf;
}

// Both images must have the same size, because the count and the width come from got alone. Index
// 30 in a target 26 wide is reported as pixel 4,1. An empty string means equal, which is what the
// test asserts.
std::string FirstDifference(const BmpH& got, const BmpH& want) {
    for (size_t i = 0; i < IMG_PixelsH(&got); i++)
        if (got.pixels[i] != want.pixels[i])
            return "pixel " + std::to_string(i % got.width) + "," + std::to_string(i / got.width) + ": got " +
                   std::to_string(got.pixels[i]) + " want " + std::to_string(want.pixels[i]);
    return "";
}

// The sweep has the lengths of these five tables written in as numbers: 11 levels, 6 words, 5
// tones, 4 flags and 10 widths. A longer or shorter table needs those numbers changed too, or
// entries are skipped or read past the end.
const int kLevels[] = {0, 1, 7, 8, 15, 16, 128, 255, 256, 300, 65535};
const int kWords[] = {0x0000, 0x0040, 0x8020, 0x00FF, 0xFFFF, 0x8000};
const ColourTriple kTones[] = {{128, 128, 128}, {0, 0, 0}, {255, 255, 255}, {200, 200, 200}, {200, 90, 30}};
const uint32_t kFlags[] = {0, 0x10, 0x20, 0x30};
const int kWidths[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 17};

class H16MatchesReference : public ::testing::TestWithParam<SweepCase> {};

// The Layout object must come before the assignments to the screen sizes and the clip box, because
// it saves the values that are restored when the test ends. The first mismatch ends the test for
// that case.
TEST_P(H16MatchesReference, OverModesKeysBrightnessFlagsLevelsAndPlacement) {
    const SweepCase c = GetParam();
    Layout layout(c.layout);
    const bool quad = c.kind == QUAD_HH || c.kind == QUAD_HB;
    const bool palette = c.kind == ZOOM_HB || c.kind == QUAD_HB || c.kind == HB;
    const bool plain = c.kind == HH || c.kind == HB;
    // The wipes read the registered screen size; the warps fill rows of it.
    ScreenSpanWidth = quad ? 100 : 30;
    ScreenSpanHeight = quad ? 100 : 24;
    // For the unwarped kinds the target is 26x22 while the registered screen is 30x24, so taking
    // one size for the other changes the result.
    const int TW = quad ? 100 : 26, TH = quad ? 100 : 22;
    ScreenClipBox = quad ? ClipBox{3, 2, 97, 96} : ClipBox{1, 2, 24, 20};

    BmpH base;
    tk::RandomH(&base, TW, TH, false, 5);
    // 16-bit images: premultiplied through a plane, not premultiplied, and without a plane.
    BmpH images[3];
    AlphaH(&images[0], 19, 13, 11, true);
    AlphaH(&images[1], 19, 13, 12, false);
    tk::RandomH(&images[2], 19, 13, false, 13);
    BmpB pals[2];
    tk::RandomB(&pals[0], 19, 13, true, 14);
    tk::RandomB(&pals[1], 19, 13, false, 15);
    const int nImages = palette ? 2 : 3;

    std::vector<int32_t> keys;
    if (palette)
        keys = {-1, -2, 0, pals[0].pixels[7], 300};
    else
        keys = {-1, -2, int32_t(images[2].pixels[5]), 0xFFFF, 70000};

    std::vector<int> modes;
    if (plain)
        for (int m = 0; m <= 47; m++) modes.push_back(m);
    else if (c.kind == ZOOM_HH)
        modes = {0, 11, 13, 1, 9};
    else if (c.kind == ZOOM_HB)
        modes = {0, 1, 11, 13, 9, 12, 23};
    else
        modes = {0, 1, 9, 11, 12, 13, 23};

    // Positions are chosen against the 26x22 target, its clip box and the 19x13 images. The plain
    // blitters replace the width with one from kWidths, so a narrow draw may miss an edge: at x -3
    // a width of 3 covers -3 to -1 and lies wholly off the target.
    const std::vector<Place> places = {
        {3, 4, 2, 1, 9, 7, 1},     // clip none inside both
        {4, 5, 2, 1, 9, 7, 0},     // inside the clip box
        {-3, 5, 0, 0, 10, 8, 0},   // across the target's left edge
        {20, 15, 3, 2, 12, 10, 0}, // across the right and bottom edges
        {0, 1, 2, 3, 11, 9, 2},    // across the clip box
        {5, 3, 12, 8, 12, 10, 0},  // across the image's right and bottom edges
        {5, 3, -2, -3, 12, 10, 1}, // clip none hanging off the image
        {18, 16, 0, 0, 16, 12, 1}, // clip none hanging off the target
        {2, 2, 0, 0, 19, 13, 0},   // the whole image
    };
    struct Scale {
        int W0, H0, S0, T0;
    };
    // Target size, then source size: unscaled, three times larger, two uneven reductions, and the
    // whole 19x13 image reduced to 10x7.
    const Scale scales[] = {{7, 6, 7, 6}, {12, 12, 4, 4}, {4, 5, 12, 13}, {5, 4, 11, 9}, {10, 7, 19, 13}};

    BmpH got, want;
    IMG_CreateH(&got, TW, TH, false);
    IMG_CreateH(&want, TW, TH, false);
    int n = 0;
    // A fixed seed makes each case repeatable. Every draw of a number moves the ones after it, so
    // adding a call or a table entry changes the later combinations.
    std::mt19937 rng(99);
    for (const int mode : modes) {
        // Two passes over the dimensions: every key, tone and flag; every level (or level word) and width.
        const bool packed = plain && (mode == 22 || mode == 23 || mode == 26 || mode == 27);
        const int nLevels = packed ? 6 : 11;
        // With five keys the first pass has 100 steps and the second 110, or 60 for the level
        // words.
        const int combos = int(keys.size()) * 5 * 4 + nLevels * 10;
        for (int k = 0; k < combos; k++) {
            int key, tone, flag, level, width;
            if (k < int(keys.size()) * 20) {
                // The step is split like a number with mixed digits: with five keys, k = 37 gives
                // key 2, tone 2 and flag 1, so the 100 steps meet each combination once.
                key = k % int(keys.size());
                tone = (k / int(keys.size())) % 5;
                flag = k / (int(keys.size()) * 5);
                level = int(rng() % nLevels);
                width = int(rng() % 10);
            } else {
                const int r = k - int(keys.size()) * 20;
                // The same split for level and width: with 11 levels, r = 37 gives level index 4
                // and width index 3, that is level 15 and width 4.
                level = r % nLevels;
                width = r / nLevels;
                key = int(rng() % keys.size());
                tone = int(rng() % 5);
                flag = int(rng() % 4);
            }
            const int lv = packed ? kWords[level] : kLevels[level];
            const int image = int(rng() % nImages);
            const Place& pl = places[rng() % places.size()];
            DrawParam p;
            p.dstFormat = DRW_FMT_H;
            p.dst = &got;
            p.srcFormat = palette ? DRW_FMT_B : DRW_FMT_H;
            if (palette)
                p.src = &pals[image];
            else
                p.src = &images[image];
            p.colour[0] = kTones[tone];
            p.colourKey = keys[key];
            p.mode = uint16_t(mode);
            p.level = uint16_t(lv);
            p.flags = kFlags[flag];
            p.clip = pl.clip == 0   ? DrawClip::OfScreen()
                     : pl.clip == 1 ? DrawClip::Off()
                                    : DrawClip::Of({2, 3, 14, 12});
            if (plain) {
                // Widths 1-9 and 17 so that groups end mid-row; the wipes' halves at odd and even widths.
                const int w = std::min(kWidths[width], pl.w + 8);
                p.dstPt[0] = {pl.dx, pl.dy};
                p.srcPt[0] = {pl.sx, pl.sy};
                p.width = p.srcWidth = w;
                p.height = p.srcHeight = pl.h;
                if (mode >= 22 && mode <= 23 && (rng() % 2)) {
                    // The wobble over a whole image, at the origin or placed.
                    p.dstPt[0] = (rng() % 2) ? DrawPoint{0, 0} : DrawPoint{4, 3};
                    p.srcPt[0] = {0, 0};
                    p.width = p.srcWidth = 19;
                    p.height = p.srcHeight = 13;
                }
            } else if (!quad) {
                const Scale& s = scales[rng() % std::size(scales)];
                p.dstPt[0] = {pl.dx, pl.dy};
                p.srcPt[0] = {pl.sx, pl.sy};
                p.width = s.W0;
                p.height = s.H0;
                p.srcWidth = s.S0;
                p.srcHeight = s.T0;
                // The reference must leave the target alone here too, so both sides should still
                // equal the base image.
                if (width == 9) p.width = -p.width; // a size below 0 draws nothing
            } else {
                // Axis-aligned, doubled, reversed, turned, self-crossing, collapsed and partly off screen.
                const int shape = int(rng() % 8);
                const int W = 19, H = 13;
                // Four x,y pairs in the order top left, top right, bottom left, bottom right of
                // the image, matching the source corners passed below. Shape 0 spans 10 to 29 by
                // 10 to 23, the image's own 19x13.
                int d[8];
                switch (shape) {
                case 0: {
                    const int v[8] = {10, 10, 29, 10, 10, 23, 29, 23};
                    std::copy(v, v + 8, d);
                    break;
                }
                case 1: {
                    const int v[8] = {5, 5, 43, 5, 5, 31, 43, 31};
                    std::copy(v, v + 8, d);
                    break;
                }
                case 2: {
                    const int v[8] = {43, 31, 5, 31, 43, 5, 5, 5};
                    std::copy(v, v + 8, d);
                    break;
                }
                case 3: {
                    const int v[8] = {30, 5, 60, 25, 10, 35, 40, 55};
                    std::copy(v, v + 8, d);
                    break;
                }
                case 4: {
                    const int v[8] = {10, 10, 50, 40, 50, 10, 10, 40};
                    std::copy(v, v + 8, d);
                    break;
                }
                case 5: {
                    const int v[8] = {10, 10, 60, 30, 10, 10, 60, 30};
                    std::copy(v, v + 8, d);
                    break;
                }
                case 6: {
                    const int v[8] = {-20, 80, 60, 90, 10, 130, 120, 140};
                    std::copy(v, v + 8, d);
                    break;
                }
                default: {
                    const int v[8] = {20, 20, 20, 20, 60, 20, 40, 60};
                    std::copy(v, v + 8, d);
                    break;
                }
                }
                // Source corners inside the image, or reaching its size itself.
                const int e = (rng() % 3 == 0) ? 0 : 1;
                DRW_SetParamQuad(&p, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], 0, 0, W - e, 0, 0, H - e,
                                 W - e, H - e);
                if (rng() % 4 == 0) p.clip = DrawClip::Of({0, 0, 5, 5}); // not used by the warps
            }
            for (const bool fast : {false, true}) {
                DRW_SetFastPathsH(fast);
                DRW_SetFastPathsZOOM(fast);
                std::memcpy(got.pixels, base.pixels, IMG_PixelsH(&base) * 2);
                std::memcpy(want.pixels, base.pixels, IMG_PixelsH(&base) * 2);
                // The blitter gets a copy, so the reference and the failure text work from the
                // original parameters whatever it does to its own.
                DrawParam q = p;
                switch (c.kind) {
                case HH:
                    DRW_DrawBMP_HH(q);
                    tk::RefDrawHH(want, images[image], p);
                    break;
                case ZOOM_HH:
                    DRW_DrawZOOM_HH(q);
                    tk::RefDrawZoomHH(want, images[image], p);
                    break;
                case ZOOM_HB:
                    DRW_DrawZOOM_HB(q);
                    tk::RefDrawZoomHB(want, pals[image], p);
                    break;
                case QUAD_HH:
                    DRW_DrawQUAD_HH(q);
                    tk::RefDrawQuadHH(want, images[image], p);
                    break;
                case QUAD_HB:
                    DRW_DrawQUAD_HB(q);
                    tk::RefDrawQuadHB(want, pals[image], p);
                    break;
                case HB:
                    DRW_DrawBMP_HB(q);
                    tk::RefDrawHB(want, pals[image], p);
                    break;
                }
                const std::string diff = FirstDifference(got, want);
                ASSERT_EQ(diff, "") << Describe(p, image) << (fast ? " fast" : " plain");
                n++;
            }
        }
    }
    // Guards against a sweep that passes because its loops ran no draw.
    EXPECT_GT(n, 0);
}

// Each kind appears once per layout. A new kind needs an entry here, in the enum, in the name
// table and in the switch that draws.
INSTANTIATE_TEST_SUITE_P(Dispatchers, H16MatchesReference,
                         ::testing::Values(SweepCase{HH, 0}, SweepCase{HH, 1}, SweepCase{ZOOM_HH, 0},
                                           SweepCase{ZOOM_HH, 1}, SweepCase{ZOOM_HB, 0},
                                           SweepCase{ZOOM_HB, 1}, SweepCase{QUAD_HH, 0},
                                           SweepCase{QUAD_HH, 1}, SweepCase{QUAD_HB, 0},
                                           SweepCase{QUAD_HB, 1}, SweepCase{HB, 0}, SweepCase{HB, 1}),
                         CaseName);

} // namespace
