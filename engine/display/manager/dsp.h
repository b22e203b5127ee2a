// Display manager entry points: the registries of graphics, texts, image slots and debug items that scripts
// and scenes fill, their set-up and reset, and the frame composition that draws them. Sprite areas,
// animation control, streamed-frame links and movie layers have headers of their own (dsp_sprite.h,
// dsp_anime.h, dsp_bmpanime.h, dsp_avi.h).
//
// Graphic (0..767), text (0..127), slot (0..255) and debug-item (0..31) numbers are tested at every entry
// point: a number outside its registry does nothing and gives 0 or null.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/display/manager/dsp_records.h"
#include "engine/shell/images/slot.h"
#include "engine/shell/services/test_reset.h"

// ---- start-up and resets ----------------------------------------------------------------------------

// Warns for each number that reaches its limit (the sizes stay fixed), then resets every registry.
void DSP_Init(int32_t graphics, int32_t texts, int32_t bmps, int32_t layers);
// Clears every registry (movies first, then graphics, texts, slots, streamed frames, sprites) and puts the
// global brightness back to 128, 128, 128.
void DSP_ResetAll();
void DSP_ResetGraphicAll();
void DSP_ResetTextAll();
void DSP_ResetBmpAll();
void DSP_ResetBmpAnimeAll();
void DSP_ResetAviAll();
void DSP_ResetSpriteAll();
// Tests: every registry and module value back to its start state (counters included).
void DSP_ResetModuleForTests();
// Tests: the display manager as a new game finds it: the drawing tables built for the screen (once), the
// module as DSP_ResetModuleForTests leaves it, no movie folder, the default blitters, no debug-string
// observer, the sprite spans set for the screen, every sprite area empty and the global brightness at 128.
SYS_TEST_RESET(SYS_RESET_DISPLAY_MANAGER, DSP_ResetScreenForTests);

// ---- frame composition ------------------------------------------------------------------------------

// Composes one frame into target (an image record of `bpp` bits).
void DSP_RenderFrame(void* target, int32_t bpp, int32_t dump, int32_t interlace, int32_t speed);
// Number of DSP_RenderFrame calls since start (tests count presented frames by it).
uint64_t DSP_RenderFrameCount();
// Frames written by the frame dump.
int32_t DSP_DumpCount();
// The per-kind drawers (offsets are the shake offset, 0, 0 into a slot). Each returns 1.
int32_t DSP_DrawBmpGraphic(void* target, int32_t ox, int32_t oy, int32_t graphic, int32_t bpp,
                           int32_t interlace);
int32_t DSP_DrawAnimeGraphic(void* target, int32_t ox, int32_t oy, int32_t graphic, int32_t bpp);
int32_t DSP_DrawNumberGraphic(void* target, int32_t ox, int32_t oy, int32_t graphic, int32_t bpp);
int32_t DSP_DrawStringGraphic(void* target, int32_t ox, int32_t oy, int32_t graphic, int32_t bpp);
int32_t DSP_DrawPrimGraphic(void* target, int32_t ox, int32_t oy, int32_t graphic, int32_t bpp);
// target null measures only.
int32_t DSP_DrawText(void* target, int32_t ox, int32_t oy, int32_t text, int32_t bpp, int32_t last);
int32_t DSP_DrawDebugItem(void* target, int32_t ox, int32_t oy, int32_t item, int32_t bpp);
// Serves a pending capture request from the frame target; the blitter's result, or 0.
int32_t DSP_CaptureToBmp(void* target, int32_t bpp);
// Draws one graphic into the slot's image of that depth and hides it for the next composition.
void DSP_DrawGraphicToBmp(int32_t graphic, int32_t slot, int32_t bpp);
// The combine of a graphic's colour byte with the global brightness channel (own: kept unchanged).
uint8_t DSP_CombineBright(int32_t c, int32_t g, bool own);

// ---- graphics ---------------------------------------------------------------------------------------

// The record (null outside 0..767) and the clip box of a graphic.
DspGraphic* DSP_GraphicRecord(int32_t graphic);

void DSP_ResetGraphic(int32_t graphic);
void DSP_SetAnimeGraphic(int32_t graphic, int32_t area, int32_t animation, int32_t layer, int32_t visible,
                         int32_t loop, int32_t repeat, int32_t param);
void DSP_SetBmpGraphic(int32_t graphic, int32_t slot, int32_t layer, int32_t visible, int32_t key);
void DSP_SetPrimGraphic(int32_t graphic, int32_t kind, int32_t primKind, int32_t layer, int32_t visible);
void DSP_SetNumberGraphic(int32_t graphic, int32_t slot, int32_t layer, int32_t visible, int32_t key,
                          int32_t value, int32_t digits);
void DSP_SetStringGraphic(int32_t graphic, int32_t slot, int32_t layer, int32_t visible, int32_t key,
                          const char* string);

void DSP_SetGraphicNumber(int32_t graphic, int32_t value);
void DSP_SetGraphicString(int32_t graphic, const char* string);
void DSP_SetGraphicMask(int32_t graphic, int32_t slot2, int32_t level, int32_t paramB);
void DSP_SetGraphicMask2(int32_t graphic, int32_t slot2, int32_t slot3, int32_t level);
void DSP_ResetGraphicMask(int32_t graphic);
void DSP_SetGraphicParamB(int32_t graphic, int32_t value);
void DSP_SetGraphicBmp(int32_t graphic, int32_t slot);
void DSP_SetGraphicDisp(int32_t graphic, int32_t visible);
void DSP_SetGraphicLayer(int32_t graphic, int32_t layer);
void DSP_SetGraphicColorKey(int32_t graphic, int32_t key);
void DSP_SetGraphicColorKey2(int32_t graphic, int32_t key);
void DSP_SetGraphicMode(int32_t graphic, int32_t mode);
void DSP_SetGraphicParamA(int32_t graphic, int32_t value);
void DSP_SetGraphicKind(int32_t graphic, int32_t kind);
void DSP_SetGraphicOwnBright(int32_t graphic, int32_t flag);
void DSP_SetGraphicBright(int32_t graphic, int32_t r, int32_t g, int32_t b);
void DSP_SetGraphicGrey(int32_t graphic, int32_t value);
void DSP_SetGraphicVertexColor(int32_t graphic, int32_t index, int32_t r, int32_t g, int32_t b);
void DSP_SetGradientGraphic(int32_t graphic, int32_t end, int32_t row, int32_t r, int32_t g, int32_t b);
void DSP_SetGraphicX(int32_t graphic, int32_t x);
void DSP_SetGraphicY(int32_t graphic, int32_t y);
void DSP_SetGraphicPos(int32_t graphic, int32_t x, int32_t y);
void DSP_SetGraphicPosFull(int32_t graphic, int32_t x, int32_t y);
void DSP_SetGraphicSize(int32_t graphic, int32_t w, int32_t h);
void DSP_SetGraphicSrcPos(int32_t graphic, int32_t x, int32_t y);
void DSP_SetGraphicSrcRect(int32_t graphic, int32_t x, int32_t y, int32_t w, int32_t h, int32_t drawKind);
void DSP_SetGraphicRev(int32_t graphic, int32_t flags);
void DSP_SetGraphicRect(int32_t graphic, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t w, int32_t h);
void DSP_SetGraphicZoomRect(int32_t graphic, int32_t x, int32_t y, int32_t w, int32_t h, int32_t sx,
                            int32_t sy, int32_t sw, int32_t sh);
void DSP_SetGraphicZoom(int32_t graphic, int32_t x, int32_t y, int32_t w, int32_t h);
// A denominator of 0 does nothing (debug line).
void DSP_SetGraphicZoomRatio(int32_t graphic, int32_t x, int32_t y, int32_t key, int32_t numerator,
                             int32_t denominator);
void DSP_SetGraphicZoomCenter(int32_t graphic, int32_t cx, int32_t cy, int32_t zoom);
void DSP_SetGraphicZoomPercent(int32_t graphic, int32_t cx, int32_t cy, int32_t percent);
void DSP_SetGraphicRotate(int32_t graphic, int32_t cx, int32_t cy, int32_t zoom, int32_t angle, int32_t sx,
                          int32_t sy, int32_t sw, int32_t sh);
void DSP_SetGraphicQuad(int32_t graphic, int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2,
                        int32_t y2, int32_t x3, int32_t y3, int32_t sx0, int32_t sy0, int32_t sx1,
                        int32_t sy1, int32_t sx2, int32_t sy2, int32_t sx3, int32_t sy3);
void DSP_SetGraphicDstRect(int32_t graphic, int32_t x, int32_t y, int32_t w, int32_t h);
void DSP_SetGraphicQuadPoint(int32_t graphic, int32_t index, int32_t x, int32_t y);
void DSP_SetGraphicClip(int32_t graphic, int32_t x, int32_t y, int32_t w, int32_t h);
void DSP_SetGraphicClipLink(int32_t graphic, int32_t link);

int32_t DSP_IsGraphic(int32_t graphic);
int32_t DSP_GetGraphicDisp(int32_t graphic);
int32_t DSP_GetGraphicLayer(int32_t graphic);
int32_t DSP_GetGraphicKind(int32_t graphic);
int32_t DSP_GetGraphicColorKey(int32_t graphic);
int32_t DSP_GetGraphicMode(int32_t graphic);
int32_t DSP_GetGraphicParamA(int32_t graphic);
int32_t DSP_GetGraphicOwnBright(int32_t graphic);
int32_t DSP_GetGraphicBmp(int32_t graphic);
void DSP_GetGraphicBmpSize(int32_t graphic, int32_t* w, int32_t* h);
void* DSP_GetGraphicImage(int32_t graphic);
void DSP_GetGraphicBright(int32_t graphic, int32_t* r, int32_t* g, int32_t* b);
void DSP_GetGraphicPos(int32_t graphic, int32_t* x, int32_t* y);

// Display-wide values.
void DSP_SetGlobalBright(int32_t r, int32_t g, int32_t b);
void DSP_GetGlobalBright(int32_t* r, int32_t* g, int32_t* b);
void DSP_SetShake(int32_t x, int32_t y);
void DSP_GetShake(int32_t* x, int32_t* y);

// ---- image slots ------------------------------------------------------------------------------------

// The slot record (null outside 0..255) and the screen slot record of the latest composition.
BmpSlot* DSP_SlotRecord(int32_t slot);
const BmpSlot* DSP_ScreenSlot();

void DSP_ResetBmp(int32_t slot);
void DSP_CreateBmp(int32_t slot, int32_t format, int32_t width, int32_t height);
void DSP_GetBmpSize(int32_t slot, int32_t* w, int32_t* h);
void DSP_GetBmpRecordSize(const BmpSlot& record, int32_t* w, int32_t* h);
int32_t DSP_IsBmp(int32_t slot);
int32_t DSP_GetBmpFormat(int32_t slot);
void* DSP_GetBmpImage(int32_t slot);
void* DSP_GetBmpRecordImage(BmpSlot* record);
int32_t DSP_LoadImageRecord(BmpSlot* record, int32_t format, const char* name, const char* folder);
int32_t DSP_LoadBmp(int32_t slot, int32_t format, const char* name, const char* tone, int32_t level,
                    const char* folder);
int32_t DSP_LoadBmpEx(int32_t slot, int32_t format, const char* name, const char* tone, int32_t level,
                      int32_t r, int32_t g, int32_t b, int32_t mode, int32_t flags, const char* folder);
int32_t DSP_ConvertBmp(int32_t slot, int32_t to);
int32_t DSP_ConvertBmpAll(int32_t to);
void DSP_CopyBmp(int32_t dst, int32_t src);
void DSP_CopyBmpTone(int32_t dst, int32_t src, const char* tone, int32_t level, int32_t r, int32_t g,
                     int32_t b);
// The record's pixel buffers stay the caller's.
void DSP_RestoreBmp(int32_t slot, const BmpSlot& record);
int32_t DSP_ToneBmp(int32_t slot, const char* tone, int32_t level);
// Wraps outside pixels (16, 24 or 32 bits; anything else an 8-bit image with the palette).
void DSP_BindBmp(int32_t slot, void* pixels, int32_t w, int32_t h, int32_t bits, uint8_t* palette);
void DSP_SetRenderBmp(int32_t slot);
void DSP_ResetRenderBmp();
int32_t DSP_GetRenderBmp();
void DSP_RenderToBmp(int32_t slot, int32_t bits);
void DSP_CaptureScreen(int32_t slot, int32_t bits);
// The pending capture's slot, or -1.
int32_t DSP_PendingCapture();

// ---- texts and debug items --------------------------------------------------------------------------

DspText* DSP_TextRecord(int32_t text);
DebugItem* DSP_DebugItemRecord(int32_t item);

void DSP_SetText(int32_t text, int32_t layer, int32_t font, int32_t visible, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
char* DSP_AddText(int32_t text, const char* string);
void DSP_FormatText(int32_t text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void DSP_ResetText(int32_t text);
void DSP_DrawTextToBmp(int32_t text, int32_t slot, int32_t depth);
int32_t DSP_MeasureText(int32_t text);
void DSP_GetTextExtent(int32_t text, int32_t* w, int32_t* h, int32_t last);
int32_t DSP_ConvertTextBuffer(int32_t text, char* out);
void DSP_SetTextDisp(int32_t text, int32_t visible);
void DSP_SetTextLayer(int32_t text, int32_t layer);
void DSP_SetTextOwnBright(int32_t text, int32_t flag);
void DSP_SetTextStyle(int32_t text, int32_t style);
void DSP_SetTextAlpha(int32_t text, int32_t alpha);
void DSP_SetTextEffect(int32_t text, int32_t effect);
void DSP_SetTextLength(int32_t text, int32_t length);
void DSP_SetTextSolidLength(int32_t text, int32_t length);
void DSP_SetTextBox(int32_t text, int32_t x, int32_t y, int32_t columns, int32_t rows);
void DSP_SetTextPos(int32_t text, int32_t x, int32_t y);
void DSP_SetTextSpacing(int32_t text, int32_t charGap, int32_t lineGap);
void DSP_SetTextClip(int32_t text, int32_t x, int32_t y, int32_t w, int32_t h);
int32_t DSP_GetTextDisp(int32_t text);
int32_t DSP_GetTextLayer(int32_t text);
int32_t DSP_GetTextOwnBright(int32_t text);
int32_t DSP_GetTextStyle(int32_t text);
int32_t DSP_GetTextAlpha(int32_t text);
int32_t DSP_GetTextEffect(int32_t text);
char* DSP_GetTextBuffer(int32_t text);
int32_t DSP_GetTextLength(int32_t text);
void DSP_GetTextPos(int32_t text, int32_t* x, int32_t* y);
// Cuts to at most maxBytes without splitting a two-byte character (a byte >= 0x80 starts one); returns the
// bytes kept.
size_t DSP_CutCodePage(const char* text, size_t length, size_t maxBytes);

void DSP_SetDebugItem(int32_t item, int32_t visible, int32_t isString, int32_t value, const char* text);
void DSP_ResetDebugItem(int32_t item);
void DSP_SetDebugItemDisp(int32_t item, int32_t visible);
void DSP_SetDebugItemPos(int32_t item, int32_t x, int32_t y);
void DSP_SetDebugItemNumber(int32_t item, int32_t value);
void DSP_SetDebugItemString(int32_t item, const char* text);
