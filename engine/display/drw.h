// Drawing core entry points the shell calls: start-up tables, the screen clip box, conversions to the 8-bit
// window-side image, and the 8x8 debug font with the copy of the screen image into the window.
#pragma once

#include <cstdint>
#include <functional>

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

// The 8x8 debug font (bitmap resource 108).
int32_t DRW_LoadDebugFont(int32_t resource);
int32_t DRW_FreeDebugFont();
// Draws text with the debug font into target (an image record of `depth` bits) at (x, y); returns 1.
int32_t DRW_DrawDebugString(void* target, int32_t x, int32_t y, const char* text, int32_t mode,
                            int32_t depth);
// Observes every debug string drawn (tests of the overlay); an empty function removes the observer.
void DRW_SetDebugStringObserver(std::function<void(int32_t x, int32_t y, const char* text)> observer);

// Copies the window-side image (24-bit B, G, R rows of `width` pixels) into the window.
void DRW_PresentToWindow(plat::host::Wnd wnd, const BmpF* image, int32_t width, int32_t height,
                         int32_t interlace);
