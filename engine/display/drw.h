// Drawing core entry points the shell calls: start-up tables, the screen clip box, conversions to the 8-bit
// window-side image, the 8x8 debug font, and the presentation of the screen image in the window.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/shell/services/test_reset.h"
#include "platform/host/host.h"

// Draw parameters, clipping, start-up tables and pixel-format conversion.
#include "engine/display/clip.h"
#include "engine/display/convert.h"
#include "engine/display/drawparam.h"
#include "engine/display/tables.h"

struct BmpB;
struct BmpF;
struct BmpH;
struct BmpT;

// Builds the start-up lookup tables for a screen of the given size.
void DRW_Init(int32_t width, int32_t height);
// Sets the screen clip box (right and bottom exclusive); 1, or 0 keeping the old box for an empty one.
int32_t DRW_SetScreenClip(int32_t left, int32_t top, int32_t right, int32_t bottom);

// Conversions of a composed screen image into the 8-bit window-side image.
int32_t DRW_ChangeBMP_H2B(BmpB* dst, const BmpH* src);
int32_t DRW_ChangeBMP_F2B(BmpB* dst, const BmpF* src);
int32_t DRW_ChangeBMP_T2B(BmpB* dst, const BmpT* src);

// The 8x8 debug font: characters 32..95 in a 128 x 32 palette image (entry 0 green and transparent, 1 white,
// the rest black), 16 cells a row.
int32_t DRW_LoadDebugFont(int32_t resource);
int32_t DRW_FreeDebugFont();
// Builds the sheet into an image record (the font's own image is made by DRW_LoadDebugFont).
void DRW_BuildDebugFont(BmpB* font);
const BmpB* DRW_DebugFontImage();
// One cell at (x, y) into target (an image record of `depth` bits: 16, 24 or 32) with the mode word; a..z
// draw as A..Z; characters outside 33..95 draw nothing and give 0. Otherwise the blitter's result.
int32_t DRW_DrawDebugChar(void* target, int32_t x, int32_t y, int32_t ch, int32_t mode, int32_t depth);
int32_t DRW_DrawDebugDigit(void* target, int32_t x, int32_t y, int32_t digit, int32_t mode, int32_t depth);
// Each character 8 pixels right of the one before; returns 1.
int32_t DRW_DrawDebugString(void* target, int32_t x, int32_t y, const char* text, int32_t mode,
                            int32_t depth);
// The decimal digits of a value 0 and above, 8 pixels apart; a negative value draws nothing. Returns 1.
int32_t DRW_DrawDebugNumber(void* target, int32_t x, int32_t y, int32_t value, int32_t mode, int32_t depth);
// Observes every debug string drawn (tests of the overlay); an empty function removes the observer.
void DRW_SetDebugStringObserver(std::function<void(int32_t x, int32_t y, const char* text)> observer);

// Paints the window-side image (24-bit B, G, R rows of `width` pixels, or 8-bit through its colour table)
// into the window: 1:1 in a window, nearest-scaled into the largest centred 4:3 rectangle with black bars in
// full screen; with an interlace value n > 0 only every (n + 1)-th row from the interlace phase, which then
// advances. Nothing for a null window or image.
void DRW_PresentToWindow(plat::host::Wnd wnd, const BmpF* image, int32_t width, int32_t height,
                         int32_t interlace);
void DRW_PresentToWindow(plat::host::Wnd wnd, const BmpB* image, int32_t width, int32_t height,
                         int32_t interlace);
// The full-screen scaling into the kept client-sized back image; returns that image (cw x ch, B, G, R).
const uint8_t* DRW_ScaleToClient(const uint8_t* bgr, int32_t width, int32_t height, int32_t cw, int32_t ch);
// Black bands of the border sizes around the source copied from (srcX, srcY); nothing unless enabled.
void DRW_PresentBordered(plat::host::Wnd wnd, int32_t enable, const BmpF* source, int32_t borderW,
                         int32_t borderH, int32_t srcX, int32_t srcY);
// Releases the presentation's back and staging images, as before the first frame.
SYS_TEST_RESET(SYS_RESET_DISPLAY, DRW_ResetPresentForTests);
// Copies (or, for different sizes, stretches by nearest sample) a part of an image into the window's kept
// image at a rectangle of the frame (through the picture rectangle in full screen).
void DRW_BlitBitmapToWindow(plat::host::Wnd wnd, const BmpF* bitmap, int32_t dx, int32_t dy, int32_t dw,
                            int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh);
// Fills a rectangle of the frame in the window's kept image with a colour 0x00BBGGRR (red in the low byte).
void DRW_FillWindowRect(plat::host::Wnd wnd, int32_t x, int32_t y, int32_t w, int32_t h, uint32_t colour);
