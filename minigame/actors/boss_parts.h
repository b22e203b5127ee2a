// The smaller tasks a stage boss creates: the armour parts that fly in and outline it before it shows itself,
// the bombers of its first attack, the orbiters that circle it and fire at the player, and the beam of its
// third attack. All live in update group 1.
//
// The armour parts, bombers and orbiters share one sprite (cells 77, 78 and 76 of "tex/EnemyA.cz2") and one
// pose step: the animation, the quad, the flash countdown, contact with the player and the hit rectangle.
#pragma once

#include <cstdint>

#include "minigame/actors/effects.h"
#include "minigame/actors/enemy.h"
#include "minigame/framework/angle.h"
#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

// The common part of the three sprite sub-enemies; the animation index walks cells 77, 78, 76.
class CBossSubEnemy : public CEnemy {
  public:
    enum State : int32_t { kLoading = 0, kMoving };
    static constexpr int kCells[3] = {77, 78, 76};

    ~CBossSubEnemy() override;

    // The shared pose step: the animation runs only while Animates() holds, the quad is scaled by
    // PoseScale(); contact with the player inside ±12 and the hit rectangle ±18 around the truncated
    // position.
    void SetPose() override;

  protected:
    CBossSubEnemy() = default;

    virtual bool Animates() const = 0;
    virtual double PoseScale() const { return 1.0; }
    // The common enemy step is not used: each class has its own Move.
    bool Advance() override { return false; }
    // The explosion and the 300 points of a shot bomber or orbiter.
    void Explode();
};

// Flies from its start to its slot beside the boss, glows white for 128 frames and then reports 0 hit points,
// which the boss waits for. Until then its 99999 hit points make it absorb shots. Kind 7.
class CBossArmorPart : public CBossSubEnemy {
  public:
    enum State : int32_t { kLoading = 0, kAiming, kFlyingToSlot, kGlowing, kInPlace };
    CBossArmorPart(int startX, int startY, int slotX, int slotY);

    void Move(CGameContext* context) override;
    // Colour (255, glow, glow, glow) added to the texture: the part turns white as it glows.
    void Draw(CD3DDevice* device) override;
    // Never destroys the part: only the boss's removal call (-99999, -99999) ends it.
    bool Damage(int hitId, int amount) override;

    int32_t glow = 0;
    float slotX = 0.0f, slotY = 0.0f;

  protected:
    bool Animates() const override;

  private:
    // Aims at the slot at speed 5.
    void Aim();
};

// Flies from below the boss towards its goal in bursts of speed 5 that decay by 1/24 a frame, growing from
// 0.4 to full size; ends at its goal, off the field, or shot (300 points).
class CBossBomber : public CBossSubEnemy {
  public:
    CBossBomber(int x, int y, int goalX, int goalY);

    void Move(CGameContext* context) override;

    float kickX = 0.0f, kickY = 0.0f; // the first burst, reused after every stall
    float scale = 0.4f;
    float goalX = 0.0f, goalY = 0.0f;

  protected:
    bool Animates() const override;
    double PoseScale() const override { return scale; }
};

// Circles the boss (the first other task of kind 8 in group 1) on an ellipse of 200 by 160 from the top,
// clockwise, one turn in 102.4 frames, and fires at the player once in 200 frames on average from its own
// generator. Ends with the boss, at the boss's defeat, off the field or shot (300 points).
class CBossOrbiter : public CBossSubEnemy {
  public:
    explicit CBossOrbiter(uint32_t seed);

    void Move(CGameContext* context) override;
    // One bullet at speed 8 at the player's newest position.
    void Fire();

    CMersenneTwister random;

  protected:
    bool Animates() const override { return true; }
};

// The beam: 60 frames of warning, then the firing phase that widens and hurts until its life is below 60,
// then 60 frames of fading. It is never in the collision index; its hit points are its life, and any hit
// ends it. Kind 6.
class CBossBeam : public CQuadTask {
  public:
    enum State : int32_t { kLoading = 0, kWarning, kFiring, kFading };
    // The beam's own position: 21 pixels below its top.
    CBossBeam(int x, int y);

    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
    bool Damage(int hitId, int amount) override;
    int GetHp(int hitId) override;
    // From 21 pixels above the position to the bottom of the field, 70 × width wide; contact with the
    // player only while firing.
    void SetPose();

    int32_t life = 240;
    int32_t alpha = 0;
    float width = 0.2f;
};
