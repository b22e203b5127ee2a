// Four-corner warps onto 32-bit targets: the entries, the row steps and the row spans.
//
// With the packed paths (engine/blit/packed.h) Add and Sub work on all four bytes of every pixel they draw,
// whatever the key: from 32-bit sources at neutral brightness, from palette sources always.
#include "engine/blit/quad_t.h"

#include <algorithm>
#include <cstring>

#include "engine/blit/drawmode.h"
#include "engine/blit/packed.h"
#include "engine/blit/quad_walk.h"
#include "engine/blit/tt.h"
#include "engine/blit/tt_walk.h"
#include "engine/shell/services/dbg.h"

using namespace quad;

namespace {

// Draws four-corner warps onto 32-bit images from 32-bit or palette sources. An entry checks the
// pixels, gets the clip box and edge tables from WalkOutline and the mode from LevelMode, then
// runs a row step per row, which sets up the span and calls the function of the mode. TTLook gives
// spans from 32-bit sources the pixel address, the key test and the brightness; palette spans use
// PaletteLook over a palette prepared once ahead of the rows. Copy has a direct path for spans
// inside a 32-bit image, and Add and Sub have a whole-pixel path that DRW_PackedPaths switches on.
struct TTLook {
    const BmpT* src;
    const uint8_t* light[3];
    bool neutral;
    uint32_t key;
    bool keyed;
    TTLook(const BmpT* s, int32_t key_, int32_t r, int32_t g, int32_t b) : src(s) {
        // Rows are stored in the byte order B, G, R, so that light[ch] belongs to pixel byte ch.
        light[0] = DrwTables->LightTable[tt::Clamp255(b)];
        light[1] = DrwTables->LightTable[tt::Clamp255(g)];
        light[2] = DrwTables->LightTable[tt::Clamp255(r)];
        neutral = r == 128 && g == 128 && b == 128;
        key = uint32_t(key_);
        // Kept apart from key because -1 turns into FFFFFFFF hex, which a pixel can hold too.
        // Without the flag, such pixels would be skipped when no key is set.
        keyed = key_ != -1;
    }
    const uint8_t* At(int64_t i) const { return src->pixels + i * 4; }
    // All four bytes take part, so the key's top byte must equal the pixel's fourth byte for the
    // pixel to be skipped.
    bool Skips(int64_t i) const { return keyed && tt::Value32(At(i)) == key; }
    int Tone(const uint8_t* s, int ch) const { return neutral ? s[ch] : light[ch][s[ch]]; }
    void Whole(uint8_t* d, const uint8_t* s) const {
        // At neutral brightness the fourth byte comes over from the source. A toned pixel gets 0
        // there, since only three channels have a brightness row.
        if (neutral) {
            tt::Put4(d, s);
        } else {
            for (int ch = 0; ch < 3; ch++) d[ch] = light[ch][s[ch]];
            d[3] = 0;
        }
    }
};

// A span wholly inside the image copied pixel for pixel: the sample's index is stepped itself (the
// quotients of u and v in one step, each remainder carry one pixel or one row), with no clamp and no key.
void InsideCopy(uint8_t* d, const BmpT* src, const Sampler& s, int32_t count) {
    const int64_t W = s.W;
    // Both are counted in pixels: in an image 640 wide, ustep 1 and vstep -1 give a step of -639,
    // and vdir -1 a row carry of -640.
    const int64_t step = s.ustep + int64_t(s.vstep) * W, rowCarry = int64_t(s.vdir) * W;
    // Typed as 32-bit units so that px + i counts pixels, not bytes.
    const uint32_t* px = reinterpret_cast<const uint32_t*>(src->pixels);
    int64_t i = int64_t(s.v) * W + s.u;
    int32_t ua = 0, va = 0;
    const int32_t len = s.len, urem = s.urem, vrem = s.vrem, udir = s.udir;
    // A pixel is exactly four bytes, so the last one needs no case of its own as in the 24-bit
    // copy, and a count of 0 writes nothing.
    for (int32_t k = 0; k < count; k++, d += 4) {
        std::memcpy(d, px + i, 4);
        i += step;
        ua += urem;
        // With len 5 and urem 2, ua runs 2, 4, 1, 3, 0 and udir is added on the third and fifth
        // steps: two extra pixels in five. urem must be below len for one subtraction to be
        // enough.
        if (ua >= len) ua -= len, i += udir;
        va += vrem;
        if (va >= len) va -= len, i += rowCarry;
    }
}

} // namespace

// ---- 32-bit sources -----------------------------------------------------------------------------------

int32_t DRW_DrawQUAD_TT_Copy(uint8_t* dst, const BmpT* src, ORR_QUAD_PARAMS, int32_t r, int32_t g,
                             int32_t b) {
    const TTLook t(src, colourKey, r, g, b);
    const Sampler s = QUAD_SAMPLER(src->width, src->height);
    // The direct copy neither tones, tests a key nor clamps, so each of these must be ruled out
    // first. The sizes and len are checked before SpanInside gets to see the sampler.
    if (t.neutral && !t.keyed && DRW_FastPathsTT() && s.W > 0 && s.H > 0 && s.len > 0 && count > 0 &&
        SpanInside(s, count)) {
        InsideCopy(dst, src, s, count);
        return 1;
    }
    // Handles the remaining cases, among them spans that leave the image; Whole decides per pixel
    // between a straight copy and toning.
    Span<4>(
        dst, s, count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) { t.Whole(d, t.At(i)); });
    return 1;
}

int32_t DRW_DrawQUAD_TT_Blend(uint8_t* dst, const BmpT* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b,
                              int32_t level) {
    const int32_t L = DRW_LevelIndex(level);
    const TTLook t(src, colourKey, r, g, b);
    // The weights add up to 256: with L 96 the target goes through row 160 and the toned source
    // through row 96.
    const uint8_t* wd = DrwTables->WeightTable[256 - L];
    const uint8_t* ws = DrwTables->WeightTable[L];
    ToneChannels<4>(dst, t, QUAD_SAMPLER(src->width, src->height), count,
                    [&](int d, int s) { return wd[d] + ws[s]; });
    return 1;
}

namespace {

// The packed Add or Sub of a span from a 32-bit source at neutral brightness: every drawn pixel whole.
template <class Whole>
void PackedTT(uint8_t* dst, const TTLook& t, const Sampler& s, int32_t count, Whole whole) {
    // The key test stays in Span, so a keyed source can use the packed path too, with skipped
    // pixels left as they are.
    Span<4>(
        dst, s, count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) { whole(d, t.At(i)); });
}

} // namespace

int32_t DRW_DrawQUAD_TT_Add(uint8_t* dst, const BmpT* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b) {
    const TTLook t(src, colourKey, r, g, b);
    // Brightness is applied channel by channel, so a toned source takes the table path below even
    // when the packed paths are on.
    if (t.neutral && DRW_PackedPaths()) {
        PackedTT(dst, t, QUAD_SAMPLER(src->width, src->height), count, packed::Add4);
        return 1;
    }
    const uint8_t* add = DrwTables->AddClampTable;
    // The index is the plain sum of two bytes, 0 to 510: target 250 and source 20 read entry 270.
    ToneChannels<4>(dst, t, QUAD_SAMPLER(src->width, src->height), count,
                    [&](int d, int s) { return add[d + s]; });
    return 1;
}

int32_t DRW_DrawQUAD_TT_Sub(uint8_t* dst, const BmpT* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b) {
    const TTLook t(src, colourKey, r, g, b);
    if (t.neutral && DRW_PackedPaths()) {
        PackedTT(dst, t, QUAD_SAMPLER(src->width, src->height), count, packed::Sub4);
        return 1;
    }
    const uint8_t* sub = DrwTables->SubClampTable;
    // The table is indexed from -255 upwards, hence the offset: equal bytes read entry 255, target
    // 0 and source 255 read entry 0.
    ToneChannels<4>(dst, t, QUAD_SAMPLER(src->width, src->height), count,
                    [&](int d, int s) { return sub[d - s + 255]; });
    return 1;
}

int32_t DRW_DrawQUAD_TT_HardLight(uint8_t* dst, const BmpT* src, ORR_QUAD_PARAMS, int32_t r, int32_t g,
                                  int32_t b) {
    const TTLook t(src, colourKey, r, g, b);
    const auto& light = DrwTables->LightTable;
    // The source byte selects the row and the target byte the entry, so the source sets how bright
    // the target becomes. Swapping the two would make the target the brightness.
    ToneChannels<4>(dst, t, QUAD_SAMPLER(src->width, src->height), count,
                    [&](int d, int s) { return light[s][d]; });
    return 1;
}

int32_t DRW_DrawQUAD_TT_Mesh(uint8_t* dst, const BmpT* src, ORR_QUAD_PARAMS, int32_t r, int32_t g, int32_t b,
                             int32_t level, int32_t x, int32_t y) {
    const TTLook t(src, colourKey, r, g, b);
    Span<4>(
        dst, QUAD_SAMPLER(src->width, src->height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t k) {
            // x + k is the screen column of the pixel, so the pattern is fixed to the screen. A
            // drawn pixel is replaced whole, including its fourth byte.
            if (MeshDrawn(level, x + k, y)) t.Whole(d, t.At(i));
        });
    return 1;
}

int32_t DRW_DrawQUAD_TT_Row(uint8_t* row, int32_t y, const BmpT* src, const QuadEdge& left,
                            const QuadEdge& right, int32_t colourKey, const ClipBox& box, int32_t r,
                            int32_t g, int32_t b, int32_t mode, int32_t level) {
    RowSetup s;
    // Nega and Mono have to leave here, since the default case below would copy them. s may be
    // used only after SetupRow has succeeded.
    if (mode == DRAW_NEGA || mode == DRAW_MONO || !SetupRow(left, right, box, &s)) return 1;
    uint8_t* d = row + int64_t(s.x0) * 4;
// The order must match ORR_QUAD_PARAMS followed by r, g, b. Blend and Mesh append their own
// arguments after it.
#define ORR_QUAD_ROW                                                                                         \
    d, src, s.u, s.v, s.ustep, s.vstep, s.urem, s.vrem, s.udir, s.vdir, s.count, s.len, colourKey, r, g, b
    switch (mode) {
    case DRAW_ADD:
        return DRW_DrawQUAD_TT_Add(ORR_QUAD_ROW);
    case DRAW_SUB:
        return DRW_DrawQUAD_TT_Sub(ORR_QUAD_ROW);
    case DRAW_HARDLIGHT:
        return DRW_DrawQUAD_TT_HardLight(ORR_QUAD_ROW);
    case DRAW_BLEND:
        return DRW_DrawQUAD_TT_Blend(ORR_QUAD_ROW, level);
    case DRAW_MESH:
        return DRW_DrawQUAD_TT_Mesh(ORR_QUAD_ROW, level, s.x0, y);
    default:
        return DRW_DrawQUAD_TT_Copy(ORR_QUAD_ROW);
    }
#undef ORR_QUAD_ROW
}

// Takes no interlace, so every row inside the box is drawn. Missing pixels give 0; an outline with
// nothing to draw or a mode turned down by LevelMode gives 1.
int32_t DRW_DrawQUAD_TT(DrawParam p) {
    BmpT* dst = p.dst.T();
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    const BmpT* src = p.src.T();
    if (!src || !src->pixels) {
        DBG_Print("画像領域がありません\n");
        return 0;
    }
    ClipBox box;
    QuadEdgeTables t;
    if (!WalkOutline(p, dst->width, dst->height, &box, &t)) return 1;
    int32_t mode;
    if (!LevelMode(p.mode, p.level, &mode)) return 1;
    // The first colour entry is the brightness of the whole warp; no other entry is read here.
    const ColourTriple& c = p.colour[0];
    // The box limits the rows to draw and t.rows the entries that exist. Both tests are needed,
    // because the tables are sized by the screen and not by the target.
    for (int32_t y = box.top; y < box.bottom && y < t.rows; y++)
        DRW_DrawQUAD_TT_Row(dst->pixels + int64_t(y) * dst->width * 4, y, src, t.left[y], t.right[y],
                            p.colourKey, box, c.r, c.g, c.b, mode, p.level);
    return 1;
}

// ---- palette sources ----------------------------------------------------------------------------------

int32_t DRW_DrawQUAD_TB_Copy(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const PaletteLook t{&src, colourKey};
    // The palette entry's fourth byte is written along with its colour. Unlike the 24-bit Copy,
    // this span has no branch of its own for key -2.
    Span<4>(
        dst, QUAD_SAMPLER(src.width, src.height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) { tt::Put4(d, t.Colour(i)); });
    return 1;
}

int32_t DRW_DrawQUAD_TB_Blend(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS, int32_t level) {
    const PaletteLook t{&src, colourKey};
    const uint8_t* wd = DrwTables->WeightTable[256 - DRW_LevelIndex(level)];
    // Weights the target only and adds the source byte unchanged. The palette must therefore
    // already be scaled by the same level, which also has to keep the sum within a byte, as no
    // clamp table is used here.
    PaletteChannels<4>(dst, t, QUAD_SAMPLER(src.width, src.height), count,
                       [&](int d, int s) { return wd[d] + s; });
    return 1;
}

namespace {

// The packed Add or Sub of a span from a palette source: every drawn pixel whole with its palette entry.
template <class Whole>
void PackedTB(uint8_t* dst, const PaletteLook& t, const Sampler& s, int32_t count, Whole whole) {
    // The palette entry is handed over as four bytes, so its fourth byte takes part in the sum or
    // difference. Skipped pixels keep all four of theirs.
    Span<4>(
        dst, s, count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t) { whole(d, t.Colour(i)); });
}

} // namespace

int32_t DRW_DrawQUAD_TB_Add(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const PaletteLook t{&src, colourKey};
    // No neutral test is needed as with 32-bit sources: the brightness is already in the palette,
    // so whole entries can be used.
    if (DRW_PackedPaths()) {
        PackedTB(dst, t, QUAD_SAMPLER(src.width, src.height), count, packed::Add4);
        return 1;
    }
    const uint8_t* add = DrwTables->AddClampTable;
    PaletteChannels<4>(dst, t, QUAD_SAMPLER(src.width, src.height), count,
                       [&](int d, int s) { return add[d + s]; });
    return 1;
}

int32_t DRW_DrawQUAD_TB_Sub(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const PaletteLook t{&src, colourKey};
    // Must make the same choice as Add, so that both treat the fourth byte alike.
    if (DRW_PackedPaths()) {
        PackedTB(dst, t, QUAD_SAMPLER(src.width, src.height), count, packed::Sub4);
        return 1;
    }
    const uint8_t* sub = DrwTables->SubClampTable;
    // The offset makes the lowest difference, -255, entry 0: target 40 and source 100 read entry
    // 195.
    PaletteChannels<4>(dst, t, QUAD_SAMPLER(src.width, src.height), count,
                       [&](int d, int s) { return sub[d - s + 255]; });
    return 1;
}

int32_t DRW_DrawQUAD_TB_HardLight(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS) {
    const PaletteLook t{&src, colourKey};
    const auto& light = DrwTables->LightTable;
    // The prepared palette byte selects the row and the target byte the entry in it.
    PaletteChannels<4>(dst, t, QUAD_SAMPLER(src.width, src.height), count,
                       [&](int d, int s) { return light[s][d]; });
    return 1;
}

int32_t DRW_DrawQUAD_TB_Mesh(uint8_t* dst, const PaletteSource& src, ORR_QUAD_PARAMS, int32_t level,
                             int32_t x, int32_t y) {
    const PaletteLook t{&src, colourKey};
    Span<4>(
        dst, QUAD_SAMPLER(src.width, src.height), count, [&](int64_t i) { return t.Skips(i); },
        [&](uint8_t* d, int64_t i, int32_t k) {
            // A pixel outside the pattern keeps all four of its bytes; the others take the whole
            // palette entry.
            if (MeshDrawn(level, x + k, y)) tt::Put4(d, t.Colour(i));
        });
    return 1;
}

int32_t DRW_DrawQUAD_TB_Row(uint8_t* row, int32_t y, const PaletteSource& src, const QuadEdge& left,
                            const QuadEdge& right, int32_t colourKey, const ClipBox& box, int32_t mode,
                            int32_t level) {
    RowSetup s;
    // Testing the mode first spares the setup for modes that draw nothing, and keeps them out of
    // the default case.
    if (mode == DRAW_NEGA || mode == DRAW_MONO || !SetupRow(left, right, box, &s)) return 1;
    uint8_t* d = row + int64_t(s.x0) * 4;
// Ends with the key, because the palette spans take no brightness; the level and the position are
// appended where a span needs them.
#define ORR_QUAD_ROW                                                                                         \
    d, src, s.u, s.v, s.ustep, s.vstep, s.urem, s.vrem, s.udir, s.vdir, s.count, s.len, colourKey
    switch (mode) {
    case DRAW_ADD:
        return DRW_DrawQUAD_TB_Add(ORR_QUAD_ROW);
    case DRAW_SUB:
        return DRW_DrawQUAD_TB_Sub(ORR_QUAD_ROW);
    case DRAW_HARDLIGHT:
        return DRW_DrawQUAD_TB_HardLight(ORR_QUAD_ROW);
    case DRAW_BLEND:
        return DRW_DrawQUAD_TB_Blend(ORR_QUAD_ROW, level);
    case DRAW_MESH:
        return DRW_DrawQUAD_TB_Mesh(ORR_QUAD_ROW, level, s.x0, y);
    default:
        return DRW_DrawQUAD_TB_Copy(ORR_QUAD_ROW);
    }
#undef ORR_QUAD_ROW
}

int32_t DRW_DrawQUAD_TB(DrawParam p) {
    BmpT* dst = p.dst.T();
    if (!dst || !dst->pixels) {
        DBG_Print("描画領域がありません\n");
        return 0;
    }
    const BmpB* img = p.src.B();
    // An image without a palette is refused like one without pixels, as its indices alone give no
    // colour.
    if (!img || !img->pixels || !img->palette) {
        DBG_Print("画像領域がありません\n");
        return 0;
    }
    ClipBox box;
    QuadEdgeTables t;
    if (!WalkOutline(p, dst->width, dst->height, &box, &t)) return 1;
    int32_t mode;
    if (!LevelMode(p.mode, p.level, &mode)) return 1;
    PaletteSource src = DRW_PaletteSourceOf(*img);
    // Holds 256 entries of four bytes and must outlast the row loop, since the spans read their
    // colours while it runs.
    uint8_t work[1024];
    // Done once per draw and not per row. It needs the settled mode and has to come before the
    // spans, which rely on brightness and Blend weight being in the palette.
    DRW_PreparePalette(&src, mode, p.level, p.colour[0], false, work);
    for (int32_t y = box.top; y < box.bottom && y < t.rows; y++)
        DRW_DrawQUAD_TB_Row(dst->pixels + int64_t(y) * dst->width * 4, y, src, t.left[y], t.right[y],
                            p.colourKey, box, mode, p.level);
    return 1;
}
