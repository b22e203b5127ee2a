// Character 1, Cavrel: the common shot at power 0 and, from power 1, a piercing beam together with homing
// missiles launched to alternate sides, which leave a trail of smoke; her preview stands at (150, 400)
// showing powers 0 and 2.
#pragma once

#include <cstdint>

#include "minigame/actors/effects.h"
#include "minigame/actors/player.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CCavrelPlayer : public CPlayerCharacter {
  public:
    explicit CCavrelPlayer(bool preview);

    // A beam after 7 frames of holding key 0, then one every 13; true when one was fired.
    bool FireBeam();
    // A missile every 60, 45 or 30 frames by power while key 0 is held, to the right and left in turn;
    // true when one was launched.
    bool LaunchMissile();

    int32_t missileCooldown = 0;
    bool launchRight = true;

  protected:
    void Attack(bool inPreview) override;
    void PreviewStep() override;
};

// The beam: flies up through the enemies while its damage budget of power × 200 lasts, each enemy hit
// taking what is left of it.
class CCavrelBeam : public CQuadTask {
  public:
    CCavrelBeam(int x, int y, float speed, int power);
    void Move(CGameContext* context) override;

    float vx = 0.0f, vy = 0.0f;
    int32_t animFrame = 0;
    int32_t animTick = 2;
    int32_t budget = 0;
};

// The missile: drifts sideways while sinking, climbs, then homes on the nearest enemy body, and deals 600
// at one of its three points.
class CCavrelMissile : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kDrifting, kClimbing, kSteering };
    CCavrelMissile(int x, int y, float sideSpeed);
    ~CCavrelMissile() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    // The heading towards the nearest enemy body on screen; false when there is none or collisions are off.
    bool FindTarget(int32_t* outHeading);

    float vx = 0.0f, vy = 0.0f;
    int32_t heading = 0; // 0 up, kept in 0..0xFFFF
    float bodyCorners[8] = {};
    float flameCorners[8] = {};
    float bodyUv[4] = {};
    float flameUv[4] = {};
    float ax = 0.0f, ay = 0.0f;
    bool trail = false;
    int32_t targetHeading = 0;
    CSharedHandle<CTexture> texture;

  private:
    // The quads, the three hit points and the trail of a frame; false when a hit ended the missile.
    bool Finish();
};

// A puff of the missile's trail: drifts a little and fades out.
class CCavrelTrailPuff : public CQuadTask {
  public:
    CCavrelTrailPuff(int x, int y);
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    float vx = 0.0f, vy = 0.0f;
    float size = 0.0f;
    int32_t alpha = 255;
    int32_t fadeStep = 0;
};
