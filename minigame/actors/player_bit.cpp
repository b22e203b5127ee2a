/*
 * Drives a companion that flies beside the player, and the shots it fires. The bit waits until the
 * player has power, then keeps to the player's side and builds up a charge; when full, one mode
 * dashes at the nearest target and flies back, while the other circles the player and damages what
 * it touches. FlyBeside builds the charge that Dash spends. The length of the trail doubles as a
 * signal: one point means ordinary flight, more mean a dash or return, and Draw picks its colours
 * by that.
 */
#include "minigame/actors/player_bit.h"

#include <algorithm>
#include <cmath>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/sprite_tables.h"
#include "minigame/framework/angle.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/play/game_state.h"
#include "minigame/game/play/task_manager.h"

namespace {

constexpr const char* kCommonTexture = "tex/msCommon.cz2";
constexpr float kCommonTexels = 256.0f;
constexpr int32_t kBodyId = 0x7FFF;
// The effect records shown by the eight animation frames; frames 5 to 7 are mirrored.
constexpr int32_t kFrameRecords[8] = {1, 2, 3, 4, 5, 4, 3, 2};
constexpr int32_t kShotRecord = 6;
// The charge needed to dash or circle. In charge mode it grows by the power each frame, so power 3
// gets there in 20 frames and power 1 in 60; in the other mode it grows by 1.
constexpr int32_t kFullCharge = 60;

// A step towards a goal, at most 15 pixels; `clamped` tells whether the limit was needed. A difference
// that is not a number gives no step.
float Step(float difference, bool& clamped) {
    const float limit = static_cast<float>(CPlayerBit::kStep);
    if (difference > limit) {
        clamped = true;
        return limit;
    }
    if (difference < -limit) {
        clamped = true;
        return -limit;
    }
    return difference == difference ? difference : 0.0f;
}

RECT HitSquare(float x, float y) {
    const int32_t hx = TruncToInt(x), hy = TruncToInt(y);
    return RECT{hx - 8, hy - 8, hx + 8, hy + 8};
}

} // namespace

CPlayerBit::CPlayerBit(bool side, int mode, int angle)
    : angle(angle), baseAngle(angle), side(side), mode(mode) {}

CPlayerBit::~CPlayerBit() {
    texture.Release();
}

// An empty weak pointer also counts as expired, so hasOwner_ tells a bit that was never given an
// owner from one whose owner has gone.
void CPlayerBit::FollowOwner(const std::weak_ptr<const bool>& owner) {
    owner_ = owner;
    hasOwner_ = true;
}

void CPlayerBit::Move(CGameContext* context) {
    if ((hasOwner_ && owner_.expired()) || GetPlayerLives() < 0) {
        finished = true;
        state = kEnded;
        return;
    }
    switch (state) {
    case kLoading:
        LoadActorTexture(context, texture, kCommonTexture);
        trail.assign(kTrailLength, TrailPoint{x, y, frame});
        state = kWaitingForPower;
        [[fallthrough]];
    case kWaitingForPower:
        if (GetPlayerPower() > 0) {
            // Keeps only the newest point, which puts Draw in its single-quad mode. The 0 for an
            // empty trail stops the iterator from stepping before the beginning.
            trail.erase(trail.begin(), trail.end() - (trail.empty() ? 0 : 1));
            charge = 0;
            soundPending = false;
            state = kFlyingBeside;
        }
        return;
    case kFlyingBeside:
        FlyBeside();
        return;
    case kDashing:
        Dash();
        return;
    case kReturning:
        Return();
        return;
    default:
        return;
    }
}

void CPlayerBit::Anchor(int32_t& ax, int32_t& ay) const {
    GetPlayerHistoryXY(&ax, &ay, 5);
}

void CPlayerBit::FlyBeside() {
    const int32_t power = GetPlayerPower();
    if (power <= 0) {
        state = kWaitingForPower;
        return;
    }
    int32_t ax = 0, ay = 0;
    Anchor(ax, ay);
    x = static_cast<float>(static_cast<int64_t>(ax) + SideOffset());
    y = static_cast<float>(ay);
    const int32_t flags = GetPlayerFlags();
    const bool held = (flags & 4) != 0;
    const bool shotFired = (flags & 2) != 0;
    // Shots leave only while the charge is below 5. Charge mode asks before adding, so at power 3
    // it passes at 0 and 3; the other mode asks after adding and passes at 1 to 4.
    const auto fire = [&](int damage) {
        if (charge < 5 && IsCollisionEnabled() && shotFired)
            AddTask(CSharedHandle<CTask>(new CBitShot(TruncToInt(x), TruncToInt(y), 8.0f, angle, damage)), 2);
    };

    if (mode == kCharge) {
        angle = baseAngle;
        if (held) {
            soundPending = true;
            fire(150);
            const int64_t most = static_cast<int64_t>(power) * kFullCharge;
            // The ceiling rises with the power, 180 at power 3. The sum is made in 64 bits so that
            // it cannot overflow before the minimum is taken.
            charge = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(charge) + power, most));
        } else if (charge < kFullCharge) {
            charge = 0;
        } else {
            // The flag is set only while held, so the sound plays once per release. A bit back
            // from a dash with 60 or more charge left comes through here again and can start
            // another dash silently.
            if (soundPending) {
                PlaySe(13, 1);
                soundPending = false;
            }
            if (FindTarget()) {
                while (trail.size() < static_cast<size_t>(kTrailLength))
                    trail.push_back(TrailPoint{x, y, frame});
                // The dash gets half as much again: 180 becomes 270, which at 2 a frame allows 135
                // frames of chase.
                charge =
                    static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(charge) * 3 / 2, INT32_MAX));
                state = kDashing;
            } else {
                charge = 0;
            }
        }
    } else {
        if (!held) {
            charge = 0;
        } else {
            if (charge < INT32_MAX) ++charge;
            fire(50);
            if (charge >= kFullCharge) {
                charge = kFullCharge;
                // Opposite signs put the two sides at opposite ends of a circle of radius 96. At
                // power 1 a unit of phase turns the angle by 512 of 65536, so 128 units make a
                // round; power 3 turns three times as far.
                const double r = side ? -96.0 : 96.0;
                const int64_t phase = CGameState::Instance()->specialValue & 0xFFFF;
                const int a = static_cast<int>((static_cast<int64_t>(power) * 512 * phase) & 0xFFFF);
                x = static_cast<float>(ax + r * AngleCos(a));
                y = static_cast<float>(ay + r * AngleSin(a));
                CTask* owner = nullptr;
                int32_t id = 0;
                if (FindHitRect(HitSquare(x, y), &owner, &id) && owner) owner->Damage(id, 100);
            }
        }
    }
    UpdateTrail();
    AddTaskToLayer(this, 2);
}

// The order of the tests matters: the manager is asked for the pointer and its serial before
// target is dereferenced, because the task may have gone since the last frame.
bool CPlayerBit::ChaseHolds() const {
    return target && CTaskManager::Instance()->Contains(target, targetSerial, 1) && !target->IsFinished() &&
           charge > 0;
}

void CPlayerBit::Dash() {
    if (ChaseHolds()) {
        float at[2] = {x, y};
        bool clamped = false;
        // A target that cannot tell its position holds the bit where it is.
        if (target->GetPosition(at)) {
            vx = Step(at[0] - x, clamped);
            vy = Step(at[1] - y, clamped);
        } else {
            vx = vy = 0.0f;
        }
        x += vx;
        y += vy;
        CTask* owner = nullptr;
        int32_t id = 0;
        // Whatever lies under the bit takes the damage, which need not be the target.
        if (FindHitRect(HitSquare(x, y), &owner, &id) && owner) owner->Damage(id, 20);
        charge -= 2;
    } else {
        target = nullptr;
        targetSerial = 0;
        // With charge left and another target found, the bit stays in this state and resumes the
        // chase on the next frame.
        if (charge < 1 || !FindTarget()) state = kReturning;
    }
    UpdateTrail();
    AddTaskToLayer(this, 2);
}

void CPlayerBit::Return() {
    int32_t ax = 0, ay = 0;
    Anchor(ax, ay);
    const float goalX = static_cast<float>(static_cast<int64_t>(ax) + SideOffset());
    const float goalY = static_cast<float>(ay);
    bool clamped = false;
    vx = Step(goalX - x, clamped);
    vy = Step(goalY - y, clamped);
    x += vx;
    y += vy;
    // If neither axis hit the limit, this step has reached the goal and the bit is home.
    if (!clamped) {
        trail.erase(trail.begin(), trail.end() - (trail.empty() ? 0 : 1));
        state = kFlyingBeside;
    }
    UpdateTrail();
    AddTaskToLayer(this, 2);
}

// target and targetSerial change only on success. At equal distances the first one found wins.
bool CPlayerBit::FindTarget() {
    if (!IsCollisionEnabled()) return false;
    // One list for every search: the game thread alone moves the bits.
    static std::vector<CHitIndex::Hit> hits;
    hits.clear();
    CGameState::Instance()->hitIndex.FindAll(RECT{0, 0, 800, 600}, hits);
    double best = 9999.9;
    CTask* nearest = nullptr;
    for (const auto& [owner, id] : hits) {
        if (id != kBodyId || !owner) continue;
        float at[2] = {0.0f, 0.0f};
        if (!owner->GetPosition(at)) continue;
        const double dx = static_cast<double>(at[0]) - x, dy = static_cast<double>(at[1]) - y;
        const double distance = std::sqrt(dx * dx + dy * dy);
        if (distance < best) {
            best = distance;
            nearest = owner;
        }
    }
    if (!nearest) return false;
    target = nearest;
    targetSerial = nearest->Serial();
    return true;
}

void CPlayerBit::UpdateTrail() {
    if (--frameTimer < 0) {
        frameTimer = charge > 0 ? 2 : framePeriod;
        frame = (frame + (side ? 1 : -1)) & 7;
    }
    scale = 1.0f;
    trail.push_back(TrailPoint{x, y, frame});
    // One point in, one out: the length stays as it was, except that an empty trail gains its
    // first point.
    if (trail.size() > 1) trail.erase(trail.begin());

    const int32_t f = frame & 7;
    const CSpriteCell& c = MsCommonSprites[kFrameRecords[f]];
    AnchoredCellCorners(corners, c, scale);
    RotatedCorners(corners, corners[0], corners[1], corners[2], corners[5], angle);
    CellUv(uv, c, kCommonTexels);
    if (f >= 5) std::swap(uv[0], uv[2]);
}

void CPlayerBit::Draw(CD3DDevice* device) {
    const size_t n = trail.size();
    for (size_t i = 0; i < n; ++i) {
        uint32_t colour;
        if (n == 1) {
            colour = charge >= kFullCharge ? 0xFFFF6464u : 0xFFFFFFFFu;
        } else {
            // Points run from oldest to newest, so opacity rises along the trail: 55, 75, 95 and
            // so on, reaching 255 at the eleventh point.
            const size_t a = std::min<size_t>(55 + 20 * i, 255);
            colour = static_cast<uint32_t>(a) << 24 | 0xFFFFFFu;
        }
        DrawEffectQuad(device, texture, trail[i].x, trail[i].y, corners, uv, colour);
    }
}

// The bit's shot.

CBitShot::CBitShot(int x, int y, float speed, int angle, int damage) : angle(angle), damage(damage) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
    kind = 2;
    vx = static_cast<float>(AngleSin(angle) * speed);
    vy = static_cast<float>(-AngleCos(angle) * speed);
}

CBitShot::~CBitShot() {
    texture.Release();
}

void CBitShot::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadActorTexture(context, texture, kCommonTexture);
        CellUv(uv, MsCommonSprites[kShotRecord], kCommonTexels);
        state = kMoving;
        return;
    }
    if (state != kMoving) return;
    x += vx;
    y += vy;
    if (OffField(x, y)) {
        finished = true;
        return;
    }
    // Before the rotation the picture spans 3 to 40 pixels ahead of the shot's point, while the
    // hit test uses the small square around the point itself.
    RotatedCorners(corners, -6.0, -40.0, 5.0, -3.0, angle);
    CTask* owner = nullptr;
    int32_t id = 0;
    if (FindHitRect(HitSquare(x, y), &owner, &id) && owner) {
        owner->Damage(id, damage);
        finished = true;
        return;
    }
    AddTaskToLayer(this, 4);
}

void CBitShot::Draw(CD3DDevice* device) {
    DrawEffectQuad(device, texture, x, y, corners, uv, 0xFFFFFFFFu);
}
