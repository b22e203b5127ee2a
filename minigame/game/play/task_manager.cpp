#include "minigame/game/play/task_manager.h"

#include <algorithm>

#include "minigame/framework/singleton.h"

namespace {
CSingletonHolder<CTaskManager>& Holder() {
    static CSingletonHolder<CTaskManager> holder;
    return holder;
}
} // namespace

CTaskManager* CTaskManager::Instance() {
    return Holder().Instance();
}

void CTaskManager::DestroyInstance() {
    Holder().Destroy();
}

CTaskManager::~CTaskManager() {
    ClearGroups();
}

int CTaskManager::AddToGroup(CSharedHandle<CTask> handle, int group) {
    if (!handle.Get() || group < 0 || group >= kGroups) return -1;
    groups[group].push_back(handle);
    return 0;
}

int CTaskManager::AddToLayer(CTask* task, int layer) {
    if (!task || layer < 0 || layer >= kLayers) return -1;
    layers[layer].push_back(task);
    return 0;
}

void CTaskManager::MoveAll(CGameContext* context) {
    for (auto& group : groups) {
        // By index: a Move may append to this group, which moves the elements.
        for (size_t i = 0; i < group.size(); ++i) {
            // The task stays alive through its Move even if the group lets go of it meanwhile.
            const CSharedHandle<CTask> hold = group[i];
            if (CTask* task = hold.Get()) task->Move(context);
        }
    }
}

void CTaskManager::DrawAll(CD3DDevice* device) {
    for (auto& layer : layers)
        for (size_t i = 0; i < layer.size(); ++i) layer[i]->Draw(device);
}

void CTaskManager::ClearLayers() {
    for (auto& layer : layers) layer.clear();
}

void CTaskManager::RemoveFinished() {
    for (auto& group : groups) {
        for (size_t i = 0; i < group.size();) {
            CTask* task = group[i].Get();
            if (!task || !task->IsFinished()) {
                ++i;
                continue;
            }
            for (auto& layer : layers)
                layer.erase(std::remove(layer.begin(), layer.end(), task), layer.end());
            // Taken out of the group before the release, so a destructor that looks at the group sees it
            // gone.
            CSharedHandle<CTask> dropped = group[i];
            group.erase(group.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

CTask* CTaskManager::GetTaskAt(unsigned n, bool* outOfRange, int group) {
    if (group < 0 || group >= kGroups || n >= groups[group].size()) {
        if (outOfRange) *outOfRange = true;
        return nullptr;
    }
    if (outOfRange) *outOfRange = false;
    return groups[group][n].Get();
}

bool CTaskManager::Contains(const CTask* task, int group) const {
    if (!task || group < 0 || group >= kGroups) return false;
    for (const auto& h : groups[group])
        if (h.Get() == task) return true;
    return false;
}

bool CTaskManager::Contains(const CTask* task, uint64_t serial, int group) const {
    if (!task || group < 0 || group >= kGroups) return false;
    for (const auto& h : groups[group])
        if (h.Get() == task && h.Get()->Serial() == serial) return true;
    return false;
}

void CTaskManager::ClearGroups() {
    for (auto& group : groups) {
        // Moved out first: a task destroyed here may look at the manager.
        std::vector<CSharedHandle<CTask>> old;
        old.swap(group);
        old.clear();
    }
}
