// A mini-game task that records what the task manager and the collision index ask of it.
#pragma once

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "minigame/framework/task.h"

namespace tk {

class TaskProbe : public CTask {
  public:
    // log, when given, receives "<name>.move", "<name>.draw", "<name>.alive <id>" and
    // "<name>.damage <id> <amount>" in call order (shared between probes to see the order across them).
    explicit TaskProbe(std::string name = "probe", std::vector<std::string>* log = nullptr)
        : name_(std::move(name)), log_(log) {
        alive = true;
    }

    void Move(CGameContext*) override {
        ++moves;
        Note(".move");
        if (onMove) onMove(*this);
    }
    void Draw(CD3DDevice*) override {
        ++draws;
        Note(".draw");
    }
    bool IsAlive(int id) override {
        ++aliveCalls;
        Note(".alive " + std::to_string(id));
        return deadIds.empty() ? alive : std::find(deadIds.begin(), deadIds.end(), id) == deadIds.end();
    }
    bool Damage(int id, int amount) override {
        Note(".damage " + std::to_string(id) + " " + std::to_string(amount));
        damageTaken += amount;
        return false;
    }

    const std::string& Name() const { return name_; }

    int moves = 0;
    int draws = 0;
    int aliveCalls = 0;
    int damageTaken = 0;
    std::vector<int> deadIds;               // ids IsAlive answers false for
    std::function<void(TaskProbe&)> onMove; // runs inside Move

  private:
    void Note(const std::string& what) {
        if (log_) log_->push_back(name_ + what);
    }
    std::string name_;
    std::vector<std::string>* log_;
};

} // namespace tk
