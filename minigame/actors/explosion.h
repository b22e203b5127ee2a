// The explosion effect: a short blast of one of three frame sequences of "tex/EnemyB.cz2", with one sound
// when it starts; it flies with its velocity and re-enters its draw layer each frame until its sequence ends.
#pragma once

#include <cstdint>

#include "minigame/framework/handle.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"

// The three frame sequences (cells of "tex/EnemyB.cz2"); a 0 ends a row.
extern const int32_t ExplosionSequences[3][8];

// An explosion that stays where it starts, drawn in layer 3 with sound effect 14, into update group 1.
void AddExplosion(int x, int y, int flags);

class CExplosionTask : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kMoving };
    CExplosionTask(int x, int y, int flags, float velocityX, float velocityY, int drawLayer, bool loud);
    ~CExplosionTask() override;

    // The first Move loads the sheet, picks the sequence with one draw of the game's generator, doubles the
    // size when bit 0 of the flags is set and queues the sound; every Move flies, poses and enters the layer
    // until the sequence is over.
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;
    // The next tick of the sequence and the quad of its cell: true once the sequence is over.
    bool Pose();

    float velocityX;
    float velocityY;
    float corners[8] = {};
    float uv[4] = {};
    int32_t frameCounter = 0;
    int32_t frameIndex = 0;
    float scale = 1.0f; // doubled on the first Move when bit 0 of the flags is set
    int32_t drawLayer;
    int32_t flags;
    int32_t sequenceRow = 0;
    bool loud; // sound effect 15 instead of 14
    CSharedHandle<CTexture> texture;
};
