/*
 * Runs enemies from a table of per-type numbers. The base Move settles death, loading and waiting,
 * then calls the class's Advance, which moves the position through its states, and SetPose, which
 * works out the corners and texture rectangle that Draw reads later. Each pose ends in FinishPose,
 * which tests contact with the player and registers the hit rectangle through which shots find the
 * enemy and call Damage. Damage only lowers hp; the explosion and the points follow in the next
 * Move.
 */
#include "minigame/actors/enemy.h"

#include <algorithm>
#include <cmath>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/bullet.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/enemy_sprite.h"
#include "minigame/actors/explosion.h"
#include "minigame/game/play/accessors.h"

namespace d3d = plat::d3d;

namespace {
constexpr CEnemyBox Around(int32_t h) {
    return {-h, -h, h, h};
}
} // namespace

// clang-format off
const CEnemyClass EnemyClasses[11] = {
    // type, start, start y, vx, vy, hp base, points, sheet B, row length, cell count, cells, contact, hit,
    // poses when leaving
    {0, EnemyStart::kAtStartY, -96.0f, 0.0f, 6.0f, 100, 110, false, 3, 9,
     {46, 47, 48, 40, 41, 42, 43, 44, 45}, Around(8), Around(16), false},
    {1, EnemyStart::kAtStartY, -96.0f, 0.0f, 1.2f, 100, 80, true, 8, 24,
     {9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32},
     {-8, -45, 8, 7}, {-8, -48, 8, 48}, true},
    {2, EnemyStart::kAtStartY, -96.0f, 0.0f, 1.0f, 450, 480, false, 6, 6,
     {49, 50, 51, 52, 53, 54}, Around(8), Around(24), true},
    {3, EnemyStart::kAtStartY, -96.0f, 0.0f, 12.0f, 100, 250, false, 3, 3,
     {94, 95, 96}, Around(8), Around(16), false},
    {4, EnemyStart::kAtStartY, -96.0f, 0.0f, 8.0f, 100, 210, false, 2, 6,
     {15, 16, 17, 18, 19, 20}, Around(12), Around(16), false},
    // Satellite cells front, back for looks 1, 2 and every other look; vy is the descent step.
    {5, EnemyStart::kAtStartY, -96.0f, 0.0f, 2.0f, 200, 200, false, 2, 6,
     {88, 89, 92, 93, 90, 91}, Around(8), Around(24), false},
    {6, EnemyStart::kAtStartY, -96.0f, 0.0f, 2.5f, 150, 160, false, 5, 15,
     {85, 86, 87, 86, 85, 82, 83, 84, 83, 82, 79, 80, 81, 80, 79}, Around(8), Around(24), false},
    {7, EnemyStart::kFromSide, 0.0f, 0.0f, 0.0f, 150, 120, false, 3, 3,
     {25, 26, 27}, Around(6), Around(24), false},
    {8, EnemyStart::kPlaced, 0.0f, 0.0f, 0.0f, 150, 180, false, 3, 3,
     {65, 66, 64}, Around(12), Around(18), true},
    {9, EnemyStart::kAtStartY, 672.0f, 0.0f, 0.0f, 100, 240, false, 4, 4,
     {55, 56, 57, 56}, {-10, -10, 10, 22}, {-8, -32, 8, 16}, true},
    {10, EnemyStart::kAtStartY, -64.0f, 0.0f, 4.0f, 100, 250, false, 1, 3,
     {3, 4, 5}, Around(8), Around(16), true},
};
// clang-format on

namespace {

// Saturates instead of overflowing, for sums and products done in 64 bits.
int32_t Narrow(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

} // namespace

RECT BoxAt(int32_t xi, int32_t yi, const CEnemyBox& b) {
    return RECT{Narrow(int64_t(xi) + b.left), Narrow(int64_t(yi) + b.top), Narrow(int64_t(xi) + b.right),
                Narrow(int64_t(yi) + b.bottom)};
}

namespace {

// The edges count as inside. The enemies below enter from y -96, which is outside, so the test
// fits only the states in which they leave.
bool OutsideField(float x, float y) {
    return x < 0.0f || x > 800.0f || y < 0.0f || y > 600.0f;
}

// The aimer's braking: 0.15 off a speed outside ±0.08, else the speed stops.
void Brake(float& v) {
    // The window is needed because steps of 0.15 rarely land on exactly 0, while the caller waits
    // for exactly 0. From 6.0, forty calls come down to about 0 and the next one stops it.
    if (v > 0.08 || v < -0.08)
        v = static_cast<float>(v - 0.15);
    else
        v = 0.0f;
}

} // namespace

CEnemy::CEnemy() = default;

// The type indexes the table, so it must be 0 to 10. Hit points grow with the level: type 2 at
// level 3 starts with 450 * 4 = 1800.
CEnemy::CEnemy(int type, int x, int delay) : cls(&EnemyClasses[type]) {
    kind = type == 8 ? 7 : 0;
    this->x = static_cast<float>(ClampPosition(x));
    y = cls->startY;
    vx = cls->vx;
    vy = cls->vy;
    hp = Narrow(int64_t(cls->hpBase) * (int64_t(GetGameLevel()) + 1));
    this->delay = delay < 0 ? 0 : delay;
}

CEnemy::~CEnemy() {
    texture.Release();
}

// A dead enemy is settled before anything else, so it neither moves nor poses again, and kEnded
// keeps the points from being paid twice.
void CEnemy::Move(CGameContext* context) {
    if (!cls || state == kEnded) return;
    if (hp < 1) {
        finished = true;
        state = kEnded;
        BeforeExplosion();
        AddExplosion(TruncToInt(x), TruncToInt(y), 0);
        AddScore(cls->points);
        return;
    }
    if (state == kLoading) {
        LoadActorTexture(context, texture, cls->sheetB ? "tex/EnemyB.cz2" : "tex/EnemyA.cz2");
        // The wait follows in the same frame, so an enemy with delay 0 starts moving on its second
        // Move.
        state = kWaiting;
    }
    // A waiting enemy still poses below, so its hit rectangle is registered before it moves.
    if (state == kWaiting) {
        Wait();
    } else if (Advance()) {
        return;
    }
    // Leave sets finished inside Advance; without the table's flag the enemy vanishes in that
    // frame, with no last pose.
    if (finished && !cls->posesWhenLeaving) return;
    PoseAndShow();
}

void CEnemy::Wait() {
    if (--delay < 0) state = kFlyingIn;
}

void CEnemy::PoseAndShow() {
    SetPose();
    AddTaskToLayer(this, 3);
}

void CEnemy::Draw(CD3DDevice* device) {
    float sx[4], sy[4];
    for (int i = 0; i < 4; ++i) sx[i] = x + cornerX[i], sy[i] = y + cornerY[i];
    DrawSpriteQuad(device, texture, sx, sy, uv, flash > 0 ? d3d::kTopAdd : d3d::kTopModulate);
}

// Several hits in one frame can each return true, but score and explosion wait for Move and so
// come once. The fatal hit starts no flash.
bool CEnemy::Damage(int, int amount) {
    hp = Narrow(int64_t(hp) - amount);
    if (hp < 1) return true;
    // The next pose takes this to 1, still drawn with the add operation, and the one after to 0.
    flash = 2;
    return false;
}

int CEnemy::GetHp(int) {
    return hp;
}

bool CEnemy::IsAlive(int) {
    return hp > 0;
}

bool CEnemy::GetPosition(float out[2]) {
    out[0] = x;
    out[1] = y;
    return true;
}

void CEnemy::FinishPose() {
    if (flash > 0) --flash;
    const int32_t xi = TruncToInt(x), yi = TruncToInt(y);
    if (!(GetPlayerFlags() & 8)) {
        int px = 0, py = 0;
        GetPlayerHistoryXY(&px, &py, 0);
        const RECT player{px - 8, py - 8, px + 8, py + 8};
        const RECT body = BoxAt(xi, yi, cls->contact);
        if (RectsOverlap(player, body)) PushGameEvent(2);
    }
    CGameState::Instance()->hitIndex.AddRect(BoxAt(xi, yi, cls->hit), this, 0x7FFF);
}

// A cell number outside the sheet's table falls back to an empty cell instead of reading past the
// array. Scaling comes before rotation, and both work around the position.
void CEnemy::CellQuad(int cell, double scale, int32_t rotation, bool mirrored) {
    static const CSpriteCell none{};
    const CSpriteCell& c = cls->sheetB ? (cell >= 0 && cell < 62 ? EnemyBCells[cell] : none)
                                       : (cell >= 0 && cell < 97 ? EnemyACells[cell] : none);
    float bx[4], by[4];
    CellCorners(c, scale, bx, by);
    RotateCorners(rotation, bx, by, cornerX, cornerY);
    CellTexRect(c, mirrored, uv);
}

void CEnemy::Leave() {
    finished = true;
    state = kEnded;
}

bool CEnemy::Tick(int period) {
    if (++animTimer > period - 1) {
        animTimer = 0;
        return true;
    }
    return false;
}

// Type 0.

CAimerEnemy::CAimerEnemy(int x, int delay, int colour) : CEnemy(0, x, delay), colour(ColourOrZero(colour)) {}

// Larger differences turn faster: from 0 towards 0x1800 the step is 512, and below 0x200 the
// facing snaps to the target. Turning the negative way, d is above 0x8000 and the step is always
// 1024: from 0x100 past the target it goes to 0x300 short, comes back by 256 twice, then snaps.
bool CAimerEnemy::TurnToPlayer() {
    const int32_t t = AimAngleFrom(TruncToInt(x), TruncToInt(y));
    if (t == angle) return true;
    // The step comes from the difference taken the positive way, even when the turn goes the other way.
    const uint32_t d = (uint32_t(t) - uint32_t(angle)) & 0xFFFFu;
    const int direction = d > 0x8000 ? -1 : 1;
    if (d < 0x200) {
        angle = t;
        return true;
    }
    const int step = d < 0x1000 ? 256 : d < 0x2000 ? 512 : d < 0x4000 ? 768 : 1024;
    angle = int32_t((uint32_t(angle) + uint32_t(direction * step)) & 0xFFFFu);
    return false;
}

bool CAimerEnemy::Advance() {
    switch (state) {
    case kFlyingIn: {
        x += vx;
        y += vy;
        if (y > 390.0f) {
            state = kBraking;
            break;
        }
        int px = 0, py = 0;
        GetPlayerHistoryXY(&px, &py, 0);
        const double dx = double(TruncToInt(x)) - px, dy = double(TruncToInt(y)) - py;
        if ((std::fabs(dy) < 16 && std::fabs(dx) > 320) || std::sqrt(dx * dx + dy * dy) < 180)
            state = kBraking;
        break;
    }
    case kBraking:
        x += vx;
        Brake(vx);
        y += vy;
        Brake(vy);
        TurnToPlayer();
        if (vx == 0.0f && vy == 0.0f) {
            timer = 30;
            state = kAiming;
        }
        break;
    case kAiming: {
        --timer;
        const bool facing = TurnToPlayer();
        // The timer runs from 30 to -1, so this comes on the 31st aiming frame. An enemy not yet
        // facing the player then flees without a shot.
        if (timer < 0) {
            if (facing) FireEnemyBullet(x, y, 8.0f, angle);
            // The reverse of the facing: an angle of 0 faces down and gives (0, -1), so the enemy
            // backs away upwards.
            vx = static_cast<float>(EnemySin(angle));
            vy = static_cast<float>(-EnemyCos(angle));
            state = kCharging;
        }
        break;
    }
    case kCharging:
        x += vx;
        vx = std::clamp(static_cast<float>(vx + 0.2 * EnemySin(angle)), -4.0f, 4.0f);
        y += vy;
        vy = std::clamp(static_cast<float>(vy - 0.2 * EnemyCos(angle)), -4.0f, 4.0f);
        if (OutsideField(x, y)) Leave();
        break;
    default:
        break;
    }
    return false;
}

void CAimerEnemy::SetPose() {
    if (Tick(2)) animFrame = (animFrame + 1) % 3;
    // Three cells a colour: colour 1, frame 0 picks cells[3], which is 40.
    CellQuad(cls->cells[colour * 3 + animFrame], 1.0, angle, false);
    FinishPose();
}

// Type 1.

CDiverEnemy::CDiverEnemy(int x, int delay, int colour) : CEnemy(1, x, delay), colour(ColourOrZero(colour)) {}

bool CDiverEnemy::Advance() {
    if (state != kFlyingIn && state != kDiving) return false;
    x += vx;
    y += vy;
    if (state == kFlyingIn) {
        int px = 0, py = 0;
        GetPlayerHistoryXY(&px, &py, 0);
        const int64_t xi = TruncToInt(x), yi = TruncToInt(y);
        // Dives only once on the field, above the player and less than 32 pixels to the side.
        if (0 < yi && yi < py && xi - 32 < px && px < xi + 32) state = kDiving;
    } else {
        if (vy < 10.0f)
            vy = static_cast<float>(vy + 0.2);
        else
            vy = 10.0f;
        period = 1;
    }
    if (x < 0.0f || x > 800.0f || y > 632.0f) Leave();
    return false;
}

void CDiverEnemy::SetPose() {
    if (Tick(period + 1)) animFrame = (animFrame + 1) % 8;
    CellQuad(cls->cells[colour * 8 + animFrame], 1.0, 0, false);
    // The top edge stays; the sprite is half as tall again as its cell.
    const CSpriteCell& c = EnemyBCells[cls->cells[colour * 8 + animFrame]];
    // Must follow CellQuad, which writes these corners, and relies on the rotation being 0.
    cornerY[2] = cornerY[3] = static_cast<float>(cornerY[0] + 1.5 * (c.bottom - c.top));
    FinishPose();
}

// Type 2.

CHeavyEnemy::CHeavyEnemy(int x, int delay) : CEnemy(2, x, delay) {}

bool CHeavyEnemy::Advance() {
    if (state != kFlyingIn) return false;
    x += vx;
    y += vy;
    if (y > 632.0f) Leave();
    return false;
}

void CHeavyEnemy::SetPose() {
    // Twelve frames out of six cells: 0 to 5 as they are, 6 to 11 the same cells mirrored.
    if (Tick(4)) animFrame = (animFrame + 1) % 12;
    CellQuad(cls->cells[animFrame % 6], 1.0, 0, animFrame >= 6);
    FinishPose();
}

// Type 3.

CCirclerEnemy::CCirclerEnemy(int x, int delay, int seed) : CEnemy(3, x, delay), seed(seed) {
    random.Seed(static_cast<uint32_t>(seed));
}

void CCirclerEnemy::Fire() {
    FireEnemyBulletAtPlayer(x, y, 8.0f);
}

bool CCirclerEnemy::Advance() {
    switch (state) {
    case kFlyingIn:
        x += vx;
        y += vy;
        if (y > 300.0f) {
            // The circle is centred on (400, 300), and the start angle keeps the enemy at its
            // present x: 0xC000 on the right, 0x4000 on the left. At x 400 the radius is 0.
            radius = x - 400.0f;
            if (radius > 0.0f) {
                ringAngle = 0xC000;
                ringStep = 40;
                ringEnd = 0x4000;
            } else {
                ringAngle = 0x4000;
                ringStep = -48;
                ringEnd = 0xC000;
                radius = 400.0f - x;
            }
            // With vy 12 the steps become 480 and -576 a frame.
            ringStep *= TruncToInt(vy);
            laps = 2;
            state = kCircling;
        }
        return false;
    case kCircling: {
        // Three counts end the circling, as laps must fall below 0. From the right, the angle
        // first passes 0x4000 after half a lap, so it makes two and a half laps, 342 frames at
        // 480. With the negative step the count comes when the angle wraps below 0.
        const int32_t old = ringAngle;
        ringAngle = int32_t((uint32_t(old) + uint32_t(ringStep)) & 0xFFFFu);
        // Taken as it stands, without wrapping: a lap counts when the ring passes its end upwards.
        if (old <= ringEnd && ringEnd <= ringAngle) --laps;
        angle = (ringAngle + 0x4000) & 0xFFFF;
        x = static_cast<float>(400.0 - radius * EnemySin(ringAngle));
        y = static_cast<float>(300.0 + radius * EnemyCos(ringAngle));
        // Drawn on every circling frame, so the seed and the frame alone decide when it fires, on
        // average once in 200.
        const uint32_t draw = random.Next() >> 1;
        if (draw % 200 == 0) Fire();
        // Posed here, before the angle is set for leaving; returning true keeps Move from posing
        // again, which would step the animation twice.
        PoseAndShow();
        if (laps < 0) {
            angle = 0x8000;
            vx = 0.0f;
            vy = -12.0f;
            state = kLeaving;
        }
        return true;
    }
    case kLeaving:
        x += vx;
        y += vy;
        if (OutsideField(x, y)) Leave();
        return false;
    default:
        return false;
    }
}

void CCirclerEnemy::SetPose() {
    if (Tick(2)) animFrame = (animFrame + 1) % 3;
    CellQuad(cls->cells[animFrame], 0.7, angle, false);
    FinishPose();
}

// Type 4.

CSpreadEnemy::CSpreadEnemy(int x, int delay, int turnHeight) : CEnemy(4, x, delay), turnHeight(turnHeight) {}

// 3072 of 65536 is about 17 degrees; the mask wraps an angle below 0 or past the full turn.
void CSpreadEnemy::Fire() {
    const int32_t a = AimAngleFrom(TruncToInt(x), TruncToInt(y));
    FireEnemyBullet(x, y, 4.0f, a);
    FireEnemyBullet(x, y, 4.0f, (a - 3072) & 0xFFFF);
    FireEnemyBullet(x, y, 4.0f, (a + 3072) & 0xFFFF);
}

bool CSpreadEnemy::Advance() {
    if (state < kFlyingIn || state > kLeaving) return false;
    x += vx;
    y += vy;
    switch (state) {
    case kFlyingIn:
        if (double(y) > double(turnHeight)) {
            // Towards the middle at 1.5 a frame for the 107 frames of slowing and rising, about
            // 160 pixels.
            vx = x > 400.0f ? -1.5f : 1.5f;
            state = kSlowing;
        }
        break;
    case kSlowing:
        vy = static_cast<float>(vy - 0.15);
        if (vy < 0.0f) {
            pose = 1;
            animFrame = animTimer = 0;
            state = kRising;
        }
        break;
    case kRising:
        vy = static_cast<float>(vy - 0.15);
        // The change of state in this branch makes the spread fire once.
        if (vy < -8.0f) {
            vx = 0.0f;
            vy = -8.0f;
            pose = 2;
            animFrame = animTimer = 0;
            Fire();
            state = kLeaving;
        }
        break;
    case kLeaving:
        if (OutsideField(x, y)) Leave();
        break;
    }
    return false;
}

void CSpreadEnemy::SetPose() {
    // Two cells a pose; in the braking pose the second one stays once it is reached.
    if (Tick(2) && ++animFrame > 1) animFrame = pose == 1 ? 1 : 0;
    CellQuad(cls->cells[pose * 2 + animFrame], 1.0, 0, false);
    FinishPose();
}
