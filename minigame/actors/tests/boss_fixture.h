// What the boss tests share: small sheets for the boss and its sub-enemies, frames as the game runs them,
// a stand-in boss for the orbiters to circle, and short looks at the groups, the layers and the index.
#pragma once

#include <algorithm>
#include <vector>

#include "minigame/actors/tests/actor_fixture.h"

namespace qract {

// A task of kind 8 at a position of the test's choosing, with hit points the orbiters look at.
class BossProbe : public CTask {
  public:
    BossProbe(float px, float py, int hp = 1000) : hp(hp) {
        x = px;
        y = py;
        kind = 8;
    }
    void Move(CGameContext*) override {}
    void Draw(CD3DDevice*) override {}
    int GetHp(int) override { return hp; }
    bool GetPosition(float out[2]) override {
        out[0] = x;
        out[1] = y;
        return true;
    }
    int hp;
};

class BossFixture : public SpawnedTaskTest {
  protected:
    void SetUp() override {
        SpawnedTaskTest::SetUp();
        ASSERT_TRUE(WriteSheets({"tex/EnemyA.cz2", "tex/EnemyB.cz2", "tex/BossA.cz2", "tex/BossA2.cz2"}));
        SetGameLevel(0);
        State().playerLives = 3;
    }

    // The rectangles the task registered this frame.
    std::vector<RECT> RectsOf(const CTask* t) {
        std::vector<RECT> out;
        for (const auto& e : State().hitIndex.events)
            if (e.owner == t && e.isStart) out.push_back(e.rect);
        return out;
    }
    int EventCount(int code) {
        return int(std::count(State().eventQueue.begin(), State().eventQueue.end(), code));
    }
    std::vector<int> VoicesQueued() {
        std::vector<int> out;
        for (const VoiceRequest& r : voice.Queue()) out.push_back(r.index);
        return out;
    }
    static int Aim(int dx, int dy) {
        return dx == 0 && dy == 0 ? 0 : (CAtanTable::Instance().Atan2(dx, dy) + 0x4000) & 0xFFFF;
    }
};

} // namespace qract
