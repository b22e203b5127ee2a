// A character of the factory under test, moved frame by frame with the fixture's input, with what its
// frames make: the tasks it added to a group, whether a task is on a draw layer, and the sound requests; and
// her demonstration played through the whole game.
#pragma once

#include <algorithm>
#include <functional>
#include <vector>

#include "minigame/actors/player.h"
#include "minigame/actors/tests/actor_fixture.h"
#include "minigame/game/game_app.h"
#include "minigame/game/tests/frame_driver.h"
#include "demo/quillrun/quillrun_demo.h"
#include "testkit/minigame/quillrun_formation.h"

namespace qract {

template <class Character, int Index> class PoweredCharacterTest : public ActorTest {
  protected:
    void TearDown() override {
        handle.Release();
        ActorTest::TearDown();
    }
    Character* Make(bool preview = false) {
        CreatePlayerCharacter(handle, Index, preview);
        p = dynamic_cast<Character*>(handle.Get());
        return p;
    }
    // Made and started in play with the power given; what the start made is dropped.
    Character* Start(int power) {
        Make(false);
        Frame();
        p->power = power;
        Frame();
        Tasks().ClearGroups();
        DrainSounds();
        return p;
    }
    // One frame: this frame's input, fresh draw layers, the character's Move.
    void Frame(int dx = 0, int dy = 0, bool k0 = false, bool k1 = false) {
        Input(dx, dy, k0, k1);
        Tasks().ClearLayers();
        p->Move(Context());
    }
    // Carries out the queued sound requests (the effects are files that play nothing), emptying the queue.
    void DrainSounds() { se.Update(nullptr); }
    // The sound effects requested since the queue was last drained, as (index, mode).
    std::vector<std::pair<int, int>> Sounds() {
        std::vector<std::pair<int, int>> out;
        for (const auto& q : se.Queue()) out.push_back({q.index, q.mode});
        return out;
    }
    // Moves every task of group 2 once, as the frame does, tasks added meanwhile included.
    void MoveGroup2() {
        auto& g = Tasks().groups[2];
        for (size_t i = 0; i < g.size(); ++i) {
            const CSharedHandle<CTask> hold = g[i];
            if (CTask* t = hold.Get()) t->Move(Context());
        }
    }

    CSharedHandle<CTask> handle;
    Character* p = nullptr;
};

// A character's held-fire demonstration over the real game loop and the demo folder's waves, her power
// raised to 3 by three items at once a second and a half in; after each of its 1800 frames, `eachFrame`.
inline void PlayHeldFireDemo(qrtest::FrameDriver& d, int character, const std::function<void()>& eachFrame) {
    ASSERT_TRUE(d.Write("data/corps.bin", tk::QrDemoFormation()));
    d.Start();
    d.Steps(3);
    d.State().character = character;
    RequestScene(kSceneGame);
    d.Step();
    const std::vector<uint8_t> script = tk::QrHeldFireDemo(character);
    for (size_t f = 4; f + 1 < script.size() && f < 4 + 1800; ++f) {
        qrtest::FeedReplayByte(script[f]);
        if (f == 4 + 90)
            for (int k = 0; k < 3; ++k) PushGameEvent(1);
        d.Step();
        eachFrame();
    }
    qrtest::ReleaseReplayKeys();
}

} // namespace qract
