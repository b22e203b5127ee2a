// The task manager: groups and layers, the frame's move, draw and removal, and task references.
#include "minigame/game/play/task_manager.h"

#include <gtest/gtest.h>

#include "testkit/minigame/task_probe.h"

namespace {

struct Scene {
    CTaskManager tm;
    std::vector<std::string> log;
    tk::TaskProbe* Add(const std::string& name, int group) {
        auto* p = new tk::TaskProbe(name, &log);
        EXPECT_EQ(tm.AddToGroup(CSharedHandle<CTask>(p), group), 0);
        return p;
    }
    // A normal frame.
    void Frame() {
        tm.ClearLayers();
        tm.MoveAll(nullptr);
        tm.DrawAll(nullptr);
        tm.RemoveFinished();
    }
};

} // namespace

TEST(TaskManager, GroupsMoveInOrderAndLayersDrawInOrder) {
    Scene s;
    auto* a = s.Add("a", 2);
    auto* b = s.Add("b", 0);
    auto* c = s.Add("c", 1);
    // c never adds itself to a layer: it moves but is never drawn.
    a->onMove = [&](tk::TaskProbe& t) { s.tm.AddToLayer(&t, 0); };
    b->onMove = [&](tk::TaskProbe& t) { s.tm.AddToLayer(&t, 5); };
    s.Frame();
    EXPECT_EQ(s.log, (std::vector<std::string>{"b.move", "c.move", "a.move", "a.draw", "b.draw"}));
    EXPECT_EQ(c->draws, 0);
    EXPECT_EQ(c->moves, 1);
}

TEST(TaskManager, RefusesBadLayersGroupsAndEmptyHandles) {
    Scene s;
    auto* a = s.Add("a", 0);
    EXPECT_EQ(s.tm.AddToLayer(a, 7), -1);
    EXPECT_EQ(s.tm.AddToLayer(a, -1), -1);
    EXPECT_EQ(s.tm.AddToLayer(nullptr, 0), -1);
    EXPECT_EQ(s.tm.AddToGroup(CSharedHandle<CTask>(), 0), -1);
    CSharedHandle<CTask> h(new tk::TaskProbe("x"));
    EXPECT_EQ(s.tm.AddToGroup(h, 3), -1);
    EXPECT_EQ(s.tm.AddToGroup(h, -1), -1);
    EXPECT_EQ(h.UseCount(), 1);
    for (auto& layer : s.tm.layers) EXPECT_TRUE(layer.empty());
}

TEST(TaskManager, TwiceInALayerDrawsTwiceAndGoesAtOnceAfterItsLastFrame) {
    Scene s;
    auto* a = s.Add("a", 1);
    int frame = 0;
    a->onMove = [&](tk::TaskProbe& t) {
        s.tm.AddToLayer(&t, 3);
        s.tm.AddToLayer(&t, 3);
        if (++frame == 2) t.finished = true;
    };
    CSharedHandle<CTask> keep = s.tm.groups[1][0]; // to look at it after removal
    s.Frame();
    EXPECT_EQ(a->draws, 2);
    s.Frame(); // finished in this frame: still drawn, then removed
    EXPECT_EQ(a->draws, 4);
    EXPECT_TRUE(s.tm.groups[1].empty());
    EXPECT_TRUE(s.tm.layers[3].empty());
    EXPECT_EQ(keep.UseCount(), 1);
    s.Frame();
    EXPECT_EQ(a->draws, 4);
}

TEST(TaskManager, TasksAppendedDuringTheWalkMoveInTheSameFrame) {
    Scene s;
    auto* spawner = s.Add("spawner", 0);
    bool done = false;
    spawner->onMove = [&](tk::TaskProbe&) {
        if (done) return;
        done = true;
        s.Add("same", 0);  // the group being walked
        s.Add("later", 1); // a group not walked yet
        // Enough to make the vector move.
        for (int i = 0; i < 40; ++i) s.Add("filler", 2);
    };
    s.Frame();
    EXPECT_EQ(s.log[0], "spawner.move");
    EXPECT_EQ(s.log[1], "same.move");
    EXPECT_EQ(s.log[2], "later.move");
    EXPECT_EQ(s.log.size(), 43u);
}

TEST(TaskManager, GetTaskAtAndContains) {
    Scene s;
    bool out = false;
    EXPECT_EQ(s.tm.GetTaskAt(0, &out, 0), nullptr);
    EXPECT_TRUE(out);
    auto* a = s.Add("a", 0);
    EXPECT_EQ(s.tm.GetTaskAt(0, &out, 0), a);
    EXPECT_FALSE(out);
    EXPECT_EQ(s.tm.GetTaskAt(1, &out, 0), nullptr);
    EXPECT_TRUE(out);
    out = false;
    EXPECT_EQ(s.tm.GetTaskAt(0, &out, 3), nullptr);
    EXPECT_TRUE(out);
    EXPECT_TRUE(s.tm.Contains(a, 0));
    EXPECT_FALSE(s.tm.Contains(a, 1));
    EXPECT_FALSE(s.tm.Contains(nullptr, 0));
    EXPECT_TRUE(s.tm.Contains(a, a->Serial(), 0));
    EXPECT_FALSE(s.tm.Contains(a, a->Serial(), 5));
}

TEST(TaskManager, AStaleSerialIsRefusedWhenANewTaskTakesTheAddress) {
    Scene s;
    // Both tasks are built in one piece of storage, so the second stands exactly where the first stood,
    // as when the allocator hands a freed task's memory to the next one.
    alignas(tk::TaskProbe) static unsigned char place[sizeof(tk::TaskProbe)];
    auto* first = new (place) tk::TaskProbe("first");
    const uint64_t serial = first->Serial();
    s.tm.groups[1].emplace_back(first, false); // not owned: destroyed here
    EXPECT_TRUE(s.tm.Contains(first, serial, 1));
    first->finished = true;
    s.tm.RemoveFinished();
    first->~TaskProbe();
    auto* second = new (place) tk::TaskProbe("second");
    s.tm.groups[1].emplace_back(second, false);
    const CTask* address = second;
    EXPECT_TRUE(s.tm.Contains(address, 1));
    EXPECT_FALSE(s.tm.Contains(address, serial, 1));
    EXPECT_TRUE(s.tm.Contains(address, second->Serial(), 1));
    s.tm.ClearGroups();
    second->~TaskProbe();
}

TEST(TaskManager, ClearGroupsReleasesAndTheSingletonComesAndGoes) {
    CTaskManager* tm = CTaskManager::Instance();
    EXPECT_EQ(CTaskManager::Instance(), tm);
    CSharedHandle<CTask> h(new tk::TaskProbe("x"));
    tm->AddToGroup(h, 2);
    EXPECT_EQ(h.UseCount(), 2);
    tm->ClearGroups();
    EXPECT_EQ(h.UseCount(), 1);
    tm->AddToGroup(h, 2);
    CTaskManager::DestroyInstance();
    EXPECT_EQ(h.UseCount(), 1);
}
