// Character 2: the charge shot (taps, charging with its sparks and sound, the release by charge), her
// piercing shot, the aura with its jitter taken in the Move, the spark in both styles and the preview; with
// the placeholder textures and demonstrations of the charging characters.
#include <algorithm>
#include <set>

#include "minigame/actors/charge_spark.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/hesmor.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/actors/tests/powered_character_fixture.h"
#include "minigame/framework/angle.h"
#include "minigame/framework/cz20.h"
#include "demo/quillrun/quillrun_demo.h"

namespace {

using Pairs = std::vector<std::pair<int, int>>;

// Drives the character through the fixture's Start and Frame, then looks at what she made (Made),
// requested (Sounds) and drew from the generator. Tests that predict random values copy the
// generator first and step the copy in the same order as the game, so adding, dropping or moving
// one draw in the actors breaks them.
class HesmorTest : public qract::PoweredCharacterTest<CHesmorPlayer, 2> {
  protected:
    // The next Random() of a generator copy.
    static int NextRandom(CMersenneTwister& g) { return static_cast<int>(g.Next() >> 1); }
    // Without a readable texture the aura is not shown and its jitter is not drawn, so tests of
    // either must call this before Start.
    void UseTexture() { ASSERT_TRUE(Write("tex/msHesmor.cz2", tk::QrPortrait(2))); }
};

// ---- the charge shot ----

TEST_F(HesmorTest, AReleaseFiresNothingTheDoubledSmallShotOrTheLargeShotByCharge) {
    // Charge grows by the power in each held frame and stops at 60: 8 frames at power 3 give 24,
    // 30 frames at power 2 give 60. Below 30 the release fires nothing, from 30 to 59 the doubled
    // small shot, at 60 the large one. The large shot's scale and half sizes grow with the power,
    // 32 × 64 at power 1 and 96 × 192 at power 3, but its budget stays 1600.
    struct Case {
        int power, heldFrames;
        int charge; // when the key is let go
        bool shot, large;
        float scale;
        int budget, halfWidth, halfHeight;
    };
    const Case cases[] = {
        {1, 20, 20, false, false, 1.0f, 0, 0, 0},     {1, 29, 29, false, false, 1.0f, 0, 0, 0},
        {1, 30, 30, true, false, 2.0f, 160, 16, 16},  {1, 59, 59, true, false, 2.0f, 160, 16, 16},
        {1, 60, 60, true, true, 1.0f, 1600, 32, 64},  {1, 90, 60, true, true, 1.0f, 1600, 32, 64},
        {2, 30, 60, true, true, 2.0f, 1600, 64, 128}, {3, 8, 24, false, false, 1.0f, 0, 0, 0},
        {3, 20, 60, true, true, 3.0f, 1600, 96, 192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "power " << c.power << ", held " << c.heldFrames);
        Start(c.power);
        for (int f = 0; f < c.heldFrames; ++f) Frame(0, 0, true);
        EXPECT_EQ(p->charge, c.charge);
        // Throws away the sparks, quick shots and sounds of the charging frames, so that what is
        // found after the next frame comes from the release.
        Tasks().ClearGroups();
        DrainSounds();
        Frame(0, 0, false);
        const auto shots = Made<CHesmorShot>();
        EXPECT_EQ(p->charge, 0);
        // The cooldown starts on release even when the charge was too small for a shot.
        EXPECT_EQ(p->fireCooldown, 6);
        if (!c.shot) {
            EXPECT_TRUE(shots.empty());
            EXPECT_TRUE(Sounds().empty());
            continue;
        }
        ASSERT_EQ(shots.size(), 1u);
        CHesmorShot* s = shots[0];
        EXPECT_EQ(s->x, 400.0f);
        // She stands at (400, 400), so the shot appears 36 above her.
        EXPECT_EQ(s->y, 364.0f);
        EXPECT_EQ(Sounds(), (Pairs{{6, 1}}));
        // Budget, scale and half sizes are read after this first Move, which does not put the shot
        // in its layer yet.
        s->Move(Context()); // its set-up
        EXPECT_EQ(s->large, c.large);
        EXPECT_EQ(s->scale, c.scale);
        EXPECT_EQ(s->budget, c.budget);
        EXPECT_EQ(s->halfWidth, c.halfWidth);
        EXPECT_EQ(s->halfHeight, c.halfHeight);
        EXPECT_FALSE(InLayer(s, 4));
    }
}

TEST_F(HesmorTest, HoldingFromCharge15MakesThreeSparksAndRequestsSound5EveryFrame) {
    Start(1);
    // At power 1 the charge equals f. The loop runs 15 frames past 60 to show that a full charge
    // keeps making sparks and sound while its value stays put.
    for (int f = 1; f <= 75; ++f) {
        Tasks().ClearGroups();
        DrainSounds();
        Frame(0, 0, true);
        const auto sparks = Made<CChargeSpark>();
        if (f < 15) {
            ASSERT_TRUE(sparks.empty()) << f;
            continue;
        }
        ASSERT_EQ(sparks.size(), 3u) << f;
        for (CChargeSpark* s : sparks) {
            EXPECT_TRUE(s->style);
            EXPECT_EQ(s->full, f >= 60) << f;
        }
        ASSERT_EQ(Sounds(), (Pairs{{5, 0}})) << f;
        // Both values are held in place while she charges: the cooldown can't run down and no
        // release window is open, which keeps the quick shots away.
        ASSERT_EQ(p->fireCooldown, 6);
        ASSERT_EQ(p->releaseWindow, 0);
        ASSERT_TRUE(Made<CHesmorShot>().empty()) << "no taps while charging";
    }
    EXPECT_EQ(p->charge, 60);
}

TEST_F(HesmorTest, SmallShotsGoOnEvery7FramesFor14FramesAfterAnEarlyRelease) {
    Start(1);
    for (int f = 0; f < 10; ++f) Frame();
    std::vector<int> fired;
    for (int f = 0; f <= 30; ++f) {
        Tasks().ClearGroups();
        DrainSounds();
        // The key is down in frame 0 alone. The shots at 7 and 14 come from the release window;
        // frames up to 30 show that none follows.
        Frame(0, 0, f == 0);
        const auto shots = Made<CHesmorShot>();
        if (shots.empty()) continue;
        fired.push_back(f);
        ASSERT_EQ(shots.size(), 1u);
        EXPECT_FALSE(shots[0]->large);
        EXPECT_EQ(shots[0]->power, 0) << "the quick shot is never doubled";
        EXPECT_EQ(Sounds(), (Pairs{{4, 2}}));
    }
    EXPECT_EQ(fired, (std::vector<int>{0, 7, 14}));
    EXPECT_EQ(p->charge, 0);

    // With collisions off the window runs out all the same, firing nothing.
    State().collisionEnabled = false;
    // Shots from the first half would spoil the count. One fired now could not slip by: at 12 a
    // frame from 364 it would still be at 124 after 20 frames.
    Tasks().ClearGroups();
    for (int f = 0; f <= 20; ++f) Frame(0, 0, f == 0);
    EXPECT_TRUE(Made<CHesmorShot>().empty());
}

TEST_F(HesmorTest, AtPower0SheFiresTheCommonShotAndHoldsNoCharge) {
    Start(0);
    for (int f = 0; f < 40; ++f) Frame(0, 0, true);
    EXPECT_EQ(p->charge, 0);
    EXPECT_TRUE(Made<CChargeSpark>().empty());
    EXPECT_TRUE(Made<CHesmorShot>().empty());
    // Within 40 frames these are frames 0, 7, 14, 21, 28 and 35.
    EXPECT_EQ(Made<CPlayerShot>().size(), 6u); // the press and every 7 frames
}

// ---- her shot ----

TEST_F(HesmorTest, TheLargeShotAtPower3HitsA192By384RectangleAndCarries1600ThroughSeveralEnemies) {
    // The half-width of 96 spans 304 to 496 around x 400. That takes in the enemies at 306 and 488
    // and leaves out the one that begins at 500.
    CHesmorShot s(400, 560, true, 3);
    s.Move(Context());
    EXPECT_EQ(s.topShift, 96.0f);
    // Four enemies of 500 along its way, two of them at the sides within its 96-pixel half-width; one a
    // little further out is never touched.
    qract::FakeTarget a(500), b(500), c(500), d(500), aside(500);
    struct Placed {
        qract::FakeTarget* t;
        RECT r;
    };
    const Placed placed[] = {{&a, {488, 440, 494, 446}},
                             {&b, {306, 340, 312, 346}},
                             {&c, {397, 240, 403, 246}},
                             {&d, {397, 60, 403, 66}},
                             {&aside, {500, 300, 506, 306}}};
    std::vector<int> amounts;
    for (int f = 0; f < 60 && !s.finished; ++f) {
        // The index is built anew for each Move and takes in just the targets still alive, so one
        // that has been struck down is not met again.
        State().hitIndex.Clear();
        for (const Placed& pl : placed)
            if (pl.t->alive) State().hitIndex.AddRect(pl.r, pl.t, 0x7FFF);
        s.Move(Context());
    }
    for (qract::FakeTarget* t : {&a, &b, &c, &d}) {
        ASSERT_EQ(t->damageCalls.size(), 1u);
        amounts.push_back(t->damageCalls[0].second);
        EXPECT_EQ(t->hpCalls, (std::vector<int>{0x7FFF})) << "hit points asked before the blow";
    }
    // Each blow carries the whole remaining budget, and then the enemy's hit points are taken off
    // it: 1600 - 500 = 1100, then 600, then 100. The fourth blow leaves 100 - 500 = -400, and a
    // shot with nothing left ends.
    EXPECT_EQ(amounts, (std::vector<int>{1600, 1100, 600, 100}));
    EXPECT_TRUE(s.finished);
    EXPECT_EQ(s.budget, -400);
    EXPECT_TRUE(aside.damageCalls.empty());
}

TEST_F(HesmorTest, TheLargeShotGrowsThroughItsThreeSpritesAndTheSmallShotKeepsOne) {
    // Tells the sprite by its left and top texture coordinates; -1 means that none of the four
    // matched.
    const auto spriteOf = [](const CHesmorShot& s) {
        for (int n : {13, 14, 15, 16})
            if (s.uv[0] == HesmorSprites[n].left / 512.0f && s.uv[1] == HesmorSprites[n].top / 512.0f)
                return n;
        return -1;
    };
    CHesmorShot large(400, 590, true, 1);
    // The set-up Move is left out of the sprite list, which begins with the first Move in flight.
    large.Move(Context());
    std::vector<int> sprites;
    for (int f = 0; f < 20; ++f) {
        large.Move(Context());
        sprites.push_back(spriteOf(large));
    }
    // Five frames of sprite 15, six of 14 and nine of 13 fill the 20 frames recorded.
    std::vector<int> expected(5, 15);
    expected.insert(expected.end(), 6, 14);
    expected.insert(expected.end(), 9, 13);
    EXPECT_EQ(sprites, expected);
    // Sprite 13 at scale 1: (19 - 60, 0 - 110 - 32) and 83 × 220.
    EXPECT_EQ(large.corners[0], -41.0f);
    EXPECT_EQ(large.corners[1], -142.0f);
    // Right is -41 + 83 and bottom -142 + 220. The extra 32 upwards is the top shift at scale 1;
    // at power 3 it is 96.
    EXPECT_EQ(large.corners[6], 42.0f);
    EXPECT_EQ(large.corners[7], 78.0f);

    CHesmorShot small(400, 590, false, 0);
    small.Move(Context());
    small.Move(Context());
    EXPECT_EQ(spriteOf(small), 16);
    // Two Moves but one step of 12, since the set-up Move does not fly: 590 - 12 = 578.
    EXPECT_EQ(small.y, 578.0f);
    // Sprite 16: (1 - 6, 1 - 35 - 16) and 11 × 68.
    const float quad[8] = {-5, -50, 6, -50, -5, 18, 6, 18};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(small.corners[i], quad[i]) << i;
    EXPECT_TRUE(InLayer(&small, 4));
}

TEST_F(HesmorTest, AShotEndsBeyondTheFieldByHalfItsScaledCell) {
    struct Case {
        bool large;
        int power, y;
        int moves; // until it ends
    };
    // Upwards at 12 a frame: a small shot ends above -35, a doubled one above -70, a large one (sprite 15
    // for its first frames) above -110 × scale.
    const Case cases[] = {{false, 0, 10, 4}, {false, 1, 10, 7}, {true, 1, 10, 11}, {true, 3, 10, 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.large << " " << c.power);
        CHesmorShot s(400, c.y, c.large, c.power);
        s.Move(Context());
        int moves = 0;
        while (!s.finished && moves < 100) {
            s.Move(Context());
            ++moves;
        }
        EXPECT_EQ(moves, c.moves);
    }
}

// ---- the aura ----

TEST_F(HesmorTest, TheAuraGrowsWithTheChargeTurnedByOneRawWordAndIsDrawnAboveHerJittered) {
    UseTexture();
    Start(1);
    // Leaves the charge at 29, so the measured frame below brings it to exactly 30; for the second
    // round the while loop takes it on to 59.
    for (int f = 0; f < 29; ++f) Frame(0, 0, true);
    for (int charge : {30, 60}) {
        SCOPED_TRACE(charge);
        while (p->charge < charge - 1) Frame(0, 0, true);
        // Copied before the frame, then stepped by hand through the same draws.
        CMersenneTwister g = State().random;
        Frame(0, 0, true);
        ASSERT_EQ(p->charge, charge);
        for (int i = 0; i < 8 + 12; ++i) g.Next(); // the smoke puff and the three sparks
        // The aura takes the whole 32-bit word, whereas the jitter uses the halved numbers of
        // NextRandom. Mixing up the two would give another angle.
        const uint32_t r = g.Next();
        const int j1 = NextRandom(g) % 3 - 1, j2 = NextRandom(g) % 3 - 1;
        // The copy has caught up with the game's generator, so the frame drew exactly 8 + 12 + 1 +
        // 2 = 23 numbers.
        EXPECT_EQ(DrawsSince(g), 0);
        EXPECT_EQ(p->jitterX, j1);
        EXPECT_EQ(p->jitterY, j2);

        const CSpriteCell& cell = HesmorSprites[charge == 60 ? 11 : 9];
        const float f = charge / 60.0f;
        // At charge 30 the factor is 0.5 and the box runs from (-6, -6) to (5.5, 6); at 60 it runs
        // from (-12, -12) to (11, 12).
        const float left = f * -12, top = f * -12, right = left + f * 23, bottom = top + f * 24;
        const double* cosine = CAtanTable::Instance().cosine;
        // A full turn has 512 steps. The sine is read from the cosine table a quarter turn, 128
        // steps, back; the mask wraps an index that would fall below zero.
        const double ca = cosine[(r >> 8) & 511], sa = cosine[((r >> 8) - 128) & 511];
        const float plain[8] = {left, top, right, top, left, bottom, right, bottom};
        for (int i = 0; i < 8; i += 2) {
            EXPECT_FLOAT_EQ(p->auraCorners[i], float(plain[i] * ca - plain[i + 1] * sa));
            EXPECT_FLOAT_EQ(p->auraCorners[i + 1], float(plain[i] * sa + plain[i + 1] * ca));
        }
        EXPECT_EQ(p->auraUv[0], cell.left / 512.0f);
        EXPECT_EQ(p->auraUv[3], cell.bottom / 512.0f);

        recorder->ClearLog();
        p->Draw(Context()->GetDevice());
        std::vector<std::vector<CQuadVertex>> draws;
        for (const auto& call : recorder->Calls())
            if (call.kind == plat::d3d::RecordingDevice::kDraw) draws.push_back(VerticesOf(call));
        // The aura is drawn first and her own quad second, so she covers it where they overlap.
        // The jitter and the 70 upwards apply to the aura alone.
        ASSERT_EQ(draws.size(), 2u);
        EXPECT_FLOAT_EQ(draws[0][0].x, p->auraCorners[0] + 400.0f + j1 - 0.5f);
        EXPECT_FLOAT_EQ(draws[0][0].y, p->auraCorners[1] + 400.0f + j2 - 70.0f - 0.5f);
        EXPECT_EQ(draws[0][0].diffuse, 0xFFFFFFFFu);
        EXPECT_FLOAT_EQ(draws[1][0].x, p->corners[0] + 400.0f - 0.5f);
        EXPECT_EQ(draws[1][0].diffuse, 0xFFFFFFFFu);
    }

    // Let go, only her quad is drawn.
    Frame();
    recorder->ClearLog();
    p->Draw(Context()->GetDevice());
    int draws = 0;
    // Each comparison adds 0 or 1, so this counts the draw calls.
    for (const auto& call : recorder->Calls()) draws += call.kind == plat::d3d::RecordingDevice::kDraw;
    EXPECT_EQ(draws, 1);
}

// Charge is 21 in the measured frame, enough for three sparks. The aura's word is drawn in all
// four cases; only the jitter's two numbers depend on whether the aura shows. Changing that
// condition would shift every later random number of the game.
TEST_F(HesmorTest, TheJitterIsTakenOnlyInFramesThatShowTheAura) {
    struct Case {
        const char* what;
        bool texture;
        int invulnerable; // before the frame; 5 leaves 4, a frame she blinks out
        int draws;
    };
    // The smoke puff (8), three sparks (12), the aura's raw word, then the jitter's two.
    const Case cases[] = {{"shown", true, 0, 23},
                          {"no texture", false, 0, 21},
                          {"blinked out", true, 5, 21},
                          {"invulnerable but shown", true, 6, 23}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.texture)
            UseTexture();
        else
            ASSERT_TRUE(Write("tex/msHesmor.cz2", {'n', 'o'}));
        Start(1);
        for (int f = 0; f < 20; ++f) Frame(0, 0, true);
        // Set after the charging frames, so the timer has exactly this value when the measured
        // frame begins.
        p->invulnerableTimer = c.invulnerable;
        const CMersenneTwister before = State().random;
        Frame(0, 0, true);
        EXPECT_EQ(DrawsSince(before), c.draws);
        EXPECT_EQ(InLayer(p, 3), c.invulnerable != 5);
        handle.Release();
        // With the player gone her texture is unused and can be dropped, so the next case has to
        // load the file just written for it.
        ReleaseUnusedTextures();
    }
}

// Draw must leave the generator alone, or the course of a game would depend on how often the
// screen is redrawn. The texture is needed, since without it no jitter is drawn and the streams
// would show less.
TEST_F(HesmorTest, TheSameNumbersAreDrawnWhetherFramesAreLateDrawnOnceOrDrawnTwice) {
    UseTexture();
    std::vector<std::vector<uint32_t>> streams;
    for (int drawsPerFrame : {0, 1, 2}) {
        SCOPED_TRACE(drawsPerFrame);
        State().random.Seed(1234);
        Tasks().ClearGroups();
        Start(2);
        std::vector<uint32_t> jitter;
        for (int f = 0; f < 80; ++f) {
            // Held for 35 frames of 40: at power 2 that reaches the full charge and releases it,
            // twice in the 80 frames.
            Frame(f % 3 - 1, 0, f % 40 < 35);
            for (int d = 0; d < drawsPerFrame; ++d) p->Draw(Context()->GetDevice());
            // Packs both jitters, each moved from -1..1 to 0..2, into one number: (-1, 1) becomes
            // 0x02.
            jitter.push_back(uint32_t(p->jitterX + 1) << 4 | uint32_t(p->jitterY + 1));
        }
        CMersenneTwister probe = State().random;
        // Taken from a copy at the end of the run, this catches a difference in the number of
        // draws that the jitters did not reveal.
        jitter.push_back(probe.Next());
        streams.push_back(jitter);
    }
    EXPECT_EQ(streams[0], streams[1]);
    EXPECT_EQ(streams[0], streams[2]);
}

// ---- the spark ----

TEST_F(HesmorTest, ASparkTakesFourNumbersInOrderAndClosesInOnTheAuraCentre) {
    CMersenneTwister g = State().random;
    CChargeSpark s(false, true, 0);
    // Separate declarators keep the four draws in order; as arguments of one call their order
    // would not be fixed.
    const int r1 = NextRandom(g), r2 = NextRandom(g), r3 = NextRandom(g), r4 = NextRandom(g);
    EXPECT_EQ(DrawsSince(g), 0);
    // Offsets range from -50 to 49, the life from 30 to 39 frames and the size from 0.8 down to
    // 0.61.
    EXPECT_EQ(s.ox, float(r1 % 100 - 50));
    EXPECT_EQ(s.oy, float(r2 % 100 - 50));
    EXPECT_EQ(s.life, 30 + r3 % 10);
    EXPECT_FLOAT_EQ(s.size, float(0.8 - (r4 % 20) * 0.01));
    // The speed is the offset spread over the life, so the offset reaches zero in the last frame:
    // from 30 with a life of 30 it goes 1 back per frame.
    EXPECT_EQ(s.vx, -s.ox / float(s.life));
    EXPECT_EQ(s.alpha, 0);

    ResetPlayerHistory(300, 200);
    s.Move(Context());
    EXPECT_FALSE(InLayer(&s, 2));
    const int life = s.life;
    for (int k = 1; k <= life; ++k) {
        Tasks().ClearLayers();
        s.Move(Context());
        ASSERT_FALSE(s.finished) << k;
        ASSERT_TRUE(InLayer(&s, 2));
        // The alpha passes 255 at the 26th Move, 260 cut to 255. The shortest life is 30, so each
        // spark reaches full strength.
        ASSERT_EQ(s.alpha, std::min(10 * k, 255));
    }
    EXPECT_NEAR(s.x, 300.0f, 1e-3);
    // The aura centre lies 70 above the player's recorded position, 200 - 70 = 130. The tolerance
    // absorbs the rounding of up to 39 added steps.
    EXPECT_NEAR(s.y, 130.0f, 1e-3);
    Tasks().ClearLayers();
    s.Move(Context());
    EXPECT_TRUE(s.finished);
    EXPECT_FALSE(InLayer(&s, 2));
}

TEST_F(HesmorTest, TheSparkSpriteFollowsItsStyleFullFlagAndColour) {
    struct Case {
        bool full, style;
        int colour;
        const CSpriteCell* cell;
    };
    // With style set, the full flag alone picks the sprite and the colour does not matter. Without
    // it, a spark that is not full takes sprite 13 whatever its colour; a full one takes 13 +
    // colour, and colours out of range such as 4 and -1 fall back to 13.
    const Case cases[] = {
        {false, true, 0, &HesmorSprites[10]},  {true, true, 3, &HesmorSprites[12]},
        {false, false, 2, &EkluneSprites[13]}, {true, false, 0, &EkluneSprites[13]},
        {true, false, 1, &EkluneSprites[14]},  {true, false, 3, &EkluneSprites[16]},
        {true, false, 4, &EkluneSprites[13]},  {true, false, -1, &EkluneSprites[13]},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.full << c.style << c.colour);
        CChargeSpark s(c.full, c.style, c.colour);
        s.Move(Context());
        EXPECT_EQ(s.uv[0], c.cell->left / 512.0f);
        EXPECT_EQ(s.uv[1], c.cell->top / 512.0f);
        EXPECT_EQ(s.uv[2], c.cell->right / 512.0f);
        // (8 - 12) × size, 8 texels × size.
        EXPECT_FLOAT_EQ(s.corners[0], -4.0f * s.size);
        EXPECT_FLOAT_EQ(s.corners[6], 4.0f * s.size);
    }
}

// ---- the preview ----

TEST_F(HesmorTest, ThePreviewChargesAtPower2AndReleasesTheLargeShotTwiceACycle) {
    Make(true);
    Frame();
    ASSERT_EQ(p->state, 4);
    std::vector<int> large;
    for (int f = 1; f <= 480; ++f) {
        // Emptied before each frame, so a shot is seen in the frame that made it and is not
        // counted again while it flies.
        Tasks().ClearGroups();
        Frame();
        const int counter = f % 240;
        ASSERT_EQ(p->previewCounter, counter);
        // The cycle has 240 frames: the first 120 show the common shot at power 0, the rest the
        // charge shot at power 2. The 480 frames cover two cycles, which must match.
        ASSERT_EQ(p->power, counter < 120 ? 0 : 2);
        ASSERT_EQ(p->x, 150.0f);
        ASSERT_EQ(p->y, 400.0f);
        ASSERT_TRUE(InLayer(p, 4));
        for (CHesmorShot* s : Made<CHesmorShot>())
            if (s->large) {
                large.push_back(counter);
                EXPECT_EQ(s->power, 2);
            }
        if (counter < 120) {
            ASSERT_TRUE(Made<CHesmorShot>().empty());
        } else {
            ASSERT_TRUE(Made<CPlayerShot>().empty());
        }
    }
    // The releases are 60 frames apart, while a full charge at power 2 takes 30 held frames.
    EXPECT_EQ(large, (std::vector<int>{171, 231, 171, 231}));
    EXPECT_TRUE(se.Queue().empty()) << "the preview is silent";
}

// ---- the placeholders ----

TEST_F(HesmorTest, EachPoweredCharactersTextureHasAShapeInEveryRecordAndKeepsItsFaces) {
    struct Sheet {
        int character;
        const CSpriteCell* cells;
        int count, firstFace;
    };
    const Sheet sheets[] = {
        {2, HesmorSprites, 19, 17}, {8, ZelboSprites, 14, 12}, {9, EkluneSprites, 19, 17}};
    for (const Sheet& s : sheets) {
        SCOPED_TRACE(s.character);
        ASSERT_TRUE(Write("tex/probe.cz2", tk::QrPortrait(s.character)));
        CCz20File file;
        ASSERT_EQ(file.Open("tex/probe.cz2"), 0);
        const Cz20Entry* e = file.GetEntry(0);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->width, 512);
        ASSERT_EQ(e->height, 512);
        // The two size checks above must come first: the buffer and the pixel lookup both count on
        // 512 × 512 with 4 bytes each.
        std::vector<uint8_t> px(512 * 512 * 4);
        ASSERT_EQ(file.DecodeEntry(px.data(), 0), 0);
        const auto at = [&](int x, int y) {
            const uint8_t* q = &px[(size_t(y) * 512 + size_t(x)) * 4];
            return uint32_t(q[3]) << 24 | uint32_t(q[2]) << 16 | uint32_t(q[1]) << 8 | q[0];
        };
        // One set per sheet: colours may recur between characters but not between the shapes of
        // one, so that a wrong record can be told by its colour. The two faces are left out.
        std::set<uint32_t> colours;
        for (int n = 0; n < s.count; ++n) {
            const CSpriteCell& c = s.cells[n];
            const uint32_t middle = at((c.left + c.right) / 2, (c.top + c.bottom) / 2);
            EXPECT_EQ(middle >> 24, 0xFFu) << "record " << n;
            if (n < s.firstFace) {
                EXPECT_TRUE(colours.insert(middle).second) << "record " << n << " repeats";
            }
            if (n < s.firstFace) {
                EXPECT_EQ(at(c.left, c.top) >> 24, 0u) << "record " << n << " leaves its corner clear";
            }
        }
        // The faces: an eye in each, where the message window reads them.
        for (int n = s.firstFace; n < s.firstFace + 2; ++n)
            EXPECT_EQ(at(s.cells[n].left + 20, s.cells[n].top + 20), 0xFF000000u) << "face " << n;
    }
}

TEST(HesmorDemo, TheChargingDemonstrationsChargeFullyChargeHalfwayTapMoveAndChangeSpeed) {
    struct Case {
        int character;
        int full, middleLow, middleHigh; // held frames of a full charge at power 1, and of a middle one
    };
    // For character 2 these are the limits of the shot test at power 1, where charge grows by 1 a
    // frame.
    const Case cases[] = {{2, 60, 30, 59}, {9, 30, 15, 29}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.character);
        const std::vector<uint8_t> file = tk::QrDemoReplay(c.character);
        ASSERT_GT(file.size(), 5u);
        EXPECT_EQ(file[0], c.character);
        EXPECT_EQ(file.back(), 0xFF);
        // Skips 4 bytes in front and the end mark behind. The size check above keeps both
        // iterators in range.
        const std::vector<uint8_t> frames(file.begin() + 4, file.end() - 1);
        EXPECT_GT(frames.size(), 2400u);
        EXPECT_LT(frames.size(), 10800u);
        int hold = 0, fullHolds = 0, middleHolds = 0, taps = 0, speedPresses = 0, turns = 0, lastDx = 0;
        bool key1Before = false;
        for (uint8_t b : frames) {
            // Opposite directions never appear together, which also means that no frame can look
            // like the end mark 0xFF.
            ASSERT_NE(b & 3, 3);
            ASSERT_NE(b & 12, 12);
            const int dx = (b & 2 ? 1 : 0) - (b & 1 ? 1 : 0);
            // The last direction is kept through frames without movement, so left, pause, right
            // counts as one turn.
            if (dx && lastDx && dx != lastDx) ++turns;
            if (dx) lastDx = dx;
            if (b & 16) {
                ++hold;
            } else if (hold) {
                // A hold is judged when the key comes up, so one still running at the end is not
                // counted. For character 2, 45 frames make a middle hold, 60 a full one, and 10
                // count as neither these nor a tap.
                fullHolds += hold >= c.full;
                middleHolds += hold >= c.middleLow && hold <= c.middleHigh;
                taps += hold <= 2;
                hold = 0;
            }
            // Counts the frame the key goes down, not the frames it is held.
            speedPresses += (b & 32) && !key1Before;
            key1Before = b & 32;
        }
        EXPECT_GE(fullHolds, 10);
        EXPECT_GE(middleHolds, 10);
        EXPECT_GE(taps, 50);
        EXPECT_GE(turns, 20);
        EXPECT_EQ(speedPresses, 3);
    }
}

} // namespace
