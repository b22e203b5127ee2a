// Image records: the four in-memory picture formats every loader produces and every blitter reads and
// writes, and the process-wide 16-bit pixel layout.
//
// Pixels are flat, top-down and gap-free: pixel (x, y) is element y * width + x. Buffers are zero-filled
// and owned by the record, except when the record wraps pixels it does not own (borrowed, e.g. movie
// frames): free, create and copy into such a record detach instead of freeing. A record is empty (sizes 0,
// no buffers) when default-constructed. A side of 0 or below, or above IMG_MAX_SIDE, or a failed allocation
// leaves the record empty, which every drawer treats as nothing to draw. Records cannot be copied by
// assignment; IMG_Copy* copies deeply. Moving transfers the buffers and leaves the source empty.
#pragma once

#include <cstddef>
#include <cstdint>

// Largest width or height a record accepts.
constexpr int IMG_MAX_SIDE = 16384;

// 32-bit pixels: B, G, R, A (colour premultiplied by A when drawn through its alpha).
struct BmpT {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool borrowed = false;

    BmpT() = default;
    BmpT(const BmpT&) = delete;
    BmpT& operator=(const BmpT&) = delete;
    BmpT(BmpT&& o) noexcept;
    BmpT& operator=(BmpT&& o) noexcept;
    ~BmpT();
};

// 24-bit pixels: B, G, R.
struct BmpF {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool borrowed = false;

    BmpF() = default;
    BmpF(const BmpF&) = delete;
    BmpF& operator=(const BmpF&) = delete;
    BmpF(BmpF&& o) noexcept;
    BmpF& operator=(BmpF&& o) noexcept;
    ~BmpF();
};

// 16-bit pixels in the current FormatH layout, with an optional alpha plane (one byte a pixel).
struct BmpH {
    uint16_t* pixels = nullptr;
    uint8_t* alpha = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool borrowed = false;

    BmpH() = default;
    BmpH(const BmpH&) = delete;
    BmpH& operator=(const BmpH&) = delete;
    BmpH(BmpH&& o) noexcept;
    BmpH& operator=(BmpH&& o) noexcept;
    ~BmpH();
};

// 8-bit palette indices with an optional alpha plane and a 1024-byte palette (256 x B, G, R, fourth byte).
struct BmpB {
    uint8_t* pixels = nullptr;
    uint8_t* alpha = nullptr;
    uint8_t* palette = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool borrowed = false;

    BmpB() = default;
    BmpB(const BmpB&) = delete;
    BmpB& operator=(const BmpB&) = delete;
    BmpB(BmpB&& o) noexcept;
    BmpB& operator=(BmpB&& o) noexcept;
    ~BmpB();
};

// Bytes of one image's pixel buffer (0 for an empty record).
inline size_t IMG_SizeT(const BmpT* b) {
    return size_t(b->width) * size_t(b->height) * 4;
}
inline size_t IMG_SizeF(const BmpF* b) {
    return size_t(b->width) * size_t(b->height) * 3;
}
inline size_t IMG_PixelsH(const BmpH* b) {
    return size_t(b->width) * size_t(b->height);
}
inline size_t IMG_PixelsB(const BmpB* b) {
    return size_t(b->width) * size_t(b->height);
}

// Create: free what the record holds, store the size, allocate zero-filled buffers. 1, or 0 (record
// empty, debug line) for a refused size or a failed allocation.
int IMG_CreateT(BmpT* bmp, int width, int height);
int IMG_CreateF(BmpF* bmp, int width, int height);
int IMG_CreateH(BmpH* bmp, int width, int height, int withAlpha);
int IMG_CreateB(BmpB* bmp, int width, int height, int withAlpha);

// Copy: create the target with the source's size (and alpha plane exactly when the source has one), then
// copy every buffer. Copying a record into itself does nothing. 1, or 0 when the target stays empty.
int IMG_CopyT(BmpT* dst, const BmpT* src);
int IMG_CopyF(BmpF* dst, const BmpF* src);
int IMG_CopyH(BmpH* dst, const BmpH* src);
int IMG_CopyB(BmpB* dst, const BmpB* src);

// Free: release (or, for a borrowed record, detach) every buffer, set the sizes to 0; returns the record.
BmpT* IMG_FreeT(BmpT* bmp);
BmpF* IMG_FreeF(BmpF* bmp);
BmpH* IMG_FreeH(BmpH* bmp);
BmpB* IMG_FreeB(BmpB* bmp);

// Wrap pixels owned elsewhere (after freeing what the record holds); the record is marked borrowed and
// never frees them. Sizes are checked as for create; a refused size leaves the record empty (returns 0).
int IMG_BorrowT(BmpT* bmp, uint8_t* pixels, int width, int height);
int IMG_BorrowF(BmpF* bmp, uint8_t* pixels, int width, int height);
int IMG_BorrowH(BmpH* bmp, uint16_t* pixels, uint8_t* alpha, int width, int height);
int IMG_BorrowB(BmpB* bmp, uint8_t* pixels, uint8_t* alpha, uint8_t* palette, int width, int height);

// ---- the 16-bit layout ----------------------------------------------------------------------------

struct FormatH {
    uint8_t kind;                // 0 = 5-5-5, 1 = 5-6-5, 2 = 4-4-4
    uint8_t maxR, maxG, maxB;    // largest channel value in a packed pixel
    uint8_t lossR, lossG, lossB; // right shift reducing an 8-bit channel to its packed width
    uint8_t posR, posG, posB;    // bit position of each channel's lowest bit
    uint16_t maskR, maskG, maskB;
    uint32_t maskRB;   // maskR | maskB
    uint32_t maskRB_G; // (maskRB << 16) | maskG: two pixels in one word, R and B high, G low
    uint32_t maskG_RB; // (maskG << 16) | maskRB: G high, R and B low
};

// The current layout (5-5-5 until IMG_SetFormatH changes it). Written only by IMG_SetFormatH.
extern const FormatH& FmtH;

// Stores kind; for 0, 1 or 2 sets the channel values of that layout; any other kind keeps the channel
// values. Recomputes the combined masks. Returns 1.
int IMG_SetFormatH(uint8_t kind);

// Packs 8-bit channels into a pixel of the current layout: ((c >> loss) << position).
inline uint16_t IMG_PackH(int r, int g, int b) {
    return uint16_t((((r & 0xFF) >> FmtH.lossR) << FmtH.posR) | (((g & 0xFF) >> FmtH.lossG) << FmtH.posG) |
                    (((b & 0xFF) >> FmtH.lossB) << FmtH.posB));
}
// Unpacks one channel of a pixel to 8 bits: ((pixel & mask) >> position) << loss.
inline uint8_t IMG_UnpackR(uint16_t px) {
    return uint8_t(((px & FmtH.maskR) >> FmtH.posR) << FmtH.lossR);
}
inline uint8_t IMG_UnpackG(uint16_t px) {
    return uint8_t(((px & FmtH.maskG) >> FmtH.posG) << FmtH.lossG);
}
inline uint8_t IMG_UnpackB(uint16_t px) {
    return uint8_t(((px & FmtH.maskB) >> FmtH.posB) << FmtH.lossB);
}
inline void IMG_UnpackH(uint16_t px, uint8_t* r, uint8_t* g, uint8_t* b) {
    *r = IMG_UnpackR(px);
    *g = IMG_UnpackG(px);
    *b = IMG_UnpackB(px);
}
