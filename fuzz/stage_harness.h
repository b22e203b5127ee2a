// The stage background on any bytes in one of its three files, shared by the map, part and cloud targets: the
// input becomes the named file beside testkit-made companions (parts of every shape and effect, a map with
// parts at every edge, a cloud schedule and small textures). The background loads, builds every slot, selects
// one and scrolls for 16 frames with its cloud layer, while parts are damaged at cells taken from the input
// and at the rectangles it entered; the stage progress and the bosses' loop are driven through their paths.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz.h"
#include "fuzz/qr_world.h"
#include "minigame/framework/file.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/stage.h"
#include "testkit/minigame/cz20_writer.h"
#include "testkit/minigame/quillrun_stage.h"
#include "testkit/platform/tempdir.h"

namespace stagefuzz {

using tk::QrChip;

// Record v - 1 for map byte v: shapes 0, 1, 3, 5 with the four effects, the two shapes without chips, and an
// effect-2 part as the last record.
inline std::vector<uint8_t> CompanionParts() {
    tk::QrPartsWriter w;
    const auto part = [&](int shape, int effect, int hp) {
        w.Part({{QrChip(16, 0, shape), QrChip(17, 1), QrChip(18, 2), QrChip(19, 4)},
                {QrChip(20, 0, shape), QrChip(21, 3), QrChip(22, 5), QrChip(23, 7)},
                2,
                2,
                shape == 1 || shape == 5 ? 62 : 30,
                shape == 3 || shape == 5 ? 62 : 30,
                hp,
                100 * effect + 10,
                effect});
    };
    w.Part({{QrChip(1)}, {QrChip(1)}}); // plain ground
    part(0, 0, 100);
    part(0, 1, 150);
    part(1, 3, 200);
    part(3, 1, 250);
    part(5, 2, 300);
    part(5, 0, 100);
    part(2, 1, 120);
    part(4, 3, 120);
    part(0, 2, 100);
    return w.Build();
}

// The one row the frames bring in (at scroll 1472, in the loop): its parts' rectangles enter the hit list.
constexpr int kEnteredRow = 47;

// Parts of every kind every few rows and at every edge and corner of the grid, ground on every fourth of the
// rows the frames show (the start, the loop's rows and the two jumps') and on the whole row they bring in,
// parts of every kind on that row as well. Cells left empty build and draw at a fraction of the cost, and
// ground breaks at any damage. A map of fewer rows is the same cut short, and builds faster still.
inline std::vector<uint8_t> CompanionMap(int rows = 513) {
    tk::QrMapWriter m(rows);
    for (const auto& [first, last] : {std::pair{0, 47}, {234, 254}, {487, 512}})
        for (int row = first + 1; row <= last; row += 4) m.Rows(row, row, 1);
    m.Rows(kEnteredRow, kEnteredRow, 1);
    for (int column = 1; column < 25; column += 3) m.Cell(kEnteredRow, column, uint8_t(2 + column / 3));
    for (int row = 0; row < 513; row += 3)
        for (int column = (row / 3) % 4; column < 25; column += 4)
            m.Cell(row, column, uint8_t(2 + (row + column) % 9));
    for (int column : {0, 24})
        for (int row : {0, 1, 256, 511, 512}) m.Cell(row, column, uint8_t(2 + (row + column) % 9));
    return m.Build();
}

inline std::vector<uint8_t> CompanionClouds(int records = 30) {
    tk::QrCloudWriter w;
    for (int i = 0; i < records; ++i)
        w.Cloud({i == records - 1 ? 16300 : 600 + 20 * i, i % 6, i % 16, 100 + 23 * i, -100 + 7 * i,
                 40 - 3 * i, 0, 60 + 5 * i});
    return w.Build();
}

// Whether every cell names no record or one of the `parts` records. Outside the coverage: the walk over the
// 12,825 cells is the same for every input and cost more than the frames it checks.
#if defined(__clang__)
__attribute__((no_sanitize("coverage")))
#endif
inline bool
CellsNameRecords(const std::vector<CStageCell>& grid, size_t parts) {
    bool valid = true;
    for (const CStageCell& cell : grid) valid &= cell.part >= 0 && size_t(cell.part) <= parts;
    return valid;
}

struct Case {
    tk::TempGameDir& dir;
    const char* file; // the file the input becomes
    const uint8_t* data;
    size_t size;
    size_t pos = 0;

    // The input's bytes in turn, 0 once it is used up.
    uint32_t Byte() { return size ? data[pos++ % size] : 0; }
};

// The frames an input scrolls for.
constexpr int kFrames = 16;

inline int Run(Case& c) {
    tk::TempGameDir& dir = c.dir;
    const std::string game = dir.GameDir().substr(dir.Path().size() + 1) + "/";
    // The companions are written once; only the input's file changes from one input to the next.
    static const bool companions = [&] {
        const auto sheet = tk::Cz20Writer().Add(16, 16, 4, std::vector<uint8_t>(16 * 16 * 4, 0xFF)).Build();
        const std::pair<const char*, std::vector<uint8_t>> files[] = {
            {"parts.bin", CompanionParts()},
            {"map00.bin", CompanionMap()},
            // The other slots' maps end after the row the frames bring in: the first map holds the grid's
            // far rows and edges.
            {"map10.bin", CompanionMap(kEnteredRow + 1)},
            {"map11.bin", CompanionMap(kEnteredRow + 1)},
            {"data/cloud00.bin", CompanionClouds()},
            {"tex/BGChip.cz2", sheet},
            // The explosions' sheet: a missing one is looked for in archives in every enclosing folder, again
            // by every explosion. The items' stays missing, for the paths of that search.
            {"tex/EnemyB.cz2", sheet},
            {"tex/bgCloud.cz2", sheet},
        };
        for (const auto& [name, bytes] : files)
            if (std::string(name) != c.file && !dir.WriteFile(game + name, bytes)) return false;
        return true;
    }();
    if (!companions || !dir.WriteFile(game + c.file, std::vector<uint8_t>(c.data, c.data + c.size))) return 0;
    RefreshCurrentDirectory();

    QrFuzzWorld world(0); // the background, its parts and the clouds play no voice
    {
        CGameState& s = *CGameState::Instance();
        s.breakBonus = 100;
        s.bossVariant = int(c.size % 2);
    }

    CSharedHandle<CTask> handle(new CStageBgTask(600));
    auto* bg = static_cast<CStageBgTask*>(handle.Get());
    AddTask(handle, 1);
    AddTask(CSharedHandle<CTask>(new CCloudLayerTask), 1);
    // The whole grid is walked now and then (`full`): every frame it would cost more than the frame.
    const auto check = [&](bool full = true) {
        if (bg->state == -999) return;
        if (bg->grid.size() != size_t(CStageBgTask::kCells)) __builtin_trap();
        if (full && !CellsNameRecords(bg->grid, bg->parts.size())) __builtin_trap();
        for (const CStageHitRect& r : bg->hitList)
            if (r.cell < 0 || r.cell >= CStageBgTask::kCells) __builtin_trap();
        if (bg->scroll > CStageBgTask::kScrollLimit) __builtin_trap();
        // Seeding leaves next cloud 5 whatever the count; every scrolling frame brings it back in range.
        if (bg->state == 2 &&
            (bg->nextCloud < 0 || size_t(bg->nextCloud) > std::max<size_t>(bg->clouds.size(), 5)))
            __builtin_trap();
    };

    world.Frame(); // the files
    if (bg->parts.size() > c.size / 32 + 10) __builtin_trap();
    if (bg->state == 1) {
        // A slot past one end or the other (an empty grid); the first slot is built by the selection that
        // follows.
        bg->BuildGrid(c.size % 2 ? -1 : CStageBgTask::kSlots);
        check(false);
    }
    world.Frame(); // the variant's map and the seeded clouds
    check();
    // Another slot for one input in four: the selection the variant made builds a grid already, and each
    // build walks the whole grid.
    if (bg->state == 2 && c.size % 4 == 3) bg->Select(int(c.Byte() % 4), 600, 16200);
    for (int n = 0; n < kFrames; ++n) {
        // Jumps that reach the progress steps, the end, the bosses' loop and the scroll's limit.
        switch (n) {
        case 2:
            bg->scroll = 8096;
            break;
        case 4:
            SetStageProgress(3);
            bg->scroll = 16196;
            break;
        case 7:
            SetStageProgress(6);
            break;
        case 8:
            // What the boss's selection sets, on the grid the selection of the frame before built: a
            // grid's build is the dearest part of a frame.
            bg->hitList.clear();
            bg->nextCloud = 0;
            bg->endPosition = 2528;
            bg->scroll = 1476; // the loop's end two frames on, and again five frames later
            bg->loopEnd = 1480;
            bg->loopRestart = 1470;
            bg->loop = true;
            break;
        case 15:
            bg->loop = false;
            bg->scroll = CStageBgTask::kScrollLimit - 2; // the limit, and held there the frame after
            break;
        default:
            break;
        }
        // The draw pass is left out as the game does when it runs late, and the frames drawn are one for each
        // stretch of the scroll (the start, both jumps, the loop) and the last: a draw costs more than a
        // move.
        world.Frame(n == 0 || n == 2 || n == 4 || n == 8);
        check(n == 8);
        if (bg->state == 2 && size_t(bg->nextCloud) >= std::max<size_t>(bg->clouds.size(), 1))
            __builtin_trap();
        const int amount = int(c.Byte() * 4);
        const int cell = int((c.Byte() << 8 | c.Byte()) % (CStageBgTask::kCells + 64)) - 32;
        bg->Damage(cell, amount);
        bg->GetHp(cell);
        bg->IsAlive(cell);
        if (!bg->hitList.empty()) bg->Damage(bg->hitList[c.Byte() % bg->hitList.size()].cell, 100 + amount);
        check(false); // the whole grid after the frame that follows
    }
    world.Frame();
    check();
    handle.Release();
    return 0;
}

} // namespace stagefuzz
