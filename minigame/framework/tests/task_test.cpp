// The task base's defaults and serials and the game context's devices.
#include <gtest/gtest.h>

#include "minigame/framework/task.h"
#include "testkit/minigame/task_probe.h"

namespace {
// Adds nothing but an empty Move and Draw, so the answers tested below come from CTask itself.
class Plain : public CTask {
  public:
    void Move(CGameContext*) override {}
    void Draw(CD3DDevice*) override {}
};
} // namespace

TEST(TaskBase, DefaultsAnswerFromTheFields) {
    Plain t;
    EXPECT_EQ(t.state, 0);
    EXPECT_FALSE(t.IsFinished());
    EXPECT_FALSE(t.IsAlive(3));
    EXPECT_EQ(t.GetKind(), 0);
    EXPECT_FALSE(t.Damage(1, 10));
    EXPECT_EQ(t.GetHp(1), 0);
    // The start values 1 and 2 show that GetPosition writes -999 to both even though it returns
    // false.
    float pos[2] = {1, 2};
    EXPECT_FALSE(t.GetPosition(pos));
    EXPECT_EQ(pos[0], -999.0f);
    EXPECT_EQ(pos[1], -999.0f);
    t.finished = true;
    t.alive = true;
    t.kind = 7;
    EXPECT_TRUE(t.IsFinished());
    EXPECT_TRUE(t.IsAlive(0));
    EXPECT_EQ(t.GetKind(), 7);
}

TEST(TaskBase, SerialsRiseAndAreNeverReused) {
    uint64_t last = 0;
    for (int i = 0; i < 5; ++i) {
        // Each task is deleted before the next is made, so its memory may be used again while the
        // serial must still rise. The first one is already above 0.
        auto* t = new Plain;
        EXPECT_GT(t->Serial(), last);
        last = t->Serial();
        delete t;
    }
}

TEST(GameContext, HandsOutItsDevices) {
    CGameContext empty(new CDeviceLock, CSharedHandle<CD3DDevice>(), CSharedHandle<CSoundDevice>(), nullptr);
    EXPECT_EQ(empty.GetDevice(), nullptr);
    EXPECT_EQ(empty.GetSoundDevice(), nullptr);
    EXPECT_FALSE(empty.powerSaveAllowed);
    EXPECT_NE(empty.deviceLock.LockedElementAt(0), nullptr);
}

TEST(TaskProbe, RecordsItsCalls) {
    std::vector<std::string> log;
    tk::TaskProbe p("a", &log);
    // IsAlive answers false for the ids listed here and logs the question either way, so the two
    // EXPECT lines below add entries to the log.
    p.deadIds = {2};
    p.Move(nullptr);
    p.Draw(nullptr);
    EXPECT_TRUE(p.IsAlive(1));
    EXPECT_FALSE(p.IsAlive(2));
    p.Damage(1, 5);
    EXPECT_EQ(log, (std::vector<std::string>{"a.move", "a.draw", "a.alive 1", "a.alive 2", "a.damage 1 5"}));
}
