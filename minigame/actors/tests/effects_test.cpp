// The player's short-lived objects and the power-up item, frame by frame: positions, hits, draw layers,
// quads and the states their draws set, and the generator draws the smoke takes.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "minigame/actors/effects.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/framework/angle.h"
#include "minigame/framework/quad_vertex.h"
#include "minigame/framework/tables.h"
#include "testkit/minigame/cz20_writer.h"

namespace {

namespace d3d = plat::d3d;
using Call = d3d::RecordingDevice::Call;

// The effects and enemy textures as small solid pictures (B, G, R, A): the quads only need a texture to draw.
std::vector<uint8_t> SolidContainer(uint8_t b, uint8_t g, uint8_t r, uint8_t a) {
    // Builds a container with one 8 × 8 entry of four bytes per pixel. The expected texture
    // coordinates below still divide by 256 or 512, so they do not depend on the size of this
    // picture.
    std::vector<uint8_t> px;
    for (int i = 0; i < 8 * 8; ++i) px.insert(px.end(), {b, g, r, a});
    return tk::Cz20Writer().Add(8, 8, 4, px).Build();
}

// Steps single effects by hand or runs them through the task manager, and reads the outcome from
// their fields, the layers, the recorded draws, the fake targets and the event queue. For most
// objects here the first Move only loads the texture, so the tests usually call Step once before
// they expect any movement.
class EffectsTest : public qract::ActorTest {
  protected:
    // Without rasterising the tests look at recorded calls only; EffectsRasterTest passes true
    // because it reads pixels back.
    explicit EffectsTest(bool rasterise = false) : qract::ActorTest(rasterise) {}

    void SetUp() override {
        qract::ActorTest::SetUp();
        // msCommon is opaque red and EnemyA opaque blue, so a pixel shows which texture was drawn.
        ASSERT_TRUE(Write("tex/msCommon.cz2", SolidContainer(0, 0, 255, 255)));
        ASSERT_TRUE(Write("tex/EnemyA.cz2", SolidContainer(255, 0, 0, 255)));
    }

    // One Move on fresh layers.
    void Step(CTask* task) {
        // Clearing first means that a task found in a layer afterwards was put there by this very
        // Move.
        Tasks().ClearLayers();
        task->Move(Context());
    }
    bool InAnyLayer(const CTask* task) {
        for (int l = 0; l < CTaskManager::kLayers; ++l)
            if (InLayer(task, l)) return true;
        return false;
    }
    // A frame of the game loop over the task manager's groups; the draws it made.
    int RunFrame() {
        // Tasks enter the layers while moving and are drawn from them afterwards. Finished tasks
        // are removed last, so a shot that hit is out of its group when this returns, and the log
        // holds only this frame's draws.
        recorder->ClearLog();
        Tasks().ClearLayers();
        Tasks().MoveAll(Context());
        Tasks().DrawAll(Context()->GetDevice());
        Tasks().RemoveFinished();
        return static_cast<int>(Draws().size());
    }
    static std::array<CQuadVertex, 4> Vertices(const Call& c) {
        std::array<CQuadVertex, 4> v{};
        // A draw with any other amount of vertex data gives zeroed vertices, which makes the
        // caller's comparisons fail instead of copying past either buffer.
        if (c.vertices.size() == sizeof v) std::memcpy(v.data(), c.vertices.data(), sizeof v);
        return v;
    }
    // What another task's draw may leave behind: point filters, additive colour, the texture's colour only,
    // blending off and other factors.
    void Disturb() {
        // Sets each state to a value the effect quad must not use, so a draw that relies on what
        // it inherits fails the checks.
        d3d::Device* dev = recorder;
        dev->SetTextureStageState(0, d3d::kTssMagFilter, d3d::kFilterPoint);
        dev->SetTextureStageState(0, d3d::kTssMinFilter, d3d::kFilterPoint);
        dev->SetTextureStageState(0, d3d::kTssColorOp, d3d::kTopAdd);
        dev->SetTextureStageState(0, d3d::kTssColorArg1, d3d::kTaDiffuse);
        dev->SetTextureStageState(0, d3d::kTssColorArg2, d3d::kTaTexture);
        dev->SetTextureStageState(0, d3d::kTssAlphaOp, d3d::kTopSelectArg1);
        dev->SetTextureStageState(0, d3d::kTssAlphaArg1, d3d::kTaDiffuse);
        dev->SetTextureStageState(0, d3d::kTssAlphaArg2, d3d::kTaTexture);
        dev->SetRenderState(d3d::kRsAlphaBlendEnable, 0);
        dev->SetRenderState(d3d::kRsSrcBlend, d3d::kBlendOne);
        dev->SetRenderState(d3d::kRsDestBlend, d3d::kBlendZero);
        dev->SetVertexShader(d3d::kFvfColoured);
        dev->SetTexture(0, nullptr);
    }
    static void ExpectCorners(const float* got, const std::array<float, 8>& want) {
        for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(got[i], want[size_t(i)]) << "coordinate " << i;
    }
    // The edges are given in texels, as the sprite tables hold them; texels is the side length of
    // the square texture.
    static void ExpectUv(const float* got, float l, float t, float r, float b, float texels) {
        EXPECT_FLOAT_EQ(got[0], l / texels);
        EXPECT_FLOAT_EQ(got[1], t / texels);
        EXPECT_FLOAT_EQ(got[2], r / texels);
        EXPECT_FLOAT_EQ(got[3], b / texels);
    }
    // A target whose hit rectangle is registered in the frame's collision index.
    void Register(qract::FakeTarget& target, RECT r, int id) { State().hitIndex.AddRect(r, &target, id); }
};

// The shared quad draw.

TEST_F(EffectsTest, EffectQuadDrawsTheCornersAroundThePositionWithEveryStateItNeeds) {
    CSharedHandle<CTexture> texture;
    ASSERT_EQ(LoadTexture(recorder, texture, "tex/msCommon.cz2", 0), 0);
    // Offsets from the position, in the strip's order: top left, top right, bottom left, bottom
    // right.
    const float corners[8] = {-10, -20, 30, -20, -10, 40, 30, 40};
    const float uv[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    Disturb();
    recorder->ClearLog();
    DrawEffectQuad(Context()->GetDevice(), texture, 100.0f, 200.0f, corners, uv, 0x80FFFFFFu);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const Call& c = *draws[0];
    EXPECT_EQ(c.primitive, d3d::kPrimTriangleStrip);
    EXPECT_EQ(c.primitiveCount, 2u);
    const auto v = Vertices(c);
    // Each coordinate is position plus corner less half a pixel: 100 - 10 - 0.5 = 89.5 and 200 -
    // 20 - 0.5 = 179.5. Direct3D 8 puts pixel centres on whole coordinates, so the half pixel
    // lines texels up with pixels.
    const float want[4][4] = {{89.5f, 179.5f, 0.25f, 0.5f},
                              {129.5f, 179.5f, 0.75f, 0.5f},
                              {89.5f, 239.5f, 0.25f, 1.0f},
                              {129.5f, 239.5f, 0.75f, 1.0f}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[size_t(i)].x, want[i][0]) << i;
        EXPECT_EQ(v[size_t(i)].y, want[i][1]) << i;
        EXPECT_EQ(v[size_t(i)].z, 1.0f);
        EXPECT_EQ(v[size_t(i)].rhw, 1.0f);
        EXPECT_EQ(v[size_t(i)].diffuse, 0x80FFFFFFu);
        EXPECT_EQ(v[size_t(i)].u, want[i][2]) << i;
        EXPECT_EQ(v[size_t(i)].v, want[i][3]) << i;
    }
    // The checks cover everything Disturb changed. Modulating alpha as well as colour lets the
    // diffuse value fade the picture: 0x80 halves its opacity.
    const d3d::DrawState& s = c.drawState;
    EXPECT_EQ(c.texture, texture.Get()->texture);
    EXPECT_EQ(s.fvf, d3d::kFvfTextured);
    EXPECT_EQ(s.stage[0][d3d::kTssMagFilter], d3d::kFilterLinear);
    EXPECT_EQ(s.stage[0][d3d::kTssMinFilter], d3d::kFilterLinear);
    EXPECT_EQ(s.stage[0][d3d::kTssColorOp], d3d::kTopModulate);
    EXPECT_EQ(s.stage[0][d3d::kTssColorArg1], d3d::kTaTexture);
    EXPECT_EQ(s.stage[0][d3d::kTssColorArg2], d3d::kTaDiffuse);
    EXPECT_EQ(s.stage[0][d3d::kTssAlphaOp], d3d::kTopModulate);
    EXPECT_EQ(s.stage[0][d3d::kTssAlphaArg1], d3d::kTaTexture);
    EXPECT_EQ(s.stage[0][d3d::kTssAlphaArg2], d3d::kTaDiffuse);
    EXPECT_EQ(s.render[d3d::kRsAlphaBlendEnable], 1u);
    EXPECT_EQ(s.render[d3d::kRsSrcBlend], d3d::kBlendSrcAlpha);
    EXPECT_EQ(s.render[d3d::kRsDestBlend], d3d::kBlendInvSrcAlpha);
    texture.Release();
}

TEST_F(EffectsTest, EffectQuadDrawsNothingWithoutATexture) {
    const float corners[8] = {};
    const float uv[4] = {};
    // An empty handle must stop the draw by itself here, as the device is valid; the second call
    // has neither device nor texture.
    DrawEffectQuad(Context()->GetDevice(), CSharedHandle<CTexture>(), 1.0f, 2.0f, corners, uv, 0xFFFFFFFFu);
    DrawEffectQuad(nullptr, CSharedHandle<CTexture>(), 1.0f, 2.0f, corners, uv, 0xFFFFFFFFu);
    EXPECT_TRUE(Draws().empty());
}

// The common shot.

TEST_F(EffectsTest, ShotKeepsThePlayersXForThreeMovingFramesThenFliesAlongItsAngle) {
    // 0x1000 is a sixteenth of a turn, 22.5 degrees. The angle is measured from straight up, so
    // the sine drives x and the negated cosine drives y.
    CPlayerShot shot(400, 364, 15.0f, 0x1000, 0);
    EXPECT_EQ(shot.kind, 2);
    EXPECT_NEAR(shot.vx, 15.0 * 0.38268343, 1e-5);  // sin 22.5°
    EXPECT_NEAR(shot.vy, -15.0 * 0.92387953, 1e-5); // -cos 22.5°
    Step(&shot);                                    // loads; nothing moves or is drawn
    EXPECT_EQ(shot.x, 400.0f);
    EXPECT_EQ(shot.y, 364.0f);
    EXPECT_FALSE(InAnyLayer(&shot));
    float y = 364.0f;
    for (int frame = 1; frame <= 3; ++frame) {
        // x is taken from the newest history entry, giving 410, 420 and 430, while y advances by
        // the shot's own speed and ignores the player's.
        PushPlayerHistory(400 + 10 * frame, 400);
        Step(&shot);
        y += shot.vy;
        EXPECT_EQ(shot.x, 400.0f + 10.0f * frame) << frame;
        EXPECT_EQ(shot.y, y) << frame;
        EXPECT_TRUE(InLayer(&shot, 4)) << frame;
    }
    // The player jumps to 500, but the shot goes on from 430 by vx: from the fourth moving frame
    // it no longer follows.
    PushPlayerHistory(500, 400);
    Step(&shot);
    EXPECT_EQ(shot.x, 430.0f + shot.vx);
    EXPECT_EQ(shot.y, y + shot.vy);
}

TEST_F(EffectsTest, ShotStraightUpTakesFifteenPixelsAFrame) {
    CPlayerShot shot(400, 364, 15.0f, 0, 0);
    // Exact comparisons are possible since sine and cosine at angle 0 are exactly 0 and 1.
    EXPECT_EQ(shot.vx, 0.0f);
    EXPECT_EQ(shot.vy, -15.0f);
}

TEST_F(EffectsTest, ShotQuadIsItsVariantsSpriteRaisedBySixteenAndTurnedByItsAngle) {
    struct Case {
        int variant, angle;
        std::array<float, 8> corners;
        std::array<float, 4> rect;
    };
    // A corner is the anchor less half the cell, and the top is raised by a further 16. Sprite 6
    // gives left 10 - 16 = -6, right -6 + 11 = 5, top 8 - 32 - 16 = -40 and bottom -40 + 37 = -3.
    const Case cases[] = {
        // Sprite 6: anchor (10, 8) in a 32 × 64 cell, 11 × 37.
        {0, 0, {-6, -40, 5, -40, -6, -3, 5, -3}, {21, 82, 32, 119}},
        // Sprite 10: anchor (6, 1) in a 62 × 45 cell, 49 × 44: the half height is 22.5, not 22.
        {1, 0, {-25, -37.5f, 24, -37.5f, -25, 6.5f, 24, 6.5f}, {1, 1, 50, 45}},
        {2, 0, {-25, -37.5f, 24, -37.5f, -25, 6.5f, 24, 6.5f}, {52, 1, 101, 45}},
        // Outside 0..2 the variant is 0.
        {7, 0, {-6, -40, 5, -40, -6, -3, 5, -3}, {21, 82, 32, 119}},
        {-1, 0, {-6, -40, 5, -40, -6, -3, 5, -3}, {21, 82, 32, 119}},
        // Half a turn: every corner mirrored through the position.
        {0, 0x8000, {6, 40, -5, 40, 6, 3, -5, 3}, {21, 82, 32, 119}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " angle " << c.angle);
        CPlayerShot shot(400, 300, 15.0f, c.angle, c.variant);
        // The first Step loads; the corners and texture coordinates are read after the first
        // moving one.
        Step(&shot);
        Step(&shot);
        ExpectCorners(shot.corners, c.corners);
        ExpectUv(shot.uv, c.rect[0], c.rect[1], c.rect[2], c.rect[3], 256.0f);
    }
}

TEST_F(EffectsTest, ShotThatHitsOnItsFirstMovingFrameDealsOneHundredAndIsNeverDrawn) {
    struct Case {
        int variant;
        bool collisions;
        bool hits;
    };
    const Case cases[] = {{0, true, true}, {1, true, true}, {2, true, true}, {0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant << " collisions " << c.collisions);
        Tasks().ClearGroups();
        // The target of the previous round no longer exists, so its rectangle has to leave the
        // index before anything queries it.
        State().hitIndex.Clear();
        State().collisionEnabled = c.collisions;
        qract::FakeTarget target;
        // The shot moves from y 364 to 349: its 16 × 16 box spans 341..357.
        Register(target, RECT{380, 355, 420, 380}, 7);
        // The handle takes the new shot and group 2 keeps it alive, so the tests of the group
        // below show whether it was removed.
        AddTask(CSharedHandle<CTask>(new CPlayerShot(400, 364, 15.0f, 0, c.variant)), 2);
        EXPECT_EQ(RunFrame(), 0); // loading
        const int drawn = RunFrame();
        // A shot that hits is finished before it enters a layer, hence no draw. With collisions
        // off it passes through the rectangle and is drawn as usual.
        if (c.hits) {
            EXPECT_EQ(drawn, 0);
            EXPECT_EQ(target.damageCalls, (std::vector<std::pair<int, int>>{{7, 100}}));
            EXPECT_TRUE(Tasks().groups[2].empty());
        } else {
            EXPECT_EQ(drawn, 1);
            EXPECT_TRUE(target.damageCalls.empty());
            EXPECT_EQ(Tasks().groups[2].size(), 1u);
        }
    }
    Tasks().ClearGroups();
}

TEST_F(EffectsTest, ShotLeavingThroughTheTopEndsWithoutAQuery) {
    struct Case {
        int startY;
        bool ends;
    };
    // From 15 the shot reaches y = 0, still inside; from 14 it reaches -1.
    const Case cases[] = {{15, false}, {14, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "from y " << c.startY);
        State().hitIndex.Clear();
        qract::FakeTarget target;
        Register(target, RECT{390, -20, 410, 20}, 3);
        CPlayerShot shot(400, c.startY, 15.0f, 0, 0);
        Step(&shot);
        Step(&shot);
        // Both cases finish, one by hitting and the other by leaving, so only the target's calls
        // tell them apart. At y = 0 the shot queries and hits; at -1 it is ended before the query.
        EXPECT_EQ(shot.finished, true);
        if (c.ends) {
            EXPECT_TRUE(target.aliveCalls.empty());
            EXPECT_TRUE(target.damageCalls.empty());
        } else {
            EXPECT_EQ(target.damageCalls, (std::vector<std::pair<int, int>>{{3, 100}}));
        }
    }
}

TEST_F(EffectsTest, ShotLeavingAtTheSideEnds) {
    CPlayerShot shot(795, 300, 15.0f, 0x4000, 0); // flies right
    Step(&shot);
    // For three moving frames x is copied from the history, so the shot stays at 795 despite its
    // speed of 15. The next frame adds 15 and 810 is beyond the 800 wide field.
    for (int i = 0; i < 3; ++i) {
        PushPlayerHistory(795, 400);
        Step(&shot);
    }
    EXPECT_FALSE(shot.finished);
    Step(&shot);
    EXPECT_EQ(shot.x, 810.0f);
    EXPECT_TRUE(shot.finished);
    EXPECT_FALSE(InAnyLayer(&shot));
}

// The muzzle flash.

TEST_F(EffectsTest, FlashShowsForTwoFramesAboveThePlayerAfterFourHiddenOnes) {
    // The first two arguments are an offset from the player: at (400, 400) the flash appears at
    // 401 and 400 - 84 = 316.
    CMuzzleFlash flash(1, -84, 0);
    Step(&flash); // loads
    EXPECT_FALSE(InAnyLayer(&flash));
    for (int i = 0; i < 4; ++i) {
        Step(&flash);
        EXPECT_FALSE(InAnyLayer(&flash)) << "hidden frame " << i;
    }
    Step(&flash);
    EXPECT_TRUE(InLayer(&flash, 3));
    EXPECT_EQ(flash.x, 401.0f);
    EXPECT_EQ(flash.y, 316.0f);
    // The flash reads the player's position again on its second visible frame, so it moves along
    // with the player.
    PushPlayerHistory(420, 390);
    Step(&flash);
    EXPECT_TRUE(InLayer(&flash, 3));
    EXPECT_EQ(flash.x, 421.0f);
    EXPECT_EQ(flash.y, 306.0f);
    EXPECT_FALSE(flash.finished);
    Step(&flash);
    EXPECT_TRUE(flash.finished);
    EXPECT_FALSE(InAnyLayer(&flash));
}

TEST_F(EffectsTest, FlashQuadIsItsVariantsSpriteWithExactHalves) {
    struct Case {
        int variant;
        std::array<float, 8> corners;
        std::array<float, 4> rect;
    };
    // Unlike the shot's quad, this one is not raised. Sprite 12 gives left 4 - 15.5 = -11.5 and
    // top 25 - 26 = -1; whole-number halving would lose the half. Variant 3 gets the same sprite
    // as variant 0.
    const Case cases[] = {
        // Sprite 12: anchor (4, 25) in a 31 × 52 cell, 18 × 25.
        {0, {-11.5f, -1, 6.5f, -1, -11.5f, 24, 6.5f, 24}, {1, 82, 19, 107}},
        {1, {-13.5f, -10, 11.5f, -10, -13.5f, 25, 11.5f, 25}, {70, 79, 95, 114}},
        {2, {-10.5f, -22, 11.5f, -22, -10.5f, 25, 11.5f, 25}, {36, 81, 58, 128}},
        {3, {-11.5f, -1, 6.5f, -1, -11.5f, 24, 6.5f, 24}, {1, 82, 19, 107}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "variant " << c.variant);
        CMuzzleFlash flash(1, -84, c.variant);
        // One Move to load, four hidden ones, and the sixth is the first that shows.
        for (int i = 0; i < 6; ++i) Step(&flash);
        ASSERT_TRUE(InLayer(&flash, 3));
        ExpectCorners(flash.corners, c.corners);
        ExpectUv(flash.uv, c.rect[0], c.rect[1], c.rect[2], c.rect[3], 256.0f);
    }
}

// The burst of going down.

TEST_F(EffectsTest, BurstShowsItsSevenFramesAndEndsOnItsTwentyEighthMove) {
    // The arguments after the position are the speed per Move and the draw layer.
    CDownBurst burst(400, 300, 2, -1, 5);
    // Frame 0 for three Moves (the first one loads and shows), frames 1 to 6 for four each.
    std::vector<int> sprites;
    // 3 + 6 × 4 = 27 visible Moves. The burst already moves on its loading Move, so after move n
    // it has travelled n whole steps.
    for (int move = 1; move <= 27; ++move) {
        Step(&burst);
        ASSERT_TRUE(InLayer(&burst, 5)) << "move " << move;
        EXPECT_EQ(burst.x, 400.0f + 2.0f * move);
        EXPECT_EQ(burst.y, 300.0f - move);
        // Finds the sprite shown by comparing the burst's rectangle with the table's fields from
        // left onwards. A rectangle that matches none adds nothing, and the list then comes out
        // short.
        for (int n = 15; n <= 21; ++n)
            if (std::memcmp(burst.rect, &MsCommonSprites[n].left, sizeof burst.rect) == 0)
                sprites.push_back(n);
    }
    std::vector<int> want = {15, 15, 15};
    for (int n = 16; n <= 21; ++n) want.insert(want.end(), 4, n);
    EXPECT_EQ(sprites, want);
    EXPECT_FALSE(burst.finished);
    Step(&burst);
    EXPECT_TRUE(burst.finished);
    EXPECT_FALSE(InAnyLayer(&burst));
}

TEST_F(EffectsTest, BurstQuadIsThreeTimesItsSprite) {
    // Tripling applies to the offsets from the cell's centre: left (16 - 32) × 3 = -48, right -48
    // + 90 = 42, top (17 - 32) × 3 = -45, bottom -45 + 90 = 45.
    CDownBurst burst(400, 300, 0, 0, 3);
    Step(&burst);
    // Sprite 15: anchor (16, 17) in a 64 × 64 cell, 30 × 30.
    ExpectCorners(burst.corners, {-48, -45, 42, -45, -48, 45, 42, 45});
    Disturb();
    recorder->ClearLog();
    burst.Draw(Context()->GetDevice());
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    const auto v = Vertices(*draws[0]);
    // 400 - 48 - 0.5 = 351.5, and for the opposite corner 400 + 42 - 0.5 = 441.5.
    EXPECT_EQ(v[0].x, 351.5f);
    EXPECT_EQ(v[0].y, 254.5f);
    EXPECT_EQ(v[3].x, 441.5f);
    EXPECT_EQ(v[3].y, 344.5f);
    EXPECT_FLOAT_EQ(v[0].u, 70.0f / 256);
    EXPECT_FLOAT_EQ(v[3].v, 77.0f / 256);
    EXPECT_EQ(v[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(draws[0]->drawState.render[d3d::kRsAlphaBlendEnable], 1u);
}

// The smoke puff.

TEST_F(EffectsTest, PuffTakesItsEightDrawsInOrder) {
    CMersenneTwister before = State().random;
    // A copy of the generator taken before the puff exists yields the same numbers the constructor
    // will draw. The order is part of the check: one draw more, or two swapped, would change the
    // fields that follow.
    CMersenneTwister replay = before;
    uint32_t r[8];
    for (uint32_t& v : r) v = replay.Next() >> 1;
    CSmokePuff puff(400, 450);
    EXPECT_EQ(DrawsSince(before), 8);
    // The start is scattered by -20 to 19 pixels across and -7 to 6 down.
    EXPECT_EQ(puff.x, 400.0f + float(r[0] % 40) - 20.0f);
    EXPECT_EQ(puff.y, 450.0f + float(r[1] % 14) - 7.0f);
    EXPECT_EQ(puff.fallSpeed, 2.0f + float(r[2] % 2));
    // The size lies between 0.21 and 0.6, so a new puff starts above the floor of 0.2 that the
    // next test reaches.
    EXPECT_FLOAT_EQ(puff.size, 0.6f - float(r[3] % 40) * 0.01f);
    EXPECT_EQ(puff.fadeStep, 6 + int(r[4] & 3));
    EXPECT_EQ(puff.angle, int(r[5] & 0xFFFF));
    // The mask leaves multiples of 16 up to 2032, about 11 degrees a frame; an even last draw
    // turns the puff the other way.
    const int spin = int(r[6] & 0x7F0);
    EXPECT_EQ(puff.spin, r[7] % 2 == 0 ? -spin : spin);
    EXPECT_EQ(puff.alpha, 255);
    EXPECT_EQ(puff.sidewaysSpeed, 0.0f);

    before = State().random;
    for (int i = 0; i < 10; ++i) Step(&puff);
    puff.Draw(Context()->GetDevice());
    EXPECT_EQ(DrawsSince(before), 0); // moving and drawing take none
}

TEST_F(EffectsTest, PuffFadesShrinksAndSpinsUntilTransparent) {
    CSmokePuff puff(400, 100);
    // Fixed values replace the random ones. The angle starts just below a full turn, so the first
    // moving frame wraps it from 0xFFF0 to 0x10.
    puff.fadeStep = 9;
    puff.size = 0.25f;
    puff.angle = 0xFFF0;
    puff.spin = 0x20;
    puff.fallSpeed = 2.0f;
    const float x = puff.x, y = puff.y;
    Step(&puff);
    EXPECT_FALSE(InAnyLayer(&puff)); // loading
    ExpectUv(puff.uv, 36, 47, 68, 79, 256.0f);
    // 255 falls by 9 a frame: 246, ..., 3, then 0 on the 29th moving frame.
    for (int frame = 1; frame <= 28; ++frame) {
        Step(&puff);
        ASSERT_TRUE(InLayer(&puff, 3)) << frame;
        EXPECT_EQ(puff.alpha, 255 - 9 * frame);
        EXPECT_EQ(puff.y, y + 2.0f * frame);
        EXPECT_EQ(puff.x, x);
        EXPECT_EQ(puff.angle, (0xFFF0 + 0x20 * frame) & 0xFFFF);
    }
    // The size shrinks by a fiftieth each frame. 0.25 would drop below 0.2 on the twelfth moving
    // frame and stays at 0.2 from there.
    EXPECT_EQ(puff.size, 0.2f); // 0.245, 0.2401, ... held at the floor
    // At angle 0x370 the square of half size 3.2 is turned through the table entry for that angle.
    const double a = (0x370 >> 7) * 3.14159265358979 / 256; // the cosine table's step
    EXPECT_NEAR(puff.corners[0], -3.2 * std::cos(a) + 3.2 * std::sin(a), 1e-5);
    EXPECT_NEAR(puff.corners[1], -3.2 * std::sin(a) - 3.2 * std::cos(a), 1e-5);
    recorder->ClearLog();
    puff.Draw(Context()->GetDevice());
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Vertices(*Draws()[0])[0].diffuse, uint32_t(3) << 24 | 0xFFFFFFu);
    Step(&puff);
    // 3 - 9 would be negative; the alpha stops at 0, and that ends the puff without a draw.
    EXPECT_EQ(puff.alpha, 0);
    EXPECT_TRUE(puff.finished);
    EXPECT_FALSE(InAnyLayer(&puff));
}

TEST_F(EffectsTest, PuffFallingOutOfTheFieldEnds) {
    CSmokePuff puff(400, 590);
    // The loading Move leaves y at 597 and the next ones give 600 and 603. The fade takes at most
    // 9 a frame, so it cannot be what ends the puff this early.
    puff.y = 597.0f;
    puff.fallSpeed = 3.0f;
    Step(&puff);
    Step(&puff);
    EXPECT_FALSE(puff.finished); // 600 is still inside
    Step(&puff);
    EXPECT_TRUE(puff.finished);
    EXPECT_FALSE(InAnyLayer(&puff));
}

// The power-up item.

TEST_F(EffectsTest, ItemSwaysTowardsTheMiddleFirst) {
    // The player waits far from the item's path, so no pickup cuts the sway short.
    ResetPlayerHistory(100, 550);
    struct Case {
        int x;
        int heading;
        float side; // sign of the first sideways step
    };
    // At 400 or less the item starts at 0xC000 and swings right; from 401 on it starts at 0x4000
    // and swings left.
    const Case cases[] = {{400, 0xC000, 1.0f}, {401, 0x4000, -1.0f}, {0, 0xC000, 1.0f}, {800, 0x4000, -1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x);
        CItemTask item(c.x, 100);
        EXPECT_EQ(item.kind, 3);
        EXPECT_EQ(item.heading, c.heading);
        EXPECT_EQ(item.fallSpeed, 1.0f);
        Step(&item);
        Step(&item); // at a quarter turn the cosine is exactly 0
        EXPECT_EQ(item.x, float(c.x));
        EXPECT_EQ(item.y, 101.0f);
        // The heading has moved on by 256, so the cosine is no longer 0 and its sign sets the
        // side.
        Step(&item);
        EXPECT_GT((item.x - float(c.x)) * c.side, 0.0f);
        EXPECT_EQ(item.y, 102.0f);
        // It swings out to one side only and is back after a period of 256 frames.
        float widest = 0.0f;
        // With the two moving frames above this makes 256, and 256 × 256 = 65536 is one full turn
        // of the heading.
        for (int i = 0; i < 254; ++i) {
            Step(&item);
            widest = std::max(widest, (item.x - float(c.x)) * c.side);
            EXPECT_GE((item.x - float(c.x)) * c.side, -0.01f);
        }
        // Half a period adds up to about 3 × 256 / π = 244 pixels.
        EXPECT_GT(widest, 200.0f);
        EXPECT_NEAR(item.x, float(c.x), 0.01f);
        EXPECT_EQ(item.heading, c.heading);
    }
}

TEST_F(EffectsTest, ItemSwayAddsTheWholeStepToItsPositionBeforeRounding) {
    // Near the left edge the position is small enough that rounding the step to a float first would drift.
    ResetPlayerHistory(100, 550);
    CItemTask item(0, 0);
    Step(&item);
    double x = 0.0;
    int heading = 0xC000;
    for (int frame = 1; frame <= 300; ++frame) {
        Step(&item);
        // The sum is formed in double and rounded to float once per frame, as the item must do it
        // for exact equality. The heading advances only after it has been used.
        x = static_cast<float>(x + 3.0 * AngleCos(heading));
        heading = (heading + 256) & 0xFFFF;
        ASSERT_EQ(item.x, float(x)) << "frame " << frame;
    }
}

TEST_F(EffectsTest, ItemCyclesItsSixCellsFiveFramesEach) {
    ResetPlayerHistory(100, 550);
    CItemTask item(400, 100);
    Step(&item);
    std::vector<int> cells;
    for (int frame = 1; frame <= 35; ++frame) {
        Step(&item);
        ASSERT_TRUE(InLayer(&item, 3));
        for (int n = 28; n <= 33; ++n) {
            float uv[4];
            const CSpriteCell& cell = EnemyACells[n];
            uv[0] = float(cell.left) / 512;
            uv[1] = float(cell.top) / 512;
            uv[2] = float(cell.right) / 512;
            uv[3] = float(cell.bottom) / 512;
            // Comparing the bytes of the floats works because dividing these small whole numbers
            // by 512, a power of two, is exact.
            if (std::memcmp(uv, item.uv, sizeof uv) == 0) cells.push_back(n);
        }
    }
    // The first cell shows for four moving frames only, the others for five: 4 + 5 × 5 = 29
    // frames, then 28 for five more and 29 for the last of the 35.
    std::vector<int> want(4, 28);
    for (int n = 29; n <= 33; ++n) want.insert(want.end(), 5, n);
    want.insert(want.end(), 5, 28);
    want.push_back(29);
    EXPECT_EQ(cells, want);
}

TEST_F(EffectsTest, ItemQuadsUseExactHalvesOfTheirCells) {
    ResetPlayerHistory(100, 550);
    // Left is 2 - 32 = -30 and right -30 + 62 = 32; top is 19 - 32 = -13 and bottom -13 + 26 = 13.
    CItemTask item(400, 100);
    Step(&item);
    Step(&item);
    // Cell 28: anchor (2, 19) in 64 × 64, 62 × 26.
    ExpectCorners(item.corners, {-30, -13, 32, -13, -30, 13, 32, 13});
    ExpectUv(item.uv, 0, 59, 62, 85, 512.0f);
    recorder->ClearLog();
    item.Draw(Context()->GetDevice());
    ASSERT_EQ(Draws().size(), 1u);
    EXPECT_EQ(Vertices(*Draws()[0])[0].diffuse, 0xFFFFFFFFu);
    EXPECT_EQ(Vertices(*Draws()[0])[0].x, 369.5f);
}

// The reach is the sum of the half sizes, 32 + 8 = 40 across and 56 + 8 = 64 down. Boxes that only
// touch do not count, so 39 and 63 pick the item up while 40 and 64 do not.
TEST_F(EffectsTest, ItemPickupBoxIsSixtyFourByOneHundredTwelve) {
    struct Case {
        int dx, dy;
        bool picked;
    };
    // The item reaches (400, 300); the player's box is 16 × 16 around its position.
    const Case cases[] = {{0, 0, true},    {39, 0, true},  {40, 0, false},  {-39, 0, true},
                          {-40, 0, false}, {0, 63, true},  {0, 64, false},  {0, -63, true},
                          {0, -64, false}, {39, 63, true}, {40, 63, false}, {39, 64, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "player at (" << c.dx << ", " << c.dy << ") from the item");
        // Events stay in the shared state between rounds, so an earlier pickup would show up in
        // this one.
        State().eventQueue.clear();
        ResetPlayerHistory(400 + c.dx, 300 + c.dy);
        // Starting one pixel higher puts the item at y 300 on its first moving frame; the cosine
        // is 0 there, so x stays at 400.
        CItemTask item(400, 299);
        Step(&item);
        Step(&item);
        ASSERT_EQ(item.x, 400.0f);
        ASSERT_EQ(item.y, 300.0f);
        EXPECT_EQ(item.finished, c.picked);
        // A pickup ends the item and posts event 1; a miss posts nothing.
        EXPECT_EQ(State().eventQueue, c.picked ? std::vector<int32_t>{1} : std::vector<int32_t>{});
    }
}

TEST_F(EffectsTest, ItemLeavingTheFieldEnds) {
    ResetPlayerHistory(100, 100);
    // The item may sink 32 pixels below the 600 high field: 632 still counts as inside and 633
    // ends it, without an event.
    CItemTask item(400, 631);
    Step(&item);
    Step(&item);
    EXPECT_FALSE(item.finished); // 632 is still inside
    Step(&item);
    EXPECT_TRUE(item.finished);
    EXPECT_FALSE(InAnyLayer(&item));
    EXPECT_TRUE(State().eventQueue.empty());
}

TEST_F(EffectsTest, EffectsWithoutTheirTextureStillMoveAndCollide) {
    // The release comes before the overwrite so that a texture loaded earlier is not used in place
    // of the unreadable file.
    ReleaseUnusedTextures();
    ASSERT_TRUE(Write("tex/msCommon.cz2", {'n', 'o', 'p', 'e'}));
    qract::FakeTarget target;
    Register(target, RECT{380, 330, 420, 360}, 1);
    CPlayerShot shot(400, 364, 15.0f, 0, 0);
    Step(&shot);
    EXPECT_EQ(shot.texture.Get(), nullptr);
    // The shot still moves to y 349 and hits, because neither step depends on the texture.
    Step(&shot);
    EXPECT_EQ(target.damageCalls.size(), 1u);
    CDownBurst burst(400, 300, 0, 0, 3);
    Step(&burst);
    recorder->ClearLog();
    burst.Draw(Context()->GetDevice());
    EXPECT_TRUE(Draws().empty());
}

// On the rasteriser: the effect quad blends its texture by the diffuse alpha.

class EffectsRasterTest : public EffectsTest {
  protected:
    EffectsRasterTest() : EffectsTest(true) {}
    // The back buffer is stored row by row, 800 pixels to a row.
    uint32_t Pixel(int x, int y) const { return recorder->BackBufferPixels()[size_t(y) * 800 + size_t(x)]; }
};

TEST_F(EffectsRasterTest, ItemDrawsOpaqueAndAFadedPuffBlendsByItsAlpha) {
    // The black background makes the blend below easy to predict: it adds nothing to the red.
    recorder->Clear(0, nullptr, d3d::kClearTarget, 0xFF000000u, 1.0f, 0);
    ResetPlayerHistory(100, 550);
    CItemTask item(400, 299);
    Step(&item);
    Step(&item);
    item.Draw(Context()->GetDevice());
    EXPECT_EQ(Pixel(400, 300) & 0xFFFFFFu, 0x0000FFu); // the enemy texture's blue

    CSmokePuff puff(200, 300);
    // Replaces the random start so that the sampled pixel is the centre of the quad. Size and
    // angle may stay random, since even the smallest puff reaches about three pixels to each side.
    puff.x = 200.0f;
    puff.y = 300.0f;
    puff.fallSpeed = 0.0f;
    puff.fadeStep = 127; // alpha 128 after one frame
    Step(&puff);
    Step(&puff);
    ASSERT_EQ(puff.alpha, 128);
    // The puff has to set its own blending; with the states left here it would be drawn without
    // any.
    Disturb();
    puff.Draw(Context()->GetDevice());
    const uint32_t red = (Pixel(200, 300) >> 16) & 0xFF;
    // Full red at alpha 128 over black gives 255 × 128 / 255 = 128; the tolerance allows for
    // rounding.
    EXPECT_NEAR(int(red), 128, 2);
    EXPECT_EQ(Pixel(200, 300) & 0xFFFFu, 0u);
}

} // namespace
