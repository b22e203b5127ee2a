// Mid-boss A's drawing: its quarters as textured quads of pre-transformed vertices, in four variants chosen
// by the draw mode (a free quad, the two halves of the joined body in alternate frames, and the breakup).
#pragma once

#include <cstdint>

#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"

// A pre-transformed, lit, textured vertex (format 0x144, 28 bytes).
struct CQuadVertex {
    float x, y, z, rhw;
    uint32_t diffuse;
    float u, v;
};
static_assert(sizeof(CQuadVertex) == 28);

class CMidBossA : public CTask {
  public:
    // Every field zero, the texture empty; the actor's Move and set-up fill them.
    CMidBossA() = default;

    void Move(CGameContext* context) override;
    // By the draw mode: 0 the free quad, 1 the upper half (then mode 2), 2 the lower half (then mode 1),
    // 3 the breakup; any other mode draws nothing. Nothing is drawn while the texture is empty.
    void Draw(CD3DDevice* device) override;

    void DrawQuad(CD3DDevice* device);
    void DrawFlashA(CD3DDevice* device);
    void DrawFlashB(CD3DDevice* device);
    void DrawBreakup(CD3DDevice* device);

    float offsets[8] = {};
    int32_t textureCell = 0; // row of MidBossFrameRects for the free quad
    int32_t alpha = 0;
    int32_t drawMode = 0;
    int32_t deathTimer = 0;
    int32_t hitFlash = 0; // counted down by Move; while above 0 the halves draw additive
    CSharedHandle<CTexture> texture;
};
