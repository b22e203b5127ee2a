// The two satellites of characters 4 and 5 and their shot. A bit flies 64 pixels beside where the player
// was five frames ago once the power is above 0. In charge mode (character 4) it fires with her shots,
// charges while fire is held and, released with enough charge, dashes after the nearest enemy and comes
// back; in orbit mode (character 5) it circles her after 60 frames of holding fire, striking what it touches.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

class CPlayerBit : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kWaitingForPower, kFlyingBeside, kDashing, kReturning };
    enum Mode : int32_t { kCharge = 0, kOrbit };
    struct TrailPoint {
        float x = 0.0f, y = 0.0f;
        int32_t frame = 0;
    };

    // side true: the left bit, whose frames step forwards; mode kCharge or kOrbit; angle 16-bit, 0 up.
    CPlayerBit(bool side, int mode, int angle);
    ~CPlayerBit() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    // The nearest enemy body on the field (rectangles of id 0x7FFF whose owner knows its position), only
    // while collisions are on; true with the target set to it.
    bool FindTarget();
    // Steps the animation, appends the position to the trail (dropping its oldest entry) and builds the
    // quad of the frame.
    void UpdateTrail();
    // Ends the bit at its next Move once the character holding the token is gone, so a character's bits
    // never outlive it (the select screen's preview replaces its character while the scene goes on).
    void FollowOwner(const std::weak_ptr<const bool>& owner);

    static constexpr int32_t kLeftOffset = -64;
    static constexpr int32_t kRightOffset = 64;
    static constexpr int32_t kTrailLength = 10;
    static constexpr int32_t kStep = 15;

    float vx = 0.0f, vy = 0.0f;
    int32_t angle = 0;
    int32_t baseAngle = 0;
    float scale = 1.0f;
    int32_t charge = 0;
    std::vector<TrailPoint> trail; // oldest first
    // The enemy being chased, by address and serial: an address reused by a newer task never counts.
    CTask* target = nullptr;
    uint64_t targetSerial = 0;
    int32_t frame = 0;
    int32_t frameTimer = 5;
    int32_t framePeriod = 5;
    float corners[8] = {};
    float uv[4] = {};
    bool side;
    int32_t mode;
    bool soundPending = false;
    CSharedHandle<CTexture> texture;

  private:
    // The position-history entry five frames back (the newest while the history is that short).
    void Anchor(int32_t& ax, int32_t& ay) const;
    int32_t SideOffset() const { return side ? kLeftOffset : kRightOffset; }
    bool ChaseHolds() const;
    void FlyBeside();
    void Dash();
    void Return();

    std::weak_ptr<const bool> owner_;
    bool hasOwner_ = false;
};

// A bit's shot: straight along its angle (0 up), ending on its first hit or at the field's edge.
class CBitShot : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kMoving };
    CBitShot(int x, int y, float speed, int angle, int damage);
    ~CBitShot() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    float vx = 0.0f, vy = 0.0f;
    int32_t angle = 0;
    float corners[8] = {};
    float uv[4] = {};
    int32_t damage = 0;
    CSharedHandle<CTexture> texture;
};
