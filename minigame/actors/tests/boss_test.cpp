// The stage bosses frame by frame: the assembly from the armour, the appearance, the fight loop and the
// attack chosen by hit points, when the boss can be hit, its defeat and dying for each of the two bosses,
// the arena loop of the stage background, the music and voices, and the body and part quads.
#include <functional>
#include <memory>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/boss.h"
#include "minigame/actors/boss_parts.h"
#include "minigame/actors/explosion.h"
#include "minigame/actors/spawn.h"
#include "minigame/actors/tests/boss_fixture.h"
#include "minigame/framework/sound.h"
#include "minigame/game/stage.h"
#include "testkit/platform/ogg_writer.h"

namespace d3d = plat::d3d;

namespace {

// Drives both stage bosses through their state machine and checks what each step leaves in the
// shared state: music, voices, dialogue cue, score, stage progress and the background's loop.
// States 0 to 4 load the boss, start the loop, make the armour and fade the boss in; 5 to 8 are
// the standing and jumping loop, 9 to 11 the three attacks, and 12 is dying. Fighting skips the
// long opening by placing a loaded boss in state 5, and other tests set the state and counter by
// hand to reach a single transition. Random behaviour is checked by replaying the draws on a
// second generator.
class BossTest : public qract::BossFixture {
  protected:
    void SetUp() override {
        BossFixture::SetUp();
        // Entry 0 the stage music (no loop part), entry 1 the boss music (with one).
        ASSERT_TRUE(Write("bgm/stage.ogg", tk::OggTone(0.2, 22050, 1, 440.0)));
        ASSERT_TRUE(Write("bgm/boss.ogg", tk::OggTone(0.2, 22050, 1, 330.0)));
        music.AddEntry("bgm/stage.ogg", "");
        music.AddEntry("bgm/boss.ogg", "bgm/boss.ogg");
        State().bgmPlayer = &music;
    }
    void TearDown() override {
        // The shared state holds a plain pointer to this fixture's member, so it is reset before
        // the fixture goes away; otherwise the next test could reach a destroyed player.
        State().bgmPlayer = nullptr;
        music.Clear();
        BossFixture::TearDown();
    }

    // -1 when no music plays, else the entry by its loop part.
    int MusicEntry() {
        CSound* s = music.Current().Get();
        if (!s) return -1;
        return s->GetLoop() ? 1 : 0;
    }
    // A boss past its loading frame, put straight into the fight (state 5) with the hit points given.
    CBossA* Fighting(bool second, int hp) {
        CBossA* boss = second ? Spawn(new CBossA2(400, 140, 0)) : Spawn(new CBossA(400, 140, 0));
        // The loading frame has to run first: it belongs to state 0, and setting state 5 earlier
        // would skip the loading. It may also start the boss music, which tests of the music have
        // to allow for.
        Frame();
        boss->state = 5;
        boss->hp = hp;
        return boss;
    }
    // Frames until the boss enters one of the states (at most `limit`); the frames taken, or -1.
    int FramesUntilState(CBossA* boss, std::initializer_list<int> states, int limit = 3000) {
        // A state counts only when seen at the end of a frame. A boss that is already in a wanted
        // state still gets one frame before the first look.
        for (int n = 1; n <= limit; ++n) {
            Frame();
            for (int s : states)
                if (boss->state == s) return n;
        }
        return -1;
    }
    // A stage background in group 1 whose files are missing: it stands still.
    CStageBgTask* Background() {
        auto* bg = Spawn(new CStageBgTask(600));
        bg->state = -999;
        return bg;
    }

    CBgmPlayer music;
};

TEST_F(BossTest, TheSpawnTableCreatesBothBossesAtTheirPlaceWithHitPointsByLevel) {
    // Levels 0, 1 and 2 give 8000, 16000 and 24000 hit points. The attack limits are fixed
    // numbers, so the level also decides with which attack the fight starts.
    const int32_t args[3] = {400, 140, 0};
    for (int level = 0; level < 3; ++level) {
        SetGameLevel(level);
        std::unique_ptr<CTask> a(DefaultSpawnTable.bossA(args)), a2(DefaultSpawnTable.bossA2(args));
        ASSERT_NE(dynamic_cast<CBossA*>(a.get()), nullptr);
        ASSERT_NE(dynamic_cast<CBossA2*>(a2.get()), nullptr);
        for (CTask* t : {a.get(), a2.get()}) {
            EXPECT_EQ(t->x, 400.0f);
            EXPECT_EQ(t->y, 140.0f);
            EXPECT_EQ(t->GetKind(), 8);
            EXPECT_EQ(t->GetHp(0), (level + 1) * 8000);
            EXPECT_EQ(t->state, 0);
        }
    }
}

TEST_F(BossTest, TheTimelineFromTheArmourToTheFight) {
    for (bool second : {false, true}) {
        SCOPED_TRACE(second ? "A2" : "A");
        Tasks().ClearGroups();
        held.clear();
        voice.Clear();
        // Voices are requested by index, and only the queue is looked at, so the 32 slots are
        // filled with names that have no file behind them.
        for (int i = 0; i < 32; ++i) voice.Load("voice/missing" + std::to_string(i) + ".ogg");
        State().dialogueCueRow = -1;
        auto* bg = Background();
        CBossA* boss = second ? Spawn(new CBossA2(0, 0, 0)) : Spawn(new CBossA(0, 0, 0));
        // The fractions show that the position is cut towards zero: 400.75 gives 400 and -140.5
        // gives -140, where rounding down would give -141.
        boss->x = 400.75f;
        boss->y = -140.5f;
        Frame();
        EXPECT_EQ(boss->state, 1);
        Frame();
        EXPECT_EQ(boss->state, 2);
        EXPECT_TRUE(bg->loop);
        // The loop is 1568 - 1440 = 128 long. Setting it up leaves the scroll position at 600, so
        // the picture doesn't jump.
        EXPECT_EQ(bg->loopEnd, 1568);
        EXPECT_EQ(bg->loopRestart, 1440);
        EXPECT_EQ(bg->scroll, 600);
        EXPECT_EQ(bg->endPosition, 2528);
        Frame();
        // Thirteen parts, last row first, at the truncated position plus the slot.
        const auto parts = TasksOf<CBossArmorPart>();
        ASSERT_EQ(parts.size(), 13u);
        // The boss drops its handles when it removes the parts, but finished is read from them
        // afterwards, so the test keeps handles of its own.
        for (auto& h : Tasks().groups[1])
            if (dynamic_cast<CBossArmorPart*>(h.Get())) held.push_back(h);
        ASSERT_EQ(boss->children.size(), 13u);
        for (int k = 0; k < 13; ++k) {
            // The table is walked from its last row to its first: child 0 belongs to row 12 and
            // child 12 to row 0.
            const int32_t* row = BossPartPlacements[12 - k];
            EXPECT_EQ(boss->children[size_t(k)].Get(), parts[size_t(k)]);
            EXPECT_EQ(parts[size_t(k)]->slotX, float(400 + row[0])) << k;
            EXPECT_EQ(parts[size_t(k)]->slotY, float(-140 + row[1])) << k;
        }
        EXPECT_EQ(parts[0]->state, 2) << "the parts moved in the frame they were made";
        // The wait: nothing drawn until every part reports 0 hit points.
        int waited = 0;
        while (boss->state == 3 && waited < 5000) {
            EXPECT_FALSE(InLayer(boss, 3) || InLayer(boss, 4));
            // Sampled before the frame, because a part that settles during it may be noticed by
            // the boss only in the next one. A boss that moves on while this was false has come
            // too early.
            bool allSettled = true;
            for (auto* p : parts) allSettled = allSettled && p->GetHp(0) == 0;
            Frame();
            ++waited;
            if (!allSettled) {
                EXPECT_NE(boss->state, 4) << waited;
            }
        }
        ASSERT_EQ(boss->state, 4);
        for (auto* p : parts) EXPECT_EQ(p->GetHp(0), 0);
        // The appearance: 64 frames fading in, 64 of white fading, 120 of blinking.
        std::vector<int> looks;
        int frames = 0;
        while (boss->state == 4 && frames < 1000) {
            Frame();
            ++frames;
            EXPECT_TRUE(InLayer(boss, 4));
            if (frames < 64) {
                // Alpha is 4 a frame over white: frame 10 gives 0x28FFFFFF and frame 63 gives 252.
                // Frame 64 would give 256, which no longer fits the byte, so it is checked on its
                // own as 0xFFFFFFFF.
                EXPECT_EQ(boss->bodyColour, uint32_t(4 * frames) << 24 | 0xFFFFFFu);
                EXPECT_FALSE(parts[0]->finished);
            }
            if (frames == 64) {
                // The armour goes in the frame in which the boss is fully opaque, so there is no
                // gap between the two pictures.
                for (auto* p : parts) EXPECT_TRUE(p->finished);
                EXPECT_TRUE(boss->children.empty());
                EXPECT_EQ(boss->bodyColour, 0xFFFFFFFFu);
            }
            // Only changes are recorded, so the list shows the order of the blinking and not its
            // timing. Frame 248 is left out since it already sets the fighting look 2.
            if (frames > 128 && frames < 248 && (looks.empty() || looks.back() != boss->look))
                looks.push_back(boss->look);
            if (frames < 248) {
                EXPECT_TRUE(voice.Queue().empty());
            }
        }
        EXPECT_EQ(frames, 248);
        EXPECT_EQ(looks, (std::vector<int>{0, 1, 0, 1, 0, 1, 0}));
        // The appearance ends directly in the jump: after its last frame the boss is in state 6
        // with its upward speed set, and voice and dialogue cue come in that frame too.
        EXPECT_EQ(boss->state, 6);
        EXPECT_EQ(boss->look, 2);
        EXPECT_EQ(boss->vy, -12.0f);
        EXPECT_EQ(boss->vx, 2.0f) << "score 0: to the right";
        EXPECT_EQ(VoicesQueued(), std::vector<int>{second ? 19 : 18});
        int line = 0;
        EXPECT_EQ(GetDialogueCue(&line), second ? 14 : 13);
        EXPECT_EQ(line, second ? 19 : 18);
        EXPECT_TRUE(TasksOf<CBossArmorPart>().empty());
    }
}

TEST_F(BossTest, TheBossMusicPlaysOnlyWithTimeAndLivesLeftAndNoReplay) {
    // The limit for the time lies between 1 and 2: with 2 ms left the music starts, with 1 ms it
    // doesn't. No lives or a running replay each prevent it alone.
    const struct {
        int timeLeft, lives;
        bool replay;
        int music;
    } cases[] = {{60000, 3, false, 1},
                 {2, 1, false, 1},
                 {1, 3, false, -1},
                 {60000, 0, false, -1},
                 {60000, 3, true, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timeLeft << " ms, " << c.lives << " lives, replay " << c.replay);
        // Clearing also ends what the case before started, so a result of -1 can't be hidden by
        // music still playing.
        music.Clear();
        music.AddEntry("bgm/stage.ogg", "");
        music.AddEntry("bgm/boss.ogg", "bgm/boss.ogg");
        State().timeLeftMs = c.timeLeft;
        State().playerLives = c.lives;
        State().playback = c.replay;
        CBossA boss(400, 140, 0);
        boss.Move(Context());
        EXPECT_EQ(MusicEntry(), c.music);
    }
}

TEST_F(BossTest, TheAttackIsChosenByHitPointsAndWaitsForTheChildrenToGo) {
    // From 10667 up come the bombers, from 5333 to 10666 the orbiters, below that the beam. A
    // remaining child sends the boss back to 5 for the last two only; the counter is set to the
    // attack's value even then.
    const struct {
        int hp;
        bool childLeft;
        int state, counter;
    } cases[] = {
        {24000, false, 9, 420},  {10667, false, 9, 420}, {10667, true, 9, 420},
        {10666, false, 10, 160}, {10666, true, 5, 160},  {5333, false, 10, 160},
        {5332, false, 11, 0},    {5332, true, 5, 0},     {0, false, 11, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hp << (c.childLeft ? " with a child" : ""));
        CBossA boss(400, 140, 0);
        // The test keeps this handle, so a child on the list has a second holder and can't be
        // pruned during the Move.
        CSharedHandle<CTask> child(new qract::FakeTarget);
        if (c.childLeft) boss.children.push_back(child);
        boss.hp = c.hp;
        // The last frame of the second landing.
        boss.state = 8;
        boss.counter = 1;
        boss.bodyCell = 2;
        boss.animCounter = 4;
        boss.Move(Context());
        EXPECT_EQ(boss.state, c.state);
        EXPECT_EQ(boss.counter, c.counter);
    }
}

TEST_F(BossTest, BombersComeThirtyOverFourHundredAndTwentyOneFramesFromTheBossesOwnGenerator) {
    // Whatever the game's generator did before, the boss starts from the default seed.
    for (int i = 0; i < 5; ++i) Random();
    CBossA boss(400, 140, 0);
    boss.x = 399.9f;
    boss.counter = 420;
    CMersenneTwister fresh;
    int frames = 0;
    bool over = false;
    while (!over && frames < 1000) {
        over = boss.AttackBombers();
        ++frames;
    }
    // The call that reports the end is counted as well, so a counter of 420 makes 421 calls.
    EXPECT_EQ(frames, 421);
    EXPECT_TRUE(boss.vulnerable);
    const auto bombers = TasksOf<CBossBomber>();
    ASSERT_EQ(bombers.size(), 30u);
    for (auto* b : bombers) {
        EXPECT_EQ(b->x, 399.0f);
        EXPECT_EQ(b->y, 270.0f);
        // The shift keeps the draw within 31 bits, so the remainder converts to a signed value.
        // The goal lies from -50 to 849, and each bomber takes exactly one draw, in order of
        // creation.
        EXPECT_EQ(b->goalX, float(int32_t((fresh.Next() >> 1) % 900) - 50));
        EXPECT_EQ(b->goalY, 700.0f);
    }
    EXPECT_TRUE(boss.children.empty()) << "bombers are not waited for";
}

TEST_F(BossTest, OrbitersComeTenOverOneHundredAndSixtyOneFramesAsChildrenSeededFromTheBossesGenerator) {
    CBossA boss(400, 140, 0);
    boss.counter = 160;
    CMersenneTwister fresh;
    int frames = 0;
    while (!boss.AttackOrbiters() && frames < 1000) ++frames;
    // The loop doesn't count the call that returns true, hence the added 1.
    EXPECT_EQ(frames + 1, 161);
    const auto orbiters = TasksOf<CBossOrbiter>();
    ASSERT_EQ(orbiters.size(), 10u);
    ASSERT_EQ(boss.children.size(), 10u);
    for (size_t k = 0; k < 10; ++k) {
        EXPECT_EQ(boss.children[k].Get(), orbiters[k]);
        CMersenneTwister seeded;
        // Each orbiter gets one draw of the boss's generator as its seed. No frame has run, so the
        // orbiters haven't drawn yet and their first values can be compared.
        seeded.Seed(fresh.Next() >> 1);
        EXPECT_EQ(orbiters[k]->random.Next(), seeded.Next());
    }
}

TEST_F(BossTest, TheBeamAttackFiresOnceWithSoundSevenAndEndsWhenTheBeamIsGone) {
    auto* boss = Fighting(false, 4000);
    boss->x = 300.5f;
    boss->y = 150.9f;
    boss->state = 11;
    boss->counter = 0;
    Frame();
    const auto beams = TasksOf<CBossBeam>();
    ASSERT_EQ(beams.size(), 1u);
    // The beam starts at the truncated position, 140 pixels below the boss: (300.5, 150.9) gives
    // (300, 290).
    EXPECT_EQ(beams[0]->x, 300.0f);
    EXPECT_EQ(beams[0]->y, 290.0f);
    ASSERT_EQ(boss->children.size(), 1u);
    EXPECT_EQ(boss->children[0].Get(), beams[0]);
    ASSERT_FALSE(se.Queue().empty());
    EXPECT_EQ(se.Queue().back().index, 7);
    EXPECT_EQ(se.Queue().back().mode, 0);
    // Starts at 1 because the frame that fired the beam belongs to the attack.
    int frames = 1;
    while (boss->state == 11 && frames < 1000) {
        Frame();
        ++frames;
    }
    EXPECT_EQ(boss->state, 5);
    // The beam lives 241 frames; the boss notices the next frame and ends the attack the frame after.
    EXPECT_EQ(frames, 243);
    EXPECT_TRUE(TasksOf<CBossBeam>().empty());
}

TEST_F(BossTest, PruneChildrenKeepsAChildThatAnotherHolderStillHas) {
    CBossA boss(400, 140, 0);
    CSharedHandle<CTask> kept(new qract::FakeTarget);
    boss.children.push_back(kept);
    boss.children.push_back(CSharedHandle<CTask>(new qract::FakeTarget));
    // A child is dropped once the boss is its only holder, which is how the boss learns that a
    // task has left the game. The result is true only when no child remains, so here it becomes
    // true after the test lets go of its handle.
    EXPECT_FALSE(boss.PruneChildren());
    ASSERT_EQ(boss.children.size(), 1u);
    EXPECT_EQ(boss.children[0].Get(), kept.Get());
    kept.Release();
    EXPECT_TRUE(boss.PruneChildren());
}

TEST_F(BossTest, TheDefeatOfEachBoss) {
    // Only the first boss outside a replay brings back the stage music, entry 0. The voice depends
    // on the boss alone and comes in a replay as well.
    const struct {
        bool second, replay;
        int music, voice;
    } cases[] = {{false, false, 0, 2}, {false, true, -1, 2}, {true, false, -1, 4}, {true, true, -1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.second ? "A2" : "A") << (c.replay ? " in a replay" : ""));
        Tasks().ClearGroups();
        held.clear();
        voice.Clear();
        for (int i = 0; i < 32; ++i) voice.Load("voice/missing" + std::to_string(i) + ".ogg");
        music.Clear();
        music.AddEntry("bgm/stage.ogg", "");
        music.AddEntry("bgm/boss.ogg", "bgm/boss.ogg");
        State().score = 0;
        State().eventQueue.clear();
        State().collisionEnabled = true;
        State().clockStopped = false;
        State().dialogueCueRow = -1;
        SetStageProgress(5);
        auto* bg = Background();
        CBossA* boss = Fighting(c.second, 100);
        // The loading frame inside Fighting may have started the boss music. Starting over means
        // that MusicEntry shows only what the defeat itself does.
        music.Clear();
        music.AddEntry("bgm/stage.ogg", "");
        music.AddEntry("bgm/boss.ogg", "bgm/boss.ogg");
        // Fighting skips the states that switch the loop on, so it is set here; otherwise its end
        // after the first boss's dying couldn't be seen.
        bg->loop = true;
        State().playback = c.replay;
        boss->state = 9;
        boss->hp = 0;
        Frame();
        EXPECT_EQ(boss->state, 12);
        EXPECT_EQ(GetScore(), 30000);
        EXPECT_EQ(MusicEntry(), c.music);
        EXPECT_EQ(VoicesQueued(), std::vector<int>{c.voice});
        // The second boss stops the clock and the collisions at the defeat, before its dying has
        // run; the first leaves both as they were.
        EXPECT_EQ(State().clockStopped, c.second);
        EXPECT_EQ(IsCollisionEnabled(), !c.second);
        EXPECT_TRUE(TasksOf<CBossBomber>().empty()) << "no attack in the frame of the defeat";
        // Dying: 180 frames, sinking, fading, exploding, drawn in layer 2.
        const float y0 = boss->y;
        int frames = 0;
        while (!boss->finished && frames < 1000) {
            Frame();
            ++frames;
            // In its last frame the boss is finished and isn't expected in the layer any more.
            if (!boss->finished) {
                EXPECT_TRUE(InLayer(boss, 2));
            }
        }
        EXPECT_EQ(frames, 180);
        EXPECT_EQ(boss->y, y0 + 180.0f);
        EXPECT_EQ(boss->state, -999);
        EXPECT_FALSE(TasksOf<CExplosionTask>().empty());
        int line = 0;
        if (c.second) {
            // After the second boss the progress stays at 5 and the background goes on looping;
            // event 3 is queued instead. The first boss raises the progress to 6 and lets the
            // stage scroll on.
            EXPECT_EQ(GetStageProgress(), 5);
            EXPECT_TRUE(bg->loop);
            EXPECT_EQ(GetGameEvent(0), 3);
            EXPECT_EQ(VoicesQueued(), std::vector<int>{c.voice});
            EXPECT_EQ(GetDialogueCue(&line), -1);
        } else {
            EXPECT_EQ(GetStageProgress(), 6);
            EXPECT_FALSE(bg->loop);
            EXPECT_EQ(GetGameEvent(0), -1);
            // Without the player's update in between, the later voice of higher priority replaces voice 2.
            EXPECT_EQ(VoicesQueued(), std::vector<int>{20});
            EXPECT_EQ(GetDialogueCue(&line), 15);
            EXPECT_EQ(line, 20);
        }
        // The next round runs its loading frame before it sets the flag again, so it has to start
        // outside a replay.
        State().playback = false;
    }
}

TEST_F(BossTest, EachDyingFrameDrawsOnceAndAnExplosionTakesTheYOffsetFirst) {
    auto* boss = Fighting(false, 0);
    boss->state = 9;
    boss->x = 400.5f;
    Frame();
    ASSERT_EQ(boss->state, 12);
    int explosions = 0;
    for (int f = 0; f < 150; ++f) {
        // The copy is taken before Move and then makes the expected draws itself. If it agrees
        // with the game's generator afterwards, Move made exactly those draws and no others.
        CMersenneTwister copy = State().random;
        const uint64_t newest = Tasks().groups[1].back().Get()->Serial();
        const float yBefore = boss->y;
        // Move is called directly, not through Frame, so no other task can draw from the shared
        // generator in between.
        boss->Move(Context());
        const uint32_t decide = copy.Next() >> 1;
        if (decide % 8 != 0) {
            EXPECT_EQ(DrawsSince(copy), 0) << f;
            continue;
        }
        // Offsets run from -128 to 127. Y is drawn before x, and swapping the two draws would put
        // the explosion elsewhere although the number of draws stays the same.
        const int oy = int((copy.Next() >> 1) % 256) - 128;
        const int ox = int((copy.Next() >> 1) % 256) - 128;
        EXPECT_EQ(DrawsSince(copy), 0) << f;
        const CTask* blast = Tasks().groups[1].back().Get();
        ASSERT_GT(blast->Serial(), newest);
        EXPECT_EQ(blast->x, float(400 + ox));
        // The boss sinks its one pixel before the explosion is placed, so the height is taken from
        // the new position and then truncated.
        EXPECT_EQ(blast->y, float(TruncToInt(yBefore + 1.0f) + oy));
        ++explosions;
    }
    EXPECT_GT(explosions, 5);
}

TEST_F(BossTest, TheBossCanBeHitOnlyWhileItAttacks) {
    // Level 1 (16000): bombs, then orbiters; the orbiters are shot so the loop goes on.
    auto* boss = Fighting(false, 16000);
    std::vector<int> registeredIn;
    for (int f = 0; f < 3000; ++f) {
        // The state before the frame is the one in which the boss acted; the frame may already
        // have left the attack when its rectangle is looked at.
        const int entered = boss->state;
        const int hp = boss->hp;
        Frame();
        if (!RectsOf(boss).empty() && (registeredIn.empty() || registeredIn.back() != entered))
            registeredIn.push_back(entered);
        if (entered < 9 || entered > 11) {
            EXPECT_EQ(boss->hp, hp);
        }
        // Takes the boss below 10667 in the middle of its bombing, so the next choice falls on the
        // orbiters. The attack under way isn't cut short.
        if (boss->state == 9 && boss->counter == 100) boss->hp = 10000;
        // Orbiters left alive would hold the boss in its standing loop. 200 is their full hit
        // points, so each one goes on its next move.
        for (auto* o : TasksOf<CBossOrbiter>()) o->Damage(0x7FFF, 200);
    }
    EXPECT_EQ(registeredIn, (std::vector<int>{9, 10}));
}

TEST_F(BossTest, TheBodyTouchesThePlayerOnlyBetweenTheAppearanceAndTheDying) {
    // States 5, 6 and 11 hurt, while 4 and 12 don't. Flags 12 contain 8 and protect as well, so
    // the flag is tested as a bit and not by equality.
    const struct {
        int state, flags;
        bool hurts;
    } cases[] = {{4, 0, false}, {5, 0, true},   {6, 0, true},  {11, 0, true},
                 {6, 8, false}, {6, 12, false}, {12, 0, false}};
    ResetPlayerHistory(400, 250);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", flags " << c.flags);
        CBossA boss(400, 140, 0);
        boss.state = c.state;
        State().playerFlags = c.flags;
        State().eventQueue.clear();
        boss.BuildBody(true, 0xFFFFFFFFu);
        EXPECT_EQ(EventCount(2), c.hurts ? 1 : 0);
    }
}

TEST_F(BossTest, TheBodyIsScaledByOneAndAThirdOfItsCellAndThePartsBobWithIt) {
    CBossA boss(400, 140, 0);
    boss.look = 2;
    boss.bodyCell = 1;
    boss.BuildBody(true, 0xFF102030u);
    // Cell 1: (1, 1, 214, 187) anchored at (4, 62) in 221 × 250.
    EXPECT_FLOAT_EQ(boss.bodyCorners[0], float((4 - 110.5) * 1.3));
    EXPECT_FLOAT_EQ(boss.bodyCorners[1], float((62 - 125.0) * 1.3));
    EXPECT_FLOAT_EQ(boss.bodyCorners[6], float((4 - 110.5) * 1.3 + 213 * 1.3));
    EXPECT_FLOAT_EQ(boss.bodyCorners[7], float((62 - 125.0) * 1.3 + 186 * 1.3));
    EXPECT_FLOAT_EQ(boss.bodyUv[2], 214 / 512.0f);
    ASSERT_EQ(boss.parts.size(), 5u);
    // The quad of body part 0 comes last (not vulnerable): cell 3 (467, 173, 511, 185) at (13, 19) in 67 ×
    // 48, offset (-2, 98), bobbing +16.
    const CBossA::SpriteQuad& q = boss.parts.back();
    // Parts aren't scaled, and their frame is halved in whole numbers, so 67 gives 33. The quad
    // runs from (-22, 109) to (22, 121), with the bob of 16 included.
    EXPECT_EQ(q.corners[0], -2 - 33 + 13.0f);
    EXPECT_EQ(q.corners[1], 98 - 24 + 19 + 16.0f);
    EXPECT_EQ(q.corners[6], -2 - 33 + 13 + 44.0f);
    EXPECT_EQ(q.corners[7], 98 - 24 + 19 + 16 + 12.0f);
    EXPECT_EQ(q.colours[3], 0xFF102030u);
    EXPECT_TRUE(q.modulate);
    const size_t before = boss.parts.size();
    // Part numbers run from 0 to 9. One beyond either end adds no quad and so never reads outside
    // the cell table.
    boss.AddPartQuad(10, 0, true);
    boss.AddPartQuad(-1, 0, true);
    EXPECT_EQ(boss.parts.size(), before);
}

TEST_F(BossTest, TheLookChoosesThePartsAndOnlyAVulnerableBodyRegistersItsHitBox) {
    // The look decides the first two parts, 6 and 5 follow from look 2 on, and the last is 4 for a
    // vulnerable body and 3 otherwise. Looks 0 and 1 register nothing even when vulnerable.
    const struct {
        int look;
        bool vulnerable;
        std::vector<int> cells; // texture rows of the parts, in order
        bool registers;
    } cases[] = {
        {0, true, {}, false},
        {1, true, {12, 11}, false},
        {2, false, {12, 11, 6, 5, 3}, false},
        {2, true, {12, 11, 6, 5, 4}, true},
        {3, true, {8, 7, 6, 5, 4}, true},
        {4, false, {10, 9, 6, 5, 3}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "look " << c.look << (c.vulnerable ? ", vulnerable" : ""));
        State().hitIndex.Clear();
        CBossA boss(400, 140, 0);
        boss.look = c.look;
        boss.vulnerable = c.vulnerable;
        boss.BuildBody(true, 0xFFFFFFFFu);
        std::vector<int> cells;
        for (const auto& q : boss.parts) {
            for (int n = 3; n < 13; ++n)
                if (q.uv[0] == BossACells[n].left / 512.0f && q.uv[1] == BossACells[n].top / 512.0f)
                    cells.push_back(n);
        }
        EXPECT_EQ(cells, c.cells);
        const auto rects = RectsOf(&boss);
        ASSERT_EQ(rects.size(), c.registers ? 1u : 0u);
        if (c.registers) {
            // The box isn't centred on (400, 140): it reaches 80 to both sides and upwards but 130
            // downwards.
            EXPECT_EQ(rects[0].left, 320);
            EXPECT_EQ(rects[0].top, 60);
            EXPECT_EQ(rects[0].right, 480);
            EXPECT_EQ(rects[0].bottom, 270);
        }
    }
}

TEST_F(BossTest, TheBodyDrawsAddedColourAndWhiteWhileItFlashes) {
    auto* boss = Fighting(true, 16000);
    Frame();
    ASSERT_EQ(boss->state, 6);
    const auto& calls = recorder->Calls();
    std::vector<const d3d::RecordingDevice::Call*> draws;
    for (const auto& call : calls)
        if (call.kind == d3d::RecordingDevice::kDraw) draws.push_back(&call);
    // One body and five parts. The list covers the whole test so far, so this also shows that the
    // loading frame drew nothing.
    ASSERT_EQ(draws.size(), 6u);
    EXPECT_EQ(draws[0]->drawState.stage[0][d3d::kTssColorOp], d3d::kTopAdd);
    EXPECT_EQ(draws[0]->drawState.stage[0][d3d::kTssAlphaOp], d3d::kTopModulate);
    EXPECT_EQ(VerticesOf(*draws[0])[0].diffuse, boss->bodyColour);
    EXPECT_EQ(draws[5]->drawState.stage[0][d3d::kTssColorOp], d3d::kTopModulate);
    EXPECT_EQ(draws[5]->drawState.stage[0][d3d::kTssAlphaOp], d3d::kTopSelectArg1);
    boss->Damage(0x7FFF, 10);
    Frame();
    // The recorder keeps the calls of earlier frames, so the seventh draw is the first of the
    // second frame, which is the body again.
    const auto* flash = [&] {
        const d3d::RecordingDevice::Call* first = nullptr;
        size_t seen = 0;
        for (const auto& call : recorder->Calls())
            if (call.kind == d3d::RecordingDevice::kDraw && ++seen == 7) first = &call;
        return first;
    }();
    ASSERT_NE(flash, nullptr);
    EXPECT_EQ(flash->drawState.stage[0][d3d::kTssColorOp], d3d::kTopAdd);
    EXPECT_EQ(flash->drawState.stage[0][d3d::kTssAlphaOp], d3d::kTopSelectArg1);
    EXPECT_EQ(VerticesOf(*flash)[0].diffuse, 0xFFFFFFFFu);
}

// The edge cases of the fight.
TEST_F(BossTest, EdgeCases) {
    const struct {
        const char* what;
        std::function<void()> run;
    } cases[] = {
        {"hit points lost outside an attack take effect when the next attack begins",
         [&] {
             auto* boss = Fighting(false, 16000);
             Frame();
             ASSERT_EQ(boss->state, 6);
             EXPECT_FALSE(boss->Damage(0x7FFF, 15000));
             // The return value reports that the hit points are used up, but the boss is in state
             // 6 and goes on. With 0 left it chooses the beam, and the first frame of that attack
             // finds the defeat before a beam is made.
             EXPECT_TRUE(boss->Damage(0x7FFF, 1000));
             EXPECT_GT(FramesUntilState(boss, {9, 10, 11, 12}), 0);
             EXPECT_EQ(boss->state, 11) << "0 hit points choose the beam";
             Frame();
             EXPECT_EQ(boss->state, 12);
             EXPECT_TRUE(TasksOf<CBossBeam>().empty());
             EXPECT_EQ(GetScore(), 30000);
         }},
        {"at level 0 the boss starts with the orbiters",
         [&] {
             SetGameLevel(0);
             auto* boss = Spawn(new CBossA(400, 140, 0));
             Frame();
             boss->state = 5;
             EXPECT_EQ(boss->hp, 8000);
             EXPECT_GT(FramesUntilState(boss, {9, 10, 11}), 0);
             EXPECT_EQ(boss->state, 10);
         }},
        {"at level 2 the boss bombs until below 10667",
         [&] {
             SetGameLevel(2);
             auto* boss = Spawn(new CBossA(400, 140, 0));
             Frame();
             boss->state = 5;
             EXPECT_EQ(boss->hp, 24000);
             for (int hp : {24000, 10667}) {
                 boss->hp = hp;
                 EXPECT_GT(FramesUntilState(boss, {9, 10, 11}), 0);
                 EXPECT_EQ(boss->state, 9) << hp;
                 // Waits until the bombing is over, so the next hit points are judged by a new
                 // choice and not by the attack still running.
                 EXPECT_GT(FramesUntilState(boss, {5, 6}), 0);
             }
             boss->hp = 10666;
             EXPECT_GT(FramesUntilState(boss, {9, 10, 11}), 0);
             EXPECT_EQ(boss->state, 10);
             // The level is shared state and isn't reset by the loop below, so the case puts it
             // back for those that follow.
             SetGameLevel(0);
         }},
        {"orbiters still alive keep the boss in its standing and jumping loop",
         [&] {
             auto* boss = Fighting(false, 8000);
             EXPECT_GT(FramesUntilState(boss, {10}), 0);
             EXPECT_GT(FramesUntilState(boss, {5, 6}), 0);
             // 8000 hit points call for orbiters again, but the first ten are still children, so
             // each choice falls back to 5. Once they are shot, the same hit points lead to state
             // 10.
             for (int f = 0; f < 600; ++f) {
                 Frame();
                 ASSERT_LT(boss->state, 9) << f;
             }
             EXPECT_EQ(TasksOf<CBossOrbiter>().size(), 10u);
             for (auto* o : TasksOf<CBossOrbiter>()) o->Damage(0x7FFF, 200);
             EXPECT_GT(FramesUntilState(boss, {10}), 0);
         }},
        {"voice 2 or 4 comes at the defeat in a replay too, only the music is skipped",
         [&] {
             for (bool second : {false, true}) {
                 voice.Clear();
                 for (int i = 0; i < 32; ++i) voice.Load("voice/missing" + std::to_string(i) + ".ogg");
                 music.Clear();
                 // Only the stage entry is added, so the boss music asked for in the loading frame
                 // has no entry and can't be mistaken for music of the defeat.
                 music.AddEntry("bgm/stage.ogg", "");
                 auto* boss = Fighting(second, 0);
                 State().playback = true;
                 boss->state = 10;
                 Frame();
                 EXPECT_EQ(VoicesQueued(), std::vector<int>{second ? 4 : 2});
                 EXPECT_EQ(MusicEntry(), -1);
                 State().playback = false;
             }
         }},
        {"without a task of kind 4 the fight runs without the loop",
         [&] {
             auto* other = Spawn(new qract::FakeTarget);
             // This task has the background's kind but not its type, so the boss mustn't use it as
             // one. It goes on to state 3 and later finishes its dying without a loop to set or
             // end.
             other->kind = 4;
             auto* boss = Spawn(new CBossA(400, 140, 0));
             Frame();
             Frame();
             EXPECT_EQ(boss->state, 2);
             Frame();
             EXPECT_EQ(boss->state, 3);
             boss->hp = 0;
             boss->state = 9;
             Frame();
             for (int f = 0; f < 200 && !boss->finished; ++f) Frame();
             EXPECT_TRUE(boss->finished);
             EXPECT_EQ(GetStageProgress(), 6);
         }},
        {"a boss without its texture still runs, registers and hurts but draws nothing",
         [&] {
             // Move is never called, so no texture is loaded. BuildBody still registers the hit
             // box, while Draw adds no call to the recorder.
             CBossA boss(400, 140, 0);
             boss.look = 2;
             boss.vulnerable = true;
             boss.BuildBody(true, 0xFFFFFFFFu);
             const size_t calls = recorder->Calls().size();
             boss.Draw(Context()->GetDevice());
             EXPECT_EQ(recorder->Calls().size(), calls);
             EXPECT_EQ(RectsOf(&boss).size(), 1u);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Tasks().ClearGroups();
        held.clear();
        State().hitIndex.Clear();
        State().score = 0;
        // Starting from 5 makes a defeat visible as a step to 6, whatever the case before left
        // behind.
        SetStageProgress(5);
        c.run();
    }
}

} // namespace
