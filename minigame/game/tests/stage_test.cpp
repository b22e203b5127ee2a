// The stage background and the cloud layer: the grid built from the maps and the parts, breaking parts, the
// rows of rectangles entering with the scroll, the stage progress, the chip and cloud quads, and files that
// break the layout.
#include "minigame/game/stage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>
#include <set>

#include "minigame/actors/effects.h"
#include "minigame/actors/explosion.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/game/tests/frame_driver.h"
#include "testkit/minigame/ar2_writer.h"
#include "testkit/minigame/cz20_writer.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/minigame/quillrun_stage.h"

namespace {

using RD = plat::d3d::RecordingDevice;
using tk::QrChip;
using tk::QrCloud;
using tk::QrCloudWriter;
using tk::QrMapWriter;
using tk::QrPart;
using tk::QrPartsWriter;

// The grid has 513 rows of 25 columns, 12825 cells, stored row by row. Rows count upwards on the
// screen: the top of a row lies at scroll - 32 * row, so row - 1 is drawn below row. Cell(5, 12)
// is 137.
constexpr int Cell(int row, int column) {
    return row * 25 + column;
}

// A part of one shape with chips 1..4 and broken chips 11..14, 50 hit points and a rectangle in its cell.
QrPart ShapePart(int shape, int effect = 0, int score = 0) {
    QrPart p;
    // The third argument of QrChip is the shape, and it is given to the first chip alone; the
    // others carry just their tile.
    p.chips = {QrChip(1, 0, shape), QrChip(2), QrChip(3), QrChip(4)};
    p.broken = {QrChip(11, 0, shape), QrChip(12), QrChip(13), QrChip(14)};
    p.left = 2, p.top = 4, p.right = 30, p.bottom = 28;
    p.hitPoints = 50;
    p.score = score;
    p.effect = effect;
    return p;
}

// Plain ground: one chip, no rectangle, no hit points.
QrPart Ground(int32_t chip) {
    QrPart p;
    p.chips = {chip};
    p.broken = {chip};
    return p;
}

// Writes a stage's files and runs the background against them in one of two ways. Start puts the
// background and the cloud layer into group 1 and lets Frame move them, for scrolling, collision
// and drawing; Load builds just the grid of a task that belongs to no group, for tests of parts
// and damage. The members bg and clouds are borrowed pointers: the group's handles own the tasks,
// so they hold until the groups are cleared.
class StageTest : public qract::ActorTest {
  protected:
    // The files of a stage: "parts.bin", map00 in slot 0 and both other maps (slots 1-3) as given.
    void WriteStage(const std::vector<uint8_t>& parts, const std::vector<uint8_t>& map00,
                    const std::vector<uint8_t>& map10 = {}, const std::vector<uint8_t>& map11 = {}) {
        ASSERT_TRUE(Write("parts.bin", parts));
        ASSERT_TRUE(Write("map00.bin", map00));
        ASSERT_TRUE(Write("map10.bin", map10));
        ASSERT_TRUE(Write("map11.bin", map11));
        const auto sheet = tk::Cz20Writer().Add(16, 16, 4, std::vector<uint8_t>(16 * 16 * 4, 0xFF)).Build();
        ASSERT_TRUE(Write("tex/BGChip.cz2", sheet));
        ASSERT_TRUE(Write("tex/bgCloud.cz2", sheet));
    }
    void WriteClouds(const std::vector<uint8_t>& bytes) { ASSERT_TRUE(Write("data/cloud00.bin", bytes)); }

    // The background and the cloud layer in group 1, moved until the background scrolls.
    CStageBgTask* Start() {
        AddTask(CSharedHandle<CTask>(bg = new CStageBgTask(600)), 1);
        AddTask(CSharedHandle<CTask>(clouds = new CCloudLayerTask), 1);
        Frame();
        Frame();
        return bg;
    }
    // One frame of the game loop's moves.
    void Frame() {
        // The collision index and the draw layers are emptied before the move, since the tasks
        // enter themselves again while moving; without this, entries of the frame before would
        // remain.
        State().hitIndex.Clear();
        Tasks().ClearLayers();
        Tasks().MoveAll(Context());
    }
    void FramesTo(int scroll) {
        // The scroll moves by 2 a frame, so the target must be an even distance ahead. The cap
        // ends the loop with a failure when the target is not met, instead of hanging.
        for (int i = 0; i < 100000 && bg->scroll != scroll; ++i) Frame();
        ASSERT_EQ(bg->scroll, scroll);
    }
    // Looks in group 1 alone, where breaking parts put their explosions and items. The pointers
    // remain owned by the group.
    template <class T> std::vector<T*> TasksOf() {
        std::vector<T*> out;
        for (auto& h : Tasks().groups[1])
            if (auto* t = dynamic_cast<T*>(h.Get())) out.push_back(t);
        return out;
    }
    std::vector<RD::Call> Draws() {
        std::vector<RD::Call> out;
        for (const auto& c : recorder->Calls())
            if (c.kind == RD::kDraw) out.push_back(c);
        return out;
    }
    // The grid of a background loaded from the stage files, without the task running.
    void Load(CStageBgTask& task, int slot = 0) {
        // The grid is made from both the part records and the maps, so it comes last. A failed
        // ASSERT returns from this helper and not from the test that called it.
        ASSERT_EQ(task.LoadParts("parts.bin"), 0);
        ASSERT_EQ(task.LoadMaps(), 0);
        task.BuildGrid(slot);
    }

    CStageBgTask* bg = nullptr;
    CCloudLayerTask* clouds = nullptr;
};

TEST_F(StageTest, PartsPlaceTheirChipsByShapeAndChipsOutsideTheGridAreLeftOut) {
    struct Case {
        const char* what;
        int shape, row, column;
        std::map<int, int> chips; // cell -> chip
    };
    const int last = Cell(512, 24);
    // Chips go to fixed index steps from the anchor: +1 for the right, -25 for the row below, -24
    // for below right. Column 24 therefore runs on into the next row: the anchor 149 puts its
    // second chip at 150, which is Cell(6, 0). An index outside 0..12824 is dropped, as in row 0,
    // where 3 - 25 is -22. Shapes 2, 4 and 9 place no chip, not even at the anchor.
    const Case cases[] = {
        {"one cell", 0, 5, 12, {{Cell(5, 12), 1}}},
        {"two wide", 1, 5, 12, {{Cell(5, 12), 1}, {Cell(5, 13), 2}}},
        {"two tall", 3, 5, 12, {{Cell(5, 12), 1}, {Cell(4, 12), 2}}},
        {"two by two", 5, 5, 12, {{Cell(5, 12), 1}, {Cell(5, 13), 2}, {Cell(4, 12), 3}, {Cell(4, 13), 4}}},
        {"shape 2", 2, 5, 12, {}},
        {"shape 4", 4, 5, 12, {}},
        {"shape 9", 9, 5, 12, {}},
        {"two tall in row 0", 3, 0, 3, {{Cell(0, 3), 1}}},
        {"two by two in row 0", 5, 0, 3, {{Cell(0, 3), 1}, {Cell(0, 4), 2}}},
        {"two by two in cell 0", 5, 0, 0, {{0, 1}, {1, 2}}},
        {"two wide in column 24 runs into the next row", 1, 5, 24, {{Cell(5, 24), 1}, {Cell(6, 0), 2}}},
        {"two by two in column 24",
         5,
         5,
         24,
         {{Cell(5, 24), 1}, {Cell(6, 0), 2}, {Cell(4, 24), 3}, {Cell(5, 0), 4}}},
        {"two wide in the last cell", 1, 512, 24, {{last, 1}}},
        {"two by two in the last cell", 5, 512, 24, {{last, 1}, {last - 25, 3}, {last - 24, 4}}},
        {"two by two in the top row",
         5,
         512,
         0,
         {{Cell(512, 0), 1}, {Cell(512, 1), 2}, {Cell(511, 0), 3}, {Cell(511, 1), 4}}},
        {"two tall in the top row", 3, 512, 24, {{last, 1}, {last - 25, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteStage(QrPartsWriter().Part(ShapePart(c.shape)).Build(),
                   QrMapWriter().Cell(c.row, c.column, 1).Build());
        CStageBgTask task(600);
        Load(task);
        ASSERT_EQ(task.grid.size(), 12825u);
        std::map<int, int> chips;
        for (int i = 0; i < 12825; ++i)
            if (task.grid[i].chip) chips[i] = task.grid[i].chip;
        EXPECT_EQ(chips, c.chips);
        const int anchor = Cell(c.row, c.column);
        EXPECT_EQ(task.grid[anchor].part, 1);
        EXPECT_EQ(task.GetHp(anchor), 50);
        EXPECT_TRUE(task.IsAlive(anchor));
    }
}

TEST_F(StageTest, LaterCellsOverwriteChipsPlacedIntoThemAndEmptyCellsKeepThem) {
    // A two-by-two part in row 1 places its lower chips into row 0, already walked; a one-cell part right of
    // the anchor replaces the right chip, and the empty cell above the lower-right keeps what it got.
    WriteStage(QrPartsWriter().Part(ShapePart(5)).Part(Ground(9)).Build(),
               QrMapWriter().Cell(0, 4, 2).Cell(1, 4, 1).Cell(1, 5, 2).Build());
    CStageBgTask task(600);
    Load(task);
    EXPECT_EQ(task.grid[Cell(1, 4)].chip, 1);
    EXPECT_EQ(task.grid[Cell(1, 5)].chip, 9);
    // Cell 4 held chip 9 from its own part until the walk reached cell 29, whose third chip goes
    // to 29 - 25. Chips are overwritten in walking order, but the part number is not.
    EXPECT_EQ(task.grid[Cell(0, 4)].chip, 3);
    EXPECT_EQ(task.grid[Cell(0, 5)].chip, 4);
    EXPECT_EQ(task.grid[Cell(0, 4)].part, 2); // the part of the earlier cell stays
}

TEST_F(StageTest, ABackgroundStartsFromAnEmptyGridWhateverTheOneBeforeItHeld) {
    // A background with parts everywhere, some of them broken, then one whose map is empty and one whose slot
    // is out of range: neither keeps a chip, a part or a hit point of the first.
    WriteStage(QrPartsWriter().Part(ShapePart(5, 2)).Part(ShapePart(0)).Build(),
               QrMapWriter().Rows(0, 512, 1).Build());
    {
        CStageBgTask task(600);
        Load(task);
        // 60 points break a part of 50. The first record has effect 2 and so turns into the
        // second, which leaves changed part numbers and hit points behind as well as broken chips.
        for (int cell = 0; cell < 12825; cell += 7) task.Damage(cell, 60);
    }
    const auto emptyCells = [](const CStageBgTask& task) {
        return int(std::count_if(task.grid.begin(), task.grid.end(), [](const CStageCell& cell) {
            return cell.chip == 0 && cell.part == 0 && cell.hitPoints == 0;
        }));
    };
    WriteStage(QrPartsWriter().Part(ShapePart(0)).Build(), QrMapWriter().Build());
    for (int slot : {0, -1}) {
        SCOPED_TRACE(slot);
        CStageBgTask task(600);
        Load(task, slot);
        ASSERT_EQ(task.grid.size(), 12825u);
        EXPECT_EQ(emptyCells(task), 12825);
    }
}

TEST_F(StageTest, HitPointsOfExactlyHundredAreStoredAsEighty) {
    // Exactly 100 in the file becomes 80 in the grid, while 99 and 101 pass unchanged. The damage
    // below is taken from the stored number: 79 leaves one point and the next point breaks the
    // part.
    const std::pair<int, int> cases[] = {{100, 80}, {99, 99}, {101, 101}, {80, 80}};
    for (auto [file, stored] : cases) {
        SCOPED_TRACE(file);
        QrPart p = ShapePart(0);
        p.hitPoints = file;
        WriteStage(QrPartsWriter().Part(p).Build(), QrMapWriter().Cell(3, 3, 1).Build());
        CStageBgTask task(600);
        Load(task);
        EXPECT_EQ(task.GetHp(Cell(3, 3)), stored);
        EXPECT_FALSE(task.Damage(Cell(3, 3), stored - 1));
        EXPECT_TRUE(task.Damage(Cell(3, 3), 1));
        EXPECT_EQ(task.GetHp(Cell(3, 3)), 0);
    }
}

TEST_F(StageTest, ABreakExplodesAtThePartsCentreAndTheEffectFollows) {
    struct Case {
        int shape, effect;
        int cx, cy; // with the anchor's top-left at (96, 1000 - 320)
        bool item;
    };
    // The anchor's cell centre is 96 + 16 = 112 and 680 + 16 = 696. A second column moves the
    // centre 16 right to 128; a second row moves it 16 down to 712, because the added row is the
    // lower one.
    const Case cases[] = {
        {0, 1, 112, 696, true}, {1, 1, 128, 696, true},  {3, 1, 112, 712, true},
        {5, 1, 128, 712, true}, {5, 0, 128, 712, false}, {0, 3, 112, 696, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shape " << c.shape << " effect " << c.effect);
        Tasks().ClearGroups();
        State().score = 0;
        State().breakBonus = 100;
        WriteStage(QrPartsWriter().Part(ShapePart(c.shape, c.effect, 250)).Build(),
                   QrMapWriter().Cell(10, 3, 1).Build());
        CStageBgTask task(600);
        Load(task);
        task.scroll = 1000;
        // 49 of 50 leaves the part standing; the next hit is larger than the one point left and
        // still counts as a single break.
        EXPECT_FALSE(task.Damage(Cell(10, 3), 49));
        EXPECT_TRUE(task.Damage(Cell(10, 3), 5));
        EXPECT_EQ(task.grid[Cell(10, 3)].part, 0);
        EXPECT_EQ(task.grid[Cell(10, 3)].chip, 11); // the broken chips, by the same shape
        EXPECT_FALSE(task.IsAlive(Cell(10, 3)));
        EXPECT_FALSE(task.Damage(Cell(10, 3), 5)); // nothing left to break
        const auto blasts = TasksOf<CExplosionTask>();
        ASSERT_EQ(blasts.size(), 1u);
        EXPECT_EQ(blasts[0]->x, float(c.cx));
        EXPECT_EQ(blasts[0]->y, float(c.cy));
        EXPECT_EQ(blasts[0]->flags, 0);
        EXPECT_EQ(blasts[0]->velocityX, 0.0f);
        EXPECT_EQ(blasts[0]->velocityY, 2.0f);
        EXPECT_EQ(blasts[0]->drawLayer, 1);
        EXPECT_TRUE(blasts[0]->loud);
        const auto items = TasksOf<CItemTask>();
        ASSERT_EQ(items.size(), c.item ? 1u : 0u);
        if (c.item) {
            EXPECT_EQ(items[0]->x, float(c.cx));
            EXPECT_EQ(items[0]->y, float(c.cy));
        }
        // The record's own 250 is paid for each effect tried, and effect 3 adds the break bonus on
        // top.
        EXPECT_EQ(State().score, 250 + (c.effect == 3 ? 100 : 0));
    }
}

TEST_F(StageTest, ShapesTwoAndFourVanishWithoutExplosionEffectOrScore) {
    for (int shape : {2, 4}) {
        SCOPED_TRACE(shape);
        Tasks().ClearGroups();
        State().score = 0;
        State().breakBonus = 100;
        for (int effect : {1, 2, 3}) {
            // The extra record gives effect 2 something to change into, yet the part goes to 0.
            // Damage returns false although the part is gone, so for these shapes false does not
            // mean that it still stands.
            WriteStage(QrPartsWriter().Part(ShapePart(shape, effect, 500)).Part(ShapePart(0)).Build(),
                       QrMapWriter().Cell(4, 4, 1).Build());
            CStageBgTask task(600);
            Load(task);
            EXPECT_EQ(task.GetHp(Cell(4, 4)), 50);
            EXPECT_FALSE(task.Damage(Cell(4, 4), 50));
            EXPECT_EQ(task.grid[Cell(4, 4)].part, 0);
            EXPECT_FALSE(task.IsAlive(Cell(4, 4)));
        }
        EXPECT_TRUE(Tasks().groups[1].empty());
        EXPECT_EQ(State().score, 0);
        EXPECT_EQ(State().breakBonus, 100);
    }
}

TEST_F(StageTest, TheBreakBonusDoublesUpTo3200) {
    QrMapWriter map;
    for (int i = 0; i < 8; ++i) map.Cell(2, i, 1);
    WriteStage(QrPartsWriter().Part(ShapePart(0, 3, 10)).Build(), map.Build());
    CStageBgTask task(600);
    Load(task);
    State().breakBonus = 100;
    std::vector<int> paid;
    for (int i = 0; i < 8; ++i) {
        const int before = State().score;
        ASSERT_TRUE(task.Damage(Cell(2, i), 50));
        EXPECT_EQ(State().bonusValue, State().score - before - 10);
        paid.push_back(State().bonusValue);
    }
    EXPECT_EQ(paid, (std::vector<int>{100, 200, 400, 800, 1600, 3200, 3200, 3200}));
    EXPECT_EQ(TakeBreakBonus(false), 3200);
}

TEST_F(StageTest, RowsEnterEvery32PixelsAtTheScreensTopWithTheirRectanglesOffset) {
    QrPart bare = ShapePart(0);
    bare.left = bare.right = 0; // a rectangle without width is not entered
    // A left edge of 2 with a right edge of 0 still enters, as the last check on row 21 shows; it
    // is the pair of edges both at 0 that keeps a rectangle out.
    QrPart leftOnly = ShapePart(0);
    leftOnly.right = 0;
    WriteStage(
        QrPartsWriter().Part(ShapePart(0)).Part(bare).Part(leftOnly).Build(),
        QrMapWriter().Cell(20, 3, 1).Cell(20, 5, 2).Cell(21, 0, 1).Cell(21, 24, 3).Cell(10, 0, 1).Build());
    Start();
    EXPECT_EQ(bg->scroll, 600);
    // A row enters when the scroll reaches a multiple of 32, one row above the screen: at 608 = 32
    // * 19 it is row 20, whose top is then 608 - 640 = -32. Three frames bring the scroll to 606,
    // one step short.
    FramesTo(606);
    EXPECT_TRUE(bg->hitList.empty()); // rows already on the screen bring no rectangle
    Frame();
    ASSERT_EQ(bg->hitList.size(), 1u);
    const CStageHitRect& r = bg->hitList[0];
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom, r.cell}),
              std::vector<int>({96 + 2, 4 - 32, 96 + 30, 28 - 32, Cell(20, 3)}));
    // Registered in the collision index with the cell as its id, and it moves with the ground.
    CTask* owner = nullptr;
    int32_t id = -1;
    EXPECT_TRUE(FindHitRect(RECT{100, -20, 101, -20}, &owner, &id));
    EXPECT_EQ(owner, bg);
    EXPECT_EQ(id, Cell(20, 3));
    FramesTo(638);
    EXPECT_EQ(bg->hitList.size(), 1u);
    EXPECT_EQ(bg->hitList[0].top, 4 - 32 + 30);
    Frame(); // 640: the next row
    ASSERT_EQ(bg->hitList.size(), 3u);
    EXPECT_EQ(bg->hitList[0].top, 4);
    EXPECT_EQ(std::vector<int>({bg->hitList[1].left, bg->hitList[1].top, bg->hitList[1].cell}),
              std::vector<int>({2, 4 - 32, Cell(21, 0)}));
    EXPECT_EQ(std::vector<int>({bg->hitList[2].left, bg->hitList[2].right, bg->hitList[2].cell}),
              std::vector<int>({768 + 2, 768, Cell(21, 24)}));
    // A broken part's rectangle goes in the next frame; the others leave at the foot of the screen.
    EXPECT_TRUE(bg->Damage(Cell(21, 0), 50));
    Frame();
    EXPECT_EQ(bg->hitList.size(), 2u);
    // The first rectangle's top is the scroll less 636, so at 1236 it stands at 600 and is still
    // kept. One more step takes it to 602 and out of the list.
    FramesTo(640 + 2 * 298);
    EXPECT_EQ(bg->hitList[0].cell, Cell(20, 3));
    EXPECT_EQ(bg->hitList[0].top, 600);
    Frame();
    EXPECT_EQ(bg->hitList[0].cell, Cell(21, 24));
    // A new selection drops the rectangles of the grid it replaces.
    bg->Select(0, 600, 16200);
    EXPECT_TRUE(bg->hitList.empty());
}

TEST_F(StageTest, RowsBeyondTheGridEnterNothingAndAreNotDrawn) {
    WriteStage(QrPartsWriter().Part(ShapePart(0)).Build(), QrMapWriter().Rows(490, 512, 1).Build());
    Start();
    // The end position is set far off so that the stage does not end while the scroll runs past
    // the last row.
    bg->Select(0, 16300, 1 << 28);
    std::vector<int> entered;
    while (bg->scroll < 16500) {
        const size_t before = bg->hitList.size();
        Frame();
        if (bg->hitList.size() > before) entered.push_back(bg->scroll);
    }
    EXPECT_EQ(entered, (std::vector<int>{16320, 16352})); // rows 511 and 512; 513 on would follow
    recorder->ClearLog();
    Tasks().DrawAll(Context()->GetDevice());
    // The lowest row drawn is (scroll - 600) / 32, here 15900 / 32 = 496; rows 513 to 516 lie
    // outside the grid.
    EXPECT_EQ(Draws().size(), 17u * 25u); // rows 496-512 of the 21 from row 496
}

TEST_F(StageTest, RectanglesAsLargeAsTheWordsHoldAtTheirLimits) {
    QrPart huge = ShapePart(0);
    huge.left = INT_MIN, huge.top = INT_MIN, huge.right = INT_MAX, huge.bottom = INT_MAX;
    WriteStage(QrPartsWriter().Part(huge).Build(), QrMapWriter().Cell(20, 24, 1).Build());
    Start();
    FramesTo(608 + 2 * 40);
    ASSERT_EQ(bg->hitList.size(), 1u);
    const CStageHitRect& r = bg->hitList[0];
    // Sums are held at the limits of int and do not wrap. The top starts at INT_MIN - 32, held at
    // INT_MIN, and then moves 80 down; the right edge would pass INT_MAX by 768 and stays there;
    // the bottom climbs back to INT_MAX and stops.
    EXPECT_EQ(std::vector<int>({r.left, r.top, r.right, r.bottom}),
              std::vector<int>({INT_MIN + 768, INT_MIN + 80, INT_MAX, INT_MAX}));
    CTask* owner = nullptr;
    int32_t id = -1;
    EXPECT_TRUE(FindHitRect(RECT{0, 0, 800, 600}, &owner, &id));
    EXPECT_EQ(id, Cell(20, 24));
}

TEST_F(StageTest, AnEffectTwoPartBreaksIntoTheNextRecordAndKeepsItsRectangle) {
    QrPart first = ShapePart(1, 2, 100);
    first.hitPoints = 30;
    QrPart second = ShapePart(1, 0, 7);
    second.chips = {QrChip(21, 0, 1), QrChip(22)};
    second.broken = {QrChip(31, 0, 1), QrChip(32)};
    second.hitPoints = 90;
    WriteStage(QrPartsWriter().Part(first).Part(second).Build(), QrMapWriter().Cell(20, 3, 1).Build());
    Start();
    FramesTo(608);
    ASSERT_EQ(bg->hitList.size(), 1u);
    const int cell = Cell(20, 3);
    EXPECT_TRUE(bg->Damage(cell, 30));
    // Effect 2 moves the cell on to the next record. The 90 hit points there are not used: the
    // cell takes 30 again, so 29 and then 1 break it a second time. The chips shown in between are
    // the broken ones of record 1.
    EXPECT_EQ(bg->grid[cell].part, 2);
    EXPECT_EQ(bg->GetHp(cell), 30); // the broken record's hit points
    EXPECT_EQ(bg->grid[cell].chip, 11);
    EXPECT_EQ(bg->grid[cell + 1].chip, 12);
    EXPECT_EQ(State().score, 100);
    Frame();
    ASSERT_EQ(bg->hitList.size(), 1u);
    EXPECT_TRUE(bg->IsAlive(cell));
    EXPECT_FALSE(bg->Damage(cell, 29));
    EXPECT_TRUE(bg->Damage(cell, 1));
    EXPECT_EQ(bg->grid[cell].chip, 31);
    EXPECT_EQ(bg->grid[cell + 1].chip, 32);
    EXPECT_EQ(State().score, 107);
    EXPECT_EQ(TasksOf<CExplosionTask>().size(), 2u);
    Frame();
    EXPECT_TRUE(bg->hitList.empty());
}

TEST_F(StageTest, AnEffectTwoPartWithoutAFollowingRecordLeavesTheCellEmpty) {
    // Record 1 is the last one, so there is no record 2 to change into. The break itself still
    // counts and returns true.
    WriteStage(QrPartsWriter().Part(ShapePart(0, 2)).Build(), QrMapWriter().Cell(2, 2, 1).Build());
    CStageBgTask task(600);
    Load(task);
    EXPECT_TRUE(task.Damage(Cell(2, 2), 50));
    EXPECT_EQ(task.grid[Cell(2, 2)].part, 0);
    EXPECT_EQ(task.GetHp(Cell(2, 2)), 0);
    EXPECT_FALSE(task.IsAlive(Cell(2, 2)));
    EXPECT_FALSE(task.Damage(Cell(2, 2), 50));
}

TEST_F(StageTest, TheStageProgressFollowsTheScroll) {
    struct Case {
        const char* what;
        int progress, variant, scroll; // before the frame
        int wantProgress, wantVariant, wantScroll;
        int wantPart; // the part of cell (1, 1): 1 from map00, 2 from map10
    };
    // A change comes once the scroll has gone past the mark, not on it: 8100 keeps progress 0 and
    // 8102 gives 1. Progress 6 past 16200 starts over at scroll 600 with variant 1 and another
    // map. Progress 4 scrolls on past the end and is held at 536870911, where 536870910 + 2 would
    // have been 2^29.
    const Case cases[] = {
        {"at half the end", 0, 0, 8098, 0, 0, 8100, 1},
        {"past half the end", 0, 0, 8100, 1, 0, 8102, 1},
        {"3 at the end", 3, 0, 16198, 3, 0, 16200, 1},
        {"3 past the end", 3, 0, 16200, 4, 0, 16202, 1},
        {"4 past the end", 4, 0, 16200, 4, 0, 16202, 1},
        {"6 at the end", 6, 0, 16198, 6, 0, 16200, 1},
        {"6 past the end", 6, 0, 16200, 0, 1, 600, 2},
        {"6 past the end, variant already 1", 6, 1, 16200, 0, 1, 600, 2},
        {"held below 2^29", 4, 0, 536870910, 4, 0, 536870911, 1},
        {"held at 2^29 - 1", 4, 0, 536870911, 4, 0, 536870911, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tasks().ClearGroups();
        State().bossVariant = 0;
        State().stageProgress = 0;
        // map00 and map10 put different parts into the same cell, so the part found in cell (1, 1)
        // tells which map the grid was built from.
        WriteStage(QrPartsWriter().Part(ShapePart(0)).Part(ShapePart(0)).Build(),
                   QrMapWriter().Cell(1, 1, 1).Build(), QrMapWriter().Cell(1, 1, 2).Build(),
                   QrMapWriter().Build());
        Start();
        bg->scroll = c.scroll;
        State().stageProgress = c.progress;
        State().bossVariant = c.variant;
        Frame();
        EXPECT_EQ(State().stageProgress, c.wantProgress);
        EXPECT_EQ(State().bossVariant, c.wantVariant);
        EXPECT_EQ(bg->scroll, c.wantScroll);
        EXPECT_EQ(bg->grid[Cell(1, 1)].part, c.wantPart);
    }
}

TEST_F(StageTest, TheBossesLoopRunsOverOneStretchOfMapOne) {
    WriteStage(QrPartsWriter().Part(ShapePart(0)).Part(ShapePart(0)).Build(), QrMapWriter().Build(),
               QrMapWriter().Build(), QrMapWriter().Cell(40, 0, 2).Build());
    Start();
    // Set first to show that Select switches the loop off. Code that wants the loop must therefore
    // set it after selecting, as is done below.
    bg->loop = true;
    bg->Select(1, 600, 2528);
    EXPECT_FALSE(bg->loop);
    EXPECT_EQ(bg->grid[Cell(40, 0)].part, 2);
    bg->loopEnd = 1568;
    bg->loopRestart = 1440;
    bg->loop = true;
    // The step from 1566 would reach loopEnd, and the scroll goes to loopRestart in the same
    // frame, so 1568 itself is not seen. The stretch of 128 pixels is four whole rows and takes 64
    // frames, so the 200 frames below go round about three times.
    FramesTo(1566);
    Frame();
    EXPECT_EQ(bg->scroll, 1440);
    int highest = 0, lowest = INT_MAX;
    for (int i = 0; i < 200; ++i) {
        Frame();
        highest = std::max(highest, bg->scroll);
        lowest = std::min(lowest, bg->scroll);
    }
    EXPECT_EQ(highest, 1566);
    EXPECT_EQ(lowest, 1440);
}

TEST_F(StageTest, ChipTextureCornersFollowTheMirrorAndTransposeBits) {
    // Tile 17 sits at texels (32, 32); corners top-left, top-right, bottom-left, bottom-right, u then v.
    struct Case {
        int bits;
        float texels[8];
    };
    // Tile 17 is column 1, row 1 of a sheet with sixteen 32-texel tiles a side. Bit 0 mirrors u
    // and bit 1 mirrors v; a mirrored pair of edges runs from 63 to 33 and not from 64 to 32. Bit
    // 2 then exchanges the top-right and bottom-left corners: bits 5 take the row for bits 1 and
    // swap its second and third pair.
    const Case cases[] = {
        {0, {32, 32, 64, 32, 32, 64, 64, 64}}, {1, {63, 32, 33, 32, 63, 64, 33, 64}},
        {2, {32, 63, 64, 63, 32, 33, 64, 33}}, {3, {63, 63, 33, 63, 63, 33, 33, 33}},
        {4, {32, 32, 32, 64, 64, 32, 64, 64}}, {5, {63, 32, 63, 64, 33, 32, 33, 64}},
        {6, {32, 63, 32, 33, 64, 63, 64, 33}}, {7, {63, 63, 63, 33, 33, 63, 33, 33}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bits);
        float uv[8];
        StageChipUv(uint16_t(17 | c.bits << 8), uv);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(uv[i], c.texels[i] / 512.0f) << i;
    }
    // Tile 255 is the last of the grid.
    float uv[8];
    StageChipUv(255, uv);
    EXPECT_EQ(uv[6], 512.0f / 512.0f);
    EXPECT_EQ(uv[1], 480.0f / 512.0f);
}

TEST_F(StageTest, TheGroundDrawsTwentyOneRowsOfPointFilteredChips) {
    QrMapWriter map;
    // One chip in each row, one column further each time, so that a quad's x tells which row it
    // came from.
    for (int row = 0; row < 30; ++row) map.Cell(row, row % 25, 1);
    map.Cell(5, 10, 2); // tile 0 draws nothing
    QrPart mirrored = Ground(17 | 0x500);
    WriteStage(QrPartsWriter().Part(mirrored).Part(Ground(0)).Build(), map.Build());
    Start();
    FramesTo(650); // a = 50: rows 1..21 (y = 618 down to -22)
    recorder->ClearLog();
    Tasks().DrawAll(Context()->GetDevice());
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 21u);
    for (size_t i = 0; i < draws.size(); ++i) {
        const int row = int(i) + 1;
        const auto v = VerticesOf(draws[i]);
        ASSERT_EQ(v.size(), 4u);
        // The half pixel lines texels up with pixel centres, which Direct3D 8 and 9 place at whole
        // coordinates.
        EXPECT_EQ(v[0].x, 32.0f * (row % 25) - 0.5f);
        EXPECT_EQ(v[0].y, 650.0f - 32 * row - 0.5f);
        EXPECT_EQ(v[3].x - v[0].x, 32.0f);
        EXPECT_EQ(v[3].y - v[0].y, 32.0f);
        EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
        EXPECT_EQ(v[1].u, 63.0f / 512.0f); // mirrored and transposed: the top-right takes the bottom-left's
        EXPECT_EQ(v[1].v, 64.0f / 512.0f);
        EXPECT_EQ(draws[i].drawState.stage[0][plat::d3d::kTssMagFilter], plat::d3d::kFilterPoint);
        EXPECT_EQ(draws[i].drawState.stage[0][plat::d3d::kTssMinFilter], plat::d3d::kFilterPoint);
        EXPECT_EQ(draws[i].drawState.render[plat::d3d::kRsAlphaBlendEnable], 1u);
    }
}

TEST_F(StageTest, AShortMapScrollsOnIntoEmptyRows) {
    WriteStage(QrPartsWriter().Part(Ground(3)).Part(ShapePart(0)).Build(),
               QrMapWriter(4).Rows(0, 3, 1).Resize(3 * 25 + 7).Build());
    Start();
    Frame();
    recorder->ClearLog();
    Tasks().DrawAll(Context()->GetDevice());
    EXPECT_EQ(Draws().size(), 75u + 7u);
    // The lowest row drawn is now (696 - 600) / 32 = 3, so the three whole rows have left the
    // screen.
    FramesTo(600 + 32 * 3);
    recorder->ClearLog();
    Tasks().DrawAll(Context()->GetDevice());
    EXPECT_EQ(Draws().size(), 7u); // the cut row is the lowest one drawn
    FramesTo(600 + 32 * 30);
    recorder->ClearLog();
    Tasks().DrawAll(Context()->GetDevice());
    EXPECT_TRUE(Draws().empty());
    EXPECT_TRUE(bg->hitList.empty());
    EXPECT_EQ(bg->state, 2);
}

TEST_F(StageTest, TheBackgroundStaysInertWithoutItsFiles) {
    const char* const files[] = {"parts.bin", "map00.bin", "map10.bin", "map11.bin"};
    for (const char* missing : files) {
        SCOPED_TRACE(missing);
        Tasks().ClearGroups();
        WriteStage(QrPartsWriter().Part(ShapePart(0)).Build(), QrMapWriter().Rows(0, 40, 1).Build(),
                   QrMapWriter().Build(), QrMapWriter().Build());
        ASSERT_EQ(std::remove((dir.GameDir() + "/" + missing).c_str()), 0);
        Start();
        // Forty frames would have brought in rows 20 to 22 with their rectangles, had the task
        // scrolled. State -999 leaves it unfinished but idle: no draw layer and no collision
        // entries.
        for (int i = 0; i < 40; ++i) Frame();
        EXPECT_EQ(bg->state, -999);
        EXPECT_FALSE(bg->finished);
        EXPECT_TRUE(bg->hitList.empty());
        EXPECT_TRUE(std::find(Tasks().layers[1].begin(), Tasks().layers[1].end(), bg) ==
                    Tasks().layers[1].end());
        EXPECT_TRUE(State().hitIndex.events.empty());
    }
}

TEST_F(StageTest, HostileFilesKeepTheRecordsBeforeTheFault) {
    struct Case {
        const char* what;
        std::vector<uint8_t> parts;
        size_t records;
        int32_t lastHitPoints; // of the last record kept
        int32_t lastChips[4], lastBroken[4];
    };
    QrPart six = ShapePart(5);
    six.chips = {QrChip(1, 0, 5), 2, 3, 4, 5, 6};
    six.broken = {11, 12, 13, 14, 15, 16};
    QrPart after = ShapePart(0);
    after.hitPoints = 77;
    // A record is n, then n chips, n broken chips and seven more words, so 8 + 2n words in all.
    // With n = 6 that is 20, and the reader has to step over the chips it does not keep to find
    // the 77 of the next record. For n = 2^30 the chips take 2^33 bytes, which is 0 in 32-bit
    // arithmetic; the eight words given would then pass for a whole record. A record that does not
    // fit ends the reading and leaves those before it.
    const Case cases[] = {
        {"n > 4 keeps four of each and the next record starts after the rest",
         QrPartsWriter().Part(six).Part(after).Build(),
         2,
         77,
         {QrChip(1), 2, 3, 4},
         {QrChip(11), 12, 13, 14}},
        {"n > 4 on its own",
         QrPartsWriter().Part(six).Build(),
         1,
         50,
         {QrChip(1, 0, 5), 2, 3, 4},
         {11, 12, 13, 14}},
        {"negative n counts as 0", QrPartsWriter().Words({-3, 1, 2, 3, 4, 66, 0, 0}).Build(), 1, 66, {}, {}},
        {"huge n is a cut record",
         QrPartsWriter().Part(after).Words({INT_MAX, 1, 2, 3, 4, 5, 6, 7, 8}).Build(),
         1,
         77,
         {QrChip(1), 2, 3, 4},
         {QrChip(11), 12, 13, 14}},
        {"n of 2^30 is a cut record",
         QrPartsWriter().Part(after).Words({1 << 30, 0, 0, 0, 0, 0, 0, 0}).Build(),
         1,
         77,
         {QrChip(1), 2, 3, 4},
         {QrChip(11), 12, 13, 14}},
        {"a record cut short",
         QrPartsWriter().Part(after).Words({1, 5, 6, 0, 0, 0, 0, 9}).Build(),
         1,
         77,
         {QrChip(1), 2, 3, 4},
         {QrChip(11), 12, 13, 14}},
        {"trailing bytes",
         QrPartsWriter().Part(after).Bytes({1, 0, 0}).Build(),
         1,
         77,
         {QrChip(1), 2, 3, 4},
         {QrChip(11), 12, 13, 14}},
        {"a record of n = 0 short of its last word",
         QrPartsWriter().Words({0, 0, 0, 0, 0, 12}).Bytes({1, 2}).Build(),
         0,
         0,
         {},
         {}},
        {"empty", {}, 0, 0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Write("parts.bin", c.parts));
        CStageBgTask task(600);
        EXPECT_EQ(task.LoadParts("parts.bin"), 0);
        ASSERT_EQ(task.parts.size(), c.records);
        if (!c.records) continue;
        const CStagePart& p = task.parts.back();
        EXPECT_EQ(p.hitPoints, c.lastHitPoints);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(p.chips[i], c.lastChips[i]) << i;
            EXPECT_EQ(p.brokenChips[i], c.lastBroken[i]) << i;
        }
    }
}

TEST_F(StageTest, MapCellsBeyondTheRecordsStayEmpty) {
    // Two records exist, so the part numbers 3 and 255 name none and their cells stay empty, while
    // 2 is the last that counts. The map is also made 50 cells too long, and the surplus is
    // ignored.
    QrMapWriter map = QrMapWriter().Cell(0, 0, 3).Cell(1, 0, 255).Cell(2, 0, 2);
    map.Resize(12825 + 50);
    WriteStage(QrPartsWriter().Part(ShapePart(0)).Part(ShapePart(1)).Build(), map.Build());
    CStageBgTask task(600);
    Load(task);
    for (int cell : {Cell(0, 0), Cell(1, 0)}) {
        EXPECT_EQ(task.grid[cell].part, 0);
        EXPECT_EQ(task.grid[cell].chip, 0);
        EXPECT_EQ(task.GetHp(cell), 0);
        EXPECT_FALSE(task.IsAlive(cell));
        EXPECT_FALSE(task.Damage(cell, 1000));
    }
    EXPECT_EQ(task.GetHp(Cell(2, 0)), 50);
    // Callers may pass indexes from outside the grid: those just past its ends and at the limits
    // of int are answered as an empty cell.
    for (int cell : {-1, 12825, INT_MAX, INT_MIN}) {
        EXPECT_EQ(task.GetHp(cell), 0);
        EXPECT_FALSE(task.IsAlive(cell));
        EXPECT_FALSE(task.Damage(cell, 1000));
    }
    EXPECT_EQ(task.grid.size(), 12825u);
    // A slot outside 0..3 builds an empty grid.
    task.BuildGrid(7);
    EXPECT_EQ(task.GetHp(Cell(2, 0)), 0);
}

// ---- the clouds ----

std::vector<uint8_t> CloudFile(int records) {
    QrCloudWriter w;
    // x is 100 + 20 * i, so a cloud in the layer can be traced back to its record. The triggers
    // start at 100 and, with 30 records at most, stay below 600, so no cloud comes in by its
    // trigger while the seeding is tested.
    for (int i = 0; i < records; ++i) w.Cloud({100 + 2 * i, 0, i % 16, 100 + 20 * i, 1000 + i, 0, 0, 100});
    return w.Build();
}

TEST_F(StageTest, TheScreenIsSeededWithRecordsTwentyToTwentyFour) {
    struct Case {
        int records;
        std::vector<float> ys; // of the seeded clouds, by record, after their first move
        int next;              // after the first scrolling frame
    };
    // Records 20 to 24 get fixed heights in place of their own 1000 + i: the first stands at 600
    // and has moved by 1 when it is read. After them the next record is 5, even when just record
    // 20 was there; a file of five records has no record 5, and next is 0.
    const Case cases[] = {
        {30, {601, 461, 101, -109, -199}, 5},
        {25, {601, 461, 101, -109, -199}, 5},
        {22, {601, 461}, 5},
        {21, {601}, 5},
        {5, {}, 0},
        {0, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        Tasks().ClearGroups();
        WriteStage(QrPartsWriter().Part(ShapePart(0)).Build(), QrMapWriter().Build(), QrMapWriter().Build(),
                   QrMapWriter().Build());
        WriteClouds(CloudFile(c.records));
        Start();
        EXPECT_EQ(bg->clouds.size(), size_t(c.records));
        std::vector<float> ys;
        for (int i = 20; i < 25 && i < c.records; ++i)
            for (const auto& cl : clouds->cloudList)
                if (cl.x == float(100 + 20 * i)) ys.push_back(cl.y);
        EXPECT_EQ(ys, c.ys);
        Frame();
        EXPECT_EQ(bg->nextCloud, c.next);
    }
}

TEST_F(StageTest, CloudsComeInWhenTheirTriggerMeetsTheScroll) {
    // T is the scroll's low 14 bits, 600 added below 600.
    QrCloudWriter w;
    for (int i = 0; i < 25; ++i) w.Cloud({i < 5 ? 620 + 10 * i : 20000, 0, 0, 400, 0, 0, 0, 100});
    WriteStage(QrPartsWriter().Part(ShapePart(0)).Build(), QrMapWriter().Build(), QrMapWriter().Build(),
               QrMapWriter().Build());
    WriteClouds(w.Build());
    Start();
    bg->nextCloud = 0;
    std::vector<int> arrivals;
    for (int i = 0; i < 40; ++i) {
        const size_t before = clouds->cloudList.size();
        Frame();
        if (clouds->cloudList.size() > before) arrivals.push_back(bg->scroll);
    }
    EXPECT_EQ(arrivals, (std::vector<int>{620, 630, 640, 650, 660}));
    EXPECT_EQ(bg->nextCloud, 0); // record 5 lies beyond the end position
    // Past 16384 the low bits start again; below 600 they count from 600.
    bg->scroll = 16384 + 616;
    Frame();
    Frame();
    EXPECT_EQ(bg->nextCloud, 1);
    bg->nextCloud = 0;
    bg->scroll = 16384 + 18;
    Frame(); // T = 20 + 600
    EXPECT_EQ(bg->nextCloud, 1);
}

TEST_F(StageTest, CloudsKeepFarToNearOrderAndTheirAtlasEntries) {
    CCloudLayerTask layer;
    const int depths[] = {3, 1, 3, 0, 5, 1, -4, 9};
    // x holds the order of adding. Equal depths keep it, -4 is held to depth 0 and 9 to depth 5.
    for (int i = 0; i < 8; ++i) layer.AddCloud({0, depths[i], 0, i, 0, 0, 0, 100});
    std::vector<std::pair<int, int>> order;
    for (const auto& c : layer.cloudList) order.push_back({c.depth, int(c.x)});
    EXPECT_EQ(order, (std::vector<std::pair<int, int>>{
                         {0, 3}, {0, 6}, {1, 1}, {1, 5}, {3, 0}, {3, 2}, {5, 4}, {5, 7}}));

    struct Case {
        int type;
        int left, top, right, bottom; // texels, left and right exchanged when mirrored
    };
    // Type 15 uses the rectangle of 7 with left and right exchanged, whereas 8 uses that of 0 as
    // it stands. Out of range, -3 counts as 0 and 99 as 15.
    const Case cases[] = {
        {0, 0, 0, 180, 77},       {7, 357, 89, 505, 206},  {8, 0, 0, 180, 77},  {9, 143, 284, 0, 357},
        {10, 422, 316, 285, 383}, {15, 505, 89, 357, 206}, {-3, 0, 0, 180, 77}, {99, 505, 89, 357, 206},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        CCloudLayerTask one;
        one.AddCloud({0, 2, c.type, 100, 100, 0, 0, 100});
        const auto& cl = one.cloudList[0];
        EXPECT_EQ(cl.tex[0], c.left / 512.0f);
        EXPECT_EQ(cl.tex[1], c.top / 512.0f);
        EXPECT_EQ(cl.tex[2], c.right / 512.0f);
        EXPECT_EQ(cl.tex[3], c.bottom / 512.0f);
    }
}

TEST_F(StageTest, CloudsDriftByDepthAndDrawInGreysByDepth) {
    WriteStage({}, {});
    auto* layer = new CCloudLayerTask;
    AddTask(CSharedHandle<CTask>(layer), 1);
    Frame(); // the texture
    // Entry 5 (168,107 - 330,234; placement 10, 0 in 182 x 127) at scale 2: left (10 - 91) × 2, top -63 × 2.
    for (int depth = 0; depth < 6; ++depth) layer->AddCloud({0, depth, 5, 400, 100, 150, 0, 200});
    Frame();
    ASSERT_EQ(layer->cloudList.size(), 6u);
    // The fall per frame at each depth; depths 1 and 2 share 3. The 150 in the record is a
    // sideways drift of 1.5 pixels.
    const float fall[6] = {1, 3, 3, 4, 5, 6};
    for (int depth = 0; depth < 6; ++depth) {
        const auto& c = layer->cloudList[depth];
        EXPECT_FLOAT_EQ(c.x, 401.5f);
        EXPECT_EQ(c.y, 100 + fall[depth]);
        // Entry 5 is 162 x 127 texels, doubled to 324 x 254: from -162 to 162 and from -126 to
        // 128. The height is not symmetric because half of 127 is taken as 63.
        EXPECT_EQ(std::vector<float>(c.corners, c.corners + 8),
                  (std::vector<float>{-162, -126, 162, -126, -162, 128, 162, 128}));
    }
    recorder->ClearLog();
    Tasks().DrawAll(Context()->GetDevice());
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 6u);
    for (int depth = 0; depth < 6; ++depth) {
        SCOPED_TRACE(depth);
        const auto v = VerticesOf(draws[depth]);
        // Greater depths are brighter: depth 0 gives 0xF0 and depth 5 gives 0xFF, the most a
        // channel holds.
        const uint32_t grey = uint32_t(240 + 3 * depth);
        EXPECT_EQ(v[0].diffuse, 0xFF000000u | grey << 16 | grey << 8 | grey);
        EXPECT_FLOAT_EQ(v[0].x, 401.5f - 162 - 0.5f);
        EXPECT_EQ(v[3].u, 330 / 512.0f);
        EXPECT_EQ(draws[depth].drawState.stage[0][plat::d3d::kTssMagFilter], plat::d3d::kFilterLinear);
    }
    // A cloud leaves past the sides of the screen, more than 220 above it or 200 below it.
    layer->cloudList.clear();
    const int32_t places[][2] = {{0, 0}, {800, 0}, {-1, 0}, {801, 0}, {400, -221}, {400, 801}, {400, 800}};
    // One pixel is taken off because depth 0 falls by one before the check, so the places list
    // where the clouds stand when it is made. At x = 0, x = 800 and y = 800 they still stay.
    for (const auto& p : places) layer->AddCloud({0, 0, 0, p[0], p[1] - 1, 0, 0, 100});
    Frame();
    std::vector<std::pair<float, float>> left;
    for (const auto& c : layer->cloudList) left.push_back({c.x, c.y});
    EXPECT_EQ(left, (std::vector<std::pair<float, float>>{{0, 0}, {800, 0}, {400, 800}}));
}

TEST_F(StageTest, TheFilesAreFoundInTheArchiveOfTheirFolder) {
    ASSERT_TRUE(Write("data.ar2", tk::Ar2Writer().Add("cloud00.bin", CloudFile(3)).Build()));
    ASSERT_TRUE(Write("parts.bin", QrPartsWriter().Part(ShapePart(0)).Build()));
    CStageBgTask task(600);
    // The name has no ending; "cloud00.bin" is then found in data.ar2, the archive named after the
    // folder, since the test writes no loose file there.
    task.LoadClouds("data/cloud00");
    EXPECT_EQ(task.clouds.size(), 3u);
    EXPECT_EQ(task.LoadParts("parts.bin"), 0);
    EXPECT_EQ(task.parts.size(), 1u);
}

TEST_F(StageTest, HostileCloudFilesKeepTheirWholeRecords) {
    // A cloud record is eight words, 32 bytes: 31 bytes hold none, and the five bytes after two
    // records are ignored.
    const std::pair<std::vector<uint8_t>, size_t> cases[] = {
        {{}, 0},
        {std::vector<uint8_t>(31, 7), 0},
        {QrCloudWriter().Cloud({}).Cloud({}).Bytes({1, 2, 3, 4, 5}).Build(), 2},
        {QrCloudWriter().Cloud({INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN, 0, INT_MAX}).Build(),
         1},
    };
    for (const auto& [bytes, records] : cases) {
        SCOPED_TRACE(records);
        WriteClouds(bytes);
        CStageBgTask task(600);
        task.LoadClouds("data/cloud00");
        EXPECT_EQ(task.clouds.size(), records);
    }
    CStageBgTask none(600);
    none.LoadClouds("data/none");
    EXPECT_TRUE(none.clouds.empty());
    // Extreme values are clamped to the depths and types there are.
    CCloudLayerTask layer;
    layer.AddCloud({INT_MAX, INT_MIN, INT_MAX, INT_MIN, INT_MAX, INT_MIN, 0, INT_MAX});
    EXPECT_EQ(layer.cloudList[0].depth, 0);
    EXPECT_EQ(layer.cloudList[0].type, 15);
}

} // namespace

namespace {

// The demo folder's stage, in a game scene made by the application.
TEST(StageDemo, TheGameSceneScrollsTheFirstStageUnderItsSeededClouds) {
    qrtest::FrameDriver d;
    tk::QrFiles files;
    tk::AddQrStageFiles(files);
    // The files have to be in place before the change of scene, because the scene's tasks load
    // them.
    for (const auto& [name, bytes] : files) ASSERT_TRUE(d.Write(name, bytes));
    d.Start();
    d.app->ChangeScene(4);
    d.Steps(3);
    CStageBgTask* bg = nullptr;
    CCloudLayerTask* clouds = nullptr;
    for (auto& h : d.Tasks().groups[1]) {
        if (!bg) bg = dynamic_cast<CStageBgTask*>(h.Get());
        if (!clouds) clouds = dynamic_cast<CCloudLayerTask*>(h.Get());
    }
    ASSERT_TRUE(bg && clouds);
    EXPECT_EQ(bg->state, 2);
    EXPECT_GE(bg->clouds.size(), 25u);
    // These are the five seeded from records 20 to 24, hence the check for at least 25 records
    // above.
    EXPECT_EQ(clouds->cloudList.size(), 5u);

    // Every row holds ground, and the rows entering in the first screens hold parts of every shape and
    // effect.
    const std::vector<uint8_t>& map = bg->maps[0];
    ASSERT_GE(map.size(), 12825u);
    std::set<int> shapes, effects;
    for (int row = 0; row < 513; ++row) {
        int ground = 0;
        for (int column = 0; column < 25; ++column) {
            const int cell = row * 25 + column;
            ground += bg->grid[cell].chip != 0;
            const CStagePart* part = bg->PartAt(cell);
            // PartAt gives null for a cell without a part. Row 20 is the first that can enter, at
            // scroll 608, so rows 20 to 79 are the ones a player meets first.
            if (part && part->hitPoints > 0 && row >= 20 && row < 80) {
                shapes.insert(part->Shape());
                effects.insert(part->effect);
            }
        }
        EXPECT_GT(ground, 12) << row;
    }
    EXPECT_EQ(shapes, (std::set<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(effects, (std::set<int>{0, 1, 2, 3}));
    d.Steps(40); // row 22, the first with parts, has come in
    // Row 22 enters at 32 * 21 = 672 and row 23 not before 704, so the three rectangles belong to
    // row 22 alone.
    EXPECT_EQ(bg->hitList.size(), 3u);
}

} // namespace
