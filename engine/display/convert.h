// Whole-image conversions between the four pixel formats (B 8-bit palette, H 16-bit, F 24-bit, T 32-bit
// premultiplied). Each takes the target first and returns 1 after converting, or 0 with the target untouched
// when either record has no pixels, their sizes differ, or a conversion to 8 bits finds no colour cube.
#pragma once

#include <cstdint>
#include "engine/shell/services/test_reset.h"

struct BmpB;
struct BmpF;
struct BmpH;
struct BmpT;

// The screen palette (256 x B, G, R, spare) the 8-bit sources are read through, and the 32x32x32 colour
// cube of palette indices (index R5 * 1024 + G5 * 32 + B5) the 8-bit targets are written through. The
// palette set-up of a 256-colour desktop fills them; until then the palette is zero and there is no cube.
extern uint8_t ScreenPalette[256 * 4];
extern const uint8_t* ColorCube;
// A zero palette and no cube, as before any palette set-up.
SYS_TEST_RESET(SYS_RESET_DISPLAY, DRW_ResetPaletteForTests);

int32_t DRW_ChangeBMP_B2H(BmpH* dst, const BmpB* src);
int32_t DRW_ChangeBMP_B2F(BmpF* dst, const BmpB* src);
int32_t DRW_ChangeBMP_B2T(BmpT* dst, const BmpB* src);
int32_t DRW_ChangeBMP_H2B(BmpB* dst, const BmpH* src);
int32_t DRW_ChangeBMP_H2F(BmpF* dst, const BmpH* src);
// alpha: copy the source's alpha plane into the alpha bytes (0 without a plane or with the option clear).
int32_t DRW_ChangeBMP_H2T(BmpT* dst, const BmpH* src, int32_t alpha);
int32_t DRW_ChangeBMP_F2B(BmpB* dst, const BmpF* src);
int32_t DRW_ChangeBMP_F2H(BmpH* dst, const BmpF* src);
int32_t DRW_ChangeBMP_F2T(BmpT* dst, const BmpF* src);
int32_t DRW_ChangeBMP_T2B(BmpB* dst, const BmpT* src);
// alpha: write the alpha bytes into the target's alpha plane (when it has one).
int32_t DRW_ChangeBMP_T2H(BmpH* dst, const BmpT* src, int32_t alpha);
int32_t DRW_ChangeBMP_T2F(BmpF* dst, const BmpT* src);
