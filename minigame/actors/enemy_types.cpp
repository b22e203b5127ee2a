/*
 * Gives six enemy types their movement, their pose and, for two of them, their own drawing. In
 * each class Advance moves the position and decides on shots and on leaving the field, while
 * SetPose turns the position and counters that Advance left into cells and corners for the draw.
 * Angles are 16-bit values with 0x10000 as a full turn, so running phases are masked with 0xFFFF
 * to wrap. The creation functions at the end map a row of integers to the constructors' arguments.
 */
#include "minigame/actors/enemy_types.h"

#include <cmath>
#include <cstdlib>
#include <utility>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/bullet.h"
#include "minigame/actors/enemy_sprite.h"
#include "minigame/actors/spawn.h"
#include "minigame/game/play/accessors.h"
#include "minigame/game/play/task_manager.h"

namespace d3d = plat::d3d;

// Type 5.

CRingEnemy::CRingEnemy(int x, int delay, int look) : CEnemy(5, x, delay), look(look) {}

void CRingEnemy::FireOnDeath() {
    const int level = GetGameLevel();
    if (level < 1) return;
    FireEnemyBulletAtPlayer(x, y, level == 1 ? 4.0f : 8.0f);
}

bool CRingEnemy::Advance() {
    if (state != kFlyingIn) return false;
    // Squaring the sine keeps the sign of vy through the whole turn. The descent is at its full vy
    // where the sideways speed is 0, and stops for a moment where that speed peaks at 9.
    const double s = EnemySin(angle);
    x += 9.0 * EnemyCos(angle);
    y += vy * s * s;
    // Steps of 512 close the weave in 128 frames, while the 768 of the ring phase turn the ring in
    // a little over 85, so the two run at separate rates.
    angle = (angle + 512) & 0xFFFF;
    ringPhase = (ringPhase + 768) & 0xFFFF;
    if (x < 0.0f || x > 800.0f || y < -128.0f || y > 632.0f) Leave();
    return false;
}

void CRingEnemy::SetPose() {
    for (int k = 0; k < kSatellites; ++k) {
        // 9362 is 65536 / 7 rounded down, which spaces the seven satellites evenly to within 2
        // units. They lie on an ellipse reaching 20 sideways and 16 up and down, with angle 0 at
        // the top.
        const int32_t a = (ringPhase + 9362 * k) & 0xFFFF;
        satellites[k].x = TruncToInt(x + 20.0 * EnemySin(a));
        satellites[k].y = TruncToInt(y - 16.0 * EnemyCos(a));
    }
    // Smallest y first; a satellite moves only past one strictly lower, so equal heights keep their order.
    for (int pass = 0; pass < kSatellites - 1; ++pass)
        for (int i = 0; i + 1 < kSatellites; ++i)
            if (satellites[i].y > satellites[i + 1].y) std::swap(satellites[i], satellites[i + 1]);
    // Looks 1 and 2 have pairs of their own; the quads come in the same pairs: front, back.
    const int pair = look == 1 ? 0 : look == 2 ? 1 : 2;
    // Cells and rectangles keep their pairs in different orders: look 1 takes cells 0 and 1 but
    // rectangles 2 and 3, look 2 cells 2 and 3 but rectangles 4 and 5, and the others cells 4 and
    // 5 with rectangles 0 and 1.
    const int quadRow = look == 1 ? 2 : look == 2 ? 4 : 0;
    const int32_t centre = TruncToInt(y);
    for (Satellite& s : satellites) {
        s.front = s.y > centre;
        const CSpriteCell& cell = EnemyACells[cls->cells[pair * 2 + (s.front ? 0 : 1)]];
        const CFloatRect& q = EnemyQuadRects[quadRow + (s.front ? 0 : 1)];
        s.cornerX[0] = s.cornerX[2] = q.x;
        s.cornerX[1] = s.cornerX[3] = q.x + q.width;
        s.cornerY[0] = s.cornerY[1] = q.y;
        s.cornerY[2] = s.cornerY[3] = q.y + q.height;
        CellTexRect(cell, false, s.uv);
    }
    FinishPose();
}

void CRingEnemy::Draw(CD3DDevice* device) {
    const uint32_t op = flash > 0 ? d3d::kTopAdd : d3d::kTopModulate;
    // Array order is drawing order, so the lowest satellites, which SetPose sorted to the end,
    // cover the higher ones.
    for (const Satellite& s : satellites) {
        float sx[4], sy[4];
        for (int i = 0; i < 4; ++i) sx[i] = float(s.x) + s.cornerX[i], sy[i] = float(s.y) + s.cornerY[i];
        DrawSpriteQuad(device, texture, sx, sy, s.uv, op);
    }
}

// Type 6.

CWeaverEnemy::CWeaverEnemy(int x, int delay, int colour)
    : CEnemy(6, x, delay), colour(ColourOrZero(colour)) {}

void CWeaverEnemy::Fire() {
    FireEnemyBulletAtPlayer(x, y, 8.0f);
}

int CWeaverEnemy::LeanIndex(double lean) {
    // The middle band is tested first and includes both ends; after it the outer limits must come
    // before the inner ones. A lean of 0.5 fails the 0.7 test and gives 1, and -0.5 falls through
    // to 3.
    if (lean >= -0.3 && lean <= 0.3) return 2;
    if (lean > 0.7) return 0;
    if (lean > 0.3) return 1;
    if (lean < -0.7) return 4;
    return 3;
}

bool CWeaverEnemy::Advance() {
    if (state != kFlyingIn) return false;
    const int32_t before = angle;
    x += 6.0 * EnemyCos(angle);
    y += vy;
    // Taken before the angle moves on, so the banking matches the sideways step just made.
    lean = EnemySin(angle);
    angle = (angle + 512) & 0xFFFF;
    if (x < 0.0f || x > 800.0f || y < -128.0f || y > 632.0f) {
        Leave();
        return false;
    }
    // Once a turn of the phase: every 128 frames, the first on the 128th.
    if (before == 0xFE00) Fire();
    return false;
}

void CWeaverEnemy::SetPose() {
    const int lean5 = LeanIndex(lean);
    // Each colour owns five consecutive cells, one per lean: colour 2 with lean 3 is cell 13.
    CellQuad(cls->cells[colour * 5 + lean5], 1.0, 0, lean5 <= 1);
    FinishPose();
}

// Type 7.

CCrosserEnemy::CCrosserEnemy(int y, int delay, int speed) : CEnemy(7, 0, delay) {
    x = speed < 0 ? 832.0f : -32.0f;
    this->y = static_cast<float>(ClampPosition(y));
    vx = static_cast<float>(speed);
    vy = 0.0f;
    // The shot comes when the counter drops below 0, so a start of 12 at level 1 means the 13th
    // frame in line with the player.
    shotCounter = 18 - 6 * GetGameLevel();
}

bool CCrosserEnemy::Advance() {
    if (state != kFlyingIn) return false;
    x += vx;
    y += vy;
    // Only the edge it is flying towards counts sideways, so the start 32 pixels outside the
    // opposite edge does not end it at once.
    if (y < -32.0f || y > 632.0f || (vx >= 0.0f && x > 832.0f) || (vx <= 0.0f && x < -32.0f)) {
        Leave();
        return false;
    }
    // Held in 64 bits so that adding or subtracting 32 cannot overflow.
    const int64_t xi = TruncToInt(x), yi = TruncToInt(y);
    int px = 0, py = 0;
    GetPlayerHistoryXY(&px, &py, 0);
    // The counter is last in the condition, so it runs only while the player is less than 32
    // pixels away sideways; outside that column it pauses and keeps its value.
    if (xi - 32 < px && px < xi + 32 && --shotCounter < 0) {
        shotCounter = 12;
        // Up at a player above it, down otherwise.
        FireEnemyBullet(x, y, 8.0f, yi > py ? 0x8000 : 0);
    }
    return false;
}

void CCrosserEnemy::SetPose() {
    if (Tick(2)) animFrame = (animFrame + 1) % 3;
    CellQuad(cls->cells[animFrame], 1.0, 0, false);
    FinishPose();
}

// Type 8.

CDasherEnemy::CDasherEnemy(int x, int y, int tint) : CEnemy(8, x, 0), tint(tint) {
    this->y = static_cast<float>(ClampPosition(y));
}

uint32_t CDasherEnemy::TintColour() const {
    const uint32_t rgb = tint == 0 ? 0xFF0000u : tint == 1 ? 0x003C00u : tint == 2 ? 0x0028FFu : 0x480090u;
    return uint32_t(alpha & 0xFF) << 24 | rgb;
}

void CDasherEnemy::Wait() {
    // From 0 the fade takes 102 calls to reach 204; tint 1 then jumps straight to 236. Both values
    // fit the single byte that TintColour gives to alpha.
    alpha += 2;
    if (alpha >= 204) {
        alpha = tint == 1 ? 236 : 204;
        state = kFlyingIn;
    }
}

bool CDasherEnemy::Advance() {
    if (state == kFlyingIn) {
        // Aiming takes a frame of its own without movement. Angle 0 points straight down, hence
        // the negative sine for x and the positive cosine for y.
        const int32_t d = AimAngleFrom(TruncToInt(x), TruncToInt(y));
        vx = static_cast<float>(-5.0 * EnemySin(d));
        vy = static_cast<float>(5.0 * EnemyCos(d));
        state = kDashing;
        return false;
    }
    if (state != kDashing) return false;
    const float cx = x + vx, cy = y + vy;
    // The speed shrinks by a 24th each frame even while the way is blocked, so a wait always ends
    // in a new aim. A dash along one axis falls from 5 to below 1 in 38 frames and covers about 96
    // pixels.
    vx -= vx / 24.0f;
    vy -= vy / 24.0f;
    // It waits while its step would bring it within 48 pixels, on both axes, of another task of kind 7
    // (another dasher, or the boss's armour).
    const int64_t ci = TruncToInt(cx), cj = TruncToInt(cy);
    CTaskManager* tasks = CTaskManager::Instance();
    bool blocked = false;
    for (unsigned i = 0; !blocked; ++i) {
        bool past = false;
        CTask* t = tasks->GetTaskAt(i, &past, 1);
        if (past) break;
        // Empty slots and the dasher itself are passed over; without the second test it would
        // always find itself in the way.
        if (!t || t == this || t->GetKind() != 7) continue;
        float p[2];
        t->GetPosition(p);
        blocked = std::llabs(TruncToInt(p[0]) - ci) < 48 && std::llabs(TruncToInt(p[1]) - cj) < 48;
    }
    if (!blocked) {
        x = cx;
        y = cy;
    }
    if (std::fabs(vx) < 1.0f && std::fabs(vy) < 1.0f) state = kFlyingIn;
    if (x < -64.0f || x > 864.0f || y < -64.0f || y > 664.0f) Leave();
    return false;
}

void CDasherEnemy::SetPose() {
    // The animation runs only in the slow part of a dash; at speed the sprite is held on frame 0
    // with its timer cleared.
    if (std::fabs(vx) < 3.0f && std::fabs(vy) < 3.0f) {
        if (Tick(3)) animFrame = (animFrame + 1) % 3;
    } else {
        animFrame = 0;
        animTimer = 0;
    }
    CellQuad(cls->cells[animFrame], 1.0, 0, false);
    // Fading in, it can neither hurt nor be hit.
    if (state == kWaiting) {
        // The early return skips FinishPose, so the flash is counted down here in this state.
        if (flash > 0) --flash;
        return;
    }
    FinishPose();
}

void CDasherEnemy::Draw(CD3DDevice* device) {
    float sx[4], sy[4];
    for (int i = 0; i < 4; ++i) sx[i] = x + cornerX[i], sy[i] = y + cornerY[i];
    // Texture plus the tint in colour, texture times the tint's alpha in alpha.
    DrawSpriteQuad(device, texture, sx, sy, uv, flash > 0 ? 0xFFFFFFFFu : TintColour(), d3d::kTopAdd,
                   d3d::kTopModulate);
}

// Type 9.

CHopperEnemy::CHopperEnemy(int x, int delay) : CEnemy(9, x, delay) {}

bool CHopperEnemy::Advance() {
    if (state != kFlyingIn) return false;
    // The position moves before the speed changes, so a normal hop rises 4, 3.8, 3.6, 3.4 and 3.2,
    // which is 18 pixels in five frames. Three of these and the instant 33 make 87 pixels in a
    // cycle of 34 frames.
    x += vx;
    y += vy;
    if (vy < 0.0f)
        vy = static_cast<float>(vy + 0.2);
    else
        vy = 0.0f;
    if (++hopTimer > 4) {
        vy = -4.0f;
        hopTimer = 0;
        // The fourth hop is an instant rise, and the next hop waits 19 frames.
        if (++hopStep > 3) {
            hopStep = 0;
            hopTimer = -14;
            vy = 0.0f;
            y -= 33.0f;
        }
    }
    if (x < 0.0f || x > 800.0f || y < -64.0f || y > 696.0f) Leave();
    return false;
}

void CHopperEnemy::SetPose() {
    CellQuad(cls->cells[hopStep & 3], 1.0, 0, false);
    // In the step before the instant rise the sprite is drawn 17 pixels higher. When that offset
    // goes and y drops by 33, the quad itself jumps only the remaining 16.
    if (hopStep == 3)
        for (float& c : cornerY) c -= 17.0f;
    FinishPose();
}

// Type 10.

CSwayEnemy::CSwayEnemy(int x, int delay, int colour) : CEnemy(10, x, delay), colour(ColourOrZero(colour)) {
    // Seeding with the delay makes the pulse repeatable: two of these enemies with the same delay
    // start at the same pulse angle.
    random.Seed(static_cast<uint32_t>(delay));
    pulse = static_cast<int32_t>((random.Next() >> 1) & 0xFFFFu);
}

bool CSwayEnemy::Advance() {
    switch (state) {
    case kFlyingIn:
        // Not masked here, because the turn is recognised by the phase reaching 65536. The field
        // limits are not tested on the way down either, only on the way back.
        phase += 640;
        if (phase < 65536) {
            x += 4.0 * EnemyCos(phase);
            y += vy;
        } else {
            // 640 × 103 is the first multiple not below a full turn: the turn takes the 103rd frame.
            vy = -vy;
            state = kSwayingBack;
        }
        break;
    case kSwayingBack:
        // The first step back gives 65280, the last phase used on the way down. The cosine has the
        // same values in reverse order, so x swings to the same side first while y runs backwards,
        // and the two ways cross in a figure eight.
        phase = (phase - 640) & 0xFFFF;
        x += 4.0 * EnemyCos(phase);
        y += vy;
        if (x < 0.0f || x > 800.0f || y < 0.0f || y > 600.0f) Leave();
        break;
    default:
        break;
    }
    return false;
}

void CSwayEnemy::SetPose() {
    pulse = (pulse + 0x800) & 0xFFFF;
    // The scale runs between 0.7 and 1.0 once every 32 frames. The shift below uses the cosine, so
    // it is 0 at the largest and smallest size and reaches 14 pixels halfway between.
    scale = 1.0 + 0.15 * (EnemySin(pulse) - 1.0);
    CellQuad(cls->cells[colour], scale, 0, false);
    const double shift = -14.0 * EnemyCos(pulse);
    for (float& c : cornerX) c = static_cast<float>(c + shift);
    FinishPose();
}

// The spawn table's creation of types 5 to 10, with the values in file order.

CTask* CreateRingEnemy(const int32_t* v) {
    // The meaning of a value depends on the type: the second is the delay for most of them but the
    // y position for the dasher, and the crosser's first value is its y. The hopper reads only two
    // values.
    return new CRingEnemy(v[0], v[1], v[2]);
}
CTask* CreateWeaverEnemy(const int32_t* v) {
    return new CWeaverEnemy(v[0], v[1], v[2]);
}
CTask* CreateCrosserEnemy(const int32_t* v) {
    return new CCrosserEnemy(v[0], v[1], v[2]);
}
CTask* CreateDasherEnemy(const int32_t* v) {
    return new CDasherEnemy(v[0], v[1], v[2]);
}
CTask* CreateHopperEnemy(const int32_t* v) {
    return new CHopperEnemy(v[0], v[1]);
}
CTask* CreateSwayEnemy(const int32_t* v) {
    return new CSwayEnemy(v[0], v[1], v[2]);
}
