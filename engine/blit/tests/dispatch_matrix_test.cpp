// The span tables against the support matrix: a mode the family supports must have a span of its own, or
// be listed as pending (a stand-in drawing as Copy) until its span is built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/blit/drawmode.h"
#include "engine/blit/ff.h"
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

} // namespace
