// The span tables against the support matrix: a mode the family supports must have a span of its own, or
// be listed as pending (a stand-in drawing as Copy) until its span is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/plain.h"
#include "engine/blit/onto24/quad.h"
#include "engine/blit/onto32/quad.h"
#include "engine/blit/onto32/from32.h"
#include "engine/blit/onto32/zoom.h"
#include "engine/display/clip.h"
#include "engine/display/interlace.h"
#include "testkit/draw/blit_ref_ff.h"
#include "testkit/engine/image_builder.h"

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

// ---- 32-bit targets ------------------------------------------------------------------------------------

// Whether a family draws a mode with the span of Copy: the modes it does not support, and those the
// palette pre-pass does before Copy.
bool CopySpan(int32_t family, int mode) {
    const DrawSupport s = DRW_ModeSupport(family, mode);
    return mode == DRAW_COPY || s == SUP_COPY || s == SUP_PALETTE;
}

TEST(T32DispatchMatrix, PlainAndScaledSpanTablesFollowTheirColumns) {
    for (int mode = 0; mode < DRAW_MODE_COUNT; mode++) {
        EXPECT_EQ(DRW_TTSpanOf(mode) == DRW_DrawBMP_TT_Copy, CopySpan(FAM_TT, mode)) << "TT mode " << mode;
        EXPECT_EQ(DRW_ZoomSpanTT(mode) == DRW_DrawZOOM_TT_Copy, CopySpan(FAM_ZOOM_TT, mode))
            << "ZOOM_TT mode " << mode;
        EXPECT_EQ(DRW_ZoomSpanTB(mode) == DRW_DrawZOOM_TB_Copy, CopySpan(FAM_ZOOM_TB, mode))
            << "ZOOM_TB mode " << mode;
    }
    for (int mode : {47, 100, 65535, -1}) {
        EXPECT_EQ(DRW_TTSpanOf(mode), DRW_DrawBMP_TT_Copy) << mode;
        EXPECT_EQ(DRW_ZoomSpanTT(mode), DRW_DrawZOOM_TT_Copy) << mode;
        EXPECT_EQ(DRW_ZoomSpanTB(mode), DRW_DrawZOOM_TB_Copy) << mode;
    }
}

// The level a mode is drawn at so that its rule shows on random pixels (the waves and wobbles: amplitude
// 0x80 with a phase).
uint32_t WordOf(int mode) {
    const int level = mode >= 22 && mode <= 27 ? 0x4080 : 128;
    return uint32_t(mode) | uint32_t(level) << 16;
}

// The palette dispatcher's choice seen from its output: a mode the family leaves out draws exactly as Copy,
// and a mode it supports (through the pre-pass or a span) draws something else.
TEST(T32DispatchMatrix, PaletteDispatcherDrawsItsColumn) {
    tk::ScopedBlitTables tables;
    BmpB src;
    tk::RandomB(&src, 24, 18, false, 41);
    for (const ColourTriple tone : {ColourTriple{128, 128, 128}, ColourTriple{200, 90, 30}}) {
        auto draw = [&](int mode, BmpT* t) {
            tk::RandomT(t, 30, 22, 42);
            DRW_DrawBMP_TB(DRW_MakeParamSimple(DRW_FMT_T, t, 3, 2, 24, 18, DRW_FMT_B, &src, 0, 0, 24, 18,
                                               tone.r, tone.g, tone.b, -1, DrawClip::Of({0, 0, 30, 22}),
                                               WordOf(mode), 0));
        };
        BmpT copy;
        draw(DRAW_COPY, &copy);
        for (int mode = 1; mode < DRAW_MODE_COUNT + 1; mode++) {
            BmpT t;
            draw(mode, &t);
            const bool same = std::memcmp(t.pixels, copy.pixels, IMG_SizeT(&t)) == 0;
            EXPECT_EQ(same, CopySpan(FAM_TB, mode) && DRW_ModeSupport(FAM_TB, mode) != SUP_PALETTE)
                << "mode " << mode << " (" << DRW_ModeTag(mode) << ") tone " << tone.r;
        }
    }
}

// The four-corner warps draw Add, Sub, HardLight, Blend and Mesh by their own rules, nothing in Nega and
// Mono, and Copy in every other mode (the palette warp's WobbleBlend through a halved palette).
TEST(T32DispatchMatrix, FourCornerWarpsChooseTheListedModes) {
    tk::ScopedBlitTables tables;
    const int32_t savedW = ScreenSpanWidth, savedH = ScreenSpanHeight;
    const ClipBox savedBox = ScreenClipBox;
    ScreenSpanWidth = 30, ScreenSpanHeight = 22;
    ScreenClipBox = {0, 0, 30, 22};
    BmpT srcT;
    BmpB srcB;
    tk::RandomT(&srcT, 24, 18, 43);
    tk::RandomB(&srcB, 24, 18, false, 44);
    for (const bool palette : {false, true}) {
        auto draw = [&](int mode, BmpT* t) {
            tk::RandomT(t, 30, 22, 45);
            DrawParam p = palette
                              ? DRW_MakeParamSimple(DRW_FMT_T, t, 0, 0, 0, 0, DRW_FMT_B, &srcB, 0, 0, 0, 0,
                                                    128, 128, 128, -1, DrawClip::OfScreen(), WordOf(mode), 0)
                              : DRW_MakeParamSimple(DRW_FMT_T, t, 0, 0, 0, 0, DRW_FMT_T, &srcT, 0, 0, 0, 0,
                                                    128, 128, 128, -1, DrawClip::OfScreen(), WordOf(mode), 0);
            // Turned a little and shrunk, so that every row steps both source coordinates.
            DRW_SetParamQuad(&p, 4, 1, 27, 4, 1, 18, 25, 21, 0, 0, 23, 0, 0, 17, 23, 17);
            if (palette)
                DRW_DrawQUAD_TB(p);
            else
                DRW_DrawQUAD_TT(p);
        };
        BmpT before, copy;
        tk::RandomT(&before, 30, 22, 45);
        draw(DRAW_COPY, &copy);
        ASSERT_NE(std::memcmp(before.pixels, copy.pixels, IMG_SizeT(&copy)), 0);
        for (int mode = 1; mode < DRAW_MODE_COUNT + 1; mode++) {
            BmpT t;
            draw(mode, &t);
            // The palette warp's WobbleBlend is a half-bright copy through the palette pre-pass.
            const bool own = mode == DRAW_ADD || mode == DRAW_SUB || mode == DRAW_HARDLIGHT ||
                             mode == DRAW_BLEND || mode == DRAW_MESH || (palette && mode == DRAW_WOBBLEBLEND);
            const bool none = mode == DRAW_NEGA || mode == DRAW_MONO;
            const BmpT& want = none ? before : copy;
            EXPECT_EQ(std::memcmp(t.pixels, want.pixels, IMG_SizeT(&t)) == 0, !own)
                << (palette ? "QUAD_TB" : "QUAD_TT") << " mode " << mode;
        }
    }
    ScreenSpanWidth = savedW, ScreenSpanHeight = savedH;
    ScreenClipBox = savedBox;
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
