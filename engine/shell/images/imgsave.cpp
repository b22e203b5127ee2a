// BMP writers and the alpha and BJR picture tools.
#include "engine/shell/images/imgsave.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "engine/shell/datafiles/fil.h"
#include "engine/shell/images/imgfile.h"
#include "engine/shell/images/imgfile_bjr.h"

namespace {

using Bytes = std::vector<uint8_t>;
// 14 bytes of file header plus 40 of info header. Pixel rows start here in the 24- and 32-bit
// files, the palette in the 8-bit ones IMG_SaveBmpB writes.
constexpr size_t kHeader = 54;

// Stores the low 16 bits, low byte first; higher bits are dropped. Writing byte by byte keeps the
// file layout independent of alignment and struct padding.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// What differs between the files written here; PutHeader fills in the rest. The defaults suit a
// file without palette or trim fields, so a writer with a palette must also set offBits.
struct HeaderFields {
    uint16_t reserved1 = 0;
    uint32_t offBits = kHeader;
    int32_t width = 0;
    int32_t height = 0; // negative = top-down
    uint16_t bitCount = 0;
    uint32_t sizeImage = 0;
    uint32_t xPels = 0, yPels = 0;
    uint32_t clrUsed = 0;
};

// Writes the 14-byte file header and the 40-byte info header field by field into p (54 bytes).
void PutHeader(uint8_t* p, const HeaderFields& f) {
    std::memset(p, 0, kHeader);
    p[0] = 'B';
    p[1] = 'M';
    // The file size is derived, so offBits and sizeImage must be final before the call: a 2 x 2
    // picture at 32 bits gives 54 + 16 = 70.
    Put32(p + 2, f.offBits + f.sizeImage); // bfSize
    Put16(p + 6, f.reserved1);
    Put16(p + 8, 0);
    Put32(p + 10, f.offBits);
    Put32(p + 14, 40);
    Put32(p + 18, uint32_t(f.width));
    // A negative height goes out as its two's complement bits, which is how a BMP marks its top
    // row as stored first.
    Put32(p + 22, uint32_t(f.height));
    Put16(p + 26, 1);
    Put16(p + 28, f.bitCount);
    Put32(p + 30, 0); // compression
    Put32(p + 34, f.sizeImage);
    Put32(p + 38, f.xPels);
    Put32(p + 42, f.yPels);
    Put32(p + 46, f.clrUsed);
    Put32(p + 50, 0); // important colours
}

// Files of 2 GiB or more cannot be written in one piece.
bool Fits(uint64_t bytes) {
    // Taken in 64 bits, before the buffer is allocated, so that the size survives the casts to int
    // in WriteWhole and to uint32_t in the header fields.
    return bytes < uint64_t(INT_MAX);
}

// A short write counts as failure, so 1 means that the full byte count was reported written. The
// int cast relies on the caller having passed Fits.
int WriteWhole(const char* path, const Bytes& b) {
    return FIL_WriteFile(path, b.data(), int(b.size())) == int(b.size()) ? 1 : 0;
}

std::string Join(const char* folder, const char* name) {
    std::string s = folder ? folder : "";
    // An empty or null folder adds no separator, which leaves the bare name relative instead of
    // pointing it at the root.
    if (!s.empty()) s += '\\';
    return s + (name ? name : "");
}

} // namespace

// ---- writers --------------------------------------------------------------------------------------

int IMG_SaveBmpT(const char* path, const BmpT* bmp) {
    if (!bmp || !bmp->pixels) return 0;
    const uint64_t data = uint64_t(IMG_SizeT(bmp));
    if (!Fits(kHeader + data)) return 0;
    Bytes out(kHeader + data);
    HeaderFields f;
    f.width = bmp->width;
    // The record's rows are copied as they lie, top row first, so the height is negated. Rows of
    // 4-byte pixels are already multiples of 4 and need no padding, which allows one copy for the
    // whole block.
    f.height = -bmp->height;
    f.bitCount = 32;
    f.sizeImage = uint32_t(data);
    PutHeader(out.data(), f);
    std::memcpy(out.data() + kHeader, bmp->pixels, data);
    return WriteWhole(path, out);
}

int IMG_SaveBmpF(const char* path, const BmpF* bmp) {
    if (!bmp || !bmp->pixels) return 0;
    // Record rows are packed while file rows are padded: at width 5 a row has 15 bytes and the
    // stride is 16. The padding stays zero from the vector's initialisation.
    const size_t stride = IMG_BmpStride(bmp->width, 24), row = size_t(bmp->width) * 3;
    const uint64_t data = uint64_t(stride) * uint64_t(bmp->height);
    if (!Fits(kHeader + data)) return 0;
    Bytes out(kHeader + data);
    HeaderFields f;
    f.width = bmp->width;
    f.height = bmp->height;
    f.bitCount = 24;
    f.sizeImage = uint32_t(data);
    // With reserved1 left at 0 these two fields are not read as logical size and trim.
    f.xPels = f.yPels = 2880;
    PutHeader(out.data(), f);
    // The height is positive here, so the file is bottom-up: record row 0 goes to the last stored
    // row.
    for (int y = 0; y < bmp->height; ++y)
        std::memcpy(out.data() + kHeader + size_t(bmp->height - 1 - y) * stride,
                    bmp->pixels + size_t(y) * row, row);
    return WriteWhole(path, out);
}

int IMG_SaveBmpB(const char* path, const BmpB* bmp) {
    if (!bmp || !bmp->pixels) return 0;
    const size_t stride = IMG_BmpStride(bmp->width, 8), w = size_t(bmp->width);
    const uint64_t data = uint64_t(stride) * uint64_t(bmp->height);
    // The palette block holds 256 entries of 4 bytes, so the rows start at 54 + 1024 = 1078.
    const size_t off = kHeader + 1024;
    if (!Fits(off + data)) return 0;
    Bytes out(off + data);
    HeaderFields f;
    f.offBits = uint32_t(off);
    f.width = bmp->width;
    f.height = -bmp->height;
    f.bitCount = 8;
    f.sizeImage = uint32_t(data);
    f.clrUsed = 256;
    PutHeader(out.data(), f);
    // Without a palette the block stays zeroed, but still takes its place so that the offset
    // holds.
    if (bmp->palette) std::memcpy(out.data() + kHeader, bmp->palette, 1024);
    for (int y = 0; y < bmp->height; ++y)
        std::memcpy(out.data() + off + size_t(y) * stride, bmp->pixels + y * w, w);
    return WriteWhole(path, out);
}

// ---- tools ----------------------------------------------------------------------------------------

namespace {

// A BMP read whole by path and checked to hold its rows.
struct Source {
    // The header and Row are usable only after ReadSource returned 0. Row checks nothing itself,
    // and counts rows in stored order, not from the top of the picture.
    FilBuffer buf;
    BmpHeader h;
    const uint8_t* Row(int fileRow) const { return buf.data() + h.offBits + size_t(fileRow) * h.stride; }
};

// 0 read, 1 missing, 2 refused (not a BMP holding its rows), 3 not of the depth.
int ReadSource(const char* path, int bits, Source* s) {
    // An empty file is reported like a missing one.
    if (FIL_LoadFile(path, s->buf) <= 0) return 1;
    if (!IMG_ParseBmpHeader(s->buf.data(), s->buf.size(), &s->h)) return 2;
    // Depth is tested before the rows, so a picture of another depth gives 3 even when its rows
    // are cut short.
    if (s->h.bitCount != bits) return 3;
    return IMG_BmpRowsFit(s->h, s->buf.size(), 1) ? 0 : 2;
}

// The mask's alpha per pixel in file order, with its bounding box in file rows and columns.
struct Mask {
    std::vector<uint8_t> alpha;
    // The box starts inverted so that the first pixel with alpha sets all four sides. If none has
    // any, right stays -1, which is what Empty tests.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1; // file rows top..bottom
    bool Empty() const { return right < 0; }
};

Mask ReadMask(const Source& m, int threshold) {
    Mask k;
    const int w = m.h.width, h = m.h.height;
    k.alpha.resize(size_t(w) * size_t(h));
    for (int r = 0; r < h; ++r) {
        const uint8_t* s = m.Row(r);
        for (int x = 0; x < w; ++x) {
            // Only the first byte of each 3-byte pixel is used, so the mask is expected to be
            // grey.
            int a = s[x * 3];
            // Snaps near-black and near-white to the ends: 7 becomes 0 and 249 becomes 255, while
            // 8 and 248 stay. This precedes the box test, so faint specks do not widen the cut.
            if (threshold) a = a < 8 ? 0 : a > 248 ? 255 : a;
            k.alpha[size_t(r) * w + x] = uint8_t(a);
            if (a) {
                k.left = std::min(k.left, x);
                k.right = std::max(k.right, x);
                k.top = std::min(k.top, r);
                k.bottom = std::max(k.bottom, r);
            }
        }
    }
    return k;
}

// The region written: the whole picture, or the cut with its trim fields.
struct Region {
    int x0, y0, w, h; // file columns and rows
    uint32_t xPels, yPels;
};

Region RegionOf(const BmpHeader& colour, const Mask& k, int cut) {
    // Uncut files carry the whole picture as their logical size, so the loaders place them at 0, 0.
    if (!cut)
        return {
            0, 0, colour.width, colour.height, uint32_t(colour.width) << 16, uint32_t(colour.height) << 16};
    // Box sides are inclusive, hence the + 1. The mask must not be empty here, or the sizes come
    // out meaningless; callers test Empty first.
    Region r{k.left, k.top, k.right - k.left + 1, k.bottom - k.top + 1, 0, 0};
    // The trim y counts from the top of the picture, while the box is in file rows. In a bottom-up
    // file of height 100 whose highest box row is 89, the trim is 100 - 1 - 89 = 10.
    const int topFromTop = colour.bottomUp ? colour.height - 1 - k.bottom : k.top;
    // Logical width 640 with left edge 20 gives 0x02800014.
    r.xPels = (uint32_t(colour.width) << 16) | uint32_t(k.left);
    r.yPels = (uint32_t(colour.height) << 16) | uint32_t(topFromTop);
    return r;
}

HeaderFields FieldsFrom(const Source& c, const Region& r) {
    HeaderFields f;
    f.reserved1 = 1;
    f.width = r.w;
    // The tools copy rows in the colour file's stored order, so the output keeps that file's
    // orientation. The caller still sets bitCount and sizeImage.
    f.height = c.h.bottomUp ? r.h : -r.h;
    f.xPels = r.xPels;
    f.yPels = r.yPels;
    f.clrUsed = c.buf.size() >= kHeader
                    ? uint32_t(c.buf[46] | (c.buf[47] << 8) | (c.buf[48] << 16) | (c.buf[49] << 24))
                    : 0;
    return f;
}

// Reads mask and colour picture for a tool; returns a tool code, 0 when both are usable.
int ReadPair(const char* colourPath, const char* maskPath, int colourBits, bool mask8Codes, Source* mask,
             Source* colour) {
    // The mask is read first, so its error is the one returned when both files are bad.
    const int m = ReadSource(maskPath, 24, mask);
    if (m == 1) return IMG_TOOL_MASK_MISSING;
    if (m == 2) return mask8Codes ? IMG_TOOL_MASK_MISSING : IMG_TOOL_MASK_UNREADABLE;
    if (m == 3) return IMG_TOOL_MASK_NOT_24;
    const int c = ReadSource(colourPath, colourBits, colour);
    if (c == 1) return IMG_TOOL_COLOUR_MISSING;
    if (c == 2) return IMG_TOOL_COLOUR_UNREADABLE;
    if (c == 3) return IMG_TOOL_COLOUR_MISMATCH;
    // Pictures of other sizes would be read past their rows; a top-down picture over a bottom-up mask
    // would pair the wrong rows.
    if (colour->h.width != mask->h.width || colour->h.height != mask->h.height)
        return IMG_TOOL_COLOUR_MISMATCH;
    if (!colour->h.bottomUp && mask->h.bottomUp) return IMG_TOOL_COLOUR_MISMATCH;
    return IMG_TOOL_OK;
}

} // namespace

int IMG_ComposeAlphaBmp(const char* colourPath, const char* maskPath, const char* outPath, int premultiply,
                        int straight, int threshold, int cut) {
    Source mask, colour;
    if (const int rc = ReadPair(colourPath, maskPath, 24, false, &mask, &colour)) return rc;
    const Mask k = ReadMask(mask, threshold);
    // An empty mask has no box to cut to. Without cut it is accepted and gives a fully transparent
    // picture.
    if (cut && k.Empty()) return IMG_TOOL_MASK_EMPTY;
    const Region r = RegionOf(colour.h, k, cut);
    const int w = colour.h.width;
    const uint64_t data = uint64_t(r.w) * uint64_t(r.h) * 4;
    if (!Fits(kHeader + data)) return IMG_TOOL_OUTPUT_CREATE;
    Bytes out(kHeader + data);
    HeaderFields f = FieldsFrom(colour, r);
    f.bitCount = 32;
    f.sizeImage = uint32_t(data);
    PutHeader(out.data(), f);
    uint8_t* d = out.data() + kHeader;
    // straight overrides premultiply when both are set.
    const bool mul = premultiply && !straight;
    for (int y = r.y0; y < r.y0 + r.h; ++y) {
        const uint8_t* s = colour.Row(y);
        for (int x = r.x0; x < r.x0 + r.w; ++x, d += 4) {
            const int a = k.alpha[size_t(y) * w + x];
            for (int c = 0; c < 3; ++c) {
                const int v = s[x * 3 + c];
                // The shift divides by 256, so full alpha is passed through: 200 * 255 >> 8 would
                // darken 200 to 199. At alpha 128, 200 becomes 100. Unmultiplied colour is kept as
                // is, except that it is cleared where alpha is 0.
                d[c] = uint8_t(mul ? (a == 255 ? v : (v * a) >> 8) : (a ? v : 0));
            }
            d[3] = uint8_t(a);
        }
    }
    return WriteWhole(outPath, out) ? IMG_TOOL_OK : IMG_TOOL_OUTPUT_CREATE;
}

int IMG_ComposeAlphaBmp8(const char* colourPath, const char* maskPath, const char* outPath, int threshold,
                         int cut) {
    Source mask, colour;
    if (const int rc = ReadPair(colourPath, maskPath, 8, true, &mask, &colour)) return rc;
    const Mask k = ReadMask(mask, threshold);
    if (cut && k.Empty()) return IMG_TOOL_MASK_EMPTY;
    const Region r = RegionOf(colour.h, k, cut);
    const int w = colour.h.width;
    const size_t stride = IMG_BmpStride(r.w, 8);
    // Pixels and alpha are two planes of equal size, one after the other: a 5 x 3 region has
    // stride 8, planes of 24 bytes and a sizeImage of 48.
    const uint64_t plane = uint64_t(stride) * uint64_t(r.h);
    const size_t off = colour.h.offBits;
    if (!Fits(off + 2 * plane)) return IMG_TOOL_OUTPUT_CREATE;
    Bytes out(off + 2 * plane);
    HeaderFields f = FieldsFrom(colour, r);
    f.offBits = uint32_t(off);
    f.bitCount = 8;
    f.sizeImage = uint32_t(2 * plane);
    PutHeader(out.data(), f);
    // Carries over the bytes between the fixed header and the source's pixel rows, palette
    // included. The parser guarantees that offBits lies between 54 and the file size, so the
    // length cannot go negative or past the buffer.
    std::memcpy(out.data() + kHeader, colour.buf.data() + kHeader, off - kHeader);
    uint8_t* pix = out.data() + off;
    uint8_t* alp = pix + plane;
    for (int y = r.y0; y < r.y0 + r.h; ++y) {
        const uint8_t* s = colour.Row(y);
        const size_t o = size_t(y - r.y0) * stride;
        for (int x = r.x0; x < r.x0 + r.w; ++x) {
            const uint8_t a = k.alpha[size_t(y) * w + x];
            // With threshold set, fully transparent pixels take palette index 0; otherwise the
            // source index is kept under the zero alpha.
            pix[o + size_t(x - r.x0)] = (threshold && a == 0) ? 0 : s[x];
            alp[o + size_t(x - r.x0)] = a;
        }
    }
    return WriteWhole(outPath, out) ? IMG_TOOL_OK : IMG_TOOL_OUTPUT_CREATE;
}

int IMG_WriteBjr(const char* keyName, const char* sourceName, const char* folder) {
    Source src;
    const std::string in = Join(folder, sourceName);
    // ReadSource's codes 1 to 3 are returned unchanged as the tool's result.
    if (const int rc = ReadSource(in.c_str(), 24, &src)) return rc;
    const int w = src.h.width, h = src.h.height;
    const size_t stride = src.h.stride, row = size_t(w) * 3;
    const uint64_t data = uint64_t(stride) * uint64_t(h);
    if (!Fits(kHeader + data)) return IMG_TOOL_BJR_OUTPUT_CREATE;
    Bytes out(kHeader + data);
    std::memcpy(out.data(), src.buf.data(), kHeader);
    // The source's header is reused, so the fields that depend on layout are rewritten: the rows
    // now follow directly at 54, and the height is negative whatever the source's order was.
    Put32(out.data() + 2, uint32_t(kHeader + data));
    Put32(out.data() + 10, uint32_t(kHeader));
    Put32(out.data() + 22, uint32_t(-h));
    // The output is saved under keyName, the same string that scrambles it. Renaming the file
    // afterwards changes the key and the picture no longer decodes; the folder is not part of the
    // key.
    const BjrKey key = IMG_BjrKey(keyName);
    for (int y = 0; y < h; ++y) {
        const uint8_t* s = src.Row(src.h.bottomUp ? h - 1 - y : y);
        // y counts from the top of the picture. With height 10 and a key whose OR is 65, row 0
        // lands in stored row (5 + 16411) mod 10 = 6 and row 1 in 7.
        uint8_t* d = out.data() + kHeader + size_t(IMG_BjrStoredRow(key, uint32_t(y), uint32_t(h))) * stride;
        // Only picture bytes are scrambled; the row padding stays zero.
        for (size_t i = 0; i < row; ++i) d[i] = IMG_BjrEncodeByte(key, i, s[i]);
    }
    const std::string outPath = Join(folder, keyName);
    return WriteWhole(outPath.c_str(), out) ? IMG_TOOL_OK : IMG_TOOL_BJR_OUTPUT_CREATE;
}
