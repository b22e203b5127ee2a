/*
 * Holds constant data: sound paths, the default ranking, and the rectangles, pivots and offsets of
 * various pictures. Entries carry no key, so position alone identifies them, and inserting or
 * reordering one shifts the meaning of those after it. Several tables hold ten characters' entries
 * in the same order, and the two portrait tables also depend on each other's numbers. The array
 * sizes are fixed: an entry too many does not compile, but a missing one leaves an empty entry at
 * the end without an error.
 */
#include "minigame/framework/tables.h"

// Indices 0 to 2 are voices and 3 to 15 effects. The strings are constructed at program start, so
// static initialisers in other source files must not rely on them being ready.
const std::string SoundPathTable[16] = {
    "voice/SH000.ogg",  "voice/SHS00.ogg",      "voice/SHS01.ogg",     "se/SystemOk.ogg",
    "se/Shot.ogg",      "se/ShotHadouTame.ogg", "se/ShotHadouHou.ogg", "se/ShotLaser.ogg",
    "se/ShotMusic.ogg", "se/ShotExplosion.ogg", "se/ShotExpBurst.ogg", "se/ItemGet.ogg",
    "se/Mistake.ogg",   "se/BearRush.ogg",      "se/Break.ogg",        "se/BreakGround.ogg",
};

// Two modes of ten characters with ten places each, best score first: the row is mode * 100 +
// character * 10 + place, counted from 0. Mode 1, character 3, second place is row 131, with
// 270700 points. The third field repeats the character of the block. For characters 1 to 9 the
// hundreds digit is 10 minus the character, and character 0 has round thousands, so no two scores
// within a mode are equal.
const RankingDefault DefaultRankingTable[200] = {
    // mode 0, character 0
    {160000, "Dwessa", 0},
    {140000, "Pesk", 0},
    {120000, "Nuvelta", 0},
    {100000, "Wuna", 0},
    {80000, "Tesra", 0},
    {70000, "Semvala", 0},
    {60000, "Yorvel", 0},
    {50000, "RAVU", 0},
    {40000, "Moltra", 0},
    {30000, "Gresto", 0},
    // mode 0, character 1
    {150900, "Cavrel", 1},
    {130900, "Pesk", 1},
    {110900, "Nuvelta", 1},
    {90900, "Wuna", 1},
    {70900, "Tesra", 1},
    {60900, "Semvala", 1},
    {50900, "Yorvel", 1},
    {40900, "RAVU", 1},
    {30900, "Moltra", 1},
    {20900, "Gresto", 1},
    // mode 0, character 2
    {150800, "Hesmor", 2},
    {130800, "Pesk", 2},
    {110800, "Nuvelta", 2},
    {90800, "Wuna", 2},
    {70800, "Tesra", 2},
    {60800, "Semvala", 2},
    {50800, "Yorvel", 2},
    {40800, "RAVU", 2},
    {30800, "Moltra", 2},
    {20800, "Gresto", 2},
    // mode 0, character 3
    {150700, "Jorva", 3},
    {130700, "Pesk", 3},
    {110700, "Nuvelta", 3},
    {90700, "Wuna", 3},
    {70700, "Tesra", 3},
    {60700, "Semvala", 3},
    {50700, "Yorvel", 3},
    {40700, "RAVU", 3},
    {30700, "Moltra", 3},
    {20700, "Gresto", 3},
    // mode 0, character 4
    {150600, "Lomva", 4},
    {130600, "Pesk", 4},
    {110600, "Nuvelta", 4},
    {90600, "Wuna", 4},
    {70600, "Tesra", 4},
    {60600, "Semvala", 4},
    {50600, "Yorvel", 4},
    {40600, "RAVU", 4},
    {30600, "Moltra", 4},
    {20600, "Gresto", 4},
    // mode 0, character 5
    {150500, "Nevu", 5},
    {130500, "Pesk", 5},
    {110500, "Nuvelta", 5},
    {90500, "Wuna", 5},
    {70500, "Tesra", 5},
    {60500, "Semvala", 5},
    {50500, "Yorvel", 5},
    {40500, "RAVU", 5},
    {30500, "Moltra", 5},
    {20500, "Gresto", 5},
    // mode 0, character 6
    {150400, "Irvu", 6},
    {130400, "Pesk", 6},
    {110400, "Nuvelta", 6},
    {90400, "Wuna", 6},
    {70400, "Tesra", 6},
    {60400, "Semvala", 6},
    {50400, "Yorvel", 6},
    {40400, "RAVU", 6},
    {30400, "Moltra", 6},
    {20400, "Gresto", 6},
    // mode 0, character 7
    {150300, "Amvi", 7},
    {130300, "Pesk", 7},
    {110300, "Nuvelta", 7},
    {90300, "Wuna", 7},
    {70300, "Tesra", 7},
    {60300, "Semvala", 7},
    {50300, "Yorvel", 7},
    {40300, "RAVU", 7},
    {30300, "Moltra", 7},
    {20300, "Gresto", 7},
    // mode 0, character 8
    {150200, "Zelbo", 8},
    {130200, "Pesk", 8},
    {110200, "Nuvelta", 8},
    {90200, "Wuna", 8},
    {70200, "Tesra", 8},
    {60200, "Semvala", 8},
    {50200, "Yorvel", 8},
    {40200, "RAVU", 8},
    {30200, "Moltra", 8},
    {20200, "Gresto", 8},
    // mode 0, character 9
    {150100, "Eklune", 9},
    {130100, "Pesk", 9},
    {110100, "Nuvelta", 9},
    {90100, "Wuna", 9},
    {70100, "Tesra", 9},
    {60100, "Semvala", 9},
    {50100, "Yorvel", 9},
    {40100, "RAVU", 9},
    {30100, "Moltra", 9},
    {20100, "Gresto", 9},
    // mode 1, character 0
    {300000, "Dwessa", 0},
    {280000, "Pesk", 0},
    {260000, "Nuvelta", 0},
    {240000, "Wuna", 0},
    {220000, "Tesra", 0},
    {200000, "Semvala", 0},
    {180000, "Yorvel", 0},
    {160000, "RAVU", 0},
    {140000, "Moltra", 0},
    {120000, "Gresto", 0},
    // mode 1, character 1
    {290900, "Cavrel", 1},
    {270900, "Pesk", 1},
    {250900, "Nuvelta", 1},
    {230900, "Wuna", 1},
    {210900, "Tesra", 1},
    {190900, "Semvala", 1},
    {170900, "Yorvel", 1},
    {150900, "RAVU", 1},
    {130900, "Moltra", 1},
    {110900, "Gresto", 1},
    // mode 1, character 2
    {290800, "Hesmor", 2},
    {270800, "Pesk", 2},
    {250800, "Nuvelta", 2},
    {230800, "Wuna", 2},
    {210800, "Tesra", 2},
    {190800, "Semvala", 2},
    {170800, "Yorvel", 2},
    {150800, "RAVU", 2},
    {130800, "Moltra", 2},
    {110800, "Gresto", 2},
    // mode 1, character 3
    {290700, "Jorva", 3},
    {270700, "Pesk", 3},
    {250700, "Nuvelta", 3},
    {230700, "Wuna", 3},
    {210700, "Tesra", 3},
    {190700, "Semvala", 3},
    {170700, "Yorvel", 3},
    {150700, "RAVU", 3},
    {130700, "Moltra", 3},
    {110700, "Gresto", 3},
    // mode 1, character 4
    {290600, "Lomva", 4},
    {270600, "Pesk", 4},
    {250600, "Nuvelta", 4},
    {230600, "Wuna", 4},
    {210600, "Tesra", 4},
    {190600, "Semvala", 4},
    {170600, "Yorvel", 4},
    {150600, "RAVU", 4},
    {130600, "Moltra", 4},
    {110600, "Gresto", 4},
    // mode 1, character 5
    {290500, "Nevu", 5},
    {270500, "Pesk", 5},
    {250500, "Nuvelta", 5},
    {230500, "Wuna", 5},
    {210500, "Tesra", 5},
    {190500, "Semvala", 5},
    {170500, "Yorvel", 5},
    {150500, "RAVU", 5},
    {130500, "Moltra", 5},
    {110500, "Gresto", 5},
    // mode 1, character 6
    {290400, "Irvu", 6},
    {270400, "Pesk", 6},
    {250400, "Nuvelta", 6},
    {230400, "Wuna", 6},
    {210400, "Tesra", 6},
    {190400, "Semvala", 6},
    {170400, "Yorvel", 6},
    {150400, "RAVU", 6},
    {130400, "Moltra", 6},
    {110400, "Gresto", 6},
    // mode 1, character 7
    {290300, "Amvi", 7},
    {270300, "Pesk", 7},
    {250300, "Nuvelta", 7},
    {230300, "Wuna", 7},
    {210300, "Tesra", 7},
    {190300, "Semvala", 7},
    {170300, "Yorvel", 7},
    {150300, "RAVU", 7},
    {130300, "Moltra", 7},
    {110300, "Gresto", 7},
    // mode 1, character 8
    {290200, "Zelbo", 8},
    {270200, "Pesk", 8},
    {250200, "Nuvelta", 8},
    {230200, "Wuna", 8},
    {210200, "Tesra", 8},
    {190200, "Semvala", 8},
    {170200, "Yorvel", 8},
    {150200, "RAVU", 8},
    {130200, "Moltra", 8},
    {110200, "Gresto", 8},
    // mode 1, character 9
    {290100, "Eklune", 9},
    {270100, "Pesk", 9},
    {250100, "Nuvelta", 9},
    {230100, "Wuna", 9},
    {210100, "Tesra", 9},
    {190100, "Semvala", 9},
    {170100, "Yorvel", 9},
    {150100, "RAVU", 9},
    {130100, "Moltra", 9},
    {110100, "Gresto", 9},
};

// Left, top, width and height: it spans -7 to 8 and -9 to 10, so its centre lies half a unit from
// the origin on both axes.
const CFloatRect BulletQuadRect = {-7.0f, -9.0f, 15.0f, 19.0f};

// Corners, not sizes. The frames differ: 0 and 2 are 118 texels wide, 1 and 3 are 116; the first
// two are 147 high, the last two 140. On the sheet they run 0, 2, 1, 3 from left to right.
const CTexRect MidBossFrameRects[4] = {
    TexelRect(1, 1, 119, 148),
    TexelRect(241, 1, 357, 148),
    TexelRect(121, 1, 239, 141),
    TexelRect(359, 1, 475, 141),
};

// The first two numbers are mirrored about 0 in the row pairs 1 and 3, 2 and 4, 5 and 6, 7 and 8,
// 10 and 11, while rows 0, 9 and 12 sit on the axis. Moving one of a pair means moving its partner
// to keep the symmetry. The last two numbers follow no such mirroring.
const int32_t BossPartPlacements[13][4] = {
    {0, 134, 400, -30},  {-62, 120, -40, 268}, {-92, 88, -120, 148},  {62, 120, 880, 244},
    {92, 88, 980, 113},  {-36, 70, -38, 78},   {36, 70, 848, 52},     {-80, 34, -88, 10},
    {80, 34, 884, 14},   {0, 18, 306, -80},    {-58, -22, -105, -70}, {58, -22, 964, -96},
    {0, -50, 610, -205},
};

// After two entries at x -2 come pairs to the right and left of them. They balance around roughly
// that column, not around 0: 66 and -70 are both 68 away from -2.
const int32_t BossPartOffsets[10][2] = {
    {-2, 98}, {-2, 128}, {66, 102}, {-70, 102}, {60, 76}, {-68, 74}, {47, 72}, {-51, 72}, {54, 63}, {-59, 63},
};

// The first two numbers are half of the 82 by 82 size, which puts the pivot in the middle. The
// texel rectangles are 82 square as well, so the picture is not scaled.
const CPivotQuad SelectCursorQuads[2] = {
    {41.0f, 41.0f, 82.0f, 82.0f, TexelRect(295, 232, 377, 314)},
    {41.0f, 41.0f, 82.0f, 82.0f, TexelRect(1, 235, 83, 317)},
};

const CPivotQuad SelectMarkQuad = {41.0f, 41.0f, 82.0f, 82.0f, TexelRect(85, 235, 167, 317)};

namespace {
// The texel rectangle always ends at 511, whatever the height, so a height of 510 is needed to
// show the texture unscaled.
constexpr CPlacedQuad Portrait(int32_t x, int32_t y, int32_t width, int32_t height) {
    return {x, y, width, height, TexelRect(1, 1, 1 + width, 511)};
}
// Here both sizes also set the texel rectangle, so a strip is unscaled by construction; x0 is its
// left edge in the texture.
constexpr CPlacedQuad Strip(int32_t a, int32_t b, int32_t width, int32_t height, int x0) {
    return {a, b, width, height, TexelRect(x0, 1, x0 + width, 1 + height)};
}
} // namespace

const CPlacedQuad PortraitQuads[10] = {
    Portrait(-184, -277, 350, 510), Portrait(-141, -273, 323, 510), Portrait(-151, -301, 298, 510),
    Portrait(-202, -272, 390, 510), Portrait(-160, -271, 341, 510), Portrait(-180, -271, 341, 510),
    Portrait(-145, -270, 286, 510), Portrait(-156, -269, 331, 510), Portrait(-160, -277, 309, 510),
    Portrait(-153, -271, 304, 510),
};

// Each strip continues the portrait of the same index with the axes swapped. For entry 0, 233 is
// the portrait's y -277 plus 510, -184 is its x, and the height 350 is its width. The left texel
// 353 lies two past the portrait's right edge at 351. The first number plus the width gives 307 in
// each entry (233 + 74, 209 + 98). Changing a portrait's position or width therefore means
// changing its strip too.
const CPlacedQuad PortraitStripQuads[10] = {
    Strip(233, -184, 74, 350, 353), Strip(237, -141, 70, 323, 326), Strip(209, -151, 98, 298, 301),
    Strip(238, -202, 69, 390, 393), Strip(239, -160, 68, 341, 344), Strip(239, -180, 68, 341, 344),
    Strip(240, -145, 67, 286, 289), Strip(241, -156, 66, 331, 334), Strip(233, -160, 74, 309, 312),
    Strip(239, -153, 68, 304, 307),
};

// Six equal squares centred exactly on the origin, since 10.5 is half of 21.
const CFloatRect EnemyQuadRects[6] = {
    {-10.5f, -10.5f, 21.0f, 21.0f}, {-10.5f, -10.5f, 21.0f, 21.0f}, {-10.5f, -10.5f, 21.0f, 21.0f},
    {-10.5f, -10.5f, 21.0f, 21.0f}, {-10.5f, -10.5f, 21.0f, 21.0f}, {-10.5f, -10.5f, 21.0f, 21.0f},
};

// Two faces per character, each 67 by 55 texels, at index character * 2 + face: the second face of
// character 7 is entry 15. Characters 0, 3, 4 and 5 have the same coordinates, as do 6 and 9, so
// these can differ on screen only through the texture used with them.
const CTexRect MessageFaceRects[20] = {
    TexelRect(1, 123, 68, 178),    TexelRect(70, 123, 137, 178),  // character 0
    TexelRect(389, 1, 456, 56),    TexelRect(389, 58, 456, 113),  // 1
    TexelRect(141, 191, 208, 246), TexelRect(210, 223, 277, 278), // 2
    TexelRect(1, 123, 68, 178),    TexelRect(70, 123, 137, 178),  // 3
    TexelRect(1, 123, 68, 178),    TexelRect(70, 123, 137, 178),  // 4
    TexelRect(1, 123, 68, 178),    TexelRect(70, 123, 137, 178),  // 5
    TexelRect(297, 1, 364, 56),    TexelRect(366, 1, 433, 56),    // 6
    TexelRect(260, 267, 327, 322), TexelRect(74, 268, 141, 323),  // 7
    TexelRect(73, 123, 140, 178),  TexelRect(142, 123, 209, 178), // 8
    TexelRect(297, 1, 364, 56),    TexelRect(366, 1, 433, 56),    // 9
};

// Three pieces that join without a gap: the first ends at y 182, where the second begins, and at x
// 153, where the third begins. Together they span x -357 to 357, so a change to one edge has to be
// carried over to its neighbour.
const CFloatRect TitleQuadRects[3] = {
    {-357.0f, -328.0f, 510.0f, 510.0f},
    {-357.0f, 182.0f, 510.0f, 148.0f},
    {153.0f, -154.0f, 204.0f, 342.0f},
};
