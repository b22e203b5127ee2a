// Stand-ins until the enemy classes of types 5 to 10, the two mid-bosses and the two bosses replace them.
// Types 5 to 10 create nothing (their announcement is still made); each mid-boss and boss ends in its first
// Move with what its defeat does to the game, so the stage still moves on.
#include "minigame/actors/spawn.h"
#include "minigame/framework/task.h"
#include "minigame/game/accessors.h"

namespace {
// Ends in its first Move after the stage progress is set to the value given.
class CProgressStandIn : public CTask {
  public:
    explicit CProgressStandIn(int progress) : progress_(progress) {}
    void Move(CGameContext*) override {
        SetStageProgress(progress_);
        finished = true;
        state = -999;
    }
    void Draw(CD3DDevice*) override {}

  private:
    int progress_;
};
} // namespace

CTask* CreateRingEnemy(const int32_t*) {
    return nullptr;
}
CTask* CreateWeaverEnemy(const int32_t*) {
    return nullptr;
}
CTask* CreateCrosserEnemy(const int32_t*) {
    return nullptr;
}
CTask* CreateDasherEnemy(const int32_t*) {
    return nullptr;
}
CTask* CreateHopperEnemy(const int32_t*) {
    return nullptr;
}
CTask* CreateSwayEnemy(const int32_t*) {
    return nullptr;
}
CTask* CreateMidBossA(const int32_t*) {
    return new CProgressStandIn(3);
}
CTask* CreateMidBossB(const int32_t*) {
    return new CProgressStandIn(3);
}
