// Two-image draws against their reference models: FTT, FFB and FFBM onto 24-bit targets and the 16-bit
// two-image blitter, over modes, keys, brightness, flags, interlace, progress and placement.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/blit/onto24/two_image.h"
#include "engine/display/simd.h"
#include "engine/display/blit8_16/hh.h"
#include "testkit/draw/blit_ref_two.h"
#include "testkit/engine/image_builder.h"

namespace {

using tk::RefTwo;

// Runs each two-image draw through the library and through a reference model on copies of one
// random target, then compares the target bytes. A case fixes the kind of draw and its two mode
// numbers. For each case the test body builds 165 records (11 progress values, 5 key kinds, 3
// repeats) and fills the other fields from a running counter and a seeded generator. The 24-bit
// kinds repeat a draw once per instruction level. FFB and FFBM also depend on a ramp table in the
// library, so the reference keeps its own copy, which has to start out equal.
enum Kind { FTT, FFB, FFBM, HHH };

struct SweepCase {
    Kind kind;
    int mode2, drawMode;
};

// Puts the record on one line so that a failed comparison shows which draw to replay. The box is
// left out because it is the same for all records.
std::string Describe(const RefTwo& r) {
    char buf[320];
    std::snprintf(
        buf, sizeof buf,
        "mode2 %d mode %d level %d progress %d soft %d key %d tone %d,%d,%d flags 0x%x step %d phase "
        "%d clip %d dst %d,%d %dx%d src %d,%d %dx%d src2 %d,%d %dx%d",
        r.mode2, r.mode, r.level, r.progress, r.softness, r.key, r.tone0.r, r.tone0.g, r.tone0.b, r.flags,
        r.step, r.phase, r.clipKind, r.dx, r.dy, r.w, r.h, r.sx, r.sy, r.sw, r.sh, r.x2, r.y2, r.w2, r.h2);
    return buf;
}

// Copies the first n bytes of the pixel buffer whatever the pixel type, so n must not exceed the
// buffer; callers pass width x height x bytes per pixel.
template <class B> std::vector<uint8_t> Bytes(const B& b, size_t n) {
    const uint8_t* p = reinterpret_cast<const uint8_t*>(b.pixels);
    return std::vector<uint8_t>(p, p + n);
}

// The first byte where two targets differ, as a readable place (empty when equal).
std::string FirstDifference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, int width,
                            int bpp) {
    // The loop is bounded by got alone, so want must be at least as long; callers cut both to the
    // same length.
    for (size_t i = 0; i < got.size(); i++)
        if (got[i] != want[i]) {
            // Rows are taken as packed without padding. With width 22 and 3 bytes per pixel, byte
            // 200 is pixel 66, reported as pixel 0,3 byte 2.
            const size_t px = i / bpp;
            return "pixel " + std::to_string(px % width) + "," + std::to_string(px / width) + " byte " +
                   std::to_string(i % bpp) + ": got " + std::to_string(got[i]) + " want " +
                   std::to_string(want[i]);
        }
    return "";
}

class TwoImageMatchesReference : public ::testing::TestWithParam<SweepCase> {};

TEST_P(TwoImageMatchesReference, OverProgressKeysBrightnessFlagsAndPlacement) {
    tk::BlitTablesScope tables;
    // This box leaves out columns 0 and 21 and rows 0, 1 and 17 of the 22 x 18 target, so clipping
    // to it differs visibly from clipping to the target.
    ScreenClipBox = {1, 2, 21, 17};
    const SweepCase c = GetParam();
    constexpr int TW = 22, TH = 18;
    BmpF baseF;
    tk::RandomF(&baseF, TW, TH, 7);
    BmpH baseH;
    tk::RandomH(&baseH, TW, TH, false, 8);
    // Images of different sizes; the 32-bit and 16-bit pairs once with partial alphas and once not
    // premultiplied (the second pair of 32-bit images).
    BmpT t1[2], t2[2];
    // The first image is wide and the second tall, so mixing up the images or their width and
    // height changes what is sampled.
    tk::MixedAlphaT(&t1[0], 12, 9, 21);
    tk::MixedAlphaT(&t2[0], 9, 12, 22);
    tk::MixedAlphaT(&t1[1], 12, 9, 23, false);
    tk::MixedAlphaT(&t2[1], 9, 12, 24, false);
    BmpF f1;
    // The image, the rule, the second plane and the full mask share one size because FFB and FFBM
    // read them through the same rectangle.
    tk::RandomF(&f1, 12, 10, 25);
    BmpB rule, pal2, maskFull, maskHalf, maskShort;
    tk::RandomB(&rule, 12, 10, false, 26);
    tk::RandomB(&pal2, 12, 10, false, 27);
    tk::RandomB(&maskFull, 12, 10, false, 28);
    // At 5 x 5 this mask is half the 10 x 10 rectangle that FFBM uses on its second repeat.
    tk::RandomB(&maskHalf, 5, 5, false, 29);
    tk::RandomB(&maskShort, 3, 3, false, 30);
    BmpH h1[2], h2[2];
    tk::RandomH(&h1[0], 12, 9, true, 31);
    tk::RandomH(&h2[0], 9, 12, true, 32);
    tk::RandomH(&h1[1], 12, 9, false, 33);
    tk::RandomH(&h2[1], 9, 12, true, 34);
    // h1[1] stays out of the list: it was made with false where the others pass true, and the loop
    // writes to the alpha plane.
    for (BmpH* h : {&h1[0], &h2[0], &h2[1]})
        for (int i = 0; i < h->width * h->height; i++) {
            // Alphas 0, 255 and partial, colour premultiplied in 5-bit steps.
            const int k = (i * 7 + h->width) % 3;
            // Setting the low bit keeps a partial alpha from being 0. It may still come out as
            // 255, which the next test then treats as opaque.
            const int a = k == 0 ? 0 : k == 1 ? 255 : h->alpha[i] | 1;
            h->alpha[i] = uint8_t(a);
            // 255 >> 3 is 31, not the full weight of 32, so scaling an opaque pixel would darken
            // it.
            if (a != 255) h->pixels[i] = DRW_ScaleH(h->pixels[i], uint32_t(a) >> 3);
        }

    const tk::RefTone tones[4] = {{128, 128, 128}, {90, 90, 90}, {200, 60, 128}, {255, 255, 255}};
    const uint32_t flagSet[4] = {0, 0x10, 0x20, 0x30};
    // The values sit on and beside 8, 16 and 256, and run far past 256 to cover progress beyond
    // the end.
    const int progresses[] = {0, 1, 7, 8, 15, 16, 128, 255, 256, 300, 65535};
    // The seed depends on the case alone, so a failing case repeats exactly. Adding or removing a
    // call to g shifts the later values of the case.
    std::mt19937 g(77 + c.mode2 * 3 + c.drawMode + c.kind * 1000);
    uint8_t ramp[768];
    tk::RefStartRamp(ramp);
    // Library and reference must begin with the same 768 bytes, or the first rule draw would
    // already differ.
    std::memcpy(DrwTables->RuleRampTable, ramp, 768);
    int n = 0;
    for (int progress : progresses)
        for (int keyKind = 0; keyKind < 5; keyKind++)
            for (int rep = 0; rep < 3; rep++, n++) {
                RefTwo r;
                r.mode = c.drawMode;
                // A quarter of the draws use the full level; the others range over 0 to 299, so
                // some lie above 256.
                r.level = n % 4 == 0 ? 256 : int(g() % 300);
                r.mode2 = c.mode2;
                r.progress = progress;
                r.softness = int(g() % 300);
                // Adding n / 4 stops the tone from being tied to the flags, which also cycle by
                // four: n = 0 and n = 4 both have flags 0 but take tones 0 and 1.
                r.tone0 = tones[(n + n / 4) % 4];
                r.tone1 = tones[(n / 2) % 4];
                r.flags = flagSet[n % 4];
                // Groups of three draws cycle through no interlace, step 1 with phase 0, and step
                // 1 with phase 1.
                r.step = (n / 3) % 3 == 0 ? 0 : 1;
                r.phase = (n / 3) % 3 == 2 ? 1 : 0;
                r.clipKind = n % 3 == 1 ? 2 : 0;
                r.box = {3, 1, 19, 16};
                const int pair = n % 5 == 4 ? 1 : 0;
                int W1 = 12, H1 = 9, W2 = 9, H2 = 12;
                if (c.kind == FFB || c.kind == FFBM) W1 = W2 = 12, H1 = H2 = 10;
                r.sw = 1 + int(g() % W1), r.sh = 1 + int(g() % H1);
                r.w2 = 1 + int(g() % W2), r.h2 = 1 + int(g() % H2);
                // Source corners run from -2 to the last column or row, so rectangles may start
                // before the image or reach past its end.
                r.sx = int(g() % (W1 + 2)) - 2, r.sy = int(g() % (H1 + 2)) - 2;
                r.x2 = int(g() % (W2 + 2)) - 2, r.y2 = int(g() % (H2 + 2)) - 2;
                // The target corner runs from -5 to 22 across and -5 to 18 down, so some draws are
                // cut at an edge and some miss the target.
                r.dx = int(g() % 28) - 5, r.dy = int(g() % 24) - 5;
                if (c.kind == FFB || c.kind == FFBM) {
                    // Same-size rectangles at one place in both images, as the rule and mask slots are made.
                    r.w2 = r.sw, r.h2 = r.sh, r.x2 = r.sx, r.y2 = r.sy;
                    // The 10 x 10 rectangle at 4,3 lies inside both the screen box and the
                    // record's box, so this draw is not clipped.
                    if (c.kind == FFBM && rep == 1)
                        r.sw = r.w2 = 10, r.sh = r.h2 = 10, r.sx = r.x2 = 0, r.sy = r.y2 = 0, r.dx = 4,
                        r.dy = 3;
                }
                r.w = r.sw, r.h = r.sh;
                const int32_t keys[5] = {-1, -2, -4, 0, 300};
                r.key = keys[keyKind];
                // The 0 in the list only holds the place: this kind takes the key from a real
                // pixel, so that a key can match.
                if (keyKind == 3) {
                    // Index W1 + 1 is the pixel at 1,1. With W1 = 12 it starts at byte 52, and its
                    // first three bytes are packed from the low end up.
                    const uint8_t* k = t1[pair].pixels + 4 * (W1 + 1);
                    r.key = c.kind == HHH ? h1[0].pixels[W1 + 1] : k[0] | (k[1] << 8) | (k[2] << 16);
                }
                const std::string what = Describe(r);
                // The phase is library state and not part of the call, so it has to be set before
                // the draw.
                DRW_SetInterlacePhase(r.phase);
                if (c.kind == HHH) {
                    BmpH want, got;
                    IMG_CopyH(&want, &baseH);
                    IMG_CopyH(&got, &baseH);
                    ASSERT_NO_THROW(tk::RefDrawHHH(want, h1[pair], h2[pair], r)) << what;
                    DRW_DrawBMP_HHH(tk::RefTwoParam(r, &got, &h1[pair], &h2[pair]));
                    ASSERT_EQ(FirstDifference(Bytes(got, TW * TH * 2), Bytes(want, TW * TH * 2), TW, 2), "")
                        << what;
                    continue;
                }
                BmpF want, got;
                IMG_CopyF(&want, &baseF);
                IMG_CopyF(&got, &baseF);
                if (c.kind == FTT) {
                    ASSERT_NO_THROW(tk::RefDrawFTT(want, t1[pair], t2[pair], r)) << what;
                    // Every vector level the processor has, then the plain loops.
                    for (int lv = DRW_SimdDetected(); lv > DRW_SIMD_PLAIN; lv--) {
                        DRW_SetSimdLimit(lv);
                        DRW_DrawBMP_FTT(tk::RefTwoParam(r, &got, &t1[pair], &t2[pair]), r.step);
                        // The limit is lifted before the assertion, because a failing ASSERT
                        // leaves the function and would pass the lowered limit on to later tests.
                        DRW_SetSimdLimit(DRW_SIMD_AVX512);
                        ASSERT_EQ(FirstDifference(Bytes(got, TW * TH * 3), Bytes(want, TW * TH * 3), TW, 3),
                                  "")
                            << what << " level " << lv;
                        // The next level needs an untouched target, since a blend would otherwise
                        // mix into the last result.
                        IMG_CopyF(&got, &baseF);
                    }
                    // The plain result is checked by the shared comparison after the branches, so
                    // a failure message without a level means the plain loops.
                    DRW_SetSimdLimit(DRW_SIMD_PLAIN);
                    DRW_DrawBMP_FTT(tk::RefTwoParam(r, &got, &t1[pair], &t2[pair]), r.step);
                    DRW_SetSimdLimit(DRW_SIMD_AVX512);
                } else if (c.kind == FFB) {
                    ASSERT_NO_THROW(tk::RefDrawFFB(want, f1, rule, r, ramp)) << what;
                    for (int lv = DRW_SimdDetected(); lv > DRW_SIMD_PLAIN; lv--) {
                        DRW_SetSimdLimit(lv);
                        DRW_DrawBMP_FFB(tk::RefTwoParam(r, &got, &f1, &rule), r.step);
                        DRW_SetSimdLimit(DRW_SIMD_AVX512);
                        ASSERT_EQ(FirstDifference(Bytes(got, TW * TH * 3), Bytes(want, TW * TH * 3), TW, 3),
                                  "")
                            << what << " level " << lv;
                        IMG_CopyF(&got, &baseF);
                    }
                    DRW_SetSimdLimit(DRW_SIMD_PLAIN);
                    DRW_DrawBMP_FFB(tk::RefTwoParam(r, &got, &f1, &rule), r.step);
                    DRW_SetSimdLimit(DRW_SIMD_AVX512);
                    // The library has drawn once per level and the reference once, yet the ramps
                    // must agree: repeating the same record must leave the same ramp.
                    ASSERT_EQ(0, std::memcmp(ramp, DrwTables->RuleRampTable, 768)) << what;
                } else {
                    BmpB* mask = rep == 1 ? &maskHalf : n % 7 == 0 ? &maskShort : &maskFull;
                    ASSERT_NO_THROW(tk::RefDrawFFBM(want, f1, pal2, *mask, r, ramp)) << what;
                    for (int lv = DRW_SimdDetected(); lv > DRW_SIMD_PLAIN; lv--) {
                        DRW_SetSimdLimit(lv);
                        DRW_DrawBMP_FFBM(tk::RefTwoParam(r, &got, &f1, &pal2, mask), r.step);
                        DRW_SetSimdLimit(DRW_SIMD_AVX512);
                        ASSERT_EQ(FirstDifference(Bytes(got, TW * TH * 3), Bytes(want, TW * TH * 3), TW, 3),
                                  "")
                            << what << " level " << lv;
                        IMG_CopyF(&got, &baseF);
                    }
                    DRW_SetSimdLimit(DRW_SIMD_PLAIN);
                    DRW_DrawBMP_FFBM(tk::RefTwoParam(r, &got, &f1, &pal2, mask), r.step);
                    DRW_SetSimdLimit(DRW_SIMD_AVX512);
                    // The ramp before and after a rule wipe.
                    if (n % 11 == 5) {
                        RefTwo rr = r;
                        rr.key = -1;
                        BmpF scratch;
                        IMG_CopyF(&scratch, &baseF);
                        DRW_DrawBMP_FFB(tk::RefTwoParam(rr, &scratch, &f1, &rule), 0);
                        tk::RefDrawFFB(scratch, f1, rule, rr, ramp);
                    }
                }
                ASSERT_EQ(FirstDifference(Bytes(got, TW * TH * 3), Bytes(want, TW * TH * 3), TW, 3), "")
                    << what;
            }
}

std::vector<SweepCase> Cases() {
    std::vector<SweepCase> v;
    // FTT and HHH take nine values of mode2 with two draw modes, 36 cases; the rule kinds keep
    // mode2 at 0 and add four.
    for (Kind k : {FTT, HHH})
        for (int m2 : {0, 11, 13, 35, 36, 37, 38, 39, 40})
            for (int dm : {0, 11}) v.push_back({k, m2, dm});
    for (int dm : {0, 11}) {
        v.push_back({FFB, 0, dm});
        v.push_back({FFBM, 0, dm});
    }
    return v;
}

std::string CaseName(const ::testing::TestParamInfo<SweepCase>& i) {
    // The order must follow Kind, whose value is the index. The name joins all three fields, as in
    // FTT_mode2_35_draw_11, because test names must be unique.
    static const char* const names[] = {"FTT", "FFB", "FFBM", "HHH"};
    return std::string(names[i.param.kind]) + "_mode2_" + std::to_string(i.param.mode2) + "_draw_" +
           std::to_string(i.param.drawMode);
}

INSTANTIATE_TEST_SUITE_P(Dispatchers, TwoImageMatchesReference, ::testing::ValuesIn(Cases()), CaseName);

} // namespace
