// The enemy bullet frame by frame: its speed-up, the field's edges, the hit on the player and its quad.
#include <cmath>
#include <cstring>
#include <vector>

#include "minigame/actors/bullet.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/framework/angle.h"
#include "testkit/minigame/cz20_writer.h"

namespace d3d = plat::d3d;

namespace {

// Drives single enemy bullets through whole frames and checks motion, field limits, player hits
// and the drawn quad. Fire puts a new bullet into task group 1 and keeps a second handle to it,
// and Frame moves, draws and removes tasks in that order. The raw pointer that Fire returns stays
// readable after a bullet has finished only because of that second handle. Cases that loop empty
// the groups first, because Frame expects one draw call at most and a bullet left over from the
// previous case would add its own.
class BulletTest : public qract::ActorTest {
  protected:
    void SetUp() override {
        ActorTest::SetUp();
        std::vector<uint8_t> px(16 * 16 * 4, 0xFF);
        ASSERT_TRUE(Write("tex/EnemyB.cz2", tk::Cz20Writer().Add(16, 16, 4, px).Build()));
        ResetPlayerHistory(100, 500); // out of the way unless a test moves it
    }
    void TearDown() override {
        // The extra handles are released before the base fixture goes down, so bullets do not
        // outlive the surroundings they were made in.
        held_.clear();
        ActorTest::TearDown();
    }
    CEnemyBullet* Fire(int x, int y, float speed, int angle) {
        auto* b = new CEnemyBullet(x, y, speed, angle);
        CSharedHandle<CTask> h(b);
        held_.push_back(h);
        AddTask(h, 1);
        return b;
    }
    // One frame as the game runs it; true when the bullet was drawn.
    bool Frame(const CEnemyBullet* b) {
        // The collision index and the layers are refilled by each round of Moves. Without clearing
        // them, an entry from the previous frame would make a finished bullet look as if it were
        // still shown.
        State().hitIndex.Clear();
        Tasks().ClearLayers();
        Tasks().MoveAll(Context());
        const auto& layer = Tasks().layers[4];
        const bool inLayer = std::find(layer.begin(), layer.end(), b) != layer.end();
        // The log is emptied after the Moves, so the count below covers only calls made by
        // DrawAll.
        recorder->ClearLog();
        Tasks().DrawAll(Context()->GetDevice());
        Tasks().RemoveFinished();
        int draws = 0;
        for (const auto& c : recorder->Calls()) draws += c.kind == d3d::RecordingDevice::kDraw;
        EXPECT_EQ(draws, inLayer ? 1 : 0);
        return inLayer;
    }
    std::vector<CSharedHandle<CTask>> held_;
};

TEST_F(BulletTest, ItSpeedsUpByFifthsOfItsStepAndThenKeepsItsSpeed) {
    // A fifth of 8 is 1.6, so the steps grow 1.6, 3.2, 4.8, 6.4 and reach 8 on the fifth frame.
    // The two further entries show that the growth stops there.
    auto* b = Fire(400, 100, 8.0f, 0);
    const float expected[] = {1.6f, 3.2f, 4.8f, 6.4f, 8.0f, 8.0f, 8.0f};
    float y = b->y;
    for (float step : expected) {
        Frame(b);
        EXPECT_NEAR(b->y - y, step, 1e-4) << step;
        EXPECT_EQ(b->x, 400.0f);
        y = b->y;
    }
    EXPECT_EQ(b->targetY, 0.0f); // full speed reached
}

TEST_F(BulletTest, TheAngleTurnsTheStepWithZeroPointingDown) {
    struct Case {
        int angle;
        float dx, dy;
    } cases[] = {{0, 0, 5}, {0x4000, -5, 0}, {0x8000, 0, -5}, {0xC000, 5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        Tasks().ClearGroups();
        auto* b = Fire(400, 300, 5.0f, c.angle);
        // Ten frames are well past the five-frame speed-up, so the eleventh step, measured below,
        // has the full length of 5.
        for (int n = 0; n < 10; ++n) Frame(b);
        const float x = b->x, y = b->y;
        Frame(b);
        EXPECT_NEAR(b->x - x, c.dx, 1e-4);
        EXPECT_NEAR(b->y - y, c.dy, 1e-4);
    }
}

TEST_F(BulletTest, TheEdgesOfTheFieldAreLeftOnlyWhenPassed) {
    // The first step is a fifth of the speed: 2.5 moves the bullet by 0.5, enough to go from 0 to
    // -0.5 or from 600 to 600.5 and finish. A bullet lying exactly on 0, 800 or 600 that moves
    // along the edge stays.
    struct Case {
        int x, y, angle;
        float speed;
        bool stays;
    } cases[] = {{0, 300, 0, 8.0f, true},      {0, 300, 0x4000, 2.5f, false},
                 {800, 300, 0, 8.0f, true},    {800, 300, 0xC000, 2.5f, false},
                 {400, 0, 0x8000, 0.0f, true}, {400, 0, 0x8000, 2.5f, false},
                 {400, 600, 0, 2.5f, false},   {400, 600, 0x4000, 8.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.angle << " " << c.speed);
        Tasks().ClearGroups();
        auto* b = Fire(c.x, c.y, c.speed, c.angle);
        EXPECT_EQ(Frame(b), c.stays);
        EXPECT_EQ(b->finished, !c.stays);
        EXPECT_EQ(b->state, c.stays ? 1 : -999);
    }
}

TEST_F(BulletTest, AStillBulletSpinsWhereItIs) {
    auto* b = Fire(400, 300, 0.0f, 0x1234);
    for (int n = 1; n <= 20; ++n) {
        ASSERT_TRUE(Frame(b));
        // Each Move adds 4096, a sixteenth of the 65536 turn. At n = 16 the sum wraps to 0, and at
        // n = 20 it is 16384.
        EXPECT_EQ(b->spin, (4096 * n) & 0xFFFF);
    }
    EXPECT_EQ(b->x, 400.0f);
    EXPECT_EQ(b->y, 300.0f);
}

TEST_F(BulletTest, AHitOnThePlayerIsReportedAndTheBulletIsStillDrawnInThatFrame) {
    // The player's box is ±8 and the bullet's ±6, strictly: they meet while the centres are less than 14
    // apart on both axes. The bullet's first step is 0 (speed 0).
    struct Case {
        int dx, dy, flags;
        bool hit;
    } cases[] = {{13, 0, 0, true},   {14, 0, 0, false}, {0, -13, 0, true}, {-13, 13, 0, true},
                 {0, -14, 0, false}, {0, 0, 8, false},  {0, 0, 12, false}, {0, 0, 4, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy << " " << c.flags);
        Tasks().ClearGroups();
        State().eventQueue.clear();
        State().playerFlags = c.flags;
        ResetPlayerHistory(300 + c.dx, 300 + c.dy);
        auto* b = Fire(300, 300, 0.0f, 0);
        EXPECT_TRUE(Frame(b));
        EXPECT_EQ(State().eventQueue, c.hit ? std::vector<int32_t>{2} : std::vector<int32_t>{});
        EXPECT_EQ(b->finished, c.hit);
        EXPECT_TRUE(State().hitIndex.events.empty()); // never in the collision index
        EXPECT_FALSE(b->Damage(0, 100));
        EXPECT_EQ(b->GetHp(0), 0);
        EXPECT_FALSE(b->IsAlive(0));
        EXPECT_EQ(b->GetKind(), 6);
    }
}

TEST_F(BulletTest, ItIsDrawnAsCellFiftyFiveTurnedByItsSpin) {
    auto* b = Fire(400, 300, 0.0f, 0);
    Frame(b);
    // This second Move brings the spin from 4096 to 8192, an eighth of a turn. Draw is then called
    // directly, so the log holds nothing but this quad.
    b->Move(Context()); // spin 8192
    recorder->ClearLog();
    b->Draw(Context()->GetDevice());
    const d3d::RecordingDevice::Call* draw = LastDraw();
    ASSERT_NE(draw, nullptr);
    const d3d::DrawState& st = draw->drawState;
    EXPECT_EQ(st.fvf, d3d::kFvfTextured);
    EXPECT_EQ(st.stage[0][d3d::kTssColorOp], d3d::kTopModulate);
    // Alpha comes from the texture alone, while colour is texture times vertex colour.
    EXPECT_EQ(st.stage[0][d3d::kTssAlphaOp], d3d::kTopSelectArg1);
    EXPECT_EQ(st.stage[0][d3d::kTssAlphaArg1], d3d::kTaTexture);
    EXPECT_EQ(st.stage[0][d3d::kTssMinFilter], d3d::kFilterLinear);
    EXPECT_EQ(st.render[d3d::kRsAlphaBlendEnable], 1u);
    EXPECT_EQ(st.render[d3d::kRsSrcBlend], d3d::kBlendSrcAlpha);
    EXPECT_EQ(st.render[d3d::kRsDestBlend], d3d::kBlendInvSrcAlpha);
    EXPECT_EQ(draw->primitive, d3d::kPrimTriangleStrip);
    ASSERT_EQ(draw->vertices.size(), sizeof(CQuadVertex) * 4);
    const std::vector<CQuadVertex> v = VerticesOf(*draw);
    // The 15 × 19 quad (-7, -9)-(8, 10) turned by 8192 (45 degrees).
    const double c = std::cos(M_PI / 4), s = std::sin(M_PI / 4);
    // Corners follow the strip order: top left, top right, bottom left, bottom right. For corner 0
    // the turn gives x = 0.7071 * (-7 + 9) = 1.414 and y = 0.7071 * (-7 - 9) = -11.314, so the
    // vertex lies at about (400.914, 288.186) after the half-pixel shift.
    const float bx[4] = {-7, 8, -7, 8}, by[4] = {-9, -9, 10, 10};
    const float us[4] = {340, 355, 340, 355}, vs[4] = {186, 186, 205, 205};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(v[i].x, 400 + c * bx[i] - s * by[i] - 0.5, 1e-4);
        EXPECT_NEAR(v[i].y, 300 + s * bx[i] + c * by[i] - 0.5, 1e-4);
        EXPECT_EQ(v[i].diffuse, 0xFFFFFFFFu);
        // The divisor is a fixed 512 even though the texture written in SetUp is only 16 wide, so
        // the coordinates do not depend on the size of the loaded image.
        EXPECT_FLOAT_EQ(v[i].u, us[i] / 512.0f);
        EXPECT_FLOAT_EQ(v[i].v, vs[i] / 512.0f);
    }
}

} // namespace
