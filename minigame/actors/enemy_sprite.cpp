/*
 * Turns a sprite cell and an angle into one textured quad on the screen, and positions into
 * headings. A caller takes corner offsets from CellCorners, may rotate them with RotateCorners,
 * adds its position, and hands the result with the rectangle of CellTexRect to DrawSpriteQuad,
 * which builds the vertices and sends them through SendSpriteQuad. The corners keep one order all
 * along, the one a triangle strip needs.
 */
#include "minigame/actors/enemy_sprite.h"

#include <algorithm>

#include "minigame/framework/angle.h"
#include "minigame/framework/quad_vertex.h"
#include "minigame/game/play/accessors.h"

namespace d3d = plat::d3d;

double EnemyCos(int32_t angle) {
    return AngleCos(angle);
}
double EnemySin(int32_t angle) {
    return AngleSin(angle);
}

int32_t AimAngleFrom(int32_t ex, int32_t ey) {
    int px = 0, py = 0;
    GetPlayerHistoryXY(&px, &py, 0);
    // The differences are taken wide and kept inside int, which only far-off positions ever reach.
    const auto narrow = [](int64_t v) {
        return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
    };
    return HeadingOf(narrow(int64_t(ex) - px), narrow(int64_t(ey) - py));
}

int32_t HeadingOf(int32_t dx, int32_t dy) {
    if (dx == 0 && dy == 0) return 0;
    // The quarter turn moves the table's angle onto the circle where 0 faces down the screen; the
    // mask wraps a sum past 0xFFFF.
    return (CAtanTable::Instance().Atan2(dx, dy) + 0x4000) & 0xFFFF;
}

void CellCorners(const CSpriteCell& cell, double scale, float outX[4], float outY[4]) {
    // The anchor is scaled with the size, so a smaller quad shrinks towards the position itself.
    // At scale 1, an anchor of 0 and a width of 48 put the left edge at -24.
    const double x0 = (cell.anchorX - cell.width / 2) * scale;
    const double y0 = (cell.anchorY - cell.height / 2) * scale;
    const double x1 = x0 + (cell.right - cell.left) * scale;
    const double y1 = y0 + (cell.bottom - cell.top) * scale;
    outX[0] = outX[2] = static_cast<float>(x0);
    outX[1] = outX[3] = static_cast<float>(x1);
    outY[0] = outY[1] = static_cast<float>(y0);
    outY[2] = outY[3] = static_cast<float>(y1);
}

void CellTexRect(const CSpriteCell& cell, bool mirrored, float out[4]) {
    // Cell edges become fractions of a 512-texel sheet: a left edge of 128 gives 0.25.
    const float l = cell.left / 512.0f, r = cell.right / 512.0f;
    out[0] = mirrored ? r : l;
    out[1] = cell.top / 512.0f;
    out[2] = mirrored ? l : r;
    out[3] = cell.bottom / 512.0f;
}

void RotateCorners(int32_t angle, const float inX[4], const float inY[4], float outX[4], float outY[4]) {
    const double c = EnemyCos(angle), s = EnemySin(angle);
    for (int i = 0; i < 4; ++i) {
        // Copied before the outputs are written, so input and output may be the same arrays. At
        // 0x4000 the offset (10, 0) becomes (0, 10), clockwise on the screen.
        const double cx = inX[i], cy = inY[i];
        outX[i] = static_cast<float>(c * cx - s * cy);
        outY[i] = static_cast<float>(s * cx + c * cy);
    }
}

void SendSpriteQuad(d3d::Device* dev, d3d::Texture* texture, const CQuadVertex v[4], uint32_t colourOp,
                    uint32_t alphaOp) {
    dev->SetTexture(0, texture);
    dev->SetTextureStageState(0, d3d::kTssMagFilter, d3d::kFilterLinear);
    dev->SetTextureStageState(0, d3d::kTssMinFilter, d3d::kFilterLinear);
    dev->SetTextureStageState(0, d3d::kTssColorArg1, d3d::kTaTexture);
    dev->SetTextureStageState(0, d3d::kTssColorArg2, d3d::kTaDiffuse);
    dev->SetTextureStageState(0, d3d::kTssColorOp, colourOp);
    dev->SetTextureStageState(0, d3d::kTssAlphaArg1, d3d::kTaTexture);
    dev->SetTextureStageState(0, d3d::kTssAlphaArg2, d3d::kTaDiffuse);
    dev->SetTextureStageState(0, d3d::kTssAlphaOp, alphaOp);
    dev->SetRenderState(d3d::kRsAlphaBlendEnable, 1);
    dev->SetRenderState(d3d::kRsSrcBlend, d3d::kBlendSrcAlpha);
    dev->SetRenderState(d3d::kRsDestBlend, d3d::kBlendInvSrcAlpha);
    // The format must match the layout of CQuadVertex, since the draw call reads the vertices
    // straight from memory with its size as the stride.
    dev->SetVertexShader(d3d::kFvfTextured);
    dev->DrawPrimitiveUP(d3d::kPrimTriangleStrip, 2, v, sizeof(CQuadVertex));
}

void DrawSpriteQuad(CD3DDevice* device, const CSharedHandle<CTexture>& texture, const float screenX[4],
                    const float screenY[4], const float uv[4], uint32_t colour, uint32_t colourOp,
                    uint32_t alphaOp) {
    d3d::Device* dev = device ? device->device : nullptr;
    CTexture* tex = texture.Get();
    if (!dev || !tex) return;
    const float u[4] = {uv[0], uv[2], uv[0], uv[2]};
    const float v[4] = {uv[1], uv[1], uv[3], uv[3]};
    CQuadVertex q[4];
    // Direct3D puts pixel centres at whole coordinates here, so the half pixel lines texels up
    // with pixels.
    for (int i = 0; i < 4; ++i) q[i] = {screenX[i] - 0.5f, screenY[i] - 0.5f, 1.0f, 1.0f, colour, u[i], v[i]};
    SendSpriteQuad(dev, tex->texture, q, colourOp, alphaOp);
}

void DrawSpriteQuad(CD3DDevice* device, const CSharedHandle<CTexture>& texture, const float screenX[4],
                    const float screenY[4], const float uv[4], uint32_t colourOp) {
    // Selecting the first alpha argument takes the texture's alpha and leaves the vertex alpha
    // unused.
    DrawSpriteQuad(device, texture, screenX, screenY, uv, 0xFFFFFFFFu, colourOp, d3d::kTopSelectArg1);
}
