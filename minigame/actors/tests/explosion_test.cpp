// The explosion: the record as the actors create it, then frame by frame its sequence, size, sound and
// the one number it draws from the game's generator.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "minigame/actors/explosion.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/framework/tables.h"
#include "testkit/minigame/cz20_writer.h"

namespace d3d = plat::d3d;

// The arguments differ in value, so a swapped pair shows up in a field. No Move runs, and the
// members the arguments don't set are checked at their starting values; the texture is still null
// here.
TEST(ExplosionTask, ConstructorTakesItsSevenArgumentsInOrder) {
    CSharedHandle<CTask> handle;
    {
        CSharedHandle<CExplosionTask> h;
        h.AdoptBgObject(new CExplosionTask(12, -7, 1, 1.5f, -2.25f, 4, true));
        CExplosionTask* e = h.Get();
        EXPECT_EQ(e->x, 12.0f);
        EXPECT_EQ(e->y, -7.0f);
        EXPECT_EQ(e->flags, 1);
        EXPECT_EQ(e->velocityX, 1.5f);
        EXPECT_EQ(e->velocityY, -2.25f);
        EXPECT_EQ(e->drawLayer, 4);
        EXPECT_TRUE(e->loud);
        EXPECT_EQ(e->scale, 1.0f);
        EXPECT_EQ(e->state, 0);
        EXPECT_FALSE(e->finished);
        EXPECT_FALSE(e->alive);
        EXPECT_EQ(e->frameCounter, 0);
        EXPECT_EQ(e->sequenceRow, 0);
        EXPECT_EQ(e->texture.Get(), nullptr);
        handle = h;
    }
    // The inner handle is gone at the end of the block, so the copy assigned to the base-class
    // handle holds the one reference left.
    EXPECT_EQ(handle.UseCount(), 1);
    handle.Release();
}

namespace {

class ExplosionTest : public qract::ActorTest {
  protected:
    void SetUp() override {
        ActorTest::SetUp();
        // A 16 × 16 white picture is enough: the tests compare texture coordinates with the cell
        // tables divided by 512, not with pixels.
        std::vector<uint8_t> px(16 * 16 * 4, 0xFF);
        ASSERT_TRUE(Write("tex/EnemyB.cz2", tk::Cz20Writer().Add(16, 16, 4, px).Build()));
    }
    void TearDown() override {
        // The explosions are let go while the fixture they ran in is still up.
        held_.clear();
        ActorTest::TearDown();
    }
    // The returned pointer stays valid after the game drops the finished task, because held_ keeps
    // a reference until TearDown. The tests rely on this when they read finished, state and y
    // after the last frame.
    CExplosionTask* Blast(int x, int y, int flags, float vx, float vy, int layer, bool loud) {
        auto* e = new CExplosionTask(x, y, flags, vx, vy, layer, loud);
        CSharedHandle<CTask> h(e);
        held_.push_back(h);
        AddTask(h, 1);
        return e;
    }
    // Sets the game's generator so that its next number picks the row.
    void NextRow(int row) {
        // Searches on a copy and stores the state from just before the matching number. The row
        // must be 0 to 2, or the loop never ends, and nothing else may draw between this call and
        // the explosion's first frame.
        CMersenneTwister g = State().random;
        for (;;) {
            const CMersenneTwister before = g;
            if ((g.Next() >> 1) % 3 == static_cast<uint32_t>(row)) {
                State().random = before;
                return;
            }
        }
    }
    // One frame as the game runs it; true when the explosion was in its layer (and drawn).
    bool Frame(const CExplosionTask* e) {
        // The layers are emptied first and filled again during MoveAll, so the lookup tells about
        // this frame alone. The log is cleared just before DrawAll, which leaves LastDraw with
        // this frame's draws.
        Tasks().ClearLayers();
        Tasks().MoveAll(Context());
        const auto& layer = Tasks().layers[e->drawLayer];
        const bool shown = std::find(layer.begin(), layer.end(), e) != layer.end();
        recorder->ClearLog();
        Tasks().DrawAll(Context()->GetDevice());
        Tasks().RemoveFinished();
        return shown;
    }
    std::vector<CSharedHandle<CTask>> held_;
};

TEST_F(ExplosionTest, EachExplosionDrawsOneNumberOfTheGamesGeneratorInItsFirstFrame) {
    const CMersenneTwister before = State().random;
    CExplosionTask* e[3];
    // The rows are left to chance here. One Frame moves all three explosions, hence three numbers;
    // 31 frames in all outlast the longest row, which needs 23 shown frames and one to end.
    for (int i = 0; i < 3; ++i) e[i] = Blast(100 * i, 200, 0, 0, 0, 3, false);
    Frame(e[0]);
    EXPECT_EQ(DrawsSince(before), 3);
    const CMersenneTwister after = State().random;
    for (int n = 0; n < 30; ++n) Frame(e[0]);
    EXPECT_EQ(DrawsSince(after), 0);
    for (auto* x : e) EXPECT_TRUE(x->finished);
}

TEST_F(ExplosionTest, ItShowsItsRowsCellsTheFirstForTwoFramesEveryLaterOneForThreeThenEnds) {
    struct Case {
        // A row of 7 cells lasts 2 + 6 × 3 = 20 frames, one of 8 cells 2 + 7 × 3 = 23.
        int row, frames;
    } cases[] = {{0, 20}, {1, 23}, {2, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        Tasks().ClearGroups();
        NextRow(c.row);
        auto* e = Blast(300, 200, 0, 0.0f, 2.0f, 1, true);
        std::vector<int> cells;
        int shown = 0;
        while (Frame(e)) {
            ++shown;
            // Stops the test if the explosion never leaves its layer.
            ASSERT_LE(shown, 30);
            // Finds the shown cell again from its left and top texture coordinates; a frame that
            // matched no cell would leave the list too short.
            for (int cell = 33; cell <= 54; ++cell)
                if (e->uv[0] == EnemyBCells[cell].left / 512.0f && e->uv[1] == EnemyBCells[cell].top / 512.0f)
                    cells.push_back(cell);
        }
        EXPECT_EQ(e->sequenceRow, c.row);
        EXPECT_EQ(shown, c.frames);
        EXPECT_TRUE(e->finished);
        EXPECT_EQ(e->state, -999);
        // The frame that returned false has moved it too: in row 1 that makes 24 moves, so y is
        // 200 + 48 = 248.
        EXPECT_EQ(e->y, 200.0f + 2.0f * (c.frames + 1)); // it flies in every frame, the last included
        std::vector<int> expected;
        // A zero ends a row early; a row that uses all 8 places has no zero, so the index bound
        // ends it.
        for (int i = 0; i < 8 && ExplosionSequences[c.row][i] != 0; ++i)
            for (int k = 0; k < (i == 0 ? 2 : 3); ++k) expected.push_back(ExplosionSequences[c.row][i]);
        EXPECT_EQ(cells, expected);
    }
}

TEST_F(ExplosionTest, TheDoubleSizeFlagDoublesEveryCornerAndNothingElse) {
    struct Seen {
        int index;
        float x, y;
        float corners[8];
    };
    const auto run = [&](int flags) {
        Tasks().ClearGroups();
        // Both runs are given the same row, otherwise their frames could not be compared one by
        // one.
        NextRow(2);
        auto* e = Blast(200, 200, flags, 0, 0, 3, false);
        std::vector<Seen> seen;
        while (Frame(e)) {
            Seen s{e->frameIndex, e->x, e->y, {}};
            std::memcpy(s.corners, e->corners, sizeof s.corners);
            seen.push_back(s);
        }
        return seen;
    };
    const std::vector<Seen> normal = run(0), doubled = run(1);
    ASSERT_EQ(normal.size(), 20u);
    ASSERT_EQ(doubled.size(), normal.size());
    for (size_t n = 0; n < normal.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(doubled[n].index, normal[n].index);
        EXPECT_EQ(doubled[n].x, normal[n].x);
        EXPECT_EQ(doubled[n].y, normal[n].y);
        // Doubling a float is exact, so plain equality holds without a tolerance.
        for (int i = 0; i < 8; ++i) EXPECT_EQ(doubled[n].corners[i], 2.0f * normal[n].corners[i]) << i;
    }
    // Frame 7 shows cell 50 of row 2: (476, 143)-(511, 180) at (15, 13) in a 64 × 64 cell.
    EXPECT_EQ(normal[6].index, 2);
    // Corners are offsets from the position, with the cell's centre at 32: left 15 - 32 = -17, top
    // 13 - 32 = -19, right -17 + 35 = 18, bottom -19 + 37 = 18.
    const float expected[8] = {-17, -19, 18, -19, -17, 18, 18, 18};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(normal[6].corners[i], expected[i]) << i;
}

TEST_F(ExplosionTest, ItsSoundIsQueuedInTheFirstFrameEvenOffTheScreen) {
    struct Case {
        bool loud;
        int sound;
    } cases[] = {{false, 14}, {true, 15}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sound);
        Tasks().ClearGroups();
        // The queue is not emptied between the cases, so sizes are compared with the one found
        // here. The second frame must leave it as it was.
        const size_t before = se.Queue().size();
        auto* e = Blast(-500, -900, 0, 0, 0, 3, c.loud);
        Frame(e);
        ASSERT_EQ(se.Queue().size(), before + 1);
        EXPECT_EQ(se.Queue().back().index, c.sound);
        EXPECT_EQ(se.Queue().back().mode, 2);
        EXPECT_EQ(se.Queue().back().flag, 0);
        Frame(e);
        EXPECT_EQ(se.Queue().size(), before + 1);
    }
}

TEST_F(ExplosionTest, ItIsDrawnAsOneQuadOfItsCellAroundThePosition) {
    NextRow(0);
    auto* e = Blast(300, 200, 0, 0, 0, 3, false);
    ASSERT_TRUE(Frame(e));
    const d3d::RecordingDevice::Call* draw = LastDraw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->drawState.stage[0][d3d::kTssColorOp], d3d::kTopModulate);
    EXPECT_EQ(draw->drawState.stage[0][d3d::kTssAlphaOp], d3d::kTopSelectArg1);
    EXPECT_EQ(draw->drawState.render[d3d::kRsAlphaBlendEnable], 1u);
    EXPECT_EQ(draw->drawState.stage[0][d3d::kTssMagFilter], d3d::kFilterLinear);
    ASSERT_EQ(draw->vertices.size(), 4 * sizeof(CQuadVertex));
    const std::vector<CQuadVertex> v = VerticesOf(*draw);
    // Cell 33: (406, 209)-(427, 230) at (24, 21) in a 64 × 64 cell.
    const float xs[4] = {-8, 13, -8, 13}, ys[4] = {-11, -11, 10, 10};
    for (int i = 0; i < 4; ++i) {
        // The half pixel lines texels up with pixels in Direct3D 9 and earlier, so the left edge
        // lies at 300 - 8 - 0.5 = 291.5.
        EXPECT_EQ(v[i].x, 300 + xs[i] - 0.5f) << i;
        EXPECT_EQ(v[i].y, 200 + ys[i] - 0.5f) << i;
        EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
    }
    EXPECT_EQ(v[0].u, 406 / 512.0f);
    EXPECT_EQ(v[3].v, 230 / 512.0f);
}

} // namespace
