// The palette-image blitter onto 24-bit targets: an 8-bit image with its palette (and an optional alpha
// plane) drawn onto a 24-bit image in the draw modes of the palette family.
//
// Brightness, negative, grey and the source share of Blend are applied once to working copies of the 256
// palette colours, so the spans do one palette lookup a pixel. The image's own palette is never changed.
// The colour key is a palette index; -2 takes the alpha plane (or, without one, the fourth byte of the
// pixel's palette colour) and -4 is its 1-bit form.
#pragma once

#include <cstdint>

#include "engine/blit/palsrc.h"
#include "engine/display/drawparam.h"

// Draws the rectangle of p. The interlace step is accepted like every 24-bit dispatcher's and ignored: this
// family draws every row. 1 when handled (also when the level leaves nothing to draw), 0 when the target or
// the source has no pixels or clipping leaves nothing.
int32_t DRW_DrawBMP_FB(DrawParam p, int32_t interlace);

// Spans: each draws the clipped rectangle of p from the working source and returns 1.
int32_t DRW_DrawBMP_FB_Copy(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_FB_Add(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_FB_Dodge(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_FB_Sub(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_FB_HardLight(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_FB_Overlay(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_FB_Lighten(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_FB_Darken(const DrawParam* p, const PaletteSource& src);
// src's palette holds the source share (each channel toned by level >> 1); p2 the colours with brightness
// only, used under alpha (null: src's palette).
int32_t DRW_DrawBMP_FB_Blend(const DrawParam* p, const PaletteSource& src, const uint8_t* p2);
int32_t DRW_DrawBMP_FB_Mesh(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_FB_Dissolve(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_FB_Scatter(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_FB_HGlow(const DrawParam* p, const PaletteSource& src);
int32_t DRW_DrawBMP_FB_Noise(const DrawParam* p, const PaletteSource& src);
// The water ripple.
int32_t DRW_DrawBMP_FB_Ripple(const DrawParam* p, const PaletteSource& src);
// 8 x 8 tiles drawn scaled from swaying source rectangles (level: low byte amplitude, high byte phase),
// placed at the rectangle's destination and source points. Amplitude 0 draws as Copy.
int32_t DRW_DrawBMP_FB_Wobble(const DrawParam* p, const PaletteSource& src);
// The same tiles blended half and half; src's palette is expected at half brightness (toned by 64), as the
// dispatcher leaves it.
int32_t DRW_DrawBMP_FB_WobbleBlend(const DrawParam* p, const PaletteSource& src);

// The span a mode selects. Exactly one of span and blend is set; pending marks a span that still draws as
// Copy until its effect state exists.
using FbSpan = int32_t (*)(const DrawParam*, const PaletteSource&);
using FbBlendSpan = int32_t (*)(const DrawParam*, const PaletteSource&, const uint8_t*);
struct FbSpanEntry {
    const char* tag; // the span's name after "DRW_DrawBMP_FB_"
    FbSpan span;
    FbBlendSpan blend;
    bool pending;
};
// Any mode number: modes the family does not list give the Copy entry.
FbSpanEntry DRW_FBSpanOf(int32_t mode);
