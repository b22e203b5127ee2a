// The running scene's tasks: three update groups that own them and fix the order of movement, and seven
// draw layers that the tasks refill during every Move and that fix the order of drawing.
#pragma once

#include <cstdint>
#include <vector>

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"

class CTaskManager {
  public:
    static constexpr int kGroups = 3;
    static constexpr int kLayers = 7;

    CTaskManager() = default;
    virtual ~CTaskManager();
    CTaskManager(const CTaskManager&) = delete;
    CTaskManager& operator=(const CTaskManager&) = delete;

    // The singleton, created on first use (under its lock once the program is multi-threaded).
    static CTaskManager* Instance();
    static void DestroyInstance();

    // 0, or -1 for an empty handle or a group outside 0..2; the group keeps its own reference.
    int AddToGroup(CSharedHandle<CTask> handle, int group);
    // 0, or -1 for a null task or a layer outside 0..6.
    int AddToLayer(CTask* task, int layer);
    // Groups 0, 1, 2 in order, each from first to last added; a task appended meanwhile moves as well.
    void MoveAll(CGameContext* context);
    void DrawAll(CD3DDevice* device);
    void ClearLayers();
    // Drops every finished task from every layer and from its group.
    void RemoveFinished();
    // The n-th task of a group; null with outOfRange set for a group outside 0..2 or n past the end.
    CTask* GetTaskAt(unsigned n, bool* outOfRange, int group);
    // True when the group holds the task (by address) ...
    bool Contains(const CTask* task, int group) const;
    // ... and, in this form, only when that task still carries the serial (an address reused by a newer
    // task does not count).
    bool Contains(const CTask* task, uint64_t serial, int group) const;
    void ClearGroups();

    std::vector<CSharedHandle<CTask>> groups[kGroups];
    std::vector<CTask*> layers[kLayers];
};
