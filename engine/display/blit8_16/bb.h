// The palette-image blitter onto 8-bit targets. Both images index the one 256-colour game palette, so every
// mode is a lookup per pixel in a table built from that palette by the shell (a cube of nearest indices by
// 5-bit colour, and blend, add, subtract and light tables indexed [target][source]).
//
// The tables exist only on a 256-colour desktop. Without them a toned Copy tones the target's new palette
// instead of the indices, and the other modes copy the indices after the line
// "画像と画面モードが合いません。".
#pragma once

#include <cstdint>

#include "engine/display/drawparam.h"

// The game palette (256 x B, G, R, spare) and the tables built from it; null pointers when not built.
struct PaletteTablesB {
    const uint8_t* palette = nullptr;
    const uint8_t* cube = nullptr;  // [R5 * 1024 + G5 * 32 + B5]
    const uint8_t* blend = nullptr; // 32 levels of [t * 256 + s], level k at k * 65536 (k weighs the source)
    const uint8_t* add = nullptr;
    const uint8_t* sub = nullptr;
    const uint8_t* light = nullptr;
    // 1 when every table the modes read is present.
    bool Complete() const { return palette && cube && blend && add && sub && light; }
};
// The tables the blitter reads; the shell points it at its own when it builds them.
extern PaletteTablesB DrwPaletteTablesB;
// No tables, as before the shell builds them (registered by bb.cpp: the reference blitters of testkit
// include this header for its types alone, without the library).
void DRW_ResetPaletteTablesBForTests();

// The 8-bit blitter's record, passed by value.
struct DrawParamB {
    BmpB* dst = nullptr;
    int32_t dx = 0, dy = 0;
    const BmpB* src = nullptr;
    int32_t sx = 0, sy = 0;
    int32_t width = 0, height = 0;
    int32_t colourKey = -1; // -1 none, else the index that is not drawn
    DrawClip clip;          // the screen box, none or a box of its own
    int32_t r = 128, g = 128, b = 128;
    uint32_t modeWord = 0; // mode in the low 16 bits, level in the high 16
    uint32_t flags = 0;    // 0x10 mirror left-right, 0x20 upside down
};

// Clips the record against its clip box and both images (clip none is still held to both), copies the
// source's palette over the target's (when both have one), then draws the mode: 5 HardLight, 1 Add, 3 Sub,
// 11 Blend at the level, 256 Remap, any other Copy with the flags. 0 only when clipping leaves nothing.
int32_t DRW_DrawBMP_BB(DrawParamB p);

// Spans over a rectangle inside both images. Each prints "描画領域がありません\n" for a target without
// pixels and "画像領域がありません\n" for a source without them, and draws nothing.
// Copy: t = s, or a toned remap through the game palette; the key and the mirror flags apply.
void DRW_DrawBMP_BB_Copy(BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy,
                         int32_t w, int32_t h, int32_t key, int32_t r, int32_t g, int32_t b, uint32_t flags);
// Remap: each source index through its own palette colour to the game palette's nearest; neutral only (a
// toned remap draws nothing), no key, no flags.
void DRW_DrawBMP_BB_Remap(BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy,
                          int32_t w, int32_t h, int32_t r, int32_t g, int32_t b);
// Blend: level 0 nothing, 256 and above Copy without the flags, else blend[level >> 3][t][s].
void DRW_DrawBMP_BB_Blend(BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy,
                          int32_t w, int32_t h, int32_t key, int32_t r, int32_t g, int32_t b, int32_t level);
void DRW_DrawBMP_BB_Add(BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy, int32_t w,
                        int32_t h, int32_t key);
void DRW_DrawBMP_BB_Sub(BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy, int32_t w,
                        int32_t h, int32_t key);
void DRW_DrawBMP_BB_HardLight(BmpB* dst, int32_t dx, int32_t dy, const BmpB* src, int32_t sx, int32_t sy,
                              int32_t w, int32_t h, int32_t key);

// Start index of the Copy walk: row sy + h - 1 under 0x20 (else sy) times the image width, plus column
// sx + w - 1 under 0x10 (else sx).
int32_t DRW_SrcStartIndexB(int32_t sx, int32_t sy, int32_t w, int32_t h, int32_t imageWidth, uint32_t flags);

// The scaled 8-bit blitter (nothing in the engine calls it): checks both images, clips with ClipRectZ (clip
// none: against the target), applies the levels of Blend and Mesh and copies. 0 after a debug line when an
// image has no pixels, else 1.
int32_t DRW_DrawZOOM_BB(BmpB* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const BmpB* src,
                        int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t key, DrawClip clip, int32_t r,
                        int32_t g, int32_t b, uint32_t modeWord);
// Nearest-pixel copy of the clipped rectangles, neutral brightness only: destination pixel j of row i
// samples source column sx + (fx + j * S0) / W0 and row sy + (fy + i * T0) / H0; keyed indices left out.
void DRW_DrawZOOM_BB_Copy(BmpB* dst, int32_t dx, int32_t dy, int32_t dw, int32_t dh, const BmpB* src,
                          int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t key, int32_t r, int32_t g,
                          int32_t b, int32_t W0, int32_t H0, int32_t S0, int32_t T0, int32_t fx, int32_t fy);
