// Bytes read as draw records for the blitters onto 16-bit targets: the plain, scaled and four-corner
// dispatchers and the scaled spans called directly, with any points, sizes (0 and negative included), keys,
// brightness, clip, mode, level and flags, on targets smaller and larger than the registered screen; and the
// palette blitter onto 8-bit targets through its own record, with and without the game-palette tables and
// with images without a palette.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/display/blit8_16/bb.h"
#include "engine/display/blit8_16/hb.h"
#include "engine/display/blit8_16/hh.h"
#include "engine/display/blit8_16/zoom_h.h"
#include "engine/display/clip.h"
#include "engine/display/tables.h"
#include "fuzz/fuzz.h"
#include "engine/shell/display_mode.h"
#include "platform/system/debug.h"

namespace {

// A cursor over the input: each read moves p forward and shrinks n, so the order of the calls is
// the record layout. Past the end the missing bytes read as 0, which lets a cut-off record still
// decode to definite values.
struct Reader {
    const uint8_t* p;
    size_t n;
    uint32_t U(int bytes) {
        uint32_t v = 0;
        for (int i = 0; i < bytes; i++)
            if (n) v |= uint32_t(*p) << (8 * i), p++, n--;
        return v;
    }
    // The cast to int16_t restores the sign: bytes FC FF give 0xFFFC and come back as -4.
    int32_t I16() { return int16_t(U(2)); }
    int32_t I32() { return int32_t(U(4)); }
};

constexpr int kTargets = 4, kImages = 4;

// Built once and kept for the whole process. Two images are given arrays that are members here, so
// those arrays last as long as the images that use them.
struct World {
    BmpH targets[kTargets];
    BmpH images[kImages];
    BmpB palettes[2];
    BmpB targetsB[2]; // with and without a palette
    BmpB bare;        // an 8-bit image without a palette
    // The length is the width times the height passed to IMG_BorrowB, here 6 x 4 and below 40 x
    // 30; change both together.
    uint8_t barePixels[6 * 4] = {};
    uint8_t bareTarget[40 * 30] = {};
    World() {
        IMG_CreateB(&targetsB[0], 7, 5, 0);
        IMG_BorrowB(&targetsB[1], bareTarget, nullptr, nullptr, 40, 30);
        IMG_BorrowB(&bare, barePixels, nullptr, nullptr, 6, 4);
        const int sizes[kTargets][2] = {{1, 1}, {7, 5}, {100, 100}, {64, 48}};
        for (int i = 0; i < kTargets; i++) IMG_CreateH(&targets[i], sizes[i][0], sizes[i][1], 0);
        const int isizes[kImages][2] = {{1, 1}, {7, 9}, {19, 13}, {64, 48}};
        for (int i = 0; i < kImages; i++) {
            // The last argument alternates 0 and 1 over the images, and the fill below writes
            // alpha only where the image has that plane.
            IMG_CreateH(&images[i], isizes[i][0], isizes[i][1], i % 2);
            for (size_t k = 0; k < IMG_PixelsH(&images[i]); k++) {
                // A fixed scatter of the index, so that an input meets the same source pixels in
                // each run: k = 0 gives 0 and k = 1 gives 20737779, cut to 28403 by the 16-bit
                // cast.
                images[i].pixels[k] = uint16_t(k * 2654435761u >> 7);
                if (images[i].alpha) images[i].alpha[k] = uint8_t(k * 37);
            }
        }
        IMG_CreateB(&palettes[0], 19, 13, 1);
        IMG_CreateB(&palettes[1], 3, 2, 0);
        for (BmpB& b : palettes) {
            for (size_t k = 0; k < IMG_PixelsB(&b); k++) b.pixels[k] = uint8_t(k * 7);
            // The byte cast wraps, so the 1024 palette bytes repeat every 256: k = 20 gives 260,
            // stored as 4.
            for (int k = 0; k < 1024; k++) b.palette[k] = uint8_t(k * 13);
        }
    }
};

// Runs its body on the first input only. The tables have to exist before the first draw, and the
// empty sink drops debug messages that would otherwise be produced for odd records.
void Setup() {
    static bool done = false;
    if (done) return;
    done = true;
    plat::SetDebugSink([](std::string_view) {});
    DRW_BuildTables(DrwTables);
    APP_BuildPaletteTables();
}

} // namespace

// Reads a 9-byte header (screen choice and clip box), then records until the bytes run out or 16
// have been drawn. The screen globals are set afresh for each input, while the targets keep the
// pixels earlier draws left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Setup();
    static World w;
    Reader r{data, size};
    // The registered screen: the default, one as small as a target, or none.
    const int screen = int(r.U(1) % 3);
    ScreenSpanWidth = screen == 0 ? 640 : screen == 1 ? 100 : 0;
    ScreenSpanHeight = screen == 0 ? 448 : screen == 1 ? 100 : 0;
    // The box comes straight from the input, so it may disagree with the spans set above. Braces
    // evaluate their elements left to right, which fixes the order of the four reads; function
    // arguments would not.
    ScreenClipBox = {r.I16(), r.I16(), r.I16(), r.I16()};
    for (int calls = 0; r.n && calls < 16; ++calls) {
        const int routine = int(r.U(1) % 14);
        const int target = int(r.U(1));
        BmpH* dst = &w.targets[target % kTargets];
        // Routines 2, 4 and 8 to 13 take an 8-bit source, the others a 16-bit one. This must agree
        // with the switch below, where the 8-bit cases fetch the image through p.src.B().
        const bool palette = routine == 2 || routine == 4 || routine >= 8;
        const int image = int(r.U(1));
        DrawParam p;
        p.dstFormat = DRW_FMT_H;
        p.dst = dst;
        if (palette) {
            p.srcFormat = DRW_FMT_B;
            // Only routines 12 and 13 may get the image without a palette, because routines 8 to
            // 10 read the palette to build their colour table. Image byte 2 thus means bare for
            // routine 12 but palettes[0] for routine 8.
            p.src = routine >= 12 && image % 3 == 2 ? &w.bare : &w.palettes[image % 2];
        } else {
            p.srcFormat = DRW_FMT_H;
            p.src = &w.images[image % kImages];
        }
        for (DrawPoint& d : p.dstPt) d = {r.I16(), r.I16()};
        for (DrawPoint& s : p.srcPt) s = {r.I16(), r.I16()};
        p.width = r.I16();
        p.height = r.I16();
        p.srcWidth = r.I16();
        p.srcHeight = r.I16();
        p.colour[0] = {r.I16(), r.I16(), r.I16()};
        p.colourKey = r.I32();
        const int clip = int(r.U(1) % 3);
        // The box is read only for clip kind 2, which makes such a record 8 bytes longer. PutRec
        // has the same condition.
        p.clip = clip == 0   ? DrawClip::OfScreen()
                 : clip == 1 ? DrawClip::Off()
                             : DrawClip::Of({r.I16(), r.I16(), r.I16(), r.I16()});
        p.mode = uint16_t(r.U(1));
        p.level = uint16_t(r.U(2));
        p.flags = r.U(1) & 0x30;
        // Read for every routine, even those that ignore them, so that a record's length does not
        // depend on its routine.
        const int32_t fx = r.I32(), fy = r.I32();
        switch (routine) {
        case 0:
            DRW_DrawBMP_HH(p);
            break;
        case 1:
            DRW_DrawZOOM_HH(p);
            break;
        case 2:
            DRW_DrawZOOM_HB(p);
            break;
        case 3:
            DRW_DrawQUAD_HH(p);
            break;
        case 4:
            DRW_DrawQUAD_HB(p);
            break;
        case 5:
        case 6:
        case 7: {
            // The scaled spans called directly, with the record's own sizes as the scale.
            const DRW_ZoomSpanHH span = routine == 5   ? DRW_DrawZOOM_HH_Copy
                                        : routine == 6 ? DRW_DrawZOOM_HH_Blend
                                                       : DRW_DrawZOOM_HH_Mesh;
            span(&p, p.width, p.height, p.srcWidth, p.srcHeight, fx, fy);
            break;
        }
        case 11:
            DRW_DrawBMP_HB(p);
            break;
        case 12:
        case 13: {
            // 8 bits: the record's values in the 8-bit record, with the tables or without them.
            const PaletteTablesB saved = DrwPaletteTablesB;
            if (routine == 13) DrwPaletteTablesB = PaletteTablesB{};
            DrawParamB b;
            // The 8-bit targets are picked from the same target byte with their own remainder: 3
            // means the 64 x 48 image above, but targetsB[1] here.
            b.dst = &w.targetsB[target % 2];
            b.dx = p.dstPt[0].x;
            b.dy = p.dstPt[0].y;
            b.src = p.src.B();
            b.sx = p.srcPt[0].x;
            b.sy = p.srcPt[0].y;
            b.width = p.width;
            b.height = p.height;
            b.colourKey = p.colourKey;
            b.clip = p.clip;
            b.r = p.colour[0].r, b.g = p.colour[0].g, b.b = p.colour[0].b;
            // Mode goes in the low 16 bits and level in the high 16: mode 11 at level 257 gives
            // 0x0101000B. The record holds mode in one byte, so 255 is used to reach 256.
            b.modeWord = uint32_t(p.mode == 255 ? 256 : p.mode) | uint32_t(p.level) << 16;
            b.flags = p.flags;
            DRW_DrawBMP_BB(b);
            DRW_DrawZOOM_BB(b.dst, b.dx, b.dy, b.width, b.height, b.src, b.sx, b.sy, p.srcWidth, p.srcHeight,
                            b.colourKey, b.clip, b.r, b.g, b.b, b.modeWord);
            DrwPaletteTablesB = saved;
            break;
        }
        // Only routines 8, 9 and 10 arrive here. The colour table is a local of this block and
        // outlives the span call that gets the view made from it.
        default: {
            uint16_t table[256];
            const BmpB* b = p.src.B();
            DRW_ColourTableH(b->palette, p.mode, p.level, p.colour[0], table);
            const BmpBView view = DRW_ViewB(*b, table);
            const DRW_ZoomSpanHB span = routine == 8   ? DRW_DrawZOOM_HB_Copy
                                        : routine == 9 ? DRW_DrawZOOM_HB_Blend
                                                       : DRW_DrawZOOM_HB_Add;
            span(&p, p.width, p.height, p.srcWidth, p.srcHeight, fx, fy, &view);
            break;
        }
        }
    }
    return 0;
}

namespace {

// One record of the layout above.
struct Rec {
    int routine, target, image;
    // Four points as x, y pairs: elements 0 and 1 are the first point, 2 and 3 the second.
    int dst[8], src[8];
    int w, h, sw, sh;
    int tone[3];
    int32_t key;
    int clip;
    int box[4];
    int mode, level, flags;
    int32_t fx, fy;
};

// Inverse of Reader::U, low byte first. Higher bytes are dropped, so a negative value survives two
// bytes only within the int16 range.
void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; i++) out.push_back(uint8_t(v >> (8 * i)));
}

// Must write the fields in exactly the order and widths the fuzz entry reads them, or all
// following records shift. A record takes 66 bytes, or 74 with a clip box.
void PutRec(std::vector<uint8_t>& out, const Rec& c) {
    Put(out, uint32_t(c.routine), 1);
    Put(out, uint32_t(c.target), 1);
    Put(out, uint32_t(c.image), 1);
    for (int v : c.dst) Put(out, uint32_t(v), 2);
    for (int v : c.src) Put(out, uint32_t(v), 2);
    for (int v : {c.w, c.h, c.sw, c.sh, c.tone[0], c.tone[1], c.tone[2]}) Put(out, uint32_t(v), 2);
    Put(out, uint32_t(c.key), 4);
    Put(out, uint32_t(c.clip), 1);
    if (c.clip == 2)
        for (int v : c.box) Put(out, uint32_t(v), 2);
    Put(out, uint32_t(c.mode), 1);
    Put(out, uint32_t(c.level), 2);
    Put(out, uint32_t(c.flags), 1);
    Put(out, uint32_t(c.fx), 4);
    Put(out, uint32_t(c.fy), 4);
}

// The 9 bytes before the records. For screens 0 and 1 the box matches the spans set by the reader,
// 640 x 448 and 100 x 100.
std::vector<uint8_t> Header(int screen) {
    std::vector<uint8_t> out;
    Put(out, uint32_t(screen), 1);
    for (int v : {0, 0, screen == 1 ? 100 : 640, screen == 1 ? 100 : 448}) Put(out, uint32_t(v), 2);
    return out;
}

// An unscaled draw: source and destination sizes are equal. Fields not set here stay 0, which
// means source point 0, 0, clipping to the screen and no flags.
Rec Plain(int routine, int target, int image, int dx, int dy, int w, int h, int mode, int level) {
    Rec c{};
    c.routine = routine, c.target = target, c.image = image;
    c.dst[0] = dx, c.dst[1] = dy;
    c.w = c.sw = w, c.h = c.sh = h;
    c.tone[0] = c.tone[1] = c.tone[2] = 128;
    c.key = -1;
    c.mode = mode, c.level = level;
    return c;
}

} // namespace

std::vector<std::vector<uint8_t>> FuzzSeeds() {
    std::vector<std::vector<uint8_t>> seeds;
    // Level 65535 in every mode, on the plain and scaled dispatchers.
    {
        std::vector<uint8_t> s = Header(0);
        for (int mode = 0; mode < 48; mode++) {
            PutRec(s, Plain(0, 3, 2, 2, 3, 17, 11, mode, 65535));
            PutRec(s, Plain(1, 3, 3, -4, 5, 30, 20, mode, 65535));
            PutRec(s, Plain(2, 3, 0, 1, 1, 30, 20, mode, 65535));
        }
        seeds.push_back(s);
    }
    // Wipes at widths 1 and 7 and progress 65535; wobbles under 8 pixels.
    {
        std::vector<uint8_t> s = Header(0);
        for (int mode = 29; mode <= 46; mode++)
            for (int width : {1, 7}) {
                // Target 1 is 7 x 5, so the wider of the two widths covers it exactly.
                PutRec(s, Plain(0, 1, 2, 0, 0, width, 5, mode, 65535));
                PutRec(s, Plain(0, 1, 2, 0, 0, width, 5, mode, 200));
            }
        for (int mode : {22, 23}) {
            PutRec(s, Plain(0, 1, 2, 0, 0, 7, 5, mode, 0x40FF));
            // Same size as target 3 but moved by -10, so the first 10 rows and columns fall
            // outside.
            PutRec(s, Plain(0, 3, 3, -10, -10, 64, 48, mode, 0xFFFF));
        }
        seeds.push_back(s);
    }
    // The scaled spans called directly with sizes 0 and below, and stray remainders.
    {
        std::vector<uint8_t> s = Header(0);
        for (int routine = 5; routine <= 10; routine++) {
            // The one record is changed step by step and keeps earlier values: width 0, then -5,
            // then 20 x 20 from a source width of -1 with the source height still 5, and last a 19
            // x 13 source with remainders far out of range.
            Rec c = Plain(routine, 3, 1, 0, 0, 0, 5, 11, 128);
            PutRec(s, c);
            c.w = -5, c.sw = 7;
            PutRec(s, c);
            c.w = 20, c.h = 20, c.sw = -1;
            PutRec(s, c);
            c.sw = 19, c.sh = 13, c.fx = -9, c.fy = 1 << 30;
            PutRec(s, c);
        }
        seeds.push_back(s);
    }
    // Four-corner draws whose source corners reach the image's size, on a 100 x 100 target and screen.
    {
        std::vector<uint8_t> s = Header(1);
        for (int routine : {3, 4}) {
            // Image 2 is 19 x 13 for both routines: images[2] for 3 and, through 2 % 2,
            // palettes[0] for 4. The corners below rely on that size.
            Rec c = Plain(routine, 2, 2, 0, 0, 0, 0, 0, 0);
            // Each corner lies outside the 100 x 100 target, so the shape crosses its edges.
            const int d[8] = {-30, -20, 130, 10, 0, 120, 110, 140};
            // 19 and 13 are one past the last column, 18, and the last row, 12.
            const int u[8] = {0, 0, 19, 0, 0, 13, 19, 13};
            for (int k = 0; k < 8; k++) c.dst[k] = d[k], c.src[k] = u[k];
            PutRec(s, c);
            // Moves every source corner wholly outside the image, to x from 40 to 59 and y from 40
            // to 53.
            for (int k = 0; k < 8; k++) c.src[k] = u[k] + 40;
            PutRec(s, c);
        }
        seeds.push_back(s);
    }
    // The plain palette blitters: every mode at level 65535, wobbles under 8 pixels, Blend at 257, and the
    // 8-bit blitter without its tables and with images that have no palette.
    {
        std::vector<uint8_t> s = Header(0);
        for (int mode = 0; mode < 48; mode++) PutRec(s, Plain(11, 3, 0, 2, 3, 17, 11, mode, 65535));
        for (int mode : {22, 23}) PutRec(s, Plain(11, 1, 0, 0, 0, 7, 5, mode, 0x40FF));
        for (int routine : {12, 13})
            for (int image : {0, 1, 2})
                for (int mode : {0, 1, 3, 5, 11, 255}) {
                    // Image 2 selects the one without a palette; image % 2 sends images 0 and 2 to
                    // the 7 x 5 target and image 1 to the borrowed one.
                    Rec c = Plain(routine, image % 2, image, -2, 1, 9, 6, mode, mode == 11 ? 257 : 65535);
                    c.tone[0] = 200;
                    c.flags = 0x30;
                    PutRec(s, c);
                    c.clip = 1;
                    // Makes the source size differ from the 9 x 6 destination and exceed each of
                    // the three images, now with clipping off.
                    c.sw = 30, c.sh = 20;
                    PutRec(s, c);
                }
        seeds.push_back(s);
    }
    // Waves over the image's last rows from a source x above 0.
    {
        std::vector<uint8_t> s = Header(0);
        for (int mode : {26, 27}) {
            Rec c = Plain(0, 3, 2, 0, 0, 17, 6, mode, 0x80FF);
            // From 2, 7 a 17 x 6 draw covers columns 2 to 18 and rows 7 to 12, ending exactly on
            // the last column and row of the 19 x 13 image.
            c.src[0] = 2, c.src[1] = 7;
            PutRec(s, c);
            c.clip = 1;
            PutRec(s, c);
        }
        seeds.push_back(s);
    }
    return seeds;
}
