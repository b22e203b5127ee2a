// The first mid-boss: four quarters of one large picture that drop in from above while shrinking from three
// times their size, glide into a 2 × 2 formation and join. The upper-left quarter, the leader, then becomes
// the whole body and bounces around the field until its hit points are gone; its death pays points (more
// when the player is close), showers explosions for 180 frames and lets the waves go on.
//
// Its drawing has four variants chosen by the draw mode: a free quad of one quarter, the two halves of the
// joined body (upper half on the first draw of a frame, lower half on the second, in layers 2 and 3), and
// the fading breakup.
#pragma once

#include <cstdint>

#include "minigame/actors/enemy.h"
#include "minigame/framework/quad_vertex.h"

class CMidBossA : public CEnemy {
  public:
    enum State : int32_t { kLoading = 0, kSplitting, kFadingIn, kHolding, kGliding, kBouncing, kBreakingUp };
    // At (x, y - 200), scale 3, transparent, with (level + 1) × 4000 hit points. Piece type 0 is the
    // upper-left quarter and leader, 1 upper-right, 2 lower-left, 3 lower-right; any other type is taken as
    // 0.
    CMidBossA(int x, int y, int pieceType);

    void Move(CGameContext* context) override;
    // By the draw mode: 0 the free quad, 1 the upper half (then mode 2), 2 the lower half (then mode 1),
    // 3 the breakup; any other mode draws nothing. Nothing is drawn while the texture is empty.
    void Draw(CD3DDevice* device) override;
    // False until the body has joined; then the point 32 pixels above the position.
    bool GetPosition(float out[2]) override;

    // Sets the draw mode and the corners for it: 0 one quarter at the scale, 1 the joined body (with the
    // contact test and the hit rectangles), 3 the dying body; counts the hit flash down.
    void SetPose(int mode);

    void DrawQuad(CD3DDevice* device);
    void DrawFlashA(CD3DDevice* device);
    void DrawFlashB(CD3DDevice* device);
    void DrawBreakup(CD3DDevice* device);

    int32_t timer = 0;
    int32_t textureCell = 0; // the quarter the free quad shows
    float offsets[8] =
        {}; // corner offsets: top-left x, y, top-right x, y, bottom-left x, y, bottom-right x, y
    int32_t pieceType = 0;
    float scale = 3.0f;
    int32_t alpha = 0;
    float targetX = 0.0f, targetY = 0.0f;
    // A piece; the joined body flashing between its two looks; breaking up.
    enum DrawMode : int32_t { kDrawPiece = 0, kDrawJoinedA, kDrawJoinedB, kDrawBreakup };
    int32_t drawMode = kDrawPiece;
    int32_t deathTimer = 0;

  protected:
    // The class runs its own Move; the common frame routine's steps are not used.
    bool Advance() override { return true; }
    void SetPose() override { SetPose(drawMode); }

  private:
    // Layer 2 for the upper quarters, 3 for the lower ones.
    void ShowPiece();
};

// The body's rectangles around its position {left, top, right, bottom}: for contact and for shots.
extern const CEnemyBox MidBossABody[8];
