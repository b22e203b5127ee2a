/*
 * Turns the numbers of a formation entry into enemy tasks. The stage task picks a row of the table
 * by the entry's type, so the order of the rows is the type numbering of the formation data. It
 * passes each value through FixSpawnValue with the meaning the row gives, then hands the results
 * to the row's creation function.
 */
#include "minigame/actors/spawn.h"

#include "minigame/actors/actor_math.h"
#include "minigame/actors/enemy.h"

namespace {
using V = SpawnValue;
constexpr V P = V::kPosition;
constexpr V D = V::kDelay;
constexpr V C = V::kColour;
// Also fills the third slot of rows that take two values, where no value is ever looked up.
constexpr V R = V::kPlain;
} // namespace

// clang-format off
const SpawnTable DefaultSpawnTable = {
    {
        // count, voice, row, meaning of the values, creation
        {3, -1, -1, {P, D, C},           CreateAimerEnemy},
        {3, -1, -1, {P, D, C},           CreateDiverEnemy},
        {2, 14,  9, {P, D, R},           CreateHeavyEnemy},
        {3, -1, -1, {P, D, R},           CreateCirclerEnemy},
        {3, -1, -1, {P, D, P},           CreateSpreadEnemy},
        {3, 12,  7, {P, D, R},           CreateRingEnemy},
        {3, -1, -1, {P, D, C},           CreateWeaverEnemy},
        {3, -1, -1, {P, D, R},           CreateCrosserEnemy},
        {3, 11,  6, {P, P, R},           CreateDasherEnemy},
        {2, 15, 10, {P, D, R},           CreateHopperEnemy},
        {3, -1, -1, {P, V::kDelaySeed, C}, CreateSwayEnemy},
    },
    CreateMidBossA,
    CreateMidBossB,
    CreateBossA,
    CreateBossA2,
};
// clang-format on

int32_t FixSpawnValue(SpawnValue meaning, int32_t value) {
    switch (meaning) {
    case V::kPosition:
        return ClampPosition(value);
    case V::kDelay:
        return value < 0 ? 0 : value;
    // An unknown colour becomes 0 rather than the nearest one: 7 gives 0, not 2.
    case V::kColour:
        return value >= 0 && value <= 2 ? value : 0;
    case V::kPlain:
    case V::kDelaySeed:
        break;
    }
    return value;
}

CTask* CreateAimerEnemy(const int32_t* v) {
    return new CAimerEnemy(v[0], v[1], v[2]);
}
CTask* CreateDiverEnemy(const int32_t* v) {
    return new CDiverEnemy(v[0], v[1], v[2]);
}
// Reads only two values, matching the count of 2 in its row.
CTask* CreateHeavyEnemy(const int32_t* v) {
    return new CHeavyEnemy(v[0], v[1]);
}
CTask* CreateCirclerEnemy(const int32_t* v) {
    return new CCirclerEnemy(v[0], v[1], v[2]);
}
CTask* CreateSpreadEnemy(const int32_t* v) {
    return new CSpreadEnemy(v[0], v[1], v[2]);
}
