// Bitmap fonts: the table of loaded sizes, loading and freeing font files, and drawing one character or a
// plain string onto a 16-, 24- or 32-bit image with the per-depth glyph blenders.
//
// A font is one ".fd" file of 4-bit glyphs per size and style variant, with an optional ".fk" file of the
// same glyphs widened by an outline, read as darkness (the dark rim of text on the 24-bit frame). The
// layout of both files is in glyphmap.h.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/display/clip.h"
#include "engine/script/text/glyphmap.h"
#include "engine/shell/datafiles/fil.h"
#include "engine/shell/services/test_reset.h"

struct BmpF;
struct BmpH;
struct BmpT;

constexpr int FNT_SLOT_COUNT = 8;

// One loaded size. A slot with size 0 is free.
struct FontSlot {
    FilBuffer glyphs; // the whole ".fd" file
    int32_t variant = 0;
    int32_t size = 0;
    int32_t outline = 0; // outline width o from the ".fk" header (0 without one)
    FilBuffer outlined;  // the whole ".fk" file (empty without one)
};

// The table, for tests and diagnostics.
const FontSlot& FNT_Slot(int index);

// Folder and archive base name the fonts are read from.
void FNT_SetFontArchive(const char* folder);
// Loads "fontSS.fdV" (and "fontSS.fkV" when it exists) into the slot holding this size or the first free
// slot; nothing when all eight hold other sizes or size <= 0. A ".fd" shorter than its layout, or one that
// cannot be read, leaves the slot free; a ".fk" with a negative width or shorter than its layout is not
// used (the size then has no outlines).
void FNT_LoadFont(int32_t size, int32_t variant);
// Reloads every loaded font size whose variant differs in the message-font variant 0-3.
void FNT_ReloadVariant(int32_t variant);
// Frees every slot of that size.
void FNT_FreeSize(int32_t size);
// Frees all eight font slots.
void FNT_ReleaseAll();
// Frees every loaded font at program end.
void FNT_Term();
// Every slot free, fonts read from "fon" and no draw recorder, as the process starts.
SYS_TEST_RESET(SYS_RESET_BLIT + 90, FNT_ResetModuleForTests);

// Draws one character with its top-left cell corner at (x, y). target is a BmpH, BmpF or BmpT for depth 16,
// 24 or 32; other depths draw nothing. code: a double-byte character's two bytes as a little-endian value
// (first byte low), or a single byte with half 1. clip null: the screen clip box. alpha 0 draws nothing,
// 1-255 translucent, 256 opaque. shadow n > 0 draws the glyph's shadow or outline n pixels down and right.
// Returns 1 when the character is done (drawn, a space, or a depth that draws nothing), 0 when it could not
// be drawn (null target, size not loaded, no glyph).
int32_t FNT_DrawChar(void* target, int32_t depth, int32_t x, int32_t y, int32_t code, int32_t size,
                     const ClipBox* clip, int32_t red, int32_t green, int32_t blue, int32_t alpha,
                     int32_t shadow, int32_t half);
// One FNT_DrawChar call as a recorder sees it (tests of the text renderer).
struct FntDrawCall {
    int32_t depth, x, y, code, size, red, green, blue, alpha, shadow, half;
    bool operator==(const FntDrawCall&) const = default;
};
// Installs (or, with an empty function, removes) a recorder that sees every FNT_DrawChar call before it
// draws, the calls with a null target included.
void FNT_SetDrawRecorder(std::function<void(const FntDrawCall&)> recorder);

// Draws a zero-terminated string without markup: double-byte characters, half-width 0x21-0x7E, and
// newlines; other bytes (the space included) are passed over without moving the pen.
void FNT_DrawString(void* target, int32_t depth, int32_t x, int32_t y, int32_t charGap, int32_t lineGap,
                    const char* text, int32_t size, const ClipBox* clip, int32_t red, int32_t green,
                    int32_t blue, int32_t alpha, int32_t shadow);

// ---- the glyph blenders (FNT_DrawChar's; declared for tests) ----------------------------------------
//
// glyph: the glyph's rows, (width + 1) / 2 bytes each, low nibble left. d: the glyph height; the width is d
// (half 0) or d / 2 (half 1). dark nonzero draws the darkening form (the colour plays no part). Only pixels
// inside the target and the clip box are written; a cell whose clipped part starts on an odd glyph column
// loses that column, and with an odd width left the last column is left out.

// 24-bit, the glyph at its size.
void FNT_DrawGlyphPlain_F(BmpF* target, int32_t x, int32_t y, const uint8_t* glyph, int32_t d, int32_t red,
                          int32_t green, int32_t blue, int32_t alpha, int32_t dark, int32_t half,
                          const ClipBox* clip);
// 24-bit outlined glyph, always darkening; the cell is (d or d/2) + 2o wide and d + 2o high. With an odd
// width the last nibble pair is drawn whole (inside the clip box only).
void FNT_DrawGlyphOutline_F(BmpF* target, int32_t x, int32_t y, const uint8_t* glyph, int32_t d, int32_t o,
                            int32_t alpha, int32_t half, const ClipBox* clip);
// 24-bit, the glyph enlarged twice (each pixel a 2 x 2 block).
void FNT_DrawGlyph_F(BmpF* target, int32_t x, int32_t y, const uint8_t* glyph, int32_t d, int32_t red,
                     int32_t green, int32_t blue, int32_t alpha, int32_t dark, int32_t half,
                     const ClipBox* clip);
// 16-bit, in the current 16-bit layout.
void FNT_DrawGlyph_H(BmpH* target, int32_t x, int32_t y, const uint8_t* glyph, int32_t d, int32_t red,
                     int32_t green, int32_t blue, int32_t alpha, int32_t dark, int32_t half,
                     const ClipBox* clip);
// 32-bit (the fourth byte is left as it is).
void FNT_DrawGlyph_T(BmpT* target, int32_t x, int32_t y, const uint8_t* glyph, int32_t d, int32_t red,
                     int32_t green, int32_t blue, int32_t alpha, int32_t dark, int32_t half,
                     const ClipBox* clip);

// ---- system fonts (no engine flow uses them) --------------------------------------------------------

struct FntGdiFont;
// A fixed-pitch system font of that face (code page 932 bytes), height and weight; null, with the warning
// "フォント作成に失敗しました", when the face or height is unusable. Free with FNT_DeleteGdiFont.
FntGdiFont* FNT_CreateGdiFont(const char* face, int32_t height, int32_t weight);
void FNT_DeleteGdiFont(FntGdiFont* font);
// Writes the character (code / 256 and code % 256 as two bytes when code / 256 is nonzero, else one byte)
// or the text (code page 932) white on black at (x, y) into a 24-bit image. window is unused. Return 1 when
// drawn, 0 otherwise.
int32_t FNT_GdiDrawChar(uintptr_t window, const FntGdiFont* font, BmpF* bitmap, int32_t x, int32_t y,
                        int32_t code);
int32_t FNT_GdiDrawString(uintptr_t window, const FntGdiFont* font, BmpF* bitmap, int32_t x, int32_t y,
                          const char* text);
