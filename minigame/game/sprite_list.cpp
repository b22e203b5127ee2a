/*
 * Collects text as coloured, textured quads and draws them in two passes, shadows and then faces.
 * PutText and PutNumber both go through PutChar, which looks up a glyph's rectangle and placement,
 * appends a quad and returns the pen for the next character. The glyph tables are computed once,
 * on first use, and shared by all lists. Quads pile up until Clear, so an owner that rebuilds its
 * text must clear first, and Draw shows nothing until a texture has been loaded.
 */
#include "minigame/game/sprite_list.h"

#include <array>

#include "minigame/framework/quad_vertex.h"
#include "minigame/framework/task.h"

namespace d3d = plat::d3d;

namespace {

struct AsciiTables {
    std::array<CAsciiRect, kAsciiGlyphs> rects{};
    std::array<CAsciiMetric, kAsciiGlyphs> metrics{};
};

// The + 1 demands a free texel between two rectangles: a cell of 0..15 may be followed by one
// starting at 16, not at 15.
bool Overlaps(const CAsciiRect& a, const CAsciiRect& b) {
    return a.left < b.right + 1 && b.left < a.right + 1 && a.top < b.bottom + 1 && b.top < a.bottom + 1;
}

// The eight fixed rows stand where the texture has them; every other character gets a 15 x 20 cell of its
// own, packed row by row around them and centred in its 32-pixel cell.
AsciiTables BuildTables() {
    AsciiTables t;
    struct Fixed {
        int ch;
        CAsciiRect r;
        int16_t xo, yo;
    };
    const Fixed fixed[] = {
        {'!', {215, 107, 228, 126}, 10, 7}, {'0', {103, 1, 134, 20}, 0, 7},
        {'1', {155, 150, 172, 169}, 5, 6},  {'A', {64, 99, 93, 119}, 1, 6},
        {'M', {169, 1, 200, 21}, 0, 6},     {'a', {234, 36, 255, 49}, 6, 12},
        {0x80, {97, 92, 127, 122}, 1, 1},   {0x81, {61, 142, 89, 165}, 2, 5},
    };
    bool done[kAsciiGlyphs] = {};
    std::vector<CAsciiRect> taken;
    for (const Fixed& f : fixed) {
        const int i = f.ch - kAsciiFirst;
        t.rects[i] = f.r;
        t.metrics[i] = {f.xo, f.yo, 32};
        done[i] = true;
        taken.push_back(f.r);
    }
    constexpr int16_t kW = 15, kH = 20;
    int16_t x = 0, y = 0;
    for (int i = 0; i < kAsciiGlyphs; ++i) {
        if (done[i]) continue;
        // x and y carry over from glyph to glyph, so the search only moves forward: '"' takes (0,
        // 0), '#' takes (16, 0), and positions that touch a fixed rectangle are stepped over.
        while (y + kH <= kAsciiTextureSize) {
            if (x + kW > kAsciiTextureSize) {
                x = 0;
                y = static_cast<int16_t>(y + kH + 1);
            }
            const CAsciiRect r{x, y, static_cast<int16_t>(x + kW), static_cast<int16_t>(y + kH)};
            // The wrap may have moved y past the last whole row. A glyph left without a place
            // keeps a zero rectangle and zero advance.
            if (r.bottom > kAsciiTextureSize) break;
            bool free = true;
            for (const CAsciiRect& o : taken) free = free && !Overlaps(r, o);
            x = static_cast<int16_t>(x + kW + 1);
            if (!free) continue;
            t.rects[i] = r;
            t.metrics[i] = {(32 - kW) / 2, 6, 32};
            taken.push_back(r);
            break;
        }
    }
    return t;
}

const AsciiTables& Tables() {
    // Built on the first call and kept for the program's life, so the pointers handed out below
    // stay valid.
    static const AsciiTables tables = BuildTables();
    return tables;
}

void SetQuadStates(d3d::Device* dev, d3d::Texture* texture) {
    dev->SetTexture(0, texture);
    dev->SetTextureStageState(0, d3d::kTssMagFilter, d3d::kFilterLinear);
    dev->SetTextureStageState(0, d3d::kTssMinFilter, d3d::kFilterLinear);
    dev->SetRenderState(d3d::kRsAlphaBlendEnable, 1);
    dev->SetRenderState(d3d::kRsSrcBlend, d3d::kBlendSrcAlpha);
    dev->SetRenderState(d3d::kRsDestBlend, d3d::kBlendInvSrcAlpha);
    dev->SetVertexShader(d3d::kFvfTextured);
}

void DrawQuad(d3d::Device* dev, const CSpriteQuad& q, float shift, bool black) {
    // Direct3D 8 and 9 put pixel centres on whole coordinates, so half a pixel is taken off to
    // line texels up with pixels.
    const float l = q.xLeft + shift - 0.5f, t = q.yTop + shift - 0.5f;
    const float r = q.xRight + shift - 0.5f, b = q.yBottom + shift - 0.5f;
    const uint32_t k = 0xFF000000u;
    const CQuadVertex v[4] = {
        {l, t, 1.0f, 1.0f, black ? k : q.colourTopLeft, q.uLeft, q.vTop},
        {r, t, 1.0f, 1.0f, black ? k : q.colourTopRight, q.uRight, q.vTop},
        {l, b, 1.0f, 1.0f, black ? k : q.colourBottomLeft, q.uLeft, q.vBottom},
        {r, b, 1.0f, 1.0f, black ? k : q.colourBottomRight, q.uRight, q.vBottom},
    };
    dev->DrawPrimitiveUP(d3d::kPrimTriangleStrip, 2, v, sizeof(CQuadVertex));
}

} // namespace

const CAsciiRect* AsciiRects() {
    return Tables().rects.data();
}
const CAsciiMetric* AsciiMetrics() {
    return Tables().metrics.data();
}

CSpriteList::~CSpriteList() {
    texture.Release();
    std::vector<CSpriteQuad>().swap(quads);
}

// The scale applies to offset, size and advance alike: 'A' doubled at x = 100 is drawn from 102,
// 58 wide, and returns 164, or 36 when running right to left. The result drops fractions, so a
// string continues from whole pixels after its first character.
int32_t CSpriteList::PutChar(int ch, float x, float y, uint32_t topColour, uint32_t bottomColour,
                             uint8_t modulate, int flags) {
    const int s = (flags & kTextDouble) ? 2 : (flags & kTextTriple) ? 3 : 1;
    const bool rtl = (flags & kTextRightToLeft) != 0;
    if (ch < 0x20 || ch > 0x81) return static_cast<int32_t>(x);
    // A space is 32 pixels times the scale even with kTextTight, and adds no quad.
    if (ch == 0x20) return static_cast<int32_t>(rtl ? x - 32.0f * s : x + 32.0f * s);
    const CAsciiRect& r = AsciiRects()[ch - kAsciiFirst];
    const CAsciiMetric& m = AsciiMetrics()[ch - kAsciiFirst];
    float drawX, advance;
    if (flags & kTextTight) {
        drawX = x;
        advance = static_cast<float>(r.right - r.left);
    } else {
        drawX = x + static_cast<float>(m.xOffset * s);
        advance = static_cast<float>(m.advance);
    }
    const float drawY = y + static_cast<float>(m.yOffset * s);
    CSpriteQuad q{};
    q.xLeft = drawX;
    q.yTop = drawY;
    q.xRight = drawX + static_cast<float>((r.right - r.left) * s);
    q.yBottom = drawY + static_cast<float>((r.bottom - r.top) * s);
    q.uLeft = r.left / 256.0f;
    q.vTop = r.top / 256.0f;
    q.uRight = r.right / 256.0f;
    q.vBottom = r.bottom / 256.0f;
    q.colourTopLeft = q.colourTopRight = topColour;
    q.colourBottomLeft = q.colourBottomRight = bottomColour;
    q.modulate = modulate;
    q.shadow = (flags & kTextNoShadow) == 0;
    quads.push_back(q);
    return static_cast<int32_t>(rtl ? x - advance * s : x + advance * s);
}

int32_t CSpriteList::PutText(const std::string& text, float x, float y, uint32_t topColour,
                             uint32_t bottomColour, uint8_t modulate, int flags) {
    float pen = x;
    for (unsigned char c : text)
        pen = static_cast<float>(PutChar(c, pen, y, topColour, bottomColour, modulate, flags));
    return static_cast<int32_t>(pen);
}

int32_t CSpriteList::PutNumber(int32_t value, float x, float y, uint32_t topColour, uint32_t bottomColour,
                               uint8_t modulate, int flags) {
    flags |= kTextRightToLeft;
    int64_t v = value;
    int64_t m = 10;
    float pen = x;
    // Each turn takes the lowest remaining digit and subtracts it: 305 gives 5, then 0 with 300
    // left, then 3. Testing at the end lets 0 print one digit; a negative value shows its last
    // digit without a sign.
    do {
        int64_t digit = (v % m) / (m / 10);
        if (digit < 0) digit = -digit;
        pen = static_cast<float>(
            PutChar('0' + static_cast<int>(digit), pen, y, topColour, bottomColour, modulate, flags));
        v -= digit * (m / 10);
        m *= 10;
    } while (v > 0 && m < 1000000000);
    return static_cast<int32_t>(pen);
}

void CSpriteList::Draw(CD3DDevice* device) {
    CTexture* tex = texture.Get();
    if (!tex || !tex->texture || quads.empty() || !device || !device->device) return;
    d3d::Device* dev = device->device;
    SetQuadStates(dev, tex->texture);
    dev->SetTextureStageState(0, d3d::kTssColorArg1, d3d::kTaTexture);
    dev->SetTextureStageState(0, d3d::kTssColorArg2, d3d::kTaDiffuse);
    dev->SetTextureStageState(0, d3d::kTssColorOp, d3d::kTopModulate);
    dev->SetTextureStageState(0, d3d::kTssAlphaArg1, d3d::kTaTexture);
    // Shadows take their alpha from the texture alone, so a face's own transparency does not thin
    // its shadow.
    dev->SetTextureStageState(0, d3d::kTssAlphaOp, d3d::kTopSelectArg1);
    // All shadows come before the first face, so no letter's shadow falls on its neighbour.
    for (const CSpriteQuad& q : quads)
        if (q.shadow) DrawQuad(dev, q, 2.0f, true);
    dev->SetTextureStageState(0, d3d::kTssAlphaArg1, d3d::kTaTexture);
    dev->SetTextureStageState(0, d3d::kTssAlphaArg2, d3d::kTaDiffuse);
    // SetQuadStates leaves the alpha operation alone, so this setting holds for the whole loop.
    dev->SetTextureStageState(0, d3d::kTssAlphaOp, d3d::kTopModulate);
    for (const CSpriteQuad& q : quads) {
        SetQuadStates(dev, tex->texture);
        dev->SetTextureStageState(0, d3d::kTssColorArg1, d3d::kTaTexture);
        dev->SetTextureStageState(0, d3d::kTssColorArg2, d3d::kTaDiffuse);
        dev->SetTextureStageState(0, d3d::kTssColorOp, q.modulate ? d3d::kTopModulate : d3d::kTopAdd);
        DrawQuad(dev, q, 0.0f, false);
    }
}

int32_t CSpriteList::LoadAsciiTexture(CGameContext* context) {
    if (!context) return -1;
    CDeviceLock* lock = context->deviceLock.LockedElementAt(0);
    CD3DDevice* dev = context->GetDevice();
    if (!lock || !dev || !dev->device) return -1;
    lock->BeginUse();
    LoadTexture(dev->device, texture, "tex/ASCII.cz2", 0);
    lock->EndUse();
    // Success is judged by what the handle holds after the load.
    return texture.Get() ? 0 : -1;
}
