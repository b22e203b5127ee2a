// Characters 4 and 5 and their bits: Lomva's charge, release and dash, the chase and its target, the hit
// that takes the power away, Nevu's orbit, the bit's shot, its trail and animation, the previews, and the
// bits' end with the play or with their character.
#include <cstddef>
#include <new>
#include <set>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/lomva_nevu.h"
#include "minigame/actors/player_bit.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/framework/angle.h"
#include "minigame/game/game_app.h"
#include "minigame/game/tests/frame_driver.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/minigame/quillrun_formation.h"

namespace {

// The id that marks a whole-body rectangle. FindTarget chases owners of rectangles with this id
// and passes over others, such as the id 3 used below. Damage is not tied to it: a bit's shot also
// hits a rectangle with id 7.
constexpr int kBody = 0x7FFF;

// An enemy stand-in of update group 1: registers its body square (or the rectangles given instead) every
// Move, tells its position, and finishes on the Move after its hit points are gone.
class Body : public qract::FakeTarget {
  public:
    Body(float px, float py, int hp = 1000000) : FakeTarget(hp) {
        x = px;
        y = py;
    }
    // The check for lost hit points comes before any registration, so in the Move that finishes
    // the body no new rectangle points at it. Group 1 moves before group 2, so the bits find this
    // frame's rectangles already in the index.
    void Move(CGameContext*) override {
        if (hp <= 0) {
            finished = true;
            state = -999;
            return;
        }
        if (rects.empty()) {
            const int ix = TruncToInt(x), iy = TruncToInt(y);
            CGameState::Instance()->hitIndex.AddRect(RECT{ix - 16, iy - 16, ix + 16, iy + 16}, this, kBody);
        }
        for (const auto& [r, id] : rects) CGameState::Instance()->hitIndex.AddRect(r, this, id);
    }
    bool GetPosition(float out[2]) override {
        out[0] = x;
        out[1] = y;
        return true;
    }
    // Counts the hits of one amount, which tells the sources of damage apart: 20 is a dashing
    // bit's contact, 150 a bit's shot.
    int Hits(int amount) const {
        int n = 0;
        for (const auto& [id, a] : damageCalls) n += a == amount;
        return n;
    }
    std::vector<std::pair<RECT, int>> rects;
};

// A body that always lives at one address, so that a body made after the last one was destroyed takes
// its memory whatever the allocator does.
class PooledBody : public Body {
  public:
    using Body::Body;
    static void* operator new(size_t size) {
        // There is one slot, so a second body made while the first still lives throws instead of
        // quietly getting another address, and a class grown past the slot's size throws as well.
        if (size > kSlotBytes || used) throw std::bad_alloc();
        used = true;
        return Slot();
    }
    static void operator delete(void* p) {
        // Only hands the slot back. The memory itself stays allocated, which is why the next body
        // gets the same address.
        if (p == Slot()) used = false;
    }

  private:
    static constexpr size_t kSlotBytes = 1024;
    static void* Slot() {
        // Allocated on the first call and kept until the program ends, so the address stays the
        // same across all bodies of the run.
        static const std::unique_ptr<unsigned char[]> slot(new unsigned char[kSlotBytes]);
        return slot.get();
    }
    static inline bool used = false;
};

class LomvaNevuTest : public qract::ActorTest {
  protected:
    // Lets go of the character before the base class tears down. As a member, the handle would
    // otherwise keep its reference until the fixture itself is destroyed, after
    // ActorTest::TearDown.
    void TearDown() override {
        handle.Release();
        ActorTest::TearDown();
    }
    // The character in update group 0, where the game keeps it, so its bits move after it.
    CBitCharacter* Make(int index, bool preview = false) {
        CreatePlayerCharacter(handle, index, preview);
        AddTask(handle, 0);
        // The cast gives null if the factory made some other class, and the callers' ASSERT_NE
        // relies on that. p is a borrowed pointer: it is good only while the handle or group 0
        // holds the character.
        p = dynamic_cast<CBitCharacter*>(handle.Get());
        return p;
    }
    // Starts the character at power `power`: the start frame, the frame the bits wake, and six frames so
    // that the position history behind the bits is the player's place.
    void Start(int index, int power) {
        // A failed ASSERT leaves Start but not the test that called it. Power is set after the
        // first frame, so the bits are made and loaded at power 0 and wake in the next one. The
        // bits follow entry 5 of the position history, hence the frames that fill it.
        ASSERT_NE(Make(index), nullptr);
        Frame();
        p->power = power;
        Frames(7);
        ASSERT_EQ(Bits().size(), 2u);
    }
    // One frame as the game runs it: input, a fresh collision index and layers, the Moves of the three
    // groups, and the finished tasks dropped.
    void Frame(int dx = 0, int dy = 0, bool k0 = false, bool k1 = false) {
        Input(dx, dy, k0, k1);
        // Bodies register afresh in each Move, so rectangles left from the frame before would stay
        // at old places beside the new ones. The finished tasks go last, so a test that looks
        // after Frame sees no task that ended during it.
        State().hitIndex.Clear();
        Tasks().ClearLayers();
        Tasks().MoveAll(Context());
        Tasks().RemoveFinished();
    }
    void Frames(int n, bool k0 = false) {
        for (int i = 0; i < n; ++i) Frame(0, 0, k0);
    }
    std::vector<CPlayerBit*> Bits() { return Made<CPlayerBit>(2); }
    // A true `side` means the left bit. With her at x 400 it flies at 336 and the right one at
    // 464, 64 to either side. The result is null once the bits are gone.
    CPlayerBit* Left() {
        for (CPlayerBit* b : Bits())
            if (b->side) return b;
        return nullptr;
    }
    CPlayerBit* Right() {
        for (CPlayerBit* b : Bits())
            if (!b->side) return b;
        return nullptr;
    }
    // The group's handle owns the task from here on. The returned pointer is borrowed and must not
    // be followed after the task has finished and been removed.
    template <class T> T* Add(T* task, int group) {
        AddTask(CSharedHandle<CTask>(task), group);
        return task;
    }
    bool SoundQueued(int index) {
        for (const auto& r : se.Queue())
            if (r.index == index) return true;
        return false;
    }
    // Empties the scene and the sound queue between the cases of a table.
    void Fresh() {
        // The handle goes first, so that clearing the groups drops the last reference to the
        // character. p is left as it was and may be read again only after the next Make.
        handle.Release();
        Tasks().ClearLayers();
        Tasks().ClearGroups();
        se.Clear();
        // Sixteen names, numbered 0 to 15, go back in after the Clear, a range that covers index
        // 13, the release sound the charge tests look for.
        for (int i = 0; i < 16; ++i) se.Load("se/missing" + std::to_string(i) + ".wav", nullptr);
        State().eventQueue.clear();
        // One case of a table may end with collisions off or with the orbit phase advanced, and
        // either would change the outcome of the next case.
        State().collisionEnabled = true;
        State().specialValue = 0;
        ResetPlayerHistory(400, 400);
    }

    CSharedHandle<CTask> handle;
    CBitCharacter* p = nullptr;
};

// ---- the factory and the start ----

TEST_F(LomvaNevuTest, TheFactoryMakesLomvaAndNevuWhoseStartMakesTheirTwoBits) {
    struct Case {
        int index;
        const char* texture;
        int mode;
        int leftAngle, rightAngle;
        int specialAfter; // the game state's orbit phase after the start, 1234 before it
    };
    const Case cases[] = {
        {4, "tex/msLomva.cz2", 0, 0xF000, 0x1000, 1234},
        {5, "tex/msNevu.cz2", 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Fresh();
        ASSERT_TRUE(Write(c.texture, tk::QrPortrait(c.index)));
        // 1234 is a mark: it survives Lomva's start and is replaced by 0 in Nevu's, which shows
        // that only her start resets the orbit phase.
        State().specialValue = 1234;
        ResetPlayerHistory(7, 7);
        ASSERT_NE(Make(c.index), nullptr);
        Frame();
        EXPECT_NE(p->texture.Get(), nullptr);
        EXPECT_EQ(State().specialValue, c.specialAfter);
        // The history starts at her place (the frame's own entry is pushed before she has moved).
        int at[2];
        // Entry 59 lies far behind the single frame that has run, so it can read 400 instead of
        // the 7 set above only if the start filled the history back to that depth.
        GetPlayerHistory(at, 59);
        EXPECT_EQ(at[0], 400);
        EXPECT_EQ(at[1], 400);
        const std::vector<CPlayerBit*> bits = Bits();
        ASSERT_EQ(bits.size(), 2u);
        EXPECT_TRUE(bits[0]->side);
        EXPECT_FALSE(bits[1]->side);
        // A full turn is 0x10000, so 0xF000 is −0x1000: Lomva's bits lean by the same angle to
        // opposite sides, while Nevu's have no lean.
        EXPECT_EQ(bits[0]->baseAngle, c.leftAngle);
        EXPECT_EQ(bits[1]->baseAngle, c.rightAngle);
        for (CPlayerBit* b : bits) {
            EXPECT_EQ(b->mode, c.mode);
            EXPECT_EQ(b->state, 1) << "loaded, and waiting for power";
            EXPECT_EQ(b->trail.size(), 10u);
            EXPECT_EQ(b->kind, 0);
            EXPECT_FALSE(InLayer(b, 2));
        }
        Frames(30);
        EXPECT_EQ(Bits().size(), 2u) << "made once";
        for (CPlayerBit* b : Bits()) EXPECT_EQ(b->state, 1) << "invisible at power 0";
    }
}

// ---- Lomva: charge, release, dash ----

TEST_F(LomvaNevuTest, AtPowerOneThePressFiresTheBitsThenSixtyFramesChargeAndTheReleaseDashes) {
    Start(4, 1);
    CPlayerBit* left = Left();
    CPlayerBit* right = Right();
    EXPECT_EQ(left->state, 2);
    EXPECT_EQ(left->x, 336.0f);
    EXPECT_EQ(left->y, 400.0f);
    EXPECT_EQ(right->x, 464.0f);
    EXPECT_TRUE(InLayer(left, 2));
    // One body under each bit, out of their reach while they fly beside her.
    Body* a = Add(new Body(336, 430), 1);
    Body* b = Add(new Body(464, 430), 1);

    // (angle, damage) of every bit shot, as it is made (they leave the field before the hold ends, so a later
    // shot may take an earlier one's memory: they are told apart by their serials).
    std::set<uint64_t> seen;
    std::vector<std::pair<int, int>> shots;
    // At power 1 the charge gains 1 a held frame, so it reads 59 and 60 at frames 59 and 60. The
    // ten frames after that show that it stops at 60 instead of growing on.
    for (int f = 1; f <= 70; ++f) {
        Frame(0, 0, true);
        for (CBitShot* s : Made<CBitShot>(2))
            if (seen.insert(s->Serial()).second) shots.push_back({s->angle, s->damage});
        if (f == 59) {
            EXPECT_EQ(left->charge, 59);
        }
        if (f == 60) {
            EXPECT_EQ(left->charge, 60);
        }
    }
    EXPECT_EQ(shots, (std::vector<std::pair<int, int>>{{0xF000, 150}, {0x1000, 150}}))
        << "only the press's shot is made below charge 5";
    EXPECT_EQ(left->charge, 60);
    EXPECT_FALSE(SoundQueued(13));

    // The frame of the release only prepares the dash: charge 60 grows by half to 90, the trail
    // gets ten entries and the target is chosen. The bits have not moved yet, which is why the
    // left one is at 415, just 15 below its start, after the following frame.
    Frame();
    ASSERT_TRUE(SoundQueued(13));
    for (const auto& r : se.Queue()) {
        if (r.index == 13) {
            EXPECT_EQ(r.mode, 1);
        }
    }
    for (CPlayerBit* bit : {left, right}) {
        EXPECT_EQ(bit->state, 3);
        EXPECT_EQ(bit->charge, 90);
        EXPECT_EQ(bit->trail.size(), 10u);
    }
    // The left bit at (336, 400) is 30 away from a and about 131 from b, and the right bit the
    // other way round, so the two pick different targets.
    EXPECT_EQ(left->target, a);
    EXPECT_EQ(right->target, b);

    int dashing = 0;
    Frame();
    EXPECT_EQ(left->vy, 15.0f) << "at most 15 a frame";
    EXPECT_EQ(left->y, 415.0f);
    // The first dash frame has already run, so 46 frames pass in state 3 or leave it, and 45 of
    // them hit: 90 / 2 = 45. The bound of 100 ends the loop if the bit does not leave the dash.
    while (left->state == 3 && dashing < 100) {
        ++dashing;
        Frame();
    }
    EXPECT_EQ(dashing, 45) << "charge 90, 2 a frame";
    EXPECT_EQ(a->Hits(20), 45);
    EXPECT_EQ(b->Hits(20), 45);
    EXPECT_EQ(a->damageCalls.size(), 45u);
    EXPECT_EQ(left->state, 4);
    // State 4 is the flight back to her. On arrival the trail shrinks from ten entries to one and
    // the charge is 0, so the next hold starts from nothing.
    Frames(2);
    EXPECT_EQ(left->state, 2) << "back beside her";
    EXPECT_EQ(left->x, 336.0f);
    EXPECT_EQ(left->y, 400.0f);
    EXPECT_EQ(left->trail.size(), 1u);
    EXPECT_EQ(left->charge, 0);
}

TEST_F(LomvaNevuTest, TheChargeReachesSixtySoonerWithPowerAndGrowsByHalfOnRelease) {
    struct Case {
        int power, framesTo60, top, released;
    };
    // The gain a frame equals the power, so 60 takes 60, 30 or 20 frames. The ceiling is 60 ×
    // power, and the release multiplies by 1.5: power 3 stops at 180 and leaves with 270.
    const Case cases[] = {{1, 60, 60, 90}, {2, 30, 120, 180}, {3, 20, 180, 270}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.power);
        Fresh();
        Start(4, c.power);
        // Without a body to chase, the release would clear the charge and the grown value could
        // not be read.
        Add(new Body(700, 100), 1);
        CPlayerBit* left = Left();
        Frames(c.framesTo60 - 1, true);
        EXPECT_LT(left->charge, 60);
        Frame(0, 0, true);
        EXPECT_EQ(left->charge, 60);
        // A hundred more frames are enough for each row to reach its ceiling: at power 3 the way
        // from 60 to 180 takes 40, at power 2 from 60 to 120 it takes 30.
        Frames(100, true);
        EXPECT_EQ(left->charge, c.top);
        Frame();
        EXPECT_EQ(left->state, 3);
        EXPECT_EQ(left->charge, c.released);
    }
}

TEST_F(LomvaNevuTest, AReleaseBelowSixtyOrWithNothingToChaseOnlyClearsTheCharge) {
    struct Case {
        const char* name;
        int held;
        bool enemy;
        bool collisionsAtRelease;
        bool sound;
    };
    // The sound depends on the charge alone: with 60 reached it plays even when no target is found
    // and the bits stay beside her. At 59 there is neither sound nor dash.
    const Case cases[] = {
        {"below 60", 59, true, true, false},
        {"no enemy", 60, false, true, true},
        {"collisions off", 60, true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Start(4, 1);
        if (c.enemy) Add(new Body(700, 100), 1);
        Frames(c.held, true);
        // Switched just before the release, so the hold itself ran with collisions on and the
        // charge reached its value as usual.
        State().collisionEnabled = c.collisionsAtRelease;
        Frame();
        for (CPlayerBit* b : Bits()) {
            EXPECT_EQ(b->state, 2);
            EXPECT_EQ(b->charge, 0);
            EXPECT_EQ(b->trail.size(), 1u);
        }
        EXPECT_EQ(SoundQueued(13), c.sound);
    }
}

TEST_F(LomvaNevuTest, ADestroyedTargetIsReplacedByTheNearestOneWithoutAReturn) {
    Start(4, 1);
    // Two contacts of 20 use up its 40 hit points, so it goes early in the twenty frames recorded
    // below. The other body, about 139 from the left bit's starting place, is then the one left to
    // chase.
    Body* near = Add(new Body(336, 430, 40), 1);
    Body* other = Add(new Body(200, 430), 1);
    Frames(60, true);
    Frame();
    CPlayerBit* left = Left();
    ASSERT_EQ(left->target, near);
    // One entry a frame, so even a single frame spent in the return state 4 would show up in the
    // count.
    std::vector<int> states;
    for (int f = 0; f < 20; ++f) {
        Frame();
        states.push_back(left->state);
    }
    EXPECT_FALSE(Tasks().Contains(near, 1)) << "destroyed";
    EXPECT_EQ(std::count(states.begin(), states.end(), 4), 0) << "no return in between";
    EXPECT_EQ(left->target, other);
    EXPECT_GT(other->Hits(20), 0);
}

TEST_F(LomvaNevuTest, AHitToPowerZeroGroundsFlyingBitsAtOnceButADashFinishesItsReturnFirst) {
    struct Case {
        const char* name;
        bool dashing;
        std::vector<int> states; // the left bit's states from the hit on, repeats dropped
    };
    // The dashing bit runs its charge down, flies back and is beside her for a moment before it is
    // grounded. Hence 3, 4, 2, 1 and not a jump from 3 to 1.
    const Case cases[] = {
        {"flying", false, {2, 1}},
        {"dashing", true, {3, 4, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fresh();
        Start(4, 1);
        if (c.dashing) {
            Add(new Body(700, 100), 1);
            Frames(60, true);
            Frame();
            ASSERT_EQ(Left()->state, 3);
        }
        PushGameEvent(2);
        Frame();
        EXPECT_EQ(p->power, 0);
        std::vector<int> seen;
        // The record begins after the frame of the hit, in which a flying bit still reads state 2.
        // 150 frames leave room for the whole dash, 90 / 2 = 45 frames of charge, and the way
        // back.
        for (int f = 0; f < 150; ++f) {
            if (seen.empty() || seen.back() != Left()->state) seen.push_back(Left()->state);
            Frame();
        }
        if (seen.back() != Left()->state) seen.push_back(Left()->state);
        EXPECT_EQ(seen, c.states);
        EXPECT_FALSE(InLayer(Left(), 2)) << "not drawn while waiting for power";
    }
}

TEST_F(LomvaNevuTest, ATargetWhoseMemoryANewTaskTakesAtOnceIsNotChased) {
    Start(4, 1);
    // 150 above the left bit, against 236 to the other body, so this one is chosen first.
    auto* first = Add(new PooledBody(336, 250), 1);
    Body* other = Add(new Body(100, 400), 1);
    Frames(60, true);
    Frame();
    CPlayerBit* left = Left();
    ASSERT_EQ(left->target, first);
    Frame();

    // The target ends and goes; a new body is made at once, far away, and lands at its address.
    first->finished = true;
    // Removed by hand, outside Frame, so no bit moves between the end of the old body and the
    // birth of the new one. The bit gets no chance to see an empty address: the pointer still
    // matches, and the task's serial is what differs.
    Tasks().RemoveFinished();
    auto* reborn = Add(new PooledBody(700, 100), 1);
    ASSERT_EQ(static_cast<CTask*>(reborn), left->target) << "the case reuses the memory";
    Frame();
    EXPECT_EQ(left->target, other) << "the nearest body, not the new task at the old address";
    Frames(20);
    EXPECT_EQ(reborn->Hits(20), 0);
    EXPECT_GT(other->Hits(20), 0);
}

TEST_F(LomvaNevuTest, TheNearestBodyIsTheTargetAmongWholeBodyRectanglesWhoseOwnersKnowTheirPlace) {
    struct Placed {
        float x, y;
        int id;
        bool knowsPlace;
    };
    struct Case {
        const char* name;
        std::vector<Placed> placed;
        bool collisions;
        int found; // index into placed, -1 for none
    };
    // Distances are from (400, 300). In the first row 50 beats 200; in the second a rectangle 50
    // away loses to one about 361 away because of its id. In the tie both lie 100 away, and the
    // one at x 300 is expected although it is registered second.
    const Case cases[] = {
        {"nearest", {{600, 300, kBody, true}, {450, 300, kBody, true}}, true, 1},
        {"other ids are not bodies", {{450, 300, 3, true}, {700, 500, kBody, true}}, true, 1},
        {"only other ids", {{450, 300, 3, true}}, true, -1},
        {"the first of equal distances", {{500, 300, kBody, true}, {300, 300, kBody, true}}, true, 1},
        {"owners without a place are passed over",
         {{420, 300, kBody, false}, {600, 300, kBody, true}},
         true,
         1},
        {"collisions off", {{450, 300, kBody, true}}, false, -1},
        {"empty field", {}, true, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPlayerBit bit(true, 0, 0);
        bit.x = 400.0f;
        bit.y = 300.0f;
        State().collisionEnabled = c.collisions;
        State().hitIndex.Clear();
        // Keeps the owners alive while FindTarget asks them for their places.
        std::vector<std::unique_ptr<qract::FakeTarget>> owners;
        for (const Placed& pl : c.placed) {
            owners.push_back(pl.knowsPlace ? std::make_unique<Body>(pl.x, pl.y)
                                           : std::make_unique<qract::FakeTarget>());
            const int ix = int(pl.x), iy = int(pl.y);
            // Registered here and not through Body::Move, so that each row can choose the id and
            // an owner that cannot tell its position still has a rectangle.
            State().hitIndex.AddRect(RECT{ix - 16, iy - 16, ix + 16, iy + 16}, owners.back().get(), pl.id);
        }
        EXPECT_EQ(bit.FindTarget(), c.found >= 0);
        EXPECT_EQ(bit.target, c.found >= 0 ? owners[size_t(c.found)].get() : nullptr);
        if (c.found >= 0) {
            EXPECT_EQ(bit.targetSerial, owners[size_t(c.found)]->Serial());
        }
    }
}

TEST_F(LomvaNevuTest, LomvasBitsFireWithEveryPressAndNevusNever) {
    struct Case {
        int index;
        size_t shots;
    };
    // Four presses times two bits make eight shots. Three held frames keep the charge at 3, below
    // the 5 up to which only the press itself fires.
    const Case cases[] = {{4, 8}, {5, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Fresh();
        Start(c.index, 1);
        std::set<uint64_t> made; // serials: a shot gone may leave its memory to the next
        // Four taps: each release is below charge 60 and clears it, so every press counts again.
        for (int tap = 0; tap < 4; ++tap) {
            for (int f = 0; f < 3; ++f) {
                Frame(0, 0, true);
                for (CBitShot* s : Made<CBitShot>(2)) made.insert(s->Serial());
            }
            Frames(3);
        }
        EXPECT_EQ(made.size(), c.shots);
    }
}

// ---- Nevu: the orbit ----

TEST_F(LomvaNevuTest, NevusBitsCircleAfterSixtyHeldFramesFasterWithPowerHittingOnceAFrame) {
    for (int power = 1; power <= 3; ++power) {
        SCOPED_TRACE(power);
        Fresh();
        ASSERT_NE(Make(5), nullptr);
        Frame();
        p->power = power;
        // The phase gains 2 a frame and the angle is 512 × power × phase, hence 1024 × power ×
        // powered below. The seven frames before the hold count too: the first circling frame at
        // power 1 is number 67, and 68608 & 0xFFFF = 3072.
        int powered = 0; // frames in which her phase moved on by 2
        for (int f = 0; f < 7; ++f, ++powered) Frame();
        // A body over the lower part of the field, registered twice; her shots fly up and never reach it.
        Body* low = Add(new Body(400, 500), 1);
        low->rects = {{RECT{0, 430, 800, 600}, kBody}, {RECT{0, 430, 800, 600}, 3}};
        // Unlike Lomva's charge, this one takes sixty held frames at each of the three powers;
        // power changes the speed of the circle instead. At power 1 a turn takes 64 frames, at
        // power 2 it takes 32.
        for (int f = 1; f <= 59; ++f, ++powered) Frame(0, 0, true);
        EXPECT_EQ(Left()->x, 336.0f) << "not yet";
        EXPECT_TRUE(low->damageCalls.empty());

        int hitFrames = 0;
        for (int f = 0; f < 80; ++f) {
            const size_t before = low->damageCalls.size();
            Frame(0, 0, true);
            ++powered;
            const int a = (1024 * power * powered) & 0xFFFF;
            EXPECT_FLOAT_EQ(Left()->x, float(400 - 96 * AngleCos(a)));
            EXPECT_FLOAT_EQ(Left()->y, float(400 - 96 * AngleSin(a)));
            EXPECT_FLOAT_EQ(Right()->x, float(400 + 96 * AngleCos(a)));
            EXPECT_EQ(Left()->charge, 60);
            size_t reaching = 0;
            // A bit reaches 8 below its centre, so it touches the body from y 422 on. The bits are
            // opposite each other around y 400, so at most one of them is that low in a frame.
            for (CPlayerBit* b : Bits()) reaching += TruncToInt(b->y) + 8 >= 430;
            EXPECT_EQ(low->damageCalls.size() - before, reaching) << "one hit a bit, whatever overlaps";
            hitFrames += reaching > 0;
        }
        EXPECT_GT(hitFrames, 10);
        for (const auto& [id, amount] : low->damageCalls) {
            EXPECT_TRUE(id == kBody || id == 3) << id;
            EXPECT_EQ(amount, 100);
        }
        // Nevu's release has no dash: the bit is back at its place beside her in the same frame.
        Frame();
        EXPECT_EQ(Left()->charge, 0) << "let go";
        EXPECT_EQ(Left()->x, 336.0f);
    }
}

TEST_F(LomvaNevuTest, NevusPhaseStaysWithinSixteenBitsAndTheOrbitAngleHoldsAtPreviewPowers) {
    Start(5, 1);
    // 0xFFFE + 2 is 0x10000, which wraps to 0 in 16 bits.
    State().specialValue = 0xFFFE;
    Frame();
    EXPECT_EQ(State().specialValue, 0);

    // A bit on its own at the ninth power, the phase at its top: the angle is taken in 64 bits.
    CPlayerBit bit(false, 1, 0);
    Tasks().ClearGroups();
    // The first Move loads the bit. The second, with power and lives set by hand, wakes it into
    // state 2; without power it would stay in state 1.
    bit.Move(Context());
    State().playerPower = 9;
    State().playerLives = 3;
    bit.Move(Context());
    ASSERT_EQ(bit.state, 2);
    State().playerFlags = 4;
    State().specialValue = 0xFFFF;
    // With flag 4, fire held, the next Move takes the charge to 60 and places the bit on the
    // circle at once.
    bit.charge = 59;
    bit.Move(Context());
    // 9 × 512 × 65535 = 301985280, whose low 16 bits are 0xEE00.
    const int a = int((int64_t(9) * 512 * 0xFFFF) & 0xFFFF);
    int anchor[2];
    GetPlayerHistory(anchor, 5);
    EXPECT_FLOAT_EQ(bit.x, float(anchor[0] + 96 * AngleCos(a)));
    EXPECT_FLOAT_EQ(bit.y, float(anchor[1] + 96 * AngleSin(a)));
}

// ---- the bit's shot ----

TEST_F(LomvaNevuTest, ABitShotFliesEightAFrameAndEndsOnItsFirstHitOrAtTheEdge) {
    CBitShot s(300, 300, 8.0f, 0x4000, 150);
    EXPECT_EQ(s.kind, 2);
    // The first Move only sets the shot up, so x is still 300; flying starts with the second. y is
    // compared with a tolerance because the cosine of a quarter turn need not come out as exactly
    // 0.
    s.Move(Context());
    EXPECT_EQ(s.state, 1);
    EXPECT_EQ(s.x, 300.0f);
    EXPECT_EQ(s.uv[0], 21 / 256.0f);
    EXPECT_EQ(s.uv[3], 119 / 256.0f);
    s.Move(Context());
    EXPECT_FLOAT_EQ(s.x, 308.0f);
    EXPECT_NEAR(s.y, 300.0f, 1e-4);
    EXPECT_TRUE(InLayer(&s, 4));
    // A quarter turn: (px, py) becomes (-py, px).
    const float plain[8] = {-6, -40, 5, -40, -6, -3, 5, -3};
    for (int i = 0; i < 8; i += 2) {
        EXPECT_NEAR(s.corners[i], -plain[i + 1], 1e-4);
        EXPECT_NEAR(s.corners[i + 1], plain[i], 1e-4);
    }

    qract::FakeTarget t;
    State().hitIndex.Clear();
    State().hitIndex.AddRect(RECT{310, 290, 330, 310}, &t, 7);
    // The Move before put the shot into layer 4. Without clearing, the check that a shot is not
    // drawn in the frame of its hit would find that older entry.
    Tasks().ClearLayers();
    s.Move(Context());
    ASSERT_EQ(t.damageCalls.size(), 1u);
    EXPECT_EQ(t.damageCalls[0], (std::pair<int, int>{7, 150}));
    EXPECT_TRUE(s.finished);
    EXPECT_FALSE(InLayer(&s, 4));

    // The second Move takes it to 803, past the right side of the 800-wide field.
    CBitShot edge(795, 300, 8.0f, 0x4000, 150);
    edge.Move(Context());
    edge.Move(Context());
    EXPECT_TRUE(edge.finished);
}

// ---- trail, animation and draw ----

TEST_F(LomvaNevuTest, TheLeftBitsFramesStepForwardsTheRightBitsBackwardsFasterWhileCharged) {
    struct Case {
        bool side;
        int charge;
        std::vector<int> frames; // after each of 12 steps
    };
    // A frame lasts six steps uncharged and three when charged, but the first change comes at the
    // sixth step in either case. There are eight frames, so the right bit steps back from 0 to 7.
    const Case cases[] = {
        {true, 0, {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 2}},
        {false, 0, {0, 0, 0, 0, 0, 7, 7, 7, 7, 7, 7, 6}},
        {true, 1, {0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3}},
    };
    for (const Case& c : cases) {
        CPlayerBit bit(c.side, 0, 0);
        bit.charge = c.charge;
        bit.trail.resize(1);
        std::vector<int> got;
        for (int i = 0; i < 12; ++i) {
            bit.UpdateTrail();
            got.push_back(bit.frame);
        }
        EXPECT_EQ(got, c.frames);
        EXPECT_EQ(bit.trail.size(), 1u);
    }
    // Frames 5 to 7 show records 4, 3 and 2 mirrored.
    CPlayerBit bit(true, 0, 0);
    bit.trail.resize(1);
    bit.frame = 4;
    // A timer at 0 makes the next UpdateTrail change the frame, here from 4 to 5.
    bit.frameTimer = 0;
    bit.UpdateTrail();
    ASSERT_EQ(bit.frame, 5);
    // The left u is larger than the right one, which is what mirrors the picture: 243 − 211 = 32
    // texels wide.
    EXPECT_EQ(bit.uv[0], 243 / 256.0f);
    EXPECT_EQ(bit.uv[2], 211 / 256.0f);
    EXPECT_EQ(bit.uv[1], 53 / 256.0f);
    // Record 4: 32 × 50 texels in a 72 × 72 cell anchored at (21, 8).
    EXPECT_FLOAT_EQ(bit.corners[0], -15.0f);
    // The offsets count from the middle of the cell: 8 − 36 = −28 for the top and 21 − 36 = −15
    // for the left side; adding 32 and 50 gives 17 and 22.
    EXPECT_FLOAT_EQ(bit.corners[1], -28.0f);
    EXPECT_FLOAT_EQ(bit.corners[6], 17.0f);
    EXPECT_FLOAT_EQ(bit.corners[7], 22.0f);
}

TEST_F(LomvaNevuTest, TheBitDrawsWhiteRedWhenChargedAndTenFadingCopiesWhileDashing) {
    ASSERT_TRUE(Write("tex/msCommon.cz2", tk::QrMessageCommon()));
    Start(4, 1);
    Add(new Body(700, 100), 1);
    CPlayerBit* left = Left();
    // Returns the colour of the first vertex of each quad drawn by this one Draw. The start is
    // kept as an index, since the log grows during the call.
    const auto colours = [&]() {
        const size_t first = recorder->Calls().size();
        left->Draw(Context()->GetDevice());
        std::vector<uint32_t> out;
        for (size_t i = first; i < recorder->Calls().size(); ++i)
            if (recorder->Calls()[i].kind == plat::d3d::RecordingDevice::kDraw)
                out.push_back(VerticesOf(recorder->Calls()[i])[0].diffuse);
        return out;
    };
    EXPECT_EQ(colours(), std::vector<uint32_t>{0xFFFFFFFFu});
    const plat::d3d::RecordingDevice::Call* last = LastDraw();
    ASSERT_NE(last, nullptr);
    EXPECT_FLOAT_EQ(VerticesOf(*last)[0].x, left->x + left->corners[0] - 0.5f);
    EXPECT_FLOAT_EQ(VerticesOf(*last)[0].y, left->y + left->corners[1] - 0.5f);
    Frames(60, true);
    EXPECT_EQ(colours(), std::vector<uint32_t>{0xFFFF6464u});
    Frame();
    Frames(5);
    ASSERT_EQ(left->state, 3);
    std::vector<uint32_t> fading;
    // Ten alphas from 55 to 235 in steps of 20, one for each trail entry, with the oldest the
    // faintest.
    for (uint32_t a = 55; a <= 235; a += 20) fading.push_back(a << 24 | 0xFFFFFFu);
    EXPECT_EQ(colours(), fading);
    // Oldest first: the last quad is at the bit's own place.
    EXPECT_FLOAT_EQ(VerticesOf(*LastDraw())[0].x, left->x + left->corners[0] - 0.5f);

    left->texture.Release();
    EXPECT_TRUE(colours().empty()) << "nothing without the texture";
}

// ---- the previews ----

TEST_F(LomvaNevuTest, ThePreviewsFlyTheBitsBesideHerWithoutEverHoldingFire) {
    struct Case {
        int index;
        int cycle;
        int step; // power = step × (counter / 120)
        bool publishesShots;
    };
    // The counter divided by 120 steps through 0 and 1 for Lomva, giving powers 0 and 2, and
    // through 0 to 3 for Nevu, giving 0, 3, 6 and 9. The ten extra frames carry the preview past
    // the end of its cycle.
    const Case cases[] = {{4, 240, 2, true}, {5, 480, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        Fresh();
        ASSERT_NE(Make(c.index, true), nullptr);
        bool flag2 = false;
        int maxPower = 0;
        for (int f = 0; f < c.cycle + 10; ++f) {
            // Fire is held in the input throughout, so the checks show that a preview ignores it:
            // no flag 4, no charge and no shot.
            Frame(0, 0, true);
            EXPECT_EQ(State().playerFlags & 4, 0);
            flag2 = flag2 || (State().playerFlags & 2);
            if (f > 0) {
                EXPECT_EQ(p->power, c.step * (p->previewCounter / 120)) << f;
            }
            maxPower = std::max(maxPower, p->power);
            // By now the counter has passed 120 and the bits are awake. They stand 64 to either
            // side of her preview place at x 150.
            if (f == 130) {
                EXPECT_EQ(Left()->state, 2);
                EXPECT_EQ(Left()->x, 86.0f);
                EXPECT_EQ(Right()->x, 214.0f);
                EXPECT_EQ(Left()->y, 400.0f);
            }
            for (CPlayerBit* b : Bits()) EXPECT_EQ(b->charge, 0);
            EXPECT_TRUE(Made<CBitShot>(2).empty());
        }
        EXPECT_EQ(p->x, 150.0f);
        EXPECT_EQ(p->y, 400.0f);
        EXPECT_EQ(maxPower, c.index == 4 ? 2 : 9);
        EXPECT_EQ(flag2, c.publishesShots);
        EXPECT_EQ(State().specialValue, 0);
    }
}

// ---- the end ----

TEST_F(LomvaNevuTest, TheBitsEndWithThePlayOrWithTheirCharacter) {
    for (const bool released : {false, true}) {
        SCOPED_TRACE(released ? "character released" : "no lives left");
        Fresh();
        Start(4, 1);
        if (released) {
            // Both references must go, the fixture's and the group's, before the character is
            // really destroyed.
            handle.Release();
            Tasks().groups[0].clear();
        } else {
            p->lives = -1;
        }
        // One frame is enough: the bits notice the end in their own Move, and the same Frame then
        // drops them as finished.
        Frame();
        EXPECT_TRUE(Bits().empty());
    }
}

// ---- the demonstrations ----

// Each script played as the game plays a demonstration, with an item's event at three fixed frames for the
// power: Lomva's bits dash and Nevu's circle, and enemies fall.
TEST(BitDemonstrations, LomvasBitsDashAndNevusCircleInTheirDemonstrations) {
    for (int character : {4, 5}) {
        SCOPED_TRACE(character);
        qrtest::FrameDriver d;
        ASSERT_TRUE(d.Write("data/corps.bin", tk::QrDemoFormation()));
        ASSERT_TRUE(d.Write(DemoFiles[character], tk::QrDemoReplay(character)));
        d.StartDemonstration(character);
        ASSERT_TRUE(d.State().playback);
        EXPECT_EQ(d.State().character, character);
        int dashing = 0, circling = 0, frames = 0, topPower = 0;
        for (; frames < 12000 && d.State().playback; ++frames) {
            // Three item events raise the power to the 3 expected below.
            if (frames == 300 || frames == 500 || frames == 700) PushGameEvent(1);
            d.Step();
            topPower = std::max(topPower, d.State().playerPower);
            for (auto& h : d.Tasks().groups[2])
                if (auto* b = dynamic_cast<CPlayerBit*>(h.Get())) {
                    // Both counters add up bit by bit, so a frame in which both bits dash counts
                    // as two.
                    dashing += b->state == 3;
                    circling += b->mode == 1 && b->charge == 60;
                }
        }
        EXPECT_FALSE(d.State().playback) << "the demonstration ends";
        EXPECT_GT(frames, 2400);
        EXPECT_EQ(topPower, 3);
        EXPECT_GT(d.State().score, 0);
        if (character == 4) {
            EXPECT_GT(dashing, 200);
        } else {
            EXPECT_GT(circling, 1000);
        }
    }
}

} // namespace
