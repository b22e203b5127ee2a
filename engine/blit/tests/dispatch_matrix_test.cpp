// The span tables against the support matrix: a mode the family supports must have a span of its own, or
// be listed as pending (a stand-in drawing as Copy) until its span is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/blit/drawmode.h"
#include "engine/blit/ff.h"
#include "engine/blit/quad_f.h"
#include "engine/display/clip.h"
#include "engine/display/interlace.h"
#include "testkit/blit_ref_ff.h"
#include "testkit/image_builder.h"

namespace {

bool Pending(std::span<const int32_t> list, int mode) {
    return std::find(list.begin(), list.end(), mode) != list.end();
}

// Whether a slot draws exactly as Copy on a small random fixture (Ripple's slot on every row).
bool DrawsAsCopy(const SpanSlotFF& slot, int mode) {
    tk::ScopedBlitTables tables;
    BmpF a, b, src;
    tk::RandomF(&a, 12, 9, 21);
    tk::RandomF(&b, 12, 9, 21);
    tk::RandomF(&src, 10, 7, 22);
    tk::RefBlitFF r;
    r.dx = 1, r.dy = 1, r.w = 9, r.h = 6;
    r.clipKind = 2;
    r.box = {0, 0, 12, 9};
    r.mode = mode;
    r.level = 0x4080;
    r.tone = {200, 90, 30};
    const DrawParam pa = tk::RefParamFF(a, src, r), pb = tk::RefParamFF(b, src, r);
    const int32_t step = slot.ripple ? 0 : 1;
    DRW_SetInterlacePhase(0);
    DRW_DrawBMP_FF_Copy(&pa, step);
    if (slot.ripple)
        slot.ripple(&pb);
    else
        slot.span(&pb, step);
    return std::memcmp(a.pixels, b.pixels, IMG_SizeF(&a)) == 0;
}

TEST(FFDispatchMatrix, EverySupportedModeHasItsOwnSpanOrIsPending) {
    const auto pending = DRW_PendingModesFF();
    for (int mode = 0; mode < DRAW_MODE_COUNT; mode++) {
        const SpanSlotFF slot = DRW_SpanFF(mode);
        ASSERT_TRUE((slot.span != nullptr) != (slot.ripple != nullptr)) << "mode " << mode;
        const bool copy = slot.span == DRW_DrawBMP_FF_Copy;
        if (mode == DRAW_COPY || DRW_ModeSupport(FAM_FF, mode) == SUP_COPY) {
            EXPECT_TRUE(copy) << "mode " << mode << " draws as Copy on this family";
            EXPECT_FALSE(Pending(pending, mode)) << "mode " << mode;
        } else if (Pending(pending, mode)) {
            EXPECT_TRUE(DrawsAsCopy(slot, mode))
                << "mode " << mode << " has landed: clear it from the pending list";
        } else {
            EXPECT_FALSE(copy) << "mode " << mode << " (" << DRW_ModeTag(mode)
                               << ") silently falls back to Copy";
        }
    }
    for (int mode : {47, 100, 65535, -1}) EXPECT_EQ(DRW_SpanFF(mode).span, DRW_DrawBMP_FF_Copy) << mode;
}

TEST(FFDispatchMatrix, PendingModesAreSupportedModesListedOnce) {
    const auto pending = DRW_PendingModesFF();
    for (size_t i = 0; i < pending.size(); i++) {
        EXPECT_EQ(DRW_ModeSupport(FAM_FF, pending[i]), SUP_YES) << pending[i];
        EXPECT_EQ(std::count(pending.begin(), pending.end(), pending[i]), 1) << pending[i];
    }
}

// The warp columns: a mode the warps support draws its own rule, Nega and Mono (their own rule) draw
// nothing, and every other mode draws exactly as Copy (on palette images after the palette pre-pass).
TEST(QuadDispatchMatrix, EveryModeDrawsItsRuleCopyOrNothing) {
    tk::ScopedBlitTables tables;
    const ClipBox savedClip = ScreenClipBox;
    const int32_t savedW = ScreenSpanWidth, savedH = ScreenSpanHeight;
    DSP_InitSprite(24, 18);
    BmpF base, srcF;
    tk::RandomF(&base, 24, 18, 31);
    tk::RandomF(&srcF, 10, 7, 32);
    BmpB srcB;
    tk::RandomB(&srcB, 10, 7, false, 33);
    for (const bool fb : {false, true}) {
        const int family = fb ? FAM_QUAD_FB : FAM_QUAD_FF;
        auto draw = [&](int mode, BmpF* out) {
            IMG_CopyF(out, &base);
            DrawParam p =
                fb ? DRW_MakeParamSimple(DRW_FMT_F, out, 0, 0, 1, 1, DRW_FMT_B, &srcB, 0, 0, 1, 1, 128, 128,
                                         128, -1, DrawClip::OfScreen(), uint32_t(mode) | 0x80u << 16, 0)
                   : DRW_MakeParamSimple(DRW_FMT_F, out, 0, 0, 1, 1, DRW_FMT_F, &srcF, 0, 0, 1, 1, 128, 128,
                                         128, -1, DrawClip::OfScreen(), uint32_t(mode) | 0x80u << 16, 0);
            DRW_SetParamQuad(&p, 2, 1, 20, 3, 1, 15, 22, 16, 0, 0, 9, 0, 0, 6, 9, 6);
            return fb ? DRW_DrawQUAD_FB(p, 0) : DRW_DrawQUAD_FF(p, 0);
        };
        BmpF copy, got;
        ASSERT_EQ(draw(0, &copy), 1);
        for (int mode = 0; mode <= DRAW_MODE_COUNT; mode++) {
            ASSERT_EQ(draw(mode, &got), 1) << mode;
            const bool same = std::memcmp(got.pixels, copy.pixels, IMG_SizeF(&got)) == 0;
            const bool untouched = std::memcmp(got.pixels, base.pixels, IMG_SizeF(&got)) == 0;
            if (fb && mode == DRAW_WOBBLEBLEND) {
                // The palette pre-pass halves the colours, which the Copy span then draws.
                EXPECT_FALSE(same || untouched);
                continue;
            }
            switch (DRW_ModeSupport(family, mode)) {
            case SUP_OWN:
                EXPECT_TRUE(untouched) << (fb ? "FB" : "FF") << " mode " << mode;
                break;
            case SUP_YES:
                if (mode != DRAW_COPY) {
                    EXPECT_FALSE(same || untouched) << (fb ? "FB" : "FF") << " mode " << mode;
                }
                break;
            case SUP_PALETTE:
                EXPECT_FALSE(untouched) << "FB mode " << mode;
                break;
            default:
                EXPECT_TRUE(same) << (fb ? "FB" : "FF") << " mode " << mode << " draws as Copy";
            }
        }
        for (int mode : {DRAW_NEGA, DRAW_MONO}) EXPECT_EQ(DRW_ModeSupport(family, mode), SUP_OWN);
    }
    ScreenClipBox = savedClip;
    ScreenSpanWidth = savedW;
    ScreenSpanHeight = savedH;
}

} // namespace
