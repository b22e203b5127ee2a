// What the enemies, their bullets and the explosions share: cosine and sine of the 16-bit circle, the angle
// from a point towards the player, the quad of a sprite cell, and the one textured quad they draw.
#pragma once

#include <cstdint>

#include "minigame/framework/handle.h"
#include "minigame/framework/quad_vertex.h"
#include "minigame/framework/tables.h"
#include "minigame/framework/task.h"
#include "minigame/framework/texture.h"
#include "minigame/game/play/hit_index.h"
#include "platform/d3d/d3d.h"

// C(a) and S(a): angle 0 points down the screen, so an object of angle a heads along (-S(a), C(a)).
double EnemyCos(int32_t angle);
double EnemySin(int32_t angle);

// The angle (0..0xFFFF) at which an object at (ex, ey) heads straight for the player's newest position;
// 0 when the two positions are the same.
int32_t AimAngleFrom(int32_t ex, int32_t ey);
// The angle (0..0xFFFF) of the heading from a point towards a target, given the offset (dx, dy) = point -
// target; 0 when both are 0.
int32_t HeadingOf(int32_t dx, int32_t dy);

// Whether the two rectangles overlap: on both axes each begins before the other ends.
inline bool RectsOverlap(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// A cell's quad before rotation: its top-left corner at (anchor - cell size / 2), the halves truncated, and
// the image's size, each scaled. Corners in the order top-left, top-right, bottom-left, bottom-right.
void CellCorners(const CSpriteCell& cell, double scale, float outX[4], float outY[4]);
// The cell's texture rectangle (left u, top v, right u, bottom v), left and right swapped when mirrored.
void CellTexRect(const CSpriteCell& cell, bool mirrored, float out[4]);
// Rotates corner offsets by the angle: (C·cx - S·cy, S·cx + C·cy).
void RotateCorners(int32_t angle, const float inX[4], const float inY[4], float outX[4], float outY[4]);

// Four pre-transformed vertices drawn as a strip with every state a sprite quad relies on, so that what an
// earlier draw left does not show: linear filters, the texture and the diffuse colour as the arguments of
// the colour and alpha operations given, source-alpha blending.
void SendSpriteQuad(plat::d3d::Device* dev, plat::d3d::Texture* texture, const CQuadVertex v[4],
                    uint32_t colourOp, uint32_t alphaOp);
// One quad of a sheet: the screen corners (top-left, top-right, bottom-left, bottom-right, shifted by -0.5)
// in one vertex colour, the colour and alpha operations given (modulate or add; the texture's alpha alone
// or modulated), linear filters and source-alpha blending. Nothing without a device or a texture.
void DrawSpriteQuad(CD3DDevice* device, const CSharedHandle<CTexture>& texture, const float screenX[4],
                    const float screenY[4], const float uv[4], uint32_t colour, uint32_t colourOp,
                    uint32_t alphaOp);
// The same quad opaque white, with the texture's alpha blended over the frame and the colour operation
// given (modulate, or add for a white flash).
void DrawSpriteQuad(CD3DDevice* device, const CSharedHandle<CTexture>& texture, const float screenX[4],
                    const float screenY[4], const float uv[4], uint32_t colourOp);
