// Start-up tables, constant tables and the small colour functions of the drawing core.
#include "engine/display/tables.h"

#include <algorithm>

#include "engine/display/clip.h"
#include "engine/display/drw.h"
#include "engine/shell/images/img.h"
#include "engine/shell/services/saturate.h"
#include "engine/shell/services/trace.h"
#include "platform/system/crand.h"

namespace {

// Every call returns the same object, whose entries stay zero until a build fills them.
DrawTables* NewTables() {
    // Static storage starts zeroed with no pass over the set's megabytes before main(); DRW_Init fills it.
    static DrawTables tables;
    return &tables;
}

int Clamp255(int v) {
    return std::clamp(v, 0, 255);
}

// The light rule of LightTable and of the 16-bit packer: l - 128 above the neutral level.
int Light(int v, int level) {
    // Level 128 returns v unchanged. For v 100, level 64 gives 50 and level 192 gives 100 + (155 *
    // 64 >> 7) = 177. Levels must lie in 0..255 for the result to fit a byte.
    return level < 128 ? (v * level) >> 7 : (((255 - v) * (level - 128)) >> 7) + v;
}

} // namespace

DrawTables* DrwTables = NewTables();
ScreenSizeRecord ScreenSizes[6] = {};

void DRW_ResetScreenSizesForTests() {
    for (ScreenSizeRecord& r : ScreenSizes) r = {};
}

// Entry i has i bits set and keeps all bits of the entry before it, so raising the level only adds
// pixels to the mesh.
const uint16_t MeshPattern[17] = {0x0000, 0x1000, 0x1040, 0x5040, 0x5050, 0x5250, 0x5258, 0x5A58, 0x5A5A,
                                  0x7A5A, 0x7ADA, 0xFADA, 0xFAFA, 0xFBFA, 0xFBFE, 0xFFFE, 0xFFFF};

const uint8_t MeshRowBytes[16][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 1}, {0, 0, 1, 0}, {0, 0, 1, 1}, {0, 1, 0, 0}, {0, 1, 0, 1},
    {0, 1, 1, 0}, {0, 1, 1, 1}, {1, 0, 0, 0}, {1, 0, 0, 1}, {1, 0, 1, 0}, {1, 0, 1, 1},
    {1, 1, 0, 0}, {1, 1, 0, 1}, {1, 1, 1, 0}, {1, 1, 1, 1},
};

// The peak 4096 is at index 64 and -4096 at 192. Truncation goes toward zero, so the halves mirror
// each other: entry 1 is 100 and entry 129 is -100.
const int16_t SineTable[256] = {
    0,     100,   200,   301,   401,   501,   601,   700,   799,   897,   995,   1092,  1189,  1284,  1379,
    1474,  1567,  1659,  1751,  1841,  1930,  2018,  2105,  2191,  2275,  2358,  2439,  2519,  2598,  2675,
    2750,  2824,  2896,  2966,  3034,  3101,  3166,  3229,  3289,  3348,  3405,  3460,  3513,  3563,  3612,
    3658,  3702,  3744,  3784,  3821,  3856,  3889,  3919,  3947,  3973,  3996,  4017,  4035,  4051,  4065,
    4076,  4084,  4091,  4094,  4096,  4094,  4091,  4084,  4076,  4065,  4051,  4035,  4017,  3996,  3973,
    3947,  3919,  3889,  3856,  3821,  3784,  3744,  3702,  3658,  3612,  3563,  3513,  3460,  3405,  3348,
    3289,  3229,  3166,  3101,  3034,  2966,  2896,  2824,  2750,  2675,  2598,  2519,  2439,  2358,  2275,
    2191,  2105,  2018,  1930,  1841,  1751,  1659,  1567,  1474,  1379,  1284,  1189,  1092,  995,   897,
    799,   700,   601,   501,   401,   301,   200,   100,   0,     -100,  -200,  -301,  -401,  -501,  -601,
    -700,  -799,  -897,  -995,  -1092, -1189, -1284, -1379, -1474, -1567, -1659, -1751, -1841, -1930, -2018,
    -2105, -2191, -2275, -2358, -2439, -2519, -2598, -2675, -2750, -2824, -2896, -2966, -3034, -3101, -3166,
    -3229, -3289, -3348, -3405, -3460, -3513, -3563, -3612, -3658, -3702, -3744, -3784, -3821, -3856, -3889,
    -3919, -3947, -3973, -3996, -4017, -4035, -4051, -4065, -4076, -4084, -4091, -4094, -4096, -4094, -4091,
    -4084, -4076, -4065, -4051, -4035, -4017, -3996, -3973, -3947, -3919, -3889, -3856, -3821, -3784, -3744,
    -3702, -3658, -3612, -3563, -3513, -3460, -3405, -3348, -3289, -3229, -3166, -3101, -3034, -2966, -2896,
    -2824, -2750, -2675, -2598, -2519, -2439, -2358, -2275, -2191, -2105, -2018, -1930, -1841, -1751, -1659,
    -1567, -1474, -1379, -1284, -1189, -1092, -995,  -897,  -799,  -700,  -601,  -501,  -401,  -301,  -200,
    -100,
};

void DRW_SetScreenSize(int32_t width, int32_t height) {
    // The pixel count is widened before multiplying, and each byte size saturates at the 32-bit
    // limit. Rows are counted without padding: 800 x 600 gives 1,440,000 bytes at 24 bits.
    const int64_t px = int64_t(width) * height;
    const int bytesPerPixel[6] = {1, 2, 2, 2, 3, 4};
    for (int i = 0; i < 6; i++) ScreenSizes[i] = {width, height, SYS_Sat32(px * bytesPerPixel[i])};
}

void DRW_InitColorExpandH() {
    DrawTables& t = *DrwTables;
    // Six-bit green has 64 steps of 4, five-bit green 32 steps of 8. The loops therefore yield
    // 65536 or 32768 colours.
    const int stepG = FmtH.maxG == 63 ? 4 : 8;
    // n counts in step with the packed value, because blue varies fastest and red slowest.
    // Reordering the loops would attach colours to the wrong pixels.
    int n = 0;
    for (int r = 0; r <= 248; r += 8)
        for (int g = 0; g <= 256 - stepG; g += stepG)
            for (int b = 0; b <= 248; b += 8) {
                // The added term copies the channel's top bits into its empty low bits, so the
                // largest step reaches full brightness: 248 + 7 = 255, and for six-bit green 252 +
                // 3 = 255.
                t.ColorExpandH[n][0] = uint8_t(b + b * 8 / 256);
                t.ColorExpandH[n][1] = uint8_t(g + g * stepG / 256);
                t.ColorExpandH[n][2] = uint8_t(r + r * 8 / 256);
                t.ColorExpandH[n][3] = 0;
                n++;
            }
    // A 5-5-5 layout leaves the upper half: values with bit 15 set show the colour without it.
    for (int i = n; i < 65536; i++)
        for (int k = 0; k < 4; k++) t.ColorExpandH[i][k] = t.ColorExpandH[i % n][k];
}

void DRW_InitChannelTablesH() {
    ChannelTables& c = DrwTables->ChannelTablesH;
    for (int v = 0; v < 256; v++) {
        // Low bits the layout cannot hold are dropped before the move into place. With loss 3 and
        // position 10, 255 becomes 31 and then 0x7C00.
        c.r[v] = uint16_t(((v >> FmtH.lossR) << FmtH.posR) & FmtH.maskR);
        c.g[v] = uint16_t(((v >> FmtH.lossG) << FmtH.posG) & FmtH.maskG);
        c.b[v] = uint16_t(((v >> FmtH.lossB) << FmtH.posB) & FmtH.maskB);
        // The cast comes before the shift because a 16-bit value promoted to int could be shifted
        // into the sign bit.
        c.r32[v] = uint32_t(c.r[v]) << 16;
        c.g32[v] = uint32_t(c.g[v]) << 16;
        c.b32[v] = uint32_t(c.b[v]) << 16;
    }
}

namespace {
// The same rule as Light, in channel units with max as white. For c 16 and max 31, level 64 gives
// 8 and level 192 gives 16 + 7 = 23; level 255 lifts 0 only to 30.
int BrightChannel(int c, int level, int max) {
    return level < 128 ? (c * level) >> 7 : (((max - c) * (level - 128)) >> 7) + c;
}
} // namespace

void DRW_InitBrightTablesH() {
    BrightTables& t = DrwTables->BrightTablesH;
    for (int l = 0; l < 256; l++) {
        for (int c = 0; c < 32; c++) {
            t.r[l][c] = uint16_t((BrightChannel(c, l, 31) << FmtH.posR) & FmtH.maskR);
            t.b[l][c] = uint16_t((BrightChannel(c, l, 31) << FmtH.posB) & FmtH.maskB);
        }
        // The green rows have 64 columns for either layout. With five-bit green, columns 32 to 63
        // repeat the entry of 31.
        const int maxG = FmtH.maxG == 63 ? 63 : 31;
        for (int c = 0; c < 64; c++)
            t.g[l][c] = uint16_t((BrightChannel(std::min(c, maxG), l, maxG) << FmtH.posG) & FmtH.maskG);
    }
}

void DRW_InitBlendTables() {
    DrawTables& t = *DrwTables;
    for (int l = 0; l < 256; l++)
        for (int v = 0; v < 256; v++) {
            // One result is stored at four byte positions, so channels can be combined into a
            // pixel without shifting at draw time.
            const uint32_t x = uint32_t(Light(v, l));
            t.LightTable[l][v] = uint8_t(x);
            t.LightTable8[l][v] = uint16_t(x << 8);
            t.LightTable16[l][v] = x << 16;
            t.LightTable24[l][v] = x << 24;
        }
    // Weight 256 keeps v exactly. The cap matters only when both indexes are 256, where the
    // product would not fit a byte.
    for (int w = 0; w <= 256; w++)
        for (int v = 0; v <= 256; v++) t.WeightTable[w][v] = uint8_t(std::min(255, (v * w) >> 8));
    // The + 1 avoids dividing by zero at alpha 0 and makes alpha 255 keep v. For v 64 under alpha
    // 127 the result is 128; a channel larger than its alpha can support is capped.
    for (int a = 0; a <= 256; a++)
        for (int v = 0; v <= 256; v++) t.DivideTable[a][v] = uint8_t(std::min(255, v * 256 / (a + 1)));
    for (int i = 0; i < 16; i++)
        for (int w = 0; w <= 256; w++) t.GlyphAlphaTable[i][w] = uint8_t(i * w / 15);
    for (int i = 0; i < 256; i++) {
        // The cap at 254 leaves the destination a weight of at least 1. Even i 255 gives 254 over
        // every v below 255.
        const int a = std::min(i, 254);
        for (int v = 0; v < 256; v++) t.DstMixTable[i][v] = uint8_t((i * a + (255 - a) * v) / 255);
    }
    // The sum of two byte channels is at most 510, so 512 entries cover it without a range check;
    // the same holds for the offset difference below.
    for (int i = 0; i < 512; i++) t.AddClampTable[i] = uint8_t(std::min(i, 255));
    // 511 - 255 = 256 does not fit a byte and is stored as 0.
    for (int i = 0; i < 512; i++) t.SubClampTable[i] = uint8_t(std::max(0, i - 255));
    // The divisor runs from 256 down to 1 and is never zero. s 0 keeps v, and v 100 with s 128
    // gives 200.
    for (int v = 0; v < 256; v++)
        for (int s = 0; s < 256; s++) t.DodgeTable[v][s] = uint8_t(std::min(255, v * 256 / (256 - s)));
    // The ramp is 0 up to index 256, rises by 2 per step and stays at 255 from index 384 on.
    for (int i = 0; i < DRW_RULE_RAMP_SIZE; i++) t.RuleRampTable[i] = uint8_t(Clamp255(2 * i - 512));
}

void DRW_InitDitherCube() {
    DrawTables& t = *DrwTables;
    // Each level draws its own numbers, so a cell set at one level need not be set at the next.
    // Level 0 sets nothing, and about level / 64 of the cells are set otherwise.
    for (int level = 0; level < 64; level++)
        for (int j = 0; j < 64; j++)
            for (int k = 0; k < 64; k++) t.DitherCube[level][j][k] = (plat::CRand() & 63) < level ? 1 : 0;
}

void DRW_InitNoiseTables() {
    DrawTables& t = *DrwTables;
    // Row 255 holds the full offsets and is filled first, because every other row is scaled from
    // it. An offset of 100 becomes 20 in row 51, and row 0 is all zero.
    int16_t* offsets = t.NoiseTable[255];
    for (int i = 0; i < 256; i++) offsets[i] = int16_t(plat::CRand() % 1280 - 640);
    for (int j = 0; j < 255; j++)
        for (int i = 0; i < 256; i++) t.NoiseTable[j][i] = int16_t(j * offsets[i] / 255);
}

void DRW_BuildTables(DrawTables* t) {
    // The build steps write through DrwTables, so it points at t for the duration and is put back
    // at the end. Anything reading DrwTables meanwhile sees the unfinished set.
    DrawTables* saved = DrwTables;
    DrwTables = t;
    DRW_InitColorExpandH();
    DRW_InitChannelTablesH();
    DRW_InitBrightTablesH();
    DRW_InitBlendTables();
    // The dither and noise steps take numbers from the same generator, so swapping them would
    // change both tables for a given seed.
    DRW_InitDitherCube();
    DRW_InitNoiseTables();
    // No level in 0..255 equals -1, so the first such tone request after a build fills ToneTableH.
    t->toneLevels[0] = t->toneLevels[1] = t->toneLevels[2] = -1;
    t->toneBuilds = 0;
    DrwTables = saved;
}

void DRW_Init(int32_t width, int32_t height) {
    APP_Trace("DRW_Init");
    DRW_SetScreenSize(width, height);
    // The 16-bit builders read FmtH, so the layout has to be chosen before the tables are built.
    IMG_SetFormatH(0);
    DRW_BuildTables(DrwTables);
}

// ---- 32-bit colours ---------------------------------------------------------------------------------

namespace {
// The channels are not masked here: a value outside 0..255 would spill into its neighbours.
uint32_t Pack(uint32_t colour, int r, int g, int b) {
    return (colour & 0xFF000000u) | (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b);
}
int Tone127(int c, int l) {
    l = Clamp255(l);
    // Counting from 127 rather than 128 lets level 255 reach exactly 255, since (255 - c) * 128 >>
    // 7 adds the whole gap. Level 128 takes the first branch and keeps c.
    return l <= 128 ? (c * l) >> 7 : (((255 - c) * (l - 127)) >> 7) + c;
}
} // namespace

uint32_t DRW_NegateColT(uint32_t colour) {
    return ~colour;
}

void DRW_NegatePalette(uint32_t* palette) {
    for (int i = 0; i < 256; i++) palette[i] = ~palette[i];
}

uint32_t DRW_GreyColT(uint32_t colour, int32_t level) {
    // Callers pass amounts up to 256 (fully grey); the blend is defined for 0..255.
    const int l = Clamp255(level);
    const int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
    const int grey = (77 * r + 28 * g + 151 * b) >> 8;
    // Dividing by 255 makes both ends exact: level 0 returns c and 255 returns the grey. With
    // level 128, grey 100 and c 200 the result is 149.
    auto mix = [&](int c) { return (l * grey + (255 - l) * c) / 255; };
    return Pack(colour, mix(r), mix(g), mix(b));
}

void DRW_GreyPalette(uint32_t* palette, int32_t level) {
    for (int i = 0; i < 256; i++) palette[i] = DRW_GreyColT(palette[i], level);
}

uint32_t DRW_ToneColT(uint32_t colour, int32_t r, int32_t g, int32_t b) {
    return Pack(colour, Tone127((colour >> 16) & 0xFF, r), Tone127((colour >> 8) & 0xFF, g),
                Tone127(colour & 0xFF, b));
}

void DRW_TonePalette(uint32_t* palette, int32_t r, int32_t g, int32_t b) {
    // Level 128 leaves every channel as it is, so the loop would change nothing.
    if (r == 128 && g == 128 && b == 128) return;
    for (int i = 0; i < 256; i++) palette[i] = DRW_ToneColT(palette[i], r, g, b);
}

// ---- 16-bit colours ---------------------------------------------------------------------------------

uint16_t DRW_NegateColH(uint16_t colour) {
    // Within a channel's bits the complement equals its maximum minus the value, so no unpacking
    // is needed.
    return uint16_t(~colour);
}

void DRW_NegateTableH(uint16_t* table) {
    for (int i = 0; i < 256; i++) table[i] = uint16_t(~table[i]);
}

uint16_t DRW_GreyColH(uint16_t colour, int32_t level) {
    const int l = Clamp255(level);
    const int r = (colour & FmtH.maskR) >> FmtH.posR;
    const int g = (colour & FmtH.maskG) >> FmtH.posG;
    // Blue is read without a shift, which relies on the layout keeping it in the lowest bits.
    const int b = colour & FmtH.maskB;
    const int grey = (r + g + b) / 3;
    auto mix = [&](int c) { return (l * grey + (255 - l) * c) / 255; };
    return uint16_t(((mix(r) << FmtH.posR) & FmtH.maskR) | ((mix(g) << FmtH.posG) & FmtH.maskG) |
                    (mix(b) & FmtH.maskB));
}

void DRW_GreyTableH(uint16_t* table, int32_t level) {
    for (int i = 0; i < 256; i++) table[i] = DRW_GreyColH(table[i], level);
}

namespace {
// Tones a channel where it sits in the pixel, so mask doubles as its maximum. The final mask drops
// fractions that fall below the channel: with mask 0x7C00, 0x4000 at level 64 becomes 0x2000.
int ToneMasked(int colour, int mask, int level) {
    const int c = colour & mask;
    const int v = level > 128 ? c + (level - 128) * (mask - c) / 128 : (level * c) >> 7;
    return std::clamp(v, 0, mask) & mask;
}
} // namespace

uint16_t DRW_ToneColH(uint16_t colour, int32_t r, int32_t g, int32_t b) {
    return uint16_t(ToneMasked(colour, FmtH.maskR, Clamp255(r)) |
                    ToneMasked(colour, FmtH.maskG, Clamp255(g)) |
                    ToneMasked(colour, FmtH.maskB, Clamp255(b)));
}

void DRW_ToneTableH(uint16_t* table, int32_t r, int32_t g, int32_t b) {
    for (int i = 0; i < 256; i++) table[i] = DRW_ToneColH(table[i], r, g, b);
}

uint16_t DRW_ToneColT2H(uint32_t colour, int32_t r, int32_t g, int32_t b) {
    // The light rule runs on the 8-bit channels before they are reduced, so its rounding happens
    // at the finer precision.
    const int tr = Light((colour >> 16) & 0xFF, Clamp255(r));
    const int tg = Light((colour >> 8) & 0xFF, Clamp255(g));
    const int tb = Light(colour & 0xFF, Clamp255(b));
    // Drops the lost bits and moves to the position in one net shift. In a 5-6-5 layout green goes
    // left by 3 and blue right by 3; the masks below remove the leftover low bits.
    auto place = [](int v, int pos, int loss) { return pos >= loss ? v << (pos - loss) : v >> (loss - pos); };
    return uint16_t((place(tr, FmtH.posR, FmtH.lossR) & FmtH.maskR) |
                    (place(tg, FmtH.posG, FmtH.lossG) & FmtH.maskG) |
                    (place(tb, FmtH.posB, FmtH.lossB) & FmtH.maskB));
}

void DRW_PaletteToTableH(uint16_t* table, const uint8_t* palette) {
    // These tables must have been built for the current layout, or the entries come out in the old
    // one.
    const ChannelTables& c = DrwTables->ChannelTablesH;
    for (int i = 0; i < 256; i++) {
        const uint8_t* e = palette + 4 * i;
        table[i] = uint16_t(c.r[e[2]] | c.g[e[1]] | c.b[e[0]]);
    }
}

void DRW_PaletteToTableHTone(uint16_t* table, const uint8_t* palette, int32_t r, int32_t g, int32_t b) {
    // Neutral levels give the same entries through the plain lookup, without the per-channel
    // arithmetic.
    if (r == 128 && g == 128 && b == 128) {
        DRW_PaletteToTableH(table, palette);
        return;
    }
    for (int i = 0; i < 256; i++) {
        const uint8_t* e = palette + 4 * i;
        const uint32_t colour = (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
        table[i] = DRW_ToneColT2H(colour, r, g, b);
    }
}

const uint16_t* DRW_GetToneTableH(int32_t r, int32_t g, int32_t b) {
    DrawTables& t = *DrwTables;
    // Only one table is kept, so a call with other levels overwrites what earlier returned
    // pointers show. The levels are compared as passed, before clamping: 255 and then 300 builds
    // twice with equal contents. The layout is not compared.
    if (t.toneLevels[0] != r || t.toneLevels[1] != g || t.toneLevels[2] != b) {
        t.toneLevels[0] = r;
        t.toneLevels[1] = g;
        t.toneLevels[2] = b;
        DRW_BuildToneTableH(r, g, b, t.ToneTableH);
        t.toneBuilds++;
    }
    return t.ToneTableH;
}

void DRW_BuildToneTableH(int32_t r, int32_t g, int32_t b, uint16_t* table) {
    auto channel = [](int v, int level, int max) {
        level = Clamp255(level);
        return std::clamp(level <= 128 ? (v * level) >> 7 : (((max - v) * (level - 128)) >> 7) + v, 0, max);
    };
    const int maxR = FmtH.maxR, maxG = FmtH.maxG, maxB = FmtH.maxB;
    // Each channel is toned once per possible value and then looked up, rather than toned for
    // every pixel. The 64 entries suffice for channels of up to six bits.
    uint16_t red[64], green[64], blue[64];
    for (int v = 0; v <= maxR; v++) red[v] = uint16_t(channel(v, r, maxR) << FmtH.posR);
    for (int v = 0; v <= maxG; v++) green[v] = uint16_t(channel(v, g, maxG) << FmtH.posG);
    // Blue needs no shift because the lookup below uses its masked bits directly as the index.
    for (int v = 0; v <= maxB; v++) blue[v] = uint16_t(channel(v, b, maxB));
    // Bits outside the layout's channels are dropped, so every 16-bit value has an entry.
    for (int n = 0; n < 65536; n++)
        table[n] = uint16_t(red[(n & FmtH.maskR) >> FmtH.posR] | green[(n & FmtH.maskG) >> FmtH.posG] |
                            blue[n & FmtH.maskB]);
}
