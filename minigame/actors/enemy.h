// The regular enemies of the formation's waves: the common base and the classes of types 0 to 4.
#pragma once

#include <cstdint>

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CEnemy : public CTask {
  public:
    CEnemy();
    ~CEnemy() override;
};

// Type 0: comes down, brakes near the player, turns to face it, fires once and flees.
class CAimerEnemy : public CEnemy {
  public:
    CAimerEnemy(int x, int delay, int colour);
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
};

// Type 1: sinks slowly and dives once it is above the player.
class CDiverEnemy : public CEnemy {
  public:
    CDiverEnemy(int x, int delay, int colour);
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
};

// Type 2: comes straight down slowly.
class CHeavyEnemy : public CEnemy {
  public:
    CHeavyEnemy(int x, int delay);
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
};

// Type 3: drops in, circles the middle of the screen and leaves upwards, firing at random.
class CCirclerEnemy : public CEnemy {
  public:
    CCirclerEnemy(int x, int delay, int seed);
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
};

// Type 4: drops to a height, drifts towards the middle, climbs away and fires a spread.
class CSpreadEnemy : public CEnemy {
  public:
    CSpreadEnemy(int x, int delay, int turnHeight);
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
};
