// The palette pre-pass shared by the palette-image blitters.
#include "engine/blit/palsrc.h"

#include "engine/blit/drawmode.h"
#include "engine/display/drawparam.h"
#include "engine/display/tables.h"

namespace {

// Built byte by byte, so blue lands in the low bits whatever the host's byte order or the
// palette's alignment.
uint32_t Entry(const uint8_t* pal, int i) {
    const uint8_t* e = pal + i * 4;
    return uint32_t(e[0]) | uint32_t(e[1]) << 8 | uint32_t(e[2]) << 16 | uint32_t(e[3]) << 24;
}

} // namespace

bool DRW_PaletteNeedsCopy(int32_t mode, const ColourTriple& t) {
    const bool neutral = t.r == 128 && t.g == 128 && t.b == 128;
    return !neutral || mode == DRAW_NEGA || mode == DRAW_BLEND || mode == DRAW_MONO ||
           mode == DRAW_WOBBLEBLEND;
}

void DRW_PreparePalette(PaletteSource* src, int32_t mode, int32_t level, const ColourTriple& t,
                        bool keepFourthOnNega, uint8_t (&work)[1024]) {
    // On this return work is left unwritten and src still points at the image's own palette.
    if (!src->palette || !DRW_PaletteNeedsCopy(mode, t)) return;
    uint32_t pal[256];
    for (int i = 0; i < 256; i++) pal[i] = Entry(src->palette, i);
    const int32_t L = DRW_LevelIndex(level);
    if (mode == DRAW_MONO) {
        // Grey comes before tone, since greying afterwards would wash out the tint.
        DRW_GreyPalette(pal, 256 - L);
        DRW_TonePalette(pal, t.r, t.g, t.b);
    } else {
        DRW_TonePalette(pal, t.r, t.g, t.b);
        if (mode == DRAW_NEGA) {
            DRW_NegatePalette(pal);
            // src->palette still points at the image's own entries here, because it is redirected
            // only at the end.
            if (keepFourthOnNega)
                for (int i = 0; i < 256; i++)
                    pal[i] = (pal[i] & 0x00FFFFFFu) | (Entry(src->palette, i) & 0xFF000000u);
        }
        // 128 is the neutral tone, so level 256 gives 128 and changes nothing, while level 128
        // gives 64 and halves the colours.
        if (mode == DRAW_BLEND) DRW_TonePalette(pal, L >> 1, L >> 1, L >> 1);
        if (mode == DRAW_WOBBLEBLEND) DRW_TonePalette(pal, 64, 64, 64);
    }
    for (int i = 0; i < 256; i++) {
        work[i * 4 + 0] = uint8_t(pal[i]);
        work[i * 4 + 1] = uint8_t(pal[i] >> 8);
        work[i * 4 + 2] = uint8_t(pal[i] >> 16);
        work[i * 4 + 3] = uint8_t(pal[i] >> 24);
    }
    // src now borrows the caller's buffer, so work must outlive every draw through src.
    src->palette = work;
}
