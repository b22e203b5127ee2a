// Picture file parsing and decoding into the image records.
#include "engine/shell/images/imgfile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "engine/shell/datafiles/datafile.h"
#include "engine/shell/services/dbg.h"
#include "engine/shell/datafiles/fil.h"
#include "engine/shell/images/grpdir.h"
#include "engine/shell/images/imgfile_bjr.h"
#include "platform/codepage/codepage.h"

namespace {

constexpr const char* kFailed = "%sの読み込みに失敗しました";
constexpr const char* kBadBits = "BMPデータのBIT数が異常です[%s](%dBIT?)";
// The 14-byte file header plus the 40-byte info header.
constexpr size_t kBmpHeaderSize = 54;
constexpr size_t kTgaHeaderSize = 18;

uint16_t Le16(const uint8_t* p) {
    // Built byte by byte, so neither the alignment of p nor the byte order of the machine matters.
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t Le32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift; a plain int would run into its sign bit
    // at << 24.
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

// Names are data bytes; messages are UTF-8.
std::string Shown(const char* text) {
    return plat::cp::ToUtf8(plat::cp::CodePage::k936, text ? text : "");
}
void Refused(const char* name) {
    // The temporary string lives until the end of this statement, so its c_str() stays valid
    // during the call.
    DBG_Warning(0, kFailed, Shown(name).c_str());
}

// min(255, w * v >> 8), the drawing core's weight table.
inline uint8_t Weight(int w, int v) {
    // 128 * 200 = 25600, and >> 8 gives 100. Full weight loses one step: 255 * 255 >> 8 is 254.
    return uint8_t(std::min(255, (v * w) >> 8));
}

// The stored row feeding record row y.
inline const uint8_t* Row(const uint8_t* rows, size_t stride, int height, int y, int bottomUp) {
    // In a bottom-up image of height 4, record row 0 comes from stored row 3 and record row 3 from
    // stored row 0.
    return rows + size_t(bottomUp ? height - 1 - y : y) * stride;
}

// The extension after the last dot, compared without ASCII case.
bool ExtIs(const char* name, const char* ext) {
    // A null name or one without a dot matches no extension. Only the name's letters are lowered,
    // so ext must be passed in lower case.
    const char* dot = name ? std::strrchr(name, '.') : nullptr;
    if (!dot) return false;
    const char* a = dot + 1;
    for (; *a && *ext; ++a, ++ext) {
        char c = *a;
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != *ext) return false;
    }
    // Both strings must end together, so "bm" or "bmpx" does not pass for "bmp".
    return *a == 0 && *ext == 0;
}

// Holds the expanded form of a 24-bit TGA colour map. IMG_ReadTgaHeader hands out a pointer to it,
// so the next such file overwrites the palette of the one before.
uint8_t g_tgaPalette[256 * 4];

// Whether the rows are stored as the decoders read them: uncompressed, or with bit fields where the depth
// has them (16 and 32 bits). A 32-bit file's fields must give the layout B, G, R, A; its alpha field is free.
// Run-length, JPEG and PNG data would decode as garbage rows. Depths without a decoder are refused later,
// by their own message.
bool PlainRows(const uint8_t* file, const BmpHeader& h, uint32_t compression) {
    constexpr uint32_t kRgb = 0, kBitFields = 3, kAlphaBitFields = 6;
    // A stride of 0 marks a depth without a decoder. It passes here so that the caller can still
    // name the depth in its warning.
    if (compression == kRgb || h.stride == 0) return true;
    if (compression != kBitFields && compression != kAlphaBitFields) return false;
    if (h.bitCount == 16) return true; // its words are taken as stored
    // The three masks take bytes 54 to 65. Asking for 12 bytes between the header and the pixels
    // keeps the reads below inside the file, since the parser has already checked offBits against
    // the size.
    if (h.bitCount != 32 || h.offBits < kBmpHeaderSize + 12) return false;
    return Le32(file + 54) == 0x00FF0000 && Le32(file + 58) == 0x0000FF00 && Le32(file + 62) == 0x000000FF;
}

// A BMP read from a buffer: the parsed header, checked to hold its pixel rows (and alpha plane).
struct Parsed {
    BmpHeader h;
    // Points into the FilBuffer given to ParseFor, which must outlive this object.
    const uint8_t* file = nullptr;
    const uint8_t* Palette() const { return file + h.paletteAt; }
    const uint8_t* Pixels() const { return file + h.offBits; }
    // The length is unsigned in the header and int in the decoders, so it is capped instead of
    // turning negative.
    int PalLen() const { return int(std::min<uint32_t>(h.paletteLen, INT_MAX)); }
};

// Parses and checks the file for one of the given depths; withAlpha adds the 8-bit alpha plane.
int ParseFor(const FilBuffer& buf, Parsed* p, int withAlphaPlane) {
    if (!IMG_ParseBmpHeader(buf.data(), buf.size(), &p->h)) return 0;
    p->file = buf.data();
    // Only 8-bit files have a separate alpha plane. It has the same stride and height as the index
    // rows and follows them, hence two planes to fit.
    const int planes = (p->h.bitCount == 8 && withAlphaPlane) ? 2 : 1;
    return IMG_BmpRowsFit(p->h, buf.size(), planes);
}

void SetOut(int* p, int v) {
    if (p) *p = v;
}

// Trim outputs from the header; ignoreOdd drops the fields when biXPelsPerMeter is 0 or 2834.
void TrimOut(const BmpHeader& h, bool ignoreOdd, int* tx, int* ty, int* lw, int* lh) {
    // A non-zero reserved1 says that the two resolution fields carry trim data; without it the
    // picture is untrimmed and its logical size is its own size.
    const bool use = h.reserved1 != 0 && !(ignoreOdd && (h.xPels == 0 || h.xPels == 2834));
    // Each field packs two 16-bit values, the offset low and the logical size high: xPels
    // 0x0280000A gives a trim of 10 and a logical width of 640.
    SetOut(tx, use ? int(h.xPels & 0xFFFF) : 0);
    SetOut(ty, use ? int(h.yPels & 0xFFFF) : 0);
    SetOut(lw, use ? int(h.xPels >> 16) : h.width);
    SetOut(lh, use ? int(h.yPels >> 16) : h.height);
}

// Packs a palette into 256 16-bit words of the current layout.
void PackPalette(const uint8_t* pal1024, uint16_t* out) {
    // Palette entries are stored B, G, R, so byte 2 is the red that IMG_PackH wants first.
    for (int i = 0; i < 256; ++i) out[i] = IMG_PackH(pal1024[i * 4 + 2], pal1024[i * 4 + 1], pal1024[i * 4]);
}

// The first min(palLen, 1024) palette bytes into a zeroed 1024-byte palette.
void CopyPalette(uint8_t* dst1024, const uint8_t* block, int palLen) {
    // Clearing first makes the entries that a short palette lacks black instead of leftover data.
    std::memset(dst1024, 0, 1024);
    std::memcpy(dst1024, block, size_t(std::clamp(palLen, 0, 1024)));
}

} // namespace

// ---- headers --------------------------------------------------------------------------------------

size_t IMG_BmpStride(int32_t width, int32_t bitCount) {
    if (width <= 0) return 0;
    switch (bitCount) {
    case 8:
    case 16:
    case 24:
    case 32:
        // Rows are padded to a multiple of four bytes: 5 pixels at 24 bits are 15 bytes, (15 + 3)
        // & ~3 = 16.
        return (size_t(width) * size_t(bitCount / 8) + 3) & ~size_t(3);
    default:
        // Zero stands for "no decoder"; IMG_BmpRowsFit refuses such a header.
        return 0;
    }
}

int IMG_ParseBmpHeader(const uint8_t* file, size_t size, BmpHeader* h) {
    *h = BmpHeader{};
    if (!file || size < kBmpHeaderSize) return 0;
    const uint32_t off = Le32(file + 10);
    const int32_t w = int32_t(Le32(file + 18));
    const int32_t ht = int32_t(Le32(file + 22));
    // Both bounds are relied on later: the lower one keeps paletteLen from wrapping below zero,
    // the upper one does the same for size - offBits.
    if (off < kBmpHeaderSize || off > size) return 0;
    if (w <= 0 || w > IMG_MAX_SIDE) return 0;
    // INT_MIN has no positive counterpart, so the negation below would overflow on it.
    if (ht == 0 || ht == INT_MIN || ht > IMG_MAX_SIDE || ht < -IMG_MAX_SIDE) return 0;
    h->reserved1 = Le16(file + 6);
    h->offBits = off;
    h->width = w;
    h->height = ht < 0 ? -ht : ht;
    // A positive height means the bottom row is stored first, a negative one that the top row is.
    h->bottomUp = ht > 0;
    h->bitCount = Le16(file + 28);
    h->xPels = Le32(file + 38);
    h->yPels = Le32(file + 42);
    // The palette follows the info header the file declares (108 and 124 bytes from the newer editors); a
    // 40-byte header, or a size that does not fit before the pixels, puts it at 54 as it always was.
    const uint32_t infoSize = Le32(file + 14);
    h->paletteAt = uint32_t(kBmpHeaderSize);
    // The sum is made in 64 bits so that a huge declared size cannot wrap round and pass. With an
    // info header of 124 and pixels at 1162, the palette starts at 138 and is 1024 bytes long.
    if (infoSize > 40 && uint64_t(14) + infoSize <= off) h->paletteAt = 14 + infoSize;
    h->paletteLen = off - h->paletteAt;
    h->stride = IMG_BmpStride(w, h->bitCount);
    // A refusal at this point leaves *h filled in, so callers must go by the return value and not
    // by the fields.
    if (!PlainRows(file, *h, Le32(file + 30))) return 0;
    return 1;
}

int IMG_BmpRowsFit(const BmpHeader& h, size_t size, int planes) {
    if (h.stride == 0 || h.offBits > size) return 0;
    // Multiplied in 64 bits, so the product cannot wrap to a small number and let a short file
    // through. Padding of the last row counts as needed too.
    const uint64_t need = uint64_t(h.stride) * uint64_t(h.height) * uint64_t(planes);
    return need <= uint64_t(size - h.offBits) ? 1 : 0;
}

uint8_t* IMG_ReadTgaHeader(uint8_t* file, size_t size, uint8_t** bmp, uint8_t** pal, int* palnum, int* srcw,
                           int* srch, int* bpp, int* alpha, int* hrev, int swap) {
    if (!file || size < kTgaHeaderSize) return nullptr;
    uint8_t hd[kTgaHeaderSize];
    std::memcpy(hd, file, kTgaHeaderSize);
    // Types 9 and 10 are the run-length forms of colour-mapped and true-colour images; the rows
    // are copied straight from the file, so they have to be stored plain.
    if (hd[2] == 9 || hd[2] == 10) {
        DBG_Warning(0, "このライブラリは、圧縮TGAをサポートしていません");
        return nullptr;
    }
    const int w = Le16(hd + 12), ht = Le16(hd + 14), depth = hd[16];
    if (depth != 8 && depth != 24 && depth != 32) return nullptr;
    if (w <= 0 || ht <= 0 || w > IMG_MAX_SIDE || ht > IMG_MAX_SIDE) return nullptr;
    const int mapLen = Le16(hd + 5);
    const size_t entry = hd[7] == 24 ? 3 : 4;
    // The image ID (its length is byte 0) comes before the colour map; a colour map that a true-colour
    // file carries is skipped with it.
    const size_t mapAt = kTgaHeaderSize + hd[0];
    // For an 8-bit file with no ID and a map of 256 three-byte entries, the pixels start at 18 +
    // 768 = 786.
    size_t pixelsAt = mapAt;
    if (depth == 8)
        pixelsAt += size_t(mapLen) * entry;
    else if (hd[1] != 0)
        pixelsAt += size_t(mapLen) * ((size_t(hd[7]) + 7) / 8);
    // Must come before the subtraction below, which would otherwise wrap.
    if (pixelsAt > size) return nullptr;
    // TGA rows have no padding, unlike BMP rows: 5 pixels at 24 bits take exactly 15 bytes.
    const uint64_t pixelBytes = uint64_t(w) * uint64_t(ht) * uint64_t(depth / 8);
    if (pixelBytes > uint64_t(size - pixelsAt)) return nullptr;

    int a = 0, n = 0;
    uint8_t* p = nullptr;
    if (depth == 8) {
        n = mapLen;
        uint8_t* map = file + mapAt;
        // The static table has room for 256 entries. A longer map is cut here, while *palnum still
        // reports the file's own count.
        const int used = std::min(mapLen, 256);
        if (entry == 3) {
            // Clears what an earlier file left, so entries beyond this map are zero.
            std::memset(g_tgaPalette, 0, sizeof g_tgaPalette);
            for (int i = 0; i < used; ++i) {
                const uint8_t* e = map + i * 3;
                uint8_t* d = g_tgaPalette + i * 4;
                // With swap set, bytes 0 and 2 change places, so a stored B, G, R entry comes out
                // as R, G, B.
                d[0] = swap ? e[2] : e[0];
                d[1] = e[1];
                d[2] = swap ? e[0] : e[2];
                d[3] = 255;
            }
            p = g_tgaPalette;
        } else {
            // Swaps inside the caller's file buffer. Reading the same buffer a second time with
            // swap set would put the bytes back in their stored order.
            if (swap)
                for (int i = 0; i < mapLen; ++i) std::swap(map[i * 4], map[i * 4 + 2]);
            p = map;
            // Four-byte entries bring a fourth byte of their own, so the picture is reported as
            // having alpha; expanded 24-bit entries get 255 and are not.
            a = 1;
        }
    } else if (depth == 32) {
        a = 1;
    }
    *bmp = file + pixelsAt;
    *pal = p;
    *palnum = n;
    *srcw = w;
    *srch = ht;
    *bpp = depth;
    *alpha = a;
    *hrev = (hd[17] & 0x20) ? 1 : 0;
    // The outputs are written only on this successful path. *bmp points into file, and so does
    // *pal for a four-byte map, so the buffer must be kept while they are used. *hrev is 1 when
    // bit 0x20 says the top row is stored first.
    return file;
}

// ---- row decoders ---------------------------------------------------------------------------------

int IMG_DecodeBmp8(BmpB* dst, const uint8_t* data, int bottomUp, int withAlpha, int palLen) {
    // data must point at the palette, with the index rows and then any alpha rows behind it. No
    // length is passed, so the caller has to run IMG_BmpRowsFit first and create dst at the file's
    // size.
    if (!dst->pixels || !data) return 0;
    const int w = dst->width, h = dst->height;
    // A record made without an alpha plane is created anew at the same size, which drops its old
    // pixels; all of them are rewritten below.
    if (withAlpha && !dst->alpha && !IMG_CreateB(dst, w, h, 1)) return 0;
    CopyPalette(dst->palette, data, palLen);
    const size_t stride = IMG_BmpStride(w, 8);
    // The rows begin after the whole declared palette, even when CopyPalette took only its first
    // 1024 bytes.
    const uint8_t* rows = data + std::max(palLen, 0);
    for (int y = 0; y < h; ++y)
        std::memcpy(dst->pixels + size_t(y) * w, Row(rows, stride, h, y, bottomUp), w);
    if (withAlpha) {
        // The alpha plane starts right after the padded index rows: for 5 x 2 pixels the stride is
        // 8, so it lies 16 bytes on.
        const uint8_t* arows = rows + stride * size_t(h);
        for (int y = 0; y < h; ++y)
            std::memcpy(dst->alpha + size_t(y) * w, Row(arows, stride, h, y, bottomUp), w);
    }
    return 1;
}

int IMG_DecodeBmp24(BmpF* dst, const uint8_t* data, int bottomUp) {
    if (!dst->pixels || !data) return 0;
    const int w = dst->width, h = dst->height;
    const size_t stride = IMG_BmpStride(w, 24), row = size_t(w) * 3;
    // One copy is enough only when the rows are top-down and unpadded, which at 24 bits needs a
    // width divisible by 4.
    if (!bottomUp && stride == row) {
        std::memcpy(dst->pixels, data, row * size_t(h));
        return 1;
    }
    // Copies row bytes but steps through the file by stride, so the padding never reaches the
    // gap-free record.
    for (int y = 0; y < h; ++y)
        std::memcpy(dst->pixels + size_t(y) * row, Row(data, stride, h, y, bottomUp), row);
    return 1;
}

int IMG_DecodeBjr(BmpF* dst, const uint8_t* data, int /*bottomUp*/, const char* name) {
    if (!dst->pixels || !data) return 0;
    const int w = dst->width, h = dst->height;
    const size_t stride = IMG_BmpStride(w, 24), row = size_t(w) * 3;
    // The key is made from the name, so the caller must pass the picture's own file name and not
    // just any label for messages.
    const BjrKey key = IMG_BjrKey(name);
    for (int y = 0; y < h; ++y) {
        // The stored row comes from the key, y and the height, so rows are not read in sequence
        // and bottomUp has no part in it.
        const uint8_t* s = data + size_t(IMG_BjrStoredRow(key, uint32_t(y), uint32_t(h))) * stride;
        uint8_t* d = dst->pixels + size_t(y) * row;
        // Decoding depends on the byte's position within its row, so i must restart at 0 for each
        // row; the row's padding is not decoded.
        for (size_t i = 0; i < row; ++i) d[i] = IMG_BjrDecodeByte(key, i, s[i]);
    }
    return 1;
}

int IMG_DecodeBmp32(BmpT* dst, const uint8_t* data, int bottomUp) {
    if (!dst->pixels || !data) return 0;
    const int w = dst->width, h = dst->height;
    // Four bytes a pixel is already a multiple of four, so row serves as the file stride as well.
    const size_t row = size_t(w) * 4;
    if (!bottomUp) {
        std::memcpy(dst->pixels, data, row * size_t(h));
        return 1;
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(dst->pixels + size_t(y) * row, Row(data, row, h, y, bottomUp), row);
    return 1;
}

int IMG_DecodeBmp24ToT(BmpT* dst, const uint8_t* data, int bottomUp) {
    if (!dst->pixels || !data) return 0;
    const int w = dst->width, h = dst->height;
    const size_t stride = IMG_BmpStride(w, 24);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = Row(data, stride, h, y, bottomUp);
        uint8_t* d = dst->pixels + size_t(y) * w * 4;
        for (int x = 0; x < w; ++x, s += 3, d += 4) {
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
            // A 24-bit file has no alpha, so every pixel is made opaque.
            d[3] = 255;
        }
    }
    return 1;
}

int IMG_DecodeBmp8ToT(BmpT* dst, const uint8_t* data, int bottomUp, int withAlpha, int palLen) {
    if (!dst->pixels || !data) return 0;
    const int w = dst->width, h = dst->height;
    uint8_t pal[1024];
    CopyPalette(pal, data, palLen);
    const size_t stride = IMG_BmpStride(w, 8);
    const uint8_t* rows = data + std::max(palLen, 0);
    const uint8_t* arows = rows + stride * size_t(h);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = Row(rows, stride, h, y, bottomUp);
        const uint8_t* sa = Row(arows, stride, h, y, bottomUp);
        uint8_t* d = dst->pixels + size_t(y) * w * 4;
        for (int x = 0; x < w; ++x, d += 4) {
            // An index is at most 255, so the offset is at most 1020 and stays inside the
            // 1024-byte palette.
            const uint8_t* e = pal + s[x] * 4;
            if (withAlpha) {
                // Colours are multiplied by alpha here because BmpT is drawn premultiplied: alpha
                // 128 turns a channel of 200 into 100. Alpha itself is stored unchanged.
                const int a = sa[x];
                d[0] = Weight(a, e[0]);
                d[1] = Weight(a, e[1]);
                d[2] = Weight(a, e[2]);
                d[3] = uint8_t(a);
            } else {
                // Without an alpha plane the palette entry is taken whole, so A is the entry's
                // fourth byte as stored and is not set to 255.
                std::memcpy(d, e, 4);
            }
        }
    }
    return 1;
}

int IMG_DecodeBmp8ToF(BmpF* dst, const uint8_t* data, int bottomUp, int palLen) {
    if (!dst->pixels || !data) return 0;
    const int w = dst->width, h = dst->height;
    uint8_t pal[1024];
    CopyPalette(pal, data, palLen);
    const size_t stride = IMG_BmpStride(w, 8);
    const uint8_t* rows = data + std::max(palLen, 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = Row(rows, stride, h, y, bottomUp);
        uint8_t* d = dst->pixels + size_t(y) * w * 3;
        // Takes B, G and R of the entry and leaves out its fourth byte.
        for (int x = 0; x < w; ++x, d += 3) std::memcpy(d, pal + s[x] * 4, 3);
    }
    return 1;
}

int IMG_DecodeBmp32ToH(BmpH* dst, const uint8_t* data, int bottomUp) {
    if (!dst->pixels || !data) return 0;
    const int w = dst->width, h = dst->height;
    // A 32-bit file carries alpha in every pixel, so the plane is required here and not optional
    // as it is for 8-bit files.
    if (!dst->alpha && !IMG_CreateH(dst, w, h, 1)) return 0;
    const size_t stride = size_t(w) * 4;
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = Row(data, stride, h, y, bottomUp);
        uint16_t* d = dst->pixels + size_t(y) * w;
        uint8_t* da = dst->alpha + size_t(y) * w;
        for (int x = 0; x < w; ++x, s += 4) {
            // The file stores B, G, R, A while IMG_PackH takes red first. In 5-6-5, red 255, green
            // 128 and blue 0 give 0xF800 | 0x0400 = 0xFC00.
            d[x] = IMG_PackH(s[2], s[1], s[0]);
            da[x] = s[3];
        }
    }
    return 1;
}

int IMG_DecodeBmp24ToH(BmpH* dst, const uint8_t* data, int bottomUp) {
    if (!dst->pixels || !data) return 0;
    const int w = dst->width, h = dst->height;
    const size_t stride = IMG_BmpStride(w, 24);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = Row(data, stride, h, y, bottomUp);
        uint16_t* d = dst->pixels + size_t(y) * w;
        // Only colour is written; an alpha plane that dst already has keeps its contents.
        for (int x = 0; x < w; ++x, s += 3) d[x] = IMG_PackH(s[2], s[1], s[0]);
    }
    return 1;
}

int IMG_DecodeBmp8ToH(BmpH* dst, const uint8_t* data, int bottomUp, int withAlpha, int palLen) {
    if (!dst->pixels || !data) return 0;
    const int w = dst->width, h = dst->height;
    if (withAlpha && !dst->alpha && !IMG_CreateH(dst, w, h, 1)) return 0;
    uint8_t pal[1024];
    uint16_t words[256];
    CopyPalette(pal, data, palLen);
    // Packing the 256 colours once turns each pixel into a table lookup. The words are in the
    // layout current at load time.
    PackPalette(pal, words);
    const size_t stride = IMG_BmpStride(w, 8);
    const uint8_t* rows = data + std::max(palLen, 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = Row(rows, stride, h, y, bottomUp);
        uint16_t* d = dst->pixels + size_t(y) * w;
        for (int x = 0; x < w; ++x) d[x] = words[s[x]];
    }
    if (withAlpha) {
        const uint8_t* arows = rows + stride * size_t(h);
        for (int y = 0; y < h; ++y)
            std::memcpy(dst->alpha + size_t(y) * w, Row(arows, stride, h, y, bottomUp), w);
    }
    return 1;
}

// ---- IMG_LoadImage --------------------------------------------------------------------------------

namespace {

int LoadTga(const char* name, FilBuffer& buf, BmpSlot* slot) {
    uint8_t *bmp = nullptr, *pal = nullptr;
    int palnum = 0, w = 0, h = 0, bpp = 0, alpha = 0, hrev = 0;
    // The last argument asks for swapped palette entries, which may change buf in place; that is
    // why the buffer is not const.
    if (!IMG_ReadTgaHeader(buf.data(), buf.size(), &bmp, &pal, &palnum, &w, &h, &bpp, &alpha, &hrev, 1)) {
        Refused(name);
        return 0;
    }
    const int bytes = bpp / 8;
    const size_t row = size_t(w) * size_t(bytes);
    uint8_t* out = nullptr;
    int ok = 0;
    if (bpp == 8) {
        ok = IMG_CreateB(&slot->b, w, h, 0);
        if (ok) {
            out = slot->b.pixels;
            // IMG_CreateB made a zeroed palette of 256 entries, so a longer map is cut and a
            // shorter one leaves black behind it.
            const int n = std::min(palnum, 256);
            for (int i = 0; i < n; ++i) {
                const uint8_t* e = pal + i * 4;
                uint8_t* d = slot->b.palette + i * 4;
                // The entries arrive as R, G, B because the header was read with swap set. This
                // second exchange restores the B, G, R order of BmpB: stored 10, 20, 30 arrives as
                // 30, 20, 10 and ends as 10, 20, 30.
                d[0] = e[2];
                d[1] = e[1];
                d[2] = e[0];
                d[3] = e[3];
            }
        }
    } else if (bpp == 24) {
        ok = IMG_CreateF(&slot->f, w, h);
        out = slot->f.pixels;
    } else {
        ok = IMG_CreateT(&slot->t, w, h);
        // Null when the creation failed; ok is tested before out is used.
        out = slot->t.pixels;
    }
    if (!ok) {
        IMG_ClearSlot(slot);
        Refused(name);
        return 0;
    }
    // A clear top-first flag means bottom-up rows, hence the negation. row is the stride too, as
    // TGA rows are unpadded.
    for (int y = 0; y < h; ++y) std::memcpy(out + size_t(y) * row, Row(bmp, row, h, y, !hrev), row);
    slot->used = 1;
    // Gives 0 for 8-bit, 2 for 24-bit and 3 for 32-bit pictures, so the IMG_FORMAT_ values must
    // agree with these numbers.
    slot->format = bytes - 1;
    slot->alpha = alpha;
    // A TGA brings no trim data here, so its logical size is the picture itself.
    slot->trimX = slot->trimY = 0;
    slot->logicalW = w;
    slot->logicalH = h;
    return 1;
}

int LoadBmp(const char* name, FilBuffer& buf, BmpSlot* slot) {
    BmpHeader h;
    if (!IMG_ParseBmpHeader(buf.data(), buf.size(), &h)) {
        Refused(name);
        return 0;
    }
    // The field that announces trim data also announces the alpha plane of an 8-bit file.
    const int withAlpha = h.reserved1 != 0;
    if (h.bitCount == 16 || (h.bitCount != 8 && h.bitCount != 24 && h.bitCount != 32)) {
        if (h.bitCount == 16)
            DBG_Warning(0, "16BITハイカラーの読み込みは非対応です");
        else
            DBG_Warning(0, kBadBits, Shown(name).c_str(), h.bitCount);
        // The slot is marked used although no record was created and 0 is returned, so used alone
        // does not prove that there is a picture.
        slot->used = 1;
        return 0;
    }
    if (!IMG_BmpRowsFit(h, buf.size(), (h.bitCount == 8 && withAlpha) ? 2 : 1)) {
        Refused(name);
        return 0;
    }
    const uint8_t* file = buf.data();
    int ok = 0;
    if (h.bitCount == 8) {
        // An 8-bit decoder is given the palette's address and finds the rows behind it; the deeper
        // formats below are given offBits directly.
        ok = IMG_CreateB(&slot->b, h.width, h.height, withAlpha) &&
             IMG_DecodeBmp8(&slot->b, file + h.paletteAt, h.bottomUp, withAlpha, int(h.paletteLen));
        slot->format = IMG_FORMAT_B;
    } else if (h.bitCount == 24) {
        // The extension alone decides whether the rows are unscrambled; nothing in the header
        // tells the two kinds apart.
        ok = IMG_CreateF(&slot->f, h.width, h.height) &&
             (ExtIs(name, "bjr") ? IMG_DecodeBjr(&slot->f, file + h.offBits, h.bottomUp, name)
                                 : IMG_DecodeBmp24(&slot->f, file + h.offBits, h.bottomUp));
        slot->format = IMG_FORMAT_F;
    } else {
        ok = IMG_CreateT(&slot->t, h.width, h.height) &&
             IMG_DecodeBmp32(&slot->t, file + h.offBits, h.bottomUp);
        slot->format = IMG_FORMAT_T;
    }
    if (!ok) {
        // Drops a record that was created before its decoder failed, so the slot does not keep an
        // empty-looking picture.
        IMG_ClearSlot(slot);
        Refused(name);
        return 0;
    }
    slot->used = 1;
    slot->alpha = (withAlpha || h.bitCount == 32) ? 1 : 0;
    // Trim data is taken here whatever xPels holds, while the T and B loaders ignore it when xPels
    // is 0 or 2834.
    TrimOut(h, false, &slot->trimX, &slot->trimY, &slot->logicalW, &slot->logicalH);
    return 1;
}

} // namespace

int IMG_LoadImage(const char* name, BmpSlot* slot, const char* dir) {
    if (!slot) return 0;
    // Cleared before anything is read, so a load that fails does not leave the previous picture in
    // the slot.
    IMG_ClearSlot(slot);
    if (!dir) dir = IMG_GetGrpDir();
    FilBuffer buf;
    // A file that cannot be loaded ends here without a warning from this function.
    if (FIL_LoadData(dir, name, buf) <= 0) return 0;
    if (ExtIs(name, "bbm")) return 0;
    if (ExtIs(name, "tga")) return LoadTga(name, buf, slot);
    // Any other extension, or none, is tried as a BMP, and the header checks decide.
    return LoadBmp(name, buf, slot);
}

// ---- fixed-format loaders -------------------------------------------------------------------------

namespace {

// Tells the shared loaders which record type their void pointer refers to. The two must agree,
// since the casts are unchecked.
enum class Target { T, F, H, B };

// Decodes a checked file into one record kind. 0 on a depth the kind does not take (after the message).
int DecodeAs(const char* name, const Parsed& p, Target kind, void* rec, int withAlpha, bool bjr) {
    const BmpHeader& h = p.h;
    const int bits = h.bitCount;
    const uint8_t* pal = p.Palette();
    switch (kind) {
    case Target::T: {
        auto* r = static_cast<BmpT*>(rec);
        if (!IMG_CreateT(r, h.width, h.height)) return 0;
        if (bits == 32) return IMG_DecodeBmp32(r, p.Pixels(), h.bottomUp);
        if (bits == 24) return IMG_DecodeBmp24ToT(r, p.Pixels(), h.bottomUp);
        // Callers have already limited the depth, so what is neither 32 nor 24 here is 8.
        return IMG_DecodeBmp8ToT(r, pal, h.bottomUp, withAlpha, p.PalLen());
    }
    case Target::F: {
        auto* r = static_cast<BmpF*>(rec);
        if (!IMG_CreateF(r, h.width, h.height)) return 0;
        if (bits == 24)
            return bjr ? IMG_DecodeBjr(r, p.Pixels(), h.bottomUp, name)
                       : IMG_DecodeBmp24(r, p.Pixels(), h.bottomUp);
        return IMG_DecodeBmp8ToF(r, pal, h.bottomUp, p.PalLen());
    }
    case Target::H: {
        auto* r = static_cast<BmpH*>(rec);
        // Stored words are kept as they are, with no conversion to the current layout. LoadAs
        // never gets here because Accepts leaves out 16; only ReadAs does.
        if (bits == 16) {
            if (!IMG_CreateH(r, h.width, h.height, 0)) return 0;
            const uint8_t* rows = p.Pixels();
            for (int y = 0; y < h.height; ++y) {
                const uint8_t* s = Row(rows, h.stride, h.height, y, h.bottomUp);
                for (int x = 0; x < h.width; ++x) r->pixels[size_t(y) * h.width + x] = Le16(s + x * 2);
            }
            return 1;
        }
        // The alpha plane is requested up front, so the decoders below need not create the record
        // a second time.
        if (!IMG_CreateH(r, h.width, h.height, bits == 32 || withAlpha)) return 0;
        if (bits == 32) return IMG_DecodeBmp32ToH(r, p.Pixels(), h.bottomUp);
        if (bits == 24) return IMG_DecodeBmp24ToH(r, p.Pixels(), h.bottomUp);
        return IMG_DecodeBmp8ToH(r, pal, h.bottomUp, withAlpha, p.PalLen());
    }
    case Target::B: {
        auto* r = static_cast<BmpB*>(rec);
        if (!IMG_CreateB(r, h.width, h.height, withAlpha)) return 0;
        return IMG_DecodeBmp8(r, pal, h.bottomUp, withAlpha, p.PalLen());
    }
    }
    return 0;
}

bool Accepts(Target kind, int bits) {
    // Checked before any record is touched, so an unsuitable depth gets its own warning and
    // DecodeAs can treat 8 bits as the remaining case.
    switch (kind) {
    case Target::T:
    case Target::H:
        return bits == 8 || bits == 24 || bits == 32;
    case Target::F:
        return bits == 8 || bits == 24; // a 24-bit ".bjr" name is unscrambled
    case Target::B:
        return bits == 8;
    }
    return false;
}

void FreeRec(Target kind, void* rec) {
    switch (kind) {
    case Target::T:
        IMG_FreeT(static_cast<BmpT*>(rec));
        break;
    case Target::F:
        IMG_FreeF(static_cast<BmpF*>(rec));
        break;
    case Target::H:
        IMG_FreeH(static_cast<BmpH*>(rec));
        break;
    case Target::B:
        IMG_FreeB(static_cast<BmpB*>(rec));
        break;
    }
}

int LoadAs(const char* name, Target kind, void* rec, int* tx, int* ty, int* lw, int* lh, int* alpha,
           const char* dir) {
    if (!rec) return 0;
    FilBuffer buf;
    if (FIL_LoadData(dir ? dir : IMG_GetGrpDir(), name, buf) <= 0) return 0;
    Parsed p;
    // Parsed here so that the depth can be judged and the plane count chosen; ParseFor then parses
    // the same bytes again and checks that the rows fit.
    if (!IMG_ParseBmpHeader(buf.data(), buf.size(), &p.h)) {
        Refused(name);
        return 0;
    }
    const bool bjr = ExtIs(name, "bjr");
    if (!Accepts(kind, p.h.bitCount)) {
        DBG_Warning(0, kBadBits, Shown(name).c_str(), p.h.bitCount);
        return 0;
    }
    // At other depths a non-zero reserved1 marks trim data but no separate plane, so only 8-bit
    // files ask for one.
    const int withAlpha = p.h.reserved1 != 0 && p.h.bitCount == 8;
    if (!ParseFor(buf, &p, withAlpha)) {
        Refused(name);
        return 0;
    }
    if (!DecodeAs(name, p, kind, rec, withAlpha, bjr)) {
        // From here on a failure empties the record. The earlier returns leave it untouched, so a
        // previous picture survives a missing or refused file.
        FreeRec(kind, rec);
        Refused(name);
        return 0;
    }
    TrimOut(p.h, kind == Target::T || kind == Target::B, tx, ty, lw, lh);
    // Reports 1 for any file with reserved1 set, so a 24-bit file can yield 1 although it has no
    // alpha data.
    SetOut(alpha, (p.h.reserved1 != 0 || p.h.bitCount == 32) ? 1 : 0);
    return 1;
}

} // namespace

int IMG_LoadBmpAsT(const char* name, BmpT* rec, int* trimX, int* trimY, int* logicalW, int* logicalH,
                   int* alpha, const char* dir) {
    return LoadAs(name, Target::T, rec, trimX, trimY, logicalW, logicalH, alpha, dir);
}
int IMG_LoadBmpAsF(const char* name, BmpF* rec, int* trimX, int* trimY, int* logicalW, int* logicalH,
                   const char* dir) {
    // BmpF has nowhere to keep alpha, so the flag is not passed on.
    return LoadAs(name, Target::F, rec, trimX, trimY, logicalW, logicalH, nullptr, dir);
}
int IMG_LoadBmpAsH(const char* name, BmpH* rec, int* trimX, int* trimY, int* logicalW, int* logicalH,
                   int* alpha, const char* dir) {
    return LoadAs(name, Target::H, rec, trimX, trimY, logicalW, logicalH, alpha, dir);
}
int IMG_LoadBmpAsB(const char* name, BmpB* rec, int* trimX, int* trimY, int* logicalW, int* logicalH,
                   int* alpha, const char* dir) {
    return LoadAs(name, Target::B, rec, trimX, trimY, logicalW, logicalH, alpha, dir);
}

// ---- plain readers --------------------------------------------------------------------------------

namespace {

const char* DepthMessage(int bits) {
    // bits is the depth the reader asked for, not the one found. Each text must keep exactly one
    // %s, which ReadAs fills with the path.
    switch (bits) {
    case 32:
        return "BMPデータが３２ビットではありません[%s]";
    case 24:
        return "BMPデータが２４ビットではありません[%s]";
    case 16:
        return "BMPデータが１６ビットではありません[%s]";
    default:
        return "BMPデータが８ビットではありません[%s]";
    }
}

// withAlpha8: an 8-bit file's alpha plane is read when bfReserved1 != 0 (only the 8-bit B reader does).
int ReadAs(const char* path, int bits, Target kind, void* rec, bool withAlpha8, const char* missing,
           int* is256) {
    if (!rec) return 0;
    FilBuffer buf;
    if (FIL_LoadFile(path, buf) <= 0) {
        // The text goes through "%s" so that a percent sign in it would not be taken as a format.
        if (missing) DBG_Warning(0, "%s", missing);
        return 0;
    }
    Parsed p;
    if (!IMG_ParseBmpHeader(buf.data(), buf.size(), &p.h)) {
        Refused(path);
        return 0;
    }
    // The depth must match exactly; unlike LoadAs, these readers do not pick a decoder to suit the
    // file.
    if (p.h.bitCount != bits) {
        DBG_Warning(0, DepthMessage(bits), Shown(path).c_str());
        return 0;
    }
    const int withAlpha = withAlpha8 && p.h.reserved1 != 0;
    if (!ParseFor(buf, &p, withAlpha)) {
        Refused(path);
        return 0;
    }
    // The last argument is false, so a scrambled 24-bit file read by path is copied as plain rows.
    if (!DecodeAs(path, p, kind, rec, withAlpha, false)) {
        FreeRec(kind, rec);
        Refused(path);
        return 0;
    }
    SetOut(is256, p.h.paletteLen == 256 ? 1 : 0);
    return 1;
}

} // namespace

int IMG_ReadBmp32T(const char* path, BmpT* rec) {
    return ReadAs(path, 32, Target::T, rec, false, nullptr, nullptr);
}
int IMG_ReadBmp24T(const char* path, BmpT* rec) {
    return ReadAs(path, 24, Target::T, rec, false, nullptr, nullptr);
}
int IMG_ReadBmp8T(const char* path, BmpT* rec) {
    // Passing false ignores an alpha plane in the file, so A comes from the palette's fourth
    // bytes.
    return ReadAs(path, 8, Target::T, rec, false, nullptr, nullptr);
}
int IMG_ReadBmp24F(const char* path, BmpF* rec) {
    return ReadAs(path, 24, Target::F, rec, false, "ファイルが無いでぇ", nullptr);
}
int IMG_ReadBmp8F(const char* path, BmpF* rec) {
    return ReadAs(path, 8, Target::F, rec, false, nullptr, nullptr);
}
int IMG_ReadBmp32H(const char* path, BmpH* rec) {
    return ReadAs(path, 32, Target::H, rec, false, nullptr, nullptr);
}
int IMG_ReadBmp24H(const char* path, BmpH* rec) {
    return ReadAs(path, 24, Target::H, rec, false, nullptr, nullptr);
}
int IMG_ReadBmp16H(const char* path, BmpH* rec) {
    // The one way to a 16-bit file; its words are right only when the current layout is the one
    // the file was written in.
    return ReadAs(path, 16, Target::H, rec, false, nullptr, nullptr);
}
int IMG_ReadBmp8H(const char* path, BmpH* rec) {
    return ReadAs(path, 8, Target::H, rec, false, nullptr, nullptr);
}
int IMG_LoadBmpB(const char* path, BmpB* rec, int* is256) {
    return ReadAs(path, 8, Target::B, rec, true, nullptr, is256);
}
int IMG_ReadBmp8B(const char* path, BmpB* rec) {
    return IMG_LoadBmpB(path, rec, nullptr);
}

int IMG_GetBmpDepth(const char* name) {
    FilBuffer buf;
    // The depth field takes bytes 28 and 29, so 30 bytes are the least that can answer. The whole
    // file is loaded for it, and no BMP check is made.
    if (FIL_LoadData(IMG_GetGrpDir(), name, buf) < 30) return 0;
    return Le16(buf.data() + 28);
}

int IMG_GetBmpFileDepth(const char* path) {
    uint8_t head[30];
    // Reads only the header's start. sizeof is unsigned, so without the cast a negative result
    // would compare as a huge number and pass.
    if (FIL_ReadFile(path, head, sizeof head) < int(sizeof head)) return 0;
    return Le16(head + 28);
}
