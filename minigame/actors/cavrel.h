// Character 1, Cavrel: the common shot at power 0 and, from power 1, a piercing beam together with homing
// missiles launched to alternate sides, which leave a trail of smoke; her preview stands at (150, 400)
// showing powers 0 and 2.
#pragma once

#include <cstdint>

#include "minigame/actors/player.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CCavrelPlayer : public CPlayerCharacter {
  public:
    explicit CCavrelPlayer(bool preview);
    ~CCavrelPlayer() override;

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    // A beam after 7 frames of holding key 0, then one every 13; true when one was fired.
    bool FireBeam();
    // A missile every 60, 45 or 30 frames by power while key 0 is held, to the right and left in turn;
    // true when one was launched.
    bool LaunchMissile();

    // The animation rows by pose.
    static constexpr int32_t LevelRow[] = {0, 0, 1, 1, 0, 0, 2, 2, -1};
    static constexpr int32_t HalfLeftRow[] = {3, -1};
    static constexpr int32_t FullLeftRow[] = {4, 4, 4, 4, 4, 5, 5, 5, 5, 5, -1};
    static constexpr int32_t HalfRightRow[] = {6, -1};
    static constexpr int32_t FullRightRow[] = {7, 7, 7, 7, 7, 8, 8, 8, 8, 8, -1};
    static const CCharacterTables CharacterTables;

    static constexpr float PreviewX = 150.0f;
    static constexpr float PreviewY = 400.0f;
    static constexpr int32_t PreviewFrames = 240;
    static constexpr int32_t PreviewLevelFrames = 120;

    int32_t missileCooldown = 0;
    bool launchRight = true;
    CSharedHandle<CTexture> texture;

  protected:
    const CCharacterTables& Tables() const override { return CharacterTables; }
    CSharedHandle<CTexture>& Texture() override { return texture; }
    void Attack(bool inPreview) override;
    int32_t PreviewCycle() const override { return PreviewFrames; }
    void PreviewStep() override;
};

// The beam: flies up through the enemies while its damage budget of power × 200 lasts, each enemy hit
// taking what is left of it.
class CCavrelBeam : public CTask {
  public:
    CCavrelBeam(int x, int y, float speed, int power);
    ~CCavrelBeam() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    float vx = 0.0f, vy = 0.0f;
    float corners[8] = {};
    float uv[4] = {};
    int32_t animFrame = 0;
    int32_t animTick = 2;
    int32_t budget = 0;
    CSharedHandle<CTexture> texture;
};

// The missile: drifts sideways while sinking, climbs, then homes on the nearest enemy body, and deals 600
// at one of its three points.
class CCavrelMissile : public CTask {
  public:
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
class CCavrelTrailPuff : public CTask {
  public:
    CCavrelTrailPuff(int x, int y);
    ~CCavrelTrailPuff() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    float vx = 0.0f, vy = 0.0f;
    float size = 0.0f;
    int32_t alpha = 255;
    int32_t fadeStep = 0;
    float corners[8] = {};
    float uv[4] = {};
    CSharedHandle<CTexture> texture;
};
