// BMP writers for the image records and the tools that make the engine's own picture conventions: 32-bit
// and 8-bit pictures with alpha (and optional cut to the alpha's bounding box) composed from a colour
// picture and a grey mask, and the writer of scrambled BJR pictures. Every file is written whole, so a
// failure leaves any old file as it was.
#pragma once

#include "engine/shell/images/img.h"

// 32-bit top-down, 24-bit bottom-up (2880 pixels per metre), 8-bit top-down with its 1024-byte palette.
// 1 written, 0 when the record has no pixels or the file cannot be written.
int IMG_SaveBmpT(const char* path, const BmpT* bmp);
int IMG_SaveBmpF(const char* path, const BmpF* bmp);
int IMG_SaveBmpB(const char* path, const BmpB* bmp);

// Result codes of the tools.
enum ImgToolResult : int {
    IMG_TOOL_OK = 0,
    IMG_TOOL_MASK_MISSING = 1, // the BJR writer: source missing
    IMG_TOOL_MASK_UNREADABLE = 2,
    IMG_TOOL_MASK_NOT_24 = 3,
    IMG_TOOL_MASK_EMPTY = 4, // cut asked for, but no pixel of the mask has alpha
    IMG_TOOL_COLOUR_MISSING = 5,
    IMG_TOOL_COLOUR_UNREADABLE = 6,
    IMG_TOOL_COLOUR_MISMATCH = 7,
    IMG_TOOL_OUTPUT_CREATE = 10,
    IMG_TOOL_OUTPUT_WRITE = 11,
    IMG_TOOL_BJR_OUTPUT_CREATE = 11,
};

// A 32-bit picture with alpha from a 24-bit colour picture and a 24-bit mask (alpha = the mask's blue
// byte). threshold: alpha below 8 -> 0, above 248 -> 255. premultiply without straight: colour * alpha >> 8
// (alpha 255 kept); otherwise colour kept, black where alpha is 0. cut: only the alpha's bounding box is
// written, with the trim fields.
int IMG_ComposeAlphaBmp(const char* colourPath, const char* maskPath, const char* outPath, int premultiply,
                        int straight, int threshold, int cut);
// The same for an 8-bit colour picture: its palette and rows, then an alpha plane. With threshold, pixels
// of alpha 0 take colour index 0.
int IMG_ComposeAlphaBmp8(const char* colourPath, const char* maskPath, const char* outPath, int threshold,
                         int cut);
// Reads "folder\source" (24-bit) and writes it scrambled with the key name as "folder\key" (top-down).
// 0 written, 1 source missing, 2 unreadable, 3 not 24-bit, 11 output not written.
int IMG_WriteBjr(const char* keyName, const char* sourceName, const char* folder);
