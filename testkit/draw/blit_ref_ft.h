// Reference model of the 32-bit-source blitter onto 24-bit targets: the dispatcher's level rules, every span
// rule as plain arithmetic, one pixel at a time, every image access bounds-checked (std::out_of_range).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/display/interlace.h"
#include "engine/display/tables.h"
#include "engine/shell/images/img.h"
#include "platform/system/crand.h"
#include "testkit/draw/blit_reference.h"

namespace tk {

// Installs a freshly built table set (5-5-5 layout), the screen clip box and interlace phase 0 for the
// lifetime of a test, and restores what was there. The random generator's state is kept.
class BlitTablesScope {
  public:
    BlitTablesScope() : saved_(DrwTables), savedKind_(FmtH.kind), savedBox_(ScreenClipBox) {
        IMG_SetFormatH(0);
        tables_ = std::make_unique<DrawTables>();
        const uint32_t rng = plat::CRandState();
        DRW_BuildTables(tables_.get());
        plat::SetCRandState(rng);
        DrwTables = tables_.get();
        savedPhase_ = DRW_GetInterlacePhase();
        DRW_SetInterlacePhase(0);
    }
    ~BlitTablesScope() {
        DrwTables = saved_;
        IMG_SetFormatH(savedKind_);
        ScreenClipBox = savedBox_;
        DRW_SetInterlacePhase(savedPhase_);
    }
    BlitTablesScope(const BlitTablesScope&) = delete;
    BlitTablesScope& operator=(const BlitTablesScope&) = delete;

  private:
    DrawTables* saved_;
    uint8_t savedKind_;
    ClipBox savedBox_;
    int32_t savedPhase_ = 0;
    std::unique_ptr<DrawTables> tables_;
};

struct RefPixelT {
    uint8_t b, g, r, a;
};

RefPixelT RefGetT(const BmpT& img, int x, int y);

// A seeded 32-bit image whose alphas are a third 0, a third 255 and a third partial, like a standing
// character's edge. Colour is premultiplied unless asked otherwise (then any byte goes with any alpha).
void MixedAlphaT(BmpT* img, int w, int h, uint32_t seed, bool premultiplied = true);

// A 32-bit-source draw. key: -1 opaque, -2 through alpha, anything else a colour value that is not drawn.
// Fields as RefBlitFF; the source rectangle is w x h at (sx, sy).
using RefBlitFT = RefBlitFF;

// The draw as the dispatcher makes it (spanOnly false), or as the span of the record's mode makes it when
// called directly with an already clipped record (spanOnly true: clipKind is ignored and the rectangle must
// lie inside both images).
void RefDrawFT(BmpF& dst, const BmpT& src, const RefBlitFT& p, bool spanOnly = false);

// The two-image transitions draw their one-image parts with these rules; the weights they use.
int RefUnmul(int a, int v);

} // namespace tk
