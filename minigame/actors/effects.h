// The short-lived objects that the characters' shared operations create — the common shot, the muzzle
// flash, the burst of going down and the smoke puff — and the power-up item; with the one quad draw that
// they and the characters' own objects use, the cell quads and hits of the characters' shots and their
// sound requests.
#pragma once

#include <cstdint>

#include "minigame/framework/handle.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"
#include "minigame/game/play/hit_index.h"

// Loads entry 0 of the texture `name` into the handle under the device lock. Without a device the handle
// stays empty and the object moves on without drawing.
void LoadActorTexture(CGameContext* context, CSharedHandle<CTexture>& texture, const char* name);

// Draws the quad of `corners` (top-left, top-right, bottom-left, bottom-right, each (dx, dy)) around (x, y),
// shifted by -0.5, with the texture rectangle `uv` (left, top, right, bottom) and the diffuse `colour`;
// nothing while the texture handle is empty.
void DrawEffectQuad(CD3DDevice* device, const CSharedHandle<CTexture>& texture, float x, float y,
                    const float corners[8], const float uv[4], uint32_t colour);

// The rectangle (left, top)-(right, bottom) as corners top-left, top-right, bottom-left, bottom-right, each
// turned by the angle (0 up): (px cos a - py sin a, px sin a + py cos a).
void RotatedCorners(float out[8], double left, double top, double right, double bottom, int32_t angle);

// The texture rectangle of a sheet cell (left, top, right, bottom) on a sheet `texels` wide and high.
void CellUv(float out[4], const CSpriteCell& cell, float texels = 512.0f);

// The corners of a sheet cell's quad around its anchor (half its size rounded towards zero), the size of its
// source rectangle, scaled, and lifted by `lift` pixels.
void AnchoredCellCorners(float out[8], const CSpriteCell& cell, float scale = 1.0f, float lift = 0.0f);

// A piercing shot over the rectangle `hit`: the first target under it takes the whole budget as damage and
// the budget keeps what is left after the target's hit points. False once the budget is spent.
bool PierceFirstTarget(const RECT& hit, int32_t& budget);

// A shot that strikes everything under the rectangle `hit`: every rectangle found takes `damage` (one that
// the search meets twice, twice). Nothing while collisions are off.
void DamageEveryTarget(const RECT& hit, int32_t damage);

// Requests sound effect `index` in `mode`; nothing without the effect player.
void PlaySe(int index, int mode);

// What the characters and their objects are drawn from: one quad of corners around the position and its
// texture rectangle on the texture, which goes with the task.
class CQuadTask : public CTask {
  public:
    // What most of them do: load the texture, then move.
    enum State : int32_t { kLoading = 0, kMoving };

    // The quad in white.
    void Draw(CD3DDevice* device) override {
        DrawEffectQuad(device, texture, x, y, corners, uv, 0xFFFFFFFFu);
    }

    float corners[8] = {}; // top-left, top-right, bottom-left, bottom-right, each (dx, dy)
    float uv[4] = {};      // left, top, right, bottom
    CSharedHandle<CTexture> texture;
};

class CPlayerShot : public CQuadTask {
  public:
    CPlayerShot(int x, int y, float speed, int angle, int variant);
    void Move(CGameContext* context) override;

    float vx = 0.0f, vy = 0.0f;
    int32_t angle = 0;
    int32_t followFrames = 3;
    int32_t variant = 0;
};

class CMuzzleFlash : public CQuadTask {
  public:
    enum State : int32_t { kLoading = 0, kDelaying, kShowing };
    CMuzzleFlash(int ox, int oy, int variant);
    void Move(CGameContext* context) override;

    float ox = 0.0f, oy = 0.0f;
    int32_t variant = 0;
    int32_t delay = 4;
    int32_t shown = 0;
};

class CDownBurst : public CTask {
  public:
    enum State : int32_t { kLoading = 0, kMoving };
    CDownBurst(int x, int y, int vx, int vy, int layer);
    ~CDownBurst() override;
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    int32_t vx = 0, vy = 0;
    float corners[8] = {};
    int32_t rect[4] = {}; // source rectangle of the current frame, in texels
    int32_t frame = 0;
    int32_t tick = 0;
    int32_t drawLayer = 3;
    CSharedHandle<CTexture> texture;
};

class CSmokePuff : public CQuadTask {
  public:
    CSmokePuff(int x, int y);
    void Move(CGameContext* context) override;
    void Draw(CD3DDevice* device) override;

    float sidewaysSpeed = 0.0f;
    float fallSpeed = 2.0f;
    int32_t angle = 0;
    int32_t spin = 0;
    float size = 0.0f;
    int32_t alpha = 255;
    int32_t fadeStep = 6;
};

class CItemTask : public CQuadTask {
  public:
    CItemTask(int x, int y);
    void Move(CGameContext* context) override;

    float fallSpeed = 1.0f;
    int32_t heading = 0;
    int32_t animFrame = 0;
    int32_t animTick = 0;
};
