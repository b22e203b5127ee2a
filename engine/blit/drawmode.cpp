// Mode tags and the family support matrix.
#include "engine/blit/drawmode.h"

namespace {

const char* const ModeTags[DRAW_MODE_COUNT] = {
    "Copy",     "Add",        "Dodge",    "Sub",        "DstMix",      "HardLight", "Overlay",  "Lighten",
    "Darken",   "Nega",       "",         "Blend",      "Mono",        "Mesh",      "Dissolve", "Mosaic",
    "Scatter",  "HGlow",      "Noise",    "RingWave",   "Ripple",      "",          "Wobble",   "WobbleBlend",
    "WaveV",    "WaveVBlend", "WaveH",    "WaveHBlend", "Perspective", "SoftWipe",  "SoftWipe", "SoftWipe",
    "SoftWipe", "SoftWipe",   "SoftWipe", "Blinds",     "Blinds",      "Blinds",    "Blinds",   "Blinds",
    "Blinds",   "TileWipe",   "TileWipe", "TileWipe",   "TileWipe",    "TileWipe",  "TileWipe",
};

// One row per range of modes; each column is a family in the order FF, FB, FT, ZOOM_FF, ZOOM_FT, ZOOM_FB,
// QUAD_FF and QUAD_FB (one column), TT, TB, ZOOM_TT, ZOOM_TB, HH, HB; then BB, ZOOM_HH, ZOOM_HB.
// y: the shared rule, p: the palette pre-pass, o: the family's own rule, -: drawn as Copy.
struct SupportRow {
    int first, last;
    const char* cols; // 16 columns
};
constexpr SupportRow SupportRows[] = {
    {0, 0,
     "yyyyyyyyyyyyy"
     "yyy"},
    {1, 1,
     "yyyyyyyyyyyyy"
     "y-y"},
    {2, 2,
     "yyy----yy----"
     "---"},
    {3, 3,
     "yyyyyyyyyyyyy"
     "y--"},
    {4, 4,
     "y--y---------"
     "---"},
    {5, 5,
     "yyyyyyyyyyyyy"
     "y--"},
    {6, 8,
     "yy-----------"
     "---"},
    {9, 9,
     "ypyyypoypypyp"
     "---"},
    {10, 10,
     "-------------"
     "---"},
    {11, 11,
     "yyyyyyyyyyyyy"
     "yyy"},
    {12, 12,
     "ypyyypoypyp-p"
     "---"},
    {13, 13,
     "yyyyyyyyyyyyy"
     "-y-"},
    {14, 14,
     "yyy----y-----"
     "---"},
    {15, 15,
     "y------------"
     "---"},
    {16, 16,
     "yyy----yy----"
     "---"},
    {17, 17,
     "-y-----------"
     "---"},
    {18, 18,
     "yy-----------"
     "---"},
    {19, 19,
     "y------------"
     "---"},
    {20, 20,
     "yy-----------"
     "---"},
    {21, 21,
     "-------------"
     "---"},
    {22, 23,
     "yy-----yy--yy"
     "---"},
    {24, 25,
     "y------y-----"
     "---"},
    {26, 27,
     "y------y---y-"
     "---"},
    {28, 28,
     "y------------"
     "---"},
    {29, 34,
     "y------y---y-"
     "---"},
    {35, 40,
     "y-y----y---y-"
     "---"},
    {41, 46,
     "y------y---y-"
     "---"},
};

// Matrix column of each family (the two warp families share one).
constexpr int FamilyColumn[FAM_COUNT] = {0, 1, 2, 3, 4, 5, 6, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

struct SupportMatrix {
    uint8_t v[FAM_COUNT][DRAW_MODE_COUNT] = {};
};

constexpr uint8_t SupportOf(char c) {
    return c == 'y' ? SUP_YES : c == 'p' ? SUP_PALETTE : c == 'o' ? SUP_OWN : SUP_COPY;
}

constexpr SupportMatrix BuildMatrix() {
    SupportMatrix m;
    for (const SupportRow& r : SupportRows)
        for (int mode = r.first; mode <= r.last; mode++)
            for (int f = 0; f < FAM_COUNT; f++) m.v[f][mode] = SupportOf(r.cols[FamilyColumn[f]]);
    return m;
}

constexpr SupportMatrix Support = BuildMatrix();

// Every mode 0..46 has exactly one row.
constexpr bool RowsCoverModes() {
    int next = 0;
    for (const SupportRow& r : SupportRows) {
        if (r.first != next || r.last < r.first) return false;
        for (int i = 0; i < 16; i++)
            if (r.cols[i] == '\0') return false;
        next = r.last + 1;
    }
    return next == DRAW_MODE_COUNT;
}
static_assert(RowsCoverModes(), "support rows must cover modes 0..46 in order, 16 columns each");

} // namespace

const char* DRW_ModeTag(int32_t mode) {
    return mode >= 0 && mode < DRAW_MODE_COUNT ? ModeTags[mode] : "";
}

DrawSupport DRW_ModeSupport(int32_t family, int32_t mode) {
    if (family < 0 || family >= FAM_COUNT) return SUP_COPY;
    if (mode < 0 || mode >= DRAW_MODE_COUNT) return SUP_COPY;
    return DrawSupport(Support.v[family][mode]);
}
