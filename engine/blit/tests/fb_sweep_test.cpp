// The palette-image blitter against its reference model over a seeded sweep of modes, keys, brightness,
// flags, levels, alpha planes and placements that clip every edge; and hostile records whose writes must
// stay inside the target and whose reads inside the image.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/blit/onto24/palette.h"
#include "engine/display/simd.h"
#include "engine/blit/ripple.h"
#include "engine/display/drawparam.h"
#include "engine/display/interlace.h"
#include "engine/shell/services/state.h"
#include "testkit/draw/blit_ref_fb.h"
#include "testkit/engine/image_builder.h"
#include "testkit/engine/scene_reset.h"

namespace {

constexpr int kTW = 26, kTH = 21;

struct Case {
    int mode, level;
    int32_t key;
    tk::RefTone tone;
    uint32_t flags;
    int step, phase;
    bool alphaPlane;
    int clipKind;
    ClipBox box;
    int iw, ih;
    int dx, dy, w, h, sx, sy;
    uint32_t seed;
    int tw = kTW, th = kTH; // the target
    bool keyRuns = false;   // the image holds runs of index 7 and of alphas 0 and 255 (whole vector steps)

    std::string Text() const {
        std::ostringstream o;
        o << "mode " << mode << " level " << level << " key " << key << " tone " << tone.r << "," << tone.g
          << "," << tone.b << " flags 0x" << std::hex << flags << std::dec << " step " << step << "/" << phase
          << " alpha " << alphaPlane << " clip " << clipKind << " image " << iw << "x" << ih << " rect ("
          << dx << "," << dy << " " << w << "x" << h << ") from (" << sx << "," << sy << ") seed " << seed;
        return o.str();
    }
};

// A palette image whose first rows hold the alphas 0, 128, 129 and 255 among random ones; index 7 is
// present wherever the case keys on it.
void BuildImage(BmpB* b, const Case& c) {
    tk::RandomB(b, c.iw, c.ih, c.alphaPlane, c.seed);
    const uint8_t fixed[] = {0, 255, 128, 129, 0, 255};
    for (int i = 0; i < 6 && i < c.iw * c.ih; i++) {
        if (b->alpha) b->alpha[i * 3 % (c.iw * c.ih)] = fixed[i];
        b->palette[4 * b->pixels[i * 5 % (c.iw * c.ih)] + 3] = fixed[i];
    }
    b->pixels[(c.iw * c.ih) / 2] = 7;
    b->pixels[1] = 7;
    if (c.keyRuns) {
        std::mt19937 g(c.seed);
        for (int run = 0; run < 6; run++) {
            const int at = int(g() % uint32_t(c.iw * c.ih)), len = 1 + int(g() % 140);
            for (int i = at; i < std::min(at + len, c.iw * c.ih); i++) b->pixels[i] = 7;
        }
        // Runs of transparent and of opaque pixels, whole vector steps among them.
        for (int run = 0; b->alpha && run < 6; run++) {
            const int at = int(g() % uint32_t(c.iw * c.ih)), len = 1 + int(g() % 140);
            for (int i = at; i < std::min(at + len, c.iw * c.ih); i++) b->alpha[i] = run % 2 ? 255 : 0;
        }
    }
}

DrawParam ParamOf(BmpF* dst, BmpB* src, const Case& c) {
    const DrawClip clip = c.clipKind == 0   ? DrawClip::OfScreen()
                          : c.clipKind == 1 ? DrawClip::Off()
                                            : DrawClip::Of(c.box);
    return DRW_MakeParamSimple(DRW_FMT_F, dst, c.dx, c.dy, c.w, c.h, DRW_FMT_B, src, c.sx, c.sy, c.w, c.h,
                               c.tone.r, c.tone.g, c.tone.b, c.key, clip,
                               uint32_t(c.mode) | uint32_t(c.level) << 16, c.flags);
}

// Draws the case with both and compares result, random position and every target byte.
void Check(const Case& c, int* failures) {
    BmpB src;
    BuildImage(&src, c);
    BmpF prod, ref;
    const int tw = c.tw, th = c.th;
    tk::RandomF(&prod, tw, th, c.seed + 1);
    tk::RandomF(&ref, tw, th, c.seed + 1);
    std::vector<uint8_t> palette(src.palette, src.palette + 1024);

    tk::RefBlitFB r;
    r.dx = c.dx, r.dy = c.dy, r.w = c.w, r.h = c.h, r.sx = c.sx, r.sy = c.sy;
    r.tone = c.tone, r.key = c.key, r.clipKind = c.clipKind, r.box = c.box;
    r.mode = c.mode, r.level = c.level, r.flags = c.flags;
    uint32_t cursor = c.seed * 977u;
    const tk::RefRandomData rnd{RandTable, &cursor, DrwTables->NoiseTable};
    int expected = 0;
    try {
        expected = tk::RefDrawFB(ref, src, r, rnd);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "reference left an image: " << e.what() << "; " << c.Text();
        ++*failures;
        return;
    }

    // Every vector level the processor has and the plain loops. The ripple alternates its cell rows on
    // every call, so each level's draw starts from the parity the reference drew with.
    const int32_t parity = DRW_RippleFrameParity();
    for (int lv = DRW_SIMD_PLAIN; lv <= DRW_SimdDetected(); lv++) {
        tk::RandomF(&prod, tw, th, c.seed + 1);
        DRW_SetSimdLimit(lv);
        DRW_SetRippleFrameParity(parity);
        RandCursor = c.seed * 977u;
        const int32_t phase = DRW_GetInterlacePhase();
        DRW_SetInterlacePhase(c.phase);
        const int got = DRW_DrawBMP_FB(ParamOf(&prod, &src, c), c.step);
        DRW_SetInterlacePhase(phase);

        const bool same = got == expected && RandCursor == cursor &&
                          std::memcmp(prod.pixels, ref.pixels, size_t(tw) * th * 3) == 0 &&
                          std::memcmp(palette.data(), src.palette, 1024) == 0;
        if (!same) {
            ++*failures;
            std::ostringstream o;
            for (int i = 0; i < tw * th * 3; i++)
                if (prod.pixels[i] != ref.pixels[i]) {
                    o << " first difference at pixel (" << (i / 3) % tw << "," << (i / 3) / tw << ") byte "
                      << i % 3 << ": " << int(prod.pixels[i]) << " vs " << int(ref.pixels[i]);
                    break;
                }
            ADD_FAILURE() << c.Text() << ": result " << got << " vs " << expected << ", cursor " << RandCursor
                          << " vs " << cursor << o.str() << " level " << lv;
        }

        DRW_SetSimdLimit(DRW_SIMD_AVX512);
        if (!same) return;
    }
}

constexpr int kModes[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                          15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 35, 46, 47, 300};

class FbSweep : public ::testing::TestWithParam<int> {
  protected:
    void SetUp() override {
        tk::ResetScene();
        tk::InstallPaletteBlitData();
        // The ripple draws from a field of random heights in -300..300.
        DRW_InitRipple(800, 600);
        const tk::ImageBytes heights = tk::RandomBytes(size_t(DRW_RIPPLE_W) * DRW_RIPPLE_H * 2, 31);
        int16_t* page = DRW_GetRippleBuf();
        for (size_t i = 0; i < size_t(DRW_RIPPLE_W) * DRW_RIPPLE_H; i++)
            page[i] = int16_t((heights[2 * i] | heights[2 * i + 1] << 8) % 601 - 300);
    }
};

TEST_P(FbSweep, MatchesTheReferenceModelByteForByte) {
    const int mode = GetParam();
    const int32_t keys[] = {-1, -2, -4, 7, 300};
    const tk::RefTone tones[] = {{128, 128, 128}, {200, 200, 200}, {60, 128, 255}, {255, 0, 255}, {0, 0, 0}};
    const uint32_t flags[] = {0, 0x10, 0x20, 0x30};
    const int steps[][2] = {{0, 0}, {1, 0}, {1, 1}};
    const int levels[] = {0, 1, 7, 8, 15, 16, 128, 255, 256, 300, 65535};
    const ClipBox box = {3, 2, 19, 15};
    std::mt19937 g(uint32_t(mode) * 7919u + 1);
    auto pick = [&](int n) { return int(g() % uint32_t(n)); };
    int failures = 0;
    const int count = 1000;
    for (int n = 0; n < count && failures < 5; n++) {
        Case c;
        c.mode = mode;
        // Every level, key, tone and flag value comes round in turn; the rest is seeded at random.
        c.level = levels[n % 11];
        if (mode == 22 || mode == 23) c.level = levels[n % 11] | (pick(256) << 8);
        c.key = keys[(n / 11) % 5];
        c.tone = tones[(n / 3) % 5];
        c.flags = flags[(n / 7) % 4];
        c.step = steps[n % 3][0];
        c.phase = steps[n % 3][1];
        c.alphaPlane = (n / 2) % 2 == 0;
        c.clipKind = pick(3);
        c.box = box;
        c.iw = 6 + pick(12);
        c.ih = 5 + pick(10);
        c.w = 1 + pick(20);
        c.h = 1 + pick(16);
        c.dx = -6 + pick(kTW + 2);
        c.dy = -5 + pick(kTH + 2);
        c.sx = -4 + pick(c.iw + 2);
        c.sy = -4 + pick(c.ih + 2);
        c.seed = uint32_t(mode * 100000 + n);
        Check(c, &failures);
    }
    EXPECT_EQ(failures, 0);
}

TEST_F(FbSweep, WideRowsMatchTheReferenceModelAtEveryLevel) {
    // Rows of up to 200 pixels, so the widest rows run whole steps and a short last one, over images
    // holding runs of the key's index; Copy and Blend under each kind of key, mirrored and not.
    const int modes[] = {0, 11};
    const int32_t keys[] = {-1, -2, 7, 300};
    const uint32_t flags[] = {0, 0x10, 0x20};
    std::mt19937 g(41);
    auto pick = [&](int n) { return int(g() % uint32_t(n)); };
    int failures = 0;
    for (int n = 0; n < 240 && failures < 5; n++) {
        Case c;
        c.mode = modes[n % 2];
        c.level = c.mode == 11 ? 1 + pick(255) : 0;
        c.key = keys[(n / 2) % 4];
        c.tone = {128, 128, 128};
        c.flags = flags[(n / 8) % 3];
        c.step = c.phase = 0;
        c.alphaPlane = (n / 24) % 2 == 0;
        c.clipKind = 0;
        c.box = {0, 0, 0, 0};
        c.tw = 210;
        c.th = 12;
        c.iw = 60 + pick(150);
        c.ih = 3 + pick(8);
        c.keyRuns = true;
        c.w = 1 + pick(c.iw);
        c.h = 1 + pick(c.ih);
        c.dx = pick(c.tw - c.w + 1);
        c.dy = pick(c.th - c.h + 1);
        c.sx = pick(c.iw - c.w + 1);
        c.sy = pick(c.ih - c.h + 1);
        c.seed = uint32_t(900000 + n);
        Check(c, &failures);
    }
    EXPECT_EQ(failures, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryMode, FbSweep, ::testing::ValuesIn(kModes),
                         [](const ::testing::TestParamInfo<int>& i) {
                             return "Mode" + std::to_string(i.param);
                         });

// Hostile records: a target with guard bytes around it and an image whose buffers are exactly its size
// (the sanitizer build catches a read outside them). Every write must stay inside the target.
TEST(FbHostile, MirroredClippedAndUnclippedDrawsStayInsideTheirImages) {
    tk::InstallPaletteBlitData();
    constexpr int W = 16, H = 12, kGuard = 64;
    std::vector<uint8_t> store(kGuard + W * H * 3 + kGuard, 0xA5);
    BmpF dst;
    dst.pixels = store.data() + kGuard;
    dst.width = W;
    dst.height = H;
    dst.borrowed = true;
    BmpB src;
    tk::RandomB(&src, 9, 7, true, 5);
    struct Rect {
        int dx, dy, w, h, sx, sy;
    } rects[] = {{-5, -4, 30, 30, -3, -2},   {10, 8, 20, 20, 4, 3},
                 {-100, 3, 200, 4, 0, 0},    {2, 2, 9, 7, 0, 0},
                 {3, 1, 12, 9, 5, 4},        {-2147483000, -2147483000, 2147483000, 2147483000, 0, 0},
                 {0, 0, 65536, 3, -65000, 0}};
    const int modes[] = {0, 1, 5, 11, 13, 14, 16, 17, 18, 22, 23};
    const DrawClip clips[] = {DrawClip::OfScreen(), DrawClip::Off(), DrawClip::Of({-50, -50, 500, 500})};
    for (const Rect& r : rects)
        for (int mode : modes)
            for (uint32_t flags : {0u, 0x10u, 0x20u, 0x30u})
                for (const DrawClip& clip : clips) {
                    DrawParam p = DRW_MakeParamSimple(DRW_FMT_F, &dst, r.dx, r.dy, r.w, r.h, DRW_FMT_B, &src,
                                                      r.sx, r.sy, r.w, r.h, 128, 90, 200, -1, clip,
                                                      uint32_t(mode) | (65535u << 16), flags);
                    DRW_DrawBMP_FB(p, 0);
                    p.level = 300;
                    p.colourKey = -2;
                    DRW_DrawBMP_FB(p, 1);
                }
    for (int i = 0; i < kGuard; i++) {
        ASSERT_EQ(store[i], 0xA5) << "write before the target";
        ASSERT_EQ(store[kGuard + W * H * 3 + i], 0xA5) << "write after the target";
    }
}

} // namespace
