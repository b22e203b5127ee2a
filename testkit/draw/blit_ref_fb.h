// Reference model of the palette-image blitter onto 24-bit targets for differential tests: the working
// palettes, the clipping and every mode written as plain formulas, one pixel at a time, with every image
// access bounds-checked (an access outside an image throws std::out_of_range).
#pragma once

#include <cstdint>

#include <memory>

#include "engine/display/clip.h"
#include "engine/display/tables.h"
#include "engine/shell/services/eval.h"
#include "engine/shell/images/img.h"
#include "platform/system/crand.h"
#include "testkit/draw/blit_reference.h"

namespace tk {

// A palette draw as the dispatcher receives it. The source rectangle has the drawn size.
struct RefBlitFB {
    int dx = 0, dy = 0, w = 0, h = 0;
    int sx = 0, sy = 0;
    RefTone tone = {128, 128, 128};
    int32_t key =
        -1; // -1 none, -2 alpha, -4 1-bit alpha, else a palette index (outside 0..255: none left out)
    int clipKind = 0; // 0 the screen clip box, 1 none, 2 box
    ClipBox box = {0, 0, 0, 0};
    int mode = 0, level = 0;
    uint32_t flags = 0; // 0x10 mirror left-right, 0x20 upside down
};

// Tone of one palette channel by a brightness level (128 keeps it, 255 gives 255, 0 gives 0).
int RefTonePal(int level, int v);

// The shared data the random modes read: the random list (65536 values) with its running position, which
// the draw advances, and the 256 scatter-offset rows.
struct RefRandomData {
    const int32_t* list = nullptr;
    uint32_t* cursor = nullptr;
    const int16_t (*scatter)[256] = nullptr;
};

// Draws p. Returns 1 when drawn (also when the level draws nothing), 0 when clipping leaves nothing.
int RefDrawFB(BmpF& dst, const BmpB& src, const RefBlitFB& p, const RefRandomData& rnd);

// Builds the start-up tables and the random list once for a test program (seeded, so every run is alike)
// and installs them.
inline void InstallPaletteBlitData() {
    static const std::unique_ptr<DrawTables> tables = [] {
        auto t = std::make_unique<DrawTables>();
        plat::SetCRandState(7);
        DRW_BuildTables(t.get());
        SYS_InitRandTable();
        return t;
    }();
    DrwTables = tables.get();
}

} // namespace tk
