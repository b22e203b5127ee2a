/*
 * Moves a chain of segments along a looping path of arcs. One controller task steps an angle
 * through the arc table, stores the path points in a trail and places the segments at intervals
 * along it. The segments are tasks of the same class that keep their own hit points, hit boxes and
 * broken state, but the controller writes their positions and draws them all from quads it
 * rebuilds each frame. When the first segment's hit points are gone, the controller breaks the
 * chain up, counts the broken segments for a bonus and ends them.
 */
#include "minigame/actors/midboss_b.h"

#include <algorithm>

#include "minigame/actors/actor_math.h"
#include "minigame/actors/effects.h"
#include "minigame/actors/enemy_sprite.h"
#include "minigame/actors/explosion.h"
#include "minigame/actors/spawn.h"
#include "minigame/framework/angle.h"
#include "minigame/framework/quad_vertex.h"
#include "minigame/framework/sound_players.h"
#include "minigame/game/play/accessors.h"

namespace d3d = plat::d3d;

// clang-format off
const CMidBossArc MidBossBArcs[29] = {
    {98304, 65536, -512, 200, 200, 0},      {32768, 114688, 512, 200, 200, 400},
    {81920, 16384, -256, 400, 800, 400},    {32768, 65536, 1024, 100, 400, 500},
    {32768, 0, -1024, 100, 400, 700},       {49152, 106496, 512, 200, 200, 800},
    {262144, 98304, -320, 300, 341, 358},   {98304, 49152, -1024, 100, 341, 158},
    {65536, 32768, -512, 200, 441, -58},    {0, 65536, 1024, 50, -200, -200},
    {32768, 65536, 1024, 100, 400, -100},   {32768, 0, -1024, 100, 400, 100},
    {32768, 65536, 1024, 100, 400, 300},    {32768, 0, -1024, 100, 400, 500},
    {32768, 65536, 1024, 100, 400, 700},    {32768, 0, -1024, 100, 400, 900},
    {0, 65536, 1024, 50, -200, -200},       {16384, 65536, 512, 200, 200, 800},
    {0, 65536, 1024, 50, -200, -200},       {16384, 65536, 512, 200, 600, 800},
    {0, 65536, 1024, 50, -200, -200},       {49152, 32768, -256, 400, 400, 800},
    {0, 98304, 512, 200, 400, 200},         {32768, 262144, 1024, 100, 400, 100},
    {49152, 16384, -1024, 100, 300, 200},   {49152, 81920, 1024, 100, 100, 200},
    {49152, 16384, -1024, 100, -100, 200},  {0, 65536, 1024, 50, -200, -200},
    {0, 0, 0, -99, 0, 0},
};
// clang-format on

CMidBossB::CMidBossB(int x, int y, int role) {
    this->x = static_cast<float>(ClampPosition(x));
    this->y = static_cast<float>(ClampPosition(y));
    // Role 0 is the controller and role 1 a segment that can be shot. Any other role makes a
    // segment that is broken from the start, with no hit points and no explosion to come.
    if (role == 0 || role == 1) {
        isController = role == 0 ? 1 : 0;
        const int32_t base = role == 0 ? 4000 : 8000;
        cell = Random() % 3;
        // Each level adds half the base: a segment has 4000 at level 0, 8000 at level 1 and 12000
        // at level 2.
        hp = base + (GetGameLevel() - 1) * (base / 2);
    } else {
        cell = 3;
        hp = -1;
        broken = true;
    }
}

CMidBossB::~CMidBossB() = default;

bool CMidBossB::Damage(int, int amount) {
    // The subtraction is done in 64 bits and clamped, so a huge amount cannot wrap hit points
    // round to a positive number.
    hp = static_cast<int32_t>(std::clamp<int64_t>(int64_t(hp) - amount, INT32_MIN, INT32_MAX));
    if (hp > 0) {
        flash = 2;
        return false;
    }
    flash = 0;
    return true;
}

void CMidBossB::Move(CGameContext* context) {
    if (state == kEnded) return;
    if (isController) {
        if (state == kLoading) {
            LoadActorTexture(context, texture, "tex/EnemyB.cz2");
            // With the whole trail on the starting point, the segments further back wait there
            // until the recorded path reaches them.
            trail.fill({x, y, 0});
            pathX = x;
            pathY = y;
            state = kMakingSegments;
            return;
        }
        MoveController();
    } else {
        MoveSegment();
    }
}

void CMidBossB::CreateSegments() {
    const int ix = TruncToInt(x), iy = TruncToInt(y);
    for (int k = 0; k < kSegments; ++k) {
        // The last segment gets role 2, the tail. The controller keeps a handle to each one
        // besides adding it as a task, and the later casts and position writes rely on those
        // handles.
        CSharedHandle<CTask> s(new CMidBossB(ix, iy, k < kSegments - 1 ? 1 : 2));
        segments.push_back(s);
        AddTask(s, 1);
    }
}

void CMidBossB::FollowPath() {
    const CMidBossArc& row = MidBossBArcs[arcIndex];
    // Angle 0 lies straight below the centre and a quarter turn, 16384, to its left, with 65536 to
    // the full circle.
    pathX = static_cast<float>(row.centreX - row.radius * AngleSin(angle));
    pathY = static_cast<float>(row.centreY + row.radius * AngleCos(angle));
    int32_t direction = trail[0].direction;
    const int32_t dx = TruncToInt(double(pathX) - trail[0].x), dy = TruncToInt(double(pathY) - trail[0].y);
    // A step of less than a whole pixel both ways has no usable heading, so the previous one is
    // kept.
    if (dx != 0 || dy != 0) direction = HeadingOf(dx, dy);
    std::copy_backward(trail.begin(), trail.end() - 1, trail.end());
    trail[0] = {pathX, pathY, direction};
    for (size_t k = 0; k < segments.size(); ++k) {
        auto* s = static_cast<CMidBossB*>(segments[k].Get());
        // Segment k is where the head was 10k frames ago, so the trail must hold more than 10 ×
        // (segments - 1) points.
        const TrailPoint& p = trail[10 * k];
        s->x = p.x;
        // The path is flattened for the screen: a table height of 200 is shown at 154, and circles
        // become ellipses. The stored heading belongs to the path before flattening.
        s->y = static_cast<float>(p.y * 0.77);
        s->angle = p.direction;
    }
}

void CMidBossB::MoveController() {
    if (state == kMakingSegments) {
        CreateSegments();
        arcIndex = 0;
        angle = MidBossBArcs[0].start;
        if (GetPlayerLives() > 0) {
            GetVoicePlayer()->Play(16, 0);
            SetDialogueCue(11, 16);
        }
        state = kWinding;
        return;
    }
    if (state == kWinding) {
        // The first segment alone decides the fight; the others can be shot to pieces without
        // ending it. This frame still moves and draws the chain as usual.
        if (!segments.empty() && segments[0].Get()->GetHp(0) <= 0) {
            timer = 60;
            state = kBreakingUp;
        }
        angle += MidBossBArcs[arcIndex].step;
        const CMidBossArc& row = MidBossBArcs[arcIndex];
        // The arc ends once the angle has gone past its end, so the end itself is still shown:
        // from 98304 to 65536 by -512, the 64th step lands on 65536 and the 65th moves on to the
        // next row.
        if ((row.step > 0 && angle > row.end) || (row.step <= 0 && angle < row.end)) {
            ++arcIndex;
            // A negative radius marks the end of the table and sends the path back to the first
            // row; without that row the index would run off the array.
            if (MidBossBArcs[arcIndex].radius < 0) arcIndex = 0;
            angle = MidBossBArcs[arcIndex].start;
        }
        FollowPath();
        BuildQuads();
        AddTaskToLayer(this, 3);
        return;
    }
    if (state != kBreakingUp) return;
    if (--timer > 0) {
        // The angle no longer advances, so the same point is stored again and again and the
        // segments behind close up on the head. They can still be broken during these 59 frames.
        FollowPath();
        if (Random() % 8 == 0) {
            const int ey = TruncToInt(pathY) + Random() % 64 - 32;
            const int ex = TruncToInt(pathX) + Random() % 64 - 32;
            AddExplosion(ex, ey, 1);
        }
        BuildQuads();
        AddTaskToLayer(this, 2);
        return;
    }
    int brokenCount = 0;
    for (CSharedHandle<CTask>& h : segments) {
        auto* s = static_cast<CMidBossB*>(h.Get());
        if (s->cell == 3) ++brokenCount;
        s->finished = true;
        s->state = CTask::kEnded;
    }
    AddScore(3000);
    // The tail counts as broken from the start and the head has broken by now, which makes two.
    // The bonus therefore begins with one further segment, 12000 for three in all, and is added to
    // the 3000.
    const int bonus = brokenCount == 3 ? 12000 : brokenCount == 4 ? 27000 : brokenCount == 5 ? 57000 : 0;
    AddScore(bonus);
    SetBonusValue(bonus);
    finished = true;
    state = kEnded;
    if (GetPlayerLives() > 0) {
        GetVoicePlayer()->Play(20, 5);
        SetDialogueCue(15, 20);
    }
    SetStageProgress(kStageSecondWaves);
}

void CMidBossB::MoveSegment() {
    if (state == kLoading) state = kFollowingHead;
    if (state != kFollowingHead) return;
    if (hp > 0) {
        if (flash > 0) --flash;
        AddHitBox();
        return;
    }
    // The flag lets the explosion happen once, though this part runs in each later frame. Cell 3
    // is both the broken picture and what the final count looks for.
    if (!broken) {
        broken = true;
        AddExplosion(TruncToInt(x), TruncToInt(y), 1);
    }
    hp = -1;
    cell = 3;
}

void CMidBossB::AddHitBox() {
    const int32_t ix = TruncToInt(x), iy = TruncToInt(y);
    const RECT body{ix - 64, iy - 64, ix + 64, iy + 64};
    // Player flag 8 skips the contact test, but the box is still added for shots.
    if (!(GetPlayerFlags() & 8)) {
        int px = 0, py = 0;
        GetPlayerHistoryXY(&px, &py, 0);
        if (RectsOverlap(RECT{px - 8, py - 8, px + 8, py + 8}, body)) PushGameEvent(2);
    }
    CGameState::Instance()->hitIndex.AddRect(body, this, 0x7FFF);
}

void CMidBossB::BuildQuads() {
    quads.clear();
    for (CSharedHandle<CTask>& h : segments) {
        auto* s = static_cast<CMidBossB*>(h.Get());
        float pos[2];
        s->GetPosition(pos);
        const int32_t c = s->cell >= 0 && s->cell <= 3 ? s->cell : 3;
        // Intact segments stay upright; the broken cell is turned to the heading stored with its
        // trail point.
        const int32_t a = c == 3 ? s->angle : 0;
        const CSpriteCell& e = EnemyBCells[c];
        float corners[8];
        AnchoredCellCorners(corners, e, 2.0f);
        const double cs = AngleCos(a), sn = AngleSin(a);
        SpriteQuad q{};
        for (int i = 0; i < 4; ++i) {
            const double cx = corners[2 * i], cy = corners[2 * i + 1];
            q.cornerX[i] = static_cast<float>(cx * cs - cy * sn + pos[0]);
            q.cornerY[i] = static_cast<float>(cx * sn + cy * cs + pos[1]);
            q.colour[i] = 0xFFFFFFFFu;
        }
        q.left = e.left / 512.0f;
        q.top = e.top / 512.0f;
        q.right = e.right / 512.0f;
        q.bottom = e.bottom / 512.0f;
        q.modulate = s->flash < 1;
        // The height is kept for the sort below: Draw goes through the list in order, so segments
        // lower on the screen cover those above them.
        q.segmentX = pos[0];
        q.segmentY = pos[1];
        quads.push_back(q);
    }
    // A stable bubble sort: a record passes only records of a strictly greater y.
    for (size_t pass = 0; pass + 1 < quads.size(); ++pass)
        for (size_t i = 0; i + 1 < quads.size() - pass; ++i)
            if (quads[i].segmentY > quads[i + 1].segmentY) std::swap(quads[i], quads[i + 1]);
}

void CMidBossB::Draw(CD3DDevice* device) {
    d3d::Device* dev = device ? device->device : nullptr;
    CTexture* tex = texture.Get();
    if (!dev || !tex) return;
    for (const SpriteQuad& q : quads) {
        const float u[4] = {q.left, q.right, q.left, q.right};
        const float v[4] = {q.top, q.top, q.bottom, q.bottom};
        CQuadVertex vert[4];
        for (int i = 0; i < 4; ++i)
            vert[i] = {q.cornerX[i] - 0.5f, q.cornerY[i] - 0.5f, 1.0f, 1.0f, q.colour[i], u[i], v[i]};
        // A segment whose flash is running has its white colour added to the texture, so a hit
        // shows as a brightening.
        SendSpriteQuad(dev, tex->texture, vert, q.modulate ? d3d::kTopModulate : d3d::kTopAdd,
                       q.modulate ? d3d::kTopSelectArg1 : d3d::kTopModulate);
    }
}

CTask* CreateMidBossB(const int32_t* values) {
    return new CMidBossB(values[0], values[1], values[2]);
}
