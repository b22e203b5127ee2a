// The spawn table: for each formation type how many values its entries carry, what those values mean, the
// announcement its first entry makes and the function that creates the enemy; beside them the creation of
// the mid-bosses and the bosses. The stage task reads everything through one table, so tests can put a
// recording table in its place.
#pragma once

#include <cstdint>

class CTask;

// What a formation value means. The stage task brings values from the file into a range the actors can
// carry before it hands them on; a value already in range is passed as it stands.
enum class SpawnValue : uint8_t {
    kPlain,     // passed as it stands (a seed, a look, a speed)
    kPosition,  // pixels, clamped to ±1,000,000
    kDelay,     // frames of waiting: below 0 counts as 0
    kDelaySeed, // frames of waiting that also seed a generator: passed as it stands
    kColour,    // 0..2, anything else taken as 0
};

// Creates the task for the values (as many as the table gives, already brought into range), or returns
// null when there is nothing to create.
using SpawnCreate = CTask* (*)(const int32_t* values);

// The most values an entry of any type carries.
constexpr int kSpawnMaxValues = 3;

struct SpawnType {
    int32_t valueCount;
    int32_t voice; // -1: no announcement
    int32_t cueRow;
    SpawnValue meaning[kSpawnMaxValues];
    SpawnCreate create;
};

struct SpawnTable {
    static constexpr int kTypes = 11;
    SpawnType types[kTypes];
    // Created with three values each: (100, 100, 0), (200, -200, 0) and (400, 140, 0) for both bosses.
    SpawnCreate midBossA;
    SpawnCreate midBossB;
    SpawnCreate bossA;
    SpawnCreate bossA2;
};

// The game's table.
extern const SpawnTable DefaultSpawnTable;

// The value as the actor receives it.
int32_t FixSpawnValue(SpawnValue meaning, int32_t value);

// The table's creation functions. Types 0 to 4 create the regular enemies of enemy.h, types 5 to 10 those of
// enemy_types.h.
CTask* CreateAimerEnemy(const int32_t* values);
CTask* CreateDiverEnemy(const int32_t* values);
CTask* CreateHeavyEnemy(const int32_t* values);
CTask* CreateCirclerEnemy(const int32_t* values);
CTask* CreateSpreadEnemy(const int32_t* values);
CTask* CreateRingEnemy(const int32_t* values);
CTask* CreateWeaverEnemy(const int32_t* values);
CTask* CreateCrosserEnemy(const int32_t* values);
CTask* CreateDasherEnemy(const int32_t* values);
CTask* CreateHopperEnemy(const int32_t* values);
CTask* CreateSwayEnemy(const int32_t* values);
CTask* CreateMidBossA(const int32_t* values);
CTask* CreateMidBossB(const int32_t* values);
CTask* CreateBossA(const int32_t* values);
CTask* CreateBossA2(const int32_t* values);
