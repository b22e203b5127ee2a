#include "minigame/framework/midboss_a.h"

#include <algorithm>

namespace d3d = plat::d3d;

namespace {

struct Point {
    float x, y;
};

// The quad's four vertices in strip order, shifted by half a pixel so that texel centres fall on pixel
// centres: V0 and V2 take the left u, V1 and V3 the right; V0 and V1 the top v, V2 and V3 the bottom.
void FillQuad(CQuadVertex out[4], const Point p[4], const CTexRect& t, uint32_t colour) {
    const float u[4] = {t.u0, t.u1, t.u0, t.u1};
    const float v[4] = {t.v0, t.v0, t.v1, t.v1};
    for (int i = 0; i < 4; ++i) out[i] = {p[i].x - 0.5f, p[i].y - 0.5f, 1.0f, 1.0f, colour, u[i], v[i]};
}

d3d::Device* DeviceOf(CD3DDevice* device) {
    return device ? device->device : nullptr;
}

// Every state the quads rely on, so that what an earlier draw left does not show: linear filters, the
// texture and the diffuse colour as the arguments, the two operations given, source-alpha blending.
void SetStates(d3d::Device* dev, d3d::Texture* texture, uint32_t colourOp, uint32_t alphaOp) {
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
}

void Send(d3d::Device* dev, const CQuadVertex v[4]) {
    dev->SetVertexShader(d3d::kFvfTextured);
    dev->DrawPrimitiveUP(d3d::kPrimTriangleStrip, 2, v, sizeof(CQuadVertex));
}

// A quad from (x0, y0) to (x1, y1) on the screen: V0 (x0, y0), V1 (x1, y0), V2 (x0, y1), V3 (x1, y1).
void Box(CQuadVertex out[4], float x0, float y0, float x1, float y1, const CTexRect& t, uint32_t colour) {
    const Point p[4] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
    FillQuad(out, p, t, colour);
}

uint32_t Byte(int32_t v) {
    return static_cast<uint32_t>(std::clamp<int32_t>(v, 0, 255));
}

} // namespace

void CMidBossA::Draw(CD3DDevice* device) {
    switch (drawMode) {
    case 0:
        DrawQuad(device);
        break;
    case 1:
        DrawFlashA(device);
        drawMode = 2;
        break;
    case 2:
        DrawFlashB(device);
        drawMode = 1;
        break;
    case 3:
        DrawBreakup(device);
        break;
    default:
        break;
    }
}

void CMidBossA::DrawQuad(CD3DDevice* device) {
    d3d::Device* dev = DeviceOf(device);
    CTexture* tex = texture.Get();
    if (!dev || !tex || textureCell < 0 || textureCell > 3) return;
    const Point p[4] = {{x + offsets[0], y + offsets[1]},
                        {x + offsets[2], y + offsets[3]},
                        {x + offsets[4], y + offsets[5]},
                        {x + offsets[6], y + offsets[7]}};
    CQuadVertex v[4];
    FillQuad(v, p, MidBossFrameRects[textureCell], Byte(alpha) << 24 | 0xFFFFFFu);
    SetStates(dev, tex->texture, d3d::kTopModulate, d3d::kTopModulate);
    Send(dev, v);
}

void CMidBossA::DrawFlashA(CD3DDevice* device) {
    d3d::Device* dev = DeviceOf(device);
    CTexture* tex = texture.Get();
    if (!dev || !tex) return;
    const float* o = offsets;
    const uint32_t op = hitFlash > 0 ? d3d::kTopAdd : d3d::kTopModulate;
    CQuadVertex v[4];
    Box(v, x + o[0], y + 37 + o[1], x, y + 37, MidBossFrameRects[0], 0xFFFFFFFFu);
    SetStates(dev, tex->texture, op, d3d::kTopSelectArg1);
    Send(dev, v);
    Box(v, x, y + 37 + o[3], x + o[2], y + 37, MidBossFrameRects[1], 0xFFFFFFFFu);
    SetStates(dev, tex->texture, op, d3d::kTopSelectArg1);
    Send(dev, v);
}

void CMidBossA::DrawFlashB(CD3DDevice* device) {
    d3d::Device* dev = DeviceOf(device);
    CTexture* tex = texture.Get();
    if (!dev || !tex) return;
    const float* o = offsets;
    const uint32_t op = hitFlash > 0 ? d3d::kTopAdd : d3d::kTopModulate;
    CQuadVertex v[4];
    Box(v, x + o[4], y, x, y + o[5], MidBossFrameRects[2], 0xFFFFFFFFu);
    SetStates(dev, tex->texture, op, d3d::kTopSelectArg1);
    Send(dev, v);
    Box(v, x, y, x + o[6], y + o[7], MidBossFrameRects[3], 0xFFFFFFFFu);
    SetStates(dev, tex->texture, op, d3d::kTopSelectArg1);
    Send(dev, v);
}

void CMidBossA::DrawBreakup(CD3DDevice* device) {
    d3d::Device* dev = DeviceOf(device);
    CTexture* tex = texture.Get();
    if (!dev || !tex) return;
    const float* o = offsets;
    const uint32_t colour = Byte(deathTimer) << 24 | 0xC8C8C8u;
    // The upper pieces end at y, their texture cut at v = 111 / 512.
    CTexRect upperLeft = MidBossFrameRects[0], upperRight = MidBossFrameRects[1];
    upperLeft.v1 = upperRight.v1 = 0.216796875f;
    CQuadVertex v[4];
    const auto piece = [&](float x0, float y0, float x1, float y1, const CTexRect& t) {
        Box(v, x0, y0, x1, y1, t, colour);
        SetStates(dev, tex->texture, d3d::kTopModulate, d3d::kTopModulate);
        Send(dev, v);
    };
    piece(x + o[0], y + 37 + o[1], x, y, upperLeft);
    piece(x, y + 37 + o[3], x + o[2], y, upperRight);
    piece(x + o[4], y, x, y + o[5], MidBossFrameRects[2]);
    piece(x, y, x + o[6], y + o[7], MidBossFrameRects[3]);
}
