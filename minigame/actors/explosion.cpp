/*
 * Plays a blast once and then ends itself. Move sets everything up on its first call, then flies
 * and asks Pose for the current cell; Draw only uses the corners and texture rectangle that Pose
 * stored. When Pose reports the end, Move marks the task finished and returns before entering the
 * layer, so no stale quad is queued.
 */
#include "minigame/actors/explosion.h"

#include "minigame/actors/effects.h"
#include "minigame/actors/enemy_sprite.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/sound_players.h"
#include "minigame/game/play/accessors.h"

namespace d3d = plat::d3d;

const int32_t ExplosionSequences[3][8] = {
    {33, 34, 35, 36, 37, 38, 39, 0},
    {40, 41, 42, 43, 44, 45, 46, 47},
    {48, 49, 50, 51, 52, 53, 54, 0},
};

CExplosionTask::CExplosionTask(int x, int y, int flags, float velocityX, float velocityY, int drawLayer,
                               bool loud)
    : velocityX(velocityX), velocityY(velocityY), drawLayer(drawLayer), flags(flags), loud(loud) {
    this->x = static_cast<float>(x);
    this->y = static_cast<float>(y);
}

CExplosionTask::~CExplosionTask() {
    texture.Release();
}

void CExplosionTask::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadActorTexture(context, texture, "tex/EnemyB.cz2");
        sequenceRow = Random() % 3;
        if (flags & 1) scale = 2.0f;
        if (CSePlayer* se = GetSePlayer()) se->Play(loud ? 15 : 14, 2, 0);
        state = kMoving;
    }
    // There is no return after loading, so the first call already flies, poses and enters the
    // layer.
    if (state != kMoving) return;
    x += velocityX;
    y += velocityY;
    if (Pose()) {
        finished = true;
        state = kEnded;
        return;
    }
    AddTaskToLayer(this, drawLayer);
}

bool CExplosionTask::Pose() {
    const int32_t* row = ExplosionSequences[sequenceRow >= 0 && sequenceRow < 3 ? sequenceRow : 0];
    // Entry 0 is shown for two calls and each later one for three, since the index moves on every
    // third call. A row of seven cells thus ends on the 21st call and the full row on the 24th.
    if (++frameCounter > 2) {
        frameCounter = 0;
        const int32_t old = frameIndex;
        frameIndex = old + 1;
        // The last entry of a full row is the end as well: the index past it is never read.
        if (old >= 7 || row[frameIndex] == 0) return true;
    }
    if (frameIndex < 0 || frameIndex > 7) return true;
    const CSpriteCell& cell = EnemyBCells[row[frameIndex]];
    float cx[4], cy[4];
    CellCorners(cell, scale, cx, cy);
    // The corners are stored as x, y pairs, the layout Draw unpacks again.
    for (int i = 0; i < 4; ++i) corners[2 * i] = cx[i], corners[2 * i + 1] = cy[i];
    CellTexRect(cell, false, uv);
    return false;
}

void CExplosionTask::Draw(CD3DDevice* device) {
    float sx[4], sy[4];
    for (int i = 0; i < 4; ++i) sx[i] = x + corners[2 * i], sy[i] = y + corners[2 * i + 1];
    DrawSpriteQuad(device, texture, sx, sy, uv, d3d::kTopModulate);
}

void AddExplosion(int x, int y, int flags) {
    AddTask(CSharedHandle<CTask>(new CExplosionTask(x, y, flags, 0.0f, 0.0f, 3, false)), 1);
}
