// The scaled span tables against the support matrix: a supported mode has a span of its own, every other
// mode (and the palette family's pre-pass modes) draws through Copy.
#include <gtest/gtest.h>

#include <set>

#include "engine/blit/drawmode.h"
#include "engine/blit/onto24/zoom.h"

namespace {

// The family's Copy span is the reference: a mode passes when its span differs from it exactly if
// the matrix says SUP_YES. The range may run past the listed modes, since an unlisted number lands
// in the default case of the table's switch.
template <class Span> void CheckFamily(DrawFamily family, Span (*spanOf)(int32_t), const char* name) {
    const Span copy = spanOf(DRAW_COPY);
    for (int mode = 1; mode < 70; mode++) {
        const Span span = spanOf(mode);
        const DrawSupport support = DRW_ModeSupport(family, mode);
        // Support values other than SUP_YES share the second branch, so a mode left to the palette
        // pre-pass must also give Copy.
        if (support == SUP_YES) {
            EXPECT_FALSE(span == copy) << name << " mode " << mode << " falls back to Copy";
        } else {
            EXPECT_TRUE(span == copy) << name << " mode " << mode << " has a span the matrix does not list";
        }
    }
}

TEST(ZoomSpanTables, FollowTheSupportMatrix) {
    CheckFamily(FAM_ZOOM_FT, DRW_ZoomSpanFT, "ZOOM_FT");
    CheckFamily(FAM_ZOOM_FF, DRW_ZoomSpanFF, "ZOOM_FF");
    CheckFamily(FAM_ZOOM_FB, DRW_ZoomSpanFB, "ZOOM_FB");
}

TEST(ZoomSpanTables, GiveEverySupportedModeASpanOfItsOwn) {
    // A set drops repeated pointers, so two supported modes sharing a span leave it smaller than
    // its counter.
    std::set<ZoomSpanFT> ft;
    std::set<std::pair<ZoomSpanFF7, ZoomSpanFF8>> ff;
    std::set<ZoomSpanFB> fb;
    int nft = 0, nff = 0, nfb = 0;
    for (int mode = 0; mode < DRAW_MODE_COUNT; mode++) {
        if (DRW_ModeSupport(FAM_ZOOM_FT, mode) == SUP_YES) ft.insert(DRW_ZoomSpanFT(mode)), nft++;
        if (DRW_ModeSupport(FAM_ZOOM_FF, mode) == SUP_YES) {
            const ZoomSpanFF s = DRW_ZoomSpanFF(mode);
            // DRW_DrawZOOM_FF runs interlaced when it is set and plain otherwise, so two nulls
            // would end in a call through null.
            EXPECT_TRUE((s.plain == nullptr) != (s.interlaced == nullptr)) << "mode " << mode;
            ff.insert({s.plain, s.interlaced}), nff++;
        }
        if (DRW_ModeSupport(FAM_ZOOM_FB, mode) == SUP_YES) fb.insert(DRW_ZoomSpanFB(mode)), nfb++;
    }
    EXPECT_EQ(int(ft.size()), nft);
    EXPECT_EQ(int(ff.size()), nff);
    EXPECT_EQ(int(fb.size()), nfb);
    // The spans that take the interlace step.
    for (int mode : {DRAW_COPY, DRAW_DSTMIX, DRAW_BLEND, DRAW_MONO, DRAW_MESH})
        EXPECT_NE(DRW_ZoomSpanFF(mode).interlaced, nullptr) << "mode " << mode;
}

} // namespace
