// Picture files: BMP (8, 24 and 32 bits, with the engine's alpha-and-trim convention), uncompressed TGA
// (8, 24, 32 bits) and scrambled BJR pictures, decoded into the image records.
//
// Files are outside data: one BMP and one TGA header parser check every offset, size and count against
// the bytes the file holds before anything is allocated or read, and every entry point goes through them.
// A refused file shows "%sの読み込みに失敗しました" and loads nothing.
//
// The engine's convention: bfReserved1 != 0 marks a cut-out of a larger logical picture, with the logical
// width/height in the high 16 bits and the trim x/y in the low 16 bits of biX/YPelsPerMeter. A 32-bit file
// then holds straight (not premultiplied) alpha in its fourth bytes; an 8-bit file holds an alpha plane
// after its pixel rows (same stride and order).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/shell/images/img.h"
#include "engine/shell/images/slot.h"

// ---- headers --------------------------------------------------------------------------------------

// A BMP header that passed the checks: bfOffBits in 54..size, 0 < width <= IMG_MAX_SIDE, height not 0
// and |height| <= IMG_MAX_SIDE, and rows stored plainly: no compression, or for 16- and 32-bit files bit
// fields (a 32-bit file's in the standard layout, red 0xFF0000, green 0xFF00, blue 0xFF).
struct BmpHeader {
    uint16_t reserved1 = 0; // bfReserved1: non-zero = alpha and trim fields
    uint32_t offBits = 0;   // start of the pixel rows
    int32_t width = 0;
    int32_t height = 0;      // always positive
    int32_t bottomUp = 0;    // 1 when the file stores its bottom row first (biHeight > 0)
    int32_t bitCount = 0;    // biBitCount as stored
    uint32_t xPels = 0;      // biXPelsPerMeter
    uint32_t yPels = 0;      // biYPelsPerMeter
    uint32_t paletteAt = 0;  // the palette block: after the info header (54 for the 40-byte one)
    uint32_t paletteLen = 0; // bfOffBits - paletteAt: the palette block of an 8-bit file
    size_t stride = 0;       // bytes of one stored row (0 for depths other than 8, 16, 24, 32)
};

// Bytes of one stored row, padded to a multiple of 4 (0 for an unknown depth).
size_t IMG_BmpStride(int32_t width, int32_t bitCount);

// Parses the fixed header fields. 1 when they pass the checks above, else 0. Depth and row data are not
// checked here (see IMG_BmpRowsFit).
int IMG_ParseBmpHeader(const uint8_t* file, size_t size, BmpHeader* h);
// 1 when the file holds `planes` planes of height x stride bytes from bfOffBits (2 for an 8-bit file with
// its alpha plane); 0 for a depth without a stride.
int IMG_BmpRowsFit(const BmpHeader& h, size_t size, int planes);

// Reads an 18-byte TGA header and finds the pixels and colour map, refusing compressed types (9, 10),
// depths other than 8, 24 and 32, a side of 0 or above IMG_MAX_SIDE, and a map or pixels past the end.
// pal: for 24-bit map entries a 256-entry module palette (R, G, B, 255 with swap, else B, G, R, 255; valid
// until the next TGA is read), for other entry sizes the 4-byte entries in the file image itself, bytes 0
// and 2 exchanged when swap is set (alpha = 1). palnum is the map length as stored (only its first 256
// entries are palette entries). Returns file, or nullptr when refused.
uint8_t* IMG_ReadTgaHeader(uint8_t* file, size_t size, uint8_t** bmp, uint8_t** pal, int* palnum, int* srcw,
                           int* srch, int* bpp, int* alpha, int* hrev, int swap);

// ---- row decoders ---------------------------------------------------------------------------------
// Each writes into a record whose size is set and whose pixels are allocated, reading the stored rows at
// the file's stride (the caller has checked with IMG_BmpRowsFit that the file holds them); bottomUp puts
// the first stored row last. 8-bit decoders take data at the palette block (BmpHeader::paletteAt) and the
// palette length; pixels follow it. Return 1, or 0 when the record has no pixels.

int IMG_DecodeBmp8(BmpB* dst, const uint8_t* data, int bottomUp, int withAlpha, int palLen);
int IMG_DecodeBmp24(BmpF* dst, const uint8_t* data, int bottomUp);
// Rows and bytes unscrambled with the name as key; the stored row order is ignored.
int IMG_DecodeBjr(BmpF* dst, const uint8_t* data, int bottomUp, const char* name);
int IMG_DecodeBmp32(BmpT* dst, const uint8_t* data, int bottomUp);
// The fourth byte is 255: the picture is opaque.
int IMG_DecodeBmp24ToT(BmpT* dst, const uint8_t* data, int bottomUp);
// Each pixel is its palette entry; with alpha (M[a][B], M[a][G], M[a][R], a), M the weight table.
int IMG_DecodeBmp8ToT(BmpT* dst, const uint8_t* data, int bottomUp, int withAlpha, int palLen);
int IMG_DecodeBmp8ToF(BmpF* dst, const uint8_t* data, int bottomUp, int palLen);
// Fills an alpha plane from the A bytes (allocated when the record has none).
int IMG_DecodeBmp32ToH(BmpH* dst, const uint8_t* data, int bottomUp);
int IMG_DecodeBmp24ToH(BmpH* dst, const uint8_t* data, int bottomUp);
int IMG_DecodeBmp8ToH(BmpH* dst, const uint8_t* data, int bottomUp, int withAlpha, int palLen);

// ---- loading --------------------------------------------------------------------------------------

// Loads name from dir (none: the graphics folder) through the data lookup into the slot, keeping the
// file's depth: 8-bit -> B, 24-bit (and .bjr) -> F, 32-bit -> T (alpha flag 1), TGA by extension, ".bbm"
// refused silently. The slot's records are freed first. 1 when an image was decoded, else 0; a 16-bit or
// odd-depth BMP leaves the slot in use with no image.
int IMG_LoadImage(const char* name, BmpSlot* slot, const char* dir);

// Fixed-format loaders through the data lookup (dir none: the graphics folder). Outputs may be null.
int IMG_LoadBmpAsT(const char* name, BmpT* rec, int* trimX, int* trimY, int* logicalW, int* logicalH,
                   int* alpha, const char* dir);
int IMG_LoadBmpAsF(const char* name, BmpF* rec, int* trimX, int* trimY, int* logicalW, int* logicalH,
                   const char* dir);
int IMG_LoadBmpAsH(const char* name, BmpH* rec, int* trimX, int* trimY, int* logicalW, int* logicalH,
                   int* alpha, const char* dir);
int IMG_LoadBmpAsB(const char* name, BmpB* rec, int* trimX, int* trimY, int* logicalW, int* logicalH,
                   int* alpha, const char* dir);

// Plain readers of one depth by path. 1, or 0 (missing file, another depth, refused file).
int IMG_ReadBmp32T(const char* path, BmpT* rec);
int IMG_ReadBmp24T(const char* path, BmpT* rec);
int IMG_ReadBmp8T(const char* path, BmpT* rec);
int IMG_ReadBmp24F(const char* path, BmpF* rec);
int IMG_ReadBmp8F(const char* path, BmpF* rec);
int IMG_ReadBmp32H(const char* path, BmpH* rec);
int IMG_ReadBmp24H(const char* path, BmpH* rec);
int IMG_ReadBmp16H(const char* path, BmpH* rec);
int IMG_ReadBmp8H(const char* path, BmpH* rec);
// With an alpha plane when bfReserved1 != 0; is256 (may be null): the palette block is exactly 256 bytes.
int IMG_LoadBmpB(const char* path, BmpB* rec, int* is256);
int IMG_ReadBmp8B(const char* path, BmpB* rec);

// biBitCount of a picture in the graphics folder, or of a file by path; 0 when not found or too short.
int IMG_GetBmpDepth(const char* name);
int IMG_GetBmpFileDepth(const char* path);
