// The plain 24-bit dispatcher and its span table.
#include "engine/blit/onto24/plain.h"

#include <algorithm>
#include <array>

#include "engine/blit/drawmode.h"
#include "engine/shell/services/dbg.h"

namespace {

// Modes whose own span has not landed yet; their slots draw as Copy.
constexpr std::array<int32_t, 0> kPending = {};

constexpr SpanSlotFF S(SpanFF f) {
    return {f, nullptr};
}

// One slot per mode 0..46.
constexpr std::array<SpanSlotFF, DRAW_MODE_COUNT> kSpans = {
    S(DRW_DrawBMP_FF_Copy),           // 0 Copy
    S(DRW_DrawBMP_FF_Add),            // 1
    S(DRW_DrawBMP_FF_Dodge),          // 2
    S(DRW_DrawBMP_FF_Sub),            // 3
    S(DRW_DrawBMP_FF_DstMix),         // 4
    S(DRW_DrawBMP_FF_HardLight),      // 5
    S(DRW_DrawBMP_FF_Overlay),        // 6
    S(DRW_DrawBMP_FF_Lighten),        // 7
    S(DRW_DrawBMP_FF_Darken),         // 8
    S(DRW_DrawBMP_FF_Nega),           // 9
    S(DRW_DrawBMP_FF_Copy),           // 10 (none)
    S(DRW_DrawBMP_FF_Blend),          // 11
    S(DRW_DrawBMP_FF_Mono),           // 12
    S(DRW_DrawBMP_FF_Mesh),           // 13
    S(DRW_DrawBMP_FF_Dissolve),       // 14
    S(DRW_DrawBMP_FF_Mosaic),         // 15
    S(DRW_DrawBMP_FF_Scatter),        // 16
    S(DRW_DrawBMP_FF_Copy),           // 17 HGlow: Copy on this family
    S(DRW_DrawBMP_FF_Noise),          // 18
    S(DRW_DrawBMP_FF_RingWave),       // 19
    {nullptr, DRW_DrawBMP_FF_Ripple}, // 20
    S(DRW_DrawBMP_FF_Copy),           // 21 (none)
    S(DRW_DrawBMP_FF_Wobble),         // 22
    S(DRW_DrawBMP_FF_WobbleBlend),    // 23
    S(DRW_DrawBMP_FF_WaveV),          // 24
    S(DRW_DrawBMP_FF_WaveVBlend),     // 25
    S(DRW_DrawBMP_FF_WaveH),          // 26
    S(DRW_DrawBMP_FF_WaveHBlend),     // 27
    S(DRW_DrawBMP_FF_Perspective),    // 28
    S(DRW_DrawBMP_FF_SoftWipe),       // 29 SoftWipe
    S(DRW_DrawBMP_FF_SoftWipe),       // 30
    S(DRW_DrawBMP_FF_SoftWipe),       // 31
    S(DRW_DrawBMP_FF_SoftWipe),       // 32
    S(DRW_DrawBMP_FF_SoftWipe),       // 33
    S(DRW_DrawBMP_FF_SoftWipe),       // 34
    S(DRW_DrawBMP_FF_Blinds),         // 35 Blinds
    S(DRW_DrawBMP_FF_Blinds),         // 36
    S(DRW_DrawBMP_FF_Blinds),         // 37
    S(DRW_DrawBMP_FF_Blinds),         // 38
    S(DRW_DrawBMP_FF_Blinds),         // 39
    S(DRW_DrawBMP_FF_Blinds),         // 40
    S(DRW_DrawBMP_FF_TileWipe),       // 41 TileWipe
    S(DRW_DrawBMP_FF_TileWipe),       // 42
    S(DRW_DrawBMP_FF_TileWipe),       // 43
    S(DRW_DrawBMP_FF_TileWipe),       // 44
    S(DRW_DrawBMP_FF_TileWipe),       // 45
    S(DRW_DrawBMP_FF_TileWipe),       // 46
};

// Null both when the reference yields no BmpF and when the image has no pixels, so one null test
// in the dispatcher covers the two cases.
BmpF* PixelsF(int32_t format, const ImageRef& img) {
    BmpF* b = img.F();
    return b && DRW_ImageHasPixels(format, img) ? b : nullptr;
}

// With clip none the caller promises a rectangle inside both images; one that is not is cut to them, so a
// broken promise cannot reach outside either image.
int32_t BoundUnclipped(DrawParam* p, const BmpF& dst, const BmpF& src) {
    if (p->width <= 0 || p->height <= 0) return 0;
    // Widened to 64 bits so that the sums of position and size below cannot overflow, however
    // large the 32-bit fields are.
    const int64_t x = p->dstPt[0].x, y = p->dstPt[0].y, w = p->width, h = p->height;
    // Columns and rows DRW_SrcStartIndex's walk reads.
    const int64_t sx = p->srcPt[0].x + ((p->flags & DRW_FLIP_X) ? int64_t(p->srcWidth) - w : 0);
    // A mirrored walk starts at the far edge of the source rectangle and reads backwards: srcPt.y
    // 10, srcHeight 100 and height 40 read rows 109 down to 70, and 10 + 100 - 40 gives that
    // lowest row, 70.
    const int64_t sy = p->srcPt[0].y + ((p->flags & DRW_FLIP_Y) ? int64_t(p->srcHeight) - h : 0);
    if (x >= 0 && y >= 0 && x + w <= dst.width && y + h <= dst.height && sx >= 0 && sy >= 0 &&
        sx + w <= src.width && sy + h <= src.height)
        return 1;
    // The cut is made on a copy whose clip is the whole target, so when nothing is left p is still
    // as it came in.
    DrawParam q = *p;
    q.clip = DrawClip::Of({0, 0, dst.width, dst.height});
    q.srcWidth = p->width;
    q.srcHeight = p->height;
    if (!DRW_ClipParam(&q)) return 0;
    // The caller's clip goes back in: spans that hand p->clip on, as the lens does for its cells,
    // must not see the temporary one.
    q.clip = p->clip;
    *p = q;
    return 1;
}

// Modes whose rectangle is clipped as if it were not mirrored. WaveV is listed but WaveVBlend is
// not, so the latter is clipped with its mirror flags on.
bool PlainClip(int32_t mode) {
    switch (mode) {
    case DRAW_MOSAIC:
    case DRAW_RINGWAVE:
    case DRAW_RIPPLE:
    case DRAW_WOBBLE:
    case DRAW_WOBBLEBLEND:
    case DRAW_WAVEV:
    case DRAW_PERSPECTIVE:
        return true;
    default:
        return false;
    }
}

} // namespace

SpanSlotFF DRW_SpanFF(int32_t mode) {
    // Must come before the lookup: the cast to size_t would turn a negative mode into a huge
    // index.
    if (mode < 0 || mode >= DRAW_MODE_COUNT) return S(DRW_DrawBMP_FF_Copy);
    return kSpans[size_t(mode)];
}

std::span<const int32_t> DRW_PendingModesFF() {
    return kPending;
}

// The record is a private copy, so the clipping and the changes to mode and flags below never
// reach the caller.
int32_t DRW_DrawBMP_FF(DrawParam p, int32_t interlace) {
    BmpF* dst = PixelsF(p.dstFormat, p.dst);
    if (!dst) {
        DBG_Print("描画領域がありません[DRW_DrawBMP_FF]\n");
        return 0;
    }
    const BmpF* src = PixelsF(p.srcFormat, p.src);
    if (!src) {
        DBG_Print("画像領域がありません[DRW_DrawBMP_FF]\n");
        return 0;
    }
    // The spans that place their own cells, tiles or rows take the plain clip result, whatever the flags.
    const uint32_t flags = p.flags;
    // The mirror bits are hidden from the clipping only; they are restored below because the spans
    // still read them.
    if (PlainClip(p.mode)) p.flags &= ~(DRW_FLIP_X | DRW_FLIP_Y);
    if (p.clip.kind == DrawClip::None) {
        if (!BoundUnclipped(&p, *dst, *src)) return 0;
    } else if (!DRW_ClipParam(&p)) {
        return 0;
    }
    p.flags = flags;
    // Tested after clipping, so a Blend at level 0 returns 1 only if part of the rectangle is
    // visible, and 0 otherwise. Levels above 256 are left to the span.
    if (p.mode == DRAW_BLEND || p.mode == DRAW_MESH) {
        if (p.level == 0) return 1;
        if (p.level == 256) p.mode = DRAW_COPY;
    }
    interlace = std::max(interlace, 0);
    // Looked up only now, since the level test may have changed the mode to Copy.
    const SpanSlotFF slot = DRW_SpanFF(p.mode);
    if (slot.ripple)
        slot.ripple(&p);
    else
        slot.span(&p, interlace);
    // The span's own result is dropped, so a Copy that ended in a fill reports 1 here whatever the
    // fill returned.
    return 1;
}
