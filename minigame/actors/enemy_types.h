// The regular enemies of types 5 to 10, on the common base of enemy.h: the ring of satellites, the weaver,
// the crosser, the dasher that fades in and charges, the hopper and the sway enemy.
//
// They share the base's frame routine, pose step and draw; each class gives its movement in states 2 and up
// and its pose, and the ring and the dasher draw in a way of their own.
#pragma once

#include <cstdint>

#include "minigame/actors/enemy.h"
#include "minigame/framework/angle.h"

// Type 5: an invisible centre carrying a ring of seven satellites; it weaves down and fires once when it is
// destroyed.
class CRingEnemy : public CEnemy {
  public:
    // Look 1 and 2 have satellites of their own; every other look shares a third pair.
    CRingEnemy(int x, int delay, int look);
    // The last shot: nothing at level 0, one bullet at the player at speed 4 at level 1 and 8 above.
    void FireOnDeath();
    // The satellites in their drawing order, each as the common sprite quad with the flash.
    void Draw(CD3DDevice* device) override;

    struct Satellite {
        int32_t x = 0, y = 0;  // truncated position
        float cornerX[4] = {}; // relative to (x, y)
        float cornerY[4] = {};
        float uv[4] = {};   // left u, top v, right u, bottom v
        bool front = false; // below the centre: the front cell
    };
    static constexpr int kSatellites = 7;

    int32_t look = 0;
    int32_t ringPhase = 0; // the satellites turn with it; `angle` is the weaving phase
    Satellite satellites[kSatellites];

  protected:
    bool Advance() override;
    void BeforeExplosion() override { FireOnDeath(); }
    void SetPose() override;
};

// Type 6: weaves from side to side as it comes down, banking its sprite, and fires every 128 frames.
class CWeaverEnemy : public CEnemy {
  public:
    CWeaverEnemy(int x, int delay, int colour);
    // One bullet at the player, speed 8.
    void Fire();
    // 2 within ±0.3; 0 above 0.7, 1 above 0.3; 4 below -0.7, else 3.
    static int LeanIndex(double lean);

    int32_t colour = 0; // 0..2
    double lean = 0.0;  // the sine of the phase, -1..1

  protected:
    bool Advance() override;
    void SetPose() override;
};

// Type 7: crosses the screen sideways and drops bullets while level with the player. One of speed 0 stays
// at x -32 and never leaves by itself.
class CCrosserEnemy : public CEnemy {
  public:
    CCrosserEnemy(int y, int delay, int speed);

    int32_t shotCounter = 0; // 18 - 6 × level at the start, then 12 after each shot

  protected:
    bool Advance() override;
    void SetPose() override;
};

// Type 8, kind 7: fades in where it is placed, then dashes at the player again and again, waiting whenever
// its next step would bring it near another task of kind 7.
class CDasherEnemy : public CEnemy {
  public:
    // Fades in while kWaiting, aims in kFlyingIn.
    enum State : int32_t { kDashing = kFlyingIn + 1 };
    CDasherEnemy(int x, int y, int tint);
    // The tint's colour added to the texture, its alpha fading the sprite; opaque white while flashing.
    void Draw(CD3DDevice* device) override;
    // The tint's colour with the alpha: red, green, blue, and violet for any other tint.
    uint32_t TintColour() const;

    int32_t tint = 0;
    int32_t alpha = 0; // 204 once faded in, 236 for tint 1

  protected:
    // The fade in place of the delay.
    void Wait() override;
    bool Advance() override;
    void SetPose() override;
};

// Type 9: rises from below the screen in hops; every fourth hop is an instant rise.
class CHopperEnemy : public CEnemy {
  public:
    CHopperEnemy(int x, int delay);

    int32_t hopTimer = 0;
    int32_t hopStep = 0; // 0..3

  protected:
    bool Advance() override;
    void SetPose() override;
};

// Type 10: sways down, turns back and sways up, pulsing; its pulse starts where its own generator, seeded
// with the delay value, puts it.
class CSwayEnemy : public CEnemy {
  public:
    enum State : int32_t { kSwayingBack = kFlyingIn + 1 };
    CSwayEnemy(int x, int delay, int colour);

    int32_t colour = 0;
    int32_t phase = 0; // counts up by 640 to the turn, then down
    int32_t pulse = 0; // the pulse angle, 16 bits
    double scale = 1.0;
    CMersenneTwister random; // the game's generator is never drawn from

  protected:
    bool Advance() override;
    void SetPose() override;
};
