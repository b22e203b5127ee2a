// Start-up lookup tables of the drawing core, the constant tables every blitter family shares, and the small
// colour functions that tone, grey or negate 32-bit colours, palettes and 16-bit colour tables.
//
// The built tables live in one DrawTables object reached through DrwTables; DRW_Init fills the current one.
// Tests build a fresh set with DRW_BuildTables, or point DrwTables at their own object.
#pragma once

#include <cstdint>

#include "engine/shell/services/test_reset.h"

// Sizes of the start-up tables.
constexpr int DRW_RULE_RAMP_SIZE = 768;
constexpr int DRW_NOISE_ROWS = 256;

// 8-bit channel to 16-bit pixel bits of the current layout; the 32-bit forms hold the same << 16.
struct ChannelTables {
    uint16_t r[256], g[256], b[256];
    uint32_t r32[256], g32[256], b32[256];
};

// Per-level channel brightness of 16-bit pixels, already moved to the channel's position and masked.
struct BrightTables {
    uint16_t r[256][32];
    uint16_t g[256][64];
    uint16_t b[256][32];
};

struct DrawTables {
    // [level][v]: v darkened below 128, lifted toward white above 128 (l - 128: level 255 maps 0 to 253).
    uint8_t LightTable[256][256];
    uint16_t LightTable8[256][256];  // the same values << 8
    uint32_t LightTable16[256][256]; // << 16
    uint32_t LightTable24[256][256]; // << 24
    // [w][v] = min(255, v * w >> 8) for weights 0..256.
    uint8_t WeightTable[257][257];
    // [a][v] = min(255, v * 256 / (a + 1)): un-premultiplies a channel stored under alpha a.
    uint8_t DivideTable[257][257];
    // [i][w] = i * w / 15: 4-bit glyph alpha scaled by a weight.
    uint8_t GlyphAlphaTable[16][257];
    // [i][v] = (i * a + (255 - a) * v) / 255 with a = min(i, 254).
    uint8_t DstMixTable[256][256];
    // Add modes index d + s, sub modes d - s + 255.
    uint8_t AddClampTable[512];
    uint8_t SubClampTable[512];
    // [v][s] = min(255, v * 256 / (256 - s)).
    uint8_t DodgeTable[256][256];
    // Start-up form min(255, max(0, 2i - 512)); the rule-image transition rewrites it per draw.
    uint8_t RuleRampTable[DRW_RULE_RAMP_SIZE];
    // [level][j][k] = 1 when a random draw & 63 is below level.
    uint8_t DitherCube[64][64][64];
    // Row j < 255: j * NoiseOffsets[i] / 255; row 255 is NoiseOffsets (random -640..639).
    int16_t NoiseTable[DRW_NOISE_ROWS][256];
    // B, G, R (fourth byte 0) of every 16-bit value; bit 15 is not part of a 5-5-5 colour and is ignored.
    uint8_t ColorExpandH[65536][4];
    ChannelTables ChannelTablesH;
    BrightTables BrightTablesH;
    // 16-bit tone table of DRW_GetToneTableH, the levels it was built for and how often it was built.
    uint16_t ToneTableH[65536];
    int32_t toneLevels[3];
    uint32_t toneBuilds;
};

// The current table set (allocated on first use; never freed).
extern DrawTables* DrwTables;
// Row 255 of the current NoiseTable.
inline int16_t* DRW_NoiseOffsets() {
    return DrwTables->NoiseTable[255];
}

// Fills every table of t in start-up order (16-bit tables for the current FormatH). Draws 262,400 numbers
// from the process-wide random generator: the dither cube first, then the noise offsets.
void DRW_BuildTables(DrawTables* t);

// Screen-size records of the display: width, height and byte size of the screen images of each depth.
struct ScreenSizeRecord {
    int32_t width;
    int32_t height;
    int32_t bytes;
};
// [0] 8-bit, [1..3] 16-bit, [4] 24-bit, [5] 32-bit.
extern ScreenSizeRecord ScreenSizes[6];
void DRW_SetScreenSize(int32_t width, int32_t height);
// Clears the screen-size records. DrwTables and the tables are left as they are: tests point DrwTables at a
// set of their own for a scope (tk::ScopedBlitTables) and put it back themselves, and the contents follow
// from the 16-bit layout and the random seed DRW_Init builds them with.
SYS_TEST_RESET(SYS_RESET_DISPLAY, DRW_ResetScreenSizesForTests);

// Start-up steps of DRW_Init, each over the current table set.
void DRW_InitColorExpandH();
void DRW_InitChannelTablesH();
void DRW_InitBrightTablesH();
void DRW_InitBlendTables();
void DRW_InitDitherCube();
void DRW_InitNoiseTables();

// Constant tables.
extern const uint16_t MeshPattern[17];    // 4x4 patterns by level / 16; row r = (p >> (12 - 4r)) & 15
extern const uint8_t MeshRowBytes[16][4]; // byte k = bit (3 - k) of the row nibble
extern const int16_t SineTable[256];      // 4096 * sin(2 pi i / 256), truncated

// ---- 32-bit colours 0xAARRGGBB (the top byte is kept) ----------------------------------------------
uint32_t DRW_NegateColT(uint32_t colour);
void DRW_NegatePalette(uint32_t* palette);
// Moves each channel toward the weighted grey by level (clamped to 0..255).
uint32_t DRW_GreyColT(uint32_t colour, int32_t level);
void DRW_GreyPalette(uint32_t* palette, int32_t level);
// Level 128 keeps a channel, 255 makes it 255, 0 makes it 0.
uint32_t DRW_ToneColT(uint32_t colour, int32_t r, int32_t g, int32_t b);
void DRW_TonePalette(uint32_t* palette, int32_t r, int32_t g, int32_t b);

// ---- 16-bit colours of the current layout -----------------------------------------------------------
uint16_t DRW_NegateColH(uint16_t colour);
void DRW_NegateTableH(uint16_t* table);
uint16_t DRW_GreyColH(uint16_t colour, int32_t level);
void DRW_GreyTableH(uint16_t* table, int32_t level);
uint16_t DRW_ToneColH(uint16_t colour, int32_t r, int32_t g, int32_t b);
void DRW_ToneTableH(uint16_t* table, int32_t r, int32_t g, int32_t b);
uint16_t DRW_ToneColT2H(uint32_t colour, int32_t r, int32_t g, int32_t b);
// palette: 256 entries of B, G, R, spare.
void DRW_PaletteToTableH(uint16_t* table, const uint8_t* palette);
void DRW_PaletteToTableHTone(uint16_t* table, const uint8_t* palette, int32_t r, int32_t g, int32_t b);
// The tone table for these levels, rebuilt only when they differ from the last build's.
const uint16_t* DRW_GetToneTableH(int32_t r, int32_t g, int32_t b);
// Fills all 65536 entries: entry n is colour n toned by the three levels.
void DRW_BuildToneTableH(int32_t r, int32_t g, int32_t b, uint16_t* table);
