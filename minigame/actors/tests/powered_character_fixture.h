// A character of the factory under test, moved frame by frame with the fixture's input, with what its
// frames make: the tasks it added to a group, whether a task is on a draw layer, and the sound requests.
#pragma once

#include <algorithm>
#include <vector>

#include "minigame/actors/player.h"
#include "minigame/actors/tests/actor_fixture.h"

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
    template <class T> std::vector<T*> Made(int group = 2) {
        std::vector<T*> out;
        for (auto& h : Tasks().groups[group])
            if (T* t = dynamic_cast<T*>(h.Get())) out.push_back(t);
        return out;
    }
    bool InLayer(CTask* t, int layer) {
        const auto& l = Tasks().layers[layer];
        return std::find(l.begin(), l.end(), t) != l.end();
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

} // namespace qract
