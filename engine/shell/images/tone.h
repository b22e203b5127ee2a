// The graphics folder, palette files, tone-curve files and the four tone operations (grey level and curve)
// over the image records.
//
// A tone curve file is raw bytes whose length is its meaning: 256 (one map for all channels), 768 (red,
// green, blue maps) or 1280 (master, red, green, blue and an unused fifth map; R' = master[red[R]]). The
// current curve lives in one module buffer from its load to the end of the apply call that loaded it.
#pragma once

#include <cstdint>

#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/img.h"

// FIL_DataExists over the graphics folder.
int IMG_Exists(const char* name);

// A 768-byte file of R, G, B entries into a 1024-byte B, G, R, spare palette (spare bytes kept). A shorter
// file fills length / 3 entries. 1, or 0 for a missing, empty or longer file (palette unchanged).
int IMG_LoadPalette(uint8_t* palette, const char* name);
int IMG_LoadPaletteB(BmpB* bmp, const char* name);
// Writes the 256 entries as a 768-byte R, G, B file (whole). 1, or 0 when it cannot be written.
int IMG_SavePalette(const uint8_t* palette, const char* path);
int IMG_SavePaletteB(const BmpB* bmp, const char* path);

// Loads a curve from the graphics folder as the current one (the old one is freed first). Its length
// (256, 768, 1280), or 0 when there is no curve now.
int IMG_LoadToneCurve(const char* name);
void IMG_FreeToneCurve();
// No tone curve loaded, as at start.
SYS_TEST_RESET(SYS_RESET_IMAGES + 2, IMG_ResetToneForTests);
// The current curve's bytes and length (nullptr, 0 when none).
const uint8_t* IMG_ToneCurve(int* length);

// Grey values use the weights 77 R, 28 G, 151 B: g = (77R + 28G + 151B) >> 8. Level 256 keeps colours,
// 0 is full grey.
// T and F: the grey step runs even without a curve (each term through the weight table); T colour is
// un-premultiplied around the curve, and pixels with alpha 0 are left alone. H and B: nothing changes
// without a curve; grey and curve are applied together (B changes only its palette).
// Each returns 1 when a curve was applied, else 0; the curve is freed afterwards.
int IMG_ApplyToneT(BmpT* bmp, const char* curve, int level);
int IMG_ApplyToneF(BmpF* bmp, const char* curve, int level);
int IMG_ApplyToneH(BmpH* bmp, const char* curve, int level);
int IMG_ApplyToneB(BmpB* bmp, const char* curve, int level);
