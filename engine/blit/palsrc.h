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

struct ColourTriple;

// 1 when a palette-image draw in this mode and brightness draws through a changed copy of the palette:
// brightness off neutral, or Nega, Blend, Mono and WobbleBlend.
bool DRW_PaletteNeedsCopy(int32_t mode, const ColourTriple& tone);
// Points src at the palette its spans draw through. When DRW_PaletteNeedsCopy, work receives the image's
// palette changed for the mode (Mono: greyed by 256 - level, then toned; otherwise toned, then Nega negated,
// Blend toned by level >> 1 in every channel, WobbleBlend halved) and src.palette points at it; otherwise
// src keeps the image's own palette, which is never changed. keepFourthOnNega puts each entry's own fourth
// byte back after Nega (the 24-bit families, where that byte stands for alpha); the 32-bit families keep
// the whole complement, since their whole-pixel rules write that byte. Levels above 256 count as 256.
void DRW_PreparePalette(PaletteSource* src, int32_t mode, int32_t level, const ColourTriple& tone,
                        bool keepFourthOnNega, uint8_t (&work)[1024]);
