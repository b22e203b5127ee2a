// The placeholder files of the stage: the three maps, the part records, the clouds, the ground's tiles and
// the cloud pictures.
//
// The ground tiles ("tex/BGChip.cz2", tile t at column t % 16, row t / 16):
//   1-4 grass, 5 flowers, 6 dirt, 7 ploughed field, 8 crops, 9 road (turned across by the transpose bit),
//   10 crossing, 11 paving, 12 boulder, 13 tree, 14 pebbles, 15 cliff face;
//   16/17 crate and its rubble, 18/19 supply box, 20/21 bonus plate, 22-23/24-25 hut (two wide),
//   26-27/28-29 tower (two tall, top first), 42-43/44-45 gate (two wide);
//   two by two, top row then bottom row: 32-33 48-49 bunker, 34-35 50-51 cracked bunker, 36-37 52-53 its
//   rubble, 38-39 54-55 house, 40-41 56-57 its rubble.
#include <algorithm>
#include <cmath>
#include <functional>

#include "demo/quillrun/quillrun_demo.h"
#include "testkit/minigame/quillrun_paint.h"
#include "testkit/minigame/quillrun_stage.h"

namespace tk {

namespace {

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

uint32_t Rgb(int r, int g, int b, int a = 255) {
    const auto c = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
    return c(a) << 24 | c(r) << 16 | c(g) << 8 | c(b);
}

uint32_t Mix(uint32_t a, uint32_t b, double t) {
    t = std::clamp(t, 0.0, 1.0);
    uint32_t out = 0;
    for (int s = 0; s < 32; s += 8) {
        const double v = double((a >> s) & 0xFF) * (1 - t) + double((b >> s) & 0xFF) * t;
        out |= uint32_t(std::lround(v)) << s;
    }
    return out;
}

uint32_t Shade(uint32_t argb, int d) {
    return Rgb(int((argb >> 16) & 0xFF) + d, int((argb >> 8) & 0xFF) + d, int(argb & 0xFF) + d,
               int(argb >> 24));
}

// Texture noise of the same kind on every tile, so that neighbouring tiles join without a seam.
uint32_t Grass(int x, int y, uint32_t seed) {
    const uint32_t h = Hash(uint32_t(x), uint32_t(y), seed);
    int d = int(h % 24) - 12;
    if (h % 9 == 0) d -= 30;
    if (h % 23 == 1) d += 28;
    return Rgb(72 + d / 2, 148 + d, 56 + d / 3);
}
uint32_t Dirt(int x, int y, uint32_t seed) {
    const uint32_t h = Hash(uint32_t(x), uint32_t(y), seed);
    const int d = int(h % 30) - 15 - (h % 11 == 0 ? 25 : 0);
    return Rgb(146 + d, 108 + d, 70 + d / 2);
}
uint32_t Asphalt(int x, int y) {
    const int d = int(Hash(uint32_t(x), uint32_t(y), 77) % 16) - 8;
    return Rgb(92 + d, 92 + d, 98 + d);
}
const uint32_t kKerb = Rgb(204, 202, 190);

using Painter = std::function<uint32_t(int x, int y)>;

// Paints a block of tiles from one painter over its whole area: tiles lists the block's tiles row by row,
// from the top.
void Block(Picture& p, std::initializer_list<int> tiles, int columns, const Painter& paint) {
    int i = 0;
    for (int tile : tiles) {
        const int bx = (i % columns) * 32, by = (i / columns) * 32;
        const int tx = tile % 16 * 32, ty = tile / 16 * 32;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x) p.Set(tx + x, ty + y, paint(bx + x, by + y));
        ++i;
    }
}

double Distance(double x, double y, double cx, double cy) {
    return std::hypot(x - cx, y - cy);
}

// Ground left by a break: a scorched crater over the block's centre, cracks running out of it and debris of
// the part's colour strewn around.
uint32_t Rubble(int x, int y, int w, int h, uint32_t debris, uint32_t seed) {
    const double cx = w / 2.0, cy = h / 2.0, r = std::min(w, h) * 0.42;
    uint32_t c = Grass(x, y, seed);
    const double d = Distance(x + 0.5, y + 0.5, cx, cy) / r;
    if (d < 1.3) c = Mix(c, Rgb(58, 48, 38), (1.3 - d) / 0.5);
    if (d < 0.55) c = Mix(Rgb(34, 28, 24), Rgb(70, 58, 44), d / 0.55);
    // Cracks: thin dark rays at fixed angles, wavering.
    const double a = std::atan2(y + 0.5 - cy, x + 0.5 - cx);
    for (int k = 0; k < 7; ++k) {
        const double ray = -3.0 + k * 0.9 + 0.25 * std::sin(d * 9 + k);
        if (d > 0.3 && d < 1.25 && std::fabs(std::remainder(a - ray, 6.283185307)) * d * r < 0.9)
            c = Rgb(22, 18, 16);
    }
    const uint32_t hh = Hash(uint32_t(x / 3), uint32_t(y / 3), seed + 9);
    if (d > 0.35 && d < 1.4 && hh % 7 == 0) c = Shade(debris, int(hh % 40) - 20);
    return c;
}

void PaintGround(Picture& p) {
    for (int t = 1; t <= 4; ++t) Block(p, {t}, 1, [t](int x, int y) { return Grass(x, y, uint32_t(t)); });
    Block(p, {5}, 1, [](int x, int y) {
        const uint32_t h = Hash(uint32_t(x / 2), uint32_t(y / 2), 55);
        if (h % 37 == 0) return Rgb(240, 230, 90);
        if (h % 41 == 0) return Rgb(235, 120, 160);
        if (h % 43 == 0) return Rgb(250, 250, 250);
        return Grass(x, y, 5);
    });
    Block(p, {6}, 1, [](int x, int y) { return Dirt(x, y, 6); });
    Block(p, {7}, 1, [](int x, int y) {
        const uint32_t c = Dirt(x, y, 7);
        return y % 6 < 2 ? Shade(c, -42) : y % 6 == 2 ? Shade(c, 14) : c;
    });
    Block(p, {8}, 1, [](int x, int y) {
        const int d = int(Hash(uint32_t(x), uint32_t(y), 8) % 20) - 10;
        return x % 6 < 3 ? Rgb(178 + d, 182 + d, 76) : Rgb(120 + d, 150 + d, 44);
    });
    // A road running up the tile; the transpose bit turns it across.
    Block(p, {9}, 1, [](int x, int y) {
        if (x < 3 || x > 28) return Grass(x, y, 9);
        if (x < 5 || x > 26) return kKerb;
        if ((x == 15 || x == 16) && y % 16 < 8) return Rgb(232, 220, 120);
        return Asphalt(x, y);
    });
    Block(p, {10}, 1, [](int x, int y) {
        const bool cx = x < 3 || x > 28, cy = y < 3 || y > 28;
        if (cx && cy) return Grass(x, y, 10);
        if ((x < 5 || x > 26) && (y < 5 || y > 26)) return kKerb;
        return Asphalt(x, y);
    });
    Block(p, {11}, 1, [](int x, int y) {
        const int d = int(Hash(uint32_t(x), uint32_t(y), 11) % 14) - 7;
        if (x % 16 == 0 || (y % 8 == 0)) return Rgb(120, 116, 108);
        return Rgb(176 + d, 170 + d, 156 + d);
    });
    Block(p, {12}, 1, [](int x, int y) {
        const double sx = (x + 0.5 - 16) / 11.0, sy = (y + 0.5 - 17) / 9.0;
        const double shadow = std::hypot((x + 0.5 - 19) / 11.0, (y + 0.5 - 20) / 9.0);
        if (sx * sx + sy * sy < 1) {
            const int light = int(40 * (-sx - sy)) + int(Hash(uint32_t(x), uint32_t(y), 12) % 14);
            return Rgb(138 + light, 134 + light, 128 + light);
        }
        return shadow < 1 ? Shade(Grass(x, y, 12), -40) : Grass(x, y, 12);
    });
    Block(p, {13}, 1, [](int x, int y) {
        const double d = Distance(x + 0.5, y + 0.5, 15, 14) / 12.5;
        if (d < 1) {
            const int light = int(34 * (1 - Distance(x + 0.5, y + 0.5, 11, 10) / 14.0));
            const int n = int(Hash(uint32_t(x / 2), uint32_t(y / 2), 13) % 18);
            return Rgb(30 + light + n / 2, 96 + light + n, 36 + light / 2);
        }
        return Distance(x + 0.5, y + 0.5, 19, 19) < 12.5 ? Shade(Grass(x, y, 13), -44) : Grass(x, y, 13);
    });
    Block(p, {14}, 1, [](int x, int y) {
        const uint32_t h = Hash(uint32_t(x / 2), uint32_t(y / 2), 14);
        return h % 13 == 0 ? Rgb(160 + int(h % 50), 156 + int(h % 50), 150 + int(h % 40)) : Grass(x, y, 14);
    });
    // Where the ground ends above the open sky: its face of earth.
    Block(p, {15}, 1, [](int x, int y) {
        if (y < 16) return Grass(x, y, 15);
        if (y < 18) return Shade(Grass(x, y, 15), -36);
        const int streak = int(Hash(uint32_t(x), 0, 15) % 24) - 12;
        return Rgb(128 + streak - (y - 18) * 3, 90 + streak / 2 - (y - 18) * 3, 58 - (y - 18) * 2);
    });
}

void PaintParts(Picture& p) {
    // Crate: planks inside a dark frame with a brace.
    Block(p, {16}, 1, [](int x, int y) {
        if (x < 4 || x > 27 || y < 4 || y > 27) return Grass(x, y, 16);
        if (x < 6 || x > 25 || y < 6 || y > 25 || std::abs(x - y) < 2) return Rgb(96, 60, 28);
        const int d = int(Hash(uint32_t(x), uint32_t(y / 5), 16) % 20);
        return y % 5 == 0 ? Rgb(120, 80, 40) : Rgb(178 + d, 128 + d, 64);
    });
    Block(p, {17}, 1, [](int x, int y) { return Rubble(x, y, 32, 32, Rgb(170, 120, 60), 17); });
    // Supply box: steel with the letter P.
    Block(p, {18}, 1, [](int x, int y) {
        if (x < 3 || x > 28 || y < 3 || y > 28) return Grass(x, y, 18);
        if (x < 5 || x > 26 || y < 5 || y > 26) return Rgb(40, 60, 120);
        if (AlphabetPixel('P', x - 5, y - 5, 22, 22)) return Rgb(250, 250, 250);
        return Rgb(70 + (x + y) % 3 * 4, 110, 200);
    });
    Block(p, {19}, 1, [](int x, int y) { return Rubble(x, y, 32, 32, Rgb(80, 120, 210), 19); });
    // Bonus plate: a gold disc with the letter B.
    Block(p, {20}, 1, [](int x, int y) {
        const double d = Distance(x + 0.5, y + 0.5, 16, 16);
        if (d > 13) return Grass(x, y, 20);
        if (d > 11) return Rgb(150, 110, 20);
        if (AlphabetPixel('B', x - 6, y - 6, 20, 20)) return Rgb(120, 70, 10);
        const int light = int(30 * (1 - Distance(x + 0.5, y + 0.5, 12, 11) / 12.0));
        return Rgb(230 + light, 190 + light, 60);
    });
    Block(p, {21}, 1, [](int x, int y) { return Rubble(x, y, 32, 32, Rgb(230, 190, 60), 21); });
    // Hut, two wide: a red roof with its ridge along the middle.
    const Painter hut = [](int x, int y) {
        if (x < 3 || x > 60 || y < 4 || y > 27) return Grass(x, y, 22);
        if (y == 15 || y == 16) return Rgb(110, 40, 30);
        const int shingle = (x + (y / 4) * 3) % 6 == 0 || y % 4 == 0 ? -30 : 0;
        return y < 15 ? Rgb(190 + shingle, 70 + shingle, 50) : Rgb(160 + shingle, 56 + shingle, 40);
    };
    Block(p, {22, 23}, 2, hut);
    Block(p, {24, 25}, 2, [](int x, int y) { return Rubble(x, y, 64, 32, Rgb(180, 66, 46), 24); });
    // Tower, two tall: a round stone top over its long shadowed body.
    Block(p, {26, 27}, 1, [](int x, int y) {
        const double d = Distance(x + 0.5, y + 0.5, 16, 16);
        if (d < 12) {
            const int light = int(40 * (1 - Distance(x + 0.5, y + 0.5, 12, 12) / 12.0));
            return d > 10 ? Rgb(90, 88, 86) : Rgb(150 + light, 146 + light, 140 + light);
        }
        if (x >= 6 && x <= 25 && y >= 16 && y <= 58) {
            const int brick = (y % 6 == 0 || (x + (y / 6) * 4) % 8 == 0) ? -34 : 0;
            return Rgb(136 + brick - (y - 16), 130 + brick - (y - 16), 122 + brick - (y - 16));
        }
        return Grass(x, y, 26);
    });
    Block(p, {28, 29}, 1, [](int x, int y) { return Rubble(x, y, 32, 64, Rgb(140, 134, 126), 28); });
    // Gate, two wide: two pillars and the bar between them.
    Block(p, {42, 43}, 2, [](int x, int y) {
        const bool pillar = (x >= 4 && x <= 13) || (x >= 50 && x <= 59);
        if (pillar && y >= 6 && y <= 25)
            return (x % 10 == 4 || y == 6) ? Rgb(80, 78, 76) : Rgb(168, 164, 156);
        if (x > 13 && x < 50 && y >= 13 && y <= 18) return (x / 6) % 2 ? Rgb(220, 200, 40) : Rgb(40, 40, 40);
        return Grass(x, y, 42);
    });
    Block(p, {44, 45}, 2, [](int x, int y) { return Rubble(x, y, 64, 32, Rgb(168, 164, 156), 44); });
    // Bunker, two by two: concrete with a hatch and two gun slits; cracked, then rubble.
    const Painter bunker = [](int x, int y) {
        if (x < 3 || x > 60 || y < 3 || y > 60) return Grass(x, y, 32);
        if (x < 6 || x > 57 || y < 6 || y > 57) return Rgb(96, 96, 90);
        if (y >= 12 && y <= 15 && ((x >= 12 && x <= 24) || (x >= 39 && x <= 51))) return Rgb(20, 20, 20);
        const double d = Distance(x + 0.5, y + 0.5, 32, 36);
        if (d < 9) return d > 7.5 ? Rgb(60, 60, 56) : Rgb(110, 112, 104);
        const int n = int(Hash(uint32_t(x), uint32_t(y), 32) % 16);
        return Rgb(150 + n, 150 + n, 140 + n);
    };
    Block(p, {32, 33, 48, 49}, 2, bunker);
    Block(p, {34, 35, 50, 51}, 2, [bunker](int x, int y) {
        uint32_t c = bunker(x, y);
        if (x < 3 || x > 60 || y < 3 || y > 60) return c;
        const double d = Distance(x + 0.5, y + 0.5, 24, 26);
        if (d < 10) c = Mix(c, Rgb(30, 26, 22), (10 - d) / 6);
        const double a = std::atan2(y + 0.5 - 26, x + 0.5 - 24);
        for (int k = 0; k < 5; ++k)
            if (d > 6 && std::fabs(std::remainder(a - (k * 1.3 - 2), 6.283185307)) * d < 0.8)
                c = Rgb(30, 28, 26);
        return c;
    });
    Block(p, {36, 37, 52, 53}, 2, [](int x, int y) { return Rubble(x, y, 64, 64, Rgb(150, 150, 140), 36); });
    // House, two by two: a roof of two colours with a chimney.
    Block(p, {38, 39, 54, 55}, 2, [](int x, int y) {
        if (x < 4 || x > 59 || y < 6 || y > 57) return Grass(x, y, 38);
        if (x >= 42 && x <= 49 && y >= 12 && y <= 19) return Rgb(90, 50, 40);
        if (y == 31 || y == 32) return Rgb(90, 40, 30);
        const int shingle = (y % 5 == 0) ? -28 : 0;
        return y < 31 ? Rgb(200 + shingle, 110 + shingle, 60) : Rgb(170 + shingle, 90 + shingle, 50);
    });
    Block(p, {40, 41, 56, 57}, 2, [](int x, int y) { return Rubble(x, y, 64, 64, Rgb(190, 100, 56), 40); });
}

// ---- the part records ----

enum Record : uint8_t {
    kGrass1 = 1, // map bytes are record index + 1
    kGrass2,
    kGrass3,
    kGrass4,
    kGrassMirrored,
    kGrassFlipped,
    kFlowers,
    kDirt,
    kPlough,
    kCrops,
    kRoadUp,
    kRoadAcross,
    kCrossing,
    kPaving,
    kRock,
    kRockMirrored,
    kTree,
    kPebbles,
    kCliff,
    kCrate,
    kBox,
    kBonus,
    kHut,
    kHutWithItem,
    kTower,
    kTowerWithBonus,
    kBunker, // breaks into the next record
    kBunkerCracked,
    kHouse,
    kGate,
    kHiddenTwo,
    kHiddenFour,
    kRecordCount
};

std::vector<QrPart> Parts() {
    std::vector<QrPart> parts(kRecordCount - 1);
    const auto ground = [&](Record r, int32_t chip) { parts[r - 1] = QrPart{{chip}, {chip}}; };
    ground(kGrass1, QrChip(1));
    ground(kGrass2, QrChip(2));
    ground(kGrass3, QrChip(3));
    ground(kGrass4, QrChip(4));
    ground(kGrassMirrored, QrChip(1, 1));
    ground(kGrassFlipped, QrChip(2, 2));
    ground(kFlowers, QrChip(5));
    ground(kDirt, QrChip(6));
    ground(kPlough, QrChip(7));
    ground(kCrops, QrChip(8));
    ground(kRoadUp, QrChip(9));
    ground(kRoadAcross, QrChip(9, 4));
    ground(kCrossing, QrChip(10));
    ground(kPaving, QrChip(11));
    ground(kRock, QrChip(12));
    ground(kRockMirrored, QrChip(12, 1));
    ground(kTree, QrChip(13));
    ground(kPebbles, QrChip(14));
    ground(kCliff, QrChip(15));
    const auto part = [&](Record r, int shape, std::vector<int32_t> chips, std::vector<int32_t> broken,
                          std::vector<int32_t> rect, int hp, int score, int effect) {
        chips[0] |= shape << 16;
        broken[0] |= shape << 16;
        parts[r - 1] = QrPart{chips, broken, rect[0], rect[1], rect[2], rect[3], hp, score, effect};
    };
    part(kCrate, 0, {16}, {17}, {3, 3, 29, 29}, 100, 100, 0);
    part(kBox, 0, {18}, {19}, {3, 3, 29, 29}, 150, 200, 1);
    part(kBonus, 0, {20}, {21}, {3, 3, 29, 29}, 300, 300, 3);
    part(kHut, 1, {22, 23}, {24, 25}, {3, 4, 61, 28}, 400, 400, 0);
    part(kHutWithItem, 1, {22, 23}, {24, 25}, {3, 4, 61, 28}, 400, 400, 1);
    part(kTower, 3, {26, 27}, {28, 29}, {6, 4, 26, 60}, 400, 500, 0);
    part(kTowerWithBonus, 3, {26, 27}, {28, 29}, {6, 4, 26, 60}, 400, 500, 3);
    part(kBunker, 5, {32, 33, 48, 49}, {34, 35, 50, 51}, {3, 3, 61, 61}, 1000, 800, 2);
    part(kBunkerCracked, 5, {34, 35, 50, 51}, {36, 37, 52, 53}, {3, 3, 61, 61}, 600, 500, 1);
    part(kHouse, 5, {38, 39, 54, 55}, {40, 41, 56, 57}, {4, 6, 60, 58}, 1200, 1000, 3);
    part(kGate, 1, {42, 43}, {44, 45}, {4, 6, 14, 26}, 300, 300, 0);
    // Parts without chips of their own: one holds the gate's right pillar, one the foot of a tower.
    part(kHiddenTwo, 2, {0}, {0}, {18, 6, 28, 26}, 200, 0, 0);
    part(kHiddenFour, 4, {0}, {0}, {6, 2, 26, 30}, 200, 0, 0);
    return parts;
}

// ---- the maps ----

// A map being laid out: the ground first, then the parts, which take their cells from the ground. A cell
// holds its ground record, 0 (open sky, or covered by a part's chips) or a part record at a part's anchor;
// the part records follow every ground record.
struct Layout {
    static constexpr int kRows = 513, kColumns = QrMapWriter::kColumns;
    std::vector<uint8_t> cells = std::vector<uint8_t>(size_t(kRows) * kColumns, 0);

    uint8_t& At(int row, int column) { return cells[size_t(row * kColumns + column)]; }
    // Ground a part may take: not open sky, a road or the cliff, nor a part's.
    bool Free(int row, int column) {
        if (row < 0 || row >= kRows || column < 0 || column >= kColumns) return false;
        const uint8_t r = At(row, column);
        return r != 0 && r < kCrate && r != kRoadUp && r != kRoadAcross && r != kCrossing && r != kCliff;
    }
    // The part anchored at (row, column) over the cells its shape covers (1 two wide, 3 two tall with the
    // anchor below, 5 two by two); false when one is not free.
    bool Put(int row, int column, Record r, int shape) {
        struct Offset {
            int row, column;
        };
        std::vector<Offset> cover{{0, 0}};
        if (shape == 1 || shape == 5) cover.push_back({0, 1});
        if (shape == 3 || shape == 5) cover.push_back({-1, 0});
        if (shape == 5) cover.push_back({-1, 1});
        for (const Offset& o : cover)
            if (!Free(row + o.row, column + o.column)) return false;
        for (const Offset& o : cover) At(row + o.row, column + o.column) = 0; // the part's own chips cover it
        At(row, column) = r;
        return true;
    }
    std::vector<uint8_t> Build() {
        QrMapWriter map(kRows);
        for (int row = 0; row < kRows; ++row)
            for (int column = 0; column < kColumns; ++column) map.Cell(row, column, At(row, column));
        return map.Build();
    }
};

// Grass with fields, trees and rocks, a road up the stage with roads across it, and stretches of open sky.
void LayGround(Layout& l, uint32_t seed, int roadColumn, bool dry) {
    for (int row = 0; row < Layout::kRows; ++row) {
        for (int column = 0; column < Layout::kColumns; ++column) {
            const uint32_t h = Hash(uint32_t(column), uint32_t(row), seed);
            static const Record grass[6] = {kGrass1, kGrass2,        kGrass3,
                                            kGrass4, kGrassMirrored, kGrassFlipped};
            Record r = dry && h % 3 == 0 ? kDirt : grass[h % 6];
            const uint32_t field = Hash(uint32_t(column / 5), uint32_t(row / 9), seed + 1);
            if (field % 5 == 0) r = (field / 5) % 2 ? kPlough : kCrops;
            if (h % 29 == 3) r = kFlowers;
            if (h % 31 == 5) r = kPebbles;
            if (h % 37 == 7) r = h % 2 ? kRock : kRockMirrored;
            if (h % 23 == 9 && field % 5 != 0) r = kTree;
            const bool across = row % 40 == 25;
            if (column == roadColumn)
                r = across ? kCrossing : kRoadUp;
            else if (across)
                r = kRoadAcross;
            l.At(row, column) = r;
        }
    }
    // Open sky: a meandering chasm in two stretches, on the side away from the road.
    const int side = roadColumn < 12 ? 17 : 7;
    for (int row = 0; row < Layout::kRows; ++row) {
        const bool open = (row >= 110 && row < 210) || (row >= 320 && row < 430);
        if (!open) continue;
        const double centre = side + 3.5 * std::sin(row / 9.0) + 1.5 * std::sin(row / 3.7);
        const double half = 1.2 + 1.3 * (1 + std::sin(row / 14.0));
        for (int column = 0; column < Layout::kColumns; ++column)
            if (std::fabs(column - centre) <= half) l.At(row, column) = 0;
    }
    // The face of the ground above the sky.
    for (int row = 1; row < Layout::kRows; ++row)
        for (int column = 0; column < Layout::kColumns; ++column)
            if (l.At(row, column) != 0 && l.At(row - 1, column) == 0) l.At(row, column) = kCliff;
}

// Parts further up the stage: one every couple of rows, of a kind and place from the hash.
void ScatterParts(Layout& l, uint32_t seed, int firstRow) {
    for (int row = firstRow; row < 505; row += 2) {
        const uint32_t h = Hash(uint32_t(row), 0, seed);
        const int column = int(h % 24);
        static const std::pair<Record, int> kinds[] = {
            {kCrate, 0}, {kCrate, 0},  {kBox, 0},   {kBonus, 0}, {kHut, 1},           {kHutWithItem, 1},
            {kTower, 3}, {kBunker, 5}, {kHouse, 5}, {kCrate, 0}, {kTowerWithBonus, 3}};
        const auto& k = kinds[(h >> 8) % std::size(kinds)];
        l.Put(row, column, k.first, k.second);
    }
}

std::vector<uint8_t> FirstStage() {
    Layout l;
    LayGround(l, 1, 7, false);
    // Within the first screens: every shape and every effect, and six bonus plates in a row of rows so that
    // the bonus climbs to 3200.
    l.Put(22, 2, kCrate, 0);
    l.Put(22, 11, kBox, 0);
    l.Put(22, 18, kBonus, 0);
    l.Put(27, 2, kHut, 1);
    l.Put(27, 11, kHutWithItem, 1);
    if (l.Put(27, 18, kGate, 1)) l.At(27, 19) = kHiddenTwo;
    l.Put(32, 3, kTower, 3);
    l.Put(32, 13, kTowerWithBonus, 3);
    if (l.Put(32, 21, kTower, 3)) l.At(31, 21) = kHiddenFour;
    l.Put(38, 2, kBunker, 5);
    l.Put(38, 11, kHouse, 5);
    l.Put(38, 19, kBunker, 5);
    for (int i = 0; i < 6; ++i) l.Put(44 + 4 * i, 3 + (i * 7) % 20, kBonus, 0);
    for (int i = 0; i < 8; ++i) l.Put(43 + 3 * i, 12 + (i * 5) % 12, i % 2 ? kBox : kCrate, 0);
    ScatterParts(l, 101, 72);
    // Supply boxes under the demonstrations' first half minute, so that each of them shoots out and picks up
    // three items by itself: a cluster in the middle of the field, where the first weaves and tours pass
    // with the shot held, and a file along the right edge, where the charging and touring ships linger.
    // Laid after the scattered parts, on ground cells they left free.
    static constexpr int kItemBoxes[][2] = {{32, 16}, {34, 10}, {34, 16}, {35, 14}, {36, 15},
                                            {44, 9},  {62, 24}, {82, 24}, {86, 24}, {102, 24}};
    for (const auto& [row, column] : kItemBoxes) l.Put(row, column, kBox, 0);
    return l.Build();
}

std::vector<uint8_t> SecondStage() {
    Layout l;
    LayGround(l, 2, 17, true);
    l.Put(23, 4, kBunker, 5);
    l.Put(23, 20, kHouse, 5);
    l.Put(28, 10, kBox, 0);
    ScatterParts(l, 202, 30);
    return l.Build();
}

// The bosses' ground: paving with crossing roads that repeats every four rows, so that the stretch the
// bosses loop over joins up.
std::vector<uint8_t> BossGround() {
    Layout l;
    for (int row = 0; row < Layout::kRows; ++row)
        for (int column = 0; column < Layout::kColumns; ++column) {
            Record r = kPaving;
            if (column == 4 || column == 20)
                r = row % 4 == 1 ? kCrossing : kRoadUp;
            else if (row % 4 == 1)
                r = kRoadAcross;
            else if (column < 2 || column > 22)
                r = (row + column) % 2 ? kTree : kGrass1;
            l.At(row, column) = r;
        }
    return l.Build();
}

std::vector<uint8_t> PartsFile() {
    QrPartsWriter w;
    for (const QrPart& p : Parts()) w.Part(p);
    return w.Build();
}

// ---- the clouds ----

// The schedule starts at record 5 after the records 20-24 seeded the screen, and its triggers rise from
// record 0 on; the last record lies past the end position, so that after the end, when the scroll's low bits
// start again, the schedule starts again from record 0.
std::vector<uint8_t> CloudFile() {
    QrCloudWriter w;
    constexpr int kRecords = 40;
    for (int i = 0; i < kRecords; ++i) {
        const uint32_t h = Hash(uint32_t(i), 3, 4242);
        QrCloud c;
        c.trigger = i == kRecords - 1 ? 16300 : i < 5 ? 620 + 40 * i : 900 + 410 * (i - 5);
        c.depth = int(h % 6);
        c.type = int((h >> 4) % 16);
        c.x = 180 + int((h >> 8) % 440);
        c.y = -200;
        c.vx100 = int((h >> 16) % 31) - 15;
        c.scale100 = 70 + int((h >> 20) % 70) + 8 * c.depth;
        w.Cloud(c);
    }
    return w.Build();
}

// Each atlas rectangle holds a soft cloud: overlapping puffs, white on top and greyer below, fading out.
std::vector<uint8_t> CloudTexture() {
    static const int rects[8][4] = {{0, 0, 180, 77},      {0, 284, 143, 357},   {285, 316, 422, 383},
                                    {163, 235, 308, 315}, {269, 390, 389, 462}, {168, 107, 330, 234},
                                    {0, 156, 162, 283},   {357, 89, 505, 206}};
    Picture p(512, 512);
    for (int e = 0; e < 8; ++e) {
        const int l = rects[e][0], t = rects[e][1], w = rects[e][2] - l, h = rects[e][3] - t;
        struct Puff {
            double x, y, r;
        };
        std::vector<Puff> puffs;
        const int n = 4 + e % 3;
        for (int i = 0; i < n; ++i) {
            const uint32_t hh = Hash(uint32_t(e), uint32_t(i), 808);
            // Within the rectangle, so that every puff fades out before its edge.
            const double r = std::min(h * (0.3 + (hh % 100) / 850.0), w / 3.0);
            const double px = r + (w - 2 * r) * i / (n - 1);
            const double py = std::clamp(h * 0.56 - (hh % 7) * h / 60.0 - (i % 2) * h * 0.08, r, h - r);
            puffs.push_back({px, py, r});
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double density = 0;
                for (const Puff& pf : puffs)
                    density = std::max(density, 1.0 - Distance(x + 0.5, y + 0.5, pf.x, pf.y) / pf.r);
                if (density <= 0) continue;
                const double alpha = std::min(1.0, density * 2.2);
                const int shade = int(255 - 40 * double(y) / h);
                p.Set(l + x, t + y,
                      Rgb(shade, shade, std::min(255, shade + 6), int(std::lround(alpha * 235))));
            }
    }
    return p.Cz2();
}

std::vector<uint8_t> ChipTexture() {
    Picture p(512, 512);
    PaintGround(p);
    PaintParts(p);
    return p.Cz2();
}

} // namespace

void AddQrStageFiles(QrFiles& files) {
    files.push_back({"map00.bin", FirstStage()});
    files.push_back({"map10.bin", SecondStage()});
    files.push_back({"map11.bin", BossGround()});
    files.push_back({"parts.bin", PartsFile()});
    files.push_back({"data/cloud00.bin", CloudFile()});
    files.push_back({"tex/BGChip.cz2", ChipTexture()});
    files.push_back({"tex/bgCloud.cz2", CloudTexture()});
}

} // namespace tk
