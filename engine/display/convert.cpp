// Pixel-format converters. Every loop walks the target's pixels in order; the sizes are checked equal first.
#include "engine/display/convert.h"

#include <cstddef>
#include <cstring>

#include "engine/display/drw.h"
#include "engine/display/tables.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/images/img.h"

// Converts whole images between the four pixel formats, with one function for each ordered pair. A
// conversion first asks Ready for the checks and the pixel count, then walks source and target as
// one unbroken run of that many pixels, so rows carry no padding. Eight-bit sources are read
// through ScreenPalette and eight-bit targets are written through ColorCube. Moves between 16-bit
// and the 24- or 32-bit formats use the lookup tables behind DrwTables, which must be set before
// they run.
uint8_t ScreenPalette[256 * 4] = {};
const uint8_t* ColorCube = nullptr;

// The cube pointer is dropped without freeing the table it pointed at.
void DRW_ResetPaletteForTests() {
    std::memset(ScreenPalette, 0, sizeof ScreenPalette);
    ColorCube = nullptr;
}

namespace {

// Common guards; on success n is the pixel count.
template <class D, class S>
bool Ready(const char* name, const D* dst, const S* src, bool needsCube, size_t* n) {
    // A null record and a record without pixels are treated alike. The count is written after the
    // last check, so callers must not read n when the result is false.
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません[%s]\n", name);
        return false;
    }
    if (!src || !src->pixels) {
        DBG_Print("画像領域がありません[%s]\n", name);
        return false;
    }
    if (dst->width != src->width || dst->height != src->height) {
        DBG_Print("サイズが違います[%s] %dx%d <- %dx%d\n", name, dst->width, dst->height, src->width,
                  src->height);
        return false;
    }
    // A missing cube fails without a debug message, unlike the cases above.
    if (needsCube && !ColorCube) return false;
    *n = size_t(dst->width) * size_t(dst->height);
    return true;
}

// Keeps the top five bits of each channel to form the cube index. For b 255, g 128, r 64 that is 8
// * 1024 + 16 * 32 + 31 = 8735. The cube is not tested here, so callers must have passed needsCube
// as true to Ready.
uint8_t CubeOf(uint8_t b, uint8_t g, uint8_t r) {
    return ColorCube[(r >> 3) * 1024 + (g >> 3) * 32 + (b >> 3)];
}

// Looks each channel up in its own table and ORs the three results into one 16-bit pixel.
uint16_t PackH(uint8_t b, uint8_t g, uint8_t r) {
    const ChannelTables& c = DrwTables->ChannelTablesH;
    return uint16_t(c.r[r] | c.g[g] | c.b[b]);
}

} // namespace

int32_t DRW_ChangeBMP_B2H(BmpH* dst, const BmpB* src) {
    size_t n;
    if (!Ready("DRW_ChangeBMP_B2H", dst, src, false, &n)) return 0;
    uint16_t table[256];
    // The table is rebuilt on each call, so a palette change shows in the next conversion, while
    // the loop needs one lookup per pixel.
    DRW_PaletteToTableH(table, ScreenPalette);
    for (size_t i = 0; i < n; i++) dst->pixels[i] = table[src->pixels[i]];
    return 1;
}

int32_t DRW_ChangeBMP_B2F(BmpF* dst, const BmpB* src) {
    size_t n;
    if (!Ready("DRW_ChangeBMP_B2F", dst, src, false, &n)) return 0;
    for (size_t i = 0; i < n; i++) {
        // Palette entries are four bytes apart: index 10 reads bytes 40 to 42, and the spare byte
        // 43 is left out.
        const uint8_t* e = ScreenPalette + 4 * src->pixels[i];
        dst->pixels[3 * i] = e[0];
        dst->pixels[3 * i + 1] = e[1];
        dst->pixels[3 * i + 2] = e[2];
    }
    return 1;
}

int32_t DRW_ChangeBMP_B2T(BmpT* dst, const BmpB* src) {
    size_t n;
    if (!Ready("DRW_ChangeBMP_B2T", dst, src, false, &n)) return 0;
    for (size_t i = 0; i < n; i++) {
        const uint8_t* e = ScreenPalette + 4 * src->pixels[i];
        // All four palette bytes are copied, so the spare byte of the entry ends up in the
        // target's fourth byte.
        for (int k = 0; k < 4; k++) dst->pixels[4 * i + k] = e[k];
    }
    return 1;
}

int32_t DRW_ChangeBMP_H2B(BmpB* dst, const BmpH* src) {
    size_t n;
    if (!Ready("DRW_ChangeBMP_H2B", dst, src, true, &n)) return 0;
    // Bit 15 (set by the 16-bit add and negate modes) is not part of a 5-5-5 colour.
    for (size_t i = 0; i < n; i++) dst->pixels[i] = ColorCube[src->pixels[i] & 0x7FFF];
    return 1;
}

int32_t DRW_ChangeBMP_H2F(BmpF* dst, const BmpH* src) {
    size_t n;
    if (!Ready("DRW_ChangeBMP_H2F", dst, src, false, &n)) return 0;
    for (size_t i = 0; i < n; i++) {
        // The whole 16-bit value is the index here, bit 15 included; it is not masked as in
        // DRW_ChangeBMP_H2B.
        const uint8_t* e = DrwTables->ColorExpandH[src->pixels[i]];
        dst->pixels[3 * i] = e[0];
        dst->pixels[3 * i + 1] = e[1];
        dst->pixels[3 * i + 2] = e[2];
    }
    return 1;
}

int32_t DRW_ChangeBMP_H2T(BmpT* dst, const BmpH* src, int32_t alpha) {
    size_t n;
    if (!Ready("DRW_ChangeBMP_H2T", dst, src, false, &n)) return 0;
    // A null plane stands for both "not asked for" and "source has none"; the loop then writes 0
    // as alpha.
    const uint8_t* plane = alpha ? src->alpha : nullptr;
    for (size_t i = 0; i < n; i++) {
        const uint8_t* e = DrwTables->ColorExpandH[src->pixels[i]];
        uint8_t* d = dst->pixels + 4 * i;
        d[0] = e[0];
        d[1] = e[1];
        d[2] = e[2];
        d[3] = plane ? plane[i] : 0;
    }
    return 1;
}

int32_t DRW_ChangeBMP_F2B(BmpB* dst, const BmpF* src) {
    size_t n;
    if (!Ready("DRW_ChangeBMP_F2B", dst, src, true, &n)) return 0;
    for (size_t i = 0; i < n; i++) {
        const uint8_t* s = src->pixels + 3 * i;
        dst->pixels[i] = CubeOf(s[0], s[1], s[2]);
    }
    return 1;
}

int32_t DRW_ChangeBMP_F2H(BmpH* dst, const BmpF* src) {
    size_t n;
    if (!Ready("DRW_ChangeBMP_F2H", dst, src, false, &n)) return 0;
    for (size_t i = 0; i < n; i++) {
        const uint8_t* s = src->pixels + 3 * i;
        dst->pixels[i] = PackH(s[0], s[1], s[2]);
    }
    return 1;
}

int32_t DRW_ChangeBMP_F2T(BmpT* dst, const BmpF* src) {
    size_t n;
    if (!Ready("DRW_ChangeBMP_F2T", dst, src, false, &n)) return 0;
    for (size_t i = 0; i < n; i++) {
        const uint8_t* s = src->pixels + 3 * i;
        uint8_t* d = dst->pixels + 4 * i;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
        // The 24-bit source has no alpha, so the fourth byte is set to 0 rather than left with old
        // contents.
        d[3] = 0;
    }
    return 1;
}

int32_t DRW_ChangeBMP_T2B(BmpB* dst, const BmpT* src) {
    size_t n;
    if (!Ready("DRW_ChangeBMP_T2B", dst, src, true, &n)) return 0;
    for (size_t i = 0; i < n; i++) {
        const uint8_t* s = src->pixels + 4 * i;
        dst->pixels[i] = CubeOf(s[0], s[1], s[2]);
    }
    return 1;
}

int32_t DRW_ChangeBMP_T2H(BmpH* dst, const BmpT* src, int32_t alpha) {
    size_t n;
    if (!Ready("DRW_ChangeBMP_T2H", dst, src, false, &n)) return 0;
    // When the option is clear or the target has no plane, the source alpha is dropped. An
    // existing plane then keeps its earlier values.
    uint8_t* plane = alpha ? dst->alpha : nullptr;
    for (size_t i = 0; i < n; i++) {
        const uint8_t* s = src->pixels + 4 * i;
        dst->pixels[i] = PackH(s[0], s[1], s[2]);
        if (plane) plane[i] = s[3];
    }
    return 1;
}

int32_t DRW_ChangeBMP_T2F(BmpF* dst, const BmpT* src) {
    size_t n;
    if (!Ready("DRW_ChangeBMP_T2F", dst, src, false, &n)) return 0;
    for (size_t i = 0; i < n; i++) {
        const uint8_t* s = src->pixels + 4 * i;
        uint8_t* d = dst->pixels + 3 * i;
        d[0] = s[0];
        d[1] = s[1];
        d[2] = s[2];
    }
    return 1;
}
