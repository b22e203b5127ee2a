// Image records: creation, deep copies, freeing and borrowed buffers; the 16-bit layout.
#include "engine/shell/images/img.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include "engine/shell/services/dbg.h"

namespace {

// Zero-filled allocation; nullptr when it cannot be had (or n is 0).
template <typename T> T* AllocZero(size_t n) {
    // calloc may return a non-null pointer for zero elements, so zero is answered here and null
    // stays the one sign of failure.
    if (n == 0) return nullptr;
    return static_cast<T*>(std::calloc(n, sizeof(T)));
}

// A side is accepted when 1..IMG_MAX_SIDE.
bool SizeOk(const char* fn, int width, int height) {
    // The upper bound also keeps the byte counts small: the largest image, 16384 x 16384 x 4
    // bytes, is 2^30 and fits a 32-bit size_t.
    if (width > 0 && height > 0 && width <= IMG_MAX_SIDE && height <= IMG_MAX_SIDE) return true;
    DBG_Print("%s: image size %d x %d refused\n", fn, width, height);
    return false;
}

void ReportNoMemory(const char* fn, int width, int height) {
    DBG_Print("%s: no memory for an image of %d x %d\n", fn, width, height);
}

// Releases (or, when borrowed, detaches) a buffer.
template <typename T> void Drop(T*& p, bool borrowed) {
    // free accepts null, so dropping an empty record does nothing. The pointer is taken by
    // reference and nulled, which makes a second free of the same record harmless.
    if (!borrowed) std::free(p);
    p = nullptr;
}

// Starts as the 5-5-5 layout, the same values as kLayouts[0] with the combined masks worked out
// (0x7C00 | 0x001F = 0x7C1F), so packing works before IMG_SetFormatH is first called.
FormatH g_formatH = {0, 31, 31,     31,     3,      3,      3,           10,
                     5, 0,  0x7C00, 0x03E0, 0x001F, 0x7C1F, 0x7C1F03E0u, 0x03E07C1Fu};

} // namespace

// A read-only view of the same object, so the packing helpers see a new layout as soon as
// IMG_SetFormatH has written it.
const FormatH& FmtH = g_formatH;

// ---- moves and destruction --------------------------------------------------------------------------

// A move takes the buffers (and the borrowed mark) and leaves the source an empty record; a move constructor
// is a move into an empty record.
BmpT::BmpT(BmpT&& o) noexcept {
    *this = std::move(o);
}
BmpT& BmpT::operator=(BmpT&& o) noexcept {
    // Without this test a self-move would free the buffers it is about to take.
    if (this != &o) {
        // The old buffers must go before pixels is overwritten, or the last pointer to them would
        // be lost.
        IMG_FreeT(this);
        pixels = std::exchange(o.pixels, nullptr);
        width = std::exchange(o.width, 0);
        height = std::exchange(o.height, 0);
        // The mark has to travel with the pointer: a target left unmarked would call free on
        // pixels that belong to someone else.
        borrowed = std::exchange(o.borrowed, false);
    }
    return *this;
}
BmpT::~BmpT() {
    IMG_FreeT(this);
}

BmpF::BmpF(BmpF&& o) noexcept {
    *this = std::move(o);
}
BmpF& BmpF::operator=(BmpF&& o) noexcept {
    if (this != &o) {
        IMG_FreeF(this);
        pixels = std::exchange(o.pixels, nullptr);
        width = std::exchange(o.width, 0);
        height = std::exchange(o.height, 0);
        borrowed = std::exchange(o.borrowed, false);
    }
    return *this;
}
BmpF::~BmpF() {
    IMG_FreeF(this);
}

BmpH::BmpH(BmpH&& o) noexcept {
    *this = std::move(o);
}
BmpH& BmpH::operator=(BmpH&& o) noexcept {
    if (this != &o) {
        IMG_FreeH(this);
        pixels = std::exchange(o.pixels, nullptr);
        // One borrowed mark covers both planes, so pixels and alpha must change hands together.
        alpha = std::exchange(o.alpha, nullptr);
        width = std::exchange(o.width, 0);
        height = std::exchange(o.height, 0);
        borrowed = std::exchange(o.borrowed, false);
    }
    return *this;
}
BmpH::~BmpH() {
    IMG_FreeH(this);
}

BmpB::BmpB(BmpB&& o) noexcept {
    *this = std::move(o);
}
BmpB& BmpB::operator=(BmpB&& o) noexcept {
    if (this != &o) {
        IMG_FreeB(this);
        pixels = std::exchange(o.pixels, nullptr);
        alpha = std::exchange(o.alpha, nullptr);
        palette = std::exchange(o.palette, nullptr);
        width = std::exchange(o.width, 0);
        height = std::exchange(o.height, 0);
        borrowed = std::exchange(o.borrowed, false);
    }
    return *this;
}
BmpB::~BmpB() {
    IMG_FreeB(this);
}

// ---- free -------------------------------------------------------------------------------------------

BmpT* IMG_FreeT(BmpT* bmp) {
    // Drop reads the borrowed mark, so the mark may be reset only after the buffers are gone.
    Drop(bmp->pixels, bmp->borrowed);
    bmp->width = bmp->height = 0;
    bmp->borrowed = false;
    return bmp;
}

BmpF* IMG_FreeF(BmpF* bmp) {
    Drop(bmp->pixels, bmp->borrowed);
    bmp->width = bmp->height = 0;
    bmp->borrowed = false;
    return bmp;
}

BmpH* IMG_FreeH(BmpH* bmp) {
    Drop(bmp->pixels, bmp->borrowed);
    Drop(bmp->alpha, bmp->borrowed);
    bmp->width = bmp->height = 0;
    bmp->borrowed = false;
    return bmp;
}

BmpB* IMG_FreeB(BmpB* bmp) {
    Drop(bmp->pixels, bmp->borrowed);
    Drop(bmp->alpha, bmp->borrowed);
    // The palette follows the same mark as the two planes; a record cannot own one buffer and
    // borrow another.
    Drop(bmp->palette, bmp->borrowed);
    bmp->width = bmp->height = 0;
    bmp->borrowed = false;
    return bmp;
}

// ---- create -----------------------------------------------------------------------------------------

int IMG_CreateT(BmpT* bmp, int width, int height) {
    // The old picture is released before the size is checked, so it is lost even when the call
    // then fails.
    IMG_FreeT(bmp);
    if (!SizeOk("IMG_CreateT", width, height)) return 0;
    bmp->pixels = AllocZero<uint8_t>(size_t(width) * size_t(height) * 4);
    if (!bmp->pixels) {
        ReportNoMemory("IMG_CreateT", width, height);
        return 0;
    }
    // The size is stored once the allocation has succeeded, so an empty record never shows a size
    // without pixels.
    bmp->width = width;
    bmp->height = height;
    return 1;
}

int IMG_CreateF(BmpF* bmp, int width, int height) {
    IMG_FreeF(bmp);
    if (!SizeOk("IMG_CreateF", width, height)) return 0;
    bmp->pixels = AllocZero<uint8_t>(size_t(width) * size_t(height) * 3);
    if (!bmp->pixels) {
        ReportNoMemory("IMG_CreateF", width, height);
        return 0;
    }
    bmp->width = width;
    bmp->height = height;
    return 1;
}

int IMG_CreateH(BmpH* bmp, int width, int height, int withAlpha) {
    IMG_FreeH(bmp);
    if (!SizeOk("IMG_CreateH", width, height)) return 0;
    const size_t n = size_t(width) * size_t(height);
    bmp->pixels = AllocZero<uint16_t>(n);
    if (bmp->pixels && withAlpha) bmp->alpha = AllocZero<uint8_t>(n);
    if (!bmp->pixels || (withAlpha && !bmp->alpha)) {
        // When pixels were allocated but alpha was not, this releases the pixels, so no half-built
        // record is left.
        IMG_FreeH(bmp);
        ReportNoMemory("IMG_CreateH", width, height);
        return 0;
    }
    bmp->width = width;
    bmp->height = height;
    return 1;
}

int IMG_CreateB(BmpB* bmp, int width, int height, int withAlpha) {
    IMG_FreeB(bmp);
    if (!SizeOk("IMG_CreateB", width, height)) return 0;
    const size_t n = size_t(width) * size_t(height);
    bmp->pixels = AllocZero<uint8_t>(n);
    // 256 entries of 4 bytes, allocated in full whatever number of colours a file brings.
    bmp->palette = AllocZero<uint8_t>(1024);
    if (withAlpha) bmp->alpha = AllocZero<uint8_t>(n);
    // The three allocations are tried first and judged together; IMG_FreeB copes with whichever of
    // them are null.
    if (!bmp->pixels || !bmp->palette || (withAlpha && !bmp->alpha)) {
        IMG_FreeB(bmp);
        ReportNoMemory("IMG_CreateB", width, height);
        return 0;
    }
    bmp->width = width;
    bmp->height = height;
    return 1;
}

// ---- copy -------------------------------------------------------------------------------------------

int IMG_CopyT(BmpT* dst, const BmpT* src) {
    // IMG_CreateT would free the source's pixels if both were the same record, so this case
    // returns early and reports whether there is a picture.
    if (dst == src) return src->pixels != nullptr;
    if (!src->pixels) {
        IMG_FreeT(dst);
        return 0;
    }
    // The target gets buffers of its own even when the source is borrowed, so a copy outlives the
    // pixels the source wraps.
    if (!IMG_CreateT(dst, src->width, src->height)) return 0;
    std::memcpy(dst->pixels, src->pixels, IMG_SizeT(src));
    return 1;
}

int IMG_CopyF(BmpF* dst, const BmpF* src) {
    if (dst == src) return src->pixels != nullptr;
    if (!src->pixels) {
        IMG_FreeF(dst);
        return 0;
    }
    if (!IMG_CreateF(dst, src->width, src->height)) return 0;
    std::memcpy(dst->pixels, src->pixels, IMG_SizeF(src));
    return 1;
}

int IMG_CopyH(BmpH* dst, const BmpH* src) {
    if (dst == src) return src->pixels != nullptr;
    if (!src->pixels) {
        IMG_FreeH(dst);
        return 0;
    }
    if (!IMG_CreateH(dst, src->width, src->height, src->alpha != nullptr)) return 0;
    const size_t n = IMG_PixelsH(src);
    // n counts pixels, and a 16-bit pixel takes two bytes; the alpha plane below takes one byte a
    // pixel and uses n as it is.
    std::memcpy(dst->pixels, src->pixels, n * sizeof(uint16_t));
    if (src->alpha) std::memcpy(dst->alpha, src->alpha, n);
    return 1;
}

int IMG_CopyB(BmpB* dst, const BmpB* src) {
    if (dst == src) return src->pixels != nullptr;
    if (!src->pixels) {
        IMG_FreeB(dst);
        return 0;
    }
    if (!IMG_CreateB(dst, src->width, src->height, src->alpha != nullptr)) return 0;
    const size_t n = IMG_PixelsB(src);
    std::memcpy(dst->pixels, src->pixels, n);
    if (src->alpha) std::memcpy(dst->alpha, src->alpha, n);
    // A source without a palette leaves the zero-filled one from IMG_CreateB in place.
    if (src->palette) std::memcpy(dst->palette, src->palette, 1024);
    return 1;
}

// ---- borrowed buffers -------------------------------------------------------------------------------

int IMG_BorrowT(BmpT* bmp, uint8_t* pixels, int width, int height) {
    // The record is freed first, so pixels must not be a buffer this same record owns.
    IMG_FreeT(bmp);
    // Null pixels are refused without a debug line, because the test ends before SizeOk runs.
    if (!pixels || !SizeOk("IMG_BorrowT", width, height)) return 0;
    // The pointer is kept as given and no length is known, so the caller must supply width *
    // height * 4 bytes and keep them alive while the record is in use.
    bmp->pixels = pixels;
    bmp->width = width;
    bmp->height = height;
    bmp->borrowed = true;
    return 1;
}

int IMG_BorrowF(BmpF* bmp, uint8_t* pixels, int width, int height) {
    IMG_FreeF(bmp);
    if (!pixels || !SizeOk("IMG_BorrowF", width, height)) return 0;
    bmp->pixels = pixels;
    bmp->width = width;
    bmp->height = height;
    bmp->borrowed = true;
    return 1;
}

int IMG_BorrowH(BmpH* bmp, uint16_t* pixels, uint8_t* alpha, int width, int height) {
    IMG_FreeH(bmp);
    if (!pixels || !SizeOk("IMG_BorrowH", width, height)) return 0;
    bmp->pixels = pixels;
    // Null is allowed here and means a record without an alpha plane.
    bmp->alpha = alpha;
    bmp->width = width;
    bmp->height = height;
    bmp->borrowed = true;
    return 1;
}

int IMG_BorrowB(BmpB* bmp, uint8_t* pixels, uint8_t* alpha, uint8_t* palette, int width, int height) {
    IMG_FreeB(bmp);
    // The palette is required because the pixels are indices into it; a null alpha is accepted.
    if (!pixels || !palette || !SizeOk("IMG_BorrowB", width, height)) return 0;
    bmp->pixels = pixels;
    bmp->alpha = alpha;
    bmp->palette = palette;
    bmp->width = width;
    bmp->height = height;
    bmp->borrowed = true;
    return 1;
}

// ---- the 16-bit layout ------------------------------------------------------------------------------

int IMG_SetFormatH(uint8_t kind) {
    struct Layout {
        uint8_t max[3], loss[3], pos[3];
        uint16_t mask[3];
    };
    static const Layout kLayouts[3] = {
        {{31, 31, 31}, {3, 3, 3}, {10, 5, 0}, {0x7C00, 0x03E0, 0x001F}},
        {{31, 63, 31}, {3, 2, 3}, {11, 5, 0}, {0xF800, 0x07E0, 0x001F}},
        {{15, 15, 15}, {4, 4, 4}, {8, 4, 0}, {0x0F00, 0x00F0, 0x000F}},
    };
    FormatH& f = g_formatH;
    // Pixels already packed in BmpH records are not converted. Choose the layout before such
    // pictures are loaded, or they will be unpacked with the wrong masks.
    f.kind = kind;
    if (kind < 3) {
        const Layout& l = kLayouts[kind];
        f.maxR = l.max[0], f.maxG = l.max[1], f.maxB = l.max[2];
        f.lossR = l.loss[0], f.lossG = l.loss[1], f.lossB = l.loss[2];
        f.posR = l.pos[0], f.posG = l.pos[1], f.posB = l.pos[2];
        f.maskR = l.mask[0], f.maskG = l.mask[1], f.maskB = l.mask[2];
    }
    // Derived from the channel masks for every kind. For 5-6-5, 0xF800 | 0x001F gives maskRB
    // 0xF81F, and from it come maskRB_G 0xF81F07E0 and maskG_RB 0x07E0F81F.
    f.maskRB = uint32_t(f.maskR) | uint32_t(f.maskB);
    f.maskRB_G = (f.maskRB << 16) | f.maskG;
    f.maskG_RB = (uint32_t(f.maskG) << 16) | f.maskRB;
    return 1;
}
