// The vector rows onto 32-bit targets: the table identities they rest on, checked over every input, and the
// rows against the plain loops over every alpha and source byte, for each rule, key kind and vector level,
// with the MMX flag clear and set.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/blit/drawmode.h"
#include "engine/blit/onto32/quad.h"
#include "engine/blit/onto32/from32.h"
#include "engine/blit/onto24/zoom.h"
#include "engine/blit/onto32/zoom.h"
#include "engine/display/simd.h"
#include "engine/display/tables.h"
#include "testkit/draw/blit_ref_fb.h"
#include "testkit/engine/image_builder.h"
#include "testkit/draw/mmx_flag.h"
#include "testkit/engine/scene_reset.h"

namespace {

TEST(TTLanes, TheTablesAreTheIntegerFormulasOverEveryByte) {
    tk::InstallPaletteBlitData();
    const DrawTables& t = *DrwTables;
    for (int w = 0; w < 256; w++)
        for (int v = 0; v < 256; v++) ASSERT_EQ(t.WeightTable[w][v], (w * v) >> 8) << w << " " << v;
    for (int d = 0; d < 256; d++)
        for (int s = 0; s < 256; s++) {
            ASSERT_EQ(t.AddClampTable[d + s], std::min(255, d + s)) << d << " " << s;
            ASSERT_EQ(t.SubClampTable[d - s + 255], std::max(0, d - s)) << d << " " << s;
        }
}

class TTLanesRows : public ::testing::Test {
  protected:
    void SetUp() override {
        tk::ResetScene();
        tk::InstallPaletteBlitData();
        // Source pixel (x, y): alpha y, and B, G, R that run over every byte along a row, so that each
        // channel meets every (alpha, source) pair; premultiplication is broken on purpose. The width is
        // not a multiple of the vector steps, so the plain tail runs too.
        IMG_CreateT(&src_, kW, 256);
        for (int y = 0; y < 256; y++)
            for (int x = 0; x < kW; x++) {
                uint8_t* p = src_.pixels + (size_t(y) * kW + x) * 4;
                p[0] = uint8_t(x), p[1] = uint8_t(x ^ 0xA5), p[2] = uint8_t(255 - x), p[3] = uint8_t(y);
            }
        // A key colour present in the source (x = 7).
        key_ = 7 | (7 ^ 0xA5) << 8 | (255 - 7) << 16;
    }
    // Draws with draw() under the fast paths off and then on at every level, each onto the same seeded
    // random target, and compares the bytes; with the MMX flag clear and set (the packed rows against the
    // packed plain loops). Where the flag leaves the plain loops' bytes as they are, the rows are drawn
    // with it set at the processor's own level only.
    template <class Draw> void Compare(const std::string& what, Draw draw) {
        for (uint32_t seed : {1u, 2u, 3u}) {
            BmpT want, got;
            tk::RandomT(&want, kW + 3, 256 + 2, seed);
            for (size_t i = 0; i < IMG_SizeT(&want); i += 3) want.pixels[i] ^= uint8_t(seed * 77); // loud
            IMG_CreateT(&got, want.width, want.height);
            const std::vector<uint8_t> base(want.pixels, want.pixels + IMG_SizeT(&want));
            std::vector<uint8_t> plain;
            for (bool mmx : {false, true}) {
                const tk::ScopedMmx flag(mmx);
                std::memcpy(want.pixels, base.data(), base.size());
                DRW_SetFastPathsTT(false);
                DRW_SetFastPathsZOOM(false);
                draw(&want);
                const bool same = mmx && std::memcmp(want.pixels, plain.data(), base.size()) == 0;
                if (!mmx) plain.assign(want.pixels, want.pixels + base.size());
                for (int32_t lv = same ? DRW_SimdDetected() : DRW_SIMD_PLAIN; lv <= DRW_SimdDetected();
                     lv++) {
                    std::memcpy(got.pixels, base.data(), base.size());
                    DRW_SetFastPathsTT(true);
                    DRW_SetFastPathsZOOM(true);
                    DRW_SetSimdLimit(lv);
                    draw(&got);
                    DRW_SetSimdLimit(DRW_SIMD_AVX512);
                    ASSERT_EQ(0, std::memcmp(got.pixels, want.pixels, base.size()))
                        << what << (mmx ? " MMX flag set" : "") << " seed " << seed << " vector level " << lv;
                }
            }
        }
    }
    static constexpr int kW = 261;
    BmpT src_;
    int32_t key_ = 0;
};

const int kModes[][2] = {{DRAW_COPY, 0},    {DRAW_ADD, 0},     {DRAW_SUB, 0},    {DRAW_BLEND, 1},
                         {DRAW_BLEND, 128}, {DRAW_BLEND, 200}, {DRAW_BLEND, 255}};

TEST_F(TTLanesRows, NeutralSpansMatchThePlainLoops) {
    for (const auto& m : kModes)
        for (int32_t key : {-1, -2, key_, int32_t(uint32_t(key_) | 0x5A000000u), -3})
            for (uint32_t flags : {0u, 0x20u}) {
                const std::string what = "mode " + std::to_string(m[0]) + " level " + std::to_string(m[1]) +
                                         " key " + std::to_string(key) + " flags " + std::to_string(flags);
                Compare(what, [&](BmpT* dst) {
                    DRW_DrawBMP_TT(DRW_MakeParamSimple(DRW_FMT_T, dst, 1, 1, kW, 256, DRW_FMT_T, &src_, 0, 0,
                                                       kW, 256, 128, 128, 128, key, DrawClip::Off(),
                                                       uint32_t(m[0]) | uint32_t(m[1]) << 16, flags));
                });
            }
}

TEST_F(TTLanesRows, PaletteSpansMatchThePlainLoops) {
    // Indices that run over every byte along a row and a palette whose fourth bytes are not 0.
    BmpB pal;
    IMG_CreateB(&pal, kW, 256, false);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < kW; x++) pal.pixels[size_t(y) * kW + x] = uint8_t(x + 3 * y);
    for (int i = 0; i < 256; i++) {
        uint8_t* e = pal.palette + 4 * i;
        e[0] = uint8_t(i), e[1] = uint8_t(i ^ 0x5A), e[2] = uint8_t(255 - i), e[3] = uint8_t(i * 7);
    }
    const int modes[][2] = {{DRAW_ADD, 0}, {DRAW_SUB, 0}, {DRAW_BLEND, 128}, {DRAW_BLEND, 255}};
    for (const auto& m : modes)
        for (int32_t key : {-1, 7, 300})
            for (uint32_t flags : {0u, 0x20u})
                Compare("palette mode " + std::to_string(m[0]) + " level " + std::to_string(m[1]) + " key " +
                            std::to_string(key) + " flags " + std::to_string(flags),
                        [&](BmpT* dst) {
                            DRW_DrawBMP_TB(DRW_MakeParamSimple(
                                DRW_FMT_T, dst, 1, 1, kW, 256, DRW_FMT_B, &pal, 0, 0, kW, 256, 200, 90, 30,
                                key, DrawClip::Off(), uint32_t(m[0]) | uint32_t(m[1]) << 16, flags));
                        });
}

TEST_F(TTLanesRows, NeutralScaledSpansMatchThePlainLoops) {
    // Sizes: 1.5x, exactly double (its own path under keys -1 and -3), 0.75x, and mirrored.
    const struct {
        int sw, sh, w, h;
        uint32_t flags;
    } scales[] = {{170, 170, 255, 255, 0},
                  {130, 128, 260, 256, 0},
                  {261, 256, 195, 192, 0},
                  {170, 170, 255, 255, 0x30}};
    for (const auto& m : kModes)
        for (int32_t key : {-1, -2, -3, int32_t(uint32_t(key_) | 0x80000000u)})
            for (const auto& sc : scales) {
                const std::string what = "mode " + std::to_string(m[0]) + " level " + std::to_string(m[1]) +
                                         " key " + std::to_string(key) + " size " + std::to_string(sc.w) +
                                         " flags " + std::to_string(sc.flags);
                Compare(what, [&](BmpT* dst) {
                    DRW_DrawZOOM_TT(DRW_MakeParamSimple(
                        DRW_FMT_T, dst, -1, 2, sc.w, sc.h, DRW_FMT_T, &src_, 3, 0, sc.sw, sc.sh, 128, 128,
                        128, key, DrawClip::Off(), uint32_t(m[0]) | uint32_t(m[1]) << 16, sc.flags));
                });
            }
}

TEST_F(TTLanesRows, DoubledCopiesMatchThePlainLoopsAtEveryPlacement) {
    // Target columns cut at either edge on odd and even offsets, and rows cut at the top and bottom.
    for (int dx : {-3, -2, 0, 1, 5})
        for (int dy : {-1, 0, 3})
            Compare("double at " + std::to_string(dx) + "," + std::to_string(dy), [&](BmpT* dst) {
                DRW_DrawZOOM_TT(DRW_MakeParamSimple(DRW_FMT_T, dst, dx, dy, 262, 256, DRW_FMT_T, &src_, 5,
                                                    100, 131, 128, 128, 128, 128, -1, DrawClip::Off(),
                                                    DRAW_COPY, 0));
            });
}

} // namespace
