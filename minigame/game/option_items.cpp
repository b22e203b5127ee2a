// The option and ranking items: the atlas of "tex/Option.cz2", the quad lists the items rebuild every frame
// and the two ways of drawing them.
#include "minigame/game/option_items.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "minigame/actors/effects.h"
#include "minigame/framework/device.h"
#include "minigame/framework/quad_vertex.h"
#include "minigame/framework/sound_players.h"
#include "minigame/framework/volume_mixer.h"
#include "minigame/game/play/accessors.h"

namespace d3d = plat::d3d;

// Each entry is a texel rectangle, the offset of that piece inside a larger cell, and the cell's
// size. Entry 5 is a 27 by 28 piece placed at (3, 1) in a 32 by 32 cell. The order is fixed,
// because the items compute entry numbers such as 42 - index, 5 + v and 18 + v.
const COptionAtlasEntry OptionAtlas[kOptionAtlasEntries] = {
    {501, 50, 505, 62, 0, 0, 11, 12},      {347, 47, 358, 59, 0, 0, 11, 12},
    {347, 61, 358, 73, 0, 0, 11, 12},      {1, 47, 345, 119, 0, 0, 344, 72},
    {447, 213, 479, 245, 0, 0, 32, 32},    {483, 155, 510, 183, 3, 1, 32, 32},
    {481, 214, 511, 244, 1, 1, 32, 32},    {481, 246, 511, 276, 1, 1, 32, 32},
    {480, 278, 510, 308, 1, 1, 32, 32},    {475, 344, 505, 374, 1, 1, 32, 32},
    {319, 364, 349, 394, 1, 1, 32, 32},    {197, 365, 227, 395, 1, 1, 32, 32},
    {229, 365, 259, 395, 1, 1, 32, 32},    {261, 368, 291, 398, 1, 1, 32, 32},
    {407, 372, 437, 402, 1, 1, 32, 32},    {439, 372, 469, 402, 1, 1, 32, 32},
    {360, 1, 499, 48, 0, 0, 139, 47},      {360, 50, 499, 97, 0, 0, 139, 47},
    {434, 247, 477, 266, 68, 14, 139, 47}, {265, 319, 326, 338, 59, 14, 139, 47},
    {280, 297, 343, 317, 58, 13, 139, 47}, {200, 300, 263, 320, 58, 13, 139, 47},
    {199, 322, 259, 341, 60, 14, 139, 47}, {282, 255, 344, 274, 59, 14, 139, 47},
    {319, 343, 356, 362, 71, 14, 139, 47}, {199, 343, 240, 363, 69, 13, 139, 47},
    {346, 261, 423, 280, 52, 14, 139, 47}, {282, 276, 344, 295, 59, 14, 139, 47},
    {345, 302, 407, 321, 59, 14, 139, 47}, {465, 195, 479, 202, 0, 0, 14, 7},
    {465, 204, 479, 211, 0, 0, 14, 7},     {1, 195, 199, 242, 0, 0, 198, 47},
    {1, 244, 199, 291, 0, 0, 198, 47},     {347, 127, 508, 153, 19, 11, 198, 47},
    {347, 99, 509, 125, 18, 11, 198, 47},  {425, 268, 478, 294, 75, 11, 198, 47},
    {201, 223, 287, 249, 58, 11, 198, 47}, {419, 296, 475, 322, 73, 11, 198, 47},
    {417, 324, 473, 350, 73, 11, 198, 47}, {347, 183, 463, 209, 43, 11, 198, 47},
    {1, 293, 171, 319, 16, 11, 198, 47},   {346, 233, 432, 259, 58, 11, 198, 47},
    {347, 155, 481, 181, 35, 11, 198, 47}, {201, 251, 280, 277, 62, 11, 198, 47},
    {261, 340, 317, 366, 73, 11, 198, 47}, {201, 195, 307, 221, 48, 10, 198, 47},
    {501, 1, 510, 48, 0, 0, 9, 47},        {507, 50, 511, 97, 0, 0, 9, 47},
    {1, 121, 345, 193, 0, 0, 344, 72},     {1, 1, 358, 45, 0, 0, 357, 44},
    {173, 293, 198, 318, 0, 0, 25, 25},    {465, 183, 481, 187, 9, 0, 25, 25},
    {465, 189, 481, 193, 0, 0, 25, 25},    {501, 64, 505, 80, 0, 9, 25, 25},
    {347, 75, 351, 91, 0, 0, 25, 25},      {368, 323, 415, 365, 0, 0, 47, 42},
    {1, 321, 166, 362, 0, 0, 165, 41},     {1, 364, 166, 405, 0, 0, 165, 41},
    {417, 352, 454, 370, 65, 11, 165, 41}, {289, 235, 343, 253, 56, 11, 165, 41},
    {328, 323, 366, 341, 64, 11, 165, 41}, {346, 282, 417, 300, 46, 11, 165, 41},
    {309, 195, 344, 213, 64, 11, 165, 41}, {309, 215, 344, 233, 64, 11, 165, 41},
    {201, 279, 278, 298, 44, 11, 165, 41}, {346, 211, 445, 231, 33, 11, 165, 41},
    {477, 310, 509, 342, 0, 0, 32, 32},    {483, 185, 510, 212, 3, 3, 32, 32},
    {173, 320, 197, 347, 4, 3, 32, 32},    {168, 349, 195, 375, 3, 4, 32, 32},
};

namespace {

constexpr float kAtlasTexels = 512.0f;
// What a vertex colour does depends on the blend. Under the additive ones black adds nothing and
// shows the atlas colours, while white saturates the piece to solid white; under the modulating
// ones white leaves the atlas colours and black gives a black silhouette.
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
const char* const kAtlasFile = "tex/Option.cz2";

// The colour and alpha operations of one quad.
enum class Blend { Flat, AddTexelAlpha, AddModulatedAlpha, Modulate, ModulateTexelAlpha };

// A number outside the table falls back to entry 0, so computed numbers cannot read past the end.
const COptionAtlasEntry& Entry(int n) {
    return OptionAtlas[n >= 0 && n < kOptionAtlasEntries ? n : 0];
}

void SetBlend(d3d::Device* dev, Blend b, d3d::Texture* texture) {
    dev->SetTexture(0, b == Blend::Flat ? nullptr : texture);
    const uint32_t colourArg1 = b == Blend::Flat ? d3d::kTaDiffuse : d3d::kTaTexture;
    // Both operations start as "take argument 1", and the cases change only what differs. For Flat
    // that argument is the vertex colour, for the others the texel.
    uint32_t colourOp = d3d::kTopSelectArg1, alphaOp = d3d::kTopSelectArg1;
    switch (b) {
    case Blend::Flat:
        break;
    case Blend::AddTexelAlpha:
        colourOp = d3d::kTopAdd;
        break;
    case Blend::AddModulatedAlpha:
        colourOp = d3d::kTopAdd;
        alphaOp = d3d::kTopModulate;
        break;
    case Blend::Modulate:
        colourOp = d3d::kTopModulate;
        alphaOp = d3d::kTopModulate;
        break;
    case Blend::ModulateTexelAlpha:
        colourOp = d3d::kTopModulate;
        break;
    }
    dev->SetTextureStageState(0, d3d::kTssColorArg1, colourArg1);
    dev->SetTextureStageState(0, d3d::kTssColorArg2, d3d::kTaDiffuse);
    dev->SetTextureStageState(0, d3d::kTssColorOp, colourOp);
    dev->SetTextureStageState(0, d3d::kTssAlphaArg1, colourArg1);
    dev->SetTextureStageState(0, d3d::kTssAlphaArg2, d3d::kTaDiffuse);
    dev->SetTextureStageState(0, d3d::kTssAlphaOp, alphaOp);
}

void DrawQuad(d3d::Device* dev, const float corners[4][2], float u0, float v0, float u1, float v1,
              uint32_t colour) {
    const float us[4] = {u0, u1, u0, u1};
    const float vs[4] = {v0, v0, v1, v1};
    CQuadVertex v[4];
    // The corners run top-left, top-right, bottom-left, bottom-right, as a two-triangle strip
    // needs. The half-pixel shift lines texels up with pixels.
    for (int i = 0; i < 4; ++i)
        v[i] = {corners[i][0] - 0.5f, corners[i][1] - 0.5f, 1.0f, 1.0f, colour, us[i], vs[i]};
    dev->DrawPrimitiveUP(d3d::kPrimTriangleStrip, 2, v, sizeof(CQuadVertex));
}

// The quads, each with the blend its pick gives; the states change only between quads that differ.
template <class Pick>
void DrawQuads(CD3DDevice* device, CTexture* texture, const MenuQuad* quads, size_t count, Pick pick) {
    if (!device || !device->device || count == 0) return;
    d3d::Device* dev = device->device;
    d3d::Texture* tex = texture ? texture->texture : nullptr;
    dev->SetRenderState(d3d::kRsAlphaBlendEnable, 1);
    dev->SetRenderState(d3d::kRsSrcBlend, d3d::kBlendSrcAlpha);
    dev->SetRenderState(d3d::kRsDestBlend, d3d::kBlendInvSrcAlpha);
    dev->SetVertexShader(d3d::kFvfTextured);
    dev->SetTextureStageState(0, d3d::kTssMagFilter, d3d::kFilterLinear);
    dev->SetTextureStageState(0, d3d::kTssMinFilter, d3d::kFilterLinear);
    dev->SetTextureStageState(0, d3d::kTssAddressU, d3d::kAddressClamp);
    dev->SetTextureStageState(0, d3d::kTssAddressV, d3d::kAddressClamp);
    bool first = true;
    Blend current = Blend::Flat;
    for (size_t n = 0; n < count; ++n) {
        const MenuQuad& q = quads[n];
        // Without a texture the textured quads are dropped, but flat ones such as the volume bars
        // can still be drawn.
        if (q.textured && !tex) continue;
        const Blend b = q.textured ? pick(q) : Blend::Flat;
        // The first drawn quad always sets the states, because those left on the device by earlier
        // drawing are unknown; comparing with the initial Flat alone would skip that for a flat
        // first quad.
        if (first || b != current) SetBlend(dev, b, tex);
        first = false;
        current = b;
        DrawQuad(dev, q.corners, q.uLeft, q.vTop, q.uRight, q.vBottom, q.colour);
    }
}

} // namespace

// Turns a volume from -10000 to 0 into 100 to 0 steps below full, by a square root that is cut to
// a whole number: -2500 gives 50 and -2000 gives 44.
int PlayerVolumeSteps(int32_t volume) {
    const int32_t v = std::clamp<int32_t>(volume, -10000, 0);
    return static_cast<int>(std::sqrt(static_cast<double>(-v)));
}

MenuQuad MenuQuadOf(float left, float top, float right, float bottom, float u0, float v0, float u1, float v1,
                    uint32_t colour, bool textured, bool modulate) {
    MenuQuad q{};
    q.corners[0][0] = left;
    q.corners[0][1] = top;
    q.corners[1][0] = right;
    q.corners[1][1] = top;
    q.corners[2][0] = left;
    q.corners[2][1] = bottom;
    q.corners[3][0] = right;
    q.corners[3][1] = bottom;
    // Callers pass texel positions in the 512-texel atlas; the quad stores them as fractions.
    q.uLeft = u0 / kAtlasTexels;
    q.vTop = v0 / kAtlasTexels;
    q.uRight = u1 / kAtlasTexels;
    q.vBottom = v1 / kAtlasTexels;
    q.colour = colour;
    q.textured = textured;
    q.modulate = modulate;
    return q;
}

// (x, y) is the corner of the cell, not of the piece: entry 5 at (100, 100) covers 103 to 130
// across and 101 to 129 down. Pieces that share a cell size therefore line up when given the same
// position.
MenuQuad MenuQuadInCell(int n, float x, float y, uint32_t colour, bool modulate) {
    const COptionAtlasEntry& e = Entry(n);
    const float l = x + float(e.dx), t = y + float(e.dy);
    return MenuQuadOf(l, t, l + float(e.right - e.left), t + float(e.bottom - e.top), e.left, e.top, e.right,
                      e.bottom, colour, true, modulate);
}

MenuQuad MenuQuadCentred(int n, float x, float y, uint32_t colour, bool modulate) {
    const COptionAtlasEntry& e = Entry(n);
    // Centres the cell rather than the visible piece. The halves are whole numbers, so a cell 47
    // high is raised by 23.
    return MenuQuadInCell(n, x - float(e.cellWidth / 2), y - float(e.cellHeight / 2), colour, modulate);
}

MenuQuad FlatMenuQuad(float left, float top, float right, float bottom, uint32_t colour) {
    return MenuQuadOf(left, top, right, bottom, 0, 0, 0, 0, colour, false, false);
}

void DrawMenuQuads(CD3DDevice* device, CTexture* texture, const std::vector<MenuQuad>& quads,
                   bool perQuadModulate) {
    DrawQuads(device, texture, quads.data(), quads.size(), [perQuadModulate](const MenuQuad& q) {
        // Without perQuadModulate the modulate flags are ignored and the vertex alpha has no
        // effect. With it, the vertex alpha scales the texel alpha in both outcomes, which is what
        // makes the ranking panels translucent.
        if (!perQuadModulate) return Blend::AddTexelAlpha;
        return q.modulate ? Blend::Modulate : Blend::AddModulatedAlpha;
    });
}

// ---- the item base ----

CMenuItemTask::~CMenuItemTask() {
    atlas.Release();
    // Swapping with a temporary frees the list's storage, which clear() would normally keep.
    std::vector<MenuQuad>().swap(quads);
}

CMersenneTwister& CMenuItemTask::DelayGenerator() {
    // One generator serves all items, so items created one after another draw successive numbers
    // and start at different moments.
    static CMersenneTwister generator;
    return generator;
}

int32_t CMenuItemTask::NextDelay() {
    // Gives 0 to 11 frames of waiting.
    return int32_t((DelayGenerator().Next() >> 1) % 12u);
}

void CMenuItemTask::LoadAtlas(CGameContext* context) {
    LoadActorTexture(context, atlas, kAtlasFile);
    state = kMovingIn;
}

// Moves an item leftward to its place. A delay of 3 waits through three calls and moves on the
// fourth. Each step is a quarter of the distance but at most 64 pixels: 400 away moves 64, 100
// away moves 25. Within 1 pixel, or when already left of the target, x snaps to it and the item is
// in place.
void CMenuItemTask::Slide(float target) {
    if (delay >= 0) --delay;
    if (delay >= 0) return;
    const float d = target - x;
    slideStep = std::max(d * 0.25f, -64.0f);
    if (d < -1.0f) {
        x += slideStep;
    } else {
        x = target;
        state = kInPlace;
    }
}

void CMenuItemTask::Draw(CD3DDevice* device) {
    // The state leaves kLoading whether or not the texture arrived, so the atlas is checked as
    // well.
    if (state == kLoading || !atlas.Get()) return;
    DrawMenuQuads(device, atlas.Get(), quads, false);
}

// ---- option rows ----

namespace {

// The choices of kinds 0-2: word entry and its x on the row, by value.
struct Choice {
    int word;
    float dx;
};
// The position in each list is the value it stands for, so the order must match what
// COptionItem::Move stores: for the screen row, 1 is windowed.
const Choice kScreenChoices[2] = {{65, 290}, {64, 462}};
const Choice kLevelChoices[3] = {{61, 208}, {60, 380}, {59, 552}};
const Choice kMessageChoices[2] = {{63, 290}, {62, 462}};

void AddChoice(std::vector<MenuQuad>& quads, float x, float y, const Choice& c, bool chosen) {
    // The plate goes in before the word so that the word is drawn over it. It is 41 pixels high,
    // and the offset of 3 centres it in the 47-pixel row.
    quads.push_back(MenuQuadInCell(chosen ? 57 : 56, x + c.dx, y + 3, kBlack));
    quads.push_back(MenuQuadInCell(c.word, x + c.dx, y + 3, chosen ? kWhite : kBlack));
}

// The level of a player's volume: a sixth of the steps it stands above silence, at most 15.
int PlayerLevel(int volume) {
    // Volume 0 gives 100 / 6 = 16, cut to 15; -2500 gives 50 / 6 = 8. Volumes of -9025 and below
    // already give 0, the muted level.
    return std::min((100 - PlayerVolumeSteps(volume)) / 6, 15);
}

} // namespace

COptionItem::COptionItem(int kind, float x, float y) : targetX(x) {
    index = kind;
    // Starts beyond the right edge of the 800-pixel screen, from where Slide brings it in.
    this->x = 1000.0f;
    this->y = y;
    delay = NextDelay();
    if (kind < 0 || kind > 7) state = kEnded;
}

void COptionItem::Move(CGameContext* context) {
    switch (state) {
    case kLoading:
        LoadAtlas(context);
        break;
    case kMovingIn:
        Slide(targetX);
        break;
    default:
        break;
    }
    // Tested after the switch, so a row that arrives in this call already reads its setting. The
    // settings are read again on each later Move, which picks up changes made elsewhere.
    if (state == kInPlace) {
        if (index == 0) {
            CD3DDevice* dev = context ? context->GetDevice() : nullptr;
            CDeviceLock* lock = context ? context->deviceLock.LockedElementAt(0) : nullptr;
            if (dev && lock) {
                // The window thread can restore the device, so its parameters are read under the
                // lock. Without a device or lock the last value stays.
                lock->BeginUse();
                value = dev->presentParams.windowed ? 1 : 0;
                lock->EndUse();
            }
        } else if (index == 1) {
            value = GetGameLevel();
        } else if (index == 2) {
            value = GetOptionFlag() ? 0 : 1;
        }
    }
    if (state == kMovingIn || state == kInPlace) BuildQuads();
}

// Returns how many bars to light, 0 to 15. If the mixer or player is missing, the level stays 15
// and the mute word unlit, because known remains false.
int COptionItem::VolumeLevel(bool* muteLit) const {
    int n = 15;
    bool known = false;
    if (index == 3) {
        std::vector<uint32_t> channels;
        CMixer* mixer = GetMixer();
        if (mixer && mixer->GetVolume(0, &channels) == 0 && !channels.empty()) {
            // The minimum is taken while the number is still unsigned, so a large quotient cannot
            // turn negative in the conversion to int.
            n = int(std::min<uint32_t>(channels[0] / kMasterVolumeStep, 15u));
            known = true;
        }
    } else if (index == 4 || index == 5 || index == 6) {
        const int* volume = nullptr;
        if (index == 4 && GetVoicePlayer()) volume = &GetVoicePlayer()->volume;
        if (index == 5 && GetBgmPlayer()) volume = &GetBgmPlayer()->volume;
        if (index == 6 && GetSePlayer()) volume = &GetSePlayer()->volume;
        if (volume) {
            n = PlayerLevel(*volume);
            known = true;
        }
    }
    if (muteLit) *muteLit = known && n == 0;
    return n;
}

void COptionItem::BuildQuads() {
    quads.clear();
    if (index < 0 || index > 7) return;
    const bool lit = cursor == index;
    // The bar runs from x + 160 for barLength pixels: two stretched texel columns, then a 9-pixel
    // cap. With x = 20 and a length of 100 the cap covers 271 to 280. It is added before the
    // 198-pixel plate, which covers its first 38 pixels.
    if (index != 7 && barLength > 16) {
        const float end = x + 160.0f + float(barLength);
        quads.push_back(MenuQuadOf(x + 160.0f, y, end - 9.0f, y + 47.0f, 508, 50, 510, 97, kBlack));
        const COptionAtlasEntry& cap = OptionAtlas[46];
        quads.push_back(
            MenuQuadOf(end - 9.0f, y, end, y + 47.0f, cap.left, cap.top, cap.right, cap.bottom, kBlack));
    }
    quads.push_back(MenuQuadInCell(lit ? 31 : 32, x, y, kBlack));
    // Rows 0 to 7 use entries 42 down to 35.
    quads.push_back(MenuQuadInCell(42 - index, x, y, lit ? kWhite : kBlack));
    auto choices = [&](const Choice* list, int count) {
        // While the row slides in, value has not been read yet, so no choice is highlighted.
        for (int v = 0; v < count; ++v) AddChoice(quads, x, y, list[v], state == kInPlace && value == v);
    };
    switch (index) {
    case 0:
        choices(kScreenChoices, 2);
        break;
    case 1:
        choices(kLevelChoices, 3);
        break;
    case 2:
        choices(kMessageChoices, 2);
        break;
    case 3:
    case 4:
    case 5:
    case 6: {
        bool mute = false;
        const int n = VolumeLevel(&mute);
        AddChoice(quads, x, y, {58, 208}, mute);
        AddVolumeBar(x + 418.0f, y + 42.0f, n);
        break;
    }
    default:
        break;
    }
}

// Draws 15 bars on a common base line, 18 pixels apart and 2 pixels taller each time, from 7 to
// 35. Each is a dark rectangle with a fill one pixel smaller on every side, and the first n get
// the lit colour.
void COptionItem::AddVolumeBar(float bx, float by, int n) {
    for (int i = 0; i < 15; ++i) {
        const float l = bx + 18.0f * float(i), r = l + 14.0f, t = by - float(7 + 2 * i);
        quads.push_back(FlatMenuQuad(l, t, r, by, 0xFF2D4283u));
        quads.push_back(FlatMenuQuad(l + 1, t + 1, r - 1, by - 1, i < n ? 0xFF3CC924u : 0xFF76A4EEu));
    }
}

// ---- ranking lines ----

CRankingRow::CRankingRow(int place, float x, float y) : targetX(x), targetY(y) {
    index = place;
    this->x = x;
    // The line starts 600 pixels below its place and rises.
    this->y = y + 600.0f;
    if (place < 0 || place > 9) state = kEnded;
}

CRankingRow::~CRankingRow() = default;

void CRankingRow::Move(CGameContext* context) {
    if (state == kLoading) {
        LoadAtlas(context);
        text.LoadAsciiTexture(context);
        return;
    }
    if (state == kMovingIn) {
        // The speed set in the previous frame is applied first, then a new one is taken as a tenth
        // of what remains: 200 pixels left gives -20 for the next frame. Less than 3 pixels away,
        // the line snaps into place.
        y += verticalSpeed;
        const float d = targetY - y;
        if (d > -3.0f) {
            x = targetX;
            y = targetY;
            state = kInPlace;
        } else {
            verticalSpeed = d * 0.1f;
        }
    }
    // A filter arrives packed in one number: the mark 0xA5, then mode, character and level, so
    // 0xA5010203 means mode 1, character 2, level 3. The cast matters because 0xA5 sets the sign
    // bit and a signed shift would not give 0xA5. A filter sent during the rise waits until the
    // line is in place.
    if (state == kInPlace && (uint32_t(message) >> 24) == 0xA5u) {
        filterMode = (message >> 16) & 0xFF;
        filterCharacter = (message >> 8) & 0xFF;
        filterLevel = message & 0xFF;
        message = 0;
    }
    if (state == kMovingIn || state == kInPlace) Rebuild();
}

void CRankingRow::Rebuild() {
    quads.clear();
    text.Clear();
    if (index < 0 || index > 9) return;
    const bool odd = (index & 1) != 0;
    const uint32_t colour = odd ? 0xFFB2CEFFu : kWhite;
    // The three panels meet without a gap, since each starts where the one before ends: 368 + 272
    // + 120 = 760 pixels.
    AddPanel(x, y + 24.0f, 368.0f);
    AddPanel(x + 368.0f, y + 24.0f, 272.0f);
    AddPanel(x + 640.0f, y + 24.0f, 120.0f);

    char place[16];
    std::snprintf(place, sizeof place, "%2d:", index + 1);
    const int32_t end = text.PutText(place, x, y, colour, colour, 1, 0);
    const CRanking& ranking = GetRanking();
    const int n = index + 1;
    // The filter counts characters from 1, the ranking from 0. Any other number, such as 0,
    // selects the list over all characters.
    const bool ofCharacter = filterCharacter >= 1 && filterCharacter <= 10;
    std::string name;
    int32_t score = 0;
    int found;
    if (ofCharacter) {
        found = ranking.GetCharacterName(filterMode, filterLevel, filterCharacter - 1, n, &name);
        score = ranking.GetCharacterScore(filterMode, filterLevel, filterCharacter - 1, n);
    } else {
        found = ranking.GetName(filterMode, filterLevel, n, &name);
        score = ranking.GetScore(filterMode, filterLevel, n);
    }
    // A filter naming no list (a mode or level out of range) leaves the line without score and name.
    if (found == 0) {
        text.PutNumber(score, float(end + 224), y, colour, colour, 1, kTextRightToLeft);
        text.PutText(name, x + 368.0f, y, colour, colour, 1, 0);
    }
    // Back to counting from 1, as the icon expects. This runs even when no entry was found;
    // AddCharacterIcon turns numbers outside 0 to 10 into 0.
    const int c = ofCharacter ? filterCharacter : ranking.GetCharacter(filterMode, filterLevel, n) + 1;
    AddCharacterIcon(x + 656.0f, y + 15.0f, c);
}

void CRankingRow::AddPanel(float px, float py, float width) {
    const float l = px - 5.0f, r = px + width - 5.0f, t = py - 6.0f, b = py + 6.0f;
    // These quads are additive, so black keeps the atlas colours, and the alpha of 0x80 makes them
    // about half transparent.
    const uint32_t colour = 0x80000000u;
    const COptionAtlasEntry& left = OptionAtlas[1];
    const COptionAtlasEntry& right = OptionAtlas[2];
    quads.push_back(MenuQuadOf(l, t, l + 11.0f, b, left.left, left.top, left.right, left.bottom, colour));
    quads.push_back(MenuQuadOf(l + 11.0f, t, r - 11.0f, b, 502, 50, 504, 62, colour));
    quads.push_back(MenuQuadOf(r - 11.0f, t, r, b, right.left, right.top, right.right, right.bottom, colour));
}

void CRankingRow::AddCharacterIcon(float px, float py, int c) {
    if (c < 0 || c > 10) c = 0;
    quads.push_back(MenuQuadCentred(4, px, py, kWhite, true));
    quads.push_back(MenuQuadCentred(5 + c, px, py, kWhite, true));
    // The word is drawn twice: first as a black silhouette 2 pixels to the right and down, which
    // serves as a shadow, then over it in solid white on even rows or in slightly lightened atlas
    // colours on odd ones.
    quads.push_back(MenuQuadCentred(18 + c, px + 38.0f, py + 2.0f, kBlack, true));
    quads.push_back(MenuQuadCentred(18 + c, px + 36.0f, py, (index & 1) ? 0xFF202020u : kWhite, false));
}

void CRankingRow::Draw(CD3DDevice* device) {
    if (state == kLoading || !atlas.Get()) return;
    DrawMenuQuads(device, atlas.Get(), quads, true);
    text.Draw(device);
}

// ---- ranking selectors ----

CRankingSelector::CRankingSelector(int kind, float x, float y) : targetX(x) {
    index = kind;
    value = kind == 2 ? 1 : 0;
    this->x = 1000.0f;
    this->y = y;
    delay = NextDelay();
    if (kind < 0 || kind > 2) state = kEnded;
}

int CRankingSelector::ValueCount() const {
    return index >= 0 && index <= 2 ? kRankingSelectorValues[index] : 0;
}

void CRankingSelector::Move(CGameContext* context) {
    switch (state) {
    case kLoading:
        LoadAtlas(context);
        break;
    case kMovingIn:
        Slide(targetX);
        break;
    case kInPlace:
        // The message is a level, not an event: while it stays 1 the list stays open, and any
        // other number is cleared and closes it.
        if (message == 1) {
            editing = 1;
        } else {
            message = 0;
            editing = 0;
        }
        break;
    default:
        break;
    }
    if (state == kMovingIn || state == kInPlace) Rebuild();
}

void CRankingSelector::Rebuild() {
    quads.clear();
    const int count = ValueCount();
    if (count == 0) return;
    // A value outside the selector's range goes back to the first one before it picks atlas
    // entries.
    if (value < 0 || value >= count) value = 0;
    auto add = [&](int v, float py) {
        const bool lit = cursor == index && v == value;
        const uint32_t word = lit ? kWhite : kBlack;
        if (index == 1) {
            // Selector 1 draws a plate, a word and an icon on its own ground, with v added to the
            // entry numbers of word and icon. The other two draw a plate and a word, and selector
            // 2 counts its words downward from entry 45.
            quads.push_back(MenuQuadInCell(lit ? 16 : 17, x, py, kBlack));
            quads.push_back(MenuQuadInCell(18 + v, x, py, word));
            quads.push_back(MenuQuadInCell(4, x + 16.0f, py + 8.0f, word));
            quads.push_back(MenuQuadInCell(5 + v, x + 16.0f, py + 8.0f, kBlack));
        } else {
            quads.push_back(MenuQuadInCell(lit ? 31 : 32, x, py, kBlack));
            quads.push_back(MenuQuadInCell(index == 0 ? 33 + v : 45 - v, x, py, word));
        }
    };
    if (!editing) {
        add(value, y);
        return;
    }
    // The open list grows upward from the selector's place: with three values they stand at y -
    // 100, y - 50 and y, whichever one is chosen.
    for (int v = 0; v < count; ++v) add(v, y - 50.0f * float(count - 1 - v));
}

// ---- the frame ----

COptionScreen::COptionScreen(int mode) : mode(mode == kRankingTitle ? kRankingTitle : kOptionTitle) {}

COptionScreen::~COptionScreen() {
    atlas.Release();
}

void COptionScreen::Move(CGameContext* context) {
    // Falls through to the shrinking step in the same call, so the screen corners are filled in
    // before the first Draw, at a scale of 1.235.
    if (state == kLoading) {
        LoadActorTexture(context, atlas, kAtlasFile);
        LayoutItems();
        scale = 1.25f;
        state = kShrinking;
    }
    if (state == kShrinking) {
        // Goes from 1.25 to 1 in 17 frames. The state stays kShrinking afterwards, and further
        // calls give the same corners.
        scale = std::max(scale - 0.015f, 1.0f);
        ScaleItems();
    }
}

// Lays out the frame around (0, 0), the middle of the 800 by 600 screen: title, top strip,
// top-right corner, right side, bottom-right corner, left side, bottom-left corner, bottom strip.
// The order matters, because pieces take their start from the edges of earlier ones.
void COptionScreen::LayoutItems() {
    // Placed in its cell at (px, py); the piece's rectangle and texels.
    struct Placed {
        // Kept apart from the corners because a piece can sit off its cell's origin: entry 51 is 9
        // pixels in, so the corner below it must start from the cell's x, not from the visible
        // edge.
        float x, y;           // where the piece was placed
        float l, t, r, b;     // its corners
        float u0, v0, u1, v1; // its texels
    };
    auto place = [](int n, float px, float py) {
        const COptionAtlasEntry& e = OptionAtlas[n];
        const float l = px + float(e.dx), t = py + float(e.dy);
        return Placed{px,
                      py,
                      l,
                      t,
                      l + float(e.right - e.left),
                      t + float(e.bottom - e.top),
                      float(e.left),
                      float(e.top),
                      float(e.right),
                      float(e.bottom)};
    };
    Placed p[8];
    p[0] = place(mode == kRankingTitle ? 48 : 3, -400.0f, -300.0f);
    // The title is 344 pixels wide, so this strip is stretched from -56 to 375, leaving 25 for the
    // corner.
    p[1] = place(54, p[0].r, -300.0f);
    p[1].r = 375.0f;
    // Uses the two inner texel columns, 348 to 350 of the entry's 347 to 351, so that stretching
    // does not draw in the piece's outer texels.
    p[1].u0 += 1.0f;
    p[1].u1 = p[1].u0 + 2.0f;
    p[2] = place(50, p[1].r, -300.0f);
    p[3] = place(51, p[2].x, p[2].b);
    p[3].b = 275.0f;
    p[3].v0 += 1.0f;
    p[3].v1 = p[3].v0 + 2.0f;
    p[4] = place(50, p[2].x, p[3].b);
    // One corner picture serves three corners: swapping the v ends mirrors it for the bottom
    // right, and swapping u as well does so for the bottom left.
    std::swap(p[4].v0, p[4].v1);
    p[5] = place(52, -400.0f, p[0].b);
    p[5].b = 275.0f;
    p[5].v0 += 1.0f;
    p[5].v1 = p[5].v0 + 2.0f;
    p[6] = place(50, -400.0f, p[5].b);
    std::swap(p[6].u0, p[6].u1);
    std::swap(p[6].v0, p[6].v1);
    p[7] = place(53, p[6].r, p[6].y);
    p[7].r = 375.0f;
    p[7].u0 += 1.0f;
    p[7].u1 = p[7].u0 + 2.0f;
    for (int i = 0; i < 8; ++i) {
        Piece& q = pieces[i];
        const float xs[4] = {p[i].l, p[i].r, p[i].l, p[i].r};
        const float ys[4] = {p[i].t, p[i].t, p[i].b, p[i].b};
        for (int k = 0; k < 4; ++k) {
            q.local[k][0] = xs[k];
            q.local[k][1] = ys[k];
        }
        q.uLeft = p[i].u0 / kAtlasTexels;
        q.vTop = p[i].v0 / kAtlasTexels;
        q.uRight = p[i].u1 / kAtlasTexels;
        q.vBottom = p[i].v1 / kAtlasTexels;
    }
}

void COptionScreen::ScaleItems() {
    for (Piece& q : pieces)
        for (int k = 0; k < 4; ++k) {
            // Scales from the untouched local corners, so the shrinking does not build up rounding
            // errors. A left edge at -400 lands at -100 with a scale of 1.25 and at 0 with 1.
            q.screen[k][0] = q.local[k][0] * scale + 400.0f;
            q.screen[k][1] = q.local[k][1] * scale + 300.0f;
        }
}

void COptionScreen::Draw(CD3DDevice* device) {
    if (state == kLoading || !atlas.Get()) return;
    MenuQuad quads[8];
    for (size_t n = 0; n < 8; ++n) {
        const Piece& p = pieces[n];
        MenuQuad& q = quads[n];
        q = MenuQuad{};
        // Copies the four corners as 8 consecutive floats, which relies on both arrays being 4 by
        // 2 in the same corner order.
        std::copy(&p.screen[0][0], &p.screen[0][0] + 8, &q.corners[0][0]);
        q.uLeft = p.uLeft;
        q.vTop = p.vTop;
        q.uRight = p.uRight;
        q.vBottom = p.vBottom;
        q.colour = kWhite;
        q.textured = true;
        q.modulate = true;
    }
    // The pick ignores the quad's modulate flag; with white vertices the frame appears in its
    // plain atlas colours and alpha.
    DrawQuads(device, atlas.Get(), quads, 8, [](const MenuQuad&) { return Blend::ModulateTexelAlpha; });
}
