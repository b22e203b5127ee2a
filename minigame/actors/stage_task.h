// The director of a game: it reads the formation table, sends its waves one group at a time and brings in the
// mid-boss and the boss when the stage progress asks for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "minigame/actors/spawn.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

struct FormationEntry {
    int32_t type = 0;
    std::vector<int32_t> values;
};

struct FormationGroup {
    std::vector<FormationEntry> entries;
};

// Little-endian 32-bit words over a byte buffer; a trailing partial word is not a word. Never reads past the
// buffer.
class CWordCursor {
  public:
    CWordCursor(const uint8_t* data, size_t size) : data_(data), words_(data ? size / 4 : 0) {}
    size_t Left() const { return words_ - pos_; }
    // The next word; false (out untouched) at the end.
    bool Next(int32_t& out);

  private:
    const uint8_t* data_;
    size_t words_;
    size_t pos_ = 0;
};

// The groups of a formation file, appended to `out`. Every group is n, then n entries of type, m and m
// values. Counts below 1 mean none. When a count runs past the last word, the groups read until then stay and
// the group it cuts short is dropped whole. Nothing is allocated ahead from a count.
void ParseFormation(const uint8_t* data, size_t size, std::vector<FormationGroup>& out);

class CStageTask : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kCountingDown, kSpawningGroup, kWaitingForGroup };
    CStageTask();
    ~CStageTask() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    // Reads base + ".bin" and appends its groups; a file that cannot be read leaves the formation as it is.
    void LoadFormation(const std::string& base);

    std::vector<CSharedHandle<CTask>> enemies; // created and not finished yet, in creation order
    std::vector<FormationGroup> formation;
    int32_t groupIndex = 0;
    int32_t countdown = 90;              // the opening countdown; -999 once it has run out
    CSharedHandle<CTexture> textures[4]; // EnemyA, EnemyB, BossA, BossA2, held for the texture cache
    const SpawnTable* spawnTable = &DefaultSpawnTable;

  private:
    void SpawnGroup();
    void Wait();
    void Add(CTask* task);
};
