// Character select: the cursor over the unlocked characters, the slots and their voices, the banner's
// fade, the preview window and its viewport, the confirmation and the portraits.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <set>
#include <string>

#include "minigame/actors/player.h"
#include "minigame/actors/stage_task.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/framework/angle.h"
#include "minigame/framework/cz20.h"
#include "minigame/game/char_select.h"
#include "minigame/game/tests/frame_driver.h"
#include "demo/quillrun/quillrun_demo.h"

namespace {

using RD = plat::d3d::RecordingDevice;
namespace d3d = plat::d3d;

// Writes the painted pictures into the test's folder and unlocks all ten characters, so a test
// that needs locked ones narrows the set itself. The helpers drive the scene one frame at a time
// and pick out the tasks it made by their type.
class CharSelectTest : public qract::ActorTest {
  protected:
    void SetUp() override {
        ActorTest::SetUp();
        for (const auto& [name, bytes] : Files()) ASSERT_TRUE(Write(name, bytes));
        Unlock({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    }
    void TearDown() override {
        // The handle lets go of the scene before the base class takes down what the scene was
        // running in.
        scene.Release();
        ActorTest::TearDown();
    }

    // The sheet and the portraits, painted once for every test.
    static const tk::QrFiles& Files() {
        static const tk::QrFiles files = [] {
            tk::QrFiles f;
            tk::AddQrSelectFiles(f);
            return f;
        }();
        return files;
    }
    // A fresh scene, state and players for the next case of a table.
    void Fresh() {
        // The scene handle goes first, so no task outlives the manager and the game state that are
        // destroyed next.
        scene.Release();
        CTaskManager::DestroyInstance();
        CGameState::DestroyInstance();
        voice.Clear();
        for (int i = 0; i < 32; ++i) voice.Load("voice/missing" + std::to_string(i) + ".ogg");
        se.Clear();
        for (int i = 0; i < 16; ++i) se.Load("se/missing" + std::to_string(i) + ".wav", nullptr);
        CGameState& s = State();
        // A new game state starts without a sound effect player, so the fixture's players have to
        // be connected again before a scene runs.
        s.sePlayer = &se;
        s.voicePlayer = &voice;
        SetTimeLimit(3);
        ResetPlayerHistory(400, 400);
        Unlock({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    }
    void Unlock(std::initializer_list<int> characters) {
        // The flags are cleared first, so the set afterwards is exactly the one given. The indexes
        // must lie in 0..9.
        std::fill(State().unlocked, State().unlocked + 10, false);
        for (int c : characters) State().unlocked[c] = true;
    }
    // One frame of the game loop: the input, every group's Move, every layer's Draw, the finished dropped.
    void Frame(int dy = 0, bool k0 = false, bool k1 = false) {
        Input(0, dy, k0, k1);
        // The layers are emptied before the moves, because tasks enter their layers anew in each
        // frame and would otherwise be drawn from old entries as well. Finished tasks are dropped
        // last, after the drawing, when no layer is walked any more.
        Tasks().ClearLayers();
        Tasks().MoveAll(Context());
        Tasks().DrawAll(Context()->GetDevice());
        Tasks().RemoveFinished();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    // A direction for one frame, then a frame at rest (the repeat filter starts again).
    void Tap(int dy) {
        Frame(dy);
        Frame();
    }
    CCharSelectTask* Start() {
        // The fixture keeps its own reference, so the returned pointer stays usable after the
        // scene has finished and the manager has dropped it. The confirmation tests read its
        // finished flag at exactly that point. Two frames are run so that the cursor, the slots
        // and the other tasks are in place.
        scene = CSharedHandle<CTask>(new CCharSelectTask);
        AddTask(scene, 0);
        Frames(2);
        return static_cast<CCharSelectTask*>(scene.Get());
    }
    // The pointers are borrowed from the group, so one must not be used after its task has been
    // removed, unless a handle elsewhere still holds it.
    template <class T> std::vector<T*> Made(int group) {
        std::vector<T*> out;
        for (auto& h : Tasks().groups[group])
            if (T* t = dynamic_cast<T*>(h.Get())) out.push_back(t);
        return out;
    }
    CCharSlot* Slot(int c) {
        for (CCharSlot* s : Made<CCharSlot>(0))
            if (s->character == c) return s;
        return nullptr;
    }
    bool Queued(int index, int priority) {
        for (const VoiceRequest& r : voice.Queue())
            if (r.index == index && r.priority == priority) return true;
        return false;
    }
    // The results point into the recorder's log and are only good until the log is cleared or
    // grows, so they are read before the next frame.
    std::vector<const RD::Call*> Calls(RD::Kind kind) {
        std::vector<const RD::Call*> out;
        for (const auto& c : recorder->Calls())
            if (c.kind == kind) out.push_back(&c);
        return out;
    }

    CSharedHandle<CTask> scene;
};

// ---- the cursor ----

TEST_F(CharSelectTest, TheCursorSkipsLockedCharactersBothWaysAndWraps) {
    struct Case {
        std::vector<int> unlocked;
        int start;
        std::vector<int> taps; // +1 down, -1 up
        std::vector<int> cursors;
    };
    // In the second row, with 0, 3 and 7 open, three taps down give 3, 7 and then 0 by wrapping,
    // and three taps up give 7, 3 and 0. With only character 0 open, a full turn ends where it
    // began.
    const Case cases[] = {
        {{0}, 0, {1, 1, -1, -1}, {0, 0, 0, 0}},
        {{0, 3, 7}, 0, {1, 1, 1, -1, -1, -1}, {3, 7, 0, 7, 3, 0}},
        {{0, 9}, 9, {1, -1, -1}, {0, 9, 0}},
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 8, {1, 1, -1}, {9, 0, 9}},
    };
    for (const Case& c : cases) {
        Fresh();
        // This does the work of Unlock, which takes an initializer list and so cannot be given the
        // case's vector.
        std::fill(State().unlocked, State().unlocked + 10, false);
        for (int u : c.unlocked) State().unlocked[u] = true;
        // The choice must be made before the scene starts, since the scene takes its first cursor
        // from it.
        SetSelectedCharacter(c.start);
        CCharSelectTask* t = Start();
        EXPECT_EQ(t->cursor, c.start);
        for (size_t i = 0; i < c.taps.size(); ++i) {
            Tap(c.taps[i]);
            EXPECT_EQ(t->cursor, c.cursors[i]) << "start " << c.start << ", tap " << i;
            EXPECT_EQ(GetCharacterIndex(), c.cursors[i]);
        }
    }
}

TEST_F(CharSelectTest, AHeldDirectionRepeatsOnTheFirstChannel) {
    CCharSelectTask* t = Start();
    std::vector<int> moves;
    for (int f = 1; f <= 27; ++f) {
        const int before = t->cursor;
        Frame(1);
        if (t->cursor != before) moves.push_back(f);
    }
    // The first frame moves at once, the first repeat comes 20 frames later (1 + 20 = 21) and the
    // next after 6 more (21 + 6 = 27). The loop ends there, so one interval of each kind is
    // covered.
    EXPECT_EQ(moves, (std::vector<int>{1, 21, 27}));
    EXPECT_EQ(State().repeatXLast, 1) << "the vertical input goes through the first channel";
    EXPECT_EQ(State().repeatYLast, 0);
}

TEST_F(CharSelectTest, LockedSlotsShowTheLockedPlateAndAreNeverHighlighted) {
    Unlock({0, 2, 5});
    Start();
    Frames(4);
    for (int c = 0; c < 10; ++c) {
        const bool open = c == 0 || c == 2 || c == 5;
        EXPECT_EQ(Slot(c)->plateEntry, open ? kSelectPlateFirst + c : kSelectPlateLocked) << c;
    }
    const CSelectAtlasEntry& locked = SelectAtlas[kSelectPlateLocked];
    EXPECT_FLOAT_EQ(Slot(1)->plate.left, locked.x0 / 512.0f);
    EXPECT_FLOAT_EQ(Slot(1)->plate.bottom, locked.y1 / 512.0f);
    std::set<int> lit;
    // Starting from 0, four taps down visit 2, 5, 0 and 2, and four taps up visit 0, 5, 2 and 0.
    // Every open slot is thus reached in both directions, and a locked one lighting up in between
    // would join the set.
    for (int i = 0; i < 8; ++i) {
        Tap(i < 4 ? 1 : -1);
        for (int c = 0; c < 10; ++c)
            if (Slot(c)->highlighted) lit.insert(c);
    }
    EXPECT_EQ(lit, (std::set<int>{0, 2, 5}));
}

// ---- the slots ----

TEST_F(CharSelectTest, ASlotSpeaksAfterSixtyHighlightedFramesButNotOnEntry) {
    CSharedHandle<CTask> slot(new CCharSlot(416, 114, 1, 2));
    AddTask(slot, 0);
    State().character = 1; // highlighted from the start
    // Being highlighted from the first frame never counts, however long it lasts: the highlight
    // has to leave the slot and come back before the sixty frames start.
    Frames(200);
    EXPECT_TRUE(voice.Queue().empty());
    State().character = 0;
    Frame();
    State().character = 1;
    // These are frames 1 to 59 of the new highlight and all must stay silent. The frame after the
    // loop is the sixtieth and queues the voice, once.
    for (int f = 1; f < 60; ++f) {
        Frame();
        ASSERT_FALSE(Queued(2, 0)) << "frame " << f;
    }
    Frame();
    EXPECT_TRUE(Queued(2, 0));
    EXPECT_EQ(voice.Queue().size(), 1u);
}

TEST_F(CharSelectTest, AHighlightedSlotPulsesAndDrawsItsShadowFirst) {
    CSharedHandle<CTask> handle(new CCharSlot(352, 64, 0, 2));
    AddTask(handle, 0);
    auto* slot = static_cast<CCharSlot*>(handle.Get());
    Frames(5);
    ASSERT_EQ(slot->highlighted, 1);
    EXPECT_EQ(slot->phase, 1024);
    // The pulse swings between 1.0 and 1.4: with a sine of -1 the scale is 1 + 0.2 × 0, and with a
    // sine of 1 it is 1 + 0.2 × 2.
    EXPECT_FLOAT_EQ(slot->scale, static_cast<float>(1.0 + 0.2 * (1.0 + AngleSin(1024))));
    EXPECT_NE(std::find(Tasks().layers[0].begin(), Tasks().layers[0].end(), slot), Tasks().layers[0].end());
    EXPECT_NE(std::find(Tasks().layers[2].begin(), Tasks().layers[2].end(), slot), Tasks().layers[2].end());
    // Drawn from layer 0 (the shadow, 8 pixels off) and layer 2 (the lit frame, then the plate).
    const auto draws = Calls(RD::kDraw);
    ASSERT_GE(draws.size(), 3u);
    // The recorder keeps vertices as plain bytes, so they are copied out rather than read through
    // a cast pointer.
    const auto vertex = [](const RD::Call* c, int i) {
        CQuadVertex v;
        std::memcpy(&v, c->vertices.data() + i * sizeof v, sizeof v);
        return v;
    };
    // The log covers all five frames, so the draws are counted from the end: the last three are
    // the shadow, the lit frame and the plate of the newest frame. The 0.5 taken from each x lines
    // the texels up with Direct3D's pixel centres.
    const size_t n = draws.size();
    const float s = slot->scale;
    EXPECT_FLOAT_EQ(vertex(draws[n - 3], 0).x, 352 - 41 * s + 8 - 0.5f);
    EXPECT_FLOAT_EQ(vertex(draws[n - 3], 0).u, SelectAtlas[kSelectShadow].x0 / 512.0f);
    EXPECT_FLOAT_EQ(vertex(draws[n - 2], 0).u, SelectAtlas[kSelectFrame + 1].x0 / 512.0f);
    EXPECT_FLOAT_EQ(vertex(draws[n - 1], 0).x, 352 - 35 * s - 0.5f);
    EXPECT_FLOAT_EQ(vertex(draws[n - 1], 0).u, SelectAtlas[kSelectPlateFirst].x0 / 512.0f);
}

// ---- the banner ----

TEST_F(CharSelectTest, TheBannerFadesOutAtEightAndInAtOneAFrame) {
    CCharSelectTask* t = Start();
    std::vector<int> alphas{t->bannerAlpha};
    for (int f = 0; f < 39; ++f) {
        Frame();
        alphas.push_back(t->bannerAlpha);
    }
    // The fade-in adds exactly one a frame. Reaching 39 after 39 frames also shows that the alpha
    // was 0 when Start returned.
    for (size_t i = 1; i < alphas.size(); ++i) EXPECT_EQ(alphas[i] - alphas[i - 1], 1) << i;
    ASSERT_EQ(t->bannerAlpha, 39);
    Frame(1); // to character 1
    // The fade-out begins in the very frame that moves the cursor: 39 - 8 = 31.
    EXPECT_EQ(t->bannerAlpha, 31);
    std::vector<int> out{t->bannerAlpha};
    while (t->bannerCharacter == 0) {
        Frame();
        out.push_back(t->bannerAlpha);
        ASSERT_LT(out.size(), 20u);
    }
    // The last step would give 7 - 8 = -1 and stops at 0 instead. The banner changes its character
    // in that same frame, so the new one is never seen at the old one's alpha.
    EXPECT_EQ(out, (std::vector<int>{31, 23, 15, 7, 0}));
    EXPECT_EQ(t->bannerCharacter, 1);
    Frame();
    EXPECT_EQ(t->bannerAlpha, 1);
    Frame();
    EXPECT_EQ(t->bannerAlpha, 2);
    // Only the alpha byte is set and the colour bytes are zero. These quads add their colour to
    // the texture's, so a zero colour leaves the picture as painted while the alpha fades it.
    for (const SelectQuad& q : t->bannerQuads) EXPECT_EQ(q.colour[0], 2u << 24);
    // A character's banner uses two neighbouring atlas entries, one for each direction a row can
    // run, so a quad may start at either one's left edge.
    const float u = SelectAtlas[SelectBannerEntries[1]].x0 / 512.0f;
    const float u2 = SelectAtlas[SelectBannerEntries[1] + 1].x0 / 512.0f;
    for (const SelectQuad& q : t->bannerQuads) EXPECT_TRUE(q.left == u || q.left == u2);
}

TEST_F(CharSelectTest, ABannerRowIsSlantedAndReturnsAfterItsReach) {
    CCharSelectTask t;
    t.ResetBanner();
    const double cs = CAtanTable::Instance().cosine[496], sn = CAtanTable::Instance().cosine[368];
    for (int g : {1, -1}) {
        // The offsets are reset for each direction, since a row carries its position from call to
        // call. The quads are cleared so that only those of the row built next are measured.
        t.ResetBanner();
        t.bannerQuads.clear();
        t.BuildBannerRow(2, g);
        ASSERT_FALSE(t.bannerQuads.empty());
        // The comparison adds 1 when g is positive, so a row moving that way uses the second of
        // the character's two entries and a row moving the other way the first.
        const CSelectAtlasEntry& e = SelectAtlas[SelectBannerEntries[0] + (g > 0)];
        for (const SelectQuad& q : t.bannerQuads) {
            // The pieces are drawn at twice their atlas size. The top edge runs along (cs, sn),
            // and the left edge checked below leans by -sn, so each piece is turned as a whole and
            // not sheared.
            EXPECT_NEAR(q.x[1] - q.x[0], 2 * (e.x1 - e.x0) * cs, 1e-3);
            EXPECT_NEAR(q.y[1] - q.y[0], 2 * (e.x1 - e.x0) * sn, 1e-3);
            EXPECT_NEAR(q.x[2] - q.x[0], -2 * (e.y1 - e.y0) * sn, 1e-3);
            EXPECT_EQ(q.flag, 0);
        }
        EXPECT_FLOAT_EQ(t.bannerOffsets[2][0], static_cast<float>(cs * g));
        EXPECT_FLOAT_EQ(t.bannerOffsets[2][1], static_cast<float>(200 + sn * g));
        int frames = 1;
        // The exact comparison with zero works because a row that has passed its reach goes back
        // to its starting offset instead of stepping near it. The bound of 1000 ends the loop if
        // it never returns.
        while (t.bannerOffsets[2][0] != 0.0f && frames < 1000) {
            t.BuildBannerRow(2, g);
            ++frames;
        }
        // Out while the offset is within (2 w + 64) cos: one step of cos a frame.
        EXPECT_NEAR(frames, 2 * e.w + 64 + 1, 1) << g;
        EXPECT_FLOAT_EQ(t.bannerOffsets[2][1], 200.0f);
    }
}

// ---- the preview ----

class CharPreviewTest : public CharSelectTest {
  protected:
    // No frame is run here, so a test can still change the state before the window's first Move.
    // The fixture's handle keeps the returned pointer valid.
    CCharPreview* Open() {
        handle = CSharedHandle<CTask>(new CCharPreview);
        AddTask(handle, 2);
        return static_cast<CCharPreview*>(handle.Get());
    }
    void TearDown() override {
        handle.Release();
        CharSelectTest::TearDown();
    }
    // The viewport the window asks for after its pieces in this frame.
    d3d::Viewport LastViewport() {
        const auto v = Calls(RD::kViewport);
        // Without any viewport call a default one is returned, so the comparison fails plainly
        // instead of reading the back of an empty list.
        return v.empty() ? d3d::Viewport{} : v.back()->viewport;
    }
    static d3d::Viewport Inside(float x, float y, float h) {
        d3d::Viewport v;
        v.x = static_cast<uint32_t>(x + 8);
        v.y = static_cast<uint32_t>(y + 30);
        v.width = 255;
        // Top and bottom are cut to whole pixels separately and then subtracted, so the height
        // follows the edges really used while the window has a fractional size. Fully open, with y
        // = 8 and h = 548, this is 525 - 38 = 487.
        v.height = static_cast<uint32_t>(static_cast<int>(y + h - 31) - static_cast<int>(y + 30));
        return v;
    }
    CSharedHandle<CTask> handle;
};

TEST_F(CharPreviewTest, TheWindowOpensClosesOnAChangeAndReopens) {
    CCharPreview* w = Open();
    Frames(2);
    ASSERT_EQ(w->state, 3);
    ASSERT_NE(w->characterTask.Get(), nullptr);
    EXPECT_TRUE(AsPlayerCharacter(w->characterTask.Get())->preview);
    EXPECT_TRUE(Tasks().Contains(w->characterTask.Get(), 2));
    EXPECT_EQ(w->height, 78.0f);
    std::vector<float> heights;
    while (w->state == 3) {
        recorder->ClearLog();
        Frame();
        heights.push_back(w->height);
        EXPECT_EQ(LastViewport(), Inside(w->x, w->y, w->height)) << w->height;
        ASSERT_LT(heights.size(), 100u);
    }
    // Each frame covers a quarter of the remaining way, so the first gives 78 + 470 / 4 = 195.5.
    // Such steps alone would only creep towards 548, yet the final height is checked as exactly
    // 548, so the window must settle on it.
    EXPECT_FLOAT_EQ(heights[0], 78 + (548 - 78) / 4.0f);
    EXPECT_TRUE(std::is_sorted(heights.begin(), heights.end()));
    EXPECT_EQ(w->height, 548.0f);
    // The window grows about a fixed middle at y = 282: closed it is 243 + 78 / 2, open it is 8 +
    // 548 / 2.
    EXPECT_EQ(w->y, 8.0f);
    EXPECT_EQ(w->state, 4);
    recorder->ClearLog();
    Frame();
    EXPECT_EQ(LastViewport(), (d3d::Viewport{24, 38, 255, 487, 0.0f, 1.0f}));
    int before = 0;
    for (const auto& c : recorder->Calls()) {
        if (c.kind == RD::kViewport) break;
        before += c.kind == RD::kDraw;
    }
    EXPECT_EQ(before, 9) << "corners, edges and the fill, then the viewport";

    CTask* first = w->characterTask.Get();
    // This second reference keeps the old character alive after the window and the manager have
    // let it go. Without it the checks through first below would read a deleted task.
    const CSharedHandle<CTask> keep = w->characterTask;
    State().character = 4;
    while (w->state != 1) {
        Frame();
        ASSERT_GE(w->height, 78.0f);
        ASSERT_LT(Tasks().groups[2].size(), 100u);
    }
    EXPECT_EQ(w->height, 78.0f);
    EXPECT_EQ(w->y, 243.0f);
    EXPECT_EQ(w->characterTask.Get(), nullptr);
    EXPECT_EQ(first->state, -999);
    EXPECT_TRUE(first->finished);
    EXPECT_FALSE(Tasks().Contains(first, 2));
    // The closed window rests before it reopens: ten frames later it is still in state 1, and two
    // more bring it to state 3 with the new character.
    Frames(10);
    EXPECT_EQ(w->state, 1);
    Frames(2);
    EXPECT_EQ(w->state, 3);
    EXPECT_EQ(w->shown, 4);
    EXPECT_NE(w->characterTask.Get(), nullptr);
}

TEST_F(CharPreviewTest, AChangeWhileOpeningLetsTheWindowOpenFullyFirst) {
    CCharPreview* w = Open();
    Frames(4);
    ASSERT_EQ(w->state, 3);
    State().character = 2;
    float top = 0;
    while (w->state != 1) {
        Frame();
        top = std::max(top, w->height);
        ASSERT_LT(top, 1000.0f);
    }
    // The change came in mid-opening, and the window still reached its full height before it began
    // to close.
    EXPECT_EQ(top, 548.0f);
    Frames(12);
    EXPECT_EQ(w->shown, 2);
}

TEST_F(CharPreviewTest, EveryFrameTheClockRunsFromSixtySecondsAndACreatedCharacterHasOneLife) {
    CCharPreview w;
    for (int f = 0; f < 80; ++f) {
        // Changing the character halfway puts the closing under the same checks as the opening.
        if (f == 40) State().character = 3;
        // The clock and the lives are spoiled before every Move, so correct values afterwards can
        // only come from that Move. The clock returns to one minute by the usual rule, 60000 + 500
        // ms. The lives are set to 1 only by a Move that begins in state 2, where the character is
        // made, and otherwise keep the 7.
        State().timeLeftMs = 1234;
        State().clockStopped = true;
        State().playerLives = 7;
        const int before = w.state;
        Tasks().ClearLayers();
        w.Move(Context());
        EXPECT_EQ(State().timeLeftMs, 60500) << "frame " << f << ", state " << before;
        EXPECT_FALSE(State().clockStopped);
        EXPECT_EQ(State().playerLives, before == 2 ? 1 : 7) << "frame " << f;
    }
}

TEST_F(CharPreviewTest, AnEmptyCharacterHandleStillOpensAndClosesTheWindow) {
    State().character = 10; // no such character: the factory gives an empty handle
    CCharPreview* w = Open();
    while (w->state != 4 && Tasks().groups[2].size() < 5 && w->height < 1000) Frame();
    EXPECT_EQ(w->height, 548.0f);
    EXPECT_EQ(w->characterTask.Get(), nullptr);
    // Only the window itself is in the group, so the empty handle has added no task.
    EXPECT_EQ(Tasks().groups[2].size(), 1u);
    // The index has to differ from the 10 already shown, or the window would see no change and
    // stay open.
    State().character = 11;
    for (int f = 0; f < 100 && w->state != 1; ++f) Frame();
    EXPECT_EQ(w->state, 1);
    EXPECT_EQ(w->height, 78.0f);
    Frames(13);
    EXPECT_GT(w->height, 78.0f);
    EXPECT_EQ(w->shown, 11);
}

// ---- confirming ----

TEST_F(CharSelectTest, ConfirmingStartsTheGameAfter180FramesOrAtASecondPress) {
    struct Case {
        int key;   // pressed after the confirmation, -1 none
        int frame; // ... on this frame after it
        int start; // frame after the confirmation on which scene 4 is asked for
    };
    // Key 0 still held from the confirmation is no second press; key 1 does nothing once confirmed.
    const Case cases[] = {{-1, 0, 181}, {0, 50, 50}, {1, 10, 181}, {0, 1, 181}};
    // The first row waits out the full time: 180 frames pass and the 181st asks for the scene. In
    // the second row a fresh press on frame 50 asks at once. In the last, key 0 is down on the
    // frame right after the confirming one, so it counts as held and the full wait applies.
    for (const Case& c : cases) {
        Fresh();
        CCharSelectTask* t = Start();
        Tap(1);
        Tap(1);
        Frame(0, true); // confirm character 2
        EXPECT_EQ(GetSelectedCharacter(), 2);
        EXPECT_TRUE(Queued(5, 1));
        EXPECT_EQ(t->state, 3);
        int asked = 0;
        // The loop stops at the first request, and asked stays 0 when none comes within 200
        // frames, which no case accepts.
        for (int f = 1; f <= 200 && !asked; ++f) {
            if (f == c.frame && c.key >= 0)
                Frame(0, c.key == 0, c.key == 1);
            else
                Frame();
            if (State().sceneRequest != 0) {
                asked = f;
                EXPECT_EQ(State().sceneRequest, 4);
                EXPECT_TRUE(t->finished);
            }
        }
        EXPECT_EQ(asked, c.start) << "key " << c.key << " on frame " << c.frame;
    }
}

TEST_F(CharSelectTest, KeyOneGoesBackToTheTitleBeforeTheConfirmation) {
    CCharSelectTask* t = Start();
    // The same key that does nothing after the confirmation leaves the scene here, in the frame it
    // is pressed.
    Frame(0, false, true);
    EXPECT_EQ(State().sceneRequest, 2);
    EXPECT_TRUE(t->finished);
}

// ---- the portraits ----

TEST_F(CharSelectTest, OnePortraitIsMadePerChangeAndTheOldOneSlidesOut) {
    SetSelectedCharacter(3);
    Start();
    std::set<uint64_t> made;
    std::vector<int> characters;
    // Portraits are told apart by serial number and not by address, because a new one may be given
    // the memory of one already deleted. Each is listed only the first time it is seen.
    const auto look = [&] {
        for (CCharPortrait* p : Made<CCharPortrait>(0))
            if (made.insert(p->Serial()).second) characters.push_back(p->character);
    };
    look();
    for (int f = 0; f < 80; ++f) {
        Frame();
        look();
    }
    EXPECT_EQ(characters, (std::vector<int>{3}));
    // This pointer is borrowed from the group, so it is used only while the portrait is still
    // sliding out, and not after the eighty frames that let it finish.
    CCharPortrait* old = Made<CCharPortrait>(0)[0];
    EXPECT_EQ(old->state, 2);
    EXPECT_EQ(old->x, 600.0f + SelectPortraitRest[3]);
    Tap(1);
    look();
    EXPECT_EQ(old->state, 3);
    const float x = old->x;
    const int alpha = old->alpha;
    Frame();
    EXPECT_GT(old->x, x);
    EXPECT_EQ(old->alpha, alpha - 8);
    for (int f = 0; f < 80; ++f) {
        Frame();
        look();
    }
    Tap(-1);
    for (int f = 0; f < 80; ++f) {
        Frame();
        look();
    }
    // Going back to character 3 makes a third portrait instead of bringing back the first, and by
    // the end the two that slid out are gone.
    EXPECT_EQ(characters, (std::vector<int>{3, 4, 3}));
    EXPECT_EQ(Made<CCharPortrait>(0).size(), 1u);
}

TEST_F(CharSelectTest, ThePortraitsSecondPieceIsTurnedAQuarter) {
    CCharPortrait p(600, 300, 0);
    p.x = 623;
    p.alpha = 200;
    p.RebuildQuads();
    ASSERT_EQ(p.quads.size(), 2u);
    const SelectQuad& a = p.quads[0];
    // The first piece spans 184 + 166 = 350 by 277 + 233 = 510 pixels. The second continues right
    // below it at the same width, from 233 to 307, so the whole figure is 584 high, more than the
    // 512 rows of a sheet.
    EXPECT_EQ(a.x[0], 623.0f - 184);
    EXPECT_EQ(a.y[0], 300.0f - 277);
    EXPECT_EQ(a.x[3], 623.0f + 166);
    EXPECT_EQ(a.y[3], 300.0f + 233);
    EXPECT_EQ(a.colour[0], 200u << 24);
    const SelectQuad& b = p.quads[1];
    // The texture's top-left shows at the screen's top-right, its bottom-right at the bottom-left.
    EXPECT_EQ(b.x[0], 623.0f + 166);
    EXPECT_EQ(b.y[0], 300.0f + 233);
    EXPECT_EQ(b.x[3], 623.0f - 184);
    EXPECT_EQ(b.y[3], 300.0f + 307);
    EXPECT_FLOAT_EQ(b.left, 353 / 512.0f);
    EXPECT_FLOAT_EQ(b.bottom, 351 / 512.0f);
}

// ---- the quads ----

TEST_F(CharSelectTest, TheQuadFlagChoosesAddOrModulate) {
    CSharedHandle<CTexture> tex;
    ASSERT_EQ(LoadTexture(recorder, tex, "tex/csCommon.cz2", 0), 0);
    struct Case {
        uint8_t flag;
        uint32_t colourOp, alphaOp;
    };
    // With flag 0 the vertex colour is added and its alpha scales the texture's, which is what a
    // fade needs. With flag 1 the vertex colour tints the texture, and the alpha comes from the
    // texture alone, so the vertex alpha has no effect.
    const Case cases[] = {{0, d3d::kTopAdd, d3d::kTopModulate}, {1, d3d::kTopModulate, d3d::kTopSelectArg1}};
    for (const Case& c : cases) {
        recorder->ClearLog();
        const SelectQuad q = MakeSelectQuad(10, 20, 30, 40, 1, 2, 31, 42, 0x80FF0000u, c.flag);
        DrawSelectQuads(Context()->GetDevice(), tex, &q, 1);
        const auto draws = Calls(RD::kDraw);
        ASSERT_EQ(draws.size(), 1u);
        const auto& st = draws[0]->drawState.stage[0];
        EXPECT_EQ(st[d3d::kTssColorOp], c.colourOp);
        EXPECT_EQ(st[d3d::kTssColorArg1], d3d::kTaTexture);
        EXPECT_EQ(st[d3d::kTssColorArg2], d3d::kTaDiffuse);
        EXPECT_EQ(st[d3d::kTssAlphaOp], c.alphaOp);
        EXPECT_EQ(st[d3d::kTssAlphaArg1], d3d::kTaTexture);
        EXPECT_EQ(st[d3d::kTssMagFilter], d3d::kFilterLinear);
        EXPECT_EQ(draws[0]->drawState.render[d3d::kRsSrcBlend], d3d::kBlendSrcAlpha);
        EXPECT_EQ(draws[0]->drawState.render[d3d::kRsDestBlend], d3d::kBlendInvSrcAlpha);
        CQuadVertex v[4];
        std::memcpy(v, draws[0]->vertices.data(), sizeof v);
        EXPECT_EQ(v[0].x, 9.5f);
        // The bottom edge is the y plus the height less the half pixel: 20 + 40 - 0.5 = 59.5.
        EXPECT_EQ(v[3].y, 59.5f);
        EXPECT_FLOAT_EQ(v[3].u, 31 / 512.0f);
        EXPECT_EQ(v[2].diffuse, 0x80FF0000u);
    }
}

TEST_F(CharSelectTest, OnEntryTheSceneSoundsAndDrawsAChequerOfTheSixTilesBeforeTheBanner) {
    CCharSelectTask* t = Start();
    ASSERT_EQ(se.Queue().size(), 1u);
    EXPECT_EQ(se.Queue()[0].index, 1);
    EXPECT_EQ(se.Queue()[0].mode, 2);
    EXPECT_EQ(se.Queue()[0].flag, 0);
    EXPECT_EQ(Made<CCharSlot>(0).size(), 10u);
    EXPECT_EQ(Made<CCharPortrait>(0).size(), 1u);
    EXPECT_EQ(Made<CSelectTicker>(1).size(), 1u);
    EXPECT_EQ(Made<CCharPreview>(2).size(), 1u);
    EXPECT_EQ(Slot(3)->x, 416.0f);
    EXPECT_EQ(Slot(3)->y, 214.0f);
    Frame();
    // Cells with an odd sum of row and column hold tile 0. The others go down from 6 to 1 over six
    // rows and start again: row 0 has 6, row 5 has 1, row 6 has 6.
    for (int r = 0; r < CCharSelectTask::kRows; ++r)
        for (int c = 0; c < CCharSelectTask::kColumns; ++c)
            EXPECT_EQ(t->grid[r][c], (r + c) % 2 ? 0 : 6 - r % 6) << r << "," << c;
    recorder->ClearLog();
    Tasks().ClearLayers();
    // The scene alone is put back into a layer, so the draws counted next are its own: 192 for the
    // chequer, then the banner. Index 192 is therefore the first banner quad, where the filter
    // changes from point to linear.
    AddTaskToLayer(t, 0);
    Tasks().DrawAll(Context()->GetDevice());
    const auto draws = Calls(RD::kDraw);
    ASSERT_EQ(draws.size(), 192u + t->bannerQuads.size());
    EXPECT_EQ(draws[0]->drawState.stage[0][d3d::kTssMagFilter], d3d::kFilterPoint);
    EXPECT_EQ(draws[192]->drawState.stage[0][d3d::kTssMagFilter], d3d::kFilterLinear);
    EXPECT_EQ(draws[192]->drawState.stage[0][d3d::kTssColorOp], d3d::kTopAdd);
}

// ---- the placeholder pictures ----

TEST_F(CharSelectTest, ThePlaceholderSheetsFillEverySpriteAndTheTilesToTheirEdges) {
    // The pixels come back through a parameter because the fatal assertions inside need a function
    // that returns nothing.
    const auto decode = [&](const std::string& name, std::vector<uint8_t>& px) {
        CCz20File file;
        ASSERT_EQ(file.Open(name), 0);
        const Cz20Entry* e = file.GetEntry(0);
        ASSERT_NE(e, nullptr);
        ASSERT_EQ(e->width, 512);
        ASSERT_EQ(e->height, 512);
        px.assign(512 * 512 * 4, 0);
        ASSERT_EQ(file.DecodeEntry(px.data(), 0), 0);
    };
    // Texels of the rectangle: how many show, how many are opaque, and how many colours they take.
    struct Count {
        int shown = 0, opaque = 0;
        size_t colours = 0;
    };
    // The right and bottom edges are excluded, as in the atlas. Colours are gathered from fully
    // opaque texels only, so the half-transparent rims of a shape do not pass for extra colours.
    const auto count = [](const std::vector<uint8_t>& px, int x0, int y0, int x1, int y1) {
        Count c;
        std::set<uint32_t> colours;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const uint8_t* p = &px[(size_t(y) * 512 + size_t(x)) * 4];
                c.shown += p[3] > 0;
                c.opaque += p[3] == 255;
                if (p[3] == 255) colours.insert(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
            }
        c.colours = colours.size();
        return c;
    };
    std::vector<uint8_t> px;
    decode("tex/csCommon.cz2", px);
    for (int n = 0; n < kSelectAtlasEntries; ++n) {
        const CSelectAtlasEntry& e = SelectAtlas[n];
        const Count c = count(px, e.x0, e.y0, e.x1, e.y1);
        EXPECT_GT(c.shown, 0) << "entry " << n;
        if (n <= 6) {
            // A tile must be opaque over its whole area, since one clear texel would leave a hole
            // in the chequer behind everything else.
            EXPECT_EQ(c.opaque, (e.x1 - e.x0) * (e.y1 - e.y0)) << "tile " << n;
        }
        // Names, plates and the ticker carry a word on their shape.
        if ((n >= 7 && n <= 37) || n == kSelectTicker) {
            // A shape painted in one colour, or with just one more, does not reach three.
            EXPECT_GE(c.colours, 3u) << "entry " << n;
        }
    }
    for (int ch = 0; ch < 10; ++ch) {
        decode(SelectPortraitFiles[ch], px);
        const CSelectPortraitPieces& p = SelectPortraits[ch];
        EXPECT_GT(count(px, p.u0, p.v0, p.u1, p.v1).shown, 0) << ch;
        EXPECT_GE(count(px, p.u2l, p.v2t, p.u2r, p.v2b).colours, 3u) << ch;
    }
}

// ---- in the game loop ----

TEST(CharSelectScene, InTheGameLoopTheWindowClipsThePreviewAndTheGameStartsThreeSecondsAfterSpace) {
    qrtest::FrameDriver d;
    tk::QrFiles files;
    tk::AddQrSelectFiles(files);
    for (const auto& [name, bytes] : files) ASSERT_TRUE(d.Write(name, bytes));
    d.Start();
    d.Step();
    d.app->ChangeScene(3);
    d.Steps(40);
    CCharPreview* window = nullptr;
    CPlayerCharacter* shown = nullptr;
    // The game makes these tasks itself, so they are found by type in group 2, where the window
    // and its character live together.
    for (auto& h : d.Tasks().groups[2]) {
        if (auto* w = dynamic_cast<CCharPreview*>(h.Get())) window = w;
        if (CPlayerCharacter* p = AsPlayerCharacter(h.Get())) shown = p;
    }
    ASSERT_NE(window, nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->preview);
    ASSERT_EQ(window->state, 4);
    // The frame loop gives the whole screen, the window narrows it for what follows it.
    d.recorder->ClearLog();
    d.Step();
    std::vector<d3d::Viewport> viewports;
    for (const auto& c : d.recorder->Calls())
        if (c.kind == RD::kViewport) viewports.push_back(c.viewport);
    // Exactly two viewports are set, in this order. The window's is the last of the frame, so the
    // whole screen returns only when the next frame sets it.
    EXPECT_EQ(viewports,
              (std::vector<d3d::Viewport>{{0, 0, 800, 600, 0.0f, 1.0f}, {24, 38, 255, 487, 0.0f, 1.0f}}));

    d.Press(plat::input::vk::Space);
    // The wait matches the one measured on the scene alone: nothing is asked for in 180 steps, and
    // the next step asks for scene 4. At 60 frames a second that is three seconds.
    d.Steps(180);
    EXPECT_EQ(d.State().sceneRequest, 0);
    d.Step();
    EXPECT_EQ(d.State().sceneRequest, 4);
    // The request is carried out one step after it is made, so the stage task can be looked for
    // only now.
    d.Step();
    bool stage = false;
    for (auto& h : d.Tasks().groups[1]) stage = stage || dynamic_cast<CStageTask*>(h.Get()) != nullptr;
    EXPECT_TRUE(stage);
}

} // namespace
