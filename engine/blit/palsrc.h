// The view a palette-image blitter draws from: the image's indices and alpha plane with a palette that may be
// the blitter's own toned working copy (1024 bytes: 256 x B, G, R, fourth byte). Nothing here is owned.
#pragma once

#include <cstdint>

#include "engine/shell/images/img.h"

struct PaletteSource {
    const uint8_t* pixels = nullptr;
    const uint8_t* alpha = nullptr; // null when the image has no alpha plane
    const uint8_t* palette = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

// The view of an image with its own palette.
inline PaletteSource DRW_PaletteSourceOf(const BmpB& b) {
    return {b.pixels, b.alpha, b.palette, b.width, b.height};
}
