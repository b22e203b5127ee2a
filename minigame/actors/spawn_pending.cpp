// Stand-ins until the two bosses replace them: each ends in its first Move with what its defeat does to the
// game, so the stage still moves on.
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

// Ends in its first Move after pushing the stage-clear event.
class CStageClearStandIn : public CTask {
  public:
    void Move(CGameContext*) override {
        PushGameEvent(3);
        finished = true;
        state = -999;
    }
    void Draw(CD3DDevice*) override {}
};
} // namespace

CTask* CreateBossA(const int32_t*) {
    return new CProgressStandIn(6);
}
CTask* CreateBossA2(const int32_t*) {
    return new CStageClearStandIn;
}
