// The regular enemies of the formation's waves: the common base and the classes of types 0 to 4.
//
// Every enemy runs one frame routine: once its hit points are gone it explodes and pays its points on its
// next Move; otherwise it loads its sheet on the first Move, waits out its delay, runs its class's movement,
// and then poses (animation, quad, flash countdown, contact with the player, hit rectangle) and enters draw
// layer 3. Everything follows from the frame count and the player's input: an enemy that draws random
// numbers draws them from a generator of its own.
#pragma once

#include <cstdint>

#include "minigame/framework/angle.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"
#include "minigame/game/play/hit_index.h"

// Offsets around an enemy's truncated position: left, top, right, bottom.
struct CEnemyBox {
    int32_t left, top, right, bottom;
};

// The box around the truncated position (xi, yi), its sides kept inside the int range.
RECT BoxAt(int32_t xi, int32_t yi, const CEnemyBox& b);

// A colour row of the formation's value, 0..2; any other value is taken as 0.
inline int ColourOrZero(int colour) {
    return colour >= 0 && colour <= 2 ? colour : 0;
}

// Where a class starts: at (x, start y) from the formation's x; at the side its speed comes from (the
// crosser: x 832 when the speed is negative, else -32, at the formation's y, moving at (speed, 0)); or where
// the formation places it, at rest.
enum class EnemyStart { kAtStartY, kFromSide, kPlaced };

// One row of the class table, for each of the eleven formation types.
struct CEnemyClass {
    int32_t type;
    EnemyStart start;
    float startY;
    float vx, vy;   // the start velocity, or the step the class moves by
    int32_t hpBase; // hp = base × (level + 1)
    int32_t points;
    bool sheetB; // cells of "tex/EnemyB.cz2" instead of "tex/EnemyA.cz2"
    // The cells in rows of rowLength (one row per colour, look or pose; see the class).
    int32_t rowLength;
    int32_t cellCount;
    int16_t cells[24];
    CEnemyBox contact;
    CEnemyBox hit;
    bool posesWhenLeaving; // still poses, registers and draws in the frame it leaves the field
};
extern const CEnemyClass EnemyClasses[11];

class CEnemy : public CTask {
  public:
    // Each kind goes on from kFlyingIn with states of its own.
    enum State : int32_t { kLoading = 0, kWaiting, kFlyingIn };
    // Every field zero and no class: for the bosses that share the layout.
    CEnemy();
    ~CEnemy() override;

    // The common frame routine.
    void Move(CGameContext* context) override;
    // The quad at the position: modulated, or added while the hit flash lasts (a white silhouette).
    void Draw(CD3DDevice* device) override;
    // Takes the amount off the hit points: true when they fell below 1 (the next Move explodes it), else the
    // flash starts and false. The id is not used.
    bool Damage(int hitId, int amount) override;
    int GetHp(int hitId) override;
    bool IsAlive(int hitId) override;
    bool GetPosition(float out[2]) override;

    float vx = 0.0f, vy = 0.0f;
    int32_t hp = 0;
    int32_t flash = 0;
    int32_t angle = 0; // facing or phase on the 16-bit circle
    int32_t delay = 0; // frames left to wait, never below 0 at construction
    int32_t animTimer = 0;
    int32_t animFrame = 0;
    float cornerX[4] = {}; // top-left, top-right, bottom-left, bottom-right, relative to (x, y)
    float cornerY[4] = {};
    float uv[4] = {}; // left u, top v, right u, bottom v
    CSharedHandle<CTexture> texture;
    const CEnemyClass* cls = nullptr;

  protected:
    // The class's start and hit points for the level; the delay counts down from 0 when negative.
    CEnemy(int type, int x, int delay);

    // State 1: the delay counts down; movement starts on the frame after it goes below 0.
    virtual void Wait();
    // States 2 and up. True when the class posed and entered its layer itself in this frame.
    virtual bool Advance() = 0;
    // In the frame of the destruction, before the explosion.
    virtual void BeforeExplosion() {}
    // Animation and quad of the class, then FinishPose.
    virtual void SetPose() = 0;
    // What every pose ends with: the flash countdown, the contact test and the hit rectangle.
    void FinishPose();
    // Pose and draw layer 3.
    void PoseAndShow();
    // The quad of a cell of the class's sheet, scaled, rotated, mirrored as asked.
    void CellQuad(int cell, double scale, int32_t rotation, bool mirrored);
    // Finished, out of the frame routine.
    void Leave();
    // The frame timer: true (and reset) when it passes period - 1.
    bool Tick(int period);
};

// Type 0: comes down, brakes near the player, turns to face it, fires once and flees.
class CAimerEnemy : public CEnemy {
  public:
    enum State : int32_t { kBraking = kFlyingIn + 1, kAiming, kCharging };
    CAimerEnemy(int x, int delay, int colour);
    // Turns the facing towards the player by one step: true when it points at the player.
    bool TurnToPlayer();

    int32_t colour = 0; // 0..2
    int32_t timer = 0;

  protected:
    bool Advance() override;
    void SetPose() override;
};

// Type 1: sinks slowly and dives once it is above the player.
class CDiverEnemy : public CEnemy {
  public:
    enum State : int32_t { kDiving = kFlyingIn + 1 };
    CDiverEnemy(int x, int delay, int colour);

    int32_t colour = 0;
    int32_t period = 6; // the frame advances every (period + 1)-th pose

  protected:
    bool Advance() override;
    void SetPose() override;
};

// Type 2: comes straight down slowly.
class CHeavyEnemy : public CEnemy {
  public:
    CHeavyEnemy(int x, int delay);

  protected:
    bool Advance() override;
    void SetPose() override;
};

// Type 3: drops in, circles the middle of the screen and leaves upwards, firing at random.
class CCirclerEnemy : public CEnemy {
  public:
    enum State : int32_t { kCircling = kFlyingIn + 1, kLeaving };
    CCirclerEnemy(int x, int delay, int seed);
    // One bullet at the player, speed 8.
    void Fire();

    int32_t seed = 0;
    float radius = 0.0f;
    int32_t ringAngle = 0;
    int32_t ringStep = 0;
    int32_t ringEnd = 0;
    int32_t laps = 0;
    CMersenneTwister random; // seeded with the seed; the game's generator is never drawn from

  protected:
    bool Advance() override;
    void SetPose() override;
};

// Type 4: drops to a height, drifts towards the middle, climbs away and fires a spread.
class CSpreadEnemy : public CEnemy {
  public:
    enum State : int32_t { kSlowing = kFlyingIn + 1, kRising, kLeaving };
    CSpreadEnemy(int x, int delay, int turnHeight);
    // Three bullets at speed 4: at the player, then 3072 either side.
    void Fire();

    int32_t turnHeight = 0;
    int32_t pose = 0; // 0 falling, 1 braking, 2 climbing

  protected:
    bool Advance() override;
    void SetPose() override;
};
